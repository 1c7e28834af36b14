#pragma once
// Thin layer over SQLCipher's C API: the main database and the template database.
// Every connection compares text without regard to letter case for Cyrillic as well as Latin where a statement
// asks for the collation RU_NOCASE; like(), upper() and lower() are replaced by Unicode versions (no index uses
// them). SQLite's own NOCASE (Latin letters only), which the layout's columns declare and by which their indexes are
// ordered, is never replaced: every program of the engine reads and writes those indexes alike. ru_date() reads a
// "dd.MM.yyyy" text as an ISO date (NULL when it is not a date). param_date() and param_number() read the texts
// of user-parameter values (see their declarations below).

#include "platform/errors.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A whole result held in memory.
struct SqlRows {
    QStringList columns;
    QList<QVariantList> rows;

    int indexOf(const QString& column) const;  // ASCII letter case ignored, -1 when missing
    QVariant value(int row, const QString& column) const;
    QVariant value(int row, int column) const { return rows.at(row).at(column); }
    bool isEmpty() const { return rows.isEmpty(); }
    int size() const { return int(rows.size()); }
};

class SqliteDb;

// Asked when a write transaction has waited its busy timeout for another connection's write lock: waitOn() answers
// whether to wait on (the holder is known to be busy with long work; it may show that), and is asked again every
// few tenths of a second while the wait goes on; ended() follows the last waitOn() of a wait, however it ended.
class LongWait {
public:
    virtual ~LongWait() = default;
    virtual bool waitOn(qint64 waitedMs) = 0;
    virtual void ended() = 0;
};

// One value of the current row as the engine holds it, read without copying. Columns declared DATETEXT and
// DATETIMETEXT whose text is in the stored form come as days and moments.
struct SqlCell {
    enum class Kind { Null, Integer, Real, Text, Bytes, Day, Moment };
    Kind kind = Kind::Null;
    qint64 integer = 0;          // Integer; Day: the Julian day; Moment: ms of the local clock since 1970-01-01
    double real = 0;             // Real
    const char* data = nullptr;  // Text (UTF-8) and Bytes; valid until the next step
    int size = 0;
};

// A prepared statement with its bound values; next() steps through the result.
class SqlQuery {
public:
    SqlQuery(SqlQuery&& other) noexcept;
    SqlQuery& operator=(SqlQuery&& other) noexcept;
    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;
    ~SqlQuery();

    bool next();  // false at the end; throws DatabaseError
    int columnCount() const;
    QString columnName(int i) const;
    int columnIndex(const QString& name) const;  // -1 when missing
    QVariant value(int i) const;
    QVariant value(const QString& name) const;
    SqlCell cell(int i) const;
    bool isNull(int i) const;
    QString text(int i) const { return value(i).toString(); }
    qint64 integer(int i) const { return value(i).toLongLong(); }
    void finalize();

private:
    friend class SqliteDb;
    SqlQuery(SqliteDb* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    SqliteDb* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool done_ = false;
    std::shared_ptr<SqliteDb> lease_;  // a reader connection the statement runs on, given back after it
    mutable QByteArray declared_;  // per column: 'd' day, 'm' moment, '-' other; filled on first use
};

// A moment of the local clock as SqlCell holds it, and back.
QDateTime momentToDateTime(qint64 localMs);
qint64 dayToMoment(qint64 julianDay);  // the day's midnight
qint64 dateTimeToMoment(const QDateTime& dt);

class SqliteDb {
public:
    enum class Mode { ReadWrite, ReadOnly, Create };

    static constexpr int kDefaultBusyTimeoutMs = 5000;
    static constexpr int kDefaultCacheKiB = 16384;  // the most the page cache of a connection grows to

    // Opens the file: never creates it unless asked, sets the key, checks that it reads. A missing, empty or
    // busy file, a wrong key and a file that is no database each fail with their own text.
    static std::unique_ptr<SqliteDb> open(const QString& path, const QString& key, Mode mode = Mode::ReadWrite,
                                          int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    const QString& path() const { return path_; }

    // One statement with positional values bound to its "?" placeholders.
    void exec(const QString& sql, const QVariantList& params = {});
    // Several statements without values (schema creation).
    void execScript(const QString& sql);
    SqlQuery query(const QString& sql, const QVariantList& params = {});
    SqlRows select(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});  // first column of the first row

    qint64 lastInsertId() const;
    int changes() const;
    // Rows this connection has changed since it opened (with PRAGMA data_version, which counts the commits of
    // other connections, it tells whether anything may have changed).
    qint64 totalChanges() const;

    QStringList tableNames();                       // user tables, without the sqlite_ ones
    QStringList columnNames(const QString& table);  // as declared, letter case kept
    QString columnDeclaration(const QString& table, const QString& column);

    bool inTransaction() const;
    // A read-only connection of its own to the same file, opened with the same key and cipher settings: a read in
    // another thread runs there, so that this connection never waits for it. One that is given back (the last
    // copy dropped) is kept for the next read while this connection lives; every one is closed with it at last.
    std::shared_ptr<SqliteDb> reader();
    // A statement on such a connection, held by the query until it is done with.
    SqlQuery readerQuery(const QString& sql, const QVariantList& params = {});
    // Expires when this connection closes: what keeps a reference to it beyond that checks it first.
    std::weak_ptr<const void> lifetime() const { return readers_; }
    // How long a statement waits for another connection's lock before it fails as busy.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return busyTimeoutMs_; }
    // What a write transaction asks once the busy timeout has passed (none: it fails as busy).
    void setLongWait(std::shared_ptr<LongWait> wait) { longWait_ = std::move(wait); }
    // The page cache grows with use up to this size.
    void setCacheLimit(int kib);
    sqlite3* handle() const { return db_; }
    // The cipher settings the file opened with: 4 (this engine's), 3 (files of SQLCipher 3.x), 0 without a key.
    int cipherFormat() const { return format_; }
    [[noreturn]] void fail(const QString& what) const;

