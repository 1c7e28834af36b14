#pragma once
// The page control of a register tab: the first page holds the register list, the others hold cards opened
// in a tab. Pages other than the first can be dragged along the tab strip (the first page always stays
// first); a right-click on the strip is reported with the tab under the mouse (-1 beside every tab).

#include <QTabBar>
#include <QTabWidget>

class DocTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit DocTabBar(QWidget* parent = nullptr);

    // Drops the dragged tab at pos (strip coordinates): on a tab it takes that tab's position (position 1 on
    // the first tab), beside every tab the last position. A drop off the strip changes nothing.
    void dropTab(int from, const QPoint& pos);

signals:
    void rightClicked(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int dragIndex_ = -1;
};

class DocPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit DocPageControl(QWidget* parent = nullptr);
    DocTabBar* docTabBar() const { return bar_; }

signals:
    void rightClicked(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    DocTabBar* bar_ = nullptr;
};
