/*
 * Keeps the print marks in the CHECK_FOR_PRINT column of a register's own table and reads the
 * extra rows a printed card needs. The register given at construction selects the table and the
 * columns. A mark is written to the database at once, and markedRows reads the marks back from
 * there, not from the grid.
 */
#include "reports/card_print_store.h"

#include "core/program.h"
#include "platform_ui/grid/grid_source.h"
#include "registers/register_sql.h"

CardPrintStore::CardPrintStore(Program& program, Register reg) : program_(program), reg_(reg) {}

QString CardPrintStore::table() const
{
    return sqlName(RegisterInfo::of(reg_).table);
}

void CardPrintStore::clearMarks()
{
    // The condition keeps the update to rows that carry a mark.
    program_.mainDb().exec(QStringLiteral("UPDATE %1 SET [CHECK_FOR_PRINT] = 0 WHERE [CHECK_FOR_PRINT] <> 0").arg(table()));
}

std::unique_ptr<GridRowSource> CardPrintStore::listSource(const SqlPart& mainList)
{
    if (mainList.sql.isEmpty())
        return nullptr;
    // Every column under the name the grid reads: without an alias an engine may name it "d.[DOP5]".
    const QString columns = reg_ == Register::Internal
        ? QStringLiteral("d.[Код] AS [Код], d.[CHECK_FOR_PRINT] AS [PRINT_MARK], d.[DOP5] AS [DOP5], "
                         "d.[NOMER_DOC] AS [NOMER_DOC], d.[DATADOC] AS [DATADOC], d.[DNOM] AS [DNOM], "
                         "d.[TIPDOC] AS [TIPDOC], d.[NAMEDOC1] AS [NAMEDOC1], d.[SODDOC1] AS [SODDOC1]")
        : QStringLiteral("d.[Код] AS [Код], d.[CHECK_FOR_PRINT] AS [PRINT_MARK], d.[DOP5] AS [DOP5], "
                         "d.[NOMER_DOC] AS [NOMER_DOC], d.[Data] AS [Data], d.[TIP] AS [TIP], d.[Opis1] AS [Opis1], "
                         "d.[Nomer] AS [Nomer]");
    // The main list's statement becomes the subquery m, so its filters and bound values still
    // apply, while the shown columns come from the table itself. That statement must therefore
    // yield a column Код.
    const QString sql = QStringLiteral("SELECT %1 FROM (%2) m JOIN %3 d ON d.[Код] = m.[Код]")
                            .arg(columns, mainList.sql, table());
    return std::make_unique<SqlRowSource>(program_.mainDb(), sql, mainList.params, QStringLiteral("Код"));
}

void CardPrintStore::setMark(qint64 code, bool marked)
{
    program_.mainDb().exec(QStringLiteral("UPDATE %1 SET [CHECK_FOR_PRINT] = ? WHERE [Код] = ?").arg(table()),
                           {marked ? 1 : 0, code});
}

SqlRows CardPrintStore::markedRows(const QString& vids, const SqlPart& openToUser)
{
    SqlPart select;
    if (reg_ == Register::Internal) {
        select.sql = QStringLiteral("SELECT * FROM [DOC_V] WHERE [CHECK_FOR_PRINT] <> 0");
    } else {
        select.sql = QStringLiteral("SELECT * FROM [LTR] WHERE [VIDS] = ? AND [CHECK_FOR_PRINT] <> 0");
        select.params << vids;
    }
    // The filter has to continue the WHERE, and its values must follow vids; ORDER BY can only be
    // added after it.
    select += openToUser;
    select.sql += QStringLiteral(" ORDER BY [Код]");
    return program_.mainDb().select(select.sql, select.params);
}

void CardPrintStore::clearCorrespondenceMark(qint64 code)
{
    // The table is fixed, so the code must be one from LTR whatever register the object has.
    program_.mainDb().exec(QStringLiteral("UPDATE [LTR] SET [CHECK_FOR_PRINT] = 0 WHERE [Код] = ?"), {code});
}

SqlRows CardPrintStore::otherRows(const QVariant& documentKey)
{
    return program_.mainDb().select(
        QStringLiteral("SELECT [VALUES], [OPISAN] FROM [DOC_P] WHERE [NOMP] = ? ORDER BY [Код]"), {documentKey});
}

SqlRows CardPrintStore::senderRows(const QVariant& letterKey)
{
    return program_.mainDb().select(QStringLiteral("SELECT [ORG_AG], [NEME_AG], [DOLG_AG], [ROL_AG] FROM "
                                                   "[SpisokAG] WHERE [Nom_Ltr] = ? ORDER BY [Код]"),
                                    {letterKey});
}
