/*
 * Reads the first data sheet of an Excel book into headers and rows of text. ReadWorkbook picks a
 * reader by the file's first bytes, not by its extension; either reader collects the non-empty
 * cells in a CellGrid, and shape() turns that sparse list into the table, so both formats follow
 * the same layout rules. In an .xlsx the order of the parts matters: shared strings and styles are
 * loaded before the sheet, whose cells refer to both by index. Limits end the reading with an
 * exception, and the progress object carries the cancel request in and the progress out.
 */
#include "platform/workbook.h"

#include <freexl.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QDate>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

// The cells that hold a value, as read; the sheet's shape is made from them at the end.
struct Cell {
    int row;
    int column;
    QString text;
};

struct CellGrid {
    std::vector<Cell> cells;
    // With 0 the first value already throws, so a reader sets the limit before its first put().
    qint64 limit = 0;
    void put(int row, int column, const QString& text)
    {
        // Dropped before the limit is tested, so a large area of blank but formatted cells does
        // not count.
        if (text.isEmpty())
            return;
        if (qint64(cells.size()) >= limit)
            throw WorkbookError(QStringLiteral("Лист слишком велик: больше %1 ячеек со значениями.").arg(limit));
        cells.push_back({row, column, text});
    }
};

// The first row with a value gives the headers; rows and columns without a value are left out.
WorkbookSheet shape(CellGrid& grid, const QString& name, const WorkbookLimits& limits)
{
    WorkbookSheet sheet;
    sheet.name = name;
    std::vector<Cell>& cells = grid.cells;
    if (cells.empty())
        return sheet;
    // Stable, so two entries for one cell stay in the order they were read and the later one wins
    // below.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // A cell given twice keeps its last value.
    std::vector<Cell> unique;
    unique.reserve(cells.size());
    for (Cell& cell : cells) {
        if (!unique.empty() && unique.back().row == cell.row && unique.back().column == cell.column)
            unique.back().text = std::move(cell.text);
        else
            unique.push_back(std::move(cell));
    }
    cells.swap(unique);
    // After the swap, unique holds the moved-from cells. Swapping with an empty temporary releases
    // their storage now, where clear() would keep the capacity while the table is built.
    std::vector<Cell>().swap(unique);

    std::vector<int> columns;
    columns.reserve(cells.size());
    qint64 rowCount = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        columns.push_back(cells[i].column);
        // The cells are sorted by row, so counting the changes of row counts the distinct rows.
        if (i == 0 || cells[i].row != cells[i - 1].row)
            ++rowCount;
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    // The table is dense although the cells are sparse: 1,000 values along a diagonal need 1,000
    // rows of 1,000 columns, a million places. The product is therefore tested, in 64 bits, before
    // the rows are built.
    if (rowCount * qint64(columns.size()) > limits.maxTableCells)
        throw WorkbookError(QStringLiteral("Лист слишком велик: %1 строк со значениями на %2 столбцов со значениями "
                                           "(больше %3 ячеек).")
                                .arg(rowCount)
                                .arg(columns.size())
                                .arg(limits.maxTableCells));
    // Gives a sheet column its place among the used ones: with columns 0, 3 and 7 in use, 3 gives
    // 1. The column has to be in the list, as lower_bound would otherwise answer with the place of
    // the next one.
    const auto indexOf = [&columns](int column) {
        return int(std::lower_bound(columns.begin(), columns.end(), column) - columns.begin());
    };

    const int first = columns.front();
    const int headerRow = cells.front().row;
    QStringList titles(qsizetype(columns.size()));
    size_t i = 0;
    // Leaves i at the first cell below the header row, where the loop over the data rows goes on.
    for (; i < cells.size() && cells[i].row == headerRow; ++i)
        titles[indexOf(cells[i].column)] = cells[i].text.trimmed();
    QSet<QString> taken;
    for (int c = 0; c < int(columns.size()); ++c) {
        QString title = titles.at(c);
        // An untitled column is named by its distance from the first used one: if that is C (2),
        // an untitled F (5) becomes F4.
        if (title.isEmpty())
            title = QStringLiteral("F%1").arg(columns[size_t(c)] - first + 1);
        QString header = title;
        // Names are unique without regard to letter case: Sum, sum, SUM become Sum, sum_2, SUM_3.
        // Each attempt is tested against the names given so far, so a suffixed name that an
        // earlier column took is passed over as well.
        for (int n = 2; taken.contains(header.toLower()); ++n)
            header = title + QLatin1Char('_') + QString::number(n);
        taken.insert(header.toLower());
        sheet.headers << header;
    }
    // The header row is counted in rowCount, which is at least 1 here because an empty grid has
    // returned above.
    sheet.rows.reserve(rowCount - 1);
    while (i < cells.size()) {
        const int row = cells[i].row;
        // Starts with an empty text for each used column, so a gap in a row does not shift the
        // values after it.
        QStringList values(qsizetype(columns.size()));
        for (; i < cells.size() && cells[i].row == row; ++i)
            values[indexOf(cells[i].column)] = std::move(cells[i].text);
        sheet.rows << values;
    }
    return sheet;
}

