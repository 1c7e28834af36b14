#include "platform_ui/grid/grid_source.h"

#include "data/list_indexes.h"
#include "data/search_index.h"

#include <QSet>

namespace {

const QString kAlias = QStringLiteral("[grid_rows]");

QString column(const QString& field)
{
    return kAlias + QLatin1Char('.') + sqlName(field);
}

// True for the values a check-box cell shows checked.
QString truthExpression(const QString& v)
{
    return QStringLiteral("(CASE WHEN typeof(%1) IN ('integer', 'real') THEN %1 <> 0 "
                          "ELSE coalesce(%1 IN ('1', '-1') OR lower(%1) = 'true', 0) END)")
        .arg(v);
}

}  // namespace

SqlRowSource::SqlRowSource(SqliteDb& db, QString statement, QVariantList params, QString keyField)
    : db_(db), statement_(std::move(statement)), params_(std::move(params)), keyField_(std::move(keyField))
{
}

QString SqlRowSource::shownExpression(const QString& v, GridColumn::Kind kind)
{
    if (kind == GridColumn::Kind::Check)
        return QStringLiteral("(CASE WHEN %1 THEN 'Да' ELSE 'Нет' END)").arg(truthExpression(v));
    // Stored days and moments ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss") are shown as "dd.MM.yyyy" and
    // "dd.MM.yyyy H:mm:ss" (the time left out at midnight); other values as their text.
    const QString day = QStringLiteral("substr(%1, 9, 2) || '.' || substr(%1, 6, 2) || '.' || substr(%1, 1, 4)").arg(v);
    return QStringLiteral("(CASE WHEN typeof(%1) <> 'text' THEN CAST(%1 AS TEXT) "
                          "WHEN %1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN %2 "
                          "WHEN %1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "
                          "THEN %2 || CASE WHEN substr(%1, 12) = '00:00:00' THEN '' "
                          "ELSE ' ' || CAST(substr(%1, 12, 2) AS INTEGER) || substr(%1, 14) END "
                          "ELSE %1 END)")
        .arg(v, day);
}

