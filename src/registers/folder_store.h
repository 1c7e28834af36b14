#pragma once
// The writes of a register's folder commands on its folder table (PAPKA by Код, parent in DOP3), the documents'
// folder column and the folders' rights (PAPK_USE). Each call is its own transaction.

#include "data/register_info.h"
#include "registers/register_sql.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class SqliteDb;

class FolderStore {
public:
    FolderStore(SqliteDb& db, const RegisterInfo& info);

    // Adds the folder under parent (0 the top); answers its key, or empty when a folder of that name exists in
    // any letter case.
    QString addFolder(const QString& name, qint64 parent);
    // Renames the folder and moves its documents along; false (nothing written) when another folder has the name.
    bool renameFolder(qint64 key, const QString& oldName, const QString& name);
    // Deletes the folder's row, the rows of the folders named (its subtree) and the folder's rights.
    void deleteFolderRows(qint64 key, const QStringList& names);
    // Moves the documents of the folders named into "Удалённые".
    void moveDocumentsToDeleted(const QStringList& names);

    // The documents per folder name (folded case) that pass the filter, of the letters' page vids when not empty;
    // one pass over the register in table order.
    QHash<QString, qint64> visibleCounts(const QString& vids, const SqlPart& filter);
    // All the documents per folder name (folded case).
    QHash<QString, qint64> allCounts();
    // Writes the folders' counts (COUNTS) and captions (DOP1) by key, those that changed only.
    void writeCounts(const QList<QPair<qint64, qint64>>& counts);
    void writeCaptions(const QList<QPair<qint64, QString>>& captions);

private:
    SqliteDb& db_;
    const RegisterInfo& info_;
};
