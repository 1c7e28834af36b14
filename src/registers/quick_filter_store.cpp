#include "registers/quick_filter_store.h"

namespace {

// The statement takes a comparison from the list only.
QString numberOperator(const QString& wanted)
{
    return NumberOperators().contains(wanted) ? wanted : NumberOperators().first();
}

QString contains(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

}  // namespace

const QStringList& NumberOperators()
{
    static const QStringList operators{QStringLiteral(">"), QStringLiteral("<"), QStringLiteral(">="),
                                       QStringLiteral("<="), QStringLiteral("=")};
    return operators;
}

QList<QuickFilterParam> QuickFilterParams(SqliteDb& db, Register reg)
{
    QList<QuickFilterParam> params;
    const SqlRows rows = db.select(
        QStringLiteral("SELECT [KOD], [IS_DOC], [NAME_PARAM], [TYPE_PARAM], [IDSPR] FROM [USER_PARAMS] WHERE [IS_DOC] = ? "
                       "ORDER BY [NAME_PARAM], [KOD]"),
        {RegisterInfo::of(reg).paramCode});
    for (const QVariantList& row : rows.rows)
        params.append({row.at(0).toLongLong(), row.at(2).toString(), row.at(3).toString().trimmed().toUpper(),
                       row.at(4).toLongLong()});
    return params;
}

QStringList CorrespondenceTypeNames(SqliteDb& db)
{
    QStringList names;
    for (const QVariantList& row :
         db.select(QStringLiteral("SELECT [VID] FROM [Vid_ltr] WHERE [VID] IS NOT NULL ORDER BY [VID]")).rows)
        names << row.at(0).toString();
    return names;
}

SqlPart ParamValueCondition(const RegisterInfo& reg, qint64 param, const QString& type, const ParamValueTest& test)
{
    // The documents whose value row passes, found through the (parameter, value) index.
    const QString table = sqlName(reg.table);
    const QString rows = QStringLiteral("SELECT v.[IDDOC] FROM %1 v WHERE v.[IDPARAM] = ? AND v.[IDDOC] IS NOT NULL")
                             .arg(sqlName(reg.paramTable));
    SqlPart part;
    if (type == QLatin1String("TEXT") || type == QLatin1String("SPR")) {
        part.sql = QStringLiteral("%1.[Код] IN (%2 AND v.[VALUE_PARAM] LIKE ?)").arg(table, rows);
        part.params << param << contains(test.text);
    } else if (type == QLatin1String("FLOAT")) {
        const QString op = numberOperator(test.numberOperator);
        const double amount = test.number;
        part.sql = QStringLiteral("%1.[Код] IN (%2 AND COALESCE(param_number(v.[VALUE_PARAM]), 0) %3 ?)")
                       .arg(table, rows, op);
        part.params << param << amount;
        const bool zeroPasses = op == QLatin1String(">")    ? 0 > amount
                                : op == QLatin1String("<")  ? 0 < amount
                                : op == QLatin1String(">=") ? 0 >= amount
                                : op == QLatin1String("<=") ? 0 <= amount
                                                            : amount == 0;
        if (zeroPasses) {
            part.sql = QStringLiteral("(%1 OR %2.[Код] NOT IN (%3))").arg(part.sql, table, rows);
            part.params << param;
        }
    } else if (type == QLatin1String("DATE")) {
        // A value that is no date matches nothing; an empty end of the range leaves that end open.
        part.sql = QStringLiteral("%1.[Код] IN (%2 AND ru_date(param_date(v.[VALUE_PARAM])) BETWEEN ? AND ?)")
                       .arg(table, rows);
        part.params << param << (test.from.isValid() ? isoDate(test.from) : QStringLiteral("0000-00-00"))
                    << (test.to.isValid() ? isoDate(test.to) : QStringLiteral("9999-99-99"));
    }
    return part;
}
