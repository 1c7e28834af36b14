/*
 * Builds a report on a worker thread behind a progress window and shows a finished report in a
 * print preview with export actions. BuildReportWithProgress() hands the caller a document that
 * lives in the calling thread, or null after a cancel; ShowReportPreview() borrows such a document
 * until its dialog closes. PreparePrintPreview() gives the dialog its size and zoom and stores the
 * size on closing, so the next preview opens alike. Failures to keep the size are only logged,
 * export failures are shown over the preview, and build failures go to the caller.
 */
#include "platform_ui/report_preview.h"

#include "platform_ui/background_work.h"

#include "platform/errors.h"
#include "platform/log.h"
#include "platform/report/report_export.h"
#include "platform/text_files.h"
#include "platform_ui/dialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QThread>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>

#include <exception>
#include <functional>

namespace {

const QString kWidth = QStringLiteral("preview_width");
const QString kHeight = QStringLiteral("preview_height");

// A missing or non-numeric entry becomes 0 through toInt(), and the empty size from the handler is
// -1 by -1. PreparePrintPreview() takes both as "nothing remembered", so no separate flag is
// needed.
QSize rememberedPreviewSize()
{
    try {
        const SettingsFile file = SettingsFile::load(previewSizeFile());
        return QSize(file.value(kWidth).toInt(), file.value(kHeight).toInt());
    } catch (const std::exception&) {
        return {};  // an unreadable file: the default size
    }
}

void rememberPreviewSize(const QSize& size)
{
    const QString path = previewSizeFile();
    try {
        // The settings directory may not exist yet on a first run, so it is made before the file
        // is written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        SettingsFile file = SettingsFile::load(path);
        file.setValue(kWidth, QString::number(size.width()));
        file.setValue(kHeight, QString::number(size.height()));
        file.saveAs(path);
    } catch (const std::exception& e) {
        // The size is a convenience: the next preview opens at the default size.
        logCaught("Remembering the preview size", e);
    }
}

// Adds one export action, on the tool bar or, without one, on the dialog itself. The action
// belongs to the preview, so the references its handler captures are not used after the dialog is
// gone. The writer reports failure by throwing; the error is shown and the preview stays open for
// another try.
void addExport(Dialogs& dialogs, QPrintPreviewDialog& preview, QToolBar* bar, const char* name,
               const QString& caption, const QString& filter, const QString& suffix,
               std::function<void(const QString&)> write)
{
    auto* action = new QAction(caption, &preview);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(caption);
    if (bar)
        bar->addAction(action);
    else
        preview.addAction(action);
    QObject::connect(action, &QAction::triggered, &preview, [&dialogs, &preview, caption, filter, suffix, write] {
        QString path = dialogs.saveFileName(&preview, caption, QDir::homePath(), filter);
        if (path.isEmpty())
            return;
        // The suffix is added only when the name has none: "report" becomes "report.pdf", while
        // "report.txt" is kept as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += suffix;
        try {
            write(path);
        } catch (const std::exception& e) {
            dialogs.showError(&preview, e);
        }
    });
}

}  // namespace

QString previewSizeFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(QStringLiteral("preview.ini"));
}

void PreparePrintPreview(QPrintPreviewDialog& preview)
{
    QWidget* parent = preview.parentWidget() ? preview.parentWidget()->window() : nullptr;
    // The screen of a visible parent window is preferred, so the preview is sized for the monitor
    // in use. With no screen at all, 1024 by 768 is assumed.
    QScreen* screen = parent && parent->isVisible() ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    QSize size = rememberedPreviewSize();
    // Anything under 200 in either direction counts as no usable size. The default is two thirds
    // of the screen, 1280 by 720 on an available 1920 by 1080; the bound below also shrinks a size
    // remembered from a larger monitor.
    if (size.width() < 200 || size.height() < 200)
        size = available * 2 / 3;
    preview.resize(size.boundedTo(available));
    // finished comes on accept and reject alike, so the size is kept however the dialog is closed.
    QObject::connect(&preview, &QDialog::finished, &preview, [&preview] { rememberPreviewSize(preview.size()); });

    // Fit the page width: through the dialog's own choice (its first group of two checkable actions), so that its
    // tool bar shows it; the preview itself otherwise.
    for (QActionGroup* group : preview.findChildren<QActionGroup*>()) {
        const QList<QAction*> actions = group->actions();
        if (actions.size() == 2 && actions.at(0)->isCheckable() && group->isExclusive()) {
            actions.at(0)->trigger();
            break;
        }
    }
    if (auto* widget = preview.findChild<QPrintPreviewWidget*>(); widget && widget->zoomMode() != QPrintPreviewWidget::FitToWidth)
        widget->fitToWidth();
}

