/*
 * Runs Grid and PropertyGrid under Qt Test through their public interface, their item model and
 * real mouse, key and accessibility events. A typical test builds a fresh grid, fills it with
 * literal rows or from a temporary SQLite database, then compares the keys, typed values and
 * painted texts that result. Helpers keep one positional layout for fields and rows, so a change
 * to the field list must be matched in the row builder. Expected texts depend on the Russian
 * default locale, which is set once before the first test. Tests that click cells or measure sizes
 * first wait until their window is exposed, because geometry is meaningless before that.
 */
#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_store.h"
#include "platform_ui/property_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <QFile>

#include <memory>

namespace {

// The order is a contract with row(), which builds its values by position: key, name, sum, date,
// check flag. Changing one without the other shifts values into the wrong fields.
const QStringList kFields = {QStringLiteral("Код"), QStringLiteral("NAME"), QStringLiteral("SUMM"),
                             QStringLiteral("DATADOC"), QStringLiteral("CHECK_REG")};

// A grid with a row-number column and one column per field.
std::unique_ptr<Grid> makeGrid()
{
    // The key field has no column of its own, so keys are read through key() or value(). The
    // indexes are colNo 0, colName 1, colSumm 2, colDate 3 and colReg 4; some tests use these
    // numbers directly, so new default columns belong at the end.
    auto g = std::make_unique<Grid>();
    g->setObjectName(QStringLiteral("cxGrid7DBTableView1"));
    g->setKeyField(QStringLiteral("Код"));
    g->addColumn(QStringLiteral("colNo"), {}, QStringLiteral("Счетчик"), GridColumn::Kind::RowNumber, 50);
    g->addColumn(QStringLiteral("colName"), QStringLiteral("NAME"), QStringLiteral("Наименование"));
    g->addColumn(QStringLiteral("colSumm"), QStringLiteral("SUMM"), QStringLiteral("Цена"), GridColumn::Kind::Number);
    g->addColumn(QStringLiteral("colDate"), QStringLiteral("DATADOC"), QStringLiteral("Дата "), GridColumn::Kind::Date);
    g->addColumn(QStringLiteral("colReg"), QStringLiteral("CHECK_REG"), QStringLiteral("Зарегистрирован"),
                 GridColumn::Kind::Check);
    return g;
}

// The check flag defaults to a number 0, not to null, while sum and date default to null. The date
// may be a QDate, a QDateTime or a text, which lets tests mix the forms within one column.
QVariantList row(int key, const QVariant& name, const QVariant& summ = {}, const QVariant& date = {},
                 const QVariant& reg = qlonglong(0))
{
    return {qlonglong(key), name, summ, date, reg};
}

// Keys of the rows shown, in order.
QVariantList shownKeys(const Grid& g)
{
    QVariantList keys;
    // rowCount() covers only the rows that pass the filter, in sorted order, so this list checks
    // filter and sort together. Keys become qlonglong; one that is not a number would show up as
    // 0.
    for (int r = 0; r < g.rowCount(); ++r)
        keys.append(g.key(r).toLongLong());
    return keys;
}

QVariantList keys(std::initializer_list<int> ks)
{
    // Holds qlonglong values, the type shownKeys() produces, so both lists can go straight into
    // QCOMPARE.
    QVariantList out;
    for (int k : ks)
        out.append(qlonglong(k));
    return out;
}

// Types text as keystrokes (QTest::keyClicks takes Latin-1 only).
void type(QWidget* w, const QString& text)
{
    // The key code is 0 and the letter travels in the event's text, which is what a line edit
    // inserts. Each letter is an event pair of its own and sendEvent returns after delivery, so a
    // filter editor reacts to every letter before the next one arrives.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

QString shown(const Grid& g, int row, const QString& column)
{
    // TextRole gives the formatted text the delegate paints. The display role is different: it
    // keeps dates and numbers typed, so it cannot stand in here.
    return g.model()->index(row, g.column(column)->index()).data(GridModel::TextRole).toString();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, apart from those it treats
// specially. The tests share no members, so they can also be run one by one.
class TestGrid : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test. The expected texts need the Russian locale:
    // 1234.5 with two decimals is "1 234,50", with a comma and a no-break space between the
    // thousands.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void streamsOfVersionOneStayReadable();
    void unreadableStreamsChangeNothing();
    void fillKeepsValuesAndShowsThemByKind();
    void toolTipOnlyWhereTheTextIsCut();
    void loadsFromAQueryInOnePass();
    void loadKeepsEveryKindOfValue();
    void backgroundLoadStoppedByANewOneShowsOnlyTheNewRows();
    void backgroundLoadEndsWithFooterAndFilterRowAgreeing();
    // Qt Test pairs this with filterRow by the _data suffix and runs filterRow once for each row
    // of the table.
    void filterRow_data();
    void filterRow();
    void filterRowCombinesColumnsAndSurvivesReload();
    void filterRowFoldsLettersAsTheDatabase();
    void sortsByValueWithCaseIgnored();
    void headerClickSortsAndRowNumbersStayInOrder();
    void keepsFocusedRowByKeyAcrossReload();
    void runTimeColumnsFoundByObjectName();
    void layoutStreamRoundTrip();
    void filterStreamRoundTrip();
    void checkBoxToggledInPlace();
    void dragCarriesSelectedKeys();
    void emptyTextAndFooter();
    void rowStylerColoursRows();
    void fitsHeightsOfRowsOnScreenOnly();
    void fitsNothingWhileNotOnScreen();
    void detailRowsFollowTheFocusedRow();
    void activationSignals();
    void readerReadsThePaintedText();
    void columnsWidenToShowTheirContent();
    void propertyGridReadByItsCaptions();
};

// A cell's text is its tool tip only where the cell cuts it; a column with a whole-text field shows that text.
void TestGrid::toolTipOnlyWhereTheTextIsCut()
{
    // The column widths of 80 pixels decide this test: "ab" and "cd" fit, the long document name
    // does not.
    Grid g;
    g.setKeyField(QStringLiteral("k"));
    g.addColumn(QStringLiteral("text"), QStringLiteral("t"), QStringLiteral("Текст"), GridColumn::Kind::Text, 80);
    g.addColumn(QStringLiteral("short"), QStringLiteral("s"), QStringLiteral("Кратко"), GridColumn::Kind::Text, 80)
        ->setWholeTextField(QStringLiteral("whole"));
    const QString lengthy = QStringLiteral("Очень длинное наименование документа");
    g.setRows({QStringLiteral("k"), QStringLiteral("t"), QStringLiteral("s")},
              {{1, QStringLiteral("ab"), QStringLiteral("cd")}, {2, lengthy, QStringLiteral("ef")}});
    // The reader gets the row's key and the name of the whole-text field. Returning both makes the
    // expected tip prove that the right row and field were asked for: field "whole" and key 1 give
    // "whole 1".
    g.setWholeTextReader([](const QVariant& key, const QString& field) {
        return field + QLatin1Char(' ') + key.toString();
    });
    g.resize(400, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // Sends the tool tip request directly instead of waiting for the mouse to rest. The view
    // handles it on its viewport, so the position is in viewport coordinates and a global position
    // goes with it. No visible tip gives a null string.
    const auto tip = [&](int row, int column) {
        QToolTip::hideText();
        const QRect r = g.view()->visualRect(g.model()->index(row, column));
        QHelpEvent e(QEvent::ToolTip, r.center(), g.view()->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(g.view()->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tip(0, 0), QString());
    QCOMPARE(tip(1, 0), lengthy);
    // "cd" fits its cell, yet a tip appears: a whole-text field gives a tip even where nothing is
    // cut.
    QCOMPARE(tip(0, 1), QStringLiteral("whole 1"));
}

// Checks that one fill has three readings: value() returns what was put in, TextRole returns the
// painted text, and the display role returns a typed value suited to export.
void TestGrid::fillKeepsValuesAndShowsThemByKind()
{
    auto g = makeGrid();
    const QDate d(2020, 2, 1);
    const QDateTime dt(QDate(2021, 3, 4), QTime(13, 5, 6));
    // This is 2 to the 62nd plus 7. Near that size a double moves in steps of 1024, so storing the
    // number as a double would lose the 7.
    const qlonglong big = (qlonglong(1) << 62) + 7;
    // The rows mix forms on purpose: the date comes as text, QDate and QDateTime, the sum as
    // double and as integer, and the check flag as number and as text.
    g->setRows(kFields, {row(1, QStringLiteral("Договор"), 1234.5, QStringLiteral("01.02.2020"), qlonglong(1)),
                         row(2, QString(), qlonglong(7), d, qlonglong(0)),
                         row(3, QStringLiteral(""), big, dt, QStringLiteral("-1")),
                         {qlonglong(4)}});  // a short row: the rest is null
    QCOMPARE(g->rowCount(), 4);
    // Values come back with their types.
    QCOMPARE(g->value(0, QStringLiteral("SUMM")), QVariant(1234.5));
    QCOMPARE(g->value(1, QStringLiteral("DATADOC")), QVariant(d));
    QCOMPARE(g->value(2, QStringLiteral("SUMM")), QVariant(big));
    QCOMPARE(g->value(2, QStringLiteral("DATADOC")), QVariant(dt));
    // In Qt 6 a QVariant holding a null QString is not itself null, so this passes only if the
    // grid turns a null string into a null value. The empty but non-null string of the next row
    // has to come back as a string.
    QVERIFY(g->value(1, QStringLiteral("NAME")).isNull());
    QCOMPARE(g->value(2, QStringLiteral("NAME")), QVariant(QStringLiteral("")));
    QVERIFY(g->value(3, QStringLiteral("NAME")).isNull());
    QCOMPARE(g->value(0, QStringLiteral("код")), QVariant(qlonglong(1)));  // field names: ASCII case ignored
    // An unknown field gives an invalid QVariant, without an exception.
    QVERIFY(!g->value(0, QStringLiteral("MISSING")).isValid());

    // Texts as shown.
    QCOMPARE(shown(*g, 0, QStringLiteral("colNo")), QStringLiteral("1"));
    QCOMPARE(shown(*g, 3, QStringLiteral("colNo")), QStringLiteral("4"));
    // Without setDecimals the number has as many decimals as it needs and no thousands separator.
    // Setting two decimals below changes both, and the whole number 7 becomes "7,00".
    QCOMPARE(shown(*g, 0, QStringLiteral("colSumm")), QStringLiteral("1234,5"));
    QCOMPARE(shown(*g, 1, QStringLiteral("colDate")), QStringLiteral("01.02.2020"));
    QCOMPARE(shown(*g, 2, QStringLiteral("colDate")), QStringLiteral("04.03.2021 13:05:06"));
    g->column(QStringLiteral("colSumm"))->setDecimals(2);
    QCOMPARE(shown(*g, 0, QStringLiteral("colSumm")), QStringLiteral("1\u00A0234,50"));
    QCOMPARE(shown(*g, 1, QStringLiteral("colSumm")), QStringLiteral("7,00"));

    // Display values stay typed for the exporter: a text date of a date column is a date, check boxes have a state.
    const int date = g->column(QStringLiteral("colDate"))->index();
    const int reg = g->column(QStringLiteral("colReg"))->index();
    // value() still returns the text "01.02.2020" for this cell, while the display role returns
    // the QDate read from it.
    QCOMPARE(g->model()->index(0, date).data(), QVariant(d));
    QCOMPARE(g->model()->index(0, reg).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    QCOMPARE(g->model()->index(1, reg).data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    // The stored value is the text "-1": a value other than zero counts as checked, even as text.
    QCOMPARE(g->model()->index(2, reg).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    // A check column has no display value, so no 1 or 0 is drawn beside the box.
    QVERIFY(!g->model()->index(0, reg).data().isValid());
    QCOMPARE(g->model()->headerData(date, Qt::Horizontal), QVariant(QStringLiteral("Дата ")));
}

void TestGrid::loadsFromAQueryInOnePass()
{
    // Declared before the database so that it is destroyed after it: the database file is closed
    // before its directory is removed. The other database tests keep the same order.
    QTemporaryDir dir;
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("t.db")), QStringLiteral("k"), SqliteDb::Mode::Create);
    db->exec(QStringLiteral("CREATE TABLE DOC_V ([Код] INTEGER PRIMARY KEY, NAME TEXT, SUMM NUMERIC)"));
    // One transaction around the inserts; otherwise SQLite would commit each of the 500 rows
    // separately.
    SqlTransaction t(*db);
    for (int i = 1; i <= 500; ++i)
        db->exec(QStringLiteral("INSERT INTO DOC_V (NAME, SUMM) VALUES (?, ?)"),
                 {QStringLiteral("Документ %1").arg(i), i * 1.5});
    t.commit();

    auto g = makeGrid();
    // The filter is set before the load, so rows have to be tested as they come in. The pattern
    // starts with % because the digit stands at the end of the name.
    g->setFilterText(g->column(QStringLiteral("colName")), QStringLiteral("%5"));
    // The query returns no DATADOC or CHECK_REG although the grid has columns for them; a column
    // whose field is missing must not stop the load.
    SqlQuery q = db->query(QStringLiteral("SELECT * FROM DOC_V"));
    g->load(q);
    QCOMPARE(g->totalRowCount(), 500);
    int withFive = 0;
    // Of 0 to 499, 5 * 9 * 9 = 405 numbers have no digit 5, which leaves 95 with one; 500 makes it
    // 96. The word before the number holds no digits, so this count is also the number of matching
    // names.
    for (int i = 1; i <= 500; ++i)
        withFive += QString::number(i).contains(QLatin1Char('5')) ? 1 : 0;
    QCOMPARE(g->rowCount(), withFive);
    QCOMPARE(g->value(0, QStringLiteral("NAME")), QVariant(QStringLiteral("Документ 5")));
    QCOMPARE(g->currentRow(), 0);

    // The same rows given as a held result.
    g->clearFilter();
    // Goes through a result already read into memory instead of an open query. The filter had to
    // be cleared first, since "%5" would hide all three rows. Row 3 has the sum 3 * 1.5 = 4.5.
    g->setRows(db->select(QStringLiteral("SELECT * FROM DOC_V WHERE [Код] <= 3")));
    QCOMPARE(shownKeys(*g), keys({1, 2, 3}));
    QCOMPARE(g->value(2, QStringLiteral("SUMM")), QVariant(4.5));
}

namespace {

// A database whose table DOC_V holds `count` rows named "<tag> <n>" per tag: more than a load's first batch.
std::unique_ptr<SqliteDb> manyRows(const QTemporaryDir& dir, const QStringList& tags, int count)
{
    // Keys run on across the tags while SUMM restarts at 1 for each. With tags a and b and a count
    // of 6000, a has keys 1 to 6000 and b has 6001 to 12000, so keys alone tell the two apart.
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("t.db")), QStringLiteral("k"), SqliteDb::Mode::Create);
    db->exec(QStringLiteral("CREATE TABLE DOC_V ([Код] INTEGER PRIMARY KEY, NAME TEXT, SUMM NUMERIC, TAG TEXT)"));
    SqlTransaction t(*db);
    for (const QString& tag : tags)
        for (int i = 1; i <= count; ++i)
            db->exec(QStringLiteral("INSERT INTO DOC_V (NAME, SUMM, TAG) VALUES (?, ?, ?)"),
                     {QStringLiteral("%1 %2").arg(tag).arg(i), i, tag});
    t.commit();
    return db;
}

void waitForLoad(const Grid& g)
{
    // The macro runs the event loop while it waits, and the background load needs that loop to go
    // on. A plain sleep would leave the load where it is.
    QTRY_VERIFY_WITH_TIMEOUT(!g.isLoading(), 20000);
}

}  // namespace

// A load stopped by another one (a folder clicked during a load) leaves exactly the second one's rows, once each,
// however far the first one got; the rows the first load showed go away.
void TestGrid::backgroundLoadStoppedByANewOneShowsOnlyTheNewRows()
{
    QTemporaryDir dir;
    auto db = manyRows(dir, {QStringLiteral("a"), QStringLiteral("b")}, 6000);
    const QString sql = QStringLiteral("SELECT * FROM DOC_V WHERE TAG = ?");
    // The turns stop the first load at different stages: 0 before the event loop has run at all, 1
    // and 5 after some of its steps.
    for (int stopAfterTurns : {0, 1, 5}) {
        auto g = makeGrid();
        QSignalSpy finished(g.get(), &Grid::loadFinished);
        g->startLoad(db->query(sql, {QStringLiteral("a")}));
        QVERIFY(g->isLoading());
        QVERIFY(g->rowCount() > 0);  // the first screen is in at once
        // Only the first batch may be in. If startLoad read all 6000 rows before returning, there
        // would be no running load left to stop.
        QVERIFY(g->rowCount() < 6000);
        for (int i = 0; i < stopAfterTurns; ++i)
            QApplication::processEvents();
        // On a fast machine the first load may have ended within those turns; a stopped one never says finished.
        const bool firstStopped = g->isLoading();
        // The new load starts without clearing the grid or stopping the old one first; startLoad
        // has to do both.
        g->startLoad(db->query(sql, {QStringLiteral("b")}));
        waitForLoad(*g);
        // The spy saw both loads. A stopped first load sends nothing, so one signal is expected; a
        // first load that ended in time makes it two.
        QCOMPARE(finished.count(), firstStopped ? 1 : 2);
        QCOMPARE(g->rowCount(), 6000);
        // Collects distinct keys: 6000 rows with 6000 different keys means no row was added twice,
        // which the row count alone would not show.
        QSet<qlonglong> seen;
        for (int r = 0; r < g->rowCount(); ++r) {
            QCOMPARE(g->value(r, QStringLiteral("TAG")).toString(), QStringLiteral("b"));
            seen.insert(g->key(r).toLongLong());
        }
        QCOMPARE(seen.size(), 6000);
        // clearRows during a load stops it as well.
        g->startLoad(db->query(sql, {QStringLiteral("a")}));
        g->clearRows();
        QVERIFY(!g->isLoading());
        // Gives a step of the stopped load that is still queued its chance to run; it must not
        // bring rows back into the cleared grid.
        QCoreApplication::processEvents();
        QCOMPARE(g->totalRowCount(), 0);
    }
}

// When a background load ends, the filter row (set before or typed during the load), the sort, the groups, the
// footer and the focus of a kept key agree with every row of the result.
void TestGrid::backgroundLoadEndsWithFooterAndFilterRowAgreeing()
{
    QTemporaryDir dir;
    auto db = manyRows(dir, {QStringLiteral("a")}, 9000);
    // Of 0 to 8999, 8 * 9 * 9 * 9 = 5832 numbers have no digit 7, which leaves 3168; 9000 has none
    // either. The filter, the footer and the group are all held to this count.
    int withSeven = 0;
    for (int i = 1; i <= 9000; ++i)
        withSeven += QString::number(i).contains(QLatin1Char('7')) ? 1 : 0;
    GridColumn* name = nullptr;
    GridColumn* number = nullptr;
    for (bool typedDuringLoad : {false, true}) {
        auto g = makeGrid();
        name = g->column(QStringLiteral("colName"));
        number = g->column(QStringLiteral("colNo"));
        number->setSummary(GridColumn::Summary::Count);
        // The rows come from the table with rising SUMM, so under a descending sort each later
        // batch belongs above the rows already shown. Simply appending batches would fail the
        // order check below.
        g->sortBy(g->column(QStringLiteral("colSumm")), Qt::DescendingOrder);
        // Grouped rows regroup as rows come in.
        g->setGroupColumn(g->addColumn(QStringLiteral("colTag"), QStringLiteral("TAG"), QStringLiteral("Метка")));
        if (!typedDuringLoad)
            g->setFilterText(name, QStringLiteral("%7"));
        g->startLoad(db->query(QStringLiteral("SELECT * FROM DOC_V")));
        // The result is not checked here, because the key is not loaded yet. The grid has to
        // remember it and focus the row once it arrives. 8571 contains a 7, so the filter keeps
        // that row.
        g->setCurrentKey(qlonglong(8571));  // not among the first rows read
        // In this case the filter has to hide rows that are already in as well as test those still
        // to come.
        if (typedDuringLoad) {
            QVERIFY(g->isLoading());
            g->setFilterText(name, QStringLiteral("%7"));
        }
        waitForLoad(*g);
        QCOMPARE(g->totalRowCount(), 9000);
        QCOMPARE(g->rowCount(), withSeven);
        QCOMPARE(g->footerText(number), QString::number(withSeven));
        // 9000, 8999 and 8998 contain no 7, so 8997 is the largest sum that passes the filter.
        QCOMPARE(g->value(0, QStringLiteral("SUMM")).toInt(), 8997);
        for (int r = 1; r < g->rowCount(); ++r)
            QVERIFY(g->value(r - 1, QStringLiteral("SUMM")).toInt() > g->value(r, QStringLiteral("SUMM")).toInt());
        QCOMPARE(g->currentKey().toLongLong(), qlonglong(8571));
        // The rows carry a single tag, so several batches must end up in one group and not in a
        // group per batch.
        QCOMPARE(g->groupCount(), 1);
        QCOMPARE(g->groupRowCount(0), withSeven);
    }
}

// The rows read straight from the engine hold what the query's values hold, through reloads of the same grid
// and a row longer than the blocks rows are kept in.
void TestGrid::loadKeepsEveryKindOfValue()
{
    QTemporaryDir dir;
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("t.db")), QStringLiteral("k"), SqliteDb::Mode::Create);
    // The declared types DATETEXT and DATETIMETEXT matter: the values are bound as dates and the
    // grid must read back the same types as the query does.
    db->exec(QStringLiteral("CREATE TABLE T ([Код] INTEGER PRIMARY KEY, NAME TEXT, D DATETEXT, M DATETIMETEXT, "
                            "B BLOB, N NUMERIC, R REAL)"));
    const QString huge(700000, QChar(0x0416));  // 1.4 MB of UTF-16
    // Covers edge values: a character outside the 16-bit range, a leap day, a local time that some
    // zones skip when clocks go forward, a blob with a zero byte, an empty blob, texts that are
    // not dates of the declared form, a row of nulls, and dates before 1970.
    const QList<QVariantList> rows = {
        {QStringLiteral("Договор 😀"), QDate(2024, 2, 29), QDateTime(QDate(2024, 3, 31), QTime(2, 30, 0)),
         QByteArray("\x00\x01\xff", 3), qint64(1) << 62, -0.125},
        {QString(""), QStringLiteral("not a day"), QStringLiteral("2024-01-02"), QByteArray(), -7, 1e300},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {huge, QDate(1900, 1, 1), QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59)), QByteArray(5, 'x'), 0, 0.0},
    };
    for (const QVariantList& r : rows)
        db->exec(QStringLiteral("INSERT INTO T (NAME, D, M, B, N, R) VALUES (?, ?, ?, ?, ?, ?)"), r);
    // The reference is what select() returns, not the literals above, so the grid is compared with
    // the query's own reading of each column.
    const SqlRows expected = db->select(QStringLiteral("SELECT * FROM T ORDER BY [Код]"));

