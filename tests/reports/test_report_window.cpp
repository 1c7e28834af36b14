// The report window as a non-administrator: every filter of both pages against a small set of documents, the
// documents hidden by the access rule or a folder list absent from masters and detail rows, the quick periods,
// "Очистить", export with details and the rights, and opening a row.

#include "platform/workbook.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "registers/param_columns.h"
#include "registers/register_fixture.h"
#include "reports/report_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

const QString kDept = QStringLiteral("Отдел");

// Cards opened from the report, recorded.
struct RecordingCards : ModalCards {
    // Each call is kept as "register:code:key", so openingRows can compare the target and the
    // order of the calls in one list; opening l1 is stored as "1:", then the code of l1, then
    // ":l1".
    void OpenCardModal(Register reg, qint64 code, const QString& stringKey) override
    {
        opened << QStringLiteral("%1:%2:%3").arg(registerIndex(reg)).arg(code).arg(stringKey);
    }
    QStringList opened;
};

// One small database for the tests that need hidden rows. Every document is there to fall on a
// known side of some filter, so a change to a row here can move it in or out of several expected
// lists at once.
struct Frame {
    Frame()
    {
        clerk = s.addUser(QStringLiteral("Клерк"), QStringLiteral("Пользователь"), kDept);
        // Naming the administrator on a folder's list closes it to the clerk. Documents are tied
        // to the folder by its name, so the text here must equal the one passed to doc() and
        // ltr().
        closed = s.addFolder(0, QStringLiteral("Закрытая"));
        s.allowFolder(0, closed, s.admin);
        closedLtr = s.addFolder(1, QStringLiteral("Закрытая К"));
        s.allowFolder(1, closedLtr, s.admin);

        d1 = doc("d1", "Д-1", "Приказ", "2025-03-10", "Выполнен");
        // d2 has a NULL number and a due date ten days after d1's. With d1 it marks the two ends
        // of the due-date range and the two sides of the done mark.
        d2 = doc("d2", QVariant(), "Письмо", "2025-03-20", "Не выполнен");
        d3 = doc("d3", "Д-3", "Приказ", "2025-03-10", "Выполнен");  // access list: the administrator only
        // A document with no list of its own, such as d1, is visible to the clerk; a list that
        // holds just the administrator takes d3 away from him, although its folder is an open one.
        s.allowUser(0, QStringLiteral("d3"), s.admin);
        d4 = doc("d4", "Д-4", "Приказ", "2025-03-10", "Выполнен", QStringLiteral("Закрытая"));
        // With neither due date nor mark, d5 drops out of every due-date case and out of both
        // "Выполнен" and "Не выполнен", so it appears just where no such filter is set.
        d5 = doc("d5", "Д-5", "Распоряжение", QVariant(), QVariant());
        // Files of internal documents hang on the text key, not on the numeric code. d4 has a file
        // too, so "С файлами" would list it if the folder rule were skipped.
        s.db().exec(QStringLiteral("INSERT INTO [DOC_F] ([NOMF], [DOP1]) VALUES ('d1', 'a.pdf'), ('d4', 'b.pdf')"));

        // l1 has an empty number where l2 has NULL, and l3 an empty date where l2 has NULL: "Без
        // номера" and "Не указана" have to treat both forms alike. The letter date is stored as
        // dd.MM.yyyy text, the due date in DOP7 as yyyy-MM-dd.
        l1 = ltr("l1", "", "05.03.2025", "Письмо", "1", {{"Kontrol", "Да"}, {"dop9", "Да"}, {"DOP7", "2025-03-12"},
                                                           {"otmetka_ispol", "Выполнен"}});
        // "Не исполненные" needs an explicit "Нет" in dop9. l3 and l5 leave the column unset and
        // match neither "Исполненные" nor "Не исполненные".
        l2 = ltr("l2", QVariant(), QVariant(), "Письмо", "2", {{"dop9", "Нет"}, {"otmetka_ispol", "Не выполнен"}});
        l3 = ltr("l3", "К-3", "", "Заявление", "1", {});
        l4 = ltr("l4", QVariant(), QVariant(), "Письмо", "1", {});  // access list: the administrator only
        s.allowUser(1, QStringLiteral("l4"), s.admin);
        // A document in "Удалённые" still counts as a master row, which is why l5 is in the
        // unfiltered list, but it is left out of the detail rows under d1.
        l5 = ltr("l5", "К-5", "31.03.2025", "Письмо", "2", {}, QStringLiteral("Удалённые"));
        l6 = ltr("l6", QVariant(), QVariant(), "Письмо", "1", {}, QStringLiteral("Закрытая К"));
        s.db().exec(QStringLiteral("INSERT INTO [FILES] ([KOD_LTR], [DOP1]) VALUES ('l1', 'c.pdf')"));

        // d1's links: d2, the hidden d3 and d4, a document that is gone, l1, the hidden l4, l5 in "Удалённые".
        for (qint64 target : {d2, d3, d4, qint64(99999)})
            link("LINK_DOC", d1, target, 0, 0);
        // In LINK_DOC both 0 (the internal targets above) and 1 (these) stand for a link in force,
        // while the NULL on d5's link does not. In LINK_LTR, below, rows with NULL are still
        // shown.
        for (qint64 target : {l1, l4, l5, l6})
            link("LINK_DOC", d1, target, 1, 1);
        link("LINK_DOC", d5, l1, 1, QVariant());  // a link that is no longer current
        // l1's links: d1, the hidden d3, l2.
        link("LINK_LTR", l1, d1, 0, QVariant());
        link("LINK_LTR", l1, d3, 0, QVariant());
        link("LINK_LTR", l1, l2, 1, QVariant());
    }

