/*
 * Works out which folders of a register a user may open, and gives the answer either as name lists
 * or as SQL conditions. One rule runs through both: a folder without access rows is open to
 * everyone, one with rows needs a row for the user, and administrators skip the check. FolderSet
 * reads folders and access rows once and answers from that snapshot, while the condition builders
 * leave the work to the database. Documents are tied to folders by name, so the results are names.
 * In each SqlPart the values must stand in the order of the question marks in its text.
 */
#include "registers/folder_lists.h"

#include "core/session.h"
#include "platform/sqlite_db.h"

namespace {

// The folder alias f is open to the user: no access list, or one that names the user. Values: the register's stored code twice, user.
QString openToUser(const QString& alias)
{
    return QStringLiteral("(NOT EXISTS (SELECT 1 FROM [PAPK_USE] u WHERE u.[ID_PAPKA] = %1.[Код] AND u.[IS_DOC] = ?) "
                          "OR EXISTS (SELECT 1 FROM [PAPK_USE] u WHERE u.[ID_PAPKA] = %1.[Код] AND u.[IS_DOC] = ? "
                          "AND u.[KOD_USER] = ?))")
        .arg(alias);
}

// The values for one copy of openToUser's text, in placeholder order. A statement that repeats the
// text needs them again for each copy.
QVariantList openToUserValues(const RegisterInfo& reg, const QString& userKey)
{
    return {reg.storedCode, reg.storedCode, userKey.toLongLong()};
}

// Null and empty text count as no key, but 0 is a key.
bool keyGiven(const QVariant& key)
{
    return key.isValid() && !key.isNull() && !key.toString().isEmpty();
}

}  // namespace

FolderSet::FolderSet(SqliteDb& db, const RegisterInfo& reg)
{
    SqlQuery q = db.query(QStringLiteral("SELECT [Код], [PAPKA], [DOP3], [COUNTS] FROM %1 ORDER BY [Код]")
                              .arg(sqlName(reg.folderTable)));
    while (q.next()) {
        FolderRow row;
        row.key = q.integer(0);
        row.name = q.text(1);
        // A folder without a parent gets -1, so it is not mistaken for a child of folder 0.
        row.parent = q.isNull(2) ? -1 : q.integer(2);
        row.count = q.integer(3);
        // Taken before the append, so the size is the position this row is about to get.
        byKey_.insert(row.key, int(rows_.size()));
        rows_.append(row);
    }
    SqlQuery u = db.query(QStringLiteral("SELECT [ID_PAPKA], [KOD_USER] FROM [PAPK_USE] WHERE [IS_DOC] = ?"),
                          {reg.storedCode});
    while (u.next()) {
        // The entry is created even if the user column is NULL. Such a folder has an access list
        // that names nobody, and is closed to all but administrators.
        QSet<QString>& users = allowed_[u.integer(0)];
        if (!u.isNull(1))
            users.insert(QString::number(u.integer(1)));
    }
}

// The pointer leads into this set's own rows, so it must not outlive the set; null when the key is
// unknown.
const FolderRow* FolderSet::find(qint64 key) const
{
    const auto it = byKey_.constFind(key);
    return it == byKey_.constEnd() ? nullptr : &rows_.at(*it);
}

bool FolderSet::isOpenTo(qint64 key, const QString& userKey, bool admin) const
{
    if (admin)
        return true;
    const auto it = allowed_.constFind(key);
    // The user key goes through a number so that its text has the same form as the stored ones:
    // "007" is looked up as "7".
    return it == allowed_.constEnd() || it->contains(QString::number(userKey.toLongLong()));
}

// Walks down level by level from key and puts the given name first, without checking the start
// folder's own rights. A closed folder is not entered, so an open folder beneath it is not found.
QStringList FolderSet::subtree(const QVariant& key, const QString& name, const QString& userKey, bool admin) const
{
    QStringList names{name};
    if (!keyGiven(key))
        return names;
    QSet<qint64> parents{key.toLongLong()};
    QSet<qint64> seen = parents;  // a loop of parents ends here
    while (true) {
        // With 2 under 1, 3 under 2 and 1 under 3, a start at 1 adds 2, then 3; the third pass
        // meets 1 in seen, finds nothing new and stops.
        QSet<qint64> next;
        for (const FolderRow& row : rows_) {
            if (!parents.contains(row.parent) || seen.contains(row.key) || !isOpenTo(row.key, userKey, admin))
                continue;
            names << row.name;
            next.insert(row.key);
        }
        if (next.isEmpty())
            break;
        seen.unite(next);
        parents = next;
    }
    return names;
}

