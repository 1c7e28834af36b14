#pragma once
// The grid every list of the program uses: a QTableView over a GridModel that holds its rows in memory.
//
//   Grid* g = new Grid(parent);
//   g->setObjectName("cxGrid7DBTableView1");
//   g->setKeyField("Код");
//   g->addColumn("cxGrid7DBTableView1Column10", {}, "Счетчик", GridColumn::Kind::RowNumber)
//       ->setSummary(GridColumn::Summary::Count);
//   g->addColumn("cxGrid7DBTableView1Column3", "NOMER_DOC", "№ Документа");
//   g->load(query);                 // or setRows(fields, rows); the filter row and the sort stay
//   g->setCurrentKey(keptKey);      // keep the focused row across a reload
//
// Rows are addressed by their position among the rows shown ("row"). Features: a filter row under the headers
// (see GridPattern), a footer with counts and sums, a column chooser (the header's context menu), check-box
// columns (editable in place when the column says so), several selected rows and one focused row, sorting by
// a header click, dragging the selected rows (their keys in dragMimeType()), fitting row heights to the text of
// the rows on screen only, layout and filter streams, the empty text, and detail levels shown under the list for
// the focused row (the exporter reads them as child rows of model()).

#include "platform_ui/grid/grid_column.h"
#include "platform_ui/grid/grid_model.h"

#include <QByteArray>
#include <QItemSelection>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

#include <vector>

class GridDelegate;
class GridRowSource;
class GridFooter;
class GridGroupProxy;
class GridHeader;
class GridTableView;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QTabWidget;
class QTableView;
struct SqlRows;
class SqlQuery;

class Grid : public QWidget {
    Q_OBJECT
public:
    static const QString EmptyText;  // "<Нет данных для отображения>"
    static QString filterEditorName(const QString& caption);

    explicit Grid(QWidget* parent = nullptr);
    ~Grid() override;

    // Columns. column() looks among this grid's columns; findChild<GridColumn*>(name) from a window finds any.
    GridColumn* addColumn(const QString& objectName, const QString& field, const QString& caption,
                          GridColumn::Kind kind = GridColumn::Kind::Text, int width = 100);
    GridColumn* column(const QString& objectName) const;
    QList<GridColumn*> columns() const;  // in the order shown, hidden ones included
    void moveColumn(GridColumn* column, int visualIndex);
    QMenu* createColumnChooser(QWidget* parent);  // one checkable entry per column listed in the chooser

    // Rows.
    void setKeyField(const QString& field);
    QString keyField() const;
    void setRows(const QStringList& fields, const QList<QVariantList>& rows);
    void setRows(const SqlRows& rows);
    void load(SqlQuery& query);  // a failure leaves the grid empty and rethrows
    // The same with the rest of the rows read in the background (see GridModel::startLoad): the first screen is
    // shown when it returns; loadFinished or loadFailed follows. A key asked for meanwhile is focused when its row
    // comes in, unless the user has chosen a row by then.
    void startLoad(SqlQuery&& query);
    // A window onto the source's rows (see GridModel::openWindow): lists that grow with the registers. The sort,
    // the filter row and the groups are asked of the source; focus and selection are kept by key.
    void openWindow(std::unique_ptr<GridRowSource> source);
    bool isLoading() const;
    void finishLoad();  // waits for the rest of a running load
    void clearRows();
    int rowCount() const;       // rows shown
    int totalRowCount() const;  // rows loaded
    QVariant value(int row, const QString& field) const;
    QVariant key(int row) const;
    void setValue(int row, const QString& field, const QVariant& value);

    // Focus and selection. After a load the first row is focused.
    int currentRow() const;  // -1 when none
    QVariant currentKey() const;
    void setCurrentRow(int row);
    bool setCurrentKey(const QVariant& key);  // false (focus unchanged) when no shown row has that key
    // After a reload of the same list: the rows with these keys are selected, those still loading when they come
    // in, and none when none is there; the focus goes to the row of `key`, else to the first selected row, else
    // to the first row, which is then focused without being selected. A press on the view ends the wait.
    void keepSelection(const QVariant& key, const QVariantList& selected);
    QList<int> selectedRows() const;           // ascending
    QRect rowRect(int row);                    // where the row is on the view's viewport, scrolled into view
    QVariantList selectedKeys() const;
    void selectRows(const QList<int>& rows);

    // Sort and filter row.
    void sortBy(GridColumn* column, Qt::SortOrder order = Qt::AscendingOrder);
    void clearSort();
    GridColumn* sortColumn() const;
    Qt::SortOrder sortOrder() const;
    void setFilterText(GridColumn* column, const QString& text);
    QString filterText(GridColumn* column) const;
    void clearFilter();
    void setFilterRowVisible(bool visible);
    QLineEdit* filterEditor(GridColumn* column) const;

