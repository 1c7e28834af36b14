/*
 * Lays widgets out as a plain horizontal box while they fit, and moves the tail of the row into a
 * popup menu when they do not. Each setGeometry pass decides which widgets stay and records the
 * rest in overflowed_, which fillMenu reads when the menu is about to open. minimumSize asks for
 * little width, and that lets the window shrink far enough for the overflow to arise.
 */
#include "platform_ui/overflow_layout.h"

#include <QAbstractButton>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

OverflowBoxLayout::OverflowBoxLayout(QWidget* parent) : QHBoxLayout(parent)
{
    // A child of the parent widget but never added to the layout: the item loop does not count it,
    // and setGeometry places it by hand.
    more_ = new QToolButton(parent);
    more_->setObjectName(QStringLiteral("overflowButton"));
    more_->setText(QStringLiteral("»"));
    more_->setToolTip(QStringLiteral("Другие команды"));
    more_->setAccessibleName(QStringLiteral("Другие команды"));
    more_->setAutoRaise(true);
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    menu_ = new QMenu(more_);
    more_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &OverflowBoxLayout::fillMenu);
    more_->hide();
}

QSize OverflowBoxLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    const QSize full = QHBoxLayout::minimumSize();
    const QSize button = more_->sizeHint();
    // With margins of 4 and 4 and a "»" 20 wide, a row that needs 300 reports 28; a row narrower
    // than that keeps its own minimum.
    return {qMin(full.width(), button.width() + m.left() + m.right()), full.height()};
}

void OverflowBoxLayout::setGeometry(const QRect& rect)
{
    const QMargins m = contentsMargins();
    const int gap = qMax(0, spacing());
    // The widgets shown, with the width each asks for.
    QList<QWidget*> widgets;
    int needed = m.left() + m.right();
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = itemAt(i);
        QWidget* w = item->widget();
        // Spacers and hidden widgets take no part in the sum.
        if (!w || item->isEmpty())
            continue;
        if (!widgets.isEmpty())
            needed += gap;
        needed += item->sizeHint().width();
        widgets << w;
    }
    // Cleared before the early return, so overflowed() is empty whenever the row fits.
    overflowed_.clear();
    if (needed <= rect.width() || widgets.isEmpty()) {
        more_->hide();
        QHBoxLayout::setGeometry(rect);
        return;
    }

    // Not enough room: the first buttons at their own width, then "»" with the rest.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(m);
    const QSize moreSize = more_->sizeHint();
    // QRect::right() is the last pixel inside, hence the +1. With inner from 0, 200 wide, "»" 20
    // wide and a gap of 6, the limit is 174: a button ending there puts "»" at 180 to 200.
    const int limit = inner.right() + 1 - moreSize.width() - gap;
    int x = inner.left();
    for (QWidget* w : widgets) {
        const QSize hint = itemAt(indexOf(w))->sizeHint();
        // Once one widget has overflowed the later ones follow, even if narrower, so the row and
        // the menu keep the order.
        if (overflowed_.isEmpty() && x + hint.width() <= limit) {
            w->setGeometry(QRect(QPoint(x, inner.top() + (inner.height() - hint.height()) / 2),
                                 QSize(hint.width(), qMin(hint.height(), inner.height()))));
            x += hint.width() + gap;
        } else {
            overflowed_ << w;
            // Shrunk instead of hidden: a hidden widget would be skipped as empty at the next pass
            // and would not return to the row.
            w->setGeometry(QRect(inner.left(), inner.top(), 0, 0));  // off the row: nothing shows
        }
    }
    more_->setGeometry(QRect(QPoint(x, inner.top() + (inner.height() - moreSize.height()) / 2), moreSize));
    more_->show();
    more_->raise();
}

QList<QWidget*> OverflowBoxLayout::overflowed() const
{
    QList<QWidget*> out;
    // A widget deleted since the last layout reads as null here and is left out.
    for (const QPointer<QWidget>& w : overflowed_)
        if (w)
            out << w.data();
    return out;
}

void OverflowBoxLayout::fillMenu()
{
    menu_->clear();
    for (QWidget* w : overflowed()) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!button)
            continue;
        // A button that shows just an icon is named by its tooltip.
        const QString text = button->text().isEmpty() ? button->toolTip() : button->text();
        auto* tool = qobject_cast<QToolButton*>(button);
        if (tool && tool->menu()) {
            QMenu* sub = menu_->addMenu(button->icon(), text);
            for (QAction* a : tool->menu()->actions())
                sub->addAction(a);
            sub->setEnabled(button->isEnabled());
            continue;
        }
        QAction* a = menu_->addAction(button->icon(), text);
        a->setEnabled(button->isEnabled());
        // Clicking the real button runs whatever is connected to it; as the context object it also
        // ends the connection when it is destroyed.
        connect(a, &QAction::triggered, button, [button] { button->click(); });
    }
}
