#pragma once
// Which value types hold numbers, answered once for the sqlite layer, the grid store and the grid exporter.

#include <QMetaType>
#include <QVariant>

#include <limits>

// Every integer width, the character types included; bool is not an integer here.
constexpr bool IsIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

constexpr bool IsRealType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

// The value of an integer type as qint64; false for an unsigned value beyond qint64 (take it as a double).
inline bool IntegerValue(const QVariant& v, qint64& out)
{
    if (v.typeId() == QMetaType::ULong || v.typeId() == QMetaType::ULongLong) {
        const quint64 u = v.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return false;
        out = qint64(u);
        return true;
    }
    out = v.toLongLong();
    return true;
}
