// The grid as a window onto a result: the same rows, order, filter and groups as the grid that holds every row,
// with only the rows near the screen in memory, the first screen before the keys, and focus kept by key.
#include "data/list_indexes.h"
#include "data/program_version.h"
#include "data/schema_layout.h"
#include "data/schema_upgrade.h"
#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid.h"
#include "fixtures/source_keys.h"
#include "platform_ui/grid/grid_source.h"

#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kStatement = QStringLiteral("SELECT * FROM DOC_V WHERE TAG <> ?");

// Rows with every kind of value the lists show: texts in both letter cases and scripts, empty and null values,
// short-date texts (some no date), stored days, moments, check values; TAG "x" rows are left out by the statement.
std::unique_ptr<SqliteDb> fixture(const QTemporaryDir& dir, int count)
{
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("t.db")), QStringLiteral("k"), SqliteDb::Mode::Create);
    db->exec(QStringLiteral("CREATE TABLE DOC_V ([Код] INTEGER PRIMARY KEY, NAME TEXT COLLATE NOCASE, "
                            "DATADOC TEXT, DATAI DATETEXT, EDITED DATETIMETEXT, REG INTEGER, TAG TEXT)"));
    const QStringList names = {QStringLiteral("Договор"), QStringLiteral("договор поставки"), QStringLiteral("Акт"),
                               QStringLiteral("акт сверки"), QStringLiteral("Zeta"), QStringLiteral("alpha_1"),
                               QStringLiteral("alphaX1"), QStringLiteral("100%"), QString(), QStringLiteral("Ёлка")};
    QRandomGenerator rnd(7);
    SqlTransaction t(*db);
    for (int i = 1; i <= count; ++i) {
        const int k = int(rnd.bounded(int(names.size()) + 1));
        const QVariant name = k == names.size() ? QVariant() : QVariant(names.at(k) + QString::number(i % 7));
        const QDate day = QDate(2024, 1, 1).addDays(rnd.bounded(400));
        const QVariant datadoc = i % 11 == 0 ? QVariant(QStringLiteral("нет даты"))
                                             : i % 13 == 0 ? QVariant() : QVariant(day.toString(u"dd.MM.yyyy"));
        const QVariant datai = i % 5 == 0 ? QVariant() : QVariant(isoDate(day.addDays(3)));
        const QVariant edited = isoDateTime(QDateTime(day, QTime(int(rnd.bounded(3)) * 7, 5, 0)));
        db->exec(QStringLiteral("INSERT INTO DOC_V (NAME, DATADOC, DATAI, EDITED, REG, TAG) VALUES (?, ?, ?, ?, ?, ?)"),
                 {name, datadoc, datai, edited, qlonglong(rnd.bounded(2)),
                  i % 17 == 0 ? QStringLiteral("x") : (i % 3 ? QStringLiteral("Склад") : QStringLiteral("склад"))});
    }
    t.commit();
    return db;
}

std::unique_ptr<Grid> makeGrid()
{
    auto g = std::make_unique<Grid>();
    g->setKeyField(QStringLiteral("Код"));
    g->addColumn(QStringLiteral("colNo"), {}, QStringLiteral("№"), GridColumn::Kind::RowNumber)
        ->setSummary(GridColumn::Summary::Count);
    g->addColumn(QStringLiteral("colName"), QStringLiteral("NAME"), QStringLiteral("Наименование"));
    g->addColumn(QStringLiteral("colDoc"), QStringLiteral("DATADOC"), QStringLiteral("Дата"), GridColumn::Kind::Date);
    g->addColumn(QStringLiteral("colDone"), QStringLiteral("DATAI"), QStringLiteral("Исполнено"));
    g->addColumn(QStringLiteral("colEdited"), QStringLiteral("EDITED"), QStringLiteral("Изменён"));
    g->addColumn(QStringLiteral("colReg"), QStringLiteral("REG"), QStringLiteral("Рег."), GridColumn::Kind::Check);
    g->addColumn(QStringLiteral("colTag"), QStringLiteral("TAG"), QStringLiteral("Место"));
    g->resize(600, 400);
    return g;
}

void openWindow(Grid& g, SqliteDb& db)
{
    g.openWindow(std::make_unique<SqlRowSource>(db, kStatement, QVariantList{QStringLiteral("x")},
                                                QStringLiteral("Код")));
}

void loadAll(Grid& g, SqliteDb& db)
{
    SqlQuery q = db.query(kStatement, {QStringLiteral("x")});
    g.load(q);
}

QList<qint64> shownKeys(const Grid& g)
{
    QList<qint64> out;
    for (int r = 0; r < g.rowCount(); ++r)
        out << g.key(r).toLongLong();
    return out;
}

QStringList columnTexts(const Grid& g, const QString& column)
{
    QStringList out;
    const int c = g.column(column)->index();
    for (int r = 0; r < g.rowCount(); ++r)
        out << g.model()->index(r, c).data(GridModel::TextRole).toString();
    return out;
}

// A statement whose every row costs the engine some work (a few hundred ms in all, before the first key comes
// out in key order), so that its keys are still being read while the test acts; the rows are those of kStatement.
std::unique_ptr<SqlRowSource> slowSource(SqliteDb& db)
{
    return std::make_unique<SqlRowSource>(
        db, QStringLiteral("SELECT * FROM DOC_V WHERE TAG <> ? AND length(hex(zeroblob(100000 + [Код] % 2))) > 0"),
        QVariantList{QStringLiteral("x")}, QStringLiteral("Код"));
}

QList<qint64> keysOf(SqliteDb& db, const QString& where)
{
    QList<qint64> out;
    SqlQuery q = db.query(QStringLiteral("SELECT [Код] FROM DOC_V WHERE %1 ORDER BY [Код]").arg(where));
    while (q.next())
        out << q.integer(0);
    return out;
}

// A source that counts the reads of the keys in the order inside a group.
class InGroupOrderCount : public GridRowSource {
public:
    explicit InGroupOrderCount(std::unique_ptr<SqlRowSource> source, int* reads) : source_(std::move(source)), reads_(reads) {}
    QString keyField() const override { return source_->keyField(); }
    SqlQuery firstRows(const GridSourceQuery& q, int limit) override { return source_->firstRows(q, limit); }
    SqlQuery keys(const GridSourceQuery& q) override { return source_->keys(q); }
    SqlQuery rows(const std::vector<qint64>& keys) override { return source_->rows(keys); }
    std::vector<std::pair<QString, int>> groups(const GridSourceQuery& q) override { return source_->groups(q); }
    SqlQuery keysInGroups(const GridSourceQuery& q) override
    {
        ++*reads_;
        return source_->keysInGroups(q);
    }
    SqlQuery groupValues(const GridSourceQuery& q) override { return source_->groupValues(q); }
    SqlQuery groupValuesOfAnyRow(const GridSourceQuery& q) override { return source_->groupValuesOfAnyRow(q); }
    bool givesOrderInGroups(const GridHeldKeys& held, const GridSourceQuery& q) const override
    {
        return source_->givesOrderInGroups(held, q);
    }

private:
    std::unique_ptr<SqlRowSource> source_;
    int* reads_;
};

// A source whose keys another workstation changes before the second chunk is read.
class WritesBetweenChunks : public SqlRowSource {
public:
    using SqlRowSource::SqlRowSource;
    SqlQuery keysAfter(const GridSourceQuery& q, const GridKeyCursor* after, int limit) override
    {
        limits.push_back(limit);
        if (limits.size() == 2 && between)
            between(after->key);
        return SqlRowSource::keysAfter(q, after, limit);
    }
    std::function<void(qint64)> between;  // with the last key read
    std::vector<int> limits;              // of each chunk
};

