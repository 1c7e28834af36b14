#pragma once
// The layout of the main database: the shipped tables as they are before the upgrade, the layout every table
// has after it, and a check of a database against that layout.

#include "platform/sqlite_db.h"

#include <QList>
#include <QString>
#include <QStringList>

struct LayoutColumn {
    QString name;
    QString declaration;  // as ColumnDefinition() gives it, e.g. "TEXT COLLATE NOCASE"
};

struct LayoutTable {
    QString name;
    QList<LayoutColumn> columns;  // in their order in the table
};

struct LayoutIndex {
    QString name;
    QString table;
    QStringList columns;
};

// CREATE TABLE statements of the 21 shipped tables before the upgrade.
const QStringList& ShippedTablesDdl();
// Every table of the main database after the upgrade, with its columns in order.
const QList<LayoutTable>& ExpectedTables();
// Every index the upgrade creates.
const QList<LayoutIndex>& ExpectedIndexes();

// The definition of a column as it stands in the database: type, then PRIMARY KEY, AUTOINCREMENT, NOT NULL,
// DEFAULT and COLLATE as present (a BINARY collation is left out). Empty when the column does not exist.
QString ColumnDefinition(SqliteDb& db, const QString& table, const QString& column);
// The columns of a table in their order, each with its definition.
QList<LayoutColumn> TableColumns(SqliteDb& db, const QString& table);

// The differences between the database and the expected layout, one line each; empty when they match exactly.
// The lists' own indexes and search tables (IsListStructure) are not part of the layout.
QStringList VerifySchemaLayout(SqliteDb& db);
