/*
 * Rows are held as compact memory blocks, filled either from QVariants or from the cells of a
 * running query, and read back by row and field. For a query, a second thread steps the engine and
 * queues batches; the owner's thread takes them and writes each row into the store's chunks, so
 * the store itself needs no lock. The mutex guards only the queue, the spare batches, and the end
 * and failure marks. The field list has to be set before rows are appended, since it fixes how
 * many slots a row has. The last part folds letter case and matches filter patterns against text
 * that is already folded.
 */
#include "platform_ui/grid/grid_store.h"

#include "platform/sql_interrupt.h"
#include "platform/sqlite_db.h"
#include "platform/value_types.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <utility>
#include <exception>
#include <mutex>
#include <thread>
#include <limits>
#include <vector>

namespace {

// Slot layout: the type in the top 4 bits, 60 bits of payload. A text or byte value's payload is its offset in
// the row's text area (28 bits, in UTF-16 units) and its length (32 bits: units for texts, bytes for bytes); a
// real number sits in 4 units of the text area; integers that do not fit 60 bits likewise.
enum Tag : quint64 { TNull, TText, TInt, TReal, TDate, TDateTime, TBool, TBytes, TWideInt };

// Four bits leave room for 16 tags. A null is tag 0 with payload 0, so its slot is plain zero.
constexpr int kTagShift = 60;
constexpr quint64 kPayloadMask = (quint64(1) << kTagShift) - 1;
// Inline integers are signed 60-bit numbers, from -2^59 to 2^59 - 1. Anything outside goes to the
// text area, as masking it in make() would lose its high bits.
constexpr qint64 kInlineMax = (qint64(1) << 59) - 1;
constexpr qint64 kInlineMin = -(qint64(1) << 59);

inline Tag tagOf(quint64 s) { return Tag(s >> kTagShift); }
inline quint64 make(Tag t, quint64 payload) { return (quint64(t) << kTagShift) | (payload & kPayloadMask); }
// The left shift drops the tag and brings payload bit 59 to the sign bit; the arithmetic shift
// back spreads it. A stored -1 has 60 one bits, becomes ...FFF0 and then -1 again. Dates and
// moments before their zero day rely on this too.
inline qint64 signedPayload(quint64 s) { return qint64(s << 4) >> 4; }
inline quint32 offsetOf(quint64 s) { return quint32((s & kPayloadMask) >> 32); }
inline quint32 lengthOf(quint64 s) { return quint32(s); }
// The offset lands in bits 32 to 59 and the length in the low 32 bits. An offset above kMaxOffset
// would run into the tag bits, which make() masks off, so it would come back as a different place.
inline quint64 span(qsizetype offset, qsizetype length) { return (quint64(offset) << 32) | quint64(quint32(length)); }

constexpr qsizetype kMaxOffset = (qsizetype(1) << 28) - 1;

// Rounded up so that the next value starts on a whole unit: 5 bytes take 3 units.
inline qsizetype unitsForBytes(qsizetype bytes) { return (bytes + 1) / 2; }

// How many UTF-16 units a value takes in the text area; the value is turned into a stored type on the way.
qsizetype areaUnits(QVariant& v)
{
    // An integer that IntegerValue() cannot give as a qint64 is kept as a double, in 4 units. The
    // variant itself is replaced, so encode() then meets a double and takes its real branch.
    if (qint64 i = 0; IsIntegerType(v.typeId())) {
        if (!IntegerValue(v, i)) {
            v = QVariant(v.toDouble());
            return 4;
        }
        return (i >= kInlineMin && i <= kInlineMax) ? 0 : 4;
    }
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return 0;
    case QMetaType::QString:
        return static_cast<const QString*>(v.constData())->size();
    case QMetaType::Double:
    case QMetaType::Float:
        return 4;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::Bool:
        return 0;
    case QMetaType::QByteArray:
        return unitsForBytes(static_cast<const QByteArray*>(v.constData())->size());
    default:
        // A type without a slot form of its own is stored as its text. Replacing the variant here
        // keeps the measured size and what encode() writes in agreement.
        if (v.isNull())
            return 0;
        v = QVariant(v.toString());
        return static_cast<const QString*>(v.constData())->size();
    }
}

}  // namespace

