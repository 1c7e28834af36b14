/*
 * Tests the approvals and executions tabs, two ApprovalsTab objects that read the same line tables
 * and are told apart by TIP. A test typically seeds lines by SQL through TestSession, logs a user
 * in, calls refresh() and compares the grids with the expected names, words or keys. Page 0 of a
 * tab holds correspondence and page 1 internal documents, so a command that acts on the page shown
 * needs setCurrentIndex() first. Answers to dialogs and file choosers have to be registered before
 * the command that opens them.
 */
#include "cards/state_dialog.h"
#include "core/program.h"
#include "fixtures/hidden_documents.h"
#include "fixtures/logged_in.h"
#include "platform_ui/date_field.h"
#include "platform/workbook.h"
#include "platform_ui/grid/grid.h"
#include "registers/approval_lines.h"
#include "registers/approval_tabs.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Seeds one internal document, key D1, and one letter, key L1, both in the folder "Все". The lines
// added by docLine() and ltrLine() hang on these string keys, so a test only has to describe the
// lines themselves.
struct TestSession : LoggedInSession {
    TestSession()
    {
        db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES ('D1', 'Д-1', '01.02.2025', 'Все')"));
        db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS) "
                                 "VALUES ('L1', 'Л-1', '02.02.2025', 'Все', '1')"));
    }
    // Adds a line of an internal document and answers its row id, which the grid uses as the row's
    // key. With tip 0 the line belongs to approvals, with tip 1 to executions. An owner that
    // matches no DOC_V.NOM makes a line without a document.
    qint64 docLine(const QString& name, const QString& state, const QString& planned, int tip = 0,
                   const QString& owner = QStringLiteral("D1"))
    {
        db().exec(QStringLiteral("INSERT INTO DOPTAB1 (dop5, dop1, dop4, dop11, TIP, AGENT_ID) VALUES (?, ?, ?, ?, ?, 0)"),
                  {owner, name, state, planned, tip});
        return db().lastInsertId();
    }
    // The correspondence twin of docLine(). Its owner is fixed to L1, and the bound values follow
    // the order FIO_SOG, SOG_CHEK, DATA_SOG, TIP.
    qint64 ltrLine(const QString& name, const QString& state, const QString& planned, int tip = 0)
    {
        db().exec(QStringLiteral("INSERT INTO SpisokSOG (LTR_NOM, FIO_SOG, SOG_CHEK, DATA_SOG, TIP, AGENT_ID) "
                                 "VALUES ('L1', ?, ?, ?, ?, 0)"),
                  {name, state, planned, tip});
        return db().lastInsertId();
    }
    ApprovalsTab& sog() { return *form().approvalsTab; }
    ApprovalsTab& isp() { return *form().executionsTab; }
    // Reads one column from the first row to the last, so comparing the result with an expected
    // list checks the order of the rows and the absence of extra ones as well as their content.
    QStringList names(Grid* g, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r)
            out << g->value(r, field).toString();
        return out;
    }
};

}  // namespace

class TestApprovalTabs : public QObject {
    Q_OBJECT
private slots:
    void filters_data();
    void filters();
    void stateWordsDocumentsAndAccess();
    void buttonRuleAndRepositioning();
    void stateButtonOfEachRestriction();
    void afterLoginLists();
    void moreLinesThanTheWindowHolds();
    void onlyLinesOfDocumentsTheUserMayOpen_data();
    void onlyLinesOfDocumentsTheUserMayOpen();
    void exportNeedsThePrintRight();
};