    // Answers the new row's [Код], which the link tables need; the text key is for the expected
    // lists. Number, due date and mark are QVariant so that a caller can store a real NULL, and a
    // plain literal passed for them is read by QVariant as UTF-8.
    qint64 doc(const char* key, const QVariant& number, const char* type, const QVariant& due, const QVariant& mark,
               const QString& folder = QStringLiteral("Все"))
    {
        s.db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [TIPDOC], [DATAI], [otmetka_ispol], [PAPK], "
                                   "[DATADOC]) VALUES (?, ?, ?, ?, ?, ?, '01.03.2025')"),
                    {QString::fromLatin1(key), number, QString::fromUtf8(type), due, mark, folder});
        return s.db().lastInsertId();
    }
    // The kind goes into both ISV and VIDS: "1" is found under "Входящие" and "2" under
    // "Исходящие". Columns that few rows need come in through the list of pairs, and one not named
    // there keeps its default.
    qint64 ltr(const char* key, const QVariant& number, const QVariant& date, const char* type, const char* isv,
               const QList<std::pair<const char*, const char*>>& more, const QString& folder = QStringLiteral("Все"))
    {
        s.db().exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [NOMER_DOC], [Data], [TIP], [ISV], [VIDS], [PAPKA_LTR]) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {QString::fromLatin1(key), number, date, QString::fromUtf8(type), QString::fromLatin1(isv),
                     QString::fromLatin1(isv), folder});
        const qint64 code = s.db().lastInsertId();
        // A column name cannot be a bound parameter, so it is put into the statement text; the
        // names are literals from the constructor. The values are bound.
        for (const auto& [column, value] : more)
            s.db().exec(QStringLiteral("UPDATE [LTR] SET [%1] = ? WHERE [Код] = ?").arg(QString::fromLatin1(column)),
                        {QString::fromUtf8(value), code});
        return code;
    }
    // The table tells which register the parent belongs to, and the type tells it for the target:
    // 0 internal, 1 correspondence. Codes are numbered per table, so the same number can name a
    // document in each and means nothing without the type.
    void link(const char* table, qint64 parent, qint64 target, int type, const QVariant& current)
    {
        s.db().exec(QStringLiteral("INSERT INTO [%1] ([PARENTDOC_KOD], [KOD_DOC], [OBJECT_TYPE], [ISNOTDEL]) "
                                   "VALUES (?, ?, ?, ?)")
                        .arg(QString::fromLatin1(table)),
                    {parent, target, type, current});
    }

    ReportWindow& report() { return *s.form().findChild<ReportWindow*>(); }

    // Loading is finished first so that the count and the values cover the whole list. The keys
    // are then sorted, which makes the comparison independent of the grid's own order but obliges
    // expected lists to be in ascending order. Static, so the test without a Frame can use it.
    static QStringList keys(Grid* g, const QString& field)
    {
        g->finishLoad();
        QStringList out;
        for (int row = 0; row < g->rowCount(); ++row)
            out << g->value(row, field).toString();
        out.sort();
        return out;
    }
    // The page has to be chosen before building, since buildReport takes no argument and works on
    // the current page. The page number is also the index into kRegisters: 0 internal, 1
    // correspondence.
    QStringList built(int page)
    {
        ReportWindow& r = report();
        r.pages->setCurrentIndex(page);
        r.buildReport();
        return keys(r.masterGrid(kRegisters[page]), page == 0 ? QStringLiteral("NOM") : QStringLiteral("Nomer"));
    }
    // The detail rows under the master row with that key: the linked internal documents, then the items.
    QStringList detailsOf(int page, const QString& key)
    {
        // Needs a report built with showLinked on. Moving the current row is what fills the two
        // detail grids. If no master has the key, the current row stays put and the answer belongs
        // to whichever master was focused before.
        ReportWindow& r = report();
        Grid* master = r.masterGrid(kRegisters[page]);
        master->finishLoad();
        for (int row = 0; row < master->rowCount(); ++row)
            if (master->value(row, page == 0 ? QStringLiteral("NOM") : QStringLiteral("Nomer")).toString() == key)
                master->setCurrentRow(row);
        Grid* docs = page == 0 ? r.internalLinkedDocs : r.ltrLinkedDocs;
        Grid* ltrs = page == 0 ? r.internalLinkedLtrs : r.ltrLinkedLtrs;
        // Each half is sorted by itself and the internal documents come first, so d1 seen by the
        // clerk gives d2, then l1.
        return keys(docs, QStringLiteral("NOM")) + keys(ltrs, QStringLiteral("Nomer"));
    }

    RegisterSession s;
    qint64 clerk = 0, closed = 0, closedLtr = 0;
    qint64 d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0;
    qint64 l1 = 0, l2 = 0, l3 = 0, l4 = 0, l5 = 0, l6 = 0;
};

