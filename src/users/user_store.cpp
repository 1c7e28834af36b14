/*
 * Reads and writes the rows of the USERS table for the login, the pickers and the user list. A
 * login first resolves name and password to a key, and that key is what the token, mail password,
 * role, update and delete calls take. Names are compared with the RU_NOCASE collation both at
 * login and before a write, so the two agree on which names are equal. Work that checks something
 * and then writes on the strength of it runs inside one SqlTransaction.
 */
#include "users/user_store.h"

#include "platform/passwords.h"

#include <QRandomGenerator>

namespace {

// The limit itself is never drawn: tokens run from 0 to 199999999.
constexpr quint32 kTokenLimit = 200000000;
const QString kAdministrator = QStringLiteral("Администратор");

}  // namespace

QStringList UserNames(SqliteDb& db)
{
    QStringList names;
    const SqlRows rows = db.select(QStringLiteral("SELECT [NAME_US] FROM [USERS] ORDER BY [Код]"));
    for (const QVariantList& row : rows.rows)
        names << row.at(0).toString();
    return names;
}

// The name only narrows the candidates; the password decides among them. With two rows of one
// name, a mismatch on the first moves on to the second instead of failing the login.
qint64 FindUserByPassword(SqliteDb& db, const QString& name, const QString& password)
{
    // Several users may share a name: the first one, in table order, whose password matches.
    const SqlRows rows = db.select(
        QStringLiteral("SELECT [Код], [PAROL_US] FROM [USERS] WHERE [NAME_US] = ? COLLATE RU_NOCASE ORDER BY [Код]"), {name});
    for (const QVariantList& row : rows.rows) {
        // A user with a NULL password is passed over, so even an empty input does not match that
        // row.
        if (row.at(1).isNull())
            continue;
        if (PasswordMatches(row.at(1).toString(), password))
            return row.at(0).toLongLong();
    }
    return -1;
}

void WriteSessionToken(SqliteDb& db, qint64 userKey)
{
    SqlTransaction transaction(db);  // no other workstation takes the same token in between
    QString token;
    // Draws again until no row holds the token. Rows without a session hold NULL, which never
    // equals a value in SQL, so they do not count as taken.
    do {
        token = QString::number(QRandomGenerator::global()->bounded(kTokenLimit));
    } while (db.scalar(QStringLiteral("SELECT COUNT(*) FROM [USERS] WHERE [VHOD] = ?"), {token}).toLongLong() > 0);
    db.exec(QStringLiteral("UPDATE [USERS] SET [VHOD] = ? WHERE [Код] = ?"), {token, userKey});
    transaction.commit();
}

void ClearSessionToken(SqliteDb& db, qint64 userKey)
{
    // NULL rather than an empty text keeps the row out of the comparison that WriteSessionToken
    // makes.
    db.exec(QStringLiteral("UPDATE [USERS] SET [VHOD] = NULL WHERE [Код] = ?"), {userKey});
}

SqlQuery UserPickerRows(SqliteDb& db)
{
    return db.query(QStringLiteral("SELECT [Код], [NAME_US], [GRUP_USERS] FROM [USERS] ORDER BY [Код]"));
}

SqlQuery UserListRows(SqliteDb& db, const QStringList& flagColumns)
{
    // The ten fixed columns come first, so the first of flagColumns is at index 10 of each row,
    // whatever flags are asked for.
    const QStringList columns =
        QStringList{QStringLiteral("Код"),         QStringLiteral("NAME_US"),     QStringLiteral("PRAVA_US"),
                    QStringLiteral("GRUP_USERS"),  QStringLiteral("MAIL_SERVER"), QStringLiteral("MAIL_LOGIN"),
                    QStringLiteral("MAIL_PORT"),   QStringLiteral("MAIL_SSL"),    QStringLiteral("IS_LTR"),
                    QStringLiteral("IS_DOC")} +
        flagColumns;
    // The separator carries the inner brackets and the pattern the outer ones: Код and NAME_US
    // become [Код], [NAME_US].
    return db.query(QStringLiteral("SELECT [%1] FROM [USERS] ORDER BY [GRUP_USERS] COLLATE RU_NOCASE, [Код]")
                        .arg(columns.join(QStringLiteral("], ["))));
}

QString StoredMailPassword(SqliteDb& db, qint64 userKey)
{
    return db.scalar(QStringLiteral("SELECT [MAIL_PASSWORD] FROM [USERS] WHERE [Код] = ?"), {userKey}).toString();
}

