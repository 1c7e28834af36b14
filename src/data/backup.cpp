/*
 * Packs the main and the file database into one ZIP archive and brings them back from it.
 * WriteBackup reads the main database under a read lock, and a server-held file database under its
 * backup lock, into a temporary file that takes the archive's name only when complete. Restoring
 * has two steps: PrepareRestore extracts to temporary files and checks them, then CompleteRestore
 * moves the old files aside and the new ones into place, undoing its renames on failure. Between
 * the steps RestoredBackup owns the temporary files. One byte count running across both entries
 * feeds the progress callback, which can stop a backup or an extraction.
 */
#include "data/backup.h"

#include "platform/errors.h"
#include "platform/file_database.h"
#include "platform/sqlite_db.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// 1 MiB; the progress is asked after each piece, so this is also how much is copied before a stop
// takes effect.
constexpr qint64 kPiece = 1 << 20;
constexpr qint64 kZip64From = 0xF0000000LL;  // entries this large need the 64-bit zip records
constexpr qint64 kSpareBytes = 16 << 20;     // room left on the disk besides the extracted files

// Copies the source into the open entry in pieces; answers false when the progress asked to stop.
bool copyInto(QFile& from, QIODevice& to, qint64& done, qint64 total, const BackupProgress& progress,
              const QString& what)
{
    QByteArray piece;
    for (;;) {
        piece = from.read(kPiece);
        if (piece.isEmpty()) {
            // An empty read means either the end or an error, and only the second may throw;
            // otherwise a truncated copy would pass as finished.
            if (!from.atEnd() && from.error() != QFileDevice::NoError)
                throw ArchiveError(QStringLiteral("Не удалось прочитать %1: %2").arg(what, from.errorString()));
            return true;
        }
        if (to.write(piece) != piece.size())
            throw ArchiveError(QStringLiteral("Не удалось записать %1: %2").arg(what, to.errorString()));
        done += piece.size();
        if (progress && !progress(done, total))
            return false;
    }
}

// Adds one file as an entry; the file is open already.
bool addEntry(QuaZip& zip, QFile& source, const QString& entry, qint64& done, qint64 total,
              const BackupProgress& progress)
{
    QuaZipNewInfo info(entry, source.fileName());
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, info))
        throw ArchiveError(QStringLiteral("Не удалось добавить в архив %1 (код %2)").arg(entry).arg(zip.getZipError()));
    const bool finished = copyInto(source, out, done, total, progress, entry);
    // Closing writes out what the compressor still holds, so the error is checked after it. A
    // stopped entry is closed too, and the caller then discards the whole archive.
    out.close();
    if (out.getZipError() != ZIP_OK)
        throw ArchiveError(QStringLiteral("Не удалось записать в архив %1 (код %2)").arg(entry).arg(out.getZipError()));
    return finished;
}

// Thrown inside WriteBackup when the progress asks to stop. It leaves by the same path as an
// error, so the locks and the temporary file are released, but gets its own message.
struct Stopped {};

// Makes the file's bytes durable before it is renamed into place.
void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        // The reason is taken before close, which may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        throw ArchiveError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, reason));
    }
    ::close(fd);
}

void refuseOtherUsers(FileDatabase& db)
{
    const int others = db.otherAttachments();
    if (others > 0)
        throw FileDatabaseError(QStringLiteral("С базой данных файлов работают другие пользователи (подключений: %1). "
                                               "Все пользователи должны выйти из программы.")
                                    .arg(others));
}

// Ends the server's backup lock after a failed copy; answers what to add to the error when that fails too.
QString endBackupAfterFailure(FileDatabase& db)
{
    // The failure is returned as text instead of thrown, so that it cannot replace the error or
    // the stop that led here.
    try {
        db.endBackup();
        return QString();
    } catch (const AppError& e) {
        return QStringLiteral(" База данных файлов осталась в режиме копирования: ") + e.message();
    }
}

}  // namespace

