/*
 * Writes attachments out as private copies and opens stored links. WriteOutAttachment fills a
 * temporary file from the store and renames it into place. For links, ReadAttachmentLink only
 * classifies the text, and OpenAttachmentLink acts on the result through Shell, answering with a
 * message instead of throwing when a link is refused.
 */
#include "cards/attachment_opening.h"

#include "cards/attachment_store.h"
#include "platform/errors.h"
#include "platform/shell.h"
#include "platform/file_names.h"
#include "platform/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

QString AttachmentCopyFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache/tessarin");
    return EnsurePrivateFolder(base + QStringLiteral("/files"));
}

// The two parts are joined without a separator, user1 and act.pdf giving user1act.pdf, and cleaned
// as one name.
QString AttachmentCopyName(const QString& userName, const QString& storedName)
{
    return FileNameComponent(userName + storedName);
}

QString WriteOutAttachment(AttachmentStore& store, qint64 code, const QString& folder, const QString& userName,
                           const QString& storedName)
{
    const QString target = folder + QLatin1Char('/') + AttachmentCopyName(userName, storedName);
    QTemporaryFile temp(folder + QStringLiteral("/.copy-XXXXXX"));  // created 0600
    if (!temp.open())
        throw FileError(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + temp.errorString());
    // Returning here deletes the temporary file and leaves an earlier copy under the target name
    // untouched.
    if (!store.read(code, temp))
        return QString();
    if (!temp.flush())
        throw FileError(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + temp.errorString());
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // An existing copy is replaced in one step, so a program that has the old one open keeps
    // reading the old content.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw FileError(QStringLiteral("Не удалось записать файл ") + target
                        + QStringLiteral(" (он открыт в другой программе?)"));
    temp.setAutoRemove(false);
    return target;
}

AttachmentLinkTarget ReadAttachmentLink(const QString& link)
{
    AttachmentLinkTarget target;
    const QString text = link.trimmed();
    static const QRegularExpression windowsPath(QStringLiteral("^([A-Za-z]:[\\\\/]|\\\\\\\\)"));
    if (text.isEmpty() || windowsPath.match(text).hasMatch())
        return target;
    // Taken before any URL parsing, so that %, # and ? in a file name stay literal.
    if (text.startsWith(QLatin1Char('/'))) {
        target.kind = AttachmentLinkTarget::Path;
        target.path = text;
        return target;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return target;
    // A bare "mailto:" or an http address without a host falls through and stays Refused, the
    // default kind.
    if ((scheme == QLatin1String("mailto") && !url.path().isEmpty())
        || ((scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
            && !url.host().isEmpty())) {
        target.kind = AttachmentLinkTarget::Address;
        target.path = text;
    } else if (scheme == QLatin1String("file") && url.isLocalFile()) {
        target.kind = AttachmentLinkTarget::Path;
        target.path = url.toLocalFile();
    }
    return target;
}

QString OpenAttachmentLink(Shell& shell, const QString& link)
{
    const QString refused = QStringLiteral("Ссылку нельзя открыть на этом компьютере: ") + link;
    const AttachmentLinkTarget target = ReadAttachmentLink(link);
    if (target.kind == AttachmentLinkTarget::Refused)
        return refused;
    if (target.kind == AttachmentLinkTarget::Address)
        return shell.openUrl(target.path) ? QString() : refused;
    const QString localPath = target.path;
    const QFileInfo info(localPath);
    if (!info.exists())
        return QStringLiteral("Не найден файл или папка: ") + localPath;
    // Folders have to be handled before the next test, which would show their parent instead.
    if (info.isDir())
        return shell.explore(info.absoluteFilePath()) ? QString() : refused;
    // An executable /tmp/run.sh opens /tmp in the file manager; so does anything there that is not
    // a regular file, such as a pipe.
    if (!info.isFile() || info.isExecutable())
        return shell.explore(info.absolutePath()) ? QString() : refused;
    return shell.openPath(info.absoluteFilePath()) ? QString() : refused;
}
