/*
 * Checks how document numbers are proposed, taken and refused as repeats, using a database on
 * which the numbering code and the tests' own SQL both work. The numbering tests empty the tables,
 * write a known counter row, then drive either the database functions or the real dialogs and read
 * the counters back. Dialog tests queue a handler first and only then make the call that opens the
 * window, because that call returns only after the window closes. The letters d, v and i select
 * the internal, incoming and outgoing registers. The last test checks which of these letters the
 * main window reports for its current tab.
 */
#include "app/main_window.h"
#include "cards/number_dialogs.h"
#include "cards/numbering.h"
#include "refbooks/refbook_support.h"
#include "refbooks/type_chooser.h"
#include "registers/register_lists.h"

#include <QCheckBox>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

#include <chrono>
#include <thread>

using namespace refbook_test;

namespace {

// The year of the program's clock in these tests.
constexpr int kYear = 2026;

// The day and month text must end with its dot, because the year is appended directly:
// thisYear("15.06.", 1) gives "15.06.2025".
QString thisYear(const char* dayMonth, int yearsBack = 0)
{
    return QString::fromLatin1(dayMonth) + QString::number(kYear - yearsBack);
}

// Leaves AutoNumber without even its settings row, a state that proposalAndCounter and
// settingsWindow start from on purpose. Other tests follow it with setRow.
void resetNumbering(SqliteDb& db)
{
    for (const char* table : {"AutoNumber", "DOC_V", "LTR", "Vid_ltr"})
        db.exec(QStringLiteral("DELETE FROM [%1]").arg(QString::fromLatin1(table)));
}

// Takes the SQL text of the SET clause, so callers quote their own string values. The UPDATE has
// no WHERE and relies on the table holding a single row.
void setRow(SqliteDb& db, const QString& sets)
{
    // An UPDATE on an empty table changes nothing and reports no error, so the row has to exist
    // first.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM [AutoNumber]")).toInt() == 0)
        db.exec(QStringLiteral("INSERT INTO [AutoNumber] ([check_d]) VALUES (0)"));
    db.exec(QStringLiteral("UPDATE [AutoNumber] SET ") + sets);
}

// The letter becomes part of the column name, so "d" reads count_d. Reading the table directly
// shows what was really stored, independently of the numbering functions under test.
qint64 counter(SqliteDb& db, const char* letter)
{
    return db.scalar(QStringLiteral("SELECT [count_%1] FROM [AutoNumber]").arg(QLatin1String(letter))).toLongLong();
}

AutoNumberDialog& numberingSettings(TestProgram& p)
{
    return *p->windows().find<AutoNumberDialog>(QStringLiteral("TFormSetAutoNum"));
}

}  // namespace

class TestNumbering : public QObject {
    Q_OBJECT
private slots:
    // The fixture is built once, before the first test, and the test methods take their programs
    // from it.
    void initTestCase() { books_ = std::make_unique<Books>(); }
    void numberExists_data();
    void numberExists();
    void numberExistsUsesTheNumberIndex();
    void proposalAndCounter();
    void concurrentNumbersAndSettingsSave();
    void settingsWindow();
    void promptRefusesRepeatedNumber();
    void promptConsumesRegisterCounter();
    void promptTypeButton();
    void registerLetterOfMainWindow();

private:
    std::unique_ptr<Books> books_;
};