QList<qint64> listOf(const std::vector<qint64>& keys)
{
    return QList<qint64>(keys.begin(), keys.end());
}

// Counts the paint events of a widget.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// The narrow form's fields of the fixture's columns, the title's named as given.
QHash<QString, QString> docFields(const char* title)
{
    QHash<QString, QString> fields;
    for (const char* f : {"Код", title, "DATADOC", "DATAI", "EDITED", "REG", "TAG"})
        fields.insert(QString::fromUtf8(f), QStringLiteral("DOC_V.[%1]").arg(QString::fromUtf8(f)));
    return fields;
}

}  // namespace

class TestGridWindow : public QObject {
    Q_OBJECT
private slots:
    void sameRowsAsTheGridInMemory_data();
    void sameRowsAsTheGridInMemory();
    void sameGroupsAsTheGridInMemory();
    void holdsOnlyPagesNearTheScreen();
    void firstScreenBeforeTheKeysFocusByKey();
    void keysReadAfterTheFirstScreenIsPainted();
    void columnsWidenFromTheRowsOnScreenOnly();
    void failedStatementLeavesNoRows();
    void registerDatesSortAndTitlesFilterOnTheListIndexes();
    void narrowFormGivesTheKeysAndGroupsOfTheWholeStatement();
    void newLoadLeavesNothingOfTheOneItStopped_data();
    void newLoadLeavesNothingOfTheOneItStopped();
    void keysReadOnAConnectionOfTheirOwn();
    void keysInChunksFollowWritesBetweenThem_data();
    void keysInChunksFollowWritesBetweenThem();
    void chunksGiveTheKeysOfOneStatement();
    void groupedKeysAsTheEngineOrdersThem();
    void heldKeysGiveTheOrderInsideGroupsOnlyWhereItIsTheSame();
    void groupingALoadedWindowReadsNoKeysAgain();
    void computedFieldSortedFromItsValues();
};

void TestGridWindow::sameRowsAsTheGridInMemory_data()
{
    QTest::addColumn<QString>("sortColumn");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("filterColumn");
    QTest::addColumn<QString>("filter");
    const int asc = Qt::AscendingOrder, desc = Qt::DescendingOrder;
    QTest::newRow("as stated") << QString() << asc << QString() << QString();
    QTest::newRow("name, case and Ё") << "colName" << asc << QString() << QString();
    QTest::newRow("name descending") << "colName" << desc << QString() << QString();
    QTest::newRow("short-date texts as dates") << "colDoc" << asc << QString() << QString();
    QTest::newRow("short-date texts descending") << "colDoc" << desc << QString() << QString();
    QTest::newRow("stored days") << "colDone" << desc << QString() << QString();
    QTest::newRow("moments") << "colEdited" << asc << QString() << QString();
    QTest::newRow("check values") << "colReg" << desc << QString() << QString();
    QTest::newRow("begins with, case ignored") << "colName" << asc << "colName" << "ДОГ";
    QTest::newRow("contains") << QString() << asc << "colName" << "%ВЕР";
    QTest::newRow("underscore is a letter") << QString() << asc << "colName" << "alpha_";
    QTest::newRow("percent sign in the data") << QString() << asc << "colName" << "100";
    QTest::newRow("day as shown") << "colDone" << asc << "colDone" << "%.03.2024";
    QTest::newRow("moment as shown") << QString() << asc << "colEdited" << "%7:05";
    QTest::newRow("midnight shows the date alone") << QString() << asc << "colEdited" << "%2024";
    QTest::newRow("check as shown") << "colName" << asc << "colReg" << "Да";
    QTest::newRow("tag letter case") << "colTag" << desc << "colTag" << "с";
}

// Sort and filter row through the database give what the grid holding every row gives.
void TestGridWindow::sameRowsAsTheGridInMemory()
{
    QFETCH(QString, sortColumn);
    QFETCH(int, order);
    QFETCH(QString, filterColumn);
    QFETCH(QString, filter);
    QTemporaryDir dir;
    auto db = fixture(dir, 700);
    auto memory = makeGrid();
    auto window = makeGrid();
    for (Grid* g : {memory.get(), window.get()}) {
        if (!sortColumn.isEmpty())
            g->sortBy(g->column(sortColumn), Qt::SortOrder(order));
        if (!filterColumn.isEmpty())
            g->setFilterText(g->column(filterColumn), filter);
    }
    loadAll(*memory, *db);
    openWindow(*window, *db);
    window->finishLoad();
    QVERIFY(memory->rowCount() > 0);
    QCOMPARE(shownKeys(*window), shownKeys(*memory));
    QCOMPARE(window->footerText(window->column(QStringLiteral("colNo"))),
             memory->footerText(memory->column(QStringLiteral("colNo"))));
    for (const QString& c : {QStringLiteral("colNo"), QStringLiteral("colDoc"), QStringLiteral("colDone"),
                             QStringLiteral("colEdited"), QStringLiteral("colReg")})
        QCOMPARE(columnTexts(*window, c), columnTexts(*memory, c));

    // Changed on the open window.
    for (Grid* g : {memory.get(), window.get()}) {
        g->setFilterText(g->column(QStringLiteral("colDoc")), QStringLiteral("1"));
        g->sortBy(g->column(QStringLiteral("colName")), Qt::DescendingOrder);
    }
    window->finishLoad();
    QCOMPARE(shownKeys(*window), shownKeys(*memory));
}

