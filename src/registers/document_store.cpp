/*
 * Copies, creates, moves and deletes the documents of one register, and answers what the user may
 * open or change. Methods taking many documents get lists of Код and run them through forChunks,
 * so a statement never outgrows its bound keys. Creating, moving and deleting check the rows again
 * inside their own transaction, because the caller's list may be stale. Moves and deletes open a
 * nested transaction for a chunk or a document, so one failure costs only that part and comes back
 * as a line of text. File bytes live in a second database and are dropped only after the main one
 * has committed.
 */
#include "registers/document_store.h"

#include "platform/log.h"

#include "core/program.h"
#include "core/entry_points.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "data/schema_upgrade.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "registers/access_rules.h"
#include "registers/document_links.h"
#include "registers/folder_lists.h"
#include "reminders/reminder_store.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

namespace {

const QString kRefused = QStringLiteral("У Вас нет прав доступа для редактирования данного документа!");

// Statements take at most this many bound keys at once.
constexpr int kChunk = 500;

// Builds the inside of an IN list: marks(3) gives "?, ?, ?". A count of 0 would give an empty
// string, but forChunks never hands over an empty chunk.
QString marks(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return out;
}

// Runs fn(placeholders, values) for the keys in chunks.
template <class Fn>
void forChunks(const QVariantList& keys, Fn fn)
{
    // With 1200 keys fn runs three times, for 500, 500 and 200 keys; with no keys it does not run
    // at all, so callers need no check for an empty list. A caller may bind a few values of its
    // own beside the keys, in the order in which their marks stand in its statement.
    for (qsizetype from = 0; from < keys.size(); from += kChunk) {
        const QVariantList part = keys.mid(from, kChunk);
        fn(marks(int(part.size())), part);
    }
}

}  // namespace

// ---- copy ----

void CopyDocContent(SqliteDb& db, const QString& newKey, const QString& sourceKey, qint64 sourceCode, qint64 newCode)
{
    // The execution comment goes with its companion, so the two stay alike.
    db.exec(QStringLiteral(
                "UPDATE [DOC_V] SET ([DATADOC], [NAMEDOC], [INI], [INI_ID], [ISP], [ISP_ID], [ID_STATUS], [SODDOC], "
                "[PAPK], [DOP5], [istok_public], [date_public], [svodka_edit], [primechanie], [SODDOC1], "
                "[svodka_edit1], [primechanie1], [komm_ispol], [komm_ispol1], [NAMEDOC1]) = "
                "(SELECT s.[DATADOC], s.[NAMEDOC], s.[INI], s.[INI_ID], s.[ISP], s.[ISP_ID], s.[ID_STATUS], s.[SODDOC], "
                "s.[PAPK], s.[DOP5], s.[istok_public], s.[date_public], s.[svodka_edit], s.[primechanie], s.[SODDOC1], "
                "s.[svodka_edit1], s.[primechanie1], s.[komm_ispol], s.[komm_ispol1], s.[NAMEDOC1] "
                "FROM [DOC_V] s WHERE s.[Код] = ?) WHERE [Код] = ?"),
            {sourceCode, newCode});
    // A document is tied to its detail tables in two ways: parameters by the numeric Код, the
    // tables below by the string key. That is why both pairs of keys are passed in. ORDER BY makes
    // the new rows arise in the order of the source's rows.
    db.exec(QStringLiteral("INSERT INTO [DOC_PARAMS] ([IDDOC], [IDPARAM], [VALUE_PARAM]) "
                           "SELECT ?, [IDPARAM], [VALUE_PARAM] FROM [DOC_PARAMS] WHERE [IDDOC] = ? ORDER BY [KOD]"),
            {newCode, sourceCode});
    // Approval lines, then execution lines, each back in process.
    db.exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop1], [AGENT_ID], [dop2], [dop3], [DOP15], [dop6], [TIP], [dop4], "
                           "[dop5]) SELECT [dop1], [AGENT_ID], [dop2], [dop3], [DOP15], [dop6], [TIP], '0', ? "
                           "FROM [DOPTAB1] WHERE [dop5] = ? AND IFNULL([TIP], 0) = 0 ORDER BY [Код]"),
            {newKey, sourceKey});
    // Only TIP = 1 is taken here; the statement before took TIP 0 and NULL, so a line of another
    // TIP is not copied. dop4 is written as '0' rather than read from the source.
    db.exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop1], [AGENT_ID], [dop2], [dop3], [DOP15], [dop6], [TIP], [dop4], "
                           "[dop5]) SELECT [dop1], [AGENT_ID], [dop2], [dop3], [DOP15], [dop6], [TIP], '0', ? "
                           "FROM [DOPTAB1] WHERE [dop5] = ? AND [TIP] = 1 ORDER BY [Код]"),
            {newKey, sourceKey});
    db.exec(QStringLiteral("INSERT INTO [DOC_P] ([NOMP], [VALUES], [OPISAN]) "
                           "SELECT ?, [VALUES], [OPISAN] FROM [DOC_P] WHERE [NOMP] = ? ORDER BY [Код]"),
            {newKey, sourceKey});
}