// Letter d is looked up in DOC_V, v in the LTR rows with ISV 1, and i in those with ISV 2. The
// rows vary one condition at a time around the first case, which is a plain match.
void TestNumbering::numberExists_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<QString>("storedIn");  // "d", "1" or "2" (ISV)
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("exists");
    const QString now = thisYear("15.06.");
    QTest::newRow("internal, this year") << "d" << true << "d" << "ВН-5" << now << "ВН-5" << true;
    // The same number is stored here as in the row above, so only the switch can make the answer
    // false.
    QTest::newRow("switch off") << "d" << false << "d" << "ВН-5" << now << "ВН-5" << false;
    // Cyrillic text is used deliberately: SQLite's built-in case folding covers ASCII letters
    // only, so a plain NOCASE comparison would miss this match.
    QTest::newRow("letter case") << "d" << true << "d" << "ВН-5" << now << "вн-5" << true;
    // Numbers are compared as text, not by value, so "015" and "15" are different numbers.
    QTest::newRow("leading zero") << "d" << true << "d" << "15" << now << "015" << false;
    // As text, "15.06.<last year>" lies between 01.01 and 31.12 of this year.
    QTest::newRow("last year") << "d" << true << "d" << "15" << thisYear("15.06.", 1) << "15" << false;
    // The first day of the year belongs to the range, so the lower bound has to be inclusive.
    QTest::newRow("first day") << "d" << true << "d" << "15" << thisYear("01.01.") << "15" << true;
    QTest::newRow("empty date") << "d" << true << "d" << "15" << "" << "15" << false;
    // As text this also sorts between 01.01 and 31.12 of the year, so the false answer requires
    // the value to be treated as a real date.
    QTest::newRow("not a date") << "d" << true << "d" << "15" << "31.02." + QString::number(kYear) << "15" << false;
    QTest::newRow("outgoing asked as outgoing") << "i" << true << "2" << "15" << now << "15" << true;
    QTest::newRow("outgoing does not block incoming") << "v" << true << "2" << "15" << now << "15" << false;
    QTest::newRow("incoming") << "v" << true << "1" << "15" << now << "15" << true;
    QTest::newRow("internal does not block incoming") << "v" << true << "d" << "15" << now << "15" << false;
    // A letter without a register gives false even though all three switches are on and the number
    // is stored.
    QTest::newRow("no register") << "x" << true << "d" << "15" << now << "15" << false;
}

void TestNumbering::numberExists()
{
    QFETCH(QString, letter);
    QFETCH(bool, switchOn);
    QFETCH(QString, storedIn);
    QFETCH(QString, stored);
    QFETCH(QString, date);
    QFETCH(QString, asked);
    QFETCH(bool, exists);
    auto tp = books_->program();
    SqliteDb& db = (*tp)->mainDb();
    resetNumbering(db);
    const int on = switchOn ? 1 : 0;
    // One arg call fills all three %1 places. With the switches equal, the rows about other
    // registers show that the lookup is separated by register, not that a switch happened to be
    // off.
    setRow(db, QStringLiteral("[Check_povtor_d] = %1, [Check_povtor_v] = %1, [Check_povtor_i] = %1").arg(on));
    if (storedIn == QLatin1String("d"))
        db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOMER_DOC], [DATADOC]) VALUES (?, ?)"), {stored, date});
    else
        db.exec(QStringLiteral("INSERT INTO [LTR] ([NOMER_DOC], [ISV], [Data]) VALUES (?, ?, ?)"),
                {stored, storedIn, date});
    // The date passed in only selects the year: a record of 15 June still blocks a number asked
    // for on 20 November.
    QCOMPARE(NumberExists(db, letter, asked, QDate(kYear, 11, 20)), exists);
}

// Looks at the query plan rather than the result, since a lookup that lost its index would still
// answer correctly, only by reading far more rows.
void TestNumbering::numberExistsUsesTheNumberIndex()
{
    auto tp = books_->program();
    SqliteDb& db = (*tp)->mainDb();
    const QString index[2] = {QStringLiteral("ixDOC_V_NOMER_DOC"), QStringLiteral("ixLTR_NOMER_DOC")};
    for (int i = 0; i < 2; ++i) {
        // The list must match the placeholders of NumberExistsSql in order: the number twice, then
        // ISV for the LTR query only (i = 1), then the bounds of the year. The bounds are ISO
        // text, which sorts by date, unlike the stored day-first form.
        QVariantList params{QStringLiteral("15"), QStringLiteral("15")};
        if (i > 0)
            params << QStringLiteral("1");
        params << QStringLiteral("2026-01-01") << QStringLiteral("2026-12-31");
        const SqlRows plan = db.select(QStringLiteral("EXPLAIN QUERY PLAN ") + NumberExistsSql(i), params);
        QStringList steps;
        for (int r = 0; r < plan.size(); ++r)
            steps << plan.value(r, QStringLiteral("detail")).toString();
        // The layout's number index, or the list's narrow index that begins with the number.
        const QString detail = steps.join('|');
        // mid(2) drops the leading "ix", so ixLTR_NOMER_DOC becomes ixl_LTR_NOMER_DOC. The second
        // pattern starts at "INDEX" so that it also matches "USING COVERING INDEX", and it demands
        // an equality search on the number.
        QVERIFY2(detail.contains(QStringLiteral("USING INDEX ") + index[i])
                     || detail.contains(QStringLiteral("INDEX ixl_") + index[i].mid(2) + QStringLiteral(" (NOMER_DOC=?")),
                 qPrintable(detail));
    }
}

