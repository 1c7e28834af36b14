#pragma once
// Backup archives of an installation's two databases: a ZIP file with the entries "LtrBase.BKP" (the main
// database) and "BASEFILE.FDB" (the file database), deflated. Writing and restoring stream the files in pieces;
// neither leaves a half-written archive or a half-restored folder behind.
//
//   BackupResult r = WriteBackup(BackupArchiveName(chosen), sources, progress);
//   RestoredBackup rb = PrepareRestore(archive, folder, key, checkFileDb, progress);   // nothing moved yet
//   CompleteRestore(rb, targets);                                                        // old files to OLDBASE

#include <QString>
#include <QStringList>

#include <functional>

// Answers false to stop; done and total in bytes.
using BackupProgress = std::function<bool(qint64 done, qint64 total)>;

// The archive's file name: ".RCB" appended unless the name ends with it (letter case ignored).
QString BackupArchiveName(const QString& chosen);

inline const QString kMainEntry = QStringLiteral("LtrBase.BKP");
inline const QString kFileEntry = QStringLiteral("BASEFILE.FDB");

// The file database as a Firebird server holds it: the server (as in fb.ini; empty for the embedded engine), the
// path as the server sees it, and the login.
struct FileDbServer {
    QString server;
    QString path;
    QString user;
    QString password;
    bool held() const { return !server.isEmpty(); }
};

struct BackupSources {
    QString mainDb;     // the main database file
    QString mainKey;    // its key: the copy is read under a held read lock of the database
    QString fileDb;     // the file database file
    FileDbServer fileServer;  // when a server holds it, the file is copied under the server's backup lock
};

// Refuses with FileDatabaseError while the server reports other users attached to the file database.
void RefuseWhileFileDbInUse(const FileDbServer& server);

struct BackupResult {
    QStringList written;  // entry names
    QStringList missing;  // entry names whose file does not exist
};

// Writes the archive through a temporary file beside it, renamed into place when whole (an existing file of that
// name is replaced). A source that does not exist is left out; with none, nothing is written and ArchiveError
// is raised. A file database held by a server is refused while other users are attached to it, and is copied
// between BEGIN BACKUP and END BACKUP (ended also when the copy fails). Any failure or a stop removes the temporary file, leaves an existing archive as it was and raises
// ArchiveError.
BackupResult WriteBackup(const QString& archive, const BackupSources& sources, const BackupProgress& progress = {});

// Restore, first part: checks the archive (a readable ZIP with the entry "LtrBase.BKP" and optionally
// "BASEFILE.FDB"; other entries are never written, a repeated or linked entry refuses it; room on the disk),
// extracts the entries into temporary files in folder and checks them: the main database opens with the key,
// passes quick_check and has REG; a file database copied under a server's backup lock is fixed up (nbackup -F);
// checkFileDb (when given) opens the file database. Raises ArchiveError (or the
// check's error) and removes what it wrote; the current files are not touched.
struct RestoredBackup {
    QString folder;
    QString mainTemp;  // extracted, checked
    QString fileTemp;  // empty when the archive has no file database
    ~RestoredBackup();  // removes temporary files still there
    RestoredBackup() = default;
    RestoredBackup(RestoredBackup&& other) noexcept;
    RestoredBackup& operator=(RestoredBackup&&) = delete;
};
RestoredBackup PrepareRestore(const QString& archive, const QString& folder, const QString& mainKey,
                              const std::function<void(const QString& file)>& checkFileDb = {},
                              const BackupProgress& progress = {});

// Restore, second part (the databases closed): moves the current main database (with its journal) and, when
// the archive has one, the file database into folder/"OLDBASE" (an older copy there is kept under a date-time
// suffix), then renames the extracted files into place (the file database with the mode and group of the one it
// replaces). A failed step puts every file back and raises
// FileError.
void CompleteRestore(RestoredBackup& restored, const QString& mainDbPath, const QString& fileDbPath);
