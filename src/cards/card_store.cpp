/*
 * Reads and saves the database row behind a document card, for both internal documents and
 * correspondence; the kind supplies the table, folder and settings names. Most methods are single
 * lookups that answer an empty value or 0 when nothing matches. The save is the one writer: in a
 * single transaction it reads the stored row, checks the lock, takes a number if asked, writes the
 * fields, then the journal, the sender summary and the parameters. Each step relies on the ones
 * before it, and only reaching the commit at the end keeps any of them.
 */
#include "cards/card_store.h"

#include "cards/message_reg.h"
#include "cards/section_senders.h"
#include "core/session.h"
#include "refbooks/document_types.h"
#include "registers/param_columns.h"

bool RegistrationLockedNow(SqliteDb& db, const CurrentUserRecord& user, const CardKind& kind, qint64 code)
{
    // Without this restriction the answer is known at once and the row is not queried.
    if (!user.isOn(kind.regRestriction))
        return false;
    const QVariant noEdit = db.scalar(QStringLiteral("SELECT [CHECK_REG_NOEDIT] FROM %1 WHERE [Код] = ?")
                                          .arg(sqlName(kind.info->table)),
                                      {code});
    return RegistrationLocked(user, kind, noEdit.toLongLong() != 0);
}

CardStore::CardStore(Session& session, const CardKind& kind) : session_(session), kind_(kind) {}

SqlRows CardStore::readDocument(qint64 code) const
{
    SqliteDb& db = session_.mainDb();
    // The status name comes from a subquery, so an unknown status leaves it NULL and the document
    // row is still returned.
    if (kind_.info->isInternal())
        return db.select(QStringLiteral("SELECT [DOC_V].*, (SELECT s.[STATUS_NAME] FROM [SPR_STATUS] s "
                                        "WHERE s.[KOD] = [DOC_V].[ID_STATUS]) AS [STATUS_NAME] "
                                        "FROM [DOC_V] WHERE [DOC_V].[Код] = ?"),
                         {code});
    // The session's prepared column list is used when there is one; otherwise it is built for this
    // call and not stored back. It stands directly before [LTR].*, so a non-empty list must end
    // with its own comma.
    const QString prefix = session_.LtrParamColumns.isEmpty() ? BuildParamColumns(db, Register::Correspondence) : session_.LtrParamColumns;
    return db.select(QStringLiteral("SELECT %1[LTR].* FROM [LTR] WHERE [LTR].[Код] = ?").arg(prefix), {code});
}

QStringList CardStore::hiddenTabs() const
{
    QStringList hidden;
    const SqlRows rows = session_.mainDb().select(
        QStringLiteral("SELECT [TAB_NAME] FROM %1 WHERE [DOC_IS] = ? AND [USER_ID] = ?").arg(sqlName(kind_.settingsTable)),
        {kind_.info->storedCode, session_.CurrentUser.UserKey.toLongLong()});
    for (const QVariantList& row : rows.rows)
        hidden << row.at(0).toString();
    return hidden;
}

QStringList CardStore::folderNames() const
{
    QStringList names;
    const SqlRows folders =
        session_.mainDb().select(QStringLiteral("SELECT [PAPKA] FROM [%1] ORDER BY [Код]").arg(kind_.info->folderTable));
    for (const QVariantList& row : folders.rows)
        names << row.at(0).toString();
    return names;
}

QString CardStore::storedFolderName(const QString& folder) const
{
    // RU_NOCASE lets a folder typed in another letter case find its stored spelling; among several
    // such rows the lowest key wins.
    const SqlRows rows = session_.mainDb().select(
        QStringLiteral("SELECT [PAPKA] FROM [%1] WHERE [PAPKA] = ? COLLATE RU_NOCASE ORDER BY [Код] LIMIT 1").arg(kind_.info->folderTable),
        {folder});
    return rows.isEmpty() ? folder : rows.value(0, 0).toString();
}

qint64 CardStore::autoNumberingType(const QString& typeName, int typeKind) const
{
    // A type whose TYPEDOC is NULL or -1 fits every kind. AUTONUM is checked only on the first
    // match: if the type with key 3 has it off and a namesake with key 8 has it on, the answer is
    // 0.
    const SqlRows rows = session_.mainDb().select(
        QStringLiteral("SELECT [Код], [AUTONUM] FROM [Vid_ltr] WHERE [VID] = ? COLLATE RU_NOCASE AND ([TYPEDOC] IS NULL "
                       "OR [TYPEDOC] = -1 OR [TYPEDOC] = ?) ORDER BY [Код] LIMIT 1"),
        {typeName, typeKind});
    if (!rows.isEmpty() && rows.value(0, 1).toLongLong() == 1)
        return rows.value(0, 0).toLongLong();
    return 0;
}