// One row of the filter table: set() receives a window with its filters already cleared, and
// expected holds the sorted keys that the page must then list.
struct FilterCase {
    const char* name;
    int page;
    std::function<void(ReportWindow&)> set;
    QStringList expected;
};

QStringList list(std::initializer_list<const char*> keys)
{
    QStringList out;
    for (const char* k : keys)
        out << QString::fromLatin1(k);
    return out;
}

}  // namespace

class TestReportWindow : public QObject {
    Q_OBJECT
private slots:
    void filtersOfBothPages();
    void quickPeriodsAndClear();
    void detailRowsKeepTheAccessRule();
    void deletedParameterColumnAndExport();
    void openingRows();
    void moreDocumentsThanTheWindowHolds();
};

void TestReportWindow::filtersOfBothPages()
{
    Frame f;
    f.s.login(f.clerk);
    // Takes the day before the month, so date(d, 10, 3) is 10 March 2025.
    const auto date = [](DateField* d, int day, int month) { d->setDate(QDate(2025, month, day)); };
    using R = ReportWindow;
    // The expected keys follow from the Frame. For due dates 10.03 to 20.03, d1 lies on the first
    // day and d2 on the last, d5 has no date, and d3 and d4 would match by date but are hidden
    // from the clerk.
    const QList<FilterCase> cases = {
        // Internal documents: d3 (access list) and d4 (closed folder) never show.
        {"internal, no filter", 0, [](R&) {}, list({"d1", "d2", "d5"})},
        {"type, other letter case", 0, [](R& r) { r.internalFilters.type->setEditText(QStringLiteral("приказ")); }, list({"d1"})},
        {"due dates, both ends included", 0, [&](R& r) { date(r.internalFilters.dueFrom, 10, 3); date(r.internalFilters.dueTo, 20, 3); },
         list({"d1", "d2"})},
        {"due from only", 0, [&](R& r) { date(r.internalFilters.dueFrom, 11, 3); }, list({"d2"})},
        {"due to only", 0, [&](R& r) { date(r.internalFilters.dueTo, 10, 3); }, list({"d1"})},
        {"due dates reversed", 0, [&](R& r) { date(r.internalFilters.dueFrom, 20, 3); date(r.internalFilters.dueTo, 10, 3); }, {}},
        {"Выполнен", 0, [](R& r) { r.internalFilters.done->setChecked(true); }, list({"d1"})},
        {"Не выполнен", 0, [](R& r) { r.internalFilters.notDone->setChecked(true); }, list({"d2"})},
        {"С файлами", 0, [](R& r) { r.internalFilters.filesWith->setChecked(true); }, list({"d1"})},
        {"Без файлов", 0, [](R& r) { r.internalFilters.filesWithout->setChecked(true); }, list({"d2", "d5"})},
        {"Есть связанные", 0, [](R& r) { r.internalFilters.linksWith->setChecked(true); }, list({"d1"})},
        {"Без связанных (a link no longer current)", 0, [](R& r) { r.internalFilters.linksWithout->setChecked(true); },
         list({"d2", "d5"})},
        // Correspondence: l4 (access list) and l6 (closed folder) never show.
        {"correspondence, no filter", 1, [](R&) {}, list({"l1", "l2", "l3", "l5"})},
        {"Не указана: null and empty dates", 1, [](R& r) { r.undated->setChecked(true); }, list({"l2", "l3"})},
        {"Не указана with a type", 1,
         [](R& r) {
             // l2 and l3 are the undated ones; l3 is a "Заявление", so the two conditions together
             // must leave l2 alone.
             r.undated->setChecked(true);
             r.ltrFilters.type->setEditText(QStringLiteral("Письмо"));
         },
         list({"l2"})},
        {"Без номера", 1, [](R& r) { r.noNumber->setChecked(true); }, list({"l1", "l2"})},
        {"Без номера, incoming", 1,
         [](R& r) {
             // l1 and l2 both lack a number, but l2 was stored with kind "2", so the incoming
             // filter keeps l1.
             r.noNumber->setChecked(true);
             r.ltrKind->setCurrentText(QStringLiteral("Входящие"));
         },
         list({"l1"})},
        {"На контроле", 1, [](R& r) { r.onControl->setChecked(true); }, list({"l1"})},
        {"Исполненные", 1, [](R& r) { r.executed->setChecked(true); }, list({"l1"})},
        {"Не исполненные", 1, [](R& r) { r.notExecuted->setChecked(true); }, list({"l2"})},
        {"due dates by day", 1, [&](R& r) { date(r.ltrFilters.dueFrom, 12, 3); date(r.ltrFilters.dueTo, 12, 3); }, list({"l1"})},
        {"Не выполнен", 1, [](R& r) { r.ltrFilters.notDone->setChecked(true); }, list({"l2"})},
        {"Исходящие", 1, [](R& r) { r.ltrKind->setCurrentText(QStringLiteral("Исходящие")); }, list({"l2", "l5"})},
        {"period, both ends included", 1, [&](R& r) { date(r.periodFrom, 5, 3); date(r.periodTo, 31, 3); },
         list({"l1", "l5"})},
        {"period from only", 1, [&](R& r) { date(r.periodFrom, 6, 3); }, list({"l5"})},
        {"period to only", 1, [&](R& r) { date(r.periodTo, 5, 3); }, list({"l1"})},
        {"С файлами", 1, [](R& r) { r.ltrFilters.filesWith->setChecked(true); }, list({"l1"})},
        {"Без файлов", 1, [](R& r) { r.ltrFilters.filesWithout->setChecked(true); }, list({"l2", "l3", "l5"})},
        {"Есть связанные", 1, [](R& r) { r.ltrFilters.linksWith->setChecked(true); }, list({"l1"})},
        {"Без связанных", 1, [](R& r) { r.ltrFilters.linksWithout->setChecked(true); }, list({"l2", "l3", "l5"})},
    };
    for (const FilterCase& c : cases) {
        ReportWindow& r = f.report();
        // The same window serves all the cases, so what the previous case set has to be cleared
        // before the next one is applied.
        r.clearFilters();
        c.set(r);
        const QStringList got = f.built(c.page);
        QVERIFY2(got == c.expected, qPrintable(QStringLiteral("%1: %2").arg(QString::fromUtf8(c.name),
                                                                            got.join(QLatin1Char(',')))));
    }
    // A type with a quote is a value like any other.
    f.report().clearFilters();
    // Put into the SQL as it stands, this text would make the condition true for every row. As a
    // bound value it matches no type, hence the empty list.
    f.report().internalFilters.type->setEditText(QStringLiteral("x' OR '1'='1"));
    QCOMPARE(f.built(0), QStringList());
    // Covers the whole run above: reversed dates, the quote and empty results must all pass
    // without a message.
    QVERIFY(f.s.p.dialogs->messages.isEmpty());
}

