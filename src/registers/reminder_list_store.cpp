/*
 * Builds and runs the queries over NAP_USER for the reminders tab. The list, the count and the day
 * set take their condition from ReminderFilterClause, so the same filter selects the same
 * reminders in each of them. The clause fills the list of bound values it is given, which then
 * goes to the query with the text.
 */
#include "registers/reminder_list_store.h"

SqlRows ReminderListRows(SqliteDb& db, const CurrentUserRecord& user, const ReminderFilter& filter,
                         const ReminderKindTexts& kinds)
{
    const RegisterInfo& doc = RegisterInfo::doc();
    const RegisterInfo& ltr = RegisterInfo::ltr();
    // These five values belong to the marks of the VID_TEXT case, which stand first in the text;
    // the filter clause adds its values behind them, so the order must stay.
    QVariantList params{doc.storedCode, kinds.internal, ltr.storedCode, kinds.correspondence, kinds.none};
    // The number and date of the reminder's document in the register of its IS_DOC.
    const auto documentColumn = [](const RegisterInfo& reg, const QString& column, const char* alias) {
        // A reminder of the other register gets NULL, as the CASE has no ELSE. If several
        // documents share the key, the one with the lowest Код is taken.
        return QStringLiteral("CASE WHEN n.[IS_DOC] = %1 THEN (SELECT d.%2 FROM %3 d WHERE d.%4 = n.[KOD_DOC] "
                              "ORDER BY d.[Код] LIMIT 1) END AS [%5], ")
            .arg(QString::number(reg.storedCode), sqlName(column), sqlName(reg.table), sqlName(reg.keyColumn),
                 QLatin1String(alias));
    };
    const QString sql =
        QStringLiteral(
            "SELECT n.[KOD] AS [KOD], n.[KOD_DOC] AS [KOD_DOC], n.[IS_DOC] AS [IS_DOC], "
            "n.[DATE_START] AS [DATE_START], n.[DAY_COUNT] AS [DAY_COUNT], n.[COMMENT] AS [COMMENT], "
            "n.[DATE_NAP] AS [DATE_NAP], "
            "n.[TYPE_NAP] AS [TYPE_NAP], n.[SEND_DATE] AS [SEND_DATE], n.[SEND_CHECK] AS [SEND_CHECK], "
            "n.[CHECK_CLOSE] AS [CHECK_CLOSE], "
            "CASE IFNULL(n.[IS_DOC], 0) WHEN ? THEN ? WHEN ? THEN ? ELSE ? END AS [VID_TEXT], ")
        + documentColumn(doc, QStringLiteral("NOMER_DOC"), "DOCNUMERS")
        + documentColumn(doc, doc.dateColumn, "DOCDATES")
        + documentColumn(ltr, QStringLiteral("NOMER_DOC"), "LTRNUMERS")
        + documentColumn(ltr, ltr.dateColumn, "LTRDATES")
        + QStringLiteral("(SELECT t.[NAP_TYPE] FROM [TYPENAP] t WHERE t.[KOD] = n.[TYPE_NAP]) AS [NAP_TYPE] "
                         "FROM [NAP_USER] n WHERE ")
        + ReminderFilterClause(user, filter, params) + QStringLiteral(" ORDER BY n.[DATE_START], n.[KOD]");
    return db.select(sql, params);
}

int ReminderCount(SqliteDb& db, const CurrentUserRecord& user, const ReminderFilter& filter)
{
    QVariantList params;
    const QString where = ReminderFilterClause(user, filter, params);
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM [NAP_USER] n WHERE ") + where, params).toInt();
}

QSet<QDate> ReminderDays(SqliteDb& db, const CurrentUserRecord& user, const ReminderFilter& filter)
{
    QVariantList params;
    const QString where = ReminderFilterClause(user, filter, params);
    // The first ten characters are the date of an ISO text: "2024-03-05T10:00" counts as
    // "2024-03-05", so reminders of one day give one row.
    SqlQuery q = db.query(QStringLiteral("SELECT DISTINCT substr(n.[DATE_START], 1, 10) FROM [NAP_USER] n WHERE ") + where,
                          params);
    QSet<QDate> days;
    while (q.next()) {
        const QDate d = QDate::fromString(q.text(0), Qt::ISODate);
        // An empty or unreadable date gives an invalid QDate and marks no day.
        if (d.isValid())
            days.insert(d);
    }
    return days;
}

QVariant ReminderKind(SqliteDb& db, qint64 reminder)
{
    // IFNULL gives a reminder without a stored kind 0, which keeps it apart from a deleted one.
    return db.scalar(QStringLiteral("SELECT IFNULL([IS_DOC], 0) FROM [NAP_USER] WHERE [KOD] = ?"), {reminder});
}
