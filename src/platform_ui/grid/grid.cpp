/*
 * Joins a row model to a table view, a header with a filter row, a footer and tabs of detail
 * grids. Three row numbers meet here: source rows as stored, model rows after sorting and
 * filtering, and view rows, which differ from model rows while the group proxy is the view's
 * model. Rows passed to and from Grid's public methods are model rows; viewIndex and
 * rowOfViewIndex translate. aboutToReset and wasReset carry focus and selection over a model
 * reset, and keys whose rows are not loaded yet wait for later batches.
 */
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"

#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid_groups.h"
#include "platform_ui/grid/grid_view.h"
#include "platform_ui/window_finish.h"

#include <QDataStream>
#include <QIODevice>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr quint32 kLayoutMagic = 0x54474C59;  // "TGLY"
constexpr quint32 kFilterMagic = 0x5447464C;  // "TGFL"
// The streams' format version; a reader takes every version from 1 up to this one.
constexpr quint16 kStreamVersion = 1;
// Bounds the count read from a stream before it drives a loop, so damaged bytes cannot ask for
// billions of entries.
constexpr qint32 kMostColumns = 100000;

// Pins the encoding of QDataStream, which otherwise follows the Qt release in use. Layouts,
// filters and drags are read with the same setting, so changing it would make stored streams
// unreadable.
void prepare(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_6_0);
}

}  // namespace

const QString Grid::EmptyText = QStringLiteral("<Нет данных для отображения>");

// The accessible name of a column's editor in the filter row.
QString Grid::filterEditorName(const QString& caption)
{
    return QStringLiteral("Фильтр: ") + caption;
}

// ---------------------------------------------------------------------------------------------------------------
// GridColumn

GridColumn::GridColumn(Grid* grid) : QObject(grid), grid_(grid) {}

// Deleting a column is enough to take it out of its grid. When the grid goes first, its destructor
// has set grid_ to null and nothing is called back.
GridColumn::~GridColumn()
{
    if (grid_)
        grid_->columnDestroyed(this);
}

// The change kind tells columnChanged which parts to refresh. The setters that come here return
// early on an equal value, so setting a property again costs nothing.
void GridColumn::notify(int what)
{
    if (grid_)
        grid_->columnChanged(this, what);
}

void GridColumn::setField(const QString& field)
{
    if (field_ == field)
        return;
    field_ = field;
    notify(Grid::DataChange);
}

void GridColumn::setCaption(const QString& caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    notify(Grid::DataChange);
}

void GridColumn::setKind(Kind kind)
{
    if (kind_ == kind)
        return;
    kind_ = kind;
    notify(Grid::DataChange);
}

void GridColumn::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    notify(Grid::VisibilityChange);
}

void GridColumn::setWidth(int width)
{
    if (width_ == width)
        return;
    width_ = width;
    notify(Grid::WidthChange);
}

// Needs no notification: the flag is read when createColumnChooser builds its menu.
void GridColumn::setInChooser(bool listed)
{
    inChooser_ = listed;
}

void GridColumn::setEditable(bool editable)
{
    editable_ = editable;
}

void GridColumn::setDecimals(int decimals)
{
    if (decimals_ == decimals)
        return;
    decimals_ = decimals;
    notify(Grid::DataChange);
}

void GridColumn::setSummary(Summary summary)
{
    if (summary_ == summary)
        return;
    summary_ = summary;
    notify(Grid::SummaryChange);
}

// Looked up in the model's list at each call rather than stored, so it stays right when other
// columns come or go; -1 once the grid is gone. This is the logical index, which does not change
// when the user drags columns about.
int GridColumn::index() const
{
    return grid_ ? int(grid_->model()->gridColumns().indexOf(const_cast<GridColumn*>(this))) : -1;
}

int GridColumn::visualIndex() const
{
    return grid_ ? grid_->view()->horizontalHeader()->visualIndex(index()) : -1;
}

// ---------------------------------------------------------------------------------------------------------------
// Grid

