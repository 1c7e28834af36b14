/*
 * Holds a grid's rows and answers the view from them, in one of two modes. With rows in memory,
 * store_ keeps them, sortOrderNow() puts their numbers in order_, and rebuild() filters order_
 * into visible_ and its inverse viewOf_. With a window_ open, store_ holds just the field names,
 * the list is a sequence of keys, and locate() reads pages of rows by key when cells ask for them.
 * A new filter or sort redoes the tables in the first mode and queries the source again in the
 * second. Background loads carry the number load_, which stopLoad() raises to silence calls still
 * queued.
 */
#include "platform_ui/grid/grid_model.h"
#include "platform_ui/grid_exporter.h"

#include "platform/date_text.h"
#include "platform/errors.h"
#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid_column.h"
#include "platform_ui/grid/grid_source.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFont>
#include <QIODevice>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>

// The exporter asks this model with its own constant for the role, so the two numbers have to stay
// equal.
static_assert(GridModel::WholeTextRole == GridExporter::WholeTextRole);

namespace {

// The text of the exception being handled ("Class: message"); called inside a catch block.
QString handledErrorText()
{
    // The bare throw brings back the exception in flight so that it can be caught by type; with
    // none in flight it would end the program. One not derived from std::exception leaves this
    // function.
    try {
        throw;
    } catch (const std::exception& e) {
        return describeError(e);
    }
}

const QString kMimeType = QStringLiteral("application/x-tessarin-grid-rows");

QLocale plainLocale()
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

QString realText(double d, int decimals)
{
    // With decimals given, the number is grouped and has that many; a negative count gives as many
    // digits as the number needs, ungrouped.
    if (decimals >= 0)
        return QLocale().toString(d, 'f', decimals);
    return plainLocale().toString(d, 'g', QLocale::FloatingPointShortest);
}

// "d.M.yyyy" / "dd.MM.yyyy" (the stored short-date texts); an invalid date otherwise.
QDate shortDate(QStringView t)
{
    // Digits are counted beside the values: the limit of four a part keeps the numbers small, and
    // the counts accept a one-digit day or month but refuse a two-digit year. The 31st of February
    // passes the counts and then comes out as an invalid QDate.
    int part[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int k = 0;
    for (QChar c : t) {
        if (c == QLatin1Char('.')) {
            if (++k > 2)
                return {};
        } else if (c.isDigit() && c.unicode() < 0x80) {
            part[k] = part[k] * 10 + (c.unicode() - '0');
            if (++digits[k] > 4)
                return {};
        } else {
            return {};
        }
    }
    if (k != 2 || digits[0] == 0 || digits[0] > 2 || digits[1] == 0 || digits[1] > 2 || digits[2] != 4)
        return {};
    return QDate(part[2], part[1], part[0]);
}

bool truthText(QStringView t)
{
    return t == u"1" || t == u"-1" || t.compare(u"true", Qt::CaseInsensitive) == 0;
}

}  // namespace

// The folded texts of one column for every stored row, in one buffer.
struct GridModel::Folded {
    std::unique_ptr<char16_t[], FreeDeleter> text;
    // Has one entry more than there are rows: the text of row r runs from starts[r] to starts[r +
    // 1], so the last row needs an end as well.
    std::vector<quint32> starts;
    QStringView at(int row) const
    {
        return QStringView(text.get() + starts[size_t(row)], starts[size_t(row) + 1] - starts[size_t(row)]);
    }
};

struct GridModel::ColumnState {
    // Position of the column's field in the rows, -1 when they lack it; it has to be resolved
    // again whenever the fields of store_ change.
    int field = -1;
    QString filter;
    // Made from filter and replaced together with it: rebuild() goes by the pattern, windowQuery()
    // by the text.
    GridPattern pattern;
    std::unique_ptr<Folded> folded;
};

namespace {

constexpr int kPageRows = 64;   // rows read by one query; the first screen is one page
// Posted below the paint's priority (Qt posts a window's update request at Qt::LowEventPriority).
const QEvent::Type kStartKeysEvent = QEvent::Type(QEvent::registerEventType());
constexpr int kStartKeysPriority = Qt::LowEventPriority - 1;
constexpr size_t kMaxPages = 24;  // pages held: a few screens either side of the one shown
// Must not exceed kMaxPages, since locate() makes room for this many pages before it adds them.
constexpr int kPagesAhead = 8;    // pages read by one query when the rows are read one after another
// Keys read in chunks: the first chunk's size, doubled while a chunk takes less than the short time and halved
// while it takes more than the long one (a chunk holds the file, another workstation's commit waits for it).
constexpr int kFirstKeyChunk = 1024;
constexpr int kMinKeyChunk = 256;
constexpr int kMaxKeyChunk = 65536;
constexpr qint64 kShortChunkMs = 10;
constexpr qint64 kLongChunkMs = 30;

}  // namespace

struct GridModel::Window {
    std::unique_ptr<GridRowSource> source;
    QStringList fields;
    std::vector<qint64> keys;  // the keys known, in list order
    std::vector<qint64> keysShown;  // the keys of the rows shown, while the keys read differ from them
    // During a load keys may run ahead of this count; the surplus waits there until showKeys()
    // turns it into rows.
    size_t shown = 0;          // of them shown as rows
    size_t read = 0;           // keys read by the running key load
    bool differs = false;      // the keys read differ from those shown
    std::unique_ptr<GridRowReader> reader;
    bool keysWaiting = false;    // the key load starts after the first screen's paint
    bool chunked = false;        // the keys come in chunks, each its own read
    std::optional<GridKeyCursor> last;  // the row the chunks read end on
    QStringList chunkColumns;     // of the running chunk: the key, then the sort values
    int chunkSize = kFirstKeyChunk;
    int chunkKeys = 0;           // keys of the running chunk
    QElapsedTimer chunkTime;
    GridSourceQuery keysQuery;   // what it reads
    GridRowStore batch;
    GridGroupRuns groups;
    QPointer<GridColumn> groupColumn;
    GridSourceQuery keysFor;   // the query of the keys
    bool complete = false;     // every key of it is in
    GridHeldKeys inGroupOrder; // a grouped load's keys in the order inside a group
    struct Page {
        GridRowStore rows;
        std::vector<int> at;  // per row of the page: its row in rows, -1 when the row is gone
        quint64 used = 0;
    };
    // Mutable because const calls such as data() bring pages in through locate().
    mutable std::unordered_map<int, std::unique_ptr<Page>> pages;
    mutable quint64 tick = 0;
    // Starts at -2 and not -1, so that a first read of page 0 does not pass for the page after the
    // last one read.
    mutable int lastRead = -2;  // the last page read
    mutable bool failureShown = false;

