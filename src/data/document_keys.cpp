#include "data/document_keys.h"

#include "data/string_helpers.h"
#include "platform/errors.h"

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

void RequireDocument(SqliteDb& db, bool internal, const QString& stringKey)
{
    const QString sql = internal ? QStringLiteral("SELECT 1 FROM [DOC_V] WHERE [NOM] = ? LIMIT 1")
                                 : QStringLiteral("SELECT 1 FROM [LTR] WHERE [Nomer] = ? LIMIT 1");
    if (stringKey.isEmpty() || !db.scalar(sql, {stringKey}).isValid())
        throw DatabaseError(kDocumentGone);
}