Grid::Grid(QWidget* parent) : QWidget(parent)
{
    model_ = new GridModel(this);
    groups_ = new GridGroupProxy(model_, this);  // before the grid's own connections: it regroups first
    view_ = new GridTableView(this);
    header_ = new GridHeader(view_);
    view_->setHorizontalHeader(header_);
    ExposeHeaderInputs(view_);  // the filter row, for readers
    view_->setModel(model_);
    view_->setItemDelegate(new GridDelegate(view_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setDragEnabled(true);
    view_->setDragDropMode(QAbstractItemView::DragOnly);
    view_->setDefaultDropAction(Qt::MoveAction);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setWordWrap(true);
    QHeaderView* rows = view_->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    header_->setSectionsMovable(true);
    header_->setSectionsClickable(true);
    header_->setHighlightSections(false);
    header_->setSortIndicatorShown(true);
    header_->setSortIndicator(-1, Qt::AscendingOrder);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    header_->setStretchLastSection(true);  // no empty band right of the last column


    footer_ = new GridFooter(this);
    // Hidden until updateFooter finds a column with a summary; the tabs below stay hidden until
    // there is a detail level.
    footer_->hide();
    details_ = new QTabWidget(this);
    details_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // While details are shown, spare height is shared three to one between the rows and the
    // details.
    layout->addWidget(view_, 3);
    layout->addWidget(footer_);
    layout->addWidget(details_, 1);

    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &Grid::aboutToReset);
    connect(model_, &QAbstractItemModel::modelReset, this, &Grid::wasReset);
    connect(model_, &QAbstractItemModel::dataChanged, this, &Grid::updateFooter);
    // A window's rows come in at the end while its keys load.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first) {
        // Rows added below the screen change nothing shown: the row heights and column widths stay.
        const int bottom = view_->rowAt(view_->viewport()->height() - 1);
        // A negative bottom means that the rows end above the lower edge of the viewport, so new
        // ones do come into view.
        if (bottom < 0 || first <= bottom)
            view_->rowsChanged();
        // Each batch may bring more of the kept keys, so the kept selection is applied anew.
        // Without one, the first batch gives the focus to a grid that has none.
        if (keeping_)
            applyKeptSelection();
        else if (currentRow() < 0)
            focusFirstShownRow();
        takePendingKey();
        updateFooter();
    });
    // A key that has not turned up by the end of the load is given up, so it cannot take the focus
    // during a later one.
    connect(model_, &GridModel::loadFinished, this, [this] {
        pendingKey_.clear();
        keeping_ = false;
        emit loadFinished();
    });
    connect(model_, &GridModel::loadFailed, this, &Grid::loadFailed);
    // A press by the user overrules any focus or selection still waiting for rows to arrive.
    connect(view_, &QAbstractItemView::pressed, this, [this] {
        pendingKey_.clear();
        pendingSelection_.clear();
        keeping_ = false;
    });
    // The model reports the source row; listeners get the model row, like everywhere else in the
    // grid's interface.
    connect(model_, &GridModel::checkToggled, this, [this](int source, GridColumn* column, bool checked) {
        emit checkToggled(model_->viewRow(source), column, checked);
    });
    connectSelection();
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (const int row = rowOfViewIndex(i); row >= 0)
            emit rowActivated(row);
    });
    // A group row stands for no row of data and answers -1, so a click there folds or unfolds its
    // group instead.
    connect(view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (const int row = rowOfViewIndex(i); row >= 0)
            emit rowClicked(row);
        else
            toggleGroupAt(i);
    });
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        header_->adjustEditors();
        footer_->update();
    });
    // syncingWidth_ marks resizes made from a column's own width, which need no writing back.
    // Hiding a section reports size 0, and storing that would lose the width to return to.
    connect(header_, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // The last column stretches to the view's width: that width is the view's, not the column's.
        if (GridColumn* c = model_->gridColumn(logical); c && !syncingWidth_ && size > 0 && !isStretched(logical))
            c->width_ = size;
        view_->columnsResized();
        footer_->update();
    });
    connect(model_, &QAbstractItemModel::headerDataChanged, view_, &GridTableView::refreshGeometry);
    connect(header_, &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
    connect(header_, &QHeaderView::sortIndicatorChanged, this, &Grid::sortIndicatorChanged);
    connect(header_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = createColumnChooser(this);
        menu->exec(header_->mapToGlobal(pos));
        delete menu;
    });
    view_->rowsChanged();
}

// The first row on screen: under groups, the first row of an unfolded group (a folded group is left folded),
// else the first group row.
void Grid::focusFirstShownRow()
{
    if (view_->model() == model_) {
        setCurrentRow(0);
        return;
    }
    for (int p = 0; p < groups_->rowCount(); ++p)
        if (const int row = groups_->modelRowAt(p); row >= 0) {
            setCurrentRow(row);
            return;
        }
    // Moves the focus without selecting, because a group row is no row of data.
    if (groups_->rowCount() > 0)
        view_->selectionModel()->setCurrentIndex(groups_->index(0, 0), QItemSelectionModel::NoUpdate);
}

// Walks back from the right end past hidden columns; the first one shown is the one the header
// stretches. With logical columns in the order 2, 0, 1 and column 1 hidden, the answer is true for
// 0.
bool Grid::isStretched(int logical) const
{
    if (!header_->stretchLastSection())
        return false;
    for (int v = header_->count() - 1; v >= 0; --v)
        if (const int l = header_->logicalIndex(v); !header_->isSectionHidden(l))
            return l == logical;
    return false;
}

// These connections belong to one selection model. The view gets a new one with each new model, so
// setGroupColumn calls this again after such a switch.
void Grid::connectSelection()
{
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                updateDetails();
                emit focusedRowChanged(rowOfViewIndex(current));
            });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit selectionChanged(); });
}

// Under groups a row folded away has a negative proxy row, so callers that must show the row
// unfold its group before asking for the index.
QModelIndex Grid::viewIndex(int row, int column) const
{
    if (view_->model() == model_)
        return model_->index(row, column);
    return groups_->index(groups_->proxyRowOf(row), column);
}

// Answers -1 both for an invalid index and for a group row, so callers test one value for "no row
// of data".
int Grid::rowOfViewIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    return view_->model() == model_ ? index.row() : groups_->modelRowAt(index.row());
}

void Grid::toggleGroupAt(const QModelIndex& index)
{
    if (view_->model() != groups_ || !index.isValid())
        return;
    const int group = groups_->groupAt(index.row());
    if (group >= 0)
        setGroupExpanded(group, !groups_->isExpanded(group));
}

