#pragma once
// Reminders as stored: NAP_USER with its contacts (ACTION_LIST), users (NAP_ACCESS) and notice dates (DATES_NAP).
// The statements every list of reminders shares: who sees a reminder and which reminders fall in a period.

#include <QDate>
#include <QString>
#include <QVariantList>

class SqliteDb;
struct CurrentUserRecord;

enum class ReminderStatus { All, Open, Closed };

// A period of the reminder lists: a reminder falls in it by its event date or by one of its notice dates.
struct ReminderFilter {
    ReminderStatus status = ReminderStatus::All;
    bool onlyMine = false;
    QDate first;
    QDate last;
};

// " AND ..." for the reminder aliased n: a user who is not an administrator (an empty role included) sees the
// reminders that list him and, unless onlyMine, those that list nobody. The user key is bound as an integer.
QString ReminderVisibilityClause(const CurrentUserRecord& user, bool onlyMine, QVariantList& params);
// "n.[KOD] IN (...) AND ..." for NAP_USER n: the period as two index look-ups on the stored day texts, the status
// and the visibility.
QString ReminderFilterClause(const CurrentUserRecord& user, const ReminderFilter& filter, QVariantList& params);

// The notice date: the event date minus the days, counted in calendar days.
QDate ReminderNoticeDate(const QDate& eventDate, int days);

// A new reminder row of a document (its string key, "0" for none) and kind; answers its KOD.
qint64 InsertReminder(SqliteDb& db, const QString& documentKey, int kind);
// Adds the person as a contact (or the user) unless the reminder lists it already; answers whether it was added.
bool AddReminderContact(SqliteDb& db, qint64 reminder, qint64 person, bool send, const QString& role);
bool AddReminderUser(SqliteDb& db, qint64 reminder, qint64 user);
// Deletes the reminder's contacts, users and notice dates, then the row, all or nothing.
void DeleteReminder(SqliteDb& db, qint64 reminder);
// The event type "Согласование", added when the book lacks it.
qint64 ApprovalEventType(SqliteDb& db);
