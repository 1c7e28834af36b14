#include "core/list_index_builder.h"

#include "core/program.h"
#include "data/list_indexes.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>

#include <atomic>
#include <thread>

namespace {

std::thread builder;
std::atomic<bool> stopRequested{false};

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
    if (!program.mainDbOpen() || ListIndexesComplete(program.mainDb()))
        return;
    const QString path = program.mainDb().path();
    const QString key = program.Install.dbPassword;
    const QPointer<QMainWindow> form = program.Form1;
    stopRequested = false;
    builder = std::thread([path, key, form] {
        try {
            auto db = SqliteDb::open(path, key, SqliteDb::Mode::ReadWrite);
            const bool done = BuildListIndexes(*db, [&](const ListIndexProgress& p) {
                if (stopRequested)
                    return false;
                const qint64 percent = p.rowsTotal > 0 ? p.rowsDone * 100 / p.rowsTotal : 100;
                showProgress(form, p.indexesMissing > 0
                                       ? QStringLiteral("Построение индексов списков: осталось %1").arg(p.indexesMissing)
                                       : QStringLiteral("Построение таблиц поиска: %1%").arg(percent));
                return true;
            });
            if (done)
                showProgress(form, QStringLiteral("Индексы списков построены"));
        } catch (const std::exception&) {
            // Left for the next start: the lists scan meanwhile.
        }
    });
}

void StopListIndexBuilder()
{
    stopRequested = true;
    if (builder.joinable())
        builder.join();
}
