/*
 * Loads a register's folders into a flat vector and presents them to a QTreeView as a tree.
 * Parents, children and the internal id of every model index are positions in that vector, so a
 * load or a clear makes earlier indexes and Folder pointers useless. FolderTree owns the dealings
 * with the view: it reloads the model, puts the focus back by key and sizes the view. Its quiet_
 * flag is raised while the program moves the focus, so that focusChanged reports the other moves.
 */
#include "registers/folder_tree.h"

#include "platform/sqlite_db.h"
#include "platform_ui/standard_icons.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace {

// The values are the model's column numbers; ColumnCount has to stay last, since it serves as
// their number.
enum Column { NameColumn, IdColumn, CountColumn, ColumnCount };

}  // namespace

FolderTreeModel::FolderTreeModel(const RegisterInfo& reg, QObject* parent) : QAbstractItemModel(parent), reg_(reg) {}

// Works in three passes: read the rows, settle each row's parent, then link the children. The
// first two fill a local vector, so if reading throws, the model still holds its former rows and
// no reset has begun.
void FolderTreeModel::load(SqliteDb& db)
{
    std::vector<Folder> rows;
    SqlQuery q = db.query(QStringLiteral("SELECT [Код], [PAPKA], [DOP3], [COUNTS], [ID], [IMAGEINDEX] FROM %1 "
                                         "ORDER BY [Код]")
                              .arg(sqlName(reg_.folderTable)));
    QHash<qint64, int> byKey;
    while (q.next()) {
        Folder f;
        f.key = q.integer(0);
        f.name = q.text(1);
        f.parentKey = q.value(2);
        f.count = q.integer(3);
        f.id = q.value(4);
        f.imageIndex = int(q.integer(5));
        byKey.insert(f.key, int(rows.size()));
        rows.push_back(f);
    }
    // Parents: an existing folder that is not the folder itself and not below it.
    for (size_t r = 0; r < rows.size(); ++r) {
        const QVariant& p = rows[r].parentKey;
        if (p.isNull() || !byKey.contains(p.toLongLong()))
            continue;
        const int parent = byKey.value(p.toLongLong());
        bool loop = false;
        // Climbs from the proposed parent by stored keys; meeting row r again means r is in a loop
        // and stays at the top. The step limit ends a climb that enters a loop r is not part of.
        // With keys 1, 2, 3 and parents 2, 1, 1, rows 0 and 1 find themselves and go to the top,
        // while row 2 circles for four steps and is then placed under row 0.
        for (int a = parent, steps = 0; a >= 0 && steps <= int(rows.size()); ++steps) {
            if (a == int(r)) {
                loop = true;
                break;
            }
            const QVariant& up = rows[size_t(a)].parentKey;
            a = (up.isNull() || !byKey.contains(up.toLongLong())) ? -1 : byKey.value(up.toLongLong());
        }
        if (!loop)
            rows[r].parent = parent;
    }
    beginResetModel();
    rows_ = std::move(rows);
    top_.clear();
    // Rows are taken in table order, which gives top_ and each children list that order too.
    // Parents must be settled before this pass.
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].parent < 0)
            top_.push_back(int(r));
        else
            rows_[size_t(rows_[r].parent)].children.push_back(int(r));
    }
    endResetModel();
}

void FolderTreeModel::clear()
{
    beginResetModel();
    rows_.clear();
    top_.clear();
    endResetModel();
}

// The pointer leads into rows_ and holds until the next load or clear.
const FolderTreeModel::Folder* FolderTreeModel::folder(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    return &rows_[size_t(index.internalId())];
}

// Turns a position in rows_ into an index by looking up its place among its siblings. A negative
// row, the parent of a top folder, gives the invalid index that Qt takes for the root.
QModelIndex FolderTreeModel::indexOfRow(int row) const
{
    if (row < 0)
        return {};
    const int parent = rows_[size_t(row)].parent;
    const std::vector<int>& siblings = parent < 0 ? top_ : rows_[size_t(parent)].children;
    const auto it = std::find(siblings.begin(), siblings.end(), row);
    return createIndex(int(it - siblings.begin()), 0, quintptr(row));
}

QModelIndex FolderTreeModel::indexOfKey(qint64 key) const
{
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].key == key)
            return indexOfRow(int(r));
    return {};
}

QModelIndex FolderTreeModel::indexOfName(const QString& name) const
{
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].name == name)
            return indexOfRow(int(r));
    return {};
}

QModelIndex FolderTreeModel::firstIndex() const
{
    return top_.empty() ? QModelIndex() : createIndex(0, 0, quintptr(top_.front()));
}

