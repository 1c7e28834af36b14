/*
 * Reads and writes the ORGS table. Each write opens its own transaction and commits after its last
 * statement, so an early return or an exception leaves before the commit. The writes of the book
 * take a Session because they also record a journal row inside that transaction, while the
 * look-up's insert takes the database alone and records none. A taken INN is reported in the
 * result; a row missing on replace is an AppError.
 */
#include "refbooks/organization_store.h"

#include "core/session.h"
#include "core/shared_routines.h"
#include "platform/errors.h"

namespace {

// The twelve written columns, in the order of values().
const char* const kColumns[] = {"NAME_ORG", "INN", "KPP", "OGRN", "FIODIR", "DOLJDIR", "ADRESS_FACT",
                                "ADRESS_UR", "ADRESS_POCHT", "INDEX_FACT", "INDEX_UR", "INDEX_LTR"};

const QString kTag = QStringLiteral("SPRORG");

// The values are bound by position, so this order must match kColumns; a swapped pair would store
// text in the wrong column without an error.
QVariantList values(const Organization& o)
{
    return {o.name,    o.inn,          o.kpp,         o.ogrn,     o.headName,      o.headPost,
            o.address, o.legalAddress, o.postAddress, o.postcode, o.legalPostcode, o.postPostcode};
}

}  // namespace

SqlQuery OrganizationRows(SqliteDb& db)
{
    // The key breaks ties, so organisations with equal names keep a fixed order between loads.
    return db.query(QStringLiteral(
        "SELECT [Код], [NAME_ORG], [INN], [KPP], [OGRN], [FIODIR], [DOLJDIR], [ADRESS_FACT], [ADRESS_UR], "
        "[ADRESS_POCHT], [INDEX_FACT], [INDEX_UR], [INDEX_LTR] FROM [ORGS] ORDER BY [NAME_ORG] COLLATE RU_NOCASE, [Код]"));
}

OrganizationWrite AddOrganization(Session& session, const Organization& org)
{
    OrganizationWrite result;
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    // An empty INN skips the check, which lets many organisations go without one. Counting inside
    // the transaction keeps the check and the insert together.
    if (!org.inn.isEmpty()
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM [ORGS] WHERE [INN] = ?"), {org.inn}).toLongLong() > 0) {
        result.innTaken = true;
        return result;
    }
    QStringList names;
    QStringList marks;
    for (const char* c : kColumns) {
        names << sqlName(QString::fromLatin1(c));
        marks << QStringLiteral("?");
    }
    db.exec(QStringLiteral("INSERT INTO [ORGS] (%1) VALUES (%2)")
                .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values(org));
    // Read before WriteJournal, since an insert made there could change what lastInsertId()
    // answers.
    result.key = db.lastInsertId();
    WriteJournal(session, QStringLiteral("Добавление организации в справочник"),
                 QStringLiteral("Добавлена организация в справочник : ") + org.name, QString::number(result.key), kTag);
    transaction.commit();
    return result;
}

OrganizationWrite ReplaceOrganization(Session& session, qint64 key, const Organization& org)
{
    OrganizationWrite result;
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    // The row's own key is left out of the count: saving row 7 with its INN unchanged counts 0 and
    // passes, while the same INN on row 9 counts 1 and is refused.
    if (!org.inn.isEmpty()
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM [ORGS] WHERE [INN] = ? AND [Код] <> ?"), {org.inn, key})
                   .toLongLong()
               > 0) {
        result.innTaken = true;
        return result;
    }
    const SqlRows old = db.select(QStringLiteral("SELECT [NAME_ORG] FROM [ORGS] WHERE [Код] = ?"), {key});
    // An UPDATE on a missing key would match no row and still succeed, so the absence is caught
    // here, before the journal row is written.
    if (old.isEmpty())
        throw AppError(QStringLiteral("Организация удалена другим пользователем."));
    WriteJournal(session, QStringLiteral("Изменение организации в справочнике"),
                 QStringLiteral("Изменена организация в справочнике с ") + old.value(0, 0).toString()
                     + QStringLiteral(" на ") + org.name,
                 QString::number(key), kTag);
    QStringList sets;
    for (const char* c : kColumns)
        sets << sqlName(QString::fromLatin1(c)) + QStringLiteral(" = ?");
    // The twelve values fill the SET marks and the key, appended as the thirteenth, fills the mark
    // in WHERE.
    db.exec(QStringLiteral("UPDATE [ORGS] SET %1 WHERE [Код] = ?").arg(sets.join(QStringLiteral(", "))),
            values(org) << key);
    transaction.commit();
    result.key = key;
    return result;
}

bool DeleteOrganization(Session& session, qint64 key)
{
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    // The name has to be read before the DELETE, as the journal text quotes it.
    const SqlRows old = db.select(QStringLiteral("SELECT [NAME_ORG] FROM [ORGS] WHERE [Код] = ?"), {key});
    if (old.isEmpty())
        return false;
    WriteJournal(session, QStringLiteral("Удаление организации из справочника"),
                 QStringLiteral("Удалена организация из справочника : ") + old.value(0, 0).toString(),
                 QString::number(key), kTag);
    db.exec(QStringLiteral("DELETE FROM [ORGS] WHERE [Код] = ?"), {key});
    transaction.commit();
    return true;
}

qint64 AddLookedUpOrganization(SqliteDb& db, const Organization& org, bool evenIfListed)
{
    SqlTransaction transaction(db);
    // scalar() gives an invalid value when no row matches, which means not listed. The test
    // against '' switches off the match by INN alone for an empty INN; otherwise every
    // organisation without one would count as a duplicate of the first.
    const bool listed = db.scalar(QStringLiteral("SELECT 1 FROM [ORGS] WHERE ([NAME_ORG] = ? COLLATE RU_NOCASE AND [INN] = ?) OR "
                                                 "(? <> '' AND [INN] = ?) LIMIT 1"),
                                  {org.name, org.inn, org.inn, org.inn})
                            .isValid();
    if (listed && !evenIfListed)
        return 0;
    db.exec(QStringLiteral("INSERT INTO [ORGS] ([NAME_ORG], [INN], [ADRESS_FACT], [ADRESS_UR], "
                           "[ADRESS_POCHT], [INDEX_FACT], [INDEX_UR], [INDEX_LTR], [DOLJDIR], [FIODIR], "
                           "[KPP], [OGRN]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {org.name, org.inn, org.address, org.legalAddress, org.postAddress, org.postcode, org.legalPostcode,
             org.postPostcode, org.headPost, org.headName, org.kpp, org.ogrn});
    const qint64 key = db.lastInsertId();
    transaction.commit();
    return key;
}
