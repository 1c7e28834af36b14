/*
 * Holds the two system folder names as shared constants and tests a folder name for an exact match
 * with either.
 */
#include "registers/register_sql.h"

const QString& AllFolderName()
{
    static const QString name = QStringLiteral("Все");
    return name;
}

const QString& DeletedFolderName()
{
    static const QString name = QStringLiteral("Удалённые");
    return name;
}

bool IsSystemFolder(const QString& name)
{
    return name == AllFolderName() || name == DeletedFolderName();
}
