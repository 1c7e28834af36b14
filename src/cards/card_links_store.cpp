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

SqlRows CardLinksStore::linkedRows(int linkedKind, qint64 documentCode)
{
    Program& p = program_;
    const CurrentUserRecord& user = p.CurrentUser;
    const QString links = kind_.internal ? QStringLiteral("LINK_DOC") : QStringLiteral("LINK_LTR");
    // The list carries the register's access clause: a linked document the user may not see is not listed.
    if (linkedKind == 0) {
        const QString prefix = p.DocParamColumns.isEmpty() ? BuildParamColumns(p.mainDb(), 0) : p.DocParamColumns;
        const SqlPart access = AccessFilter(p, RegisterInfo::doc(), user.Group, user.UserKey, user.UserName);
        return p.mainDb().select(
            QStringLiteral("SELECT %1%3 FROM [DOC_V] WHERE [DOC_V].[Код] IN (SELECT l.[KOD_DOC] FROM [%2] l "
                           "WHERE l.[PARENTDOC_KOD] = ? AND l.[OBJECT_TYPE] = 0)")
                    .arg(prefix, links, RegisterListColumns(p, 0))
                + access.sql,
            QVariantList{documentCode} + access.params);
    }
    const QString prefix = p.LtrParamColumns.isEmpty() ? BuildParamColumns(p.mainDb(), 1) : p.LtrParamColumns;
    const SqlPart access = AccessFilter(p, RegisterInfo::ltr(), user.Group, user.UserKey, user.UserName);
    return p.mainDb().select(
        QStringLiteral("SELECT %1%4 FROM [LTR] WHERE IFNULL([LTR].[PAPKA_LTR], '') <> ? AND [LTR].[Код] IN "
                       "(SELECT l.[KOD_DOC] FROM [%2] l WHERE l.[PARENTDOC_KOD] = ? AND l.[OBJECT_TYPE] = 1%3)")
                .arg(prefix, links, kind_.internal ? QStringLiteral(" AND l.[ISNOTDEL] = 1") : QString(),
                     RegisterListColumns(p, 1))
            + access.sql,
        QVariantList{DeletedFolderName(), documentCode} + access.params);
}

void CardLinksStore::journal(qint64 documentCode, bool added, const QString& number, const QString& linkedNumber)
{
    QString title;
    QString text;
    if (kind_.internal) {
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
                 QString::number(documentCode), kind_.journalTag);
}

CardLinksStore::AddOutcome CardLinksStore::add(qint64 documentCode, const QString& documentKey, const QString& number,
                                               int linkedKind, qint64 linkedCode)
{
    SqliteDb& db = program_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, kind_.internal, documentKey);
    const SqlRows linked = db.select(QStringLiteral("SELECT [NOMER_DOC] FROM %1 WHERE [Код] = ?")
                                         .arg(sqlName(RegisterInfo::ofKind(linkedKind).table)),
                                     {linkedCode});
    if (linked.isEmpty())
        return AddOutcome::LinkedGone;
    if (!AddDocumentLink(db, kind_.internal ? 0 : 1, documentCode, linkedKind, linkedCode))
        return AddOutcome::SelfLink;
    journal(documentCode, true, number, linked.value(0, 0).toString());
    transaction.commit();
    return AddOutcome::Added;
}

void CardLinksStore::remove(qint64 documentCode, const QString& number, int linkedKind, qint64 linkedCode,
                            const QString& linkedNumber)
{
    SqliteDb& db = program_.mainDb();
    SqlTransaction transaction(db);
    journal(documentCode, false, number, linkedNumber);
    RemoveDocumentLink(db, kind_.internal ? 0 : 1, documentCode, linkedKind, linkedCode);
    transaction.commit();
}

bool CardLinksStore::exists(int linkedKind, qint64 code)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(linkedKind);
    return program_.mainDb()
               .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE [Код] = ?").arg(sqlName(reg.table)), {code})
               .toLongLong()
           != 0;
}
