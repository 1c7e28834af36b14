/*
 * Reads and changes the PAPK_USE rows that restrict a folder to certain users.
 * CheckFolderListChange holds the rules, and both the adding and the removing function call it
 * inside their own transaction before they write. A refusal returns before any write and is handed
 * out through the optional pointer.
 */
#include "users/folder_rights_store.h"

#include "core/program.h"

namespace {

QVariant folderName(SqliteDb& db, Register reg, qint64 folder)
{
    // A table name cannot be a bound parameter, so it goes into the text through sqlName; the key
    // is bound. An invalid answer is taken by the check below as a missing folder.
    return db.scalar(
        QStringLiteral("SELECT [PAPKA] FROM %1 WHERE [Код] = ?").arg(sqlName(RegisterInfo::of(reg).folderTable)),
        {folder});
}

}  // namespace

SqlQuery FolderUserRows(SqliteDb& db, Register reg, qint64 folder)
{
    return db.query(
        QStringLiteral("SELECT [KOD], [USER_NAME], [KOD_USER] FROM [PAPK_USE] WHERE [IS_DOC] = ? AND [ID_PAPKA] = ? "
                       "ORDER BY [KOD]"),
        {RegisterInfo::of(reg).storedCode, folder});
}

// The order of the tests matters: system folders are refused before the administrator is let
// through, so even he cannot restrict them.
FolderListChange CheckFolderListChange(SqliteDb& db, const CurrentUserRecord& user, Register reg, qint64 folder)
{
    const QVariant name = folderName(db, reg, folder);
    if (!name.isValid())
        return FolderListChange::FolderGone;
    if (name.toString() == QStringLiteral("Все") || name.toString() == QStringLiteral("Удалённые"))
        return FolderListChange::SystemFolder;
    if (user.isAdmin())
        return FolderListChange::Allowed;
    // One query gives the number of rows and how many are this user's. Counts 3 and 0 refuse, 3
    // and 1 allow. For an empty list SUM gives NULL, but the first count is then 0 and the folder
    // stays open to him.
    const SqlRows rows = db.select(
        QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN [KOD_USER] = ? THEN 1 ELSE 0 END) FROM [PAPK_USE] "
                       "WHERE [ID_PAPKA] = ? AND [IS_DOC] = ?"),
        {user.UserKey.toLongLong(), folder, RegisterInfo::of(reg).storedCode});
    if (rows.value(0, 0).toLongLong() > 0 && rows.value(0, 1).toLongLong() == 0)
        return FolderListChange::NoAccess;
    return FolderListChange::Allowed;
}

qint64 AddFolderUser(SqliteDb& db, const CurrentUserRecord& user, Register reg, qint64 folder, qint64 userKey,
                     const QString& userName, FolderListChange* refusal)
{
    // The checks and the row in one transaction: a list changed meanwhile on another workstation counts.
    SqlTransaction tx(db);
    // Written to the caller in every case, Allowed included, so an old value cannot be mistaken
    // for this answer.
    const FolderListChange check = CheckFolderListChange(db, user, reg, folder);
    if (refusal)
        *refusal = check;
    if (check != FolderListChange::Allowed)
        return 0;
    // The folder's name is copied into the row as it reads at this moment.
    db.exec(QStringLiteral("INSERT INTO [PAPK_USE] ([KOD_USER], [IS_DOC], [ID_PAPKA], [PAPKA], [USER_NAME]) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {userKey, RegisterInfo::of(reg).storedCode, folder, folderName(db, reg, folder).toString(), userName});
    // Taken straight after the INSERT, before another one on this connection could replace it.
    const qint64 row = db.lastInsertId();
    tx.commit();
    return row;
}

bool RemoveFolderUser(SqliteDb& db, const CurrentUserRecord& user, Register reg, qint64 folder, qint64 row,
                      FolderListChange* refusal)
{
    SqlTransaction tx(db);
    const FolderListChange check = CheckFolderListChange(db, user, reg, folder);
    if (refusal)
        *refusal = check;
    if (check != FolderListChange::Allowed)
        return false;
    // Register and folder are matched as well as the key, so a row of another folder, whose rules
    // were not checked, is not deleted.
    db.exec(QStringLiteral("DELETE FROM [PAPK_USE] WHERE [KOD] = ? AND [IS_DOC] = ? AND [ID_PAPKA] = ?"),
            {row, RegisterInfo::of(reg).storedCode, folder});
    tx.commit();
    return true;
}
