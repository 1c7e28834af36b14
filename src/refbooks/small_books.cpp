#include "refbooks/small_books.h"

#include "app/program.h"
#include "app/shared_routines.h"

namespace {

const QString kPositionTag = QStringLiteral("SPRDOLJN");
const QString kDepartmentTag = QStringLiteral("SPRPODRAZ");
const QString kContactKindTag = QStringLiteral("SPRCONTACT");

QStringList names(Program& program, const QString& sql)
{
    QStringList list;
    for (const QVariantList& row : program.mainDb().select(sql).rows)
        list << row.at(1).toString();
    return list;
}

// The name of the DOLGNOST row with that key; null when there is none.
QVariant dolgnostName(SqliteDb& db, qint64 key)
{
    const SqlRows rows = db.select(QStringLiteral("SELECT [DOLG] FROM [DOLGNOST] WHERE [Код] = ?"), {key});
    return rows.isEmpty() ? QVariant() : QVariant(rows.value(0, 0).toString());
}

QVariant contactKindName(SqliteDb& db, qint64 key)
{
    const SqlRows rows = db.select(QStringLiteral("SELECT [VID_CON] FROM [VID_CONTACT] WHERE [Код] = ?"), {key});
    return rows.isEmpty() ? QVariant() : QVariant(rows.value(0, 0).toString());
}

QString keyText(qint64 key)
{
    return QString::number(key);
}

}  // namespace

bool IsBlankName(const QString& name)
{
    return name.trimmed().isEmpty();
}

QString PositionListSql()
{
    return QStringLiteral("SELECT [Код], [DOLG] FROM [DOLGNOST] WHERE COALESCE([DOP1], '') = '' ORDER BY [DOLG]");
}

QString DepartmentListSql()
{
    return QStringLiteral("SELECT [Код], [DOLG] FROM [DOLGNOST] WHERE [DOP1] = '1' ORDER BY [DOLG]");
}

QString ContactKindListSql()
{
    return QStringLiteral("SELECT [Код], [VID_CON] FROM [VID_CONTACT] ORDER BY [VID_CON]");
}

QStringList PositionNames(Program& program)
{
    return names(program, PositionListSql());
}

QStringList DepartmentNames(Program& program)
{
    return names(program, DepartmentListSql());
}

QStringList ContactKindNames(Program& program)
{
    return names(program, ContactKindListSql());
}

// ---- positions ----

qint64 AddPosition(Program& program, const QString& name)
{
    if (IsBlankName(name))
        return 0;
    SqliteDb& db = program.mainDb();
    SqlTransaction transaction(db);
    db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG]) VALUES (?)"), {name});
    const qint64 key = db.lastInsertId();
    WriteJournal(program, QStringLiteral("Добавление должности в справочник"),
                 QStringLiteral("Добавлена должность в справочник : ") + name, keyText(key), kPositionTag);
    transaction.commit();
    return key;
}

bool ReplacePosition(Program& program, qint64 key, const QString& name)
{
    if (IsBlankName(name))
        return false;
    SqliteDb& db = program.mainDb();
    const QVariant old = dolgnostName(db, key);
    if (old.isNull())
        return false;
    SqlTransaction transaction(db);
    db.exec(QStringLiteral("UPDATE [DOLGNOST] SET [DOLG] = ? WHERE [Код] = ?"), {name, key});
    WriteJournal(program, QStringLiteral("Изменение должности в справочнике"),
                 QStringLiteral("Изменена должность в справочнике  с ") + old.toString() + QStringLiteral(" на ") + name,
                 keyText(key), kPositionTag);
    transaction.commit();
    return true;
}

void DeletePosition(Program& program, qint64 key)
{
    SqliteDb& db = program.mainDb();
    const QVariant name = dolgnostName(db, key);
    if (name.isNull())
        return;
    SqlTransaction transaction(db);
    WriteJournal(program, QStringLiteral("Удаление должности из справочника"),
                 QStringLiteral("Удалена должность из справочника : ") + name.toString(), keyText(key), kPositionTag);
    db.exec(QStringLiteral("DELETE FROM [DOLGNOST] WHERE [Код] = ?"), {key});
    transaction.commit();
}

// ---- contact kinds ----

