#include "registers/reminder_list_store.h"

SqlRows ReminderListRows(SqliteDb& db, const CurrentUserRecord& user, const ReminderFilter& filter,
                         const ReminderKindTexts& kinds)
{
    QVariantList params{kinds.internal, kinds.correspondence, kinds.none};
    const QString sql =
        QStringLiteral(
            "SELECT n.[KOD] AS [KOD], n.[KOD_DOC] AS [KOD_DOC], n.[IS_DOC] AS [IS_DOC], "
            "n.[DATE_START] AS [DATE_START], n.[DAY_COUNT] AS [DAY_COUNT], n.[COMMENT] AS [COMMENT], "
            "n.[DATE_NAP] AS [DATE_NAP], "
            "n.[TYPE_NAP] AS [TYPE_NAP], n.[SEND_DATE] AS [SEND_DATE], n.[SEND_CHECK] AS [SEND_CHECK], "
            "n.[CHECK_CLOSE] AS [CHECK_CLOSE], "
            "CASE IFNULL(n.[IS_DOC], 0) WHEN 1 THEN ? WHEN 2 THEN ? ELSE ? END AS [VID_TEXT], "
            "CASE WHEN n.[IS_DOC] = 1 THEN (SELECT d.[NOMER_DOC] FROM [DOC_V] d WHERE d.[NOM] = n.[KOD_DOC] "
            "ORDER BY d.[Код] LIMIT 1) END AS [DOCNUMERS], "
            "CASE WHEN n.[IS_DOC] = 1 THEN (SELECT d.[DATADOC] FROM [DOC_V] d WHERE d.[NOM] = n.[KOD_DOC] "
            "ORDER BY d.[Код] LIMIT 1) END AS [DOCDATES], "
            "CASE WHEN n.[IS_DOC] = 2 THEN (SELECT l.[NOMER_DOC] FROM [LTR] l WHERE l.[Nomer] = n.[KOD_DOC] "
            "ORDER BY l.[Код] LIMIT 1) END AS [LTRNUMERS], "
            "CASE WHEN n.[IS_DOC] = 2 THEN (SELECT l.[Data] FROM [LTR] l WHERE l.[Nomer] = n.[KOD_DOC] "
            "ORDER BY l.[Код] LIMIT 1) END AS [LTRDATES], "
            "(SELECT t.[NAP_TYPE] FROM [TYPENAP] t WHERE t.[KOD] = n.[TYPE_NAP]) AS [NAP_TYPE] "
            "FROM [NAP_USER] n WHERE ") +
        ReminderFilterClause(user, filter, params) + QStringLiteral(" ORDER BY n.[DATE_START], n.[KOD]");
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
    SqlQuery q = db.query(QStringLiteral("SELECT DISTINCT substr(n.[DATE_START], 1, 10) FROM [NAP_USER] n WHERE ") + where,
                          params);
    QSet<QDate> days;
    while (q.next()) {
        const QDate d = QDate::fromString(q.text(0), Qt::ISODate);
        if (d.isValid())
            days.insert(d);
    }
    return days;
}

QVariant ReminderKind(SqliteDb& db, qint64 reminder)
{
    return db.scalar(QStringLiteral("SELECT IFNULL([IS_DOC], 0) FROM [NAP_USER] WHERE [KOD] = ?"), {reminder});
}