// The correspondence counterpart of CopyDocContent; the new row must exist already, since its
// columns are overwritten in place. The folder and the date are not among the copied columns, so
// the copy keeps those InsertDocumentRow gave it, while an internal copy takes over PAPK and
// DATADOC from its source.
void CopyLtrContent(SqliteDb& db, const QString& newKey, const QString& sourceKey, qint64 sourceCode, qint64 newCode)
{
    db.exec(QStringLiteral("UPDATE [LTR] SET ([Opis], [NUM_OTP], [ID_STATUS], [Dop8], [dop9], [Kontrol], [SUMM_DOC], "
                           "[VIDS], [Opis1], [Dop81]) = (SELECT s.[Opis], s.[NUM_OTP], s.[ID_STATUS], s.[Dop8], "
                           "s.[dop9], s.[Kontrol], s.[SUMM_DOC], s.[VIDS], s.[Opis1], s.[Dop81] "
                           "FROM [LTR] s WHERE s.[Код] = ?) WHERE [Код] = ?"),
            {sourceCode, newCode});
    db.exec(QStringLiteral("INSERT INTO [LTR_PARAMS] ([IDDOC], [IDPARAM], [VALUE_PARAM]) "
                           "SELECT ?, [IDPARAM], [VALUE_PARAM] FROM [LTR_PARAMS] WHERE [IDDOC] = ? ORDER BY [KOD]"),
            {newCode, sourceCode});
    // %1 takes the TIP condition and is filled twice below, so the lines of TIP 0 or NULL get
    // lower keys than those of TIP 1. The first bound value is the new owner key in the select
    // list, the second the source key.
    const QString lines = QStringLiteral(
        "INSERT INTO [SpisokSOG] ([FIO_SOG], [AGENT_ID], [ORG_SOG], [DOLG_SOG], [DOP4], [SOG_CHEK], [COMENT], [TIP], "
        "[LTR_NOM]) SELECT [FIO_SOG], [AGENT_ID], [ORG_SOG], [DOLG_SOG], [DOP4], [SOG_CHEK], [COMENT], [TIP], ? "
        "FROM [SpisokSOG] WHERE [LTR_NOM] = ? AND %1 ORDER BY [Код]");
    db.exec(lines.arg(QStringLiteral("IFNULL([TIP], 0) = 0")), {newKey, sourceKey});
    db.exec(lines.arg(QStringLiteral("[TIP] = 1")), {newKey, sourceKey});
    db.exec(QStringLiteral("INSERT INTO [OTHES] ([LTR_KOD], [PARAM], [OPISAN]) "
                           "SELECT ?, [PARAM], [OPISAN] FROM [OTHES] WHERE [LTR_KOD] = ? ORDER BY [Код]"),
            {newKey, sourceKey});
    db.exec(QStringLiteral("INSERT INTO [SpisokAG] ([NEME_AG], [AGENT_ID], [ORG_AG], [ORG_AG_ID], [DOLG_AG], [DOP1], "
                           "[ROL_AG], [Nom_Ltr]) SELECT [NEME_AG], [AGENT_ID], [ORG_AG], [ORG_AG_ID], [DOLG_AG], "
                           "[DOP1], [ROL_AG], ? FROM [SpisokAG] WHERE [Nom_Ltr] = ? ORDER BY [Код]"),
            {newKey, sourceKey});
}

// ---- access rule ----