void TestApprovalTabs::filters_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("listed");
    // All seven seeded names in the order filters() inserts them. The rows below that expect fewer
    // names keep this same order, because the lists are compared element by element.
    const QStringList all{"Иванов И.И.", "ИВАНОВА", "Петров", "100% Ок", "a_b", "O'Brien", "Сергеев"};
    QTest::newRow("all") << "cxRadioButton16" << "" << "" << "" << all;
    QTest::newRow("in process") << "cxRadioButton13" << "" << "" << ""
                                << QStringList{"Иванов И.И.", "100% Ок", "a_b", "O'Brien"};
    QTest::newRow("approved") << "cxRadioButton14" << "" << "" << "" << QStringList{"ИВАНОВА", "Сергеев"};
    QTest::newRow("refused") << "cxRadioButton15" << "" << "" << "" << QStringList{"Петров"};
    // "ван" has to match inside "ИВАНОВА" too. The built-in LIKE of SQLite ignores case for ASCII
    // letters only, so a plain LIKE would find just "Иванов И.И." here.
    QTest::newRow("fragment, any case") << "cxRadioButton16" << "ван" << "" << ""
                                        << QStringList{"Иванов И.И.", "ИВАНОВА"};
    // Taken as a LIKE wildcard, "%" would list all seven names; taken literally, it occurs in
    // "100% Ок" alone.
    QTest::newRow("percent literal") << "cxRadioButton16" << "%" << "" << "" << QStringList{"100% Ок"};
    // As a wildcard "_" stands for any one character and would match every name, while as a
    // literal it is found only in "a_b".
    QTest::newRow("underscore literal") << "cxRadioButton16" << "_" << "" << "" << QStringList{"a_b"};
    // The apostrophe would end a quoted SQL literal if the fragment were pasted into the
    // statement. The small letters also check that case is ignored for Latin text.
    QTest::newRow("apostrophe") << "cxRadioButton16" << "o'b" << "" << "" << QStringList{"O'Brien"};
    // 01.03.2025 and 10.03.2025 lie on the two ends and stay, and 11.03.2025 is out. The line of
    // 05.03.2024 would fall between the ends if the dates were compared as text. 31.02.2025 does
    // not exist, so it must not roll over into March, and the empty date matches no period.
    QTest::newRow("period inclusive") << "cxRadioButton16" << "" << "01.03.2025" << "10.03.2025"
                                      << QStringList{"Иванов И.И.", "ИВАНОВА", "100% Ок"};
    // With only the start filled there is no date condition at all, so even the lines with an
    // empty or impossible date are listed.
    QTest::newRow("one period field") << "cxRadioButton16" << "" << "01.03.2025" << "" << all;
    // The two conditions are joined by AND. Сергеев is approved as well but has no planned date,
    // so only ИВАНОВА is left.
    QTest::newRow("period and state") << "cxRadioButton14" << "" << "01.03.2025" << "10.03.2025"
                                      << QStringList{"ИВАНОВА"};
}

// The approvals tab's filters on both pages: radios, a person fragment taken literally, the period on the text
// dates with both ends included and no condition when one field is empty.
void TestApprovalTabs::filters()
{
    QFETCH(QString, radio);
    QFETCH(QString, person);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, listed);
    TestSession s;
    s.login(s.admin);
    // The state is the stored text code: 0 in process, 1 approved, 2 refused. The names and dates
    // are chosen so that each filter row above separates at least one line from the rest.
    const struct {
        const char* name;
        const char* state;
        const char* planned;
    } lines[] = {{"Иванов И.И.", "0", "01.03.2025"}, {"ИВАНОВА", "1", "10.03.2025"}, {"Петров", "2", "11.03.2025"},
                 {"100% Ок", "0", "05.03.2025"},    {"a_b", "0", "05.03.2024"},    {"O'Brien", "0", "31.02.2025"},
                 {"Сергеев", "1", ""}};
    // Both registers get identical lines, so a single expected list serves for the two pages.
    for (const auto& l : lines) {
        s.docLine(QString::fromUtf8(l.name), QLatin1String(l.state), QLatin1String(l.planned));
        s.ltrLine(QString::fromUtf8(l.name), QLatin1String(l.state), QLatin1String(l.planned));
    }
    // An execution line with a state and a date that pass several of the filters. It must appear
    // in no row's result, which shows that the approvals tab excludes TIP = 1 whatever the filter
    // is.
    s.docLine(QStringLiteral("Исполнитель"), QStringLiteral("0"), QStringLiteral("05.03.2025"), 1);
    ApprovalsTab& tab = s.sog();
    s.form().findChild<QRadioButton*>(radio)->setChecked(true);
    tab.person->setText(person);
    tab.periodStart->setText(from);
    tab.periodEnd->setText(to);
    tab.refresh();
    // Both pages are read after one refresh(), without switching between them.
    QCOMPARE(s.names(tab.list(Register::Internal), QStringLiteral("dop1")), listed);
    QCOMPARE(s.names(tab.list(Register::Correspondence), QStringLiteral("FIO_SOG")), listed);
    // Neither a half-filled period nor a line with an impossible date may bring up a message.
    QVERIFY(s.p.dialogs->messages.isEmpty());
}

