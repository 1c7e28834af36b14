#include "core/list_index_builder.h"

#include "core/program.h"
#include "data/list_indexes.h"
#include "data/work_notice.h"
#include "platform/log.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::thread builder;
std::atomic<bool> stopRequested{false};
std::mutex stopMutex;
std::condition_variable stopSignal;

void showProgress(const QPointer<QMainWindow>& form, const QString& text)
{
    if (!form)
        return;
    QMetaObject::invokeMethod(
        form.data(),
        [form, text] {
            if (form)
                form->statusBar()->showMessage(text, 10000);
        },
        Qt::QueuedConnection);
}

// What the other workstations are told while the build holds the database (see WorkNotice).
QString buildWork(const ListIndexProgress& p)
{
    if (p.indexesMissing > 0)
        return QStringLiteral("строит индексы списков: осталось %1").arg(p.indexesMissing);
    const qint64 percent = p.rowsTotal > 0 ? p.rowsDone * 100 / p.rowsTotal : 100;
    return QStringLiteral("строит индексы списков: таблицы поиска %1%").arg(percent);
}

}  // namespace

void RunListIndexBuilder(const ListIndexBuilderHooks& h)
{
    const auto goOn = [&] { return !h.goOn || h.goOn(); };
    const auto show = [&](const QString& text) {
        if (h.show)
            h.show(text);
    };
    int failures = 0;  // rounds in a row that ended with a failed step
    // Bounded by count; in practice by goOn().
    for (qint64 round = 0; round < 100000000 && goOn(); ++round) {
        bool failed = false;
        try {
            SqliteDb& db = *h.connect();
            if (!ListIndexesComplete(db)) {
                // The other workstations learn who holds the database and how far the build is.
                WorkNoticeWriter notice(db.path(), QStringLiteral("строит индексы списков: начало"));
                const bool done = BuildListIndexes(db, [&](const ListIndexProgress& p) {
                    if (!goOn())
                        return false;
                    notice.set(buildWork(p));
                    const qint64 percent = p.rowsTotal > 0 ? p.rowsDone * 100 / p.rowsTotal : 100;
                    show(p.indexesMissing > 0
                             ? QStringLiteral("Построение индексов списков: осталось %1").arg(p.indexesMissing)
                             : QStringLiteral("Построение таблиц поиска: %1%").arg(percent));
                    return true;
                });
                if (done)
                    show(QStringLiteral("Индексы списков построены"));
                else
                    failed = goOn();  // an index left out this time (busy elsewhere): a later round
            }
            // From now on the keys the writes queued go into the search tables every few seconds, here and on
            // every workstation (a search reads the queued keys meanwhile).
            ApplySearchQueues(db, 2000, goOn);
        } catch (const std::exception& e) {
            // The step is tried again on a later round; the lists scan meanwhile.
            if (h.failed)
                h.failed(e);
            else
                logCaught("Building the list indexes (tried again later)", e);
            failed = true;
        } catch (...) {
            logCaught("Building the list indexes (tried again later)");
            failed = true;
        }
        failures = failed ? qMin(failures + 1, 16) : 0;
        auto wait = h.roundPause;
        for (int i = 0; i < failures && wait < h.longestBackOff; ++i)
            wait *= 2;
        if (goOn() && h.pause)
            h.pause(qMin(wait, qMax(h.longestBackOff, h.roundPause)));
    }
}

void StartListIndexBuilder(Program& program)
{
    StopListIndexBuilder();
    if (!program.mainDbOpen())
        return;
    const QString path = program.mainDb().path();
    const QString key = program.Install.dbPassword;
    const QPointer<QMainWindow> form = program.windows().main();
    stopRequested = false;
    builder = std::thread([path, key, form] {
        std::unique_ptr<SqliteDb> db;
        ListIndexBuilderHooks hooks;
        hooks.goOn = [] { return !stopRequested.load(); };
        hooks.show = [form](const QString& text) { showProgress(form, text); };
        hooks.pause = [](std::chrono::milliseconds wait) {
            std::unique_lock lock(stopMutex);
            stopSignal.wait_for(lock, wait, [] { return stopRequested.load(); });
        };
        hooks.connect = [&] {
            if (!db)
                db = SqliteDb::open(path, key, SqliteDb::Mode::ReadWrite);
            return db.get();
        };
        RunListIndexBuilder(hooks);
    });
}

void StopListIndexBuilder()
{
    {
        std::lock_guard lock(stopMutex);
        stopRequested = true;
    }
    stopSignal.notify_all();
    if (builder.joinable())
        builder.join();
}
