#pragma once
// Folders of the user's own on this computer: made 0700, and refused when someone else made them (a folder in a
// shared place such as /tmp may have been prepared by another user to read or steer what is written there).

#include <QString>

// The folder, created 0700 when missing (its parents as usual); an existing one must be a real folder (no
// symbolic link) owned by this user, and is narrowed to 0700. Throws FileError naming the folder otherwise.
QString EnsurePrivateFolder(const QString& path);

// The user's private folder for files of the running program: $XDG_RUNTIME_DIR when set, else
// /tmp/tessarin-$USER (the system's temporary folder); checked as EnsurePrivateFolder does.
QString UserRuntimeFolder();