    // An empty keysShown means that keys still begins with the rows shown.
    const std::vector<qint64>& shownKeys() const { return keysShown.empty() ? keys : keysShown; }
};

QVariant GridRow::value(const QString& field) const
{
    return model_.value(source_, field);
}

GridModel::GridModel(QObject* parent) : QAbstractItemModel(parent) {}

GridModel::~GridModel() = default;

// ---------------------------------------------------------------------------------------------------------------
// Rows

void GridModel::reload(const std::function<void()>& fill)
{
    // Replaces the content in one reset. finish() also runs after a failure, with the rows
    // cleared, so the view gets the end of its reset and tables that fit store_ before the
    // exception goes on to the caller.
    reloading_ = true;
    beginResetModel();
    dropCaches();
    auto finish = [this] {
        // The order matters: sorting needs the field positions, and the filter walks the order_
        // that sorting leaves.
        resolveFields();
        sortOrderNow();
        rebuild();
        endResetModel();
        reloading_ = false;
    };
    try {
        fill();
    } catch (...) {
        store_.clearRows();
        finish();
        throw;
    }
    finish();
}

void GridModel::setRows(const QStringList& fields, const QList<QVariantList>& rows)
{
    // Comes first because a background load still running would go on adding its rows to the store
    // filled here.
    stopLoad();
    reload([&] {
        window_.reset();
        store_.reset(fields);
        std::vector<QVariant> buffer(static_cast<size_t>(fields.size()));
        for (const QVariantList& row : rows) {
            // A row longer than the field list is cut to it. For a shorter one just its own values
            // are handed over, as the rest of the buffer may still hold the row before.
            int n = int(qMin(row.size(), fields.size()));
            for (int i = 0; i < n; ++i)
                buffer[size_t(i)] = row.at(i);
            store_.appendRow(buffer.data(), n);
        }
        store_.releaseUnused();
    });
}

void GridModel::load(SqlQuery& query)
{
    stopLoad();
    reload([&] {
        window_.reset();
        QStringList fields;
        const int n = query.columnCount();
        for (int i = 0; i < n; ++i)
            fields.append(query.columnName(i));
        store_.reset(fields);
        store_.appendAll(query);
        store_.releaseUnused();
    });
}

void GridModel::startLoad(SqlQuery&& query)
{
    stopLoad();
    // Taken after stopLoad() has raised it, so that takeRows() accepts this reader's calls until
    // the next stop.
    const quint64 load = load_;
    QStringList fields;
    for (int i = 0; i < query.columnCount(); ++i)
        fields.append(query.columnName(i));
    // The reader asks this thread to take its rows; a call for a load that was stopped does nothing.
    auto reader = std::make_unique<GridRowReader>(std::move(query), [this, load] {
        QMetaObject::invokeMethod(this, [this, load] { takeRows(load); }, Qt::QueuedConnection);
    });
    // The first rows are waited for a moment, so that they show at once and an early failure reaches the caller;
    // a slow start (a busy database, a sparse result) does not hold the window.
    constexpr int kFirstRowsWaitMs = 100;
    // A failure in these first rows leaves through reload() before reader_ is set: the caller gets
    // an exception and not the loadFailed signal.
    reload([&] {
        window_.reset();
        store_.reset(fields);
        reader->take(store_, kFirstRowsWaitMs, 1);
    });
    shownRows_ = store_.rowCount();
    // A result already read to its end needs no reader; loadFinished is then sent before this call
    // returns.
    if (reader->done()) {
        store_.releaseUnused();
        emit loadFinished();
        return;
    }
    reader_ = std::move(reader);
}

void GridModel::stopLoad()
{
    // Raised even when nothing is loading. A call the old reader has already queued carries the
    // old number and returns at once in takeRows() or takeKeys().
    ++load_;
    reader_.reset();
    if (window_) {
        window_->reader.reset();
        // An event posted by fillWindow() may still be in the queue; startKeys() then finds
        // nothing waiting and returns.
        window_->keysWaiting = false;
    }
}

void GridModel::takeRows(quint64 load)
{
    if (load != load_ || !reader_)
        return;
    // A slice of the rows at a time, so that the window answers between slices.
    constexpr qint64 kSliceNs = 15 * 1000 * 1000;
    bool more = false;
    QElapsedTimer slice;
    slice.start();
    try {
        // Ends when no row is waiting or when 15 ms are used up; more is true in the second case,
        // and the rest is taken by a call queued below.
        while ((more = reader_->take(store_, 0, 1) > 0) && slice.nsecsElapsed() < kSliceNs) {
        }
    } catch (...) {
        failLoad();
        return;
    }
    // With up to 32 rows shown, the next step comes at 64 rows, with 64 shown at 128, and so on;
    // the end of the load is shown whatever the number.
    const bool done = reader_->done();
    // Shown in steps that double the rows shown, so that the steps cost about one more pass in all.
    if (done || store_.rowCount() >= 2 * std::max(shownRows_, 32))
        showRows();
    if (done) {
        reader_.reset();
        store_.releaseUnused();
        emit loadFinished();
    } else if (more) {
        // More may wait; otherwise the reader calls again when it has some.
        QMetaObject::invokeMethod(this, [this, load] { takeRows(load); }, Qt::QueuedConnection);
    }
}

void GridModel::failLoad()
{
    // Has to come first, inside the catch block of the caller, because handledErrorText() rethrows
    // the exception being handled.
    const QString message = handledErrorText();
    stopLoad();
    // Rows already shown are dropped too, so a failed load leaves an empty grid and not part of a
    // list.
    reload([&] {
        window_.reset();
        store_.clearRows();
    });
    emit loadFailed(message);
}

void GridModel::showRows()
{
    // Unlike reload() this leaves reloading_ alone, since the same list grows here and is not
    // replaced by another.
    shownRows_ = store_.rowCount();
    beginResetModel();
    dropCaches();
    resolveFields();
    sortOrderNow();
    rebuild();
    endResetModel();
}

void GridModel::finishLoad()
{
    if (window_) {
        // The key load may still be waiting for the first paint; it is started here, and the event
        // that comes later finds nothing to do.
        startKeys();
        // Chunk after chunk: each read advances past the keys of the one before, or ends the load.
        while (window_ && window_->reader) {
            try {
                while (!window_->reader->done())
                    window_->reader->take(window_->batch, -1);
            } catch (...) {
                failWindow();
                return;
            }
            // Takes in the batch filled above, then either starts the next chunk with a new reader
            // or ends the load and clears the reader, which ends this loop.
            takeKeys(load_);
        }
        return;
    }
    if (!reader_)
        return;
    try {
        while (!reader_->done())
            reader_->take(store_, -1);
    } catch (...) {
        failLoad();
        return;
    }
    reader_.reset();
    showRows();
    store_.releaseUnused();
    emit loadFinished();
}

void GridModel::clearRows()
{
    stopLoad();
    reload([&] {
        window_.reset();
        store_.clearRows();
    });
}

int GridModel::viewRow(int sourceRow) const
{
    // A window's rows are numbered in the order shown, so both numbers are the same there.
    if (window_)
        return sourceRow >= 0 && sourceRow < shownCount() ? sourceRow : -1;
    if (sourceRow < 0 || size_t(sourceRow) >= viewOf_.size())
        return -1;
    return viewOf_[size_t(sourceRow)];
}

QVariant GridModel::value(int sourceRow, const QString& field) const
{
    const int f = store_.fieldIndex(field);
    // The key is answered from the key list, so asking for the keys of rows off screen reads no
    // page.
    if (window_ && f >= 0 && f == store_.fieldIndex(keyField_))
        return sourceRow >= 0 && sourceRow < shownCount() ? QVariant(window_->shownKeys()[size_t(sourceRow)])
                                                          : QVariant();
    int row = sourceRow;
    const GridRowStore* st = locate(sourceRow, &row);
    return st ? st->value(row, f) : QVariant();
}

// The row keeps its place: filter and sort take the new value into account the next time they run.
// In a window the value goes into the page held in memory.
void GridModel::setValue(int sourceRow, const QString& field, const QVariant& value)
{
    int f = store_.fieldIndex(field);
    int row = sourceRow;
    const GridRowStore* st = f < 0 ? nullptr : locate(sourceRow, &row);
    if (!st)
        return;
    const_cast<GridRowStore*>(st)->setValue(row, f, value);
    dropCaches();
    int vr = viewRow(sourceRow);
    if (vr >= 0 && !columns_.isEmpty())
        emit dataChanged(index(vr, 0), index(vr, int(columns_.size()) - 1));
}

int GridModel::findSourceRow(const QString& field, const QVariant& key) const
{
    int f = store_.fieldIndex(field);
    if (f < 0)
        return -1;
    if (window_) {
        // By key only: the other fields of rows off screen are not in memory.
        bool ok = false;
        const qint64 k = key.toLongLong(&ok);
        if (!ok || f != store_.fieldIndex(keyField_))
            return -1;
        // During a load keys may hold more than is shown; the search stops at the rows shown, so a
        // key still to come counts as absent.
        const std::vector<qint64>& shown = window_->shownKeys();
        const auto end = shown.begin() + qsizetype(shownCount());
        const auto it = std::find(shown.begin(), end, k);
        return it == end ? -1 : int(it - shown.begin());
    }
    for (int r = 0; r < store_.rowCount(); ++r)
        if (store_.equals(r, f, key))
            return r;
    return -1;
}

std::vector<int> GridModel::findKeys(const QVariantList& keys) const
{
    std::vector<int> rows;
    if (keys.isEmpty())
        return rows;
    if (!window_) {
        for (const QVariant& k : keys)
            if (const int r = findSourceRow(keyField_, k); r >= 0)
                rows.push_back(r);
        // Gives the ascending order that the window's branch gets by walking its rows.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // With the keys in a set, one pass over the rows finds them all, instead of one search through
    // the list for each key.
    QSet<qint64> wanted;
    for (const QVariant& k : keys)
        wanted.insert(k.toLongLong());
    const std::vector<qint64>& shown = window_->shownKeys();
    for (size_t r = 0; r < window_->shown; ++r)
        if (wanted.contains(shown[r]))
            rows.push_back(int(r));
    return rows;
}

void GridModel::dropCaches()
{
    // A new version makes data() map the columns of detail levels afresh, both in this model and
    // in a master that shows this model as a level.
    ++layoutVersion_;
    for (auto& s : states_)
        s->folded.reset();
    linkIndex_.reset();
    styledRow_ = -1;
}

// ---------------------------------------------------------------------------------------------------------------
// Columns

void GridModel::resolveField(int column)
{
    states_[size_t(column)]->field = store_.fieldIndex(columns_.at(column)->field());
}

void GridModel::resolveFields()
{
    for (int c = 0; c < columns_.size(); ++c)
        resolveField(c);
}

void GridModel::insertGridColumn(GridColumn* column)
{
    const int at = int(columns_.size());
    beginInsertColumns(QModelIndex(), at, at);
    columns_.append(column);
    ++layoutVersion_;
    // states_ runs parallel to columns_, so both grow inside the same insertion, before
    // endInsertColumns() lets the view ask for the new column.
    states_.push_back(std::make_unique<ColumnState>());
    resolveField(at);
    endInsertColumns();
}

void GridModel::removeGridColumn(GridColumn* column)
{
    const int at = int(columns_.indexOf(column));
    if (at < 0)
        return;
    // Noted before the column's state is erased: losing a filter brings back the rows it kept out,
    // so the list has to be made again.
    const bool filtered = !states_[size_t(at)]->filter.isEmpty();
    beginRemoveColumns(QModelIndex(), at, at);
    columns_.removeAt(at);
    ++layoutVersion_;
    states_.erase(states_.begin() + at);
    // A sort by column 3 becomes a sort by column 2 when column 1 goes. When the sort column
    // itself goes, rows in memory keep their present order until sortOrderNow() runs again.
    if (sortColumn_ == at)
        sortColumn_ = -1;
    else if (sortColumn_ > at)
        --sortColumn_;
    endRemoveColumns();
    if (filtered && window_) {
        restartWindow();
    } else if (filtered) {
        beginResetModel();
        rebuild();
        endResetModel();
    }
}

void GridModel::gridColumnChanged(GridColumn* column)
{
    const int at = int(columns_.indexOf(column));
    if (at < 0)
        return;
    ColumnState& s = *states_[size_t(at)];
    resolveField(at);
    // The field or the kind may have changed, and with it the text that filter and sort compare.
    s.folded.reset();
    if ((!s.filter.isEmpty() || sortColumn_ == at) && window_) {
        restartWindow();
    } else if (!s.filter.isEmpty() || sortColumn_ == at) {
        // order_ is made anew when this column is the one sorted by, since another kind can sort
        // the same values differently; for a mere filter the order stands.
        beginResetModel();
        if (sortColumn_ == at)
            sortOrderNow();
        rebuild();
        endResetModel();
    } else {
        // Without a filter or sort on the column the rows stay where they are, and repainting its
        // header and cells is enough.
        emit headerDataChanged(Qt::Horizontal, at, at);
        if (shownCount() > 0)
            emit dataChanged(index(0, at), index(shownCount() - 1, at));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Filter row and sort

void GridModel::setFilterTexts(const QHash<GridColumn*, QString>& texts, bool replaceAll)
{
    // All texts are taken in before anything is redone, so a change in several columns costs one
    // rebuild or one query, and unchanged texts cost none.
    bool changed = false;
    for (size_t c = 0; c < states_.size(); ++c) {
        GridColumn* column = columns_.at(int(c));
        ColumnState& s = *states_[c];
        QString text;
        if (texts.contains(column))
            text = texts.value(column);
        else if (!replaceAll)
            continue;
        // A row's number depends on which rows pass the filter, so it cannot take part in deciding
        // that.
        if (column->kind() == GridColumn::Kind::RowNumber)
            text.clear();
        if (text == s.filter)
            continue;
        s.filter = text;
        s.pattern = GridPattern(text);
        changed = true;
    }
    if (!changed)
        return;
    if (window_) {
        restartWindow();
        return;
    }
    beginResetModel();
    rebuild();
    endResetModel();
}

QString GridModel::filterText(GridColumn* column) const
{
    int at = int(columns_.indexOf(column));
    return at < 0 ? QString() : states_[size_t(at)]->filter;
}

bool GridModel::hasFilter() const
{
    return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return !s->filter.isEmpty(); });
}

const GridModel::Folded& GridModel::folded(int column) const
{
    ColumnState& s = *states_[size_t(column)];
    if (s.folded)
        return *s.folded;
    auto f = std::make_unique<Folded>();
    const int n = store_.rowCount();
    // When the rows lack the column's field, the offsets stay 0 and each row has an empty text.
    f->starts.assign(size_t(n) + 1, 0);
    const GridColumn* col = columns_.at(column);
    const bool textAsIs = col->kind() != GridColumn::Kind::Check && col->kind() != GridColumn::Kind::RowNumber;
    if (s.field >= 0) {
        // Texts are folded straight from the rows; other values are shown as text first.
        std::vector<QString> shown;
        qsizetype total = 0;
        for (int r = 0; r < n; ++r) {
            if (textAsIs && store_.type(r, s.field) == GridRowStore::Type::Text) {
                total += store_.text(r, s.field).size();
            } else {
                shown.push_back(displayText(r, column));
                total += shown.back().size();
            }
        }
        // The first pass has added up the lengths, so one buffer takes all texts. This relies on
        // foldCaseInto() writing as many characters as it is given, since at moves on by the
        // length of the unfolded text.
        f->text.reset(static_cast<char16_t*>(allocateLarge(size_t(total) * sizeof(char16_t))));
        auto out = reinterpret_cast<QChar*>(f->text.get());
        qsizetype at = 0;
        // shown holds just the rows that had to be turned into text, so it has a counter of its
        // own; the condition below must pick the same rows as in the first pass.
        size_t next = 0;
        for (int r = 0; r < n; ++r) {
            f->starts[size_t(r)] = quint32(at);
            const QStringView v = textAsIs && store_.type(r, s.field) == GridRowStore::Type::Text
                                      ? store_.text(r, s.field)
                                      : QStringView(shown[next++]);
            foldCaseInto(out + at, v);
            at += v.size();
        }
        f->starts[size_t(n)] = quint32(at);
    }
    s.folded = std::move(f);
    return *s.folded;
}

void GridModel::rebuild()
{
    struct Active {
        const Folded* folded;
        const GridPattern* pattern;
    };
    std::vector<Active> active;
    for (size_t c = 0; c < states_.size(); ++c)
        if (!states_[c]->pattern.isEmpty())
            active.push_back({&folded(int(c)), &states_[c]->pattern});

    std::vector<char> linkedMark;
    // A linked model without a valid link value marks no row and therefore shows none.
    if (linked_) {
        linkedMark.assign(size_t(store_.rowCount()), 0);
        if (linkValue_.isValid())
            for (int r : linkedRows(linkValue_))
                linkedMark[size_t(r)] = 1;
    }

    // For example, three rows sorted as 2, 0, 1 with row 0 filtered out give a visible_ of 2, 1
    // and a viewOf_ of -1, 1, 0. The filters of several columns must all match.
    visible_.clear();
    visible_.reserve(order_.size());
    for (int r : order_) {
        if (linked_ && !linkedMark[size_t(r)])
            continue;
        bool pass = true;
        for (const Active& a : active) {
            if (!a.pattern->matches(a.folded->at(r))) {
                pass = false;
                break;
            }
        }
        if (pass)
            visible_.push_back(r);
    }
    viewOf_.assign(size_t(store_.rowCount()), -1);
    for (size_t i = 0; i < visible_.size(); ++i)
        viewOf_[size_t(visible_[i])] = int(i);
    styledRow_ = -1;
}

void GridModel::sortOrderNow()
{
    const int n = store_.rowCount();
    order_.resize(size_t(n));
    // The stored order is the result when there is no column to sort by, and it also decides
    // between equal rows, as the sorts below are stable.
    std::iota(order_.begin(), order_.end(), 0);
    if (sortColumn_ < 0 || sortColumn_ >= columns_.size())
        return;
    const GridColumn* col = columns_.at(sortColumn_);
    const int field = states_[size_t(sortColumn_)]->field;
    if (field < 0 || col->kind() == GridColumn::Kind::RowNumber)
        return;

    // Classes: null, number, date, text; within a class by number or by folded text.
    struct Key {
        int cls;
        double num;
    };
    // The keys are worked out once for each row, because the comparison runs many times. In
    // ascending order a column with 7, an empty value, the text abc and a date comes out as empty,
    // 7, date, abc.
    std::vector<Key> keys(static_cast<size_t>(n));
    bool anyText = false;
    const bool check = col->kind() == GridColumn::Kind::Check;
    for (int r = 0; r < n; ++r) {
        Key k{0, 0};
        if (check) {
            k = {1, checkedAt(r, field) ? 1.0 : 0.0};
        } else {
            switch (store_.type(r, field)) {
            case GridRowStore::Type::Null:
            case GridRowStore::Type::Bytes:
                break;
            case GridRowStore::Type::Integer:
            case GridRowStore::Type::Real:
            case GridRowStore::Type::Bool:
                k = {1, store_.real(r, field)};
                break;
            case GridRowStore::Type::Date:
            case GridRowStore::Type::DateTime:
                k = {2, double(store_.moment(r, field))};
                break;
            case GridRowStore::Type::Text: {
                // In a Date column a short-date text gets the key of a real date, so the 5th of
                // March follows the 20th of January although 05 comes before 20 as text. A text
                // that is no date sorts behind the dates.
                if (col->kind() == GridColumn::Kind::Date) {
                    QDate d = shortDate(store_.text(r, field));
                    if (d.isValid()) {
                        k = {2, double(dayToMoment(d.toJulianDay()))};
                        break;
                    }
                }
                k = {3, 0};
                anyText = true;
                break;
            }
            }
        }
        keys[size_t(r)] = k;
    }
    // Texts are folded just when some row needs them; the comparison touches them in class 3
    // alone, where anyText has been set.
    const Folded* texts = anyText ? &folded(sortColumn_) : nullptr;
    auto less = [&](int a, int b) {
        const Key& ka = keys[size_t(a)];
        const Key& kb = keys[size_t(b)];
        if (ka.cls != kb.cls)
            return ka.cls < kb.cls;
        if (ka.cls == 3)
            return texts->at(a).compare(texts->at(b)) < 0;
        return ka.num < kb.num;
    };
    // Descending swaps the arguments and does not reverse the result, so equal rows keep their
    // stored order in both directions.
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(order_.begin(), order_.end(), less);
    else
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return less(b, a); });
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    // -1 stands for no sort and brings rows in memory back to their stored order.
    if (column >= columns_.size())
        column = -1;
    sortColumn_ = column;
    sortOrder_ = order;
    if (window_) {
        restartWindow();
        return;
    }
    beginResetModel();
    sortOrderNow();
    rebuild();
    endResetModel();
}

