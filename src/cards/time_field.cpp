/*
 * Line edit for an optional time of day, which parses its text on each call to time() and keeps no
 * separate value.
 */
#include "cards/time_field.h"

#include <QRegularExpressionValidator>

TimeField::TimeField(QWidget* parent) : QLineEdit(parent)
{
    // The validator still lets unfinished text such as "12:" stand while typing, so typedRefusal
    // has to check again.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^$|^([01]?\\d|2[0-3])(:[0-5]?\\d(:[0-5]?\\d)?)?$")), this));
    setPlaceholderText(QStringLiteral("ч:мм"));
    setMaximumWidth(90);
}

QTime TimeField::time() const
{
    const QString t = text().trimmed();
    // The whole text must match a format: "9:30" fails those with seconds and is read by "H:mm".
    for (const char* f : {"H:mm:ss", "H:m:s", "H:mm", "H:m", "H"}) {
        const QTime v = QTime::fromString(t, QLatin1String(f));
        if (v.isValid())
            return v;
    }
    return QTime();
}

void TimeField::setTime(const QTime& time)
{
    setText(time.isValid() ? time.toString(time.second() ? QStringLiteral("H:mm:ss") : QStringLiteral("H:mm"))
                           : QString());
}

QString TimeField::typedRefusal() const
{
    const QString typed = text().trimmed();
    if (typed.isEmpty() || time().isValid())
        return QString();
    return RefusalText(InputCaption(this), typed, QStringLiteral("не время; введите его в виде ч:мм"));
}

void TimeField::focusRefusal()
{
    setFocus();
    selectAll();
}
