/*
 * Exports the rows of a tree-shaped item model as a workbook, as an HTML page or as printed pages.
 * The three share one walk, forEachRow(), and one way to read a cell, cellValue(); HTML and print
 * also share the table markup, while the workbook keeps numbers and dates as typed values. Long
 * output moves in pieces: sheet rows through a temporary file, the written page through a drain
 * callback, printed rows through blocks laid out in turn. Printing walks the model twice, so the
 * model must stay unchanged until it ends. Failed file exports throw ExportError and leave the
 * target as it was.
 */
#include "platform_ui/grid_exporter.h"
#include "platform/text_files.h"

#include "platform/date_text.h"
#include "platform/errors.h"
#include "platform/value_types.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/report_preview.h"

#include <QAbstractItemModel>
#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPageRanges>
#include <QPainter>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTemporaryFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <cmath>

namespace {

// Limits of a workbook sheet.
constexpr int kMaxOutlineLevel = 7;
// Counts the header row too, so a sheet takes at most 1048575 model rows.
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
    // Asked first, so a model that answers this role overrides both its display text and its check
    // state.
    if (QVariant whole = model.data(index, GridExporter::WholeTextRole); whole.isValid())
        return whole;
    QVariant v = model.data(index, Qt::DisplayRole);
    // A valid but null display value is returned here and stops the fall to the check state;
    // callers treat it as empty.
    if (v.isValid())
        return v;
    QVariant check = model.data(index, Qt::CheckStateRole);
    // A partially checked cell counts as true, since only Unchecked gives false.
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
        // Group separators are left out, so 1234567.5 has no gaps between its digits; the decimal
        // sign still follows the default locale.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        // In HTML and print, false looks the same as a cell without a value; the workbook writes
        // it as 0.
        return v.toBool() ? QStringLiteral("\u2713") : QString();
    default:
        return v.toString();
    }
}

// A text cut to what one cell holds.
QString cellText(const QString& text)
{
    // The size counts UTF-16 units, not visible characters.
    if (text.size() <= kMaxCellText)
        return text;
    QString t = text.left(kMaxCellText);
    // The cut may fall inside a surrogate pair. The lone first half is dropped, which leaves 32766
    // units, because half a pair can't be encoded.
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
        // Dropping the carriage return makes "\r\n" give one <br> rather than two.
        case '\r': break;
        case '\n': out += QStringLiteral("<br>"); break;
        default: out += c;
        }
    }
    // This must come after the escaping: done before it, the ampersands of the character
    // references would themselves turn into &amp;.
    return cp1251CharRefs(out);
}