void TestApprovalTabs::stateWordsDocumentsAndAccess()
{
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Петров"));
    s.login(user);
    // A document that shares its string key with an older one, and an access list that names the user.
    s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES ('D1', 'Д-копия', '03.02.2025', 'Все')"));
    s.db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT3, DOPT4) VALUES (?, '1', 'D1')"), {QString::number(user)});
    const qint64 a = s.docLine(QStringLiteral("А"), QStringLiteral("0"), QString());
    s.docLine(QStringLiteral("Б"), QStringLiteral("1"), QString());
    s.docLine(QStringLiteral("В"), QStringLiteral("2"), QString());
    s.docLine(QStringLiteral("Г"), QStringLiteral("X"), QString());
    // The stored text equals a state word but is not one of the codes, and the owner key "нет"
    // belongs to no document. The line still has to be listed, with an empty state word and null
    // document columns.
    const qint64 orphan = s.docLine(QStringLiteral("Д"), QStringLiteral("Согласовано"), QString(), 0, QStringLiteral("нет"));
    // Executions are loaded before any TIP = 1 line exists. The line "Е" added next can therefore
    // show up only through the later refresh().
    s.isp().refresh();
    s.docLine(QStringLiteral("Е"), QStringLiteral("1"), QString(), 1);
    ApprovalsTab& tab = s.sog();
    tab.refresh();
    Grid* g = tab.list(Register::Internal);
    // Five lines give five rows although two documents carry the key D1. A plain join would double
    // the four lines of D1 and give nine rows.
    QCOMPARE(s.names(g, QStringLiteral("SOG_CHEK_STR")),
             (QStringList{"В процессе", "Согласовано", "Не согласовано", "", ""}));
    // Number and date come from the older of the two documents with key D1, not from "Д-копия" of
    // 03.02.2025.
    QCOMPARE(g->value(0, QStringLiteral("NUMDDOC")).toString(), QStringLiteral("Д-1"));
    QCOMPARE(g->value(0, QStringLiteral("DATEDOC")).toString(), QStringLiteral("01.02.2025"));
    QVERIFY(g->setCurrentKey(orphan));
    QVERIFY(g->value(g->currentRow(), QStringLiteral("NUMDDOC")).isNull());
    QVERIFY(g->value(g->currentRow(), QStringLiteral("KOD")).isNull());
    // openDocument() works on the page shown, so the internal page is brought up while its focused
    // row is still the line without a document.
    tab.pageControl->setCurrentIndex(1);
    tab.openDocument();  // opens nothing
    QVERIFY(s.p.dialogs->modals.isEmpty());
    Q_UNUSED(a);
    // Executions: words of their own, only TIP = 1 lines.
    s.isp().pageControl->setCurrentIndex(1);
    s.isp().refresh();
    // Code 1 reads "Исполнено" here and "Согласовано" on the approvals tab, so the words depend on
    // the tab and not only on the code.
    QCOMPARE(s.names(s.isp().list(Register::Internal), QStringLiteral("SOG_CHEK_STR")), QStringList{"Исполнено"});
}

