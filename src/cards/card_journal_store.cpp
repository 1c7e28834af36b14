/*
 * Reads one document's change history, matching the register's tag and the document code as text,
 * with the lowest journal key first.
 */
#include "cards/card_journal_store.h"

#include "core/session.h"

SqlRows CardJournalStore::rows(const QString& tag, qint64 documentCode)
{
    return session_.mainDb().select(
        QStringLiteral("SELECT [KOD], [TYPE_DO], [VALUE_SPR], [DATE_ADD], [USER_ADD] FROM [JurnalEdit] "
                       "WHERE [TYPE_OBJECT] = ? AND [KOD_OBJECT] = ? ORDER BY [KOD]"),
        {tag, QString::number(documentCode)});
}
