#include "registers/document_links.h"

#include "platform/sqlite_db.h"

namespace {

QString linkTable(Register reg)
{
    return sqlName(RegisterInfo::of(reg).linkTable);
}

// OBJECT_TYPE of a linked document.
int objectType(Register reg)
{
    return RegisterInfo::of(reg).paramCode;
}

// The row of the owner's table listing the linked document, unless it is there already. marked: ISNOTDEL = 1.
void addRow(SqliteDb& db, Register ownerReg, qint64 owner, Register linkedReg, qint64 linked, bool marked)
{
    const QString table = linkTable(ownerReg);
    // The internal card lists correspondence only through marked rows.
    const bool needsMark = ownerReg == Register::Internal && linkedReg == Register::Correspondence;
    const QString where = QStringLiteral("[KOD_DOC] = ? AND [OBJECT_TYPE] = ? AND [PARENTDOC_KOD] = ?")
                          + (needsMark ? QStringLiteral(" AND [ISNOTDEL] = 1") : QString());
    const int linkedType = objectType(linkedReg);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), {linked, linkedType, owner})
            .toLongLong()
        > 0)
        return;
    if (marked)
        db.exec(QStringLiteral("INSERT INTO %1 ([KOD_DOC], [OBJECT_TYPE], [PARENTDOC_KOD], [ISNOTDEL]) "
                               "VALUES (?, ?, ?, 1)")
                    .arg(table),
                {linked, linkedType, owner});
    else
        db.exec(QStringLiteral("INSERT INTO %1 ([KOD_DOC], [OBJECT_TYPE], [PARENTDOC_KOD]) VALUES (?, ?, ?)").arg(table),
                {linked, linkedType, owner});
}

}  // namespace

bool AddDocumentLink(SqliteDb& db, Register ownerReg, qint64 owner, Register linkedReg, qint64 linked)
{
    if (ownerReg == linkedReg && owner == linked)
        return false;
    // LINK_DOC rows written here are marked, except the picked internal document's row pointing back at an
    // internal card.
    addRow(db, ownerReg, owner, linkedReg, linked, ownerReg == Register::Internal);
    addRow(db, linkedReg, linked, ownerReg, owner,
           linkedReg == Register::Internal && ownerReg == Register::Correspondence);
    return true;
}

void RemoveDocumentLink(SqliteDb& db, Register ownerReg, qint64 owner, Register linkedReg, qint64 linked)
{
    db.exec(QStringLiteral("DELETE FROM %1 WHERE [KOD_DOC] = ? AND [OBJECT_TYPE] = ? AND [PARENTDOC_KOD] = ?")
                .arg(linkTable(ownerReg)),
            {linked, objectType(linkedReg), owner});
}

void DeleteLinksTo(SqliteDb& db, Register reg, qint64 code)
{
    for (Register table : kRegisters)
        db.exec(QStringLiteral("DELETE FROM %1 WHERE [KOD_DOC] = ? AND [OBJECT_TYPE] = ?").arg(linkTable(table)),
                {code, objectType(reg)});
}
