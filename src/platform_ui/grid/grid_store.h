#pragma once
// The rows of a grid, held in memory. Each row is one block: a 64-bit slot per field (the kind of value and
// the value itself, or where its bytes lie), followed by the row's texts in UTF-16. Numbers, dates, moments (the
// local clock's ms since 1970) and flags live in their slot; texts are read back without decoding. The blocks
// lie one after another in large chunks that a new load fills again.

#include "platform/large_memory.h"
#include "platform/sqlite_db.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QStringDecoder>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GridRowStore {
public:
    enum class Type { Null, Text, Integer, Real, Date, DateTime, Bool, Bytes };

    void reset(const QStringList& fields);  // drops every row, keeps the memory for the next ones
    void clearRows();                       // drops every row and gives the memory back
    void releaseUnused();                   // gives back the memory the rows do not use
    const QStringList& fields() const { return fields_; }
    int fieldCount() const { return int(fields_.size()); }
    // The field's position: the exact name first, then the name with ASCII letter case ignored; -1 when missing.
    int fieldIndex(const QString& name) const;

    int rowCount() const { return int(rows_.size()); }
    // Appends a row from values[0..count): missing fields are null; values may be consumed.
    void appendRow(QVariant* values, int count);
    // Appends every row the query has left, its columns in field order, read straight from the engine (which
    // steps in a second thread meanwhile); the query's connection must not be used elsewhere until it returns.
    void appendAll(SqlQuery& query);
    void setValue(int row, int field, const QVariant& value);  // rebuilds that row

    Type type(int row, int field) const;
    QVariant value(int row, int field) const;
    QStringView text(int row, int field) const;   // the text of a Text value, else empty
    qint64 integer(int row, int field) const;     // Integer and Bool values, else 0
    double real(int row, int field) const;        // Integer and Real values, else 0
    qint64 moment(int row, int field) const;      // Date and DateTime: ms of the local clock since 1970, else 0
    bool equals(int row, int field, const QVariant& key) const;  // numbers as numbers, else exact text

private:
    friend class GridRowReader;
    quint64* allocate(size_t units);  // room for one row
    quint64* encode(QVariant* values, int count);
    void appendCells(const SqlCell* cells, int columns);
    quint64 slot(int row, int field) const;
    const char16_t* textArea(int row) const;

    QStringList fields_;
    QHash<QString, int> index_;
    std::vector<quint64*> rows_;
    // The rows lie one after another in large chunks, filled in turn (a row is never freed alone).
    struct Chunk {
        std::unique_ptr<quint64[], FreeDeleter> data;
        size_t size;
    };
    std::vector<Chunk> chunks_;
    size_t chunk_ = 0;  // the chunk being filled
    size_t used_ = 0;   // units of it in use
    QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// Reads a query's rows in a second thread while its owner stores them: the reader steps the engine and queues
// batches of raw cells; take() turns the waiting ones into rows of a store. ready, when given, is called from the
// reader's thread when a batch waits after none did, and when the reading ends. Destroying the reader stops it.
// The query's connection is the reader's alone meanwhile (SqliteDb::readerQuery).
class GridRowReader {
public:
    explicit GridRowReader(SqlQuery&& query, std::function<void()> ready = {});
    ~GridRowReader();
    GridRowReader(const GridRowReader&) = delete;
    GridRowReader& operator=(const GridRowReader&) = delete;

    // Stores up to maxBatches waiting batches, first waiting up to waitMs for one (-1: as long as it takes);
    // answers how many it stored. Rethrows the reader's failure once every batch before it is stored.
    int take(GridRowStore& store, int waitMs, int maxBatches = 1 << 30);
    bool done() const;  // every row read and stored

private:
    struct Batch;
    void read();

    SqlQuery query_;
    std::function<void()> ready_;
    const int columns_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> waiting_;
    std::vector<std::unique_ptr<Batch>> spare_;
    bool finished_ = false;
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    std::thread thread_;
};

// Letter case folded as the database does (Cyrillic and Latin alike); foldCaseInto writes text.size() units.
QString foldCase(QStringView text);
void foldCaseInto(QChar* out, QStringView text);

// A filter-row pattern: "%" stands for any run of characters, letter case is ignored, and the text may go on
// after the pattern's end (so "абв" finds texts that begin with it and "%абв" texts that contain it).
class GridPattern {
public:
    explicit GridPattern(const QString& pattern = QString());
    bool isEmpty() const { return empty_; }
    bool matches(QStringView folded) const;  // the text already folded with foldCase

private:
    QList<QString> parts_;
    bool anchored_ = true;
    bool empty_ = true;
};