void TestNumbering::proposalAndCounter()
{
    auto tp = books_->program();
    SqliteDb& db = (*tp)->mainDb();
    resetNumbering(db);
    // Without a row: off, "1", nothing raised.
    QVERIFY(!IsAutoNumberOn(db, QStringLiteral("d")));
    QCOMPARE(NextNumber(db, QStringLiteral("d")), QStringLiteral("1"));
    QCOMPARE(IncrementCounter(db, QStringLiteral("d")), 0);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [AutoNumber]")).toInt(), 0);

    setRow(db, QStringLiteral("[check_d] = 1, [value_d] = 'ВН-', [count_d] = 41, [count_v] = NULL"));
    QVERIFY(IsAutoNumberOn(db, QStringLiteral("d")));
    QVERIFY(!IsAutoNumberOn(db, QStringLiteral("v")));
    // Asked twice on purpose: a proposal is the prefix plus the counter plus one, 41 + 1 = 42, and
    // must not move the counter.
    QCOMPARE(NextNumber(db, QStringLiteral("d")), QStringLiteral("ВН-42"));
    QCOMPARE(NextNumber(db, QStringLiteral("d")), QStringLiteral("ВН-42"));
    // Register v is switched off and its counter is NULL, yet it still proposes "1": NULL counts
    // as 0, and the switch is left to the caller to ask about.
    QCOMPARE(NextNumber(db, QStringLiteral("v")), QStringLiteral("1"));
    QCOMPARE(NextNumber(db, QStringLiteral("x")), QString());
    // IncrementCounter returns the value after raising it, so the first number taken equals the
    // one proposed above. An unknown letter returns 0 and touches nothing.
    QCOMPARE(IncrementCounter(db, QStringLiteral("d")), 42);
    QCOMPARE(IncrementCounter(db, QStringLiteral("v")), 1);
    QCOMPARE(IncrementCounter(db, QStringLiteral("x")), 0);
    QCOMPARE(counter(db, "d"), 42);
}

