/*
 * Builds a whole installation in one folder, or takes back what it made when a step fails.
 * CreateInstallation first checks the folder and the administrator's name and password, then
 * writes install.ini with fresh random passwords, the main database, the file database, the print
 * database and the plain settings files, in that order. Two scope guards note what exists so far,
 * CreatedFiles on the disk and ServerDatabase on a Firebird server, and an exception undoes it
 * through their destructors. Only the keep calls at the very end switch that off.
 */
#include "data/new_installation.h"

#include "platform/passwords.h"
#include "platform/secret_box.h"

#include "data/program_version.h"
#include "data/schema_layout.h"
#include "data/schema_upgrade.h"
#include "data/shipped_templates.h"
#include "platform/errors.h"
#include "platform/file_database.h"
#include "platform/sqlite_db.h"
#include "platform/text_files.h"

#include <sodium.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kMainDbFile = QStringLiteral("LtrBase.BKP");
const QString kFileDbFile = QStringLiteral("BASEFILE.FDB");
const QString kPrintDbFile = QStringLiteral("PRINT.BD");
const QString kInstallIni = QStringLiteral("install.ini");

// Defaults of the installation settings. The database passwords of a new installation are made at random; the
// password of databases made by earlier versions goes into db_password and fb_password by hand.
// The embedded engine takes the user's name without a password: the file database's owner.
const QString kEmbeddedFbUser = QStringLiteral("SYSDBA");
const QString kDefaultLookupKey = QStringLiteral("5c1f7e3b9d604a2e8b7c15f3e9d2a6b4c0f8e713");
const QString kDefaultLookupUrl = QStringLiteral("https://suggestions.dadata.ru");

// Both texts are stored as data, not only shown: the role goes into PRAVA_US of the first user,
// the access level into that user's IS_LTR and IS_DOC.
const QString kAdminRole = QStringLiteral("Администратор");
const QString kFullAccess = QStringLiteral("Добавление");

// Removes the files made so far unless the work is done.
class CreatedFiles {
public:
    explicit CreatedFiles(QString folder, bool folderIsNew) : folder_(std::move(folder)), folderIsNew_(folderIsNew) {}
    ~CreatedFiles()
    {
        if (done_)
            return;
        // Newest first. SQLite may leave a rollback journal beside a database whose creation was
        // cut short, so that name is tried too; removing a file that does not exist merely returns
        // false.
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
            QFile::remove(*it);
            QFile::remove(*it + QStringLiteral("-journal"));
        }
        // rmdir takes only an empty folder, so one that has meanwhile received other files stays.
        if (folderIsNew_)
            QDir().rmdir(folder_);
    }
    CreatedFiles(const CreatedFiles&) = delete;
    CreatedFiles& operator=(const CreatedFiles&) = delete;

    // A path may be noted before its file exists, but only when the file is known not to be
    // somebody else's, since the destructor deletes whatever is listed.
    void add(const QString& path) { files_ << path; }
    const QStringList& files() const { return files_; }
    void keep() { done_ = true; }

private:
    QString folder_;
    bool folderIsNew_;
    QStringList files_;
    bool done_ = false;
};

// A file database made on a server, with its user: removed again unless the work is done.
struct ServerDatabase {
    ServerDatabase() = default;
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;
    // Doubles as the guard's switch: empty means there is nothing to drop, which is the state
    // before the database is created and again after keep().
    QString server;
    QString path;
    QString adminUser;
    QString adminPassword;
    QString user;
    ~ServerDatabase()
    {
        if (!server.isEmpty())
            FileDatabase::dropDatabase(server, path, adminUser, adminPassword, user);
    }
    void keep() { server.clear(); }
};

// Writes a new file that only its owner may read; an existing file is never replaced.
void writePrivateFile(CreatedFiles& created, const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileError(QStringLiteral("Не удалось создать файл %1: %2").arg(path, f.errorString()));
    // Noted only after NewOnly has succeeded. Were it noted earlier, a failure because the file
    // already exists would make the clean-up delete that existing file.
    created.add(path);
    if (f.write(content) != content.size() || !f.flush())
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString()));
    f.close();
    // The mode asked at creation is narrowed by the umask only; make it exact.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void writeNewFile(CreatedFiles& created, const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileError(QStringLiteral("Не удалось создать файл %1: %2").arg(path, f.errorString()));
    created.add(path);
    // QFile buffers its writes, so a full disk may show only at the flush; both results are needed
    // to know that the content arrived.
    if (f.write(content) != content.size() || !f.flush())
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString()));
}

