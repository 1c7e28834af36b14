#pragma once
// A prepared report printed or exported. Each export is written whole: to a temporary file first, renamed over
// the target when complete. Errors throw FileError.

#include "platform/report/report_template.h"

class QPagedPaintDevice;

// Lays the document out for the device's page and paints every page on it.
void PrintReport(ReportDocument& document, QPagedPaintDevice& device);

void WriteReportPdf(ReportDocument& document, const QString& path);
// HTML in code page 1251 with a matching meta charset; characters the code page lacks as character references;
// pictures embedded in the page.
QByteArray ReportHtml(const ReportDocument& document);
void WriteReportHtml(const ReportDocument& document, const QString& path);
// An OpenDocument text.
void WriteReportOdt(const ReportDocument& document, const QString& path);
