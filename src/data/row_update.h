#pragma once
// A save that writes only what its window changed. The window keeps the values it read; the save, inside its
// write transaction, compares the stored values of the columns it is about to write with those read, and writes
// nothing when another workstation changed one of them meanwhile. Columns the window did not change are never
// written back.
//
//   SqlTransaction tx(db);
//   const RowUpdate r = UpdateChangedColumns(db, "NAP_USER", "KOD", key, {{"COMMENT", readComment, newComment}});
//   if (r.outcome != RowUpdate::Outcome::Written) return;  // tell the user; tx rolls back
//   ... journal ...
//   tx.commit();

#include "platform/sqlite_db.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// One column the save writes: its value when the window read the row, and the new value.
struct ColumnWrite {
    QString column;
    QVariant read;
    QVariant value;
    bool compared = true;  // false for a column derived from another one (a companion copy): written, not compared
};

struct RowUpdate {
    enum class Outcome { Written, Gone, Changed };
    Outcome outcome = Outcome::Written;
    QString changedColumn;  // Changed: the first column (in the order given) stored with another value than read
    QVariant storedValue;   // Changed: its value as stored now
};

// Inside the caller's transaction: Gone when the row keyColumn = key is no longer there; Changed when a column of
// writes holds another value than read (nothing is written); otherwise one UPDATE of the writes' columns and the
// columns of always (written whatever was read, such as the editor's name and time), and Written.
RowUpdate UpdateChangedColumns(SqliteDb& db, const QString& table, const QString& keyColumn, const QVariant& key,
                               const QList<ColumnWrite>& writes, const QList<QPair<QString, QVariant>>& always = {});

// Whether two values of a column are the same to a user: NULL and an empty text alike, numbers by value, days and
// moments by their stored text, anything else by its text.
bool SameStoredValue(const QVariant& a, const QVariant& b);
