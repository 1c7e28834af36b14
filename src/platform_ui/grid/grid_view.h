#pragma once
// Pieces of the Grid widget; not used outside platform_ui/grid.

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

class Grid;
class QLabel;

// The header with the filter row: one editor per column in a strip under the captions.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(QWidget* parent);
    void insertEditor(int logical, QWidget* editor);
    void removeEditor(int logical);
    QWidget* editor(int logical) const { return editors_.value(logical); }
    void setEditorsVisible(bool visible);
    void adjustEditors();
    void setWrapCaptions(bool wrap);  // captions wrap and the header grows to the tallest one
    QString shownCaption(int logical) const;  // the caption as painted
    int captionWidth(int logical) const;      // the width the caption needs uncut (0 while captions wrap)
    QSize sizeHint() const override;

protected:
    void updateGeometries() override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logical) const override;

private:
    int editorHeight() const;
    int captionHeight() const;
    QList<QWidget*> editors_;  // by model column
    bool editorsVisible_ = true;
    bool wrap_ = false;
};

// A cell of the filter row. Enter applies what is typed and stays in the cell: it never reaches the list, where
// it would open the focused row.
class GridFilterEditor : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void keyPressed();
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class GridTableView : public QTableView {
    Q_OBJECT
public:
    explicit GridTableView(Grid* grid);
    void setFitRowHeights(bool fit);
    void rowsChanged();  // after a reset: empty text, fitted heights
    void columnsResized();
    void refreshGeometry() { updateGeometries(); }
    QLabel* emptyLabel() const { return empty_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supported) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void scheduleFit();
    void fitVisibleRows();
    void scheduleWiden();
    void widenColumnsToContent();
    int widthOnScreen(int column) const;
    int fittedHeight(int row) const;

    Grid* grid_;
    QLabel* empty_;
    bool fit_ = false;
    bool fitPending_ = false;
    bool widenPending_ = false;
    std::vector<char> measured_;
};

// Check boxes centred in their cells and toggled there; the text of a cell from GridModel::TextRole.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // A cell's tool tip only where its text does not fit it or is shown shortened.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    QRect checkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintGroupRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

// The footer: each column's summary under the column.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    explicit GridFooter(Grid* grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Grid* grid_;
};
