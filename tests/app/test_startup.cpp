/*
 * Exercises program start-up against real temporary folders and checks which dialogs appear, what
 * is stored in the program folder and whether both databases end up open. In-process tests prepare
 * ini files, build a TestProgram on the folder, then call StartUp for the whole sequence or
 * CreateWindows for just the loaded fields. StartUp blocks in modal dialogs, so the handlers that
 * act as the user are queued with onModal beforehand and run in order, one for each dialog. TForm8
 * is the database location dialog and TForm7 the login. One test runs the built program as a
 * separate process instead.
 */
#include "app/database_location_dialog.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "core/program.h"
#include "data/new_installation.h"
#include "fixtures/support.h"
#include "platform/text_files.h"
#include "users/login_dialog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A main installation made in dbFolder, with its install.ini copied to the program folder (as a workstation has).
void makeDatabases(const QString& folder, const QString& dbFolder)
{
    NewInstallationOptions options;
    options.folder = dbFolder;
    options.adminPassword = QStringLiteral("secret");
    CreateInstallation(options);
    // With equal folders the file is already in place, and QFile::copy would return false because
    // it never overwrites an existing target.
    if (folder != dbFolder)
        QVERIFY(QFile::copy(dbFolder + QStringLiteral("/install.ini"), folder + QStringLiteral("/install.ini")));
}

// The windows must exist before this is called, so CreateWindows or StartUp comes first. The name
// is the widget's Qt object name, such as "bdPath"; findChild gives null for an unknown one, and
// callers use the result directly.
QLineEdit* field(Program& p, const char* name)
{
    return p.windows().find<DatabaseLocationDialog>()->findChild<QLineEdit*>(QString::fromLatin1(name));
}

}  // namespace

// Qt Test runs each private slot as a separate test. There is no init or shared member, so every
// test builds its own folder and program and none relies on the order of the others.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void firstStartOfAWorkstation();
    void fbIniValuesAndBasePatAreRead();
    void choosingAFileProposesTheFileDatabaseBesideIt();
    void checkSucceedsForOneDatabaseAndFailsForTheOther();
    void wrongPasswordChangesNothing();
    void connectStoresBothLocations();
    void exitAndClosingAfterATestEndTheProgram();
    void newInstallationShowsTheLogin();
    void mainInstallationOpensItsOwnFilesWhateverBasePatSays();
    void realProgramReachesTheLocationDialog();
    void fileDatabaseInUseIsNamed();
    void heldEngineLockIsNamedInsteadOfWaited();
};

void TestStartup::firstStartOfAWorkstation()
{
    QTemporaryDir dir;
    // Neither fb.ini nor BASE.pat exists here, so the fields checked below show the built-in
    // defaults rather than stored values.
    writeText1251(dir.filePath(QStringLiteral("v.ini")), {QStringLiteral("v=2")});
    TestProgram p(dir.path());
    const QString folder = p->programFolder();
    // The handler runs inside StartUp while the dialog is open, so it sees the texts as the user
    // would. A failed QCOMPARE leaves only the lambda, not the test function.
    p.dialogs->onModal([folder](QDialog& d) {
        QCOMPARE(d.objectName(), QStringLiteral("TForm8"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Укажите путь к базе данных"));
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("bdPath"))->text(), DatabaseLocationDialog::designText());
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("server"))->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("path"))->text(), folder + QStringLiteral("/BASEFILE.FDB"));
        clickButton(d, QStringLiteral("Выход"));
    });
    // A false result means the program should end: the user left the location dialog, so the login
    // is never reached.
    QVERIFY(!StartUp(*p));
    QCOMPARE(p.dialogs->modals, QStringList{QStringLiteral("TForm8")});
    QCOMPARE(p->InstallationRole, int(Program::Workstation));
    QCOMPARE(p->windows().main()->windowTitle(), QStringLiteral("Tessarin 2024 Клиент v 9.5"));
    // The file is written even though the user only exits. The comparison is by bytes, which pins
    // the key order, the line ends and the 1251 encoding of the folder name.
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("fb.ini"))),
             toCp1251(QStringLiteral("server=127.0.0.1\npath=") + folder + QStringLiteral("/BASEFILE.FDB\n")));
    // The complete file list shows that leaving the dialog creates neither BASE.pat nor a database
    // in the program folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("fb.ini"), QStringLiteral("v.ini")}));
    QVERIFY(p.dialogs->messages.isEmpty());
}

