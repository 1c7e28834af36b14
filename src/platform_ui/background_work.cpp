#include "platform_ui/background_work.h"

#include <QEventLoop>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

void RunInBackground(QProgressBar* bar, const std::atomic<int>& permille, std::function<void()> work)
{
    QThread* thread = QThread::create(std::move(work));
    if (bar) {
        bar->setRange(0, 1000);
        bar->setValue(0);
    }
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [bar, &permille] {
        if (bar)
            bar->setValue(permille.load());
    });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    tick.start();
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
}
