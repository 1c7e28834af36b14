/*
 * Builds the SQL that picks reminders for a period and a user, and runs the statements that read
 * and change one reminder with its contacts, users and notice dates. The clause builders append
 * text and bound values in step, so the order of params has to follow the order of the question
 * marks. The editor's writes run in a transaction and pass RequireReminder before the commit, so a
 * reminder or document deleted meanwhile ends them with an exception. No state is kept between
 * calls; everything goes through the caller's SqliteDb.
 */
#include "reminders/reminder_store.h"

#include "core/program.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform/sqlite_db.h"

QString ReminderVisibilityClause(const CurrentUserRecord& user, bool onlyMine, QVariantList& params)
{
    if (user.isAdmin())
        return QString();
    // Bound once, because the text in listed has one question mark and each branch below uses it
    // once.
    params << user.UserKey.toLongLong();
    const QString listed = QStringLiteral(
        "EXISTS (SELECT 1 FROM [NAP_ACCESS] a WHERE a.[NAP_KOD] = n.[KOD] AND a.[USER_KOD] = ?)");
    if (onlyMine)
        return QStringLiteral(" AND ") + listed;
    // With user 7, a reminder listing 7 and 9 passes, one listing only 9 does not, and one without
    // NAP_ACCESS rows passes here but not under onlyMine.
    return QStringLiteral(" AND (") + listed +
           QStringLiteral(" OR NOT EXISTS (SELECT 1 FROM [NAP_ACCESS] a WHERE a.[NAP_KOD] = n.[KOD]))");
}

QString ReminderFilterClause(const CurrentUserRecord& user, const ReminderFilter& filter, QVariantList& params)
{
    // Stored days are "yyyy-MM-dd" (a time, if any, follows), so the half-open range of texts holds every day.
    const QString from = isoDate(filter.first);
    // With last on 31 March the bound is the text of 1 April, so a stored 31 March followed by a
    // time still sorts below it.
    const QString to = isoDate(filter.last.addDays(1));
    // The IN over a UNION yields a reminder once, however many of its dates match. A reminder
    // found by a notice date alone still needs a filled DATE_START.
    QString sql = QStringLiteral(
        "n.[KOD] IN (SELECT s.[KOD] FROM [NAP_USER] s WHERE s.[DATE_START] >= ? AND s.[DATE_START] < ? "
        "UNION SELECT d.[NAP_KOD] FROM [DATES_NAP] d WHERE d.[NAP_DATE] >= ? AND d.[NAP_DATE] < ?) "
        "AND n.[KOD] <> 0 AND n.[DATE_START] IS NOT NULL AND n.[DATE_START] <> ''");
    // Two pairs for the two halves of the UNION; they must be pushed before the visibility clause
    // adds the user key, whose question mark comes later in the text.
    params << from << to << from << to;
    // A NULL in CHECK_CLOSE counts as open; the status All adds no condition.
    if (filter.status == ReminderStatus::Closed)
        sql += QStringLiteral(" AND IFNULL(n.[CHECK_CLOSE], 0) <> 0");
    else if (filter.status == ReminderStatus::Open)
        sql += QStringLiteral(" AND IFNULL(n.[CHECK_CLOSE], 0) = 0");
    return sql + ReminderVisibilityClause(user, filter.onlyMine, params);
}

QDate ReminderNoticeDate(const QDate& eventDate, int days)
{
    // An event on the 10th with 3 days gives the 7th. The days are widened to 64 bits before the
    // minus, so even the smallest int can be negated.
    return eventDate.addDays(-qint64(days));
}

qint64 InsertReminder(SqliteDb& db, const QString& documentKey, std::optional<Register> reg)
{
    SqlTransaction transaction(db);
    // Checked in the transaction of the insert, so no reminder is made for a document already
    // gone. Without a register, or with the key "0", there is no document to look for.
    if (reg && documentKey != QLatin1String("0"))
        RequireDocument(db, *reg, documentKey);
    db.exec(QStringLiteral("INSERT INTO [NAP_USER] ([KOD_DOC], [IS_DOC], [SEND_CHECK]) VALUES (?, ?, 0)"),
            {documentKey, reg ? RegisterInfo::of(*reg).storedCode : 0});
    const qint64 key = db.lastInsertId();
    transaction.commit();
    return key;
}

