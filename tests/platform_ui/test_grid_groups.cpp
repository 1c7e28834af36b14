// Group rows of the grid, and the grid's width: the last column fills the view, long captions elide with the
// whole caption as tool tip.
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// Users with their group ("GRUP"): keys 1..7.
std::unique_ptr<Grid> groupedGrid()
{
    auto g = std::make_unique<Grid>();
    g->setKeyField(QStringLiteral("Код"));
    g->addColumn(QStringLiteral("colNo"), {}, QStringLiteral("Счетчик"), GridColumn::Kind::RowNumber, 50);
    g->addColumn(QStringLiteral("colName"), QStringLiteral("NAME"), QStringLiteral("Имя"));
    g->addColumn(QStringLiteral("colGroup"), QStringLiteral("GRUP"), QStringLiteral("Группа"));
    const QStringList fields{QStringLiteral("Код"), QStringLiteral("NAME"), QStringLiteral("GRUP")};
    QList<QVariantList> rows;
    const char* data[][2] = {{"Иванов", "Склад"}, {"Петров", "бухгалтерия"}, {"Сидоров", "Склад"}, {"Орлов", ""},
                             {"Зайцев", "Бухгалтерия"}, {"Волков", "склад"}, {"Аксёнов", "Юристы"}};
    int key = 0;
    for (auto& d : data)
        rows.append({qlonglong(++key), QString::fromUtf8(d[0]), QString::fromUtf8(d[1])});
    g->setRows(fields, rows);
    g->setGroupColumn(g->column(QStringLiteral("colGroup")));
    g->resize(500, 400);
    return g;
}

QStringList groupTexts(const Grid& g)
{
    QStringList out;
    for (int k = 0; k < g.groupCount(); ++k)
        out << g.groupText(k);
    return out;
}

// What the view shows, row by row: "> text" for a group row, the row's key otherwise.
QStringList screenRows(const Grid& g)
{
    QStringList out;
    const QAbstractItemModel* m = g.view()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex i = m->index(r, 1);
        if (i.data(Qt::UserRole + 40).toBool())
            out << QStringLiteral("> ") + i.data().toString();
        else
            out << m->index(r, 0).siblingAtColumn(1).data(Qt::EditRole).toString();
    }
    return out;
}

}  // namespace

class TestGridGroups : public QObject {
    Q_OBJECT
private slots:
    void groupsByValueWithCounts();
    void foldingKeepsFocusAndSelectionOnData();
    void rowsKeepTheirNumbersUnderGroups();
    void filterAndSortRegroup();
    void endingGroupsRestoresThePlainList();
    void lastColumnFillsTheWidth();
    void captionsElideWithTheirToolTip();
};

void TestGridGroups::groupsByValueWithCounts()
{
    auto g = groupedGrid();
    // Letter case ignored, the value of the first row met shown; the empty value is a group of its own.
    QCOMPARE(groupTexts(*g), (QStringList{QStringLiteral("Группа:  (1)"), QStringLiteral("Группа: бухгалтерия (2)"),
                                          QStringLiteral("Группа: Склад (3)"), QStringLiteral("Группа: Юристы (1)")}));
    QCOMPARE(screenRows(*g),
             (QStringList{QStringLiteral("> Группа:  (1)"), QStringLiteral("Орлов"),
                          QStringLiteral("> Группа: бухгалтерия (2)"), QStringLiteral("Петров"),
                          QStringLiteral("Зайцев"), QStringLiteral("> Группа: Склад (3)"), QStringLiteral("Иванов"),
                          QStringLiteral("Сидоров"), QStringLiteral("Волков"), QStringLiteral("> Группа: Юристы (1)"),
                          QStringLiteral("Аксёнов")}));
    QCOMPARE(g->rowCount(), 7);  // rows of data only
    QCOMPARE(g->groupRowCount(2), 3);
}

void TestGridGroups::foldingKeepsFocusAndSelectionOnData()
{
    auto g = groupedGrid();
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    QSignalSpy activated(g.get(), &Grid::rowActivated);

    g->setCurrentKey(qlonglong(3));  // Сидоров, Склад
    g->selectRows({0, 2});           // Иванов and Сидоров
    g->setGroupExpanded(1, false);   // бухгалтерия folded: nothing of ours there
    QCOMPARE(g->currentKey().toLongLong(), 3);
    QCOMPARE(g->selectedKeys(), (QVariantList{qlonglong(1), qlonglong(3)}));
    QVERIFY(!screenRows(*g).contains(QStringLiteral("Петров")));

    // Folding the focused row's group leaves the focus on the group row: no row of data is current.
    g->setGroupExpanded(2, false);
    QCOMPARE(g->currentRow(), -1);
    QVERIFY(g->selectedRows().isEmpty());
    // Enter on a group row unfolds it and activates nothing.
    QTest::keyClick(g->view(), Qt::Key_Return);
    QVERIFY(g->groupExpanded(2));
    QCOMPARE(activated.count(), 0);
    QTest::keyClick(g->view(), Qt::Key_Left);
    QVERIFY(!g->groupExpanded(2));

    // Focusing a row in a folded group unfolds it.
    QVERIFY(g->setCurrentKey(qlonglong(2)));
    QVERIFY(g->groupExpanded(1));
    QCOMPARE(g->currentKey().toLongLong(), 2);
    QTest::keyClick(g->view(), Qt::Key_Return);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(g->key(activated.at(0).at(0).toInt()).toLongLong(), 2);

    // A click on a group row folds it; the fold of a value survives a reload.
    const QAbstractItemModel* m = g->view()->model();
    int lawyers = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 1).data().toString().contains(QStringLiteral("Юристы")))
            lawyers = r;
    QVERIFY(lawyers >= 0);
    QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {},
                      g->view()->visualRect(m->index(lawyers, 1)).center());
    QVERIFY(!g->groupExpanded(3));
    g->setRows({QStringLiteral("Код"), QStringLiteral("NAME"), QStringLiteral("GRUP")},
               {{qlonglong(7), QStringLiteral("Аксёнов"), QStringLiteral("ЮРИСТЫ")},
                {qlonglong(8), QStringLiteral("Белов"), QStringLiteral("Склад")}});
    // Склад and Юристы stay folded (Склад since the arrow key above); the focus goes to the first row on screen.
    QCOMPARE(screenRows(*g), (QStringList{QStringLiteral("> Группа: Склад (1)"), QStringLiteral("> Группа: ЮРИСТЫ (1)")}));
    QCOMPARE(g->currentRow(), -1);
}

