/*
 * Keeps a small text file beside the database beating and judges such a file from the reading
 * side. A writer puts the note down in its constructor, then its thread rewrites it with a raised
 * counter, and set() changes the text and writes at once. A watch compares the counters it reads
 * and times them with its own clock.
 */
#include "data/work_notice.h"

#include "platform/log.h"

#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include <chrono>

QString WorkNoticePath(const QString& dbPath)
{
    return dbPath + QStringLiteral("-work");
}

std::optional<WorkNotice> ReadWorkNotice(const QString& dbPath)
{
    QFile f(WorkNoticePath(dbPath));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The lines are workstation, work and beat. A line break inside the work text would push the
    // beat off the third line, and the note would then not parse.
    const QStringList lines = QString::fromUtf8(f.read(4096)).split(QLatin1Char('\n'));
    if (lines.size() < 3)
        return std::nullopt;  // being written
    bool number = false;
    WorkNotice n{lines.at(0), lines.at(1), lines.at(2).toLongLong(&number)};
    if (!number)
        return std::nullopt;
    return n;
}

QString ThisWorkstation()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("без имени") : name;
}

WorkNoticeWriter::WorkNoticeWriter(const QString& dbPath, const QString& work, int beatMs)
    : path_(WorkNoticePath(dbPath)), workstation_(ThisWorkstation()), work_(work)
{
    write();
    beating_ = std::thread([this, beatMs] {
        std::unique_lock lock(mutex_);
        // Bounded: a day of beats; the owner removes the note long before.
        for (int i = 0; i < 86400 * 1000 / qMax(beatMs, 1) && !stop_; ++i) {
            if (wake_.wait_for(lock, std::chrono::milliseconds(beatMs), [this] { return stop_; }))
                break;
            // write() locks mutex_ itself, and the mutex is not recursive: holding it here would
            // deadlock.
            lock.unlock();
            write();
            lock.lock();
        }
    });
}

WorkNoticeWriter::~WorkNoticeWriter()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joined before the removal, or a beat still being written could put the file back.
    beating_.join();
    QFile::remove(path_);
}

void WorkNoticeWriter::set(const QString& work)
{
    {
        std::lock_guard lock(mutex_);
        work_ = work;
    }
    write();
}

void WorkNoticeWriter::write()
{
    // Taken before mutex_ and held until the commit, so beats reach the file in rising order.
    std::lock_guard writing(writing_);
    QByteArray text;
    {
        std::lock_guard lock(mutex_);
        ++beat_;
        text = (workstation_ + QLatin1Char('\n') + work_ + QLatin1Char('\n') + QString::number(beat_) + QLatin1Char('\n'))
                   .toUtf8();
    }
    // Whole or not at all: a reader never sees half a note.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        qCWarning(lcTessarin, "The work note %s could not be written: %s", qUtf8Printable(path_),
                  qUtf8Printable(f.errorString()));
}

WorkNoticeWatch::WorkNoticeWatch(QString dbPath, int staleMs) : dbPath_(std::move(dbPath)), staleMs_(staleMs) {}

std::optional<WorkNotice> WorkNoticeWatch::alive()
{
    const std::optional<WorkNotice> n = ReadWorkNotice(dbPath_);
    if (!n)
        return std::nullopt;
    // Any change counts, also a lower beat: a writer started anew begins at 1.
    if (!seen_ || n->beat != lastBeat_) {
        seen_ = true;
        lastBeat_ = n->beat;
        sinceMoved_.start();
    }
    if (sinceMoved_.elapsed() > staleMs_)
        return std::nullopt;
    return n;
}