// ---------------------------------------------------------------------------------------------------------------
// Styles, texts, summaries

void GridModel::setRowStyler(RowStyler styler)
{
    styler_ = std::move(styler);
    refreshStyles();
}

void GridModel::refreshStyles()
{
    styledRow_ = -1;
    if (shownCount() > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(shownCount() - 1, int(columns_.size()) - 1));
}

GridRowStyle GridModel::styleOf(int sourceRow) const
{
    if (!styler_)
        return {};
    // Background, foreground and font are asked for cell by cell along a row; keeping the last
    // row's style lets the styler run once for them. dropCaches(), rebuild() and refreshStyles()
    // forget it.
    if (styledRow_ != sourceRow) {
        style_ = styler_(GridRow(*this, sourceRow));
        styledRow_ = sourceRow;
    }
    return style_;
}

bool GridModel::checkedAt(int sourceRow, int field) const
{
    int row = sourceRow;
    const GridRowStore* st = locate(sourceRow, &row);
    if (!st)
        return false;
    switch (st->type(row, field)) {
    case GridRowStore::Type::Integer:
    case GridRowStore::Type::Bool:
    case GridRowStore::Type::Real:
        return st->real(row, field) != 0;
    case GridRowStore::Type::Text:
        return truthText(st->text(row, field));
    default:
        return false;
    }
}