// The shipped tables and the rows a new installation starts with.
void createShippedTables(SqliteDb& db, const NewInstallationOptions& options)
{
    SqlTransaction tx(db);
    for (const QString& ddl : ShippedTablesDdl())
        db.exec(ddl);
    // Both registers' folder tables start with the same two rows, key 1 for all records and key 2
    // for the deleted ones, each with a caption that shows a count of 0.
    for (const char* table : {"PAPKIDOC", "PAPKI"}) {
        const QString insert = QStringLiteral("INSERT INTO %1 ([Код], [PAPKA], [DOP3], [DOP1]) VALUES (?, ?, 0, ?)")
                                   .arg(sqlName(QString::fromLatin1(table)));
        db.exec(insert, {1, QStringLiteral("Все"), QStringLiteral("Все (Всего : 0 )")});
        db.exec(insert, {2, QStringLiteral("Удалённые"), QStringLiteral("Удалённые (Всего : 0 )")});
    }
    db.exec(QStringLiteral("INSERT INTO [USERS] ([Код], [NAME_US], [PAROL_US], [PRAVA_US], [VHOD]) "
                           "VALUES (1, ?, ?, ?, NULL)"),
            {options.adminName, HashPassword(options.adminPassword), kAdminRole});
    // Only the key is filled in here. The schema upgrade stamps the version into this table, and
    // createMainDatabase reads it back from there.
    db.exec(QStringLiteral("INSERT INTO [REG] ([Код]) VALUES (1)"));
    tx.commit();
}

// Completes the data after the upgrade. It relies on createShippedTables having inserted the
// administrator under key 1: without that row the UPDATE would change nothing and raise no error.
void completeRows(SqliteDb& db)
{
    SqlTransaction tx(db);
    db.exec(QStringLiteral("UPDATE [USERS] SET [IS_LTR] = ?, [IS_DOC] = ? WHERE [Код] = 1"), {kFullAccess, kFullAccess});
    db.exec(QStringLiteral(
        "INSERT INTO [AutoNumber] ([KOD], [check_d], [value_d], [count_d], [check_v], [value_v], [count_v], "
        "[check_i], [value_i], [count_i], [Check_povtor_d], [Check_povtor_v], [Check_povtor_i]) "
        "VALUES (1, 0, '', 0, 0, '', 0, 0, '', 0, 0, 0, 0)"));
    tx.commit();
}

void createMainDatabase(const QString& path, const QString& password, const NewInstallationOptions& options)
{
    // The connection lives only as long as this function, so on failure the file is closed before
    // the caller's CreatedFiles tries to delete it; Windows refuses to delete a file that is open.
    std::unique_ptr<SqliteDb> db = SqliteDb::open(path, password, SqliteDb::Mode::Create);
    createShippedTables(*db, options);
    UpgradeSchema(*db, kProgramVersion);
    completeRows(*db);

    // Layout differences and a wrong version stamp are gathered into one list, so a single
    // exception reports them all instead of the first one found.
    QStringList diff = VerifySchemaLayout(*db);
    const QString stamp = db->scalar(QStringLiteral("SELECT [VERSIONS] FROM [REG]")).toString();
    if (stamp != kProgramVersion)
        diff << QStringLiteral("REG.VERSIONS = \"%1\", ожидается \"%2\"").arg(stamp, kProgramVersion);
    if (!diff.isEmpty())
        throw DatabaseError(QStringLiteral("Основная база данных после обновления схемы отличается от ожидаемой:\n")
                            + diff.join(QLatin1Char('\n')));
}

void createPrintDatabase(const QString& path, const QString& password)
{
    std::unique_ptr<SqliteDb> db = SqliteDb::open(path, password, SqliteDb::Mode::Create);
    db->exec(QStringLiteral("CREATE TABLE DOC_SH (KOD INTEGER PRIMARY KEY AUTOINCREMENT, NAME_SH TEXT COLLATE NOCASE, "
                            "PRINT_SH BLOB, IS_DOC INTEGER)"));
    SqlTransaction t(*db);
    // IS_DOC receives the register's paramCode, which is 0 for internal documents and 1 for
    // correspondence, the reverse of what the column's name suggests.
    for (const ShippedTemplate& shipped : SystemTemplates())
        db->exec(QStringLiteral("INSERT INTO DOC_SH (NAME_SH, PRINT_SH, IS_DOC) VALUES (?, ?, ?)"),
                 {shipped.name, shipped.bytes, RegisterInfo::of(shipped.reg).paramCode});
    t.commit();
}

QByteArray shippedHelpIndex()
{
    // applicationDirPath() needs a living application object. Without one, or without a readable
    // shipped file, the result is empty and help.ini is still created, with no content.
    if (!QCoreApplication::instance())
        return QByteArray();
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/help/help.ini");
    QFile f(shipped);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

}  // namespace

