#pragma once
// The schema upgrade at start-up, before the login, with a window "SchemaUpgradeDialog" that shows its progress
// from its first moment. Nothing is shown when the database carries the version already.

#include <QString>

class QWidget;
class SqliteDb;

// Runs UpgradeSchema; its errors reach the caller.
void UpgradeSchemaShowingProgress(SqliteDb& db, const QString& programVersion, QWidget* parent = nullptr);