// Groups by the column, or with null ungroups. Focus and selection are noted first because
// changing the view's model drops them. A window reads its rows in another order, so there the
// focus returns by key; otherwise the row numbers still hold. A column of another grid is ignored.
void Grid::setGroupColumn(GridColumn* column)
{
    if (column && column->grid_ != this)
        return;
    const int current = currentRow();
    const QList<int> selected = selectedRows();
    QItemSelectionModel* old = view_->selectionModel();
    const QVariant currentKey = model_->isWindow() && current >= 0 ? key(current) : QVariant();
    model_->setWindowGroup(column);  // a window reads its rows in group order
    groups_->setGroupColumn(column);
    view_->setModel(column ? static_cast<QAbstractItemModel*>(groups_) : model_);
    // Group rows are bands across the whole row: the cells of data draw their own lines instead of the view.
    view_->setShowGrid(!column);
    // From one group column to another the view keeps its model and its selection model.
    if (view_->selectionModel() != old) {
        // QAbstractItemView::setModel does not delete the selection model it replaces.
        delete old;
        connectSelection();
    }
    view_->rowsChanged();
    if (currentKey.isValid()) {
        setCurrentKey(currentKey);
    } else if (current >= 0) {
        setCurrentRow(current);
        // Comes after setCurrentRow, which selects its one row and would undo a wider selection.
        selectRows(selected);
    }
}

GridColumn* Grid::groupColumn() const
{
    return groups_->groupColumn();
}

int Grid::groupCount() const
{
    return groups_->groupColumn() ? groups_->groupCount() : 0;
}

QString Grid::groupText(int group) const
{
    return group >= 0 && group < groupCount() ? groups_->groupText(group) : QString();
}

int Grid::groupRowCount(int group) const
{
    return group >= 0 && group < groupCount() ? groups_->groupRowCount(group) : 0;
}

bool Grid::groupExpanded(int group) const
{
    return group >= 0 && group < groupCount() && groups_->isExpanded(group);
}

void Grid::setGroupExpanded(int group, bool expanded)
{
    if (group < 0 || group >= groupCount() || groups_->isExpanded(group) == expanded)
        return;
    // Folding resets the view: the focus and the selection stay on the rows of data still on screen; a focused
    // row folded away leaves the focus on its group's row.
    const int current = currentRow();
    // Copied before the fold, since the view's selection does not survive it. These are model
    // rows, which folding leaves as they are; the proxy rows are worked out again afterwards.
    std::vector<int> selected;
    for (int r : selectedRows())
        selected.push_back(r);
    groups_->setExpanded(group, expanded);
    view_->rowsChanged();
    const QModelIndex focus = current >= 0 && groups_->proxyRowOf(current) >= 0
                                  ? viewIndex(current)
                                  : groups_->index(groups_->proxyRowOfGroup(group), 0);
    view_->selectionModel()->setCurrentIndex(focus, QItemSelectionModel::NoUpdate);
    // rowRanges leaves out rows that are folded away, so they drop from the selection and do not
    // come back when the group is unfolded.
    view_->selectionModel()->select(rowRanges(selected), QItemSelectionModel::ClearAndSelect);
}

// The columns are children of the grid and are deleted by QObject's destructor, after the grid's
// own part has ended. Clearing grid_ keeps their destructors from calling into it.
Grid::~Grid()
{
    for (GridColumn* c : model_->gridColumns())
        c->grid_ = nullptr;
}

QTableView* Grid::view() const
{
    return view_;
}

// ---------------------------------------------------------------------------------------------------------------
// Columns

GridColumn* Grid::addColumn(const QString& objectName, const QString& field, const QString& caption,
                            GridColumn::Kind kind, int width)
{
    // The fields are set directly, not through the setters: those would notify the grid about a
    // column that the model does not know yet and that has no index.
    auto* c = new GridColumn(this);
    c->setObjectName(objectName);
    c->field_ = field;
    c->caption_ = caption;
    c->kind_ = kind;
    c->width_ = width;
    model_->insertGridColumn(c);
    const int logical = c->index();
    // The width is already stored in the column; the flag keeps the resize handler from storing it
    // again.
    syncingWidth_ = true;
    header_->resizeSection(logical, width);
    syncingWidth_ = false;
    auto* editor = new GridFilterEditor(header_);
    editor->setEnabled(kind != GridColumn::Kind::RowNumber);
    editor->setAccessibleName(filterEditorName(caption));
    // textEdited fires for typing, not for setText, so the places that write a filter into the
    // editor do not filter a second time.
    connect(editor, &QLineEdit::textEdited, this, [this, c](const QString& text) {
        model_->setFilterTexts({{c, text}}, false);
        emit filterChanged();
    });
    connect(editor, &GridFilterEditor::keyPressed, this, [this, c] { emit filterKeyPressed(c); });
    // A text put into the editor by code reaches the model here, when Enter is pressed and the
    // model holds another one.
    connect(editor, &GridFilterEditor::enterPressed, this, [this, c, editor] {
        if (editor->text() != model_->filterText(c))
            setFilterText(c, editor->text());
    });
    header_->insertEditor(logical, editor);
    return c;
}

GridColumn* Grid::column(const QString& objectName) const
{
    for (GridColumn* c : model_->gridColumns())
        if (c->objectName() == objectName)
            return c;
    return nullptr;
}