// The chunks stay allocated and are written over from the first one, so a reload of similar size
// allocates little. Text views and blocks of the former rows must not be used after this.
void GridRowStore::reset(const QStringList& fields)
{
    rows_.clear();
    chunk_ = 0;
    used_ = 0;
    fields_ = fields;
    index_.clear();
    // Inserted from the last to the first, so that of two fields with the same name the first one
    // wins: a later insert replaces the earlier entry.
    for (int i = int(fields_.size()) - 1; i >= 0; --i)
        index_.insert(fields_.at(i), i);
}

// Unlike reset(), this gives the memory back and keeps the field list, so rows can be appended
// again at once.
void GridRowStore::clearRows()
{
    rows_.clear();
    rows_.shrink_to_fit();
    chunks_.clear();
    chunk_ = 0;
    used_ = 0;
}

// Meant for the end of a load: chunks after the one being filled are left from an earlier, larger
// load. The current chunk stays whole, since further rows go on from used_.
void GridRowStore::releaseUnused()
{
    if (rows_.empty())
        chunks_.clear();
    else if (chunk_ + 1 < chunks_.size())
        chunks_.resize(chunk_ + 1);
    rows_.shrink_to_fit();
}

// Hands out consecutive quint64 units from the current chunk. Blocks never move once given out, so
// rows_ can hold bare pointers, and a single block never spans two chunks.
quint64* GridRowStore::allocate(size_t units)
{
    // A small list takes one chunk of 1 MiB, a large one further chunks of 8 MiB.
    constexpr size_t kFirstUnits = 128 * 1024;
    constexpr size_t kNextUnits = 1024 * 1024;
    // A chunk without enough room left is passed over and its tail stays unused. After reset() the
    // same loop walks on through the chunks kept from before.
    while (chunk_ < chunks_.size() && used_ + units > chunks_[chunk_].size) {
        ++chunk_;
        used_ = 0;
    }
    if (chunk_ == chunks_.size()) {
        // A row larger than the usual chunk gets a chunk of exactly its own size.
        const size_t size = std::max(units, chunks_.empty() ? kFirstUnits : kNextUnits);
        chunks_.push_back({std::unique_ptr<quint64[], FreeDeleter>(
                               static_cast<quint64*>(allocateLarge(size * sizeof(quint64)))),
                           size});
    }
    quint64* at = chunks_[chunk_].data.get() + used_;
    used_ += units;
    return at;
}

// The exact name is looked up first, as the cheap and usual case; only a miss costs a pass over
// the fields ignoring letter case. Gives -1 when no field fits.
int GridRowStore::fieldIndex(const QString& name) const
{
    auto it = index_.constFind(name);
    if (it != index_.constEnd())
        return it.value();
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Works in two passes: areaUnits() measures and normalises the values, then each is written as a
// slot with its data behind the slots. The caller's values may be changed by this. Values beyond
// the field count are ignored, and missing ones become null.
quint64* GridRowStore::encode(QVariant* values, int count)
{
    const int n = fieldCount();
    count = qMin(count, n);
    qsizetype units = 0;
    for (int f = 0; f < count; ++f)
        units += areaUnits(values[f]);
    // The text area is rounded up to whole quint64 units. Three fields holding a text of 3 units
    // and a real of 4 need 7 units, so (7 + 3) / 4 = 2, and the block is 3 + 2 = 5 long.
    quint64* block = allocate(size_t(n) + size_t((units + 3) / 4));
    char16_t* area = reinterpret_cast<char16_t*>(block + n);
    qsizetype at = 0;
    // Copies bytes to the next free unit and returns where they start. The offset is only 2-byte
    // aligned, so numbers are written and read with memcpy rather than through a pointer of their
    // type.
    auto place = [&](const void* data, qsizetype bytes) {
        std::memcpy(area + at, data, size_t(bytes));
        qsizetype offset = at;
        at += unitsForBytes(bytes);
        return offset;
    };
    for (int f = 0; f < count; ++f) {
        const QVariant& v = values[f];
        quint64 s = make(TNull, 0);
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            break;
        case QMetaType::QString: {
            const QString& t = *static_cast<const QString*>(v.constData());
            // A null string is stored as null, while an empty one stays a text of length 0. The
            // byte arrays below keep the same difference.
            if (t.isNull())
                break;
            qsizetype offset = place(t.utf16(), t.size() * 2);
            s = make(TText, span(offset, t.size()));
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            double d = v.toDouble();
            s = make(TReal, span(place(&d, sizeof d), 0));
            break;
        }
        case QMetaType::QDate: {
            QDate d = v.toDate();
            // An invalid date has no day number to store and is kept as null, as is an invalid
            // date-time.
            if (d.isValid())
                s = make(TDate, quint64(d.toJulianDay()));
            break;
        }
        case QMetaType::QDateTime: {
            QDateTime dt = v.toDateTime();
            if (dt.isValid())
                s = make(TDateTime, quint64(dateTimeToMoment(dt)));
            break;
        }
        case QMetaType::Bool:
            s = make(TBool, v.toBool() ? 1 : 0);
            break;
        case QMetaType::QByteArray: {
            const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
            if (b.isNull())
                break;
            qsizetype offset = place(b.constData(), b.size());
            s = make(TBytes, span(offset, b.size()));
            break;
        }
        // Only integers and nulls of other types reach this branch, because areaUnits() has
        // already turned the rest into texts or doubles.
        default: {
            if (v.isNull())
                break;
            qint64 i = v.toLongLong();
            if (i >= kInlineMin && i <= kInlineMax)
                s = make(TInt, quint64(i));
            else
                s = make(TWideInt, span(place(&i, sizeof i), 0));
        }
        }
        Q_ASSERT(at <= kMaxOffset);
        block[f] = s;
    }
    for (int f = count; f < n; ++f)
        block[f] = make(TNull, 0);
    return block;
}