    auto g = makeGrid();
    // Compares the first count rows of the reference. That works because each query orders by key
    // and the shorter one keeps just the first two rows.
    auto check = [&](int count) {
        QCOMPARE(g->totalRowCount(), count);
        for (int r = 0; r < count; ++r)
            for (int c = 0; c < expected.columns.size(); ++c) {
                const QVariant want = expected.value(r, c);
                const QVariant got = g->value(r, expected.columns.at(c));
                // The type is compared too, since QVariant finds numbers of different types equal:
                // an integer 0 and a double 0.0 would pass on value alone.
                QVERIFY2(got == want && got.typeId() == want.typeId(),
                         qPrintable(QStringLiteral("row %1, %2").arg(r).arg(expected.columns.at(c))));
            }
    };
    // The same grid loads four rows, then two, then four again, so leftovers of a longer load or a
    // buffer kept too short would show.
    for (const char* where : {"", " WHERE [Код] <= 2", ""}) {
        SqlQuery q = db->query(QStringLiteral("SELECT * FROM T") + QString::fromUtf8(where) +
                               QStringLiteral(" ORDER BY [Код]"));
        g->load(q);
        check(*where ? 2 : 4);
    }
    // A statement that fails part way: the error reaches the caller and the grid is left empty.
    db->exec(QStringLiteral("CREATE TABLE MANY ([Код] INTEGER PRIMARY KEY)"));
    // The recursive query counts from 1 to 5000 inside SQLite, so the table is filled by one
    // statement.
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                            "INSERT INTO MANY SELECT i FROM n"));
    {
        // LIKE accepts a single escape character, so 'xy' raises an error when it is evaluated.
        // CASE evaluates it only at key 4000, so 3999 good rows come first and the failure hits a
        // load already under way.
        SqlQuery bad = db->query(QStringLiteral("SELECT [Код], CASE WHEN [Код] = 4000 THEN like('a', 'b', 'xy') END "
                                                "FROM MANY ORDER BY [Код]"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, g->load(bad));
        // The rows read before the error must not remain as a partial result.
        QCOMPARE(g->totalRowCount(), 0);
    }
    // After the failed load the same grid must still take a full one.
    SqlQuery again = db->query(QStringLiteral("SELECT * FROM T ORDER BY [Код]"));
    g->load(again);
    check(4);

    // A changed value leaves the row's other values and the other rows as they were.
    g->model()->setValue(0, QStringLiteral("NAME"), QStringLiteral("Новое"));
    QCOMPARE(g->value(0, QStringLiteral("NAME")), QVariant(QStringLiteral("Новое")));
    // Column 3 of the reference is M, after the key, NAME and D. It lies behind the changed NAME,
    // so it would go wrong if a name of another length shifted the values after it.
    QCOMPARE(g->value(0, QStringLiteral("M")), expected.value(0, 3));
    QCOMPARE(g->value(3, QStringLiteral("NAME")), QVariant(huge));
}

