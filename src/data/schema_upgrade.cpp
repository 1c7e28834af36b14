/*
 * Brings a main database to the layout of the running program version and stamps that version into
 * REG. UpgradeSchema makes the layout changes in one transaction, refills the companion columns in
 * short ones, and writes the stamp only when no guarded step reported a failure. An unstamped
 * database goes through the same steps at the next opening, so whatever is added here must bear
 * repetition. The work on list indexes, user key columns and empty access types follows the
 * version check and also runs for a database already stamped. Constant row tables drive the column
 * additions and the refill, and their order counts.
 */
#include "data/schema_upgrade.h"

#include "data/list_indexes.h"
#include "data/schema_layout.h"
#include "data/statement_helpers.h"
#include "data/work_notice.h"
#include "platform/log.h"
#include "platform/passwords.h"

#include <limits>

namespace {

// Column declarations.
constexpr const char* T = "TEXT COLLATE NOCASE";
constexpr const char* I = "INTEGER";
// The default is required, not cosmetic: SQLite refuses ADD COLUMN with NOT NULL unless a default
// other than NULL comes with it. Existing rows then read 0.
constexpr const char* B = "INTEGER NOT NULL DEFAULT 0";
// SQLite has no date type. The letters TEXT inside this name and the next give the columns text
// affinity, so a stored date string stays as it was written.
constexpr const char* D = "DATETEXT";
constexpr const char* DT = "DATETIMETEXT";
constexpr const char* BLOB = "BLOB";
// Numeric affinity: text that looks like a number is stored as a number, other text stays text.
constexpr const char* N = "NUMERIC";

// Tables created when missing, in this order.
struct CreatedTable {
    // Used for the existence probe only. It must be the name inside the ddl, or the probe would
    // look for one table and the statement create another.
    const char* name;
    const char* ddl;
};

// A table that already exists is left alone here, even when its columns differ; the column rows
// below bring it up to date. Some of these tables (DOCSH, LINK_DOC, USER_PARAMS, NAP_USER,
// JurnalEdit, AutoNumber) receive further columns from those rows, so a new database gets them in
// two stages and the creation has to come first.
const CreatedTable kCreatedTables[] = {
    {"DOPTAB2_TYPEDOC",
     "CREATE TABLE DOPTAB2_TYPEDOC (Код INTEGER PRIMARY KEY AUTOINCREMENT, DOPT1 TEXT COLLATE NOCASE, "
     "DOPT2 TEXT COLLATE NOCASE, DOPT3 TEXT COLLATE NOCASE, DOPT4 TEXT COLLATE NOCASE, DOPT5 TEXT COLLATE NOCASE, "
     "DOPT6 TEXT COLLATE NOCASE, DOPT7 TEXT COLLATE NOCASE, DOPT8 TEXT COLLATE NOCASE)"},
    {"LINK_LTR",
     "CREATE TABLE LINK_LTR (KOD INTEGER PRIMARY KEY AUTOINCREMENT, KOD_DOC INTEGER, PARENTDOC_KOD INTEGER, "
     "OBJECT_TYPE INTEGER, ISNOTDEL INTEGER)"},
    {"SETING_TAB_LTR",
     "CREATE TABLE SETING_TAB_LTR (KOD INTEGER PRIMARY KEY AUTOINCREMENT, USER_ID INTEGER, "
     "TAB_NAME TEXT COLLATE NOCASE, DOC_IS INTEGER)"},
    {"SETING_TAB_DOC",
     "CREATE TABLE SETING_TAB_DOC (KOD INTEGER PRIMARY KEY AUTOINCREMENT, USER_ID INTEGER, "
     "TAB_NAME TEXT COLLATE NOCASE, DOC_IS INTEGER)"},
    {"LINK_DOC",
     "CREATE TABLE LINK_DOC (KOD INTEGER PRIMARY KEY AUTOINCREMENT, KOD_DOC INTEGER, PARENTDOC_KOD INTEGER, "
     "OBJECT_TYPE INTEGER)"},
    {"DATES_NAP", "CREATE TABLE DATES_NAP (KOD INTEGER PRIMARY KEY AUTOINCREMENT, NAP_KOD INTEGER, NAP_DATE DATETEXT)"},
    {"SPR_STATUS",
     "CREATE TABLE SPR_STATUS (KOD INTEGER PRIMARY KEY AUTOINCREMENT, IS_DEL INTEGER, "
     "STATUS_NAME TEXT COLLATE NOCASE, STATUS_TYPE INTEGER)"},
    {"TYPENAP",
     "CREATE TABLE TYPENAP (KOD INTEGER PRIMARY KEY AUTOINCREMENT, IS_DEL INTEGER, NAP_TYPE TEXT COLLATE NOCASE)"},
    {"NAP_ACCESS",
     "CREATE TABLE NAP_ACCESS (KOD INTEGER PRIMARY KEY AUTOINCREMENT, NAP_KOD INTEGER, USER_KOD INTEGER, "
     "SEND_CHECK INTEGER NOT NULL DEFAULT 0)"},
    {"ACTION_LIST",
     "CREATE TABLE ACTION_LIST (KOD INTEGER PRIMARY KEY AUTOINCREMENT, NAP_KOD INTEGER, CON_TYPE TEXT COLLATE NOCASE, "
     "CON_KOD INTEGER, SEND_CHECK INTEGER NOT NULL DEFAULT 0)"},
    {"DOC_SH",
     "CREATE TABLE DOC_SH (KOD INTEGER PRIMARY KEY AUTOINCREMENT, NAME_SH TEXT COLLATE NOCASE, PRINT_SH BLOB, "
     "IS_DOC INTEGER)"},
    {"LTR_PARAMS",
     "CREATE TABLE LTR_PARAMS (KOD INTEGER PRIMARY KEY AUTOINCREMENT, IDDOC INTEGER, IDPARAM INTEGER, "
     "VALUE_PARAM TEXT COLLATE NOCASE)"},
    {"DOC_PARAMS",
     "CREATE TABLE DOC_PARAMS (KOD INTEGER PRIMARY KEY AUTOINCREMENT, IDDOC INTEGER, IDPARAM INTEGER, "
     "VALUE_PARAM TEXT COLLATE NOCASE)"},
    {"USER_PARAMS",
     "CREATE TABLE USER_PARAMS (KOD INTEGER PRIMARY KEY AUTOINCREMENT, IS_DOC INTEGER, NAME_PARAM TEXT COLLATE NOCASE, "
     "TYPE_PARAM TEXT COLLATE NOCASE, IDSPR INTEGER)"},
    {"USER_SPR_TYPE", "CREATE TABLE USER_SPR_TYPE (KOD INTEGER PRIMARY KEY AUTOINCREMENT, NAME_SPR TEXT COLLATE NOCASE)"},
    {"USER_SPR_VALUE",
     "CREATE TABLE USER_SPR_VALUE (KOD INTEGER PRIMARY KEY AUTOINCREMENT, IDSPR INTEGER, "
     "SPR_VALUE TEXT COLLATE NOCASE)"},
    {"DOCSH",
     "CREATE TABLE DOCSH (KOD INTEGER PRIMARY KEY AUTOINCREMENT, IS_DOC INTEGER, NAME_SH TEXT COLLATE NOCASE, "
     "NAME_CONTROL TEXT COLLATE NOCASE, VISIBL TEXT COLLATE NOCASE, WHITH TEXT COLLATE NOCASE, "
     "INDEX_CONTROL TEXT COLLATE NOCASE)"},
    {"NAP_USER",
     "CREATE TABLE NAP_USER (KOD INTEGER PRIMARY KEY AUTOINCREMENT, KOD_DOC TEXT COLLATE NOCASE, IS_DOC INTEGER, "
     "DATE_START DATETEXT, DAY_COUNT INTEGER, COMMENT TEXT COLLATE NOCASE)"},
    {"PAPK_USE",
     "CREATE TABLE PAPK_USE (KOD INTEGER PRIMARY KEY AUTOINCREMENT, KOD_USER INTEGER, IS_DOC INTEGER, "
     "ID_PAPKA INTEGER, USER_NAME TEXT COLLATE NOCASE, PAPKA TEXT COLLATE NOCASE)"},
    {"JurnalEdit",
     "CREATE TABLE JurnalEdit (KOD INTEGER PRIMARY KEY AUTOINCREMENT, TYPE_DO TEXT COLLATE NOCASE, "
     "VALUE_SPR TEXT COLLATE NOCASE, DATE_ADD DATETIMETEXT, USER_ADD TEXT COLLATE NOCASE)"},
    {"AutoNumber",
     "CREATE TABLE AutoNumber (KOD INTEGER PRIMARY KEY AUTOINCREMENT, check_d INTEGER NOT NULL DEFAULT 0, "
     "value_d TEXT COLLATE NOCASE, count_d INTEGER, check_v INTEGER NOT NULL DEFAULT 0, value_v TEXT COLLATE NOCASE, "
     "count_v INTEGER, check_i INTEGER NOT NULL DEFAULT 0, value_i TEXT COLLATE NOCASE, count_i INTEGER)"},
};

// Columns of a table, names separated by blanks, all with one declaration. A "change" row gives an existing
// column a new declaration; an "add or change" row decides by the column names of the table read beforehand.
enum class Op { Add, Change, AddOrChange };

struct ColumnsRow {
    const char* table;
    // Each name becomes a statement of its own, so "TIME_SOG TIME_FACT" means two ALTER TABLE
    // statements, run from left to right.
    const char* columns;
    const char* declaration;
    // Rows that give three values are plain additions; only a row that changes a column has to
    // name its operation.
    Op op = Op::Add;
};

// Added only when a probe finds them missing, in this order.
const ColumnsRow kProbedColumns[] = {
    {"DOCSH", "MEM_FILTER", BLOB},
    {"SpisokSOG", "TIME_SOG TIME_FACT", DT},
    {"DOPTAB1", "TIME_SOG TIME_FACT", DT},
    {"DOC_V", "SODDOC1 svodka_edit1 primechanie1 komm_ispol1 NAMEDOC1", T},
    {"LTR", "Opis1 Dop81 ORG_p1 ORG_o1 CON_p1 CON_o1 komm_ispol1 ORG_p_fact1 ORG_o_fact1 ORG_p_ur1 ORG_o_ur1 "
            "ORG_p_pocht1 ORG_o_pocht1", T},
    {"REG", "VERSIONS", T},
};

// The ordered additions 1 to 159, run without probes: the first failure ends them.
const ColumnsRow kAdditionsTo159[] = {
    {"USERS", "DOC_VIEW_ISP VIES_ISP DOC_ISP LTR_ISP ISPPAGE", T},                                 // 1-5
    {"SpisokSOG", "TIP", I},                                                                       // 6
    {"DOPTAB1", "TIP", I},                                                                         // 7
    {"USERS", "checkNAPPAGE checkFINDFILE checkSOGPAGE checkLtrLinks checkDocLinks VIEW_LINK DOC_VIEW_LINK", T},  // 8-14
    {"DOC_F", "OPIS", T},                                                                          // 15
    {"DOC_F", "DATE_ADD", D},                                                                      // 16
    {"FILES", "DATE_ADD", D},                                                                      // 17
    {"DOC_V", "NAMEDOC", T, Op::Change},                                                           // 18
    {"DOC_F", "IS_CAT", B},                                                                        // 19
    {"FILES", "IS_CAT", B},                                                                        // 20
    {"LINK_DOC", "ISNOTDEL", I},                                                                   // 21
    {"DOC_V", "IDEXCEL", T},                                                                       // 22
    {"LTR", "IDEXCEL", T},                                                                         // 23
    {"ORGS", "DOLJDIR FIODIR KPP OGRN", T},                                                        // 24-27
    {"USER_PARAMS", "POS", I},                                                                     // 28
    {"Vid_ltr", "PAPKA", T},                                                                       // 29
    {"LTR", "ORG_p_INDEX_FACT ORG_p_INDEX_UR ORG_p_INDEX_LTR ORG_o_INDEX_FACT ORG_o_INDEX_UR ORG_o_INDEX_LTR", T},  // 30-35
    {"ORGS", "INDEX_FACT INDEX_UR INDEX_LTR", T},                                                  // 36-38
    {"NAP_USER", "CHECK_CLOSE", B},                                                                // 39
    {"LTR", "ORG_p_fact ORG_o_fact ORG_p_ur ORG_o_ur ORG_p_pocht ORG_o_pocht ORG_p_inn ORG_o_inn", T},  // 40-47
    {"SpisokAG", "ORG_AG_ID", I},                                                                  // 48
    {"AGENT", "AG_ORG_ID", I},                                                                     // 49
    {"ORGS", "INN ADRESS_FACT ADRESS_UR ADRESS_POCHT", T},                                         // 50-53
    {"USERS", "checkGroupDoc checkGroupLtr", T},                                                   // 54-55
    {"JurnalEdit", "KOD_OBJECT TYPE_OBJECT", T},                                                   // 56-57
    {"DOC_F", "IS_LINK", B},                                                                       // 58
    {"FILES", "IS_LINK", B},                                                                       // 59
    {"PAPKI", "COUNTS IMAGEINDEX", I},                                                             // 60-61
    {"PAPKIDOC", "COUNTS IMAGEINDEX", I},                                                          // 62-63
    {"USERS", "EDIT_SET_NUM", T},                                                                  // 64
    {"NAP_USER", "NOTSEND SEND_TODATE SEND_TODATES", B},                                           // 65-67
    {"USERS", "STATUSDOC TYPEACTION SPRFIZ ORG DOLJN VIDCON TYPEDOC POD", T},                      // 68-75
    {"DOC_V", "ID_STATUS", I},                                                                     // 76
    {"LTR", "ID_STATUS", I},                                                                       // 77
    {"USERS", "MAIL_SERVER MAIL_LOGIN MAIL_PASSWORD", T},                                          // 78-80
    {"USERS", "MAIL_PORT", I},                                                                     // 81
    {"USERS", "MAIL_SSL", B},                                                                      // 82
    {"NAP_USER", "SEND_DATE", D},                                                                  // 83
    {"NAP_USER", "SEND_CHECK", B},                                                                 // 84
    {"NAP_USER", "DATE_NAP", D},                                                                   // 85
    {"NAP_USER", "TYPE_NAP", I},                                                                   // 86
    {"AGENT", "MAIN_MAIL USER_NAME", T},                                                           // 87-88
    {"AGENT", "USER_ID", I},                                                                       // 89
    {"DOC_V", "INI_ID ISP_ID", I},                                                                 // 90-91
    {"SpisokSOG", "AGENT_ID", I},                                                                  // 92
    {"SpisokAG", "AGENT_ID", I},                                                                   // 93
    {"DOPTAB1", "AGENT_ID", I},                                                                    // 94
    {"USERS", "VIES_SOG VIEW_SENDER viewLtrParam VIEW_OTHER VIEW_FILES VIEW_NAP EDIT_SENDER EDIT_OTHER EDIT_NAP "
              "DOC_VIEW_SOG viewDocParam DOC_VIEW_OTHER DOC_VIEW_FILES DOC_VIEW_NAP DOC_EDIT_OTHER DOC_EDIT_NAP", T},  // 95-110
    {"LTR", "CHECK_REG CHECK_REG_NOEDIT", B},                                                      // 111-112
    {"LTR", "REG_DATE", D},                                                                        // 113
    {"LTR", "REG_COMMENT", T},                                                                     // 114
    {"DOC_V", "CHECK_REG CHECK_REG_NOEDIT", B},                                                    // 115-116
    {"DOC_V", "REG_DATE", D},                                                                      // 117
    {"DOC_V", "REG_COMMENT", T},                                                                   // 118
    {"USERS", "IS_REG_DOC IS_REG_LTR", T},                                                         // 119-120
    {"Vid_ltr", "TYPEDOC", I},                                                                     // 121
    {"Vid_ltr", "prefDo prefPo", T},                                                               // 122-123
    {"Vid_ltr", "lastNumber AUTONUM", I},                                                          // 124-125
    {"USERS", "IS_LTR_PARAM IS_DOC_PARAM IS_MAIN_PARAM IS_MAIN_SH", T},                            // 126-129
    {"AutoNumber", "Check_povtor_d Check_povtor_v Check_povtor_i", B},                             // 130-132
    {"LTR", "POL_NOMER", T},                                                                       // 133
    {"LTR", "POL_DATE", D},                                                                        // 134
    {"DOC_V", "CHECK_FOR_PRINT", B},                                                               // 135
    {"LTR", "CHECK_FOR_PRINT", B},                                                                 // 136
    {"LTR", "SUMM_DOC", N},                                                                        // 137
    {"DOC_V", "DATE_MOVE", D},                                                                     // 138
    {"USERS", "IS_LTRSH IS_DOCSH", T},                                                             // 139-140
    {"LTR", "Kontrol READ_CHEK_GROUP ACCESS_IS_GROUP", T},                                         // 141-143
    {"DOC_V", "READ_CHEK_GROUP ACCESS_IS_GROUP", T},                                               // 144-145
    {"PAPKI", "DOP3", I, Op::Change},                                                              // 146
    {"USERS", "GRUP_USERS", T},                                                                    // 147
    {"LTR", "USER_ADD", T},                                                                        // 148
    {"LTR", "USER_ADD_DATE", DT},                                                                  // 149
    {"LTR", "READ_CHEK", T},                                                                       // 150
    {"DOC_V", "READ_CHEK", T},                                                                     // 151
    {"USERS", "IS_LTR_FILES IS_DOC_FILES", T},                                                     // 152-153
    {"LTR", "USER_EDIT", T},                                                                       // 154
    {"LTR", "USER_EDIT_DATE", DT},                                                                 // 155
    {"DOC_V", "USER_ADD", T},                                                                      // 156
    {"DOC_V", "USER_ADD_DATE", DT},                                                                // 157
    {"DOC_V", "USER_EDIT", T},                                                                     // 158
    {"DOC_V", "USER_EDIT_DATE", DT},                                                               // 159
};

// Additions 160 and 161: changed when DOC_V has a column of exactly that name, added otherwise.
const ColumnsRow kAdditions160To161[] = {
    {"DOC_V", "svodka_edit primechanie", T, Op::AddOrChange},                                      // 160-161
};

// The ordered additions 162 to 191.
const ColumnsRow kAdditionsFrom162[] = {
    {"LTR", "ORG_p ORG_o CON_p CON_o", T},                                                         // 162-165
    {"LTR", "Dop8", T, Op::Change},                                                                // 166
    {"DOPTAB1", "DOP15", T},                                                                       // 167
    {"USERS", "IS_FOLDER_DOC IS_REPORT IS_SPR IS_FOLDER IS_LTR IS_LTR_SOG IS_DOC IS_DOC_SOG IS_DOC_DEL IS_LTR_DEL", T},  // 168-177
    {"LTR", "komm_ispol otmetka_ispol", T},                                                        // 178-179
    {"DOC_V", "komm_ispol otmetka_ispol", T},                                                      // 180-181
    {"USERS", "IS_ACCESS IS_PRINT", T},                                                            // 182-183
    {"LTR", "NUM_OTP", T},                                                                         // 184
    {"LTR", "DATE_OTP", D},                                                                        // 185
    {"DOC_V", "NOMER_DOC", T},                                                                     // 186
    {"LTR", "NOMER_DOC", T},                                                                       // 187
    {"DOC_V", "istok_public", T},                                                                  // 188
    {"DOC_V", "date_public", D},                                                                   // 189
    {"DOC_V", "ispoln_false", T},                                                                  // 190
    {"DOC_V", "DOP5", I},                                                                          // 191
};

// Companion columns (first 255 characters of their long column), in the order of the refill.
struct CompanionRow {
    const char* table;
    // Both names belong to the same table; the refill copies within one row and never across
    // tables.
    const char* companion;
    const char* column;
};

// Drives the refill as well as the lookups LongTextColumns and LongColumnOf. A new pair also needs
// its companion among the column rows above: FillShortColumns counts a missing column as a
// failure, and the version would then not be stamped. The same companion name may occur under both
// tables, as komm_ispol1 does, so a pair is identified by table and companion together.
const CompanionRow kCompanions[] = {
    {"DOC_V", "SODDOC1", "SODDOC"},
    {"DOC_V", "svodka_edit1", "svodka_edit"},
    {"DOC_V", "primechanie1", "primechanie"},
    {"DOC_V", "komm_ispol1", "komm_ispol"},
    {"DOC_V", "NAMEDOC1", "NAMEDOC"},
    {"LTR", "Opis1", "Opis"},
    {"LTR", "Dop81", "Dop8"},
    {"LTR", "ORG_p1", "ORG_p"},
    {"LTR", "ORG_o1", "ORG_o"},
    {"LTR", "CON_p1", "CON_p"},
    {"LTR", "CON_o1", "CON_o"},
    {"LTR", "komm_ispol1", "komm_ispol"},
    {"LTR", "ORG_p_fact1", "ORG_p_fact"},
    {"LTR", "ORG_o_fact1", "ORG_o_fact"},
    {"LTR", "ORG_p_ur1", "ORG_p_ur"},
    {"LTR", "ORG_o_ur1", "ORG_o_ur"},
    {"LTR", "ORG_p_pocht1", "ORG_p_pocht"},
    {"LTR", "ORG_o_pocht1", "ORG_o_pocht"},
};

// The literals hold Cyrillic names such as Код, so they are read as UTF-8 and not as Latin-1.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Empty parts are skipped, so a double blank or a blank left at the seam of two joined literals
// does not yield a column without a name.
QStringList names(const char* list)
{
    return u(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The names are quoted, while the declaration goes in as it stands because it consists of several
// SQL words. All three are filled in by one arg() call, so a percent sign in a name is not taken
// for a placeholder.
QString addColumnStatement(const QString& table, const QString& column, const QString& declaration)
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(sqlName(table), sqlName(column), declaration);
}

// Runs the rows in order, each added column only when it is missing (a database of an earlier version may have
// some of them already); the first failing statement throws. docVColumns: DOC_V's column names, for "add or
// change" rows.
void runColumnRows(SqliteDb& db, const ColumnsRow* rows, size_t count, const QStringList& docVColumns = {})
{
    for (size_t r = 0; r < count; ++r) {
        const ColumnsRow& row = rows[r];
        const QString table = u(row.table);
        const QString declaration = u(row.declaration);
        for (const QString& column : names(row.columns)) {
            // For "add or change" the spelling must match exactly. With svodka_edit in DOC_V the
            // column is changed. With SVODKA_EDIT the row counts as an addition, and
            // AddColumnIfMissing, which ignores case, then finds the column and leaves it alone.
            const bool change = row.op == Op::Change
                                || (row.op == Op::AddOrChange && docVColumns.contains(column, Qt::CaseSensitive));
            // Both branches do nothing on a second run: ChangeColumnType returns when the
            // declaration already matches, and AddColumnIfMissing when the column is there.
            if (change)
                ChangeColumnType(db, table, column, declaration);
            else
                AddColumnIfMissing(db, addColumnStatement(table, column, declaration), table, column);
        }
    }
}

// Takes the row count from the array itself, so a row added to one of the tables above needs no
// count to be kept in step.
template <size_t n>
void runColumnRows(SqliteDb& db, const ColumnsRow (&rows)[n], const QStringList& docVColumns = {})
{
    runColumnRows(db, rows, n, docVColumns);
}

// A guarded block: the first failure ends it; the user is not told, the log is.
template <class F>
void swallowingErrors(const char* step, F&& block)
{
    // Only AppError is held back; an exception of another type still reaches the caller.
    // Statements that ran before the failure are not undone here, that is up to the transaction
    // around the block.
    try {
        block();
    } catch (const AppError& e) {
        logCaught(step, e);
    }
}

// A guarded step of the upgrade: the first failure ends it and is logged; false then, and the version is not
// stamped, so that the next opening runs the step again.
template <class F>
bool guardedStep(const char* step, F&& block)
{
    // Nothing is rolled back here either. A step whose statements belong together opens its own
    // SqlTransaction inside the block, as moveLegacyLinks does.
    try {
        block();
        return true;
    } catch (const AppError& e) {
        // The step name is the only hint in the log to where the upgrade stopped, so it should
        // tell one step from another.
        qCWarning(lcTessarin, "Schema upgrade: %s failed: %s", step, qUtf8Printable(describeError(e)));
        return false;
    }
}

// Step 1: whether REG already carries this version.
bool stampedWith(SqliteDb& db, const QString& programVersion)
{
    // An error while reading, for instance because REG does not exist, counts as "not stamped" and
    // leads to the upgrade instead of stopping the opening.
    try {
        // All columns are selected and VERSIONS is looked up in the result, because a database
        // from before the upgrade may lack that column. Naming it in the query would make its
        // absence an error instead of a plain answer.
        const SqlRows reg = db.select(QStringLiteral("SELECT * FROM [REG]"));
        const int column = reg.indexOf(QStringLiteral("VERSIONS"));
        if (column < 0 || reg.isEmpty())
            return false;
        const QVariant stamp = reg.value(0, column);
        // The null check is needed because a null stamp turns into an empty string, which would
        // equal an empty programVersion.
        return !stamp.isNull() && stamp.toString() == programVersion;
    } catch (const AppError&) {
        return false;
    }
}

// A stored "Согласовано" becomes "1" and "Не согласовано" becomes "2", in both tables. Other
// values stay as they are, and a second run finds no words left to convert.
void convertApprovalWords(SqliteDb& db)
{
    const QString agreed = QStringLiteral("Согласовано");
    const QString refused = QStringLiteral("Не согласовано");
    db.exec(QStringLiteral("UPDATE [DOPTAB1] SET [dop4] = ? WHERE [dop4] = ?"), {QStringLiteral("1"), agreed});
    db.exec(QStringLiteral("UPDATE [DOPTAB1] SET [dop4] = ? WHERE [dop4] = ?"), {QStringLiteral("2"), refused});
    db.exec(QStringLiteral("UPDATE [SpisokSOG] SET [SOG_CHEK] = ? WHERE [SOG_CHEK] = ?"), {QStringLiteral("1"), agreed});
    db.exec(QStringLiteral("UPDATE [SpisokSOG] SET [SOG_CHEK] = ? WHERE [SOG_CHEK] = ?"), {QStringLiteral("2"), refused});
}

// The order is binding: tables, probed columns, then the numbered additions. ADD COLUMN puts a
// column at the end of its table, so the order of the rows decides the order of the columns, which
// is part of the layout described in schema_layout.h. A row moved to another place changes the
// layout of newly upgraded databases.
void upgradeTablesAndColumns(SqliteDb& db)
{
    for (const CreatedTable& t : kCreatedTables)
        if (!TableExists(db, u(t.name)))
            db.exec(u(t.ddl));

    // This loop does not look at the operation of a row: whatever stands in kProbedColumns is
    // added, never changed.
    for (const ColumnsRow& row : kProbedColumns) {
        const QString table = u(row.table);
        for (const QString& column : names(row.columns))
            AddColumnIfMissing(db, addColumnStatement(table, column, u(row.declaration)), table, column);
    }

    runColumnRows(db, kAdditionsTo159);
    // Read once, before the two rows that depend on it, so adding the first column cannot
    // influence the decision about the second.
    const QStringList docVColumns = db.columnNames(QStringLiteral("DOC_V"));
    runColumnRows(db, kAdditions160To161, docVColumns);
    runColumnRows(db, kAdditionsFrom162);
}

// The layout's index list: first the thirteen of the older versions, then ours.
constexpr qsizetype kOlderIndexes = 13;

// The indexes of the list from `first` on that the database lacks; a failure to make one leaves it for the next
// time (logged). False when one failed.
bool createIndexes(SqliteDb& db, qsizetype first = 0)
{
    // Cleared by a failed CREATE INDEX, but not by a failed listing, which by itself leaves no
    // index missing.
    bool complete = true;
    QStringList present;
    // If the listing fails, the list of present indexes stays empty and each index is tried; IF
    // NOT EXISTS then makes the statement harmless for those already there.
    swallowingErrors("Schema upgrade: listing the indexes", [&] {
        for (const QVariantList& row : db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")).rows)
            present << row.at(0).toString();
    });
    // With first = 0 the whole list is handled. With first = 13 the entries 0 to 12 are skipped
    // and work starts at the fourteenth. New indexes therefore belong at the end of
    // ExpectedIndexes, or kOlderIndexes would cut the list at the wrong place.
    for (const LayoutIndex& index : ExpectedIndexes().mid(first)) {
        if (present.contains(index.name, Qt::CaseInsensitive))
            continue;
        QStringList columns;
        for (const QString& c : index.columns)
            columns << sqlName(c);
        const QByteArray step = "index " + index.name.toUtf8();
        // The &= evaluates its right side even when complete is already false, so one failed index
        // does not keep the following ones from being made. A short-circuit && would.
        complete &= guardedStep(step.constData(), [&] {
            db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                        .arg(sqlName(index.name), sqlName(index.table), columns.join(QStringLiteral(", "))));
        });
    }
    return complete;
}

// COUNTS and IMAGEINDEX come from additions 60 to 63 as plain INTEGER without a default, so rows
// older than the columns hold null. This must run after those additions. It has no guard of its
// own: if the columns are missing, the error leaves upgradeLayout.
void resetFolderCounters(SqliteDb& db)
{
    for (const char* table : {"PAPKIDOC", "PAPKI"}) {
        db.exec(QStringLiteral("UPDATE %1 SET [COUNTS] = 0 WHERE [COUNTS] IS NULL").arg(sqlName(u(table))));
        db.exec(QStringLiteral("UPDATE %1 SET [IMAGEINDEX] = 0 WHERE [IMAGEINDEX] IS NULL").arg(sqlName(u(table))));
    }
}

// Links to correspondence written by older versions into LINK_DOC move to LINK_LTR; the copy and the delete
// happen together or not at all.
void moveLegacyLinks(SqliteDb& db)
{
    // Inside upgradeLayout this is a transaction within a transaction. If the delete fails, the
    // copy is undone with it, while the steps that ran before are kept.
    SqlTransaction tx(db);
    // KOD is not copied, so LINK_LTR hands out new keys; ORDER BY keeps the links in their old
    // sequence. The condition reads ISNOTDEL, which an older LINK_DOC gets only from addition 21,
    // so this step depends on the columns being in place.
    db.exec(QStringLiteral(
        "INSERT INTO [LINK_LTR] ([KOD_DOC], [PARENTDOC_KOD], [OBJECT_TYPE], [ISNOTDEL]) "
        "SELECT [KOD_DOC], [PARENTDOC_KOD], [OBJECT_TYPE], [ISNOTDEL] FROM [LINK_DOC] "
        "WHERE [OBJECT_TYPE] = 1 AND [ISNOTDEL] IS NULL ORDER BY [KOD]"));
    // The condition must stay the same as that of the copy. A wider one would delete links that
    // were not copied, a narrower one would leave links to be copied again on the next run. Once
    // they are gone, a repeated run moves nothing.
    db.exec(QStringLiteral("DELETE FROM [LINK_DOC] WHERE [OBJECT_TYPE] = 1 AND [ISNOTDEL] IS NULL"));
    tx.commit();
}

// A user row of an access list has DOPT6 null; rows written with an empty DOPT6 are set to null once (a probe
// first, so a mended database takes no write lock).
void nullEmptyAccessType(SqliteDb& db, const QString& table)
{
    const QString name = sqlName(table);
    // The scalar is valid only when a row was found. After the update the probe finds none, so
    // later openings stop at this read.
    if (db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE [DOPT6] = '' LIMIT 1").arg(name)).isValid())
        db.exec(QStringLiteral("UPDATE %1 SET [DOPT6] = NULL WHERE [DOPT6] = ''").arg(name));
}

void writeStamp(SqliteDb& db, const QString& programVersion)
{
    const qint64 rows = db.scalar(QStringLiteral("SELECT count(*) FROM [REG]")).toLongLong();
    // An UPDATE on an empty REG would touch no row and report no error; the stamp would be lost
    // and the upgrade would run at every opening. Otherwise only the row with the lowest rowid is
    // written, in keeping with stampedWith, which looks at the first row alone.
    if (rows == 0)
        db.exec(QStringLiteral("INSERT INTO [REG] ([VERSIONS]) VALUES (?)"), {programVersion});
    else
        db.exec(QStringLiteral("UPDATE [REG] SET [VERSIONS] = ? WHERE rowid = (SELECT min(rowid) FROM [REG])"),
                {programVersion});
}

// The layout's changes, every step but the refill and the stamp, in one immediate transaction: another workstation
// waits for it, and a failure of the folder counters leaves the file as it was. False when another workstation
// stamped the database meanwhile; `complete` is cleared when a guarded step failed.
bool upgradeLayout(SqliteDb& db, const QString& programVersion, bool& complete)
{
    // Opened before the stamp is read again, so that the check and the changes fall under the same
    // lock. Leaving the function without the commit at the end discards what was done.
    SqlTransaction upgrade(db);
    // The check in UpgradeSchema ran before the lock was held. Two workstations may both have
    // found the old version; the second one waits, sees the new stamp here and leaves without
    // repeating the work.
    if (stampedWith(db, programVersion))
        return false;
    // Every step runs; the version is stamped only when all of them completed, so that a step that failed
    // (logged) runs again at the next opening. Each step may run again without harm.
    complete &= guardedStep("approval states", [&] { convertApprovalWords(db); });

    // A savepoint keeps the statements that ran before a failure.
    {
        SqlTransaction tx(db);
        complete &= guardedStep("tables and columns", [&] { upgradeTablesAndColumns(db); });
        // Runs whether or not the step above succeeded, and that is what keeps the columns added
        // before a failure. It has its own guard, so a failing commit is logged and clears
        // `complete` instead of ending the upgrade.
        complete &= guardedStep("tables and columns", [&] { tx.commit(); });
    }

    complete &= guardedStep("attachment descriptions", [&] {
        // Depends on OPIS from addition 15. Only null descriptions are filled, so a description
        // already entered stays, even an empty one.
        db.exec(QStringLiteral("UPDATE [DOC_F] SET [OPIS] = [NAMES] WHERE [OPIS] IS NULL"));
    });
    // Comes after the column additions, because an index over a column that does not exist yet
    // would fail.
    complete &= createIndexes(db);
    resetFolderCounters(db);
    complete &= guardedStep("links to correspondence", [&] { moveLegacyLinks(db); });
    // Reached even when guarded steps failed: the steps that succeeded are kept, and the cleared
    // `complete` makes UpgradeSchema withhold the stamp.
    upgrade.commit();
    return true;
}

}  // namespace

// The absence of either column marks a database whose passwords have not been converted, so the
// two columns double as the "already done" sign. Nothing else may add both of them beforehand, or
// the passwords would be left as they are.
void EnsureUserKeyColumns(SqliteDb& db)
{
    const QStringList columns = db.columnNames(QStringLiteral("USERS"));
    if (columns.contains(QStringLiteral("MAIL_PUBKEY"), Qt::CaseInsensitive)
        && columns.contains(QStringLiteral("MAIL_SECKEY"), Qt::CaseInsensitive))
        return;
    // Once per database, with the columns: plain login passwords of an earlier version become hashes, so that
    // afterwards the login accepts hashes only.
    SqlTransaction tx(db);
    // Hashes and columns are committed together. If the columns could be stored without the
    // hashes, the next call would return early and the plain passwords would remain. Users without
    // a password are left out and keep their null.
    const SqlRows plain = db.select(QStringLiteral("SELECT [Код], [PAROL_US] FROM [USERS] WHERE [PAROL_US] IS NOT NULL"));
    for (int r = 0; r < plain.size(); ++r) {
        const QString stored = plain.value(r, 1).toString();
        // Keeps a value that is already a hash from being hashed a second time, after which the
        // user's password would no longer match it.
        if (!IsPasswordHash(stored))
            db.exec(QStringLiteral("UPDATE [USERS] SET [PAROL_US] = ? WHERE [Код] = ?"),
                    {HashPassword(stored), plain.value(r, 0)});
    }
    // Each column is still probed by itself, since the function also gets this far when just one
    // of the two is missing.
    AddColumnIfMissing(db, addColumnStatement(QStringLiteral("USERS"), QStringLiteral("MAIL_PUBKEY"), u(T)),
                       QStringLiteral("USERS"), QStringLiteral("MAIL_PUBKEY"));
    AddColumnIfMissing(db, addColumnStatement(QStringLiteral("USERS"), QStringLiteral("MAIL_SECKEY"), u(T)),
                       QStringLiteral("USERS"), QStringLiteral("MAIL_SECKEY"));
    tx.commit();
}

// Stamps are compared for equality, not for order, so a database stamped by a later program
// version also counts as needing the upgrade.
bool SchemaUpgradeNeeded(SqliteDb& db, const QString& programVersion)
{
    return !stampedWith(db, programVersion);
}

void UpgradeSchema(SqliteDb& db, const QString& programVersion, const UpgradeProgress& progress)
{
    // The caller may pass an empty function; calling that directly would throw
    // std::bad_function_call.
    const auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    if (!stampedWith(db, programVersion)) {
        report(0);
        // Lives to the end of this block, so it spans both the long lock of the layout step and
        // the refill.
        WorkNoticeWriter notice(db.path(), QStringLiteral("обновляет базу данных: 0%"));
        bool complete = true;
        // False means that another workstation completed the upgrade while this one waited. That
        // workstation also filled the companions and wrote the stamp, so both are skipped here.
        const bool layoutDone = upgradeLayout(db, programVersion, complete);
        if (layoutDone) {
            report(5);
            notice.set(QStringLiteral("обновляет базу данных: 5%"));
            // Rows of a few thousand a transaction, so the other workstations read and write in between.
            complete &= FillShortColumns(db, [&](qint64 done, qint64 total) {
                // The layout takes the first 5 percent and the refill the next 94. With 5000 of
                // 20000 rows done, 5000 * 94 / 20000 gives 23, so 28 is shown; with all rows done
                // it is 99, and 100 follows after the stamp. A total of 0 also gives 99 and avoids
                // the division by zero.
                const int percent = 5 + int(total > 0 ? done * 94 / total : 94);
                report(percent);
                notice.set(QStringLiteral("обновляет базу данных: %1%").arg(percent));
            });
            // The stamp comes last. If the program ends during the refill, or a step failed, the
            // old stamp stays and the next opening starts over; ranges already filled then cost
            // reading but no writing.
            if (complete) {
                SqlTransaction stamp(db);
                writeStamp(db, programVersion);
                stamp.commit();
            }
        }
        // Reported in each case in which the steps above return normally, also when a step failed
        // or another workstation did the work.
        report(100);
    }
    // Our indexes reach a database stamped before they were added to the list; not fatal.
    createIndexes(db, kOlderIndexes);
    EnsureListIndexes(db);
    // Stands outside the version check, because these columns are not tied to the stamp; the
    // function decides by the columns themselves whether there is work. An error here goes to the
    // caller, unlike the guarded loop below.
    EnsureUserKeyColumns(db);
    // Each table has its own guard, so a failure in the first does not keep the second from being
    // mended.
    for (const char* table : {"DOPTAB2_TYPEDOC", "DOPTAB2"})
        swallowingErrors("Schema upgrade: empty access types", [&] { nullEmptyAccessType(db, u(table)); });
}

void AddColumnIfMissing(SqliteDb& db, const QString& statement, const QString& table, const QString& column)
{
    // Case is ignored because SQLite treats column names that way: adding "opis" beside "OPIS"
    // would fail as a duplicate. The statement is not compared with table and column, so the
    // caller has to make sure that they agree.
    if (!db.columnNames(table).contains(column, Qt::CaseInsensitive))
        db.exec(statement);
}

// Returns false when a pair lacks a column or a table could not be finished; the other pairs and
// tables are still handled. `rows` should be at least 1: with 0 the first range comes back empty
// and nothing is filled, and a negative LIMIT means no limit in SQLite, which would put a whole
// table into one transaction.
bool FillShortColumns(SqliteDb& db, const std::function<void(qint64 done, qint64 total)>& progress, int rows)
{
    // Per table, every pair at once, in key ranges of `rows` rows, each range one short transaction: the same
    // values as one statement per pair over the whole table, with the write lock held for a moment at a time and
    // the memory of one range. A range whose companions already hold their values writes nothing.
    bool complete = true;
    QStringList tables;
    for (const CompanionRow& pair : kCompanions)
        if (!tables.contains(u(pair.table)))
            tables << u(pair.table);
    QList<QStringList> settings(tables.size());  // per table: "companion = CASE ..." of the pairs it has
    QList<QStringList> differs(tables.size());   // per table: the conditions that find a row to write
    qint64 total = 0;
    for (int t = 0; t < tables.size(); ++t) {
        const QString& table = tables.at(t);
        QStringList columns;
        // If this fails, the column list stays empty; each pair of the table is then logged as
        // missing and skipped below, and the table gets no update.
        complete &= guardedStep("companion columns", [&] {
            columns = db.columnNames(table);
            total += db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(sqlName(table))).toLongLong();
        });
        for (const CompanionRow& pair : kCompanions) {
            if (u(pair.table) != table)
                continue;
            const QString companion = sqlName(u(pair.companion));
            const QString column = sqlName(u(pair.column));
            if (!columns.contains(u(pair.companion), Qt::CaseInsensitive)
                || !columns.contains(u(pair.column), Qt::CaseInsensitive)) {
                qCWarning(lcTessarin, "Schema upgrade: companion %s.%s failed: no such column", qUtf8Printable(table),
                          pair.companion);
                complete = false;
                continue;
            }
            // An empty or null long column leaves the companion as it is, because NULL <> '' is
            // not true and ELSE applies. A SODDOC of 300 characters puts its first 255 into
            // SODDOC1, and one of 40 goes over whole. For text substr counts characters, not
            // bytes, so Cyrillic text is not cut within a letter.
            settings[t] << QStringLiteral("%1 = CASE WHEN %2 <> '' THEN substr(%2, 1, 255) ELSE %1 END").arg(companion, column);
            // IS NOT, unlike <>, also finds a companion that is still null. BINARY overrides the
            // column's NOCASE: otherwise "ACT" and "Act" would count as equal, and a change of
            // case in the long column would not reach the companion.
            differs[t] << QStringLiteral("(%2 <> '' AND %1 IS NOT substr(%2, 1, 255) COLLATE BINARY)").arg(companion, column);
        }
    }
    qint64 done = 0;
    for (int t = 0; t < tables.size(); ++t) {
        // Without a usable pair the UPDATE would have an empty SET list and be a syntax error.
        if (settings.at(t).isEmpty())
            continue;
        const QString table = sqlName(tables.at(t));
        const QByteArray step = "companions of " + tables.at(t).toUtf8();
        complete &= guardedStep(step.constData(), [&] {
            // Starts at the lowest possible number rather than at 0, so negative rowids are
            // covered as well.
            QVariant from = std::numeric_limits<qint64>::min();
            // Bounded: each range moves past at least one row.
            for (qint64 range = 0; range < std::numeric_limits<qint32>::max(); ++range) {
                // The upper bound comes from the rows that exist, not from adding `rows` to the
                // key, so gaps cost nothing. With rows = 2 and the rowids 1, 2 and 900 the ranges
                // end at 2 and 900, and the third query finds nothing.
                const SqlRows next = db.select(
                    QStringLiteral("SELECT count(*), max(r) FROM (SELECT rowid AS r FROM %1 WHERE rowid > ? "
                                   "ORDER BY rowid LIMIT ?)")
                        .arg(table),
                    {from, rows});
                // max() over no rows is null: the table is finished.
                if (next.value(0, 1).isNull())
                    break;
                SqlTransaction tx(db);
                // Writes all pairs of a row as soon as one of them differs; for the others this
                // repeats the value they have. The bounds are keys, so a row that another
                // workstation inserted between the query and this update is included if its rowid
                // lies in the range.
                db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid > ? AND rowid <= ? AND (%3)")
                            .arg(table, settings.at(t).join(QStringLiteral(", ")),
                                 differs.at(t).join(QStringLiteral(" OR "))),
                        {from, next.value(0, 1)});
                tx.commit();
                // Moves on only after the commit. A failure ends the work on this table, but the
                // ranges before it stay filled, and the next table still has its turn.
                from = next.value(0, 1);
                done += next.value(0, 0).toLongLong();
                // Called after the commit, so a slow callback does not prolong the write lock.
                // `total` was counted beforehand; rows added since then could push `done` above
                // it, hence the qMin.
                if (progress)
                    progress(qMin(done, total), total);
            }
        });
    }
    return complete;
}