QVariantList RefusedForChange(Program& program, Register reg, const QVariantList& codes)
{
    // Answers the keys the user may not change; an empty list means that nothing stands in the
    // way. An administrator is refused nothing. Anyone else passes as the author, or through a
    // DOPTAB2 row naming the user, or one naming the user's group. A key with no row in the table
    // is not reported here, so callers have to find deleted documents themselves.
    const CurrentUserRecord& user = program.CurrentUser;
    QVariantList refused;
    if (user.isAdmin())
        return refused;
    const RegisterInfo& info = RegisterInfo::of(reg);
    SqliteDb& db = program.mainDb();
    forChunks(codes, [&](const QString& in, const QVariantList& part) {
        QVariantList values = part;
        // The order follows the marks in the statement: the keys of the IN list, the author, the
        // access code, the user key, the group. The access code belongs to the personal branch
        // only; the group branch matches on the string key and the group name.
        values << user.UserName << info.accessCode << user.UserKey << user.Group;
        // The author compared with letter case ignored (the program's rule), as the list and the open check do.
        SqlQuery q = db.query(
            QStringLiteral("SELECT r.[Код] FROM %1 r WHERE r.[Код] IN (%2) AND (r.[USER_ADD] IS NULL OR r.[USER_ADD] <> ? COLLATE RU_NOCASE) "
                           "AND NOT EXISTS (SELECT 1 FROM [DOPTAB2] d WHERE d.[DOPT4] = r.%3 AND "
                           "((d.[DOPT3] = ? AND IFNULL(d.[DOPT6], '') = '' AND d.[DOPT1] = ?) "
                           "OR (d.[DOPT6] = 'Подразделение' AND d.[DOPT7] = ? COLLATE RU_NOCASE)))")
                .arg(sqlName(info.table), in, sqlName(info.keyColumn)),
            values);
        // A row without an author (USER_ADD NULL) counts as somebody else's, hence the explicit
        // NULL test: a bare comparison with NULL would drop the row from the result and so let the
        // change through.
        while (q.next())
            refused << q.value(0);
    });
    return refused;
}

// ---- DocumentStore ----

qint64 InsertDocumentRow(Program& program, SqliteDb& db, int typeKind, const QString& stringKey, const QString& number,
                         const QString& typeName, qint64 typeKey, const QString& folder, const QDateTime& now)
{
    // typeKind picks the table: 0 writes DOC_V, anything else LTR, with VIDS and ISV "2" for kind
    // 2 and "1" for the others. The creating user and time also fill the edit columns. Opens no
    // transaction itself; createDocument calls it inside its own.
    const RegisterInfo& info = RegisterInfo::of(registerOfTypeKind(typeKind));
    const QString today = now.date().toString(QStringLiteral("dd.MM.yyyy"));
    const QString user = program.CurrentUser.UserName;
    const QString stamp = isoDateTime(now);
    if (typeKind == 0) {
        db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [DATADOC], [TIPDOC], [PAPK], [ispoln_false], "
                               "[USER_ADD], [USER_EDIT], [USER_ADD_DATE], [USER_EDIT_DATE]) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {stringKey, number, today, typeName, folder, QStringLiteral("действующий"), user, user, stamp, stamp});
    } else {
        const QString vids = typeKind == 2 ? QStringLiteral("2") : QStringLiteral("1");
        db.exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [NOMER_DOC], [TIP], [Data], [VIDS], [ISV], [USER_ADD], "
                               "[USER_EDIT], [USER_ADD_DATE], [USER_EDIT_DATE], [PAPKA_LTR]) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {stringKey, number, typeName, today, vids, vids, user, user, stamp, stamp, folder});
    }
    // Must be read before the access rows are inserted, because the next INSERT changes the last
    // id.
    const qint64 code = db.lastInsertId();
    // The access rows prepared for the document type become the document's own, now under the
    // register's access code and the new string key. RefusedForChange looks for rows of this form.
    // Without a type key (0) the document starts with no such rows.
    if (typeKey > 0)
        db.exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT2], [DOPT3], [DOPT4], [DOPT5], [DOPT6], [DOPT7], "
                               "[DOPT8]) SELECT [DOPT1], [DOPT2], ?, ?, [DOPT5], NULLIF([DOPT6], ''), [DOPT7], [DOPT8] "
                               "FROM [DOPTAB2_TYPEDOC] WHERE [DOPT4] = ? ORDER BY [Код]"),
                {info.accessCode, stringKey, QString::number(typeKey)});
    return code;
}

DocumentStore::DocumentStore(Program& program, Register reg)
    : program_(program), reg_(RegisterInfo::of(reg))
{
}

