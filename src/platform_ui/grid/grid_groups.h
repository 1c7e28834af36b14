#pragma once
// Group rows of a Grid: a proxy between the GridModel and the view that puts the model's shown rows under one
// group row per value of one column (the value as shown). Groups follow their values in order (letter case
// ignored); inside a group the rows keep the model's order (its sort and filter row). A group folds and unfolds;
// the fold of a value is kept across reloads. Not used outside platform/grid.

#include <QAbstractProxyModel>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <vector>

class GridColumn;
class GridModel;

class GridGroupProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    // On a group row: GroupRowRole true, GroupExpandedRole whether it is unfolded.
    enum Role { GroupRowRole = Qt::UserRole + 40, GroupExpandedRole };

    explicit GridGroupProxy(GridModel* source, QObject* parent = nullptr);

    void setGroupColumn(GridColumn* column);  // null: no groups (every model row maps to itself)
    GridColumn* groupColumn() const { return column_; }

    int groupCount() const { return int(groups_.size()); }
    QString groupValue(int group) const;
    int groupRowCount(int group) const { return groups_[size_t(group)].count; }
    QString groupText(int group) const;  // "caption: value (count)"
    bool isExpanded(int group) const;
    void setExpanded(int group, bool expanded);

    // Rows of this model ("proxy rows") and rows of the GridModel's view ("model rows").
    int groupAt(int proxyRow) const;      // -1 on a row of data
    int modelRowAt(int proxyRow) const;   // -1 on a group row
    int proxyRowOf(int modelRow) const;   // -1 when its group is folded
    int groupOfModelRow(int modelRow) const;
    int proxyRowOfGroup(int group) const;

    // QAbstractProxyModel
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QItemSelection mapSelectionToSource(const QItemSelection& selection) const override;
    QItemSelection mapSelectionFromSource(const QItemSelection& selection) const override;

private:
    struct Group {
        QString value;   // null for a window's group: its value is read from the window's groups when shown
        QString folded;  // the value with letter case folded: the group's identity; null until asked for
        int first = 0;   // its rows: the model rows first .. first + count - 1 of a window (in group order),
        int count = 0;   // else those at these places of memberRows_
    };
    QString foldedOf(int group) const;
    void rebuild();     // groups and rows from the model's shown rows; no reset signals
    void layoutRows();  // proxy rows from the groups and their folds

    GridModel* model_;
    QPointer<GridColumn> column_;
    std::vector<Group> groups_;
    std::vector<int> memberRows_; // model rows group after group (not for a window)
    bool windowRuns_ = false;     // the groups are the window's, one for one
    std::vector<int> rows_;       // per proxy row: model row, or -(group + 1)
    std::vector<int> proxyOf_;    // per model row: proxy row or -1
    std::vector<int> groupOf_;    // per model row: its group
    std::vector<int> groupRow_;   // per group: its proxy row
    QSet<QString> folded_;        // folded values of the groups folded by the user
};
