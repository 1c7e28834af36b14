#pragma once
// The numbers of documents created in a group: the type's own counter or the register's.

#include <QString>

class SqliteDb;

// The type of that name a type kind may use (0 internal documents, 1 incoming, 2 outgoing), its key
// and stored name. The number of a new document: the type's own counter when it numbers its documents, else the
// register's when its numbering is on, else none. Without a type name the register's counter serves; with an
// unknown one there is no number. Each counter is raised in its own transaction.
struct GroupDocumentNumber {
    QString number;
    QString typeName;  // as stored; empty without a known type
    qint64 typeKey = 0;
};
GroupDocumentNumber TakeGroupDocumentNumber(SqliteDb& db, int typeKind, const QString& typeName);