QList<DocumentStore::Folder> DocumentStore::openFolders(const QString& nameField, const QString& parentField,
                                                        const QString& keyField) const
{
    // Each folder is tested by its own key and the result is a flat list ordered by key. The
    // parent is passed on as read, NULL included, so that the caller can build the tree from it.
    SqliteDb& db = program_.mainDb();
    const CurrentUserRecord& user = program_.CurrentUser;
    const FolderSet folders(db, reg_);
    QList<Folder> rows;
    SqlQuery q = db.query(QStringLiteral("SELECT %1, %2, %3, [IMAGEINDEX] FROM %4 ORDER BY %1")
                              .arg(sqlName(keyField), sqlName(nameField), sqlName(parentField), sqlName(reg_.folderTable)));
    while (q.next()) {
        const qint64 key = q.integer(0);
        if (folders.isOpenTo(key, user.UserKey, user.isAdmin()))
            rows.append({key, q.text(1), q.value(2), int(q.integer(3))});
    }
    return rows;
}

std::optional<DocumentStore::Folder> DocumentStore::folderNamed(const QString& name) const
{
    // Letter case is ignored, and of several folders with the same name the one with the lowest
    // Код wins. The name answered is the stored spelling, not the one asked for; only key and name
    // are filled in.
    const SqlRows folder = program_.mainDb().select(
        QStringLiteral("SELECT [Код], [PAPKA] FROM %1 WHERE [PAPKA] = ? COLLATE RU_NOCASE ORDER BY [Код] LIMIT 1").arg(sqlName(reg_.folderTable)),
        {name});
    if (folder.isEmpty())
        return std::nullopt;
    Folder f;
    f.key = folder.value(0, 0).toLongLong();
    f.name = folder.value(0, 1).toString();
    return f;
}

bool DocumentStore::folderRefused(const QVariant& folderKey) const
{
    const CurrentUserRecord& user = program_.CurrentUser;
    return FolderRefuses(program_.mainDb(), reg_, folderKey, user.UserKey, user.isAdmin());
}

QString DocumentStore::documentNumber(const QVariant& code) const
{
    // Empty both for a document without a number and for one that no longer exists.
    return program_.mainDb()
        .scalar(QStringLiteral("SELECT [NOMER_DOC] FROM %1 WHERE [Код] = ?").arg(sqlName(reg_.table)), {code})
        .toString();
}

QString DocumentStore::documentType(const QVariant& code) const
{
    return program_.mainDb()
        .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?").arg(sqlName(reg_.typeColumn), sqlName(reg_.table)),
                {code})
        .toString();
}

QString DocumentStore::typeFolder(qint64 typeKey) const
{
    return program_.mainDb().scalar(QStringLiteral("SELECT [PAPKA] FROM [Vid_ltr] WHERE [Код] = ?"), {typeKey}).toString();
}

QHash<QString, QString> DocumentStore::longTexts(const QVariant& code) const
{
    // The texts are keyed by column name in lower case, so look them up that way. NULL is read as
    // an empty string, which makes an empty hash mean one thing when the table has long columns:
    // the document is gone.
    const QStringList columns = LongTextColumns(reg_.table);
    QStringList select;
    for (const QString& c : columns)
        select << QStringLiteral("IFNULL(%1, '')").arg(sqlName(c));
    const SqlRows row = program_.mainDb().select(
        QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?").arg(select.join(QStringLiteral(", ")), sqlName(reg_.table)),
        {code});
    QHash<QString, QString> texts;
    if (row.isEmpty())
        return texts;
    for (int i = 0; i < columns.size(); ++i)
        texts.insert(columns.at(i).toLower(), row.value(0, i).toString());
    return texts;
}

void DocumentStore::setCorrespondenceKind(const QVariant& code, const QString& vids)
{
    // VIDS and ISV are set together to the same value, as InsertDocumentRow does for a new row.
    // The statement names LTR directly, whatever register this store was made for.
    program_.mainDb().exec(QStringLiteral("UPDATE [LTR] SET [VIDS] = ?, [ISV] = ? WHERE [Код] = ?"), {vids, vids, code});
}

