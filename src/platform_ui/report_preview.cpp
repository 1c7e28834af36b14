#include "platform_ui/report_preview.h"

#include "platform/errors.h"
#include "platform/report/report_export.h"
#include "platform_ui/dialogs.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

#include <functional>

namespace {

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
        if (QFileInfo(path).suffix().isEmpty())
            path += suffix;
        try {
            write(path);
        } catch (const std::exception& e) {
            dialogs.message(&preview, describeError(e));
        }
    });
}

}  // namespace

void ShowReportPreview(Dialogs& dialogs, QWidget* parent, ReportDocument& document)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(document.pageLayout());
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&document](QPrinter* target) { PrintReport(document, *target); });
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
