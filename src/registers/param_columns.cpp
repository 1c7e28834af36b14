/*
 * Defines the columns of the two register grids and the SQL that feeds the computed ones. Fixed
 * columns come from the tables below, while user parameters come from USER_PARAMS and can be
 * brought up to date again on an existing grid. A parameter's code ties the halves together: the
 * statement yields a field val_ plus the code, and the grid column bound to that field has the
 * same code in its name. The list's select prefix and the separate statements per field are built
 * from one description of each parameter, so both give the same values.
 */
#include "registers/param_columns.h"

#include "core/program.h"
#include "platform/log.h"
#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid.h"
#include "registers/register_sql.h"
#include "data/schema_upgrade.h"

#include <QSet>

namespace {

using Kind = GridColumn::Kind;

// The tables fill these by position, so the order of the members matters. The texts are read as
// UTF-8.
struct ColumnDef {
    const char* field;
    const char* caption;  // empty: a hidden column
    Kind kind;
    int width;
};

constexpr Kind T = Kind::Text;
constexpr Kind D = Kind::Date;
constexpr Kind C = Kind::Check;
constexpr Kind N = Kind::Number;

// NOM, ispoln_false, DATAI and USER_EDIT_DATE are also in kDocShown. The copies here stay in the
// grid whatever is done to the visible ones, and addColumns tells the two apart by a name prefix.
const ColumnDef kDocHidden[] = {
    {"NOM", "", T, 80},           {"ispoln_false", "", T, 80},    {"DATAI", "", D, 80},
    {"READ_CHEK", "", T, 80},     {"USER_EDIT_DATE", "", D, 80},  {"READ_CHEK_GROUP", "", T, 80},
    {"ACCESS_IS_GROUP", "", T, 80}, {"Код", "", N, 80},
};

// Columns are added in the order of these rows, so moving a row moves the column in the initial
// layout.
const ColumnDef kDocShown[] = {
    {"DOP5", "№ п/п", N, 60},
    {"NOM", "Системный номер", T, 110},
    {"NOMER_DOC", "№ Документа", T, 100},
    {"DATADOC", "Дата ", D, 80},
    {"DNOM", "Доп. номер", T, 80},
    {"TIPDOC", "Тип", T, 110},
    {"NAMEDOC1", "Наименование", T, 220},
    {"SODDOC1", "Содержание", T, 220},
    {"STATUS_NAME", "Статус", T, 100},
    {"INI", "Инициатор/Долж. лицо", T, 150},
    {"ISP", "Исполнитель", T, 150},
    {"DATAP", "Дата получения", D, 80},
    {"DATAI", "Дата исполнения / Экспертиза", D, 100},
    {"istok_public", "Источник публик.", T, 120},
    {"date_public", "Дата публик.", D, 80},
    {"svodka_edit1", "Сведения", T, 160},
    {"ispoln_false", "Статус выполнения", T, 110},
    {"primechanie1", "Примечание", T, 160},
    {"PAPK", "Папка", T, 120},
    {"otmetka_ispol", "Отметка об исполнении", T, 110},
    {"komm_ispol1", "Комментарий исполнения", T, 160},
    {"USER_ADD", "Создан пользователем", T, 120},
    {"USER_ADD_DATE", "Дата создания", D, 110},
    {"USER_EDIT", "Изменен пользователем", T, 120},
    {"USER_EDIT_DATE", "Дата изменения", D, 110},
    {"DATE_MOVE", "Дата введения в действие", D, 100},
    {"CHECK_REG", "Зарегистрирован", C, 90},
    {"CHECK_REG_NOEDIT", "Запрет редактирования", C, 90},
    {"REG_DATE", "Дата регистрации", D, 90},
    {"REG_COMMENT", "Комментарий регистрации", T, 160},
};

// USER_EDIT_DATE, dop9 and Kontrol occur again in kLtrShown, under names without the hidden
// prefix.
const ColumnDef kLtrHidden[] = {
    {"READ_CHEK", "", T, 80},       {"USER_EDIT_DATE", "", D, 80}, {"READ_CHEK_GROUP", "", T, 80},
    {"ACCESS_IS_GROUP", "", T, 80}, {"dop9", "", T, 80},           {"Kontrol", "", T, 80},
    {"Код", "", N, 80},
};

const ColumnDef kLtrShown[] = {
    {"VIDS_STR", "Вид", T, 80},
    {"DOP5", "№ п/п", N, 60},
    {"Nomer", "Системный номер", T, 110},
    {"NOMER_DOC", "Номер", T, 100},
    {"Data", "Дата", D, 80},
    {"TIP", "Тип", T, 110},
    {"STATUS_NAME", "Статус", T, 100},
    {"Opis1", "Описание(Информация)", T, 220},
    {"PAPKA_LTR", "Папка ", T, 120},
    {"CON_p1", "ФИО получателя", T, 150},
    {"ORG_p1", "Организация получателя", T, 160},
    {"ORG_p_inn", "Код (ИНН) получателя", T, 110},
    {"ORG_p_fact1", "Фактический адрес получателя", T, 160},
    {"ORG_p_ur1", "Юридический адрес получателя", T, 160},
    {"ORG_p_pocht1", "Почтовый адрес получателя", T, 160},
    {"CON_o1", "ФИО отправителя", T, 150},
    {"ORG_o1", "Организация отправителя", T, 160},
    {"ORG_o_inn", "Код (ИНН) отправителя", T, 110},
    {"ORG_o_fact1", "Фактический адрес отправителя", T, 160},
    {"ORG_o_ur1", "Юридический адрес отправителя", T, 160},
    {"ORG_o_pocht1", "Почтовый адрес отправителя", T, 160},
    {"Dop81", "Резолюция", T, 160},
    {"DOP7", "Дата исполнения", D, 90},
    {"dop9", "Отметка", T, 70},
    {"NUM_OTP", "Номер (отправ.)", T, 100},
    {"DATE_OTP", "Дата (отправ.)", D, 90},
    {"Kontrol", "На контроле", T, 80},
    {"otmetka_ispol", "Отметка об исполнении", T, 110},
    {"komm_ispol1", "Комментарий об исполнении", T, 160},
    {"USER_ADD", "Создан пользователем", T, 120},
    {"USER_ADD_DATE", "Дата создания", D, 110},
    {"USER_EDIT", "Изменен пользователем", T, 120},
    {"USER_EDIT_DATE", "Дата изменения", D, 110},
    {"SUMM_DOC", "Цена", N, 90},
    {"POL_NOMER", "Номер получателя", T, 100},
    {"POL_DATE", "Дата получателя", D, 90},
    {"CHECK_REG", "Зарегистрирован", C, 90},
    {"CHECK_REG_NOEDIT", "Запрет редактирования", C, 90},
    {"REG_DATE", "Дата регистрации", D, 90},
    {"REG_COMMENT", "Комментарий регистрации", T, 160},
};

// The spelling is part of the object names that list templates store, so changing it would cut
// stored templates off from their parameter columns.
const QString kParamColumnPrefix = QStringLiteral("ColumsMainTab");

template <size_t Size>
void appendFields(QStringList& fields, const ColumnDef (&defs)[Size])
{
    for (const ColumnDef& d : defs)
        fields << QString::fromUtf8(d.field);
}

// The object name is the view, the prefix and the field joined together. For a view V the hidden
// NOM becomes VHiddenNOM and the shown one VNOM; without the prefix both would have the same name
// and a lookup by name could not tell them apart.
template <size_t Size>
void addColumns(Grid* grid, const QString& view, const ColumnDef (&defs)[Size], const QString& namePrefix)
{
    for (const ColumnDef& d : defs) {
        const QString field = QString::fromUtf8(d.field);
        const QString caption = QString::fromUtf8(d.caption);
        GridColumn* c = grid->addColumn(view + namePrefix + field, field, caption, d.kind, d.width);
        if (d.kind == Kind::Number && field == QLatin1String("SUMM_DOC"))
            c->setDecimals(2);
        // Leaving the chooser as well keeps the user from bringing up a column that has no
        // heading.
        if (caption.isEmpty()) {
            c->setVisible(false);
            c->setInChooser(false);
        }
    }
}

// Each branch sets both the kind and the decimals, because the column may already exist with
// another type: a parameter changed from FLOAT to DATE would otherwise keep its 2 decimals. An
// unknown type is treated as text.
void applyParamKind(GridColumn* c, const QString& type)
{
    if (type == QLatin1String("FLOAT")) {
        c->setKind(Kind::Number);
        c->setDecimals(2);
    } else if (type == QLatin1String("DATE")) {
        c->setKind(Kind::Date);
        c->setDecimals(-1);
    } else {
        c->setKind(Kind::Text);
        c->setDecimals(-1);
    }
}

}  // namespace