void TestStartup::fbIniValuesAndBasePatAreRead()
{
    QTemporaryDir dir;
    // Here fb.ini exists without a server line. That differs from having no fb.ini at all, where
    // the first test expects 127.0.0.1.
    writeText1251(dir.filePath(QStringLiteral("fb.ini")), {QStringLiteral("path=/srv/BASEFILE.FDB")});
    // BASE.pat holds two lines: the full path of the main database, then its folder with a closing
    // slash.
    writeText1251(dir.filePath(QStringLiteral("BASE.pat")), {QStringLiteral("/данные/LtrBase.BKP"), QStringLiteral("/данные/")});
    TestProgram p(dir.path());
    // The fields are filled when the windows are created, so no dialog has to be run and no
    // handler is queued.
    CreateWindows(*p);
    QCOMPARE(field(*p, "server")->text(), QString());  // a missing key gives an empty field
    QCOMPARE(field(*p, "path")->text(), QStringLiteral("/srv/BASEFILE.FDB"));
    QCOMPARE(field(*p, "bdPath")->text(), QStringLiteral("/данные/LtrBase.BKP"));
    QCOMPARE(field(*p, "bdPath")->toolTip(), QStringLiteral("/данные/"));
    QCOMPARE(p->DbFilePath, QStringLiteral("/данные/LtrBase.BKP"));
    QCOMPARE(p->DbFolder, QStringLiteral("/данные/"));

    // One line only: shown, but the program-wide values stay empty.
    QTemporaryDir dir2;
    writeText1251(dir2.filePath(QStringLiteral("BASE.pat")), {QStringLiteral("/x/LtrBase.BKP")});
    TestProgram p2(dir2.path());
    CreateWindows(*p2);
    QCOMPARE(field(*p2, "bdPath")->text(), QStringLiteral("/x/LtrBase.BKP"));
    // The field takes the first line alone, while DbFilePath and DbFolder are set only when the
    // folder line is there too. Half a location therefore never reaches the rest of the program.
    QVERIFY(p2->DbFilePath.isEmpty());
    QVERIFY(p2->DbFolder.isEmpty());
}

void TestStartup::choosingAFileProposesTheFileDatabaseBesideIt()
{
    QTemporaryDir dir;
    TestProgram p(dir.path());
    CreateWindows(*p);
    // The answer has to be queued before the click, because the click opens the chooser and takes
    // the answer at once.
    p.dialogs->answerFile(QStringLiteral("/srv/base/LtrBase.BKP"));
    clickButton(*p->windows().find<DatabaseLocationDialog>(), QStringLiteral("btnBrowse"));
    QVERIFY(p.dialogs->choosers.first().contains(QStringLiteral("Файл базы Tessarin (*.BKP *.bkp)")));
    QCOMPARE(field(*p, "bdPath")->text(), QStringLiteral("/srv/base/LtrBase.BKP"));
    QCOMPARE(field(*p, "bdPath")->toolTip(), QStringLiteral("/srv/base/"));
    // The proposal is the chosen file's folder plus the fixed name: "/srv/base/LtrBase.BKP" gives
    // "/srv/base/" and then "/srv/base/BASEFILE.FDB".
    QCOMPARE(field(*p, "path")->text(), QStringLiteral("/srv/base/BASEFILE.FDB"));
    QCOMPARE(p->DbFolder, QStringLiteral("/srv/base/"));
    // Cancelling the chooser changes nothing.
    clickButton(*p->windows().find<DatabaseLocationDialog>(), QStringLiteral("btnBrowse"));
    // The single queued answer was used by the first click, so the second chooser returns nothing,
    // which counts as cancelling.
    QCOMPARE(field(*p, "bdPath")->text(), QStringLiteral("/srv/base/LtrBase.BKP"));
}

