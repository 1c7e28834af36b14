#pragma once
// A note beside the main database file that tells the other workstations which long work holds the database and how
// far it is (the index builder, the upgrade): written by the workstation doing it, beaten every second while it runs,
// removed when it ends. A write that has waited its busy timeout for the database reads it to know whether to wait
// on and what to show. The note is a file, not a row: while an index is being made nobody else can read the
// database.

#include <QElapsedTimer>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct WorkNotice {
    QString workstation;  // the computer doing the work
    QString work;         // what it does and how far, e.g. "строит индексы списков: осталось 3"
    qint64 beat = 0;      // counts up every second while the work runs
};

// The note of the database file `dbPath`.
QString WorkNoticePath(const QString& dbPath);
std::optional<WorkNotice> ReadWorkNotice(const QString& dbPath);
// The name this computer signs its notes with.
QString ThisWorkstation();

// Writes the note while it lives, beating it every `beatMs`; removes it when destroyed. set() may be called from
// any thread.
class WorkNoticeWriter {
public:
    WorkNoticeWriter(const QString& dbPath, const QString& work, int beatMs = 1000);
    ~WorkNoticeWriter();
    WorkNoticeWriter(const WorkNoticeWriter&) = delete;
    WorkNoticeWriter& operator=(const WorkNoticeWriter&) = delete;
    void set(const QString& work);

private:
    void write();
    QString path_;
    QString workstation_;
    std::mutex mutex_;    // the fields below
    std::mutex writing_;  // one write of the file at a time
    std::condition_variable wake_;
    QString work_;
    qint64 beat_ = 0;
    bool stop_ = false;
    std::thread beating_;
};

// Whether the note is alive: it exists and its beat moved within `staleMs` of this watcher's own time (clocks of
// the computers are not compared). A note seen for the first time counts as alive until then.
class WorkNoticeWatch {
public:
    explicit WorkNoticeWatch(QString dbPath, int staleMs = 5000);
    std::optional<WorkNotice> alive();

private:
    QString dbPath_;
    int staleMs_;
    bool seen_ = false;
    qint64 lastBeat_ = 0;
    QElapsedTimer sinceMoved_;
};
