/*
 * Looks up, saves and deletes persons in AGENT together with what hangs on them: the organization
 * in ORGS, positions and departments in DOLGNOST, and a journal row. SavePerson settles the
 * organization's key first, because the AGENT row stores it, then writes the person, the journal
 * and the new book texts before one commit. Lookups by name compare through RU_NOCASE and take the
 * lowest Код among equal names. MayActForPerson rests on GetAgentUserId, which falls back to the
 * current user.
 */
#include "refbooks/persons.h"

#include "core/session.h"
#include "core/shared_routines.h"
#include "platform/sqlite_db.h"
#include "refbooks/small_books.h"

#include <QSet>

namespace {

// The last argument of the journal calls below, so that adding, changing and deleting a person
// carry one tag.
const QString kTag = QStringLiteral("SPRCONTR");

// The key of the organization named name: the first ORGS row of that name, else a new row with only the name.
qint64 organizationKey(SqliteDb& db, const QString& name)
{
    const QVariant found =
        db.scalar(QStringLiteral("SELECT [Код] FROM [ORGS] WHERE [NAME_ORG] = ? COLLATE RU_NOCASE ORDER BY [Код] LIMIT 1"), {name});
    if (found.isValid() && !found.isNull())
        return found.toLongLong();
    db.exec(QStringLiteral("INSERT INTO [ORGS] ([NAME_ORG]) VALUES (?)"), {name});
    return db.lastInsertId();
}

// A position or department text that no row of its book carries yet becomes a row of that book.
void addMissingPositionAndDepartment(SqliteDb& db, const QString& position, const QString& department)
{
    // The position goes first because its check counts rows with any DOP1, the department's only
    // those with DOP1 = '1'. With a new text X in both fields, the position adds a plain row and
    // the department still adds its own; in the other order the department's row would satisfy the
    // position's check.
    if (!IsBlankName(position)
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM [DOLGNOST] WHERE [DOLG] = ? COLLATE RU_NOCASE"), {position}).toLongLong() == 0)
        db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG]) VALUES (?)"), {position});
    if (!IsBlankName(department)
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM [DOLGNOST] WHERE [DOP1] = '1' AND [DOLG] = ? COLLATE RU_NOCASE"), {department})
                   .toLongLong()
               == 0)
        db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG], [DOP1]) VALUES (?, '1')"), {department});
}

QString journalDetails(const PersonFields& f)
{
    return QStringLiteral("ФИО ") + f.name + QStringLiteral(" ; Организация ") + f.org
           + QStringLiteral(" ; Подразделение ") + f.department + QStringLiteral(" ; Должность ") + f.position
           + QStringLiteral(" ; Основной E-Mail ") + f.mail + QStringLiteral(" ; Привязан к пользователю ")
           + f.userName;
}

}  // namespace

qint64 GetAgentUserId(Session& session, qint64 personKey)
{
    // A missing person and a null or empty USER_ID all become 0 in toLongLong, which leads to the
    // current user.
    const qint64 linked =
        session.mainDb()
            .scalar(QStringLiteral("SELECT [USER_ID] FROM [AGENT] WHERE [Код] = ?"), {personKey})
            .toLongLong();
    return linked != 0 ? linked : session.CurrentUser.UserKey.toLongLong();
}

qint64 FindOrAddAgent(Session& session, const QString& name)
{
    SqliteDb& db = session.mainDb();
    const QVariant found =
        db.scalar(QStringLiteral("SELECT [Код] FROM [AGENT] WHERE [AG_NAME] = ? COLLATE RU_NOCASE ORDER BY [Код] LIMIT 1"), {name});
    if (found.isValid() && !found.isNull())
        return found.toLongLong();
    db.exec(QStringLiteral("INSERT INTO [AGENT] ([AG_NAME]) VALUES (?)"), {name});
    return db.lastInsertId();
}