void TestGridWindow::sameGroupsAsTheGridInMemory()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 300);
    auto memory = makeGrid();
    auto window = makeGrid();
    loadAll(*memory, *db);
    openWindow(*window, *db);
    for (Grid* g : {memory.get(), window.get()}) {
        g->sortBy(g->column(QStringLiteral("colDoc")), Qt::DescendingOrder);
        g->setGroupColumn(g->column(QStringLiteral("colReg")));
    }
    QCOMPARE(window->groupCount(), 2);
    for (int k = 0; k < memory->groupCount(); ++k) {
        QCOMPARE(window->groupText(k), memory->groupText(k));
        QCOMPARE(window->groupRowCount(k), memory->groupRowCount(k));
    }
    // Inside a group the rows keep the sort, for values in both letter cases, empty ones and dates too.
    for (const QString& group : {QStringLiteral("colReg"), QStringLiteral("colTag"), QStringLiteral("colName"),
                                 QStringLiteral("colDone")}) {
        for (Grid* g : {memory.get(), window.get()})
            g->setGroupColumn(g->column(group));
        // Each group shows the value of its first row, as the grid holding every row does.
        QCOMPARE(window->groupCount(), memory->groupCount());
        for (int k = 0; k < memory->groupCount(); ++k)
            QCOMPARE(window->groupText(k), memory->groupText(k));
        QStringList memoryScreen, windowScreen;
        const QAbstractItemModel* wm = window->view()->model();
        const QAbstractItemModel* mm = memory->view()->model();
        QCOMPARE(wm->rowCount(), mm->rowCount());
        for (int r = 0; r < wm->rowCount(); ++r) {
            memoryScreen << mm->index(r, 1).data().toString() + mm->index(r, 2).data().toString()
                                + mm->index(r, 4).data().toString();
            windowScreen << wm->index(r, 1).data().toString() + wm->index(r, 2).data().toString()
                                + wm->index(r, 4).data().toString();
        }
        QCOMPARE(windowScreen, memoryScreen);
    }
    // A folded group hides its rows alike, and stays folded when the groups are read again.
    auto screen = [](const Grid& g) {
        QStringList out;
        const QAbstractItemModel* m = g.view()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString() + m->index(r, 2).data().toString();
        return out;
    };
    for (Grid* g : {memory.get(), window.get()}) {
        g->setGroupColumn(g->column(QStringLiteral("colName")));
        g->setGroupExpanded(2, false);
    }
    QVERIFY(!window->groupExpanded(2) && window->groupExpanded(1));
    QCOMPARE(screen(*window), screen(*memory));
    for (Grid* g : {memory.get(), window.get()}) {
        g->setGroupColumn(g->column(QStringLiteral("colReg")));
        g->setGroupColumn(g->column(QStringLiteral("colName")));
    }
    QVERIFY(!window->groupExpanded(2));
    QCOMPARE(screen(*window), screen(*memory));
    for (Grid* g : {memory.get(), window.get()})
        g->setGroupExpanded(2, true);
    // A key focused stays focused when grouping changes.
    for (Grid* g : {memory.get(), window.get()})
        g->setGroupColumn(g->column(QStringLiteral("colReg")));
    window->setCurrentKey(shownKeys(*memory).at(100));
    window->setGroupColumn(window->column(QStringLiteral("colTag")));
    QCOMPARE(window->groupCount(), 1);  // "Склад" and "склад" are one group
    QCOMPARE(window->currentKey().toLongLong(), shownKeys(*memory).at(100));
    window->setGroupColumn(nullptr);
    window->finishLoad();
    QCOMPARE(window->currentKey().toLongLong(), shownKeys(*memory).at(100));
}

// Scrolling through every row reads it page by page and lets go of the pages far off.
void TestGridWindow::holdsOnlyPagesNearTheScreen()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 5000);
    auto g = makeGrid();
    openWindow(*g, *db);
    g->finishLoad();
    const int n = g->rowCount();
    QCOMPARE(n, int(db->scalar(QStringLiteral("SELECT count(*) FROM DOC_V WHERE TAG <> 'x'")).toLongLong()));
    QVERIFY(g->model()->cachedRows() <= 64);
    const int name = g->column(QStringLiteral("colName"))->index();
    int named = 0;
    for (int r = 0; r < n; ++r)
        named += g->model()->index(r, name).data(GridModel::TextRole).toString().isEmpty() ? 0 : 1;
    QCOMPARE(named, int(db->scalar(QStringLiteral("SELECT count(*) FROM DOC_V WHERE TAG <> 'x' AND NAME <> ''"))
                            .toLongLong()));
    QVERIFY2(g->model()->cachedRows() < 2000, qPrintable(QString::number(g->model()->cachedRows())));
    // Back at the top: read again, the same values.
    QCOMPARE(g->value(0, QStringLiteral("NAME")),
             db->scalar(QStringLiteral("SELECT NAME FROM DOC_V WHERE TAG <> 'x' ORDER BY [Код] LIMIT 1")));
    QCOMPARE(g->value(n - 1, QStringLiteral("Код")),
             db->scalar(QStringLiteral("SELECT max([Код]) FROM DOC_V WHERE TAG <> 'x'")));
    // A row deleted since the keys were read (its page let go) shows empty, it does not shift the others.
    const int middle = n / 2;
    const qint64 next = g->key(middle + 1).toLongLong();
    db->exec(QStringLiteral("DELETE FROM DOC_V WHERE [Код] = ?"), {g->key(middle)});
    QCOMPARE(g->value(middle, QStringLiteral("NAME")), QVariant());
    QCOMPARE(g->key(middle + 1).toLongLong(), next);
    QVERIFY(g->value(middle + 1, QStringLiteral("EDITED")).isValid());
}

// The first screen shows before the keys are read; the count and the rest follow, the focus goes by key.
void TestGridWindow::firstScreenBeforeTheKeysFocusByKey()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 3000);
    auto g = makeGrid();
    openWindow(*g, *db);
    QVERIFY(g->rowCount() >= 1 && g->rowCount() <= 64);
    QCOMPARE(g->currentRow(), 0);
    const qint64 wanted = db->scalar(QStringLiteral("SELECT max([Код]) FROM DOC_V WHERE TAG <> 'x'")).toLongLong();
    QSignalSpy finished(g.get(), &Grid::loadFinished);
    if (g->isLoading()) {
        QVERIFY(!g->setCurrentKey(wanted));  // focused when its row comes in
        QVERIFY(finished.wait(10000));
    }
    QCOMPARE(g->currentKey().toLongLong(), wanted);
    QCOMPARE(g->footerText(g->column(QStringLiteral("colNo"))), QString::number(g->rowCount()));
    QVERIFY(g->rowCount() > 2500);

    // The selection and the focus stay on their rows through a new sort and filter.
    const int f = g->rowCount() - 3;
    const QVariantList picked = {g->key(f), g->key(f + 1)};
    g->selectRows({f, f + 1});
    g->setCurrentKey(picked.at(1));
    g->selectRows({f, f + 1});
    g->sortBy(g->column(QStringLiteral("colName")), Qt::DescendingOrder);
    g->finishLoad();
    QCOMPARE(g->currentKey(), picked.at(1));
    QCOMPARE(g->selectedKeys().size(), 2);
    QVERIFY(g->selectedKeys().contains(picked.at(0)));
    QCOMPARE(g->model()->index(g->currentRow(), 0).data(GridModel::TextRole).toString(),
             QString::number(g->currentRow() + 1));
}

// The key load waits for the first page's paint: nothing else holds the connection or a core before it.
void TestGridWindow::keysReadAfterTheFirstScreenIsPainted()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 3000);
    auto g = makeGrid();
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    PaintCount paints(g->view()->viewport());
    int paintedWhenKeysCame = -1;
    connect(g->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (paintedWhenKeysCame < 0)
            paintedWhenKeysCame = paints.count;
    });
    openWindow(*g, *db);
    QCOMPARE(g->rowCount(), 64);
    QVERIFY(g->isLoading());
    const int before = paints.count;
    QSignalSpy finished(g.get(), &Grid::loadFinished);
    QVERIFY(finished.wait(10000));
    QVERIFY2(paintedWhenKeysCame > before, qPrintable(QString::number(paintedWhenKeysCame)));
    QCOMPARE(g->rowCount(), int(db->scalar(QStringLiteral("SELECT count(*) FROM DOC_V WHERE TAG <> 'x'")).toLongLong()));
}

// A window's columns widen to the texts on screen without reading the rows below them.
void TestGridWindow::columnsWidenFromTheRowsOnScreenOnly()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 5000);
    auto g = makeGrid();
    GridColumn* name = g->column(QStringLiteral("colName"));
    name->setWidth(12);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    QSignalSpy finished(g.get(), &Grid::loadFinished);
    openWindow(*g, *db);
    QVERIFY(finished.wait(10000));
    QTRY_VERIFY(g->view()->columnWidth(name->index()) > 12);
    QTest::qWait(50);
    QVERIFY2(g->model()->cachedRows() <= 64, qPrintable(QString::number(g->model()->cachedRows())));
}