void RequireReminder(SqliteDb& db, qint64 reminder)
{
    const SqlRows row =
        db.select(QStringLiteral("SELECT [IS_DOC], [KOD_DOC] FROM [NAP_USER] WHERE [KOD] = ?"), {reminder});
    if (row.isEmpty())
        throw DatabaseError(kReminderGone);
    // The reverse of the storedCode written by InsertReminder. When no register comes back, or the
    // key is "0", the reminder row alone is enough to pass.
    const std::optional<Register> reg = RegisterInfo::ofStoredCode(row.value(0, 0).toInt());
    const QString documentKey = row.value(0, 1).toString();
    if (reg && documentKey != QLatin1String("0"))
        RequireDocument(db, *reg, documentKey);
}

bool AddReminderContact(SqliteDb& db, qint64 reminder, qint64 person, bool send, const QString& role)
{
    SqlTransaction transaction(db);
    RequireReminder(db, reminder);
    // The look-up and the insert are one statement. A person already listed keeps the old row with
    // its role and send mark, whatever is passed now.
    db.exec(QStringLiteral("INSERT INTO [ACTION_LIST] ([NAP_KOD], [CON_KOD], [CON_TYPE], [SEND_CHECK]) "
                           "SELECT ?, ?, ?, ? WHERE NOT EXISTS "
                           "(SELECT 1 FROM [ACTION_LIST] WHERE [NAP_KOD] = ? AND [CON_KOD] = ?)"),
            {reminder, person, role, send ? 1 : 0, reminder, person});
    // Has to follow the insert directly, before another write changes the count; 0 means the
    // person was listed already.
    const bool added = db.changes() > 0;
    transaction.commit();
    return added;
}

bool AddReminderUser(SqliteDb& db, qint64 reminder, qint64 user)
{
    SqlTransaction transaction(db);
    RequireReminder(db, reminder);
    // The same single-statement guard as for contacts, except that a new user starts with the send
    // mark on.
    db.exec(QStringLiteral("INSERT INTO [NAP_ACCESS] ([NAP_KOD], [USER_KOD], [SEND_CHECK]) "
                           "SELECT ?, ?, 1 WHERE NOT EXISTS "
                           "(SELECT 1 FROM [NAP_ACCESS] WHERE [NAP_KOD] = ? AND [USER_KOD] = ?)"),
            {reminder, user, reminder, user});
    const bool added = db.changes() > 0;
    transaction.commit();
    return added;
}

void DeleteReminder(SqliteDb& db, qint64 reminder)
{
    SqlTransaction transaction(db);
    // The table names come from this fixed list, so only they are put into the text while the key
    // stays bound. There is no RequireReminder here: deleting a reminder that is already gone
    // simply matches no rows.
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
    // Search and insert share the transaction. The collation is there to accept the name in
    // another letter case, and among several matches the lowest KOD is taken.
    const QVariant found =
        db.scalar(QStringLiteral("SELECT [KOD] FROM [TYPENAP] WHERE [NAP_TYPE] = ? COLLATE RU_NOCASE ORDER BY [KOD] LIMIT 1"), {name});
    qint64 key = found.toLongLong();
    if (!found.isValid() || found.isNull()) {
        db.exec(QStringLiteral("INSERT INTO [TYPENAP] ([NAP_TYPE]) VALUES (?)"), {name});
        key = db.lastInsertId();
    }
    transaction.commit();
    return key;
}