// Two threads take numbers through their own connections while the settings window, loaded
// earlier, is saved. No number may be given out twice, and the save must not put back the counter
// it loaded.
void TestNumbering::concurrentNumbersAndSettingsSave()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    resetNumbering(db);
    setRow(db, QStringLiteral("[check_d] = 1, [value_d] = 'ВН-', [count_d] = 0, [count_v] = 7"));
    // Path and password are copied before the threads start, so the workers need nothing from the
    // program object.
    const QString file = db.path();
    const QString password = p->Install.dbPassword;

    // The settings window is opened before the numbers are taken and saved while they are.
    AutoNumberDialog& w = numberingSettings(p);
    // Loads the fields while count_d is still 0. That value is out of date by the time of the
    // save, which is the situation being tested.
    w.FormShow();
    w.edtPrefix[1]->setText(QStringLiteral("ВХ-"));

    constexpr int kEach = 500;
    QStringList taken[2];
    QString failure[2];
    // Worker i writes only to taken[i] and failure[i], so no lock is needed. An exception leaving
    // a std::thread function would end the process, so its text is kept and compared on the main
    // thread after the joins.
    auto worker = [&](int i) {
        try {
            auto conn = SqliteDb::open(file, password, SqliteDb::Mode::ReadWrite, 30000);
            for (int n = 0; n < kEach; ++n) {
                taken[i] << RegisterNumberText(QStringLiteral("ВН-"), IncrementCounter(*conn, QStringLiteral("d")));
                // A short pause, as between two creations, so that the settings save gets the lock in its wait.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        } catch (const std::exception& e) {
            failure[i] = QString::fromUtf8(e.what());
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    // Waits until 100 of the 1000 numbers are taken, so the save starts well after the window was
    // loaded and normally with the workers still running.
    while (counter(db, "d") < 100)
        std::this_thread::yield();
    w.SaveClick();
    a.join();
    b.join();
    QCOMPARE(failure[0], QString());
    QCOMPARE(failure[1], QString());
    QCOMPARE(p.dialogs->messages, QStringList());
    QSet<QString> all;
    for (const QStringList& list : taken)
        for (const QString& n : list)
            all.insert(n);
    // The set drops duplicates, so a size of 1000 proves that all the numbers differ.
    QCOMPARE(all.size(), 2 * kEach);
    // Had the save written its loaded 0, the counter would have ended below 1000.
    QCOMPARE(counter(db, "d"), 2 * kEach);
    // The same save stores the changed prefix of v and leaves that register's unchanged counter at
    // 7.
    QCOMPARE(counter(db, "v"), 7);
    QCOMPARE(db.scalar(QStringLiteral("SELECT [value_v] FROM [AutoNumber]")).toString(), QStringLiteral("ВХ-"));
}

void TestNumbering::settingsWindow()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    resetNumbering(db);
    AutoNumberDialog& w = numberingSettings(p);

    // The first save of an empty table inserts the one row with every value; prefixes stop at 10 characters.
    p.dialogs->onModal([](QDialog& d) {
        // Array index 0 stands for register d, 1 for v and 2 for i, as the columns read back below
        // confirm.
        auto& f = static_cast<AutoNumberDialog&>(d);
        f.chkAuto[0]->setChecked(true);
        // The first ten characters end in a quote and a percent sign, so the test also shows that
        // both reach the table unchanged.
        retype(f.edtPrefix[0], QStringLiteral("ПРЕФИКС-'%-ДЛИННЫЙ"));
        f.spnCount[0]->setValue(41);
        f.chkNoRepeat[2]->setChecked(true);
        f.spnCount[2]->setValue(3);
        clickButton(d, QStringLiteral("btnSave"));
    });
    p->use<DocumentNumbering>().OpenNumberingSettings();
    QCOMPARE(p.dialogs->messages, QStringList());
    const SqlRows rows = db.select(QStringLiteral(
        "SELECT [check_d], [value_d], [count_d], [check_v], [value_v], [count_v], [count_i], [Check_povtor_d], "
        "[Check_povtor_i] FROM [AutoNumber]"));
    QCOMPARE(rows.size(), 1);
    // Fields the user left alone are expected as 0 or empty text: the unchecked boxes, the prefix
    // of v and its counter.
    QCOMPARE(rows.rows.at(0), (QVariantList{1, QStringLiteral("ПРЕФИКС-'%"), 41, 0, QString(), 0, 3, 0, 1}));

    // Showing reloads; "Отмена" writes nothing.
    setRow(db, QStringLiteral("[count_d] = 50"));
    p.dialogs->onModal([](QDialog& d) {
        auto& f = static_cast<AutoNumberDialog&>(d);
        // The last save from this window stored 41. Seeing 50 shows that opening it reads the
        // table again instead of keeping the old field values.
        QCOMPARE(f.spnCount[0]->value(), 50);
        QCOMPARE(f.edtPrefix[0]->text(), QStringLiteral("ПРЕФИКС-'%"));
        f.spnCount[0]->setValue(1);
        clickButton(d, QStringLiteral("btnCancel"));
    });
    p->use<DocumentNumbering>().OpenNumberingSettings();
    QCOMPARE(counter(db, "d"), 50);

    // A counter the user changed is written.
    p.dialogs->onModal([](QDialog& d) {
        static_cast<AutoNumberDialog&>(d).spnCount[0]->setValue(7);
        clickButton(d, QStringLiteral("btnSave"));
    });
    p->use<DocumentNumbering>().OpenNumberingSettings();
    QCOMPARE(counter(db, "d"), 7);

    // EDIT_SET_NUM: the save refuses by itself, even with the window open.
    p->CurrentUser.Role = QStringLiteral("Пользователь");
    p->CurrentUser.restrictions.insert(QStringLiteral("EDIT_SET_NUM"), QStringLiteral("1"));
    // The window still opens for this user, so the right is checked on saving. After the refusal
    // it stays visible, and the 99 must not reach the table.
    p.dialogs->onModal([](QDialog& d) {
        static_cast<AutoNumberDialog&>(d).spnCount[0]->setValue(99);
        clickButton(d, QStringLiteral("btnSave"));
        QVERIFY(d.isVisible());
    });
    p->use<DocumentNumbering>().OpenNumberingSettings();
    QCOMPARE(p.dialogs->messages, QStringList{QStringLiteral("У Вас нет прав на настройку нумерации документов!")});
    QCOMPARE(counter(db, "d"), 7);
    Q_UNUSED(w);
}

void TestNumbering::promptRefusesRepeatedNumber()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    resetNumbering(db);
    // With the counter at 3 the prompt offers 4. The number typed later, 15, was stored in March
    // of the same year and so counts as a repeat.
    setRow(db, QStringLiteral("[check_i] = 1, [count_i] = 3, [Check_povtor_i] = 1"));
    db.exec(QStringLiteral("INSERT INTO [LTR] ([NOMER_DOC], [ISV], [Data]) VALUES ('15', '2', ?)"),
            {thisYear("10.03.")});
    // The last second of the year is the latest moment at which the March number still blocks.
    // Moving the clock on by one second below changes the year and nothing else.
    p->setClock(QDateTime(QDate(kYear, 12, 31), QTime(23, 59, 59)));

    bool stayedOpen = false;
    p.dialogs->onModal([&](QDialog& d) {
        auto& n = static_cast<DocumentNumberDialog&>(d);
        QCOMPARE(n.number->text(), QStringLiteral("4"));
        n.number->setText(QStringLiteral("15"));
        clickButton(d, QStringLiteral("btnContinue"));
        // Recorded inside the handler, because these states can only be seen while the prompt is
        // open. After the refusal Flag is still 0.
        stayedOpen = d.isVisible() && n.Flag == 0;
        // The chooser's flag is set while the prompt is open and must be cleared once it closes,
        // which is checked after the call returns.
        QVERIFY(p->windows().find<TypeChooser>()->NumberDialogShown);
        clickButton(d, QStringLiteral("btnCancel"));
    });
    const DocumentNumberAnswer answer = p->use<DocumentNumbering>().AskDocumentNumber(QStringLiteral("i"), QString(), 0, QString());
    QVERIFY(stayedOpen);
    QVERIFY(!answer.accepted);
    QCOMPARE(p.dialogs->messages, QStringList{QStringLiteral("Документ с номером 15 уже существует!")});
    QCOMPARE(counter(db, "i"), 3);
    QVERIFY(!p->windows().find<TypeChooser>()->NumberDialogShown);

    // A second later it is New Year by the program's clock: last year's number is free again.
    p->setClock(QDateTime(QDate(kYear + 1, 1, 1), QTime(0, 0, 0)));
    // Drops the refusal recorded by the first prompt, so the later check of the messages covers
    // the second prompt alone.
    p.dialogs->messages.clear();
    p.dialogs->onModal([&](QDialog& d) {
        auto& n = static_cast<DocumentNumberDialog&>(d);
        n.number->setText(QStringLiteral("15"));
        clickButton(d, QStringLiteral("btnContinue"));
    });
    const DocumentNumberAnswer next =
        p->use<DocumentNumbering>().AskDocumentNumber(QStringLiteral("i"), QString(), 0, QString());
    QVERIFY(next.accepted);
    QCOMPARE(next.number, QStringLiteral("15"));
    QCOMPARE(p.dialogs->messages, QStringList());
    p->setClock(QDateTime());
}

