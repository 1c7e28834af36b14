#include "data/search_index.h"

SearchCondition ContainsCondition(SqliteDb&, const QString&, const QString& alias, const QString& column,
                                  const QString& text)
{
    return {alias + QLatin1Char('.') + sqlName(column) + QStringLiteral(" LIKE ?"),
            {QLatin1Char('%') + text + QLatin1Char('%')}};
}
