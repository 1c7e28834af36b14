#include "registers/access_rules.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "registers/folder_lists.h"

#include <QDateTime>

namespace {

const QString kDepartmentRow = QStringLiteral("Подразделение");

}  // namespace

bool NamesUser(const CurrentUserRecord& user, const QString& name)
{
    return !name.isEmpty() && compareNoCase(name, user.UserName) == 0;
}

DocumentRowColumns DocumentRowColumns::of(const RegisterInfo& reg, const QString& name)
{
    const QString row = (name.isEmpty() ? sqlName(reg.table) : name) + QLatin1Char('.');
    return {row + sqlName(reg.keyColumn), row + QStringLiteral("[USER_ADD]"), row + sqlName(reg.folderColumn)};
}

namespace {

enum class Lookup { PerRow, Once };

// The rule on the row's columns. The access list per row: the author test first (no lookup), then one probe of the
// list's index for an empty list, then one for a row that names the user or the department. Once: "x NOT IN
// (SELECT ...)" without a correlation is read once per statement into a keyed set ordered by the key's collation:
// the keys whose list (its rows grouped as the key's collation groups them) has no row naming the user or the
// department, one probe per row; a null key has no list, and null list keys stay out of the set. The folders: the
// row's own, and those of every document of its key, none closed to the user.
SqlPart accessRule(const RegisterInfo& reg, const DocumentRowColumns& row, Lookup lookup, const QString& group,
                   const QString& userKey, const QString& userName)
{
    SqlPart part;
    if (lookup == Lookup::PerRow) {
        const QString list = QStringLiteral("SELECT 1 FROM [DOPTAB2] a WHERE a.[DOPT4] = %1 AND a.[DOPT3] = '%2'")
                                 .arg(row.key, reg.accessCode);
        part.sql = QStringLiteral(" AND (%1 = ? COLLATE RU_NOCASE OR NOT EXISTS (%2) OR EXISTS (%2 AND ((a.[DOPT6] = '%3' AND "
                                  "a.[DOPT7] = ? COLLATE RU_NOCASE) OR ((a.[DOPT6] IS NULL OR a.[DOPT6] = '') AND a.[DOPT1] = ?))))")
                       .arg(row.author, list, kDepartmentRow);
    } else {
        part.sql = QStringLiteral(" AND (%1 = ? COLLATE RU_NOCASE OR %2 IS NULL OR %2 NOT IN (SELECT a.[DOPT4] FROM [DOPTAB2] a "
                                  "WHERE a.[DOPT3] = '%3' AND a.[DOPT4] IS NOT NULL GROUP BY a.[DOPT4] HAVING NOT "
                                  "max(((a.[DOPT6] = '%4' AND a.[DOPT7] = ? COLLATE RU_NOCASE) OR ((a.[DOPT6] IS NULL OR "
                                  "a.[DOPT6] = '') AND a.[DOPT1] = ?)) IS TRUE)))")
                       .arg(row.author, row.key, reg.accessCode, kDepartmentRow);
    }
    part.params = {userName, group, userKey};

    const SqlPart closed = ClosedFolderNames(reg, userKey);
    part.sql += QStringLiteral(" AND (%1 IS NULL OR (%1) COLLATE RU_NOCASE NOT IN (%2))").arg(row.folder, closed.sql);
    part.params += closed.params;
    const QString table = sqlName(reg.table);
    const QString key = sqlName(reg.keyColumn);
    const QString folder = sqlName(reg.folderColumn);
    if (lookup == Lookup::PerRow)
        part.sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 s WHERE s.%2 = %3 AND (s.%4) COLLATE RU_NOCASE IN (%5))")
                        .arg(table, key, row.key, folder, closed.sql);
    else
        part.sql += QStringLiteral(" AND (%3 IS NULL OR %3 NOT IN (SELECT s.%2 FROM %1 s WHERE s.%2 IS NOT NULL AND "
                                   "(s.%4) COLLATE RU_NOCASE IN (%5)))")
                        .arg(table, key, row.key, folder, closed.sql);
    part.params += closed.params;
    return part;
}

}  // namespace

SqlPart AccessFilter(const Program& program, const RegisterInfo& reg, const QString& group, const QString& userKey,
                     const QString& userName)
{
    if (program.CurrentUser.isAdmin())
        return {};
    return accessRule(reg, DocumentRowColumns::of(reg), Lookup::PerRow, group, userKey, userName);
}

SqlPart AccessFilterOnce(const Program& program, const RegisterInfo& reg, const QString& group,
                         const QString& userKey, const QString& userName)
{
    if (program.CurrentUser.isAdmin())
        return {};
    return accessRule(reg, DocumentRowColumns::of(reg), Lookup::Once, group, userKey, userName);
}