ReminderLists ReadReminderLists(SqliteDb& db, qint64 reminder)
{
    ReminderLists lists;
    // The LEFT JOINs here and for the users keep a row whose person or user no longer exists; its
    // name and mail are then null.
    lists.contacts = db.select(
        QStringLiteral("SELECT l.[KOD] AS [KOD], l.[CON_KOD] AS [CON_KOD], l.[CON_TYPE] AS [CON_TYPE], "
                       "l.[SEND_CHECK] AS [SEND_CHECK], g.[AG_NAME] AS [FIO], "
                       "g.[MAIN_MAIL] AS [MAIL] FROM [ACTION_LIST] l LEFT JOIN [AGENT] g ON g.[Код] = l.[CON_KOD] "
                       "WHERE l.[NAP_KOD] = ? ORDER BY l.[KOD]"),
        {reminder});
    lists.users = db.select(
        QStringLiteral("SELECT a.[KOD] AS [KOD], a.[USER_KOD] AS [USER_KOD], a.[SEND_CHECK] AS [SEND_CHECK], "
                       "u.[NAME_US] AS [NAMEUSER], "
                       "u.[MAIL_LOGIN] AS [MAIL] FROM [NAP_ACCESS] a LEFT JOIN [USERS] u ON u.[Код] = a.[USER_KOD] "
                       "WHERE a.[NAP_KOD] = ? ORDER BY a.[KOD]"),
        {reminder});
    lists.dates = db.select(
        QStringLiteral("SELECT [KOD], [NAP_DATE] FROM [DATES_NAP] WHERE [NAP_KOD] = ? ORDER BY [NAP_DATE], [KOD]"),
        {reminder});
    return lists;
}

SqlRows ReadReminder(SqliteDb& db, qint64 reminder)
{
    // Both registers are searched by the same key whatever IS_DOC says, so a caller must choose
    // between the DOC and LTR pairs by IS_DOC. Ordering by Код with LIMIT 1 makes the number and
    // the date come from the same row when a key occurs twice.
    return db.select(
        QStringLiteral(
            "SELECT n.[KOD_DOC] AS [KOD_DOC], n.[IS_DOC] AS [IS_DOC], n.[DATE_START] AS [DATE_START], "
            "n.[DAY_COUNT] AS [DAY_COUNT], n.[COMMENT] AS [COMMENT], n.[CHECK_CLOSE] AS [CHECK_CLOSE], "
            "n.[NOTSEND] AS [NOTSEND], n.[SEND_TODATE] AS [SEND_TODATE], n.[SEND_TODATES] AS [SEND_TODATES], "
            "n.[TYPE_NAP] AS [TYPE_NAP], n.[DATE_NAP] AS [DATE_NAP], "
            "(SELECT t.[NAP_TYPE] FROM [TYPENAP] t WHERE t.[KOD] = n.[TYPE_NAP]) AS [NAP_TYPE], "
            "(SELECT d.[NOMER_DOC] FROM [DOC_V] d WHERE d.[NOM] = n.[KOD_DOC] ORDER BY d.[Код] LIMIT 1) AS [DOCNUMERS], "
            "(SELECT d.[DATADOC] FROM [DOC_V] d WHERE d.[NOM] = n.[KOD_DOC] ORDER BY d.[Код] LIMIT 1) AS [DOCDATES], "
            "(SELECT l.[NOMER_DOC] FROM [LTR] l WHERE l.[Nomer] = n.[KOD_DOC] ORDER BY l.[Код] LIMIT 1) AS [LTRNUMERS], "
            "(SELECT l.[Data] FROM [LTR] l WHERE l.[Nomer] = n.[KOD_DOC] ORDER BY l.[Код] LIMIT 1) AS [LTRDATES] "
            "FROM [NAP_USER] n WHERE n.[KOD] = ?"),
        {reminder});
}

bool ReminderExists(SqliteDb& db, qint64 reminder)
{
    return db.scalar(QStringLiteral("SELECT 1 FROM [NAP_USER] WHERE [KOD] = ?"), {reminder}).isValid();
}

std::optional<EventTypeName> FindEventType(SqliteDb& db, qint64 key)
{
    const SqlRows row = db.select(QStringLiteral("SELECT [KOD], [NAP_TYPE] FROM [TYPENAP] WHERE [KOD] = ?"), {key});
    if (row.isEmpty())
        return std::nullopt;
    return EventTypeName{row.value(0, 0).toLongLong(), row.value(0, 1).toString()};
}

