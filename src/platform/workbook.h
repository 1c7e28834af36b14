#pragma once
// The first sheet of an Excel workbook as texts: the header row and the rows under it. The kind of workbook is
// told by its first bytes (a ZIP file is .xlsx, an OLE2 compound file is .xls), never by its extension.
//
//   WorkbookSheet sheet = ReadWorkbook(path);   // raises WorkbookError
//   sheet.headers;  sheet.rows[i][column]
//
// Only cells that hold a value are kept: rows and columns without any are left out, so memory follows the
// values, never the sheet's extent. Limits on cells, strings, part sizes and XML nesting refuse a larger book with a
// message.
// A reader on another thread reports its progress and stops when asked (WorkbookProgress).
//
// One rule turns a cell into text for both kinds: integral numbers without ".0" or an exponent, other numbers
// with a decimal comma; dates "dd.MM.yyyy", followed by " H:mm:ss" when the time is not midnight; flags "1"/"0"
// (as .xls files give them); error values as Excel writes them ("#DIV/0!"). An empty header becomes "F<column>", a header
// met again gets "_2", "_3"... appended.

#include "platform/errors.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

struct WorkbookSheet {
    QString name;
    QStringList headers;
    QList<QStringList> rows;  // each as long as headers
};

struct WorkbookLimits {
    qint64 maxCells = 2'000'000;          // cells with a value, the header row included
    qint64 maxTableCells = 4'000'000;     // rows with a value times columns with a value
    qint64 maxStrings = 2'000'000;        // shared strings of an .xlsx
    qint64 maxTextChars = 200'000'000;    // characters of all shared strings
    qint64 maxPartBytes = 1LL << 30;      // inflated size of one part of an .xlsx
    int maxDepth = 64;                    // elements nested in one XML part (a sheet needs 7)
};

// Shared with a reader on another thread: how far it is (0..1000) and whether to stop.
struct WorkbookProgress {
    std::atomic<int> permille{0};
    std::atomic<bool> cancel{false};
};

// Raised when reading stopped on WorkbookProgress::cancel.
class WorkbookCancelled : public WorkbookError {
public:
    WorkbookCancelled() : WorkbookError(QStringLiteral("Чтение книги прервано.")) {}
};

WorkbookSheet ReadWorkbook(const QString& path, const WorkbookLimits& limits = {}, WorkbookProgress* progress = nullptr);

// The cell text of a number; asDate with the 1900 or 1904 day count of the workbook.
QString WorkbookNumberText(double value);
QString WorkbookDateText(double serial, bool from1904);