// Sorts the keys into documents still there, with number and title, and keys that are gone. The
// rows are gathered in a hash first because the database returns them in its own order; the second
// loop restores the order of the request. A key given twice is therefore answered twice.
DocumentStore::Described DocumentStore::describeDocuments(const QVariantList& codes) const
{
    SqliteDb& db = program_.mainDb();
    const QString title = sqlName(reg_.isInternal() ? QStringLiteral("NAMEDOC1") : QStringLiteral("Opis1"));
    QHash<qint64, Named> found;
    // One transaction around all chunks, so that a list of more than 500 keys is read from a
    // single state of the database.
    SqlTransaction tx(db);
    forChunks(codes, [&](const QString& in, const QVariantList& part) {
        SqlQuery q = db.query(QStringLiteral("SELECT [Код], [NOMER_DOC], %1 FROM %2 WHERE [Код] IN (%3)")
                                  .arg(title, sqlName(reg_.table), in),
                              part);
        while (q.next())
            found.insert(q.integer(0), {q.value(0), q.text(1), q.text(2)});
    });
    tx.commit();
    Described described;
    for (const QVariant& code : codes) {
        const auto it = found.constFind(code.toLongLong());
        if (it == found.constEnd())
            described.gone << code;
        else
            described.present << *it;
    }
    return described;
}

// Names the document by its Код, because the number went with the row. Moving and deleting share
// this wording.
QString DeletedMeanwhileText(const QVariant& code)
{
    return QStringLiteral("документ (код %1) удалён на другом рабочем месте").arg(code.toString());
}

QString DocumentStore::newDocumentFolder(const QString& focused, const QString& typeFolder) const
{
    // Decides where a new document goes. The folder of its type comes first; the focused one is
    // used when the type has none, when that folder no longer exists, or when it refuses this
    // user.
    if (typeFolder.isEmpty())
        return focused;
    // The type's folder, unless it is gone or closed to the user.
    SqliteDb& db = program_.mainDb();
    const QVariant key = db.scalar(QStringLiteral("SELECT [Код] FROM %1 WHERE [PAPKA] = ? COLLATE RU_NOCASE ORDER BY [Код] LIMIT 1")
                                       .arg(sqlName(reg_.folderTable)),
                                   {typeFolder});
    const CurrentUserRecord& user = program_.CurrentUser;
    if (!key.isValid() || FolderRefuses(db, reg_, key, user.UserKey, user.isAdmin()))
        return focused;
    // Read back by key to get the stored spelling: a type folder written "приказы" may have
    // matched a folder "Приказы", and the document row should carry the folder's real name.
    return db.scalar(QStringLiteral("SELECT [PAPKA] FROM %1 WHERE [Код] = ?").arg(sqlName(reg_.folderTable)), {key})
        .toString();
}

DocumentStore::Created DocumentStore::createDocument(const NewDocument& document)
{
    // The two early returns leave before anything is written. A taken number returns the untouched
    // result, a vanished source sets sourceGone, and only success fills in code and stringKey,
    // after the commit. Number check and insert share one transaction, so that the answer of the
    // check still holds when the row is written.
    Created created;
    SqliteDb& db = program_.mainDb();
    SqlTransaction tx(db);
    // Another workstation may have taken the number while the prompt was shown.
    if (program_.use<DocumentNumbering>().NumberTaken(document.letter, document.number))
        return created;
    // The source of a copy, deleted on another workstation since it was chosen: nothing is made from it.
    if (document.copying
        && !db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE [Код] = ?").arg(sqlName(reg_.table)), {document.copyCode})
                .isValid()) {
        created.sourceGone = true;
        return created;
    }
    const QDateTime now = program_.now();
    const QString stringKey = NewDocumentKey(db, reg_.table, reg_.keyColumn, now);
    const qint64 code = InsertDocumentRow(program_, db, document.typeKind, stringKey, document.number,
                                          document.typeName, document.typeKey,
                                          newDocumentFolder(document.focusedFolder, document.typeFolder), now);
    if (reg_.isInternal())
        WriteJournal(program_, QStringLiteral("Добавление внутреннего документа"),
                     QStringLiteral("Добавлен документ ") + document.number, QString::number(code), reg_.cardJournalTag);
    else
        WriteJournal(program_, QStringLiteral("Добавление корреспонденции"),
                     QStringLiteral("Добавлена корреспонденция ") + document.number, QString::number(code),
                     reg_.cardJournalTag);
    // Comes after the insert because the copy routines update the new row and hang detail rows on
    // its keys. Number, author and access rows stay those of the new document; they are not among
    // the copied data.
    if (document.copying) {
        if (reg_.isInternal())
            CopyDocContent(db, stringKey, document.copyKey, document.copyCode, code);
        else
            CopyLtrContent(db, stringKey, document.copyKey, document.copyCode, code);
    }
    tx.commit();
    created.code = code;
    created.stringKey = stringKey;
    return created;
}