void GridRowStore::appendRow(QVariant* values, int count)
{
    rows_.push_back(encode(values, count));
}

// The engine steps through the result in a second thread and hands over batches of rows, their texts copied as
// the engine holds them; the owner's thread turns them into row blocks.
struct GridRowReader::Batch {
    std::vector<SqlCell> cells;  // texts and bytes: their offset in bytes in `integer`
    std::vector<char> bytes;
    int rows = 0;
};

GridRowReader::GridRowReader(SqlQuery&& query, std::function<void()> ready)
    : query_(std::move(query)), ready_(std::move(ready)), columns_(query_.columnCount())
{
    // Started in the constructor's body, when all members are built, since read() uses them at
    // once.
    thread_ = std::thread([this] { read(); });
}

// The flag is set under the mutex so that a reader between testing its condition and falling
// asleep cannot miss the wake-up. The join comes before any member goes, as the thread uses them
// to its end.
GridRowReader::~GridRowReader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// Runs in the reader's thread: fills a batch without the lock, then queues it under the lock. It
// ends at the last row, at a stop or at an exception, which is kept for take() to throw in the
// owner's thread.
void GridRowReader::read()
{
    // A screen of rows first, then larger batches.
    constexpr int kFirstRows = 64;
    constexpr int kBatchRows = 512;
    // Bounds the memory when the owner is slower than the engine: with 8 batches waiting, about
    // 4096 rows, the reader sleeps until take() removes one.
    constexpr size_t kMaxWaiting = 8;
    // A stopped load ends inside a long step too (a sparse result), so that its owner's next statement waits for nothing.
    SqlInterruptScope interrupt(stop_);
    try {
        bool more = true;
        int limit = kFirstRows;
        while (more) {
            std::unique_ptr<Batch> b;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Batches already emptied by take() come back here, so their buffers are reused
                // instead of being allocated for each round.
                if (!spare_.empty()) {
                    b = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            if (!b) {
                b = std::make_unique<Batch>();
                b->cells.reserve(size_t(kBatchRows) * size_t(columns_));
            }
            b->cells.clear();
            b->bytes.clear();
            b->rows = 0;
            // The limit is tested before next(), or a row would be stepped over and lost at the
            // end of a full batch. When the limit ends the loop, `more` stays true: a result of
            // exactly 64 rows needs a second, empty round to find its end.
            while (b->rows < limit && !stop_.load(std::memory_order_relaxed) && (more = query_.next())) {
                for (int i = 0; i < columns_; ++i) {
                    SqlCell c = query_.cell(i);
                    if (c.kind == SqlCell::Kind::Text || c.kind == SqlCell::Kind::Bytes) {
                        // An offset rather than a pointer, because `bytes` may move as it grows.
                        // take() turns it into a pointer once the batch is complete.
                        c.integer = qint64(b->bytes.size());
                        b->bytes.insert(b->bytes.end(), c.data, c.data + c.size);
                        c.data = nullptr;
                    }
                    b->cells.push_back(c);
                }
                ++b->rows;
            }
            limit = kBatchRows;
            bool wake = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return waiting_.size() < kMaxWaiting || stop_; });
                if (stop_)
                    return;
                // The owner is called only when the queue was empty before this batch. An owner
                // that leaves batches waiting, having reached maxBatches, has to come back for
                // them by itself.
                wake = waiting_.empty();
                if (b->rows > 0)
                    waiting_.push_back(std::move(b));
                // Set under the same lock as the push, so the owner never sees the end without the
                // last batch.
                finished_ = !more;
            }
            changed_.notify_all();
            // Called from this thread and with the mutex released, so the callback may itself use
            // take() or done() without a deadlock.
            if (wake && ready_)
                ready_();
        }
    } catch (...) {
        {
            // Batches queued earlier stay and are delivered first; the one being filled is
            // dropped.
            std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::current_exception();
            finished_ = true;
        }
        changed_.notify_all();
        if (ready_)
            ready_();
    }
}

