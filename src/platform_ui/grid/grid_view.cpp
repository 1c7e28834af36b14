/*
 * Draws and operates the visible parts of a grid: captions with a filter strip under them, rows
 * with optional fitted heights, check boxes, group bands and a line of column summaries. The table
 * turns row changes, scrolling and resizing into zero-delay passes that fit row heights and widen
 * columns, so several changes in one turn cost one pass. These passes work from the rows on screen
 * where they can, and skip a hidden view; showing it schedules them again. The delegate takes cell
 * texts and states through model roles, and the footer places its texts by the header's section
 * positions.
 */
#include "platform_ui/grid/grid_view.h"

#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_groups.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>

#include <climits>

namespace {
// Kept both above and below the filter editors, so the strip is the editor's height plus 4.
constexpr int kEditorPadding = 2;
constexpr int kCellMargin = 4;
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// GridHeader

GridHeader::GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    connect(this, &QHeaderView::sectionResized, this, &GridHeader::adjustEditors);
    connect(this, &QHeaderView::sectionMoved, this, &GridHeader::adjustEditors);
}

// The first editor present speaks for the whole strip, since all are laid out at one height.
// Without any editor it is 0.
int GridHeader::editorHeight() const
{
    for (QWidget* e : editors_)
        if (e)
            return e->sizeHint().height();
    return 0;
}

// The size hint depends on the wrap mode, so the geometry is worked out anew before the captions
// are repainted.
void GridHeader::setWrapCaptions(bool wrap)
{
    wrap_ = wrap;
    updateGeometries();
    viewport()->update();
}

void GridHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logical) const
{
    QHeaderView::initStyleOptionForIndex(option, logical);
    // The word-wrap flag is a text flag, not an alignment flag, so the two are joined as integers.
    // Without wrapping, the text itself is replaced by the shortened caption.
    if (wrap_)
        option->textAlignment = Qt::Alignment(option->textAlignment.toInt() | Qt::TextWordWrap);
    else
        option->text = shownCaption(logical);
}

// On one line, a caption wider than its section ends in an ellipsis (the whole caption is the tool tip).
QString GridHeader::shownCaption(int logical) const
{
    const QString caption = model() ? model()->headerData(logical, orientation()).toString() : QString();
    if (wrap_)
        return caption;
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    // With a section of 100, a margin of 4 and an arrow of 12, the caption gets 92, or 76 in the
    // sorted section. A section narrower than its margins would give a negative room, hence the
    // floor of 0 below.
    int room = sectionSize(logical) - 2 * margin;
    if (isSortIndicatorShown() && sortIndicatorSection() == logical)
        room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this) + margin;
    return fontMetrics().elidedText(caption, Qt::ElideRight, qMax(0, room));
}

// While captions wrap, 0 leaves the column's texts alone to decide its width in
// widenColumnsToContent.
int GridHeader::captionWidth(int logical) const
{
    return wrap_ ? 0 : sectionSizeFromContents(logical).width();
}

// The height of the tallest caption wrapped to its section's width (the sort arrow's room kept).
int GridHeader::captionHeight() const
{
    const QFontMetrics fm(font());
    const int arrow = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this);
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    int height = 0;
    for (int logical = 0; logical < count(); ++logical) {
        if (isSectionHidden(logical))
            continue;
        const QString text = model() ? model()->headerData(logical, orientation()).toString() : QString();
        const int width = qMax(1, sectionSize(logical) - 2 * margin - arrow);
        // The rectangle is practically unlimited in height, so only the width breaks the text into
        // lines; a quarter of INT_MAX leaves room for the arithmetic on its edges.
        height = qMax(height, fm.boundingRect(QRect(0, 0, width, INT_MAX / 4), Qt::TextWordWrap, text).height());
    }
    return height + 2 * margin + 2;
}

// The filter strip is added after the captions' height is settled. Captions of 24 with editors of
// 22 give 24 + 22 + 4 = 50.
QSize GridHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    if (wrap_)
        size.setHeight(qMax(size.height(), captionHeight()));
    if (editorsVisible_ && !editors_.isEmpty())
        size.setHeight(size.height() + editorHeight() + 2 * kEditorPadding);
    return size;
}

// The bottom margin takes the strip out of the viewport, so sections are not painted under the
// editors. It is set before the base class lays out the sections, and the editors are placed last,
// from the resulting positions.
void GridHeader::updateGeometries()
{
    if (editorsVisible_ && !editors_.isEmpty())
        setViewportMargins(0, 0, 0, editorHeight() + 2 * kEditorPadding);
    else
        setViewportMargins(0, 0, 0, 0);
    QHeaderView::updateGeometries();
    adjustEditors();
}

