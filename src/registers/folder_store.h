#pragma once
// The writes of a register's folder commands on its folder table (PAPKA by Код, parent in DOP3), the documents'
// folder column and the folders' rights (PAPK_USE). Each call is its own transaction.

#include "data/register_info.h"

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

private:
    SqliteDb& db_;
    const RegisterInfo& info_;
};