const QString& DocGridName()
{
    return RegisterInfo::doc().gridName;
}

const QString& LtrGridName()
{
    return RegisterInfo::ltr().gridName;
}

// Hidden fields come first, then the shown ones. A field in both tables appears twice, such as NOM
// for internal documents, so a caller that needs distinct names has to remove the repeats.
QStringList RegisterColumnFields(Register reg)
{
    QStringList fields;
    if (reg == Register::Internal) {
        appendFields(fields, kDocHidden);
        appendFields(fields, kDocShown);
    } else {
        appendFields(fields, kLtrHidden);
        appendFields(fields, kLtrShown);
    }
    return fields;
}

void AddRegisterColumns(Grid* grid, Register reg, bool systemNumberShown)
{
    const QString& view = RegisterInfo::of(reg).gridName;
    if (reg == Register::Internal) {
        addColumns(grid, view, kDocHidden, QStringLiteral("Hidden"));
        grid->addColumn(view + QStringLiteral("Column10"), QString(), QStringLiteral("Счетчик"), Kind::RowNumber, 60)
            ->setSummary(GridColumn::Summary::Count);
        addColumns(grid, view, kDocShown, QString());
    } else {
        addColumns(grid, view, kLtrHidden, QStringLiteral("Hidden"));
        grid->addColumn(view + QStringLiteral("Column6"), QString(), QStringLiteral("№"), Kind::RowNumber, 50)
            ->setSummary(GridColumn::Summary::Count);
        addColumns(grid, view, kLtrShown, QString());
    }
    // The name is built without "Hidden", so this finds the shown column and not a hidden copy of
    // the same field. The chooser follows the setting too; otherwise the user could bring the
    // column back while it is switched off.
    if (GridColumn* system = grid->column(view + RegisterInfo::of(reg).keyColumn)) {
        system->setVisible(systemNumberShown);
        system->setInChooser(systemNumberShown);
    }
    // A long text is shown through its companion; its tool tip and its export take the whole text.
    for (GridColumn* c : grid->columns())
        c->setWholeTextField(LongColumnOf(RegisterInfo::of(reg).table, c->field()));
}