// Turns a zero-based column index into its letters. This is base 26 without a zero digit, which is
// why 1 is taken off before each division.
QString columnName(int column)
{
    QString name;
    // For column 26, c is 27: 26 % 26 gives A, then c becomes 1 and gives another A, so the name
    // is AA. Column 25 is Z, and column 701 is ZZ.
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
        // These three are the control characters XML 1.0 allows, so they go out as they are.
        case '\t':
        case '\n':
        case '\r': out += c; break;
        default:
            // XML 1.0 forbids these characters even as character references, so one of them would
            // make the part unreadable. U+001F becomes _x001F_; only the digits are put in upper
            // case, the x stays small.
            if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                out += QStringLiteral("_x%1_").arg(QString::number(c.unicode(), 16).toUpper(), 4, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// QString::number() ignores the locale and writes a point as the decimal sign, as the workbook's
// XML needs; displayText() follows the locale instead. The shortest form that reads back to the
// same double is used, with an exponent where that form calls for one.
QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The workbook's serial day number of a date (the workbook calendar counts 1900 as a leap year); negative
// when the date lies before 1900.
double serialDay(const QDate& d)
{
    // Counted from this day, 1 March 1900 is 61, the number the workbook calendar gives it.
    // Earlier days of 1900 lose one: 1 January goes from 2 to 1 and 28 February from 60 to 59, so
    // 60 stays with the 29 February that never was.
    static const QDate epoch(1899, 12, 30);
    qint64 days = epoch.daysTo(d);
    if (d < QDate(1900, 3, 1))
        days -= 1;
    // An invalid date has year 0 and so gives -1 as well; callers need only test the sign.
    return d.year() < 1900 ? -1.0 : double(days);
}

// addEntry() puts this before each part, so the parts' own text must not repeat it.
const QByteArray kXmlDeclaration = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");

// Text written to a device in large pieces; write errors are remembered and told by flush().
class ChunkWriter {
public:
    explicit ChunkWriter(QIODevice& out) : out_(out) { buffer_.reserve(kChunk + 4096); }

    ChunkWriter& operator<<(const QByteArray& bytes) { buffer_ += bytes; return spill(); }
    ChunkWriter& operator<<(const char* text) { buffer_ += text; return spill(); }
    ChunkWriter& operator<<(char c) { buffer_ += c; return spill(); }
    // UTF-8 matches the encoding named in kXmlDeclaration.
    ChunkWriter& operator<<(const QString& text) { buffer_ += text.toUtf8(); return spill(); }

    // Must be called once after the last piece, because nothing writes the rest of the buffer on
    // destruction. After a failed or short write ok_ stays false and later pieces are thrown away,
    // so memory stays bounded and the final call still reports the failure.
    bool flush()
    {
        if (!buffer_.isEmpty() && ok_)
            ok_ = out_.write(buffer_) == buffer_.size();
        buffer_.clear();
        return ok_;
    }

private:
    static constexpr qsizetype kChunk = 1 << 16;

    // The result of flush() isn't looked at here: the operators can't report it, and ok_ keeps it
    // for the caller's last flush().
    ChunkWriter& spill()
    {
        if (buffer_.size() >= kChunk)
            flush();
        return *this;
    }

    QIODevice& out_;
    QByteArray buffer_;
    bool ok_ = true;
};

// One part of the workbook: write(ChunkWriter&) gives its XML after the declaration.
template <class F>
void addEntry(QuaZip& zip, const QString& name, F&& write)
{
    // One entry is open at a time, and it ends with this call, also when the writer throws.
    QuaZipFile file(&zip);
    // The fastest deflate: a large sheet spent most of its time compressing at the default level.
    bool ok = file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, 1);
    if (ok) {
        ChunkWriter out(file);
        out << kXmlDeclaration;
        write(out);
        ok = out.flush();
    }
    // Closing finishes the compressed data and the entry's record, so an error may show only then;
    // the check has to follow close().
    if (ok) {
        file.close();
        ok = file.getZipError() == ZIP_OK;
    }
    if (!ok)
        throw ExportError(QStringLiteral("Не удалось записать часть книги ") + name);
}

// For parts whose text is fixed. The pointer is used only during the call.
void addEntry(QuaZip& zip, const QString& name, const char* xml)
{
    addEntry(zip, name, [xml](ChunkWriter& out) { out << xml; });
}

// The part names here must match those writeXlsx() passes to addEntry(), with a leading slash
// added. A reader takes a part's kind from this list, so a new part that isn't plain XML needs its
// own line.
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

// Leads a reader from the package to the main part, xl/workbook.xml.
const char* const kPackageRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// The sheet's r:id is looked up in kWorkbookRels, so the two must change together.
const char* const kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";

// Targets are relative to the xl folder, where the workbook part lies.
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

// The model is held by reference and must outlive the exporter. Columns are exported in the order
// given, and an empty list stands for all columns of the model's root.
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
    // Parents come before their children, depth first, so a child row follows its parent in the
    // output with a level one higher. The visitor can't end the walk by a return value; only an
    // exception stops it.
    const int rows = model_.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        visit(parent, r, level);
        // Children are looked for under column 0 alone. The visitor is handed on as the same
        // object, so what it has counted carries through the recursion.
        const QModelIndex first = model_.index(r, 0, parent);
        if (model_.hasChildren(first))
            forEachRow(first, level + 1, visit);
    }
}

