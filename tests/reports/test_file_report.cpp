// The report on files: one row per attachment of the documents the user may see, the filters, and opening a
// link row through the shell.

#include "fixtures/logged_in.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "reports/file_report.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {

// Builds its documents and files by direct SQL inserts, and each test logs in only afterwards, as
// the administrator or as the clerk. K2 and K4 lie in the deleted folder and K3 carries an access
// row for the administrator, so the administrator is to see four files (three of K1, one of K3)
// and the clerk only the three of K1.
struct Frame {
    Frame()
    {
        clerk = s.addUser(QStringLiteral("Клерк"));
        doc(QStringLiteral("K1"), QStringLiteral("1"), QStringLiteral("Все"));
        doc(QStringLiteral("K2"), QStringLiteral("2"), QStringLiteral("Удалённые"));
        doc(QStringLiteral("K3"), QStringLiteral("3"), QStringLiteral("Все"));
        // The recycle folder's name in other letters' case (stored by an older program): still left out.
        doc(QStringLiteral("K4"), QStringLiteral("4"), QStringLiteral("УДАЛЁННЫЕ"));
        // K3 is open to the administrator's department only: the clerk does not see it.
        s.db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT3, DOPT4) VALUES (?, '1', 'K3')"), {s.admin});
        file(QStringLiteral("K1"), QStringLiteral("отчёт за март.pdf"), QDate(2024, 3, 1));
        file(QStringLiteral("K1"), QStringLiteral("акт.docx"), QDate(2024, 4, 1));
        file(QStringLiteral("K1"), QStringLiteral("https://example.ru/a"), QDate(2024, 4, 2), true);
        file(QStringLiteral("K2"), QStringLiteral("удалённый отчёт.pdf"), QDate(2024, 3, 1));
        file(QStringLiteral("K3"), QStringLiteral("скрытый отчёт.pdf"), QDate(2024, 3, 1));
        file(QStringLiteral("K4"), QStringLiteral("ещё удалённый отчёт.pdf"), QDate(2024, 3, 1));
    }
    void doc(const QString& key, const QString& number, const QString& folder)
    {
        s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK, USER_ADD) VALUES (?, ?, '01.02.2024', ?, 'никто')"),
                    {key, number, folder});
    }
    void file(const QString& key, const QString& name, const QDate& added, bool link = false)
    {
        s.db().exec(QStringLiteral("INSERT INTO DOC_F (NOMF, DOP1, DATE_ADD, IS_LINK) VALUES (?, ?, ?, ?)"),
                    {key, name, added, link ? 1 : 0});
    }
    // Runs the report with whatever filters are set at the moment and finishes the load before
    // reading rows. The names are sorted here by character code, so the result does not depend on
    // the grid's order: Latin "https" comes before the Cyrillic names.
    QStringList names()
    {
        FileReportWindow& r = *report();
        r.buildReport();
        r.internalFiles->finishLoad();
        QStringList out;
        for (int row = 0; row < r.internalFiles->rowCount(); ++row)
            out << r.internalFiles->value(row, QStringLiteral("NAMEFIL")).toString();
        out.sort();
        return out;
    }
    FileReportWindow* report() { return s.form().FileReport; }
    LoggedInSession s;
    qint64 clerk = 0;
};

}  // namespace

class TestFileReport : public QObject {
    Q_OBJECT
private slots:
    void rowsAndFilters();
    void hiddenDocumentsAndLinks();
    void moreFilesThanTheWindowHolds();
};