QString GridModel::displayText(int sourceRow, int column, int viewRow) const
{
    const GridColumn* col = columns_.value(column);
    if (!col)
        return {};
    // The number comes from the caller, because a stored row changes its place with filter and
    // sort. A detail row is asked for with -1 and has no number.
    if (col->kind() == GridColumn::Kind::RowNumber)
        return viewRow >= 0 ? QString::number(viewRow + 1) : QString();
    const int field = states_[size_t(column)]->field;
    if (field < 0)
        return {};
    // The cell itself shows a box, and cellData() gives no text for it. These words are what a
    // filter on rows in memory matches and what a group row shows.
    if (col->kind() == GridColumn::Kind::Check)
        return checkedAt(sourceRow, field) ? QStringLiteral("Да") : QStringLiteral("Нет");
    int row = sourceRow;
    const GridRowStore* st = locate(sourceRow, &row);
    if (!st)
        return {};
    switch (st->type(row, field)) {
    case GridRowStore::Type::Null:
    case GridRowStore::Type::Bytes:
        return {};
    case GridRowStore::Type::Text:
        return st->text(row, field).toString();
    case GridRowStore::Type::Integer:
        // Whole numbers go through realText() as well when decimals are set, so that a column
        // mixing 5 and 5.25 shows both with the same number of decimals.
        if (col->kind() == GridColumn::Kind::Number && col->decimals() >= 0)
            return realText(double(st->integer(row, field)), col->decimals());
        return QString::number(st->integer(row, field));
    case GridRowStore::Type::Real:
        return realText(st->real(row, field), col->kind() == GridColumn::Kind::Number ? col->decimals() : -1);
    case GridRowStore::Type::Bool:
        return QString::number(st->integer(row, field));
    case GridRowStore::Type::Date:
        return DateText(st->value(row, field).toDate());
    case GridRowStore::Type::DateTime:
        return ShortDateTimeText(st->value(row, field).toDateTime());
    }
    return {};
}

