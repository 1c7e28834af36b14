#include "data/schema_layout.h"

#include "data/list_indexes.h"

#include <sqlite3.h>

#include <QHash>
#include <QSet>

namespace {

// The shipped tables as they were before this version's upgrade.
const char* const kShippedDdl[] = {
    "CREATE TABLE DOC_V (Код INTEGER PRIMARY KEY AUTOINCREMENT, NOM TEXT COLLATE NOCASE, "
    "DATADOC TEXT COLLATE NOCASE, DNOM TEXT COLLATE NOCASE, TIPDOC TEXT COLLATE NOCASE, NAMEDOC TEXT COLLATE NOCASE, "
    "SODDOC TEXT COLLATE NOCASE, INI TEXT COLLATE NOCASE, ISP TEXT COLLATE NOCASE, DATAP DATETEXT, DATAI DATETEXT, "
    "PAPK TEXT COLLATE NOCASE)",
    "CREATE TABLE LTR (Код INTEGER PRIMARY KEY AUTOINCREMENT, Nomer TEXT COLLATE NOCASE, Data TEXT COLLATE NOCASE, "
    "TIP TEXT COLLATE NOCASE, Opis TEXT COLLATE NOCASE, PAPKA_LTR TEXT COLLATE NOCASE, VIDS TEXT COLLATE NOCASE, "
    "ISV TEXT COLLATE NOCASE, Dop8 TEXT COLLATE NOCASE, DOP7 DATETEXT, dop9 TEXT COLLATE NOCASE, DOP5 INTEGER)",
    "CREATE TABLE DOC_F (Код INTEGER PRIMARY KEY AUTOINCREMENT, NOMF TEXT COLLATE NOCASE, DOP1 TEXT COLLATE NOCASE, "
    "NAMES TEXT COLLATE NOCASE)",
    "CREATE TABLE FILES (Код INTEGER PRIMARY KEY AUTOINCREMENT, KOD_LTR TEXT COLLATE NOCASE, "
    "Opis TEXT COLLATE NOCASE, DOP1 TEXT COLLATE NOCASE)",
    "CREATE TABLE DOC_P (Код INTEGER PRIMARY KEY AUTOINCREMENT, NOMP TEXT COLLATE NOCASE, "
    "[VALUES] TEXT COLLATE NOCASE, OPISAN TEXT COLLATE NOCASE)",
    "CREATE TABLE OTHES (Код INTEGER PRIMARY KEY AUTOINCREMENT, LTR_KOD TEXT COLLATE NOCASE, "
    "PARAM TEXT COLLATE NOCASE, OPISAN TEXT COLLATE NOCASE)",
    "CREATE TABLE DOPTAB1 (Код INTEGER PRIMARY KEY AUTOINCREMENT, dop1 TEXT COLLATE NOCASE, dop2 TEXT COLLATE NOCASE, "
    "dop3 TEXT COLLATE NOCASE, dop4 TEXT COLLATE NOCASE, dop5 TEXT COLLATE NOCASE, dop6 TEXT COLLATE NOCASE, "
    "dop9 TEXT COLLATE NOCASE, dop11 TEXT COLLATE NOCASE, dop12 TEXT COLLATE NOCASE)",
    "CREATE TABLE SpisokSOG (Код INTEGER PRIMARY KEY AUTOINCREMENT, LTR_NOM TEXT COLLATE NOCASE, "
    "FIO_SOG TEXT COLLATE NOCASE, ORG_SOG TEXT COLLATE NOCASE, DOLG_SOG TEXT COLLATE NOCASE, DOP4 TEXT COLLATE NOCASE, "
    "DATA_SOG TEXT COLLATE NOCASE, DATA_FACT TEXT COLLATE NOCASE, SOG_CHEK TEXT COLLATE NOCASE, "
    "COMENT TEXT COLLATE NOCASE, DATA_UV TEXT COLLATE NOCASE)",
    "CREATE TABLE SpisokAG (Код INTEGER PRIMARY KEY AUTOINCREMENT, Nom_Ltr TEXT COLLATE NOCASE, "
    "NEME_AG TEXT COLLATE NOCASE, ORG_AG TEXT COLLATE NOCASE, DOLG_AG TEXT COLLATE NOCASE, DOP1 TEXT COLLATE NOCASE, "
    "ROL_AG TEXT COLLATE NOCASE)",
    "CREATE TABLE DOPTAB2 (Код INTEGER PRIMARY KEY AUTOINCREMENT, DOPT1 TEXT COLLATE NOCASE, "
    "DOPT2 TEXT COLLATE NOCASE, DOPT3 TEXT COLLATE NOCASE, DOPT4 TEXT COLLATE NOCASE, DOPT5 TEXT COLLATE NOCASE, "
    "DOPT6 TEXT COLLATE NOCASE, DOPT7 TEXT COLLATE NOCASE, DOPT8 TEXT COLLATE NOCASE)",
    "CREATE TABLE PAPKIDOC (Код INTEGER PRIMARY KEY AUTOINCREMENT, PAPKA TEXT COLLATE NOCASE, DOP3 INTEGER, "
    "DOP1 TEXT COLLATE NOCASE, ID INTEGER)",
    "CREATE TABLE PAPKI (Код INTEGER PRIMARY KEY AUTOINCREMENT, PAPKA TEXT COLLATE NOCASE, DOP3 INTEGER, "
    "DOP1 TEXT COLLATE NOCASE, ID INTEGER)",
    "CREATE TABLE Vid_ltr (Код INTEGER PRIMARY KEY AUTOINCREMENT, VID TEXT COLLATE NOCASE)",
    "CREATE TABLE DOLGNOST (Код INTEGER PRIMARY KEY AUTOINCREMENT, DOLG TEXT COLLATE NOCASE, "
    "DOP1 TEXT COLLATE NOCASE)",
    "CREATE TABLE AGENT (Код INTEGER PRIMARY KEY AUTOINCREMENT, AG_NAME TEXT COLLATE NOCASE, "
    "AG_ORG TEXT COLLATE NOCASE, AG_DOLG TEXT COLLATE NOCASE, DOP1 TEXT COLLATE NOCASE)",
    "CREATE TABLE AG_CONT (Код INTEGER PRIMARY KEY AUTOINCREMENT, CONT_AG TEXT COLLATE NOCASE, "
    "AG_COUNT TEXT COLLATE NOCASE, VID_AG_CONT INTEGER)",
    "CREATE TABLE AG_OTHE (Код INTEGER PRIMARY KEY AUTOINCREMENT, PARAM TEXT COLLATE NOCASE, "
    "OPISANIE TEXT COLLATE NOCASE, AG_N INTEGER)",
    "CREATE TABLE VID_CONTACT (Код INTEGER PRIMARY KEY AUTOINCREMENT, VID_CON TEXT COLLATE NOCASE)",
    "CREATE TABLE ORGS (Код INTEGER PRIMARY KEY AUTOINCREMENT, NAME_ORG TEXT COLLATE NOCASE)",
    "CREATE TABLE USERS (Код INTEGER PRIMARY KEY AUTOINCREMENT, NAME_US TEXT COLLATE NOCASE, "
    "PAROL_US TEXT COLLATE NOCASE, PRAVA_US TEXT COLLATE NOCASE, VHOD TEXT COLLATE NOCASE)",
    "CREATE TABLE REG (Код INTEGER PRIMARY KEY AUTOINCREMENT)",
};

// The layout after the upgrade, table by table, columns in their order. K = key, T = text, I = integer,
// B = yes/no, D = day, DT = moment, BLOB = bytes, N = money.
struct TableText {
    // Read as UTF-8, since some column names are Cyrillic. In columns, commas separate the items
    // and the last space of an item separates the name from its kind letter.
    const char* name;
    const char* columns;
};

// The order of columns inside an entry matters: VerifySchemaLayout reports a table that has the
// right columns in another order. Names are written bare even when they are SQL keywords, such as
// VALUES in DOC_P, because this text is parsed here and not run as SQL.
const TableText kTables[] = {
    // Shipped tables.
    {"DOC_V",
     "Код K, NOM T, DATADOC T, DNOM T, TIPDOC T, NAMEDOC T, SODDOC T, INI T, ISP T, DATAP D, DATAI D, PAPK T, "
     "SODDOC1 T, svodka_edit1 T, primechanie1 T, komm_ispol1 T, NAMEDOC1 T, "
     "IDEXCEL T, ID_STATUS I, INI_ID I, ISP_ID I, CHECK_REG B, CHECK_REG_NOEDIT B, REG_DATE D, REG_COMMENT T, "
     "CHECK_FOR_PRINT B, DATE_MOVE D, READ_CHEK_GROUP T, ACCESS_IS_GROUP T, READ_CHEK T, "
     "USER_ADD T, USER_ADD_DATE DT, USER_EDIT T, USER_EDIT_DATE DT, svodka_edit T, primechanie T, "
     "komm_ispol T, otmetka_ispol T, NOMER_DOC T, istok_public T, date_public D, ispoln_false T, DOP5 I"},
    {"LTR",
     "Код K, Nomer T, Data T, TIP T, Opis T, PAPKA_LTR T, VIDS T, ISV T, Dop8 T, DOP7 D, dop9 T, DOP5 I, "
     "Opis1 T, Dop81 T, ORG_p1 T, ORG_o1 T, CON_p1 T, CON_o1 T, komm_ispol1 T, "
     "ORG_p_fact1 T, ORG_o_fact1 T, ORG_p_ur1 T, ORG_o_ur1 T, ORG_p_pocht1 T, ORG_o_pocht1 T, "
     "IDEXCEL T, ORG_p_INDEX_FACT T, ORG_p_INDEX_UR T, ORG_p_INDEX_LTR T, "
     "ORG_o_INDEX_FACT T, ORG_o_INDEX_UR T, ORG_o_INDEX_LTR T, "
     "ORG_p_fact T, ORG_o_fact T, ORG_p_ur T, ORG_o_ur T, ORG_p_pocht T, ORG_o_pocht T, ORG_p_inn T, ORG_o_inn T, "
     "ID_STATUS I, CHECK_REG B, CHECK_REG_NOEDIT B, REG_DATE D, REG_COMMENT T, POL_NOMER T, POL_DATE D, "
     "CHECK_FOR_PRINT B, SUMM_DOC N, Kontrol T, READ_CHEK_GROUP T, ACCESS_IS_GROUP T, "
     "USER_ADD T, USER_ADD_DATE DT, READ_CHEK T, USER_EDIT T, USER_EDIT_DATE DT, "
     "ORG_p T, ORG_o T, CON_p T, CON_o T, komm_ispol T, otmetka_ispol T, NUM_OTP T, DATE_OTP D, NOMER_DOC T"},
    {"DOC_F", "Код K, NOMF T, DOP1 T, NAMES T, OPIS T, DATE_ADD D, IS_CAT B, IS_LINK B"},
    {"FILES", "Код K, KOD_LTR T, Opis T, DOP1 T, DATE_ADD D, IS_CAT B, IS_LINK B"},
    {"DOC_P", "Код K, NOMP T, VALUES T, OPISAN T"},
    {"OTHES", "Код K, LTR_KOD T, PARAM T, OPISAN T"},
    {"DOPTAB1",
     "Код K, dop1 T, dop2 T, dop3 T, dop4 T, dop5 T, dop6 T, dop9 T, dop11 T, dop12 T, "
     "TIME_SOG DT, TIME_FACT DT, TIP I, AGENT_ID I, DOP15 T"},
    {"SpisokSOG",
     "Код K, LTR_NOM T, FIO_SOG T, ORG_SOG T, DOLG_SOG T, DOP4 T, DATA_SOG T, DATA_FACT T, SOG_CHEK T, "
     "COMENT T, DATA_UV T, TIME_SOG DT, TIME_FACT DT, TIP I, AGENT_ID I"},
    {"SpisokAG", "Код K, Nom_Ltr T, NEME_AG T, ORG_AG T, DOLG_AG T, DOP1 T, ROL_AG T, ORG_AG_ID I, AGENT_ID I"},
    {"DOPTAB2", "Код K, DOPT1 T, DOPT2 T, DOPT3 T, DOPT4 T, DOPT5 T, DOPT6 T, DOPT7 T, DOPT8 T"},
    {"PAPKIDOC", "Код K, PAPKA T, DOP3 I, DOP1 T, ID I, COUNTS I, IMAGEINDEX I"},
    {"PAPKI", "Код K, PAPKA T, DOP3 I, DOP1 T, ID I, COUNTS I, IMAGEINDEX I"},
    {"Vid_ltr", "Код K, VID T, PAPKA T, TYPEDOC I, prefDo T, prefPo T, lastNumber I, AUTONUM I"},
    {"DOLGNOST", "Код K, DOLG T, DOP1 T"},
    {"AGENT", "Код K, AG_NAME T, AG_ORG T, AG_DOLG T, DOP1 T, AG_ORG_ID I, MAIN_MAIL T, USER_NAME T, USER_ID I"},
    {"AG_CONT", "Код K, CONT_AG T, AG_COUNT T, VID_AG_CONT I"},
    {"AG_OTHE", "Код K, PARAM T, OPISANIE T, AG_N I"},
    {"VID_CONTACT", "Код K, VID_CON T"},
    {"ORGS",
     "Код K, NAME_ORG T, DOLJDIR T, FIODIR T, KPP T, OGRN T, INDEX_FACT T, INDEX_UR T, INDEX_LTR T, INN T, "
     "ADRESS_FACT T, ADRESS_UR T, ADRESS_POCHT T"},
    {"USERS",
     "Код K, NAME_US T, PAROL_US T, PRAVA_US T, VHOD T, "
     "DOC_VIEW_ISP T, VIES_ISP T, DOC_ISP T, LTR_ISP T, ISPPAGE T, "
     "checkNAPPAGE T, checkFINDFILE T, checkSOGPAGE T, checkLtrLinks T, checkDocLinks T, VIEW_LINK T, "
     "DOC_VIEW_LINK T, checkGroupDoc T, checkGroupLtr T, EDIT_SET_NUM T, "
     "STATUSDOC T, TYPEACTION T, SPRFIZ T, ORG T, DOLJN T, VIDCON T, TYPEDOC T, POD T, "
     "MAIL_SERVER T, MAIL_LOGIN T, MAIL_PASSWORD T, MAIL_PORT I, MAIL_SSL B, "
     "VIES_SOG T, VIEW_SENDER T, viewLtrParam T, VIEW_OTHER T, VIEW_FILES T, VIEW_NAP T, EDIT_SENDER T, "
     "EDIT_OTHER T, EDIT_NAP T, DOC_VIEW_SOG T, viewDocParam T, DOC_VIEW_OTHER T, DOC_VIEW_FILES T, "
     "DOC_VIEW_NAP T, DOC_EDIT_OTHER T, DOC_EDIT_NAP T, IS_REG_DOC T, IS_REG_LTR T, "
     "IS_LTR_PARAM T, IS_DOC_PARAM T, IS_MAIN_PARAM T, IS_MAIN_SH T, IS_LTRSH T, IS_DOCSH T, GRUP_USERS T, "
     "IS_LTR_FILES T, IS_DOC_FILES T, IS_FOLDER_DOC T, IS_REPORT T, IS_SPR T, IS_FOLDER T, IS_LTR T, "
     "IS_LTR_SOG T, IS_DOC T, IS_DOC_SOG T, IS_DOC_DEL T, IS_LTR_DEL T, IS_ACCESS T, IS_PRINT T, MAIL_PUBKEY T, "
     "MAIL_SECKEY T"},
    {"REG", "Код K, VERSIONS T"},
    // Tables the upgrade creates.
    {"DOPTAB2_TYPEDOC", "Код K, DOPT1 T, DOPT2 T, DOPT3 T, DOPT4 T, DOPT5 T, DOPT6 T, DOPT7 T, DOPT8 T"},
    {"LINK_LTR", "KOD K, KOD_DOC I, PARENTDOC_KOD I, OBJECT_TYPE I, ISNOTDEL I"},
    {"SETING_TAB_LTR", "KOD K, USER_ID I, TAB_NAME T, DOC_IS I"},
    {"SETING_TAB_DOC", "KOD K, USER_ID I, TAB_NAME T, DOC_IS I"},
    {"LINK_DOC", "KOD K, KOD_DOC I, PARENTDOC_KOD I, OBJECT_TYPE I, ISNOTDEL I"},
    {"DATES_NAP", "KOD K, NAP_KOD I, NAP_DATE D"},
    {"SPR_STATUS", "KOD K, IS_DEL I, STATUS_NAME T, STATUS_TYPE I"},
    {"TYPENAP", "KOD K, IS_DEL I, NAP_TYPE T"},
    {"NAP_ACCESS", "KOD K, NAP_KOD I, USER_KOD I, SEND_CHECK B"},
    {"ACTION_LIST", "KOD K, NAP_KOD I, CON_TYPE T, CON_KOD I, SEND_CHECK B"},
    {"DOC_SH", "KOD K, NAME_SH T, PRINT_SH BLOB, IS_DOC I"},
    {"LTR_PARAMS", "KOD K, IDDOC I, IDPARAM I, VALUE_PARAM T"},
    {"DOC_PARAMS", "KOD K, IDDOC I, IDPARAM I, VALUE_PARAM T"},
    {"USER_PARAMS", "KOD K, IS_DOC I, NAME_PARAM T, TYPE_PARAM T, IDSPR I, POS I"},
    {"USER_SPR_TYPE", "KOD K, NAME_SPR T"},
    {"USER_SPR_VALUE", "KOD K, IDSPR I, SPR_VALUE T"},
    {"DOCSH", "KOD K, IS_DOC I, NAME_SH T, NAME_CONTROL T, VISIBL T, WHITH T, INDEX_CONTROL T, MEM_FILTER BLOB"},
    {"NAP_USER",
     "KOD K, KOD_DOC T, IS_DOC I, DATE_START D, DAY_COUNT I, COMMENT T, CHECK_CLOSE B, NOTSEND B, SEND_TODATE B, "
     "SEND_TODATES B, SEND_DATE D, SEND_CHECK B, DATE_NAP D, TYPE_NAP I"},
    {"PAPK_USE", "KOD K, KOD_USER I, IS_DOC I, ID_PAPKA I, USER_NAME T, PAPKA T"},
    {"JurnalEdit", "KOD K, TYPE_DO T, VALUE_SPR T, DATE_ADD DT, USER_ADD T, KOD_OBJECT T, TYPE_OBJECT T"},
    {"AutoNumber",
     "KOD K, check_d B, value_d T, count_d I, check_v B, value_v T, count_v I, check_i B, value_i T, count_i I, "
     "Check_povtor_d B, Check_povtor_v B, Check_povtor_i B"},
};

// One expected index; columns is a comma-separated list in key order, without kind letters.
struct IndexText {
    const char* name;
    const char* table;
    const char* columns;
};

// Every index here is expected to be non-unique, and the order of its columns is part of the
// check. SQLite searches an index from its leading columns, so "IDDOC, IDPARAM, VALUE_PARAM"
// serves a search by IDDOC, while "IDPARAM, VALUE_PARAM, IDDOC" serves one by IDPARAM and value;
// neither replaces the other.
const IndexText kIndexes[] = {
    {"IndexLINK_LTR", "LINK_LTR", "KOD_DOC"},
    {"IndexLINK_DOC", "LINK_DOC", "KOD_DOC"},
    {"IndexDOC_PARAMS", "DOC_PARAMS", "IDDOC"},
    {"IndexLTR_PARAMS", "LTR_PARAMS", "IDDOC"},
    {"IndexNAP_USER", "NAP_USER", "KOD_DOC"},
    {"IndexNAP_ACCESS1", "NAP_ACCESS", "USER_KOD"},
    {"IndexNAP_ACCESS", "NAP_ACCESS", "NAP_KOD"},
    {"IndexDATES_NAP", "DATES_NAP", "NAP_KOD"},
    {"IndexTYPENAP", "TYPENAP", "KOD"},
    {"IndexLTRNomer", "LTR", "Nomer"},
    {"IndexDOC_VNOM", "DOC_V", "NOM"},
    {"IndexDOPTAB2_DOPT4", "DOPTAB2", "DOPT4"},
    {"IndexDOPTAB2_DOPT1", "DOPTAB2", "DOPT1"},
    {"ixDOC_PARAMS_DOC_PARAM", "DOC_PARAMS", "IDDOC, IDPARAM"},
    {"ixLTR_PARAMS_DOC_PARAM", "LTR_PARAMS", "IDDOC, IDPARAM"},
    {"ixDOPTAB2_DOPT4_DOPT3", "DOPTAB2", "DOPT4, DOPT3"},
    {"ixDOPTAB2_TYPEDOC_DOPT4", "DOPTAB2_TYPEDOC", "DOPT4"},
    {"ixDOC_V_PAPK", "DOC_V", "PAPK"},
    {"ixLTR_PAPKA_VIDS", "LTR", "PAPKA_LTR, VIDS"},
    {"ixDOC_V_NOMER_DOC", "DOC_V", "NOMER_DOC"},
    {"ixLTR_NOMER_DOC", "LTR", "NOMER_DOC"},
    {"ixDOC_V_IDEXCEL", "DOC_V", "IDEXCEL"},
    {"ixLTR_IDEXCEL", "LTR", "IDEXCEL"},
    {"ixDOC_F_NOMF", "DOC_F", "NOMF"},
    {"ixFILES_KOD_LTR", "FILES", "KOD_LTR"},
    {"ixDOC_P_NOMP", "DOC_P", "NOMP"},
    {"ixOTHES_LTR_KOD", "OTHES", "LTR_KOD"},
    {"ixSpisokAG_Nom_Ltr", "SpisokAG", "Nom_Ltr"},
    {"ixDOPTAB1_dop5_TIP", "DOPTAB1", "dop5, TIP"},
    {"ixSpisokSOG_LTR_NOM_TIP", "SpisokSOG", "LTR_NOM, TIP"},
    {"ixLINK_DOC_PARENT", "LINK_DOC", "PARENTDOC_KOD, OBJECT_TYPE"},
    {"ixLINK_LTR_PARENT", "LINK_LTR", "PARENTDOC_KOD, OBJECT_TYPE"},
    {"ixPAPK_USE_FOLDER", "PAPK_USE", "ID_PAPKA, IS_DOC"},
    {"ixACTION_LIST_NAP_KOD", "ACTION_LIST", "NAP_KOD"},
    {"ixJurnalEdit_DATE_ADD", "JurnalEdit", "DATE_ADD"},
    {"ixJurnalEdit_OBJECT", "JurnalEdit", "KOD_OBJECT, TYPE_OBJECT"},
    {"ixAGENT_AG_NAME", "AGENT", "AG_NAME"},
    {"ixORGS_INN", "ORGS", "INN"},
    {"ixORGS_NAME_ORG", "ORGS", "NAME_ORG"},
    {"ixAG_CONT_VID_AG_CONT", "AG_CONT", "VID_AG_CONT"},
    {"ixAG_OTHE_AG_N", "AG_OTHE", "AG_N"},
    {"ixDOC_PARAMS_VALUE", "DOC_PARAMS", "IDDOC, IDPARAM, VALUE_PARAM"},
    {"ixLTR_PARAMS_VALUE", "LTR_PARAMS", "IDDOC, IDPARAM, VALUE_PARAM"},
    {"ixNAP_USER_DATE_START", "NAP_USER", "DATE_START"},
    {"ixDATES_NAP_NAP_DATE", "DATES_NAP", "NAP_DATE, NAP_KOD"},
    {"ixDOPTAB1_dop4_TIP", "DOPTAB1", "dop4, TIP"},
    {"ixSpisokSOG_SOG_CHEK_TIP", "SpisokSOG", "SOG_CHEK, TIP"},
    {"ixDOC_PARAMS_PARAM_VALUE", "DOC_PARAMS", "IDPARAM, VALUE_PARAM, IDDOC"},
    {"ixLTR_PARAMS_PARAM_VALUE", "LTR_PARAMS", "IDPARAM, VALUE_PARAM, IDDOC"},
};

// Expands a kind letter from kTables into the declaration the column must have.
QString declarationOf(const QString& kind)
{
    // These texts must match what definitionOf builds, character for character: type, PRIMARY KEY,
    // AUTOINCREMENT, NOT NULL, DEFAULT, COLLATE, in that order and with single spaces. Writing B
    // as "INTEGER DEFAULT 0 NOT NULL" would mean the same to SQLite, yet each yes/no column would
    // then be reported as different.
    static const QHash<QString, QString> kinds = {
        {QStringLiteral("K"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
        {QStringLiteral("T"), QStringLiteral("TEXT COLLATE NOCASE")},
        {QStringLiteral("I"), QStringLiteral("INTEGER")},
        {QStringLiteral("B"), QStringLiteral("INTEGER NOT NULL DEFAULT 0")},
        {QStringLiteral("D"), QStringLiteral("DATETEXT")},
        {QStringLiteral("DT"), QStringLiteral("DATETIMETEXT")},
        {QStringLiteral("BLOB"), QStringLiteral("BLOB")},
        {QStringLiteral("N"), QStringLiteral("NUMERIC")},
    };
    // Stops a debug build on a mistyped kind. With assertions off, the lookup gives an empty
    // declaration, which shows up later as a difference in VerifySchemaLayout.
    Q_ASSERT(kinds.contains(kind));
    return kinds.value(kind);
}

// Cuts a comma-separated list into trimmed items, keeping their order: "dop5, TIP" gives "dop5"
// and "TIP". Empty parts are dropped, so a trailing comma adds no item.
QStringList splitList(const char* text)
{
    QStringList items = QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& item : items)
        item = item.trimmed();
    return items;
}

// Joins the names only, without declarations, for the message about a wrong column order.
QString describeColumns(const QList<LayoutColumn>& columns)
{
    QStringList names;
    for (const LayoutColumn& c : columns)
        names << c.name;
    return names.join(QStringLiteral(", "));
}

struct ColumnRow {
    QString name;
    QString type;
    bool notNull = false;
    // The default as SQL text, such as 0; NULL when the column declares no default.
    QVariant defaultValue;
    // The column's place in the primary key counted from 1, or 0 when it is not part of the key.
    int pk = 0;
};

QList<ColumnRow> tableInfo(SqliteDb& db, const QString& table)
{
    QList<ColumnRow> out;
    SqlQuery q = db.query(QStringLiteral("PRAGMA table_info(%1)").arg(sqlName(table)));
    const int name = q.columnIndex(QStringLiteral("name"));
    const int type = q.columnIndex(QStringLiteral("type"));
    const int notNull = q.columnIndex(QStringLiteral("notnull"));
    const int dflt = q.columnIndex(QStringLiteral("dflt_value"));
    const int pk = q.columnIndex(QStringLiteral("pk"));
    while (q.next()) {
        ColumnRow r;
        r.name = q.text(name);
        r.type = q.text(type);
        r.notNull = q.integer(notNull) != 0;
        r.defaultValue = q.value(dflt);
        r.pk = int(q.integer(pk));
        out << r;
    }
    return out;
}

// Rebuilds a column's declaration in the fixed wording of declarationOf, whatever order or spacing
// the original CREATE TABLE used. For example, type INTEGER with notNull set and default 0 gives
// "INTEGER NOT NULL DEFAULT 0", the text of kind B.
QString definitionOf(SqliteDb& db, const QString& table, const ColumnRow& r)
{
    const char* collation = nullptr;
    int autoinc = 0;
    QByteArray t = table.toUtf8();
    QByteArray c = r.name.toUtf8();
    // Asks only the "main" database, so a table of the same name in an attached one is not
    // consulted. SQLite owns the collation text and keeps it valid only until a later call, so it
    // is copied into def below before SQLite is called again.
    if (sqlite3_table_column_metadata(db.handle(), "main", t.constData(), c.constData(), nullptr, &collation,
                                      nullptr, nullptr, &autoinc) != SQLITE_OK)
        db.fail(QStringLiteral("Столбец %1.%2").arg(table, r.name));
    QString def = r.type;
    // The place in the key is not written, only that the column belongs to it. The kinds know just
    // one form of key, a single integer column.
    if (r.pk)
        def += QStringLiteral(" PRIMARY KEY");
    if (autoinc)
        def += QStringLiteral(" AUTOINCREMENT");
    if (r.notNull)
        def += QStringLiteral(" NOT NULL");
    if (!r.defaultValue.isNull())
        def += QStringLiteral(" DEFAULT ") + r.defaultValue.toString();
    // SQLite reports BINARY for a column without a COLLATE clause, so it is left out; otherwise
    // "INTEGER" would become "INTEGER COLLATE BINARY" and match no kind. A text column declared
    // NOCASE ends as "TEXT COLLATE NOCASE", which is kind T.
    if (collation && qstricmp(collation, "BINARY") != 0)
        def += QStringLiteral(" COLLATE ") + QString::fromUtf8(collation);
    return def;
}

// An index found in the database and the table it is built on.
struct ActualIndex {
    QString name;
    QString table;
};

// Lists the indexes of all tables at once, sorted by name so that messages about extra ones come
// in a stable order.
QList<ActualIndex> actualIndexes(SqliteDb& db)
{
    QList<ActualIndex> out;
    const SqlRows rows = db.select(QStringLiteral(
        "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY name"));
    for (int i = 0; i < rows.size(); ++i)
        out << ActualIndex{rows.value(i, 0).toString(), rows.value(i, 1).toString()};
    return out;
}

// The columns of an index in key order, so that comparing the list with the expected one also
// catches swapped columns. An unknown index gives an empty list.
QStringList indexColumns(SqliteDb& db, const QString& index)
{
    QStringList out;
    const SqlRows rows = db.select(QStringLiteral("PRAGMA index_info(%1)").arg(sqlName(index)));
    for (int i = 0; i < rows.size(); ++i)
        out << rows.value(i, QStringLiteral("name")).toString();
    return out;
}

// Uniqueness is listed per table, not per index, so the index has to be looked for among those of
// its table. An index not found there counts as not unique; VerifySchemaLayout therefore calls
// this only after checking that the index belongs to the table.
bool indexIsUnique(SqliteDb& db, const QString& table, const QString& index)
{
    const SqlRows rows = db.select(QStringLiteral("PRAGMA index_list(%1)").arg(sqlName(table)));
    for (int i = 0; i < rows.size(); ++i)
        if (rows.value(i, QStringLiteral("name")).toString() == index)
            return rows.value(i, QStringLiteral("unique")).toInt() != 0;
    return false;
}

}  // namespace

// The CREATE TABLE statements of the shipped tables, in array order. The list is built on the
// first call and lives until the program ends, so the returned reference can be kept.
const QStringList& ShippedTablesDdl()
{
    static const QStringList ddl = [] {
        QStringList out;
        for (const char* statement : kShippedDdl)
            out << QString::fromUtf8(statement);
        return out;
    }();
    return ddl;
}

// Parses kTables on the first call and returns the same list afterwards. Tables and columns keep
// the order of the text, and VerifySchemaLayout relies on that for columns.
const QList<LayoutTable>& ExpectedTables()
{
    static const QList<LayoutTable> tables = [] {
        QList<LayoutTable> out;
        for (const TableText& t : kTables) {
            LayoutTable table{QString::fromUtf8(t.name), {}};
            for (const QString& item : splitList(t.columns)) {
                // The kind is what follows the last space: in "Код K" the space is at 3, so
                // left(3) is the name "Код" and mid(4) is the kind "K". An item must therefore
                // have a kind, with nothing after it.
                const int space = item.lastIndexOf(QLatin1Char(' '));
                table.columns << LayoutColumn{item.left(space), declarationOf(item.mid(space + 1))};
            }
            out << table;
        }
        return out;
    }();
    return tables;
}

// Parses kIndexes once, in the same way; its items have no kind letters, so splitList alone yields
// the column names.
const QList<LayoutIndex>& ExpectedIndexes()
{
    static const QList<LayoutIndex> indexes = [] {
        QList<LayoutIndex> out;
        for (const IndexText& i : kIndexes)
            out << LayoutIndex{QString::fromUtf8(i.name), QString::fromUtf8(i.table), splitList(i.columns)};
        return out;
    }();
    return indexes;
}

// The real columns of a table in their order, declared in the same wording as ExpectedTables, so
// the two lists can be compared directly. Empty when the table does not exist.
QList<LayoutColumn> TableColumns(SqliteDb& db, const QString& table)
{
    QList<LayoutColumn> out;
    for (const ColumnRow& r : tableInfo(db, table))
        out << LayoutColumn{r.name, definitionOf(db, table, r)};
    return out;
}

// The declaration of one real column. The name is matched without regard to case, as SQLite
// matches it, whereas VerifySchemaLayout requires the exact case. A null string means that the
// table or the column does not exist.
QString ColumnDefinition(SqliteDb& db, const QString& table, const QString& column)
{
    for (const ColumnRow& r : tableInfo(db, table))
        if (r.name.compare(column, Qt::CaseInsensitive) == 0)
            return definitionOf(db, table, r);
    return QString();
}

// Compares the database with the expected layout and returns one line per difference; an empty
// list means they agree. It goes on after a difference, so one run reports them all: tables and
// their columns first, then extra tables, then indexes, then extra indexes.
QStringList VerifySchemaLayout(SqliteDb& db)
{
    QStringList diff;

    const QStringList actualTables = db.tableNames();
    QSet<QString> expectedNames;
    for (const LayoutTable& table : ExpectedTables()) {
        // Recorded before the existence check, so the set holds the complete expected layout by
        // the time extra tables are looked for.
        expectedNames << table.name;
        if (!actualTables.contains(table.name)) {
            diff << QStringLiteral("Нет таблицы %1").arg(table.name);
            // Without the table, each of its columns would be reported as missing too.
            continue;
        }
        const QList<LayoutColumn> actual = TableColumns(db, table.name);
        QHash<QString, QString> actualByName;
        for (const LayoutColumn& c : actual)
            actualByName.insert(c.name, c.declaration);
        QSet<QString> expectedColumns;
        // Becomes true only if the counts agree, and stays true only if no expected column is
        // missing. Both together mean that the two lists hold the same names, perhaps in another
        // order.
        bool sameNames = actual.size() == table.columns.size();
        for (const LayoutColumn& c : table.columns) {
            expectedColumns << c.name;
            if (!actualByName.contains(c.name)) {
                diff << QStringLiteral("%1: нет столбца %2").arg(table.name, c.name);
                sameNames = false;
            } else if (actualByName.value(c.name) != c.declaration) {
                // A wrong declaration does not clear sameNames: the column is there, so its
                // position can still be checked.
                diff << QStringLiteral("%1.%2: объявлен как \"%3\", ожидается \"%4\"")
                            .arg(table.name, c.name, actualByName.value(c.name), c.declaration);
            }
        }
        for (const LayoutColumn& c : actual)
            if (!expectedColumns.contains(c.name))
                diff << QStringLiteral("%1: лишний столбец %2").arg(table.name, c.name);
        // Order is compared only between equal sets of names. Otherwise one missing column would
        // shift those after it and add a misleading message about order. Equal sizes also keep
        // index i within both lists.
        if (sameNames) {
            for (int i = 0; i < actual.size(); ++i) {
                if (actual.at(i).name != table.columns.at(i).name) {
                    diff << QStringLiteral("%1: порядок столбцов %2, ожидается %3")
                                .arg(table.name, describeColumns(actual), describeColumns(table.columns));
                    // The message already shows both complete orders, so the first mismatch is
                    // enough. With A, C, B stored and A, B, C expected, the loop stops at i = 1
                    // with one line, not two.
                    break;
                }
            }
        }
    }
    // Names that IsListStructure accepts are not part of this layout and are not reported as
    // extra.
    for (const QString& name : actualTables)
        if (!expectedNames.contains(name) && !IsListStructure(name))
            diff << QStringLiteral("Лишняя таблица %1").arg(name);

    const QList<ActualIndex> indexes = actualIndexes(db);
    // Index names are unique within a database, so the name alone can serve as the key.
    QHash<QString, QString> indexTable;
    for (const ActualIndex& i : indexes)
        indexTable.insert(i.name, i.table);
    QSet<QString> expectedIndexNames;
    for (const LayoutIndex& index : ExpectedIndexes()) {
        expectedIndexNames << index.name;
        if (!indexTable.contains(index.name)) {
            diff << QStringLiteral("Нет индекса %1").arg(index.name);
            continue;
        }
        if (indexTable.value(index.name) != index.table) {
            diff << QStringLiteral("Индекс %1 построен по таблице %2, ожидается %3")
                        .arg(index.name, indexTable.value(index.name), index.table);
            // On the wrong table, the checks of columns and uniqueness would say nothing useful
            // about the expected index.
            continue;
        }
        const QStringList columns = indexColumns(db, index.name);
        // List comparison takes order into account: an index on (TIP, dop5) differs from the
        // expected (dop5, TIP).
        if (columns != index.columns)
            diff << QStringLiteral("Индекс %1 по столбцам (%2), ожидается (%3)")
                        .arg(index.name, columns.join(QStringLiteral(", ")), index.columns.join(QStringLiteral(", ")));
        // A unique index would reject rows with equal keys that the expected plain index lets in,
        // so it counts as a difference even when its columns are right.
        if (indexIsUnique(db, index.table, index.name))
            diff << QStringLiteral("Индекс %1 уникальный, ожидается простой").arg(index.name);
    }
    // An index is passed over when either its own name or its table's is accepted by
    // IsListStructure; the second test covers indexes with other names built on such tables.
    for (const ActualIndex& i : indexes)
        if (!expectedIndexNames.contains(i.name) && !IsListStructure(i.name) && !IsListStructure(i.table))
            diff << QStringLiteral("Лишний индекс %1 (%2)").arg(i.name, i.table);
    return diff;
}