// Judges each folder by its own rights alone, so an open folder under a closed parent is listed
// here though subtree would not reach it. Folder 0 is left out.
QStringList FolderSet::visible(const QString& userKey, bool admin) const
{
    QStringList names;
    for (const FolderRow& row : rows_)
        if (row.key != 0 && isOpenTo(row.key, userKey, admin))
            names << row.name;
    return names;
}

bool FolderRefuses(SqliteDb& db, const RegisterInfo& reg, const QVariant& folderKey, const QString& userKey, bool admin)
{
    if (admin || !keyGiven(folderKey))
        return false;
    const SqlRows rows = db.select(
        QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN [KOD_USER] = ? THEN 1 ELSE 0 END) FROM [PAPK_USE] "
                       "WHERE [ID_PAPKA] = ? AND [IS_DOC] = ?"),
        {userKey.toLongLong(), folderKey.toLongLong(), reg.storedCode});
    // Three access rows with none for the user give 3 and 0: refused. Without rows the sum is NULL
    // and reads as 0, but the count of 0 already means open.
    return rows.value(0, 0).toLongLong() > 0 && rows.value(0, 1).toLongLong() == 0;
}

QStringList DocFolderSubtreeList(Session& session, const QVariant& folderKey, const QString& folderName)
{
    const CurrentUserRecord& u = session.CurrentUser;
    return FolderSet(session.mainDb(), RegisterInfo::doc()).subtree(folderKey, folderName, u.UserKey, u.isAdmin());
}

QStringList LtrFolderSubtreeList(Session& session, const QVariant& folderKey, const QString& folderName)
{
    const CurrentUserRecord& u = session.CurrentUser;
    return FolderSet(session.mainDb(), RegisterInfo::ltr()).subtree(folderKey, folderName, u.UserKey, u.isAdmin());
}

// Appends to list without clearing it. With an administrator logged in, every folder except key 0
// is added, whatever userKey is passed.
void VisibleFolderList(Session& session, QStringList& list, const QString& userKey)
{
    list << FolderSet(session.mainDb(), RegisterInfo::doc()).visible(userKey, session.CurrentUser.isAdmin());
}

void VisibleLtrFolderList(Session& session, QStringList& list, const QString& userKey)
{
    list << FolderSet(session.mainDb(), RegisterInfo::ltr()).visible(userKey, session.CurrentUser.isAdmin());
}

// The SQL counterpart of FolderSet::subtree: the given name plus the names of open folders below
// the key. UNION drops keys already found, which ends a loop of parents.
SqlPart FolderSubtreeCondition(const Session& session, const RegisterInfo& reg, const QString& column,
                               const QVariant& folderKey, const QString& folderName)
{
    const CurrentUserRecord& user = session.CurrentUser;
    const QString table = sqlName(reg.folderTable);
    const bool admin = user.isAdmin();
    const QString open = admin ? QString() : QStringLiteral(" AND ") + openToUser(QStringLiteral("f"));
    SqlPart part;
    // Folder names compare by the program's rule (Cyrillic letter case ignored), while the folder column's index is
    // ordered by SQLite's NOCASE: the column's distinct values are read one a step along that index (a few hundred
    // seeks), those equal to a folder name by the program's rule are kept, and the rows are found through the index.
    const QString folderColumn = sqlName(reg.folderColumn);
    const QString registerTable = sqlName(reg.table);
    // The stored names are stepped through until min() finds no greater one and yields NULL; that
    // last row matches no folder name. All the pieces go into one arg call, so inserted text is
    // not searched for markers again.
    part.sql = QStringLiteral("%1 IN (WITH RECURSIVE sub(k) AS (SELECT f.[Код] FROM %2 f WHERE f.[DOP3] = ?%3 UNION "
                              "SELECT f.[Код] FROM %2 f JOIN sub ON f.[DOP3] = sub.k WHERE 1%3), "
                              "stored(name) AS (SELECT min(d.%4) FROM %5 d UNION ALL SELECT (SELECT min(d.%4) FROM %5 d "
                              "WHERE d.%4 > stored.name) FROM stored WHERE stored.name IS NOT NULL) "
                              "SELECT name FROM stored WHERE name COLLATE RU_NOCASE IN (SELECT ? UNION ALL SELECT "
                              "f.[PAPKA] FROM %2 f WHERE f.[Код] IN (SELECT k FROM sub)))")
                   .arg(column, table, open, folderColumn, registerTable);
    // Without a key NULL is bound, which equals no parent, so only the folder name itself remains.
    part.params << (keyGiven(folderKey) ? QVariant(folderKey.toLongLong()) : QVariant());
    // The rights text stands in both halves of the recursion, so its three values are added twice.
    // That makes 8 values for an ordinary user and 2 for an administrator.
    if (!admin)
        part.params << openToUserValues(reg, user.UserKey);
    if (!admin)
        part.params << openToUserValues(reg, user.UserKey);
    part.params << folderName;
    return part;
}