// The expected lists hold keys of the eight rows that filterRow fills, in loaded order. Changing
// those rows means checking each case here again.
void TestGrid::filterRow_data()
{
    // The column names and types must match the QFETCH lines in filterRow exactly, because Qt Test
    // looks them up by name at run time.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariantList>("expected");
    // 1 "Иванов Пётр", 2 "ИВАНОВА", 3 "петров", 4 "Smith", 5 "smithson", 6 "Договор №5 100%", 7 "", 8 null
    QTest::newRow("empty pattern shows all") << "colName" << "" << keys({1, 2, 3, 4, 5, 6, 7, 8});
    // The first word of row 1 and the start of "ИВАНОВА" both begin with the pattern once case is
    // folded.
    QTest::newRow("text begins with it, Cyrillic case ignored") << "colName" << "иванов" << keys({1, 2});
    QTest::newRow("upper-case pattern") << "colName" << "ПЕТР" << keys({3});
    QTest::newRow("without % only the beginning") << "colName" << "ова" << QVariantList();
    QTest::newRow("ё is a letter of its own") << "colName" << "%пётр" << keys({1});
    // Row 6 is found as well, because "Договор" contains "ов".
    QTest::newRow("leading % finds by part") << "colName" << "%ОВ" << keys({1, 2, 3, 6});
    QTest::newRow("Latin case ignored") << "colName" << "SMITH" << keys({4, 5});
    // The text must begin with "д" and have a 5 somewhere after it; row 6 has both.
    QTest::newRow("% in the middle") << "colName" << "д%5" << keys({6});
    // Row 6 contains both parts, but its 5 comes after the word, so the order rules it out.
    QTest::newRow("parts in order only") << "colName" << "%5%договор" << QVariantList();
    // A lone % also lets the empty name and the null name through.
    QTest::newRow("% only") << "colName" << "%" << keys({1, 2, 3, 4, 5, 6, 7, 8});
    QTest::newRow("no match") << "colName" << "Сидоров" << QVariantList();
    // Row 1 stores the date as text and row 2 as a QDate. Both are painted "01.02.2020", and the
    // painted text is what counts.
    QTest::newRow("date column by its text") << "colDate" << "01.02" << keys({1, 2});
    QTest::newRow("date column by part") << "colDate" << "%2021" << keys({3});
    // The texts 10 and 100 begin with 1, while 2.5 does not; the comparison is by text and not by
    // amount.
    QTest::newRow("number column by its text") << "colSumm" << "1" << keys({1, 4});
    // The cell paints a box, but for the filter a set box reads as "Да".
    QTest::newRow("check column by Да") << "colReg" << "да" << keys({2});
    QTest::newRow("row numbers are not filtered") << "colNo" << "5" << keys({1, 2, 3, 4, 5, 6, 7, 8});
}

void TestGrid::filterRow()
{
    QFETCH(QString, column);
    QFETCH(QString, pattern);
    QFETCH(QVariantList, expected);
    auto g = makeGrid();
    g->setRows(kFields, {row(1, QStringLiteral("Иванов Пётр"), 10, QStringLiteral("01.02.2020")),
                         row(2, QStringLiteral("ИВАНОВА"), 2.5, QDate(2020, 2, 1), qlonglong(1)),
                         row(3, QStringLiteral("петров"), {}, QDate(2021, 1, 1)),
                         row(4, QStringLiteral("Smith"), 100),
                         row(5, QStringLiteral("smithson")),
                         row(6, QStringLiteral("Договор №5 100%")),
                         row(7, QStringLiteral("")),
                         row(8, QVariant())});
    // Created after setRows, so it counts only signals of the filter call.
    QSignalSpy changed(g.get(), &Grid::filterChanged);
    g->setFilterText(g->column(column), pattern);
    QCOMPARE(shownKeys(*g), expected);
    // One signal is expected in every case, even for an empty pattern on a grid without a filter
    // and for the row-number column, where no row changes.
    QCOMPARE(changed.count(), 1);
}

