#include "platform/file_database.h"

#include <ibase.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> connectionCounter{0};

QString sqlError(const QSqlError& e)
{
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    return text.trimmed();
}

QString quoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString statusText(const ISC_STATUS* status)
{
    QString out;
    char buffer[512];
    const ISC_STATUS* p = status;
    while (fb_interpret(buffer, sizeof buffer, &p)) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QString::fromLocal8Bit(buffer);
    }
    return out;
}

// The embedded engine keeps its lock files in a folder of the user's own, not in the system's shared one (which
// belongs to the engine's group): set before the engine's first use. A folder given by the environment stays.
void useOwnLockFolder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
            return;
        QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty())
            runtime = QDir::tempPath() + QStringLiteral("/tessarin-") + qEnvironmentVariable("USER");
        const QString folder = runtime + QStringLiteral("/firebird");
        if (!QDir().mkpath(folder))
            return;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
    });
}

}  // namespace

FileDatabase::FileDatabase()
    : connection_(QStringLiteral("filedb%1").arg(++connectionCounter))
{
}

FileDatabase::~FileDatabase()
{
    close();
    QSqlDatabase::removeDatabase(connection_);
}

QString FileDatabase::databaseName(const QString& server, const QString& path)
{
    return server.isEmpty() ? path : server + QLatin1Char(':') + path;
}

QString FileDatabase::tableName(Table table)
{
    return table == Table::Doc ? QStringLiteral("FILES_DOC") : QStringLiteral("FILES_LTR");
}

void FileDatabase::open(const QString& server, const QString& path, const QString& user, const QString& password)
{
    useOwnLockFolder();
    close();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        throw FileDatabaseError(QStringLiteral("Драйвер Firebird (QIBASE) не установлен"));
    if (path.isEmpty())
        throw FileDatabaseError(QStringLiteral("Не указан путь к базе данных файлов"));
    QSqlDatabase db = QSqlDatabase::contains(connection_) ? QSqlDatabase::database(connection_, false)
                                                          : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connection_);
    db.setHostName(server);
    db.setDatabaseName(path);
    db.setUserName(user);
    db.setPassword(password);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1251"));
    name_ = databaseName(server, path);
    if (!db.open())
        throw FileDatabaseError(sqlError(db.lastError()));
    if (!db.transaction()) {
        QString msg = sqlError(db.lastError());
        db.close();
        throw FileDatabaseError(msg);
    }
}

void FileDatabase::close()
{
    if (!QSqlDatabase::contains(connection_))
        return;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isOpen()) {
        db.commit();
        db.close();
    }
}

bool FileDatabase::isOpen() const
{
    return QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen();
}

void FileDatabase::commitRetaining()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.commit())
        throw FileDatabaseError(sqlError(db.lastError()));
    if (!db.transaction())
        throw FileDatabaseError(sqlError(db.lastError()));
}

void FileDatabase::execWrite(const QString& sql, const QVariantList& values)
{
    if (!isOpen())
        throw FileDatabaseError(QStringLiteral("База данных файлов не подключена"));
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.prepare(sql))
        throw FileDatabaseError(sqlError(q.lastError()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        QString msg = sqlError(q.lastError());
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.rollback();
        db.transaction();
        throw FileDatabaseError(msg);
    }
    q.finish();
    commitRetaining();
}

void FileDatabase::insertFile(Table table, qint64 id, const QByteArray& data)
{
    execWrite(QStringLiteral("INSERT INTO %1 (ID, FILE_ID, FILEDATA) VALUES (?, ?, ?)").arg(tableName(table)),
              {QVariant(id), QVariant(id), QVariant(data)});
}

void FileDatabase::updateFile(Table table, qint64 id, const QByteArray& data)
{
    execWrite(QStringLiteral("UPDATE %1 SET FILEDATA = ? WHERE ID = ?").arg(tableName(table)),
              {QVariant(data), QVariant(id)});
}

void FileDatabase::deleteFile(Table table, qint64 id)
{
    execWrite(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(tableName(table)), {QVariant(id)});
}

std::optional<QByteArray> FileDatabase::readFile(Table table, qint64 fileId)
{
    if (!isOpen())
        throw FileDatabaseError(QStringLiteral("База данных файлов не подключена"));
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT FILEDATA FROM %1 WHERE FILE_ID = ?").arg(tableName(table))))
        throw FileDatabaseError(sqlError(q.lastError()));
    q.addBindValue(QVariant(fileId));
    if (!q.exec())
        throw FileDatabaseError(sqlError(q.lastError()));
    if (!q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

void FileDatabase::create(const QString& server, const QString& path, const QString& user, const QString& password)
{
    useOwnLockFolder();
    const QString name = databaseName(server, path);
    const QString createSql = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 16384 "
                                             "DEFAULT CHARACTER SET WIN1251")
                                  .arg(quoted(name), quoted(user), quoted(password));
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    QByteArray sql = createSql.toLocal8Bit();
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), 3, nullptr))
        throw FileDatabaseError(statusText(status));
    isc_detach_database(status, &db);

    FileDatabase fdb;
    fdb.open(server, path, user, password);
    const char* ddl[] = {
        "CREATE TABLE FILES_DOC (ID INTEGER NOT NULL, FILE_ID INTEGER NOT NULL, FILEDATA BLOB SUB_TYPE 0, "
        "CONSTRAINT PK_FILES_DOC PRIMARY KEY (ID))",
        "CREATE INDEX IX_FILES_DOC_FILE_ID ON FILES_DOC (FILE_ID)",
        "CREATE TABLE FILES_LTR (ID INTEGER NOT NULL, FILE_ID INTEGER NOT NULL, FILEDATA BLOB SUB_TYPE 0, "
        "CONSTRAINT PK_FILES_LTR PRIMARY KEY (ID))",
        "CREATE INDEX IX_FILES_LTR_FILE_ID ON FILES_LTR (FILE_ID)",
    };
    for (const char* stmt : ddl) {
        QSqlQuery q(QSqlDatabase::database(fdb.connection_, false));
        if (!q.exec(QString::fromLatin1(stmt)))
            throw FileDatabaseError(sqlError(q.lastError()));
        fdb.commitRetaining();
    }
    fdb.close();
    // The workstations reach the file through their group; others not at all.
    if (server.isEmpty())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::WriteGroup);
}
