/*
 * Builds one SELECT for the files attached to a register's documents and hands it to a row source.
 * The register picks the base statement; the set filters, the folder rights and the access list
 * then append pieces of SQL together with their values. Values bind by position, so text and
 * parameters must grow in the same order.
 */
#include "reports/file_report_store.h"

#include "core/program.h"
#include "platform_ui/grid/grid_source.h"
#include "registers/access_rules.h"
#include "registers/folder_lists.h"
#include "registers/register_sql.h"

std::unique_ptr<GridRowSource> FileReportRows(Program& program, const FileReportFilter& filter)
{
    const RegisterInfo& reg = RegisterInfo::of(filter.reg);
    const QString t = sqlName(reg.table);
    SqlPart s;
    // Both statements join the file table under the alias f, so the conditions below fit either.
    // The inner join gives a row per file: a document with three files comes three times, one
    // without files not at all.
    if (reg.isInternal())
        s.sql = QStringLiteral(
            "SELECT [DOC_V].[Код] AS [DOCKOD], [DOC_V].[NOM] AS [NOM], [DOC_V].[NOMER_DOC] AS [NOMER_DOC], "
            "[DOC_V].[DNOM] AS [DNOM], [DOC_V].[DATADOC] AS [DATADOC], "
            "[DOC_V].[TIPDOC] AS [TIPDOC], substr([DOC_V].[NAMEDOC], 1, 500) AS [NAMEDOC1], "
            "[DOC_V].[INI] AS [INI], [DOC_V].[ISP] AS [ISP], "
            "f.[DOP1] AS [NAMEFIL], f.[OPIS] AS [OPIS], f.[DATE_ADD] AS [DATE_ADD], f.[IS_LINK] AS [IS_LINK], "
            "f.[IS_CAT] AS [IS_CAT], f.[Код] AS [KODFILE] "
            "FROM [DOC_V] JOIN [DOC_F] f ON f.[NOMF] = [DOC_V].[NOM] WHERE [DOC_V].[PAPK] <> ? COLLATE RU_NOCASE");
    else
        s.sql = QStringLiteral(
            "SELECT [LTR].[Код] AS [DOCKOD], [LTR].[Nomer] AS [Nomer], [LTR].[NOMER_DOC] AS [NOMER_DOC], "
            "[LTR].[Data] AS [Data], [LTR].[TIP] AS [TIP], "
            "substr([LTR].[CON_p], 1, 500) AS [CON_p1], substr([LTR].[ORG_p], 1, 500) AS [ORG_p1], "
            "substr([LTR].[CON_o], 1, 500) AS [CON_o1], substr([LTR].[ORG_o], 1, 500) AS [ORG_o1], "
            "CASE WHEN [LTR].[VIDS] = '1' THEN 'Входящие' ELSE 'Исходящие' END AS [VIDS_STR], "
            "f.[DOP1] AS [NAMEFIL], f.[Opis] AS [OpisLtr], f.[DATE_ADD] AS [DATE_ADD], f.[IS_LINK] AS [IS_LINK], "
            "f.[IS_CAT] AS [IS_CAT], f.[Код] AS [KODFILE] "
            "FROM [LTR] JOIN [FILES] f ON f.[KOD_LTR] = [LTR].[Nomer] WHERE [LTR].[PAPKA_LTR] <> ? COLLATE RU_NOCASE");
    // Binds the ? already in the base statement, so it has to be the first value.
    s.params << QStringLiteral("Удалённые");
    const auto contains = [&](const QString& column, const QString& text) {
        if (text.isEmpty())
            return;
        s.sql += QStringLiteral(" AND %1 LIKE '%' || ? || '%'").arg(column);
        s.params << text;
    };
    contains(QStringLiteral("f.[DOP1]"), filter.fileName);
    contains(QStringLiteral("f.") + sqlName(reg.fileDescriptionColumn), filter.comment);
    contains(t + QStringLiteral(".[NOMER_DOC]"), filter.number);
    // Both ends must be valid: a range with one end filters nothing.
    if (filter.addedFrom.isValid() && filter.addedTo.isValid()) {
        s.sql += QStringLiteral(" AND f.[DATE_ADD] BETWEEN ? AND ?");
        s.params << filter.addedFrom << filter.addedTo;
    }
    if (filter.documentFrom.isValid() && filter.documentTo.isValid()) {
        s.sql += QStringLiteral(" AND ru_date(%1.[%2]) BETWEEN ? AND ?").arg(t, reg.dateColumn);
        s.params << filter.documentFrom << filter.documentTo;
    }
    // The documents the user's register list shows: open folders and the access list.
    const CurrentUserRecord& user = program.CurrentUser;
    // The outer brackets hold the OR: without them a document in "Все" would pass whatever the
    // name and date filters said.
    if (!user.isAdmin()) {
        s.sql += QStringLiteral(" AND (");
        s += VisibleFoldersCondition(program, reg, t + QStringLiteral(".") + sqlName(reg.folderColumn));
        s.sql += QStringLiteral(" OR %1.%2 = ?)").arg(t, sqlName(reg.folderColumn));
        s.params << QStringLiteral("Все");
    }
    // No AND is written before this part, so it has to bring its own.
    s += AccessFilterOnce(program, reg, user.Group, user.UserKey, user.UserName);
    return std::make_unique<SqlRowSource>(program.mainDb(), s.sql, s.params, QStringLiteral("KODFILE"));
}