// Moves up to maxBatches batches into the store and returns how many. Only the first is waited
// for: a negative waitMs waits without limit, 0 not at all, a positive one at most that long.
// Later ones are taken only if already there.
int GridRowReader::take(GridRowStore& store, int waitMs, int maxBatches)
{
    int taken = 0;
    while (taken < maxBatches) {
        std::unique_ptr<Batch> b;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto ready = [&] { return !waiting_.empty() || finished_; };
            if (taken == 0 && waitMs < 0)
                changed_.wait(lock, ready);
            else if (taken == 0 && waitMs > 0)
                changed_.wait_for(lock, std::chrono::milliseconds(waitMs), ready);
            if (waiting_.empty()) {
                // The failure surfaces only after the queue is empty, so the rows read before it
                // are already in the store. Exchanging it for null throws it once, and done() is
                // true from then on.
                if (finished_ && failure_)
                    std::rethrow_exception(std::exchange(failure_, nullptr));
                break;
            }
            b = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // A place is free in the queue, which the reader may be waiting for. The rows are
        // converted below without the lock, so it can go on reading meanwhile.
        changed_.notify_all();
        for (SqlCell& c : b->cells)
            if (c.kind == SqlCell::Kind::Text || c.kind == SqlCell::Kind::Bytes)
                c.data = b->bytes.data() + c.integer;
        for (int r = 0; r < b->rows; ++r)
            store.appendCells(b->cells.data() + size_t(r) * size_t(columns_), columns_);
        ++taken;
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(b));
    }
    return taken;
}

// A failure not yet thrown counts as not done, which makes a loop such as appendAll() call take()
// once more and receive the exception.
bool GridRowReader::done() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_ && waiting_.empty() && !failure_;
}

// Loads the whole result before returning. The query is moved into the reader, so the caller's
// object is used up; if take() throws, the reader's destructor still stops and joins the thread.
void GridRowStore::appendAll(SqlQuery& query)
{
    GridRowReader reader(std::move(query));
    while (!reader.done())
        reader.take(*this, -1);
}