// The steps share one counter and depend on their order: it goes from 41 to 45 by direct SQL, then
// to 46, 47 and 48 through the prompts. The expected values change if a step is added or moved.
void TestNumbering::promptConsumesRegisterCounter()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    resetNumbering(db);
    setRow(db, QStringLiteral("[check_d] = 1, [value_d] = 'ВН-', [count_d] = 41"));
    DocumentNumbering& numbering = p->use<DocumentNumbering>();

    // The offer kept while another workstation took 42 to 45: the number taken is 46.
    p.dialogs->onModal([&](QDialog& d) {
        QCOMPARE(static_cast<DocumentNumberDialog&>(d).number->text(), QStringLiteral("ВН-42"));
        // Runs between the offer and the button click, so the prompt still shows 42 when the user
        // continues. The final number has to come from the increment, 45 + 1, not from the text on
        // screen.
        db.exec(QStringLiteral("UPDATE [AutoNumber] SET [count_d] = 45"));
        clickButton(d, QStringLiteral("btnContinue"));
    });
    DocumentNumberAnswer a = numbering.AskDocumentNumber(QStringLiteral("d"), QString(), 0, QString());
    QVERIFY(a.accepted);
    QCOMPARE(a.number, QStringLiteral("ВН-46"));
    QCOMPARE(a.typeKey, 0);
    QCOMPARE(counter(db, "d"), 46);

    // A typed number stays and still consumes the counter.
    p.dialogs->onModal([](QDialog& d) {
        static_cast<DocumentNumberDialog&>(d).number->setText(QStringLiteral("Мой-1"));
        clickButton(d, QStringLiteral("btnContinue"));
    });
    a = numbering.AskDocumentNumber(QStringLiteral("d"), QString(), 0, QString());
    QCOMPARE(a.number, QStringLiteral("Мой-1"));
    QCOMPARE(counter(db, "d"), 47);

    // With a type the register counter stays; a prefilled number is not replaced.
    p.dialogs->clickInNextModal(QStringLiteral("btnContinue"));
    // The arguments after the letter prefill the prompt: number, type key and type name. All three
    // come back unchanged when the user just continues.
    a = numbering.AskDocumentNumber(QStringLiteral("d"), QStringLiteral("С-3"), 12, QStringLiteral("Счёт"));
    QVERIFY(a.accepted);
    QCOMPARE(a.number, QStringLiteral("С-3"));
    QCOMPARE(a.typeName, QStringLiteral("Счёт"));
    QCOMPARE(a.typeKey, 12);
    QCOMPARE(counter(db, "d"), 47);

    // A type text cleared by hand: no type, the counter is consumed.
    p.dialogs->onModal([](QDialog& d) {
        static_cast<DocumentNumberDialog&>(d).typedoc->clear();
        clickButton(d, QStringLiteral("btnContinue"));
    });
    a = numbering.AskDocumentNumber(QStringLiteral("d"), QStringLiteral("С-3"), 12, QStringLiteral("Счёт"));
    // Clearing the text also has to drop key 12, otherwise the answer would carry a type the user
    // no longer sees.
    QCOMPARE(a.typeKey, 0);
    QCOMPARE(counter(db, "d"), 48);

    // "Отмена" consumes nothing.
    p.dialogs->clickInNextModal(QStringLiteral("btnCancel"));
    QVERIFY(!numbering.AskDocumentNumber(QStringLiteral("d"), QString(), 0, QString()).accepted);
    QCOMPARE(counter(db, "d"), 48);
}

