#pragma once
// Where a windowed grid reads its rows: the database answers for the sort and the filter row, so the grid holds
// only the keys of the rows in list order and the rows on screen. No widgets here.
//
//   auto source = std::make_unique<SqlRowSource>(db, statement, params, "Код");
//   grid->openWindow(std::move(source));   // the first screen at once, the keys in the background
//
// The statement is any SELECT without ORDER BY or LIMIT whose result holds the integer key column; the source
// wraps it as a subquery, so the engine still reads the table's indexes through it.

#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid_column.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// What the rows are filtered and ordered by: filter-row patterns (as GridPattern reads them, matched against
// the value as the cell shows it), a sort field and a group field (the groups first, then the sort). Fields are
// columns of the statement's result; an empty sort field keeps the statement's own order (by key).
struct GridSourceQuery {
    struct Filter {
        QString field;
        GridColumn::Kind kind = GridColumn::Kind::Text;
        QString pattern;
    };
    std::vector<Filter> filters;
    QString sortField;
    GridColumn::Kind sortKind = GridColumn::Kind::Text;
    bool descending = false;
    QString groupField;
    GridColumn::Kind groupKind = GridColumn::Kind::Text;
};

// The groups of a grouped query in order: each one's value as shown and its row count. A value stays in the bytes
// it was read as until it is asked for (a window shows a few of hundreds of thousands).
class GridGroupRuns {
public:
    GridGroupRuns() = default;
    explicit GridGroupRuns(const std::vector<std::pair<QString, int>>& groups);

    size_t size() const { return runs_.size(); }
    bool empty() const { return runs_.empty(); }
    int count(size_t i) const { return runs_[i].count; }
    QString value(size_t i) const { return QString::fromUtf8(runs_[i].text.data(), qsizetype(runs_[i].text.size())); }
    std::vector<std::pair<QString, int>> toList() const;

    void clear()
    {
        runs_.clear();
        keeper_.reset();
    }
    void reserve(size_t n) { runs_.reserve(n); }
    // A value in UTF-8 that stays where it is while the keeper lives.
    void append(std::string_view utf8, int count) { runs_.push_back({utf8, count}); }
    void keep(std::shared_ptr<const void> keeper) { keeper_ = std::move(keeper); }

private:
    struct Run {
        std::string_view text;
        int count;
    };
    std::vector<Run> runs_;
    std::shared_ptr<const void> keeper_;  // what the values point into
};

// The keys of a grouped query in order, with its groups in order (the value as shown and its row count), and the
// keys in the order of the query inside a group, whatever their group.
struct GridGroupedKeys {
    std::vector<qint64> keys;
    GridGroupRuns groups;
    std::vector<qint64> inGroupOrder;
};

// Where a chunk of keys ended: its last key and that row's sort values (the columns after the key of a chunk).
struct GridKeyCursor {
    qint64 key = 0;
    QVariantList values;
};

// Keys a window already holds: the keys of `query` (no group) in its order, as keys() read them.
struct GridHeldKeys {
    GridSourceQuery query;
    std::vector<qint64> keys;
};

class GridRowSource {
public:
    virtual ~GridRowSource() = default;
    virtual QString keyField() const = 0;
    // The first rows of the result in order, every column of the statement.
    virtual SqlQuery firstRows(const GridSourceQuery& q, int limit) = 0;
    // The keys of the result in order, one column; stepped in another thread, so on a connection of its own.
    virtual SqlQuery keys(const GridSourceQuery& q) = 0;
    // Where the keys of q are read in chunks, each its own short read (q has no group).
    virtual bool readsKeysInChunks(const GridSourceQuery&) const { return false; }
    // One chunk: the keys of q in its order after the row `after` ends on (null: from the first), at most limit
    // of them; the key, then the row's sort values; stepped in another thread as keys() is. Sources that do not
    // read in chunks give keys().
    virtual SqlQuery keysAfter(const GridSourceQuery& q, const GridKeyCursor* after, int limit);
    // The rows with these keys, in no particular order.
    virtual SqlQuery rows(const std::vector<qint64>& keys) = 0;
    // The groups of the group field in order: the value as shown and its row count.
    virtual std::vector<std::pair<QString, int>> groups(const GridSourceQuery& q) = 0;
    // The keys in the order of q inside a group, whatever their group: one column.
    virtual SqlQuery keysInGroups(const GridSourceQuery& q) = 0;
    // Every key with its group value as groups() shows it, in no particular order: two columns.
    virtual SqlQuery groupValues(const GridSourceQuery& q) = 0;
    // The same, where it is faster also for rows outside the result (its conditions and filters aside).
    virtual SqlQuery groupValuesOfAnyRow(const GridSourceQuery& q) { return groupValues(q); }
    // Where held keys give the order inside a group of q as keysInGroups() reads it.
    virtual bool givesOrderInGroups(const GridHeldKeys& held, const GridSourceQuery& q) const;