SqlPart RegisterFolderCondition(const Session& session, const RegisterInfo& reg, const QVariant& folderKey,
                                const QString& folderName)
{
    const QString folder = sqlName(reg.table) + QLatin1Char('.') + sqlName(reg.folderColumn);
    if (folderName != AllFolderName())
        return FolderSubtreeCondition(session, reg, folder, folderKey, folderName);
    // Nearly every row: the table is read in order, not through the folder index ("+").
    SqlPart where;
    // The brackets in the second branch make the exclusion of deleted documents apply to both
    // sides of the OR. A document whose folder is NULL passes neither branch, as a comparison with
    // NULL is not true.
    if (session.CurrentUser.isAdmin()) {
        where += folder + QStringLiteral(" <> ? COLLATE RU_NOCASE");
    } else {
        where += QStringLiteral("(");
        where += VisibleFoldersCondition(session, reg, QLatin1Char('+') + folder);
        where += QStringLiteral(" OR +%1 = ? COLLATE RU_NOCASE) AND %1 <> ? COLLATE RU_NOCASE").arg(folder);
        where.params << AllFolderName();
    }
    where.params << DeletedFolderName();
    return where;
}

SqlPart VisibleFoldersCondition(const Session& session, const RegisterInfo& reg, const QString& column)
{
    const CurrentUserRecord& user = session.CurrentUser;
    SqlPart part;
    // The brackets allow an expression as column, such as the one with "+" above. The collation on
    // the left side decides how IN compares, so letter case is ignored.
    part.sql = QStringLiteral("(%1) COLLATE RU_NOCASE IN (SELECT f.[PAPKA] FROM %2 f WHERE f.[Код] <> 0")
                   .arg(column, sqlName(reg.folderTable));
    if (!user.isAdmin()) {
        part.sql += QStringLiteral(" AND ") + openToUser(QStringLiteral("f"));
        part.params << openToUserValues(reg, user.UserKey);
    }
    part.sql += QLatin1Char(')');
    return part;
}

// Names that are closed under every folder bearing them: if one of two folders with the same name
// is open, EXCEPT removes the name. NULL names are kept out because a single NULL in the list
// would stop NOT IN from ever being true.
SqlPart ClosedFolderNames(const RegisterInfo& reg, const QString& userKey)
{
    const QString table = sqlName(reg.folderTable);
    SqlPart part;
    // EXCEPT compares by the first column's collation: a name open in another letter case is open.
    part.sql = QStringLiteral("SELECT f.[PAPKA] COLLATE RU_NOCASE FROM %1 f WHERE f.[Код] <> 0 AND f.[PAPKA] IS NOT NULL "
                              "AND NOT %2 EXCEPT SELECT f.[PAPKA] FROM %1 f WHERE %2")
                   .arg(table, openToUser(QStringLiteral("f")));
    // Both halves carry the rights text, three values each.
    part.params << openToUserValues(reg, userKey) << openToUserValues(reg, userKey);
    return part;
}

// Rejects only names known to be closed. A document with no folder, or with a name no folder has,
// passes here, whereas VisibleFoldersCondition would drop it.
SqlPart FolderListsCondition(const Session& session, const RegisterInfo& reg, const QString& column)
{
    const CurrentUserRecord& user = session.CurrentUser;
    SqlPart part;
    if (user.isAdmin()) {
        part.sql = QStringLiteral("1");
        return part;
    }
    const SqlPart closed = ClosedFolderNames(reg, user.UserKey);
    // NULL needs its own test, since NULL NOT IN a list that has entries is not true and the row
    // would be lost.
    part.sql = QStringLiteral("(%1 IS NULL OR (%1) COLLATE RU_NOCASE NOT IN (%2))").arg(column, closed.sql);
    part.params = closed.params;
    return part;
}
