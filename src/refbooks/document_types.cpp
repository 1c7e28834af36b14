/*
 * Holds the SQL for the document types in Vid_ltr and for the default access rows in
 * DOPTAB2_TYPEDOC. Adding, replacing and deleting a type each open a transaction, write the table
 * and the journal, and commit last. Replacing and deleting first read the stored name, both for
 * the journal text and to notice a type that is gone. FindOrAddDocType() and TakeDocTypeNumber()
 * work on the same table without a journal entry.
 */
#include "refbooks/document_types.h"

#include "core/session.h"
#include "core/shared_routines.h"
#include "refbooks/small_books.h"

namespace {

const QString kTag = QStringLiteral("SPRDOCTYPE");

// The text ends after FROM, so the list queries append their clauses with a leading space. A kind
// outside the four known ones comes through ELSE unchanged, and a null one stays null.
const QString kColumns = QStringLiteral(
    "SELECT [Код], [VID], [AUTONUM], [TYPEDOC], "
    "CASE WHEN [TYPEDOC] = -1 THEN 'Все' WHEN [TYPEDOC] = 0 THEN 'Внутренние документы' "
    "WHEN [TYPEDOC] = 1 THEN 'Внешние (входящие)' WHEN [TYPEDOC] = 2 THEN 'Внешние (исходящие)' "
    "ELSE [TYPEDOC] END AS [VID_TEXT], [prefDo], [lastNumber], [prefPo], [PAPKA] FROM [Vid_ltr]");

// The order must match the columns of both the INSERT and the UPDATE that bind it; lastNumber is
// left out because ReplaceDocType() writes it only on request.
QVariantList rowValues(const DocTypeValues& v)
{
    return {v.name, v.kind, v.folder, v.prefDo, v.prefPo, v.autoNum ? 1 : 0};
}

// The type's name; null when the row is gone.
QVariant typeName(SqliteDb& db, qint64 key)
{
    const SqlRows rows = db.select(QStringLiteral("SELECT [VID] FROM [Vid_ltr] WHERE [Код] = ?"), {key});
    return rows.isEmpty() ? QVariant() : QVariant(rows.value(0, 0).toString());
}

// values binds DOPT1, DOPT4, DOPT6 and DOPT7 in that order: the user's or department's key, the
// type's key, then the entry's kind and name, both null for a user.
void insertAccessRow(Session& session, const QVariantList& values)
{
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    db.exec(QStringLiteral("INSERT INTO [DOPTAB2_TYPEDOC] ([DOPT1], [DOPT2], [DOPT3], [DOPT4], [DOPT6], [DOPT7]) "
                           "VALUES (?, '0', '0', ?, ?, ?)"),
            values);
    transaction.commit();
}

}  // namespace

QString DocTypeNumberText(const QString& prefDo, qint64 lastNumber, const QString& prefPo)
{
    // Prefix "A-", last number 41 and suffix "/1" give "A-42/1".
    return prefDo + QString::number(lastNumber + 1) + prefPo;
}

QString DocTypeListSql()
{
    // RU_NOCASE is not built into SQLite, so the connection must have registered it or the query
    // fails.
    return kColumns + QStringLiteral(" ORDER BY [VID] COLLATE RU_NOCASE");
}

QString DocTypeListForKindSql()
{
    // Types whose kind is null, empty or -1 are offered for each bound kind: binding 1 gives those
    // and the types of kind 1.
    return kColumns
           + QStringLiteral(" WHERE [TYPEDOC] IS NULL OR [TYPEDOC] = '' OR [TYPEDOC] = -1 OR [TYPEDOC] = ? "
                            "ORDER BY [Код]");
}

qint64 AddDocType(Session& session, const DocTypeValues& values)
{
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    QVariantList params = rowValues(values);
    params << values.lastNumber;
    db.exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [TYPEDOC], [PAPKA], [prefDo], [prefPo], [AUTONUM], "
                           "[lastNumber]) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            params);
    // Read before WriteJournal(), whose own insert may change the last insert id.
    const qint64 key = db.lastInsertId();
    WriteJournal(session, QStringLiteral("Добавление типа документа в справочник"),
                 QStringLiteral("Добавлен тип документа в справочник : ") + values.name, QString::number(key), kTag);
    transaction.commit();
    return key;
}

bool ReplaceDocType(Session& session, qint64 key, const DocTypeValues& values, bool writeNumber)
{
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    const QVariant old = typeName(db, key);
    if (old.isNull())
        return false;
    QVariantList params = rowValues(values);
    QString sql = QStringLiteral("UPDATE [Vid_ltr] SET [VID] = ?, [TYPEDOC] = ?, [PAPKA] = ?, [prefDo] = ?, "
                                 "[prefPo] = ?, [AUTONUM] = ?");
    if (writeNumber) {
        sql += QStringLiteral(", [lastNumber] = ?");
        params << values.lastNumber;
    }
    params << key;
    db.exec(sql + QStringLiteral(" WHERE [Код] = ?"), params);
    WriteJournal(session, QStringLiteral("Изменение типа документа в справочнике"),
                 QStringLiteral("Изменен тип документа в справочнике с ") + old.toString() + QStringLiteral(" на ")
                     + values.name,
                 QString::number(key), kTag);
    transaction.commit();
    return true;
}

void DeleteDocType(Session& session, qint64 key)
{
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    const QVariant name = typeName(db, key);
    if (name.isNull())
        return;
    WriteJournal(session, QStringLiteral("Удаление типа документа из справочника"),
                 QStringLiteral("Удален тип документа из справочника : ") + name.toString(), QString::number(key),
                 kTag);
    db.exec(QStringLiteral("DELETE FROM [Vid_ltr] WHERE [Код] = ?"), {key});
    transaction.commit();
}

