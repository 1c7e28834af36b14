#pragma once
// Statement helpers on the main connection.

#include "platform/sqlite_db.h"

// Whether the database has a table of that name, letter case ignored.
bool TableExists(SqliteDb& db, const QString& name);
// Runs one statement without a result.
void ExecSql(SqliteDb& db, const QString& statement, const QVariantList& params = {});
// Runs one query and answers its whole result.
SqlRows ExecSqlAndOpen(SqliteDb& db, const QString& statement, const QVariantList& params = {});
