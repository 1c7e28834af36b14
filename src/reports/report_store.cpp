/*
 * Puts together the SQL for a report's documents and for the documents linked to them. The
 * criteria become a WHERE text with its values in step, and the user's access and folder
 * conditions follow it. Linked rows are selected separately by the keys of their masters. Pieces
 * are joined by plain appending, so their order matters for both the text and the values.
 */
#include "reports/report_store.h"

#include "core/program.h"
#include "data/list_indexes.h"
#include "platform_ui/grid/grid_source.h"
#include "registers/access_rules.h"
#include "registers/folder_lists.h"
#include "registers/register_lists.h"

namespace {

// expr within the days given: both (inclusive), the from day only, the to day only; none: no condition.
void dateRange(SqlPart& where, const QString& expr, const QDate& from, const QDate& to)
{
    // The bounds go in as ISO text, so expr has to give year-first text as well for the comparison
    // to follow the calendar.
    if (from.isValid() && to.isValid()) {
        where.sql += QStringLiteral(" AND (%1 BETWEEN ? AND ?)").arg(expr);
        where.params << isoDate(from) << isoDate(to);
    } else if (from.isValid()) {
        where.sql += QStringLiteral(" AND (%1 >= ?)").arg(expr);
        where.params << isoDate(from);
    } else if (to.isValid()) {
        where.sql += QStringLiteral(" AND (%1 <= ?)").arg(expr);
        where.params << isoDate(to);
    }
}

// The brackets keep an OR inside sql from loosening the conditions before it.
void condition(SqlPart& where, const QString& sql, const QVariantList& params = {})
{
    where.sql += QStringLiteral(" AND (") + sql + QLatin1Char(')');
    where.params += params;
}

// The columns the filters both pages have read.
struct FilterColumns {
    // Filled by position in ReportStore::condition, and all the fields are strings, so a changed
    // order would compile and filter by the wrong column.
    QString type;   // [DOC_V].[TIPDOC] / [LTR].[TIP]
    QString due;    // the due date as "yyyy-MM-dd"
    QString mark;   // the execution mark
    QString files;  // EXISTS: the document has files
    QString links;  // EXISTS: the document has current links
};

void addFilterConditions(SqlPart& where, const ReportCriteria& c, const FilterColumns& columns)
{
    if (!c.type.isEmpty())
        condition(where, columns.type + QStringLiteral(" = ? COLLATE RU_NOCASE"), {c.type});
    dateRange(where, columns.due, c.dueFrom, c.dueTo);
    if (!c.mark.isEmpty())
        condition(where, columns.mark + QStringLiteral(" = ? COLLATE RU_NOCASE"), {c.mark});
    // Above zero asks for files, below zero for none, zero sets no condition; links work the same
    // way. NOT lands right before the text in columns, which therefore starts with EXISTS.
    if (c.files > 0)
        condition(where, columns.files);
    else if (c.files < 0)
        condition(where, QStringLiteral("NOT ") + columns.files);
    if (c.links > 0)
        condition(where, columns.links);
    else if (c.links < 0)
        condition(where, QStringLiteral("NOT ") + columns.links);
}

}  // namespace

// The always true start lets each later piece begin with AND. Inside this class the name condition
// means this method, hence ::condition for the helper above.
SqlPart ReportStore::condition(Register reg, const ReportCriteria& c)
{
    SqlPart where;
    where.sql = QStringLiteral("1 = 1");
    // The period and the undated, noNumber, onControl, executed and isv criteria are read for
    // correspondence only; the internal register ignores them.
    if (reg == Register::Correspondence) {
        const QString t = QStringLiteral("[LTR].");
        // The day as the register's date index keys it (the same value as ru_date), so the period reads that index.
        dateRange(where, ShortDateSortKey(QStringLiteral("[LTR]"), QStringLiteral("Data")), c.periodFrom, c.periodTo);
        if (c.undated)
            ::condition(where, t + QStringLiteral("[Data] IS NULL OR trim([LTR].[Data]) = '' OR [LTR].[Data] = '0'"));
        if (c.noNumber)
            ::condition(where, t + QStringLiteral("[NOMER_DOC] IS NULL OR [LTR].[NOMER_DOC] = ''"));
        if (c.onControl)
            ::condition(where, t + QStringLiteral("[Kontrol] = ? COLLATE RU_NOCASE"), {QStringLiteral("Да")});
        // A document whose [dop9] is empty matches neither way: it is found only with executed at
        // 0.
        if (c.executed > 0)
            ::condition(where, t + QStringLiteral("[dop9] = ? COLLATE RU_NOCASE"), {QStringLiteral("Да")});
        else if (c.executed < 0)
            ::condition(where, t + QStringLiteral("[dop9] = ? COLLATE RU_NOCASE"), {QStringLiteral("Нет")});
        if (!c.isv.isEmpty())
            ::condition(where, t + QStringLiteral("[ISV] = ?"), {c.isv});
        addFilterConditions(
            where, c,
            {t + QStringLiteral("[TIP]"), QStringLiteral("substr([LTR].[DOP7], 1, 10)"), t + QStringLiteral("[otmetka_ispol]"),
             QStringLiteral("EXISTS (SELECT 1 FROM [FILES] f WHERE f.[KOD_LTR] = [LTR].[Nomer])"),
             QStringLiteral("EXISTS (SELECT 1 FROM [LINK_LTR] l WHERE l.[PARENTDOC_KOD] = [LTR].[Код] "
                            "AND l.[OBJECT_TYPE] IN (0, 1))")});
    } else {
        const QString t = QStringLiteral("[DOC_V].");
        // A link with [OBJECT_TYPE] 1 counts only while its [ISNOTDEL] is 1; type 0 has no such
        // test.
        addFilterConditions(
            where, c,
            {t + QStringLiteral("[TIPDOC]"), QStringLiteral("substr([DOC_V].[DATAI], 1, 10)"),
             t + QStringLiteral("[otmetka_ispol]"),
             QStringLiteral("EXISTS (SELECT 1 FROM [DOC_F] f WHERE f.[NOMF] = [DOC_V].[NOM])"),
             QStringLiteral("EXISTS (SELECT 1 FROM [LINK_DOC] l WHERE l.[PARENTDOC_KOD] = [DOC_V].[Код] "
                            "AND (l.[OBJECT_TYPE] = 0 OR (l.[OBJECT_TYPE] = 1 AND l.[ISNOTDEL] = 1)))")});
    }
    return where;
}

