#pragma once
// "Contains" conditions on the register tables, through their trigram search tables where they are complete.

#include "platform/sqlite_db.h"

#include <QString>
#include <QVariantList>

// A condition on `alias`.[Код] of a DOC_V or LTR row: true when `column` contains `text` (case ignored for
// Cyrillic and Latin, "%" and "_" inside `text` are wildcards as in the filter row). Uses the register's trigram
// search table when it is complete, otherwise a LIKE over the column.
struct SearchCondition { QString sql; QVariantList binds; };
SearchCondition ContainsCondition(SqliteDb& db, const QString& table, const QString& alias,
                                  const QString& column, const QString& text);