// Throws when others are connected. The connection is local to this call, so the answer holds for
// that moment only and keeps nobody out afterwards.
void RefuseWhileFileDbInUse(const FileDbServer& server)
{
    FileDatabase db;
    db.open(server.server, server.path, server.user, server.password, FileDatabase::Rights::Administer);
    refuseOtherUsers(db);
}

QString BackupArchiveName(const QString& chosen)
{
    // "base.rcb" stays as it is, "base" becomes "base.RCB", and "base.zip" becomes "base.zip.RCB",
    // since only this one ending counts.
    if (chosen.endsWith(QLatin1String(".RCB"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".RCB");
}

// One absent database is no error: it is listed in result.missing and the other is still archived.
// Only when both are absent does the call throw, before any file is created.
BackupResult WriteBackup(const QString& archive, const BackupSources& sources, const BackupProgress& progress)
{
    BackupResult result;
    const bool haveMain = QFileInfo(sources.mainDb).isFile();
    const bool haveFiles = QFileInfo(sources.fileDb).isFile();
    (haveMain ? result.written : result.missing) << kMainEntry;
    (haveFiles ? result.written : result.missing) << kFileEntry;
    if (!haveMain && !haveFiles)
        throw ArchiveError(QStringLiteral("Нет файлов базы данных для резервной копии: ") + sources.mainDb);

    // The sizes are read before the locks are taken, so the total serves the progress and the
    // choice of zip format and is not compared with what was copied.
    const qint64 total = (haveMain ? QFileInfo(sources.mainDb).size() : 0)
                         + (haveFiles ? QFileInfo(sources.fileDb).size() : 0);
    // A file database that a server holds is copied only while no one else works with it, under its backup lock.
    std::unique_ptr<FileDatabase> server;
    // Done before the temporary file exists, so a refusal leaves nothing behind. The connection
    // then stays open, because the backup lock is begun and ended through it further down.
    if (haveFiles && sources.fileServer.held()) {
        const FileDbServer& s = sources.fileServer;
        server = std::make_unique<FileDatabase>();
        server->open(s.server, s.path, s.user, s.password, FileDatabase::Rights::Administer);
        refuseOtherUsers(*server);
    }
    QString lockNote;  // told when the backup lock could not be ended
    // The archive is written beside its place under a temporary name and renamed over it when whole.
    const QFileInfo place(archive);
    // The same folder means the same file system, where rename replaces the target in one step.
    // For "x.RCB" the name is ".x.RCB-" plus six random characters. Until auto-removal is switched
    // off, each exit by exception deletes this file and leaves an earlier archive untouched.
    QTemporaryFile target(QDir(place.absolutePath()).filePath(QLatin1Char('.') + place.fileName()
                                                              + QStringLiteral("-XXXXXX")));
    target.setAutoRemove(true);
    if (!target.open())
        throw ArchiveError(QStringLiteral("Не удалось создать файл %1: %2").arg(archive, target.errorString()));
    const QString temp = target.fileName();
    try {
        QuaZip zip(&target);
        // The limit of 0xF0000000 bytes is 3.75 GiB, a little under the 4 GiB that plain zip size
        // fields can hold. It is compared with the sum of both files, because offsets in the
        // archive grow with the sum.
        zip.setZip64Enabled(total >= kZip64From);
        if (!zip.open(QuaZip::mdCreate))
            throw ArchiveError(QStringLiteral("Не удалось создать архив %1 (код %2)").arg(archive).arg(zip.getZipError()));
        qint64 done = 0;
        if (haveMain) {
            // The file is read while this connection holds a read lock: no workstation can commit meanwhile. The
            // file is closed only after the connection (closing another handle of the file would drop the lock).
            QFile source(sources.mainDb);
            std::unique_ptr<SqliteDb> lock = SqliteDb::open(sources.mainDb, sources.mainKey, SqliteDb::Mode::ReadOnly);
            // BEGIN alone takes no lock in SQLite; the read of sqlite_master that follows does,
            // and the open transaction holds it until COMMIT.
            lock->execScript(QStringLiteral("BEGIN;"));
            lock->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            if (!source.open(QIODevice::ReadOnly))
                throw ArchiveError(QStringLiteral("Не удалось открыть %1: %2").arg(sources.mainDb, source.errorString()));
            if (!addEntry(zip, source, kMainEntry, done, total, progress))
                throw Stopped{};
            lock->execScript(QStringLiteral("COMMIT;"));
            // Closes the connection before source goes out of scope. When an exception leaves this
            // block, the order of declaration does the same: lock is destroyed before source, so
            // the two declarations must not be swapped.
            lock.reset();
        }
        if (haveFiles) {
            QFile source(sources.fileDb);
            // Opened before the backup lock begins, so that a file that cannot be read leaves no
            // lock to end.
            if (!source.open(QIODevice::ReadOnly))
                throw ArchiveError(QStringLiteral("Не удалось открыть %1: %2").arg(sources.fileDb, source.errorString()));
            if (server)
                server->beginBackup();
            bool finished = false;
            // Once beginBackup has succeeded, each way out must end the lock: an exception here, a
            // stop or a normal finish below. After a normal finish endBackup may throw, and the
            // backup then fails; in the other two cases its failure only adds a note to the
            // message.
            try {
                finished = addEntry(zip, source, kFileEntry, done, total, progress);
            } catch (...) {
                if (server)
                    lockNote = endBackupAfterFailure(*server);
                throw;
            }
            if (server) {
                if (finished)
                    server->endBackup();
                else
                    lockNote = endBackupAfterFailure(*server);
            }
            if (!finished)
                throw Stopped{};
        }
        // Closing writes the archive's central directory, without which the file cannot be read as
        // a zip, so an error here fails the backup.
        zip.close();
        if (zip.getZipError() != ZIP_OK)
            throw ArchiveError(QStringLiteral("Не удалось записать архив %1 (код %2)").arg(archive).arg(zip.getZipError()));
        syncFile(temp);
        // std::rename replaces an existing archive, whereas QFile::rename refuses when the target
        // exists.
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(archive).constData()) != 0)
            throw ArchiveError(QStringLiteral("Не удалось записать файл %1: %2")
                                   .arg(archive, QString::fromLocal8Bit(std::strerror(errno))));
        // The temporary name is now gone and the file belongs to the caller.
        target.setAutoRemove(false);
    } catch (const Stopped&) {
        throw ArchiveError(QStringLiteral("Создание резервной копии прервано.") + lockNote);
    } catch (const AppError& e) {
        throw ArchiveError(e.message() + lockNote);
    }
    return result;
}

