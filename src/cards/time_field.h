#pragma once
// A time of day that may be empty: "H:mm" (or "H:mm:ss") typed, or nothing.

#include <QLineEdit>
#include <QTime>

class TimeField : public QLineEdit {
    Q_OBJECT
public:
    explicit TimeField(QWidget* parent = nullptr);
    QTime time() const;  // invalid when empty or not a time
    void setTime(const QTime& time);  // an invalid time empties the field
};
