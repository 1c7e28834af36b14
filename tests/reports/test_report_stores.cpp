// The stores behind the report windows, without their windows: the sheet load is one transaction (a stop or a
// failed row leaves nothing, not even the persons and statuses it added), and the print marks.

#include "fixtures/logged_in.h"
#include "platform/errors.h"
#include "registers/register_sql.h"
#include "reports/card_print_store.h"
#include "reports/excel_import_store.h"

#include <QTest>

namespace {

qint64 count(LoggedInSession& s, const QString& sql)
{
    return s.db().scalar(sql).toLongLong();
}

// A sheet whose columns feed the identifier, "Наименование", "Исполнитель" and "Статус" of the internal register.
WorkbookSheet sheet(int rows)
{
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
    for (const ExcelImportTarget& t : ExcelImportStore::targets(true)) {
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

class TestReportStores : public QObject {
    Q_OBJECT

private slots:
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
        const qint64 documents = count(s, QStringLiteral("SELECT COUNT(*) FROM DOC_V"));
        const qint64 persons = count(s, QStringLiteral("SELECT COUNT(*) FROM AGENT"));
        const qint64 statuses = count(s, QStringLiteral("SELECT COUNT(*) FROM SPR_STATUS"));
        if (failure == QLatin1String("trigger"))
            s.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON DOC_V WHEN NEW.IDEXCEL = '150' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        ExcelImportStore store(s.program(), true);
        QList<int> told;
        const auto progress = [&](int row) {
            told << row;
            return !(failure == QLatin1String("stop") && row == 100);
        };
        QString error;
        ExcelImportStore::Result result;
        try {
            result = store.importRows(sheet(200), mapping(), QStringLiteral("Все"), QStringLiteral("1"), progress);
        } catch (const std::exception& e) {
            error = errorMessage(e);
        }
        if (failure.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(result.imported, 200);
            QCOMPARE(told, (QList<int>{0, 50, 100, 150}));
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM DOC_V")), documents + 200);
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM AGENT")), persons + 200);
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM SPR_STATUS")), statuses + 1);
            // Loaded again, the sheet adds nothing.
            QCOMPARE(store.importRows(sheet(200), mapping(), QStringLiteral("Все"), QStringLiteral("1"), {}).imported, 0);
            QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM DOC_V")), documents + 200);
            return;
        }
        if (failure == QLatin1String("stop"))
            QCOMPARE(error, QStringLiteral("Загрузка прервана: ничего не загружено."));
        else
            QVERIFY2(error.startsWith(QStringLiteral("Строка 151: ")) && error.contains(QStringLiteral("refused")),
                     qPrintable(error));
        QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM DOC_V")), documents);
        QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM AGENT")), persons);
        QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM SPR_STATUS")), statuses);
    }

    // The marks are the register's: set and cleared by key, listed (whole rows) only where the filter lets them
    // through and, for correspondence, on the page's kind.
    void printMarks()
    {
        LoggedInSession s;
        s.login(s.admin);
        QList<qint64> letters;
        for (const char* vids : {"1", "1", "2"}) {
            s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, PAPKA_LTR, VIDS) VALUES (?, 'Л', 'Все', ?)"),
                        {QString::number(letters.size() + 100), QString::fromLatin1(vids)});
            letters << s.db().lastInsertId();
        }
        CardPrintStore store(s.program(), false);
        for (qint64 code : letters)
            store.setMark(code, true);
        store.setMark(letters.at(1), false);
        SqlPart notFirst{QStringLiteral(" AND [Код] <> ?"), {letters.at(0)}};
        QCOMPARE(store.markedRows(QStringLiteral("1"), SqlPart()).size(), 1);
        QCOMPARE(store.markedRows(QStringLiteral("1"), notFirst).size(), 0);
        const SqlRows outgoing = store.markedRows(QStringLiteral("2"), notFirst);
        QCOMPARE(outgoing.size(), 1);
        QCOMPARE(outgoing.value(0, QStringLiteral("Nomer")).toString(), QStringLiteral("102"));

        store.clearCorrespondenceMark(letters.at(2));
        QCOMPARE(store.markedRows(QStringLiteral("2"), SqlPart()).size(), 0);
        QCOMPARE(store.markedRows(QStringLiteral("1"), SqlPart()).size(), 1);
        store.clearMarks();
        QCOMPARE(count(s, QStringLiteral("SELECT COUNT(*) FROM LTR WHERE CHECK_FOR_PRINT <> 0")), 0);
    }
};

QTEST_MAIN(TestReportStores)
#include "test_report_stores.moc"
