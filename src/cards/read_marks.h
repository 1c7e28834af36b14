#pragma once
// The read marks a card writes when it closes: the user's own access row is marked as opened (DOPT5 = "1"),
// and the document row's READ_CHEK (listed users who have not opened it), ACCESS_IS_GROUP (listed departments)
// and READ_CHEK_GROUP (users who have closed a card of it) are rewritten, each a list of items ending with ",".
//
// The lists are built from the rows as they are in the database at the moment of closing and only those three
// columns are written, in one transaction: two users closing cards of one document keep both marks.

#include <QString>

class SqliteDb;
struct CardKind;

void WriteReadMarks(SqliteDb& db, const CardKind& kind, qint64 code, const QString& stringKey,
                    const QString& userKey);

// READ_CHEK_GROUP with the user's key appended when none of its items equals it.
QString AddReader(const QString& readers, const QString& userKey);