// The row is a place among siblings, the internal id a position in rows_: with top_ holding 0 and
// 3, index(1, 0) carries 3.
QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    const std::vector<int>& list = parent.isValid() ? rows_[size_t(parent.internalId())].children : top_;
    if (size_t(row) >= list.size())
        return {};
    return createIndex(row, column, quintptr(list[size_t(row)]));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOfRow(rows_[size_t(child.internalId())].parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(top_.size());
    // By Qt's convention children hang on column 0 alone; the other cells of a row have none.
    if (parent.column() != 0)
        return 0;
    return int(rows_[size_t(parent.internalId())].children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    const Folder* f = folder(index);
    if (!f)
        return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn: return f->name;
        case IdColumn: return f->id;
        case CountColumn: return f->count;
        default: return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return StandardIcon(QStyle::SP_DirIcon);
    if (role == Qt::TextAlignmentRole && index.column() == CountColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant FolderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn: return QStringLiteral("Папки");
    case IdColumn: return QStringLiteral("ID");
    case CountColumn: return QStringLiteral("Кол-во");
    default: return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the view's empty area, which accepts drops as the folders do.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

// ---------------------------------------------------------------------------------------------------------------

FolderTree::FolderTree(QTreeView* view, const RegisterInfo& reg, QObject* parent)
    : QObject(parent), view_(view), model_(new FolderTreeModel(reg, this))
{
    // The model goes in first: setModel gives the view the selection model connected below, and
    // hiding a column or setting its resize mode needs the model's columns.
    view_->setModel(model_);
    view_->setHeaderHidden(false);
    view_->setColumnHidden(IdColumn, true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    view_->header()->setSectionResizeMode(CountColumn, QHeaderView::ResizeToContents);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!quiet_)
            emit focusChanged();
    });
}

void FolderTree::setCurrentQuietly(const QModelIndex& index)
{
    // A plain flag, not a counter: it is lowered at the end whatever it was before, so a caller
    // that needs quiet afterwards must raise it again.
    quiet_ = true;
    if (index.isValid()) {
        // Opens every ancestor, since a folder under a collapsed parent would not be seen.
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            view_->expand(p);
        view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view_->scrollTo(index);
    } else {
        view_->selectionModel()->clearCurrentIndex();
    }
    quiet_ = false;
}

// The focus is given as a key because indexes do not survive the reset. Every folder is expanded
// afterwards, so branches the user had collapsed open again.
void FolderTree::reload(SqliteDb& db, const QVariant& focusKey)
{
    quiet_ = true;
    model_->load(db);
    quiet_ = false;
    view_->expandAll();
    QModelIndex at = focusKey.isValid() ? model_->indexOfKey(focusKey.toLongLong()) : QModelIndex();
    setCurrentQuietly(at.isValid() ? at : model_->firstIndex());
    fitNames();
}

// The tree is at least as wide as its longest name at its depth with the count beside it, up to a fifth of the
// screen, so that the folders can be read in the main window as it first opens.
void FolderTree::fitNames()
{
    const QFontMetrics fm(view_->font());
    const int icon = view_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view_);
    const auto& rows = model_->rows();
    int widest = 0;
    for (const FolderTreeModel::Folder& f : rows) {
        // Depth counts the indents left of the name. With an indentation of 20, an icon of 16 and
        // a name 100 wide, a top folder in a decorated tree needs 20 + 16 + 100 + 16 = 152, and
        // its child with an equally long name 172.
        int depth = view_->rootIsDecorated() ? 1 : 0;
        for (int p = f.parent, guard = 0; p >= 0 && guard < 64; p = rows[size_t(p)].parent, ++guard)
            ++depth;
        widest = qMax(widest, depth * view_->indentation() + icon + fm.horizontalAdvance(f.name) + 16);
    }
    // The cast is needed because QTreeView makes sizeHintForColumn protected; the call is virtual,
    // so the tree's own version still runs.
    const int count = qMax(view_->header()->sectionSizeHint(CountColumn), static_cast<QAbstractItemView*>(view_)->sizeHintForColumn(CountColumn));
    const int wanted = widest + count + 2 * view_->frameWidth() + view_->verticalScrollBar()->sizeHint().width();
    // On a screen 1920 wide the cap is 384: a wanted width of 300 is kept, one of 500 is cut to
    // 384. Without a screen the cap is 204.
    const int cap = (view_->screen() ? view_->screen()->availableGeometry().width() : 1024) / 5;
    view_->setMinimumWidth(qMin(wanted, cap));
}

const FolderTreeModel::Folder* FolderTree::focused() const
{
    return model_->folder(view_->currentIndex());
}

QVariant FolderTree::focusedKey() const
{
    const FolderTreeModel::Folder* f = focused();
    return f ? QVariant(f->key) : QVariant();
}

QString FolderTree::focusedName() const
{
    const FolderTreeModel::Folder* f = focused();
    return f ? f->name : QString();
}

// An unknown key leaves the focus where it was and answers false.
bool FolderTree::focusKey(qint64 key)
{
    const QModelIndex at = model_->indexOfKey(key);
    if (at.isValid())
        setCurrentQuietly(at);
    return at.isValid();
}

bool FolderTree::focusName(const QString& name)
{
    const QModelIndex at = model_->indexOfName(name);
    if (at.isValid())
        setCurrentQuietly(at);
    return at.isValid();
}

// With no folders the current index is cleared instead.
void FolderTree::focusFirst()
{
    setCurrentQuietly(model_->firstIndex());
}