namespace {

void addPerson(SqliteDb& db, qint64 reminder, qint64 currentUser, qint64 person, const QString& role)
{
    if (person <= 0)
        return;
    // An unknown person is skipped without an error, so one stale key does not undo the whole
    // starting list.
    if (!db.scalar(QStringLiteral("SELECT 1 FROM [AGENT] WHERE [Код] = ?"), {person}).isValid())
        return;
    AddReminderContact(db, reminder, person, true, role);
    // A person without a linked user has NULL here, which becomes 0 and adds only the contact.
    const qint64 user =
        db.scalar(QStringLiteral("SELECT [USER_ID] FROM [AGENT] WHERE [Код] = ?"), {person}).toLongLong();
    if (user > 0 && user != currentUser)
        AddReminderUser(db, reminder, user);
}

}  // namespace

void AddReminderPeople(SqliteDb& db, qint64 reminder, qint64 currentUser, const ReminderStartingPeople& people)
{
    SqlTransaction transaction(db);
    // The order decides the role: a person who is both initiator and executor stays "Инициатор",
    // since the second add finds the row. The add functions open their own SqlTransaction inside
    // this one, so that class must allow nesting.
    addPerson(db, reminder, currentUser, people.initiator, QStringLiteral("Инициатор"));
    addPerson(db, reminder, currentUser, people.executor, QStringLiteral("Исполнитель"));
    // Added straight from the key, without the comparison with currentUser that addPerson makes
    // for linked users.
    if (people.user > 0)
        AddReminderUser(db, reminder, people.user);
    addPerson(db, reminder, currentUser, people.approver, QStringLiteral("Согласователь"));
    for (const auto& [person, role] : people.others)
        addPerson(db, reminder, currentUser, person, role);
    transaction.commit();
}

RowUpdate SaveReminder(SqliteDb& db, qint64 reminder, const ReminderSave& save)
{
    SqlTransaction transaction(db);
    // With nothing read there are no old values to compare, so an empty list is passed and only
    // the outcome is used; the whole row is written further down.
    const RowUpdate update = UpdateChangedColumns(db, QStringLiteral("NAP_USER"), QStringLiteral("KOD"), reminder,
                                                  save.read.isEmpty() ? QList<ColumnWrite>{} : save.writes);
    // Leaves before the commit, so neither the notice dates nor the journal are touched.
    if (update.outcome != RowUpdate::Outcome::Written)
        return update;
    RequireReminder(db, reminder);
    if (save.read.isEmpty()) {
        // Not read when shown (it appeared meanwhile): written whole.
        QStringList sets;
        QVariantList params;
        // Names and values are gathered in the same order and the key is bound last, for the
        // WHERE. At least one column is needed, or the SET list would be empty.
        for (const auto& [column, value] : save.whole) {
            sets << sqlName(column) + QStringLiteral(" = ?");
            params << value;
        }
        params << reminder;
        db.exec(QStringLiteral("UPDATE [NAP_USER] SET %1 WHERE [KOD] = ?").arg(sets.join(QStringLiteral(", "))),
                params);
    }
    // The notice dates go only when "Не отправлять уведомления" is on as stored now: a mark another user took
    // off meanwhile (and the dates added since) stay.
    if (save.removeNoticeDates
        && db.scalar(QStringLiteral("SELECT [NOTSEND] FROM [NAP_USER] WHERE [KOD] = ?"), {reminder}).toInt() != 0)
        db.exec(QStringLiteral("DELETE FROM [DATES_NAP] WHERE [NAP_KOD] = ?"), {reminder});
    // Called before the commit, so the journal row belongs to the same transaction; an exception
    // from it also keeps the save from being committed.
    if (save.journal)
        save.journal();
    transaction.commit();
    return update;
}

