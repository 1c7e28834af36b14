/*
 * Selects the reminders of one document that a given user may see, and journals changes to them.
 * The caller composes the journal texts; this class decides whether they are written alone or
 * together with a deletion.
 */
#include "cards/card_reminders_store.h"

#include "core/session.h"
#include "core/shared_routines.h"
#include "reminders/reminder_store.h"

SqlRows CardRemindersStore::rows(int napKind, const QString& documentKey, const CurrentUserRecord& user)
{
    QVariantList params{napKind, documentKey};
    // The type name is a subquery so that a reminder whose type is not found stays in the list
    // with a null name. The visibility clause follows the two fixed conditions, so its
    // placeholders come after napKind and documentKey in params.
    const QString sql =
        QStringLiteral("SELECT n.[KOD] AS [KOD], n.[KOD_DOC] AS [KOD_DOC], n.[IS_DOC] AS [IS_DOC], "
                       "n.[DATE_START] AS [DATE_START], n.[DAY_COUNT] AS [DAY_COUNT], n.[COMMENT] AS [COMMENT], "
                       "n.[DATE_NAP] AS [DATE_NAP], n.[TYPE_NAP] AS [TYPE_NAP], n.[SEND_DATE] AS [SEND_DATE], "
                       "n.[SEND_CHECK] AS [SEND_CHECK], n.[CHECK_CLOSE] AS [CHECK_CLOSE], "
                       "(SELECT t.[NAP_TYPE] FROM [TYPENAP] t WHERE t.[KOD] = n.[TYPE_NAP]) AS [NAP_TYPE] "
                       "FROM [NAP_USER] n WHERE n.[IS_DOC] = ? AND n.[KOD_DOC] = ?")
        + ReminderVisibilityClause(user, false, params) + QStringLiteral(" ORDER BY n.[KOD]");
    return session_.mainDb().select(sql, params);
}

void CardRemindersStore::writeJournal(const Journal& journal)
{
    WriteJournal(session_, journal.title, journal.text, journal.objectKey, journal.tag);
}

void CardRemindersStore::remove(qint64 reminderKey, const Journal& journal)
{
    // The journal row and the deletion share one commit, so neither is kept without the other.
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    WriteJournal(session_, journal.title, journal.text, journal.objectKey, journal.tag);
    DeleteReminder(db, reminderKey);
    transaction.commit();
}