// The value as the cell shows it, typed for the exporter: numbers, dates, texts.
QVariant GridModel::shownValue(int sourceRow, int column) const
{
    const GridColumn* col = columns_.at(column);
    const int field = states_[size_t(column)]->field;
    if (field < 0 || col->kind() == GridColumn::Kind::Check)
        return {};
    int row = sourceRow;
    const GridRowStore* st = locate(sourceRow, &row);
    if (!st)
        return {};
    QVariant v = st->value(row, field);
    // A text that holds a short date is handed on as a date, and a moment at midnight loses its
    // time, so both leave here as plain dates.
    if (col->kind() == GridColumn::Kind::Date) {
        if (v.typeId() == QMetaType::QString) {
            QDate d = shortDate(st->text(row, field));
            if (d.isValid())
                return d;
        } else if (v.typeId() == QMetaType::QDateTime && v.toDateTime().time() == QTime(0, 0)) {
            return v.toDateTime().date();
        }
    }
    return v;
}

QString GridModel::summaryText(GridColumn* column) const
{
    const int at = int(columns_.indexOf(column));
    if (at < 0)
        return {};
    switch (column->summary()) {
    case GridColumn::Summary::None:
        return {};
    case GridColumn::Summary::Count:
        return QString::number(shownCount());
    case GridColumn::Summary::Sum: {
        const int field = states_[size_t(at)]->field;
        // Adds up the rows shown, not the rows stored. In a window each row goes through locate(),
        // so summing reads the pages that are not held; a row the source no longer has adds
        // nothing.
        double sum = 0;
        if (field >= 0)
            for (int v = 0; v < shownCount(); ++v) {
                int row = sourceRow(v);
                if (const GridRowStore* st = locate(row, &row))
                    sum += st->real(row, field);
            }
        return realText(sum, column->decimals());
    }
    }
    return {};
}

QVariant GridModel::cellData(int sourceRow, int viewRow, int column, int role) const
{
    const GridColumn* col = columns_.value(column);
    if (!col)
        return {};
    const bool check = col->kind() == GridColumn::Kind::Check;
    switch (role) {
    case Qt::DisplayRole:
        if (col->kind() == GridColumn::Kind::RowNumber)
            return viewRow >= 0 ? QVariant(viewRow + 1) : QVariant();
        return shownValue(sourceRow, column);
    case TextRole:
    case Qt::AccessibleTextRole:  // what a reader reads is what the delegate paints
        return check ? QString() : displayText(sourceRow, column, viewRow);
    case WholeTextRole:
    case Qt::ToolTipRole: {
        // The whole text is asked for by the row's key. When there is none, a tool tip falls back
        // to the text of the cell, while WholeTextRole returns nothing.
        if (!col->wholeTextField().isEmpty() && wholeText_) {
            const QVariant key = value(sourceRow, keyField_);
            if (key.isValid() && !key.isNull())
                if (const QString whole = wholeText_(key, col->wholeTextField()); !whole.isNull())
                    return whole;
        }
        if (role == WholeTextRole || col->kind() != GridColumn::Kind::Text)
            return {};
        const QString text = displayText(sourceRow, column, viewRow);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::EditRole: {
        const int field = states_[size_t(column)]->field;
        int row = sourceRow;
        const GridRowStore* st = field < 0 ? nullptr : locate(sourceRow, &row);
        return st ? st->value(row, field) : QVariant();
    }
    case Qt::CheckStateRole: {
        const int field = states_[size_t(column)]->field;
        // The empty answer keeps Qt from drawing a check box in columns of other kinds.
        if (!check)
            return {};
        return (field >= 0 && checkedAt(sourceRow, field)) ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        if (col->kind() == GridColumn::Kind::Number || col->kind() == GridColumn::Kind::RowNumber)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (check)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        GridRowStyle s = styleOf(sourceRow);
        return s.background.isValid() ? QVariant(QBrush(s.background)) : QVariant();
    }
    case Qt::ForegroundRole: {
        GridRowStyle s = styleOf(sourceRow);
        return s.foreground.isValid() ? QVariant(QBrush(s.foreground)) : QVariant();
    }
    case Qt::FontRole: {
        if (!styleOf(sourceRow).bold)
            return {};
        QFont f;
        f.setBold(true);
        return f;
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Detail levels

void GridModel::setLinkField(const QString& field)
{
    linkField_ = field;
    // From now on rebuild() keeps just the rows that belong to the value given to setLinkValue();
    // a master model still reaches the others through linkedRows().
    linked_ = true;
    linkIndex_.reset();
    beginResetModel();
    rebuild();
    endResetModel();
}

void GridModel::setLinkValue(const QVariant& value)
{
    linkValue_ = value;
    beginResetModel();
    rebuild();
    endResetModel();
}

QList<int> GridModel::linkedRows(const QVariant& key) const
{
    // A master without a key has no detail rows; rows with a null link field are left out of the
    // index below as well.
    if (!key.isValid() || key.isNull())
        return {};
    if (!linkIndex_) {
        // Built at the first question and discarded by dropCaches(). Keys are compared as text, so
        // the integer 5 in the master finds the text 5 in the level.
        linkIndex_ = std::make_unique<QHash<QString, QList<int>>>();
        const int f = store_.fieldIndex(linkField_);
        if (f >= 0)
            for (int r = 0; r < store_.rowCount(); ++r)
                if (store_.type(r, f) != GridRowStore::Type::Null)
                    (*linkIndex_)[store_.value(r, f).toString()].append(r);
    }
    return linkIndex_->value(key.toString());
}

void GridModel::addDetailLevel(GridModel* level, const QString& masterField)
{
    levels_.append(Level{level, masterField, {}});
}

// Master column -> level column: by field name; a level that shares no field with the master goes by position.
void GridModel::mapLevel(Level& level) const
{
    const auto& theirs = level.model->columns_;
    // Master fields A, B, C over a level with C, A give the map 1, -1, 0, and B stays empty in
    // detail rows. With no field in common and two level columns, the map is 0, 1, -1.
    level.map.assign(size_t(columns_.size()), -1);
    bool any = false;
    for (int c = 0; c < columns_.size(); ++c) {
        for (int l = 0; l < theirs.size(); ++l) {
            if (theirs.at(l)->field().compare(columns_.at(c)->field(), Qt::CaseInsensitive) == 0
                && columns_.at(c)->kind() != GridColumn::Kind::RowNumber) {
                level.map[size_t(c)] = l;
                any = true;
                break;
            }
        }
    }
    if (!any)
        for (int c = 0; c < columns_.size(); ++c)
            level.map[size_t(c)] = c < theirs.size() ? c : -1;
}

bool GridModel::childAt(const QModelIndex& index, const Level** level, int* sourceRow) const
{
    // The internal id is the master's stored row plus 1. Child rows are numbered through all
    // levels: with 3 rows in the first level and 2 in the second, child row 4 is row 1 of the
    // second.
    const int master = int(index.internalId()) - 1;
    int row = index.row();
    for (const Level& l : levels_) {
        QList<int> rows = l.model->linkedRows(value(master, l.masterField));
        if (row < rows.size()) {
            *level = &l;
            *sourceRow = rows.at(row);
            return true;
        }
        row -= int(rows.size());
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// QAbstractItemModel

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columns_.size())
        return {};
    if (!parent.isValid()) {
        if (row >= shownCount())
            return {};
        return createIndex(row, column, quintptr(0));
    }
    // Nesting ends after one step: a child row has no children of its own.
    if (parent.internalId() != 0 || row >= rowCount(parent))
        return {};
    // The id carries the master's stored row and not its place on screen, which parent() looks up
    // through viewRow(). 1 is added because 0 marks a top-level row.
    return createIndex(row, column, quintptr(sourceRow(parent.row())) + 1);
}

QModelIndex GridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    const int vr = viewRow(int(child.internalId()) - 1);
    return vr < 0 ? QModelIndex() : createIndex(vr, 0, quintptr(0));
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return shownCount();
    if (parent.internalId() != 0 || parent.column() != 0 || !detailsShown_ || levels_.isEmpty())
        return 0;
    int n = 0;
    const int master = sourceRow(parent.row());
    for (const Level& l : levels_)
        n += int(l.model->linkedRows(value(master, l.masterField)).size());
    return n;
}

int GridModel::columnCount(const QModelIndex&) const
{
    return int(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == 0)
        return cellData(sourceRow(index.row()), index.row(), index.column(), role);
    const Level* level = nullptr;
    int row = -1;
    if (!childAt(index, &level, &row))
        return {};
    Level& l = const_cast<Level&>(*level);
    // The map is kept with the level and made again when the version of either model has moved on,
    // since a column added or removed on one side shifts the positions.
    if (l.mappedAt != layoutVersion_ || l.theirsAt != l.model->layoutVersion_) {
        mapLevel(l);
        l.mappedAt = layoutVersion_;
        l.theirsAt = l.model->layoutVersion_;
    }
    const int lc = l.map[size_t(index.column())];
    if (lc < 0)
        return {};
    return l.model->cellData(row, -1, lc, role);
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.internalId() != 0 || role != Qt::CheckStateRole)
        return false;
    GridColumn* col = columns_.value(index.column());
    if (!col || col->kind() != GridColumn::Kind::Check || !col->isEditable())
        return false;
    const int field = states_[size_t(index.column())]->field;
    if (field < 0)
        return false;
    const int src = sourceRow(index.row());
    const bool checked = value.toInt() == Qt::Checked;
    // A state that is already set counts as success without any signal, so checkToggled stands for
    // a real change.
    if (checkedAt(src, field) == checked)
        return true;
    int row = src;
    const GridRowStore* st = locate(src, &row);
    if (!st)
        return false;
    const_cast<GridRowStore*>(st)->setValue(row, field, qlonglong(checked ? 1 : 0));
    dropCaches();
    // The whole row is announced and not just the cell, because the row styler may go by the value
    // that has changed.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), int(columns_.size()) - 1));
    // Sent last, when the model already answers with the new state. The number it carries is the
    // stored row, not the row shown.
    emit checkToggled(src, col, checked);
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Detail rows can be selected, but not dragged or checked in place.
    if (index.internalId() != 0)
        return f;
    f |= Qt::ItemIsDragEnabled;
    const GridColumn* col = columns_.value(index.column());
    if (col && col->kind() == GridColumn::Kind::Check && col->isEditable())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal) {
        const GridColumn* col = columns_.value(section);  // the whole caption, also when the header elides it
        return col ? QVariant(col->caption()) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const GridColumn* col = columns_.value(section);
    return col ? QVariant(col->caption()) : QVariant();
}

QString GridModel::mimeType()
{
    return kMimeType;
}

QStringList GridModel::mimeTypes() const
{
    return {kMimeType};
}

QMimeData* GridModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.internalId() == 0)
            rows.push_back(i.row());
    // A selected row arrives with one index for each of its columns; sorted and made unique, its
    // key is packed once, in the order shown.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QVariantList keys;
    for (int r : rows)
        keys.append(value(sourceRow(r), keyField_));
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // Whoever reads these bytes has to set the same stream version and take a 16-bit number, the
    // grid's name and the list of keys in this order.
    out.setVersion(QDataStream::Qt_6_0);
    out << quint16(1) << (QObject::parent() ? QObject::parent()->objectName() : QString()) << keys;
    auto* mime = new QMimeData;
    mime->setData(kMimeType, payload);
    return mime;
}