bool ReplaceMailPassword(SqliteDb& db, qint64 userKey, const QString& old, const QString& stored)
{
    // The old value in the WHERE clause makes this a compare-and-set: a password changed since it
    // was read is left alone, and no row counts as changed. IFNULL lets a row with NULL match an
    // empty old value.
    db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PASSWORD] = ? WHERE [Код] = ? AND IFNULL([MAIL_PASSWORD], '') = ?"),
            {stored, userKey, old});
    return db.changes() > 0;
}

QString StoredRole(SqliteDb& db, qint64 userKey)
{
    return db.scalar(QStringLiteral("SELECT [PRAVA_US] FROM [USERS] WHERE [Код] = ?"), {userKey}).toString();
}

qint64 AdministratorCount(SqliteDb& db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM [USERS] WHERE [PRAVA_US] = ?"), {kAdministrator})
        .toLongLong();
}

std::optional<UserNameAndRole> FindUserNameAndRole(SqliteDb& db, qint64 userKey)
{
    const SqlRows row = db.select(QStringLiteral("SELECT [NAME_US], [PRAVA_US] FROM [USERS] WHERE [Код] = ?"), {userKey});
    if (row.isEmpty())
        return std::nullopt;
    return UserNameAndRole{row.value(0, 0).toString(), row.value(0, 1).toString()};
}

namespace {

// The stored name of a user other than exceptKey whose name equals name as the login compares them; empty when none.
QString NameHolder(SqliteDb& db, const QString& name, qint64 exceptKey)
{
    return db
        .scalar(QStringLiteral("SELECT [NAME_US] FROM [USERS] WHERE [NAME_US] = ? COLLATE RU_NOCASE AND [Код] <> ? ORDER BY [Код]"),
                {name, exceptKey})
        .toString();
}

// A row that does not write NAME_US cannot clash, so it passes and taken stays untouched.
// Otherwise taken receives the holder's name, or an empty text when the name is free.
bool NameFree(SqliteDb& db, const UserColumns& row, qint64 exceptKey, QString* taken)
{
    const qsizetype i = row.columns.indexOf(QStringLiteral("NAME_US"));
    if (i < 0)
        return true;
    const QString holder = NameHolder(db, row.values.at(i).toString(), exceptKey);
    if (taken)
        *taken = holder;
    return holder.isEmpty();
}

}  // namespace

qint64 InsertUser(SqliteDb& db, const UserColumns& row, QString* taken)
{
    SqlTransaction transaction(db);
    // The key -1 exempts nobody, as the new user has no row yet. Nothing has been written when
    // this returns.
    if (!NameFree(db, row, -1, taken))
        return -1;
    QStringList marks;
    for (qsizetype i = 0; i < row.columns.size(); ++i)
        marks << QStringLiteral("?");
    db.exec(QStringLiteral("INSERT INTO [USERS] ([%1]) VALUES (%2)")
                .arg(row.columns.join(QStringLiteral("], [")), marks.join(QStringLiteral(", "))),
            row.values);
    // Read before anything else is inserted on this connection, which would replace the id.
    const qint64 key = db.lastInsertId();
    transaction.commit();
    return key;
}

bool UpdateUser(SqliteDb& db, qint64 userKey, const UserColumns& row, QString* taken)
{
    SqlTransaction transaction(db);
    // A name kept as it is stays, also where an earlier version let another user have it too.
    const qsizetype i = row.columns.indexOf(QStringLiteral("NAME_US"));
    const QString stored =
        db.scalar(QStringLiteral("SELECT [NAME_US] FROM [USERS] WHERE [Код] = ?"), {userKey}).toString();
    // The name is checked only when it differs from the stored one. Changing just the case, such
    // as "anna" to "Anna", does count as different, but passing userKey keeps the user's own row
    // from being the clash.
    if (i >= 0 && row.values.at(i).toString() != stored && !NameFree(db, row, userKey, taken))
        return false;
    // Columns A and B give SET [A] = ?, [B] = ? WHERE [Код] = ?, so the key has to be appended
    // after the values. At least one column is needed for a valid statement.
    db.exec(QStringLiteral("UPDATE [USERS] SET [%1] = ? WHERE [Код] = ?").arg(row.columns.join(QStringLiteral("] = ?, ["))),
            QVariantList(row.values) << userKey);
    transaction.commit();
    return true;
}

void DeleteUser(SqliteDb& db, qint64 userKey)
{
    db.exec(QStringLiteral("DELETE FROM [USERS] WHERE [Код] = ?"), {userKey});
}