void TestReportWindow::quickPeriodsAndClear()
{
    Frame f;
    // The quick periods count from the program's clock, so it is fixed to make the expected dates
    // constant.
    f.s.p->setClock(QDateTime(QDate(2025, 3, 12), QTime(10, 0)));  // a Wednesday
    f.s.login(f.clerk);
    ReportWindow& r = f.report();
    const auto period = [&] { return r.periodFrom->text() + QStringLiteral("-") + r.periodTo->text(); };
    // A week runs from Monday to Sunday: Wednesday the 12th gives the 10th to the 16th.
    r.periodWeek->setChecked(true);
    QCOMPARE(period(), QStringLiteral("10.03.2025-16.03.2025"));
    r.periodMonth->setChecked(true);
    QCOMPARE(period(), QStringLiteral("01.03.2025-31.03.2025"));
    // l1 is dated 05.03 and l5 31.03, the last day of the month, so both are in; the undated l2
    // and l3 cannot fall within a period.
    QCOMPARE(f.built(1), list({"l1", "l5"}));
    r.periodDay->setChecked(true);
    QCOMPARE(period(), QStringLiteral("12.03.2025-12.03.2025"));
    // "Не указана" empties both date fields, and just the joining dash is left of the text.
    r.undated->setChecked(true);
    QCOMPARE(period(), QStringLiteral("-"));

    // "Очистить" resets the filters and leaves the rows; building again lists every visible document.
    r.noNumber->setChecked(true);
    r.internalFilters.showLinked->setChecked(true);
    r.internalFilters.type->setEditText(QStringLiteral("Приказ"));
    r.internalFilters.done->setChecked(true);
    // noNumber is ticked and d1 has a number, yet d1 is listed: that box belongs to the
    // correspondence page and must not affect this one.
    QCOMPARE(f.built(0), list({"d1"}));
    r.clearFilters();
    // Still the one row of the filtered build. Clearing touches the filters alone, and the list
    // changes at the next build.
    QCOMPARE(r.masterGrid(Register::Internal)->rowCount(), 1);
    QVERIFY(!r.noNumber->isChecked() && !r.internalFilters.showLinked->isChecked() && r.periodAll->isChecked());
    QVERIFY(r.internalFilters.doneAll->isChecked() && r.internalFilters.type->currentText().isEmpty());
    QCOMPARE(r.ltrKind->currentText(), QStringLiteral("Все"));
    QCOMPARE(f.built(0), list({"d1", "d2", "d5"}));  // d2 has no number
}

