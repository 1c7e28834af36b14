/*
 * Proposes, checks and advances document numbers per register, and reads and writes the settings
 * behind them. A register letter becomes an index from 0 to 2, and the index picks the column
 * suffix, so an unknown letter is turned away before any SQL is built. The readers and writers
 * work on the row with the lowest KOD. NextNumber only offers a number and leaves the counter
 * alone, while IncrementCounter consumes one.
 */
#include "cards/numbering.h"

#include "platform/sqlite_db.h"

#include <QDate>

namespace {

// The match is exact and case-sensitive, so "D" gives -1. Callers test for a negative result
// before calling column(), which indexes kLetters without a range check.
int letterIndex(const QString& letter)
{
    if (letter == QLatin1String("d"))
        return 0;
    if (letter == QLatin1String("v"))
        return 1;
    if (letter == QLatin1String("i"))
        return 2;
    return -1;
}

// The order must match letterIndex and NumberingSettings::reg, since one index serves all three.
const char* const kLetters[3] = {"d", "v", "i"};

// column("count_", 1) gives "count_v".
QString column(const char* stem, int index)
{
    return QString::fromLatin1(stem) + QLatin1String(kLetters[index]);
}

// The letter's columns of the first row; an empty result without a row.
SqlRows readRow(SqliteDb& db, const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << sqlName(c);
    return db.select(QStringLiteral("SELECT %1 FROM [AutoNumber] ORDER BY [KOD] LIMIT 1").arg(quoted.join(", ")));
}

// NULL and text that is not a number both read as off.
bool isOn(const QVariant& v)
{
    return !v.isNull() && v.toLongLong() != 0;
}

}  // namespace

int RegisterIndex(const QString& letter)
{
    return letterIndex(letter);
}

// Nothing is put between the parts and nothing is padded: "A-" and 7 give "A-7".
QString RegisterNumberText(const QString& prefix, qint64 counter)
{
    return prefix + QString::number(counter);
}

bool IsAutoNumberOn(SqliteDb& db, const QString& letter)
{
    const int i = letterIndex(letter);
    if (i < 0)
        return false;
    const SqlRows rows = readRow(db, {column("check_", i)});
    return !rows.isEmpty() && isOn(rows.value(0, 0));
}

QString NextNumber(SqliteDb& db, const QString& letter)
{
    const int i = letterIndex(letter);
    if (i < 0)
        return QString();
    const SqlRows rows = readRow(db, {column("value_", i), column("count_", i)});
    // A missing row counts as an empty prefix and counter 0, so the offer is "1".
    if (rows.isEmpty())
        return RegisterNumberText(QString(), 1);
    // Prefix "A-" with counter 41 gives "A-42"; a NULL counter reads as 0.
    return RegisterNumberText(rows.value(0, 0).toString(), rows.value(0, 1).toLongLong() + 1);
}

QString NumberExistsSql(int registerIndex, int forms)
{
    // The number's forms in every letter case read the number index; the program's rule decides.
    QStringList marks;
    // Two forms give "?, ?". With none the IN part is dropped, because only the collated
    // comparison is then left to search by.
    for (int i = 0; i < forms; ++i)
        marks << QStringLiteral("?");
    const QString number = (forms > 0 ? QStringLiteral("[NOMER_DOC] IN (%1) AND ").arg(marks.join(QStringLiteral(", ")))
                                       : QString())
                           + QStringLiteral("[NOMER_DOC] = ? COLLATE RU_NOCASE");
    // Internal documents have their own table. The other two registers share LTR and are told
    // apart by ISV, which costs one more parameter.
    if (registerIndex == 0)
        return QStringLiteral("SELECT 1 FROM [DOC_V] WHERE %1 AND ru_date([DATADOC]) BETWEEN ? AND ? LIMIT 1").arg(number);
    return QStringLiteral("SELECT 1 FROM [LTR] WHERE %1 AND [ISV] = ? AND ru_date([Data]) BETWEEN ? AND ? LIMIT 1").arg(number);
}

