#include "data/search_index.h"

#include "data/list_indexes.h"

namespace {

// A text as a phrase of a MATCH.
QString phrase(const QString& text)
{
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The texts between the wildcards.
QStringList piecesOf(const QString& text)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces << piece;
    return pieces;
}

}  // namespace

SearchCondition CandidateRows(SqliteDb& db, const QString& table, const QString& keyExpression, const QString& column,
                              const QStringList& texts)
{
    // The trigram table looks up texts of three letters or more; every row holding them all is a candidate.
    QStringList phrases;
    for (const QString& t : texts)
        if (t.toUcs4().size() >= 3)
            phrases << phrase(t);
    if (phrases.isEmpty())
        return {};
    for (const SearchTableInfo& s : SearchTables()) {
        if (s.table.compare(table, Qt::CaseInsensitive) != 0 || !s.answers.contains(column, Qt::CaseInsensitive))
            continue;
        if (!SearchTableComplete(db, s.table))
            return {};
        // The table's pieces for these texts read once here: a damaged table (the engine reports it malformed)
        // would fail every statement that asks it; then the list scans at once and the table is made again.
        const QString match = phrases.join(QStringLiteral(" AND "));
        try {
            db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %1 MATCH ?").arg(sqlName(s.name)), {match});
        } catch (const AppError& e) {
            if (!IsDamageError(e))
                throw;
            RebuildDamagedSearchTable(db, s.table, e);
            return {};
        }
        // Keys written since the table last took them are queued: they are candidates too.
        SearchCondition c;
        c.sql = QStringLiteral("%1 IN (SELECT rowid FROM %2 WHERE %2 MATCH ? UNION ALL SELECT id FROM %3)")
                    .arg(keyExpression, sqlName(s.name), sqlName(s.queue));
        c.binds << match;
        return c;
    }
    return {};
}

SearchCondition ContainsCondition(SqliteDb& db, const QString& table, const QString& alias, const QString& column,
                                  const QString& text)
{
    const QString target = alias + QLatin1Char('.') + sqlName(column);
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    SearchCondition c = CandidateRows(db, table, alias + QLatin1Char('.') + sqlName(QStringLiteral("Код")), column,
                                      piecesOf(text));
    if (c.sql.isEmpty())
        return {target + QStringLiteral(" LIKE ?"), {pattern}};
    c.sql = QLatin1Char('(') + c.sql + QStringLiteral(" AND ") + target + QStringLiteral(" LIKE ?)");
    c.binds << pattern;
    return c;
}