void TestReportWindow::detailRowsKeepTheAccessRule()
{
    Frame f;
    f.s.login(f.clerk);
    ReportWindow& r = f.report();
    // The box is read when the report is built, so it has to be set first; ticking it afterwards
    // would not bring the detail levels into the present list.
    r.internalFilters.showLinked->setChecked(true);
    QCOMPARE(f.built(0), list({"d1", "d2", "d5"}));
    // Not the hidden d3, d4 and l4, nor l5 in "Удалённые", nor l6 in a closed folder, nor the document that is gone.
    QCOMPARE(f.detailsOf(0, QStringLiteral("d1")), list({"d2", "l1"}));
    QCOMPARE(f.detailsOf(0, QStringLiteral("d5")), QStringList());  // its link is no longer current
    r.ltrFilters.showLinked->setChecked(true);
    QCOMPARE(f.built(1), list({"l1", "l2", "l3", "l5"}));
    // The hidden d3 is missing from l1's three links. The remaining two come from different
    // registers, one for each detail grid.
    QCOMPARE(f.detailsOf(1, QStringLiteral("l1")), list({"d1", "l2"}));

    // The administrator sees every link but the one to the document that is gone.
    Frame a;
    // A second Frame has its own session and data, so the clerk's window above plays no part in
    // what the administrator sees.
    a.s.login(a.s.admin);
    a.report().internalFilters.showLinked->setChecked(true);
    QCOMPARE(a.built(0), list({"d1", "d2", "d3", "d4", "d5"}));
    // l5 is absent here as well: a link into "Удалённые" is not shown even to a user who passes
    // the access lists and closed folders.
    QCOMPARE(a.detailsOf(0, QStringLiteral("d1")), list({"d2", "d3", "d4", "l1", "l4", "l6"}));
    // Building without the check box hides the detail levels again.
    a.report().internalFilters.showLinked->setChecked(false);
    a.built(0);
    auto* masters = a.report().masterGrid(Register::Internal)->model();
    // Detail rows are children of the master's index in the model, so no children under the first
    // master means that the levels are gone.
    QVERIFY(masters->rowCount(masters->index(0, 0)) == 0);
}

