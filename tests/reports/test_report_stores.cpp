// The stores behind the report windows, without their windows: the sheet load is one transaction (a stop or a
// failed row leaves nothing, not even the persons and statuses it added), and the print marks.

#include "fixtures/logged_in.h"
#include "platform/errors.h"
#include "registers/register_sql.h"
#include "reports/card_print_store.h"
#include "reports/excel_import_store.h"
#include "reports/report_store.h"

#include <QTest>

namespace {

qint64 count(LoggedInSession& s, const QString& sql)
{
    return s.db().scalar(sql).toLongLong();
}

// A sheet whose columns feed the identifier, "Наименование", "Исполнитель" and "Статус" of the internal register.
WorkbookSheet sheet(int rows)
{
    // Row r carries the identifier r + 1 and an executor of its own, while all rows share one
    // status. A load of 200 rows therefore adds 200 persons but a single status.
    WorkbookSheet sheet;
    sheet.headers = {QStringLiteral("Ид"), QStringLiteral("Название"), QStringLiteral("Кто"), QStringLiteral("Статус")};
    for (int r = 0; r < rows; ++r)
        sheet.rows << QStringList{QString::number(r + 1), QStringLiteral("Документ %1").arg(r + 1),
                                  QStringLiteral("Исполнитель %1").arg(r + 1), QStringLiteral("новый статус")};
    return sheet;
}

// The sheet column of each internal target: the four above, nothing else.
QList<int> mapping()
{
    QList<int> source;
    // The result runs parallel to the store's targets: entry i is the sheet column feeding target
    // i, and -1 means that nothing feeds it. Each target must append exactly one entry, or the
    // later ones would shift to the wrong column.
    for (const ExcelImportTarget& t : ExcelImportStore::targets(Register::Internal)) {
        if (t.kind == ExcelImportTarget::Identifier)
            source << 0;
        else if (t.column == QLatin1String("NAMEDOC"))
            source << 1;
        else if (t.kind == ExcelImportTarget::Executor)
            source << 2;
        else if (t.kind == ExcelImportTarget::Status)
            source << 3;
        else
            source << -1;
    }
    return source;
}

}  // namespace

// QFETCH and addColumn carry the criteria through Qt's meta-type system, which needs this
// declaration, placed outside any namespace and before the first use.
Q_DECLARE_METATYPE(ReportCriteria)