void TestGrid::filterRowCombinesColumnsAndSurvivesReload()
{
    auto g = makeGrid();
    const QList<QVariantList> rows = {row(1, QStringLiteral("Акт"), 5), row(2, QStringLiteral("акт сверки"), 15),
                                      row(3, QStringLiteral("Счёт"), 5)};
    g->setRows(kFields, rows);
    // Typing in the filter row applies at once.
    QLineEdit* name = g->filterEditor(g->column(QStringLiteral("colName")));
    QVERIFY(name);
    type(name, QStringLiteral("АКТ"));
    QCOMPARE(shownKeys(*g), keys({1, 2}));
    QCOMPARE(g->filterText(g->column(QStringLiteral("colName"))), QStringLiteral("АКТ"));
    // Conditions on several columns must all hold. Row 2 passes the name but its sum reads "15",
    // which does not begin with 5, so only row 1 is left.
    g->setFilterText(g->column(QStringLiteral("colSumm")), QStringLiteral("5"));
    QCOMPARE(shownKeys(*g), keys({1}));
    // New rows go through the same filter; the total counts every row.
    g->setRows(kFields, rows + QList<QVariantList>{row(4, QStringLiteral("акт приёмки"), 50)});
    // Row 4 is new: its name begins with "акт" and its sum reads "50", so it passes both
    // conditions that are still set.
    QCOMPARE(shownKeys(*g), keys({1, 4}));
    QCOMPARE(g->totalRowCount(), 4);
    g->clearFilter();
    QCOMPARE(g->rowCount(), 4);
    // Clearing the filter must empty the editor too, or the header would show a condition that no
    // longer applies.
    QCOMPARE(name->text(), QString());
}

void TestGrid::filterRowFoldsLettersAsTheDatabase()
{
    // Every Latin and Cyrillic letter (Ё and ё among them) against every other: the filter row matches a letter
    // exactly where the database's LIKE and the program's RU_NOCASE find it equal.
    QStringList letters;
    // In Latin, a small letter lies 32 code points after its capital.
    for (char16_t c = 'A'; c <= 'Z'; ++c)
        letters << QString(QChar(c)) << QString(QChar(c + 32));
    // This range holds the Cyrillic block and its supplement. isLetter leaves out the signs and
    // combining marks that lie between the letters.
    for (char16_t c = 0x400; c < 0x530; ++c)
        if (QChar(c).isLetter())
            letters << QString(QChar(c));
    QVERIFY(letters.contains(QStringLiteral("Ё")) && letters.contains(QStringLiteral("ё")));

    QTemporaryDir dir;
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("t.db")), QStringLiteral("k"), SqliteDb::Mode::Create);
    // The collation is declared on the column, so a plain = in the query compares by it, while
    // LIKE uses the database's LIKE.
    db->execScript(QStringLiteral("CREATE TABLE L (c TEXT COLLATE RU_NOCASE)"));
    {
        SqlTransaction tx(*db);
        for (const QString& l : letters)
            db->exec(QStringLiteral("INSERT INTO L VALUES (?)"), {l});
        tx.commit();
    }
    // Both sets hold the pattern letter followed by the text letter. The order matters, since the
    // grid's results are looked up below in the same form.
    QSet<QString> like;
    QSet<QString> equal;
    for (const QVariantList& row :
         db->select(QStringLiteral("SELECT a.c, b.c, b.c LIKE a.c, b.c = a.c FROM L a, L b")).rows) {
        const QString pair = row.at(0).toString() + row.at(1).toString();
        if (row.at(2).toInt())
            like << pair;
        if (row.at(3).toInt())
            equal << pair;
    }
    // Settles first that the two database comparisons agree, so that the grid can then be checked
    // against just one of them.
    QCOMPARE(like, equal);
    int matched = 0;
    for (const QString& a : letters) {
        const GridPattern pattern(a);
        for (const QString& b : letters) {
            // The text has to be folded before it is passed in. The pattern is given as typed and
            // is built once for each letter, outside the inner loop.
            const bool grid = pattern.matches(foldCase(b));
            if (grid != like.contains(a + b))
                QFAIL(qPrintable(QStringLiteral("%1 against %2: grid %3").arg(a, b).arg(grid)));
            matched += grid;
        }
    }
    QVERIFY(like.contains(QStringLiteral("Ёё")) && like.contains(QStringLiteral("яЯ")) && !like.contains(QStringLiteral("ЕЁ")));
    // Each letter matching itself accounts for letters.size() matches. More than that means that
    // letters differing only in case matched too, so the comparison did not pass on empty sets.
    QVERIFY(matched > letters.size());
}

void TestGrid::sortsByValueWithCaseIgnored()
{
    auto g = makeGrid();
    g->setRows(kFields, {row(1, QStringLiteral("в"), 10, QStringLiteral("02.01.2020")),
                         row(2, QStringLiteral("Б"), 9, QStringLiteral("01.02.2020")),
                         row(3, QVariant(), {}, QVariant()),
                         row(4, QStringLiteral("а"), 100, QStringLiteral("31.12.2019")),
                         row(5, QStringLiteral("б"), 9, QStringLiteral("не дата"))});
    g->sortBy(g->column(QStringLiteral("colName")));
    QCOMPARE(shownKeys(*g), keys({3, 4, 2, 5, 1}));  // null first; Б and б keep their loaded order
    g->sortBy(g->column(QStringLiteral("colName")), Qt::DescendingOrder);
    // Rows 2 and 5 are equal and keep their loaded order here as well. Reversing the ascending
    // list would give 5 before 2 and fail.
    QCOMPARE(shownKeys(*g), keys({1, 2, 5, 4, 3}));
    g->sortBy(g->column(QStringLiteral("colSumm")));
    QCOMPARE(shownKeys(*g), keys({3, 2, 5, 1, 4}));  // 9 < 10 < 100 as numbers
    g->sortBy(g->column(QStringLiteral("colDate")));
    // Row 1 is 2 January and row 2 is 1 February. Read month first, the two would change places;
    // compared as text, "31.12.2019" would come last.
    QCOMPARE(shownKeys(*g), keys({3, 4, 1, 2, 5}));  // texts read as dates, day first; a non-date after them
    QCOMPARE(g->sortColumn(), g->column(QStringLiteral("colDate")));
    g->clearSort();
    QCOMPARE(shownKeys(*g), keys({1, 2, 3, 4, 5}));
    QCOMPARE(g->sortColumn(), nullptr);
}

void TestGrid::headerClickSortsAndRowNumbersStayInOrder()
{
    auto g = makeGrid();
    g->resize(700, 300);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    g->setRows(kFields, {row(1, QStringLiteral("в")), row(2, QStringLiteral("а")), row(3, QStringLiteral("б"))});
    QHeaderView* header = g->view()->horizontalHeader();
    // The click goes to the header's viewport, 10 pixels in from the left edge of the section,
    // which keeps it off the border where a press would start a resize, and 6 pixels down, near
    // the top.
    auto click = [&](const QString& column) {
        const int logical = g->column(column)->index();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(logical) + 10, 6));
    };
    click(QStringLiteral("colName"));
    QCOMPARE(shownKeys(*g), keys({2, 3, 1}));
    // Key 2 is now in the first row, but the row number follows the position and stays 1.
    QCOMPARE(shown(*g, 0, QStringLiteral("colNo")), QStringLiteral("1"));
    click(QStringLiteral("colName"));
    QCOMPARE(shownKeys(*g), keys({1, 3, 2}));
    QCOMPARE(g->sortOrder(), Qt::DescendingOrder);
    click(QStringLiteral("colNo"));  // the row-number column does not sort
    QCOMPARE(shownKeys(*g), keys({1, 3, 2}));
    // The arrow has to stay on the column that is really sorted, although another section was
    // clicked last.
    QCOMPARE(header->sortIndicatorSection(), g->column(QStringLiteral("colName"))->index());
}

void TestGrid::keepsFocusedRowByKeyAcrossReload()
{
    auto g = makeGrid();
    QList<QVariantList> rows;
    for (int k = 1; k <= 10; ++k)
        rows.append(row(k, QStringLiteral("Документ %1").arg(k)));
    g->setRows(kFields, rows);
    // A fill with no earlier focus puts it on the first row.
    QCOMPARE(g->currentRow(), 0);
    QVERIFY(g->setCurrentKey(7));
    QCOMPARE(g->currentKey(), QVariant(qlonglong(7)));
    QSignalSpy focus(g.get(), &Grid::focusedRowChanged);

    // Reload in another order: the first row is focused, and the kept key is found again.
    const QVariant kept = g->currentKey();
    // The keys now run from 10 down to 1, so key 7 is at row 3.
    std::reverse(rows.begin(), rows.end());
    g->setRows(kFields, rows);
    // A reload does not bring back the old key by itself: the caller keeps it and calls
    // setCurrentKey after setRows.
    QCOMPARE(g->currentRow(), 0);
    QVERIFY(g->setCurrentKey(kept));
    QCOMPARE(g->currentKey(), QVariant(qlonglong(7)));
    QCOMPARE(g->currentRow(), 3);
    QVERIFY(!focus.isEmpty());
    QCOMPARE(focus.last().at(0).toInt(), 3);
    QVERIFY(g->setCurrentKey(QStringLiteral("7")));  // a key given as text finds the number

    // A key that is gone leaves the focus alone.
    QVERIFY(!g->setCurrentKey(42));
    QCOMPARE(g->currentKey(), QVariant(qlonglong(7)));

    // A new filter or sort keeps the focused row and the selection while they are shown.
    g->selectRows({2, 3, 5});
    // In the reversed order, rows 2, 3 and 5 hold keys 8, 7 and 5. Sorting moves these rows, so
    // the selection has to follow keys and not positions; selectedKeys() then lists them in the
    // new order.
    g->sortBy(g->column(QStringLiteral("colName")));
    QCOMPARE(g->currentKey(), QVariant(qlonglong(7)));
    QCOMPARE(g->selectedKeys(), keys({5, 7, 8}));  // "Документ 1", "Документ 10", "Документ 2", ...
    g->setFilterText(g->column(QStringLiteral("colName")), QStringLiteral("%7"));
    QCOMPARE(g->currentKey(), QVariant(qlonglong(7)));
    // Keys 5 and 8 are filtered out and leave the selection with their rows.
    QCOMPARE(g->selectedKeys(), keys({7}));
    g->setFilterText(g->column(QStringLiteral("colName")), QStringLiteral("%1"));
    // "%1" shows keys 1 and 10, and key 1 sorts first.
    QCOMPARE(g->currentRow(), 0);  // the focused row is filtered out: the first row takes the focus
    QCOMPARE(g->currentKey(), QVariant(qlonglong(1)));
}