void TestNumbering::promptTypeButton()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    resetNumbering(db);
    setRow(db, QStringLiteral("[check_v] = 1, [count_v] = 9"));
    // The type's next number is prefDo, then lastNumber plus one, then prefPo: "ВХ-", 42 and "/К"
    // give "ВХ-42/К".
    db.exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [TYPEDOC], [prefDo], [prefPo], [lastNumber], [AUTONUM]) "
                           "VALUES ('Входящее', 1, 'ВХ-', '/К', 41, 1)"));
    // Has to be read before another insert on this connection, which would replace the value.
    const qint64 type = db.lastInsertId();
    // Used for both prompts below. Row 0 is the type inserted above, the only one left after the
    // reset, and TypeKind 1 matches its TYPEDOC.
    auto chooseFirst = [](QDialog& d) {
        QCOMPARE(static_cast<TypeChooser&>(d).TypeKind, 1);
        clickRow(d.findChild<Grid*>(QStringLiteral("gridSelectTypes")), 0);
        clickButton(d, QStringLiteral("btnChoose"));
    };

    // A self-numbering type replaces the number; its number stays taken after "Отмена".
    p.dialogs->onModal([&](QDialog& d) {
        auto& n = static_cast<DocumentNumberDialog&>(d);
        // Queued from inside the prompt's handler and before the trigger, because the chooser
        // opens on top of the prompt and needs its own answer ready.
        p.dialogs->onModal(chooseFirst);
        n.typeButton->trigger();
        QCOMPARE(n.number->text(), QStringLiteral("ВХ-42/К"));
        QCOMPARE(n.typedoc->text(), QStringLiteral("Входящее"));
        QCOMPARE(n.typeKey(), type);
        // The chooser closed without a choice changes nothing.
        p.dialogs->onModal([](QDialog&) {});
        n.typeButton->trigger();
        QCOMPARE(n.number->text(), QStringLiteral("ВХ-42/К"));
        QCOMPARE(n.typeKey(), type);
        clickButton(d, QStringLiteral("btnCancel"));
    });
    QVERIFY(!p->use<DocumentNumbering>().AskDocumentNumber(QStringLiteral("v"), QString(), 0, QString()).accepted);
    // The type's counter moves when the type is chosen, not when the prompt is accepted, so
    // cancelling leaves 42 used up. The next prompt therefore gets 43.
    QCOMPARE(db.scalar(QStringLiteral("SELECT [lastNumber] FROM [Vid_ltr]")).toLongLong(), 42);

    // Continued with the type: the register counter stays.
    p.dialogs->onModal([&](QDialog& d) {
        p.dialogs->onModal(chooseFirst);
        static_cast<DocumentNumberDialog&>(d).typeButton->trigger();
        clickButton(d, QStringLiteral("btnContinue"));
    });
    const DocumentNumberAnswer a =
        p->use<DocumentNumbering>().AskDocumentNumber(QStringLiteral("v"), QString(), 0, QString());
    QVERIFY(a.accepted);
    QCOMPARE(a.number, QStringLiteral("ВХ-43/К"));
    QCOMPARE(a.typeKey, type);
    // The number came from the type's own counter, so the register counter for v is still the 9
    // set at the start.
    QCOMPARE(counter(db, "v"), 9);
    QCOMPARE(p.dialogs->unanswered, QStringList());
}