SqlRows ReportStore::typeNames(Register reg)
{
    // Types with [TYPEDOC] NULL or -1 are listed for both registers.
    return program_.mainDb().select(reg == Register::Internal ? QStringLiteral("SELECT [VID] FROM [Vid_ltr] WHERE [TYPEDOC] IS NULL OR "
                                                               "[TYPEDOC] IN (0, -1) ORDER BY [Код]")
                                              : QStringLiteral("SELECT [VID] FROM [Vid_ltr] WHERE [TYPEDOC] IS NULL OR "
                                                               "[TYPEDOC] IN (1, 2, -1) ORDER BY [Код]"));
}

SqlPart ReportStore::visibleToUser(Register which)
{
    const RegisterInfo& reg = RegisterInfo::of(which);
    const CurrentUserRecord& user = program_.CurrentUser;
    // Starts with the access part, which has to bring its own AND, so the result must follow an
    // existing condition, as it does in masterRows and linkedRows.
    SqlPart part = AccessFilterOnce(program_, reg, user.Group, user.UserKey, user.UserName);
    part.sql += QStringLiteral(" AND ");
    part += FolderListsCondition(program_, reg, sqlName(reg.table) + QLatin1Char('.') + sqlName(reg.folderColumn));
    return part;
}

std::unique_ptr<GridRowSource> ReportStore::masterRows(Register reg, const ReportCriteria& criteria)
{
    const SqlPart s = RegisterListStatement(program_, reg, condition(reg, criteria) + visibleToUser(reg));
    return RegisterListSource(program_, reg, s);
}

// Gives a row per link with the master's key in [PARENTDOC_KOD], so a document linked to two of
// the masters comes twice.
SqlQuery ReportStore::linkedRows(Register masterReg, Register linkedReg, const QVariantList& masterKeys)
{
    const RegisterInfo& linked = RegisterInfo::of(linkedReg);
    const QString table = sqlName(linked.table);
    // Lands right after SELECT with no comma added, so it has to be empty or end in one.
    const QString prefix = linked.isInternal() ? program_.DocParamColumns : program_.LtrParamColumns;
    SqlPart s;
    s.sql = QStringLiteral("SELECT %1l.[PARENTDOC_KOD] AS [PARENTDOC_KOD], "
                           "%2 FROM %3 l JOIN %4 ON %4.[Код] = l.[KOD_DOC] "
                           "WHERE l.[PARENTDOC_KOD] IN (%5) AND l.[OBJECT_TYPE] = ?")
                .arg(prefix, RegisterListColumns(program_, linkedReg),
                     sqlName(RegisterInfo::of(masterReg).linkTable), table,
                     QStringList(masterKeys.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    // The keys are appended one by one: three keys fill ?,?,? and the code fills [OBJECT_TYPE].
    // With no keys the text is IN (), which SQLite takes as matching nothing.
    s.params << masterKeys << linked.paramCode;
    if (linkedReg == Register::Correspondence) {
        if (masterReg == Register::Internal)
            s.sql += QStringLiteral(" AND l.[ISNOTDEL] = 1");
        // IFNULL keeps documents without a folder: NULL <> ? would be NULL and drop them.
        s.sql += QStringLiteral(" AND IFNULL(%1.%2, '') <> ? COLLATE RU_NOCASE").arg(table, sqlName(linked.folderColumn));
        s.params << DeletedFolderName();
    }
    s += visibleToUser(linkedReg);
    return program_.mainDb().query(s.sql, s.params);
}