void TestApprovalTabs::buttonRuleAndRepositioning()
{
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Петров"));
    s.setRestriction(user, QStringLiteral("IS_LTR_SOG"));
    s.login(user);
    ApprovalsTab& tab = s.sog();
    // QTabWidget signals only a real change of page. Going to 1 and back to 0 makes sure that the
    // button's state is worked out for page 0.
    tab.pageControl->setCurrentIndex(1);
    tab.pageControl->setCurrentIndex(0);
    QVERIFY(!tab.btnState->isEnabled());
    tab.pageControl->setCurrentIndex(1);
    QVERIFY(tab.btnState->isEnabled());
    // The handler tests the restriction of the page shown itself.
    const qint64 l = s.ltrLine(QStringLiteral("А"), QStringLiteral("0"), QStringLiteral("10.03.2025"));
    // Puts the new letter line into the list, so that the missing dialog below cannot be explained
    // by an empty page.
    tab.refresh();
    tab.pageControl->setCurrentIndex(0);
    // Enables the button against the rule, so that setLineState() itself has to refuse on the
    // correspondence page.
    tab.btnState->setEnabled(true);
    tab.setLineState();
    QVERIFY(s.p.dialogs->modals.isEmpty());

    // Repositioning after the dialog, with the new state word.
    for (int i = 0; i < 5; ++i)
        s.docLine(QStringLiteral("Строка %1").arg(i), QStringLiteral("0"), QStringLiteral("10.03.2025"));
    // The target is the last of six lines with the same state and date. Falling back to the first
    // row after the reload would therefore be noticed.
    const qint64 target = s.docLine(QStringLiteral("Нужная"), QStringLiteral("0"), QStringLiteral("10.03.2025"));
    tab.refresh();
    tab.pageControl->setCurrentIndex(1);
    QVERIFY(tab.list(Register::Internal)->setCurrentKey(target));
    // Registered before setLineState(), because that call runs the dialog and returns only when it
    // is closed. The cast relies on LineStateDialog being the dialog that opens.
    s.p.dialogs->onModal([](QDialog& d) {
        auto& f = static_cast<LineStateDialog&>(d);
        f.doneButton->setChecked(true);
        f.saveButton->click();
    });
    tab.setLineState();
    QCOMPARE(tab.list(Register::Internal)->currentKey().toLongLong(), target);
    Grid* internalLines = tab.list(Register::Internal);
    QCOMPARE(internalLines->value(internalLines->currentRow(), QStringLiteral("SOG_CHEK_STR")).toString(),
             QStringLiteral("Согласовано"));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM JurnalEdit WHERE TYPE_OBJECT = 'SOGDOC'")).toInt(), 1);
    Q_UNUSED(l);
}

// Each restriction disables the state button of its own tab and register only (page 0 correspondence, 1 internal).
void TestApprovalTabs::stateButtonOfEachRestriction()
{
    // Four restrictions on two tabs with two pages give 16 checks, of which 4 expect a disabled
    // button.
    const struct {
        const char* column;
        bool executions;
        int page;
    } cases[] = {{"IS_DOC_SOG", false, 1}, {"IS_LTR_SOG", false, 0}, {"DOC_ISP", true, 1}, {"LTR_ISP", true, 0}};
    for (const auto& c : cases) {
        // A new session for each case keeps the restrictions apart, so a disabled button can come
        // only from the column under test.
        TestSession s;
        const qint64 user = s.addUser(QStringLiteral("Петров"));
        s.setRestriction(user, QString::fromLatin1(c.column));
        s.login(user);
        for (ApprovalsTab* tab : {&s.sog(), &s.isp()})
            for (int page : {0, 1}) {
                tab->pageControl->setCurrentIndex(page);
                // Called directly because setCurrentIndex() signals nothing when the page is
                // already the current one.
                tab->updateStateButton();
                // True for one tab and page in each case: DOC_ISP, for example, gives executions
                // on page 1 and leaves the other three buttons enabled.
                const bool refused = tab->executions() == c.executions && page == c.page;
                QVERIFY2(tab->btnState->isEnabled() == !refused,
                         qPrintable(QStringLiteral("%1, executions %2, page %3")
                                        .arg(QLatin1String(c.column))
                                        .arg(tab->executions())
                                        .arg(page)));
            }
    }
}

void TestApprovalTabs::afterLoginLists()
{
    TestSession s;
    // Login lists refused lines, code 2, so "А" is expected and "Б" with code 0 is not. In
    // correspondence the list at login takes "Г" although its TIP is 1.
    s.docLine(QStringLiteral("А"), QStringLiteral("2"), QString());
    s.docLine(QStringLiteral("Б"), QStringLiteral("0"), QString());
    s.ltrLine(QStringLiteral("В"), QStringLiteral("2"), QString());
    s.ltrLine(QStringLiteral("Г"), QStringLiteral("2"), QString(), 1);
    QTimer* count = s.form().findChild<QTimer*>(QStringLiteral("TimerTrueNap"));
    s.login(s.admin);
    QCOMPARE(s.names(s.sog().list(Register::Internal), QStringLiteral("dop1")), QStringList{"А"});
    QCOMPARE(s.names(s.sog().list(Register::Correspondence), QStringLiteral("FIO_SOG")), (QStringList{"В", "Г"}));
    QCOMPARE(s.sog().list(Register::Internal)->value(0, QStringLiteral("NUMDDOC")).toString(), QStringLiteral("Д-1"));
    // The executions tab stays empty after login, even though "Г" is an execution line.
    QCOMPARE(s.isp().list(Register::Correspondence)->rowCount(), 0);
    QVERIFY(count->isActive());
    // A list opened later switches the reminders tab's count on again.
    count->stop();
    // The timer has just been stopped, so only this refresh() can have started it again.
    s.sog().refresh();
    QVERIFY(count->isActive());
}

