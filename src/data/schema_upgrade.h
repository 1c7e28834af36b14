#pragma once
// Brings a main database to the layout of this program version and stamps it with the version.

#include "platform/sqlite_db.h"

#include <functional>

// How far the upgrade is, in percent; called often (a window may show it).
using UpgradeProgress = std::function<void(int percent)>;

// Runs the upgrade; does nothing when REG.VERSIONS already equals the version. The layout's changes run in one
// immediate transaction; the companion columns are then refilled in short transactions (other workstations read
// and write between them), and the stamp follows in a transaction of its own. An error of a guarded step ends
// that step and is logged; the other steps run and what they did is kept, but the version is stamped only when
// every step completed, so the next call runs them again (a refill cut short goes on where rows are left). Errors
// of the folder counters and of the stamp reach the caller (the layout's transaction is rolled back). While it runs
// the other workstations find a WorkNotice. Then, stamped or not, creates those of our own indexes that the
// database lacks (a failure there is not fatal), and ensures the users' key columns (EnsureUserKeyColumns).
void UpgradeSchema(SqliteDb& db, const QString& programVersion, const UpgradeProgress& progress = {});
// Whether UpgradeSchema has work to do (the database is not stamped with the version).
bool SchemaUpgradeNeeded(SqliteDb& db, const QString& programVersion);
// The users' mail key columns (MAIL_PUBKEY, MAIL_SECKEY), added when missing, stamped or not; in the same
// transaction every login password still stored in plain text is replaced by its hash. Errors reach the caller.
void EnsureUserKeyColumns(SqliteDb& db);
// Probes the column ("SELECT [column] FROM [table] LIMIT 1"); when the probe fails runs the statement, whose
// error reaches the caller.
void AddColumnIfMissing(SqliteDb& db, const QString& statement, const QString& table, const QString& column);
// The long text columns of a table that have a companion of their first 255 characters.
QStringList LongTextColumns(const QString& table);
// The long column whose first characters a companion column of the table holds; empty when it is none.
QString LongColumnOf(const QString& table, const QString& companion);
// Refreshes every companion column from its long column, `rows` rows of a table per transaction (only rows whose
// companion differs are written); false when one refresh failed (logged). `progress` gets the rows gone through
// and the rows of the tables.
bool FillShortColumns(SqliteDb& db, const std::function<void(qint64 done, qint64 total)>& progress = {},
                      int rows = 2000);
bool CopyToShortColumn(SqliteDb& db, const QString& companion, const QString& column, const QString& table);
// Gives an existing column a new declaration: fails when the column is missing, does nothing when it is
// declared so already, otherwise rebuilds the table (data, keys, key counter and indexes kept) in one savepoint.
void ChangeColumnType(SqliteDb& db, const QString& table, const QString& column, const QString& declaration);
