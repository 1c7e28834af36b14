/*
 * Holds the SQL behind the persons list and the two pair lists under a person. PersonRows and
 * PersonDetailRows answer queries that the caller still has to read, while the other functions run
 * one writing statement. Contacts and other data live in two tables of the same shape, so the
 * detail functions pick their statement by PersonDetail and bind the same values to either. No
 * transaction is opened here.
 */
#include "refbooks/person_store.h"

// The LEFT JOIN keeps a person whose AG_ORG_ID matches no ORGS row: INN, addresses and postcodes
// are then null, while AG_ORG still comes from the AGENT row.
SqlQuery PersonRows(SqliteDb& db)
{
    return db.query(QStringLiteral(
        "SELECT a.[Код] AS [Код], a.[AG_NAME] AS [AG_NAME], a.[AG_DOLG] AS [AG_DOLG], a.[DOP1] AS [DOP1], "
        "a.[AG_ORG] AS [AG_ORG], o.[INN] AS [INNSTR], o.[ADRESS_FACT] AS [ADRESS_FACT], o.[ADRESS_UR] AS [ADRESS_UR], "
        "o.[ADRESS_POCHT] AS [ADRESS_POCHT], o.[INDEX_FACT] AS [INDEX_FACT], o.[INDEX_UR] AS [INDEX_UR], "
        "o.[INDEX_LTR] AS [INDEX_LTR], a.[MAIN_MAIL] AS [MAIN_MAIL], a.[USER_NAME] AS [USER_NAME], "
        "a.[USER_ID] AS [USER_ID], a.[AG_ORG_ID] AS [AG_ORG_ID] "
        "FROM [AGENT] AS a LEFT JOIN [ORGS] AS o ON o.[Код] = a.[AG_ORG_ID] ORDER BY a.[AG_NAME] COLLATE RU_NOCASE"));
}

SqlQuery PersonDetailRows(SqliteDb& db, PersonDetail detail, qint64 person)
{
    return db.query(
        detail == PersonDetail::Contacts
            ? QStringLiteral(
                  "SELECT [Код], [CONT_AG], [AG_COUNT] FROM [AG_CONT] WHERE [VID_AG_CONT] = ? ORDER BY [CONT_AG] COLLATE RU_NOCASE")
            : QStringLiteral("SELECT [Код], [PARAM], [OPISANIE] FROM [AG_OTHE] WHERE [AG_N] = ? ORDER BY [PARAM] COLLATE RU_NOCASE"),
        {person});
}

qint64 AddPersonDetail(SqliteDb& db, PersonDetail detail, qint64 person, const QString& first, const QString& second)
{
    // The owner's key is the last column in both lists, so one set of three values fits either
    // table.
    db.exec(detail == PersonDetail::Contacts
                ? QStringLiteral("INSERT INTO [AG_CONT] ([CONT_AG], [AG_COUNT], [VID_AG_CONT]) VALUES (?, ?, ?)")
                : QStringLiteral("INSERT INTO [AG_OTHE] ([PARAM], [OPISANIE], [AG_N]) VALUES (?, ?, ?)"),
            {first, second, person});
    return db.lastInsertId();
}

void ReplacePersonDetail(SqliteDb& db, PersonDetail detail, qint64 row, qint64 person, const QString& first,
                         const QString& second)
{
    db.exec(detail == PersonDetail::Contacts
                ? QStringLiteral(
                      "UPDATE [AG_CONT] SET [CONT_AG] = ?, [AG_COUNT] = ?, [VID_AG_CONT] = ? WHERE [Код] = ?")
                : QStringLiteral("UPDATE [AG_OTHE] SET [PARAM] = ?, [OPISANIE] = ?, [AG_N] = ? WHERE [Код] = ?"),
            {first, second, person, row});
}

// The two tables number their rows separately, so detail must name the list that row was read
// from.
void DeletePersonDetail(SqliteDb& db, PersonDetail detail, qint64 row)
{
    db.exec(detail == PersonDetail::Contacts ? QStringLiteral("DELETE FROM [AG_CONT] WHERE [Код] = ?")
                                             : QStringLiteral("DELETE FROM [AG_OTHE] WHERE [Код] = ?"),
            {row});
}