// ---- restore ----

RestoredBackup::RestoredBackup(RestoredBackup&& other) noexcept
    : folder(std::move(other.folder)), mainTemp(std::move(other.mainTemp)), fileTemp(std::move(other.fileTemp))
{
    // Both objects would otherwise delete the same files: a moved-from string is not promised to
    // be empty, and the destructor goes by these paths.
    other.mainTemp.clear();
    other.fileTemp.clear();
}

RestoredBackup::~RestoredBackup()
{
    // A non-empty path means the file is still owned here. CompleteRestore clears the paths once
    // the files are in place; a restore given up before that leaves no temporary files.
    if (!mainTemp.isEmpty())
        QFile::remove(mainTemp);
    if (!fileTemp.isEmpty())
        QFile::remove(fileTemp);
}

namespace {

// The size is the one the archive declares for the unpacked entry. It feeds the disk space check
// and is the exact length extractEntry insists on.
struct EntryFound {
    QString name;
    qint64 size = 0;
};

// Reads the archive's list: the two known entries, each at most once, none a link.
std::vector<EntryFound> checkEntries(QuaZip& zip, const QString& archive)
{
    std::vector<EntryFound> found;
    QuaZipFileInfo64 info;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (!zip.getCurrentFileInfo(&info))
            throw ArchiveError(QStringLiteral("Архив повреждён: ") + archive);
        if (info.name != kMainEntry && info.name != kFileEntry)
            continue;  // other entries are never written
        // Entries are later opened by name, so of two with the same name only one could be
        // reached, and which one would be left to chance.
        for (const EntryFound& f : found)
            if (f.name == info.name)
                throw ArchiveError(QStringLiteral("Архив содержит %1 дважды: %2").arg(info.name, archive));
        // The upper 16 bits hold the Unix mode. For a symbolic link with mode 0120777, masking
        // with 0170000 gives 0120000; a regular file with mode 0100644 gives 0100000 and passes.
        const quint32 mode = info.externalAttr >> 16;
        if ((mode & 0170000) == 0120000)
            throw ArchiveError(QStringLiteral("Элемент архива %1 является ссылкой: %2").arg(info.name, archive));
        found.push_back({info.name, qint64(info.uncompressedSize)});
    }
    // The loop ends both at the last entry and on a read error; only the error code tells them
    // apart.
    if (zip.getZipError() != UNZ_OK)
        throw ArchiveError(QStringLiteral("Архив повреждён: ") + archive);
    bool haveMain = false;
    for (const EntryFound& f : found)
        haveMain = haveMain || f.name == kMainEntry;
    // The file database is optional in an archive, the main one is not.
    if (!haveMain)
        throw ArchiveError(QStringLiteral("В архиве нет файла %1: %2").arg(kMainEntry, archive));
    return found;
}