// ---- .xlsx ----

// A part of the book read as it inflates; reading stops past the cap (also when the size it declares lies).
// Reports the bytes read to the progress (done + read of total) and stops when asked.
class PartDevice : public QIODevice {
public:
    // The total is raised to at least 1 because readData divides by it, and it is 0 when the parts
    // declare no size.
    PartDevice(QuaZip& zip, qint64 cap, WorkbookProgress* progress, qint64 done, qint64 total)
        : file_(&zip), cap_(cap), progress_(progress), done_(done), total_(std::max<qint64>(1, total))
    {
    }
    // Opens the entry the archive stands on, so setCurrentFile() has to come first.
    bool start() { return file_.open(QIODevice::ReadOnly) && open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool overCap() const { return over_; }
    bool cancelled() const { return cancelled_; }
    // The order matters: an entry read to its end has its checksum compared when it is closed, so
    // the code is asked for after that.
    int finish()
    {
        file_.close();
        return file_.getZipError();
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        // Once stopped, the device fails each further read as well. The XML reader sees just an
        // input that broke off; streamPart() finds the cause through overCap() and cancelled().
        if (over_ || cancelled_)
            return -1;
        if (progress_ && progress_->cancel.load()) {
            cancelled_ = true;
            return -1;
        }
        const qint64 n = file_.read(data, max);
        // The count is raised before the comparison, so the piece that crosses the cap is not
        // handed on to the parser.
        if (n > 0 && (read_ += n) > cap_) {
            over_ = true;
            return -1;
        }
        // done_ is the share of the part before, so the progress runs on from one part to the
        // next: 300 bytes done, 200 read and a total of 1,000 give 500. The total rests on
        // declared sizes and can be too small, hence the cut at 1000.
        if (progress_)
            progress_->permille.store(int(std::min<qint64>(1000, (done_ + read_) * 1000 / total_)));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QuaZipFile file_;
    qint64 cap_;
    WorkbookProgress* progress_;
    qint64 done_;
    qint64 total_;
    qint64 read_ = 0;
    bool over_ = false;
    bool cancelled_ = false;
};

class XlsxReader {
public:
    XlsxReader(const QString& path, const WorkbookLimits& limits, WorkbookProgress* progress)
        : zip_(path), limits_(limits), progress_(progress)
    {
        if (!zip_.open(QuaZip::mdUnzip))
            throw WorkbookError(QStringLiteral("Файл повреждён: не удалось прочитать архив книги (код %1).")
                                    .arg(zip_.getZipError()));
    }

    WorkbookSheet read()
    {
        const std::optional<QByteArray> workbook = part(QStringLiteral("xl/workbook.xml"));
        if (!workbook)
            throw WorkbookError(QStringLiteral("Файл не является книгой Excel: нет xl/workbook.xml."));
        QList<std::pair<QString, QString>> sheets;  // name, relation, in tab order
        readWorkbook(*workbook, sheets);
        if (sheets.isEmpty())
            throw WorkbookError(QStringLiteral("В книге нет листов."));
        // Also fills types_, which the loop below and relByType() depend on.
        const QHash<QString, QString> rels = relations();
        // The first worksheet: chart and dialog sheets hold no rows.
        QString sheetName, sheetRel;
        for (const auto& [name, rel] : sheets) {
            const QString type = types_.value(rel);
            // A relation of unknown type is tried as a worksheet; if it has no target either, the
            // path test below refuses the book.
            if (type.isEmpty() || type.endsWith(QLatin1String("/worksheet"))) {
                sheetName = name;
                sheetRel = rel;
                break;
            }
        }
        if (sheetRel.isEmpty())
            throw WorkbookError(QStringLiteral("В книге нет листов с данными: её листы — диаграммы."));
        QString sheetPath = rels.value(sheetRel);
        if (sheetPath.isEmpty())
            throw WorkbookError(QStringLiteral("Книга повреждена: лист %1 не найден.").arg(sheetName));
        const QString stringsPath = relByType(rels, "/sharedStrings", QStringLiteral("xl/sharedStrings.xml"));
        const qint64 stringsBytes = declaredSize(stringsPath);
        // Just the two streamed parts count toward the progress; the workbook, relation and style
        // parts are left out of it.
        const qint64 total = stringsBytes + declaredSize(sheetPath);
        // The result is not needed: a book may do without shared strings, and a cell that refers
        // to a missing one is refused in cellText().
        streamPart(stringsPath, QStringLiteral("sharedStrings.xml"), 0, total,
                   [this](QXmlStreamReader& xml) { readStrings(xml); });
        if (const auto styles = part(relByType(rels, "/styles", QStringLiteral("xl/styles.xml"))))
            readStyles(*styles);
        CellGrid cells;
        cells.limit = limits_.maxCells;
        if (!streamPart(sheetPath, QStringLiteral("листе"), stringsBytes, total,
                        [&](QXmlStreamReader& xml) { readSheet(xml, cells); }))
            throw WorkbookError(QStringLiteral("Книга повреждена: нет части %1.").arg(sheetPath));
        // The string table is dropped before the result is built; the cells hold the texts they
        // use.
        strings_.clear();
        return shape(cells, sheetName, limits_);
    }

private:
    // The inflated size a part declares (0 when the book has no such part).
    qint64 declaredSize(const QString& name)
    {
        // This moves the archive's current entry, so streamPart() and part() select theirs again.
        if (!zip_.setCurrentFile(name, QuaZip::csInsensitive))
            return 0;
        QuaZipFileInfo64 info;
        zip_.getCurrentFileInfo(&info);
        // Capped, so that an untrue size cannot swamp the progress total.
        return qint64(std::min<quint64>(info.uncompressedSize, quint64(limits_.maxPartBytes)));
    }

    // The next token of the part; an element nested deeper than the limit refuses the book (every reader of
    // this class loops, none recurses, so a nesting a file makes deep costs no stack).
    void next(QXmlStreamReader& xml)
    {
        // Each token has to be taken through here: itemText() and cellText() recognise their end
        // by depth_, and a token read past this method would put the count off. Whoever starts a
        // new part sets depth_ to 0 first.
        xml.readNext();
        if (xml.isStartElement()) {
            if (++depth_ > limits_.maxDepth)
                throw WorkbookError(QStringLiteral("Книга повреждена: элементы XML вложены глубже %1 уровней "
                                                   "(строка %2).")
                                        .arg(limits_.maxDepth)
                                        .arg(xml.lineNumber()));
        } else if (xml.isEndElement()) {
            --depth_;
        }
    }

    static WorkbookError tooLarge(const QString& name)
    {
        return WorkbookError(QStringLiteral("Часть книги %1 слишком велика.").arg(name));
    }

    // Parses a large part as it inflates (never held whole); false when the book has no such part.
    bool streamPart(const QString& name, const QString& what, qint64 done, qint64 total,
                    const std::function<void(QXmlStreamReader&)>& parse)
    {
        if (!zip_.setCurrentFile(name, QuaZip::csInsensitive))
            return false;
        QuaZipFileInfo64 info;
        zip_.getCurrentFileInfo(&info);
        if (qint64(info.uncompressedSize) > limits_.maxPartBytes)
            throw tooLarge(name);
        PartDevice device(zip_, limits_.maxPartBytes, progress_, done, total);
        if (!device.start())
            throw WorkbookError(QStringLiteral("Книга повреждена: не удалось прочитать %1.").arg(name));
        QXmlStreamReader xml(&device);
        depth_ = 0;
        try {
            parse(xml);
        } catch (const WorkbookError&) {
            // A reader may trip over content cut short when the device stopped, for instance over
            // half a string number. The flags name the real cause and so go before the reader's
            // own error.
            if (device.cancelled())
                throw WorkbookCancelled();
            if (device.overCap())
                throw tooLarge(name);
            throw;
        }
        // The parse loops can also end without an exception when the device stops, because atEnd()
        // turns true on an error. The flags are asked before check(), which would report damaged
        // XML instead.
        if (device.cancelled())
            throw WorkbookCancelled();
        if (device.overCap())  // the size it declared was not true
            throw tooLarge(name);
        check(xml, what);
        // Comes after the XML check, so that broken XML is reported with its line and not as a
        // bare archive code.
        const int error = device.finish();
        if (error != UNZ_OK)
            throw WorkbookError(QStringLiteral("Книга повреждена: %1 (код %2).").arg(name).arg(error));
        return true;
    }

    // Reads a small part whole. An absent part gives nullopt and the caller decides whether the
    // book can do without it; a part that is there but unreadable throws. There is no PartDevice
    // in between, so it neither moves the progress nor notices a cancel.
    std::optional<QByteArray> part(const QString& name)
    {
        if (!zip_.setCurrentFile(name, QuaZip::csInsensitive))
            return std::nullopt;
        QuaZipFileInfo64 info;
        zip_.getCurrentFileInfo(&info);
        if (qint64(info.uncompressedSize) > limits_.maxPartBytes)
            throw WorkbookError(QStringLiteral("Часть книги %1 слишком велика.").arg(name));
        QuaZipFile file(&zip_);
        if (!file.open(QIODevice::ReadOnly))
            throw WorkbookError(QStringLiteral("Книга повреждена: не удалось прочитать %1.").arg(name));
        QByteArray data;
        for (;;) {
            const QByteArray piece = file.read(1 << 20);
            // An empty piece means the end or a failed read; the archive's code, asked after
            // close(), tells which.
            if (piece.isEmpty())
                break;
            data += piece;
            if (data.size() > limits_.maxPartBytes)  // the size it declared was not true
                throw WorkbookError(QStringLiteral("Часть книги %1 слишком велика.").arg(name));
        }
        file.close();
        if (file.getZipError() != UNZ_OK)
            throw WorkbookError(QStringLiteral("Книга повреждена: %1 (код %2).").arg(name).arg(file.getZipError()));
        return data;
    }

    static void check(const QXmlStreamReader& xml, const QString& what)
    {
        // atEnd() is true after an error too, so the parse loops leave broken XML without a word.
        // Each parse needs this call after it.
        if (xml.hasError())
            throw WorkbookError(QStringLiteral("Книга повреждена: ошибка XML в %1 (строка %2): %3")
                                    .arg(what)
                                    .arg(xml.lineNumber())
                                    .arg(xml.errorString()));
    }

    static bool truthy(QStringView v) { return v == u"1" || v == u"true"; }

    void readWorkbook(const QByteArray& data, QList<std::pair<QString, QString>>& sheets)
    {
        QXmlStreamReader xml(data);
        depth_ = 0;
        while (!xml.atEnd()) {
            next(xml);
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"workbookPr") {
                // Chooses the day that date serials count from; cellText() passes it on to
                // WorkbookDateText().
                from1904_ = truthy(xml.attributes().value(QStringLiteral("date1904")));
            } else if (xml.name() == u"sheet") {
                QString rel;
                // The relation is found by its local name, because the namespace prefix is up to
                // the program that wrote the book. The sheetId attribute has a different local
                // name and is not picked up.
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == u"id")
                        rel = a.value().toString();
                if (!rel.isEmpty())
                    sheets.append({xml.attributes().value(QStringLiteral("name")).toString(), rel});
            }
        }
        check(xml, QStringLiteral("workbook.xml"));
    }