void TestReportWindow::deletedParameterColumnAndExport()
{
    Frame f;
    // The parameter and its value are stored before the login, because the login is where the
    // parameter columns are put together. Its field in the grid is "val_" followed by its code.
    const qint64 param = f.s.addParam(0, QStringLiteral("Отдел-получатель"), QStringLiteral("TEXT"));
    f.s.setParam(0, f.d1, param, QStringLiteral("Бухгалтерия"));
    f.s.login(f.clerk);
    ReportWindow& r = f.report();
    const QString field = QStringLiteral("val_%1").arg(param);
    QCOMPARE(f.built(0), list({"d1", "d2", "d5"}));
    Grid* g = r.internalMasters;
    bool found = false;
    for (const GridColumn* c : g->columns())
        found = found || (c->field() == field && c->caption() == QStringLiteral("Отдел-получатель"));
    QVERIFY(found);
    QStringList values;
    for (int row = 0; row < g->rowCount(); ++row)
        values << g->value(row, field).toString();
    QVERIFY(values.contains(QStringLiteral("Бухгалтерия")));

    // The parameter is deleted while the window lives: its column stays and shows nothing.
    f.s.db().exec(QStringLiteral("DELETE FROM [USER_PARAMS] WHERE [KOD] = ?"), {param});
    // The login that would rebuild this text is not repeated here, so it is refreshed by hand. The
    // next build then no longer reads the deleted parameter, while the grid keeps the column it
    // was given earlier.
    f.s.p->DocParamColumns = BuildParamColumns(f.s.db(), Register::Internal);
    QCOMPARE(f.built(0), list({"d1", "d2", "d5"}));
    for (int row = 0; row < g->rowCount(); ++row)
        QVERIFY(g->value(row, field).isNull());

    // Export: the visible columns, each master followed by its detail rows.
    r.internalFilters.showLinked->setChecked(true);
    f.built(0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.xlsx"));
    // The answer for the file chooser has to be waiting before the export starts, since the export
    // asks for the name while it runs.
    f.s.p.dialogs->answerFile(file);
    r.exportToExcel();
    QCOMPARE(f.s.p.shell->opened, QStringList{file});
    const WorkbookSheet sheet = ReadWorkbook(file);
    QVERIFY(sheet.headers.contains(QStringLiteral("№ Документа")));
    QCOMPARE(sheet.rows.size(), 5);  // d1 with d2 and l1, d2, d5

    // A user who may not export: the button is off, and the handler refuses too.
    f.s.setRestriction(f.clerk, QStringLiteral("IS_PRINT"));
    // The restriction is written to the user's row and takes effect through a new login, as the
    // current user's rights are read at that time.
    f.s.login(f.clerk);
    ReportWindow& again = f.report();
    again.prepareForShow();
    QVERIFY(!again.btnExport->isEnabled());
    again.exportToExcel();
    // The one chooser is from the first export. The refused call must stop before asking for a
    // file.
    QCOMPARE(f.s.p.dialogs->choosers.size(), 1);
}

void TestReportWindow::openingRows()
{
    Frame f;
    RecordingCards cards;
    // The recorder takes the place of the real cards, so openRow runs its full course without a
    // modal window.
    f.s.p->provide<ModalCards>(cards);
    f.s.login(f.clerk);
    ReportWindow& r = f.report();
    r.internalFilters.showLinked->setChecked(true);
    f.built(0);
    f.detailsOf(0, QStringLiteral("d1"));
    // Row 0 is enough: of d1's correspondence links the clerk is shown l1 alone.
    r.internalLinkedLtrs->setCurrentRow(0);
    r.openRow(r.internalLinkedLtrs);  // the linked item l1
    r.openRow(r.internalMasters);  // the master d1
    QCOMPARE(cards.opened, (QStringList{QStringLiteral("1:%1:l1").arg(f.l1), QStringLiteral("0:%1:d1").arg(f.d1)}));

    // A master the user may see but not open: the refusal, no card.
    f.s.allowUser(0, QStringLiteral("d2"), f.s.admin);
    // Both changes come after the build, so d2 is still in the list on screen. The refusal
    // therefore has to come from a check of the stored document at the moment of opening, not from
    // what the grid holds.
    f.s.db().exec(QStringLiteral("UPDATE [DOC_V] SET [USER_ADD] = 'никто' WHERE [NOM] = 'd2'"));
    Grid* g = r.internalMasters;
    for (int row = 0; row < g->rowCount(); ++row)
        if (g->value(row, QStringLiteral("NOM")).toString() == QLatin1String("d2"))
            g->setCurrentRow(row);
    r.openRow(g);
    // Still the two cards opened before; the refused row added none.
    QCOMPARE(cards.opened.size(), 2);
    QCOMPARE(f.s.p.dialogs->messages.last(), QStringLiteral("У Вас нет прав доступа для редактирования данного документа!"));
}

// More documents than the list keeps in memory, every tenth linked to the next: the masters are read by screen, the
// detail levels hold the focused document's links only, and the export still writes every master followed by
// its links.
void TestReportWindow::moreDocumentsThanTheWindowHolds()
{
    RegisterSession s;
    // One recursive statement creates n0001 to n3000 with matching numbers, so a row's position
    // gives its key: row r holds the document r + 1.
    s.db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [PAPK], [DATADOC]) "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                               "SELECT printf('n%04d', i), printf('Н-%04d', i), 'Все', '01.03.2025' FROM n"));
    // Joins each document to the one with the next code and keeps the parents whose number ends in
    // 1: n0001 to n0002, n0011 to n0012, up to n2991 to n2992, which makes 300 links.
    s.db().exec(QStringLiteral("INSERT INTO [LINK_DOC] ([PARENTDOC_KOD], [KOD_DOC], [OBJECT_TYPE], [ISNOTDEL]) "
                               "SELECT a.[Код], b.[Код], 0, 0 FROM [DOC_V] a JOIN [DOC_V] b ON b.[Код] = a.[Код] + 1 "
                               "WHERE CAST(substr(a.[NOM], 2) AS INTEGER) % 10 = 1"));
    s.login(s.admin);
    ReportWindow& r = *s.form().findChild<ReportWindow*>();
    r.internalFilters.showLinked->setChecked(true);
    r.pages->setCurrentIndex(0);
    r.buildReport();
    Grid* g = r.masterGrid(Register::Internal);
    g->finishLoad();
    QCOMPARE(g->rowCount(), 3000);
    // Steps through the list from end to end so that blocks far apart have to be fetched; row 11,
    // for example, must give n0012.
    for (int row = 0; row < 3000; row += 11)
        QCOMPARE(g->value(row, QStringLiteral("NOM")).toString(), QStringLiteral("n%1").arg(row + 1, 4, 10, QLatin1Char('0')));
    // After reading across all 3000 rows, fewer than 2000 may remain in memory, so earlier blocks
    // must have been dropped and not just loaded late.
    QVERIFY2(g->model()->cachedRows() < 2000, qPrintable(QString::number(g->model()->cachedRows())));

    // The focused master's link, then another master's.
    QCOMPARE(Frame::keys(r.internalLinkedDocs, QStringLiteral("NOM")), QStringList{QStringLiteral("n0002")});
    // Row 2500 is n2501, whose number ends in 1, so it has exactly one link, to n2502.
    g->setCurrentRow(2500);
    QCOMPARE(r.internalLinkedDocs->totalRowCount(), 1);
    QCOMPARE(Frame::keys(r.internalLinkedDocs, QStringLiteral("NOM")), QStringList{QStringLiteral("n2502")});
    g->setCurrentRow(2999);  // the last one links to nothing
    QCOMPARE(r.internalLinkedDocs->totalRowCount(), 0);
    // Leaves the focus on n0011, neither the first nor the last master, so that the check after
    // the export can tell whether the focus was kept.
    g->setCurrentRow(10);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("all.xlsx"));
    s.p.dialogs->answerFile(file);
    r.exportToExcel();
    const WorkbookSheet sheet = ReadWorkbook(file);
    // 3000 masters and one detail row for each of the 300 links.
    QCOMPARE(sheet.rows.size(), 3000 + 300);
    const int number = int(sheet.headers.indexOf(QStringLiteral("№ Документа")));
    QVERIFY(number >= 0);
    QCOMPARE(sheet.rows.at(0).value(number), QStringLiteral("Н-0001"));
    QCOMPARE(sheet.rows.at(1).value(number), QStringLiteral("Н-0002"));  // its link
    // n0002 appears twice in a row: first as the link of n0001, then as a master of its own. It
    // has no links, so n0003 follows at once.
    QCOMPARE(sheet.rows.at(2).value(number), QStringLiteral("Н-0002"));
    QCOMPARE(sheet.rows.at(3).value(number), QStringLiteral("Н-0003"));
    QCOMPARE(sheet.rows.last().value(number), QStringLiteral("Н-3000"));
    // The detail levels are back on the focused master.
    QCOMPARE(Frame::keys(r.internalLinkedDocs, QStringLiteral("NOM")), QStringList{QStringLiteral("n0012")});
    QVERIFY(s.p.dialogs->messages.isEmpty());
}

// The macro supplies the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestReportWindow)
#include "test_report_window.moc"
