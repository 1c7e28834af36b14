// The string helpers: fields of a delimited text, kept characters and repeated replacement.

#include "data/string_helpers.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <functional>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the work in a child process; answers whether it ended within the time. Guards a call that may never
// return, so that the test fails instead of hanging.
bool endsWithin(int milliseconds, const std::function<void()>& work)
{
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    if (pid < 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        QThread::msleep(5);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

}  // namespace

class TestStringHelpers : public QObject {
    Q_OBJECT
private slots:
    void getToken_data();
    void getToken();
    void countTokens_data();
    void countTokens();
    void keepChars();
    void replaceAll_data();
    void replaceAll();
};

void TestStringHelpers::getToken_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("field");

    const QChar semi(u';');
    QTest::newRow("a;b;c 1") << "a;b;c" << semi << 1 << "a";
    QTest::newRow("a;b;c 2") << "a;b;c" << semi << 2 << "b";
    QTest::newRow("a;b;c 3") << "a;b;c" << semi << 3 << "c";
    QTest::newRow("a;b;c 4, past the end") << "a;b;c" << semi << 4 << "";
    QTest::newRow("a;;b 2, empty between delimiters") << "a;;b" << semi << 2 << "";
    QTest::newRow("a;;b 3") << "a;;b" << semi << 3 << "b";
    QTest::newRow("a; 2, empty after the last delimiter") << "a;" << semi << 2 << "";
    QTest::newRow("a; 3") << "a;" << semi << 3 << "";
    QTest::newRow(";a 1, empty first field") << ";a" << semi << 1 << "";
    QTest::newRow("empty text 1") << "" << semi << 1 << "";
    QTest::newRow("empty text 2") << "" << semi << 2 << "";
    QTest::newRow("n 0") << "a;b" << semi << 0 << "";
    QTest::newRow("n -1") << "a;b" << semi << -1 << "";
    QTest::newRow("no delimiter 1") << "Иванов" << semi << 1 << "Иванов";
    QTest::newRow("no delimiter 2") << "Иванов" << semi << 2 << "";
    QTest::newRow("comma list") << "12,34," << QChar(u',') << 2 << "34";
    QTest::newRow("caret") << "Петров^Отдел кадров^3" << QChar(u'^') << 2 << "Отдел кадров";
    QTest::newRow("blank") << "Иванов Иван Иванович" << QChar(u' ') << 3 << "Иванович";
}

void TestStringHelpers::getToken()
{
    QFETCH(QString, text);
    QFETCH(QChar, delimiter);
    QFETCH(int, n);
    QFETCH(QString, field);
    QCOMPARE(GetToken(text, delimiter, n), field);
}

void TestStringHelpers::countTokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("no delimiter") << "a" << 1;
    QTest::newRow("two fields") << "a;b" << 2;
    QTest::newRow("trailing delimiter") << "a;" << 2;
    QTest::newRow("only a delimiter") << ";" << 2;
    QTest::newRow("empty fields") << "a;;b;" << 4;
}

void TestStringHelpers::countTokens()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(CountTokens(text, QChar(u';')), count);
}

void TestStringHelpers::keepChars()
{
    QCOMPARE(KeepChars(QStringLiteral("a1b2c3"), QStringLiteral("abc")), QStringLiteral("abc"));
    QCOMPARE(KeepChars(QStringLiteral("Привет, мир"), QStringLiteral("ри")), QStringLiteral("риир"));
    QCOMPARE(KeepChars(QStringLiteral("abc"), QString()), QString());
    // The digits of a date-time text make a document's string key; other scripts' digits are not kept.
    QCOMPARE(DigitsOnly(QStringLiteral("01.02.2024 9:05:07")), QStringLiteral("0102202490507"));
    QCOMPARE(DigitsOnly(QStringLiteral("№ 1\u0663\uFF152")), QStringLiteral("12"));
    QCOMPARE(DigitsOnly(QString()), QString());
}

void TestStringHelpers::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("result");

    QTest::newRow("date dots to slashes") << "01.02.2024" << "." << "/" << "01/02/2024";
    QTest::newRow("empty old leaves the text") << "01.02.2024" << "" << "/" << "01.02.2024";
    QTest::newRow("not there") << "abc" << "x" << "y" << "abc";
    QTest::newRow("removal") << "a-b--c" << "-" << "" << "abc";
    QTest::newRow("empty text") << "" << "." << "/" << "";
    // Searching from the start again after each replacement catches an occurrence the replacement made.
    QTest::newRow("aab ab b") << "aab" << "ab" << "b" << "b";
    // A new text that contains the old one replaces each occurrence once and ends.
    QTest::newRow("new contains old") << "a.b.c" << "." << ".." << "a..b..c";
    QTest::newRow("new contains old, longer") << "xx" << "x" << "yxy" << "yxyyxy";
    // Here every replacement makes a new occurrence further on, without the new text containing the old
    // one: it must end as well, each occurrence of the given text replaced once.
    QTest::newRow("replacement keeps making occurrences") << "aab" << "ab" << "bbaa" << "abbaa";
}

void TestStringHelpers::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, result);
    QVERIFY2(endsWithin(5000, [&] { ReplaceAll(text, oldText, newText); }), "ReplaceAll did not end");
    QCOMPARE(ReplaceAll(text, oldText, newText), result);
}

QTEST_MAIN(TestStringHelpers)
#include "test_string_helpers.moc"