    QHash<QString, QString> relations()
    {
        QHash<QString, QString> rels;
        const auto data = part(QStringLiteral("xl/_rels/workbook.xml.rels"));
        if (!data)
            return rels;
        QXmlStreamReader xml(*data);
        depth_ = 0;
        while (!xml.atEnd()) {
            next(xml);
            if (xml.isStartElement() && xml.name() == u"Relationship") {
                const QString id = xml.attributes().value(QStringLiteral("Id")).toString();
                QString target = xml.attributes().value(QStringLiteral("Target")).toString();
                target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                rels.insert(id, target);
                types_.insert(id, xml.attributes().value(QStringLiteral("Type")).toString());
            }
        }
        check(xml, QStringLiteral("workbook.xml.rels"));
        return rels;
    }

    // Compares just the end of the type, since its beginning differs between the strict and the
    // transitional form of the format. The fallback serves a book that lists no such relation.
    QString relByType(const QHash<QString, QString>& rels, const char* suffix, const QString& fallback) const
    {
        for (auto it = types_.cbegin(); it != types_.cend(); ++it)
            if (it.value().endsWith(QLatin1String(suffix)))
                return rels.value(it.key());
        return fallback;
    }

    // The text of a string item: its <t>, or its runs' <t>, never the phonetic runs; read to the item's end.
    QString itemText(QXmlStreamReader& xml)
    {
        QString text;
        // The item's own start tag is already counted. For an item at depth 2 the end tags inside
        // it leave depth_ at 2 or more, and its own takes it to 1, which ends the loop.
        const int itemDepth = depth_;
        int phonetic = 0, inText = 0;
        while (!xml.atEnd()) {
            next(xml);
            if (xml.isStartElement()) {
                if (xml.name() == u"rPh")
                    ++phonetic;
                else if (xml.name() == u"t")
                    ++inText;
            } else if (xml.isCharacters()) {
                // Appended, because the text of one element can arrive in several pieces. Blanks
                // between elements lie outside t and are left out.
                if (inText > 0 && phonetic == 0)
                    text += xml.text();
            } else if (xml.isEndElement()) {
                if (depth_ < itemDepth)
                    break;
                if (xml.name() == u"rPh")
                    --phonetic;
                else if (xml.name() == u"t")
                    --inText;
            }
        }
        return text;
    }