void TestGridWindow::failedStatementLeavesNoRows()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 10);
    auto g = makeGrid();
    bool thrown = false;
    try {
        g->openWindow(std::make_unique<SqlRowSource>(*db, QStringLiteral("SELECT * FROM NO_SUCH"), QVariantList(),
                                                     QStringLiteral("Код")));
    } catch (const std::exception&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(g->rowCount(), 0);
    QVERIFY(!g->model()->isWindow());
}

// On a register, the short-date column sorts on the date index and the filter row's "contains" on a title goes
// through the search table, with the rows and order of a plain LIKE.
void TestGridWindow::registerDatesSortAndTitlesFilterOnTheListIndexes()
{
    QTemporaryDir dir;
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("main.BKP")), QStringLiteral("k"), SqliteDb::Mode::Create);
    for (const QString& ddl : ShippedTablesDdl())
        db->exec(ddl);
    db->exec(QStringLiteral("INSERT INTO [REG] ([Код]) VALUES (1)"));
    UpgradeSchema(*db, kProgramVersion);
    const QStringList titles = {QStringLiteral("Договор поставки № 12"), QStringLiteral("ДОГОВОР аренды"),
                                QStringLiteral("Приказ о премии"),       QStringLiteral("Ёлка"),
                                QStringLiteral("договор_50% \\ скидка"), QStringLiteral("contract draft"),
                                QString()};
    QRandomGenerator rnd(3);
    for (int i = 0; i < 300; ++i) {
        const QString& t = titles.at(i % titles.size());
        const QVariant title = t.isNull() ? QVariant() : QVariant(t + QString::number(i % 4));
        const QVariant day = i % 9 == 0 ? QVariant(QStringLiteral("нет"))
                                        : QVariant(QDate(2023, 1, 1).addDays(rnd.bounded(700)).toString(u"dd.MM.yyyy"));
        db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC], [NAMEDOC1], [DATADOC]) VALUES ('n', ?, ?, ?)"),
                 {title, title, day});
    }
    ApplySearchQueues(*db);
    // Written after the queue was applied: found through the queue.
    db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC], [NAMEDOC1]) VALUES ('q', 'ещё ДОГОВОР', 'ещё ДОГОВОР')"));
    const QString statement = QStringLiteral("SELECT [DOC_V].[Код] AS [Код], [DOC_V].[DATADOC] AS [DATADOC], "
                                             "[DOC_V].[NAMEDOC1] AS [NAMEDOC1] FROM [DOC_V] WHERE [DOC_V].[NOM] <> ?");
    SqlRowSource plain(*db, statement, {QStringLiteral("x")}, QStringLiteral("Код"));
    SqlRowSource searched(*db, statement, {QStringLiteral("x")}, QStringLiteral("Код"));
    searched.setSearchTable(QStringLiteral("DOC_V"));
    const auto keys = &sourceKeys;
    auto plan = [&](SqlRowSource& source, const GridSourceQuery& q) {
        QVariantList binds;
        const QString sql = source.orderedStatement(q, binds);
        QStringList steps;
        for (const QVariantList& row : db->select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql + QStringLiteral(" LIMIT 40"), binds).rows)
            steps << row.last().toString();
        return steps.join(QLatin1Char('\n'));
    };
    for (const bool descending : {false, true}) {
        GridSourceQuery q;
        q.sortField = QStringLiteral("DATADOC");
        q.sortKind = GridColumn::Kind::Date;
        q.descending = descending;
        QVERIFY2(plan(searched, q).contains(QStringLiteral("ixl_DOC_V_DATADOC_day")), qPrintable(plan(searched, q)));
        // The days in order, the cells without a day first (by key) when ascending, last when descending.
        QList<qint64> expected;
        for (const QVariantList& row : db->select(QStringLiteral("SELECT [Код] FROM [DOC_V] ORDER BY ru_date([DATADOC]) %1, [Код]")
                                                      .arg(descending ? QStringLiteral("DESC") : QString())).rows)
            expected << row.at(0).toLongLong();
        QCOMPARE(keys(searched, q), expected);
        // In chunks along that index as well (descending, where the chunks would read from the first row on, in
        // one statement).
        QCOMPARE(searched.readsKeysInChunks(q), !descending);
        QCOMPARE(chunkedKeys(searched, q, 17), expected);
    }
    const struct {
        const char* pattern;
        bool searched;  // a piece of three letters or more
    } filters[] = {{"%договор", true},   {"%ДОГОВОР%пост", true}, {"дог", true},     {"%ор", false},
                   {"%_50%", true},      {"%\\ ск", true},        {"%ёЛК", true},    {"CONTR", true},
                   {"%нет такого", true}, {"%", false}};
    for (const auto& f : filters) {
        GridSourceQuery q;
        q.filters.push_back({QStringLiteral("NAMEDOC1"), GridColumn::Kind::Text, QString::fromUtf8(f.pattern)});
        QCOMPARE(keys(searched, q), keys(plain, q));
        QVariantList binds;
        QCOMPARE(searched.orderedStatement(q, binds).contains(QStringLiteral("MATCH")), f.searched);
    }
    GridSourceQuery q;
    q.filters.push_back({QStringLiteral("NAMEDOC1"), GridColumn::Kind::Text, QStringLiteral("%договор")});
    QCOMPARE(keys(searched, q).size(), 3 * 43 + 1);

    // Through the narrow form, a whole list in key order reads the key's index in order, one row a step, with no
    // sort of every key first; without the index the keys are sorted. The same keys either way.
    QHash<QString, QString> fields;
    for (const char* f : {"Код", "DATADOC", "NAMEDOC1"})
        fields.insert(QString::fromUtf8(f), QStringLiteral("[DOC_V].[%1]").arg(QString::fromUtf8(f)));
    auto narrow = [&] {
        auto source = std::make_unique<SqlRowSource>(*db, statement, QVariantList{QStringLiteral("x")}, QStringLiteral("Код"));
        source->setSearchTable(QStringLiteral("DOC_V"));
        source->setNarrowForm(QStringLiteral("FROM [DOC_V] WHERE [DOC_V].[NOM] <> ?"), {QStringLiteral("x")}, fields);
        return source;
    };
    auto keysPlan = [&](SqlRowSource& source, const GridSourceQuery& query) {
        QVariantList binds;
        const QString sql = source.keysStatement(query, binds);
        QStringList steps;
        for (const QVariantList& row : db->select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, binds).rows)
            steps << row.last().toString();
        return steps.join(QLatin1Char('\n'));
    };
    GridSourceQuery byTitle;
    byTitle.sortField = QStringLiteral("NAMEDOC1");
    // (A filter through the search table reads its few rows by key, whatever the order.)
    const struct {
        const char* name;
        GridSourceQuery query;
        bool alongKeyIndex;
        bool planChecked;
    } orders[] = {{"as stated", GridSourceQuery(), true, true},
                  {"filtered", q, true, false},
                  {"sorted", byTitle, false, true}};
    for (const bool indexed : {true, false}) {
        if (!indexed)
            db->exec(QStringLiteral("DROP INDEX [ixl_DOC_V_Код_marks]"));
        auto source = narrow();
        for (const auto& o : orders) {
            const QString steps = keysPlan(*source, o.query);
            const bool along = indexed && o.alongKeyIndex;
            if (o.planChecked) {
                QVERIFY2(steps.contains(QStringLiteral("ixl_DOC_V_Код")) == along, qPrintable(steps));
                QVERIFY2(steps.contains(QStringLiteral("TEMP B-TREE")) != along, qPrintable(steps));
            }
            QVERIFY2(keys(*source, o.query) == keys(plain, o.query), o.name);
        }
    }

    // A date range written as the lists write it searches the date index and lists the rows ru_date puts in it.
    const QString range = QStringLiteral(" AND %1 BETWEEN ? AND ?").arg(ShortDateSortKey(QStringLiteral("[DOC_V]"), QStringLiteral("DATADOC")));
    const QVariantList rangeBinds = {QStringLiteral("x"), QStringLiteral("2023-03-01"), QStringLiteral("2023-06-30")};
    SqlRowSource ranged(*db, statement + range, rangeBinds, QStringLiteral("Код"));
    QVERIFY2(plan(ranged, GridSourceQuery()).contains(QStringLiteral("ixl_DOC_V_DATADOC_day")), qPrintable(plan(ranged, GridSourceQuery())));
    SqlRowSource byRuDate(*db, statement + QStringLiteral(" AND ru_date([DOC_V].[DATADOC]) BETWEEN ? AND ?"), rangeBinds,
                          QStringLiteral("Код"));
    QVERIFY(!keys(ranged, GridSourceQuery()).isEmpty());
    QCOMPARE(keys(ranged, GridSourceQuery()), keys(byRuDate, GridSourceQuery()));
}