// Extracts the current entry into a new temporary file of the folder; answers its path.
QString extractEntry(QuaZip& zip, const EntryFound& entry, const QString& folder, qint64& done, qint64 total,
                     const BackupProgress& progress)
{
    QTemporaryFile out(QDir(folder).filePath(QStringLiteral(".restore-XXXXXX")));
    out.setAutoRemove(true);
    if (!out.open())
        throw ArchiveError(QStringLiteral("Не удалось создать файл в папке %1: %2").arg(folder, out.errorString()));
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        throw ArchiveError(QStringLiteral("Не удалось прочитать %1 из архива (код %2)").arg(entry.name).arg(zip.getZipError()));
    qint64 written = 0;
    QByteArray piece;
    for (;;) {
        piece = in.read(kPiece);
        // An empty piece is the end or a failed read; the checks after close decide which.
        if (piece.isEmpty())
            break;
        // Counted before the write, so the excess never reaches the disk. With a declared
        // 1,500,000 bytes, pieces of 1,048,576 and 451,424 pass, and one more byte throws. written
        // belongs to this entry, done runs on across both.
        written += piece.size();
        // An entry that inflates past the size it declares is refused before it fills the disk.
        if (written > entry.size)
            throw ArchiveError(QStringLiteral("Архив повреждён: размер %1 не совпадает").arg(entry.name));
        if (out.write(piece) != piece.size())
            throw ArchiveError(QStringLiteral("Не удалось записать %1: %2").arg(entry.name, out.errorString()));
        done += piece.size();
        if (progress && !progress(done, total))
            throw ArchiveError(QStringLiteral("Восстановление прервано."));
    }
    in.close();
    // The zip library compares the checksum when an entry read to its end is closed, so damage may
    // show only here. The length check catches an entry shorter than declared.
    if (in.getZipError() != UNZ_OK || written != entry.size)
        throw ArchiveError(QStringLiteral("Архив повреждён: %1 (код %2)").arg(entry.name).arg(in.getZipError()));
    // Buffered bytes are forced out while the file is still auto-removed, so that a full disk is
    // reported and the partial file deleted.
    if (!out.flush())
        throw ArchiveError(QStringLiteral("Не удалось записать %1: %2").arg(entry.name, out.errorString()));
    // A temporary file is created for its owner alone; the group gets access as well, as the file
    // is to become a live database.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::WriteGroup);
    out.setAutoRemove(false);
    return out.fileName();
}

