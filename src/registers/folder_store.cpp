/*
 * Builds and runs the SQL that adds, renames, deletes and counts a register's folders. Documents
 * hold their folder's name rather than its key, so a rename rewrites the folder table and the
 * document table together, and counts come back keyed by folded name. Each writing method opens
 * one transaction and commits it on its normal ways out, so the steps inside a call stand together
 * while two calls in a row do not. Counting writes nothing; figures reach the folder table through
 * writeCounts.
 */
#include "registers/folder_store.h"

#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid_store.h"
#include "registers/register_sql.h"

namespace {

// Groups whose names differ only in letter case are added up: 3 for "Архив" and 2 for "архив" give
// 5 under one key. Rows with a null folder are left out.
QHash<QString, qint64> countByFolder(SqliteDb& db, const QString& sql, const QVariantList& params)
{
    QHash<QString, qint64> counts;
    SqlQuery q = db.query(sql, params);
    while (q.next())
        if (!q.isNull(0))
            counts[foldCase(q.text(0))] += q.integer(1);
    return counts;
}

}  // namespace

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
    // Read before any other insert on this connection, which would replace the id.
    const QString key = QString::number(db_.lastInsertId());
    tx.commit();
    return key;
}

bool FolderStore::renameFolder(qint64 key, const QString& oldName, const QString& name)
{
    const QString table = sqlName(info_.folderTable);
    SqlTransaction tx(db_);
    // The folder itself is excluded by key, so a rename that changes only the letter case goes
    // through.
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
    // The rights table is shared by the registers, so the register's code has to match as well as
    // the key.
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

// The filter follows "WHERE 1" directly, so one that is not empty must start with its own AND.
// Placeholders are positional: vids is bound before the filter's values.
QHash<QString, qint64> FolderStore::visibleCounts(const QString& vids, const SqlPart& filter)
{
    const QString table = sqlName(info_.table);
    const QString folder = table + QLatin1Char('.') + sqlName(info_.folderColumn);
    SqlPart count;
    count.sql = QStringLiteral("SELECT %1, COUNT(*) FROM %2 WHERE 1").arg(folder, table);
    if (!vids.isEmpty()) {
        count += QStringLiteral(" AND [LTR].[VIDS] = ?");
        count.params << vids;
    }
    count += filter;
    count += QStringLiteral(" GROUP BY +") + folder;  // read in table order, not through the folder index
    return countByFolder(db_, count.sql, count.params);
}

QHash<QString, qint64> FolderStore::allCounts()
{
    const QString folder = sqlName(info_.folderColumn);
    return countByFolder(db_, QStringLiteral("SELECT %1, COUNT(*) FROM %2 GROUP BY %1").arg(folder, sqlName(info_.table)),
                         {});
}

void FolderStore::writeCounts(const QList<QPair<qint64, qint64>>& counts)
{
    // IS NOT counts null as different, so a null COUNTS is filled even with 0; with <> that row
    // would be skipped.
    const QString update = QStringLiteral("UPDATE %1 SET [COUNTS] = ? WHERE [Код] = ? AND [COUNTS] IS NOT ?")
                               .arg(sqlName(info_.folderTable));
    SqlTransaction tx(db_);
    for (const auto& [key, n] : counts)
        db_.exec(update, {n, key, n});
    tx.commit();
}

void FolderStore::writeCaptions(const QList<QPair<qint64, QString>>& captions)
{
    // The binary comparison lets through a caption that changed only in letter case.
    const QString update =
        QStringLiteral("UPDATE %1 SET [DOP1] = ? WHERE [Код] = ? AND [DOP1] IS NOT ? COLLATE BINARY").arg(sqlName(info_.folderTable));
    SqlTransaction tx(db_);
    for (const auto& [key, caption] : captions)
        db_.exec(update, {caption, key, caption});
    tx.commit();
}
