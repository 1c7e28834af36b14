#pragma once
// The change journal (JurnalEdit) as the journal window lists it.

#include <QDate>

#include <memory>

class GridRowSource;
class SqliteDb;

// The journal's rows by KOD: those of the days from..to, or every row when a date is invalid.
std::unique_ptr<GridRowSource> JournalRows(SqliteDb& db, const QDate& from, const QDate& to);
