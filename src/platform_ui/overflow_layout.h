#pragma once
// A row of tool buttons that never makes its window wider than the screen: when the row is narrower than its
// buttons, the buttons that do not fit leave the row and a "»" button at its end offers them in a menu (a button
// with a menu of its own becomes a submenu). Hidden buttons stay hidden and count for nothing, as in any box
// layout; with room enough the row is a plain QHBoxLayout.

#include <QHBoxLayout>
#include <QPointer>

class QMenu;
class QToolButton;

class OverflowBoxLayout : public QHBoxLayout {
    Q_OBJECT
public:
    explicit OverflowBoxLayout(QWidget* parent);

    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The buttons moved to the "»" menu at the last layout, in order.
    QList<QWidget*> overflowed() const;
    QToolButton* moreButton() const { return more_; }

private:
    void fillMenu();

    QToolButton* more_ = nullptr;
    QMenu* menu_ = nullptr;
    QList<QPointer<QWidget>> overflowed_;
};