void TestNumbering::registerLetterOfMainWindow()
{
    auto tp = books_->program();
    MainWindow& f = *MainForm((*tp)->windows().main());
    // Finds a page by its object name, so the test does not depend on the order of the tabs.
    auto show = [&](const char* tab) {
        f.MainTabs->setCurrentWidget(f.MainTabs->findChild<QWidget*>(QString::fromLatin1(tab)));
    };
    show("cxTabSheet7");
    QCOMPARE(f.NumberingLetter(), QStringLiteral("d"));
    show("cxTabSheet1");
    // On this tab the letter depends on the inner page as well: page 0 gives v and page 1 gives i.
    f.Registers->correspondencePages->setCurrentIndex(0);
    QCOMPARE(f.NumberingLetter(), QStringLiteral("v"));
    f.Registers->correspondencePages->setCurrentIndex(1);
    QCOMPARE(f.NumberingLetter(), QStringLiteral("i"));
    show("cxTabSheet4");
    // A tab without a numbering register gives an empty letter rather than keeping the one from
    // the previous tab.
    QCOMPARE(f.NumberingLetter(), QString());
}

// The test class is declared in a .cpp file, so the moc output has to be included here after it,
// or the Q_OBJECT code would be missing at link time.
QTEST_MAIN(TestNumbering)
#include "test_numbering.moc"