// A file database copied under a server's backup lock keeps that state in its header page (the flags at byte 42,
// backup bits 0x0C00) and opens only after nbackup fixed it up.
void fixUpFileDbCopy(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;  // the check that follows reports it
    const QByteArray header = f.read(44);
    f.close();
    // 44 bytes are just enough for the two flag bytes at 42 and 43.
    if (header.size() < 44 || header.at(0) != 1)
        return;  // not a header page: the check that follows refuses it
    // Stored bytes 02 04 read as 0x0402, and masking with 0x0C00 leaves 0x0400, so nbackup runs;
    // 0x0002 leaves zero, and the copy is used as it is.
    if ((qFromLittleEndian<quint16>(header.constData() + 42) & 0x0C00) == 0)
        return;
    const QString nbackup = QStandardPaths::findExecutable(QStringLiteral("nbackup"));
    if (nbackup.isEmpty())
        throw ArchiveError(QStringLiteral("Не найдена программа nbackup (пакет firebird3.0-utils): копию базы данных "
                                          "файлов нельзя подготовить."));
    QProcess fixup;
    fixup.setProcessChannelMode(QProcess::MergedChannels);
    fixup.start(nbackup, {QStringLiteral("-F"), file});
    // Two minutes at most. False also means that the program did not start; after kill the second
    // wait makes sure the process no longer uses the file.
    if (!fixup.waitForFinished(120000)) {
        fixup.kill();
        fixup.waitForFinished();
        throw ArchiveError(QStringLiteral("Не удалось подготовить копию базы данных файлов: ") + fixup.errorString());
    }
    if (fixup.exitStatus() != QProcess::NormalExit || fixup.exitCode() != 0)
        throw ArchiveError(QStringLiteral("Не удалось подготовить копию базы данных файлов: ")
                           + QString::fromLocal8Bit(fixup.readAll()).trimmed());
}

void checkMainDatabase(const QString& file, const QString& key)
{
    std::unique_ptr<SqliteDb> db = SqliteDb::open(file, key, SqliteDb::Mode::ReadOnly);
    // A negative cache_size is in KiB, so this is 8 MiB.
    db->execScript(QStringLiteral("PRAGMA cache_size = -8192;"));  // one pass over the file: no large page cache
    // quick_check gives the single row "ok" for a sound file, otherwise descriptions of the
    // damage, the first of which goes into the message.
    const QString check = db->scalar(QStringLiteral("PRAGMA quick_check")).toString();
    if (check != QLatin1String("ok"))
        throw ArchiveError(QStringLiteral("База данных в архиве повреждена: ") + check);
    // A sound SQLite file may still be some other database; the table REG is the mark it is
    // recognised by.
    if (db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'REG'")).toInt() != 1)
        throw ArchiveError(QStringLiteral("Файл %1 в архиве не является базой данных программы.").arg(kMainEntry));
}

}  // namespace

// The databases in use are not touched here. The result owns the extracted files and is meant for
// CompleteRestore; destroying it instead cancels the restore. checkFileDb may be empty, and has no
// way but an exception to reject the file.
RestoredBackup PrepareRestore(const QString& archive, const QString& folder, const QString& mainKey,
                              const std::function<void(const QString& file)>& checkFileDb,
                              const BackupProgress& progress)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        throw ArchiveError(QStringLiteral("Файл не является архивом ZIP или не читается (код %1): %2")
                               .arg(zip.getZipError())
                               .arg(archive));
    const std::vector<EntryFound> entries = checkEntries(zip, archive);
    qint64 total = 0;
    for (const EntryFound& e : entries)
        total += e.size;
    const QStorageInfo disk(folder);
    // All entries must fit at once, beside the databases in use. Entries of 100 MiB in total need
    // 116 MiB free. If the disk cannot be determined, the check is skipped and a full disk shows
    // up as a write error.
    if (disk.isValid() && disk.bytesAvailable() < total + kSpareBytes)
        throw ArchiveError(QStringLiteral("Недостаточно места на диске в папке %1: нужно %2 МБ, свободно %3 МБ")
                               .arg(folder)
                               .arg((total + kSpareBytes) >> 20)
                               .arg(disk.bytesAvailable() >> 20));

    // Declared before the extraction, so that when the second entry or a later check throws, its
    // destructor removes what was already extracted.
    RestoredBackup restored;
    restored.folder = folder;
    qint64 done = 0;
    for (const EntryFound& e : entries) {
        if (!zip.setCurrentFile(e.name, QuaZip::csSensitive))
            throw ArchiveError(QStringLiteral("Архив повреждён: ") + archive);
        const QString temp = extractEntry(zip, e, folder, done, total, progress);
        (e.name == kMainEntry ? restored.mainTemp : restored.fileTemp) = temp;
    }
    checkMainDatabase(restored.mainTemp, mainKey);
    if (!restored.fileTemp.isEmpty()) {
        fixUpFileDbCopy(restored.fileTemp);
        if (checkFileDb)
            checkFileDb(restored.fileTemp);
    }
    return restored;
}