    // Where the program orders the keys of q (its group aside) from the keys in any order and each row's sort
    // value, faster than the database sorts them (OrderKeysByValues).
    virtual bool ordersKeysByValues(const GridSourceQuery&) const { return false; }
    // Each key with the terms q's sort orders it by, for the rows that have a value row: the key, then the terms,
    // in the ascending order of the terms (equal terms in any order).
    virtual SqlQuery sortValues(const GridSourceQuery& q);
    // One row: the terms of a row that has no value row.
    virtual SqlQuery sortValueOfMissing(const GridSourceQuery& q);
    // The group value of a key that groupValuesOfAnyRow() does not give: none where such a key is a row gone.
    virtual std::optional<QString> groupValueOfMissing(const GridSourceQuery&) { return std::nullopt; }
};

// The keys of a grouped query and its groups: the keys in the order inside a group (the held ones where they give
// it, else keysInGroups) placed group after group by each key's value (groupValuesOfAnyRow). Groups follow their
// values in the database's order, letter case folded as the database folds it; each group shows the value of its
// first row. When a key has no value (its row gone meanwhile) the engine orders the keys and counts the groups.
GridGroupedKeys ReadGroupedKeys(GridRowSource& source, const GridSourceQuery& q, const GridHeldKeys* held = nullptr);

// The keys of q (its group aside) in its order, placed by the program where the source orders keys by values: the
// held keys when they are those of q's filters, else the keys read without the sort, each placed by its sort value
// as the database orders the terms (texts with letter case folded as it folds them), equal values by key. None
// where the source cannot, or a key has two value rows.
std::optional<std::vector<qint64>> OrderKeysByValues(GridRowSource& source, const GridSourceQuery& q,
                                                     const GridHeldKeys* held = nullptr);

class SqlRowSource : public GridRowSource {
public:
    SqlRowSource(SqliteDb& db, QString statement, QVariantList params, QString keyField);
    QString keyField() const override { return keyField_; }
    SqlQuery firstRows(const GridSourceQuery& q, int limit) override;
    SqlQuery keys(const GridSourceQuery& q) override;
    bool readsKeysInChunks(const GridSourceQuery& q) const override;
    SqlQuery keysAfter(const GridSourceQuery& q, const GridKeyCursor* after, int limit) override;
    SqlQuery rows(const std::vector<qint64>& keys) override;
    std::vector<std::pair<QString, int>> groups(const GridSourceQuery& q) override;
    SqlQuery keysInGroups(const GridSourceQuery& q) override;
    SqlQuery groupValues(const GridSourceQuery& q) override;
    SqlQuery groupValuesOfAnyRow(const GridSourceQuery& q) override;
    bool givesOrderInGroups(const GridHeldKeys& held, const GridSourceQuery& q) const override;
    bool ordersKeysByValues(const GridSourceQuery& q) const override;
    SqlQuery sortValues(const GridSourceQuery& q) override;
    SqlQuery sortValueOfMissing(const GridSourceQuery& q) override;
    std::optional<QString> groupValueOfMissing(const GridSourceQuery& q) override;

