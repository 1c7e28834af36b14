#pragma once
// A one-line label that never widens its window: a text longer than the room ends in an ellipsis and the whole
// text is the label's tool tip. text() keeps the whole text.

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QString shownText() const;  // as painted

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