void TestStartup::checkSucceedsForOneDatabaseAndFailsForTheOther()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    makeDatabases(dir.path(), data);
    // The comment line and the empty server value are there to show whether a failed check
    // rewrites the file in any way.
    const QByteArray fbIni("; kept\nserver=\npath=/nowhere/BASEFILE.FDB\n");
    QFile f(dir.filePath(QStringLiteral("fb.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(fbIni);
    f.close();
    TestProgram p(dir.path());
    CreateWindows(*p);
    p.dialogs->answerFile(data + QStringLiteral("/LtrBase.BKP"));
    clickButton(*p->windows().find<DatabaseLocationDialog>(), QStringLiteral("btnBrowse"));
    // This must follow the browse click, which puts the path beside the chosen file into the
    // field. Overwriting it leaves a good main database and a file database that cannot be opened.
    field(*p, "path")->setText(QStringLiteral("/nowhere/BASEFILE.FDB"));
    field(*p, "server")->setText(QString());
    // CreateWindows does not run the dialog, so it is shown by hand; otherwise the visibility
    // checks below would have nothing to prove.
    p->windows().find<DatabaseLocationDialog>()->show();
    clickButton(*p->windows().find<DatabaseLocationDialog>(), QStringLiteral("Проверить подключение"));
    // One message for each database, the main one first. A failure of the second does not hide the
    // success of the first.
    QCOMPARE(p.dialogs->messages.size(), 2);
    QCOMPARE(p.dialogs->messages.at(0), QStringLiteral("Успешное подключение к базе данных!"));
    QVERIFY2(p.dialogs->messages.at(1).startsWith(QStringLiteral("FileDatabaseError: Ошибка подключения к базе данных файлов : ")),
             qPrintable(p.dialogs->messages.at(1)));
    // Each location is stored on its own success: BASE.pat gets the working main database, while
    // fb.ini keeps its old bytes because the file database failed.
    QCOMPARE(readLines1251(dir.filePath(QStringLiteral("BASE.pat"))), (QStringList{data + QStringLiteral("/LtrBase.BKP"), data + QStringLiteral("/")}));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("fb.ini"))), fbIni);
    // Checking is not connecting. Even after a success the dialog stays open and reports itself as
    // not connected, which is what StartUp's outcome depends on.
    QVERIFY(!p->windows().find<DatabaseLocationDialog>()->connected());
    QVERIFY(p->windows().find<DatabaseLocationDialog>()->isVisible());
    QVERIFY(p->mainDbOpen());  // the connection the test opened stays open

    // Now the file database is where the user says: both succeed, the dialog still stays open.
    p.dialogs->messages.clear();
    field(*p, "path")->setText(data + QStringLiteral("/BASEFILE.FDB"));
    clickButton(*p->windows().find<DatabaseLocationDialog>(), QStringLiteral("Проверить подключение"));
    QCOMPARE(p.dialogs->messages, (QStringList{QStringLiteral("Успешное подключение к базе данных!"),
                                               QStringLiteral("Успешное подключение к базе данных файлов!")}));
    QVERIFY(!p->windows().find<DatabaseLocationDialog>()->connected());
    QVERIFY(p->windows().find<DatabaseLocationDialog>()->isVisible());
    // After success only the path is replaced and the comment line survives. The server field was
    // empty, and the expected lines hold no server entry any more.
    QCOMPARE(SettingsFile::load(dir.filePath(QStringLiteral("fb.ini"))).lines(),
             (QStringList{QStringLiteral("; kept"), QStringLiteral("path=") + data + QStringLiteral("/BASEFILE.FDB")}));
}

void TestStartup::wrongPasswordChangesNothing()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    makeDatabases(dir.path(), data);
    // Only the workstation's copy of install.ini is changed. The one beside the database keeps the
    // right password, so the database itself stays usable and just this program is refused.
    SettingsFile install = SettingsFile::load(dir.filePath(QStringLiteral("install.ini")));
    install.setValue(QStringLiteral("db_password"), QStringLiteral("wrong"));
    install.save();
    // Old values are put in first, so that an untouched file can be told from one that was
    // rewritten or removed.
    writeText1251(dir.filePath(QStringLiteral("BASE.pat")), {QStringLiteral("/old/LtrBase.BKP"), QStringLiteral("/old/")});
    const QByteArray basePat = readBytes(dir.filePath(QStringLiteral("BASE.pat")));
    // Both snapshots are taken before the program exists, so anything it writes from its creation
    // on would show up as a difference.
    const QByteArray dbBytes = readBytes(data + QStringLiteral("/LtrBase.BKP"));
    TestProgram p(dir.path());
    CreateWindows(*p);
    p.dialogs->answerFile(data + QStringLiteral("/LtrBase.BKP"));
    clickButton(*p->windows().find<DatabaseLocationDialog>(), QStringLiteral("btnBrowse"));
    p->windows().find<DatabaseLocationDialog>()->show();
    clickButton(*p->windows().find<DatabaseLocationDialog>(), QStringLiteral("Подключиться"));
    // A failed connect reports the main database alone, whereas the check button gives a result
    // for each of the two.
    QCOMPARE(p.dialogs->messages.size(), 1);
    QVERIFY2(p.dialogs->messages.at(0).startsWith(QStringLiteral("DatabaseError: Ошибка подключения к основной базе данных : ")),
             qPrintable(p.dialogs->messages.at(0)));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("BASE.pat"))), basePat);
    QCOMPARE(readBytes(data + QStringLiteral("/LtrBase.BKP")), dbBytes);
    // The refused attempt must not leave a connection behind, and the dialog stays open so the
    // user can correct the entry.
    QVERIFY(!p->mainDbOpen());
    QVERIFY(!p->windows().find<DatabaseLocationDialog>()->connected());
    QVERIFY(p->windows().find<DatabaseLocationDialog>()->isVisible());
}

