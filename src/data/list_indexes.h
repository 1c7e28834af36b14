#pragma once
// The register lists' own indexes and search tables, added beside the layout (nothing of it is moved or dropped): a
// narrow index per frequent sort key of DOC_V and LTR (the column, then the columns the access and folder rules read;
// the key's also holds the marks the legend and the quick filter test), an index on the sortable form of the short-date
// texts, an index on the approval and execution lines' person, and a trigram search table per register over its title
// text, kept in step by triggers that use built-in functions only (any connection can still write the registers; they
// only queue the written keys, which the builder applies to the search tables). The open ensures them; an existing
// database gets its missing indexes and the search tables' rows step by step, each step one short transaction, and a
// search table is used only once complete.

#include "platform/sqlite_db.h"

#include <functional>

// The sortable form of a short-date text column ("dd.MM.yyyy" -> "yyyy-MM-dd", NULL when it is not a real day,
// as ru_date()), written with built-in functions only. `alias` may be empty. Sorting or comparing on exactly this
// expression uses the register's date index.
QString ShortDateSortKey(const QString& alias, const QString& column);

// The sort key of a text column reference, with its collation: ordered as RU_NOCASE orders ASCII and Cyrillic
// texts, written with built-in functions only (the index on it stays readable and writable by any program of the
// engine). Sorting on exactly this expression uses the register's index on it.
QString TextSortKey(const QString& column);

// Whether the register's text column has an index on its TextSortKey (the shown texts of DOC_V and LTR).
bool TextSortKeyIndexed(const QString& table, const QString& column);

// The register's short-date text column that has an index on its sortable day (DATADOC, Data); empty for others.
QString IndexedShortDateColumn(const QString& table);

// Whether the register's index on its key (with the columns the access and folder rules read) is there: a whole
// list in key order reads along it without a sort.
bool KeyOrderIndexed(SqliteDb& db, const QString& table);

// The distinct persons of an approval or execution lines table (DOPTAB1.dop1, SpisokSOG.FIO_SOG) whose name
// matches `LIKE ?` (one bind), read one name a step along the lines' person index: a select to use as
// `person IN (...)`, which takes every line of a matching name (letter case as the column's NOCASE and LIKE fold
// it alike). Empty while the index is not made (then the lines are read one by one).
QString PersonsLike(SqliteDb& db, const QString& table, const QString& person);

// The search table of a register and the columns it answers for: the title text, and its companion, which holds the
// title's first characters as every writer keeps it (the table narrows, a LIKE on the companion decides).
struct SearchTableInfo {
    QString table;        // DOC_V, LTR
    QString name;         // the search table
    QString column;       // the text it holds
    QStringList answers;  // the columns whose "contains" it narrows
    QString queue;        // the keys written since the search table took them (the triggers note them there)
};
const QList<SearchTableInfo>& SearchTables();

// Made at every open: the search tables, their triggers and their state where missing; a search table whose
// triggers are missing or whose rows do not match the register's (count, highest key) is marked incomplete and
// built again. On small registers (highest keys below `smallRows`) the missing indexes and rows are built at once. Errors are
// swallowed: a database without them still works, by scanning.
void EnsureListIndexes(SqliteDb& db, qint64 smallRows = 20000);

// What remains to be built.
struct ListIndexProgress {
    int indexesMissing = 0;
    qint64 rowsDone = 0;   // rows of the search tables built
    qint64 rowsTotal = 0;  // rows of the registers with a search table
    bool complete() const { return indexesMissing == 0 && rowsDone >= rowsTotal; }
};
// Builds what is missing, one short transaction a step (one index, or the next `rows` rows of a search table),
// until everything is built or `progress` returns false; returns whether everything is built.
bool BuildListIndexes(SqliteDb& db, const std::function<bool(const ListIndexProgress&)>& progress = {},
                      int rows = 2000);

// Applies the keys the triggers queued to the search tables, `rows` keys per short transaction, until the queues
// are empty or `goOn` returns false; returns whether it applied any.
bool ApplySearchQueues(SqliteDb& db, int rows = 2000, const std::function<bool()>& goOn = {});

// Whether an error is the engine's report of damaged data ("database disk image is malformed", a corrupt search
// table).
bool IsDamageError(const std::exception& e);

// A search table whose data the engine reports damaged: logged and made again, empty and incomplete, so that
// "contains" scans at once and the builder fills it again in short steps. False when it could not be made again
// (then it is only marked incomplete, where that can be written).
bool RebuildDamagedSearchTable(SqliteDb& db, const QString& table, const std::exception& why);

// Whether the register's search table is complete (false when it has none or it is missing).
bool SearchTableComplete(SqliteDb& db, const QString& table);

// Whether a table, index or trigger name belongs to these structures.
bool IsListStructure(const QString& name);

// Whether every index and search table is there and complete (nothing for a builder to do).
bool ListIndexesComplete(SqliteDb& db);