QStringList CreateInstallation(const NewInstallationOptions& options)
{
    if (options.folder.isEmpty())
        throw AppError(QStringLiteral("Не указана папка установки"));
    if (options.adminName.trimmed().isEmpty())
        throw AppError(QStringLiteral("Не указано имя администратора"));
    if (options.adminPassword.isEmpty())
        throw AppError(QStringLiteral("Не указан пароль администратора"));

    const QDir dir(QDir(options.folder).absolutePath());
    for (const QString& marker : {kMainDbFile, kFileDbFile, kInstallIni})
        if (QFileInfo::exists(dir.filePath(marker)))
            throw AppError(QStringLiteral("В папке %1 уже есть установка (%2)").arg(dir.path(), marker));
    // Checked apart from the markers because a print database alone does not count as an
    // installation. It must still be absent, as its path is later noted for removal before the
    // file is made.
    if (QFileInfo::exists(dir.filePath(kPrintDbFile)))
        throw AppError(QStringLiteral("Файл %1 уже существует").arg(dir.filePath(kPrintDbFile)));
    // Libsodium has to be initialised before its functions are used, so this precedes the random
    // keys and the password hash. The folder is not yet touched if it fails.
    ensureSodium();

    const bool folderIsNew = !dir.exists();
    if (folderIsNew && !QDir().mkpath(dir.path()))
        throw FileError(QStringLiteral("Не удалось создать папку %1").arg(dir.path()));
    // From here on an exception also removes the folder if it was made just now, which covers the
    // server password check below.
    CreatedFiles created(dir.path(), folderIsNew);

    const bool onServer = !options.fbServer.isEmpty();
    if (onServer && options.fbAdminPassword.isEmpty())
        throw AppError(QStringLiteral("Не указан пароль администратора сервера Firebird"));
    // The embedded engine gets its fixed owner name. On a server a name given in the options wins;
    // otherwise 8 hex digits are appended to a fixed prefix, so "3fa9c01b" ends up as "3FA9C01B",
    // and installations sharing a server are unlikely to collide.
    const QString fbUser = !onServer                  ? kEmbeddedFbUser
                           : !options.fbUser.isEmpty() ? options.fbUser
                                                       : QStringLiteral("TESSARIN_") + newSecretKeyHex().left(8).toUpper();
    const QString fbPassword = newSecretKeyHex();

    const QString installIni = dir.filePath(kInstallIni);
    const QString dbPassword = newSecretKeyHex();
    const QStringList settings = {
        QStringLiteral("db_password=") + dbPassword,
        QStringLiteral("fb_user=") + fbUser,
        QStringLiteral("fb_password=") + fbPassword,
        QStringLiteral("lookup_key=") + kDefaultLookupKey,
        QStringLiteral("lookup_url=") + kDefaultLookupUrl,
        QStringLiteral("mail_key=") + newSecretKeyHex(),
    };
    // Written before the databases, so their passwords are on disk before anything is locked with
    // them. The main and the print database share db_password.
    writePrivateFile(created, installIni, toCp1251(settings.join(QLatin1Char('\n')) + QLatin1Char('\n')));

    const QString mainDb = dir.filePath(kMainDbFile);
    // Noted before the database is created, so a half-made file is removed as well. This is sound
    // because the checks above found no file of that name.
    created.add(mainDb);
    createMainDatabase(mainDb, dbPassword, options);

    const QString fileDb = dir.filePath(kFileDbFile);
    created.add(fileDb);
    // Declared after created and therefore destroyed before it: the server drops its database
    // first, and only then are the files on disk removed.
    ServerDatabase serverDb;
    if (onServer) {
        FileDatabase::create(options.fbServer, fileDb, options.fbAdminUser, options.fbAdminPassword);
        // Filled in only once the database exists, so a failed create leads to no drop. The user
        // follows after createWorkUser succeeds, hence a failure in between drops the database
        // with an empty user name.
        serverDb.server = options.fbServer;
        serverDb.path = fileDb;
        serverDb.adminUser = options.fbAdminUser;
        serverDb.adminPassword = options.fbAdminPassword;
        FileDatabase::createWorkUser(options.fbServer, fileDb, options.fbAdminUser, options.fbAdminPassword, fbUser,
                                     fbPassword);
        serverDb.user = fbUser;
    } else {
        FileDatabase::create(QString(), fileDb, fbUser, fbPassword);
    }

    const QString printDb = dir.filePath(kPrintDbFile);
    created.add(printDb);
    createPrintDatabase(printDb, dbPassword);

    // Settings files that the folder holds already are kept as they are.
    QList<QPair<QString, QByteArray>> plainFiles = {
        {QStringLiteral("v.ini"), QByteArrayLiteral("v=1\n")},
        // The file database: the embedded engine unless a server was named.
        {QStringLiteral("fb.ini"), toCp1251((options.fbServer.isEmpty() ? QString()
                                                                        : QStringLiteral("server=") + options.fbServer
                                                                              + QLatin1Char('\n'))
                                            + QStringLiteral("path=") + fileDb + QLatin1Char('\n'))},
        {QStringLiteral("options.ini"), QByteArray()},
        {QStringLiteral("help.ini"), shippedHelpIndex()},
    };
    // The templates join the same list and so fall under the same rule. If a name occurs twice,
    // the first entry is written and the later one skipped.
    plainFiles += ShippedTemplateFiles();
    for (const auto& [name, content] : plainFiles) {
        const QString path = dir.filePath(name);
        // A skipped file is not noted in created, so it survives a later failure and is absent
        // from the returned list.
        if (QFileInfo::exists(path))
            continue;
        writeNewFile(created, path, content);
    }

    // Nothing after this point may fail, or the finished installation would stay behind while the
    // caller sees an error.
    created.keep();
    serverDb.keep();
    return created.files();
}
