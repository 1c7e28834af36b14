/*
 * Checks how a caught error becomes text in three places: the Qt warning, the log file and the
 * message shown to the user. The wording is the class name and the message, with a step name in
 * front when it is logged. The log file is process-wide state: setLogFile() with a path switches
 * it on and with an empty path off, so the tests that use it switch it off again before they read
 * the file. QTest::ignoreMessage() must come before the call it covers, because it registers a
 * warning that is still to arrive and fails the test if it does not.
 */
#include "platform/errors.h"
#include "platform/log.h"
#include "platform_ui/dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>
#include <sys/stat.h>

namespace {

// A file that cannot be opened gives an empty list, so a missing log shows as a wrong count.
// Skipping empty parts drops the piece after the last line feed: "a\nb\n" gives two lines.
QStringList logLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Stands in for the user interface: it records message texts and answers the other questions as a
// user who cancels, with 0 (rejected) or an empty name.
class MessageLog : public Dialogs {
public:
    QStringList messages;
    int execModal(QDialog&) override { return 0; }
    void message(QWidget*, const QString& text) override { messages << text; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(QWidget*, const QString&, const QString&) override { return {}; }
};

}  // namespace

class TestLog : public QObject {
    Q_OBJECT
private slots:
    void caughtErrorsNameTheirClassAndMessage_data();
    void caughtErrorsNameTheirClassAndMessage();
    void logFileHoldsOurWarningsOnlyWhileSwitchedOn();
    void logFileIsTheOwnersAlone();
    void failedStepIsShownWithClassAndMessage();
};

void TestLog::caughtErrorsNameTheirClassAndMessage_data()
{
    // The exception is chosen by number because the test has to call a different logCaught()
    // overload or argument type for each kind.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program error") << 0 << QStringLiteral("Reading fb.ini: SettingsError: no access");
    // Exceptions from outside the program's own classes appear under the general name "Exception",
    // whatever their C++ type.
    QTest::newRow("other exception") << 1 << QStringLiteral("Reading fb.ini: Exception: bad alloc");
    QTest::newRow("catch-all") << 2 << QStringLiteral("Reading fb.ini: an unknown error");
}

void TestLog::caughtErrorsNameTheirClassAndMessage()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));  // fails the test when the warning is not given
    if (kind == 0)
        logCaught("Reading fb.ini", SettingsError(QStringLiteral("no access")));
    else if (kind == 1)
        logCaught("Reading fb.ini", std::runtime_error("bad alloc"));
    else
        logCaught("Reading fb.ini");
}

void TestLog::logFileHoldsOurWarningsOnlyWhileSwitchedOn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache/tessarin.log"));  // the folder is made
    // Given before a file is set, so this warning reaches Qt's output but must not turn up in the
    // file later.
    QTest::ignoreMessage(QtWarningMsg, "before: FileError: a");
    logCaught("before", FileError(QStringLiteral("a")));

    // The clock is passed in, which makes the time stamp exact: 4 March 2026, 5:06:07 becomes
    // 2026-03-04T05:06:07.000.
    setLogFile(path, [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
    QCOMPARE(logFilePath(), path);
    QTest::ignoreMessage(QtWarningMsg, "first: FileError: b");
    QTest::ignoreMessage(QtWarningMsg, "second: DatabaseError: c");
    QTest::ignoreMessage(QtWarningMsg, "not ours");
    logCaught("first", FileError(QStringLiteral("b")));
    logCaught("second", DatabaseError(QStringLiteral("c")));
    // A plain Qt warning while the file is on: it must pass through to the output and stay out of
    // the file.
    qWarning("not ours");

    setLogFile(QString());
    QTest::ignoreMessage(QtWarningMsg, "after: FileError: d");
    logCaught("after", FileError(QStringLiteral("d")));

    // Comparing the whole list also proves that "before", "not ours" and "after" left no line.
    QCOMPARE(logLines(path), (QStringList{QStringLiteral("2026-03-04T05:06:07.000 warning: first: FileError: b"),
                                          QStringLiteral("2026-03-04T05:06:07.000 warning: second: DatabaseError: c")}));
    QVERIFY(defaultLogFilePath().endsWith(QStringLiteral("/tessarin.log")));
}

void TestLog::logFileIsTheOwnersAlone()
{
    // A new log, and one an earlier version left readable by others, under the usual umask.
    const mode_t saved = ::umask(022);
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new/tessarin.log"));
    const QString old = dir.filePath(QStringLiteral("old.log"));
    QFile earlier(old);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    // Mode 0644, so the log has to tighten an existing file and not just create new ones properly.
    QVERIFY(QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ReadOther));
    for (const QString& path : {fresh, old}) {
        setLogFile(path);
        QTest::ignoreMessage(QtWarningMsg, "written: FileError: x");
        logCaught("written", FileError(QStringLiteral("x")));
        setLogFile(QString());
        // One line per file: the old file was empty, and the two paths must not receive each
        // other's warnings.
        QCOMPARE(logLines(path).size(), 1);
        // Qt also reports the current user's rights in the User bits. They are masked out, and
        // what remains must be exactly 0600.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ::umask(saved);
}

void TestLog::failedStepIsShownWithClassAndMessage()
{
    MessageLog dialogs;
    // True means that the step ran to its end. It adds no message, which the list of three at the
    // end confirms.
    QVERIFY(showingErrors(dialogs, nullptr, [] {}));
    // The exception is turned into a message and a false answer instead of reaching the caller.
    QVERIFY(!showingErrors(dialogs, nullptr, [] { throw FileError(QStringLiteral("Файл занят")); }));
    QVERIFY(!showingErrors(dialogs, nullptr, [] { throw std::runtime_error("boom"); }));
    dialogs.showError(nullptr, MailError(QStringLiteral("нет связи")));
    QCOMPARE(dialogs.messages, (QStringList{QStringLiteral("FileError: Файл занят"), QStringLiteral("Exception: boom"),
                                            QStringLiteral("MailError: нет связи")}));
}

QTEST_MAIN(TestLog)
#include "test_log.moc"