    void readStrings(QXmlStreamReader& xml)
    {
        while (!xml.atEnd()) {
            next(xml);
            if (xml.isStartElement() && xml.name() == u"si") {
                if (strings_.size() >= limits_.maxStrings)
                    throw WorkbookError(QStringLiteral("В книге слишком много строк текста: больше %1.")
                                            .arg(limits_.maxStrings));
                // Empty items are stored too: cells refer to a string by its position, and a
                // skipped item would shift those after it.
                strings_ << itemText(xml);
                // A running total over the items, so that many strings of modest length are
                // limited together.
                if ((textChars_ += strings_.last().size()) > limits_.maxTextChars)
                    throw WorkbookError(QStringLiteral("Текст книги слишком велик: больше %1 знаков.")
                                            .arg(limits_.maxTextChars));
            }
        }
    }

    static bool dateFormatCode(QString code)
    {
        // Removes what only looks like date letters: quoted text, bracketed parts, escaped
        // characters and the character after _ or *. [Red]0.00 leaves 0.00 and is a number,
        // although Red has a d; [h]:mm still counts as a date through its mm.
        static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.|_.|\\*."));
        code.remove(quoted);
        if (code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            return false;
        for (const QChar c : code)
            switch (c.toLower().unicode()) {
            case 'd': case 'm': case 'y': case 'h': case 's': return true;
            default: break;
            }
        return false;
    }

    // Ids that a book may use without declaring them. If it does declare one, readStyles() goes by
    // the declared code instead.
    static bool builtInDate(int id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58); }

