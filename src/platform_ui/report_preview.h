#pragma once
// The print preview of a prepared report, shown modally through the dialogs seam. Its tool bar prints (with the
// printer dialog) and exports to PDF, HTML (code page 1251) and ODT; a failed export is shown.

#include "platform/report/report_engine.h"

#include <memory>

class Dialogs;
class QPrintPreviewDialog;
class QString;
class QWidget;
class ReportDocument;

// Every print preview of the program goes through this before it is shown: it opens at the size this user last
// left a preview at (else two thirds of the screen) with the page fitted to its width, and its size is remembered
// when it closes (in the user's own settings file, previewSizeFile()).
void PreparePrintPreview(QPrintPreviewDialog& preview);
QString previewSizeFile();

void ShowReportPreview(Dialogs& dialogs, QWidget* parent, ReportDocument& document);

// Builds the report on a worker thread within the limits, while a window ("reportProgress") shows how far it got
// and offers "Отмена". Null when the user cancelled; a refusal (ReportError) or another failure is thrown here.
std::unique_ptr<ReportDocument> BuildReportWithProgress(QWidget* parent, const ReportTemplate& report,
                                                        const QList<ReportDataset>& data,
                                                        const ReportLimits& limits = {});
