/*
 * Maps the two line tables onto one set of column roles, so that one SQL builder serves either
 * register. Each table's description is built once, on first use, and handed out by reference. The
 * builders expect the line table under alias l and give its document the alias d.
 * LineCompareColumns fixes the order of the values ReadLineValues answers, so callers can pick
 * them by position. LineTimeValue and LineTime are the writing and reading side of one stored time
 * format.
 */
#include "registers/approval_lines.h"

#include "platform/sqlite_db.h"

#include <QDateTime>
#include <QStringList>

namespace {

LineTableInfo makeDoc()
{
    LineTableInfo i;
    i.reg = Register::Internal;
    i.table = QStringLiteral("DOPTAB1");
    i.owner = QStringLiteral("dop5");
    i.person = QStringLiteral("dop1");
    i.org = QStringLiteral("dop2");
    i.position = QStringLiteral("dop3");
    i.department = QStringLiteral("DOP15");
    i.planned = QStringLiteral("dop11");
    i.actual = QStringLiteral("dop9");
    i.state = QStringLiteral("dop4");
    i.comment = QStringLiteral("dop6");
    i.notice = QStringLiteral("dop12");
    i.docTable = QStringLiteral("DOC_V");
    i.docKey = QStringLiteral("NOM");
    i.docDate = QStringLiteral("DATADOC");
    i.numberAlias = QStringLiteral("NUMDDOC");
    i.dateAlias = QStringLiteral("DATEDOC");
    i.journalTag = QStringLiteral("SOGDOC");
    return i;
}

LineTableInfo makeLtr()
{
    LineTableInfo i;
    i.reg = Register::Correspondence;
    i.table = QStringLiteral("SpisokSOG");
    i.owner = QStringLiteral("LTR_NOM");
    i.person = QStringLiteral("FIO_SOG");
    i.org = QStringLiteral("ORG_SOG");
    i.position = QStringLiteral("DOLG_SOG");
    i.department = QStringLiteral("DOP4");
    i.planned = QStringLiteral("DATA_SOG");
    i.actual = QStringLiteral("DATA_FACT");
    i.state = QStringLiteral("SOG_CHEK");
    i.comment = QStringLiteral("COMENT");
    i.notice = QStringLiteral("DATA_UV");
    i.docTable = QStringLiteral("LTR");
    i.docKey = QStringLiteral("Nomer");
    i.docDate = QStringLiteral("Data");
    i.numberAlias = QStringLiteral("NUMLTR");
    i.dateAlias = QStringLiteral("DATELTR");
    i.journalTag = QStringLiteral("SOG");
    return i;
}

// Makes an SQL string literal by doubling each apostrophe: a'b becomes 'a''b'. The state words
// need it because they stand in the statement itself and are not bound.
QString quoted(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

}  // namespace

const LineTableInfo& LineTableInfo::doc()
{
    static const LineTableInfo i = makeDoc();
    return i;
}

const LineTableInfo& LineTableInfo::ltr()
{
    static const LineTableInfo i = makeLtr();
    return i;
}

const LineTableInfo& LineTableInfo::of(Register reg)
{
    return reg == Register::Internal ? doc() : ltr();
}

QString LineStateWord(const QString& code, bool executions)
{
    if (code == QLatin1String("0"))
        return QStringLiteral("В процессе");
    if (code == QLatin1String("1"))
        return executions ? QStringLiteral("Исполнено") : QStringLiteral("Согласовано");
    if (code == QLatin1String("2"))
        return executions ? QStringLiteral("Не исполнено") : QStringLiteral("Не согласовано");
    return QString();
}

// Takes the words from LineStateWord, so SQL and C++ cannot differ. For l.[SOG_CHEK], approvals
// and keepUnknown false it gives CASE l.[SOG_CHEK] WHEN '0' THEN 'В процессе' WHEN '1' THEN
// 'Согласовано' WHEN '2' THEN 'Не согласовано' END, so a code 3 gives NULL.
QString LineStateWordSql(const QString& column, bool executions, bool keepUnknown)
{
    QString sql = QStringLiteral("CASE %1").arg(column);
    for (const char* code : {"0", "1", "2"})
        sql += QStringLiteral(" WHEN '%1' THEN %2").arg(QLatin1String(code), quoted(LineStateWord(QLatin1String(code), executions)));
    sql += keepUnknown ? QStringLiteral(" ELSE %1 END").arg(column) : QStringLiteral(" END");
    return sql;
}

QString LineDocumentColumnsSql(const LineTableInfo& i)
{
    return QStringLiteral(", d.[Код] AS [KOD], d.[NOMER_DOC] AS [%1], d.[%2] AS [%3]")
        .arg(i.numberAlias, i.docDate, i.dateAlias);
}

QString LineDocumentJoinSql(const LineTableInfo& i)
{
    // One lookup of the key per line: the first document by Код, then its row.
    return QStringLiteral(" LEFT JOIN [%1] d ON d.[Код] = (SELECT MIN(x.[Код]) FROM [%1] x WHERE x.[%2] = l.[%3])")
        .arg(i.docTable, i.docKey, i.owner);
}

// The order matters to callers: ApprovalsTab::setLineState reads the person's key as value 3,
// which is AGENT_ID when counting from 0. A column put in before it would shift that check to
// another value.
QStringList LineCompareColumns(const LineTableInfo& i)
{
    return {i.owner,  QStringLiteral("TIP"), i.person, QStringLiteral("AGENT_ID"), i.org, i.position, i.department,
            i.planned, QStringLiteral("TIME_SOG"), i.actual, QStringLiteral("TIME_FACT"), i.state, i.comment,
            i.notice};
}

QVariantList ReadLineValues(SqliteDb& db, const LineTableInfo& i, qint64 key)
{
    QStringList cols;
    for (const QString& c : LineCompareColumns(i))
        cols << QStringLiteral("[%1]").arg(c);
    const SqlRows rows = db.select(
        QStringLiteral("SELECT %1 FROM [%2] WHERE [Код] = ?").arg(cols.join(QStringLiteral(", ")), i.table), {key});
    // A stored line gives one value per compared column even when they are all NULL, so an empty
    // list can only mean that no row has this key.
    return rows.isEmpty() ? QVariantList() : rows.rows.first();
}

QVariant LineTimeValue(const QTime& time)
{
    if (!time.isValid())
        return QVariant();
    return QStringLiteral("1899-12-30 ") + time.toString(QStringLiteral("HH:mm:ss"));
}

QTime LineTime(const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return QTime();
    if (stored.typeId() == QMetaType::QDateTime)
        return stored.toDateTime().time();
    const QString text = stored.toString().trimmed();
    // The format LineTimeValue writes is tried first; a bare time such as 09:30:00 fails it and is
    // read by the next attempt. Text that fits neither ends as an invalid QTime.
    QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (moment.isValid())
        return moment.time();
    return QTime::fromString(text, QStringLiteral("HH:mm:ss"));
}
