/*
 * Puts a grid's rows under group rows by keeping two-way row tables between the view and the
 * GridModel. rebuild() sorts the model's shown rows into groups, from the window's own group runs
 * when these cover the rows and from the displayed texts otherwise; layoutRows() then lays out
 * groups and unfolded rows as proxy rows, and the mapping methods read its tables. The tables go
 * stale when the model's rows change, so apart from the first rebuild in the constructor they are
 * remade between beginResetModel() and endResetModel(). Without a group column rows map to
 * themselves.
 */
#include "platform_ui/grid/grid_groups.h"

#include "platform_ui/grid/grid_column.h"
#include "platform_ui/grid/grid_model.h"
#include "platform_ui/grid/grid_source.h"

#include <QItemSelection>

#include <algorithm>

GridGroupProxy::GridGroupProxy(GridModel* source, QObject* parent) : QAbstractProxyModel(parent), model_(source)
{
    // The model changes its rows only by resets; columns come and go one at a time.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &GridGroupProxy::beginResetModel);
    // rebuild() reads the model's new rows, so it has to wait for the end of the model's reset; it
    // comes before endResetModel() because the view asks for rows again from then on.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // The rows touched may lie anywhere under the groups: repaint the columns touched.
                if (rowCount() > 0)
                    emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()), roles);
            });
    // A window's rows come in at the end while its keys load.
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, &GridGroupProxy::beginResetModel);
    // A row added at the model's end may belong under a group in the middle, so an insertion
    // reaches the view as a full reset.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        rebuild();
        endResetModel();
    });
    connect(model_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // The proxy has the model's columns, so the range passes unchanged; the row tables hold no
    // columns and stay valid.
    connect(model_, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertColumns({}, first, last); });
    connect(model_, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); });
    connect(model_, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveColumns({}, first, last); });
    connect(model_, &QAbstractItemModel::columnsRemoved, this, [this] { endRemoveColumns(); });
    QAbstractProxyModel::setSourceModel(model_);
    rebuild();
}

void GridGroupProxy::setGroupColumn(GridColumn* column)
{
    beginResetModel();
    column_ = column;
    rebuild();
    endResetModel();
}

QString GridGroupProxy::groupText(int group) const
{
    const Group& g = groups_[size_t(group)];
    const QString caption = column_ ? column_->caption() : QString();
    // arg() is applied to the count's literal alone, before the parts are joined, so a caption or
    // value that contains %1 is shown as it is.
    return caption + QStringLiteral(": ") + groupValue(group) + QStringLiteral(" (%1)").arg(g.count);
}

QString GridGroupProxy::groupValue(int group) const
{
    const Group& g = groups_[size_t(group)];
    // The size is checked because the model may already have cleared its group runs while this
    // proxy still holds the groups of the load before; rebuild() brings the two together again at
    // the end of the reset.
    if (windowRuns_ && g.value.isNull()) {
        const GridGroupRuns& runs = model_->windowGroups();
        return size_t(group) < runs.size() ? runs.value(size_t(group)) : QString();  // a reload on its way
    }
    return g.value;
}

QString GridGroupProxy::foldedOf(int group) const
{
    const Group& g = groups_[size_t(group)];
    return g.folded.isNull() ? groupValue(group).toCaseFolded() : g.folded;
}

bool GridGroupProxy::isExpanded(int group) const
{
    // The empty set is tested first so that a grid with nothing folded does not have to read and
    // case-fold the group's value.
    return folded_.isEmpty() || !folded_.contains(foldedOf(group));
}

void GridGroupProxy::setExpanded(int group, bool expanded)
{
    // A reset makes the view drop its current index and selection, so a call that would change
    // nothing ends here.
    if (group < 0 || group >= groupCount() || isExpanded(group) == expanded)
        return;
    beginResetModel();
    if (expanded)
        folded_.remove(foldedOf(group));
    else
        folded_.insert(foldedOf(group));
    // Folding leaves the groups and their members as they are, so the proxy rows are laid out
    // again without another pass over the values.
    layoutRows();
    endResetModel();
}

