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
                       "ORDER BY [NAME_PARAM] COLLATE RU_NOCASE, [KOD]"),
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
         db.select(QStringLiteral("SELECT [VID] FROM [Vid_ltr] WHERE [VID] IS NOT NULL ORDER BY [VID] COLLATE RU_NOCASE")).rows)
        names << row.at(0).toString();
    return names;
}

SqlPart ParamValueCondition(SqliteDb& db, const RegisterInfo& reg, qint64 param, const QString& type,
                            const ParamValueTest& test, int fewRows)
{
    const QString table = sqlName(reg.table);
    const QString params = sqlName(reg.paramTable);
    SqlPart value;  // the test on a value row v
    bool zeroPasses = false;
    if (type == QLatin1String("TEXT") || type == QLatin1String("SPR")) {
        value.sql = QStringLiteral("v.[VALUE_PARAM] LIKE ?");
        value.params << contains(test.text);
    } else if (type == QLatin1String("FLOAT")) {
        const QString op = numberOperator(test.numberOperator);
        const double amount = test.number;
        value.sql = QStringLiteral("COALESCE(param_number(v.[VALUE_PARAM]), 0) %1 ?").arg(op);
        value.params << amount;
        zeroPasses = op == QLatin1String(">")    ? 0 > amount
                     : op == QLatin1String("<")  ? 0 < amount
                     : op == QLatin1String(">=") ? 0 >= amount
                     : op == QLatin1String("<=") ? 0 <= amount
                                                 : amount == 0;
    } else if (type == QLatin1String("DATE")) {
        // A value that is no date matches nothing; an empty end of the range leaves that end open.
        value.sql = QStringLiteral("ru_date(param_date(v.[VALUE_PARAM])) BETWEEN ? AND ?");
        value.params << (test.from.isValid() ? isoDate(test.from) : QStringLiteral("0000-00-00"))
                     << (test.to.isValid() ? isoDate(test.to) : QStringLiteral("9999-99-99"));
    } else {
        return {};
    }

    // Few value rows pass: the documents are read by key from their list, found through the (parameter, value)
    // index. Many: each document, in the list's order, tests its own value row, so the first screen comes at once
    // and no list of them all is built (the same documents either way).
    const QString rows = QStringLiteral("SELECT v.[IDDOC] FROM %1 v WHERE v.[IDPARAM] = ? AND v.[IDDOC] IS NOT NULL").arg(params);
    SqlPart part;
    if (!zeroPasses) {
        QVariantList probe{param};
        probe += value.params;
        probe << fewRows;
        const qint64 passing =
            db.scalar(QStringLiteral("SELECT count(*) FROM (%1 AND %2 LIMIT ?)").arg(rows, value.sql), probe).toLongLong();
        if (passing < fewRows) {
            part.sql = QStringLiteral("%1.[Код] IN (%2 AND %3)").arg(table, rows, value.sql);
            part.params << param;
            part.params += value.params;
            return part;
        }
    }
    const QString own = QStringLiteral("SELECT 1 FROM %1 v WHERE v.[IDDOC] = %2.[Код] AND v.[IDPARAM] = ?").arg(params, table);
    part.sql = QStringLiteral("EXISTS (%1 AND %2)").arg(own, value.sql);
    part.params << param;
    part.params += value.params;
    if (zeroPasses) {
        // A test that holds for 0 takes the documents without a value row as well.
        part.sql = QStringLiteral("(%1 OR NOT EXISTS (%2))").arg(part.sql, own);
        part.params << param;
    }
    return part;
}
