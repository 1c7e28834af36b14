#include "data/document_keys.h"

#include "data/string_helpers.h"

QString NewDocumentKey(SqliteDb& db, const QString& table, const QString& keyColumn, QDateTime moment,
                       const QString& suffix)
{
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(sqlName(table), sqlName(keyColumn));
    for (;;) {
        const QString key = DigitsOnly(moment.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"))) + suffix;
        if (!db.scalar(sql, {key}).isValid())
            return key;
        moment = moment.addSecs(1);
    }
}
