#pragma once
// The users a folder of a register is restricted to (PAPK_USE): a folder with no row is open to everybody.

#include "data/register_info.h"
#include "platform/sqlite_db.h"

#include <QString>

struct CurrentUserRecord;

// Whether the user may change the list of a folder of the register.
enum class FolderListChange { Allowed, FolderGone, SystemFolder, NoAccess };

// The folder list's rows: KOD, USER_NAME, KOD_USER.
SqlQuery FolderUserRows(SqliteDb& db, Register reg, qint64 folder);
// A folder of the register that is no system folder ("Все", "Удалённые") and, for a user who is not an
// administrator, one whose list is empty or names him. The user's folder right is the caller's to check.
FolderListChange CheckFolderListChange(SqliteDb& db, const CurrentUserRecord& user, Register reg, qint64 folder);
// The checks again and the new row in one transaction; answers the row's key, 0 when the check refused (the
// refusal in *refusal).
qint64 AddFolderUser(SqliteDb& db, const CurrentUserRecord& user, Register reg, qint64 folder, qint64 userKey,
                     const QString& userName, FolderListChange* refusal = nullptr);
// The checks again and the row's removal in one transaction; answers whether it was removed.
bool RemoveFolderUser(SqliteDb& db, const CurrentUserRecord& user, Register reg, qint64 folder, qint64 row,
                      FolderListChange* refusal = nullptr);