void GridGroupProxy::rebuild()
{
    groups_.clear();
    windowRuns_ = false;
    memberRows_.clear();
    rows_.clear();
    groupRow_.clear();
    const int n = model_->rowCount();
    // Sized before the early return below, so that a lookup by model row stays in range and gives
    // -1 while no grouping applies.
    proxyOf_.assign(size_t(n), -1);
    groupOf_.assign(size_t(n), -1);
    const int column = column_ ? model_->gridColumns().indexOf(column_.data()) : -1;
    if (column < 0)
        return;
    // A grouped window has its rows in group order and the groups counted by the source.
    const GridGroupRuns& runs = model_->windowGroups();
    qint64 total = 0;
    for (size_t i = 0; i < runs.size(); ++i)
        total += runs.count(i);
    // The source's runs are used when their counts add up to the rows shown; otherwise the rows
    // are grouped below by their displayed text, which for a window means reading its pages. Runs
    // of 3 and 2 over 5 rows give groups starting at 0 and 3 and a groupOf_ of 0, 0, 0, 1, 1.
    if (model_->isWindow() && !runs.empty() && total == n) {
        // Each group's rows follow one another: kept as the first and the count.
        groups_.reserve(runs.size());
        int r = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            groups_.push_back({QString(), QString(), r, runs.count(i)});
            std::fill_n(groupOf_.begin() + r, runs.count(i), int(groups_.size()) - 1);
            r += runs.count(i);
        }
        windowRuns_ = true;
        layoutRows();
        return;
    }
    QHash<QString, int> byValue;
    std::vector<int> groupOfRow(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        // The case-folded text identifies the group and the first spelling met is the one shown:
        // model rows with the values B, a, A make a group B of one row and a group a of two.
        const QString value = model_->displayText(model_->sourceRow(r), column, r);
        const QString key = value.toCaseFolded();
        auto it = byValue.constFind(key);
        int g;
        if (it == byValue.cend()) {
            g = int(groups_.size());
            byValue.insert(key, g);
            groups_.push_back({value, key, 0, 0});
        } else {
            g = it.value();
        }
        groupOfRow[size_t(r)] = g;
        ++groups_[size_t(g)].count;
    }
    std::vector<int> order(groups_.size());
    for (size_t g = 0; g < order.size(); ++g)
        order[g] = int(g);
    std::stable_sort(order.begin(), order.end(), [this](int x, int y) {
        const Group& a = groups_[size_t(x)];
        const Group& b = groups_[size_t(y)];
        const int c = a.folded.compare(b.folded);
        return c != 0 ? c < 0 : a.value < b.value;
    });
    // The rows of the groups in their order, each group's rows in the model's order.
    std::vector<int> placeOf(groups_.size());
    // In that example the sorted order is a, B: the groups start at places 0 and 2, and
    // memberRows_ becomes 1, 2, 0. placeOf leads from the number a group got when first met to its
    // place in the sorted order.
    std::vector<Group> sorted;
    sorted.reserve(groups_.size());
    int first = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        Group g = std::move(groups_[size_t(order[k])]);
        g.first = first;
        first += g.count;
        placeOf[size_t(order[k])] = int(k);
        sorted.push_back(std::move(g));
    }
    groups_ = std::move(sorted);
    memberRows_.assign(size_t(n), 0);
    std::vector<int> next(groups_.size());
    for (size_t g = 0; g < groups_.size(); ++g)
        next[g] = groups_[g].first;
    // Taking the rows in ascending order keeps the model's order inside each group; next holds the
    // place where the group's next row goes.
    for (int r = 0; r < n; ++r) {
        const int g = placeOf[size_t(groupOfRow[size_t(r)])];
        groupOf_[size_t(r)] = g;
        memberRows_[size_t(next[size_t(g)]++)] = r;
    }
    layoutRows();
}

void GridGroupProxy::layoutRows()
{
    rows_.clear();
    groupRow_.assign(groups_.size(), -1);
    std::fill(proxyOf_.begin(), proxyOf_.end(), -1);
    for (size_t g = 0; g < groups_.size(); ++g) {
        groupRow_[g] = int(rows_.size());
        // Group g is stored as -(g + 1), since 0 is already a model row. Group a with rows 1 and 2
        // and group B with row 0 give rows_ -1, 1, 2, -2, 0; with a folded, rows_ is -1, -2, 0 and
        // proxyOf_ is 2, -1, -1.
        rows_.push_back(-int(g) - 1);
        const Group& group = groups_[g];
        if (!folded_.isEmpty() && folded_.contains(foldedOf(int(g))))
            continue;
        auto place = [this](int r) {
            proxyOf_[size_t(r)] = int(rows_.size());
            rows_.push_back(r);
        };
        // memberRows_ is empty for a window's groups, whose places are the model rows themselves.
        for (int k = group.first; k < group.first + group.count; ++k)
            place(memberRows_.empty() ? k : memberRows_[size_t(k)]);
    }
}