// ---------------------------------------------------------------------------------------------------------------
// Window onto a source

bool GridModel::isLoading() const
{
    // Keys still waiting for the first paint count as loading, or the first page would pass for
    // the whole list.
    return reader_ != nullptr
           || (window_ && (window_->reader != nullptr || window_->keysWaiting));
}

int GridModel::totalRows() const
{
    return window_ ? shownCount() : store_.rowCount();
}

int GridModel::shownCount() const
{
    return window_ ? int(window_->shown) : int(visible_.size());
}

int GridModel::cachedRows() const
{
    if (!window_)
        return store_.rowCount();
    int n = 0;
    for (const auto& p : window_->pages)
        n += p.second->rows.rowCount();
    return n;
}

const GridGroupRuns& GridModel::windowGroups() const
{
    // The result is a reference, so the empty list given without a window has to outlive the call.
    static const GridGroupRuns none;
    return window_ ? window_->groups : none;
}

GridSourceQuery GridModel::windowQuery() const
{
    GridSourceQuery q;
    for (size_t c = 0; c < states_.size(); ++c) {
        const ColumnState& s = *states_[c];
        const GridColumn* col = columns_.at(int(c));
        // The source is asked by field name, so a filter on a column whose field the result lacks
        // is left out.
        if (!s.filter.isEmpty() && s.field >= 0)
            q.filters.push_back({store_.fields().at(s.field), col->kind(), s.filter});
    }
    if (sortColumn_ >= 0 && sortColumn_ < columns_.size()) {
        const int field = states_[size_t(sortColumn_)]->field;
        if (field >= 0) {
            q.sortField = store_.fields().at(field);
            q.sortKind = columns_.at(sortColumn_)->kind();
            q.descending = sortOrder_ == Qt::DescendingOrder;
        }
    }
    // A group column that has been deleted reads as null here, and the query then asks for no
    // groups.
    if (GridColumn* g = window_ ? window_->groupColumn.data() : nullptr) {
        const int at = int(columns_.indexOf(g));
        const int field = at >= 0 ? states_[size_t(at)]->field : -1;
        if (field >= 0) {
            q.groupField = store_.fields().at(field);
            q.groupKind = g->kind();
        }
    }
    return q;
}

