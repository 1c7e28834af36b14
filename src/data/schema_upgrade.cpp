#include "data/schema_upgrade.h"
// STUB: completed with the schema upgrade.
void UpgradeSchema(SqliteDb&, const QString&) {}
void AddColumnIfMissing(SqliteDb&, const QString&, const QString&, const QString&) {}
void FillShortColumns(SqliteDb&) {}
void CopyToShortColumn(SqliteDb&, const QString&, const QString&, const QString&) {}
