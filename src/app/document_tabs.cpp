/*
 * Lets tabs be moved by dragging while keeping the first tab in place, and reports right-clicks on
 * the strip. A left press remembers the tab, and the release hands it to dropTab(), which moves
 * it. Clicks beside the tabs are caught by the page control, because the bar may be narrower than
 * the strip.
 */
#include "app/document_tabs.h"

#include <QMouseEvent>

DocTabBar::DocTabBar(QWidget* parent) : QTabBar(parent)
{
    setMovable(false);
}

void DocTabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        emit rightClicked(tabAt(event->position().toPoint()));
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int index = tabAt(event->position().toPoint());
        // Tab 0 and a press beside the tabs both give -1, so no drag starts.
        dragIndex_ = index > 0 ? index : -1;
    }
    QTabBar::mousePressEvent(event);
}

void DocTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    QTabBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int from = dragIndex_;
    dragIndex_ = -1;
    if (from > 0)
        dropTab(from, event->position().toPoint());
}

void DocTabBar::dropTab(int from, const QPoint& pos)
{
    if (from <= 0 || from >= count())
        return;
    // The strip runs along the whole width of the page control, beyond the last tab.
    const int stripWidth = parentWidget() ? parentWidget()->width() - x() : width();
    if (pos.y() < 0 || pos.y() >= height() || pos.x() < 0 || pos.x() >= qMax(stripWidth, width()))
        return;
    // With five tabs, tab 3 dropped past the end goes to 4, and dropped on tab 0 it goes to 1.
    int to = tabAt(pos);
    if (to < 0)
        to = count() - 1;
    else if (to == 0)
        to = 1;
    if (to != from)
        moveTab(from, to);
}

DocPageControl::DocPageControl(QWidget* parent) : QTabWidget(parent), bar_(new DocTabBar(this))
{
    setTabBar(bar_);
    connect(bar_, &DocTabBar::rightClicked, this, &DocPageControl::rightClicked);
}

void DocPageControl::mousePressEvent(QMouseEvent* event)
{
    const QRect strip(0, bar_->geometry().top(), width(), bar_->height());
    if (event->button() == Qt::RightButton && strip.contains(event->position().toPoint())) {
        emit rightClicked(-1);
        event->accept();
        return;
    }
    QTabWidget::mousePressEvent(event);
}
