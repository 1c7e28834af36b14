#pragma once
// The benchmark's main database: departments, users, folders with access lists, user parameters with values,
// statuses, internal documents and correspondence with access lists, written in one transaction.

#include <QString>
#include <QtGlobal>

class SqliteDb;

struct BenchShape {
    int documents = 200000;
    int letters = 100000;
    int folders = 50;           // per register, the two system folders included
    int users = 30;
    int departments = 5;
    int paramsPerRegister = 10;
    double paramFill = 0.8;     // share of (document, parameter) pairs that have a value row
    double accessListShare = 1.0 / 3.0;
};

struct BenchData {
    QString userName;           // the non-administrator the timings run as
    qint64 userKey = 0;
    QString largeDocFolder;     // the largest folder of each register
    QString largeLtrFolder;
};

BenchData FillBenchDatabase(SqliteDb& db, const BenchShape& shape);
// The same answers for a database written before.
BenchData ReadBenchData(SqliteDb& db);
// The installation in `folder` made and filled when it has no main database yet, reused otherwise; its lists'
// indexes and search tables complete, as the builder leaves them after the first login.
BenchData PrepareBenchInstallation(const QString& folder, const BenchShape& shape);

// The files of an installation copied into `to` (made when missing), each replacing one of its name.
bool CopyInstallation(const QString& from, const QString& to);
// The lists' triggers dropped, and their indexes as well unless `keepIndexes`: the register as written before them.
void DropListStructures(SqliteDb& db, bool keepIndexes = false);
// Pages the connection has written to the database file so far: what its writes cost the disk besides the syncs.
qint64 PagesWritten(SqliteDb& db);
