#pragma once
// "Contains" conditions of the register lists, answered by the register's trigram search table when it is complete.

#include "platform/sqlite_db.h"

#include <QString>
#include <QVariantList>

// A condition on `alias`.[Код] of a DOC_V or LTR row: true when `column` contains `text` (case ignored for
// Cyrillic and Latin, "%" and "_" inside `text` are wildcards as in the filter row). Uses the register's trigram
// search table when it is complete, otherwise a LIKE over the column.
struct SearchCondition { QString sql; QVariantList binds; };
SearchCondition ContainsCondition(SqliteDb& db, const QString& table, const QString& alias,
                                  const QString& column, const QString& text);

// The rows of `table` whose `column` may hold every one of `texts` (literal pieces, letter case ignored), as a
// condition on `keyExpression`, the row's [Код]: a superset that a LIKE then decides. Empty when the register's
// search table cannot answer (none for the column, not complete, or no piece of three letters or more).
SearchCondition CandidateRows(SqliteDb& db, const QString& table, const QString& keyExpression, const QString& column,
                              const QStringList& texts);
