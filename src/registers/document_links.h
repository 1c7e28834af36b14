#pragma once
// Links between documents of both registers (LINK_DOC, LINK_LTR). A row says: the document PARENTDOC_KOD of the
// table's register lists the document KOD_DOC of the register OBJECT_TYPE (RegisterInfo::paramCode). A
// link is a pair of rows, one in each document's own table. The LINK_DOC rows written carry ISNOTDEL = 1, all
// but an internal document's row pointing back at the internal card that linked it; the internal card lists
// correspondence only through marked rows.

#include "data/register_info.h"

#include <QtGlobal>

class SqliteDb;

// Writes the rows of the link that are missing (a pair is never written twice; half a pair is completed).
// Answers false, writing nothing, for a document linked with itself. Database errors reach the caller.
bool AddDocumentLink(SqliteDb& db, Register ownerReg, qint64 owner, Register linkedReg, qint64 linked);
// Removes the owner's own rows listing the linked document; the linked document's row pointing back stays.
void RemoveDocumentLink(SqliteDb& db, Register ownerReg, qint64 owner, Register linkedReg, qint64 linked);
// Removes the rows of both tables that list the document (KOD_DOC = code of that register); for the register's
// delete, inside its transaction. The other register's document with the same Код keeps its links.
void DeleteLinksTo(SqliteDb& db, Register reg, qint64 code);
