/*
 * Clicks a real button whose slot throws, then checks that the application's error handler got the
 * class name and message and that the event loop still runs. A data table then throws one error
 * per row and compares errorClassName() and describeError() with the expected text. main() creates
 * the TessarinApplication before the test object, since the widgets and the error handler both
 * depend on it.
 */
#include "app/application.h"
#include "platform/errors.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestCatchPoint : public QObject {
    Q_OBJECT
private slots:
    void errorEscapingAHandlerIsShownAndTheProgramGoesOn();
    void classNames_data();
    void classNames();
};

void TestCatchPoint::errorEscapingAHandlerIsShownAndTheProgramGoesOn()
{
    QStringList shown;
    TessarinApplication::setErrorHandler([&shown](const QString& text) { shown << text; });
    QPushButton button(QStringLiteral("go"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] {
        // Counted before the throw, so the second click can be proved to have reached the slot as
        // well.
        ++clicks;
        throw DatabaseError(QStringLiteral("no such table: DOC_V"));
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(shown, QStringList{QStringLiteral("DatabaseError: no such table: DOC_V")});
    // The loop goes on: timers still fire and the button still works.
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    QTRY_VERIFY(fired);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(shown.size(), 2);
    // The handler holds a reference to the local list, so it is taken off before that list goes.
    TessarinApplication::setErrorHandler(nullptr);
}

void TestCatchPoint::classNames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("database") << 0 << "DatabaseError";
    QTest::newRow("file database") << 1 << "FileDatabaseError";
    QTest::newRow("mail") << 2 << "MailError";
    QTest::newRow("archive") << 3 << "ArchiveError";
    // Kind 4 throws a std::runtime_error, which is reported under the general name "Exception".
    QTest::newRow("other") << 4 << "Exception";
}

void TestCatchPoint::classNames()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    try {
        switch (kind) {
        case 0: throw DatabaseError(QStringLiteral("m"));
        case 1: throw FileDatabaseError(QStringLiteral("m"));
        case 2: throw MailError(QStringLiteral("m"));
        case 3: throw ArchiveError(QStringLiteral("m"));
        default: throw std::runtime_error("m");
        }
    } catch (const std::exception& e) {
        QCOMPARE(errorClassName(e), name);
        QCOMPARE(describeError(e), name + QStringLiteral(": m"));
    }
}

int main(int argc, char** argv)
{
    TessarinApplication app(argc, argv);
    TestCatchPoint test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_catch_point.moc"
