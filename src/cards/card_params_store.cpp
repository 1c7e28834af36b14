/*
 * Lists a register's user parameters with one document's values, and stores the values edited on
 * the card. Storing works in two passes inside one transaction: the first compares each edit with
 * what the database holds now and stops at the first conflict, the second writes. Both reading and
 * storing take the value row with the lowest KOD when a parameter has more than one, so they must
 * keep the same order.
 */
#include "cards/card_params_store.h"

#include "cards/card_kind.h"
#include "core/session.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"

#include <QHash>

CardParamsStore::CardParamsStore(Session& session, const CardKind& kind) : session_(session), kind_(kind) {}

QString CardParamsStore::valueTable() const
{
    return kind_.info->paramTable;
}

SqlRows CardParamsStore::parameters(qint64 documentCode)
{
    // The value comes from a subquery rather than a join, so a parameter without a value still
    // gives a row, and one with several values gives a single row: with value rows KOD 4 and 9 the
    // one with 4 is shown. The document code is bound first because its question mark stands in
    // the select list, ahead of the one for IS_DOC.
    return session_.mainDb().select(
        QStringLiteral("SELECT p.[KOD] AS [KOD], p.[NAME_PARAM] AS [NAME_PARAM], p.[TYPE_PARAM] AS [TYPE_PARAM], "
                       "p.[IDSPR] AS [IDSPR], "
                       "(SELECT v.[VALUE_PARAM] FROM [%1] v WHERE v.[IDDOC] = ? AND v.[IDPARAM] = p.[KOD] "
                       "ORDER BY v.[KOD] LIMIT 1) AS [VALUE_PARAM] "
                       "FROM [USER_PARAMS] p WHERE p.[IS_DOC] = ? ORDER BY p.[POS], p.[KOD]")
            .arg(valueTable()),
        {documentCode, kind_.info->paramCode});
}

QString CardParamsStore::storeValues(SqliteDb& db, qint64 documentCode, const QString& documentKey,
                                     const QString& number, const QList<Edit>& edits)
{
    const QString table = valueTable();
    const QString key = QString::number(documentCode);
    const QString title = kind_.info->isInternal() ? QStringLiteral("Изменение пользовательских параметров внутреннего документа")
                                         : QStringLiteral("Изменение пользовательских параметров корреспонденции");
    // The changed form names the document "внутреннего", the new form "внутренего": both as they have always
    // been written.
    const QString changedLead = kind_.info->isInternal() ? QStringLiteral("Для внутреннего документа ")
                                               : QStringLiteral("Для корреспонденции ");
    const QString newLead = kind_.info->isInternal() ? QStringLiteral("Для внутренего документа ")
                                           : QStringLiteral("Для корреспонденции ");

    SqlTransaction transaction(db);
    RequireDocument(db, kind_.info->reg, documentKey);
    struct Stored {
        qint64 kod;
        QString value;
    };
    QHash<qint64, Stored> stored;
    const SqlRows rows = db.select(
        QStringLiteral("SELECT [KOD], [IDPARAM], [VALUE_PARAM] FROM [%1] WHERE [IDDOC] = ? ORDER BY [KOD]").arg(table),
        {documentCode});
    for (const QVariantList& r : rows.rows) {
        const qint64 param = r.at(1).toLongLong();
        // Rows arrive by rising KOD and later ones for the same parameter are skipped, which
        // matches the LIMIT 1 in parameters().
        if (!stored.contains(param))
            stored.insert(param, {r.at(0).toLongLong(), r.at(2).toString()});
    }

    // Only the values changed here are written, and only when nobody changed their stored value since it was read.
    QList<const Edit*> changed;
    for (const Edit& edit : edits) {
        // An edit whose value was never read has nothing to compare with, so it passes on and is
        // matched against the stored row in the second pass.
        if (edit.wasRead && edit.read == edit.value)
            continue;
        const auto found = stored.constFind(edit.param);
        // A missing row counts as an empty value, so a parameter read as empty and still without a
        // row is no conflict.
        const QString now = found == stored.constEnd() ? QString() : found->value;
        // Read "5", edited to "7", stored now "6": the caption is returned. This runs before the
        // first write, so no part of the edits is left stored. Captions should not be empty, since
        // an empty answer means success.
        if (edit.wasRead && now != edit.read)
            return edit.caption;
        // Points into the caller's list, which stays alive and unchanged for the whole call.
        changed << &edit;
    }

    for (const Edit* edit : changed) {
        const auto found = stored.constFind(edit->param);
        if (found != stored.constEnd()) {
            // An emptied value is never kept as an empty string: an existing row is deleted here,
            // and the insert branch below skips empty values.
            if (edit->value.isEmpty()) {
                db.exec(QStringLiteral("DELETE FROM [%1] WHERE [KOD] = ?").arg(table), {found->kod});
                continue;
            }
            // Only an edit that was not read can get here with an equal value; for the others the
            // first pass has shown that the stored value is the one read, which differs from the
            // new one.
            if (found->value == edit->value)
                continue;
            WriteJournal(session_, title,
                         changedLead + number + QStringLiteral(" изменен параметр ") + edit->caption
                             + QStringLiteral(" c ") + found->value + QStringLiteral(" на ") + edit->value,
                         key, kind_.info->cardJournalTag);
            db.exec(QStringLiteral("UPDATE [%1] SET [IDPARAM] = ?, [IDDOC] = ?, [VALUE_PARAM] = ? WHERE [KOD] = ?")
                        .arg(table),
                    {edit->param, documentCode, edit->value, found->kod});
        } else if (!edit->value.isEmpty()) {
            WriteJournal(session_, title,
                         newLead + number + QStringLiteral(" изменен параметр ") + edit->caption + QStringLiteral(" на ")
                             + edit->value,
                         key, kind_.info->cardJournalTag);
            db.exec(QStringLiteral("INSERT INTO [%1] ([IDPARAM], [IDDOC], [VALUE_PARAM]) VALUES (?, ?, ?)").arg(table),
                    {edit->param, documentCode, edit->value});
        }
    }
    transaction.commit();
    return QString();
}
