/*
 * Creates installation folders, through CreateInstallation and through the command-line tool, and
 * checks what ends up on disk. The main link between the steps is install.ini: its generated
 * passwords are read back and used to open the SQLite databases and the Firebird file database.
 * The refusal and failure cases check that the target folder is missing afterwards or that
 * snapshots of its files before and after are equal. Every test works in its own temporary
 * folders, so none depends on the result of an earlier one. The server case runs only when the
 * environment names a Firebird server; the others do without one.
 */
#include "data/new_installation.h"
#include "data/program_version.h"
#include "data/schema_layout.h"
#include "fixtures/support.h"
#include "platform/file_database.h"
#include "platform/sqlite_db.h"
#include "platform/text_files.h"

#include <sodium.h>

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Used in two ways: the in-process test compares the number of created files with the size of this
// list, the tool test only checks that each name exists. A file added to the installation
// therefore needs an entry here, or the size comparison fails.
const QStringList kInstallationFiles = {
    QStringLiteral("install.ini"), QStringLiteral("LtrBase.BKP"), QStringLiteral("BASEFILE.FDB"),
    QStringLiteral("PRINT.BD"),    QStringLiteral("v.ini"),       QStringLiteral("options.ini"),
    QStringLiteral("help.ini"),    QStringLiteral("fb.ini"),      QStringLiteral("sh.fr3"),
    QStringLiteral("DOC_V.ini"),   QStringLiteral("LTR.ini"),
};

// Gives an empty array both for an empty file and for one that cannot be opened.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file of a folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    // Hidden files are listed too, so a leftover whose name starts with a dot also makes two
    // snapshots differ. Subfolders are not entered.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        out.insert(name, fileBytes(QDir(folder).filePath(name)));
    return out;
}

// TESSARIN_BIN names the folder of the tool; when it is unset or empty, the bin folder beside the
// test program's own folder is taken. A test program in build/tests, for example, leads to
// build/tests/../bin/tessarin-newbase.
QString toolPath()
{
    QString bin = qEnvironmentVariable("TESSARIN_BIN");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    return QDir(bin).filePath(QStringLiteral("tessarin-newbase"));
}

