/*
 * Both functions probe a key column with a one-row SELECT: one retries until the key is absent,
 * the other throws unless it is present.
 */
#include "data/document_keys.h"

#include "data/string_helpers.h"
#include "platform/errors.h"

QString NewDocumentKey(SqliteDb& db, const QString& table, const QString& keyColumn, QDateTime moment,
                       const QString& suffix)
{
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(sqlName(table), sqlName(keyColumn));
    for (;;) {
        // The hour has no leading zero: 05.03.2024 9:07:02 gives 0503202490702, 13 digits, against
        // 14 from 10:00 on.
        const QString key = DigitsOnly(moment.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"))) + suffix;
        if (!db.scalar(sql, {key}).isValid())
            return key;
        moment = moment.addSecs(1);
    }
}

void RequireDocument(SqliteDb& db, Register reg, const QString& stringKey)
{
    const RegisterInfo& info = RegisterInfo::of(reg);
    const QString sql =
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(sqlName(info.table), sqlName(info.keyColumn));
    // An empty key is refused without a query, so a row with a blank key cannot pass for the
    // document.
    if (stringKey.isEmpty() || !db.scalar(sql, {stringKey}).isValid())
        throw DatabaseError(kDocumentGone);
}