void TestStartup::connectStoresBothLocations()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    makeDatabases(dir.path(), data);
    writeText1251(dir.filePath(QStringLiteral("v.ini")), {QStringLiteral("v=4")});
    TestProgram p(dir.path());
    // Start-up finds nothing, shows the dialog; the user chooses the file and connects; then the login shows.
    p.dialogs->onModal([&](QDialog& d) {
        p.dialogs->answerFile(data + QStringLiteral("/LtrBase.BKP"));
        clickButton(d, QStringLiteral("btnBrowse"));
        // With no fb.ini the server field starts as 127.0.0.1. It is emptied so that the file
        // database is opened by its plain path and the test needs no server at that address.
        d.findChild<QLineEdit*>(QStringLiteral("server"))->setText(QString());
        clickButton(d, QStringLiteral("Подключиться"));
    });
    // Queued second, so it meets the second dialog. The login can appear only if connecting closed
    // the location dialog successfully.
    p.dialogs->onModal([](QDialog& d) { QCOMPARE(d.objectName(), QStringLiteral("TForm7")); });
    StartUp(*p);
    QCOMPARE(p.dialogs->modals, (QStringList{QStringLiteral("TForm8"), QStringLiteral("TForm7")}));
    QVERIFY(p.dialogs->messages.isEmpty());
    QVERIFY(p->windows().find<DatabaseLocationDialog>()->connected());
    QVERIFY(p->mainDbOpen());
    QVERIFY(p->fileDb().isOpen());
    // The name carries no server prefix, and the path is the one proposed by the browse click, as
    // no step of the handler typed it.
    QCOMPARE(p->fileDb().databaseName(), data + QStringLiteral("/BASEFILE.FDB"));
    QCOMPARE(readLines1251(dir.filePath(QStringLiteral("BASE.pat"))), (QStringList{data + QStringLiteral("/LtrBase.BKP"), data + QStringLiteral("/")}));
    QCOMPARE(SettingsFile::load(dir.filePath(QStringLiteral("fb.ini"))).value(QStringLiteral("path")), data + QStringLiteral("/BASEFILE.FDB"));

    // The next start of this workstation finds both without asking.
    TestProgram again(dir.path());
    // Just one handler is queued, for the login. The stored BASE.pat and fb.ini must be enough,
    // and the list of modals below would show a location dialog if they were not.
    again.dialogs->onModal([](QDialog&) {});
    StartUp(*again);
    QCOMPARE(again.dialogs->modals, QStringList{QStringLiteral("TForm7")});
}

void TestStartup::exitAndClosingAfterATestEndTheProgram()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    makeDatabases(dir.path(), data);
    writeText1251(dir.filePath(QStringLiteral("v.ini")), {QStringLiteral("v=2")});
    TestProgram p(dir.path());
    // The handler presses the check button but never the connect button, then returns with the
    // dialog still open.
    p.dialogs->onModal([&](QDialog& d) {
        p.dialogs->answerFile(data + QStringLiteral("/LtrBase.BKP"));
        clickButton(d, QStringLiteral("btnBrowse"));
        d.findChild<QLineEdit*>(QStringLiteral("server"))->setText(QString());
        clickButton(d, QStringLiteral("Проверить подключение"));
        // left open: closed as by the window manager
    });
    // A check leaves connected() false, so closing the dialog counts as giving up: StartUp returns
    // false and the login is not shown.
    QVERIFY(!StartUp(*p));
    QCOMPARE(p.dialogs->modals, QStringList{QStringLiteral("TForm8")});
}