QString WithAccessPerRow(const Program& program, const RegisterInfo& reg, const QString& statement)
{
    const CurrentUserRecord& user = program.CurrentUser;
    if (user.isAdmin())
        return statement;
    // Both clauses bind the same three values in the same order.
    const QString once = AccessFilterOnce(program, reg, user.Group, user.UserKey, user.UserName).sql;
    QString out = statement;
    return out.replace(once, AccessFilter(program, reg, user.Group, user.UserKey, user.UserName).sql);
}

SqlPart DocAccessFilter(const Program& program, const QString& group, const QString& userKey, const QString& userName)
{
    return AccessFilter(program, RegisterInfo::doc(), group, userKey, userName);
}

SqlPart LtrAccessFilter(const Program& program, const QString& group, const QString& userKey, const QString& userName)
{
    return AccessFilter(program, RegisterInfo::ltr(), group, userKey, userName);
}

SqlPart OpenToUserFilter(const Program& program, const RegisterInfo& reg)
{
    const CurrentUserRecord& user = program.CurrentUser;
    return AccessFilter(program, reg, user.Group, user.UserKey, user.UserName);
}

SqlPart OpenToUserFilter(const Program& program, const RegisterInfo& reg, const DocumentRowColumns& row)
{
    const CurrentUserRecord& user = program.CurrentUser;
    if (user.isAdmin())
        return {};
    return accessRule(reg, row, Lookup::Once, user.Group, user.UserKey, user.UserName);
}

bool FolderClosed(Program& program, const RegisterInfo& reg, const QString& stringKey)
{
    const QString table = sqlName(reg.table);
    const SqlPart open = FolderListsCondition(program, reg, table + QLatin1Char('.') + sqlName(reg.folderColumn));
    QVariantList params = open.params;
    params << stringKey;
    // Every document of the key must lie in a folder open to the user.
    return program.mainDb()
        .scalar(QStringLiteral("SELECT 1 FROM %1 WHERE NOT (%2) AND %1.%3 = ? LIMIT 1")
                    .arg(table, open.sql, sqlName(reg.keyColumn)),
                params)
        .isValid();
}

bool CanOpen(Program& program, const RegisterInfo& reg, const QString& stringKey)
{
    const CurrentUserRecord& user = program.CurrentUser;
    if (user.isAdmin())
        return true;
    SqliteDb& db = program.mainDb();
    if (FolderClosed(program, reg, stringKey)) {
        program.dialogs().message(program.windows().main(), QStringLiteral("У Вас нет прав доступа к данной папке!"));
        return false;
    }
    const bool hasList =
        db.scalar(QStringLiteral("SELECT 1 FROM [DOPTAB2] WHERE [DOPT4] = ? AND [DOPT3] = ? LIMIT 1"),
                  {stringKey, reg.accessCode})
            .isValid();
    if (!hasList)
        return true;

    // A user row has DOPT6 null or empty, as in the list clause.
    const bool listed =
        db.scalar(QStringLiteral("SELECT 1 FROM [DOPTAB2] WHERE [DOPT4] = ? AND [DOPT3] = ? AND ((IFNULL([DOPT6], '') "
                                 "= '' AND [DOPT1] = ?) OR ([DOPT6] = ? AND [DOPT7] = ? COLLATE RU_NOCASE)) LIMIT 1"),
                  {stringKey, reg.accessCode, user.UserKey, kDepartmentRow, user.Group})
            .isValid();

    const SqlRows doc = db.select(QStringLiteral("SELECT [Код], [USER_ADD] FROM %1 WHERE %2 = ? ORDER BY [Код] LIMIT 1")
                                      .arg(sqlName(reg.table), sqlName(reg.keyColumn)),
                                  {stringKey});
    if (!doc.isEmpty()) {
        const QString author = doc.value(0, 1).toString();
        if (NamesUser(user, author))
            return true;
        // A document without an author opens to a listed user only; the user may become its author.
        if (author.isEmpty() && listed) {
            if (AskQuestion(program,
                            QStringLiteral("Не указан пользователь создавший документ! Установить текущего "
                                           "пользователя по умолчанию?"),
                            QuestionYesCancel)
                == 1)
                db.exec(QStringLiteral("UPDATE %1 SET [USER_ADD] = ?, [USER_ADD_DATE] = ? WHERE [Код] = ?")
                            .arg(sqlName(reg.table)),
                        {user.UserName, program.now(), doc.value(0, 0)});
            return true;
        }
    }
    if (listed)
        return true;
    program.dialogs().message(program.windows().main(),
                              QStringLiteral("У Вас нет прав доступа для редактирования данного документа!"));
    return false;
}

bool CanOpenDocument(Program& program, const QString& stringKey)
{
    return CanOpen(program, RegisterInfo::doc(), stringKey);
}

bool CanOpenLtr(Program& program, const QString& stringKey)
{
    return CanOpen(program, RegisterInfo::ltr(), stringKey);
}
