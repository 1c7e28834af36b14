#pragma once
// File names made from texts of the database (a document's number, a stored file name): such a text never
// steers a path.

#include <QString>

// The text as one file-name component: "/", NUL and what a Windows share refuses (\ : * ? " < > |) become "_",
// control characters go, surrounding blanks and trailing dots go, ".", ".." and an empty result become "_"; at
// most 255 bytes (UTF-8), keeping an extension of reasonable length.
QString FileNameComponent(const QString& text);

// folder + "/" + FileNameComponent(name), checked to lie directly inside the folder; raises FileError otherwise.
QString PathInFolder(const QString& folder, const QString& name);