void TestStartup::newInstallationShowsTheLogin()
{
    TestInstallation inst;
    TestProgram p(inst.folder());
    p.dialogs->onModal([](QDialog&) {});
    QVERIFY(!StartUp(*p));  // the login closed without logging in ends the program
    QCOMPARE(p.dialogs->modals, QStringList{QStringLiteral("TForm7")});
    QVERIFY(p.dialogs->messages.isEmpty());
    // A main installation has no "Клиент" in its title, unlike the workstation in the first test.
    QCOMPARE(p->windows().find<LoginDialog>()->windowTitle(), QStringLiteral("Tessarin 2024 v 9.5"));
    // After start-up the version stored in the database equals the program's own, even though
    // nobody has logged in.
    QCOMPARE(p->mainDb().scalar(QStringLiteral("SELECT VERSIONS FROM REG")).toString(), p->ProgramVersion);

    // The contrast case: a folder without any ini file or database leads to the location dialog
    // instead of the login.
    QTemporaryDir empty;
    TestProgram q(empty.path());
    q.dialogs->onModal([](QDialog&) {});
    QVERIFY(!StartUp(*q));
    QCOMPARE(q.dialogs->modals, QStringList{QStringLiteral("TForm8")});
}

void TestStartup::mainInstallationOpensItsOwnFilesWhateverBasePatSays()
{
    TestInstallation inst;
    QTemporaryDir other;
    // Both files point to places without a database. If either were followed, the start would stop
    // at the location dialog rather than reach the login.
    writeText1251(inst.file(QStringLiteral("BASE.pat")), {other.filePath(QStringLiteral("LtrBase.BKP")), other.path() + QStringLiteral("/")});
    writeText1251(inst.file(QStringLiteral("fb.ini")), {QStringLiteral("server="), QStringLiteral("path=/elsewhere/BASEFILE.FDB")});
    TestProgram p(inst.folder());
    p.dialogs->onModal([](QDialog&) {});
    StartUp(*p);
    QCOMPARE(p.dialogs->modals, QStringList{QStringLiteral("TForm7")});
    // The program-wide values and the opened connections are checked separately, since correct
    // values alone would not prove which files were opened.
    QCOMPARE(p->DbFilePath, inst.file(QStringLiteral("LtrBase.BKP")));
    QCOMPARE(p->DbFolder, inst.folder() + QStringLiteral("/"));
    QCOMPARE(p->mainDb().path(), inst.file(QStringLiteral("LtrBase.BKP")));
    QCOMPARE(p->fileDb().databaseName(), inst.file(QStringLiteral("BASEFILE.FDB")));
}

void TestStartup::realProgramReachesTheLocationDialog()
{
    if (qEnvironmentVariable("TESSARIN_BIN").isEmpty())
        QSKIP("TESSARIN_BIN is not set (CTest sets it)");
    QTemporaryDir dir;
    QProcess proc;
    // The helper returns an error text, empty on success, so the reason for a failed start appears
    // in the test output.
    const QString failed = startProgramIn(proc, dir.path());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // The dialog's creation writes fb.ini; the program then waits in the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("fb.ini"))), 15000);
    // Here false is the wanted result: the process is still running 1.5 seconds after writing
    // fb.ini, so it neither crashed nor ended by itself.
    QVERIFY(!proc.waitForFinished(1500));
    QCOMPARE(proc.state(), QProcess::Running);
    proc.terminate();
    QVERIFY(proc.waitForFinished(5000));
    // Waiting in the dialog and being terminated must not create a main database in the empty
    // folder.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("LtrBase.BKP"))));
}