    void readStyles(const QByteArray& data)
    {
        QHash<int, bool> customDate;
        QXmlStreamReader xml(data);
        depth_ = 0;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            next(xml);
            if (xml.isStartElement()) {
                if (xml.name() == u"numFmt") {
                    const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
                    customDate.insert(id, dateFormatCode(xml.attributes().value(QStringLiteral("formatCode")).toString()));
                } else if (xml.name() == u"cellXfs") {
                    // Other lists in the styles part hold xf elements as well. Counting those
                    // would shift xfDate_ against the style numbers in the cells.
                    inCellXfs = true;
                } else if (xml.name() == u"xf" && inCellXfs) {
                    const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
                    xfDate_ << (customDate.contains(id) ? customDate.value(id) : builtInDate(id));
                }
            } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        check(xml, QStringLiteral("styles.xml"));
    }

    // "B12" -> column 1, row 11; false when it is no cell reference.
    static bool reference(QStringView ref, int& row, int& column)
    {
        int c = 0, i = 0;
        while (i < ref.size() && ref[i].isLetter()) {
            // Letters are digits of base 26 that run from 1 to 26: AB gives 1 * 26 + 2 = 28, index
            // 27. The bound is tested at each letter, so a long run of letters cannot overflow c.
            c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
            if (c > 16384)
                return false;
            ++i;
        }
        bool ok = false;
        // toInt() refuses an empty or mixed rest, so "B" and "B1C" are no references. The outputs
        // are written only on success.
        const int r = ref.mid(i).toInt(&ok);
        if (i == 0 || !ok || r < 1 || r > 1048576)
            return false;
        row = r - 1;
        column = c - 1;
        return true;
    }

