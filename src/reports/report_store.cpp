#include "reports/report_store.h"

#include "core/program.h"
#include "platform_ui/grid/grid_source.h"
#include "registers/access_rules.h"
#include "registers/folder_lists.h"
#include "registers/register_lists.h"

SqlRows ReportStore::typeNames(int page)
{
    return program_.mainDb().select(page == 0 ? QStringLiteral("SELECT [VID] FROM [Vid_ltr] WHERE [TYPEDOC] IS NULL OR "
                                                               "[TYPEDOC] IN (0, -1) ORDER BY [Код]")
                                              : QStringLiteral("SELECT [VID] FROM [Vid_ltr] WHERE [TYPEDOC] IS NULL OR "
                                                               "[TYPEDOC] IN (1, 2, -1) ORDER BY [Код]"));
}

SqlPart ReportStore::visibleToUser(int kind)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    const CurrentUserRecord& user = program_.CurrentUser;
    SqlPart part = AccessFilterOnce(program_, reg, user.Group, user.UserKey, user.UserName);
    part.sql += QStringLiteral(" AND ");
    part += FolderListsCondition(program_, reg, sqlName(reg.table) + QLatin1Char('.') + sqlName(reg.folderColumn));
    return part;
}

std::unique_ptr<GridRowSource> ReportStore::masterRows(int page, const SqlPart& condition)
{
    const SqlPart s = RegisterListStatement(program_, page, condition + visibleToUser(page));
    return std::make_unique<SqlRowSource>(program_.mainDb(), s.sql, s.params, QStringLiteral("Код"));
}

SqlQuery ReportStore::linkedRows(int page, int linkedKind, const QVariantList& masterKeys)
{
    const RegisterInfo& linked = RegisterInfo::ofKind(linkedKind);
    const QString table = sqlName(linked.table);
    const QString prefix = linkedKind == 0 ? program_.DocParamColumns : program_.LtrParamColumns;
    SqlPart s;
    s.sql = QStringLiteral("SELECT %1l.[PARENTDOC_KOD] AS [PARENTDOC_KOD], "
                           "%2 FROM %3 l JOIN %4 ON %4.[Код] = l.[KOD_DOC] "
                           "WHERE l.[PARENTDOC_KOD] IN (%5) AND l.[OBJECT_TYPE] = ?")
                .arg(prefix, RegisterListColumns(program_, linkedKind),
                     page == 0 ? QStringLiteral("[LINK_DOC]") : QStringLiteral("[LINK_LTR]"), table,
                     QStringList(masterKeys.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    s.params << masterKeys << linkedKind;
    if (linkedKind == 1) {
        if (page == 0)
            s.sql += QStringLiteral(" AND l.[ISNOTDEL] = 1");
        s.sql += QStringLiteral(" AND IFNULL([LTR].[PAPKA_LTR], '') <> ?");
        s.params << DeletedFolderName();
    }
    s += visibleToUser(linkedKind);
    return program_.mainDb().query(s.sql, s.params);
}