void TestGrid::runTimeColumnsFoundByObjectName()
{
    QWidget window;
    // The grid sits one level below the window, so findChild has to search through the panel. The
    // window owns the panel and the panel owns the grid, so neither is deleted here.
    auto* panel = new QWidget(&window);
    auto* g = new Grid(panel);
    g->setKeyField(QStringLiteral("Код"));
    g->addColumn(QStringLiteral("cxGrid7DBTableView1Column3"), QStringLiteral("NOMER_DOC"), QStringLiteral("№"));
    const QStringList fields = {QStringLiteral("Код"), QStringLiteral("NOMER_DOC"), QStringLiteral("val_5"),
                                QStringLiteral("val_6")};
    // The rows carry val_5 and val_6 before any column shows them, so columns added later can bind
    // to loaded data without another load.
    g->setRows(fields, {{qlonglong(1), QStringLiteral("А-1"), QStringLiteral("Москва"), 12.5}});

    // A parameter column added at run time binds to the loaded field; the window finds it by name.
    GridColumn* p5 = g->addColumn(QStringLiteral("ColumsMainTab5"), QStringLiteral("val_5"), QStringLiteral("Город"),
                                  GridColumn::Kind::Text, 80);
    // Works because a column is a QObject below the window whose object name is the first argument
    // of addColumn.
    QCOMPARE(window.findChild<GridColumn*>(QStringLiteral("ColumsMainTab5")), p5);
    QCOMPARE(g->column(QStringLiteral("ColumsMainTab5")), p5);
    QCOMPARE(g->model()->index(0, p5->index()).data(), QVariant(QStringLiteral("Москва")));
    GridColumn* p6 = g->addColumn(QStringLiteral("ColumsMainTab6"), QStringLiteral("val_6"), QStringLiteral("Сумма"),
                                  GridColumn::Kind::Number);
    p6->setDecimals(2);
    QCOMPARE(shown(*g, 0, QStringLiteral("ColumsMainTab6")), QStringLiteral("12,50"));

    // Rebinding and re-captioning an existing column, then destroying one.
    p5->setField(QStringLiteral("NOMER_DOC"));
    p5->setCaption(QStringLiteral("Номер"));
    QCOMPARE(g->model()->index(0, p5->index()).data(), QVariant(QStringLiteral("А-1")));
    QCOMPARE(g->model()->headerData(p5->index(), Qt::Horizontal), QVariant(QStringLiteral("Номер")));
    // The only row shows "А-1" in this column, so "Б" hides it. That makes visible below whether
    // the column's filter ends with the column.
    g->setFilterText(p5, QStringLiteral("Б"));
    QCOMPARE(g->rowCount(), 0);
    // A column may be deleted directly. The grid has to drop its filter, its header editor and its
    // model column, and move the later columns up.
    delete p5;  // its filter goes with it
    QCOMPARE(g->rowCount(), 1);
    QVERIFY(!window.findChild<GridColumn*>(QStringLiteral("ColumsMainTab5")));
    QCOMPARE(g->model()->columnCount(), 2);
    QCOMPARE(g->columns(), (QList<GridColumn*>{g->column(QStringLiteral("cxGrid7DBTableView1Column3")), p6}));
    // The index was 2 before the deletion. Indexes kept from before a column is removed are no
    // longer valid.
    QCOMPARE(p6->index(), 1);
    QCOMPARE(g->view()->horizontalHeader()->findChildren<QLineEdit*>().size(), 2);
    // After the shift the column must still read val_6, not the field of the column that left.
    QCOMPARE(shown(*g, 0, QStringLiteral("ColumsMainTab6")), QStringLiteral("12,50"));

    // Hidden columns and those kept out of the chooser.
    GridColumn* key = g->addColumn(QStringLiteral("colKey"), QStringLiteral("Код"), QString());
    key->setVisible(false);
    key->setInChooser(false);
    // Made without a parent, so the unique_ptr owns the menu.
    std::unique_ptr<QMenu> chooser(g->createColumnChooser(nullptr));
    QStringList entries;
    for (QAction* a : chooser->actions())
        entries << a->text();
    // The key column is hidden too, but it is missing here because it was kept out of the chooser;
    // a column that is merely hidden can still be listed.
    QCOMPARE(entries, (QStringList{QStringLiteral("№"), QStringLiteral("Сумма")}));
    chooser->actions().at(1)->trigger();  // hides "Сумма"
    QVERIFY(!p6->isVisible());
    QVERIFY(g->view()->horizontalHeader()->isSectionHidden(p6->index()));
    // Only the first column remains: "Сумма" was just hidden and the key column was hidden before.
    QCOMPARE(g->visibleColumnOrder(), (QList<int>{0}));
}

void TestGrid::layoutStreamRoundTrip()
{
    // Grid a writes the layout, b restores it over a different set of columns, and c restores it
    // while creating the column it lacks.
    auto a = makeGrid();
    a->moveColumn(a->column(QStringLiteral("colDate")), 1);  // No, Date, Name, Summ, Reg
    a->column(QStringLiteral("colName"))->setWidth(240);
    a->column(QStringLiteral("colSumm"))->setVisible(false);
    a->addColumn(QStringLiteral("ColumsMainTab9"), QStringLiteral("val_9"), QStringLiteral("Параметр"),
                 GridColumn::Kind::Number, 80);
    a->sortBy(a->column(QStringLiteral("colName")), Qt::DescendingOrder);
    const QByteArray layout = a->saveLayout();

    // A grid without the parameter column and with a column of its own.
    auto b = makeGrid();
    GridColumn* extra = b->addColumn(QStringLiteral("colExtra"), QStringLiteral("EXTRA"), QStringLiteral("Новая"));
    b->moveColumn(extra, 2);  // No, Name, Extra, Summ, Date, Reg
    QVERIFY(b->restoreLayout(layout));
    QStringList names;
    for (GridColumn* c : b->columns())
        names << c->objectName();
    // columns() lists the columns as they stand on screen. The layout does not know colExtra, so
    // that one keeps position 2 and the others take the saved order around it.
    QCOMPARE(names, (QStringList{QStringLiteral("colNo"), QStringLiteral("colDate"), QStringLiteral("colExtra"),
                                 QStringLiteral("colName"), QStringLiteral("colSumm"), QStringLiteral("colReg")}));
    QCOMPARE(b->column(QStringLiteral("colName"))->width(), 240);
    QCOMPARE(b->view()->horizontalHeader()->sectionSize(b->column(QStringLiteral("colName"))->index()), 240);
    QVERIFY(!b->column(QStringLiteral("colSumm"))->isVisible());
    QVERIFY(extra->isVisible());
    // A saved column that the grid lacks is skipped unless the caller asks for it to be created.
    QVERIFY(!b->column(QStringLiteral("ColumsMainTab9")));
    QCOMPARE(b->sortColumn(), b->column(QStringLiteral("colName")));
    QCOMPARE(b->sortOrder(), Qt::DescendingOrder);

    // Creating the columns the layout names.
    auto c = makeGrid();
    QVERIFY(c->restoreLayout(layout, true));
    GridColumn* p = c->column(QStringLiteral("ColumsMainTab9"));
    QVERIFY(p);
    QCOMPARE(p->field(), QStringLiteral("val_9"));
    QCOMPARE(p->kind(), GridColumn::Kind::Number);
    QCOMPARE(p->visualIndex(), 5);
    // Equal bytes show that the restore loses nothing. They also require that saving the same
    // state always gives the same stream.
    QCOMPARE(c->saveLayout(), layout);

    // Damaged blobs change nothing.
    const QByteArray before = b->saveLayout();
    QVERIFY(!b->restoreLayout(QByteArray()));
    // Three bytes short, most of the stream is still readable, so the grid has to read to the end
    // before it applies anything.
    QVERIFY(!b->restoreLayout(layout.left(layout.size() - 3)));
    QVERIFY(!b->restoreLayout(QByteArray("garbage of some length")));
    QCOMPARE(b->saveLayout(), before);
}

