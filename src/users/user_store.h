#pragma once
// The users as stored (USERS): the login's look-up and session token, the lists, and the writes of the user list.
// The passwords and the session token are never read into a list.

#include "platform/sqlite_db.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// Column names and their values of one USERS row, in the same order.
struct UserColumns {
    QStringList columns;
    QVariantList values;
};

// The names of the login's combo, in table order.
QStringList UserNames(SqliteDb& db);
// The first user of that name, in table order, whose password matches; -1 when none does.
qint64 FindUserByPassword(SqliteDb& db, const QString& name, const QString& password);
// A random session token no other user holds, written to the user's row in one transaction.
void WriteSessionToken(SqliteDb& db, qint64 userKey);
void ClearSessionToken(SqliteDb& db, qint64 userKey);

// The picker's rows: key, name and group.
SqlQuery UserPickerRows(SqliteDb& db);
// The list's rows with every column the list and the editor need, grouped by department, then in table order.
SqlQuery UserListRows(SqliteDb& db, const QStringList& flagColumns);

QString StoredMailPassword(SqliteDb& db, qint64 userKey);
// Writes a new stored mail password when the row still holds the old one; answers whether it did.
bool ReplaceMailPassword(SqliteDb& db, qint64 userKey, const QString& old, const QString& stored);
QString StoredRole(SqliteDb& db, qint64 userKey);
qint64 AdministratorCount(SqliteDb& db);

struct UserNameAndRole {
    QString name;
    QString role;
};
// Nothing when the user is gone.
std::optional<UserNameAndRole> FindUserNameAndRole(SqliteDb& db, qint64 userKey);

// The login tells users apart by name alone (case aside), so no two users share one. The name check and the write
// run in one transaction; a refused write writes nothing and puts the stored name of the user who has it in taken.

// A new row with those columns; answers its key, -1 when its NAME_US is another user's.
qint64 InsertUser(SqliteDb& db, const UserColumns& row, QString* taken = nullptr);
// Writes those columns of the user's row; false when a NAME_US other than the stored one is another user's.
bool UpdateUser(SqliteDb& db, qint64 userKey, const UserColumns& row, QString* taken = nullptr);
void DeleteUser(SqliteDb& db, qint64 userKey);
