#include "platform_ui/grid_exporter.h"
#include "platform/text_files.h"

#include "platform/date_text.h"
#include "platform/errors.h"
#include "platform/value_types.h"
#include "platform_ui/dialogs.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextDocument>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <cmath>

namespace {

// Limits of a workbook sheet.
constexpr int kMaxOutlineLevel = 7;
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr qsizetype kMaxCellText = 32767;  // characters of one cell

bool isNumber(const QVariant& v)
{
    return IsIntegerType(v.typeId()) || IsRealType(v.typeId());
}

// The value a cell exports: its display value, or its check state as a boolean.
QVariant cellValue(const QAbstractItemModel& model, const QModelIndex& index)
{
    QVariant v = model.data(index, Qt::DisplayRole);
    if (v.isValid())
        return v;
    QVariant check = model.data(index, Qt::CheckStateRole);
    if (check.isValid())
        return QVariant(check.toInt() != Qt::Unchecked);
    return QVariant();
}

QString displayText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return DateText(v.toDate());
    case QMetaType::QDateTime:
        return DateTimeText(v.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("\u2713") : QString();
    default:
        return v.toString();
    }
}

// A text cut to what one cell holds.
QString cellText(const QString& text)
{
    if (text.size() <= kMaxCellText)
        return text;
    QString t = text.left(kMaxCellText);
    if (t.back().isHighSurrogate())
        t.chop(1);
    return t;
}

// Text for HTML: markup characters escaped, line breaks as <br>, characters that code page 1251 lacks as
// character references.
QString htmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\r': break;
        case '\n': out += QStringLiteral("<br>"); break;
        default: out += c;
        }
    }
    return cp1251CharRefs(out);
}

QString columnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Text for the workbook's XML: markup characters escaped, control characters in the workbook's own _xHHHH_ form.
QString xmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\t':
        case '\n':
        case '\r': out += c; break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                out += QStringLiteral("_x%1_").arg(QString::number(c.unicode(), 16).toUpper(), 4, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The workbook's serial day number of a date (the workbook calendar counts 1900 as a leap year); negative
// when the date lies before 1900.
double serialDay(const QDate& d)
{
    static const QDate epoch(1899, 12, 30);
    qint64 days = epoch.daysTo(d);
    if (d < QDate(1900, 3, 1))
        days -= 1;
    return d.year() < 1900 ? -1.0 : double(days);
}

void addEntry(QuaZip& zip, const QString& name, const QString& xml)
{
    const QByteArray data = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n")
                            + xml.toUtf8();
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || file.write(data) != data.size())
        throw ExportError(QStringLiteral("Не удалось записать часть книги ") + name);
    file.close();
    if (file.getZipError() != ZIP_OK)
        throw ExportError(QStringLiteral("Не удалось записать часть книги ") + name);
}

const char* const kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "</Types>";

const char* const kPackageRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

const char* const kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";

const char* const kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "</Relationships>";

// Cell styles: 0 plain, 1 bold header, 2 date, 3 date and time.
const char* const kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"dd.mm.yyyy hh:mm:ss\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

}  // namespace

GridExporter::GridExporter(const QAbstractItemModel& model, QList<int> columns)
    : model_(model), columns_(std::move(columns))
{
    if (columns_.isEmpty()) {
        for (int c = 0; c < model_.columnCount(); ++c)
            columns_ << c;
    }
}

template <class F>
void GridExporter::forEachRow(const QModelIndex& parent, int level, F&& visit) const
{
    const int rows = model_.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        visit(parent, r, level);
        const QModelIndex first = model_.index(r, 0, parent);
        if (model_.hasChildren(first))
            forEachRow(first, level + 1, visit);
    }
}