// Keys and groups read through the narrow form come out as through the whole statement; a query on a field the
// narrow form lacks reads the whole statement.
void TestGridWindow::narrowFormGivesTheKeysAndGroupsOfTheWholeStatement()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 700);
    // A computed column beside the table's, as the register lists' parameter columns.
    const QString wide = QStringLiteral("SELECT (SELECT count(*) FROM DOC_V d WHERE d.REG = DOC_V.REG AND d.[Код] < "
                                        "DOC_V.[Код]) AS RANK, DOC_V.[Код] AS [Код], DOC_V.NAME AS NAME, DOC_V.DATADOC "
                                        "AS DATADOC, DOC_V.DATAI AS DATAI, DOC_V.EDITED AS EDITED, DOC_V.REG AS REG, "
                                        "DOC_V.TAG AS TAG FROM DOC_V WHERE DOC_V.TAG <> ?");
    const QVariantList params{QStringLiteral("x")};
    // The title's field named in another letter case: the narrow form finds fields case-blind.
    const QHash<QString, QString> fields = docFields("name");
    SqlRowSource whole(*db, wide, params, QStringLiteral("Код"));
    SqlRowSource narrow(*db, wide, params, QStringLiteral("Код"));
    narrow.setNarrowForm(QStringLiteral("FROM DOC_V WHERE DOC_V.TAG <> ?"), params, fields);
    // A narrow form that gives no rows shows which form a query read.
    SqlRowSource empty(*db, wide, params, QStringLiteral("Код"));
    empty.setNarrowForm(QStringLiteral("FROM DOC_V WHERE DOC_V.TAG <> ? AND 0"), params, fields);
    const auto keys = &sourceKeys;
    using Kind = GridColumn::Kind;
    const struct {
        const char* name;
        const char* sort;
        Kind sortKind;
        bool descending;
        const char* group;
        Kind groupKind;
        const char* filterField;
        Kind filterKind;
        const char* filter;
        bool computed;  // reads the computed column
    } cases[] = {
        {"as stated", "", Kind::Text, false, "", Kind::Text, "", Kind::Text, "", false},
        {"name", "NAME", Kind::Text, false, "", Kind::Text, "", Kind::Text, "", false},
        {"short dates descending", "DATADOC", Kind::Date, true, "", Kind::Text, "", Kind::Text, "", false},
        {"check, filtered", "REG", Kind::Check, true, "", Kind::Text, "NAME", Kind::Text, "%гов", false},
        {"moment as shown", "", Kind::Text, false, "", Kind::Text, "EDITED", Kind::Text, "%7:05", false},
        {"group by tag, sort by date", "DATADOC", Kind::Date, false, "TAG", Kind::Text, "", Kind::Text, "", false},
        {"group by check, filtered", "NAME", Kind::Text, true, "REG", Kind::Check, "DATAI", Kind::Text, "%2024", false},
        {"group by day", "", Kind::Text, false, "DATAI", Kind::Text, "", Kind::Text, "", false},
        {"sort by the computed column", "RANK", Kind::Number, false, "", Kind::Text, "", Kind::Text, "", true},
        {"group by the computed column", "NAME", Kind::Text, false, "RANK", Kind::Number, "", Kind::Text, "", true},
        {"filter on the computed column", "", Kind::Text, false, "", Kind::Text, "RANK", Kind::Number, "1", true},
    };
    for (const auto& c : cases) {
        GridSourceQuery q;
        q.sortField = QString::fromUtf8(c.sort);
        q.sortKind = c.sortKind;
        q.descending = c.descending;
        q.groupField = QString::fromUtf8(c.group);
        q.groupKind = c.groupKind;
        if (*c.filterField)
            q.filters.push_back({QString::fromUtf8(c.filterField), c.filterKind, QString::fromUtf8(c.filter)});
        const QList<qint64> expected = keys(whole, q);
        QVERIFY2(!expected.isEmpty(), c.name);
        QVERIFY2(keys(narrow, q) == expected, c.name);
        QVERIFY2(narrow.groups(q) == whole.groups(q), c.name);
        QVERIFY2(keys(empty, q).isEmpty() != c.computed, c.name);
        if (*c.group)
            QVERIFY2(!whole.groups(q).empty() && empty.groups(q).empty() != c.computed, c.name);
    }
}

void TestGridWindow::newLoadLeavesNothingOfTheOneItStopped_data()
{
    QTest::addColumn<int>("stage");
    QTest::newRow("before its keys start") << 0;
    QTest::newRow("while its keys are read") << 1;
}

// A window opened while the previous one still reads its keys shows its own rows and count, nothing of the other.
void TestGridWindow::newLoadLeavesNothingOfTheOneItStopped()
{
    QFETCH(int, stage);
    QTemporaryDir dir;
    auto db = fixture(dir, 3000);
    auto g = makeGrid();
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    g->openWindow(slowSource(*db));
    QCOMPARE(g->rowCount(), 64);
    QVERIFY(g->isLoading());
    if (stage >= 1) {
        QTest::qWait(30);  // the first screen painted, the keys being read
        QVERIFY2(g->isLoading() && g->rowCount() == 64, "the first load ended before the second started");
    }
    QSignalSpy finished(g.get(), &Grid::loadFinished);
    QSignalSpy failed(g.get(), &Grid::loadFailed);
    g->openWindow(std::make_unique<SqlRowSource>(*db, QStringLiteral("SELECT * FROM DOC_V WHERE TAG = ?"),
                                                 QVariantList{QStringLiteral("x")}, QStringLiteral("Код")));
    QVERIFY(finished.wait(10000));
    const QList<qint64> wanted = keysOf(*db, QStringLiteral("TAG = 'x'"));
    QVERIFY(wanted.size() > 64);
    QCOMPARE(shownKeys(*g), wanted);
    QCOMPARE(g->footerText(g->column(QStringLiteral("colNo"))), QString::number(wanted.size()));
    // Nothing of the first load comes in later.
    QTest::qWait(100);
    QVERIFY(!g->isLoading());
    QCOMPARE(shownKeys(*g), wanted);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(failed.size(), 0);
}