void TestGridGroups::rowsKeepTheirNumbersUnderGroups()
{
    auto g = groupedGrid();
    // value(row) and key(row) still address rows of data in the list's own order.
    QCOMPARE(g->value(3, QStringLiteral("NAME")).toString(), QStringLiteral("Орлов"));
    QCOMPARE(g->key(6).toLongLong(), 7);
    const QAbstractItemModel* m = g->view()->model();
    QCOMPARE(m->index(1, 0).data().toInt(), 4);  // the row-number column shows the row's own number
}

void TestGridGroups::filterAndSortRegroup()
{
    auto g = groupedGrid();
    g->setFilterText(g->column(QStringLiteral("colName")), QStringLiteral("%ов"));
    QCOMPARE(groupTexts(*g), (QStringList{QStringLiteral("Группа:  (1)"), QStringLiteral("Группа: бухгалтерия (1)"),
                                          QStringLiteral("Группа: Склад (3)"), QStringLiteral("Группа: Юристы (1)")}));
    g->clearFilter();
    g->sortBy(g->column(QStringLiteral("colName")), Qt::AscendingOrder);
    const QStringList shown = screenRows(*g);
    // Inside a group the rows follow the list's sort.
    QVERIFY(shown.indexOf(QStringLiteral("Волков")) < shown.indexOf(QStringLiteral("Иванов")));
    QVERIFY(shown.indexOf(QStringLiteral("Иванов")) < shown.indexOf(QStringLiteral("Сидоров")));
    QVERIFY(shown.indexOf(QStringLiteral("Зайцев")) < shown.indexOf(QStringLiteral("Петров")));
}

void TestGridGroups::endingGroupsRestoresThePlainList()
{
    auto g = groupedGrid();
    g->setCurrentKey(qlonglong(5));
    g->setGroupColumn(nullptr);
    QCOMPARE(g->groupCount(), 0);
    QCOMPARE(g->view()->model(), static_cast<QAbstractItemModel*>(g->model()));
    QCOMPARE(g->currentKey().toLongLong(), 5);
    QCOMPARE(g->view()->model()->rowCount(), 7);
}

void TestGridGroups::lastColumnFillsTheWidth()
{
    auto g = groupedGrid();
    g->setGroupColumn(nullptr);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    QHeaderView* header = g->view()->horizontalHeader();
    QTRY_COMPARE(header->length(), g->view()->viewport()->width());
    // The stretch is the view's: the column keeps its own width for the layout stream.
    QCOMPARE(g->column(QStringLiteral("colGroup"))->width(), 100);
    // Hiding the last column makes the one before it fill, which then gives its width back when shown again.
    g->column(QStringLiteral("colGroup"))->setVisible(false);
    QTRY_COMPARE(header->length(), g->view()->viewport()->width());
    g->column(QStringLiteral("colGroup"))->setVisible(true);
    QTRY_COMPARE(header->sectionSize(1), 100);
    QCOMPARE(g->column(QStringLiteral("colName"))->width(), 100);
}

void TestGridGroups::captionsElideWithTheirToolTip()
{
    auto g = groupedGrid();
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    GridColumn* c = g->column(QStringLiteral("colName"));
    const QString caption = QStringLiteral("Печать и экспорт списков");
    c->setCaption(caption);
    auto* header = static_cast<GridHeader*>(g->view()->horizontalHeader());
    QCOMPARE(g->view()->model()->headerData(c->index(), Qt::Horizontal, Qt::ToolTipRole).toString(), caption);
    c->setWidth(60);
    QVERIFY(header->shownCaption(c->index()).endsWith(QChar(0x2026)));
    QVERIFY(header->shownCaption(c->index()).size() < caption.size());
    c->setWidth(400);
    QCOMPARE(header->shownCaption(c->index()), caption);
}

QTEST_MAIN(TestGridGroups)
#include "test_grid_groups.moc"
