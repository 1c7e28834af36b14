/*
 * Creates a folder or takes over an existing one, then checks what is really on the disk before
 * returning its path. UserRuntimeFolder only picks the path and leaves the checking to
 * EnsurePrivateFolder.
 */
#include "platform/private_folder.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString EnsurePrivateFolder(const QString& path)
{
    // Cleaning also removes a trailing slash, with which lstat would follow a symbolic link
    // instead of looking at the link.
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    const QByteArray native = QFile::encodeName(folder);
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QFileInfo::exists(parent) && !QDir().mkpath(parent))
        throw FileError(QStringLiteral("Не удалось создать папку ") + parent);
    // Creating first and accepting EEXIST leaves no gap between a test and the creation. Whatever
    // already stands there is judged by the checks below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw FileError(QStringLiteral("Не удалось создать папку %1: %2")
                            .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        throw FileError(QStringLiteral("Не удалось прочитать папку %1: %2")
                            .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    // Type and owner are checked before the chmod, so the mode of something refused is not
    // changed.
    if (!S_ISDIR(st.st_mode))
        throw FileError(QStringLiteral("%1 не папка (или символическая ссылка): программа её не использует. "
                                       "Удалите её и запустите программу снова.")
                            .arg(folder));
    if (st.st_uid != ::getuid())
        throw FileError(QStringLiteral("Папка %1 принадлежит другому пользователю (uid %2): программа её не "
                                       "использует. Удалите её и запустите программу снова.")
                            .arg(folder)
                            .arg(st.st_uid));
    // The mask takes in the set-id and sticky bits too. A folder at 0755 is narrowed; one at
    // exactly 0700 is left alone.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw FileError(QStringLiteral("Не удалось закрыть папку от других: ") + folder);
    return folder;
}

QString UserRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return EnsurePrivateFolder(runtime);
    QString user = qEnvironmentVariable("USER");
    // USER becomes part of one folder name, and a slash in it would add a level to the path. The
    // numeric user id stands in then.
    if (user.isEmpty() || user.contains(QLatin1Char('/')) || user == QLatin1String(".."))
        user = QString::number(::getuid());
    return EnsurePrivateFolder(QDir::tempPath() + QStringLiteral("/tessarin-") + user);
}