// More lines than the list keeps in memory: all of them listed in order of Код, a focused far line kept across
// "Обновить", the filter row answered by the database.
void TestApprovalTabs::moreLinesThanTheWindowHolds()
{
    TestSession s;
    // One recursive statement makes 4000 lines named "Лицо 0001" to "Лицо 4000". Every hundredth
    // gets state 1, which makes 40 approved lines for the filter check at the end.
    s.db().exec(QStringLiteral("INSERT INTO DOPTAB1 (dop5, dop1, dop4, dop11, TIP, AGENT_ID) "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                               "SELECT 'D1', printf('Лицо %04d', i), CASE WHEN i % 100 = 0 THEN '1' ELSE '0' END, "
                               "'10.03.2025', 0, 0 FROM n"));
    s.login(s.admin);
    ApprovalsTab& tab = s.sog();
    tab.refresh();
    Grid* g = tab.list(Register::Internal);
    g->finishLoad();
    QCOMPARE(g->rowCount(), 4000);
    // Row numbers start at 0 and names at 1, so row 13 must read "Лицо 0014". Steps of 13 touch
    // rows all along the list without reading each of them.
    for (int row = 0; row < 4000; row += 13)
        QCOMPARE(g->value(row, QStringLiteral("dop1")).toString(), QStringLiteral("Лицо %1").arg(row + 1, 4, 10, QLatin1Char('0')));
    QCOMPARE(g->value(3999, QStringLiteral("NUMDDOC")).toString(), QStringLiteral("Д-1"));
    // Checked after the whole length has been read, so rows fetched earlier must have been dropped
    // again.
    QVERIFY2(g->model()->cachedRows() < 2000, qPrintable(QString::number(g->model()->cachedRows())));

    // The key is remembered rather than the row number, since refresh() reloads the rows and the
    // focus has to be found again by key.
    const QVariant far = g->key(3500);
    g->setCurrentRow(3500);
    tab.refresh();
    g->finishLoad();
    QCOMPARE(g->currentKey(), far);
    QCOMPARE(g->value(g->currentRow(), QStringLiteral("dop1")).toString(), QStringLiteral("Лицо 3501"));

    // The database stores the code 1, yet the filter is typed as part of the displayed word. It
    // leaves 4000 / 100 = 40 rows, the first being number 100.
    g->setFilterText(g->column(QStringLiteral("cxGridDBTableView3SOG_CHEK_STR")), QStringLiteral("Согл"));
    g->finishLoad();
    QCOMPARE(g->rowCount(), 40);
    QCOMPARE(g->value(0, QStringLiteral("dop1")).toString(), QStringLiteral("Лицо 0100"));
}

// "Экспорт" of both tabs is off for a user with "Запретить печать и экспорт", and pressed anyway it asks for no file.
void TestApprovalTabs::exportNeedsThePrintRight()
{
    TestSession s;
    s.docLine(QStringLiteral("А"), QStringLiteral("0"), QString());
    s.docLine(QStringLiteral("Б"), QStringLiteral("0"), QString(), 1);
    const qint64 clerk = s.addUser(QStringLiteral("Клерк"));
    s.setRestriction(clerk, QStringLiteral("IS_PRINT"));
    s.login(clerk);
    s.isp().refresh();
    QTemporaryDir out;
    for (ApprovalsTab* tab : {&s.sog(), &s.isp()}) {
        tab->pageControl->setCurrentIndex(1);
        QVERIFY2(!tab->btnExport->isEnabled(), qPrintable(tab->btnExport->objectName()));
        // click() does nothing on a disabled button, so it is enabled by force to reach the export
        // handler's own check.
        tab->btnExport->setEnabled(true);
        // A usable answer is waiting, so an export that did go ahead would leave a chooser entry
        // and a file for the checks below to find.
        s.p.dialogs->answerFile(out.filePath(QStringLiteral("lines.xlsx")));
        tab->btnExport->click();
    }
    QCOMPARE(s.p.dialogs->choosers, QStringList());
    QVERIFY(QDir(out.path()).isEmpty());
    QVERIFY(s.p.shell->opened.isEmpty());
}