// A table without companions gives an empty list. The result keeps the order of kCompanions, and
// the names have the spelling used there, whatever the case of the argument.
QStringList LongTextColumns(const QString& table)
{
    QStringList columns;
    for (const CompanionRow& pair : kCompanions)
        if (table.compare(u(pair.table), Qt::CaseInsensitive) == 0)
            columns << u(pair.column);
    return columns;
}

// The way back from a companion to its long column: "ltr" with "DOP81" gives "Dop8". A name that
// is not a companion in that table gives a null string, which callers can use as the test.
QString LongColumnOf(const QString& table, const QString& companion)
{
    for (const CompanionRow& pair : kCompanions)
        if (table.compare(u(pair.table), Qt::CaseInsensitive) == 0
            && companion.compare(u(pair.companion), Qt::CaseInsensitive) == 0)
            return u(pair.column);
    return QString();
}

// Handles one pair with a single statement over the whole table, so the write lock is held until
// it is finished. Unlike FillShortColumns it also rewrites rows whose companion is already right.
// Rows with an empty or null long column keep their companion. Neither name is checked against
// kCompanions; an unknown column shows up as a logged failure and false.
bool CopyToShortColumn(SqliteDb& db, const QString& companion, const QString& column, const QString& table)
{
    const QByteArray step = "companion " + (table + QLatin1Char('.') + companion).toUtf8();
    return guardedStep(step.constData(), [&] {
        db.exec(QStringLiteral("UPDATE %1 SET %2 = substr(%3, 1, 255) WHERE %3 <> ''")
                    .arg(sqlName(table), sqlName(companion), sqlName(column)));
    });
}

