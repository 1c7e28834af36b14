#pragma once
// The program's date texts: the short date "dd.MM.yyyy" and the date with time "dd.MM.yyyy H:mm:ss".

#include <QDate>
#include <QDateTime>
#include <QString>

QString DateText(const QDate& date);              // empty for an invalid date
QString DateTimeText(const QDateTime& moment);    // always with the time
QString ShortDateTimeText(const QDateTime& moment);  // the date alone at midnight
QDate DateFromText(const QString& text);          // invalid unless the text is a "dd.MM.yyyy" date
