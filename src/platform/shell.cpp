/*
 * Hands files, folders and addresses to the desktop, starts detached programs and copies files.
 * The results tell whether a request was handed over, not how the other program fared;
 * copyFileReplacing alone does its whole work before it returns.
 */
#include "platform/shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

bool DesktopShell::openPath(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::openUrl(const QString& address)
{
    // Completes what a user typed: "example.com" gets the http scheme.
    QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopShell::printFile(const QString& path)
{
    // PDF, PostScript, plain text and images go to the print system; other files open in their application.
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    const bool printable = mime == QLatin1String("application/pdf") || mime == QLatin1String("application/postscript")
                           || mime.startsWith(QLatin1String("text/plain")) || mime.startsWith(QLatin1String("image/"));
    // The "--" ends the options, so a path that begins with a dash is still taken as a file.
    if (printable)
        return QProcess::startDetached(QStringLiteral("lp"), {QStringLiteral("--"), path});
    return openPath(path);
}

bool DesktopShell::explore(const QString& folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool DesktopShell::startProgram(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    // The program outlives this call, so it must not share the caller's standard streams.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

bool DesktopShell::copyFile(const QString& source, const QString& target)
{
    return copyFileReplacing(source, target);
}

bool copyFileReplacing(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile())
        return false;
    // Copying a file onto itself would delete it below. A target that does not exist has an empty
    // canonical path and so differs from the source.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return true;
    const QString temp = target + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a leftover from an interrupted copy has to go first.
    QFile::remove(temp);
    if (!QFile::copy(source, temp))
        return false;
    // The old target is removed only once the full copy lies beside it; QFile::rename refuses an
    // existing name.
    QFile::remove(target);
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}