// The keys are read on a connection of their own: a statement of the window's thread on the main connection
// does not wait for their read, which goes on meanwhile.
void TestGridWindow::keysReadOnAConnectionOfTheirOwn()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 3000);
    auto g = makeGrid();
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    QElapsedTimer load;
    load.start();
    g->openWindow(slowSource(*db));
    QTest::qWait(30);
    QVERIFY(g->isLoading());
    QElapsedTimer read;
    read.start();
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM DOC_V WHERE [Код] < 100")).toInt(), 99);
    const qint64 readMs = read.elapsed();
    QSignalSpy finished(g.get(), &Grid::loadFinished);
    QVERIFY(finished.wait(10000));
    const qint64 loadMs = load.elapsed();
    QVERIFY2(readMs < 50 && loadMs > 4 * readMs + 100,
             qPrintable(QStringLiteral("read %1 ms, load %2 ms").arg(readMs).arg(loadMs)));
    QCOMPARE(shownKeys(*g), keysOf(*db, QStringLiteral("TAG <> 'x'")));
}

// The keys come in chunks, each its own read: rows another workstation writes between two chunks show past the
// keys read as after a refresh, the focus and the selection stay on their keys, the count is that of the keys.
void TestGridWindow::keysInChunksFollowWritesBetweenThem_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::newRow("in key order") << false;
    QTest::newRow("sorted along an index") << true;
}

void TestGridWindow::keysInChunksFollowWritesBetweenThem()
{
    QFETCH(bool, sorted);
    QTemporaryDir dir;
    auto db = fixture(dir, 6000);
    // The grid orders texts by the program's rule: an index in that order lets the sort go in chunks.
    db->exec(QStringLiteral("CREATE INDEX ix_name ON DOC_V (NAME COLLATE RU_NOCASE)"));
    auto other = SqliteDb::open(db->path(), QStringLiteral("k"));
    auto g = makeGrid();
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    const QString order = sorted ? QStringLiteral("NAME COLLATE RU_NOCASE, [Код]") : QStringLiteral("[Код]");
    auto inOrder = [&] {
        QList<qint64> out;
        SqlQuery q = db->query(QStringLiteral("SELECT [Код] FROM DOC_V WHERE TAG <> 'x' ORDER BY ") + order);
        while (q.next())
            out << q.integer(0);
        return out;
    };
    const QList<qint64> before = inOrder();
    auto source = std::make_unique<WritesBetweenChunks>(*db, kStatement, QVariantList{QStringLiteral("x")},
                                                        QStringLiteral("Код"));
    WritesBetweenChunks* chunks = source.get();
    qint64 lastRead = -1;
    chunks->between = [&](qint64 last) {
        lastRead = last;
        // A row not read yet goes, one comes at the end; a row of the first chunk goes (read: it stays till a refresh).
        other->exec(QStringLiteral("DELETE FROM DOC_V WHERE [Код] = ?"), {before.at(before.size() - 10)});
        other->exec(QStringLiteral("DELETE FROM DOC_V WHERE [Код] = ?"), {before.at(50)});
        other->exec(QStringLiteral("INSERT INTO DOC_V (NAME, TAG) VALUES ('яяя новый', 'склад')"));
    };
    QSignalSpy finished(g.get(), &Grid::loadFinished);
    g->openWindow(std::move(source));
    if (sorted)
        g->sortBy(g->column(QStringLiteral("colName")), Qt::AscendingOrder);
    QVERIFY(g->isLoading());
    const QVariantList picked = {g->key(41), g->key(42)};
    g->selectRows({41, 42});
    g->setCurrentKey(g->key(40));
    g->selectRows({41, 42});
    const QVariant focused = g->key(40);
    QVERIFY(finished.wait(10000));
    QVERIFY2(chunks->limits.size() >= 3, qPrintable(QString::number(chunks->limits.size())));
    const qsizetype cut = before.indexOf(lastRead);
    QVERIFY(cut >= 1000);
    // The rows up to the last one read as they were, those after it as they are now.
    QList<qint64> wanted = before.mid(0, cut + 1);
    const QList<qint64> now = inOrder();
    wanted += now.mid(now.indexOf(lastRead) + 1);
    QCOMPARE(shownKeys(*g), wanted);
    QCOMPARE(g->footerText(g->column(QStringLiteral("colNo"))), QString::number(wanted.size()));
    QCOMPARE(g->currentKey(), focused);
    QCOMPARE(g->selectedKeys().size(), 2);
    QVERIFY(g->selectedKeys().contains(picked.at(0)) && g->selectedKeys().contains(picked.at(1)));
}

// Chunk after chunk, the keys of a query are those one statement reads, filtered as it filters them.
void TestGridWindow::chunksGiveTheKeysOfOneStatement()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 3000);
    SqlRowSource whole(*db, kStatement, {QStringLiteral("x")}, QStringLiteral("Код"));
    SqlRowSource narrow(*db, kStatement, {QStringLiteral("x")}, QStringLiteral("Код"));
    narrow.setNarrowForm(QStringLiteral("FROM DOC_V WHERE TAG <> ?"), {QStringLiteral("x")}, docFields("NAME"));
    using Kind = GridColumn::Kind;
    const std::vector<std::vector<GridSourceQuery::Filter>> filters = {
        {},
        {{QStringLiteral("NAME"), Kind::Text, QStringLiteral("%гов")}},
        {{QStringLiteral("DATADOC"), Kind::Date, QStringLiteral("%2024")}, {QStringLiteral("REG"), Kind::Check, QStringLiteral("Да")}},
    };
    // Sorts with nulls, runs of equal values (letter case aside), dates beside texts that are none, both ways.
    const struct {
        const char* field;
        Kind kind;
        bool descending;
    } sorts[] = {
        {"", Kind::Text, false},         {"NAME", Kind::Text, false},   {"NAME", Kind::Text, true},
        {"DATADOC", Kind::Date, false},  {"DATADOC", Kind::Date, true}, {"REG", Kind::Check, true},
        {"DATAI", Kind::Text, true},     {"EDITED", Kind::Text, false},
    };
    for (SqlRowSource* source : {&whole, &narrow}) {
        for (const auto& f : filters) {
            for (const auto& sort : sorts) {
                GridSourceQuery q;
                q.filters = f;
                q.sortField = QString::fromUtf8(sort.field);
                q.sortKind = sort.kind;
                q.descending = sort.descending;
                const QList<qint64> oneRead = sourceKeys(*source, q);
                QVERIFY(!oneRead.isEmpty());
                QVERIFY2(chunkedKeys(*source, q, 61) == oneRead,
                         qPrintable(QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(sort.field)).arg(sort.descending).arg(f.size())));
            }
        }
    }
    GridSourceQuery grouped;
    grouped.groupField = QStringLiteral("TAG");
    QVERIFY(!whole.readsKeysInChunks(grouped));
}

