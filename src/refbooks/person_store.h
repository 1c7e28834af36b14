#pragma once
// The persons tab's list and the two small lists under a person: its contacts (AG_CONT) and its other data
// (AG_OTHE), each row a pair of texts.

#include "platform/sqlite_db.h"

#include <QString>

// The persons by name with their organisation's INN, addresses and postcodes.
SqlQuery PersonRows(SqliteDb& db);

enum class PersonDetail {
    Contacts,  // CONT_AG, AG_COUNT by the contact
    Other,     // PARAM, OPISANIE by the value
};
// Код and the two texts of the person's rows.
SqlQuery PersonDetailRows(SqliteDb& db, PersonDetail detail, qint64 person);
// Answers the new row's key.
qint64 AddPersonDetail(SqliteDb& db, PersonDetail detail, qint64 person, const QString& first, const QString& second);
void ReplacePersonDetail(SqliteDb& db, PersonDetail detail, qint64 row, qint64 person, const QString& first,
                         const QString& second);
void DeletePersonDetail(SqliteDb& db, PersonDetail detail, qint64 row);
