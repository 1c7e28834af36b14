/*
 * Supplies the list statements and the writes for two tables of names, SPR_STATUS and TYPENAP.
 * Deleting only sets IS_DEL to 1, so a removed row keeps its key and name, and the list statements
 * leave it out by that flag. Each write is a single statement with bound values.
 */
#include "refbooks/name_book_store.h"

#include "platform/sqlite_db.h"

QString StatusListSql()
{
    return QStringLiteral(
        "SELECT [KOD], [STATUS_NAME] FROM [SPR_STATUS] WHERE [IS_DEL] <> 1 AND [STATUS_TYPE] = ? ORDER BY [KOD]");
}

qint64 AddStatus(SqliteDb& db, const QVariant& registerCode, const QString& name)
{
    db.exec(QStringLiteral("INSERT INTO [SPR_STATUS] ([STATUS_TYPE], [STATUS_NAME], [IS_DEL]) VALUES (?, ?, 0)"),
            {registerCode, name});
    return db.lastInsertId();
}

void ReplaceStatus(SqliteDb& db, qint64 key, const QString& name)
{
    db.exec(QStringLiteral("UPDATE [SPR_STATUS] SET [STATUS_NAME] = ? WHERE [KOD] = ?"), {name, key});
}

void DeleteStatus(SqliteDb& db, qint64 key)
{
    db.exec(QStringLiteral("UPDATE [SPR_STATUS] SET [IS_DEL] = 1 WHERE [KOD] = ?"), {key});
}

QString EventTypeListSql()
{
    // NULL <> 1 is not true in SQL, so without the IS NULL test a row whose flag is unset would
    // drop out; AddEventType's insert does not name IS_DEL.
    return QStringLiteral("SELECT [KOD], [NAP_TYPE] FROM [TYPENAP] WHERE [IS_DEL] IS NULL OR [IS_DEL] <> 1 ORDER BY [KOD]");
}

qint64 AddEventType(SqliteDb& db, const QString& name)
{
    db.exec(QStringLiteral("INSERT INTO [TYPENAP] ([NAP_TYPE]) VALUES (?)"), {name});
    return db.lastInsertId();
}

void ReplaceEventType(SqliteDb& db, qint64 key, const QString& name)
{
    db.exec(QStringLiteral("UPDATE [TYPENAP] SET [NAP_TYPE] = ?, [IS_DEL] = 0 WHERE [KOD] = ?"), {name, key});
}

void DeleteEventType(SqliteDb& db, qint64 key)
{
    db.exec(QStringLiteral("UPDATE [TYPENAP] SET [IS_DEL] = 1 WHERE [KOD] = ?"), {key});
}
