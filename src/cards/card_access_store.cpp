/*
 * Reads and changes a document's access list in DOPTAB2, where the card kind's access code (DOPT3)
 * and the document key (DOPT4) together select the rows. Each changing method opens a transaction,
 * calls RequireDocument, writes and commits, so a throw on the way commits nothing. User rows are
 * inserted without DOPT6, while department rows carry a fixed word there and their name in DOPT7;
 * the list query relies on this difference to find the name to show.
 */
#include "cards/card_access_store.h"

#include "cards/card_kind.h"
#include "core/session.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"

namespace {

// Written to DOPT6 and also spelled out inside kListSql. The two texts must stay equal, or
// department rows would be looked up as users.
const QString kDepartment = QStringLiteral("Подразделение");

// The list with its two computed columns, in one statement.
const QString kListSql = QStringLiteral(
    "SELECT a.[Код] AS [Код], a.[DOPT1] AS [DOPT1], a.[DOPT5] AS [DOPT5], a.[DOPT6] AS [DOPT6], a.[DOPT7] AS [DOPT7], "
    "CASE WHEN IFNULL(a.[DOPT6], '') = '' THEN 'Пользователь' ELSE a.[DOPT6] END AS [DOPT6_STR], "
    "CASE WHEN a.[DOPT6] = 'Подразделение' THEN "
    "(SELECT d.[DOLG] FROM [DOLGNOST] d WHERE d.[DOP1] = '1' AND d.[DOLG] = a.[DOPT7] COLLATE RU_NOCASE ORDER BY d.[Код] LIMIT 1) "
    "ELSE (SELECT u.[NAME_US] FROM [USERS] u WHERE u.[Код] = CAST(a.[DOPT1] AS INTEGER) "
    "AND CAST(u.[Код] AS TEXT) = a.[DOPT1] "
    "ORDER BY u.[Код] LIMIT 1) END AS [USER_NAMES] "
    "FROM [DOPTAB2] a WHERE a.[DOPT3] = ? AND a.[DOPT4] = ? ORDER BY a.[Код]");

// Parameters in order: the department key with its comma, access code, document key, kDepartment,
// name.
const QString kInsertDepartmentSql = QStringLiteral(
    "INSERT INTO [DOPTAB2] ([DOPT1], [DOPT2], [DOPT3], [DOPT4], [DOPT6], [DOPT7]) VALUES (?, '0', ?, ?, ?, ?)");

}  // namespace

CardAccessStore::CardAccessStore(Session& session, const CardKind& kind) : session_(session), kind_(kind) {}

// A user is found only when DOPT1 is exactly the number's text: "12" finds user 12, but "12,"
// casts to 12 and differs from "12", so USER_NAMES is NULL. Departments are matched by name
// regardless of case, and among equal names the lowest Код is taken.
SqlRows CardAccessStore::rows(const QString& documentKey)
{
    return session_.mainDb().select(kListSql, {kind_.info->accessCode, documentKey});
}

// The key is stored without a trailing comma, as the exact text comparison in kListSql needs.
void CardAccessStore::addUser(const QString& documentKey, qint64 userKey)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, kind_.info->reg, documentKey);
    db.exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT2], [DOPT3], [DOPT4]) VALUES (?, '0', ?, ?)"),
            {QString::number(userKey), kind_.info->accessCode, documentKey});
    transaction.commit();
}

// Key 7 is stored as "7,"; rows finds the department by the name in DOPT7, not by this key.
void CardAccessStore::addDepartment(const QString& documentKey, const QVariant& departmentKey, const QString& name)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, kind_.info->reg, documentKey);
    db.exec(kInsertDepartmentSql,
            {departmentKey.toString() + QLatin1Char(','), kind_.info->accessCode, documentKey, kDepartment, name});
    transaction.commit();
}

void CardAccessStore::addAllDepartments(const QString& documentKey)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, kind_.info->reg, documentKey);
    // NOT EXISTS leaves out the names already in this document's list, regardless of case.
    const SqlRows departments = db.select(
        QStringLiteral("SELECT d.[Код] AS [Код], "
                       "d.[DOLG] AS [DOLG] FROM [DOLGNOST] d WHERE d.[DOP1] = '1' AND NOT EXISTS "
                       "(SELECT 1 FROM [DOPTAB2] a WHERE a.[DOPT4] = ? AND a.[DOPT3] = ? AND a.[DOPT6] = ? "
                       "AND a.[DOPT7] = d.[DOLG] COLLATE RU_NOCASE) ORDER BY d.[DOLG] COLLATE RU_NOCASE"),
        {documentKey, kind_.info->accessCode, kDepartment});
    QStringList added;
    for (const QVariantList& row : departments.rows) {
        const QString name = row.at(1).toString();
        // The query ran before the inserts, so it cannot catch two reference rows of one name. Of
        // "Отдел" and "ОТДЕЛ" the first in order is inserted and the other skipped here.
        if (added.contains(name, Qt::CaseInsensitive))
            continue;
        added << name;
        db.exec(kInsertDepartmentSql,
                {row.at(0).toString() + QLatin1Char(','), kind_.info->accessCode, documentKey, kDepartment, name});
    }
    transaction.commit();
}

// The number and name serve only the journal text; the row to delete is chosen by rowKey alone.
void CardAccessStore::remove(qint64 documentCode, const QString& documentKey, const QVariant& rowKey,
                             const QString& number, const QString& name)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, kind_.info->reg, documentKey);
    WriteJournal(session_, QStringLiteral("Удаление из прав доступа"),
                 QStringLiteral("Из прав доступа к документу ") + number + QStringLiteral(" удалено ") + name,
                 QString::number(documentCode), kind_.info->cardJournalTag);
    db.exec(QStringLiteral("DELETE FROM [DOPTAB2] WHERE [Код] = ?"), {rowKey});
    transaction.commit();
}

// Delete and insert share one transaction, so a failure in between does not cost the document its
// old list. A type without defaults leaves the list empty.
void CardAccessStore::replaceWithTypeDefaults(const QString& documentKey, qint64 typeKey)
{
    SqliteDb& db = session_.mainDb();
    SqlTransaction transaction(db);
    RequireDocument(db, kind_.info->reg, documentKey);
    db.exec(QStringLiteral("DELETE FROM [DOPTAB2] WHERE [DOPT3] = ? AND [DOPT4] = ?"),
            {kind_.info->accessCode, documentKey});
    // The first two parameters put this card's access code and document in place of the template's
    // own values; the third selects the type by its key as text. NULLIF stores an empty DOPT6 as
    // NULL.
    db.exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT2], [DOPT3], [DOPT4], [DOPT5], [DOPT6], [DOPT7], "
                           "[DOPT8]) SELECT [DOPT1], [DOPT2], ?, ?, [DOPT5], NULLIF([DOPT6], ''), [DOPT7], [DOPT8] "
                           "FROM [DOPTAB2_TYPEDOC] WHERE [DOPT4] = ? ORDER BY [Код]"),
            {kind_.info->accessCode, documentKey, QString::number(typeKey)});
    transaction.commit();
}
