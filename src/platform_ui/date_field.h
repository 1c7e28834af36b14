#pragma once
// The date editor of every window, which may be empty: a text field holding "dd.MM.yyyy" or nothing, with a
// calendar button. Its value is what is typed in it now, read even while it has the focus. Text that is not a
// date is no value: it stays in the field as typed (text() and date() then give the last date the field held),
// and AcceptTypedInputs refuses it with a message before an action reads the field.

#include "platform_ui/typed_inputs.h"

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

class DateField : public QWidget, public TypedInput {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);

    QString text() const;                   // "" or "dd.MM.yyyy"
    QDate date() const;                     // invalid when empty
    bool typedIsDate() const;               // the typed text is empty or a date
    void setText(const QString& text);      // text that is not a date empties the field
    void setDate(const QDate& date);
    void clear() { setText(QString()); }
    QLineEdit* editor() const { return edit_; }

    QString typedRefusal() const override;
    void focusRefusal() override;

signals:
    void changed();  // the value changed, by the user or by the program

private:
    void commit();
    void pickDate();

    QLineEdit* edit_ = nullptr;
    QToolButton* button_ = nullptr;
    QString text_;
};
