#pragma once
// The user-defined books as stored: the books (USER_SPR_TYPE.NAME_SPR) and their values (USER_SPR_VALUE.SPR_VALUE,
// tied to their book by IDSPR). Both are one text per row, by KOD.

#include <QString>
#include <QVariant>

class SqliteDb;

struct UserBookTable {
    QString table;
    QString column;       // the names or values
    QString ownerColumn;  // the column tying a row to its owner, or empty
};

// KOD and the column of the rows (of the owner, for a table with an owner column) by KOD; the owner is the one
// value to bind, none without an owner column.
QString UserBookListSql(const UserBookTable& book);
// Answers the new row's key.
qint64 AddUserBookEntry(SqliteDb& db, const UserBookTable& book, const QVariant& owner, const QString& text);
void ReplaceUserBookEntry(SqliteDb& db, const UserBookTable& book, qint64 key, const QString& text);
void DeleteUserBookEntry(SqliteDb& db, const UserBookTable& book, qint64 key);
