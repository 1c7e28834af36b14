/*
 * Keeps list templates in DOCSH, where a template has no record of its own: it is the set of rows
 * that share a register code and a name. Reading, the duplicate check and deletion compare the
 * name with the same RU_NOCASE collation, so they agree on which rows belong together.
 */
#include "registers/list_template_store.h"

SqlRows ReadListTemplate(SqliteDb& db, Register reg, const QString& name)
{
    return db.select(
        QStringLiteral("SELECT [NAME_CONTROL], [VISIBL], [WHITH], [INDEX_CONTROL], [MEM_FILTER] FROM [DOCSH] "
                       "WHERE [IS_DOC] = ? AND [NAME_SH] = ? COLLATE RU_NOCASE ORDER BY [KOD]"),
        {RegisterInfo::of(reg).storedCode, name});
}

SqlQuery ListTemplateNames(SqliteDb& db, Register reg)
{
    // There is one row per grid column, so the grouping folds them into one line per template.
    return db.query(
        QStringLiteral("SELECT [NAME_SH] FROM [DOCSH] WHERE [IS_DOC] = ? GROUP BY [NAME_SH] COLLATE RU_NOCASE ORDER BY MIN([KOD])"),
        {RegisterInfo::of(reg).storedCode});
}

bool InsertListTemplate(SqliteDb& db, Register reg, const QString& name, const QList<ListTemplateColumn>& columns,
                        const QByteArray& filter)
{
    SqlTransaction transaction(db);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM [DOCSH] WHERE [IS_DOC] = ? AND [NAME_SH] = ? COLLATE RU_NOCASE"), {RegisterInfo::of(reg).storedCode, name})
            .toLongLong()
        > 0)
        return false;
    // Every row carries the same filter, so a reader can take it from whichever row it meets
    // first. An empty column list stores no row, and the answer is still true.
    for (const ListTemplateColumn& c : columns)
        db.exec(QStringLiteral("INSERT INTO [DOCSH] ([NAME_SH], [IS_DOC], [NAME_CONTROL], [VISIBL], [WHITH], "
                               "[INDEX_CONTROL], [MEM_FILTER]) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {name, RegisterInfo::of(reg).storedCode, c.name, c.visible ? QStringLiteral("-1") : QStringLiteral("0"), QString::number(c.width),
                 QString::number(c.position), filter});
    transaction.commit();
    return true;
}

void DeleteListTemplate(SqliteDb& db, Register reg, const QString& name)
{
    db.exec(QStringLiteral("DELETE FROM [DOCSH] WHERE [IS_DOC] = ? AND [NAME_SH] = ? COLLATE RU_NOCASE"), {RegisterInfo::of(reg).storedCode, name});
}