// The keys placed group after group in the program come out as the engine orders them in one statement (the
// groups by their value as shown, letter case folded, then the sort, then the key), with its counts; a group shows
// its first row's value. Through the whole statement, the narrow form, and the narrow form with its rows read
// without conditions for the values.
void TestGridWindow::groupedKeysAsTheEngineOrdersThem()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 700);
    // Values beside "Склад"/"склад" that fold alike only as the database folds them, and one that sorts first.
    db->exec(QStringLiteral("UPDATE DOC_V SET TAG = 'СКЛАД' WHERE [Код] % 29 = 0 AND TAG <> 'x'"));
    db->exec(QStringLiteral("UPDATE DOC_V SET TAG = NULL WHERE [Код] % 31 = 0 AND TAG <> 'x'"));
    db->exec(QStringLiteral("UPDATE DOC_V SET TAG = 'Ёж' WHERE [Код] % 37 = 0 AND TAG <> 'x'"));
    db->exec(QStringLiteral("UPDATE DOC_V SET TAG = 'ёж' WHERE [Код] % 41 = 0 AND TAG <> 'x'"));
    const QString statement = QStringLiteral("SELECT DOC_V.[Код] AS [Код], DOC_V.NAME AS NAME, DOC_V.DATADOC AS DATADOC, "
                                             "DOC_V.DATAI AS DATAI, DOC_V.EDITED AS EDITED, DOC_V.REG AS REG, "
                                             "DOC_V.TAG AS TAG FROM DOC_V WHERE DOC_V.TAG <> ? OR DOC_V.TAG IS NULL");
    const QVariantList params{QStringLiteral("x")};
    const QHash<QString, QString> fields = docFields("NAME");
    SqlRowSource whole(*db, statement, params, QStringLiteral("Код"));
    SqlRowSource narrow(*db, statement, params, QStringLiteral("Код"));
    narrow.setNarrowForm(QStringLiteral("FROM DOC_V WHERE DOC_V.TAG <> ? OR DOC_V.TAG IS NULL"), params, fields);
    SqlRowSource anyRow(*db, statement, params, QStringLiteral("Код"));
    anyRow.setNarrowForm(QStringLiteral("FROM DOC_V WHERE DOC_V.TAG <> ? OR DOC_V.TAG IS NULL"), params, fields);
    anyRow.setAnyRowForm(QStringLiteral("FROM DOC_V"));
    using Kind = GridColumn::Kind;
    const struct {
        const char* name;
        const char* group;
        Kind groupKind;
        const char* sort;
        Kind sortKind;
        bool descending;
        const char* filter;  // on NAME
    } cases[] = {
        {"tag, as stated", "TAG", Kind::Text, "", Kind::Text, false, ""},
        {"tag, name descending", "TAG", Kind::Text, "NAME", Kind::Text, true, ""},
        {"tag, short dates, filtered", "TAG", Kind::Text, "DATADOC", Kind::Date, false, "%гов"},
        {"check, moments", "REG", Kind::Check, "EDITED", Kind::Text, false, ""},
        {"day as shown, name", "DATAI", Kind::Text, "NAME", Kind::Text, false, ""},
        {"name, as stated", "NAME", Kind::Text, "", Kind::Text, false, ""},
        {"nothing passes", "TAG", Kind::Text, "NAME", Kind::Text, false, "нет такого"},
    };
    // Names that come in the order of their keys, two spellings to a name (the groups made one after another);
    // then one empty name among them, which sends the rest through the table.
    const char* ascendingNames[] = {
        "UPDATE DOC_V SET NAME = (CASE WHEN [Код] % 2 = 0 THEN 'ИМЯ ' ELSE 'имя ' END) || printf('%04d', [Код] / 2)",
        "UPDATE DOC_V SET NAME = NULL WHERE [Код] = 350",
    };
    for (int round = 0; round < 3; ++round) {
    if (round > 0)
        db->exec(QString::fromUtf8(ascendingNames[round - 1]));
    for (const auto& c : cases) {
        if (round > 0 && QByteArray(c.group) != "NAME")
            continue;
        GridSourceQuery q;
        q.groupField = QString::fromUtf8(c.group);
        q.groupKind = c.groupKind;
        q.sortField = QString::fromUtf8(c.sort);
        q.sortKind = c.sortKind;
        q.descending = c.descending;
        if (*c.filter)
            q.filters.push_back({QStringLiteral("NAME"), Kind::Text, QString::fromUtf8(c.filter)});
        const QList<qint64> expected = sourceKeys(whole, q);
        const std::vector<std::pair<QString, int>> counted = whole.groups(q);
        GridSourceQuery ungrouped = q;
        ungrouped.groupField.clear();
        const GridHeldKeys held{ungrouped, [&] {
                                    const QList<qint64> k = sourceKeys(whole, ungrouped);
                                    return std::vector<qint64>(k.begin(), k.end());
                                }()};
        QCOMPARE(held.keys.size(), size_t(expected.size()));
        for (SqlRowSource* source : {&whole, &narrow, &anyRow}) {
            for (const GridHeldKeys* h : {static_cast<const GridHeldKeys*>(nullptr), &held}) {
                const GridGroupedKeys g = ReadGroupedKeys(*source, q, h);
                QVERIFY2(listOf(g.keys) == expected, c.name);
                QVERIFY2(listOf(g.inGroupOrder) == listOf(held.keys), c.name);
                QVERIFY2(g.groups.size() == counted.size(), c.name);
                qsizetype first = 0;
                for (size_t k = 0; k < counted.size(); ++k) {
                    QVERIFY2(g.groups.count(k) == counted[k].second, c.name);
                    QVERIFY2(compareNoCase(g.groups.value(k), counted[k].first) == 0, c.name);
                    // The value of the group's first row, as a cell of that kind shows it.
                    const QString shown = db->scalar(QStringLiteral("SELECT coalesce(%1, '') FROM DOC_V WHERE [Код] = ?")
                                                         .arg(SqlRowSource::shownExpression(q.groupField, q.groupKind)),
                                                     {expected.at(first)})
                                              .toString();
                    QVERIFY2(g.groups.value(k) == shown, c.name);
                    first += counted[k].second;
                }
            }
        }
    }
    }
}

// Keys a window holds give the order inside the groups only for the same filters and the same order; a held key
// whose row is gone sends the order back to the engine.
void TestGridWindow::heldKeysGiveTheOrderInsideGroupsOnlyWhereItIsTheSame()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 300);
    SqlRowSource source(*db, kStatement, {QStringLiteral("x")}, QStringLiteral("Код"));
    // A register's source sorts its short-date column along the date index when ungrouped: another order.
    SqlRowSource dated(*db, kStatement, {QStringLiteral("x")}, QStringLiteral("Код"));
    dated.setSearchTable(QStringLiteral("DOC_V"));
    using Kind = GridColumn::Kind;
    GridSourceQuery q;
    q.groupField = QStringLiteral("REG");
    q.groupKind = Kind::Check;
    q.sortField = QStringLiteral("NAME");
    GridSourceQuery ungrouped = q;
    ungrouped.groupField.clear();
    GridSourceQuery otherSort = ungrouped;
    otherSort.descending = true;
    GridSourceQuery otherFilter = ungrouped;
    otherFilter.filters.push_back({QStringLiteral("NAME"), Kind::Text, QStringLiteral("а")});
    GridSourceQuery grouped = ungrouped;
    grouped.groupField = QStringLiteral("TAG");
    GridSourceQuery byDate = q;
    byDate.sortField = QStringLiteral("DATADOC");
    byDate.sortKind = Kind::Date;
    GridSourceQuery byDateUngrouped = byDate;
    byDateUngrouped.groupField.clear();
    const struct {
        const char* name;
        SqlRowSource* source;
        GridSourceQuery heldFor;
        GridSourceQuery query;
        bool used;
    } cases[] = {
        {"same filters and order", &source, ungrouped, q, true},
        {"other order", &source, otherSort, q, false},
        {"other filter", &source, otherFilter, q, false},
        {"keys of a grouped query", &source, grouped, q, false},
        {"short dates, the same order", &source, byDateUngrouped, byDate, true},
        {"short dates along the date index", &dated, byDateUngrouped, byDate, false},
    };
    for (const auto& c : cases) {
        // The keys held in reverse tell whether they were taken.
        QList<qint64> keys = sourceKeys(*c.source, c.query);
        std::vector<qint64> reversed(keys.rbegin(), keys.rend());
        const GridHeldKeys held{c.heldFor, reversed};
        QCOMPARE(c.source->givesOrderInGroups(held, c.query), c.used);
        const GridGroupedKeys g = ReadGroupedKeys(*c.source, c.query, &held);
        QVERIFY2((listOf(g.inGroupOrder) == listOf(reversed)) == c.used, c.name);
        QVERIFY2((listOf(g.keys) == keys) != c.used, c.name);
    }
    // A held key of a row gone since: the engine's order and counts.
    const QList<qint64> before = sourceKeys(source, ungrouped);
    const GridHeldKeys held{ungrouped, std::vector<qint64>(before.begin(), before.end())};
    db->exec(QStringLiteral("DELETE FROM DOC_V WHERE [Код] = ?"), {before.at(10)});
    const GridGroupedKeys g = ReadGroupedKeys(source, q, &held);
    QCOMPARE(listOf(g.keys), sourceKeys(source, q));
    QVERIFY(!listOf(g.keys).contains(before.at(10)));
    QVERIFY(g.groups.toList() == source.groups(q));
}