// The counterpart of encode() for engine cells: it skips QVariant and decodes UTF-8 directly into
// the block, so a text needs no QString of its own.
void GridRowStore::appendCells(const SqlCell* cells, int columns)
{
    const int n = fieldCount();
    const int count = qMin(n, columns);
    // The row is written straight into its chunk, with room for the longest texts the bytes can make; what
    // the texts leave over is given back.
    qsizetype room = 0;
    // Numbers are counted at 4 units even if an integer turns out to fit its slot.
    for (int f = 0; f < count; ++f) {
        const SqlCell& c = cells[f];
        if (c.kind == SqlCell::Kind::Text)
            room += utf8_.requiredSpace(c.size);
        else if (c.kind == SqlCell::Kind::Bytes)
            room += unitsForBytes(c.size);
        else if (c.kind == SqlCell::Kind::Real || c.kind == SqlCell::Kind::Integer)
            room += 4;
    }
    const size_t reserved = size_t(n) + size_t((room + 3) / 4);
    quint64* block = allocate(reserved);
    char16_t* area = reinterpret_cast<char16_t*>(block + n);
    qsizetype at = 0;
    auto place = [&](const void* data, qsizetype bytes) {
        std::memcpy(area + at, data, size_t(bytes));
        const qsizetype offset = at;
        at += unitsForBytes(bytes);
        return offset;
    };
    for (int f = 0; f < count; ++f) {
        const SqlCell& c = cells[f];
        quint64 s = make(TNull, 0);
        switch (c.kind) {
        case SqlCell::Kind::Null:
            break;
        case SqlCell::Kind::Integer:
            if (c.integer >= kInlineMin && c.integer <= kInlineMax)
                s = make(TInt, quint64(c.integer));
            else
                s = make(TWideInt, span(place(&c.integer, sizeof c.integer), 0));
            break;
        case SqlCell::Kind::Real:
            s = make(TReal, span(place(&c.real, sizeof c.real), 0));
            break;
        case SqlCell::Kind::Text: {
            auto out = reinterpret_cast<QChar*>(area + at);
            const qsizetype length = utf8_.appendToBuffer(out, QByteArrayView(c.data, c.size)) - out;
            // The slot takes the decoded length in UTF-16 units, not the byte count: a Cyrillic
            // letter of 2 bytes is 1 unit.
            s = make(TText, span(at, length));
            at += length;
            break;
        }
        case SqlCell::Kind::Bytes:
            s = make(TBytes, span(place(c.data, c.size), c.size));
            break;
        case SqlCell::Kind::Day:
            s = make(TDate, quint64(c.integer));
            break;
        case SqlCell::Kind::Moment:
            s = make(TDateTime, quint64(c.integer));
            break;
        }
        block[f] = s;
    }
    for (int f = count; f < n; ++f)
        block[f] = make(TNull, 0);
    Q_ASSERT(at <= kMaxOffset);
    // This works because the block is the last one allocated, so lowering used_ frees exactly its
    // tail. With 2 fields and room for 11 units, 2 + 3 = 5 were reserved; if 3 units were used, 2
    // + 1 = 3 remain and 2 go back.
    used_ -= reserved - (size_t(n) + size_t((at + 3) / 4));
    rows_.push_back(block);
}

// A changed text may need more room than the old block has, so the whole row is encoded anew and
// its pointer replaced. The old block stays in its chunk until the chunks are reused or freed.
void GridRowStore::setValue(int row, int field, const QVariant& value)
{
    std::vector<QVariant> values(static_cast<size_t>(fieldCount()));
    for (int f = 0; f < fieldCount(); ++f)
        values[size_t(f)] = f == field ? value : this->value(row, f);
    rows_[size_t(row)] = encode(values.data(), fieldCount());
}

quint64 GridRowStore::slot(int row, int field) const
{
    return rows_[size_t(row)][size_t(field)];
}

const char16_t* GridRowStore::textArea(int row) const
{
    // The text area follows the slots directly, so its place depends on the field count being the
    // one the row was written with.
    return reinterpret_cast<const char16_t*>(rows_[size_t(row)] + fieldCount());
}

GridRowStore::Type GridRowStore::type(int row, int field) const
{
    switch (tagOf(slot(row, field))) {
    case TNull: return Type::Null;
    case TText: return Type::Text;
    case TInt:
    case TWideInt: return Type::Integer;
    case TReal: return Type::Real;
    case TDate: return Type::Date;
    case TDateTime: return Type::DateTime;
    case TBool: return Type::Bool;
    case TBytes: return Type::Bytes;
    }
    return Type::Null;
}

// The view points into the store without a copy, so it lasts only as long as the row's chunk is
// neither freed nor written over. A value that is not a text gives an empty view.
QStringView GridRowStore::text(int row, int field) const
{
    quint64 s = slot(row, field);
    if (tagOf(s) != TText)
        return {};
    return QStringView(textArea(row) + offsetOf(s), qsizetype(lengthOf(s)));
}

// Gives 0 for anything but integers and booleans, dates included, so a caller that must tell a
// real 0 apart asks type() first.
qint64 GridRowStore::integer(int row, int field) const
{
    quint64 s = slot(row, field);
    switch (tagOf(s)) {
    case TInt: return signedPayload(s);
    case TBool: return qint64(s & 1);
    case TWideInt: {
        qint64 i;
        std::memcpy(&i, textArea(row) + offsetOf(s), sizeof i);
        return i;
    }
    default: return 0;
    }
}

double GridRowStore::real(int row, int field) const
{
    quint64 s = slot(row, field);
    if (tagOf(s) == TReal) {
        double d;
        std::memcpy(&d, textArea(row) + offsetOf(s), sizeof d);
        return d;
    }
    // Integers and booleans are converted, which may round beyond 2^53; other types come out as 0.
    return double(integer(row, field));
}

