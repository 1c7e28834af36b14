/*
 * Converts dates to and from text through two fixed patterns.
 */
#include "platform/date_text.h"

namespace {

const QString kDate = QStringLiteral("dd.MM.yyyy");
// H is the 24-hour clock without a leading zero: five past nine is "9:05:00", not "09:05:00".
const QString kDateTime = QStringLiteral("dd.MM.yyyy H:mm:ss");

}  // namespace

QString DateText(const QDate& date)
{
    return date.toString(kDate);
}

QString DateTimeText(const QDateTime& moment)
{
    return moment.toString(kDateTime);
}

QString ShortDateTimeText(const QDateTime& moment)
{
    return moment.time() == QTime(0, 0) ? DateText(moment.date()) : DateTimeText(moment);
}

QDate DateFromText(const QString& text)
{
    return QDate::fromString(text, kDate);
}
