#pragma once
// A time of day that may be empty: "H:mm" (or "H", "H:mm:ss") typed, or nothing. Its value is what is typed now;
// a text that is no time is refused by AcceptTypedInputs before an action reads the field.

#include "platform_ui/typed_inputs.h"

#include <QLineEdit>
#include <QTime>

class TimeField : public QLineEdit, public TypedInput {
    Q_OBJECT
public:
    explicit TimeField(QWidget* parent = nullptr);
    QTime time() const;  // invalid when empty or not a time
    void setTime(const QTime& time);  // an invalid time empties the field

    QString typedRefusal() const override;
    void focusRefusal() override;
};
