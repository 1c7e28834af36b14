#include "core/list_index_builder.h"

#include "core/program.h"
#include "data/list_indexes.h"
#include "platform/log.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

}  // namespace

void StartListIndexBuilder(Program& program)
{
    StopListIndexBuilder();
    if (!program.mainDbOpen())
        return;
    const bool building = !ListIndexesComplete(program.mainDb());
    const QString path = program.mainDb().path();
    const QString key = program.Install.dbPassword;
    const QPointer<QMainWindow> form = program.windows().main();
    stopRequested = false;
    builder = std::thread([path, key, form, building] {
        auto goOn = [] { return !stopRequested.load(); };
        try {
            auto db = SqliteDb::open(path, key, SqliteDb::Mode::ReadWrite);
            if (building) {
                const bool done = BuildListIndexes(*db, [&](const ListIndexProgress& p) {
                    if (!goOn())
                        return false;
                    const qint64 percent = p.rowsTotal > 0 ? p.rowsDone * 100 / p.rowsTotal : 100;
                    showProgress(form, p.indexesMissing > 0
                                           ? QStringLiteral("Построение индексов списков: осталось %1").arg(p.indexesMissing)
                                           : QStringLiteral("Построение таблиц поиска: %1%").arg(percent));
                    return true;
                });
                if (done)
                    showProgress(form, QStringLiteral("Индексы списков построены"));
            }
            // From now on the keys the writes queued go into the search tables every few seconds, here and on
            // every workstation (a search reads the queued keys meanwhile); a table another open found out of step
            // is built again.
            for (int round = 0; round < 100000000 && goOn(); ++round) {
                {
                    std::unique_lock lock(stopMutex);
                    stopSignal.wait_for(lock, std::chrono::seconds(3), [] { return stopRequested.load(); });
                }
                if (!goOn())
                    break;
                ApplySearchQueues(*db, 2000, goOn);
                if (!ListIndexesComplete(*db))
                    BuildListIndexes(*db, [&](const ListIndexProgress&) { return goOn(); });
            }
        } catch (const std::exception& e) {
            // Left for the next start: the lists scan meanwhile.
            logCaught("Building the list indexes", e);
        }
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
