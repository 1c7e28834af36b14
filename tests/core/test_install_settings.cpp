/*
 * Checks that log_file in install.ini is read into InstallSettings, and that constructing a
 * TestProgram over that folder sets the log path to the default one for 1 and leaves it empty for
 * 0 or a missing entry.
 */
#include "core/program.h"
#include "fixtures/support.h"
#include "platform/log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestInstallSettings : public QObject {
    Q_OBJECT
private slots:
    void logFileSetting_data();
    void logFileSetting();
};

void TestInstallSettings::logFileSetting_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << QByteArray("log_file=1\n") << true;
    QTest::newRow("off") << QByteArray("log_file=0\n") << false;
    QTest::newRow("missing") << QByteArray() << false;
}

void TestInstallSettings::logFileSetting()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, on);
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("install.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("db_password=x\n" + line);
    ini.close();
    QCOMPARE(InstallSettings::load(ini.fileName()).logFile, on);

    // The log path is not tied to one program, so it is emptied before and after.
    setLogFile(QString());
    TestProgram p(dir.path());
    QCOMPARE(logFilePath(), on ? defaultLogFilePath() : QString());
    setLogFile(QString());
}

QTEST_MAIN(TestInstallSettings)
#include "test_install_settings.moc"