// The order of the steps matters: header titles fill the shared strings and the first widths, the
// row pass completes the widths and the outline depth, and only then is the archive written from
// these. Too many columns or rows are refused before the target file is opened.
void GridExporter::writeXlsx(const QString& path) const
{
    if (columns_.size() > kMaxColumns)
        throw ExportError(QStringLiteral("В книгу не помещается столбцов: %1").arg(columns_.size()));

    // Holds the header titles alone. A title's position in the list is its index in the part, and
    // a repeated title shares one entry: titles A, B, A get 0, 1, 0.
    QStringList strings;
    QHash<QString, int> stringIndex;
    auto sharedString = [&](const QString& text) {
        auto it = stringIndex.constFind(text);
        if (it != stringIndex.constEnd())
            return it.value();
        strings << text;
        return stringIndex[text] = int(strings.size() - 1);
    };
    // Worked out once, since the letters are needed again for each cell written.
    QList<QByteArray> columnNames;
    for (int col = 0; col < columns_.size(); ++col)
        columnNames << columnName(col).toLatin1();

    // Calls cell(col, attrs, content, chars) for each cell of a row that has a value: content is the cell's
    // element (<v> or the text written in the cell); chars is the column width the value asks for, 0 when none.
    auto v = [](const QString& value) { return QStringLiteral("<v>") + value + QStringLiteral("</v>"); };
    // A cell without a usable value is left out entirely. That is allowed because each written
    // cell names its own position, so gaps don't shift its neighbours.
    auto rowCells = [&](const QModelIndex& parent, int row, auto&& cell) {
        for (int col = 0; col < columns_.size(); ++col) {
            const QVariant value = cellValue(model_, model_.index(row, columns_.at(col), parent));
            if (!value.isValid() || value.isNull())
                continue;
            switch (value.typeId()) {
            case QMetaType::QDate: {
                const QDate d = value.toDate();
                const double day = serialDay(d);
                // The s attribute is an index into the cellXfs list of kStyles, so that list can't
                // be reordered alone. The 10 is the length of dd.mm.yyyy. Dates before 1900 have
                // no serial number and leave the cell empty.
                if (d.isValid() && day >= 0)
                    cell(col, " s=\"2\"", v(number(day)), 10);
                break;
            }
            case QMetaType::QDateTime: {
                const QDateTime dt = value.toDateTime();
                const double day = dt.isValid() ? serialDay(dt.date()) : -1.0;
                // The time is the fraction of a day's 86400000 milliseconds: 18:00 is 64800000 of
                // them, so 1 March 1900 at 18:00 gives 61.75. The value's own clock time is used,
                // without a time zone shift. The width of 19 is the length of dd.mm.yyyy hh:mm:ss.
                if (day >= 0)
                    cell(col, " s=\"3\"", v(number(day + dt.time().msecsSinceStartOfDay() / 86400000.0)), 19);
                break;
            }
            case QMetaType::Bool:
                cell(col, " t=\"b\"", v(value.toBool() ? QStringLiteral("1") : QStringLiteral("0")), 0);
                break;
            default:
                if (isNumber(value)) {
                    const double n = value.toDouble();
                    // Infinity and NaN can't be written as a cell number, so such a cell stays
                    // empty.
                    if (std::isfinite(n)) {
                        // Integers are written from their own digits: by way of a double,
                        // 9007199254740993 would come out as 9007199254740992.
                        const bool whole = !IsRealType(value.typeId());
                        const QString text = whole ? value.toString() : number(n);
                        cell(col, "", v(text), text.size());
                    }
                } else {
                    // Written in the cell itself: a table of every distinct text would grow with the rows.
                    const QString text = cellText(value.toString());
                    // The width counts the text before escaping, so an ampersand counts as one
                    // character and not five. The xml:space attribute keeps leading and trailing
                    // blanks.
                    cell(col, " t=\"inlineStr\"",
                         QStringLiteral("<is><t xml:space=\"preserve\">") + xmlText(text) + QStringLiteral("</t></is>"),
                         text.size());
                }
                break;
            }
        }
    };

    // The sheet's head tells the column widths and the deepest outline level: one pass over the rows writes them
    // to a temporary file and measures them; the sheet is then the head followed by that file.
    QList<int> widths(columns_.size(), 8);
    auto widen = [&widths](int col, qsizetype chars) {
        // Two characters of slack, within 8 to 60: 3 characters stay at 8, 10 give 12, 500 give
        // 60. The cap is applied before the value is narrowed to int.
        widths[col] = std::max(widths[col], int(std::min<qsizetype>(chars + 2, 60)));
    };
    QList<int> headerStrings;
    for (int col = 0; col < columns_.size(); ++col) {
        const QString title = cellText(model_.headerData(columns_.at(col), Qt::Horizontal, Qt::DisplayRole).toString());
        headerStrings << sharedString(title);
        widen(col, title.size());
    }
    // The temporary file is removed with this object, also when an exception ends the export.
    QTemporaryFile spool;
    if (!spool.open())
        throw ExportError(QStringLiteral("Не удалось создать временный файл: ") + spool.errorString());
    // The header takes row 1, and the increment comes before use, so the first model row is row 2.
    int sheetRow = 1;
    int deepest = 0;
    {
        ChunkWriter out(spool);
        // The current row number, shared by the row visitor and the cell callback. The visitor
        // must set it before it calls rowCells().
        QByteArray r;
        auto cell = [&](int col, const char* attrs, const QString& content, qsizetype chars) {
            if (chars > 0)
                widen(col, chars);
            out << "<c r=\"" << columnNames.at(col) << r << '"' << attrs << '>' << content << "</c>";
        };
        forEachRow(QModelIndex(), 0, [&](const QModelIndex& parent, int row, int level) {
            // The header counts against the limit, which is why the message names one row fewer.
            if (++sheetRow > kMaxRows)
                throw ExportError(QStringLiteral("В книгу не помещается строк: больше %1").arg(kMaxRows - 1));
            // Rows nested deeper than seven levels are all written at level 7, so their order
            // stays while their further nesting is lost.
            deepest = std::max(deepest, std::min(level, kMaxOutlineLevel));
            r = QByteArray::number(sheetRow);
            out << "<row r=\"" << r << '"';
            if (const int outline = std::min(level, kMaxOutlineLevel); outline > 0)
                out << " outlineLevel=\"" << QByteArray::number(outline) << '"';
            out << '>';
            rowCells(parent, row, cell);
            out << "</row>";
        });
        // Brings the last buffered rows into the file before writeSheet() reads it back; a write
        // error met earlier in the pass also comes out here.
        if (!out.flush())
            throw ExportError(QStringLiteral("Не удалось записать временный файл: ") + spool.errorString());
    }

    // Runs after the row pass, when widths and deepest are final. The order of the sheet's
    // elements is fixed by the format: properties, row format, columns, data.
    auto writeSheet = [&](ChunkWriter& out) {
        out << "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
        // The outline buttons sit at the master row above its detail rows.
        out << "<sheetPr><outlinePr summaryBelow=\"0\"/></sheetPr>";
        out << "<sheetFormatPr defaultRowHeight=\"15\"";
        if (deepest > 0)
            out << " outlineLevelRow=\"" << QByteArray::number(deepest) << '"';
        out << "/>";
        // The format doesn't allow a cols element with nothing in it.
        if (!columns_.isEmpty()) {
            out << "<cols>";
            for (int col = 0; col < columns_.size(); ++col) {
                const QByteArray n = QByteArray::number(col + 1);
                out << "<col min=\"" << n << "\" max=\"" << n << "\" width=\"" << QByteArray::number(widths.at(col))
                    << "\" customWidth=\"1\"/>";
            }
            out << "</cols>";
        }
        out << "<sheetData>";
        out << "<row r=\"1\">";
        // With t="s" the value is an index into the shared strings, and s="1" is the bold style.
        for (int col = 0; col < columns_.size(); ++col)
            out << "<c r=\"" << columnNames.at(col) << "1\" s=\"1\" t=\"s\"><v>"
                << QByteArray::number(headerStrings.at(col)) << "</v></c>";
        out << "</row>";
        // The row pass left the position at the end of the file.
        if (!spool.seek(0))
            throw ExportError(QStringLiteral("Не удалось прочитать временный файл: ") + spool.errorString());
        while (!spool.atEnd()) {
            const QByteArray piece = spool.read(1 << 20);
            // An empty piece before the end means the read failed; without this check the loop
            // would never finish.
            if (piece.isEmpty())
                throw ExportError(QStringLiteral("Не удалось прочитать временный файл: ") + spool.errorString());
            out << piece;
        }
        out << "</sheetData></worksheet>";
    };

    auto writeShared = [&](ChunkWriter& out) {
        out << "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" uniqueCount=\""
            << QByteArray::number(strings.size()) << "\">";
        for (const QString& text : std::as_const(strings))
            out << "<si><t xml:space=\"preserve\">" << xmlText(text) << "</t></si>";
        out << "</sst>";
    };

    // The workbook replaces the file only once it is whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString()));
    {
        // The archive has a scope of its own, so it is gone before the file is committed. An
        // exception in between skips commit(), and QSaveFile then drops what was written.
        QuaZip zip(&file);
        // Keeps the archive from closing the device under it: a QSaveFile has to be finished by
        // commit(), not close().
        zip.setAutoClose(false);
        if (!zip.open(QuaZip::mdCreate))
            throw ExportError(QStringLiteral("Не удалось создать книгу ") + path);
        addEntry(zip, QStringLiteral("[Content_Types].xml"), kContentTypes);
        addEntry(zip, QStringLiteral("_rels/.rels"), kPackageRels);
        addEntry(zip, QStringLiteral("xl/workbook.xml"), kWorkbook);
        addEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRels);
        addEntry(zip, QStringLiteral("xl/styles.xml"), kStyles);
        addEntry(zip, QStringLiteral("xl/sharedStrings.xml"), writeShared);
        addEntry(zip, QStringLiteral("xl/worksheets/sheet1.xml"), writeSheet);
        zip.close();
        // close() writes the archive's directory, without which it can't be opened, so its error
        // is checked after.
        if (zip.getZipError() != ZIP_OK)
            throw ExportError(QStringLiteral("Не удалось записать книгу ") + path);
    }
    if (!file.commit())
        throw ExportError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

