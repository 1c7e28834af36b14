#pragma once
// Reminders as stored: NAP_USER with its contacts (ACTION_LIST), users (NAP_ACCESS) and notice dates (DATES_NAP).
// The statements every list of reminders shares: who sees a reminder and which reminders fall in a period.

#include "data/register_info.h"
#include "data/row_update.h"
#include "platform/sqlite_db.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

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

// The reminder is deleted: its editor's writes are refused with this text.
inline const QString kReminderGone = QStringLiteral("Напоминание удалено другим пользователем; изменения не сохранены.");
// Inside the caller's transaction: throws kReminderGone when the reminder is gone and kDocumentGone when the
// document it belongs to is.
void RequireReminder(SqliteDb& db, qint64 reminder);

// A new reminder row of a document (its string key, "0" for none) and register (none: no document); answers
// its KOD.
qint64 InsertReminder(SqliteDb& db, const QString& documentKey, std::optional<Register> reg);
// Adds the person as a contact (or the user) unless the reminder lists it already; answers whether it was added.
// Like every write of the editor's lists below, refused when the reminder or its document is gone.
bool AddReminderContact(SqliteDb& db, qint64 reminder, qint64 person, bool send, const QString& role);
bool AddReminderUser(SqliteDb& db, qint64 reminder, qint64 user);
// Deletes the reminder's contacts, users and notice dates, then the row, all or nothing.
void DeleteReminder(SqliteDb& db, qint64 reminder);
// The event type "Согласование", added when the book lacks it.
qint64 ApprovalEventType(SqliteDb& db);

// ---- one reminder as its editor shows and changes it ----

// The editor's lists: contacts (KOD, CON_KOD, CON_TYPE, SEND_CHECK, FIO, MAIL), users (KOD, USER_KOD, SEND_CHECK,
// NAMEUSER, MAIL) and notice dates (KOD, NAP_DATE), in the order shown.
struct ReminderLists {
    SqlRows contacts;
    SqlRows users;
    SqlRows dates;
};
ReminderLists ReadReminderLists(SqliteDb& db, qint64 reminder);

// The reminder's row with its event type's name (NAP_TYPE) and its document's number and date (DOCNUMERS,
// DOCDATES for an internal document, LTRNUMERS, LTRDATES for correspondence); empty when it is gone.
SqlRows ReadReminder(SqliteDb& db, qint64 reminder);
bool ReminderExists(SqliteDb& db, qint64 reminder);

// An event type of the book: nothing when it is gone.
struct EventTypeName {
    qint64 key = 0;
    QString name;
};
std::optional<EventTypeName> FindEventType(SqliteDb& db, qint64 key);

// The people a new reminder starts with, added in this order: initiator, executor, the user, approver, then the
// others, each person (when known) as a contact with its role and with its linked user (unless that is the
// current user). All or nothing.
struct ReminderStartingPeople {
    qint64 initiator = 0;
    qint64 executor = 0;
    qint64 user = 0;
    qint64 approver = 0;
    QList<QPair<qint64, QString>> others;  // person and role
};
void AddReminderPeople(SqliteDb& db, qint64 reminder, qint64 currentUser, const ReminderStartingPeople& people);

// The save of the editor: inside one transaction the changed fields, each only when nobody changed it since it
// was read (a reminder that was not read is written whole), then, when asked and "Не отправлять уведомления" is
// on as stored, the removal of its notice dates, then the journal row. Answers Gone or Changed without writing
// anything; kDocumentGone when the reminder's document is gone.
struct ReminderSave {
    QHash<QString, QVariant> read;    // the row as read when shown; empty when it was not read
    QList<ColumnWrite> writes;        // the fields changed here
    QList<QPair<QString, QVariant>> whole;  // every saved column, written when read is empty
    bool removeNoticeDates = false;
    std::function<void()> journal;    // writes the journal row; none: no row
};
RowUpdate SaveReminder(SqliteDb& db, qint64 reminder, const ReminderSave& save);

// The row keys are those of the editor's lists (rows of the reminder only).
void RemoveReminderContact(SqliteDb& db, qint64 reminder, qint64 row);
void RemoveReminderUser(SqliteDb& db, qint64 reminder, qint64 row);
void ToggleReminderContactSend(SqliteDb& db, qint64 reminder, qint64 row);
void ToggleReminderUserSend(SqliteDb& db, qint64 reminder, qint64 row);
// The notice dates, all or nothing.
void AddNoticeDates(SqliteDb& db, qint64 reminder, const QList<QDate>& days);
void RemoveNoticeDate(SqliteDb& db, qint64 reminder, qint64 row);
void MarkReminderSent(SqliteDb& db, qint64 reminder, const QDate& day);

// The Код of the reminder's document by its string key; invalid when gone.
QVariant ReminderDocumentCode(SqliteDb& db, Register reg, const QString& documentKey);

// The current user's mail account (MAIL_SERVER, MAIL_PORT, MAIL_LOGIN, MAIL_PASSWORD, MAIL_SSL); empty when the
// user's row is gone.
SqlRows ReadMailAccountRow(SqliteDb& db, qint64 user);
