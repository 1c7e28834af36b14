// The end of a desktop session: SIGTERM, SIGINT and SIGHUP end the real program at the login window with exit code
// 0, also after the file database's client library has attached (it installs handlers of its own); a display that
// goes away ends it within a bound, leaving the file database's engine free for the next start.
#include "app/application.h"
#include "fixtures/logged_in.h"
#include "fixtures/support.h"
#include "platform/session_signals.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Whether the process holds the file open (the file database is attached).
bool holdsFile(qint64 pid, const QString& file)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == file)
            return true;
    return false;
}

// Waits (at most 15 s) until the running program holds the file database open; answers whether it does.
bool waitUntilAttached(const QProcess& proc, const QString& fdb)
{
    QElapsedTimer waited;
    waited.start();
    while (!holdsFile(proc.processId(), fdb) && proc.state() == QProcess::Running && waited.elapsed() < 15000)
        QTest::qWait(50);
    return holdsFile(proc.processId(), fdb);
}

// Whether another process holds a lock on the file (tried without waiting).
bool lockedByOthers(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

}  // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT
private slots:
    void signalReachesTheEventLoop();
    void programEndsAtTheLoginWindow_data();
    void programEndsAtTheLoginWindow();
    void lostDisplayEndsTheProgramAndFreesTheEngine();
    // Last: it ends the application's event loops.
    void mainWindowClosesAsExitDoesWithoutItsQuestion();
};

void TestSessionEnd::signalReachesTheEventLoop()
{
    SessionEndSignals& ends = SessionEndSignals::instance();
    ends.install();
    QSignalSpy spy(&ends, &SessionEndSignals::endRequested);
    ::kill(::getpid(), SIGHUP);
    ::kill(::getpid(), SIGTERM);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), SIGHUP);
    QCOMPARE(spy.at(1).at(0).toInt(), SIGTERM);
}

void TestSessionEnd::programEndsAtTheLoginWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSessionEnd::programEndsAtTheLoginWindow()
{
    QFETCH(int, signal);
    if (qEnvironmentVariable("TESSARIN_BIN").isEmpty())
        QSKIP("TESSARIN_BIN is not set (CTest sets it)");
    TestInstallation inst;
    QProcess proc;
    const QString failed = startProgramIn(proc, inst.folder());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QString fdb = QFileInfo(inst.file(QStringLiteral("BASEFILE.FDB"))).canonicalFilePath();
    waitUntilAttached(proc, fdb);
    const auto ended = [&] {
        return QStringLiteral("the program ended (%1, code %2): %3")
            .arg(proc.error())
            .arg(proc.exitCode())
            .arg(QString::fromLocal8Bit(proc.readAllStandardError()));
    };
    QVERIFY2(proc.state() == QProcess::Running, qPrintable(ended()));
    QVERIFY2(holdsFile(proc.processId(), fdb), "the file database was not attached within 15 s");
    QVERIFY2(!proc.waitForFinished(1000), qPrintable(ended()));  // waiting at the login window

    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(proc.processId()), signal);
    QVERIFY(proc.waitForFinished(5000));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
}

void TestSessionEnd::lostDisplayEndsTheProgramAndFreesTheEngine()
{
    if (qEnvironmentVariable("TESSARIN_BIN").isEmpty())
        QSKIP("TESSARIN_BIN is not set (CTest sets it)");
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed (scripts/install-deps.sh installs it)");
    // A display of this test's own; it tells its number once it is ready.
    QProcess display;
    display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1366x768x24")});
    QVERIFY(display.waitForStarted(5000));
    QByteArray number;
    QTRY_VERIFY_WITH_TIMEOUT((number += display.readAllStandardOutput()).contains('\n'), 15000);
    const QString displayName = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    TestInstallation inst;
    writeText1251(inst.file(QStringLiteral("options.ini")), {QStringLiteral("user_list_select=") + inst.adminName});
    QTemporaryDir locks;  // the engine's lock folder of this run
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), displayName);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), locks.path());
    QProcess proc;
    const QString failed = startProgramIn(proc, inst.folder(), env);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QString fdb = QFileInfo(inst.file(QStringLiteral("BASEFILE.FDB"))).canonicalFilePath();
    QVERIFY2(waitUntilAttached(proc, fdb),
             qPrintable(QStringLiteral("the file database was not attached: ")
                        + QString::fromLocal8Bit(proc.readAllStandardError())));

    // Log in as a user does, on the display (XTest key presses), so that the main window's threads run.
    const auto threads = [&proc] {
        return QDir(QStringLiteral("/proc/%1/task").arg(proc.processId())).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    QTest::qWait(1500);  // the login window is shown
    const qsizetype atLogin = threads();
    QStringList keys{QStringLiteral("Tab")};
    for (const QChar c : inst.adminPassword)
        keys << QString(c);
    keys << QStringLiteral("Return");
    static const char typist[] = R"(
import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6"); xt = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xt.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
d = x11.XOpenDisplay(sys.argv[1].encode())
if not d: sys.exit(1)
xt.XTestFakeMotionEvent(d, -1, 683, 384, 0); x11.XFlush(d); time.sleep(0.2)
for name in sys.argv[2:]:
    code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(name.encode()))
    xt.XTestFakeKeyEvent(d, code, 1, 0); xt.XTestFakeKeyEvent(d, code, 0, 0); x11.XFlush(d); time.sleep(0.05)
)";
    QProcess typing;
    typing.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromLatin1(typist), displayName} + keys);
    QVERIFY(typing.waitForFinished(15000));
    if (typing.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("no key presses on the display (libxtst6): ")
                         + QString::fromLocal8Bit(typing.readAllStandardError())));
    QTRY_VERIFY2_WITH_TIMEOUT(threads() > atLogin, "the main window's threads did not start (no login)", 30000);
    QTest::qWait(1000);

    // The display goes away under the program.
    display.kill();
    QVERIFY(display.waitForFinished(5000));
    QElapsedTimer timer;
    timer.start();
    const bool ended = proc.waitForFinished(30000);
    const qint64 took = timer.elapsed();
    if (!ended) {
        proc.kill();
        proc.waitForFinished(5000);
    }
    const QString said = QString::fromLocal8Bit(proc.readAllStandardError());
    QVERIFY2(ended, "the program still ran 30 s after its display went away");
    QVERIFY2(took < 15000, qPrintable(QString::number(took)));
    // Through exit(), not a crash; the next start finds the engine free.
    QVERIFY2(proc.exitStatus() == QProcess::NormalExit, qPrintable(said));
    QVERIFY(!lockedByOthers(locks.filePath(QStringLiteral("fb_init"))));
}

void TestSessionEnd::mainWindowClosesAsExitDoesWithoutItsQuestion()
{
    LoggedInSession s;
    s.login(s.admin);
    s.db().exec(QStringLiteral("UPDATE [USERS] SET [VHOD] = 'token' WHERE [Код] = ?"), {s.admin});
    MainWindow& form = s.form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString options = s.inst.file(QStringLiteral("options.ini"));
    QVERIFY(QFile::remove(options));

    InstallSessionEnd(s.program());
    ::kill(::getpid(), SIGTERM);
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(s.p.dialogs->modals.isEmpty());  // no question asked
    QVERIFY(QFile::exists(options));        // settings written
    QVERIFY(s.db().scalar(QStringLiteral("SELECT [VHOD] FROM [USERS] WHERE [Код] = ?"), {s.admin}).isNull());
}

QTEST_MAIN(TestSessionEnd)
#include "test_session_end.moc"