qint64 AddContactKind(Program& program, const QString& name)
{
    if (IsBlankName(name))
        return 0;
    SqliteDb& db = program.mainDb();
    SqlTransaction transaction(db);
    db.exec(QStringLiteral("INSERT INTO [VID_CONTACT] ([VID_CON]) VALUES (?)"), {name});
    const qint64 key = db.lastInsertId();
    WriteJournal(program, QStringLiteral("Добавление Вида контакта в справочник"),
                 QStringLiteral("Добавлен Вида контакта в справочник : Вида контакта  ") + name, keyText(key),
                 kContactKindTag);
    transaction.commit();
    return key;
}

bool ReplaceContactKind(Program& program, qint64 key, const QString& name)
{
    if (IsBlankName(name))
        return false;
    SqliteDb& db = program.mainDb();
    const QVariant old = contactKindName(db, key);
    if (old.isNull())
        return false;
    SqlTransaction transaction(db);
    WriteJournal(program, QStringLiteral("Изменение Вида контакта в справочнике"),
                 QStringLiteral("Изменен Вид контакта в справочнике с ") + old.toString() + QStringLiteral(" на ") + name,
                 keyText(key), kContactKindTag);
    db.exec(QStringLiteral("UPDATE [VID_CONTACT] SET [VID_CON] = ? WHERE [Код] = ?"), {name, key});
    transaction.commit();
    return true;
}

void DeleteContactKind(Program& program, qint64 key)
{
    SqliteDb& db = program.mainDb();
    const QVariant name = contactKindName(db, key);
    if (name.isNull())
        return;
    SqlTransaction transaction(db);
    WriteJournal(program, QStringLiteral("Удаление Вида контакта из справочника"),
                 QStringLiteral("Удален Вид контакта из справочника ") + name.toString(), keyText(key), kContactKindTag);
    db.exec(QStringLiteral("DELETE FROM [VID_CONTACT] WHERE [Код] = ?"), {key});
    transaction.commit();
}

// ---- departments ----

qint64 AddDepartment(Program& program, const QString& name)
{
    if (IsBlankName(name))
        return 0;
    SqliteDb& db = program.mainDb();
    SqlTransaction transaction(db);
    db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG], [DOP1]) VALUES (?, '1')"), {name});
    const qint64 key = db.lastInsertId();
    WriteJournal(program, QStringLiteral("Добавление подразделения в справочник"),
                 QStringLiteral("Добавлено подразделение в справочник : ") + name, keyText(key), kDepartmentTag);
    transaction.commit();
    return key;
}

QString DuplicateDepartmentText()
{
    return QStringLiteral("Подразделение с данным наименованием уже существует!");
}

RenameResult RenameDepartment(Program& program, qint64 key, const QString& name)
{
    if (IsBlankName(name))
        return RenameResult::Refused;
    SqliteDb& db = program.mainDb();
    SqlTransaction transaction(db);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM [DOLGNOST] WHERE [DOP1] = '1' AND [DOLG] = ?"), {name})
            .toLongLong()
        > 0)
        return RenameResult::Duplicate;
    const QVariant old = dolgnostName(db, key);
    if (old.isNull())
        return RenameResult::Refused;
    const QString oldName = old.toString();
    WriteJournal(program, QStringLiteral("Изменение подразделения в справочнике"),
                 QStringLiteral("Изменено подразделение в справочнике  с ") + oldName + QStringLiteral(" на ") + name,
                 keyText(key), kDepartmentTag);
    db.exec(QStringLiteral("UPDATE [USERS] SET [GRUP_USERS] = ? WHERE [GRUP_USERS] = ?"), {name, oldName});
    db.exec(QStringLiteral("UPDATE [DOPTAB2] SET [DOPT7] = ? WHERE [DOPT7] = ?"), {name, oldName});
    db.exec(QStringLiteral("UPDATE [DOLGNOST] SET [DOLG] = ?, [DOP1] = '1' WHERE [Код] = ?"), {name, key});
    transaction.commit();
    return RenameResult::Renamed;
}

void DeleteDepartment(Program& program, qint64 key)
{
    SqliteDb& db = program.mainDb();
    const QVariant name = dolgnostName(db, key);
    if (name.isNull())
        return;
    SqlTransaction transaction(db);
    WriteJournal(program, QStringLiteral("Удаление подразделения из справочника"),
                 QStringLiteral("Удалено подразделение из справочника : ") + name.toString(), keyText(key),
                 kDepartmentTag);
    db.exec(QStringLiteral("DELETE FROM [DOLGNOST] WHERE [Код] = ?"), {key});
    transaction.commit();
}