namespace {

// The renames done so far, undone in reverse order when a later one fails.
class Moves {
public:
    void move(const QString& from, const QString& to)
    {
        // QFile::rename does not overwrite, so a target must be vacated by an earlier move. Only
        // completed renames are recorded for undo.
        if (!QFile::rename(from, to))
            throw FileError(QStringLiteral("Не удалось переместить %1 в %2").arg(from, to));
        done_.push_back({from, to});
    }
    void undo()
    {
        // The order matters because moves reuse names: the current database takes the name an
        // older copy has just left, and must leave it again before that copy can return.
        for (auto it = done_.rbegin(); it != done_.rend(); ++it)
            QFile::rename(it->second, it->first);
        done_.clear();
    }

private:
    std::vector<std::pair<QString, QString>> done_;
};

// Moves a file into OLDBASE under its name; an older copy there keeps a date-time suffix.
void moveAside(Moves& moves, const QString& file, const QString& oldFolder, const QString& name)
{
    // Nothing to set aside, as with a journal that does not exist.
    if (!QFileInfo::exists(file))
        return;
    const QString target = QDir(oldFolder).filePath(name);
    if (QFileInfo::exists(target)) {
        // The suffix is the older copy's own modification time, not the present moment. If that
        // name is taken as well, "-2", "-3" and so on follow until one is free.
        const QString stamp = QFileInfo(target).lastModified().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString older = target + QLatin1Char('.') + stamp;
        for (int n = 2; QFileInfo::exists(older); ++n)
            older = target + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n);
        moves.move(target, older);
    }
    moves.move(file, target);
}

}  // namespace

void CompleteRestore(RestoredBackup& restored, const QString& mainDbPath, const QString& fileDbPath)
{
    const QString oldFolder = QDir(restored.folder).filePath(QStringLiteral("OLDBASE"));
    if (!QDir().mkpath(oldFolder))
        throw FileError(QStringLiteral("Не удалось создать папку ") + oldFolder);
    // The new file database gets the mode and group of the one it replaces, so a server that reached that reaches it.
    struct stat current {};
    // Without a current file database the extracted file keeps the permissions extractEntry gave
    // it. An owner of -1 leaves the owner unchanged, and 0777 keeps only the permission bits of
    // the mode.
    if (!restored.fileTemp.isEmpty() && ::stat(QFile::encodeName(fileDbPath).constData(), &current) == 0) {
        const QByteArray temp = QFile::encodeName(restored.fileTemp);
        if (::chown(temp.constData(), uid_t(-1), current.st_gid) != 0) {
            // not in that group: the mode alone
        }
        ::chmod(temp.constData(), current.st_mode & 0777);
    }
    Moves moves;
    try {
        moveAside(moves, mainDbPath, oldFolder, kMainEntry);
        // SQLite finds a journal by the database's name; one left behind would be taken for the
        // new database's and could be rolled back into it.
        moveAside(moves, mainDbPath + QStringLiteral("-journal"), oldFolder, kMainEntry + QStringLiteral("-journal"));
        if (!restored.fileTemp.isEmpty())
            moveAside(moves, fileDbPath, oldFolder, kFileEntry);
        // The old files are out of the way by now, so both names are free. An archive without a
        // file database leaves the current one where it is.
        moves.move(restored.mainTemp, mainDbPath);
        if (!restored.fileTemp.isEmpty())
            moves.move(restored.fileTemp, fileDbPath);
    } catch (...) {
        // Puts the old databases back under their names and the new ones back under their
        // temporary names, so restored still owns them and removes them when destroyed.
        moves.undo();
        throw;
    }
    // The files are live databases now; clearing the paths ends the ownership.
    restored.mainTemp.clear();
    restored.fileTemp.clear();
}