namespace {

// Holds one parameter's value in two forms: column works it out inside the list's statement for
// the row at hand, while select together with missing gives it for all documents at once. Both
// must lead to the same value for a document, so a change to one form needs the same change in the
// other.
struct ParamColumn {
    QString field;   // val_ + KOD
    QString column;  // the list's expression
    QString select;  // the key and the value of each document that has a value row
    QString missing; // the value of a document without one
};

// Builds one entry per parameter of the register, in order of code. For a FLOAT parameter with
// code 7 the field is val_7, column is a subselect on IDPARAM = 7 wrapped in IFNULL(..., 0), and
// missing is 0. A text parameter with code 8 has no IFNULL, and its missing is NULL.
std::vector<ParamColumn> paramColumns(SqliteDb& db, Register reg)
{
    const RegisterInfo& info = RegisterInfo::of(reg);
    const QString table = sqlName(info.table);
    std::vector<ParamColumn> out;
    SqlQuery q = db.query(QStringLiteral("SELECT [KOD], [TYPE_PARAM] FROM [USER_PARAMS] WHERE [IS_DOC] = ? ORDER BY [KOD]"),
                          {info.paramCode});
    while (q.next()) {
        const qint64 code = q.integer(0);
        const QString type = q.text(1);
        ParamColumn c;
        c.field = QStringLiteral("val_%1").arg(code);
        QString value = QStringLiteral("p.[VALUE_PARAM]");
        if (type == QLatin1String("DATE"))
            value = QStringLiteral("param_date(p.[VALUE_PARAM])");
        else if (type == QLatin1String("FLOAT"))
            value = QStringLiteral("param_number(p.[VALUE_PARAM])");
        // The subselect refers to the register's table by its own name, so the enclosing statement
        // must have that table in its FROM without an alias.
        c.column = QStringLiteral("(SELECT ") + value
                   + QStringLiteral(" FROM %1 p WHERE p.[IDDOC] = %2.[Код] AND p.[IDPARAM] = %3)")
                         .arg(sqlName(info.paramTable), table)
                         .arg(code);
        // Unlike the subselect above, this has no condition on the document, so one run covers all
        // documents that have a value row for the parameter.
        const QString from = QStringLiteral(" FROM %1 p WHERE p.[IDPARAM] = %2").arg(sqlName(info.paramTable)).arg(code);
        c.missing = QStringLiteral("NULL");
        // In column the IFNULL stands outside the subselect, where it catches both a null value
        // and a document without a value row. In select such a document yields no row at all, so
        // there IFNULL covers just the null value and missing supplies the 0 for the rest.
        if (type == QLatin1String("FLOAT")) {
            c.column = QStringLiteral("IFNULL(") + c.column + QStringLiteral(", 0)");
            value = QStringLiteral("IFNULL(") + value + QStringLiteral(", 0)");
            c.missing = QStringLiteral("0");
        }
        c.select = QStringLiteral("SELECT p.[IDDOC] AS [Код], ") + value + QStringLiteral(" AS ") + sqlName(c.field) + from;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

// Yields NULL when no status has the document's ID_STATUS. It names the register's table directly,
// so it works only inside a statement that reads that table.
QString StatusNameExpression(Register reg)
{
    return QStringLiteral("(SELECT s.[STATUS_NAME] FROM [SPR_STATUS] s WHERE s.[KOD] = %1.[ID_STATUS])")
        .arg(sqlName(RegisterInfo::of(reg).table));
}

// Anything but '1' counts as outgoing, including NULL, because a comparison with NULL is not true
// and falls to ELSE.
QString IncomingOutgoingExpression()
{
    return QStringLiteral("CASE WHEN [LTR].[VIDS] = '1' THEN 'Входящие' ELSE 'Исходящие' END");
}

// Each piece ends in a comma and a space, so the result has to be followed by at least one more
// select item. It is not empty even without parameters, since the status name is added regardless.
QString BuildParamColumns(SqliteDb& db, Register reg)
{
    QString prefix;
    for (const ParamColumn& c : paramColumns(db, reg))
        prefix += c.column + QStringLiteral(" AS ") + sqlName(c.field) + QStringLiteral(", ");
    prefix += StatusNameExpression(reg) + QStringLiteral(" AS [STATUS_NAME], ");
    if (reg != Register::Internal)
        prefix += IncomingOutgoingExpression() + QStringLiteral(" AS [VIDS_STR], ");
    return prefix;
}

// A parameter is included only if its exact expression occurs in the given prefix, so one added or
// given another type since the prefix was built is left out. The text searched for is put together
// just as BuildParamColumns does it; if the two differ by a single space, the parameters silently
// drop out. The status name, and for correspondence VIDS_STR, are returned without that check.
std::vector<ComputedListField> ComputedListFields(SqliteDb& db, Register reg, const QString& statementPrefix)
{
    std::vector<ComputedListField> out;
    // The loop owns this temporary vector, so the strings can be moved out of it; the search reads
    // them before they are moved.
    for (ParamColumn& c : paramColumns(db, reg))
        if (statementPrefix.contains(c.column + QStringLiteral(" AS ") + sqlName(c.field) + QStringLiteral(", ")))
            out.push_back({std::move(c.field), std::move(c.select), std::move(c.missing)});
    const QString table = sqlName(RegisterInfo::of(reg).table);
    // A row whose status is in no row of the statuses shows none, as the expression gives it.
    out.push_back({QStringLiteral("STATUS_NAME"),
                   QStringLiteral("SELECT %1.[Код] AS [Код], s.[STATUS_NAME] AS [STATUS_NAME] FROM [SPR_STATUS] s "
                                  "JOIN %1 ON %1.[ID_STATUS] = s.[KOD]")
                       .arg(table),
                   QStringLiteral("NULL")});
    if (reg != Register::Internal)
        out.push_back({QStringLiteral("VIDS_STR"),
                       QStringLiteral("SELECT [LTR].[Код] AS [Код], %1 AS [VIDS_STR] FROM [LTR]").arg(IncomingOutgoingExpression()),
                       QStringLiteral("NULL")});
    return out;
}

// Brings the grid's parameter columns in line with USER_PARAMS and can be called again on a grid
// that already has them: existing columns are found by name and updated, absent ones are added,
// and those whose parameter is gone are deleted.
void AddParamColumns(Program& program, Register reg, Grid* grid)
{
    const SqlRows params = program.mainDb().select(
        QStringLiteral("SELECT [KOD], [NAME_PARAM], [TYPE_PARAM] FROM [USER_PARAMS] WHERE [IS_DOC] = ? ORDER BY [KOD]"),
        {RegisterInfo::of(reg).paramCode});
    // The lookup by name covers the whole window, and the name holds the parameter's code but not
    // its register. It therefore relies on the codes being distinct across the registers.
    QWidget* window = program.windows().main() ? static_cast<QWidget*>(program.windows().main()) : grid->window();
    for (const QVariantList& row : params.rows) {
        try {
            const QString code = row.at(0).toString();
            const QString caption = row.at(1).toString();
            const QString name = kParamColumnPrefix + code;
            GridColumn* column = window->findChild<GridColumn*>(name);
            if (column && caption.isEmpty()) {
                delete column;
                continue;
            }
            // Field and caption are left empty here because the lines below set them for new and
            // existing columns alike.
            if (!column)
                column = grid->addColumn(name, QString(), QString(), Kind::Text, 80);
            column->setField(QStringLiteral("val_") + code);
            column->setCaption(caption);
            // An existing column is reset as well, so a width it had before the call is lost.
            column->setWidth(80);
            applyParamKind(column, row.at(2).toString());
        } catch (const std::exception& e) {
            // This parameter gets no column.
            logCaught("Adding a parameter column", e);
        }
    }
    // Columns of parameters deleted since (a restored layout creates them).
    QSet<QString> current;
    for (const QVariantList& row : params.rows)
        current.insert(kParamColumnPrefix + row.at(0).toString());
    // All three conditions must hold before a column is deleted. With parameters 3 and 5 left,
    // ColumsMainTab4 bound to val_4 goes, while a column with such a name but bound to some other
    // field stays.
    for (GridColumn* column : grid->columns())
        if (IsParamColumnName(column->objectName()) && !current.contains(column->objectName())
            && (column->field().isEmpty() || column->field().startsWith(QLatin1String("val_"))))
            delete column;
    // Goes through the whole grid and not just the parameters, so a column left without a caption
    // by the steps above ends up hidden too.
    for (GridColumn* column : grid->columns()) {
        if (column->caption().isEmpty()) {
            column->setVisible(false);
            column->setInChooser(false);
        }
    }
}

// Requires at least one character after the prefix, and digits only: ColumsMainTab12 passes, while
// ColumsMainTab and ColumsMainTab12a do not.
bool IsParamColumnName(const QString& name)
{
    if (!name.startsWith(kParamColumnPrefix) || name.size() == kParamColumnPrefix.size())
        return false;
    for (qsizetype i = kParamColumnPrefix.size(); i < name.size(); ++i)
        if (!name.at(i).isDigit())
            return false;
    return true;
}

// The new name is made of the target's object name, "Colum" and the number, so target G and 3 give
// GColum3; the caller has to pass a different number for each column of one target. A whole-text
// field or a summary set on the source is not carried over here.
GridColumn* CopyGridColumn(Grid* target, const GridColumn* source, int number)
{
    GridColumn* c = target->addColumn(target->objectName() + QStringLiteral("Colum") + QString::number(number),
                                      source->field(), source->caption(), source->kind(), source->width());
    c->setDecimals(source->decimals());
    c->setVisible(source->isVisible());
    c->setInChooser(source->inChooser());
    return c;
}
