#include "registers/folder_store.h"

#include "platform/sqlite_db.h"
#include "registers/register_sql.h"

FolderStore::FolderStore(SqliteDb& db, const RegisterInfo& info)
    : db_(db)
    , info_(info)
{
}

QString FolderStore::addFolder(const QString& name, qint64 parent)
{
    const QString table = sqlName(info_.folderTable);
    SqlTransaction tx(db_);
    if (db_.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE [PAPKA] = ? COLLATE RU_NOCASE LIMIT 1").arg(table), {name})
            .isValid()) {
        tx.commit();
        return QString();
    }
    db_.exec(QStringLiteral("INSERT INTO %1 ([PAPKA], [IMAGEINDEX], [COUNTS], [DOP3]) VALUES (?, 0, 0, ?)").arg(table),
             {name, parent});
    const QString key = QString::number(db_.lastInsertId());
    tx.commit();
    return key;
}

bool FolderStore::renameFolder(qint64 key, const QString& oldName, const QString& name)
{
    const QString table = sqlName(info_.folderTable);
    SqlTransaction tx(db_);
    const bool exists =
        db_.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE [PAPKA] = ? COLLATE RU_NOCASE AND [Код] <> ? LIMIT 1").arg(table),
                   {name, key})
            .isValid();
    if (!exists) {
        db_.exec(QStringLiteral("UPDATE %1 SET [PAPKA] = ? WHERE [Код] = ?").arg(table), {name, key});
        db_.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ? COLLATE RU_NOCASE")
                     .arg(sqlName(info_.table), sqlName(info_.folderColumn)),
                 {name, oldName});
    }
    tx.commit();
    return !exists;
}

void FolderStore::deleteFolderRows(qint64 key, const QStringList& names)
{
    const QString table = sqlName(info_.folderTable);
    SqlTransaction tx(db_);
    db_.exec(QStringLiteral("DELETE FROM %1 WHERE [Код] = ?").arg(table), {key});
    for (const QString& n : names)
        db_.exec(QStringLiteral("DELETE FROM %1 WHERE [PAPKA] = ?").arg(table), {n});
    db_.exec(QStringLiteral("DELETE FROM [PAPK_USE] WHERE [IS_DOC] = ? AND [ID_PAPKA] = ?"), {info_.storedCode, key});
    tx.commit();
}

void FolderStore::moveDocumentsToDeleted(const QStringList& names)
{
    SqlTransaction tx(db_);
    for (const QString& n : names)
        db_.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ? COLLATE RU_NOCASE")
                     .arg(sqlName(info_.table), sqlName(info_.folderColumn)),
                 {DeletedFolderName(), n});
    tx.commit();
}
