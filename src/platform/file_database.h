#pragma once
// The file database: the bytes of attached files in a Firebird database, reached through Qt's QIBASE driver.
// An empty server opens the file with the embedded engine; otherwise "server:path" reaches a Firebird server
// (a server may carry its port as "host/port"). One transaction stays open for the whole connection: every
// write is committed and a new transaction begun at once.

#include "platform/errors.h"

#include <QByteArray>
#include <QString>

#include <optional>

class FileDatabase {
public:
    enum class Table { Doc, Ltr };  // FILES_DOC, FILES_LTR

    FileDatabase();
    ~FileDatabase();
    FileDatabase(const FileDatabase&) = delete;
    FileDatabase& operator=(const FileDatabase&) = delete;

    // Closes any open connection, then opens the database and starts its transaction. Throws FileDatabaseError.
    void open(const QString& server, const QString& path, const QString& user, const QString& password);
    void close();
    bool isOpen() const;
    // "server:path", or the path alone for the embedded engine.
    QString databaseName() const { return name_; }

    void insertFile(Table table, qint64 id, const QByteArray& data);
    void updateFile(Table table, qint64 id, const QByteArray& data);
    void deleteFile(Table table, qint64 id);
    std::optional<QByteArray> readFile(Table table, qint64 fileId);

    // Makes the work of the open transaction permanent and begins the next one.
    void commitRetaining();

    // Creates a new, empty file database with its two tables. Throws FileDatabaseError.
    static void create(const QString& server, const QString& path, const QString& user, const QString& password);
    static QString databaseName(const QString& server, const QString& path);
    static QString tableName(Table table);

private:
    void execWrite(const QString& sql, const QVariantList& values);
    QString connection_;
    QString name_;
};