void GridExporter::writeXlsx(const QString& path) const
{
    if (columns_.size() > kMaxColumns)
        throw ExportError(QStringLiteral("В книгу не помещается столбцов: %1").arg(columns_.size()));

    QStringList strings;
    QHash<QString, int> stringIndex;
    auto sharedString = [&](const QString& text) {
        auto it = stringIndex.constFind(text);
        if (it != stringIndex.constEnd())
            return it.value();
        strings << text;
        return stringIndex[text] = int(strings.size() - 1);
    };
    QList<int> widths(columns_.size(), 8);
    auto widen = [&widths](int col, qsizetype chars) {
        widths[col] = std::max(widths[col], int(std::min<qsizetype>(chars + 2, 60)));
    };
    auto cell = [](QString& row, const QString& ref, const char* attrs, const QString& value) {
        row += QStringLiteral("<c r=\"") + ref + QLatin1Char('"') + QLatin1String(attrs) + QStringLiteral("><v>")
               + value + QStringLiteral("</v></c>");
    };

    QString rows;
    int sheetRow = 1;
    rows += QStringLiteral("<row r=\"1\">");
    for (int col = 0; col < columns_.size(); ++col) {
        const QString title = cellText(model_.headerData(columns_.at(col), Qt::Horizontal, Qt::DisplayRole).toString());
        cell(rows, columnName(col) + QLatin1Char('1'), " s=\"1\" t=\"s\"", QString::number(sharedString(title)));
        widen(col, title.size());
    }
    rows += QStringLiteral("</row>");

    int deepest = 0;
    forEachRow(QModelIndex(), 0, [&](const QModelIndex& parent, int row, int level) {
        if (++sheetRow > kMaxRows)
            throw ExportError(QStringLiteral("В книгу не помещается строк: больше %1").arg(kMaxRows - 1));
        const int outline = std::min(level, kMaxOutlineLevel);
        deepest = std::max(deepest, outline);
        const QString r = QString::number(sheetRow);
        rows += QStringLiteral("<row r=\"") + r + QLatin1Char('"');
        if (outline > 0)
            rows += QStringLiteral(" outlineLevel=\"%1\"").arg(outline);
        rows += QLatin1Char('>');
        for (int col = 0; col < columns_.size(); ++col) {
            const QVariant v = cellValue(model_, model_.index(row, columns_.at(col), parent));
            if (!v.isValid() || v.isNull())
                continue;
            const QString ref = columnName(col) + r;
            switch (v.typeId()) {
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                const double day = serialDay(d);
                if (d.isValid() && day >= 0) {
                    cell(rows, ref, " s=\"2\"", number(day));
                    widen(col, 10);
                }
                break;
            }
            case QMetaType::QDateTime: {
                const QDateTime dt = v.toDateTime();
                const double day = dt.isValid() ? serialDay(dt.date()) : -1.0;
                if (day >= 0) {
                    cell(rows, ref, " s=\"3\"", number(day + dt.time().msecsSinceStartOfDay() / 86400000.0));
                    widen(col, 19);
                }
                break;
            }
            case QMetaType::Bool:
                cell(rows, ref, " t=\"b\"", v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                break;
            default:
                if (isNumber(v)) {
                    const double value = v.toDouble();
                    if (std::isfinite(value)) {
                        const bool whole = !IsRealType(v.typeId());
                        const QString text = whole ? v.toString() : number(value);
                        cell(rows, ref, "", text);
                        widen(col, text.size());
                    }
                } else {
                    const QString text = cellText(v.toString());
                    cell(rows, ref, " t=\"s\"", QString::number(sharedString(text)));
                    widen(col, text.size());
                }
                break;
            }
        }
        rows += QStringLiteral("</row>");
    });

    QString sheet = QStringLiteral(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
    // The outline buttons sit at the master row above its detail rows.
    sheet += QStringLiteral("<sheetPr><outlinePr summaryBelow=\"0\"/></sheetPr>");
    sheet += QStringLiteral("<sheetFormatPr defaultRowHeight=\"15\"");
    if (deepest > 0)
        sheet += QStringLiteral(" outlineLevelRow=\"%1\"").arg(deepest);
    sheet += QStringLiteral("/>");
    if (!columns_.isEmpty()) {
        sheet += QStringLiteral("<cols>");
        for (int col = 0; col < columns_.size(); ++col)
            sheet += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>")
                         .arg(col + 1)
                         .arg(widths.at(col));
        sheet += QStringLiteral("</cols>");
    }
    sheet += QStringLiteral("<sheetData>") + rows + QStringLiteral("</sheetData></worksheet>");

    QString shared = QStringLiteral("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                    "uniqueCount=\"%1\">")
                         .arg(strings.size());
    for (const QString& text : strings)
        shared += QStringLiteral("<si><t xml:space=\"preserve\">") + xmlText(text) + QStringLiteral("</t></si>");
    shared += QStringLiteral("</sst>");

    // The workbook replaces the file only once it is whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString()));
    {
        QuaZip zip(&file);
        zip.setAutoClose(false);
        if (!zip.open(QuaZip::mdCreate))
            throw ExportError(QStringLiteral("Не удалось создать книгу ") + path);
        addEntry(zip, QStringLiteral("[Content_Types].xml"), QString::fromUtf8(kContentTypes));
        addEntry(zip, QStringLiteral("_rels/.rels"), QString::fromUtf8(kPackageRels));
        addEntry(zip, QStringLiteral("xl/workbook.xml"), QString::fromUtf8(kWorkbook));
        addEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), QString::fromUtf8(kWorkbookRels));
        addEntry(zip, QStringLiteral("xl/styles.xml"), QString::fromUtf8(kStyles));
        addEntry(zip, QStringLiteral("xl/sharedStrings.xml"), shared);
        addEntry(zip, QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
        zip.close();
        if (zip.getZipError() != ZIP_OK)
            throw ExportError(QStringLiteral("Не удалось записать книгу ") + path);
    }
    if (!file.commit())
        throw ExportError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

QString GridExporter::tableHtml(const QString& heading) const
{
    QString out;
    if (!heading.isEmpty())
        out += QStringLiteral("<h3>") + htmlText(heading) + QStringLiteral("</h3>\n");
    out += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n<thead>\n<tr>");
    for (int column : columns_)
        out += QStringLiteral("<th>")
               + htmlText(model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString())
               + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    forEachRow(QModelIndex(), 0, [&](const QModelIndex& parent, int row, int level) {
        out += QStringLiteral("<tr>");
        for (int col = 0; col < columns_.size(); ++col) {
            const QVariant v = cellValue(model_, model_.index(row, columns_.at(col), parent));
            if (col == 0 && level > 0)
                out += QStringLiteral("<td style=\"padding-left:%1px\">").arg(3 + 16 * level);
            else
                out += QStringLiteral("<td>");
            out += htmlText(displayText(v)) + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    });
    out += QStringLiteral("</tbody>\n</table>\n");
    return out;
}

QByteArray GridExporter::html(const QString& title) const
{
    QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"windows-1251\">\n<title>")
                   + htmlText(title) + QStringLiteral("</title>\n</head>\n<body>\n") + tableHtml(QString())
                   + QStringLiteral("</body>\n</html>\n");
    // htmlText() left only characters that code page 1251 has.
    QStringEncoder encode("windows-1251");
    return encode(page);
}

void GridExporter::writeHtml(const QString& path, const QString& title) const
{
    const QByteArray bytes = html(title);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ExportError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

std::unique_ptr<QTextDocument> GridExporter::printDocument(const QString& caption) const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setHtml(QStringLiteral("<html><body>") + tableHtml(caption) + QStringLiteral("</body></html>"));
    return doc;
}

void GridExporter::print(Dialogs& dialogs, QWidget* parent, const QString& caption,
                         QPageSize::PageSizeId pageSize) const
{
    std::unique_ptr<QTextDocument> doc = printDocument(caption);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(pageSize));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("GridPrintPreview"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&doc](QPrinter* target) { doc->print(target); });
    dialogs.execModal(preview);
}