QString SqlRowSource::likePattern(const QString& pattern)
{
    // "%" stays a wildcard; "_" and the escape itself are literal; the text may go on after the pattern.
    QString out;
    out.reserve(pattern.size() + 2);
    for (QChar c : pattern) {
        if (c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('%');
    return out;
}

QString SqlRowSource::from() const
{
    return QStringLiteral(" FROM (") + statement_ + QStringLiteral(") AS ") + kAlias;
}

void SqlRowSource::setNarrowForm(QString fromWhere, QVariantList params, const QHash<QString, QString>& fields)
{
    narrowFrom_ = std::move(fromWhere);
    narrowParams_ = std::move(params);
    narrowFields_.clear();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        narrowFields_.insert(it.key().toLower(), it.value());
}

QString SqlRowSource::keysFrom(const GridSourceQuery& q, QVariantList& binds) const
{
    if (!narrowFrom_.isEmpty()) {
        QStringList wanted{keyField_};
        for (const GridSourceQuery::Filter& f : q.filters)
            if (!f.pattern.isEmpty() && !f.field.isEmpty() && f.kind != GridColumn::Kind::RowNumber)
                wanted << f.field;
        if (!q.sortField.isEmpty() && q.sortKind != GridColumn::Kind::RowNumber)
            wanted << q.sortField;
        if (!q.groupField.isEmpty())
            wanted << q.groupField;
        QStringList select;
        QSet<QString> seen;
        bool narrow = true;
        for (const QString& field : wanted) {
            const QString lower = field.toLower();
            if (seen.contains(lower))
                continue;
            seen.insert(lower);
            const auto it = narrowFields_.constFind(lower);
            if (it == narrowFields_.cend()) {
                narrow = false;
                break;
            }
            select << it.value() + QStringLiteral(" AS ") + sqlName(field);
        }
        if (narrow) {
            binds += narrowParams_;
            return QStringLiteral(" FROM (SELECT ") + select.join(QStringLiteral(", ")) + QLatin1Char(' ') + narrowFrom_
                   + QStringLiteral(") AS ") + kAlias;
        }
    }
    binds += params_;
    return from();
}

QString SqlRowSource::fewRowsFrom() const
{
    return fewRows_.isEmpty() ? from() : QStringLiteral(" FROM (") + fewRows_ + QStringLiteral(") AS ") + kAlias;
}

QString SqlRowSource::where(const GridSourceQuery& q, QVariantList& binds) const
{
    QStringList terms;
    for (const GridSourceQuery::Filter& f : q.filters) {
        if (f.pattern.isEmpty() || f.field.isEmpty() || f.kind == GridColumn::Kind::RowNumber)
            continue;
        if (!searchTable_.isEmpty() && f.kind == GridColumn::Kind::Text) {
            // The search table narrows the rows to those holding the pattern's pieces; the LIKE decides.
            const SearchCondition c = CandidateRows(db_, searchTable_, column(keyField_), f.field,
                                                    f.pattern.split(QLatin1Char('%')));
            if (!c.sql.isEmpty()) {
                terms << c.sql;
                binds += c.binds;
            }
        }
        terms << shownExpression(column(f.field), f.kind) + QStringLiteral(" LIKE ? ESCAPE '\\'");
        binds << likePattern(f.pattern);
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

namespace {

// The terms that order a column as the grid does: nulls first, then numbers, then dates (a short-date text of a
// date column read as its day), then texts with letter case ignored.
QStringList orderTerms(const QString& v, GridColumn::Kind kind, bool descending)
{
    const QString dir = descending ? QStringLiteral(" DESC") : QString();
    if (kind == GridColumn::Kind::Check)
        return {truthExpression(v) + dir};
    if (kind == GridColumn::Kind::Date)
        return {QStringLiteral("(CASE WHEN %1 IS NULL THEN 0 WHEN typeof(%1) IN ('integer', 'real') THEN 1 "
                               "WHEN ru_date(%1) IS NOT NULL THEN 2 ELSE 3 END)")
                        .arg(v)
                    + dir,
                QStringLiteral("coalesce(ru_date(%1), %1) COLLATE NOCASE").arg(v) + dir};
    return {v + QStringLiteral(" COLLATE NOCASE") + dir};
}

}  // namespace

QString SqlRowSource::groupShown(const GridSourceQuery& q) const
{
    return QStringLiteral("coalesce(%1, '') COLLATE NOCASE").arg(shownExpression(column(q.groupField), q.groupKind));
}

QString SqlRowSource::orderBy(const GridSourceQuery& q, bool wholeResult, bool groupsFirst) const
{
    QStringList terms;
    if (!q.groupField.isEmpty() && groupsFirst)
        terms << groupShown(q);
    const QString dateColumn = searchTable_.isEmpty() ? QString() : IndexedShortDateColumn(searchTable_);
    if (q.groupField.isEmpty() && q.sortKind == GridColumn::Kind::Date && !dateColumn.isEmpty()
        && q.sortField.compare(dateColumn, Qt::CaseInsensitive) == 0) {
        // The register's short-date column in the order of its date index (the engine takes it only with no
        // other term before the key): the days in order, the cells that hold no day first, by key.
        terms << ShortDateSortKey(kAlias, q.sortField) + (q.descending ? QStringLiteral(" DESC") : QString());
    } else if (!q.sortField.isEmpty() && q.sortKind != GridColumn::Kind::RowNumber) {
        terms += orderTerms(column(q.sortField), q.sortKind, q.descending);
    }
    // Equal values keep the statement's order. Over the whole result the key is an expression: the engine then
    // sorts the keys of a narrow index rather than read the table in key order.
    terms << (wholeResult ? QStringLiteral("+") : QString()) + column(keyField_);
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

QString SqlRowSource::orderedStatement(const GridSourceQuery& q, QVariantList& binds) const
{
    binds += params_;
    return QStringLiteral("SELECT *") + from() + where(q, binds) + orderBy(q, false);
}

SqlQuery SqlRowSource::firstRows(const GridSourceQuery& q, int limit)
{
    QVariantList binds = params_;
    const QString sql =
        QStringLiteral("SELECT *") + fewRowsFrom() + where(q, binds) + orderBy(q, false) + QStringLiteral(" LIMIT ?");
    binds << limit;
    return db_.query(sql, binds);
}

QString SqlRowSource::keysStatement(const GridSourceQuery& q, QVariantList& binds) const
{
    const QString f = keysFrom(q, binds);
    return QStringLiteral("SELECT ") + column(keyField_) + f + where(q, binds) + orderBy(q, true);
}

SqlQuery SqlRowSource::keys(const GridSourceQuery& q)
{
    QVariantList binds;
    const QString sql = keysStatement(q, binds);
    return db_.query(sql, binds);
}

SqlQuery SqlRowSource::rows(const std::vector<qint64>& keys)
{
    QVariantList binds = params_;
    QString marks;
    marks.reserve(qsizetype(keys.size()) * 2);
    for (qint64 k : keys) {
        if (!marks.isEmpty())
            marks += QLatin1Char(',');
        marks += QLatin1Char('?');
        binds << k;
    }
    return db_.query(QStringLiteral("SELECT *") + fewRowsFrom() + QStringLiteral(" WHERE ") + column(keyField_)
                         + QStringLiteral(" IN (") + marks + QStringLiteral(")"),
                     binds);
}

std::vector<std::pair<QString, int>> SqlRowSource::groups(const GridSourceQuery& q)
{
    std::vector<std::pair<QString, int>> out;
    if (q.groupField.isEmpty())
        return out;
    QVariantList binds;
    const QString f = keysFrom(q, binds);
    const QString w = where(q, binds);
    const QString shown = groupShown(q);
    SqlQuery query = db_.query(QStringLiteral("SELECT ") + shown + QStringLiteral(", count(*)") + f + w
                                   + QStringLiteral(" GROUP BY ") + shown + QStringLiteral(" ORDER BY ") + shown,
                               binds);
    while (query.next())
        out.emplace_back(query.text(0), int(query.integer(1)));
    return out;
}

SqlQuery SqlRowSource::keysInGroups(const GridSourceQuery& q)
{
    // Without the group field the narrow form can read along the sort column's index alone.
    GridSourceQuery ungrouped = q;
    ungrouped.groupField.clear();
    QVariantList binds;
    const QString f = keysFrom(ungrouped, binds);
    const QString w = where(q, binds);
    return db_.query(QStringLiteral("SELECT ") + column(keyField_) + f + w + orderBy(q, true, false), binds);
}

SqlQuery SqlRowSource::groupValues(const GridSourceQuery& q)
{
    GridSourceQuery unsorted = q;
    unsorted.sortField.clear();
    QVariantList binds;
    const QString f = keysFrom(unsorted, binds);
    const QString w = where(q, binds);
    return db_.query(QStringLiteral("SELECT ") + column(keyField_) + QStringLiteral(", ") + groupShown(q) + f + w,
                     binds);
}
