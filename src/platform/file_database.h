#pragma once
// The file database: the bytes of attached files in a Firebird database, reached through the Firebird client
// library. An empty server opens the file with the embedded engine; otherwise "server:path" reaches a Firebird
// server (a server may carry its port as "host/port").
//
// Bytes are streamed in segments of at most 64 KB between a QIODevice and a blob, so a file is never held whole
// in memory. A write takes two steps: the source is streamed into a new blob (writeBlob), then the blob is given
// to the byte row of an attachment's key (assignBlob). Nothing is visible to others until commit(); rollback()
// undoes everything since the last commit. The connection has one transaction at a time, begun by the first
// statement after a commit or rollback.
//
// A failure that leaves the connection lost or broken (the server gone, the attachment shut down, an invalid
// handle) marks it: the next transaction begun opens the connection again, once per use; a failed reopening is
// told with its cause, and the use after that tries again. Work of a transaction open on the lost connection is
// gone: its statements and commit fail until the caller rolls back.
//
//   FileDatabase::Blob blob = db.writeBlob(file);
//   db.assignBlob(FileDatabase::Table::Doc, code, blob);
//   db.commit();

#include "platform/errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

// The file opened by the embedded engine is in use by another program (the engine gives a file to one program).
class FileDatabaseInUse : public FileDatabaseError {
public:
    using FileDatabaseError::FileDatabaseError;
};

// The embedded engine cannot start: another process keeps its start-up lock (named in the message).
class FileDatabaseEngineLocked : public FileDatabaseInUse {
public:
    using FileDatabaseInUse::FileDatabaseInUse;
    const char* className() const override { return "FileDatabaseEngineLocked"; }
};

class FileDatabase {
public:
    enum class Table { Doc, Ltr };  // FILES_DOC, FILES_LTR
    static constexpr int kSegmentSize = 65535;

    // A blob written in the open transaction, not yet in any row.
    struct Blob {
        quint32 high = 0;
        quint32 low = 0;
        qint64 size = 0;
    };
    // Told the bytes moved so far and the whole size (-1 when unknown); answering false cancels (the operation
    // throws FileDatabaseCancelled).
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    FileDatabase();
    ~FileDatabase();
    FileDatabase(const FileDatabase&) = delete;
    FileDatabase& operator=(const FileDatabase&) = delete;

    // Work: the user's own rights. Administer: also the database's administrator role (RDB$ADMIN) where the user
    // was granted it, which the backup lock needs of a user who does not own the database.
    enum class Rights { Work, Administer };

    // Closes any open connection, then opens the database. Throws FileDatabaseError.
    void open(const QString& server, const QString& path, const QString& user, const QString& password,
              Rights rights = Rights::Work);
    // Rolls back what is not committed and detaches; no reopening after this.
    void close();
    // Open, or lost and to be opened again on the next use.
    bool isOpen() const;
    // "server:path", or the path alone for the embedded engine.
    QString databaseName() const { return name_; }

    // Streams the rest of the source into a new blob. A read error of the source throws FileDatabaseError.
    Blob writeBlob(QIODevice& source, const Progress& progress = {});
    // Gives the blob to the byte row of the key (ID = FILE_ID = key): updated when there is one, else inserted.
    void assignBlob(Table table, qint64 id, const Blob& blob);
    // Deletes the byte row of the key; answers whether there was one.
    bool deleteFile(Table table, qint64 id);
    // Streams the bytes of the row with that FILE_ID into the target; false when there is no such row.
    bool readFile(Table table, qint64 fileId, QIODevice& target, const Progress& progress = {});
    // The whole bytes, for small files and checks; nullopt when there is no row.
    std::optional<QByteArray> readFile(Table table, qint64 fileId);
    bool hasFile(Table table, qint64 fileId);

    // Starts a read-only transaction (read committed) for a run of reads, so that they share one begin and one
    // commit; the next commit() or rollback() ends it. A transaction already open is used as it is.
    void beginRead();
    void commit();
    void rollback();

    // The attachments of other users that the server reports (this one and the engine's own left out). A user
    // other than the server's administrator is told only of his own.
    int otherAttachments();
    // The server's backup lock: while it is held the database file does not change (changes go to a side file)
    // and may be copied; such a copy opens only after its backup state is fixed up. endBackup merges the
    // changes back. Both commit what is open.
    void beginBackup();
    void endBackup();

    // Creates a new, empty file database with its two tables. Throws FileDatabaseError.
    static void create(const QString& server, const QString& path, const QString& user, const QString& password);
    // On a server, connected to the database as the server's administrator: creates the user (letters, digits
    // and "_", at most 31) with rights on this database alone: its two tables and the database's administrator
    // role. Throws FileDatabaseError; a user that already exists is refused.
    static void createWorkUser(const QString& server, const QString& path, const QString& adminUser,
                               const QString& adminPassword, const QString& user, const QString& userPassword);
    // Removes the database and, when given, the user (never the administrator; undoing a set-up that failed);
    // errors are ignored.
    static void dropDatabase(const QString& server, const QString& path, const QString& adminUser,
                             const QString& adminPassword, const QString& user = {});
    // Shuts the embedded engine down, waiting at most the time given (the end of the process).
    static void shutdownEngine(int timeoutMs);
    static QString databaseName(const QString& server, const QString& path);
    static QString tableName(Table table);

private:
    struct Handles;
    struct Login {
        QString server;
        QString path;
        QString user;
        QString password;
        Rights rights = Rights::Work;
    };
    void attach(const Login& login);
    void detach();
    // Throws the status as FileDatabaseError; a status of a lost connection marks it for reopening.
    [[noreturn]] void fail(const intptr_t* status);
    void requireOpen();
    void ensureTransaction();
    void startTransaction(const char* tpb, short length);
    bool findRow(Table table, qint64 fileId, Blob* blob);
    void execute(const QByteArray& sql, const QList<qint64>& integers, const Blob* blob, int blobPosition);
    void executeAndCommit(const char* sql);
    std::unique_ptr<Handles> h_;
    QString name_;
    std::optional<Login> login_;  // kept for reopening a lost connection
    bool lost_ = false;
};

// A streaming operation cancelled through its progress callback.
class FileDatabaseCancelled : public FileDatabaseError {
public:
    using FileDatabaseError::FileDatabaseError;
    const char* className() const override { return "FileDatabaseCancelled"; }
};