// Accepts a type of the given kind or one open to all kinds, and takes the lowest key when several
// match. A blank name answers 0 and writes nothing. A new type gets no prefixes, no counter and no
// autonumbering.
qint64 FindOrAddDocType(Session& session, int typeKind, const QString& name)
{
    if (IsBlankName(name))
        return 0;
    SqliteDb& db = session.mainDb();
    SqlTransaction transaction(db);
    const SqlRows found = db.select(
        QStringLiteral("SELECT [Код] FROM [Vid_ltr] WHERE lower([VID]) = lower(?) AND ([TYPEDOC] IS NULL OR "
                       "[TYPEDOC] = '' OR [TYPEDOC] = -1 OR [TYPEDOC] = ?) ORDER BY [Код] LIMIT 1"),
        {name, typeKind});
    if (!found.isEmpty())
        return found.value(0, 0).toLongLong();
    db.exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [TYPEDOC], [PAPKA], [AUTONUM]) VALUES (?, ?, '', 0)"),
            {name, typeKind});
    const qint64 key = db.lastInsertId();
    transaction.commit();
    return key;
}

ChosenDocType TakeDocTypeNumber(SqliteDb& db, qint64 typeKey)
{
    SqlTransaction transaction(db);
    ChosenDocType chosen;
    const SqlRows rows = db.select(QStringLiteral("SELECT [VID], [prefDo], [prefPo], COALESCE([lastNumber], 0), "
                                                  "COALESCE([AUTONUM], 0), [PAPKA] FROM [Vid_ltr] WHERE [Код] = ?"),
                                   {typeKey});
    if (rows.isEmpty()) {
        chosen.number = DocTypeNumberText(QString(), 0, QString());
        return chosen;
    }
    chosen.key = typeKey;
    chosen.name = rows.value(0, 0).toString();
    const QString prefDo = rows.value(0, 1).toString();
    const QString prefPo = rows.value(0, 2).toString();
    qint64 last = rows.value(0, 3).toLongLong();
    chosen.autoNum = rows.value(0, 4).toInt();
    chosen.folder = rows.value(0, 5).toString();
    // With a stored 7 the update makes it 8, the reread gives 8 - 1 = 7, and DocTypeNumberText()
    // adds the 1 again, so the text carries 8. Without autonumbering nothing is stored, and the
    // next call proposes the same number.
    if (chosen.autoNum > 0) {
        db.exec(QStringLiteral("UPDATE [Vid_ltr] SET [lastNumber] = COALESCE([lastNumber], 0) + 1 WHERE [Код] = ?"),
                {typeKey});
        // The number consumed is the one now stored.
        last = db.scalar(QStringLiteral("SELECT [lastNumber] FROM [Vid_ltr] WHERE [Код] = ?"), {typeKey})
                   .toLongLong()
               - 1;
    }
    chosen.number = DocTypeNumberText(prefDo, last, prefPo);
    transaction.commit();
    return chosen;
}

// A department entry is looked up by its name in DOPT7, a user entry by its key in DOPT1; NAIM is
// null when nothing matches. LIMIT 1 makes the subquery's pick definite when department names
// repeat: the lowest key.
QString TypeAccessListSql()
{
    return QStringLiteral(
        "SELECT d.[Код] AS [Код], CASE WHEN COALESCE(d.[DOPT6], "
        "'') = '' THEN 'Пользователь' ELSE d.[DOPT6] END AS [TIP], "
        "CASE WHEN d.[DOPT6] = 'Подразделение' "
        "THEN (SELECT p.[DOLG] FROM [DOLGNOST] p WHERE p.[DOP1] = '1' AND p.[DOLG] = d.[DOPT7] COLLATE RU_NOCASE ORDER BY p.[Код] LIMIT 1) "
        "ELSE (SELECT u.[NAME_US] FROM [USERS] u WHERE CAST(u.[Код] AS TEXT) = d.[DOPT1] ORDER BY u.[Код] LIMIT 1) "
        "END AS [NAIM] FROM [DOPTAB2_TYPEDOC] d WHERE d.[DOPT4] = ? ORDER BY d.[Код]");
}

void AddTypeAccessUser(Session& session, qint64 typeKey, qint64 userKey)
{
    insertAccessRow(session, {QString::number(userKey), QString::number(typeKey), QVariant(), QVariant()});
}

void AddTypeAccessDepartment(Session& session, qint64 typeKey, qint64 departmentKey, const QString& name)
{
    // Key 12 is stored as "12,", which cannot equal a user's key written as text.
    insertAccessRow(session, {QString::number(departmentKey) + QLatin1Char(','), QString::number(typeKey),
                              QStringLiteral("Подразделение"), name});
}

void DeleteTypeAccessRow(Session& session, qint64 rowKey)
{
    session.mainDb().exec(QStringLiteral("DELETE FROM [DOPTAB2_TYPEDOC] WHERE [Код] = ?"), {rowKey});
}

SqlRows DocTypeFolderRows(SqliteDb& db, Register reg)
{
    // A table name cannot be a bound value in SQL, so it is put into the text from RegisterInfo.
    return db.select(QStringLiteral("SELECT [Код], [DOP3], [PAPKA] FROM [%1] ORDER BY [Код]")
                         .arg(RegisterInfo::of(reg).folderTable));
}
