/*
 * Stores positions, departments and contact kinds, and journals the changes made to them. A
 * constant record per book holds its table, its column and its journal wording, and shared
 * routines add, replace and delete rows by that record. Positions and departments share the table
 * DOLGNOST, where DOP1 = '1' marks a department. Renaming a department takes a routine of its own,
 * because other tables refer to departments by name. Each change and its journal row are written
 * between opening a transaction and committing it, so an exception from either one skips the
 * commit.
 */
#include "refbooks/small_books.h"

#include "core/session.h"
#include "core/shared_routines.h"

namespace {

// One small book of names: where its rows live and the journal texts of its changes.
struct SmallBook {
    // Table and column names are spliced into the SQL text, since SQLite binds values only; they
    // must stay constants like those below.
    const char* table;
    const char* column;
    const char* insertSql;  // the new row from its name
    const char* tag;        // journal object type
    const char* addTitle;
    const char* addText;      // followed by the name
    const char* replaceTitle;
    const char* replaceText;  // followed by the old name, " на " and the new one
    const char* deleteTitle;
    const char* deleteText;   // followed by the name
};

const SmallBook kPositions{"DOLGNOST", "DOLG", "INSERT INTO [DOLGNOST] ([DOLG]) VALUES (?)", "SPRDOLJN",
                           "Добавление должности в справочник", "Добавлена должность в справочник : ",
                           "Изменение должности в справочнике", "Изменена должность в справочнике  с ",
                           "Удаление должности из справочника", "Удалена должность из справочника : "};
const SmallBook kContactKinds{"VID_CONTACT", "VID_CON", "INSERT INTO [VID_CONTACT] ([VID_CON]) VALUES (?)", "SPRCONTACT",
                              "Добавление Вида контакта в справочник",
                              "Добавлен Вида контакта в справочник : Вида контакта  ",
                              "Изменение Вида контакта в справочнике", "Изменен Вид контакта в справочнике с ",
                              "Удаление Вида контакта из справочника", "Удален Вид контакта из справочника "};
// The insert stores DOP1 = '1', which puts the new row into DepartmentListSql() and keeps it out
// of PositionListSql().
const SmallBook kDepartments{"DOLGNOST", "DOLG", "INSERT INTO [DOLGNOST] ([DOLG], [DOP1]) VALUES (?, '1')", "SPRPODRAZ",
                             "Добавление подразделения в справочник", "Добавлено подразделение в справочник : ",
                             "Изменение подразделения в справочнике", "Изменено подразделение в справочнике  с ",
                             "Удаление подразделения из справочника", "Удалено подразделение из справочника : "};

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Expects a statement with the key in column 0 and the name in column 1, and keeps the order of
// its rows.
QStringList names(Session& session, const QString& sql)
{
    QStringList list;
    for (const QVariantList& row : session.mainDb().select(sql).rows)
        list << row.at(1).toString();
    return list;
}

// The name of the book's row with that key; null when there is none.
QVariant bookName(SqliteDb& db, const SmallBook& book, qint64 key)
{
    const SqlRows rows = db.select(
        QStringLiteral("SELECT [%1] FROM [%2] WHERE [Код] = ?").arg(u(book.column), u(book.table)), {key});
    // A null answer tells the callers that the row is gone, so they stop before writing anything.
    return rows.isEmpty() ? QVariant() : QVariant(rows.value(0, 0).toString());
}

QString keyText(qint64 key)
{
    return QString::number(key);
}

qint64 addName(Session& session, const SmallBook& book, const QString& name)
{
    if (IsBlankName(name))
        return 0;
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    db.exec(u(book.insertSql), {name});
    // Read straight after the insert: SQLite reports the connection's latest inserted row, so an
    // insert made while journalling could replace this key.
    const qint64 key = db.lastInsertId();
    WriteJournal(session, u(book.addTitle), u(book.addText) + name, keyText(key), u(book.tag));
    transaction.commit();
    return key;
}

// The key alone picks the row and DOP1 is not looked at, so a position's key must come from the
// position list. A name equal to the old one is still written and journalled.
bool replaceName(Session& session, const SmallBook& book, qint64 key, const QString& name)
{
    if (IsBlankName(name))
        return false;
    SqliteDb& db = session.mainDb();
    // Must be read before the update, because the journal names both: "Инженер" replaced by
    // "Техник" gives "Изменена должность в справочнике  с Инженер на Техник".
    const QVariant old = bookName(db, book, key);
    if (old.isNull())
        return false;
    SqlTransaction transaction(db);
    db.exec(QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE [Код] = ?").arg(u(book.table), u(book.column)), {name, key});
    WriteJournal(session, u(book.replaceTitle), u(book.replaceText) + old.toString() + QStringLiteral(" на ") + name,
                 keyText(key), u(book.tag));
    transaction.commit();
    return true;
}

// A key without a row is ignored and leaves no journal row. The name is fetched first because the
// journal text needs it after the row itself is no longer available.
void deleteName(Session& session, const SmallBook& book, qint64 key)
{
    SqliteDb& db = session.mainDb();
    const QVariant name = bookName(db, book, key);
    if (name.isNull())
        return;
    SqlTransaction transaction(db);
    WriteJournal(session, u(book.deleteTitle), u(book.deleteText) + name.toString(), keyText(key), u(book.tag));
    db.exec(QStringLiteral("DELETE FROM [%1] WHERE [Код] = ?").arg(u(book.table)), {key});
    transaction.commit();
}

}  // namespace

bool IsBlankName(const QString& name)
{
    // Trimming serves the test only: the callers store the name as given, so " Склад " keeps its
    // outer spaces.
    return name.trimmed().isEmpty();
}

QString PositionListSql()
{
    // A NULL DOP1 counts as a position just like an empty one; without COALESCE the comparison
    // with NULL would drop those rows.
    return QStringLiteral("SELECT [Код], [DOLG] FROM [DOLGNOST] WHERE COALESCE([DOP1], '') = '' ORDER BY [DOLG] COLLATE RU_NOCASE");
}

QString DepartmentListSql()
{
    return QStringLiteral("SELECT [Код], [DOLG] FROM [DOLGNOST] WHERE [DOP1] = '1' ORDER BY [DOLG] COLLATE RU_NOCASE");
}

QString ContactKindListSql()
{
    return QStringLiteral("SELECT [Код], [VID_CON] FROM [VID_CONTACT] ORDER BY [VID_CON] COLLATE RU_NOCASE");
}

QStringList PositionNames(Session& session)
{
    return names(session, PositionListSql());
}

QStringList DepartmentNames(Session& session)
{
    return names(session, DepartmentListSql());
}

QStringList ContactKindNames(Session& session)
{
    return names(session, ContactKindListSql());
}

qint64 AddPosition(Session& session, const QString& name) { return addName(session, kPositions, name); }
bool ReplacePosition(Session& session, qint64 key, const QString& name)
{
    return replaceName(session, kPositions, key, name);
}
void DeletePosition(Session& session, qint64 key) { deleteName(session, kPositions, key); }

qint64 AddContactKind(Session& session, const QString& name) { return addName(session, kContactKinds, name); }
bool ReplaceContactKind(Session& session, qint64 key, const QString& name)
{
    return replaceName(session, kContactKinds, key, name);
}
void DeleteContactKind(Session& session, qint64 key) { deleteName(session, kContactKinds, key); }

qint64 AddDepartment(Session& session, const QString& name) { return addName(session, kDepartments, name); }
void DeleteDepartment(Session& session, qint64 key) { deleteName(session, kDepartments, key); }

QString DuplicateDepartmentText()
{
    return QStringLiteral("Подразделение с данным наименованием уже существует!");
}

RenameResult RenameDepartment(Session& session, qint64 key, const QString& name)
{
    if (IsBlankName(name))
        return RenameResult::Refused;
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    // The count does not leave out the row being renamed, so changing only the letter case,
    // "Склад" to "склад", finds 1 and answers Duplicate. Nothing has been written at this point.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM [DOLGNOST] WHERE [DOP1] = '1' AND [DOLG] = ? COLLATE RU_NOCASE"), {name})
            .toLongLong()
        > 0)
        return RenameResult::Duplicate;
    const QVariant old = bookName(db, kDepartments, key);
    if (old.isNull())
        return RenameResult::Refused;
    const QString oldName = old.toString();
    WriteJournal(session, QStringLiteral("Изменение подразделения в справочнике"),
                 QStringLiteral("Изменено подразделение в справочнике  с ") + oldName + QStringLiteral(" на ") + name,
                 keyText(key), u(kDepartments.tag));
    // USERS and DOPTAB2 hold the department's name as text, so they must change together with the
    // book or they would keep pointing at a name that is gone. Letter case is ignored, so a user
    // stored under "СКЛАД" follows a rename of "Склад".
    db.exec(QStringLiteral("UPDATE [USERS] SET [GRUP_USERS] = ? WHERE [GRUP_USERS] = ? COLLATE RU_NOCASE"), {name, oldName});
    db.exec(QStringLiteral("UPDATE [DOPTAB2] SET [DOPT7] = ? WHERE [DOPT7] = ? COLLATE RU_NOCASE"), {name, oldName});
    db.exec(QStringLiteral("UPDATE [DOLGNOST] SET [DOLG] = ?, [DOP1] = '1' WHERE [Код] = ?"), {name, key});
    transaction.commit();
    return RenameResult::Renamed;
}
