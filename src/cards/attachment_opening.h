#pragma once
// Opening attachments on this computer: the copies written out for opening and printing, and stored links.
//
// Copies go to a folder of the user's own (0700), never a shared one; each copy is 0600, named by the user's name
// and the stored name made safe as one file name, and replaced whole (written beside it, then renamed).

#include <QString>

class AttachmentStore;
class Shell;

// The folder of written-out copies, created when missing. Throws FileError when it cannot be made private.
QString AttachmentCopyFolder();
// UserName + DOP1 as one file name (FileNameComponent).
QString AttachmentCopyName(const QString& userName, const QString& storedName);
// Writes the stored bytes of the attachment into the folder; answers the copy's path, or an empty text when the
// attachment has no bytes (nothing is written then). Throws on a failed read or write.
QString WriteOutAttachment(AttachmentStore& store, qint64 code, const QString& folder, const QString& userName,
                           const QString& storedName);

// Opens a stored link: an http, https, ftp or mailto address in its application, an existing folder in the file
// manager, an existing file in its application (an executable one only shown in its folder). Nothing is started
// as a program. Answers the message to show when the link is refused, empty otherwise.
QString OpenAttachmentLink(Shell& shell, const QString& link);
// What a link text opens: an address (http, https, ftp with a host, mailto with an address), a local path (absolute,
// or a file: address), or nothing (any other scheme, a Windows path, an empty text). The link dialog refuses what
// opens nothing.
struct AttachmentLinkTarget {
    enum Kind { Refused, Address, Path };
    Kind kind = Refused;
    QString path;  // the address as typed, or the local path
};
AttachmentLinkTarget ReadAttachmentLink(const QString& link);