    // Group rows: the rows shown go under one group row per value of the column (see GridGroupProxy); null ends
    // grouping. Rows keep their numbers ("row" is still a row of data); a row in a folded group is not on screen,
    // and focusing it unfolds its group.
    void setGroupColumn(GridColumn* column);
    GridColumn* groupColumn() const;
    int groupCount() const;
    QString groupText(int group) const;  // "caption: value (count)"
    int groupRowCount(int group) const;
    bool groupExpanded(int group) const;
    void setGroupExpanded(int group, bool expanded);

    // Look.
    void setRowStyler(GridModel::RowStyler styler);
    // Where the columns with a whole-text field read it (tool tips, export).
    void setWholeTextReader(GridModel::WholeTextReader reader) { model_->setWholeTextReader(std::move(reader)); }
    // Captions wrap to their columns' widths while the rows stay one line high (see setFitRowHeights).
    void setWrapCaptions(bool wrap);
    void refreshStyles();
    void setFitRowHeights(bool fit);  // wrap texts and captions; fit the header and the rows on screen
    QString footerText(GridColumn* column) const;
    bool emptyTextShown() const;

    // Streams: versioned blobs; every older version stays readable. Restoring ignores columns the grid lacks (or
    // creates those mayCreate accepts by name) and keeps the grid's columns the blob does not name in their places;
    // a blob that cannot be read (empty, truncated, foreign or of a newer version) changes nothing.
    using ColumnNameTest = std::function<bool(const QString& objectName)>;
    QByteArray saveLayout() const;
    bool restoreLayout(const QByteArray& data, const ColumnNameTest& mayCreate);
    bool restoreLayout(const QByteArray& data, bool createMissing = false);
    QByteArray saveFilter() const;
    bool restoreFilter(const QByteArray& data);

    // For the exporter, drag and drop, and detail levels.
    GridModel* model() const { return model_; }
    QTableView* view() const;
    QList<int> visibleColumnOrder() const;  // model columns shown, in the order shown
    QMimeData* dragData() const;            // the selected rows' keys; the caller owns it
    static QString dragMimeType();
    static QVariantList draggedKeys(const QMimeData* mime);
    static QString draggedFrom(const QMimeData* mime);  // objectName of the grid the rows came from
    // A detail level: a grid of its own whose rows with linkField = the focused row's masterField are shown
    // under this one (one tab per level) while details are visible.
    Grid* addDetailLevel(const QString& caption, const QString& linkField, const QString& masterField);
    void setDetailsVisible(bool visible);

signals:
    void focusedRowChanged(int row);
    void rowActivated(int row);  // double click or Enter
    void rowClicked(int row);
    void selectionChanged();
    void checkToggled(int row, GridColumn* column, bool checked);
    void filterChanged();
    void filterKeyPressed(GridColumn* column);  // a key pressed in the column's filter-row cell
    void loadFinished();
    void loadFailed(const QString& message);

private:
    friend class GridColumn;
    friend class GridFooter;
    friend class GridTableView;
    enum Change { DataChange, VisibilityChange, WidthChange, SummaryChange };
    void columnChanged(GridColumn* column, int change);
    void columnDestroyed(GridColumn* column);
    void aboutToReset();
    void wasReset();
    void takePendingKey();
    void sortIndicatorChanged(int logical, Qt::SortOrder order);
    void updateDetails();
    void updateFooter();
    void connectSelection();
    bool isStretched(int logical) const;
    void focusFirstShownRow();
    // Rows of data and the view's indexes (the view shows the group proxy while rows are grouped).
    QModelIndex viewIndex(int row, int column = 0) const;
    int rowOfViewIndex(const QModelIndex& index) const;
    QItemSelection rowRanges(std::vector<int> rows) const;
    void toggleGroupAt(const QModelIndex& index);

    GridModel* model_ = nullptr;
    GridGroupProxy* groups_ = nullptr;
    GridTableView* view_ = nullptr;
    GridHeader* header_ = nullptr;
    GridFooter* footer_ = nullptr;
    QTabWidget* details_ = nullptr;
    struct DetailLevel {
        Grid* grid;
        QString masterField;
    };
    QList<DetailLevel> levels_;
    bool detailsVisible_ = false;
    int savedCurrent_ = -1;
    int savedColumn_ = 0;
    QVariant pendingKey_;  // to focus when its row comes in during a load
    QVariant savedKey_;    // a window's focus and selection across a reset
    QVariantList savedKeys_;
    QVariantList pendingSelection_;  // selected with pendingKey_ when it comes in
    void applyKeptSelection();
    bool keeping_ = false;  // keepSelection waits for rows still loading
    QVariant keptKey_;
    QVariantList keptKeys_;
    std::vector<int> savedSelection_;
    bool syncingWidth_ = false;
};