// SQLite cannot alter the type of an existing column, so the table is built anew under another
// name, filled, and put in place of the old one. Carried over are the column definitions, the
// rows, the indexes that have their own SQL and the AUTOINCREMENT counter. An unknown table or
// column throws, which ends a guarded step of the upgrade.
void ChangeColumnType(SqliteDb& db, const QString& table, const QString& column, const QString& declaration)
{
    // The spelling stored in the database is needed below, because the comparisons with tbl_name
    // and with the name in sqlite_sequence are case-sensitive.
    QString tableName;
    for (const QString& t : db.tableNames())
        if (compareNoCase(t, table) == 0)
            tableName = t;
    if (tableName.isEmpty())
        throw DatabaseError(QStringLiteral("no such table: %1").arg(table));
    const QList<LayoutColumn> columns = TableColumns(db, tableName);
    int target = -1;
    int keys = 0;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name.compare(column, Qt::CaseInsensitive) == 0)
            target = i;
        // Counted because the new table is put together from column definitions alone, and SQLite
        // accepts PRIMARY KEY in only one of them. A key over several columns is refused further
        // down, before anything is changed.
        if (columns.at(i).declaration.contains(QStringLiteral("PRIMARY KEY")))
            ++keys;
    }
    if (target < 0)
        throw DatabaseError(QStringLiteral("no such column: %1.%2").arg(table, column));
    // Runs of blanks and case do not count as a difference, so "text  collate nocase" equals "TEXT
    // COLLATE NOCASE". This early return spares a repeated upgrade the rebuilding of the whole
    // table.
    if (columns.at(target).declaration.simplified().compare(declaration.simplified(), Qt::CaseInsensitive) == 0)
        return;
    if (keys > 1)
        throw DatabaseError(QStringLiteral("cannot change a column of %1: its key has several columns").arg(table));

    SqlTransaction tx(db);
    QStringList indexSql;
    // Read before the table is dropped, because DROP TABLE removes its indexes too. Indexes that
    // SQLite makes itself for a constraint have null as their SQL and cannot be created by
    // statement, so they are left out.
    const SqlRows indexes = db.select(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL"),
        {tableName});
    for (int i = 0; i < indexes.size(); ++i)
        indexSql << indexes.value(i, 0).toString();
    QVariant keyCounter;
    // sqlite_sequence exists only once a table with AUTOINCREMENT has been created, hence the
    // probe. The counter has to be read now, since dropping the table deletes its entry.
    if (!db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'sqlite_sequence'")).isEmpty())
        keyCounter = db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {tableName});

    QStringList definitions;
    QStringList columnNames;
    for (int i = 0; i < columns.size(); ++i) {
        const LayoutColumn& c = columns.at(i);
        // Only the target gets the new declaration. The others repeat their present definition in
        // the same position, so the order of the columns survives the rebuild.
        definitions << sqlName(c.name) + QLatin1Char(' ') + (i == target ? declaration : c.declaration);
        columnNames << sqlName(c.name);
    }
    const QString scratch = QStringLiteral("rebuild_") + tableName;
    const QString list = columnNames.join(QStringLiteral(", "));
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(sqlName(scratch), definitions.join(QStringLiteral(", "))));
    // Columns are matched by name through the explicit list. Values pass through the affinity of
    // the new declaration: when a text column becomes INTEGER, '12' is stored as the number 12,
    // while 'abc' stays text.
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(sqlName(scratch), list, sqlName(tableName)));
    // The old table has to go before the rename, because its name must be free. Up to the commit a
    // failure brings it back with its rows.
    db.exec(QStringLiteral("DROP TABLE %1").arg(sqlName(tableName)));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sqlName(scratch), sqlName(tableName)));
    // Comes after the rename, because the saved statements name the table by its own name, and the
    // index names became free only with the drop.
    for (const QString& sql : indexSql)
        db.exec(sql);
    if (!keyCounter.isNull()) {
        // Copying the rows sets the counter only to the highest key still present. If the old
        // counter was 50 and the highest remaining key is 40, max() restores 50, so the keys 41 to
        // 50 of deleted rows are not handed out again.
        db.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"), {keyCounter, tableName});
        // No entry was there to update, so the saved counter is inserted as a new one.
        if (db.changes() == 0)
            db.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {tableName, keyCounter});
    }
    tx.commit();
}