// Goes from left to right as on screen, hidden columns included, whereas the model's own list is
// in logical order. saveLayout relies on this to record the places of the columns.
QList<GridColumn*> Grid::columns() const
{
    QList<GridColumn*> out;
    for (int v = 0; v < header_->count(); ++v)
        if (GridColumn* c = model_->gridColumn(header_->logicalIndex(v)))
            out.append(c);
    return out;
}

void Grid::moveColumn(GridColumn* column, int visualIndex)
{
    if (!column || column->grid_ != this)
        return;
    // Moves the section in the header alone: logical indexes, and with them the model's columns
    // and the filter editors, stay as they are. A position out of range goes to the nearest end.
    header_->moveSection(header_->visualIndex(column->index()), qBound(0, visualIndex, header_->count() - 1));
}

QMenu* Grid::createColumnChooser(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (GridColumn* c : columns()) {
        if (!c->inChooser())
            continue;
        QAction* a = menu->addAction(c->caption().isEmpty() ? c->objectName() : c->caption());
        a->setCheckable(true);
        a->setChecked(c->isVisible());
        a->setData(c->objectName());
        // Takes effect at once, while the menu is open. The column is the receiver, so Qt drops
        // the connection if it is deleted first.
        connect(a, &QAction::toggled, c, &GridColumn::setVisible);
    }
    return menu;
}

// Brings the header, the model and the view in line with a property the column has already stored.
// The footer follows in each case, as captions, widths and summaries all may show in it.
void Grid::columnChanged(GridColumn* column, int change)
{
    const int logical = column->index();
    switch (change) {
    case DataChange:
        if (QWidget* e = header_->editor(logical)) {
            e->setEnabled(column->kind() != GridColumn::Kind::RowNumber);
            e->setAccessibleName(filterEditorName(column->caption()));
        }
        model_->gridColumnChanged(column);
        break;
    case VisibilityChange:
        header_->setSectionHidden(logical, !column->isVisible());
        header_->adjustEditors();
        view_->columnsResized();
        break;
    case WidthChange:
        syncingWidth_ = true;
        header_->resizeSection(logical, column->width());
        syncingWidth_ = false;
        break;
    // Nothing but the footer depends on it, and that is refreshed below.
    case SummaryChange:
        break;
    }
    updateFooter();
}

// Called from the column's destructor. The editor goes first, while the logical index still points
// at the same column in header and model; a negative index means that the model has already let it
// go.
void Grid::columnDestroyed(GridColumn* column)
{
    const int logical = column->index();
    if (logical < 0)
        return;
    header_->removeEditor(logical);
    model_->removeGridColumn(column);
    updateFooter();
}

// ---------------------------------------------------------------------------------------------------------------
// Rows

void Grid::setKeyField(const QString& field)
{
    model_->setKeyField(field);
}

QString Grid::keyField() const
{
    return model_->keyField();
}

void Grid::setRows(const QStringList& fields, const QList<QVariantList>& rows)
{
    model_->setRows(fields, rows);
}

void Grid::setRows(const SqlRows& rows)
{
    model_->setRows(rows.columns, rows.rows);
}

void Grid::load(SqlQuery& query)
{
    model_->load(query);
}

void Grid::startLoad(SqlQuery&& query)
{
    // A key still awaited from the load before must not take the focus in this one.
    pendingKey_.clear();
    keeping_ = false;
    model_->startLoad(std::move(query));
}

void Grid::openWindow(std::unique_ptr<GridRowSource> source)
{
    pendingKey_.clear();
    keeping_ = false;
    model_->openWindow(std::move(source));
}

bool Grid::isLoading() const
{
    return model_->isLoading();
}

void Grid::finishLoad()
{
    model_->finishLoad();
}

void Grid::clearRows()
{
    keeping_ = false;
    model_->clearRows();
}

int Grid::rowCount() const
{
    return model_->rowCount();
}

int Grid::totalRowCount() const
{
    return model_->totalRows();
}

// A row out of range gives an invalid value, so currentKey may pass on the -1 of a grid without
// focus.
QVariant Grid::value(int row, const QString& field) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return model_->value(model_->sourceRow(row), field);
}

QVariant Grid::key(int row) const
{
    return value(row, model_->keyField());
}

void Grid::setValue(int row, const QString& field, const QVariant& value)
{
    if (row >= 0 && row < rowCount())
        model_->setValue(model_->sourceRow(row), field, value);
}

// ---------------------------------------------------------------------------------------------------------------
// Focus and selection

int Grid::currentRow() const
{
    return rowOfViewIndex(view_->currentIndex());
}

QVariant Grid::currentKey() const
{
    return key(currentRow());
}