namespace {

// One write of the editor's lists, when the reminder and its document are still there.
void writeOfReminder(SqliteDb& db, qint64 reminder, const QString& sql, const QVariantList& params)
{
    // The statements passed in match the row key together with NAP_KOD, so a key from another
    // reminder changes nothing. A row already removed is no error either.
    SqlTransaction transaction(db);
    RequireReminder(db, reminder);
    db.exec(sql, params);
    transaction.commit();
}

void toggleSend(SqliteDb& db, qint64 reminder, const QString& table, qint64 row)
{
    // The flip is computed from the stored value, not from what the editor shows. NULL fails the
    // comparison and so becomes 1.
    writeOfReminder(db, reminder,
                    QStringLiteral("UPDATE %1 SET [SEND_CHECK] = CASE WHEN [SEND_CHECK] <> 0 THEN 0 ELSE 1 END "
                                   "WHERE [KOD] = ? AND [NAP_KOD] = ?")
                        .arg(sqlName(table)),
                    {row, reminder});
}

}  // namespace

void RemoveReminderContact(SqliteDb& db, qint64 reminder, qint64 row)
{
    writeOfReminder(db, reminder, QStringLiteral("DELETE FROM [ACTION_LIST] WHERE [KOD] = ? AND [NAP_KOD] = ?"),
                    {row, reminder});
}

void RemoveReminderUser(SqliteDb& db, qint64 reminder, qint64 row)
{
    writeOfReminder(db, reminder, QStringLiteral("DELETE FROM [NAP_ACCESS] WHERE [KOD] = ? AND [NAP_KOD] = ?"),
                    {row, reminder});
}

void ToggleReminderContactSend(SqliteDb& db, qint64 reminder, qint64 row)
{
    toggleSend(db, reminder, QStringLiteral("ACTION_LIST"), row);
}

void ToggleReminderUserSend(SqliteDb& db, qint64 reminder, qint64 row)
{
    toggleSend(db, reminder, QStringLiteral("NAP_ACCESS"), row);
}

void AddNoticeDates(SqliteDb& db, qint64 reminder, const QList<QDate>& days)
{
    SqlTransaction transaction(db);
    // One check serves the whole batch, as it shares the transaction with the inserts.
    RequireReminder(db, reminder);
    for (const QDate& d : days)
        db.exec(QStringLiteral("INSERT INTO [DATES_NAP] ([NAP_KOD], [NAP_DATE]) VALUES (?, ?)"),
                {reminder, isoDate(d)});
    transaction.commit();
}

void RemoveNoticeDate(SqliteDb& db, qint64 reminder, qint64 row)
{
    writeOfReminder(db, reminder, QStringLiteral("DELETE FROM [DATES_NAP] WHERE [KOD] = ? AND [NAP_KOD] = ?"),
                    {row, reminder});
}

void MarkReminderSent(SqliteDb& db, qint64 reminder, const QDate& day)
{
    // Without RequireReminder: a reminder deleted meanwhile matches no row. The send marks of its
    // contacts and users stay as they are.
    db.exec(QStringLiteral("UPDATE [NAP_USER] SET [SEND_CHECK] = 1, [SEND_DATE] = ? WHERE [KOD] = ?"),
            {isoDate(day), reminder});
}

QVariant ReminderDocumentCode(SqliteDb& db, Register reg, const QString& documentKey)
{
    const RegisterInfo& info = RegisterInfo::of(reg);
    // Table and column differ by register and come from RegisterInfo; only the key is bound. The
    // lowest Код wins if the key repeats.
    return db.scalar(QStringLiteral("SELECT [Код] FROM %1 WHERE %2 = ? ORDER BY [Код] LIMIT 1")
                         .arg(sqlName(info.table), sqlName(info.keyColumn)),
                     {documentKey});
}

SqlRows ReadMailAccountRow(SqliteDb& db, qint64 user)
{
    return db.select(
        QStringLiteral("SELECT [MAIL_SERVER], [MAIL_PORT], [MAIL_LOGIN], [MAIL_PASSWORD], [MAIL_SSL] FROM [USERS] "
                     "WHERE [Код] = ?"),
        {user});
}
