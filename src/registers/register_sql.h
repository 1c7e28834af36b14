#pragma once
// Pieces of statements that carry their bound values.

#include "data/register_info.h"

#include <QString>
#include <QVariantList>

// A piece of a statement with the values of its "?" marks, in order. Pieces join with their values.
struct SqlPart {
    QString sql;
    QVariantList params;

    bool isEmpty() const { return sql.isEmpty(); }
    SqlPart& operator+=(const SqlPart& other)
    {
        sql += other.sql;
        params += other.params;
        return *this;
    }
    SqlPart& operator+=(const QString& text)
    {
        sql += text;
        return *this;
    }
};

inline SqlPart operator+(SqlPart a, const SqlPart& b)
{
    a += b;
    return a;
}

// The names of the system folders.
const QString& AllFolderName();      // "Все"
const QString& DeletedFolderName();  // "Удалённые"
bool IsSystemFolder(const QString& name);
