/*
 * Saves a window's edits without overwriting another workstation's. UpdateChangedColumns reads the
 * row, compares it with what the window read through SameStoredValue, and issues its UPDATE only
 * after each compared column has passed. The caller's transaction must span the read and the
 * write, or the row could change between them.
 */
#include "data/row_update.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace {

bool blank(const QVariant& v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// Bool counts as a number, so true in a window equals a stored 1.
bool numeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

QString storedText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return isoDate(v.toDate());
    case QMetaType::QDateTime: return isoDateTime(v.toDateTime());
    default: return v.toString();
    }
}

}  // namespace

bool SameStoredValue(const QVariant& a, const QVariant& b)
{
    // Zero is not blank: NULL against 0 is a difference, NULL against "" is not.
    if (blank(a) || blank(b))
        return blank(a) && blank(b);
    if (numeric(a) && numeric(b))
        return a.toDouble() == b.toDouble();
    return storedText(a) == storedText(b);
}

RowUpdate UpdateChangedColumns(SqliteDb& db, const QString& table, const QString& keyColumn, const QVariant& key,
                               const QList<ColumnWrite>& writes, const QList<QPair<QString, QVariant>>& always)
{
    RowUpdate result;
    QStringList read{sqlName(keyColumn)};
    for (const ColumnWrite& w : writes)
        read << sqlName(w.column);
    const SqlRows stored = db.select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                         .arg(read.join(QStringLiteral(", ")), sqlName(table), sqlName(keyColumn)),
                                     {key});
    if (stored.isEmpty()) {
        result.outcome = RowUpdate::Outcome::Gone;
        return result;
    }
    for (int i = 0; i < writes.size(); ++i) {
        // Result column 0 is the key, so writes[i] is in column i + 1.
        const QVariant now = stored.value(0, i + 1);
        if (writes.at(i).compared && !SameStoredValue(now, writes.at(i).read)) {
            result.outcome = RowUpdate::Outcome::Changed;
            result.changedColumn = writes.at(i).column;
            result.storedValue = now;
            return result;
        }
    }
    QStringList sets;
    QVariantList values;
    for (const ColumnWrite& w : writes) {
        sets << sqlName(w.column) + QStringLiteral(" = ?");
        values << w.value;
    }
    for (const auto& [column, value] : always) {
        sets << sqlName(column) + QStringLiteral(" = ?");
        values << value;
    }
    // An empty SET list would be a syntax error; the outcome stays Written.
    if (sets.isEmpty())
        return result;
    // Values bind by position: writes, then always, then the key for WHERE.
    values << key;
    db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                .arg(sqlName(table), sets.join(QStringLiteral(", ")), sqlName(keyColumn)),
            values);
    return result;
}