// Keeps the keys the user may open, in the order given. Example: of 5, 6, 7 and 8, document 6 is
// closed and 8 deleted. present is {5, 6, 7} and opened {5, 7}, so the answer is 5 and 7, gone
// holds 8 and hidden is 3 - 2 = 1. An administrator gets the list back unread, deleted keys
// included, with hidden 0 and gone empty.
QVariantList DocumentStore::openToUser(const QVariantList& codes, qsizetype* hidden, QVariantList* gone) const
{
    if (hidden)
        *hidden = 0;
    if (gone)
        gone->clear();
    if (program_.CurrentUser.isAdmin())
        return codes;
    SqliteDb& db = program_.mainDb();
    const SqlPart open = OpenToUserFilter(program_, reg_);
    QSet<qint64> present;
    QSet<qint64> opened;
    forChunks(codes, [&](const QString& in, const QVariantList& part) {
        const QString select = QStringLiteral("SELECT [Код] FROM %1 WHERE [Код] IN (%2)").arg(sqlName(reg_.table), in);
        for (const QVariantList& row : db.select(select, part).rows)
            present << row.at(0).toLongLong();
        // The same select narrowed by the access filter. Its SQL is appended to the WHERE clause,
        // so its parameters must follow the keys.
        for (const QVariantList& row : db.select(select + open.sql, part + open.params).rows)
            opened << row.at(0).toLongLong();
    });
    QVariantList out;
    for (const QVariant& code : codes) {
        if (opened.contains(code.toLongLong()))
            out << code;
        else if (gone && !present.contains(code.toLongLong()))
            *gone << code;
    }
    if (hidden)
        *hidden = present.size() - opened.size();
    return out;
}

QVariantList DocumentStore::movable(const QVariantList& codes, bool toDeleted, QStringList& skipped) const
{
    // A document gone meanwhile is named by its key; one the user may not open is only counted.
    qsizetype hidden = 0;
    QVariantList gone;
    // For an administrator this reports nothing as gone, so deleted keys can still be in the
    // result. moveToFolder therefore looks for the rows once more.
    QVariantList out = openToUser(codes, &hidden, &gone);
    for (const QVariant& code : gone)
        skipped << DeletedMeanwhileText(code);
    if (hidden > 0)
        skipped << QStringLiteral("Недоступные Вам документы: %1").arg(hidden);
    // The change rule guards only the move into the deleted folder; for another folder it is
    // enough that the user may open the document. Refused documents are named by number, which is
    // no disclosure here, as those the user may not open were taken out above.
    if (toDeleted) {
        for (const QVariant& code : RefusedForChange(program_, reg_.reg, out)) {
            out.removeAll(code);
            skipped << documentNumber(code) + QStringLiteral(": ") + kRefused;
        }
    }
    return out;
}