void ShowReportPreview(Dialogs& dialogs, QWidget* parent, ReportDocument& document)
{
    // Declared before the preview, which holds a pointer to it: locals are destroyed in reverse
    // order, so the printer outlives the dialog.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(document.pageLayout());
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    // The dialog asks for pages through this signal whenever it has to draw them anew, for example
    // after a change of orientation, so the handler may run many times on the same document.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&document](QPrinter* target) { PrintReport(document, *target); });
    PreparePrintPreview(preview);
    QToolBar* bar = preview.findChild<QToolBar*>();
    if (bar)
        bar->addSeparator();
    ReportDocument* doc = &document;
    addExport(dialogs, preview, bar, "actExportPdf", QStringLiteral("Экспорт в PDF"),
              QStringLiteral("PDF (*.pdf *.PDF)"), QStringLiteral(".pdf"),
              [doc](const QString& path) { WriteReportPdf(*doc, path); });
    addExport(dialogs, preview, bar, "actExportHtml", QStringLiteral("Экспорт в HTML"),
              QStringLiteral("HTML (*.html *.htm *.HTML *.HTM)"), QStringLiteral(".html"),
              [doc](const QString& path) { WriteReportHtml(*doc, path); });
    addExport(dialogs, preview, bar, "actExportOdt", QStringLiteral("Экспорт в ODT"),
              QStringLiteral("ODT (*.odt *.ODT)"), QStringLiteral(".odt"),
              [doc](const QString& path) { WriteReportOdt(*doc, path); });
    dialogs.execModal(preview);
}

std::unique_ptr<ReportDocument> BuildReportWithProgress(QWidget* parent, const ReportTemplate& report,
                                                        const QList<ReportDataset>& data, const ReportLimits& limits)
{
    // The worker touches no widget: it fills the shared state the timer shows and hands the document, moved to
    // this thread, back when it ends.
    struct Job {
        ReportProgress progress;
        std::unique_ptr<ReportDocument> document;
        std::exception_ptr failure;
    };
    // Shared by the worker, the timer and the cancel handler, each of which holds its own
    // reference.
    auto job = std::make_shared<Job>();
    // Taken here because inside the worker currentThread() would name the worker's own thread.
    QThread* const home = QThread::currentThread();
    QProgressDialog progress(QStringLiteral("Построение отчёта..."), QStringLiteral("Отмена"), 0, 1000, parent);
    progress.setObjectName(QStringLiteral("reportProgress"));
    progress.setWindowTitle(QStringLiteral("Печать"));
    progress.setWindowModality(Qt::WindowModal);
    // Without these two settings the dialog would reset and hide itself once the value reached
    // 1000, while the build may still be finishing. It is hidden explicitly below instead.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(300);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [job] { job->progress.stop = true; });
    // The worker gets its own copies of the template, data and limits. The code after this call
    // reads the job without a lock, so it depends on the work having ended by then.
    RunInBackground(
        [job, report, data, limits, home] {
            try {
                job->document = BuildReport(report, data, limits, &job->progress);
                // Qt allows an object to be moved only from the thread it lives in, so the worker
                // must push the document over; the caller could not fetch it.
                job->document->moveToThread(home);
            } catch (...) {
                // An exception must not leave the thread's function. It is kept here and thrown
                // again in the calling thread.
                job->failure = std::current_exception();
            }
        },
        [&progress, job] {
            if (progress.wasCanceled())
                job->progress.stop = true;
            progress.setValue(job->progress.permille.load());
        },
        &job->progress.stop);
    progress.hide();
    if (job->failure) {
        // A cancelled build becomes a null result. Any other exception passes through to the
        // caller with its own type.
        try {
            std::rethrow_exception(job->failure);
        } catch (const ReportCancelled&) {
            return nullptr;
        }
    }
    if (job->progress.stop.load() || progress.wasCanceled())
        return nullptr;  // "Отмена" pressed as the build ended
    // The explicit move is needed because the pointer is a member of the shared job, not a local
    // variable.
    return std::move(job->document);
}
