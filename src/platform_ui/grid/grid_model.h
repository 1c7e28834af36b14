#pragma once
// The item model behind a Grid: the stored rows (GridRowStore), the grid's columns, and the rows shown after the
// filter row and the sort, kept as a vector of stored-row numbers. Nothing here runs a query after the rows are
// loaded. A row shown at position r is "view row" r; the row as loaded is the "source row".
// A window (openWindow) instead leaves the rows in the database: the model holds the keys of the rows in list
// order, reads the rows on screen a page at a time by key and lets go of pages far off screen; the sort, the
// filter row and the group column run in the source. There a source row is the view row.
// Detail rows: a model may carry detail levels (other models whose link field matches a master field); for the
// exporter, the detail rows of a master row are its child rows, read on demand.

#include "platform_ui/grid/grid_store.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class GridColumn;
class GridModel;
class GridGroupRuns;
class GridRowSource;
struct GridSourceQuery;
class SqlQuery;

// How one row is painted (the row colouring hook).
struct GridRowStyle {
    QColor background;  // invalid: the view's own
    QColor foreground;
    bool bold = false;
};

// The row handed to the colouring hook: reads that row's own fields.
class GridRow {
public:
    GridRow(const GridModel& model, int sourceRow) : model_(model), source_(sourceRow) {}
    QVariant value(const QString& field) const;
    int sourceRow() const { return source_; }

private:
    const GridModel& model_;
    int source_;
};

class GridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        TextRole = Qt::UserRole + 1,  // the cell's text as shown and as the filter row reads it
        // The cell's whole text where the cell shows a shortened one (GridColumn::wholeTextField), else none; the
        // exporter writes it in place of the text shown. The tool tip of a text cell is its whole text.
        WholeTextRole = Qt::UserRole + 200,
    };
    using RowStyler = std::function<GridRowStyle(const GridRow&)>;
    // Reads the whole text of a row's field by the row's key (see GridColumn::wholeTextField); a null text when it
    // cannot now (the cell's own text serves then).
    using WholeTextReader = std::function<QString(const QVariant& key, const QString& field)>;
    void setWholeTextReader(WholeTextReader reader) { wholeText_ = std::move(reader); }

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    // Rows. Loading keeps the filter row and the sort and applies them to the new rows.
    void setRows(const QStringList& fields, const QList<QVariantList>& rows);
    void load(SqlQuery& query);  // one pass over the result; a failure leaves no rows and rethrows
    // The same in the background: the first rows are in when it returns (a failure so far as load's), the rest
    // come in while the event loop runs, shown in steps. A new load, clearRows or setRows stops a running one.
    void startLoad(SqlQuery&& query);
    bool isLoading() const;
    void finishLoad();  // waits for the rest of a running load
    void clearRows();
    // A window onto the source's rows: the first page is read when it returns (a failure so far is thrown), the
    // keys follow in the background once the event loop has painted that page (rows inserted at the end,
    // loadFinished or loadFailed; isLoading holds meanwhile, finishLoad starts them at once). Loading rows in
    // memory again (setRows, load, startLoad, clearRows) ends the window.
    void openWindow(std::unique_ptr<GridRowSource> source);
    bool isWindow() const { return window_ != nullptr; }
    int cachedRows() const;  // rows of a window held in memory
    // The group column of a window: the keys are read in group order, every key at once; null ends it.
    void setWindowGroup(GridColumn* column);
    // The groups of a grouped window in row order: the value as shown and the row count; empty otherwise.
    const GridGroupRuns& windowGroups() const;
    const GridRowStore& store() const { return store_; }
    int totalRows() const;
    int sourceRow(int viewRow) const { return window_ ? viewRow : visible_[size_t(viewRow)]; }
    int viewRow(int sourceRow) const;  // -1 when the row is not shown
    QVariant value(int sourceRow, const QString& field) const;
    void setValue(int sourceRow, const QString& field, const QVariant& value);
    int findSourceRow(const QString& field, const QVariant& key) const;  // -1 when missing
    std::vector<int> findKeys(const QVariantList& keys) const;  // the source rows with these keys, ascending

    // Columns (managed by the Grid).
    const QList<GridColumn*>& gridColumns() const { return columns_; }
    GridColumn* gridColumn(int column) const { return columns_.value(column); }
    void insertGridColumn(GridColumn* column);
    void removeGridColumn(GridColumn* column);
    void gridColumnChanged(GridColumn* column);  // field, kind, decimals or caption changed

    // Filter row: one pattern per column, all of them must match.
    void setFilterTexts(const QHash<GridColumn*, QString>& texts, bool replaceAll);
    QString filterText(GridColumn* column) const;
    bool hasFilter() const;

    // Sort by one column (-1: the order as loaded); nulls first, numbers and dates by value, texts with letter
    // case ignored; equal keys keep the loaded order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    void setRowStyler(RowStyler styler);
    void refreshStyles();  // repaint every row with the hook

    QString summaryText(GridColumn* column) const;
    QString displayText(int sourceRow, int column, int viewRow = -1) const;

    void setKeyField(const QString& field) { keyField_ = field; }
    const QString& keyField() const { return keyField_; }

    // Detail levels. A level model shows only the rows whose link field equals the value set by setLinkValue.
    void setLinkField(const QString& field);
    void setLinkValue(const QVariant& value);
    QList<int> linkedRows(const QVariant& key) const;  // source rows with that link value, in loaded order
    void addDetailLevel(GridModel* level, const QString& masterField);
    void setDetailsShown(bool shown) { detailsShown_ = shown; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    static QString mimeType();  // rows dragged from a grid: version, the grid's objectName, the keys
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

protected:
    bool event(QEvent* event) override;

signals:
    void checkToggled(int sourceRow, GridColumn* column, bool checked);
    void loadFinished();
    void loadFailed(const QString& message);  // a background load failed after it returned; no rows are left

private:
    struct Folded;
    struct ColumnState;
    struct Level {
        GridModel* model;
        QString masterField;
        std::vector<int> map;  // master column -> level column, -1 none
        quint64 mappedAt = 0;  // the layouts (ours, theirs) the map was made for; 0 none yet
        quint64 theirsAt = 0;
    };

    void reload(const std::function<void()>& fill);
    void stopLoad();
    void failLoad();  // inside a catch: no rows, loadFailed with the error's class and message
    void takeRows(quint64 load);  // stores the waiting rows of the running load and shows them in steps
    void showRows();              // the rows stored so far, sorted and filtered, keeping focus and selection
    void rebuild();  // visible rows from the order, the filter row and the link value
    void sortOrderNow();
    void dropCaches();
    struct Window;
    GridSourceQuery windowQuery() const;
    void fillWindow();     // the first page and the key load, inside a reset
    void restartWindow();  // after a new sort, filter or group column
    void startKeys();  // the key load of the window, when one waits
    void readKeys();   // its next read: the whole of it, or the next chunk
    void takeKeys(quint64 load);
    void showKeys();
    void failWindow();  // inside a catch: no rows, loadFailed
    // The store and its row that hold a source row (a window reads its page); null when the row is gone.
    const GridRowStore* locate(int sourceRow, int* row) const;
    int shownCount() const;
    void resolveField(int column);
    void resolveFields();
    const Folded& folded(int column) const;
    QVariant cellData(int sourceRow, int viewRow, int column, int role) const;
    GridRowStyle styleOf(int sourceRow) const;
    bool checkedAt(int sourceRow, int field) const;
    QVariant shownValue(int sourceRow, int column) const;
    void mapLevel(Level& level) const;
    quint64 layoutVersion_ = 1;  // moves on with every reload and column change (the levels' maps are made again)
    bool childAt(const QModelIndex& index, const Level** level, int* sourceRow) const;

    GridRowStore store_;
    QList<GridColumn*> columns_;
    std::vector<std::unique_ptr<ColumnState>> states_;
    std::vector<int> order_;    // source rows in sort order
    std::vector<int> visible_;  // the rows shown, in order
    std::vector<int> viewOf_;   // source row -> view row or -1
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    RowStyler styler_;
    WholeTextReader wholeText_;
    mutable int styledRow_ = -1;
    mutable GridRowStyle style_;
    QString keyField_;
    QString linkField_;
    QVariant linkValue_;
    bool linked_ = false;
    mutable std::unique_ptr<QHash<QString, QList<int>>> linkIndex_;
    QList<Level> levels_;
    bool detailsShown_ = false;
    bool reloading_ = false;  // a reset that brings new rows, not a new filter or sort
    std::unique_ptr<GridRowReader> reader_;  // the running background load
    quint64 load_ = 0;                        // the number of the latest load
    int shownRows_ = 0;                       // stored rows shown by the last step
    std::unique_ptr<Window> window_;

    friend class Grid;
};
