/*
 * Reads and writes the rows of USER_PARAMS, each addressed by its KOD. The register is stored
 * once, on insert, and later updates leave it alone.
 */
#include "refbooks/user_param_store.h"

#include "platform/sqlite_db.h"

// Raw codes stand beside their captions so the page can show the text and still refill its editors
// from the codes. The left join keeps parameters without a matching book, with a null NAME_SPR; an
// unknown type code likewise gives a null TYPE_TEXT.
QString UserParamListSql()
{
    return QStringLiteral(
        "SELECT p.[KOD] AS [KOD], p.[IS_DOC] AS [IS_DOC], p.[NAME_PARAM] AS [NAME_PARAM], "
        "p.[TYPE_PARAM] AS [TYPE_PARAM], p.[IDSPR] AS [IDSPR], p.[POS] AS [POS], "
        "CASE p.[IS_DOC] WHEN 0 THEN 'Внутренних документов' WHEN 1 THEN 'Внешних документов' END AS [IS_DOC_TEXT], "
        "CASE p.[TYPE_PARAM] WHEN 'TEXT' THEN 'Текст' WHEN 'FLOAT' THEN 'Число' WHEN 'DATE' THEN 'Дата' "
        "WHEN 'SPR' THEN 'Справочник' END AS [TYPE_TEXT], t.[NAME_SPR] AS [NAME_SPR] "
        "FROM [USER_PARAMS] p LEFT JOIN [USER_SPR_TYPE] t ON t.[KOD] = p.[IDSPR] ORDER BY p.[KOD]");
}

qint64 AddUserParam(SqliteDb& db, Register reg, const UserParam& param)
{
    db.exec(QStringLiteral("INSERT INTO [USER_PARAMS] ([IS_DOC], [NAME_PARAM], [TYPE_PARAM], [IDSPR], [POS]) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {RegisterInfo::of(reg).paramCode, param.name, param.type, param.book, param.position});
    // Must follow the insert directly, as another insert on this connection would change the
    // answer.
    return db.lastInsertId();
}

// The key is bound last, to match the placeholder in WHERE.
void ReplaceUserParam(SqliteDb& db, qint64 key, const UserParam& param)
{
    db.exec(QStringLiteral("UPDATE [USER_PARAMS] SET [NAME_PARAM] = ?, [TYPE_PARAM] = ?, "
                           "[IDSPR] = ?, [POS] = ? WHERE [KOD] = ?"),
            {param.name, param.type, param.book, param.position, key});
}

void DeleteUserParam(SqliteDb& db, qint64 key)
{
    db.exec(QStringLiteral("DELETE FROM [USER_PARAMS] WHERE [KOD] = ?"), {key});
}

QList<qint64> UserParamKeys(SqliteDb& db)
{
    QList<qint64> keys;
    for (const QVariantList& r : db.select(QStringLiteral("SELECT [KOD] FROM [USER_PARAMS]")).rows)
        keys << r.at(0).toLongLong();
    return keys;
}