// Leaves the table and its body open for rows; kTableTail closes both. The thead matters for
// print, where Qt repeats those rows at the top of each page the table runs on to.
QString GridExporter::tableHead(const QString& heading) const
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
    return out;
}

// When text is given it receives the shown text before escaping, which printColumnWidths()
// measures.
QString GridExporter::cellHtml(const QModelIndex& parent, int row, int col, int level, QString* text) const
{
    const QString shown = displayText(cellValue(model_, model_.index(row, columns_.at(col), parent)));
    if (text)
        *text = shown;
    // Nesting shows as left padding in the first exported column: 3 pixels, the same as the
    // table's cellpadding, plus 16 a level, so level 2 gets 35.
    const QString open = col == 0 && level > 0 ? QStringLiteral("<td style=\"padding-left:%1px\">").arg(3 + 16 * level)
                                               : QStringLiteral("<td>");
    return open + htmlText(shown) + QStringLiteral("</td>");
}

QString GridExporter::rowHtml(const QModelIndex& parent, int row, int level) const
{
    QString out = QStringLiteral("<tr>");
    for (int col = 0; col < columns_.size(); ++col)
        out += cellHtml(parent, row, col, level);
    out += QStringLiteral("</tr>\n");
    return out;
}

namespace {

const QString kTableTail = QStringLiteral("</tbody>\n</table>\n");

}  // namespace