    void readSheet(QXmlStreamReader& xml, CellGrid& cells)
    {
        int row = -1, nextColumn = 0;
        while (!xml.atEnd()) {
            next(xml);
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"row") {
                bool ok = false;
                const int r = xml.attributes().value(QStringLiteral("r")).toInt(&ok);
                // A row without a usable number follows the one before it: after row 5 (index 4)
                // comes index 5. Starting from -1, the first such row gets index 0.
                row = ok && r >= 1 ? r - 1 : row + 1;
                nextColumn = 0;
            } else if (xml.name() == u"c") {
                // Position for a cell without a reference: the current row, one column after the
                // cell before it. After D2 that is E2.
                int r = row, c = nextColumn;
                const QStringView ref = xml.attributes().value(QStringLiteral("r"));
                if (!ref.isEmpty() && !reference(ref, r, c))
                    throw WorkbookError(QStringLiteral("Книга повреждена: неверная ссылка на ячейку %1.").arg(ref));
                if (r < 0)
                    r = 0;
                nextColumn = c + 1;
                // The attributes are read before cellText(), which moves the reader on to the end
                // of the cell.
                const QString type = xml.attributes().value(QStringLiteral("t")).toString();
                const int style = xml.attributes().value(QStringLiteral("s")).toInt();
                cells.put(r, c, cellText(xml, type, style));
            }
        }
    }

    // Reads a <c> element to its end.
    QString cellText(QXmlStreamReader& xml, const QString& type, int style)
    {
        QString value;
        QString inlineText;
        bool haveInline = false;
        const int cellDepth = depth_;
        int inValue = 0;
        while (!xml.atEnd()) {
            next(xml);
            if (xml.isStartElement()) {
                if (xml.name() == u"v") {
                    ++inValue;
                } else if (xml.name() == u"is") {
                    // Reads through the end tag of the inline string, which brings depth_ back to
                    // cellDepth, so this loop goes on at the cell's own level.
                    inlineText = itemText(xml);
                    haveInline = true;
                }
            } else if (xml.isCharacters()) {
                // Text outside v is passed over. That leaves out formulas, so a formula cell gives
                // the result stored with it.
                if (inValue > 0)
                    value += xml.text();
            } else if (xml.isEndElement()) {
                if (depth_ < cellDepth)
                    break;
                if (xml.name() == u"v")
                    --inValue;
            }
        }
        if (type == u"inlineStr")
            return haveInline ? inlineText : value;
        if (type == u"s") {
            if (value.isEmpty())  // a cell with a type and no value is empty, as other readers take it
                return QString();
            bool ok = false;
            // The value is a position in the shared strings, which have to be loaded by now.
            const int index = value.toInt(&ok);
            if (!ok || index < 0 || index >= strings_.size())
                throw WorkbookError(QStringLiteral("Книга повреждена: неверный номер строки %1.").arg(value));
            return strings_.at(index);
        }
        if (type == u"str" || type == u"e")
            return value;
        if (type == u"b")
            return value;  // "1" or "0": the .xls reader cannot tell a flag from a number
        if (value.isEmpty())
            return QString();
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Text that is no number is kept as it stands, not refused.
        if (!ok)
            return value;
        // A cell without a style has style 0, as toInt() gives 0 for a missing attribute. A style
        // past the end of the list formats the value as a plain number.
        if (style >= 0 && style < xfDate_.size() && xfDate_.at(style))
            return WorkbookDateText(number, from1904_);
        return WorkbookNumberText(number);
    }

    QuaZip zip_;
    WorkbookLimits limits_;
    WorkbookProgress* progress_;
    qint64 textChars_ = 0;
    int depth_ = 0;  // elements open in the part being read
    bool from1904_ = false;
    // Relation id to relation type, from the same part that gives the targets.
    QHash<QString, QString> types_;
    QStringList strings_;
    // Whether a cell format shows a date, by its position in cellXfs.
    QList<bool> xfDate_;
};

