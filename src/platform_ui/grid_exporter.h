#pragma once
// Export of a grid's rows: an .xlsx workbook, an HTML page in code page 1251, and a print preview.
// Works on any item model. Values are taken from Qt::DisplayRole by type: numbers stay numbers, QDate and
// QDateTime stay dates, everything else is text; a cell without a display value but with a check state is a
// boolean; a cell that answers WholeTextRole (a long text the grid shows shortened) is written with that text. Child rows of a row (tree models: the detail rows of a master row) follow their row, one outline
// level further down. Errors throw ExportError.

#include <QList>
#include <QModelIndex>
#include <QPageSize>
#include <QString>

#include <functional>
#include <memory>

class Dialogs;
class QAbstractItemModel;
class QPagedPaintDevice;
class QTextLength;
class QTextDocument;
class QWidget;

class GridExporter {
public:
    static constexpr int WholeTextRole = Qt::UserRole + 200;  // GridModel::WholeTextRole

    // columns: the model columns to write, in this order; empty means all of them.
    explicit GridExporter(const QAbstractItemModel& model, QList<int> columns = {});

    // Writes an Office Open XML workbook (one sheet): a bold header row from headerData, then every row;
    // dates in the formats "dd.mm.yyyy" and "dd.mm.yyyy hh:mm:ss". The file is replaced only when whole.
    void writeXlsx(const QString& path) const;

    // The HTML page (code page 1251, declared in its meta charset): a table with the headers and every row.
    QByteArray html(const QString& title = QString()) const;
    void writeHtml(const QString& path, const QString& title = QString()) const;

    // The rows as a document for printing: the table fitted to the page width, an optional caption above.
    std::unique_ptr<QTextDocument> printDocument(const QString& caption = QString()) const;
    // Prints the pages printDocument() prints, laid out a few pages at a time: the rows are read as the pages need
    // them, so a grid that is a window onto the database is read in blocks by key and never held whole.
    void printPages(QPagedPaintDevice& printer, const QString& caption = QString()) const;
    // Shows the print preview of printPages() modally through the dialogs seam.
    void print(Dialogs& dialogs, QWidget* parent, const QString& caption = QString(),
               QPageSize::PageSizeId pageSize = QPageSize::Letter) const;

private:
    // Every row in export order: a row, then its child rows one level further down.
    template <class F>
    void forEachRow(const QModelIndex& parent, int level, F&& visit) const;
    QString tableHtml(const QString& heading) const;
    QString tableHead(const QString& heading) const;
    QString cellHtml(const QModelIndex& parent, int row, int col, int level, QString* text = nullptr) const;
    QString rowHtml(const QModelIndex& parent, int row, int level) const;
    // The column widths the whole table gets when printed, for laying it out a few pages at a time.
    // layOut makes a document laid out on the printer's pages.
    QList<QTextLength> printColumnWidths(
        const std::function<std::unique_ptr<QTextDocument>(const QString&)>& layOut, QPagedPaintDevice& printer) const;
    // Appends the table to out; drain(out) after each row may write out away and clear it.
    template <class Drain>
    void tableHtml(const QString& heading, QString& out, Drain&& drain) const;

    const QAbstractItemModel& model_;
    QList<int> columns_;
};
