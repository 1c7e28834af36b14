#include "registers/document_links.h"

#include "platform/sqlite_db.h"

namespace {

QString linkTable(int kind)
{
    return kind == 0 ? QStringLiteral("[LINK_DOC]") : QStringLiteral("[LINK_LTR]");
}

// The row of the owner's table listing the linked document, unless it is there already. marked: ISNOTDEL = 1.
void addRow(SqliteDb& db, int ownerKind, qint64 owner, int linkedKind, qint64 linked, bool marked)
{
    const QString table = linkTable(ownerKind);
    // The internal card lists correspondence only through marked rows.
    const bool needsMark = ownerKind == 0 && linkedKind == 1;
    const QString where = QStringLiteral("[KOD_DOC] = ? AND [OBJECT_TYPE] = ? AND [PARENTDOC_KOD] = ?")
                          + (needsMark ? QStringLiteral(" AND [ISNOTDEL] = 1") : QString());
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), {linked, linkedKind, owner})
            .toLongLong()
        > 0)
        return;
    if (marked)
        db.exec(QStringLiteral("INSERT INTO %1 ([KOD_DOC], [OBJECT_TYPE], [PARENTDOC_KOD], [ISNOTDEL]) "
                               "VALUES (?, ?, ?, 1)")
                    .arg(table),
                {linked, linkedKind, owner});
    else
        db.exec(QStringLiteral("INSERT INTO %1 ([KOD_DOC], [OBJECT_TYPE], [PARENTDOC_KOD]) VALUES (?, ?, ?)").arg(table),
                {linked, linkedKind, owner});
}

}  // namespace

bool AddDocumentLink(SqliteDb& db, int ownerKind, qint64 owner, int linkedKind, qint64 linked)
{
    ownerKind = ownerKind == 0 ? 0 : 1;
    linkedKind = linkedKind == 0 ? 0 : 1;
    if (ownerKind == linkedKind && owner == linked)
        return false;
    // LINK_DOC rows written here are marked, except the picked internal document's row pointing back at an
    // internal card.
    addRow(db, ownerKind, owner, linkedKind, linked, ownerKind == 0);
    addRow(db, linkedKind, linked, ownerKind, owner, linkedKind == 0 && ownerKind == 1);
    return true;
}

void RemoveDocumentLink(SqliteDb& db, int ownerKind, qint64 owner, int linkedKind, qint64 linked)
{
    db.exec(QStringLiteral("DELETE FROM %1 WHERE [KOD_DOC] = ? AND [OBJECT_TYPE] = ? AND [PARENTDOC_KOD] = ?")
                .arg(linkTable(ownerKind == 0 ? 0 : 1)),
            {linked, linkedKind == 0 ? 0 : 1, owner});
}

void DeleteLinksTo(SqliteDb& db, int kind, qint64 code)
{
    for (int table : {0, 1})
        db.exec(QStringLiteral("DELETE FROM %1 WHERE [KOD_DOC] = ? AND [OBJECT_TYPE] = ?").arg(linkTable(table)),
                {code, kind == 0 ? 0 : 1});
}
