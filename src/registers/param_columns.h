#pragma once
// The columns of the register lists: the fixed columns of both grids, the user-parameter columns and their
// select list, and copying a column into another grid.

#include "data/register_info.h"

#include <QString>

#include <vector>

class Grid;
class GridColumn;
class Program;
class SqliteDb;

// Object names of the two register grids.
const QString& DocGridName();  // cxGrid7DBTableView1
const QString& LtrGridName();  // cxGrid1DBTableView1

// The fixed columns of the register grid, hidden columns first.
// "Системный номер" is shown and offered in the chooser only when systemNumberShown.
void AddRegisterColumns(Grid* grid, Register reg, bool systemNumberShown);

// The fields the fixed columns of the register grid are bound to, hidden ones included.
QStringList RegisterColumnFields(Register reg);

// The select-list prefix of computed columns for the register's table (DOC_V, LTR): one column "val_" + KOD per
// user parameter of the register in table order ("DATE": the text when it is a date, else null; "FLOAT": the
// value as a number, 0 when there is none or it does not begin with one; others: the text), then STATUS_NAME, and for
// correspondence VIDS_STR. It ends with ", " so that the table's columns can follow; the table must be named as
// itself (DOC_V, LTR) in the statement.
QString BuildParamColumns(SqliteDb& db, Register reg);

// The list's STATUS_NAME of the register's table, and the correspondence's VIDS_STR, as the select list computes them.
QString StatusNameExpression(Register reg);
QString IncomingOutgoingExpression();

// A computed field of the list statement read from its own table for every row: `select` gives the key ([Код]) and
// the field of each row that has a value row, `missing` the field of a row without one.
struct ComputedListField {
    QString field;
    QString select;
    QString missing;
};
// Those of a statement that begins with this select-list prefix: the parameter columns it holds as
// BuildParamColumns writes them today, STATUS_NAME, and for correspondence VIDS_STR.
std::vector<ComputedListField> ComputedListFields(SqliteDb& db, Register reg, const QString& statementPrefix);

// Creates or updates the parameter columns ("ColumsMainTab" + KOD) of the register: a column of
// that name anywhere in the main window is bound to "val_" + KOD (or destroyed when the parameter has no name),
// otherwise one is added to the grid; a parameter column of the grid whose parameter is gone is removed. Then every column of the grid without a caption is hidden and left out of
// the column chooser. A failure with one parameter skips it.
void AddParamColumns(Program& program, Register reg, Grid* grid);

// Whether the name is that of a user-parameter column ("ColumsMainTab" and a number).
bool IsParamColumnName(const QString& name);

// A copy of the source column in the target grid, named after the target, "Colum" and the number.
GridColumn* CopyGridColumn(Grid* target, const GridColumn* source, int number);
