#include "reminders/reminder_store.h"

#include "core/program.h"
#include "data/document_keys.h"
#include "platform/sqlite_db.h"

QString ReminderVisibilityClause(const CurrentUserRecord& user, bool onlyMine, QVariantList& params)
{
    if (user.isAdmin())
        return QString();
    params << user.UserKey.toLongLong();
    const QString listed = QStringLiteral(
        "EXISTS (SELECT 1 FROM [NAP_ACCESS] a WHERE a.[NAP_KOD] = n.[KOD] AND a.[USER_KOD] = ?)");
    if (onlyMine)
        return QStringLiteral(" AND ") + listed;
    return QStringLiteral(" AND (") + listed +
           QStringLiteral(" OR NOT EXISTS (SELECT 1 FROM [NAP_ACCESS] a WHERE a.[NAP_KOD] = n.[KOD]))");
}

QString ReminderFilterClause(const CurrentUserRecord& user, const ReminderFilter& filter, QVariantList& params)
{
    // Stored days are "yyyy-MM-dd" (a time, if any, follows), so the half-open range of texts holds every day.
    const QString from = isoDate(filter.first);
    const QString to = isoDate(filter.last.addDays(1));
    QString sql = QStringLiteral(
        "n.[KOD] IN (SELECT s.[KOD] FROM [NAP_USER] s WHERE s.[DATE_START] >= ? AND s.[DATE_START] < ? "
        "UNION SELECT d.[NAP_KOD] FROM [DATES_NAP] d WHERE d.[NAP_DATE] >= ? AND d.[NAP_DATE] < ?) "
        "AND n.[KOD] <> 0 AND n.[DATE_START] IS NOT NULL AND n.[DATE_START] <> ''");
    params << from << to << from << to;
    if (filter.status == ReminderStatus::Closed)
        sql += QStringLiteral(" AND IFNULL(n.[CHECK_CLOSE], 0) <> 0");
    else if (filter.status == ReminderStatus::Open)
        sql += QStringLiteral(" AND IFNULL(n.[CHECK_CLOSE], 0) = 0");
    return sql + ReminderVisibilityClause(user, filter.onlyMine, params);
}

QDate ReminderNoticeDate(const QDate& eventDate, int days)
{
    return eventDate.addDays(-qint64(days));
}

qint64 InsertReminder(SqliteDb& db, const QString& documentKey, int kind)
{
    SqlTransaction transaction(db);
    if ((kind == 1 || kind == 2) && documentKey != QLatin1String("0"))
        RequireDocument(db, kind == 1, documentKey);
    db.exec(QStringLiteral("INSERT INTO [NAP_USER] ([KOD_DOC], [IS_DOC], [SEND_CHECK]) VALUES (?, ?, 0)"),
            {documentKey, kind});
    const qint64 key = db.lastInsertId();
    transaction.commit();
    return key;
}

bool AddReminderContact(SqliteDb& db, qint64 reminder, qint64 person, bool send, const QString& role)
{
    db.exec(QStringLiteral("INSERT INTO [ACTION_LIST] ([NAP_KOD], [CON_KOD], [CON_TYPE], [SEND_CHECK]) "
                           "SELECT ?, ?, ?, ? WHERE NOT EXISTS "
                           "(SELECT 1 FROM [ACTION_LIST] WHERE [NAP_KOD] = ? AND [CON_KOD] = ?)"),
            {reminder, person, role, send ? 1 : 0, reminder, person});
    return db.changes() > 0;
}

bool AddReminderUser(SqliteDb& db, qint64 reminder, qint64 user)
{
    db.exec(QStringLiteral("INSERT INTO [NAP_ACCESS] ([NAP_KOD], [USER_KOD], [SEND_CHECK]) "
                           "SELECT ?, ?, 1 WHERE NOT EXISTS "
                           "(SELECT 1 FROM [NAP_ACCESS] WHERE [NAP_KOD] = ? AND [USER_KOD] = ?)"),
            {reminder, user, reminder, user});
    return db.changes() > 0;
}

void DeleteReminder(SqliteDb& db, qint64 reminder)
{
    SqlTransaction transaction(db);
    for (const char* table : {"ACTION_LIST", "NAP_ACCESS", "DATES_NAP"})
        db.exec(QStringLiteral("DELETE FROM %1 WHERE [NAP_KOD] = ?").arg(sqlName(QString::fromLatin1(table))),
                {reminder});
    db.exec(QStringLiteral("DELETE FROM [NAP_USER] WHERE [KOD] = ?"), {reminder});
    transaction.commit();
}

qint64 ApprovalEventType(SqliteDb& db)
{
    const QString name = QStringLiteral("Согласование");
    SqlTransaction transaction(db);
    const QVariant found =
        db.scalar(QStringLiteral("SELECT [KOD] FROM [TYPENAP] WHERE [NAP_TYPE] = ? ORDER BY [KOD] LIMIT 1"), {name});
    qint64 key = found.toLongLong();
    if (!found.isValid() || found.isNull()) {
        db.exec(QStringLiteral("INSERT INTO [TYPENAP] ([NAP_TYPE]) VALUES (?)"), {name});
        key = db.lastInsertId();
    }
    transaction.commit();
    return key;
}