// The default of -1 with both texts empty is what a tool that could not be started gives. Tests
// that expect a refusal therefore ask for error text as well as for a nonzero code.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool with the input and the variables added to the environment; a run longer than the time given
// is ended (exit code -1).
ToolRun runTool(const QStringList& args, const QByteArray& input, const QProcessEnvironment& variables = {},
                int timeoutMs = 60000)
{
    QProcess p;
    // Begins with the test's own environment, so the tool keeps its search paths; a variable
    // passed in replaces one of the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : variables.keys())
        env.insert(name, variables.value(name));
    p.setProcessEnvironment(env);
    p.start(toolPath(), args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    // Ends the tool's input once the bytes are written, so a read past the last line meets the end
    // of input instead of waiting for more.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // kill() does not wait for the process to go, so this gives it up to five seconds to end
        // before the QProcess is destroyed.
        p.waitForFinished(5000);
        return {-1, QString(), QStringLiteral("still running after %1 ms").arg(timeoutMs)};
    }
    // After a crash exitCode() has no valid value, so -1 stands in for it. A test that compares
    // with an exact code thus tells a crash or a timeout from an orderly refusal.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Stores a few bytes under the key, commits and reads them back.
void storeAndRead(FileDatabase& files, FileDatabase::Table table, qint64 key)
{
    QBuffer bytes;
    // The data must be set before the buffer is opened: QBuffer ignores setData() while it is
    // open.
    bytes.setData("bytes");
    bytes.open(QIODevice::ReadOnly);
    files.assignBlob(table, key, files.writeBlob(bytes));
    files.commit();
    // A missing entry turns into an empty array and fails the comparison. A failed QCOMPARE
    // returns from this helper only; the calling test is marked as failed but carries on with its
    // next line.
    QCOMPARE(files.readFile(table, key).value_or(QByteArray()), QByteArray("bytes"));
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. The slot ending in _data is
// not a test itself: it supplies the rows for the slot of the same name without the ending.
class TestNewInstallation : public QObject {
    Q_OBJECT
private slots:
    void createsCheckedInstallation();
    void refusesExistingInstallation_data();
    void refusesExistingInstallation();
    void failureLeavesNoFiles();
    void toolCreatesAndRefuses();
    void toolNamesAHeldEngineLockInsteadOfWaiting();
    void serverInstallationWorksAsAnOrdinaryUser();
};

void TestNewInstallation::createsCheckedInstallation()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("program"));  // made by the call
    NewInstallationOptions options;
    options.folder = folder;
    options.adminName = QStringLiteral("Петров");
    options.adminPassword = QStringLiteral("пароль 1");

    const QStringList created = CreateInstallation(options);

    // The list holds full paths. Equal size together with the check of each name means that an
    // extra file fails the test as well as a missing one.
    QCOMPARE(created.size(), kInstallationFiles.size());
    for (const QString& name : kInstallationFiles)
        QVERIFY2(created.contains(QDir(folder).filePath(name)), qPrintable(name));

    // install.ini: readable by its owner only, with the settings the program reads.
    const QString installIni = QDir(folder).filePath(QStringLiteral("install.ini"));
    // On Unix Qt reports the current user's rights in the User bits besides the Owner bits. A file
    // with mode 0600 has all four read and write bits set; masking the User pair leaves the Owner
    // pair, and a group or other bit would break the equality.
    QCOMPARE(QFileInfo(installIni).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const SettingsFile install = SettingsFile::load(installIni);
    // The database password is made at random for each installation.
    const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    QVERIFY(hex64.match(install.value(QStringLiteral("db_password"))).hasMatch());
    // Both values have the same form, so the pattern alone would not notice one random value being
    // used for two settings.
    QVERIFY(install.value(QStringLiteral("db_password")) != install.value(QStringLiteral("mail_key")));
    // The embedded engine's owner; its password is made at random too, none stands in the program.
    QCOMPARE(install.value(QStringLiteral("fb_user")), QStringLiteral("SYSDBA"));
    QVERIFY(hex64.match(install.value(QStringLiteral("fb_password"))).hasMatch());
    QVERIFY(install.value(QStringLiteral("fb_password")) != install.value(QStringLiteral("db_password")));
    QCOMPARE(install.value(QStringLiteral("lookup_key")), QStringLiteral("5c1f7e3b9d604a2e8b7c15f3e9d2a6b4c0f8e713"));
    QCOMPARE(install.value(QStringLiteral("lookup_url")), QStringLiteral("https://suggestions.dadata.ru"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(install.value(QStringLiteral("mail_key"))).hasMatch());
    QCOMPARE(SettingsFile::load(QDir(folder).filePath(QStringLiteral("v.ini"))).value(QStringLiteral("v")),
             QStringLiteral("1"));

    // One password opens both SQLite databases, LtrBase.BKP and PRINT.BD; the Firebird file has
    // its own login.
    const QString password = install.value(QStringLiteral("db_password"));
    // The databases: owner and group only.
    for (const char* name : {"LtrBase.BKP", "PRINT.BD", "BASEFILE.FDB"})
        QCOMPARE(QFileInfo(QDir(folder).filePath(QString::fromLatin1(name))).permissions()
                     & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    {
        auto db = SqliteDb::open(QDir(folder).filePath(QStringLiteral("LtrBase.BKP")), password);
        QCOMPARE(VerifySchemaLayout(*db), QStringList());
        QCOMPARE(db->scalar(QStringLiteral("SELECT [VERSIONS] FROM [REG]")).toString(), kProgramVersion);
        // Joins each row as code, name, two zero fields and caption, with a bar between rows. In
        // SQLite a NULL in any joined column makes the whole row's text NULL, and group_concat
        // leaves it out, so the comparison also shows that these columns are filled.
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat([Код] || ':' || [PAPKA] || ':' || [DOP3] || ':' || "
                                           "[COUNTS] || ':' || [DOP1], '|') FROM [PAPKI]")).toString(),
                 QStringLiteral("1:Все:0:0:Все (Всего : 0 )|2:Удалённые:0:0:Удалённые (Всего : 0 )"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM [PAPKIDOC] WHERE [PAPKA] IN ('Все', 'Удалённые')"))
                     .toInt(), 2);

        const SqlRows users = db->select(QStringLiteral(
            "SELECT [Код], [NAME_US], [PAROL_US], [PRAVA_US], [IS_LTR], [IS_DOC], [MAIL_SSL], [VHOD] FROM [USERS]"));
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.value(0, QStringLiteral("Код")).toInt(), 1);
        QCOMPARE(users.value(0, QStringLiteral("NAME_US")).toString(), QStringLiteral("Петров"));
        QCOMPARE(users.value(0, QStringLiteral("PRAVA_US")).toString(), QStringLiteral("Администратор"));
        QCOMPARE(users.value(0, QStringLiteral("IS_LTR")).toString(), QStringLiteral("Добавление"));
        QCOMPARE(users.value(0, QStringLiteral("IS_DOC")).toString(), QStringLiteral("Добавление"));
        QCOMPARE(users.value(0, QStringLiteral("MAIL_SSL")).toInt(), 0);
        QVERIFY(users.value(0, QStringLiteral("VHOD")).isNull());
        // The stored text carries its own random salt and cost settings, so hashing the password
        // again would give a different string; it has to be checked with libsodium's verify call,
        // which returns 0 on a match. The password is hashed as UTF-8: "пароль 1" is 14 bytes, two
        // for each of the six Cyrillic letters and one each for the space and the digit.
        const QByteArray hash = users.value(0, QStringLiteral("PAROL_US")).toString().toLatin1();
        QVERIFY(hash.startsWith("$argon2id$"));
        const QByteArray right = QStringLiteral("пароль 1").toUtf8();
        const QByteArray wrong = QStringLiteral("пароль 2").toUtf8();
        // sodium_init() returns 0 the first time, 1 when the library is already set up and -1 on
        // failure, so both 0 and 1 are accepted.
        QVERIFY(sodium_init() >= 0);
        QCOMPARE(crypto_pwhash_str_verify(hash.constData(), right.constData(), quint64(right.size())), 0);
        QVERIFY(crypto_pwhash_str_verify(hash.constData(), wrong.constData(), quint64(wrong.size())) != 0);

        // The expected text reads as KOD 1, three checks at 0, three empty values, three counts at
        // 0 and three repeat checks at 0. The values must be empty strings, since a single NULL
        // would make the whole result NULL.
        QCOMPARE(db->scalar(QStringLiteral("SELECT [KOD] || ':' || [check_d] || [check_v] || [check_i] || ':' || "
                                           "[value_d] || [value_v] || [value_i] || ':' || [count_d] || [count_v] || "
                                           "[count_i] || ':' || [Check_povtor_d] || [Check_povtor_v] || "
                                           "[Check_povtor_i] FROM [AutoNumber]")).toString(),
                 QStringLiteral("1:000::000:000"));

        // Text compares without regard to letter case, Cyrillic included, where a statement asks for the program's
        // rule; the engine's own NOCASE is left as it is.
        db->exec(QStringLiteral("INSERT INTO [USERS] ([NAME_US], [PRAVA_US]) VALUES (?, ?)"),
                 {QStringLiteral("Иванов"), QStringLiteral("Пользователь")});
        // The search text has the opposite case in every letter of the stored name. SQLite's
        // built-in NOCASE folds ASCII letters only and would find no row here.
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM [USERS] WHERE [NAME_US] = ? COLLATE RU_NOCASE"),
                            {QStringLiteral("иВАНОВ")}).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    {
        auto print = SqliteDb::open(QDir(folder).filePath(QStringLiteral("PRINT.BD")), password,
                                    SqliteDb::Mode::ReadOnly);
        QCOMPARE(print->tableNames(), QStringList{QStringLiteral("DOC_SH")});
        QCOMPARE(TableColumns(*print, QStringLiteral("DOC_SH")).size(), 4);
        // One system template per register.
        QCOMPARE(print->select(QStringLiteral("SELECT IS_DOC FROM DOC_SH ORDER BY IS_DOC")).rows,
                 (QList<QVariantList>{{0}, {1}}));
    }

    // No server is named, unlike in the server test below, so the file is opened through the
    // embedded engine with the login from install.ini.
    FileDatabase files;
    files.open(QString(), QDir(folder).filePath(QStringLiteral("BASEFILE.FDB")),
               install.value(QStringLiteral("fb_user")), install.value(QStringLiteral("fb_password")));
    storeAndRead(files, FileDatabase::Table::Doc, 7);
    // Key 7 was stored in Doc only; finding nothing under it in Ltr shows that the two tables keep
    // their keys apart.
    QVERIFY(!files.readFile(FileDatabase::Table::Ltr, 7).has_value());
    files.close();
}

// Each row names one file whose presence alone must be enough for a refusal; the test runs once
// per row, in a fresh folder.
void TestNewInstallation::refusesExistingInstallation_data()
{
    QTest::addColumn<QString>("marker");
    QTest::newRow("main database") << "LtrBase.BKP";
    QTest::newRow("file database") << "BASEFILE.FDB";
    QTest::newRow("installation settings") << "install.ini";
    QTest::newRow("template database") << "PRINT.BD";
}

void TestNewInstallation::refusesExistingInstallation()
{
    QFETCH(QString, marker);
    QTemporaryDir dir;
    QFile f(dir.filePath(marker));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("existing");
    f.close();
    QFile other(dir.filePath(QStringLiteral("v.ini")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    // A new installation writes v=1 here, so an overwritten file would show up in the snapshot
    // comparison.
    other.write("v=2\n");
    other.close();
    const auto before = snapshot(dir.path());

    NewInstallationOptions options;
    options.folder = dir.path();
    // Set so that a missing password cannot be the reason for the exception.
    options.adminPassword = QStringLiteral("secret");
    QVERIFY_THROWS_EXCEPTION(AppError, CreateInstallation(options));

    QCOMPARE(snapshot(dir.path()), before);
}

void TestNewInstallation::failureLeavesNoFiles()
{
    // The file database cannot be created (no server listens there) after the settings and the main database
    // were made: both go again, and so does the folder the call made.
    QTemporaryDir dir;
    NewInstallationOptions options;
    options.folder = dir.filePath(QStringLiteral("new"));
    options.adminPassword = QStringLiteral("secret");
    // Firebird's host/port form, pointing at port 1 of the machine itself, so the attempt fails
    // without reaching an outside server.
    options.fbServer = QStringLiteral("127.0.0.1/1");
    options.fbAdminPassword = QStringLiteral("admin");
    // The expected type is narrower than in the refusal test: it shows that the call got as far as
    // the file database and did not stop at an earlier check.
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, CreateInstallation(options));
    QVERIFY(!QFileInfo::exists(options.folder));

    // In a folder that was there before, its other files stay.
    QFile keep(dir.filePath(QStringLiteral("options.ini")));
    // options.ini is itself among the files of an installation. The call must still get as far as
    // the file database with it in place, and must then leave its bytes as they were.
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("sort_date=1\n");
    keep.close();
    const auto before = snapshot(dir.path());
    options.folder = dir.path();
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, CreateInstallation(options));
    QCOMPARE(snapshot(dir.path()), before);
}

void TestNewInstallation::toolCreatesAndRefuses()
{
    // Checked first so that a tool that was not built is reported with its path, not as a puzzling
    // exit code further down.
    QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath()));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("inst"));
    const QString password = QStringLiteral("tool-секрет");

    // A lone line break is an empty password: the tool must refuse it before it makes the folder.
    const ToolRun empty = runTool({folder}, "\n");
    QVERIFY(empty.exitCode != 0);
    QVERIFY(!empty.err.isEmpty());
    QVERIFY(!QFileInfo::exists(folder));

    const ToolRun first = runTool({folder, QStringLiteral("--admin"), QStringLiteral("Сидоров")},
                                  password.toUtf8() + "\n");
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.out.contains(QStringLiteral("LtrBase.BKP")), qPrintable(first.out));
    // The password went in through standard input, and neither output may repeat it.
    QVERIFY(!first.out.contains(password) && !first.err.contains(password));
    for (const QString& name : kInstallationFiles)
        QVERIFY2(QFileInfo::exists(QDir(folder).filePath(name)), qPrintable(name));
    {
        auto db = SqliteDb::open(QDir(folder).filePath(QStringLiteral("LtrBase.BKP")),
                                 SettingsFile::load(QDir(folder).filePath(QStringLiteral("install.ini")))
                                     .value(QStringLiteral("db_password")));
        const QByteArray hash = db->scalar(QStringLiteral("SELECT [PAROL_US] FROM [USERS] WHERE [NAME_US] = ?"),
                                           {QStringLiteral("Сидоров")}).toString().toLatin1();
        const QByteArray pw = password.toUtf8();
        QVERIFY(sodium_init() >= 0);
        QCOMPARE(crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())), 0);
    }

    // Taken after the block above has ended, so the test's own database handle is out of scope and
    // cannot change files between the two snapshots.
    const auto before = snapshot(folder);
    const ToolRun second = runTool({folder}, "other\n");
    QVERIFY(second.exitCode != 0);
    QVERIFY(!second.err.isEmpty());
    QCOMPARE(snapshot(folder), before);
}

