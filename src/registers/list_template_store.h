#pragma once
// List templates as stored (DOCSH): per register (IS_DOC, its stored code) and name, one
// row per grid column with its visibility, width and position as texts, and the column filter.

#include "data/register_info.h"
#include "platform/sqlite_db.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The template's rows in stored order: NAME_CONTROL, VISIBL, WHITH, INDEX_CONTROL, MEM_FILTER.
SqlRows ReadListTemplate(SqliteDb& db, Register reg, const QString& name);
// The register's template names, in the order they were first stored.
SqlQuery ListTemplateNames(SqliteDb& db, Register reg);

struct ListTemplateColumn {
    QString name;  // the grid column's objectName
    bool visible = true;
    int width = 0;
    int position = 0;
};
// Stores the columns under the name in one transaction; false, storing nothing, when the register has a template
// of that name already (letter case ignored).
bool InsertListTemplate(SqliteDb& db, Register reg, const QString& name, const QList<ListTemplateColumn>& columns,
                        const QByteArray& filter);
void DeleteListTemplate(SqliteDb& db, Register reg, const QString& name);