namespace {
QByteArray fixture(const char* name)
{
    // The source directory comes from a macro set by the build. A file that cannot be opened gives
    // empty bytes, which the caller has to check for.
    QFile f(QStringLiteral(TESSARIN_SOURCE_DIR "/tests/fixtures/layouts/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

void TestGrid::streamsOfVersionOneStayReadable()
{
    // These are stored bytes, not the output of saveLayout, so a change to the format made on both
    // the writing and the reading side is still noticed.
    const QByteArray layout = fixture("grid_layout_v1.bin");
    const QByteArray filter = fixture("grid_filter_v1.bin");
    QVERIFY(!layout.isEmpty() && !filter.isEmpty());

    auto g = makeGrid();
    // This form takes a test on the name instead of a flag: only missing columns whose names begin
    // with "Colums" are created.
    QVERIFY(g->restoreLayout(
        layout, Grid::ColumnNameTest([](const QString& name) { return name.startsWith(QLatin1String("Colums")); })));
    QStringList names;
    for (GridColumn* c : g->columns())
        names << c->objectName();
    QCOMPARE(names, (QStringList{QStringLiteral("colNo"), QStringLiteral("colDate"), QStringLiteral("colName"),
                                 QStringLiteral("colSumm"), QStringLiteral("colReg"), QStringLiteral("ColumsMainTab9")}));
    QCOMPARE(g->column(QStringLiteral("colName"))->width(), 240);
    QVERIFY(!g->column(QStringLiteral("colSumm"))->isVisible());
    QCOMPARE(g->column(QStringLiteral("ColumsMainTab9"))->field(), QStringLiteral("val_9"));
    QCOMPARE(g->sortColumn(), g->column(QStringLiteral("colName")));
    QCOMPARE(g->sortOrder(), Qt::DescendingOrder);

    // The rows come after the layout and before the filter, so the restored filter has to apply to
    // rows already loaded.
    g->setRows(kFields, {row(1, QStringLiteral("Акт")), row(2, QStringLiteral("Счёт"))});
    QVERIFY(g->restoreFilter(filter));
    QCOMPARE(shownKeys(*g), keys({1}));
}

void TestGrid::unreadableStreamsChangeNothing()
{
    auto a = makeGrid();
    a->column(QStringLiteral("colName"))->setWidth(240);
    // A condition is set so that the filter stream has content that can be cut short.
    a->setFilterText(a->column(QStringLiteral("colName")), QStringLiteral("акт"));
    const QByteArray layout = a->saveLayout();
    const QByteArray filter = a->saveFilter();
    // The version follows the four bytes of the magic.
    const auto withVersion = [](QByteArray data, quint16 version) {
        data[4] = char(version >> 8);
        data[5] = char(version & 0xff);
        return data;
    };
    const auto withMagic = [](QByteArray data) {
        data[0] = 'X';
        return data;
    };
    QByteArray random(4096, Qt::Uninitialized);
    // A fixed formula instead of a random source: the bytes are the same on each run, so a failure
    // can be repeated.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    // Keeps the six bytes of magic and version, replaces the four bytes of the count with
    // 2147483647 and keeps the rest. The count must be refused before anything is reserved or
    // created from it.
    QByteArray huge = layout.left(6);
    huge += QByteArray::fromHex("7fffffff");  // a column count no grid has
    huge += layout.mid(10);

    const QList<QPair<const char*, QByteArray>> layouts = {
        {"empty", QByteArray()},          {"truncated", layout.left(layout.size() - 3)},
        {"header only", layout.left(10)}, {"newer version", withVersion(layout, 2)},
        {"version 0", withVersion(layout, 0)}, {"foreign", withMagic(layout)},
        {"random", random},               {"huge count", huge},
        {"a filter", filter},
    };
    auto b = makeGrid();
    b->setRows(kFields, {row(1, QStringLiteral("Акт")), row(2, QStringLiteral("Счёт"))});
    const QByteArray before = b->saveLayout();
    for (const auto& l : layouts) {
        // Creating columns is allowed here, so a stream applied before it was fully checked could
        // leave new columns behind; comparing the saved layouts would show them.
        QVERIFY2(!b->restoreLayout(l.second, true), l.first);
        QVERIFY2(b->saveLayout() == before, l.first);
    }
    const QList<QPair<const char*, QByteArray>> filters = {
        {"empty", QByteArray()},          {"truncated", filter.left(filter.size() - 1)},
        {"newer version", withVersion(filter, 2)}, {"foreign", withMagic(filter)},
        {"random", random},               {"a layout", layout},
    };
    for (const auto& f : filters) {
        QVERIFY2(!b->restoreFilter(f.second), f.first);
        // Both rows stay visible, so no condition from a refused stream was applied.
        QCOMPARE(b->rowCount(), 2);
    }
}

void TestGrid::filterStreamRoundTrip()
{
    auto a = makeGrid();
    a->addColumn(QStringLiteral("colOnlyHere"), QStringLiteral("X"), QStringLiteral("X"));
    a->setFilterText(a->column(QStringLiteral("colName")), QStringLiteral("%акт"));
    a->setFilterText(a->column(QStringLiteral("colOnlyHere")), QStringLiteral("1"));
    const QByteArray filter = a->saveFilter();
    // Comes from a grid without conditions: a valid stream that holds none, unlike the empty byte
    // array, which is refused below.
    const QByteArray none = makeGrid()->saveFilter();

    auto b = makeGrid();
    b->setRows(kFields, {row(1, QStringLiteral("Акт")), row(2, QStringLiteral("Счёт-акт")), row(3, QStringLiteral("Счёт"))});
    // The rows have no sums, so this condition hides them all. If the restore added to the filter
    // instead of replacing it, no row would come back.
    b->setFilterText(b->column(QStringLiteral("colSumm")), QStringLiteral("9"));
    QCOMPARE(b->rowCount(), 0);
    QVERIFY(b->restoreFilter(filter));  // replaces the whole filter; the unknown column is ignored
    QCOMPARE(shownKeys(*b), keys({1, 2}));
    QCOMPARE(b->filterText(b->column(QStringLiteral("colSumm"))), QString());
    // The header editor has to show the restored pattern just as if it had been typed.
    QCOMPARE(b->filterEditor(b->column(QStringLiteral("colName")))->text(), QStringLiteral("%акт"));

    QVERIFY(!b->restoreFilter(QByteArray()));
    QVERIFY(!b->restoreFilter(filter.left(filter.size() - 2)));
    QCOMPARE(shownKeys(*b), keys({1, 2}));
    QVERIFY(b->restoreFilter(none));  // a stream without conditions clears the filter
    QCOMPARE(b->rowCount(), 3);
}

void TestGrid::checkBoxToggledInPlace()
{
    auto g = makeGrid();
    GridColumn* mark = g->addColumn(QStringLiteral("colPrint"), QStringLiteral("CHECK_FOR_PRINT"),
                                    QStringLiteral("Печать"), GridColumn::Kind::Check, 60);
    mark->setEditable(true);
    g->moveColumn(mark, 1);
    // The sixth field is added at the end, and << appends the matching sixth value to the five
    // from row().
    g->setRows(kFields + QStringList{QStringLiteral("CHECK_FOR_PRINT")},
               {row(1, QStringLiteral("а"), {}, {}, qlonglong(1)) << qlonglong(0),
                row(2, QStringLiteral("б"), {}, {}, qlonglong(0)) << qlonglong(1)});
    g->resize(700, 300);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    QSignalSpy toggled(g.get(), &Grid::checkToggled);
    QTableView* view = g->view();
    // The column's index() does not change when the column is moved, and visualRect turns it into
    // the place on screen, so the click finds the moved column.
    auto clickCell = [&](int row, GridColumn* column) {
        const QRect r = view->visualRect(g->model()->index(row, column->index()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    };
    clickCell(0, mark);
    QCOMPARE(toggled.count(), 1);
    // The signal carries the row, the column and the new state.
    QCOMPARE(toggled.at(0).at(0).toInt(), 0);
    QCOMPARE(toggled.at(0).at(1).value<GridColumn*>(), mark);
    QCOMPARE(toggled.at(0).at(2).toBool(), true);
    // The new state is written back to the field as the number 1, so a reader of the row gets it
    // without handling the signal.
    QCOMPARE(g->value(0, QStringLiteral("CHECK_FOR_PRINT")).toLongLong(), 1);
    clickCell(1, mark);
    QCOMPARE(g->value(1, QStringLiteral("CHECK_FOR_PRINT")).toLongLong(), 0);
    QCOMPARE(toggled.at(1).at(2).toBool(), false);
    // A check column that is not editable stays as it is.
    clickCell(0, g->column(QStringLiteral("colReg")));
    // This flag was loaded as 1. The click neither changes it nor sends a signal.
    QCOMPARE(g->value(0, QStringLiteral("CHECK_REG")).toLongLong(), 1);
    QCOMPARE(toggled.count(), 2);
}

void TestGrid::dragCarriesSelectedKeys()
{
    auto g = makeGrid();
    g->setRows(kFields, {row(10, QStringLiteral("а")), row(20, QStringLiteral("б")), row(30, QStringLiteral("в"))});
    // The order on screen is now 30, 20, 10, so rows 0 and 2 are keys 30 and 10. The dragged keys
    // keep that order, not the loaded one.
    g->sortBy(g->column(QStringLiteral("colName")), Qt::DescendingOrder);
    g->selectRows({0, 2});
    QCOMPARE(g->selectedRows(), (QList<int>{0, 2}));
    // The caller owns the returned data.
    std::unique_ptr<QMimeData> mime(g->dragData());
    QVERIFY(mime->hasFormat(Grid::dragMimeType()));
    QCOMPARE(Grid::draggedKeys(mime.get()), keys({30, 10}));
    QCOMPARE(Grid::draggedFrom(mime.get()), QStringLiteral("cxGrid7DBTableView1"));
    QMimeData text;
    text.setText(QStringLiteral("10"));
    // A drag from elsewhere gives no keys, even if its text looks like one.
    QVERIFY(Grid::draggedKeys(&text).isEmpty());
    QVERIFY(g->model()->flags(g->model()->index(0, 1)) & Qt::ItemIsDragEnabled);
    QCOMPARE(g->view()->dragDropMode(), QAbstractItemView::DragOnly);
}

void TestGrid::emptyTextAndFooter()
{
    auto g = makeGrid();
    // The label lies on the viewport and is found by its object name.
    QLabel* empty = g->view()->viewport()->findChild<QLabel*>(QStringLiteral("emptyText"));
    QVERIFY(empty);
    QCOMPARE(empty->text(), QStringLiteral("<Нет данных для отображения>"));
    QVERIFY(g->emptyTextShown());
    g->column(QStringLiteral("colNo"))->setSummary(GridColumn::Summary::Count);
    GridColumn* summ = g->column(QStringLiteral("colSumm"));
    summ->setSummary(GridColumn::Summary::Sum);
    summ->setDecimals(2);
    // A count over no rows reads "0" and is not left blank.
    QCOMPARE(g->footerText(g->column(QStringLiteral("colNo"))), QStringLiteral("0"));

    g->setRows(kFields, {row(1, QStringLiteral("а"), 1000), row(2, QStringLiteral("б"), 0.5),
                         row(3, QStringLiteral("в"), QVariant())});
    QVERIFY(!g->emptyTextShown());
    QCOMPARE(g->footerText(g->column(QStringLiteral("colNo"))), QStringLiteral("3"));
    // The null sum of row 3 adds nothing: 1000 + 0.5 gives 1000.50, formatted with the column's
    // own two decimals.
    QCOMPARE(g->footerText(summ), QStringLiteral("1\u00A0000,50"));
    QCOMPARE(g->footerText(g->column(QStringLiteral("colName"))), QString());

    g->setFilterText(g->column(QStringLiteral("colName")), QStringLiteral("я"));
    // The empty text depends on the rows shown, not on the rows loaded: three are loaded, but the
    // filter hides them all.
    QVERIFY(g->emptyTextShown());
    QCOMPARE(g->footerText(g->column(QStringLiteral("colNo"))), QStringLiteral("0"));
    g->setFilterText(g->column(QStringLiteral("colName")), QStringLiteral("б"));
    QCOMPARE(g->footerText(summ), QStringLiteral("0,50"));
    g->clearRows();
    QVERIFY(g->emptyTextShown());
}

void TestGrid::rowStylerColoursRows()
{
    auto g = makeGrid();
    const QStringList fields = kFields + QStringList{QStringLiteral("READ_CHEK")};
    g->setRows(fields, {row(1, QStringLiteral("а")) << QStringLiteral("11,"),
                        row(2, QStringLiteral("б")) << QStringLiteral("3,1,")});
    int calls = 0;
    g->setRowStyler([&calls](const GridRow& r) {
        ++calls;
        GridRowStyle s;
        // The list is split before the search, since looking for the character alone would also
        // find a 1 in "11," and colour the first row.
        if (r.value(QStringLiteral("READ_CHEK")).toString().split(QLatin1Char(',')).contains(QStringLiteral("1"))) {
            s.background = QColor(255, 255, 0);
            s.bold = true;
        }
        return s;
    });
    const QModelIndex unread = g->model()->index(1, 2);
    QCOMPARE(unread.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));
    QVERIFY(unread.data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!g->model()->index(0, 2).data(Qt::BackgroundRole).isValid());
    // One call per row however many cells and roles ask.
    calls = 0;
    for (int c = 0; c < g->model()->columnCount(); ++c) {
        g->model()->index(1, c).data(Qt::BackgroundRole);
        g->model()->index(1, c).data(Qt::FontRole);
    }
    // Five columns with two roles each make ten requests but one call. Row 1 was asked for before
    // the counter was reset and row 0 after that, so a store that kept the style of each row would
    // give 0 and fail.
    QCOMPARE(calls, 1);
    g->setValue(0, QStringLiteral("READ_CHEK"), QStringLiteral("1,"));
    // Changing a value must drop a remembered style: row 0 was asked for earlier, when it had no
    // colour.
    QCOMPARE(g->model()->index(0, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));
}

void TestGrid::fitsHeightsOfRowsOnScreenOnly()
{
    auto g = makeGrid();
    g->column(QStringLiteral("colName"))->setWidth(60);
    const QString longText = QStringLiteral("Очень длинное наименование документа в несколько строк");
    constexpr int kRows = 200000;
    QList<QVariantList> rows;
    rows.reserve(kRows);
    // Odd keys get the long text, so row 0 and row kRows - 2, which is key 199999, need several
    // lines, while row 1 needs one.
    for (int k = 1; k <= kRows; ++k)
        rows.append(row(k, k % 2 ? longText : QStringLiteral("Акт")));
    g->setRows(kFields, rows);
    g->resize(600, 300);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    QTableView* view = g->view();
    const int plain = view->verticalHeader()->defaultSectionSize();
    QCOMPARE(view->rowHeight(0), plain);  // off unless asked

    const int header = view->horizontalHeader()->height();
    g->column(QStringLiteral("colSumm"))->setCaption(QStringLiteral("Дата исполнения / Экспертиза"));
    g->setFitRowHeights(true);
    // Heights are fitted later from the event loop, so the check is repeated until it holds.
    QTRY_VERIFY(view->rowHeight(0) > plain);
    QTRY_VERIFY(view->horizontalHeader()->height() > header);  // the long caption wraps
    QCOMPARE(view->rowHeight(1), plain);
    QCOMPARE(view->rowHeight(kRows - 2), plain);  // a long text off screen: not measured
    // The header must not resize rows by content itself, as it would then manage heights on its
    // own terms instead of fitting just the rows in view.
    QCOMPARE(view->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    // Rows scrolled into view are fitted then.
    view->scrollToBottom();
    QTRY_VERIFY(view->rowHeight(kRows - 2) > plain);
    // A wider column needs fewer lines.
    const int narrow = view->rowHeight(0);
    view->scrollToTop();
    // At 2000 pixels the text fits on one line, so the row has to shrink again; fitting works in
    // both directions.
    g->column(QStringLiteral("colName"))->setWidth(2000);
    QTRY_COMPARE(view->rowHeight(0), plain);
    QVERIFY(narrow > plain);
}

void TestGrid::fitsNothingWhileNotOnScreen()
{
    // A grid on a tab page not shown yet has no room for rows: every row would count as on screen.
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("first"));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* g = new Grid(page);
    layout->addWidget(g);
    tabs.addTab(page, QStringLiteral("second"));
    g->addColumn(QStringLiteral("colName"), QStringLiteral("NAME"), QStringLiteral("Наименование"),
                 GridColumn::Kind::Text, 60);
    // The last column stretches to the view's width: a second one keeps the first narrow.
    g->addColumn(QStringLiteral("colNote"), QStringLiteral("NOTE"), QStringLiteral("Примечание"));
    g->setFitRowHeights(true);
    tabs.resize(600, 300);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    const QString longText = QStringLiteral("Очень длинное наименование документа в несколько строк");
    QList<QVariantList> rows;
    for (int k = 0; k < 50000; ++k)
        rows.append({longText});
    // No key field is set here, and the grid takes the rows without one.
    g->setRows({QStringLiteral("NAME")}, rows);
    // A fixed wait is needed: the test expects that nothing happens, so a repeated check would
    // pass before a late fitting had a chance to run.
    QTest::qWait(50);
    QTableView* view = g->view();
    const int plain = view->verticalHeader()->defaultSectionSize();
    QCOMPARE(view->rowHeight(0), plain);
    QCOMPARE(view->rowHeight(49999), plain);

    // Showing the page must start the fitting by itself, without new rows or another call.
    tabs.setCurrentIndex(1);
    QTRY_VERIFY(view->rowHeight(0) > plain);
    QCOMPARE(view->rowHeight(49999), plain);
}

void TestGrid::detailRowsFollowTheFocusedRow()
{
    auto master = makeGrid();
    // The arguments are the caption, the linking field of the detail rows and the master field it
    // must equal.
    Grid* linked = master->addDetailLevel(QStringLiteral("Внутренние документы "), QStringLiteral("PARENTDOC_KOD"),
                                          QStringLiteral("Код"));
    linked->setKeyField(QStringLiteral("Код"));
    linked->addColumn(QStringLiteral("cxGrid7DBTableView2Column1"), QStringLiteral("NAME"), QStringLiteral("Наименование"));
    // The detail rows of all master rows are given at once, before the master has any. Moving the
    // focus then only chooses among them and loads nothing.
    linked->setRows({QStringLiteral("Код"), QStringLiteral("PARENTDOC_KOD"), QStringLiteral("NAME")},
                    {{qlonglong(100), qlonglong(1), QStringLiteral("Приложение 1")},
                     {qlonglong(101), qlonglong(2), QStringLiteral("Приложение 2")},
                     {qlonglong(102), qlonglong(1), QStringLiteral("Письмо")}});
    master->setRows(kFields, {row(1, QStringLiteral("Договор")), row(2, QStringLiteral("Акт")), row(3, QStringLiteral("Счёт"))});
    master->setDetailsVisible(true);
    QCOMPARE(master->currentRow(), 0);
    // The focused master key is 1, so detail rows 100 and 102 match and 101 does not.
    QCOMPARE(shownKeys(*linked), keys({100, 102}));
    master->setCurrentRow(1);
    QCOMPARE(shownKeys(*linked), keys({101}));
    master->setCurrentRow(2);
    QCOMPARE(linked->rowCount(), 0);
    QVERIFY(linked->emptyTextShown());

    // The exporter reads the detail rows as children of their master row, matched by field name.
    QAbstractItemModel* m = master->model();
    const QModelIndex first = m->index(0, 0);
    QCOMPARE(m->rowCount(first), 2);
    // A child index uses the master's column number. Its value comes from the detail field with
    // the same name as that column's field, here NAME.
    const int name = master->column(QStringLiteral("colName"))->index();
    const QModelIndex child = m->index(1, name, first);
    QCOMPARE(child.data(), QVariant(QStringLiteral("Письмо")));
    QCOMPARE(child.parent(), first);
    // The detail rows have no SUMM field, so the cell is invalid instead of showing a neighbouring
    // value.
    QVERIFY(!m->index(0, master->column(QStringLiteral("colSumm"))->index(), first).data().isValid());
    QCOMPARE(m->rowCount(m->index(2, 0)), 0);
    master->setDetailsVisible(false);
    QCOMPARE(m->rowCount(first), 0);
}

void TestGrid::activationSignals()
{
    auto g = makeGrid();
    g->setRows(kFields, {row(1, QStringLiteral("а")), row(2, QStringLiteral("б"))});
    g->resize(600, 300);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    QSignalSpy activated(g.get(), &Grid::rowActivated);
    QSignalSpy clicked(g.get(), &Grid::rowClicked);
    QSignalSpy selection(g.get(), &Grid::selectionChanged);
    g->setCurrentRow(1);
    QVERIFY(!selection.isEmpty());
    // The view, not the grid around it, needs the focus for the Return key to reach it.
    g->view()->setFocus();
    QTest::keyClick(g->view(), Qt::Key_Return);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 1);
    const QRect r = g->view()->visualRect(g->model()->index(0, 1));
    QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, r.center());
    // Checked before the double click, because that contains ordinary presses and releases as
    // well.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(g->currentRow(), 0);
    QTest::mouseDClick(g->view()->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(activated.count(), 2);
    QCOMPARE(activated.at(1).at(0).toInt(), 0);
    // Ctrl-click adds a row to the selection; the focused row moves to it.
    QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      g->view()->visualRect(g->model()->index(1, 1)).center());
    QCOMPARE(g->selectedKeys(), keys({1, 2}));
    QCOMPARE(g->currentRow(), 1);
}

// Through the accessibility interface, as a screen reader or a GUI test reads the grid, every cell reads as it is
// painted: dates and moments in the short format, numbers as formatted, row numbers; detail rows too.
void TestGrid::readerReadsThePaintedText()
{
    auto g = makeGrid();
    Grid* detail = g->addDetailLevel(QStringLiteral("Строки"), QStringLiteral("DOC"), QStringLiteral("Код"));
    detail->addColumn(QStringLiteral("colWhen"), QStringLiteral("WHEN"), QStringLiteral("Когда"), GridColumn::Kind::Date);
    // Both columns read the same field, one as a date and one as plain text, to show that a moment
    // reads the same in either kind.
    detail->addColumn(QStringLiteral("colNote"), QStringLiteral("WHEN"), QStringLiteral("Как текст"));
    const QDateTime moment(QDate(2026, 12, 17), QTime(9, 30, 5));
    detail->setRows({QStringLiteral("DOC"), QStringLiteral("WHEN")}, {{qlonglong(1), moment}});
    g->setRows(kFields, {row(1, QStringLiteral("Акт"), 1234.5, QDate(2026, 12, 17), qlonglong(1)),
                         row(2, QStringLiteral("Счёт"), qlonglong(7), moment),
                         row(3, QString(), {}, QStringLiteral("17.12.2026")),
                         row(4, QString(), {}, QDateTime(QDate(2026, 12, 17), QTime(0, 0)))});
    g->column(QStringLiteral("colSumm"))->setDecimals(2);
    g->resize(800, 300);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(g->view());
    QVERIFY(table && table->tableInterface());
    // A missing cell returns a text that no case expects, so the comparison fails with a readable
    // message and no null pointer is followed.
    const auto read = [&](int row, const QString& column) {
        QAccessibleInterface* cell = table->tableInterface()->cellAt(row, g->column(column)->index());
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
    };
    struct Case {
        int row;
        const char* column;
        QString text;
    };
    const QList<Case> cases = {
        {0, "colDate", QStringLiteral("17.12.2026")},  {1, "colDate", QStringLiteral("17.12.2026 9:30:05")},
        {2, "colDate", QStringLiteral("17.12.2026")},  {3, "colDate", QStringLiteral("17.12.2026")},
        {0, "colSumm", QStringLiteral("1\u00A0234,50")}, {1, "colSumm", QStringLiteral("7,00")},
        {1, "colNo", QStringLiteral("2")},             {0, "colName", QStringLiteral("Акт")},
    };
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        // The fixed text comes first; comparing only with TextRole would pass if both were wrong
        // in the same way.
        QCOMPARE(read(c.row, column), c.text);
        QCOMPARE(read(c.row, column), shown(*g, c.row, column));  // the text the delegate paints
    }

    // A detail row: the same formatter.
    g->setDetailsVisible(true);
    // Row 0 has key 1, the DOC value of the single detail row, so that row appears.
    g->setCurrentRow(0);
    QAccessibleInterface* details = QAccessible::queryAccessibleInterface(detail->view());
    QVERIFY(details && details->tableInterface());
    QCOMPARE(detail->rowCount(), 1);
    for (const char* name : {"colWhen", "colNote"}) {
        QAccessibleInterface* cell = details->tableInterface()->cellAt(0, detail->column(QString::fromLatin1(name))->index());
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("17.12.2026 9:30:05"));
    }
}

// A column whose caption or texts on screen are cut widens to show them (a moment's time, a long caption, a value
// such as "Подразделение" in a narrow column), never beyond a third of the screen; the column that takes the rest
// of the width and columns wide enough keep their widths.
void TestGrid::columnsWidenToShowTheirContent()
{
    Grid g;
    g.setKeyField(QStringLiteral("Код"));
    // The widths of 40, 70 and 30 pixels are meant to be too narrow for the value, the moment and
    // the caption respectively, so each cause of widening has its own column.
    GridColumn* kind = g.addColumn(QStringLiteral("colKind"), QStringLiteral("KIND"), QStringLiteral("Тип"),
                                   GridColumn::Kind::Text, 40);
    GridColumn* when = g.addColumn(QStringLiteral("colWhen"), QStringLiteral("WHEN"), QStringLiteral("Дата"),
                                   GridColumn::Kind::Date, 70);
    GridColumn* caption = g.addColumn(QStringLiteral("colMode"), QStringLiteral("MODE"),
                                      QStringLiteral("Включить автонумерацию"), GridColumn::Kind::Check, 30);
    GridColumn* wide = g.addColumn(QStringLiteral("colNote"), QStringLiteral("NOTE"), QStringLiteral("Описание"),
                                   GridColumn::Kind::Text, 120);
    GridColumn* last = g.addColumn(QStringLiteral("colCat"), QStringLiteral("CAT"), QStringLiteral("Каталог"),
                                   GridColumn::Kind::Check, 60);
    g.setRows({QStringLiteral("Код"), QStringLiteral("KIND"), QStringLiteral("WHEN"), QStringLiteral("MODE"),
               QStringLiteral("NOTE"), QStringLiteral("CAT")},
              {{qlonglong(1), QStringLiteral("Подразделение"), QDateTime(QDate(2026, 12, 17), QTime(9, 30, 5)),
                qlonglong(1), QString(300, QLatin1Char('w')), qlonglong(0)}});
    g.resize(1300, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QTableView* view = g.view();
    const QFontMetrics fm(view->font());
    // The limit follows the screen the test runs on: with 1920 pixels available, a column stops at
    // 640. The 300 letters of the note need far more than that.
    const int cap = QApplication::primaryScreen()->availableGeometry().width() / 3;
    // Widening runs after the window is shown, so this first check waits for it; the checks after
    // it look at the same result.
    QTRY_VERIFY(view->columnWidth(kind->index()) > fm.horizontalAdvance(QStringLiteral("Подразделение")));
    QVERIFY(view->columnWidth(when->index()) > fm.horizontalAdvance(QStringLiteral("17.12.2026 9:30:05")));
    QVERIFY(view->columnWidth(caption->index()) > fm.horizontalAdvance(QStringLiteral("Включить автонумерацию")));
    QCOMPARE(view->columnWidth(wide->index()), cap);
    // The column object has to take over the width seen on screen, or a saved layout would keep
    // the old 40.
    QCOMPARE(kind->width(), view->columnWidth(kind->index()));  // what a layout stores
    // The last column fills the rest; a narrower one is not narrowed.
    const int before = view->columnWidth(last->index());
    // The new value is a single letter. Columns only widen for their content, so the width reached
    // for the longer text must stay.
    g.setRows({QStringLiteral("Код"), QStringLiteral("KIND")}, {{qlonglong(2), QStringLiteral("ы")}});
    QTest::qWait(20);
    QVERIFY(view->columnWidth(kind->index()) > fm.horizontalAdvance(QStringLiteral("Подразделение")));
    QCOMPARE(view->columnWidth(last->index()), before);
}

// A reader finds each row's caption and its input in the property grid: the caption labels the input, the input
// is named by the caption and reads its value as its value.
void TestGrid::propertyGridReadByItsCaptions()
{
    PropertyGrid grid;
    const QStringList captions{QStringLiteral("Номер документа"), QStringLiteral("Дата документа"), QStringLiteral("Тип")};
    const QStringList values{QStringLiteral("77"), QStringLiteral("01.02.2025"), QString()};
    grid.addRow(captions.at(0), PropertyGrid::Kind::Text, values.at(0));
    grid.addRow(captions.at(1), PropertyGrid::Kind::Date, values.at(1));
    grid.addRow(captions.at(2), PropertyGrid::Kind::Chooser, values.at(2));
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The interface is asked of the inner table, whose children are the captions and inputs.
    QAccessibleInterface* form = QAccessible::queryAccessibleInterface(grid.table());
    QVERIFY(form);
    // Each row gives two children, the caption at 2 * r and its input right after it, so three
    // rows make six.
    QCOMPARE(form->childCount(), 2 * grid.rowCount());
    for (int r = 0; r < grid.rowCount(); ++r) {
        QAccessibleInterface* caption = form->child(2 * r);
        QVERIFY(caption);
        QCOMPARE(caption->role(), QAccessible::StaticText);
        QCOMPARE(caption->text(QAccessible::Name), captions.at(r));
        // Looking up a child's position must give back the number it was fetched by.
        QCOMPARE(form->indexOfChild(caption), 2 * r);
        const auto labelled = caption->relations(QAccessible::Labelled);
        QCOMPARE(labelled.size(), 1);
        // The caption must point to the very widget that editor() returns, not to the table or a
        // wrapper around it.
        QCOMPARE(labelled.first().first->object(), grid.editor(r));
        QAccessibleInterface* input = QAccessible::queryAccessibleInterface(grid.editor(r));
        QCOMPARE(input->text(QAccessible::Name), captions.at(r));
        // The third row has no value; its input is still named by its caption and reads an empty
        // value.
        QCOMPARE(input->text(QAccessible::Value), values.at(r));
    }
    // Rows made again: the captions read anew.
    grid.clearRows();
    grid.addRow(QStringLiteral("Сумма"), PropertyGrid::Kind::Money, QStringLiteral("5,00"));
    // The interface is the one obtained before the rows were replaced, so it must not hold on to
    // the old children: one row now gives two, not six.
    QCOMPARE(form->childCount(), 2);
    QCOMPARE(form->child(0)->text(QAccessible::Name), QStringLiteral("Сумма"));
}

// Supplies main() with an application object and runs the slots. The moc output is included after
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestGrid)
#include "test_grid.moc"