void TestNewInstallation::toolNamesAHeldEngineLockInsteadOfWaiting()
{
    // A program stopped halfway through the engine's shutdown keeps the engine's start-up lock.
    QTemporaryDir locks;
    QProcess holder;
    // Returns an empty text once the helper process holds the lock, otherwise the reason it could
    // not.
    const QString failed = holdEngineLock(holder, locks.path());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QTemporaryDir dir;
    QProcessEnvironment env;
    // FIREBIRD_LOCK tells the engine where its lock files are. It is set for the tool only, which
    // thus meets the held lock while the engine in the test process is left alone.
    env.insert(QStringLiteral("FIREBIRD_LOCK"), locks.path());
    const ToolRun run = runTool({dir.filePath(QStringLiteral("inst"))}, "secret\n", env, 30000);
    // Read while the holder still runs, because processId() is 0 after the process ends. The
    // holder is stopped before the checks, since a failed check leaves the function at once.
    const qint64 pid = holder.processId();
    holder.kill();
    holder.waitForFinished(5000);
    // The exact code matters: a tool that waited for the lock would be ended after 30 seconds and
    // give -1, which a mere test for nonzero would accept.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("процессом %1").arg(pid)), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("inst"))));
}

void TestNewInstallation::serverInstallationWorksAsAnOrdinaryUser()
{
    const QString server = qEnvironmentVariable("TESSARIN_FB_SERVER");
    if (server.isEmpty())
        QSKIP("TESSARIN_FB_SERVER is not set (scripts/test.sh starts a Firebird server)");
    const QString adminUser = qEnvironmentVariable("TESSARIN_FB_USER");
    const QString adminPassword = qEnvironmentVariable("TESSARIN_FB_PASSWORD");
    QTemporaryDir dir;
    // QTemporaryDir makes its folder for the owner only. With the added bit, 0700 becomes 0701: a
    // server running under another account can pass through to the files inside but cannot list
    // the folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther));

    // A wrong administrator's password leaves nothing behind.
    NewInstallationOptions options;
    options.folder = dir.filePath(QStringLiteral("program"));
    options.adminPassword = QStringLiteral("пароль");
    options.fbServer = server;
    options.fbAdminUser = adminUser;
    // All other options are right, so the added letter is the only cause of the failure.
    options.fbAdminPassword = adminPassword + QStringLiteral("x");
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, CreateInstallation(options));
    QVERIFY(!QFileInfo::exists(options.folder));

    options.fbAdminPassword = adminPassword;
    // Uses the same folder as the failed attempt, which also shows that nothing left there blocks
    // a second try.
    CreateInstallation(options);
    const SettingsFile install = SettingsFile::load(QDir(options.folder).filePath(QStringLiteral("install.ini")));
    const QString user = install.value(QStringLiteral("fb_user"));
    const QString password = install.value(QStringLiteral("fb_password"));
    const QString fdb = QDir(options.folder).filePath(QStringLiteral("BASEFILE.FDB"));
    // Not the server's administrator: a user of the installation's own with a password made for it.
    QVERIFY2(QRegularExpression(QStringLiteral("^TESSARIN_[0-9A-F]{8}$")).match(user).hasMatch(), qPrintable(user));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(password).hasMatch());
    // Searches the raw bytes rather than one setting, so the administrator's password would be
    // found under whatever key it stood.
    QVERIFY(!fileBytes(QDir(options.folder).filePath(QStringLiteral("install.ini"))).contains(adminPassword.toUtf8()));
    QVERIFY(fileBytes(QDir(options.folder).filePath(QStringLiteral("fb.ini"))).contains("server=" + server.toUtf8()));

    // It works with the file database: bytes, the other attachments, the backup lock.
    {
        FileDatabase files;
        files.open(server, fdb, user, password);
        storeAndRead(files, FileDatabase::Table::Ltr, 3);
        // The count leaves out the connection that asks: 0 while only this one is open, 1 for the
        // second connection below, because this one stays open meanwhile.
        QCOMPARE(files.otherAttachments(), 0);
        FileDatabase backup;
        backup.open(server, fdb, user, password, FileDatabase::Rights::Administer);
        QCOMPARE(backup.otherAttachments(), 1);
        backup.beginBackup();
        // Paired with beginBackup() so that the database does not stay in its backup state.
        backup.endBackup();
    }

    // And with no other database of the server.
    const QString other = dir.filePath(QStringLiteral("other.fdb"));
    // Created with the administrator's login, so the installation's user has no part in it.
    FileDatabase::create(server, other, adminUser, adminPassword);
    {
        FileDatabase foreign;
        // Opening is not expected to fail; the refusal must come with the first look into a table
        // and, separately, with the start of a backup. The rollback between them ends the failed
        // read's transaction before the second attempt.
        foreign.open(server, other, user, password, FileDatabase::Rights::Administer);
        QVERIFY_THROWS_EXCEPTION(FileDatabaseError, foreign.hasFile(FileDatabase::Table::Doc, 1));
        foreign.rollback();
        QVERIFY_THROWS_EXCEPTION(FileDatabaseError, foreign.beginBackup());
    }

    // The tool asks for the administrator's password after the program's; each installation has a user of its own.
    const QString second = dir.filePath(QStringLiteral("second"));
    const ToolRun run = runTool({second, QStringLiteral("--fb-server"), server, QStringLiteral("--fb-admin"), adminUser},
                                "секрет\n" + adminPassword.toUtf8() + "\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QString secondUser = SettingsFile::load(QDir(second).filePath(QStringLiteral("install.ini")))
                                   .value(QStringLiteral("fb_user"));
    QVERIFY2(secondUser.startsWith(QStringLiteral("TESSARIN_")) && secondUser != user, qPrintable(secondUser));

    // The connections opened above are out of scope by now, so the test no longer holds these
    // databases. The last argument names the user that belongs to an installation; the third
    // database was made by the administrator and has none.
    FileDatabase::dropDatabase(server, fdb, adminUser, adminPassword, user);
    FileDatabase::dropDatabase(server, QDir(second).filePath(QStringLiteral("BASEFILE.FDB")), adminUser, adminPassword,
                               secondUser);
    FileDatabase::dropDatabase(server, other, adminUser, adminPassword);
}

// Supplies main() with the application object that applicationDirPath() in toolPath() relies on.
// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestNewInstallation)
#include "test_new_installation.moc"