int GridGroupProxy::groupAt(int proxyRow) const
{
    if (!column_)
        return -1;
    if (proxyRow < 0 || size_t(proxyRow) >= rows_.size())
        return -1;
    const int v = rows_[size_t(proxyRow)];
    return v < 0 ? -v - 1 : -1;
}

int GridGroupProxy::modelRowAt(int proxyRow) const
{
    if (!column_)
        return proxyRow;
    if (proxyRow < 0 || size_t(proxyRow) >= rows_.size())
        return -1;
    const int v = rows_[size_t(proxyRow)];
    return v < 0 ? -1 : v;
}

int GridGroupProxy::proxyRowOf(int modelRow) const
{
    if (!column_)
        return modelRow;
    if (modelRow < 0 || size_t(modelRow) >= proxyOf_.size())
        return -1;
    return proxyOf_[size_t(modelRow)];
}

int GridGroupProxy::groupOfModelRow(int modelRow) const
{
    if (modelRow < 0 || size_t(modelRow) >= groupOf_.size())
        return -1;
    return groupOf_[size_t(modelRow)];
}

int GridGroupProxy::proxyRowOfGroup(int group) const
{
    return group >= 0 && size_t(group) < groupRow_.size() ? groupRow_[size_t(group)] : -1;
}

QModelIndex GridGroupProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid())
        return {};
    const int r = modelRowAt(proxyIndex.row());
    return r < 0 ? QModelIndex() : model_->index(r, proxyIndex.column());
}

QModelIndex GridGroupProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const int r = proxyRowOf(sourceIndex.row());
    return r < 0 ? QModelIndex() : index(r, sourceIndex.column());
}

QModelIndex GridGroupProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    // A valid parent gets no index and no rows, so the model's detail rows do not appear through
    // this proxy.
    return createIndex(row, column);
}

QModelIndex GridGroupProxy::parent(const QModelIndex&) const
{
    return {};
}

int GridGroupProxy::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return column_ ? int(rows_.size()) : model_->rowCount();
}

int GridGroupProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : model_->columnCount();
}

QVariant GridGroupProxy::data(const QModelIndex& index, int role) const
{
    // Group rows are answered here because the base class would map the index to the model, where
    // a group row has no counterpart.
    const int g = groupAt(index.row());
    if (g < 0)
        return QAbstractProxyModel::data(index, role);
    switch (role) {
    case GroupRowRole:
        return true;
    case GroupExpandedRole:
        return isExpanded(g);
    case Qt::DisplayRole:
        return groupText(g);
    case Qt::AccessibleTextRole:
        return groupText(g);
    default:
        return {};
    }
}

Qt::ItemFlags GridGroupProxy::flags(const QModelIndex& index) const
{
    // Without the selectable flag a group row stays out of the selection, which is meant to hold
    // rows of data.
    if (groupAt(index.row()) >= 0)
        return Qt::ItemIsEnabled;
    return QAbstractProxyModel::flags(index);
}

QVariant GridGroupProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns are the model's own; the base class would look for them through the first row, a group row.
    return model_->headerData(section, orientation, role);
}

QItemSelection GridGroupProxy::mapSelectionToSource(const QItemSelection& selection) const
{
    // Neighbouring proxy rows may lie far apart in the model and group rows drop out, so a range
    // is carried over row by row.
    QItemSelection out;
    for (const QItemSelectionRange& range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (const int m = modelRowAt(r); m >= 0)
                out.select(model_->index(m, range.left()), model_->index(m, range.right()));
    return out;
}

QItemSelection GridGroupProxy::mapSelectionFromSource(const QItemSelection& selection) const
{
    QItemSelection out;
    for (const QItemSelectionRange& range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (const int p = proxyRowOf(r); p >= 0)
                out.select(index(p, range.left()), index(p, range.right()));
    return out;
}
