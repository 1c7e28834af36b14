#include "app/journal_store.h"

#include "platform_ui/grid/grid_source.h"

#include <QDateTime>

std::unique_ptr<GridRowSource> JournalRows(SqliteDb& db, const QDate& from, const QDate& to)
{
    QString sql = QStringLiteral("SELECT [KOD], [TYPE_DO], [VALUE_SPR], [DATE_ADD], [USER_ADD] FROM [JurnalEdit] "
                                 "WHERE [KOD] > 0");
    QVariantList params;
    if (from.isValid() && to.isValid()) {
        // From the start of the first day to the end of the last one; the moments are stored as ISO text.
        sql += QStringLiteral(" AND [DATE_ADD] >= ? AND [DATE_ADD] < ?");
        params << QDateTime(from, QTime(0, 0)) << QDateTime(to.addDays(1), QTime(0, 0));
    }
    return std::make_unique<SqlRowSource>(db, sql, params, QStringLiteral("KOD"));
}
