#pragma once
// The date editor of every window, which may be empty: a text field holding "dd.MM.yyyy" or nothing, with a
// calendar button. Text that is not a date is refused when editing ends (the field goes back to its last value).

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);

    QString text() const { return text_; }  // "" or "dd.MM.yyyy"
    QDate date() const;                     // invalid when empty
    void setText(const QString& text);      // text that is not a date empties the field
    void setDate(const QDate& date);
    void clear() { setText(QString()); }
    QLineEdit* editor() const { return edit_; }

signals:
    void changed();  // the value changed, by the user or by the program

private:
    void commit();
    void pickDate();

    QLineEdit* edit_ = nullptr;
    QToolButton* button_ = nullptr;
    QString text_;
};