class TestReportStores : public QObject {
    Q_OBJECT

private slots:
    // The column says how the load is made to fail: an empty string for not at all, "stop" through
    // the progress callback, "trigger" through the database.
    void importIsOneTransaction_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("written") << QString();
        QTest::newRow("stopped") << QStringLiteral("stop");
        QTest::newRow("row refused") << QStringLiteral("trigger");
    }

    // A stop (told at row 100) or a row the database refuses leaves the register, the persons and the statuses as
    // they were; a load that goes through adds each identifier once.
    void importIsOneTransaction()
    {
        QFETCH(QString, failure);
        LoggedInSession s;
        s.login(s.admin);
        // Counts taken before the load, so the checks compare differences and do not depend on
        // what the session's database already holds.
        const qint64 documents = count(s, QStringLiteral("SELECT COUNT(*) FROM DOC_V"));
        const qint64 persons = count(s, QStringLiteral("SELECT COUNT(*) FROM AGENT"));
        const qint64 statuses = count(s, QStringLiteral("SELECT COUNT(*) FROM SPR_STATUS"));
        // RAISE(ABORT) undoes only the refused insert and leaves an open transaction open. The
        // rows written before it disappear only if the store itself rolls back.
        if (failure == QLatin1String("trigger"))
            s.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON DOC_V WHEN NEW.IDEXCEL = '150' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        ExcelImportStore store(s.program(), Register::Internal);
        QList<int> told;
        // Returning false asks the store to stop. Every row number reported is also kept, to check
        // how often the callback is called.
        const auto progress = [&](int row) {
            told << row;
            return !(failure == QLatin1String("stop") && row == 100);
        };
        QString error;
        ExcelImportStore::Result result;
        // Both kinds of failure arrive as exceptions; the text is kept so that the tables can
        // still be checked afterwards.
        try {
            result = store.importRows(sheet(200), mapping(), QStringLiteral("Все"), QStringLiteral("1"), progress);
        } catch (const std::exception& e) {
            error = errorMessage(e);
        }
        if (failure.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(result.imported, 200);
            // Progress is told every 50 rows, counting from 0, and not at the end: 200 is absent.
            QCOMPARE(told, (QList<int>{0, 50, 100, 150}));
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM DOC_V")), documents + 200);
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM AGENT")), persons + 200);
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM SPR_STATUS")), statuses + 1);
            // Loaded again, the sheet adds nothing.
            QCOMPARE(store.importRows(sheet(200), mapping(), QStringLiteral("Все"), QStringLiteral("1"), {}).imported, 0);
            // The second load uses the same identifiers 1 to 200, which are already in the
            // register, so the count must not move.
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM DOC_V")), documents + 200);
            return;
        }
        // The refused identifier 150 is the 150th data row. The message counts the header as row
        // 1, which makes it row 151.
        if (failure == QLatin1String("stop"))
            QCOMPARE(error, QStringLiteral("Загрузка прервана: ничего не загружено."));
        else
            QVERIFY2(error.startsWith(QStringLiteral("Строка 151: ")) && error.contains(QStringLiteral("refused")),
                     qPrintable(error));
        // Rows ahead of the failure had gone through, 149 of them in the trigger case, so
        // unchanged counts in all three tables show that their documents, persons and status were
        // taken back too.
        QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM DOC_V")), documents);
        QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM AGENT")), persons);
        QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM SPR_STATUS")), statuses);
    }

    // The correspondence criteria select by their values, in any combination (the values bound in the order of
    // their marks).
    void reportCriteria_data()
    {
        QTest::addColumn<ReportCriteria>("criteria");
        QTest::addColumn<QStringList>("selected");
        // Starts from default criteria and applies the given setter, so each case states only the
        // fields it asks for.
        const auto with = [](const std::function<void(ReportCriteria&)>& set) {
            ReportCriteria c;
            set(c);
            return c;
        };
        QTest::newRow("nothing asked") << ReportCriteria() << QStringList{"r1", "r2", "r3"};
        // r1 is dated 5 March, one day before the period begins; r2 (10 March) and r3 (20 April)
        // fall inside.
        QTest::newRow("period") << with([](ReportCriteria& c) {
            c.periodFrom = QDate(2025, 3, 6);
            c.periodTo = QDate(2025, 4, 30);
        }) << QStringList{"r2", "r3"};
        // The type leaves r1 and r2, and -1 asks for letters not executed, which leaves r2 with
        // its "Нет".
        QTest::newRow("period from, type, not executed") << with([](ReportCriteria& c) {
            c.periodFrom = QDate(2025, 3, 1);
            c.type = QStringLiteral("Письмо");
            c.executed = -1;
        }) << QStringList{"r2"};
        // Kind "1" and executed fit both r1 and r3; the last day, 31 March, drops r3 of 20 April.
        QTest::newRow("incoming, executed, up to a day") << with([](ReportCriteria& c) {
            c.isv = QStringLiteral("1");
            c.executed = 1;
            c.periodTo = QDate(2025, 3, 31);
        }) << QStringList{"r1"};
        // r1 and r3 are on control, but r1 is due on 10 March, before the asked 1 April.
        QTest::newRow("on control, due from") << with([](ReportCriteria& c) {
            c.onControl = true;
            c.dueFrom = QDate(2025, 4, 1);
        }) << QStringList{"r3"};
    }

    void reportCriteria()
    {
        QFETCH(ReportCriteria, criteria);
        QFETCH(QStringList, selected);
        LoggedInSession s;
        // In column order: number, date, type, ISV, executed, on control, due date. The letter's
        // date is given as day.month.year and the due date as year-month-day, so the two are not
        // interchangeable as text.
        const char* const rows[][7] = {{"r1", "05.03.2025", "Письмо", "1", "Да", "Да", "2025-03-10"},
                                       {"r2", "10.03.2025", "Письмо", "2", "Нет", "", "2025-03-20"},
                                       {"r3", "20.04.2025", "Акт", "1", "Да", "Да", "2025-04-25"}};
        for (const auto& r : rows)
            s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, Data, TIP, ISV, dop9, Kontrol, DOP7, VIDS, PAPKA_LTR) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, '1', 'Все')"),
                        {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                         QString::fromUtf8(r[3]), QString::fromUtf8(r[4]), QString::fromUtf8(r[5]),
                         QString::fromUtf8(r[6])});
        // The condition is joined after AND, so it must be valid SQL even when nothing is asked.
        // The text before it has no parameter marks, which lets its values be passed on unchanged
        // and in order.
        const SqlPart where = ReportStore::condition(Register::Correspondence, criteria);
        QStringList found;
        // Limited to the three letters added here, so other letters in the table cannot affect the
        // result.
        for (const QVariantList& row :
             s.db().select(QStringLiteral("SELECT Nomer FROM LTR WHERE Nomer IN ('r1', 'r2', 'r3') AND ") + where.sql
                               + QStringLiteral(" ORDER BY Nomer"),
                           where.params)
                 .rows)
            found << row.at(0).toString();
        QCOMPARE(found, selected);
    }

    // The marks are the register's: set and cleared by key, listed (whole rows) only where the filter lets them
    // through and, for correspondence, on the page's kind.
    void printMarks()
    {
        LoggedInSession s;
        s.login(s.admin);
        QList<qint64> letters;
        for (const char* vids : {"1", "1", "2"}) {
            // The number comes from the list's size before the key is appended, so the letters are
            // 100 and 101 of kind 1 and 102 of kind 2.
            s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, PAPKA_LTR, VIDS) VALUES (?, 'Л', 'Все', ?)"),
                        {QString::number(letters.size() + 100), QString::fromLatin1(vids)});
            letters << s.db().lastInsertId();
        }
        CardPrintStore store(s.program(), Register::Correspondence);
        for (qint64 code : letters)
            store.setMark(code, true);
        // All three were marked; from here on only letters 100 and 102 are.
        store.setMark(letters.at(1), false);
        // The filter starts with AND because it is added to the store's own condition. It excludes
        // letter 100, the only marked one of kind 1, so that page becomes empty while kind 2 still
        // lists 102.
        SqlPart notFirst{QStringLiteral(" AND [Код] <> ?"), {letters.at(0)}};
        QCOMPARE(store.markedRows(QStringLiteral("1"), SqlPart()).size(), 1);
        QCOMPARE(store.markedRows(QStringLiteral("1"), notFirst).size(), 0);
        const SqlRows outgoing = store.markedRows(QStringLiteral("2"), notFirst);
        QCOMPARE(outgoing.size(), 1);
        QCOMPARE(outgoing.value(0, QStringLiteral("Nomer")).toString(), QStringLiteral("102"));

        // Clears one letter by its key: kind 2 has nothing left, and the mark on letter 100 must
        // stay.
        store.clearCorrespondenceMark(letters.at(2));
        QCOMPARE(store.markedRows(QStringLiteral("2"), SqlPart()).size(), 0);
        QCOMPARE(store.markedRows(QStringLiteral("1"), SqlPart()).size(), 1);
        // Clears the mark still left on letter 100. The table is then read directly, across all
        // kinds; a NULL mark counts as unmarked too, since NULL <> 0 is not true in SQL.
        store.clearMarks();
        QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM LTR WHERE CHECK_FOR_PRINT <> 0")), 0);
    }
};

QTEST_MAIN(TestReportStores)
#include "test_report_stores.moc"
