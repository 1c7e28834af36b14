/*
 * Thin wrappers over SqliteDb; the table look-up compares the names from tableNames() itself,
 * through compareNoCase, and stops at the first match.
 */
#include "data/statement_helpers.h"

bool TableExists(SqliteDb& db, const QString& name)
{
    const QStringList names = db.tableNames();
    for (const QString& t : names)
        if (compareNoCase(t, name) == 0)
            return true;
    return false;
}

void ExecSql(SqliteDb& db, const QString& statement, const QVariantList& params)
{
    db.exec(statement, params);
}

SqlRows ExecSqlAndOpen(SqliteDb& db, const QString& statement, const QVariantList& params)
{
    return db.select(statement, params);
}