QStringList DocumentStore::moveToFolder(const QVariantList& requested, const QString& folder)
{
    // An exact comparison, letter case included. It switches on both the change rule and the
    // journal rows.
    const bool toDeleted = folder == DeletedFolderName();
    QStringList skipped;
    SqliteDb& db = program_.mainDb();
    SqlTransaction tx(db);
    // Checked here, in the move's transaction: the rows may come from a stale list or from a drop of another program.
    const QVariantList codes = movable(requested, toDeleted, skipped);
    const QString read = QStringLiteral("SELECT [NOMER_DOC] FROM %1 WHERE [Код] = ?").arg(sqlName(reg_.table));
    const QString update =
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE [Код] = ?").arg(sqlName(reg_.table), sqlName(reg_.folderColumn));
    const QString title = reg_.isInternal() ? QStringLiteral("Поместить в папку \"Удалённые\" внутренний документ")
                                            : QStringLiteral("Поместить в папку \"Удалённые\" корреспонденцию");
    const QString textBefore =
        reg_.isInternal() ? QStringLiteral("Внутрений документ ") : QStringLiteral("Корреспонденция ");
    const QString textAfter =
        reg_.isInternal() ? QStringLiteral(" помещен в удаленные") : QStringLiteral(" помещена в удаленные");
    const QString tag = reg_.cardJournalTag;
    // One row at a time: a failing row is skipped and named.
    const auto moveOne = [&](const QVariant& code) {
        // Until the row is read, the Код stands in for the number, so that a failure of the read
        // itself can still be named.
        QString number = code.toString();
        try {
            SqlTransaction one(db);
            const SqlRows row = db.select(read, {code});
            if (row.isEmpty()) {
                skipped << DeletedMeanwhileText(code);
                return;
            }
            number = row.value(0, 0).toString();
            db.exec(update, {folder, code});
            if (toDeleted)
                WriteJournal(program_, title, textBefore + number + textAfter, code.toString(), tag);
            one.commit();
        } catch (const DatabaseError& e) {
            skipped << number + QStringLiteral(": ") + describeError(e);
        }
    };
    // Many rows at once, each chunk in one step; a chunk that fails goes row by row.
    forChunks(codes, [&](const QString& in, const QVariantList& part) {
        try {
            SqlTransaction chunk(db);
            // The documents another workstation deleted since the question are named, not replaced.
            QSet<qint64> there;
            // Read before the update, because the UPDATE passes over missing keys without an
            // error.
            SqlQuery present = db.query(
                QStringLiteral("SELECT [Код] FROM %1 WHERE [Код] IN (%2)").arg(sqlName(reg_.table), in), part);
            while (present.next())
                there.insert(present.integer(0));
            if (toDeleted) {
                // The values follow the marks: title, text before the number, text after it, user,
                // tag, time, then the keys. A document numbered 15 gets "Внутрений документ 15
                // помещен в удаленные", the same text moveOne writes. As the rows are selected
                // from the register's table, a deleted document gets no journal row.
                QVariantList values{title, textBefore, textAfter, program_.CurrentUser.UserName, tag, program_.now()};
                values += part;
                db.exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO], [VALUE_SPR], [USER_ADD], [KOD_OBJECT], "
                                       "[TYPE_OBJECT], [DATE_ADD]) SELECT ?, ? || IFNULL([NOMER_DOC], '') || ?, ?, "
                                       "CAST([Код] AS TEXT), ?, ? FROM %1 WHERE [Код] IN (%2) ORDER BY [Код]")
                            .arg(sqlName(reg_.table), in),
                        values);
            }
            QVariantList values{folder};
            values += part;
            db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE [Код] IN (%3)")
                        .arg(sqlName(reg_.table), sqlName(reg_.folderColumn), in),
                    values);
            chunk.commit();
            // Only after the chunk's commit: had it failed, moveOne would go through the same keys
            // and name the missing ones a second time.
            for (const QVariant& code : part)
                if (!there.contains(code.toLongLong()))
                    skipped << DeletedMeanwhileText(code);
        } catch (const DatabaseError&) {
            for (const QVariant& code : part)
                moveOne(code);
        }
    });
    tx.commit();
    return skipped;
}

void DocumentStore::reached(DeleteStep step) const
{
    if (deleteCheckpoint_)
        deleteCheckpoint_(step);
}