// A window whose keys are all in groups them without reading them again, also from one group to another; a new
// sort reads them; the rows are those of the grid holding every row.
void TestGridWindow::groupingALoadedWindowReadsNoKeysAgain()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 500);
    auto memory = makeGrid();
    auto window = makeGrid();
    loadAll(*memory, *db);
    int reads = 0;
    window->openWindow(std::make_unique<InGroupOrderCount>(
        std::make_unique<SqlRowSource>(*db, kStatement, QVariantList{QStringLiteral("x")}, QStringLiteral("Код")), &reads));
    auto same = [&] {
        QCOMPARE(window->groupCount(), memory->groupCount());
        for (int k = 0; k < memory->groupCount(); ++k)
            QCOMPARE(window->groupText(k), memory->groupText(k));
        const QAbstractItemModel* wm = window->view()->model();
        const QAbstractItemModel* mm = memory->view()->model();
        QCOMPARE(wm->rowCount(), mm->rowCount());
        for (int r = 0; r < wm->rowCount(); ++r)
            QCOMPARE(wm->index(r, 1).data().toString() + wm->index(r, 3).data().toString(),
                     mm->index(r, 1).data().toString() + mm->index(r, 3).data().toString());
    };
    // Grouped while its keys still come in: read.
    for (Grid* g : {memory.get(), window.get()})
        g->sortBy(g->column(QStringLiteral("colName")), Qt::AscendingOrder);
    QVERIFY(window->isLoading());
    for (Grid* g : {memory.get(), window.get()})
        g->setGroupColumn(g->column(QStringLiteral("colTag")));
    QCOMPARE(reads, 1);
    same();
    // Ungrouped, all in, then grouped: taken from the window; then another group: taken from the last one.
    for (Grid* g : {memory.get(), window.get()})
        g->setGroupColumn(nullptr);
    window->finishLoad();
    for (const QString& group : {QStringLiteral("colReg"), QStringLiteral("colDone")}) {
        for (Grid* g : {memory.get(), window.get()})
            g->setGroupColumn(g->column(group));
        QCOMPARE(reads, 1);
        same();
    }
    // A new sort while grouped: read.
    for (Grid* g : {memory.get(), window.get()})
        g->sortBy(g->column(QStringLiteral("colDoc")), Qt::DescendingOrder);
    QCOMPARE(reads, 2);
    same();
}

// A field read from another table is sorted and grouped from its values as the engine sorts the statement, in a
// window and by the program; a key with two value rows leaves the order to the engine.
void TestGridWindow::computedFieldSortedFromItsValues()
{
    QTemporaryDir dir;
    auto db = fixture(dir, 400);
    db->exec(QStringLiteral("CREATE TABLE PARAMS (IDDOC INTEGER, VALUE_PARAM TEXT COLLATE NOCASE)"));
    db->exec(QStringLiteral("INSERT INTO PARAMS SELECT [Код], CASE [Код] % 6 WHEN 0 THEN 'Ёж' WHEN 1 THEN 'ёж' "
                            "WHEN 2 THEN '' WHEN 3 THEN NULL ELSE 'Б' || ([Код] % 4) END FROM DOC_V WHERE [Код] % 5 <> 0"));
    const QString statement =
        QStringLiteral("SELECT (SELECT p.VALUE_PARAM FROM PARAMS p WHERE p.IDDOC = DOC_V.[Код]) AS VAL, DOC_V.* FROM DOC_V "
                       "WHERE TAG <> ?");
    auto sourceOf = [&] {
        auto source = std::make_unique<SqlRowSource>(*db, statement, QVariantList{QStringLiteral("x")}, QStringLiteral("Код"));
        source->setValueForm(QStringLiteral("VAL"), QStringLiteral("SELECT IDDOC AS [Код], VALUE_PARAM AS VAL FROM PARAMS"),
                             QStringLiteral("NULL"));
        return source;
    };
    SqlRowSource whole(*db, statement, {QStringLiteral("x")}, QStringLiteral("Код"));
    auto window = makeGrid();
    window->addColumn(QStringLiteral("colVal"), QStringLiteral("VAL"), QStringLiteral("Значение"));
    window->openWindow(sourceOf());
    window->finishLoad();
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        GridSourceQuery q;
        q.sortField = QStringLiteral("VAL");
        q.descending = order == Qt::DescendingOrder;
        window->sortBy(window->column(QStringLiteral("colVal")), order);
        QVERIFY(!window->isLoading());  // every key placed at once
        QCOMPARE(shownKeys(*window), sourceKeys(whole, q));
        q.groupField = QStringLiteral("VAL");
        window->setGroupColumn(window->column(QStringLiteral("colVal")));
        QCOMPARE(shownKeys(*window), sourceKeys(whole, q));
        QVERIFY(window->groupCount() == int(whole.groups(q).size()));
        window->setGroupColumn(nullptr);
        // Filtered by key from the rows whose value shows the text.
        q.groupField.clear();
        q.filters.push_back({QStringLiteral("VAL"), GridColumn::Kind::Text, QStringLiteral("%Ё")});
        window->setFilterText(window->column(QStringLiteral("colVal")), QStringLiteral("%Ё"));
        window->finishLoad();
        QCOMPARE(shownKeys(*window), sourceKeys(whole, q));
        QVERIFY(window->rowCount() > 0);
        window->clearFilter();
        window->finishLoad();
    }
    // Two value rows of one key: the engine's order, whichever row its statement takes.
    db->exec(QStringLiteral("INSERT INTO PARAMS VALUES (1, 'Я')"));
    auto source = sourceOf();
    GridSourceQuery q;
    q.sortField = QStringLiteral("VAL");
    QVERIFY(!OrderKeysByValues(*source, q));
    window->openWindow(std::move(source));
    window->sortBy(window->column(QStringLiteral("colVal")), Qt::AscendingOrder);
    window->finishLoad();
    QCOMPARE(shownKeys(*window), sourceKeys(whole, q));
}

QTEST_MAIN(TestGridWindow)
#include "test_grid_window.moc"
