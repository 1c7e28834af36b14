#pragma once
// Document types (Vid_ltr) and their default access lists (DOPTAB2_TYPEDOC): the statements of the types tab,
// the type chooser and document creation. Every routine throws DatabaseError; each write runs in one
// transaction with its journal row.

#include "core/entry_points.h"

#include <QString>
#include <QVariant>

class Session;
class SqliteDb;
struct SqlRows;

// A document type as the type chooser answers it; key 0 = no type.
struct ChosenDocType {
    qint64 key = 0;
    QString name;
    QString number;  // the type's next number: prefix, number, suffix
    int autoNum = 0;
    QString folder;  // the default folder, or empty
};

// Register kinds of a type.
enum DocTypeKind { TypeKindAll = -1, TypeKindInternal = 0, TypeKindIncoming = 1, TypeKindOutgoing = 2 };

// The next number: prefix, last number + 1, suffix, without padding or separator.
QString DocTypeNumberText(const QString& prefDo, qint64 lastNumber, const QString& prefPo);

// All types ordered by name: Код, VID, AUTONUM, TYPEDOC, VID_TEXT (the kind's text), prefDo, lastNumber,
// prefPo, PAPKA.
QString DocTypeListSql();
// The same columns, the types usable for one kind (bound value) in key order.
QString DocTypeListForKindSql();

// What the types tab writes.
struct DocTypeValues {
    QString name;
    int kind = TypeKindAll;
    QString prefDo;
    QString prefPo;
    qint64 lastNumber = 0;
    bool autoNum = false;
    QString folder;  // empty: no default folder
};

qint64 AddDocType(Session& session, const DocTypeValues& values);
// Writes the row, then its journal row; lastNumber only when writeNumber (the user changed it), so that a
// number taken meanwhile on another workstation is not rewound. False when the type is gone.
bool ReplaceDocType(Session& session, qint64 key, const DocTypeValues& values, bool writeNumber);
// The documents of the type and its default access rows stay.
void DeleteDocType(Session& session, qint64 key);

qint64 FindOrAddDocType(Session& session, int typeKind, const QString& name);
// Reads the type and, when it numbers its documents, raises its counter; both in one immediate transaction,
// so two workstations never get the same number. An unknown key answers key 0 and number "1".
ChosenDocType TakeDocTypeNumber(SqliteDb& db, qint64 typeKey);

// The default access list of a type (bound value: the type's Код): Код, TIP, NAIM.
QString TypeAccessListSql();
void AddTypeAccessUser(Session& session, qint64 typeKey, qint64 userKey);
void AddTypeAccessDepartment(Session& session, qint64 typeKey, qint64 departmentKey, const QString& name);
void DeleteTypeAccessRow(Session& session, qint64 rowKey);

// The folders of a register (internal documents or correspondence) for the type's folder choice: Код, DOP3 (the
// parent's Код or null), PAPKA, by Код.
SqlRows DocTypeFolderRows(SqliteDb& db, Register reg);