template <class Drain>
void GridExporter::tableHtml(const QString& heading, QString& out, Drain&& drain) const
{
    // The drain is offered the gathered text after each row and may take and empty it. Whatever it
    // leaves, and the table's end, stays in out for the caller to deal with.
    out += tableHead(heading);
    forEachRow(QModelIndex(), 0, [&](const QModelIndex& parent, int row, int level) {
        out += rowHtml(parent, row, level);
        drain(out);
    });
    out += kTableTail;
}

QString GridExporter::tableHtml(const QString& heading) const
{
    QString out;
    // This drain takes nothing, so the whole table builds up in memory.
    tableHtml(heading, out, [](QString&) {});
    return out;
}

namespace {

QString pageHead(const QString& title)
{
    // The charset named here must stay the same as the encoder in html() and writeHtml().
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"windows-1251\">\n<title>") + htmlText(title)
           + QStringLiteral("</title>\n</head>\n<body>\n");
}

const QString kPageTail = QStringLiteral("</body>\n</html>\n");

}  // namespace

QByteArray GridExporter::html(const QString& title) const
{
    // htmlText() left only characters that code page 1251 has.
    QStringEncoder encode("windows-1251");
    // Builds the same page as writeHtml(), but holds all of it in memory.
    return encode(pageHead(title) + tableHtml(QString()) + kPageTail);
}

void GridExporter::writeHtml(const QString& path, const QString& title) const
{
    // The page goes to the file in pieces of some rows each; the file is replaced only once it is whole.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    QStringEncoder encode("windows-1251");
    // After a failed write the text is still cleared, so the rest of the walk runs on without
    // output and without growing memory.
    auto write = [&](QString& text) {
        if (ok) {
            const QByteArray bytes = encode(text);
            ok = file.write(bytes) == bytes.size();
        }
        text.clear();
    };
    if (ok) {
        QString page = pageHead(title);
        tableHtml(QString(), page, [&write](QString& text) {
            // Tested after each row, so a piece is at least 32768 UTF-16 units and ends at a row's
            // end.
            if (text.size() >= (1 << 15))
                write(text);
        });
        page += kPageTail;
        // Writes the rows since the last piece together with the ends of table and page.
        write(page);
    }
    // commit() isn't reached after a failed write, so the target keeps its former content.
    if (!ok || !file.commit())
        throw ExportError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

// Holds the whole table in one document and sets no page size; printPages() works in blocks
// instead. The caller owns the result.
std::unique_ptr<QTextDocument> GridExporter::printDocument(const QString& caption) const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setHtml(QStringLiteral("<html><body>") + tableHtml(caption) + QStringLiteral("</body></html>"));
    return doc;
}

// The resolution Qt lays text documents out at before scaling them to a printer (exported by Qt's GUI library).
Q_GUI_EXPORT int qt_defaultDpiX();
Q_GUI_EXPORT int qt_defaultDpiY();

namespace {

// Pages as QTextDocument::print() lays out a document without a page size: the printer's margins (2 cm where it
// has none), the document's own 2 cm margins inside them, the page number at the foot on the right.
class PagePrinter {
public:
    explicit PagePrinter(QPagedPaintDevice& printer) : printer_(printer)
    {
        // Settled before painting begins. A printer whose four margins are all zero gets 2
        // millimetres a side; if even one is set, all stay as they are.
        const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
        if (m.left() == 0. && m.right() == 0. && m.top() == 0. && m.bottom() == 0.)
            printer.setPageMargins(QMarginsF(2., 2., 2., 2.), QPageLayout::Millimeter);
        painter_.begin(&printer);
        ranges_ = printer.pageRanges();
    }

    bool isActive() const { return painter_.isActive(); }
    // Whether pages after those printed so far are still wanted (the printer's page ranges).
    bool wantsMore() const { return ranges_.isEmpty() || printed_ < ranges_.lastPage(); }