qint64 CardStore::typeKey(const QString& typeName) const
{
    // Unlike autoNumberingType, this ignores the type kind and the numbering flag.
    return session_.mainDb()
        .scalar(QStringLiteral("SELECT [Код] FROM [Vid_ltr] WHERE [VID] = ? COLLATE RU_NOCASE ORDER BY [Код] LIMIT 1"), {typeName})
        .toLongLong();
}

JournalMark CardStore::lastEditor(qint64 code) const
{
    JournalMark mark;
    const SqlRows rows = session_.mainDb().select(
        QStringLiteral("SELECT [USER_EDIT], [USER_EDIT_DATE] FROM %1 WHERE [Код] = ?").arg(sqlName(kind_.info->table)),
        {code});
    if (!rows.isEmpty()) {
        mark.user = rows.value(0, 0).toString();
        const QDateTime when = rows.value(0, 1).toDateTime();
        // A value that does not parse as a date is shown as stored instead of being lost.
        mark.when = when.isValid() ? when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : rows.value(0, 1).toString();
    }
    return mark;
}

CardStore::SaveResult CardStore::save(const SaveRequest& request)
{
    SaveResult result;
    // The request is const, so the fields are copied: a number taken below goes into the copy, and
    // the copy is what gets written and returned.
    result.fields = request.fields;
    const std::vector<MainField>& fields = MainFields(kind_);
    const CurrentUserRecord& user = session_.CurrentUser;
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    // The row as stored now: the lock, the values the changes are told against, the author.
    const SqlRows stored = db.select(QStringLiteral("SELECT d.*, (SELECT s.[STATUS_NAME] FROM [SPR_STATUS] s "
                                                    "WHERE s.[KOD] = d.[ID_STATUS]) AS [STATUS_NAME] "
                                                    "FROM %1 d WHERE d.[Код] = ?")
                                         .arg(sqlName(kind_.info->table)),
                                     {request.code});
    if (stored.isEmpty()) {
        result.outcome = Outcome::Gone;
        return result;
    }
    if (RegistrationLocked(user, kind_, stored.value(0, QStringLiteral("CHECK_REG_NOEDIT")).toLongLong() != 0)) {
        result.outcome = Outcome::Locked;
        return result;
    }
    // fields.size() stands for "no number field"; the bounds checks below rely on it, so a kind
    // without NOMER_DOC takes no number and hands writeParams an empty one.
    size_t numberField = fields.size();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].control == FieldControl::Text && QLatin1String(fields[i].column) == QLatin1String("NOMER_DOC"))
            numberField = i;
    if (request.takeTypeNumber > 0 && numberField < result.fields.size()) {
        // Taken inside the transaction, so a save that fails later also undoes the step of the
        // type's counter. The caller should use takenNumber only when the outcome is Saved.
        const ChosenDocType type = TakeDocTypeNumber(db, request.takeTypeNumber);
        if (type.key != 0 && type.autoNum > 0) {
            result.takenNumber = type.number;
            result.fields[numberField].text = type.number;
            // With "15" read and "16" taken the field counts as changed; if the taken number is
            // also "15", it does not.
            result.fields[numberField].changed = type.number != request.numberAsRead;
        }
    }
    // What this user changed, written only where nobody else changed it since the card read it.
    const RowUpdate update = UpdateDocumentFields(db, kind_.info->table, request.code, fields, result.fields,
                                                  request.read, stored, user.UserName, session_.now());
    if (update.outcome != RowUpdate::Outcome::Written) {
        result.outcome = update.outcome == RowUpdate::Outcome::Gone ? Outcome::Gone : Outcome::Changed;
        result.changedColumn = update.changedColumn;
        return result;
    }
    // The changes are told against the row read before the update; a fresh read here would already
    // hold the new values and show no difference.
    const QString changes = FieldChangeText(fields, result.fields, stored);
    if (!changes.isEmpty()) {
        WriteJournal(session_,
                     QStringLiteral("Изменение основных параметров ") + kind_.info->genitive,
                     QStringLiteral("Изменены следующие параметры для ") + kind_.info->genitive + QLatin1Char(' ')
                         + request.stringKey + QStringLiteral(" : ") + changes,
                     QString::number(request.code), kind_.info->cardJournalTag);
    }
    // Runs on every correspondence save that gets this far, even with no field changed, so the
    // summary also picks up organization data altered in ORGS since.
    if (!kind_.info->isInternal())
        UpdateSenderSummary(db, request.code, request.stringKey);
    if (request.writeParams) {
        const QString number =
            numberField < result.fields.size() ? result.fields[numberField].text : QString();
        // Gets the row from before the update, so the number being saved is passed separately. A
        // non-empty answer abandons the whole save, including the fields and journal row already
        // written.
        const QString param = request.writeParams(db, stored, number);
        if (!param.isEmpty()) {
            result.outcome = Outcome::Changed;
            result.changedParam = param;
            return result;
        }
    }
    transaction.commit();
    return result;
}