void TestFileReport::rowsAndFilters()
{
    Frame f;
    f.s.login(f.s.admin);
    QCOMPARE(f.names(), (QStringList{QStringLiteral("https://example.ru/a"), QStringLiteral("акт.docx"),
                                     QStringLiteral("отчёт за март.pdf"), QStringLiteral("скрытый отчёт.pdf")}));
    FileReportWindow& r = *f.report();
    r.NAMEFILE->setText(QStringLiteral("отчёт"));  // anywhere in the name
    QCOMPARE(f.names(), (QStringList{QStringLiteral("отчёт за март.pdf"), QStringLiteral("скрытый отчёт.pdf")}));
    // Filters stay set between builds: with "отчёт" left in place the next list would hold two
    // names, not four.
    r.NAMEFILE->clear();
    r.DATE_ADD_START->setDate(QDate(2024, 4, 1));
    QCOMPARE(f.names().size(), 4);  // one date of the pair: no condition
    // Both ends of the range count as inside it: 1 April to 1 April keeps акт.docx, while the link
    // added on 2 April and the files of 1 March drop out.
    r.DATE_ADD_END->setDate(QDate(2024, 4, 1));
    QCOMPARE(f.names(), QStringList{QStringLiteral("акт.docx")});
    // Clearing also empties the grid; the row count is read without building the report again.
    r.clearFilters();
    QCOMPARE(r.internalFiles->rowCount(), 0);
    QCOMPARE(r.DATE_ADD_START->text(), QString());
}

void TestFileReport::hiddenDocumentsAndLinks()
{
    Frame f;
    f.s.login(f.clerk);
    QCOMPARE(f.names(), (QStringList{QStringLiteral("https://example.ru/a"), QStringLiteral("акт.docx"),
                                     QStringLiteral("отчёт за март.pdf")}));
    FileReportWindow& r = *f.report();
    Grid* g = r.internalFiles;
    // The link row is found by its flag, not by position, so the grid's order does not matter.
    // Only one visible file is a link, and openAttachment() takes no argument: it works from the
    // current row set here.
    for (int row = 0; row < g->rowCount(); ++row)
        if (g->value(row, QStringLiteral("IS_LINK")).toInt() == 1)
            g->setCurrentRow(row);
    r.openAttachment();
    QCOMPARE(f.s.p.shell->urls, QStringList{QStringLiteral("https://example.ru/a")});
}

// Attachments beyond what the grid keeps in memory: every one is listed, sorted and filtered by the database,
// and the rows far off screen are let go.
void TestFileReport::moreFilesThanTheWindowHolds()
{
    Frame f;
    // The recursion starts at 1 and stops once i reaches 4000, giving exactly 4000 files on K1.
    // The number is padded to four digits so that text order and numeric order agree.
    f.s.db().exec(QStringLiteral("INSERT INTO DOC_F (NOMF, DOP1, DATE_ADD, IS_LINK) "
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                                 "SELECT 'K1', printf('скан %04d.pdf', i), '2024-05-01', 0 FROM n"));
    f.s.login(f.clerk);
    FileReportWindow& r = *f.report();
    r.buildReport();
    Grid* g = r.internalFiles;
    g->finishLoad();
    // The 4000 generated files plus the three that K1 already has.
    QCOMPARE(g->rowCount(), 4003);
    QStringList seen;
    for (int row = 0; row < g->rowCount(); ++row)
        seen << g->value(row, QStringLiteral("NAMEFIL")).toString();
    // Rows 0 to 2 belong to the three older files of K1, so the first scan is at row 3.
    QCOMPARE(seen.at(3), QStringLiteral("скан 0001.pdf"));
    QCOMPARE(seen.last(), QStringLiteral("скан 4000.pdf"));
    // Checked after every row has been read once, since that walk is what would fill the memory:
    // fewer than 2000 of the 4003 rows may still be held.
    QVERIFY2(g->model()->cachedRows() < 2000, qPrintable(QString::number(g->model()->cachedRows())));

    g->sortBy(g->column(QStringLiteral("cxGridDBTableView1NAMEFIL")), Qt::DescendingOrder);
    g->finishLoad();
    QCOMPARE(g->value(0, QStringLiteral("NAMEFIL")).toString(), QStringLiteral("скан 4000.pdf"));
    // "%" stands for any beginning, and text may follow the pattern. Names with "ан 00" are scans
    // 0001 to 0099, hence 99 rows; 0100 has "ан 01". The descending order set above must survive
    // the filter, so 0099 comes first.
    g->setFilterText(g->column(QStringLiteral("cxGridDBTableView1NAMEFIL")), QStringLiteral("%ан 00"));
    g->finishLoad();
    QCOMPARE(g->rowCount(), 99);
    QCOMPARE(g->value(0, QStringLiteral("NAMEFIL")).toString(), QStringLiteral("скан 0099.pdf"));
}

QTEST_MAIN(TestFileReport)
#include "test_file_report.moc"
