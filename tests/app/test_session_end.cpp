// The end of a desktop session: SIGTERM, SIGINT and SIGHUP end the real program at the login window with exit code
// 0, also after the file database's client library has attached (it installs handlers of its own).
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
#include <QTest>

#include <csignal>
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

}  // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT
private slots:
    void signalReachesTheEventLoop();
    void programEndsAtTheLoginWindow_data();
    void programEndsAtTheLoginWindow();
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
    QElapsedTimer waited;
    waited.start();
    while (!holdsFile(proc.processId(), fdb) && proc.state() == QProcess::Running && waited.elapsed() < 15000)
        QTest::qWait(50);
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
