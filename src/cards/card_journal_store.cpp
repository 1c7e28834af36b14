#include "cards/card_journal_store.h"

#include "core/program.h"

SqlRows CardJournalStore::rows(const QString& tag, qint64 documentCode)
{
    return program_.mainDb().select(
        QStringLiteral("SELECT [KOD], [TYPE_DO], [VALUE_SPR], [DATE_ADD], [USER_ADD] FROM [JurnalEdit] "
                       "WHERE [TYPE_OBJECT] = ? AND [KOD_OBJECT] = ? ORDER BY [KOD]"),
        {tag, QString::number(documentCode)});
}
