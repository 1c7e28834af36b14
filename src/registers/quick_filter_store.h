#pragma once
// What the quick filter bars read: the user parameters of a register, the correspondence types, and the condition
// on a parameter's values.

#include "platform/sqlite_db.h"
#include "registers/register_sql.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// One row of a bar's parameter list (QDOC_FIND / QDOC_FIND1).
struct QuickFilterParam {
    qint64 key = 0;  // USER_PARAMS.KOD
    QString name;
    QString type;    // TEXT, FLOAT, DATE, SPR
    qint64 book = 0;  // IDSPR
};

// The register's parameters by name, then key; the type in capitals without spaces around it.
QList<QuickFilterParam> QuickFilterParams(SqliteDb& db, Register reg);
// The correspondence types, by name.
QStringList CorrespondenceTypeNames(SqliteDb& db);

// The comparisons a FLOAT parameter offers, in the order shown: > < >= <= =.
const QStringList& NumberOperators();

// The test on a parameter's value: a text contained (TEXT, SPR), a number compared with one of > < >= <= =
// (FLOAT; a test that holds for 0 takes the documents without a value as well), or a range of days whose open
// ends (invalid dates) leave that end open (DATE).
struct ParamValueTest {
    QString text;
    QString numberOperator;  // one of NumberOperators(), else the first
    double number = 0;
    QDate from;
    QDate to;
};
// The register's documents whose value of the parameter passes the test; empty for an unknown type. When fewer
// than `fewRows` value rows pass, the condition reads the documents from their list; else each document tests its
// own value row.
SqlPart ParamValueCondition(SqliteDb& db, const RegisterInfo& reg, qint64 param, const QString& type,
                            const ParamValueTest& test, int fewRows = 20000);