// ---- .xls ----

class XlsReader {
public:
    XlsReader(const QString& path, const WorkbookLimits& limits, WorkbookProgress* progress)
        : limits_(limits), progress_(progress)
    {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &handle_);
        if (rc != FREEXL_OK)
            throw WorkbookError(QStringLiteral("Не удалось прочитать книгу Excel (код %1): файл повреждён или "
                                               "зашифрован.").arg(rc));
    }
    ~XlsReader()
    {
        if (handle_)
            freexl_close(handle_);
    }

    WorkbookSheet read()
    {
        unsigned int info = 0;
        // Asked before the sheets, so that a locked book gets a message of its own.
        if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
            throw WorkbookError(QStringLiteral("Книга защищена паролем."));
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
            throw WorkbookError(QStringLiteral("В книге нет листов."));
        // The dimensions and the cell values below are those of the selected sheet, so this has to
        // come before both.
        if (freexl_select_active_worksheet(handle_, 0) != FREEXL_OK)
            throw WorkbookError(QStringLiteral("Не удалось открыть первый лист книги."));
        const char* name = nullptr;
        freexl_get_worksheet_name(handle_, 0, &name);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle_, &rows, &columns) != FREEXL_OK)
            throw WorkbookError(QStringLiteral("Не удалось прочитать размеры листа."));
        // The extent is at most 65,536 rows of 256 columns; only cells with a value are kept.
        CellGrid cells;
        cells.limit = limits_.maxCells;
        for (unsigned int r = 0; r < rows; ++r) {
            if (progress_) {
                if (progress_->cancel.load())
                    throw WorkbookCancelled();
                // rows is above 0 inside the loop, so the division holds; row 250 of 1,000 gives
                // 250. A cancel is noticed once per row.
                progress_->permille.store(int(qint64(r) * 1000 / rows));
            }
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle_, r, c, &value) != FREEXL_OK)
                    throw WorkbookError(QStringLiteral("Книга повреждена: ячейка %1:%2 не читается.").arg(r + 1).arg(c + 1));
                // A cell of another type gives an empty text, which put() drops.
                cells.put(int(r), int(c), text(value));
            }
        }
        return shape(cells, name ? QString::fromUtf8(name) : QString(), limits_);
    }

private:
    static QString text(const FreeXL_CellValue& v)
    {
        switch (v.type) {
        case FREEXL_CELL_INT: return QString::number(v.value.int_value);
        case FREEXL_CELL_DOUBLE: return WorkbookNumberText(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: return QString::fromUtf8(v.value.text_value);
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            QString t = QString::fromLatin1(v.value.text_value);
            // A time alone gets the day that serial 0 stands for in WorkbookDateText() under the
            // 1900 system, so a quarter of a day reads 30.12.1899 6:00:00 from either format.
            if (v.type == FREEXL_CELL_TIME)
                t = QStringLiteral("1899-12-30 ") + t;
            // More than ten characters mean that a time follows the date. The cut at 19 drops
            // whatever stands after the seconds, which the pattern would not accept.
            const QDateTime dt = QDateTime::fromString(t.left(19), t.size() > 10 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                                                  : QStringLiteral("yyyy-MM-dd"));
            if (!dt.isValid())
                return t;
            QString out = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
            // Midnight is taken as a date alone: 2024-03-05 00:00:00 gives 05.03.2024, while
            // 09:30:00 on that day gives 05.03.2024 9:30:00.
            if (dt.time() != QTime(0, 0))
                out += dt.time().toString(QStringLiteral(" H:mm:ss"));
            return out;
        }
        default: return QString();
        }
    }

    const void* handle_ = nullptr;
    WorkbookLimits limits_;
    WorkbookProgress* progress_;
};

}  // namespace

