/*
 * Lists, adds and removes the links between an owner document and documents of either register.
 * The owner's kind fixes the link table, the journal wording and the journal tag, while each call
 * names the register of the linked side. Adding and removing each put the link change and its
 * journal row under a single commit.
 */
#include "cards/card_links_store.h"

#include "cards/card_kind.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "registers/access_rules.h"
#include "registers/document_links.h"
#include "registers/param_columns.h"
#include "registers/register_lists.h"

CardLinksStore::CardLinksStore(Program& program, const CardKind& kind) : program_(program), kind_(kind) {}

// KOD_DOC alone does not say which register's table it points into, so OBJECT_TYPE must match as
// well: without it, a link to letter 12 would also bring up internal document 12. For letters,
// IFNULL keeps those with no folder, since comparing NULL with the deleted folder's name would
// drop them.
SqlRows CardLinksStore::linkedRows(Register linkedReg, qint64 documentCode)
{
    Program& p = program_;
    const RegisterInfo& linked = RegisterInfo::of(linkedReg);
    const QString& links = kind_.info->linkTable;
    const QString& programColumns = linkedReg == Register::Internal ? p.DocParamColumns : p.LtrParamColumns;
    const QString prefix = programColumns.isEmpty() ? BuildParamColumns(p.mainDb(), linkedReg) : programColumns;
    const QString table = sqlName(linked.table);
    const QString type = QString::number(linked.paramCode);
    // A linked document the user may not open (its access list, its folders) is not listed.
    const SqlPart access = OpenToUserFilter(p, linked);
    if (linkedReg == Register::Internal) {
        // The access SQL continues the WHERE clause, so its parameters must follow the owner's
        // code in the bound list. It is appended after arg() has run, so a percent sign in it is
        // not taken for a place marker.
        return p.mainDb().select(
            QStringLiteral("SELECT %1%3 FROM %4 WHERE %4.[Код] IN (SELECT l.[KOD_DOC] FROM [%2] l "
                           "WHERE l.[PARENTDOC_KOD] = ? AND l.[OBJECT_TYPE] = %5)")
                    .arg(prefix, links, RegisterListColumns(p, linkedReg), table, type)
                + access.sql,
            QVariantList{documentCode} + access.params);
    }
    // The internal card lists correspondence only through marked rows.
    return p.mainDb().select(
        QStringLiteral("SELECT %1%4 FROM %5 WHERE IFNULL(%5.%6, '') <> ? COLLATE RU_NOCASE AND %5.[Код] IN "
                       "(SELECT l.[KOD_DOC] FROM [%2] l WHERE l.[PARENTDOC_KOD] = ? AND l.[OBJECT_TYPE] = %7%3)")
                .arg(prefix, links, kind_.info->isInternal() ? QStringLiteral(" AND l.[ISNOTDEL] = 1") : QString(),
                     RegisterListColumns(p, linkedReg), table, sqlName(linked.folderColumn), type)
            + access.sql,
        QVariantList{DeletedFolderName(), documentCode} + access.params);
}

// The owner's kind picks the wording, whatever register the linked document is in. Letter 15
// gaining a link to document 7 gives "Добавлен связанный документ для корреспонденции 15 ; Номер
// документа 7".
void CardLinksStore::journal(qint64 documentCode, bool added, const QString& number, const QString& linkedNumber)
{
    QString title;
    QString text;
    if (kind_.info->isInternal()) {
        title = added ? QStringLiteral("Добавление связанного документа для внутреннего документа")
                      : QStringLiteral("Удаление связанного документа для внутреннего документа");
        text = (added ? QStringLiteral("Добавлен связанный документа для внутреннего документа ")
                      : QStringLiteral("Удален связанный документа для внутреннего документа "));
    } else {
        title = added ? QStringLiteral("Добавление связанного документа для корреспонденции")
                      : QStringLiteral("Удаление связанного документа для корреспонденции");
        text = (added ? QStringLiteral("Добавлен связанный документ для корреспонденции ")
                      : QStringLiteral("Удален связанный документ для корреспонденции "));
    }
    WriteJournal(program_, title, text + number + QStringLiteral(" ; Номер документа ") + linkedNumber,
                 QString::number(documentCode), kind_.info->cardJournalTag);
}

CardLinksStore::AddOutcome CardLinksStore::add(qint64 documentCode, const QString& documentKey, const QString& number,
                                               Register linkedReg, qint64 linkedCode)
{
    SqliteDb& db = program_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, kind_.info->reg, documentKey);
    const SqlRows linked = db.select(QStringLiteral("SELECT [NOMER_DOC] FROM %1 WHERE [Код] = ?")
                                         .arg(sqlName(RegisterInfo::of(linkedReg).table)),
                                     {linkedCode});
    // The lookup serves twice: no row means the chosen document is gone, and otherwise its number
    // goes into the journal.
    if (linked.isEmpty())
        return AddOutcome::LinkedGone;
    if (!AddDocumentLink(db, kind_.info->reg, documentCode, linkedReg, linkedCode))
        return AddOutcome::SelfLink;
    // Journaled only after the link was accepted, so a refused self-link leaves no journal row.
    journal(documentCode, true, number, linked.value(0, 0).toString());
    transaction.commit();
    return AddOutcome::Added;
}

// The linked number comes from the caller rather than a lookup, so a link whose target is already
// deleted can still be journaled by number.
void CardLinksStore::remove(qint64 documentCode, const QString& number, Register linkedReg, qint64 linkedCode,
                            const QString& linkedNumber)
{
    SqliteDb& db = program_.mainDb();
    SqlTransaction transaction(db);
    journal(documentCode, false, number, linkedNumber);
    RemoveDocumentLink(db, kind_.info->reg, documentCode, linkedReg, linkedCode);
    transaction.commit();
}

// Tests for the row alone: a letter in the deleted folder still counts as existing.
bool CardLinksStore::exists(Register linkedReg, qint64 code)
{
    const RegisterInfo& linked = RegisterInfo::of(linkedReg);
    return program_.mainDb()
               .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE [Код] = ?").arg(sqlName(linked.table)), {code})
               .toLongLong()
           != 0;
}