    // A document laid out on these pages.
    std::unique_ptr<QTextDocument> document(const QString& html)
    {
        auto doc = std::make_unique<QTextDocument>();
        // Set before the text goes in, so that it is measured at the printer's resolution and line
        // and page breaks fit the paper.
        doc->documentLayout()->setPaintDevice(painter_.device());
        doc->setHtml(html);
        const qreal sourceDpiX = qt_defaultDpiX();
        const qreal sourceDpiY = qt_defaultDpiY();
        // Margins are given at the source resolution and scaled by the layout: at 96 dots an inch,
        // 2 cm come to 75 after rounding down.
        horizontalMargin_ = int((2 / 2.54) * sourceDpiX);
        verticalMargin_ = int((2 / 2.54) * sourceDpiY);
        QTextFrameFormat fmt = doc->rootFrame()->frameFormat();
        fmt.setLeftMargin(horizontalMargin_);
        fmt.setRightMargin(horizontalMargin_);
        fmt.setTopMargin(verticalMargin_);
        fmt.setBottomMargin(verticalMargin_);
        doc->rootFrame()->setFrameFormat(fmt);
        // The printable area in the printer's own dots, which is also the unit of the page size
        // below.
        body_ = QRectF(0, 0, printer_.width(), printer_.height());
        const qreal dpiScaleX = qreal(printer_.logicalDpiX()) / sourceDpiX;
        const qreal dpiScaleY = qreal(printer_.logicalDpiY()) / sourceDpiY;
        const int dpiy = painter_.device()->logicalDpiY();
        // The number ends at the right margin, and its baseline lies one ascent and 5 points below
        // the text area; at 600 dots an inch the 5 points are about 42 dots.
        pageNumberPos_ = QPointF(body_.width() - horizontalMargin_ * dpiScaleX,
                                 body_.height() - verticalMargin_ * dpiScaleY
                                     + QFontMetrics(doc->defaultFont(), painter_.device()).ascent() + 5 * dpiy / 72.0);
        doc->setPageSize(body_.size());
        return doc;
    }

    // Zero until document() has been called, as that call sets body_.
    qreal pageHeight() const { return body_.height(); }

    // Pages 1 to `pages` of the document, numbered on from the pages printed before.
    void print(const QTextDocument& doc, int pages)
    {
        for (int index = 1; index <= pages; ++index) {
            const int number = printed_ + 1;
            // The painter starts on an open page, so the first page printed needs no new one. With
            // the range 3 to 5, pages 1 and 2 are only counted, page 3 takes the open page, and 4
            // and 5 each start another. If the printer refuses a page, the document is left there.
            if (number > 1 && (ranges_.isEmpty() || number > ranges_.firstPage()) && !printer_.newPage())
                return;
            if (ranges_.isEmpty() || ranges_.contains(number))
                paint(doc, index, number);
            // Counts skipped pages too, so numbers and ranges run on correctly when the next
            // document continues the output.
            ++printed_;
            if (!wantsMore())
                return;
        }
    }

private:
    void paint(const QTextDocument& doc, int index, int number)
    {
        painter_.save();
        // The layout is one tall strip of pages. With a height of 1000, page 3 begins at 2000, so
        // the strip is moved up by that much and clipped to 2000 to 3000. Here index is the page
        // within this document, number the one printed on it.
        painter_.translate(body_.left(), body_.top() - (index - 1) * body_.height());
        const QRectF view(0, (index - 1) * body_.height(), body_.width(), body_.height());
        QAbstractTextDocumentLayout::PaintContext ctx;
        painter_.setClipRect(view);
        ctx.clip = view;
        // Text is black whatever the application's colours are, so a dark theme doesn't print pale
        // text.
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter_, ctx);
        painter_.setClipping(false);
        painter_.setFont(QFont(doc.defaultFont()));
        const QString page = QString::number(number);
        painter_.drawText(qRound(pageNumberPos_.x() - painter_.fontMetrics().horizontalAdvance(page)),
                          qRound(pageNumberPos_.y() + view.top()), page);
        painter_.restore();
    }

    QPagedPaintDevice& printer_;
    QPainter painter_;
    QPageRanges ranges_;
    QRectF body_;
    QPointF pageNumberPos_;
    int horizontalMargin_ = 0;
    int verticalMargin_ = 0;
    int printed_ = 0;
};

// The table of a document (the first frame that is one).
QTextTable* firstTable(QTextDocument& doc)
{
    // Looks only at frames directly under the root, and gives null when none is a table.
    for (QTextFrame* frame : doc.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    return nullptr;
}

constexpr int kPrintBlockRows = 64;  // rows added to the pages being laid out at a time

}  // namespace

namespace {

// The cells of a column that set its width in a table laid out whole: the widest unbroken (its widest line) and
// the one with the widest piece that cannot be broken. A few of each, so that our measure and the layout's may
// differ a little.
class ColumnWitnesses {
public:
    static constexpr int kKept = 3;

    explicit ColumnWitnesses(const QFontMetricsF& metrics) : metrics_(metrics) {}

    // Lines are measured one by one, because htmlText() turned the breaks into <br>. The indent is
    // added to both widths, as padding takes room whether or not the text wraps.
    void add(const QString& text, qreal indent, const QString& html)
    {
        qreal widest = 0;
        qreal widestPiece = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics_.horizontalAdvance(line));
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
            qsizetype from = 0;
            // Walks the places where a line may break; -1 ends it. Pieces are trimmed because a
            // blank at a break needs no room: "Total amount" yields "Total" and "amount", and the
            // wider one counts.
            for (qsizetype at = breaks.toNextBoundary(); at > 0; at = breaks.toNextBoundary()) {
                widestPiece = std::max(widestPiece, metrics_.horizontalAdvance(line.mid(from, at - from).trimmed()));
                from = at;
            }
        }
        keep(whole_, widest + indent, html);
        keep(pieces_, widestPiece + indent, html);
    }

    // The k-th witness cell (empty when there is none).
    QString cell(int k) const
    {
        // The two lists are read as one: with 3 whole and 2 piece cells, k = 3 is the first piece
        // cell and k = 5 gives an empty cell.
        if (k < int(whole_.size()))
            return whole_[size_t(k)].second;
        k -= int(whole_.size());
        return k < int(pieces_.size()) ? pieces_[size_t(k)].second : QStringLiteral("<td></td>");
    }
    int count() const { return int(whole_.size() + pieces_.size()); }

