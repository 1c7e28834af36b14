#include "platform_ui/grid/grid_source.h"

#include "data/list_indexes.h"
#include "data/search_index.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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
    : db_(db), alive_(db.lifetime()), statement_(std::move(statement)), params_(std::move(params)),
      keyField_(std::move(keyField))
{
}

SqliteDb& SqlRowSource::db() const
{
    // A window outlives a connection closed under it (another database opened): it reads nothing more.
    if (alive_.expired())
        throw DatabaseError(QStringLiteral("Соединение с базой данных закрыто, список нужно обновить"));
    return db_;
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

QString SqlRowSource::narrowSelect(const QStringList& wanted) const
{
    QStringList select;
    QSet<QString> seen;
    for (const QString& field : wanted) {
        const QString lower = field.toLower();
        if (seen.contains(lower))
            continue;
        seen.insert(lower);
        const auto it = narrowFields_.constFind(lower);
        if (it == narrowFields_.cend())
            return QString();
        select << it.value() + QStringLiteral(" AS ") + sqlName(field);
    }
    return select.join(QStringLiteral(", "));
}

QString SqlRowSource::keysFrom(const GridSourceQuery& q, QVariantList& binds) const
{
    if (!narrowFrom_.isEmpty()) {
        QStringList wanted{keyField_};
        for (const GridSourceQuery::Filter& f : q.filters)
            if (!f.pattern.isEmpty() && !f.field.isEmpty() && f.kind != GridColumn::Kind::RowNumber && !valueForm(f.field))
                wanted << f.field;  // a computed field is filtered by key (where)
        if (!q.sortField.isEmpty() && q.sortKind != GridColumn::Kind::RowNumber)
            wanted << q.sortField;
        if (!q.groupField.isEmpty())
            wanted << q.groupField;
        const QString select = narrowSelect(wanted);
        if (!select.isEmpty()) {
            binds += narrowParams_;
            return QStringLiteral(" FROM (SELECT ") + select + QLatin1Char(' ') + narrowFrom_ + QStringLiteral(") AS ")
                   + kAlias;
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
        if (const ValueForm* form = valueForm(f.field)) {
            // A computed field: the keys whose value row shows a match, and those without one where the value of
            // such a row shows a match.
            const QString values = QStringLiteral("[grid_values]");
            const QString valueKeys = QStringLiteral("(SELECT ") + values + QLatin1Char('.') + sqlName(keyField_)
                                      + QStringLiteral(" FROM (") + form->select + QStringLiteral(") AS ") + values;
            const QString like = QStringLiteral(" LIKE ? ESCAPE '\\'");
            QString term = column(keyField_) + QStringLiteral(" IN ") + valueKeys + QStringLiteral(" WHERE ")
                           + shownExpression(values + QLatin1Char('.') + sqlName(f.field), f.kind) + like + QLatin1Char(')');
            binds << likePattern(f.pattern);
            const bool missingMatches =
                db().scalar(QStringLiteral("SELECT coalesce(") + shownExpression(QStringLiteral("v"), f.kind) + like
                               + QStringLiteral(", 0) FROM (SELECT ") + form->missing + QStringLiteral(" AS v)"),
                           {likePattern(f.pattern)})
                    .toBool();
            if (missingMatches)
                term = QLatin1Char('(') + term + QStringLiteral(" OR ") + column(keyField_) + QStringLiteral(" NOT IN ")
                       + valueKeys + QStringLiteral("))");
            terms << term;
            continue;
        }
        if (!searchTable_.isEmpty() && f.kind == GridColumn::Kind::Text) {
            // The search table narrows the rows to those holding the pattern's pieces; the LIKE decides.
            const SearchCondition c = CandidateRows(db(), searchTable_, column(keyField_), f.field,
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
// Bare: the terms alone, without their collation and direction (every text among them compares with RU_NOCASE).
QStringList orderTerms(const QString& v, GridColumn::Kind kind, bool descending, bool bare = false)
{
    const QString dir = descending && !bare ? QStringLiteral(" DESC") : QString();
    const QString nocase = bare ? QString() : QStringLiteral(" COLLATE RU_NOCASE");
    if (kind == GridColumn::Kind::Check)
        return {truthExpression(v) + dir};
    if (kind == GridColumn::Kind::Date)
        return {QStringLiteral("(CASE WHEN %1 IS NULL THEN 0 WHEN typeof(%1) IN ('integer', 'real') THEN 1 "
                               "WHEN ru_date(%1) IS NOT NULL THEN 2 ELSE 3 END)")
                        .arg(v)
                    + dir,
                QStringLiteral("coalesce(ru_date(%1), %1)").arg(v) + nocase + dir};
    return {v + nocase + dir};
}

}  // namespace

QString SqlRowSource::groupShown(const GridSourceQuery& q) const
{
    return QStringLiteral("coalesce(%1, '') COLLATE RU_NOCASE").arg(shownExpression(column(q.groupField), q.groupKind));
}

QStringList SqlRowSource::sortTerms(const GridSourceQuery& q) const
{
    const QString dateColumn = searchTable_.isEmpty() ? QString() : IndexedShortDateColumn(searchTable_);
    if (q.groupField.isEmpty() && q.sortKind == GridColumn::Kind::Date && !dateColumn.isEmpty()
        && q.sortField.compare(dateColumn, Qt::CaseInsensitive) == 0) {
        // The register's short-date column in the order of its date index (the engine takes it only with no
        // other term before the key): the days in order, the cells that hold no day first, by key.
        return {ShortDateSortKey(kAlias, q.sortField)};
    }
    if (q.sortKind == GridColumn::Kind::Text && !searchTable_.isEmpty() && TextSortKeyIndexed(searchTable_, q.sortField)) {
        // A register's text column in the order of its sort-key index: RU_NOCASE's order for Latin and Cyrillic.
        return {TextSortKey(column(q.sortField))};
    }
    if (!q.sortField.isEmpty() && q.sortKind != GridColumn::Kind::RowNumber)
        return orderTerms(column(q.sortField), q.sortKind, false);
    return {};
}

QString SqlRowSource::orderBy(const GridSourceQuery& q, bool wholeResult, bool groupsFirst) const
{
    QStringList terms;
    if (!q.groupField.isEmpty() && groupsFirst)
        terms << groupShown(q);
    for (const QString& t : sortTerms(q))
        terms << t + (q.descending ? QStringLiteral(" DESC") : QString());
    // Equal values keep the statement's order. Over the whole result the key is an expression (unless an index
    // in key order holds what the statement reads): the engine then sorts the keys of a narrow index rather than
    // read the table in key order.
    terms << (wholeResult ? QStringLiteral("+") : QString()) + column(keyField_);
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

QString SqlRowSource::orderedStatement(const GridSourceQuery& q, QVariantList& binds) const
{
    binds += params_;
    return QStringLiteral("SELECT *") + from() + where(q, binds) + orderBy(q, false);
}

QString SqlRowSource::firstRowsStatement(const GridSourceQuery& q, QVariantList& binds) const
{
    binds += params_;
    return QStringLiteral("SELECT *") + fewRowsFrom() + where(q, binds) + orderBy(q, false) + QStringLiteral(" LIMIT ?");
}

SqlQuery SqlRowSource::firstRows(const GridSourceQuery& q, int limit)
{
    QVariantList binds;
    const QString sql = firstRowsStatement(q, binds);
    binds << limit;
    return db().query(sql, binds);
}

bool SqlRowSource::alongKeyIndex(const GridSourceQuery& q, const QString& keysFrom) const
{
    // Only the register's narrow form in key order: the engine reads its key index in order, one row a step,
    // where the sort of the keys would hold the connection until every key is sorted.
    if (searchTable_.isEmpty() || keysFrom == from() || !q.groupField.isEmpty()
        || (!q.sortField.isEmpty() && q.sortKind != GridColumn::Kind::RowNumber))
        return false;
    if (keyIndexed_ < 0)
        keyIndexed_ = KeyOrderIndexed(db(), searchTable_) ? 1 : 0;
    return keyIndexed_ == 1;
}

QString SqlRowSource::keysStatement(const GridSourceQuery& q, QVariantList& binds) const
{
    const QString f = keysFrom(q, binds);
    return QStringLiteral("SELECT ") + column(keyField_) + f + where(q, binds) + orderBy(q, !alongKeyIndex(q, f));
}

SqlQuery SqlRowSource::keys(const GridSourceQuery& q)
{
    QVariantList binds;
    const QString sql = keysStatement(q, binds);
    // Read in the background: on a connection of its own, so that the window's thread never waits for it.
    return db().readerQuery(sql, binds);
}

SqlQuery GridRowSource::keysAfter(const GridSourceQuery& q, const GridKeyCursor*, int)
{
    return keys(q);
}

bool SqlRowSource::readsKeysInChunks(const GridSourceQuery& q) const
{
    if (!q.groupField.isEmpty() || valueForm(q.sortField))
        return false;
    const QStringList terms = sortTerms(q);
    if (terms.isEmpty())
        return true;  // along the key
    // A sort only where a chunk seeks its start in an index that gives the order (the key may be sorted within
    // equal values): one the engine sorts whole, or reads from the first row on, would read every row for a few.
    const GridKeyCursor some{0, QVariantList(terms.size(), QVariant(0))};
    QVariantList binds;
    const QString sql = chunkStatement(q, &some, 1, binds);
    SqlQuery plan = db().query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, binds);
    bool seeks = false;
    while (plan.next()) {
        const QString detail = plan.value(QStringLiteral("detail")).toString();
        if (detail.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY")))
            return false;
        if (detail.startsWith(QStringLiteral("SEARCH")) && (detail.contains(QStringLiteral(">?)")) || detail.contains(QStringLiteral("<?)"))))
            seeks = true;
    }
    return seeks;
}

SqlQuery SqlRowSource::keysAfter(const GridSourceQuery& q, const GridKeyCursor* after, int limit)
{
    QVariantList binds;
    const QString sql = chunkStatement(q, after, limit, binds);
    return db().readerQuery(sql, binds);
}

QString SqlRowSource::chunkStatement(const GridSourceQuery& q, const GridKeyCursor* after, int limit,
                                     QVariantList& binds) const
{
    // The chunk starts after the row the last one ended on, by its sort values and key (through the index that
    // orders them), however the rows changed meanwhile, and holds the file only while its keys are read.
    const QString f = keysFrom(q, binds);
    QString w = where(q, binds);
    const QStringList terms = sortTerms(q);
    QString select = column(keyField_);
    for (int i = 0; i < terms.size(); ++i)
        select += QStringLiteral(", +(%1) AS [sort_%2]").arg(terms.at(i), QString::number(i));
    if (after && after->values.size() == terms.size()) {
        // Rows after (v1, ..., vn, key) in the order of the terms (nulls first, the direction of the sort) and
        // then the key: the first term past its value, or equal to it and the rest past theirs.
        QString past = column(keyField_) + QStringLiteral(" > ?");
        QVariantList pastBinds{after->key};
        for (int i = int(terms.size()) - 1; i >= 0; --i) {
            const QString& t = terms.at(i);
            const QVariant& v = after->values.at(i);
            QVariantList b;
            if (v.isNull() && !q.descending) {
                past = QStringLiteral("(%1 IS NOT NULL OR (%1 IS NULL AND %2))").arg(t, past);
            } else if (v.isNull()) {
                past = QStringLiteral("(%1 IS NULL AND %2)").arg(t, past);
            } else if (!q.descending) {
                past = QStringLiteral("(%1 >= ? AND (%1 > ? OR %2))").arg(t, past);
                b = {v, v};
            } else {
                past = QStringLiteral("((%1 <= ? AND (%1 < ? OR %2)) OR %1 IS NULL)").arg(t, past);
                b = {v, v};
            }
            pastBinds = b + pastBinds;
        }
        w = (w.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" WHERE (") + w.mid(7) + QStringLiteral(") AND "))
            + past;
        binds += pastBinds;
    }
    binds << limit;
    return QStringLiteral("SELECT ") + select + f + w + orderBy(q, false) + QStringLiteral(" LIMIT ?");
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
    return db().query(QStringLiteral("SELECT *") + fewRowsFrom() + QStringLiteral(" WHERE ") + column(keyField_)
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
    SqlQuery query = db().query(QStringLiteral("SELECT ") + shown + QStringLiteral(", count(*)") + f + w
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
    return db().query(QStringLiteral("SELECT ") + column(keyField_) + f + w + orderBy(q, !alongKeyIndex(ungrouped, f), false),
                     binds);
}

SqlQuery SqlRowSource::groupValues(const GridSourceQuery& q)
{
    GridSourceQuery unsorted = q;
    unsorted.sortField.clear();
    QVariantList binds;
    const QString f = keysFrom(unsorted, binds);
    const QString w = where(q, binds);
    return db().query(QStringLiteral("SELECT ") + column(keyField_) + QStringLiteral(", ") + groupShown(q) + f + w,
                     binds);
}

QString SqlRowSource::anyRowSelect(const GridSourceQuery& q) const
{
    return anyRowFrom_.isEmpty() ? QString() : narrowSelect({keyField_, q.groupField});
}

const SqlRowSource::ValueForm* SqlRowSource::groupValueForm(const GridSourceQuery& q) const
{
    return anyRowSelect(q).isEmpty() ? valueForm(q.groupField) : nullptr;
}

SqlQuery SqlRowSource::groupValuesOfAnyRow(const GridSourceQuery& q)
{
    if (const ValueForm* form = groupValueForm(q))
        return db().query(QStringLiteral("SELECT ") + column(keyField_) + QStringLiteral(", ") + groupShown(q)
                         + QStringLiteral(" FROM (") + form->select + QStringLiteral(") AS ") + kAlias);
    const QString select = anyRowSelect(q);
    if (select.isEmpty())
        return groupValues(q);
    return db().query(QStringLiteral("SELECT ") + column(keyField_) + QStringLiteral(", ") + groupShown(q)
                     + QStringLiteral(" FROM (SELECT ") + select + QLatin1Char(' ') + anyRowFrom_ + QStringLiteral(") AS ")
                     + kAlias);
}

std::optional<QString> SqlRowSource::groupValueOfMissing(const GridSourceQuery& q)
{
    const ValueForm* form = groupValueForm(q);
    if (!form)
        return std::nullopt;
    SqlQuery read = db().query(QStringLiteral("SELECT ") + groupShown(q) + QStringLiteral(" FROM (SELECT ") + form->missing
                              + QStringLiteral(" AS ") + sqlName(q.groupField) + QStringLiteral(") AS ") + kAlias);
    return read.next() ? std::optional<QString>(read.text(0)) : std::nullopt;
}

void SqlRowSource::setValueForm(const QString& field, QString select, QString missing)
{
    valueForms_.insert(field.toLower(), {std::move(select), std::move(missing)});
}

const SqlRowSource::ValueForm* SqlRowSource::valueForm(const QString& field) const
{
    const auto it = valueForms_.constFind(field.toLower());
    return it == valueForms_.cend() ? nullptr : &it.value();
}

bool SqlRowSource::ordersKeysByValues(const GridSourceQuery& q) const
{
    return !q.sortField.isEmpty() && q.sortKind != GridColumn::Kind::RowNumber && valueForm(q.sortField);
}

SqlQuery SqlRowSource::sortValues(const GridSourceQuery& q)
{
    const ValueForm* form = valueForm(q.sortField);
    if (!form)
        return GridRowSource::sortValues(q);
    return db().query(QStringLiteral("SELECT ") + column(keyField_) + QStringLiteral(", ")
                     + orderTerms(column(q.sortField), q.sortKind, false, true).join(QStringLiteral(", "))
                     + QStringLiteral(" FROM (") + form->select + QStringLiteral(") AS ") + kAlias + QStringLiteral(" ORDER BY ")
                     + orderTerms(column(q.sortField), q.sortKind, false).join(QStringLiteral(", ")));
}

SqlQuery SqlRowSource::sortValueOfMissing(const GridSourceQuery& q)
{
    const ValueForm* form = valueForm(q.sortField);
    if (!form)
        return GridRowSource::sortValueOfMissing(q);
    return db().query(QStringLiteral("SELECT ") + orderTerms(column(q.sortField), q.sortKind, false, true).join(QStringLiteral(", "))
                     + QStringLiteral(" FROM (SELECT ") + form->missing + QStringLiteral(" AS ") + sqlName(q.sortField)
                     + QStringLiteral(") AS ") + kAlias);
}

SqlQuery GridRowSource::sortValues(const GridSourceQuery&)
{
    throw std::logic_error("the source gives no sort values");
}

SqlQuery GridRowSource::sortValueOfMissing(const GridSourceQuery&)
{
    throw std::logic_error("the source gives no sort values");
}

namespace {

bool sameFilters(const GridSourceQuery& a, const GridSourceQuery& b)
{
    if (a.filters.size() != b.filters.size())
        return false;
    for (size_t i = 0; i < a.filters.size(); ++i) {
        const GridSourceQuery::Filter& x = a.filters[i];
        const GridSourceQuery::Filter& y = b.filters[i];
        if (x.field != y.field || x.kind != y.kind || x.pattern != y.pattern)
            return false;
    }
    return true;
}

}  // namespace

bool GridRowSource::givesOrderInGroups(const GridHeldKeys&, const GridSourceQuery&) const
{
    return false;
}

bool SqlRowSource::givesOrderInGroups(const GridHeldKeys& held, const GridSourceQuery& q) const
{
    // The same rows in the same order: the same filters, and the order keys() read them in is the order inside
    // a group.
    return held.query.groupField.isEmpty() && sameFilters(held.query, q)
           && orderBy(held.query, true) == orderBy(q, true, false);
}

namespace {

qint64 keyOf(const SqlQuery& query)
{
    const SqlCell c = query.cell(0);
    return c.kind == SqlCell::Kind::Integer ? c.integer : query.integer(0);
}

// Texts copied into blocks that stay where they are while more are kept.
class KeptTexts {
public:
    std::string_view keep(std::string_view text)
    {
        constexpr size_t kBlock = 64 * 1024;
        if (text.size() > kBlock / 8) {
            blocks_.push_back(std::make_unique<char[]>(text.size()));
            std::copy(text.begin(), text.end(), blocks_.back().get());
            return {blocks_.back().get(), text.size()};
        }
        if (blocks_.empty() || free_ < text.size()) {
            blocks_.push_back(std::make_unique<char[]>(kBlock));
            current_ = blocks_.back().get();
            free_ = kBlock;
        }
        char* at = current_ + (kBlock - free_);
        std::copy(text.begin(), text.end(), at);
        free_ -= text.size();
        return {at, text.size()};
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* current_ = nullptr;
    size_t free_ = 0;
};

// A value (an int) of each key, by key: a table where the keys lie close together, else the pairs in key order.
class ValuesByKey {
public:
    // False when a key comes twice.
    bool build(std::vector<std::pair<qint64, int>> pairs)
    {
        if (pairs.empty())
            return true;
        const auto [lo, hi] = std::minmax_element(pairs.begin(), pairs.end());
        lowest_ = lo->first;
        const quint64 span = quint64(hi->first - lo->first) + 1;
        if (span <= 4 * quint64(pairs.size()) + 4096) {
            byKey_.assign(size_t(span), kNone);
            for (const auto& [k, v] : pairs) {
                int& at = byKey_[size_t(k - lowest_)];
                if (at != kNone)
                    return false;
                at = v;
            }
            return true;
        }
        std::sort(pairs.begin(), pairs.end());
        for (size_t i = 1; i < pairs.size(); ++i)
            if (pairs[i].first == pairs[i - 1].first)
                return false;
        sorted_ = std::move(pairs);
        return true;
    }
    std::optional<int> valueOf(qint64 k) const
    {
        if (!byKey_.empty()) {
            if (k < lowest_ || quint64(k - lowest_) >= byKey_.size() || byKey_[size_t(k - lowest_)] == kNone)
                return std::nullopt;
            return byKey_[size_t(k - lowest_)];
        }
        const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair<qint64, int>(k, kNone));
        return it == sorted_.end() || it->first != k ? std::nullopt : std::optional<int>(it->second);
    }

private:
    static constexpr int kNone = std::numeric_limits<int>::min();
    std::vector<int> byKey_;
    qint64 lowest_ = 0;
    std::vector<std::pair<qint64, int>> sorted_;
};

// A sort term as the database orders it: nulls, then numbers by value, then texts with letter case folded as its
// RU_NOCASE folds them, then bytes.
struct Term {
    int rank = 0;  // 0 null, 1 number, 2 text, 3 bytes
    bool isInteger = false;
    qint64 integer = 0;
    double real = 0;
    std::string bytes;  // text (UTF-8) or bytes
};

int compareTerm(const Term& a, const Term& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == 1) {
        if (a.isInteger && b.isInteger)
            return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
        const long double x = a.isInteger ? (long double)a.integer : (long double)a.real;
        const long double y = b.isInteger ? (long double)b.integer : (long double)b.real;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.rank == 2) {
        const int c = compareNoCaseUtf8(a.bytes, b.bytes);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const int c = a.bytes.compare(b.bytes);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareTerms(const std::vector<Term>& a, const std::vector<Term>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (const int c = compareTerm(a[i], b[i]))
            return c;
    return 0;
}

// The row's terms from column `first` on; false for a day or a moment read from a declared column (not a term
// as the engine orders it).
bool readTerms(const SqlQuery& row, int first, std::vector<Term>& out)
{
    out.resize(size_t(row.columnCount() - first));
    for (int i = first; i < row.columnCount(); ++i) {
        const SqlCell c = row.cell(i);
        Term& t = out[size_t(i - first)];
        t.isInteger = false;
        t.bytes.clear();
        switch (c.kind) {
        case SqlCell::Kind::Null:
            t.rank = 0;
            break;
        case SqlCell::Kind::Integer:
            t.rank = 1;
            t.isInteger = true;
            t.integer = c.integer;
            break;
        case SqlCell::Kind::Real:
            t.rank = 1;
            t.real = c.real;
            break;
        case SqlCell::Kind::Text:
        case SqlCell::Kind::Bytes:
            t.rank = c.kind == SqlCell::Kind::Text ? 2 : 3;
            t.bytes.assign(c.data, size_t(c.size));
            break;
        default:
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<qint64>> OrderKeysByValues(GridRowSource& source, const GridSourceQuery& q,
                                                     const GridHeldKeys* held)
{
    GridSourceQuery ungrouped = q;
    ungrouped.groupField.clear();
    if (!source.ordersKeysByValues(ungrouped))
        return std::nullopt;
    std::vector<qint64> keys;
    if (held && sameFilters(held->query, q)) {
        keys = held->keys;
    } else {
        GridSourceQuery unsorted = ungrouped;
        unsorted.sortField.clear();
        unsorted.descending = false;
        SqlQuery read = source.keys(unsorted);
        while (read.next())
            keys.push_back(keyOf(read));
    }

    // The values come in the database's order: each run of equal values gets the next even rank, and a row
    // without a value row the rank of its equals, or the odd one before the first greater run.
    std::vector<Term> missing;
    {
        SqlQuery read = source.sortValueOfMissing(ungrouped);
        if (!read.next() || !readTerms(read, 0, missing))
            return std::nullopt;
    }
    int missingRank = -1;
    bool missingPlaced = false;
    ValuesByKey byKey;
    {
        std::vector<std::pair<qint64, int>> pairs;
        pairs.reserve(keys.size());
        std::vector<Term> previous;
        std::vector<Term> current;
        int rank = -2;
        SqlQuery read = source.sortValues(ungrouped);
        while (read.next()) {
            if (!readTerms(read, 1, current))
                return std::nullopt;
            const int c = rank < 0 ? 1 : compareTerms(previous, current);
            if (c < 0 || rank < 0) {
                rank += 2;
                if (!missingPlaced) {
                    const int m = compareTerms(current, missing);
                    if (m >= 0) {
                        missingRank = m == 0 ? rank : rank - 1;
                        missingPlaced = true;
                    }
                }
                std::swap(previous, current);
            } else if (c > 0) {
                return std::nullopt;  // not in the order asked for
            }
            pairs.emplace_back(keyOf(read), rank);
        }
        if (!missingPlaced)
            missingRank = rank + 1;
        if (!byKey.build(std::move(pairs)))
            return std::nullopt;  // two value rows of one key: the database's choice decides
    }

    // The keys by rank, equal ranks by key.
    std::vector<std::pair<int, qint64>> placed;
    placed.reserve(keys.size());
    for (const qint64 k : keys) {
        const int r = byKey.valueOf(k).value_or(missingRank);
        placed.emplace_back(q.descending ? -r : r, k);
    }
    std::sort(placed.begin(), placed.end());
    for (size_t i = 0; i < placed.size(); ++i)
        keys[i] = placed[i].second;
    return keys;
}

GridGroupRuns::GridGroupRuns(const std::vector<std::pair<QString, int>>& groups)
{
    auto kept = std::make_shared<KeptTexts>();
    runs_.reserve(groups.size());
    for (const auto& [value, count] : groups) {
        const QByteArray utf8 = value.toUtf8();
        runs_.push_back({kept->keep(std::string_view(utf8.constData(), size_t(utf8.size()))), count});
    }
    keeper_ = std::move(kept);
}

std::vector<std::pair<QString, int>> GridGroupRuns::toList() const
{
    std::vector<std::pair<QString, int>> out;
    out.reserve(runs_.size());
    for (size_t i = 0; i < runs_.size(); ++i)
        out.emplace_back(value(i), count(i));
    return out;
}

GridGroupedKeys ReadGroupedKeys(GridRowSource& source, const GridSourceQuery& q, const GridHeldKeys* held)
{
    GridGroupedKeys out;
    if (held && source.givesOrderInGroups(*held, q)) {
        out.inGroupOrder = held->keys;
    } else if (std::optional<std::vector<qint64>> ordered = OrderKeysByValues(source, q, held)) {
        out.inGroupOrder = std::move(*ordered);
    } else {
        SqlQuery keys = source.keysInGroups(q);
        while (keys.next())
            out.inGroupOrder.push_back(keyOf(keys));
    }

    // Each group once: its RU_NOCASE key, kept in blocks that never move and found through an open-addressing
    // table. A row's value is its group where the value is the key itself, else a variant: the bytes as written
    // (one per run of equal bytes in a group), for the value a group shows.
    struct Group {
        std::string_view key;
        quint32 hash = 0;
        int lastVariant = -1;
        int shown = 0;  // the value code of its first row
        int count = 0;  // its rows; once the groups are in order, where its next key goes
    };
    struct Variant {
        std::string_view bytes;
        int group;
    };
    auto kept = std::make_shared<KeptTexts>();  // the keys and values, which the groups' values point into
    std::vector<Group> groups;
    std::vector<Variant> variants;
    std::vector<int> byHash(size_t(1) << 12, -1);
    std::string key;
    groups.reserve(out.inGroupOrder.size());  // pages never written stay out of memory
    auto rehash = [&](size_t size) {
        byHash.assign(size, -1);
        const size_t mask = size - 1;
        for (size_t g = 0; g < groups.size(); ++g) {
            size_t to = groups[g].hash & mask;
            while (byHash[to] >= 0)
                to = (to + 1) & mask;
            byHash[to] = int(g);
        }
    };
    // Values read in the order of their keys (a parameter along its value index) make each group after the last
    // one: no table, and the groups are in order already. The first value out of order starts the table.
    bool ascending = true;
    auto groupOf = [&](std::string_view k) {
        if (ascending) {
            if (groups.empty() || k > groups.back().key) {
                groups.push_back({kept->keep(k), 0});
                return int(groups.size()) - 1;
            }
            if (k == groups.back().key)
                return int(groups.size()) - 1;
            ascending = false;
            for (Group& g : groups)
                g.hash = quint32(std::hash<std::string_view>{}(g.key));
            size_t size = byHash.size();
            while (groups.size() * 2 > size)
                size *= 2;
            rehash(size);
        }
        const quint32 hash = quint32(std::hash<std::string_view>{}(k));
        size_t mask = byHash.size() - 1;
        size_t at = hash & mask;
        for (; byHash[at] >= 0; at = (at + 1) & mask) {
            const Group& g = groups[size_t(byHash[at])];
            if (g.hash == hash && g.key == k)
                return byHash[at];
        }
        groups.push_back({kept->keep(k), hash});
        byHash[at] = int(groups.size()) - 1;
        if (groups.size() * 2 > byHash.size())
            rehash(byHash.size() * 2);
        return int(groups.size()) - 1;
    };
    // The code of a value: its group (>= 0), or -(variant + 2).
    auto codeOf = [&](std::string_view bytes) {
        key.clear();
        appendNoCaseKey(bytes, key);
        const int g = groupOf(key);
        if (key == bytes)
            return g;
        Group& group = groups[size_t(g)];
        if (group.lastVariant < 0 || variants[size_t(group.lastVariant)].bytes != bytes) {
            variants.push_back({kept->keep(bytes), g});
            group.lastVariant = int(variants.size()) - 1;
        }
        return -(group.lastVariant + 2);
    };
    auto groupOfCode = [&](int code) { return code >= 0 ? code : variants[size_t(-code - 2)].group; };
    // A key without a value row: the value of such rows where the source has one, else a row gone meanwhile.
    // Taken first: it is mostly the empty value, the least, so the values read after it stay in order.
    std::optional<int> missing;
    if (const std::optional<QString> m = source.groupValueOfMissing(q)) {
        const std::string bytes = m->toStdString();
        missing = codeOf(bytes);
    }
    ValuesByKey byKey;
    bool placed = true;
    {
        std::vector<std::pair<qint64, int>> codeOfKey;
        codeOfKey.reserve(out.inGroupOrder.size());
        SqlQuery read = source.groupValuesOfAnyRow(q);
        std::string converted;
        while (read.next()) {
            const SqlCell cell = read.cell(1);
            std::string_view bytes;
            if (cell.kind == SqlCell::Kind::Text) {
                bytes = std::string_view(cell.data, size_t(cell.size));
            } else {
                converted = read.text(1).toStdString();
                bytes = converted;
            }
            codeOfKey.emplace_back(keyOf(read), codeOf(bytes));
        }
        placed = byKey.build(std::move(codeOfKey));
    }
    std::vector<int> groupOfRow(out.inGroupOrder.size());
    for (size_t i = 0; placed && i < out.inGroupOrder.size(); ++i) {
        std::optional<int> code = byKey.valueOf(out.inGroupOrder[i]);
        if (!code)
            code = missing;
        if (!code) {
            placed = false;
            break;
        }
        const int g = groupOfCode(*code);
        Group& group = groups[size_t(g)];
        if (group.count == 0)
            group.shown = *code;
        ++group.count;
        groupOfRow[i] = g;
    }
    if (!placed) {
        // A row gone between the reads, or a key with two values: the engine orders the keys and counts the groups.
        out.groups = GridGroupRuns(source.groups(q));
        SqlQuery keys = source.keys(q);
        while (keys.next())
            out.keys.push_back(keyOf(keys));
        return out;
    }
    // The groups in the order of their keys (compared by their first eight bytes, then whole), the keys placed
    // group after group in the order inside a group.
    std::vector<std::pair<quint64, int>> order;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].count == 0)
            continue;
        quint64 prefix = 0;
        const std::string_view k = groups[g].key;
        for (size_t b = 0; b < 8; ++b)
            prefix = (prefix << 8) | (b < k.size() ? quint64(static_cast<unsigned char>(k[b])) : 0);
        order.emplace_back(prefix, int(g));
    }
    if (!ascending)
        std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first < b.first;
            return groups[size_t(a.second)].key < groups[size_t(b.second)].key;
        });
    int at = 0;
    out.groups.reserve(order.size());
    out.groups.keep(kept);
    for (const auto& [prefix, g] : order) {
        Group& group = groups[size_t(g)];
        const std::string_view shown = group.shown >= 0 ? group.key : variants[size_t(-group.shown - 2)].bytes;
        out.groups.append(shown, group.count);
        at += std::exchange(group.count, at);
    }
    out.keys.resize(out.inGroupOrder.size());
    for (size_t i = 0; i < out.inGroupOrder.size(); ++i)
        out.keys[size_t(groups[size_t(groupOfRow[i])].count++)] = out.inGroupOrder[i];
    return out;
}
