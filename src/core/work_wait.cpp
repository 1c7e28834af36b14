/*
 * Decides, each time a blocked write asks, whether it goes on waiting. waitOn answers from the
 * other workstation's note, which the watch rereads at intervals, and on the user-interface thread
 * also shows the dialog and lets its events run, so that the cancel button can set the flag the
 * answer depends on. ended clears this state between waits but keeps the dialog for reuse.
 */
#include "core/work_wait.h"

#include "data/work_notice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <optional>

namespace {

class WorkWait : public LongWait {
public:
    WorkWait(QString dbPath, int longestWaitMs) : dbPath_(std::move(dbPath)), longestWaitMs_(longestWaitMs) {}
    ~WorkWait() override
    {
        // The button's handler captures this object, so the dialog must not outlive it; the
        // pointer is null if a parent window has already deleted it.
        if (QCoreApplication::instance())
            delete dialog_.data();
    }

    bool waitOn(qint64 waitedMs) override
    {
        if (inside_ || waitedMs > longestWaitMs_)
            return false;  // a write begun while this one waits fails as busy
        if (!watch_)
            watch_.emplace(dbPath_);
        // The note is read on the first call and then at most every 250 ms; calls in between use
        // the last result.
        if (!read_.isValid() || read_.elapsed() >= 250) {
            notice_ = watch_->alive();
            read_.start();
        }
        if (!notice_)
            return false;
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())
            || QThread::currentThread() != QCoreApplication::instance()->thread())
            return true;  // no window off the user-interface thread: it only waits
        // processEvents may run a handler that starts another write and so enters waitOn again;
        // the flag turns that call away.
        inside_ = true;
        show(waitedMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        inside_ = false;
        return !cancelled_;
    }

    void ended() override
    {
        // A cancel or a note left over would decide the next wait.
        watch_.reset();
        notice_.reset();
        read_.invalidate();
        cancelled_ = false;
        if (dialog_)
            dialog_->hide();
    }

private:
    void show(qint64 waitedMs)
    {
        if (!dialog_) {
            dialog_ = new QProgressDialog(QApplication::activeWindow());
            dialog_->setObjectName(QStringLiteral("WorkWaitDialog"));
            dialog_->setWindowTitle(QStringLiteral("Ожидание базы данных"));
            dialog_->setCancelButtonText(QStringLiteral("Отмена"));
            dialog_->setWindowModality(Qt::ApplicationModal);
            dialog_->setAutoReset(false);
            dialog_->setAutoClose(false);
            dialog_->setMinimumDuration(0);
            dialog_->setRange(0, 0);
            QObject::connect(dialog_.data(), &QProgressDialog::canceled, [this] { cancelled_ = true; });
        }
        dialog_->setLabelText(QStringLiteral("Рабочее место %1 %2.\nЗапись ждёт его окончания: %3 с")
                                  .arg(notice_->workstation, notice_->work)
                                  .arg(waitedMs / 1000));
        if (!dialog_->isVisible())
            dialog_->show();
    }

    QString dbPath_;
    int longestWaitMs_;
    std::optional<WorkNoticeWatch> watch_;
    std::optional<WorkNotice> notice_;
    QElapsedTimer read_;
    QPointer<QProgressDialog> dialog_;
    bool inside_ = false;
    bool cancelled_ = false;
};

}  // namespace

std::shared_ptr<LongWait> MakeWorkWait(const QString& dbPath, int longestWaitMs)
{
    return std::make_shared<WorkWait>(dbPath, longestWaitMs);
}