private:
    static void keep(std::vector<std::pair<qreal, QString>>& top, qreal width, const QString& html)
    {
        // The list is sorted widest first, so its last entry is the one to beat once it is full.
        if (top.size() == size_t(kKept) && width <= top.back().first)
            return;
        // A value repeated in many rows takes one place only, which leaves the others for
        // different cells.
        for (const auto& [w, cell] : top)
            if (cell == html)
                return;
        top.emplace_back(width, html);
        std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        if (top.size() > size_t(kKept))
            top.pop_back();
    }

    // Held by reference, so the metrics must outlive this object.
    const QFontMetricsF& metrics_;
    std::vector<std::pair<qreal, QString>> whole_;
    std::vector<std::pair<qreal, QString>> pieces_;
};

}  // namespace

// layOut must build documents on the same pages the rows are printed on, or the measured widths
// wouldn't fit. An empty result means no widths could be fixed, and printPages() then leaves them
// to the layout.
QList<QTextLength> GridExporter::printColumnWidths(
    const std::function<std::unique_ptr<QTextDocument>(const QString&)>& layOut, QPagedPaintDevice& printer) const
{
    // The rows read once for their widest cells; a table of those alone gets the column widths the whole table
    // would get, and every block of pages is laid out with them.
    const QFontMetricsF metrics(QTextDocument().defaultFont(), &printer);
    // One level's 16 pixels in printer dots: at 600 dots an inch against 96 that is 100, the same
    // scale as the text metrics.
    const qreal indentUnit = 16.0 * printer.logicalDpiX() / qt_defaultDpiX();
    std::vector<ColumnWitnesses> witnesses(size_t(columns_.size()), ColumnWitnesses(metrics));
    forEachRow(QModelIndex(), 0, [&](const QModelIndex& parent, int row, int level) {
        for (int col = 0; col < columns_.size(); ++col) {
            QString text;
            const QString html = cellHtml(parent, row, col, level, &text);
            witnesses[size_t(col)].add(text, col == 0 ? indentUnit * level : 0, html);
        }
    });
    // Columns may hold different numbers of witnesses; the shorter ones are filled up with empty
    // cells.
    int rows = 0;
    for (const ColumnWitnesses& w : witnesses)
        rows = std::max(rows, w.count());
    // The header titles take part in the widths; the caption is left out, as it isn't in the
    // table.
    QString html = QStringLiteral("<html><body>") + tableHead(QString());
    for (int k = 0; k < rows; ++k) {
        html += QStringLiteral("<tr>");
        for (const ColumnWitnesses& w : witnesses)
            html += w.cell(k);
        html += QStringLiteral("</tr>\n");
    }
    html += kTableTail + QStringLiteral("</body></html>");
    std::unique_ptr<QTextDocument> doc = layOut(html);
    doc->pageCount();  // laid out
    QTextTable* table = firstTable(*doc);
    // Also keeps extents() from reading the last entry of an empty list.
    if (!table || table->columns() != columns_.size() || columns_.isEmpty())
        return {};
    // The cells' left edges and text widths as laid out; the widths given as constraints are those less the cells'
    // borders, which a second layout with them tells.
    auto measure = [&](QList<qreal>& lefts, QList<qreal>& textWidths) {
        lefts.clear();
        textWidths.clear();
        for (int col = 0; col < columns_.size(); ++col) {
            // Row 0 is the header, whose cells have no nesting indent, so the left edges show the
            // columns alone.
            const QRectF r =
                doc->documentLayout()->blockBoundingRect(table->cellAt(0, col).firstCursorPosition().block());
            lefts << r.left();
            textWidths << r.width();
        }
    };
    // A column's extent: to the next column's left edge, the last one its text width.
    auto extents = [&](const QList<qreal>& lefts, const QList<qreal>& textWidths) {
        QList<qreal> out;
        for (int col = 0; col + 1 < columns_.size(); ++col)
            out << lefts[col + 1] - lefts[col];
        out << textWidths.last();
        return out;
    };
    QList<qreal> lefts;
    QList<qreal> textWidths;
    measure(lefts, textWidths);
    const QList<qreal> wanted = extents(lefts, textWidths);
    // Constraints are given at the source resolution and the layout scales them up again: at 600
    // dots against 96 the factor is 0.16.
    const qreal toSource = qreal(qt_defaultDpiX()) / printer.logicalDpiX();
    QList<QTextLength> widths;
    for (const qreal w : wanted)
        widths << QTextLength(QTextLength::FixedLength, w * toSource);
    QTextTableFormat format = table->format();
    format.setColumnWidthConstraints(widths);
    table->setFormat(format);
    // Forces a second layout under the constraints, so that measure() sees their effect.
    doc->pageCount();
    measure(lefts, textWidths);
    const QList<qreal> got = extents(lefts, textWidths);
    // The excess of the second layout is what the borders add, so it is taken off: wanted 500 and
    // got 520 gives 480 dots, or 76.8 at the factor 0.16.
    for (int col = 0; col < columns_.size(); ++col)
        widths[col] = QTextLength(QTextLength::FixedLength, (2 * wanted[col] - got[col]) * toSource);
    return widths;
}