    // The statement's rows are rows of this register (DOC_V, LTR), keyed by its [Код], and its fields named as the
    // register's title columns hold those columns: the filter row narrows them through the register's search table
    // (the LIKE still decides).
    void setSearchTable(const QString& table) { searchTable_ = table; }
    // The same statement in a form that is faster for a few rows (the first rows, the rows by key), with the same
    // result and the same binds; the keys and the groups keep the statement.
    void setFewRowsStatement(const QString& statement) { fewRows_ = statement; }

    // A narrow form of the statement for the keys and the groups: the same rows as "SELECT ... " + fromWhere
    // (binds params), where each field it can give is read by its expression in `fields` (field -> expression;
    // letter case of the field ignored). A query whose key, filter, sort and group fields are all there reads its
    // keys and groups through that form, touching only those columns (and the indexes holding them); any other
    // reads them through the whole statement.
    void setNarrowForm(QString fromWhere, QVariantList params, const QHash<QString, QString>& fields);
    // The narrow form's rows without its conditions (a FROM clause without binds, its fields read as the narrow
    // form's): every row the statement may give and others; a group's values are read through it.
    void setAnyRowForm(QString from) { anyRowFrom_ = std::move(from); }
    // A field computed from another table (a parameter's value, a status name): `select` reads the key and the
    // field (named as the key and the field) of every row that has a value row, or more, without the
    // statement's conditions; `missing` is the field's value for a row without one. The sort by that field is
    // ordered by the program from these values, and its groups read them.
    void setValueForm(const QString& field, QString select, QString missing);

    // Every row of the result, filtered and in order: firstRows() reads the first of them (binds appended).
    QString orderedStatement(const GridSourceQuery& q, QVariantList& binds) const;
    // The statement of firstRows(), its binds appended but the limit's ("LIMIT ?" last).
    QString firstRowsStatement(const GridSourceQuery& q, QVariantList& binds) const;
    // The keys of the result in order, as keys() reads them (binds appended).
    QString keysStatement(const GridSourceQuery& q, QVariantList& binds) const;

    // The SQL pieces, for tests and for callers that add their own: the value as a cell of that kind shows it,
    // and a filter-row pattern as a LIKE pattern (escape "\").
    static QString shownExpression(const QString& value, GridColumn::Kind kind);
    static QString likePattern(const QString& pattern);

private:
    QString from() const;
    // The FROM of the keys and groups of q, its binds appended: the narrow form when it gives every field q reads.
    QString keysFrom(const GridSourceQuery& q, QVariantList& binds) const;
    // Whether the keys of q from that FROM are read along the register's key index rather than sorted.
    bool alongKeyIndex(const GridSourceQuery& q, const QString& keysFrom) const;
    // The narrow select list of these fields, empty when the narrow form lacks one.
    QString narrowSelect(const QStringList& wanted) const;
    QString fewRowsFrom() const;
    QString where(const GridSourceQuery& q, QVariantList& binds) const;
    QString orderBy(const GridSourceQuery& q, bool wholeResult, bool groupsFirst = true) const;
    QStringList sortTerms(const GridSourceQuery& q) const;  // the sort's terms, without their direction
    QString chunkStatement(const GridSourceQuery& q, const GridKeyCursor* after, int limit, QVariantList& binds) const;
    QString groupShown(const GridSourceQuery& q) const;
    struct ValueForm {
        QString select;
        QString missing;
    };
    const ValueForm* valueForm(const QString& field) const;
    QString anyRowSelect(const GridSourceQuery& q) const;             // the key and group through the any-row form
    const ValueForm* groupValueForm(const GridSourceQuery& q) const;  // where q's group values come from a value form

    SqliteDb& db() const;  // throws once the connection is closed

    SqliteDb& db_;
    std::weak_ptr<const void> alive_;
    QString statement_;
    QVariantList params_;
    QString keyField_;
    QString searchTable_;
    QString narrowFrom_;
    QVariantList narrowParams_;
    QHash<QString, QString> narrowFields_;  // by the field in lower case
    QString anyRowFrom_;
    QHash<QString, ValueForm> valueForms_;  // by the field in lower case
    mutable int keyIndexed_ = -1;  // whether the register's key index is there; -1 not asked yet
    QString fewRows_;
};