// Dates are stored as Julian days and date-times as moments; converting the day here lets both be
// compared on one scale. Other types give 0.
qint64 GridRowStore::moment(int row, int field) const
{
    quint64 s = slot(row, field);
    switch (tagOf(s)) {
    case TDate: return dayToMoment(signedPayload(s));
    case TDateTime: return signedPayload(s);
    default: return 0;
    }
}

// Copies the value out, so unlike text() the result outlives the row. A field out of range gives
// an invalid variant, the same as a null.
QVariant GridRowStore::value(int row, int field) const
{
    if (field < 0 || field >= fieldCount())
        return {};
    quint64 s = slot(row, field);
    switch (tagOf(s)) {
    case TNull: return {};
    case TText: return QVariant(text(row, field).toString());
    case TInt:
    case TWideInt: return QVariant(qlonglong(integer(row, field)));
    case TReal: return QVariant(real(row, field));
    case TDate: return QVariant(QDate::fromJulianDay(signedPayload(s)));
    case TDateTime: return QVariant(momentToDateTime(signedPayload(s)));
    case TBool: return QVariant(bool(s & 1));
    case TBytes: {
        auto data = reinterpret_cast<const char*>(textArea(row) + offsetOf(s));
        return QVariant(QByteArray(data, qsizetype(lengthOf(s))));
    }
    }
    return {};
}

// A null cell equals nothing, and an invalid key matches no cell. Texts are compared exactly,
// letter case included.
bool GridRowStore::equals(int row, int field, const QVariant& key) const
{
    if (field < 0 || field >= fieldCount() || !key.isValid())
        return false;
    switch (type(row, field)) {
    case Type::Null:
        return false;
    case Type::Integer:
    case Type::Bool: {
        bool ok = false;
        // The key may come as text: "12" matches the integer 12, while "12a" fails the conversion
        // and matches nothing.
        qint64 k = key.toLongLong(&ok);
        return ok && k == integer(row, field);
    }
    case Type::Text:
        if (key.typeId() == QMetaType::QString)
            return text(row, field) == *static_cast<const QString*>(key.constData());
        return text(row, field) == key.toString();
    default:
        return value(row, field) == key;
    }
}

// ---------------------------------------------------------------------------------------------------------------

namespace {
// The database's folding of every UTF-16 unit, made once (surrogates stay as they are).
const char16_t* foldTable()
{
    // A local static is built by the first caller while other threads wait for it. It has 65536
    // entries of 2 bytes, 128 KiB.
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u) {
            const char32_t f = QChar::isSurrogate(u) ? u : foldLetter(u);
            // A folding that needs more than one unit is not applied, so every unit maps to
            // exactly one unit.
            t[u] = f < 0x10000 ? char16_t(f) : char16_t(u);
        }
        return t;
    }();
    return table.data();
}
}  // namespace

// Writes exactly text.size() units, which `out` must have room for. Folded text keeps the length
// of its source, so positions in one are positions in the other.
void foldCaseInto(QChar* out, QStringView text)
{
    const char16_t* table = foldTable();
    for (QChar c : text)
        *out++ = QChar(table[c.unicode()]);
}

QString foldCase(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    foldCaseInto(out.data(), text);
    return out;
}

// The pattern is folded and cut at each % once, here, so that matching many rows only searches.
// "ab%c" gives the parts "ab" and "c", anchored at the start; "%ab" gives one part that may stand
// anywhere; "%" alone gives no parts and matches every text.
GridPattern::GridPattern(const QString& pattern)
{
    if (pattern.isEmpty())
        return;
    empty_ = false;
    QString folded = foldCase(pattern);
    anchored_ = !folded.startsWith(QLatin1Char('%'));
    for (const QString& part : folded.split(QLatin1Char('%'), Qt::SkipEmptyParts))
        parts_.append(part);
}

// Expects text already folded by foldCase(), since the parts are. The end is never anchored: "ab"
// matches "abc". Taking the leftmost place for each part is enough, as it leaves the most text for
// the parts after it.
bool GridPattern::matches(QStringView folded) const
{
    if (empty_)
        return true;
    qsizetype at = 0;
    for (qsizetype i = 0; i < parts_.size(); ++i) {
        const QString& part = parts_.at(i);
        if (i == 0 && anchored_) {
            if (!folded.startsWith(part))
                return false;
            at = part.size();
            continue;
        }
        qsizetype found = folded.indexOf(part, at);
        if (found < 0)
            return false;
        // The next part is searched behind this one, so parts cannot overlap: "%aa%a" matches
        // "aaa" but not "aa".
        at = found + part.size();
    }
    return true;
}