void GridModel::fillWindow()
{
    Window& w = *window_;
    // The keys of the load this one replaces, all in and in the order of a query without a group: a grouped load
    // takes the order inside its groups from them where it is the same.
    GridHeldKeys held = std::move(w.inGroupOrder);
    // Keys of a load that was broken off are not kept, since they would lack rows.
    if (w.complete && w.keysFor.groupField.isEmpty())
        held = {w.keysFor, std::move(w.keys)};
    w.inGroupOrder = {};
    w.complete = false;
    w.reader.reset();
    w.pages.clear();
    w.lastRead = -2;
    w.keys.clear();
    w.keysShown.clear();
    w.groups.clear();
    w.shown = w.read = 0;
    w.differs = false;
    w.failureShown = false;
    // Done once for each window and before windowQuery(), which turns field positions into names:
    // store_ gets the field names without rows, and resolveFields() finds the columns among them.
    if (w.fields.isEmpty()) {
        // The result's columns, from the statement prepared alone: the sort and the filters name them.
        SqlQuery columns = w.source->firstRows(GridSourceQuery(), 0);
        for (int i = 0; i < columns.columnCount(); ++i)
            w.fields.append(columns.columnName(i));
        store_.clearRows();
        store_.reset(w.fields);
        resolveFields();
    }
    const GridSourceQuery q = windowQuery();
    w.keysFor = q;
    w.batch.reset({w.source->keyField()});
    if (!q.groupField.isEmpty()) {
        // Groups need every row in place: every key at once with its group; the rows on screen are read by key.
        GridGroupedKeys grouped = ReadGroupedKeys(*w.source, q, held.keys.empty() ? nullptr : &held);
        w.groups = std::move(grouped.groups);
        w.keys = std::move(grouped.keys);
        // All rows count as shown although no page is held yet; locate() reads them when the view
        // asks.
        w.shown = w.keys.size();
        w.inGroupOrder.query = q;
        // Stored without the group field, because these keys are in the order that the same query
        // would give without groups; the next load can take them as held.
        w.inGroupOrder.query.groupField.clear();
        w.inGroupOrder.keys = std::move(grouped.inGroupOrder);
        w.complete = true;
        return;
    }
    // The ordering may also yield nothing; the load then goes on with a first page like any other.
    if (w.source->ordersKeysByValues(q)) {
        // A sort the program orders from each row's value: every key at once; the rows on screen are read by key.
        if (std::optional<std::vector<qint64>> ordered =
                OrderKeysByValues(*w.source, q, held.keys.empty() ? nullptr : &held)) {
            w.keys = std::move(*ordered);
            w.shown = w.keys.size();
            w.complete = true;
            return;
        }
    }
    const int keyField = store_.fieldIndex(w.source->keyField());
    auto page = std::make_unique<Window::Page>();
    page->rows.reset(w.fields);
    {
        SqlQuery first = w.source->firstRows(q, kPageRows);
        std::vector<QVariant> values(size_t(w.fields.size()));
        while (first.next()) {
            for (int i = 0; i < int(values.size()); ++i)
                values[size_t(i)] = first.value(i);
            w.keys.push_back(keyField >= 0 ? values[size_t(keyField)].toLongLong() : 0);
            page->at.push_back(page->rows.rowCount());
            page->rows.appendRow(values.data(), int(values.size()));
        }
    }  // done with before anything else uses the connection
    w.shown = w.keys.size();
    page->used = ++w.tick;
    // The rows just read serve as page 0, so the first screen needs no second query.
    w.pages.emplace(0, std::move(page));
    // 63 rows are the whole list, while 64 may be followed by more, so with a full page the keys
    // are read in any case.
    if (w.keys.size() < size_t(kPageRows)) {
        w.complete = true;
        return;  // the whole result is on the first page
    }
    // The keys are read once the first screen is painted: until then nothing else wants the connection or a core.
    w.keysQuery = q;
    w.keysWaiting = true;
    QCoreApplication::postEvent(this, new QEvent(kStartKeysEvent), kStartKeysPriority);
}

void GridModel::startKeys()
{
    if (!window_ || !window_->keysWaiting)
        return;
    Window& w = *window_;
    // Cleared first, because the posted event and finishLoad() both lead here and the later one
    // must not start a second load.
    w.keysWaiting = false;
    w.chunked = w.source->readsKeysInChunks(w.keysQuery);
    w.last.reset();
    w.chunkSize = kFirstKeyChunk;
    // This can run straight from the event loop, where no caller could take an exception, so a
    // failure is turned into loadFailed.
    try {
        readKeys();
    } catch (...) {
        failWindow();
    }
}

void GridModel::readKeys()
{
    Window& w = *window_;
    const quint64 load = load_;
    w.reader.reset();
    // Counts anew for each chunk, while read goes on through all chunks as the place in keys.
    w.chunkKeys = 0;
    w.chunkTime.start();
    // The first chunk has no cursor; a later one begins after the last row taken in.
    SqlQuery keys = w.chunked ? w.source->keysAfter(w.keysQuery, w.last ? &*w.last : nullptr, w.chunkSize)
                              : w.source->keys(w.keysQuery);
    w.chunkColumns = QStringList{w.source->keyField()};
    // The sort values travel beside the key so that the last row of a chunk can serve as the
    // cursor of the next.
    for (int i = 1; i < keys.columnCount(); ++i)
        w.chunkColumns << keys.columnName(i);
    w.batch.reset(w.chunkColumns);
    w.reader = std::make_unique<GridRowReader>(std::move(keys), [this, load] {
        QMetaObject::invokeMethod(this, [this, load] { takeKeys(load); }, Qt::QueuedConnection);
    });
}

bool GridModel::event(QEvent* event)
{
    if (event->type() == kStartKeysEvent) {
        startKeys();
        return true;
    }
    return QAbstractItemModel::event(event);
}

void GridModel::openWindow(std::unique_ptr<GridRowSource> source)
{
    stopLoad();
    reloading_ = true;
    beginResetModel();
    dropCaches();
    auto w = std::make_unique<Window>();
    w->source = std::move(source);
    // Grouping outlives the change of source: fillWindow() asks the new one to group by the same
    // column.
    if (window_)
        w->groupColumn = window_->groupColumn;
    window_ = std::move(w);
    try {
        fillWindow();
    } catch (...) {
        // Falls back to a model without window and rows, and ends the reset, before the exception
        // goes on to the caller.
        window_.reset();
        store_.clearRows();
        resolveFields();
        rebuild();
        endResetModel();
        reloading_ = false;
        throw;
    }
    endResetModel();
    reloading_ = false;
    // While keys are still to come, takeKeys() sends this signal at the end of the load.
    if (!window_->reader && !window_->keysWaiting)
        emit loadFinished();
}

void GridModel::restartWindow()
{
    stopLoad();
    beginResetModel();
    dropCaches();
    bool failed = false;
    QString message;
    try {
        fillWindow();
    } catch (const std::exception& e) {
        // The window keeps its source, so the next change of sort or filter tries again. The
        // failure is told by a signal after the reset has ended, when the model may be questioned
        // again.
        failed = true;
        message = describeError(e);
        window_->reader.reset();
        window_->keysWaiting = false;
        window_->keys.clear();
        window_->keysShown.clear();
        window_->pages.clear();
        window_->groups.clear();
        window_->shown = 0;
    }
    endResetModel();
    if (failed)
        emit loadFailed(message);
    else if (!window_->reader && !window_->keysWaiting)
        emit loadFinished();
}

void GridModel::setWindowGroup(GridColumn* column)
{
    // Rows in memory need nothing here, as GridGroupProxy groups them by their displayed text.
    if (!window_ || window_->groupColumn.data() == column)
        return;
    window_->groupColumn = column;
    restartWindow();
}

// Compares the keys read with those of the first page and adds the rest behind them. With 10, 11,
// 12 shown and 10, 12, 13 read, places 1 and 2 differ: keysShown keeps 10, 11, 12 for the rows on
// screen, keys takes the new values, and showKeys() later shows the list again in a reset.
void GridModel::takeKeys(quint64 load)
{
    if (load != load_ || !window_ || !window_->reader)
        return;
    Window& w = *window_;
    constexpr qint64 kSliceNs = 15 * 1000 * 1000;
    bool more = false;
    QElapsedTimer slice;
    slice.start();
    try {
        // The body runs before the test because finishLoad() may already have filled the batch:
        // those keys are taken in even when the reader has nothing more to give.
        do {
            more = w.reader->take(w.batch, 0, 1) > 0;
            for (int r = 0; r < w.batch.rowCount(); ++r) {
                const qint64 k = w.batch.integer(r, 0);
                if (w.read < w.keys.size()) {
                    if (w.keys[w.read] != k) {
                        // The rows shown keep their keys until they are shown again (focus goes by key).
                        if (!w.differs && w.read < w.shown)
                            w.keysShown.assign(w.keys.begin(), w.keys.begin() + qsizetype(w.shown));
                        w.keys[w.read] = k;
                        w.differs = true;
                    }
                } else {
                    w.keys.push_back(k);
                }
                ++w.read;
                ++w.chunkKeys;
            }
            // Noted before the batch is emptied, since the next chunk goes on from this row's key
            // and sort values.
            if (w.chunked && w.batch.rowCount() > 0) {
                const int r = w.batch.rowCount() - 1;
                w.last = GridKeyCursor{w.batch.integer(r, 0), {}};
                for (int f = 1; f < w.batch.fieldCount(); ++f)
                    w.last->values << w.batch.value(r, f);
            }
            w.batch.reset(w.chunkColumns);
        } while (more && slice.nsecsElapsed() < kSliceNs);
        // Fewer keys than asked for mean the end of the list. A list that ends exactly on a full
        // chunk costs one more query, which brings no keys.
        if (w.chunked && w.reader->done() && w.chunkKeys == w.chunkSize) {
            // A full chunk: the next one goes on after its last key.
            const qint64 ms = w.chunkTime.elapsed();
            if (ms < kShortChunkMs)
                w.chunkSize = std::min(w.chunkSize * 2, kMaxKeyChunk);
            else if (ms > kLongChunkMs)
                w.chunkSize = std::max(w.chunkSize / 2, kMinKeyChunk);
            readKeys();
        }
    } catch (...) {
        failWindow();
        return;
    }
    // readKeys() may have put a new reader in place just above, so this asks about the chunk now
    // running and not the one just finished.
    const bool done = w.reader->done();
    // The key load found fewer rows than the first page: 60 keys read after a page of 64 cut the
    // list to 60.
    if (done && w.read < w.keys.size()) {
        if (!w.differs && w.read < w.shown)
            w.keysShown.assign(w.keys.begin(), w.keys.begin() + qsizetype(w.shown));
        w.keys.resize(w.read);  // rows gone since the first page was read
        w.differs = true;
    }
    // Shown in steps that double the rows shown; the view keeps its place and focus meanwhile.
    if (done || w.keys.size() >= 2 * std::max<size_t>(w.shown, 32))
        showKeys();
    // Comes after showKeys(), so that receivers of loadFinished find all rows in place.
    if (done) {
        w.reader.reset();
        w.complete = true;
        emit loadFinished();
    } else if (more) {
        QMetaObject::invokeMethod(this, [this, load] { takeKeys(load); }, Qt::QueuedConnection);
    }
}