// Column widths are found first and used for every block, so columns line up from page to page
// although each block is laid out alone.
void GridExporter::printPages(QPagedPaintDevice& printer, const QString& caption) const
{
    PagePrinter pages(printer);
    // When painting can't start, nothing is printed and no error is thrown.
    if (!pages.isActive())
        return;
    const QList<QTextLength> widths =
        printColumnWidths([&pages](const QString& html) { return pages.document(html); }, printer);
    // The rows not yet printed: those of the page being filled and the block read after them. Laid out together,
    // every page before the one the last row starts on is final and printed; the rows from that page on wait
    // for the next block (or the end), laid out again at the top of a page as the whole table would have them.
    QStringList waiting;
    // Stays true until pages have been printed, so the caption is laid out again with each try and
    // printed once, at the top of the first page.
    bool first = true;
    auto layOut = [&](bool last) {
        const QString head = tableHead(first ? caption : QString());
        std::unique_ptr<QTextDocument> doc = pages.document(
            QStringLiteral("<html><body>") + head + waiting.join(QString()) + kTableTail + QStringLiteral("</body></html>"));
        QTextTable* table = firstTable(*doc);
        if (table && !widths.isEmpty()) {
            QTextTableFormat format = table->format();
            // Set on the table after parsing, since the markup carries no column widths;
            // pageCount() below then lays it out with them.
            format.setColumnWidthConstraints(widths);
            table->setFormat(format);
        }
        const int count = doc->pageCount();
        if (last) {
            pages.print(*doc, count);
            return;
        }
        const int headerRows = table ? table->format().headerRowCount() : 0;
        if (!table || table->rows() != headerRows + waiting.size())
            return;  // laid out otherwise than one table row a row: left whole to the end
        // The page each row starts on, from the last row back while it starts on the last page.
        auto pageOf = [&](int row) {
            const QTextBlock block = table->cellAt(headerRows + row, 0).firstCursorPosition().block();
            return int(doc->documentLayout()->blockBoundingRect(block).top() / pages.pageHeight());
        };
        // Pages count from 0 here: a row starting at 2500 with pages 1000 high is on page 2. The
        // list can't be empty, because this branch is reached only after a block of rows was
        // added.
        const int lastPage = pageOf(int(waiting.size()) - 1);
        // All rows begin on the first page, which later rows may still fill, so nothing is final
        // yet.
        if (lastPage == 0)
            return;
        // Finds the first row of the last page. With 100 rows waiting and 40 to a page, rows 80 to
        // 99 are on page 2, so keep ends at 80.
        int keep = int(waiting.size()) - 1;
        while (keep > 0 && pageOf(keep - 1) == lastPage)
            --keep;
        // As lastPage counts from 0, it is also the number of full pages before it: in the same
        // example 2 pages are printed, 80 rows dropped and 20 kept.
        pages.print(*doc, lastPage);
        waiting.erase(waiting.begin(), waiting.begin() + keep);
        first = false;
    };
    int added = 0;
    forEachRow(QModelIndex(), 0, [&](const QModelIndex& parent, int row, int level) {
        // The walk can't be ended early, so once the wanted page range is done the remaining rows
        // are passed over without building their markup.
        if (!pages.wantsMore())
            return;
        waiting << rowHtml(parent, row, level);
        if (++added == kPrintBlockRows) {
            added = 0;
            layOut(false);
        }
    });
    // Prints the rows still waiting. For a model without rows this is the only layout, and it
    // gives a page with the caption and the header.
    if (pages.wantsMore())
        layOut(true);
}

void GridExporter::print(Dialogs& dialogs, QWidget* parent, const QString& caption,
                         QPageSize::PageSizeId pageSize) const
{
    // Declared before the dialog, which draws on it, and so destroyed after it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(pageSize));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("GridPrintPreview"));
    // The signal may come more than once, as the preview is redrawn or sent to the printer; each
    // time the pages are made anew from the model. The caption is captured by reference, which
    // holds because the dialog and its connection end with this method.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [this, &caption](QPrinter* target) { printPages(*target, caption); });
    PreparePrintPreview(preview);
    dialogs.execModal(preview);
}