// Editors sit in the list by logical column, so inserting one moves those after it up by one.
// Insertions must therefore follow the order of the model's columns; removeEditor closes the gap
// again.
void GridHeader::insertEditor(int logical, QWidget* editor)
{
    editors_.insert(logical, editor);
    updateGeometries();
}

void GridHeader::removeEditor(int logical)
{
    if (logical < 0 || logical >= editors_.size())
        return;
    // The list gives up the pointer before the widget is destroyed, so the layout pass below
    // cannot meet a deleted editor.
    delete editors_.takeAt(logical);
    updateGeometries();
}

void GridHeader::setEditorsVisible(bool visible)
{
    editorsVisible_ = visible;
    updateGeometries();
}

// Editors beyond the model's columns or over hidden sections are hidden, so the two counts may
// differ for a while. With a header 50 high and editors of 22, y is 50 - 22 - 2 = 26, leaving 2
// below.
void GridHeader::adjustEditors()
{
    const int h = editorHeight();
    const int y = height() - h - kEditorPadding;
    for (int logical = 0; logical < editors_.size(); ++logical) {
        QWidget* e = editors_.at(logical);
        if (!e)
            continue;
        const bool shown = editorsVisible_ && logical < count() && !isSectionHidden(logical);
        e->setVisible(shown);
        if (shown)
            e->setGeometry(sectionViewportPosition(logical), y, sectionSize(logical), h);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// GridTableView

GridTableView::GridTableView(Grid* grid) : QTableView(grid), grid_(grid), empty_(new QLabel(viewport()))
{
    empty_->setObjectName(QStringLiteral("emptyText"));
    empty_->setText(Grid::EmptyText);
    empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The label lies over the viewport; letting the mouse through keeps clicks going to the table
    // beneath it.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setContentsMargins(0, 8, 0, 0);
    empty_->hide();
}

void GridTableView::setFitRowHeights(bool fit)
{
    fit_ = fit;
    measured_.clear();
    if (!fit) {
        // Resetting the vertical header rebuilds its sections at the default size, which discards
        // the fitted heights.
        verticalHeader()->reset();
        return;
    }
    scheduleFit();
}

void GridTableView::rowsChanged()
{
    const bool none = !model() || model()->rowCount() == 0;
    empty_->setGeometry(0, 0, viewport()->width(), empty_->sizeHint().height());
    empty_->setVisible(none);
    // fitVisibleRows only resizes this list, which would keep old marks; clearing it is what makes
    // the new rows be measured.
    measured_.clear();
    scheduleFit();
    scheduleWiden();
}

void GridTableView::columnsResized()
{
    measured_.clear();
    scheduleFit();
}

// keyPressed goes out before the line edit handles the key, so a listener still sees the old text.
// Enter skips the base class, so QLineEdit's own returnPressed is not emitted; enterPressed takes
// its place.
void GridFilterEditor::keyPressEvent(QKeyEvent* event)
{
    emit keyPressed();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enterPressed();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// A negative row number marks a group row. Keys handled here do not reach the base class, so Left
// and Right on a group row fold it without moving the current cell; other keys navigate as usual.
void GridTableView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (current.isValid()) {
        const int row = grid_->rowOfViewIndex(current);
        if (row < 0) {
            // A group row: Enter, +/- and the arrows to the side fold and unfold it.
            const int group = grid_->groups_->groupAt(current.row());
            const bool expanded = grid_->groupExpanded(group);
            if (enter || key == Qt::Key_Space) {
                grid_->setGroupExpanded(group, !expanded);
                return;
            }
            if (key == Qt::Key_Left || key == Qt::Key_Minus || key == Qt::Key_Right || key == Qt::Key_Plus) {
                grid_->setGroupExpanded(group, key == Qt::Key_Right || key == Qt::Key_Plus);
                return;
            }
        } else if (enter) {
            emit grid_->rowActivated(row);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// The mime data belongs to this method until setMimeData hands it to the drag, so it is deleted
// here when it carries no keys. A null result means there is nothing to drag.
void GridTableView::startDrag(Qt::DropActions supported)
{
    QMimeData* mime = grid_->dragData();
    if (!mime)
        return;
    if (Grid::draggedKeys(mime).isEmpty()) {
        delete mime;
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(supported, Qt::MoveAction);
}

void GridTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    empty_->setGeometry(0, 0, viewport()->width(), empty_->sizeHint().height());
    // A taller view can uncover rows not measured yet; those already marked keep their heights.
    scheduleFit();
}

void GridTableView::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    scheduleFit();
    scheduleWiden();
}

void GridTableView::scheduleWiden()
{
    if (widenPending_)
        return;
    widenPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass runs, so that a request made during it starts another pass
        // instead of being lost.
        widenPending_ = false;
        widenColumnsToContent();
    });
}

// A column whose caption or texts on screen are cut is widened to show them, up to a third of the screen; the
// column that takes the rest of the width, and a column already wide enough, keep their widths.
void GridTableView::widenColumnsToContent()
{
    if (!model() || !isVisible())
        return;
    auto* header = static_cast<GridHeader*>(horizontalHeader());
    // On a screen 1920 wide the cap is 640: a column of 80 with a text of 900 becomes 640, while
    // one already at 700 stays, because widths are only ever raised here. Without a screen the cap
    // is 341.
    const int cap = (screen() ? screen()->availableGeometry().width() : 1024) / 3;
    // A window measures the rows on screen only: the rows past them are not in memory.
    const bool window = grid_->model()->isWindow();
    for (int c = 0; c < model()->columnCount(); ++c) {
        if (isColumnHidden(c) || grid_->isStretched(c))
            continue;
        const int now = columnWidth(c);
        const int texts = window ? widthOnScreen(c) : sizeHintForColumn(c);
        const int wanted = qMin(cap, qMax(header->captionWidth(c), texts));
        if (wanted > now)
            setColumnWidth(c, wanted);
    }
}

// The widest text of a column among the rows on screen, as sizeHintForColumn measures a row.
int GridTableView::widthOnScreen(int column) const
{
    const int rows = model()->rowCount();
    if (rows == 0)
        return 0;
    const int top = qMax(0, rowAt(0));
    int bottom = rowAt(viewport()->height() - 1);
    // No row at the bottom edge means the rows end above it, so the last one closes the range.
    if (bottom < 0)
        bottom = rows - 1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int width = 0;
    for (int r = top; r <= bottom; ++r) {
        if (isRowHidden(r))
            continue;
        const QModelIndex i = model()->index(r, column);
        width = qMax(width, itemDelegateForIndex(i)->sizeHint(option, i).width());
    }
    // One more pixel for the grid line, which takes its room from the cell.
    return showGrid() ? width + 1 : width;
}

void GridTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only vertical scrolling brings unmeasured rows into view.
    if (dy != 0)
        scheduleFit();
}

void GridTableView::scheduleFit()
{
    if (!fit_ || fitPending_)
        return;
    fitPending_ = true;
    QTimer::singleShot(0, this, [this] {
        fitPending_ = false;
        fitVisibleRows();
    });
}

// The default height is the minimum, and the tallest wrapped cell decides above it. Three lines of
// 15 need 45 + 8 = 53, so a row with a default of 24 becomes 53. Cells that fit on one line and
// hold no line break skip the costly wrapped measuring.
int GridTableView::fittedHeight(int row) const
{
    const QFontMetrics fm(font());
    int height = verticalHeader()->defaultSectionSize();
    for (int c = 0; c < model()->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        const QString text = model()->index(row, c).data(GridModel::TextRole).toString();
        if (text.isEmpty())
            continue;
        const int width = columnWidth(c) - 2 * kCellMargin;
        if (width <= 0 || (fm.horizontalAdvance(text) <= width && !text.contains(QLatin1Char('\n'))))
            continue;
        const QRect r = fm.boundingRect(QRect(0, 0, width, INT_MAX / 4), Qt::TextWordWrap, text);
        height = qMax(height, r.height() + 2 * kCellMargin);
    }
    return height;
}

// Only the rows on screen are measured; a row keeps its height until the rows or the columns change. A view
// that is not on screen measures nothing (its rows would all look visible); showing it fits them.
void GridTableView::fitVisibleRows()
{
    if (!fit_ || !model() || !isVisible() || viewport()->height() <= 0)
        return;
    const int n = model()->rowCount();
    if (n == 0)
        return;
    measured_.resize(size_t(n), 0);
    // New heights change which rows are on screen: shorter rows let more in at the bottom. Each
    // pass measures just the newcomers and stops once no height changes; four passes bound the
    // work.
    for (int pass = 0; pass < 4; ++pass) {
        const int first = rowAt(0);
        if (first < 0)
            return;
        int last = rowAt(viewport()->height() - 1);
        if (last < 0)
            last = n - 1;
        bool changed = false;
        for (int r = first; r <= last; ++r) {
            if (measured_[size_t(r)])
                continue;
            // Marked before resizing, so later passes skip the row even though its height changed.
            measured_[size_t(r)] = 1;
            const int h = fittedHeight(r);
            if (h != rowHeight(r)) {
                verticalHeader()->resizeSection(r, h);
                changed = true;
            }
        }
        if (!changed)
            return;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// GridDelegate

bool GridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()
        && !index.data(GridModel::WholeTextRole).isValid()) {
        const QString text = index.data(GridModel::TextRole).toString();
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        // In a cell 100 wide with a margin of 3, texts up to 94 count as fitting. Hiding the tip
        // also removes one left over from a neighbouring cell. Cells with a WholeTextRole value
        // skip this test and go to the base class.
        if (!text.contains(QLatin1Char('\n')) && option.fontMetrics.horizontalAdvance(text) <= option.rect.width() - 2 * margin) {
            QToolTip::hideText();
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(Qt::CheckStateRole).isValid()) {
        // With the box and text removed, the style paints only the cell's background and
        // selection; paintCell then draws the box centred.
        option->features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay);
        option->text.clear();
        return;
    }
    const QVariant text = index.data(GridModel::TextRole);
    option->text = text.toString();
    if (!option->text.isEmpty())
        option->features |= QStyleOptionViewItem::HasDisplay;
}

// The base initStyleOption is called on purpose: the override drops the check indicator, which the
// style needs to size the box. Painting and clicks share this rectangle, so the clickable area is
// exactly the box drawn.
QRect GridDelegate::checkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    QStyledItemDelegate::initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QRect r = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    r.moveCenter(option.rect.center());
    return r;
}

