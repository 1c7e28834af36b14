#pragma once
// The first sheet of an Excel workbook as texts: the header row and the rows under it. The kind of workbook is
// told by its first bytes (a ZIP file is .xlsx, an OLE2 compound file is .xls), never by its extension.
//
//   WorkbookSheet sheet = ReadWorkbook(path);   // raises WorkbookError
//   sheet.headers;  sheet.rows[i][column]
//
// One rule turns a cell into text for both kinds: integral numbers without ".0" or an exponent, other numbers
// with a decimal comma; dates "dd.MM.yyyy", followed by " H:mm:ss" when the time is not midnight; flags "1"/"0"
// (as .xls files give them); error values as Excel writes them ("#DIV/0!"). An empty header becomes "F<column>", a header
// met again gets "_2", "_3"... appended.

#include "platform/errors.h"

#include <QList>
#include <QString>
#include <QStringList>

struct WorkbookSheet {
    QString name;
    QStringList headers;
    QList<QStringList> rows;  // each as long as headers
};

struct WorkbookLimits {
    qint64 maxCells = 20'000'000;        // cells with a value, the header row included
    qint64 maxPartBytes = 1LL << 30;     // inflated size of one part of an .xlsx
};

WorkbookSheet ReadWorkbook(const QString& path, const WorkbookLimits& limits = {});

// The cell text of a number; asDate with the 1900 or 1904 day count of the workbook.
QString WorkbookNumberText(double value);
QString WorkbookDateText(double serial, bool from1904);