qint64 SavePerson(Session& session, qint64 key, const PersonFields& f)
{
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    qint64 orgKey = f.orgKey;
    if (orgKey == 0 && !IsBlankName(f.org))
        orgKey = organizationKey(db, f.org);
    // The order follows the column lists of both statements below; the UPDATE gets the key
    // appended as a ninth value for its WHERE.
    const QVariantList values{f.org,  orgKey, f.name,       f.position,
                              f.department, f.mail, f.userName, f.userKey};
    if (key == 0) {
        db.exec(QStringLiteral("INSERT INTO [AGENT] ([AG_ORG], [AG_ORG_ID], [AG_NAME], [AG_DOLG], [DOP1], [MAIN_MAIL], "
                               "[USER_NAME], [USER_ID]) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                values);
        // Read before WriteJournal, since a further insert on the connection would replace the id.
        key = db.lastInsertId();
        WriteJournal(session, QStringLiteral("Добавление отправителя или получателя в справочник"),
                     QStringLiteral("Добавление отправителя или получателя в справочник : ") + journalDetails(f),
                     QString::number(key), kTag);
    } else {
        db.exec(QStringLiteral("UPDATE [AGENT] SET [AG_ORG] = ?, [AG_ORG_ID] = ?, [AG_NAME] = ?, [AG_DOLG] = ?, "
                               "[DOP1] = ?, [MAIN_MAIL] = ?, [USER_NAME] = ?, [USER_ID] = ? WHERE [Код] = ?"),
                values + QVariantList{key});
        // Asked straight after the UPDATE, before another statement changes the count. SQLite
        // counts a matched row even if its values stay the same, so 0 means that no person has
        // this key. Leaving here skips the commit, also for an organization added above.
        if (db.changes() == 0)
            return 0;
        WriteJournal(session, QStringLiteral("Изменение отправителя или получателя в справочнике"),
                     QStringLiteral("Изменен отправитель или получатель в справочнике : ") + journalDetails(f),
                     QString::number(key), kTag);
    }
    addMissingPositionAndDepartment(db, f.position, f.department);
    transaction.commit();
    return key;
}

void DeletePerson(Session& session, qint64 key)
{
    SqliteDb& db = session.mainDb();
    // The texts for the journal are read while the row still exists; for a person already gone
    // nothing is written at all.
    const SqlRows rows = db.select(
        QStringLiteral("SELECT [AG_NAME], [AG_ORG], [DOP1], [AG_DOLG] FROM [AGENT] WHERE [Код] = ?"), {key});
    if (rows.isEmpty())
        return;
    SqlTransaction transaction(db);
    WriteJournal(session, QStringLiteral("Удаление отправителя или получателя из справочника"),
                 QStringLiteral("Удален отправитель или получатель из справочника : ФИО ") + rows.value(0, 0).toString()
                     + QStringLiteral(" ; Организация ") + rows.value(0, 1).toString()
                     + QStringLiteral(" ; Подразделение ") + rows.value(0, 2).toString()
                     + QStringLiteral(" ; Должность ") + rows.value(0, 3).toString(),
                 QString::number(key), kTag);
    db.exec(QStringLiteral("DELETE FROM [AGENT] WHERE [Код] = ?"), {key});
    transaction.commit();
}

bool MayActForPerson(Session& session, const QVariant& personKey)
{
    if (session.CurrentUser.isAdmin() || !personKey.isValid() || personKey.isNull())
        return true;
    // User 5 is refused for a person linked to user 7, but passes for a person with no linked
    // user, because GetAgentUserId then answers 5 itself.
    return GetAgentUserId(session, personKey.toLongLong()) == session.CurrentUser.UserKey.toLongLong();
}

SqlRows ListedPersonContacts(SqliteDb& db, const SqlRows& rows)
{
    QVariantList persons;
    QSet<qint64> seen;
    QStringList marks;
    const int agent = rows.indexOf(QStringLiteral("AGENT_ID"));
    for (const QVariantList& r : rows.rows) {
        const qint64 key = r.at(agent).toLongLong();
        // Null keys read as 0 and are skipped, repeats are dropped. Keys 5, 0, 5, 9 give the
        // persons 5 and 9 and two marks, so the placeholders and the bound values stay equal in
        // number.
        if (key != 0 && !seen.contains(key)) {
            seen.insert(key);
            persons << key;
            marks << QStringLiteral("?");
        }
    }
    // A condition that is never true gives no rows but keeps the same four columns, so the caller
    // gets one shape of result in both cases.
    if (persons.isEmpty())
        return db.select(QStringLiteral("SELECT [Код], [CONT_AG], [AG_COUNT], [VID_AG_CONT] FROM [AG_CONT] WHERE 0"));
    return db.select(QStringLiteral("SELECT [Код], [CONT_AG], [AG_COUNT], [VID_AG_CONT] FROM [AG_CONT] "
                                    "WHERE [VID_AG_CONT] IN (%1) ORDER BY [Код]")
                         .arg(marks.join(QLatin1Char(','))),
                     persons);
}
