#pragma once
// The reminders tab's reads: the reminders of a period as the list shows them, the count of a day and the days
// that have reminders, each under the user's visibility.

#include "platform/sqlite_db.h"
#include "reminders/reminder_store.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QVariant>

struct CurrentUserRecord;

// The texts of the kind column (VID_TEXT) for an internal document, correspondence and no document.
struct ReminderKindTexts {
    QString internal;
    QString correspondence;
    QString none;
};
// The list's rows by event date, then key, with their document's number and date and the event type's name.
SqlRows ReminderListRows(SqliteDb& db, const CurrentUserRecord& user, const ReminderFilter& filter,
                         const ReminderKindTexts& kinds);
int ReminderCount(SqliteDb& db, const CurrentUserRecord& user, const ReminderFilter& filter);
// The event days of the reminders of the filter.
QSet<QDate> ReminderDays(SqliteDb& db, const CurrentUserRecord& user, const ReminderFilter& filter);
// The reminder's IS_DOC (0 none, else its register's stored code); invalid when it is gone.
QVariant ReminderKind(SqliteDb& db, qint64 reminder);