void GridModel::showKeys()
{
    Window& w = *window_;
    if (w.differs) {
        // Another workstation changed the list between the first page and the keys: shown again, focus by key.
        if (w.read < w.keys.size())
            w.keys.resize(w.read);
        // Pages hold rows by their place in the list, and the places have changed, so they go in
        // the same reset that makes the new keys the ones shown.
        beginResetModel();
        dropCaches();
        w.pages.clear();
        w.keysShown.clear();
        w.shown = w.keys.size();
        w.differs = false;
        endResetModel();
        return;
    }
    // With 1100 rows shown, page 17 covers rows 1088 to 1151 but can have been read with just 12
    // of them; it is dropped below and read again when asked for.
    if (w.keys.size() <= w.shown)
        return;
    // A page read while the keys were incomplete may lack its last rows.
    if (w.shown % size_t(kPageRows) != 0)
        w.pages.erase(int(w.shown / size_t(kPageRows)));
    // The rows shown keep their places, so an insertion is enough and the view is spared a reset.
    beginInsertRows(QModelIndex(), int(w.shown), int(w.keys.size()) - 1);
    w.shown = w.keys.size();
    endInsertRows();
}

void GridModel::failWindow()
{
    const QString message = handledErrorText();
    stopLoad();
    beginResetModel();
    dropCaches();
    // The window itself stays open with its source, so a later change of sort or filter can load
    // again.
    window_->complete = false;
    window_->keys.clear();
    window_->keysShown.clear();
    window_->pages.clear();
    window_->groups.clear();
    window_->shown = 0;
    endResetModel();
    emit loadFailed(message);
}

// Finds where a stored row lies: in store_, or in a page of the window, which is read here when it
// is not held. Gives null for a row out of range and for one the source returned no data for. A
// pointer into a page holds until a later call discards that page, so take what is needed from it
// before asking for another row.
const GridRowStore* GridModel::locate(int sourceRow, int* row) const
{
    if (!window_) {
        if (sourceRow < 0 || sourceRow >= store_.rowCount())
            return nullptr;
        *row = sourceRow;
        return &store_;
    }
    Window& w = *window_;
    if (sourceRow < 0 || size_t(sourceRow) >= w.shown)
        return nullptr;
    // Row 130 lies on page 2 at place 2, since a page covers 64 rows.
    const int p = sourceRow / kPageRows;
    auto it = w.pages.find(p);
    if (it == w.pages.end()) {
        // Rows read one after another (an export, a print) come several pages a query.
        const int last = int((w.shown + kPageRows - 1) / kPageRows) - 1;
        // With 130 rows shown the last page is 2. If the page before this one was the last read,
        // up to 8 pages come in together, ending at the last page or before one already held.
        int count = 1;
        if (w.lastRead == p - 1)
            while (count < kPagesAhead && p + count <= last && !w.pages.count(p + count))
                ++count;
        w.lastRead = p + count - 1;
        // Makes room before the read by discarding the pages whose last use lies furthest back, so
        // that no more than 24 are held.
        while (!w.pages.empty() && w.pages.size() + size_t(count) > kMaxPages) {
            auto oldest = w.pages.begin();
            for (auto i = w.pages.begin(); i != w.pages.end(); ++i)
                if (i->second->used < oldest->second->used)
                    oldest = i;
            w.pages.erase(oldest);
        }
        std::vector<std::unique_ptr<Window::Page>> read;
        std::vector<qint64> keys;
        // The rows may come back in another order than the keys were given, so each finds its page
        // and place by its key.
        QHash<qint64, std::pair<int, int>> slot;  // key -> page of those read, row in it
        const std::vector<qint64>& shown = w.shownKeys();
        for (int k = 0; k < count; ++k) {
            auto page = std::make_unique<Window::Page>();
            page->rows.reset(w.fields);
            const size_t from = size_t(p + k) * kPageRows;
            const size_t to = std::min(w.shown, from + kPageRows);
            // Each place starts as -1, so a key for which no row comes back stays marked as gone.
            page->at.assign(to - from, -1);
            for (size_t i = from; i < to; ++i) {
                slot.insert(shown[i], {k, int(i - from)});
                keys.push_back(shown[i]);
            }
            read.push_back(std::move(page));
        }
        try {
            SqlQuery q = w.source->rows(keys);
            const int keyField = store_.fieldIndex(w.source->keyField());
            std::vector<QVariant> values(size_t(w.fields.size()));
            while (q.next()) {
                for (int i = 0; i < int(values.size()); ++i)
                    values[size_t(i)] = q.value(i);
                if (keyField < 0)
                    break;
                const auto s = slot.constFind(values[size_t(keyField)].toLongLong());
                if (s == slot.cend())
                    continue;
                Window::Page& page = *read[size_t(s.value().first)];
                page.at[size_t(s.value().second)] = page.rows.rowCount();
                page.rows.appendRow(values.data(), int(values.size()));
            }
        } catch (const std::exception& e) {
            // The rows stay empty on screen; the failure is told once per load.
            if (!w.failureShown) {
                w.failureShown = true;
                const QString message = describeError(e);
                // The signal is queued because this runs inside calls such as data(), where a
                // receiver must not change the model. The pages are stored below even after a
                // failure, so each repaint does not repeat the query.
                auto* self = const_cast<GridModel*>(this);
                QMetaObject::invokeMethod(self, [self, message] { emit self->loadFailed(message); },
                                          Qt::QueuedConnection);
            }
        }
        // Goes from the last page to the first, so that it ends on page p, the one asked for.
        for (int k = count - 1; k >= 0; --k) {
            read[size_t(k)]->used = ++w.tick;
            it = w.pages.emplace(p + k, std::move(read[size_t(k)])).first;
        }
    }
    Window::Page& page = *it->second;
    page.used = ++w.tick;
    const size_t at = size_t(sourceRow - p * kPageRows);
    // The row may have been removed at the source since its key was read; its cells are then shown
    // empty.
    if (at >= page.at.size() || page.at[at] < 0)
        return nullptr;
    *row = page.at[at];
    return &page.rows;
}