// Deletes the documents one by one, each with its detail rows, reminders, links and a journal row,
// and answers a line for each one skipped. No access rule is applied here, so the caller must have
// checked the rights before.
QStringList DocumentStore::deleteDocuments(const QVariantList& codes)
{
    QStringList skipped;
    SqliteDb& db = program_.mainDb();
    SqlTransaction tx(db);
    const QString read =
        QStringLiteral("SELECT %1, [NOMER_DOC] FROM %2 WHERE [Код] = ?").arg(sqlName(reg_.keyColumn), sqlName(reg_.table));
    // Two documents may hold the same string key. If 10 and 11 share one and both are deleted, 10
    // leaves the rows of that key alone because 11 still holds it; by the turn of 11 the row of 10
    // is gone, so 11 clears them.
    const QString shared = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND [Код] <> ? LIMIT 1")
                               .arg(sqlName(reg_.table), sqlName(reg_.keyColumn));
    const QString files = sqlName(reg_.fileTable);
    const QString fileOwner = sqlName(reg_.fileOwnerColumn);
    // Rows keyed by the string key, then rows keyed by Код.
    const QStringList byKey = reg_.isInternal()
        ? QStringList{QStringLiteral("[DOC_F] WHERE [NOMF] = ?"), QStringLiteral("[DOC_P] WHERE [NOMP] = ?"),
                      QStringLiteral("[DOPTAB1] WHERE [dop5] = ?"),
                      QStringLiteral("[DOPTAB2] WHERE [DOPT3] = '1' AND [DOPT4] = ?")}
        : QStringList{QStringLiteral("[SpisokAG] WHERE [Nom_Ltr] = ?"), QStringLiteral("[SpisokSOG] WHERE [LTR_NOM] = ?"),
                      QStringLiteral("[FILES] WHERE [KOD_LTR] = ?"), QStringLiteral("[OTHES] WHERE [LTR_KOD] = ?"),
                      QStringLiteral("[DOPTAB2] WHERE [DOPT3] = '2' AND [DOPT4] = ?")};
    const QString reminders =
        QStringLiteral("SELECT [KOD] FROM [NAP_USER] WHERE [IS_DOC] = %1 AND [KOD_DOC] = ?").arg(reg_.storedCode);
    const QStringList byCode{QStringLiteral("%1 WHERE [Код] = ?").arg(sqlName(reg_.table)),
                             QStringLiteral("%1 WHERE [PARENTDOC_KOD] = ?").arg(sqlName(reg_.linkTable)),
                             QStringLiteral("%1 WHERE [IDDOC] = ?").arg(sqlName(reg_.paramTable))};
    QList<qint64> byteRows;
    for (const QVariant& code : codes) {
        QString number = code.toString();
        try {
            SqlTransaction one(db);
            const SqlRows row = db.select(read, {code});
            if (row.isEmpty()) {
                skipped << DeletedMeanwhileText(code);
                continue;
            }
            const QString key = row.value(0, 0).toString();
            number = row.value(0, 1).toString();
            QList<qint64> bytes;
            // Another document holding the same string key keeps the rows of that key.
            if (!db.scalar(shared, {key, code}).isValid()) {
                // The file ids have to be collected before the rows are deleted, as nothing else
                // leads to the bytes afterwards. Rows marked IS_LINK are left out, so no bytes are
                // dropped for them.
                SqlQuery stored = db.query(
                    QStringLiteral("SELECT [Код] FROM %1 WHERE %2 = ? AND IFNULL([IS_LINK], 0) = 0").arg(files, fileOwner),
                    {key});
                while (stored.next())
                    bytes << stored.integer(0);
                for (const QString& table : byKey)
                    db.exec(QStringLiteral("DELETE FROM ") + table, {key});
                // The keys are gathered first, so that no reminder is deleted while the query over
                // the same table is still being read.
                QList<qint64> ownReminders;
                SqlQuery reminderRows = db.query(reminders, {key});
                while (reminderRows.next())
                    ownReminders << reminderRows.integer(0);
                for (qint64 reminder : std::as_const(ownReminders))
                    DeleteReminder(db, reminder);
            }
            for (const QString& table : byCode)
                db.exec(QStringLiteral("DELETE FROM ") + table, {code});
            DeleteLinksTo(db, reg_.reg, code.toLongLong());  // the other documents' links to this one
            if (reg_.isInternal())
                WriteJournal(program_, QStringLiteral("Удаление внутреннего документа"),
                             QStringLiteral("Удален внутренний документ ") + number, code.toString(),
                             reg_.cardJournalTag);
            else
                WriteJournal(program_, QStringLiteral("Удаление корреспонденции"),
                             QStringLiteral("Удалена корреспондениця ") + number, code.toString(),
                             reg_.cardJournalTag);
            one.commit();
            // Added only after this document's commit: if its deletion fails, its rows stay and so
            // must its bytes.
            byteRows += bytes;
        } catch (const DatabaseError& e) {
            skipped << number + QStringLiteral(": ") + describeError(e);
        }
    }
    // The first checkpoint lies before the outer commit and the second after it, so a test can
    // stop on either side of the point where the deletion becomes final.
    reached(DeleteStep::RowsDeleted);
    tx.commit();
    reached(DeleteStep::MainCommitted);
    // The bytes go after their rows: a stop before leaves bytes under keys no row will have again.
    if (!byteRows.isEmpty()) {
        FileDatabase& fileDb = program_.fileDb();
        const FileDatabase::Table table = reg_.fileStore;
        try {
            for (qint64 id : std::as_const(byteRows))
                fileDb.deleteFile(table, id);
            fileDb.commit();
        } catch (const FileDatabaseError& e) {
            // The rows are gone already; bytes left behind hang under keys no row will have again.
            logCaught("Deleting the files of deleted documents", e);
            // A failed rollback is logged too and goes no further: the documents are already
            // deleted, and the caller still needs the list of skipped ones.
            try {
                if (fileDb.isOpen())
                    fileDb.rollback();
            } catch (const FileDatabaseError& rollbackError) {
                logCaught("Rolling back the file database", rollbackError);
            }
        }
        // Reached after a failure of the file database as well, but not when there were no bytes
        // to drop.
        reached(DeleteStep::BytesDropped);
    }
    return skipped;
}