// The Q_OBJECT class is declared in this .cpp, so the moc output has to be included after it.
// Slots defined further down still run, because Qt Test goes by the class declaration.
QTEST_MAIN(TestApprovalTabs)
#include "test_approval_tabs.moc"

void TestApprovalTabs::onlyLinesOfDocumentsTheUserMayOpen_data()
{
    // An index into kRegisters: 0 for internal documents, 1 for correspondence.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("executions");
    QTest::newRow("approvals, internal documents") << 0 << false;
    QTest::newRow("approvals, correspondence") << 1 << false;
    QTest::newRow("executions, internal documents") << 0 << true;
    QTest::newRow("executions, correspondence") << 1 << true;
}

// The tabs list and export the lines of documents the user may open only: not those of a document whose access
// list or folder shuts him out, nor of a document that shares its key with one in a closed folder; the author
// written in another letter case opens his document, so its lines are listed.
void TestApprovalTabs::onlyLinesOfDocumentsTheUserMayOpen()
{
    QFETCH(int, kind);
    QFETCH(bool, executions);
    TestSession s;
    const HiddenDocuments h(s.db(), kind);
    const Register reg = kRegisters[kind];
    // Supplies the table and column names of the register, so one INSERT and one set of checks
    // serve both.
    const LineTableInfo& i = LineTableInfo::of(reg);
    QStringList keys;
    for (const QString& number : h.numbers()) {
        const QString key = h.key.value(number);
        // Documents may share a key, and a second line under the same key would be listed beside
        // the first and upset the counts.
        if (keys.contains(key))
            continue;
        keys << key;
        // State 2 is used because the lists opened at login show refused lines. The comment ends
        // with the document's number, which lets the exported text be searched for it.
        s.db().exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, TIP, AGENT_ID) VALUES (?, 'Петров', '2', ?, ?, 0)")
                        .arg(i.table, i.owner, i.person, i.state, i.comment),
                    {key, QStringLiteral("Согласую только после сокращения ") + number, executions ? 1 : 0});
    }
    s.login(h.user);
    ApprovalsTab& tab = executions ? s.isp() : s.sog();
    // The numbers are sorted because the rows come in list order, so h.mayOpen has to be in sorted
    // order for the comparison to hold.
    auto shown = [&] {
        Grid* g = tab.list(reg);
        g->finishLoad();
        QStringList numbers = s.names(g, i.numberAlias);
        numbers.sort();
        return numbers;
    };
    if (!executions)
        QCOMPARE(shown(), h.mayOpen);  // the lists the login opens
    tab.refresh();
    QCOMPARE(shown(), h.mayOpen);

    // The export takes the page shown, and the page order is the reverse of kind: internal is kind
    // 0 but page 1.
    tab.pageControl->setCurrentIndex(kind == 0 ? 1 : 0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lines.xlsx"));
    s.p.dialogs->answerFile(file);
    tab.exportToExcel();
    const WorkbookSheet sheet = ReadWorkbook(file);
    // One row for each permitted document, so neither a hidden line nor a heading row may be among
    // them.
    QCOMPARE(sheet.rows.size(), h.mayOpen.size());
    // All cells are joined into one text, so a refused number is found in whichever column it
    // might turn up.
    QString text;
    for (const QStringList& row : sheet.rows)
        text += row.join(QLatin1Char('|')) + QLatin1Char('\n');
    for (const QString& number : h.refused)
        QVERIFY2(!text.contains(number), qPrintable(number));
    for (const QString& number : h.mayOpen)
        QVERIFY2(text.contains(QStringLiteral("Согласую только после сокращения ") + number), qPrintable(number));
}