void TestStartup::fileDatabaseInUseIsNamed()
{
    TestInstallation inst;
    // The path "x" is not used, because a main installation opens its own BASEFILE.FDB. That is
    // the file the other process holds.
    writeText1251(inst.file(QStringLiteral("fb.ini")), {QStringLiteral("server="), QStringLiteral("path=x")});
    // Another program holds the file database with the embedded engine.
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("SYSDBA"), QStringLiteral("-p"), QStringLiteral("x"),
                                            inst.file(QStringLiteral("BASEFILE.FDB"))});
    if (!other.waitForStarted(5000))
        QSKIP("isql-fb is not installed");
    other.write("SELECT 'attached' FROM RDB$DATABASE;\n");
    QByteArray said;
    // The answer to the query proves that the other process is attached before the program starts.
    // Output can arrive in pieces, so it is gathered over the polls, and merged channels bring
    // error texts along too.
    QTRY_VERIFY_WITH_TIMEOUT((said += other.readAll()).contains("attached"), 15000);

    TestProgram p(inst.folder());
    QString shownPath;
    QStringList atConnect;
    p.dialogs->onModal([&](QDialog& d) {
        shownPath = field(*p, "bdPath")->text();
        // Copying the messages as the dialog opens separates the one given by start-up from the
        // one caused by the connect click: one now, two at the end.
        atConnect = p.dialogs->messages;
        clickButton(d, QStringLiteral("Подключиться"));
        // The connect attempt fails and leaves the dialog open, so this click is what ends it.
        clickButton(d, QStringLiteral("Выход"));
    });
    QVERIFY(!StartUp(*p));
    QCOMPARE(p.dialogs->modals, QStringList{QStringLiteral("TForm8")});
    // Before the dialog: the cause and the way out.
    QCOMPARE(atConnect.size(), 1);
    QVERIFY2(atConnect.first().contains(QStringLiteral("открыта другой программой"))
                 && atConnect.first().contains(QStringLiteral("сервер Firebird")),
             qPrintable(atConnect.first()));
    // The dialog names the main database that is open; connecting again names the same cause.
    QCOMPARE(shownPath, inst.file(QStringLiteral("LtrBase.BKP")));
    QCOMPARE(p.dialogs->messages.size(), 2);
    QVERIFY2(p.dialogs->messages.at(1).contains(QStringLiteral("открыта другой программой")),
             qPrintable(p.dialogs->messages.at(1)));
    // End of input makes isql quit and release the database before the installation's folder is
    // removed.
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
}

void TestStartup::heldEngineLockIsNamedInsteadOfWaited()
{
    // Another process keeps the embedded engine's start-up lock (a program stopped in the engine's shutdown).
    TestInstallation inst;
    QTemporaryDir locks;
    QProcess holder;
    const QString failed = holdEngineLock(holder, locks.path());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // The number is taken while the process runs, since QProcess reports 0 once it has ended.
    const qint64 holderPid = holder.processId();
    // Whether the variable existed is noted separately, because an unset variable has to be
    // removed again afterwards and not left set to an empty value.
    const bool hadLocks = qEnvironmentVariableIsSet("FIREBIRD_LOCK");
    const QByteArray earlierLocks = qgetenv("FIREBIRD_LOCK");
    // The variable belongs to the whole test process and must point to the held lock before
    // start-up opens a database.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(locks.path()));

    TestProgram p(inst.folder());
    QStringList atDialog;
    p.dialogs->onModal([&](QDialog& d) {
        atDialog = p.dialogs->messages;
        clickButton(d, QStringLiteral("Выход"));
    });
    QElapsedTimer timer;
    timer.start();
    // The result is stored and checked only after the clean-up. A QVERIFY failing here would
    // return at once, leaving the changed environment behind for the rest of the run.
    const bool started = StartUp(*p);
    const qint64 took = timer.elapsed();
    if (hadLocks)
        qputenv("FIREBIRD_LOCK", earlierLocks);
    else
        qunsetenv("FIREBIRD_LOCK");
    holder.kill();
    holder.waitForFinished(5000);

    QVERIFY(!started);
    // The limit is in milliseconds. The holder never lets go by itself during the start, so
    // finishing in time shows that start-up does not wait for the lock.
    QVERIFY2(took < 15000, qPrintable(QString::number(took)));
    // Before the dialog: who holds the lock, and the way out.
    QCOMPARE(atDialog.size(), 1);
    // The message has to name the actual holder: for process 4321 it must contain "процессом
    // 4321".
    QVERIFY2(atDialog.first().contains(QStringLiteral("процессом %1").arg(holderPid))
                 && atDialog.first().contains(QStringLiteral("kill")),
             qPrintable(atDialog.first()));
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// here, after the declaration.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