// Focuses the row, selects it alone, unfolds its group if needed and scrolls to it. An explicit
// choice also ends the restoring begun by keepSelection, so later batches will not move the focus
// away. A row out of range changes nothing else.
void Grid::setCurrentRow(int row)
{
    keeping_ = false;
    if (row < 0 || row >= rowCount() || model_->columnCount() == 0)
        return;
    if (view_->model() == groups_ && groups_->proxyRowOf(row) < 0)
        setGroupExpanded(groups_->groupOfModelRow(row), true);
    // Taken after the unfolding, which shifts the proxy rows.
    const QModelIndex i = viewIndex(row);
    view_->selectionModel()->setCurrentIndex(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(i);
}

// Focuses the key asked for before its row was loaded, with its selection, once the row is there; the focused
// cell goes back to the column it had before the rows were reset (a filter typed in that column's cell).
void Grid::takePendingKey()
{
    if (!pendingKey_.isValid())
        return;
    // Copied because setCurrentKey clears both pending members on entry.
    const QVariantList selection = pendingSelection_;
    // The temporary copy matters: the parameter is a reference, and setCurrentKey clears
    // pendingKey_ before it looks the key up.
    if (!setCurrentKey(QVariant(pendingKey_))) {
        // While loading goes on, setCurrentKey has stored the key again, so its selection is put
        // back beside it for the next batch.
        if (pendingKey_.isValid())
            pendingSelection_ = selection;
        return;
    }
    const int row = currentRow();
    if (savedColumn_ > 0 && savedColumn_ < model_->columnCount())
        view_->selectionModel()->setCurrentIndex(viewIndex(row, savedColumn_), QItemSelectionModel::NoUpdate);
    // A single key needs no more work, as setCurrentRow has already selected its row.
    if (selection.size() > 1)
        view_->selectionModel()->select(rowRanges(model_->findKeys(selection)), QItemSelectionModel::ClearAndSelect);
}

// Restores focus and selection by key. While a load runs, the keys stay in force and are applied
// to each batch, until the load ends, the user presses in the view or a row is chosen explicitly.
// Without a load one application is final.
void Grid::keepSelection(const QVariant& key, const QVariantList& selected)
{
    pendingKey_.clear();
    pendingSelection_.clear();
    keptKey_ = key;
    keptKeys_ = selected;
    keeping_ = true;
    applyKeptSelection();
    if (!model_->isLoading())
        keeping_ = false;
}

// The focus goes to the kept key; failing that, to the topmost row of the kept selection; failing
// that, to the first row, provided nothing has the focus yet. With the focused key 7 gone and the
// selected key 9 in row 4, row 4 gets it. Keys not found are passed over.
void Grid::applyKeptSelection()
{
    std::vector<int> rows;
    for (int source : model_->findKeys(keptKeys_))
        if (const int r = model_->viewRow(source); r >= 0)
            rows.push_back(r);
    int current = keptKey_.isValid() ? model_->viewRow(model_->findSourceRow(model_->keyField(), keptKey_)) : -1;
    if (current < 0 && !rows.empty())
        current = *std::min_element(rows.begin(), rows.end());
    if (current < 0 && currentRow() < 0 && rowCount() > 0)
        current = 0;
    if (current >= 0) {
        if (view_->model() == groups_ && groups_->proxyRowOf(current) < 0)
            setGroupExpanded(groups_->groupOfModelRow(current), true);
        const int column = savedColumn_ > 0 && savedColumn_ < model_->columnCount() ? savedColumn_ : 0;
        // Not done through setCurrentRow, which would clear keeping_ and so stop the restoring
        // after the first batch.
        view_->selectionModel()->setCurrentIndex(viewIndex(current, column), QItemSelectionModel::NoUpdate);
    }
    view_->selectionModel()->select(rowRanges(rows), QItemSelectionModel::ClearAndSelect);
}

// Answers true when the row was found and focused. While a load runs, an unknown key is remembered
// and tried again as rows arrive, so false may mean "not yet". Any earlier request is dropped
// first.
bool Grid::setCurrentKey(const QVariant& key)
{
    pendingKey_.clear();
    pendingSelection_.clear();
    keeping_ = false;
    const int row = model_->viewRow(model_->findSourceRow(model_->keyField(), key));
    if (row < 0) {
        if (model_->isLoading())
            pendingKey_ = key;
        return false;
    }
    setCurrentRow(row);
    return true;
}

// Scrolls the row into view, so the call can change what is on screen. It measures the first
// column that is not hidden, since a hidden cell has no rectangle; a row without a valid index
// gives an empty one.
QRect Grid::rowRect(int row)
{
    int column = 0;
    while (column < model_->columnCount() && view_->isColumnHidden(column))
        ++column;
    const QModelIndex i = viewIndex(row, column);
    if (!i.isValid())
        return {};
    view_->scrollTo(i);
    return view_->visualRect(i);
}

// Answers model rows in ascending order, each once. Several selection ranges can cover the same
// row, hence the sort and unique; group rows are left out.
QList<int> Grid::selectedRows() const
{
    QList<int> rows;
    for (const QItemSelectionRange& r : view_->selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (const int modelRow = view_->model() == model_ ? row : groups_->modelRowAt(row); modelRow >= 0)
                rows.append(modelRow);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QVariantList Grid::selectedKeys() const
{
    QVariantList keys;
    for (int row : selectedRows())
        keys.append(key(row));
    return keys;
}

// Ranges of whole rows of the view for the rows of data given.
QItemSelection Grid::rowRanges(std::vector<int> rows) const
{
    QItemSelection selection;
    const QAbstractItemModel* model = view_->model();
    const int lastColumn = model->columnCount() - 1;
    if (lastColumn < 0)
        return selection;
    if (model == groups_) {
        // Rows folded away have no place in the view and are dropped.
        std::vector<int> shown;
        for (int r : rows)
            if (const int p = groups_->proxyRowOf(r); p >= 0)
                shown.push_back(p);
        rows.swap(shown);
    }
    std::sort(rows.begin(), rows.end());
    size_t i = 0;
    // Neighbours and repeats are joined into one range, which keeps large selections small: rows
    // 2, 3, 3, 5 become 2 to 3 and 5 to 5.
    while (i < rows.size()) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
            ++j;
        selection.append(QItemSelectionRange(model->index(rows[i], 0), model->index(rows[j], lastColumn)));
        i = j + 1;
    }
    return selection;
}

// Replaces the selection and leaves the focus where it is. Rows out of range are dropped, and an
// empty list clears the selection.
void Grid::selectRows(const QList<int>& rows)
{
    keeping_ = false;
    std::vector<int> valid;
    for (int r : rows)
        if (r >= 0 && r < rowCount())
            valid.push_back(r);
    view_->selectionModel()->select(rowRanges(valid), QItemSelectionModel::ClearAndSelect);
}

// Runs while the model still holds the old rows, the last moment at which view rows can be turned
// into something that outlives the reset.
void Grid::aboutToReset()
{
    savedCurrent_ = -1;
    savedSelection_.clear();
    savedKey_.clear();
    savedKeys_.clear();
    // On a reload the saved state stays empty; wasReset then has no old row to return to and
    // starts from the first one shown.
    if (model_->reloading_)
        return;
    const int current = currentRow();
    savedColumn_ = current >= 0 ? view_->currentIndex().column() : 0;
    if (model_->isWindow()) {
        // Rows of a window are positions: the focus and the selection go by key.
        savedKey_ = currentKey();
        savedKeys_ = selectedKeys();
        return;
    }
    // Source rows stay the same when sorting or filtering reorders the rows; model rows do not.
    savedCurrent_ = current >= 0 ? model_->sourceRow(current) : -1;
    for (int row : selectedRows())
        savedSelection_.push_back(model_->sourceRow(row));
}

// Second half of aboutToReset: finds the saved rows in the new order and puts focus and selection
// back. Rows now filtered out are dropped, and if the focused one is among them, the first row
// shown takes the focus.
void Grid::wasReset()
{
    view_->rowsChanged();
    if (model_->isWindow() && savedKey_.isValid()) {
        savedSelection_ = model_->findKeys(savedKeys_);
        savedCurrent_ = model_->findSourceRow(model_->keyField(), savedKey_);
        // The row may still be on its way, so its key and the selection are left for
        // takePendingKey to try at each batch.
        if (savedCurrent_ < 0 && model_->isLoading()) {
            pendingKey_ = savedKey_;
            pendingSelection_ = savedKeys_;
        }
        savedKey_.clear();
        savedKeys_.clear();
    }
    std::vector<int> rows;
    for (int source : savedSelection_)
        if (int r = model_->viewRow(source); r >= 0)
            rows.push_back(r);
    int current = model_->viewRow(savedCurrent_);
    savedSelection_.clear();
    if (current < 0) {
        focusFirstShownRow();
    } else {
        // The focused cell stays in its column (a filter typed in that column's cell, say).
        const int column = savedColumn_ >= 0 && savedColumn_ < model_->columnCount() ? savedColumn_ : 0;
        // NoUpdate moves the focus alone; the selection is set as a whole just below.
        view_->selectionModel()->setCurrentIndex(viewIndex(current, column), QItemSelectionModel::NoUpdate);
        // The focused row is selected when no selected row has survived.
        if (rows.empty())
            rows.push_back(current);
        view_->selectionModel()->select(rowRanges(rows), QItemSelectionModel::ClearAndSelect);
    }
    takePendingKey();
    // A selection model drops its current index on reset without a signal, so with no row focused
    // the details have to be refreshed from here.
    if (currentRow() < 0)
        updateDetails();
    updateFooter();
}

// ---------------------------------------------------------------------------------------------------------------
// Sort and filter row

void Grid::sortBy(GridColumn* column, Qt::SortOrder order)
{
    if (!column || column->grid_ != this)
        return;
    // Without the blocker the header would report the new indicator and sortIndicatorChanged would
    // sort a second time.
    const QSignalBlocker block(header_);
    header_->setSortIndicator(column->index(), order);
    model_->sort(column->index(), order);
    header_->viewport()->update();
}

void Grid::clearSort()
{
    const QSignalBlocker block(header_);
    header_->setSortIndicator(-1, Qt::AscendingOrder);
    // Column -1 stands for no sort, as it does for the header's indicator.
    model_->sort(-1);
    header_->viewport()->update();
}

GridColumn* Grid::sortColumn() const
{
    return model_->gridColumn(model_->sortColumn());
}

Qt::SortOrder Grid::sortOrder() const
{
    return model_->sortOrder();
}

// By now the header has already moved its arrow. A row number column cannot be sorted, so the
// arrow is put back to the sort in force, with signals blocked to keep this from running again.
void Grid::sortIndicatorChanged(int logical, Qt::SortOrder order)
{
    GridColumn* c = model_->gridColumn(logical);
    if (!c || c->kind() == GridColumn::Kind::RowNumber) {
        const QSignalBlocker block(header_);
        header_->setSortIndicator(model_->sortColumn(), model_->sortOrder());
        return;
    }
    model_->sort(logical, order);
}

void Grid::setFilterText(GridColumn* column, const QString& text)
{
    if (!column || column->grid_ != this)
        return;
    // With false the filters of the other columns stay; clearFilter and restoreFilter pass true to
    // replace them all in one call.
    model_->setFilterTexts({{column, text}}, false);
    // Shows what the model holds, not what was passed in, so the editor and the filter in force
    // agree.
    if (auto* e = qobject_cast<QLineEdit*>(header_->editor(column->index())))
        e->setText(model_->filterText(column));
    emit filterChanged();
}

QString Grid::filterText(GridColumn* column) const
{
    return model_->filterText(column);
}

void Grid::clearFilter()
{
    model_->setFilterTexts({}, true);
    for (GridColumn* c : model_->gridColumns())
        if (auto* e = qobject_cast<QLineEdit*>(header_->editor(c->index())))
            e->clear();
    emit filterChanged();
}

void Grid::setFilterRowVisible(bool visible)
{
    header_->setEditorsVisible(visible);
}

QLineEdit* Grid::filterEditor(GridColumn* column) const
{
    return column ? qobject_cast<QLineEdit*>(header_->editor(column->index())) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Look

void Grid::setRowStyler(GridModel::RowStyler styler)
{
    model_->setRowStyler(std::move(styler));
}

void Grid::refreshStyles()
{
    model_->refreshStyles();
}

void Grid::setFitRowHeights(bool fit)
{
    header_->setWrapCaptions(fit);
    view_->setFitRowHeights(fit);
    view_->setWordWrap(fit);
    view_->refreshGeometry();
}

void Grid::setWrapCaptions(bool wrap)
{
    header_->setWrapCaptions(wrap);
    view_->refreshGeometry();
}

QString Grid::footerText(GridColumn* column) const
{
    return model_->summaryText(column);
}

// Asks isHidden, not isVisible: the answer then holds even while the window around the grid is not
// on screen.
bool Grid::emptyTextShown() const
{
    return !view_->emptyLabel()->isHidden();
}

// Also runs when rows arrive or data change, so the repaint brings the sums up to date. The footer
// takes up room just when some column has a summary.
void Grid::updateFooter()
{
    bool any = false;
    for (GridColumn* c : model_->gridColumns())
        any = any || c->summary() != GridColumn::Summary::None;
    footer_->setVisible(any);
    footer_->update();
}

// ---------------------------------------------------------------------------------------------------------------
// Streams

QByteArray Grid::saveLayout() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepare(out);
    const QList<GridColumn*> shown = columns();
    out << kLayoutMagic << kStreamVersion << qint32(shown.size());
    for (GridColumn* c : shown)
        out << c->objectName() << c->field() << c->caption() << qint32(c->kind()) << c->isVisible()
            << qint32(c->width()) << c->inChooser() << qint32(c->decimals());
    GridColumn* sorted = sortColumn();
    // An empty name records that nothing is sorted; restoreLayout then clears the sort.
    out << (sorted ? sorted->objectName() : QString()) << qint32(sortOrder());
    return bytes;
}

bool Grid::restoreLayout(const QByteArray& bytes, bool createMissing)
{
    return restoreLayout(bytes, ColumnNameTest([createMissing](const QString&) { return createMissing; }));
}

// Reads the whole stream before touching a column, so a damaged or foreign one answers false and
// leaves the grid as it was. Columns are matched by object name; mayCreate decides for each
// unknown name whether a column is made.
bool Grid::restoreLayout(const QByteArray& bytes, const ColumnNameTest& mayCreate)
{
    struct Entry {
        QString name, field, caption;
        qint32 kind = 0, width = 0, decimals = -1;
        bool visible = true, inChooser = true;
    };
    QDataStream in(bytes);
    prepare(in);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = 0;
    in >> magic >> version >> count;
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || version < 1 || version > kStreamVersion
        || count < 0 || count > kMostColumns)
        return false;
    QList<Entry> entries;
    // Stops at the first failed read. The half-filled entry does no harm, because the status test
    // below then discards them all.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        Entry e;
        in >> e.name >> e.field >> e.caption >> e.kind >> e.visible >> e.width >> e.inChooser >> e.decimals;
        entries.append(e);
    }
    QString sortName;
    qint32 order = 0;
    in >> sortName >> order;
    if (in.status() != QDataStream::Ok)
        return false;

    const QList<GridColumn*> before = columns();
    QList<GridColumn*> named;
    for (const Entry& e : entries) {
        // A column that exists takes its visibility, width and place from the stream; its field,
        // caption, kind and decimals stay as the program set them. A column created here takes
        // those from the stream too.
        GridColumn* c = column(e.name);
        if (!c && !e.name.isEmpty() && mayCreate && mayCreate(e.name)) {
            // A number outside the enum is held to the nearest end, so -1 becomes 0.
            const auto kind = GridColumn::Kind(qBound(0, int(e.kind), int(GridColumn::Kind::RowNumber)));
            c = addColumn(e.name, e.field, e.caption, kind, e.width);
            c->setInChooser(e.inChooser);
            c->setDecimals(e.decimals);
        }
        // If a name occurs twice, its first entry counts.
        if (!c || named.contains(c))
            continue;
        named.append(c);
        c->setVisible(e.visible);
        // A width outside 1 to 10000 is ignored and the column keeps the one it has.
        if (e.width > 0 && e.width <= 10000)
            c->setWidth(e.width);
    }
    // The named columns in the blob's order; the others keep their places among them.
    QList<GridColumn*> placed = named;
    // With A B C D on screen and a stream naming D, B, the list starts as D B; A goes in at 0 and
    // C at 2, giving A D C B.
    for (int i = 0; i < before.size(); ++i)
        if (!named.contains(before.at(i)))
            placed.insert(qMin(i, int(placed.size())), before.at(i));
    // Filled from the left: each move takes a column from the places not yet settled, so those
    // already done stay put.
    for (int v = 0; v < placed.size(); ++v)
        header_->moveSection(header_->visualIndex(placed.at(v)->index()), v);

    if (GridColumn* s = column(sortName); s && !sortName.isEmpty())
        sortBy(s, order == qint32(Qt::DescendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        clearSort();
    return true;
}

// Writes just the columns that have a filter text. The rest come back empty, since restoreFilter
// replaces all filters.
QByteArray Grid::saveFilter() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepare(out);
    QList<QPair<QString, QString>> texts;
    for (GridColumn* c : model_->gridColumns())
        if (const QString t = model_->filterText(c); !t.isEmpty())
            texts.append({c->objectName(), t});
    out << kFilterMagic << kStreamVersion << qint32(texts.size());
    for (const auto& t : texts)
        out << t.first << t.second;
    return bytes;
}

// Nothing is applied until the whole stream has been read, so a damaged one answers false and
// leaves the filters alone. Names without a column here are skipped.
bool Grid::restoreFilter(const QByteArray& bytes)
{
    QDataStream in(bytes);
    prepare(in);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = 0;
    in >> magic >> version >> count;
    if (in.status() != QDataStream::Ok || magic != kFilterMagic || version < 1 || version > kStreamVersion
        || count < 0 || count > kMostColumns)
        return false;
    QHash<GridColumn*, QString> texts;
    for (qint32 i = 0; i < count; ++i) {
        QString name, text;
        in >> name >> text;
        if (in.status() != QDataStream::Ok)
            return false;
        if (GridColumn* c = column(name))
            texts.insert(c, text);
    }
    model_->setFilterTexts(texts, true);
    for (GridColumn* c : model_->gridColumns())
        if (auto* e = qobject_cast<QLineEdit*>(header_->editor(c->index())))
            e->setText(model_->filterText(c));
    emit filterChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Export, drag, details

QList<int> Grid::visibleColumnOrder() const
{
    QList<int> out;
    for (int v = 0; v < header_->count(); ++v) {
        const int logical = header_->logicalIndex(v);
        if (!header_->isSectionHidden(logical))
            out.append(logical);
    }
    return out;
}

QMimeData* Grid::dragData() const
{
    QModelIndexList indexes;
    // The indexes belong to the model, not to the view, because mimeData is asked of model_ even
    // while groups are shown.
    for (int row : selectedRows())
        indexes.append(model_->index(row, 0));
    return model_->mimeData(indexes);
}

QString Grid::dragMimeType()
{
    return GridModel::mimeType();
}

namespace {
// Reads version, origin and keys in that order. When it answers false the outputs may be partly
// filled, so both callers return an empty value then.
bool readDrag(const QMimeData* mime, QString* from, QVariantList* keys)
{
    if (!mime || !mime->hasFormat(Grid::dragMimeType()))
        return false;
    QDataStream in(mime->data(Grid::dragMimeType()));
    prepare(in);
    quint16 version = 0;
    in >> version;
    if (version != 1)
        return false;
    in >> *from >> *keys;
    return in.status() == QDataStream::Ok;
}
}  // namespace

QVariantList Grid::draggedKeys(const QMimeData* mime)
{
    QString from;
    QVariantList keys;
    return readDrag(mime, &from, &keys) ? keys : QVariantList();
}

QString Grid::draggedFrom(const QMimeData* mime)
{
    QString from;
    QVariantList keys;
    return readDrag(mime, &from, &keys) ? from : QString();
}

// A detail level is a whole Grid in a tab of its own, linked by two fields: updateDetails hands it
// the value of masterField in the focused row, to be matched with its linkField. The tabs appear
// with the first level unless details are switched off.
Grid* Grid::addDetailLevel(const QString& caption, const QString& linkField, const QString& masterField)
{
    auto* level = new Grid(details_);
    level->model_->setLinkField(linkField);
    details_->addTab(level, caption);
    model_->addDetailLevel(level->model_, masterField);
    levels_.append({level, masterField});
    details_->setVisible(detailsVisible_);
    updateDetails();
    return level;
}

void Grid::setDetailsVisible(bool visible)
{
    detailsVisible_ = visible;
    model_->setDetailsShown(visible);
    details_->setVisible(visible && !levels_.isEmpty());
    updateDetails();
}

// Runs whenever the focus moves. Without a focused row, or while details are hidden, each level
// gets an invalid value instead of a stale one.
void Grid::updateDetails()
{
    if (levels_.isEmpty())
        return;
    const int row = currentRow();
    for (const DetailLevel& l : levels_)
        l.grid->model_->setLinkValue(detailsVisible_ && row >= 0 ? value(row, l.masterField) : QVariant());
}