bool NumberExists(SqliteDb& db, const QString& letter, const QString& number, const QDate& today)
{
    const int i = letterIndex(letter);
    if (i < 0)
        return false;
    const SqlRows rows = readRow(db, {column("Check_povtor_", i)});
    if (rows.isEmpty() || !isOn(rows.value(0, 0)))
        return false;
    // The dates are "dd.MM.yyyy" texts: the year is compared on their ISO form, never on the text.
    const int year = today.year();
    // BETWEEN includes both ends, so a date in May 2024 searches 2024-01-01 through 2024-12-31.
    const QVariantList range{isoDate(QDate(year, 1, 1)), isoDate(QDate(year, 12, 31))};
    const QStringList forms = NoCaseForms(number);
    QVariantList params;
    for (const QString& f : forms)
        params << f;
    params << number;
    // Parameters are positional, so ISV must sit between the number and the dates. For "v" with
    // two forms the order is form, form, number, "1", first day, last day.
    if (i > 0)
        params << (i == 1 ? QStringLiteral("1") : QStringLiteral("2"));
    return !db.select(NumberExistsSql(i, int(forms.size())), params + range).isEmpty();
}

qint64 IncrementCounter(SqliteDb& db, const QString& letter)
{
    const int i = letterIndex(letter);
    if (i < 0)
        return 0;
    const QString count = sqlName(column("count_", i));
    SqlTransaction transaction(db);
    // COALESCE lets a NULL counter become 1; NULL + 1 would stay NULL.
    db.exec(QStringLiteral("UPDATE [AutoNumber] SET %1 = COALESCE(%1, 0) + 1 "
                           "WHERE [KOD] = (SELECT MIN([KOD]) FROM [AutoNumber])")
                .arg(count));
    // Read before the commit, so the value is the one this call has just written and not a later
    // increment. Without a row the UPDATE matches nothing and the empty answer converts to 0.
    const qint64 value =
        db.scalar(QStringLiteral("SELECT %1 FROM [AutoNumber] ORDER BY [KOD] LIMIT 1").arg(count)).toLongLong();
    transaction.commit();
    return value;
}

NumberingSettings ReadNumberingSettings(SqliteDb& db)
{
    QStringList columns;
    // Four columns per register, in the order the index arithmetic below relies on: the prefix of
    // register 2 is at 4 * 2 + 1 = 9.
    for (int i = 0; i < 3; ++i)
        columns << column("check_", i) << column("value_", i) << column("count_", i) << column("Check_povtor_", i);
    const SqlRows rows = readRow(db, columns);
    NumberingSettings s;
    if (rows.isEmpty())
        return s;
    for (int i = 0; i < 3; ++i) {
        RegisterNumbering& r = s.reg[i];
        r.on = isOn(rows.value(0, 4 * i));
        r.prefix = rows.value(0, 4 * i + 1).toString();
        r.counter = rows.value(0, 4 * i + 2).toLongLong();
        r.noRepeat = isOn(rows.value(0, 4 * i + 3));
    }
    return s;
}

void WriteNumberingSettings(SqliteDb& db, const NumberingSettings& settings, const bool counterChanged[3])
{
    SqlTransaction transaction(db);
    // Looked up inside the transaction; NULL means the table has no row, which selects INSERT
    // instead of UPDATE below.
    const QVariant key = db.scalar(QStringLiteral("SELECT MIN([KOD]) FROM [AutoNumber]"));
    QStringList columns;
    QVariantList values;
    // columns and values must grow in step, because the statement pairs them by position.
    for (int i = 0; i < 3; ++i) {
        const RegisterNumbering& r = settings.reg[i];
        columns << column("check_", i) << column("value_", i);
        values << int(r.on) << r.prefix;
        // A new row takes every counter.
        if (counterChanged[i] || key.isNull()) {
            columns << column("count_", i);
            values << r.counter;
        }
    }
    for (int i = 0; i < 3; ++i) {
        columns << column("Check_povtor_", i);
        values << int(settings.reg[i].noRepeat);
    }
    QStringList quoted;
    for (const QString& c : columns)
        quoted << sqlName(c);
    if (key.isNull()) {
        db.exec(QStringLiteral("INSERT INTO [AutoNumber] (%1) VALUES (%2)")
                    .arg(quoted.join(", "), QStringList(columns.size(), QStringLiteral("?")).join(", ")),
                values);
    } else {
        // The join supplies every "= ?" but the last, which the template adds: columns a and b
        // become "a = ?, b" and then "a = ?, b = ?". The key goes last to meet the WHERE.
        db.exec(QStringLiteral("UPDATE [AutoNumber] SET %1 = ? WHERE [KOD] = ?").arg(quoted.join(" = ?, ")),
                values << key);
    }
    transaction.commit();
}
