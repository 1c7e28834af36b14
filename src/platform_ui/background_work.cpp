/*
 * Runs a job on its own thread while a local event loop keeps the calling thread answering; the
 * overload with a bar adds a tick that copies permille into it.
 */
#include "platform_ui/background_work.h"

#include <QEventLoop>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

void RunInBackground(std::function<void()> work, const std::function<void()>& everyTick, std::atomic<bool>* stop)
{
    QThread* thread = QThread::create(std::move(work));
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&everyTick] {
        if (everyTick)
            everyTick();
    });
    // Connected before the start: finished comes from the other thread and is queued, so even a
    // job that ends before exec() still ends the loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    tick.start();
    thread->start();
    loop.exec();
    // Ended before the work: the program is ending, and the work is told to stop rather than waited for whole.
    if (stop && !thread->isFinished())
        stop->store(true);
    // Blocks until the work returns, since a running QThread must not be deleted.
    thread->wait();
    delete thread;
}

void RunInBackground(QProgressBar* bar, const std::atomic<int>& permille, std::function<void()> work,
                     std::atomic<bool>* stop)
{
    if (bar) {
        bar->setRange(0, 1000);
        bar->setValue(0);
    }
    RunInBackground(std::move(work), [bar, &permille] {
        if (bar)
            bar->setValue(permille.load());
    }, stop);
}
