#pragma once
// The print preview of a prepared report, shown modally through the dialogs seam. Its tool bar prints (with the
// printer dialog) and exports to PDF, HTML (code page 1251) and ODT; a failed export is shown.

class Dialogs;
class QWidget;
class ReportDocument;

void ShowReportPreview(Dialogs& dialogs, QWidget* parent, ReportDocument& document);