    // How long the connections keep the file, measured by the engine for the benchmarks; off unless turned on (no
    // cost then). Turned on, every connection opened afterwards measures:
    //  - a read hold: from the moment a statement starts stepping (its first step, or BEGIN) on a connection that
    //    holds no read or write transaction, until the engine finishes a statement (stepped to its end, reset or
    //    finalized, or COMMIT/ROLLBACK) and the connection is back to no transaction. Holds during which the
    //    connection took the write lock or ran a statement that writes are write transactions and not counted.
    //    A wait for another connection's lock at the start of a read falls inside its hold.
    //  - a lock wait: the time its statements slept in the busy handler and the busy retries (BEGIN IMMEDIATE,
    //    a first step, COMMIT) waiting for another connection's lock.
    struct LockTimes {
        qint64 readHolds = 0;      // read holds ended, every measured connection of the process
        double longestReadMs = 0;  // the longest of them
        QString longestReadSql;    // the statement that began it
    };
    static void measureLockTimes(bool on);
    static LockTimes lockTimes();
    // This connection's lock waits so far, in ms (0 when not measured).
    double lockWaitMs() const;

private:
    struct LockClock;
    struct LockClockDelete {
        void operator()(LockClock* clock) const;
    };
    // Sleeps while another connection holds the lock; the time counts as a lock wait when measured.
    void pauseForLock(std::chrono::microseconds pause);
    SqliteDb(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}
    // open() with only one cipher format tried (0: the current one, then that of version 3).
    static std::unique_ptr<SqliteDb> openAs(const QString& path, const QString& key, Mode mode, int busyTimeoutMs,
                                            int format);
    friend class SqlQuery;
    sqlite3_stmt* prepare(const QString& sql, const QVariantList& params);
    sqlite3* db_ = nullptr;
    QString path_;
    bool utf8_ = true;
    int format_ = 0;  // texts are stored in UTF-8 (the default of every file we make)
    static int busyWait(void* self, int tries);
    friend class SqlTransaction;
    // BEGIN IMMEDIATE, waiting up to the busy timeout for another connection's write lock.
    void beginImmediate();
    int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
    std::chrono::steady_clock::time_point busySince_;
    std::unique_ptr<LockClock, LockClockDelete> lockClock_;  // only while measured
    std::shared_ptr<LongWait> longWait_;
    int engineWaitCapMs_ = 0;  // while a long wait goes on: the most one try waits inside the engine
    QString key_;  // for the readers
    struct Readers;
    std::shared_ptr<Readers> readers_;  // idle reader connections
};

// A write transaction: committed by commit(), rolled back when destroyed otherwise.
//
// The outermost scope on a connection is BEGIN IMMEDIATE: the write lock is taken before the first read, so a
// writer on another workstation is waited for (busy timeout) instead of failing at the first write. Scopes opened
// inside it are savepoints. A commit that stays busy is retried until the busy timeout has passed; when it still
// fails the whole transaction is rolled back, the connection is checked to be out of it, and the error is thrown:
// nothing is ever reported as written that was not.
//
// Check and write in one transaction: a rule such as "the name must not exist yet" reads and writes inside one
// SqlTransaction, the check first. Two workstations then cannot both pass the check: the second one's check runs
// only after the first one's write is committed. Every later rule of that shape (numbers, INN, names) follows it.
class SqlTransaction {
public:
    explicit SqlTransaction(SqliteDb& db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit();

private:
    SqliteDb& db_;
    QString name_;  // the savepoint; empty for the outermost scope
    bool open_ = true;
};

// Quotes a name as an identifier: [name].
QString sqlName(const QString& name);

// Text forms of dates stored in the database.
QString isoDate(const QDate& d);               // "yyyy-MM-dd"
QString isoDateTime(const QDateTime& dt);      // "yyyy-MM-dd HH:mm:ss"
QString ruDateToIso(const QString& ruDate);    // "dd.MM.yyyy" -> "yyyy-MM-dd", empty when not a date
// SQL functions of every connection, for the texts of user-parameter values:
//   param_date(text)   the text when it is a real day "dd.MM.yyyy", else NULL
//   param_number(text) blanks and no-break spaces dropped, a comma read as the decimal point: the number the text
//                      begins with, 0 when it begins with none (as CAST(... AS REAL)); NULL stays NULL
// The forms of a text in either letter case of each of its letters beyond the Latin ones (SQLite's NOCASE, by which
// the columns' indexes are ordered, ignores Latin letter case itself), at most `limit`; empty when there would be
// more. `column IN (forms) AND column = text COLLATE RU_NOCASE` reads the column's index and finds what RU_NOCASE
// takes as equal to the text.
QStringList NoCaseForms(const QString& text, int limit = 64);
// Unicode case-folding comparison, as the database's RU_NOCASE.
int compareNoCase(const QString& a, const QString& b);
int compareNoCaseUtf8(std::string_view a, std::string_view b);  // the same of two UTF-8 texts
// The key of a UTF-8 text under RU_NOCASE, appended: its letters folded, in UTF-8. Texts RU_NOCASE takes as equal have
// equal keys, and keys compared byte by byte are in its order.
void appendNoCaseKey(std::string_view text, std::string& out);
// The letter case folding of the database's RU_NOCASE, like(), and of the grids' filter row: one letter.
char32_t foldLetter(char32_t c);