QString WorkbookNumberText(double value)
{
    // Goes first, because converting a NaN or an infinity to qint64 below has no defined result.
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole numbers lose their fraction, so 5.0 gives 5. The bound keeps the value within qint64,
    // which ends near 9.2e18.
    if (value == std::floor(value) && std::fabs(value) < 1e18)
        return QString::number(qint64(value));
    // The fewest digits that read back as the same double, without an exponent: 0.1 gives 0,1 and
    // 1e-7 gives 0,0000001. The C locale keeps the system's settings out of it, so there is always
    // a point to turn into the comma.
    QString text = QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString WorkbookDateText(double serial, bool from1904)
{
    // Rounds down, not toward zero, so the rest of the day is never negative: -0.25 gives day -1
    // and 64800 seconds.
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    // A fraction a hair under a full day rounds up to 86400 seconds, which QTime would wrap to
    // 0:00:00 of the same day. It is carried into the next day instead.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Serial 1 is 01.01.1900 and 59 is 28.02.1900, both counted from 31.12.1899. From 61 on the
    // base lies a day earlier to make up for the day that never was, so 60 and 61 both give
    // 01.03.1900.
    QDate date;
    if (from1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 1 && days < 61)  // Excel's day 60 is 29.02.1900, which never was
        date = QDate(1899, 12, 31).addDays(days);
    else  // a time alone (day 0) is a moment of 30.12.1899, as the .xls reader gives it
        date = QDate(1899, 12, 30).addDays(days);
    QString text = date.toString(QStringLiteral("dd.MM.yyyy"));
    if (seconds != 0)
        text += QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral(" H:mm:ss"));
    return text;
}

WorkbookSheet ReadWorkbook(const QString& path, const WorkbookLimits& limits, WorkbookProgress* progress)
{
    QFile file(path);
    // Opened here just to look at the start and to report an unreadable file with the system's
    // reason; the readers open the path again themselves.
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("Не удалось открыть файл %1: %2").arg(path, file.errorString()));
    // A shorter file gives fewer bytes, which then match neither signature; the test for old books
    // asks for the size before it looks at single bytes.
    const QByteArray head = file.read(8);
    file.close();
    // The start of any zip archive. Whether it holds a book shows when XlsxReader looks for its
    // workbook part.
    if (head.startsWith("PK\x03\x04"))
        return XlsxReader(path, limits, progress).read();
    // The start of a compound file, the container of .xls. An encrypted .xlsx is wrapped in the
    // same container and so ends up here as well.
    if (head == QByteArray::fromHex("d0cf11e0a1b11ae1"))
        return XlsReader(path, limits, progress).read();
    // Excel 2.x to 4.0 wrote a bare record stream that starts with its BOF record (0x0009, 0x0209, 0x0409).
    if (head.size() >= 4 && head.at(0) == 0x09 && (head.at(1) == 0x00 || head.at(1) == 0x02 || head.at(1) == 0x04)
        && head.at(3) == 0 && head.at(2) >= 4 && head.at(2) <= 16) {
        // The second byte tells the version: 0x00 gives 2, 0x02 gives 3 and 0x04 gives 4. The
        // condition above also wants a record length of 4 to 16, so that not every file starting
        // with 0x09 is taken for an old book.
        const int version = head.at(1) == 0x00 ? 2 : head.at(1) == 0x02 ? 3 : 4;
        throw WorkbookError(QStringLiteral("Книга сохранена в слишком старом формате Excel %1: такие книги не "
                                           "читаются. Сохраните её в Excel как .xlsx или .xls (Excel 97–2003).")
                                .arg(version == 2 ? QStringLiteral("2.x") : QStringLiteral("%1.0").arg(version)));
    }
    throw WorkbookError(QStringLiteral("Файл не является книгой Excel (.xlsx или .xls): ") + path);
}