// A group row: one band across the row, its text starting at the view's left edge whatever the cell; each cell
// paints its own slice of it.
void GridDelegate::paintGroupRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    painter->save();
    painter->setClipRect(option.rect);
    painter->fillRect(option.rect, option.palette.button());
    const int h = option.rect.height();
    QStyleOption arrow;
    arrow.initFrom(widget);
    arrow.rect = QRect(kCellMargin, option.rect.top() + (h - 12) / 2, 12, 12);
    arrow.palette = option.palette;
    const bool expanded = index.data(GridGroupProxy::GroupExpandedRole).toBool();
    style->drawPrimitive(expanded ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &arrow, painter,
                         widget);
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(option.palette.color(QPalette::ButtonText));
    // Text starts at 4 + 16 = 20, clear of the arrow at 4 to 16. These x values belong to the
    // viewport, not the cell, so the clip leaves each cell its part of one continuous text.
    const QRect text(kCellMargin + 16, option.rect.top(), INT_MAX / 4, h);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(GridGroupProxy::GroupRowRole).toBool()) {
        paintGroupRow(painter, option, index);
        return;
    }
    paintCell(painter, option, index);
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    // With the table's own grid off, each data cell draws its right and bottom edges in the
    // style's grid colour. Group rows have returned above, so no column lines cross their band.
    if (view && !view->showGrid()) {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        QStyleOptionViewItem opt(option);
        const QColor line = QColor::fromRgba(uint(style->styleHint(QStyle::SH_Table_GridLineColor, &opt, widget)));
        painter->save();
        painter->setPen(line);
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
}

void GridDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QStyleOptionViewItem check(opt);
    check.rect = checkRect(option, index);
    // The focus frame belongs to the cell, not the box. Any state other than Checked is drawn as
    // off, and a box the user cannot toggle looks disabled.
    check.state &= ~QStyle::State_HasFocus;
    check.state |= state.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        check.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
}

// Only a left release inside the box, or Space or Select, toggles. Presses inside it are consumed
// so the view does not act on them, and clicks elsewhere return false, leaving them to the view. A
// partly checked cell becomes checked.
bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid() || !(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || !checkRect(option, index).contains(me->position().toPoint()))
            return false;
        if (event->type() != QEvent::MouseButtonRelease)
            return true;
        break;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() != Qt::Key_Space && ke->key() != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    const int next = state.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    return model->setData(index, next, Qt::CheckStateRole);
}

// ---------------------------------------------------------------------------------------------------------------
// GridFooter

GridFooter::GridFooter(Grid* grid) : QWidget(grid), grid_(grid)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize GridFooter::sizeHint() const
{
    // The height is fixed by the size policy: a font 15 high gives 23. The width is only a
    // preference.
    return {100, fontMetrics().height() + 2 * kCellMargin};
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
    p.setPen(palette().color(QPalette::WindowText));
    QTableView* view = grid_->view();
    QHeaderView* header = view->horizontalHeader();
    // The offset between the table's viewport and the footer, both measured within the grid,
    // allows for a frame or row header on the left. With an offset of 1, a section at 100 that is
    // 80 wide gets its text from 105, 72 wide.
    const int left = view->viewport()->mapTo(grid_, QPoint(0, 0)).x() - mapTo(grid_, QPoint(0, 0)).x();
    for (GridColumn* c : grid_->model()->gridColumns()) {
        const QString text = grid_->footerText(c);
        if (text.isEmpty() || !c->isVisible())
            continue;
        const int logical = c->index();
        QRect r(left + header->sectionViewportPosition(logical), 0, header->sectionSize(logical), height());
        r.adjust(kCellMargin, 0, -kCellMargin, 0);
        const bool right = c->kind() == GridColumn::Kind::Number || c->kind() == GridColumn::Kind::RowNumber;
        p.drawText(r, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), text);
    }
}
