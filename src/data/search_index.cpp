#include "data/search_index.h"

#include "data/list_indexes.h"

namespace {

// The texts between the wildcards that the trigram table can look up (three letters or more), as phrases of a
// MATCH: every row holding them all is a candidate, and the LIKE decides.
QStringList phrasesOf(const QString& text)
{
    QStringList phrases;
    QString piece;
    auto flush = [&] {
        if (piece.toUcs4().size() >= 3)
            phrases << QLatin1Char('"') + QString(piece).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        piece.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_'))
            flush();
        else
            piece += c;
    }
    flush();
    return phrases;
}

}  // namespace

SearchCondition ContainsCondition(SqliteDb& db, const QString& table, const QString& alias, const QString& column,
                                  const QString& text)
{
    const QString target = alias + QLatin1Char('.') + sqlName(column);
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    SearchCondition like{target + QStringLiteral(" LIKE ?"), {pattern}};
    for (const SearchTableInfo& s : SearchTables()) {
        if (s.table.compare(table, Qt::CaseInsensitive) != 0 || !s.answers.contains(column, Qt::CaseInsensitive))
            continue;
        const QStringList phrases = phrasesOf(text);
        if (phrases.isEmpty() || !SearchTableComplete(db, s.table))
            return like;
        SearchCondition c;
        // Keys written since the table last took them are queued: they are candidates too.
        c.sql = QStringLiteral("(%1.%2 IN (SELECT rowid FROM %3 WHERE %3 MATCH ? UNION ALL SELECT id FROM %5) AND %4 LIKE ?)")
                    .arg(alias, sqlName(QStringLiteral("Код")), sqlName(s.name), target, sqlName(s.queue));
        c.binds << phrases.join(QStringLiteral(" AND ")) << pattern;
        return c;
    }
    return like;
}
