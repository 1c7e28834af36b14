#pragma once
// The user parameters of the documents (USER_PARAMS): per register (IS_DOC) a name,
// a type (TEXT, FLOAT, DATE, SPR), the book of an SPR parameter and the column position.

#include "data/register_info.h"

#include <QList>
#include <QString>

class SqliteDb;

// Every parameter by KOD with the register's and the type's captions (IS_DOC_TEXT, TYPE_TEXT) and the book's name.
QString UserParamListSql();

struct UserParam {
    QString name;
    QString type;
    qint64 book = 0;  // for SPR, else 0
    int position = 0;
};
// Answers the new row's key.
qint64 AddUserParam(SqliteDb& db, Register reg, const UserParam& param);
// The register of a parameter does not change.
void ReplaceUserParam(SqliteDb& db, qint64 key, const UserParam& param);
void DeleteUserParam(SqliteDb& db, qint64 key);
QList<qint64> UserParamKeys(SqliteDb& db);
