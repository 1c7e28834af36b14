// The grid exporter (.xlsx, HTML, printing) and ExportGridToExcel.

#include "core/shared_routines.h"
#include "fixtures/report_text.h"
#include "fixtures/support.h"
#include "platform/sqlite_db.h"
#include "platform/workbook.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"
#include "platform_ui/grid_exporter.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStandardItemModel>
#include <QStringDecoder>
#include <QTest>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <QFile>
#include <QUrl>
#include <QStandardPaths>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// Reads one part of a workbook's zip archive into memory. A missing file, a missing entry and a
// failed read all give an empty array; the XML readers below then stop at once, so the problem
// shows up as empty cells in the comparisons and not as an error here.
QByteArray zipEntry(const QString& zipPath, const QString& entry)
{
    QuaZip zip(zipPath);
    // QuaZipFile reads whichever entry the archive has made current, so the entry must be selected
    // before the file object is opened.
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(entry))
        return QByteArray();
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// One cell as the sheet's XML holds it, before any number or date is interpreted; a date therefore
// appears as its day number in the value.
struct Cell {
    QString type;   // the t attribute: "s" shared string, "inlineStr" text in the cell, "b" boolean, empty number
    QString style;  // the s attribute
    QString value;  // <v>, a shared string resolved, or the cell's own text
};

// The first sheet of a workbook read back: cells by reference and the outline level of each row.
struct Sheet {
    // Keyed by references such as "B2". Only cells present in the XML get an entry, so contains()
    // tells a cell that was never written from one written with no text.
    QHash<QString, Cell> cells;
    QHash<int, int> outline;  // row number -> level
    // The r attribute of the last row element read, header included; it is a row number and not a
    // count of elements.
    int lastRow = 0;
    QStringList dateFormats;  // numFmt codes of styles.xml

    // Parses three parts of the archive in turn. The shared strings come first because the cells
    // of the sheet refer to them by index.
    explicit Sheet(const QString& path)
    {
        QStringList shared;
        QXmlStreamReader strings(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
        while (!strings.atEnd()) {
            strings.readNext();
            // A shared string may be split into several formatted runs, each with its own t
            // element. Each si therefore opens a new entry and every t below is appended to the
            // latest one, which keeps the list index equal to the string's index.
            if (strings.isStartElement() && strings.name() == QLatin1String("si"))
                shared << QString();
            else if (strings.isStartElement() && strings.name() == QLatin1String("t"))
                shared.last() += strings.readElementText();
        }
        QXmlStreamReader xml(zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
        // The value elements carry no reference of their own, so the reference of the last c
        // element is remembered for the v or t that follows it.
        QString ref;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const auto attrs = xml.attributes();
            if (xml.name() == QLatin1String("row")) {
                lastRow = attrs.value(QLatin1String("r")).toInt();
                // A row without the outlineLevel attribute converts to 0, the level of a top row.
                outline[lastRow] = attrs.value(QLatin1String("outlineLevel")).toInt();
            } else if (xml.name() == QLatin1String("c")) {
                ref = attrs.value(QLatin1String("r")).toString();
                cells[ref] = Cell{attrs.value(QLatin1String("t")).toString(),
                                  attrs.value(QLatin1String("s")).toString(), QString()};
            } else if (xml.name() == QLatin1String("v")) {
                Cell& c = cells[ref];
                c.value = xml.readElementText();
                // The v element of a shared string holds an index into the list. An index outside
                // the list gives an empty string through value() and does not crash.
                if (c.type == QLatin1String("s"))
                    c.value = shared.value(c.value.toInt());
            } else if (xml.name() == QLatin1String("t")) {
                cells[ref].value += xml.readElementText();  // a text written in the cell
            }
        }
        QXmlStreamReader styles(zipEntry(path, QStringLiteral("xl/styles.xml")));
        while (!styles.atEnd()) {
            styles.readNext();
            // Collects the custom formats declared anywhere in the styles, without linking them to
            // the cells that use them. A test can thus prove that a format exists, but not which
            // cell has it.
            if (styles.isStartElement() && styles.name() == QLatin1String("numFmt"))
                dateFormats << styles.attributes().value(QLatin1String("formatCode")).toString();
        }
    }
    // An absent cell and an empty one both give an empty string here; where the difference
    // matters, the tests ask cells.contains().
    QString text(const QString& ref) const { return cells.value(ref).value; }
    QString type(const QString& ref) const { return cells.value(ref).type; }
};

// Builds one model row and keeps each value's own QVariant type in the display role, so the
// exporter meets real numbers and dates and not their text. The items are raw pointers that belong
// to the caller until appendRow() hands them to a model or a parent item.
QList<QStandardItem*> itemRow(const QVariantList& values)
{
    QList<QStandardItem*> items;
    for (const QVariant& v : values) {
        auto* item = new QStandardItem;
        item->setData(v, Qt::DisplayRole);
        items << item;
    }
    return items;
}

// Number (text), date, sum, description, created, signed (check box).
void fillFlat(QStandardItemModel& model)
{
    model.setHorizontalHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Сумма"),
                                     QStringLiteral("Описание"), QStringLiteral("Создан"),
                                     QStringLiteral("Подписан")});
    // The values are picked for their edge cases: a number with leading zeros held as text, a
    // fractional sum, markup characters and quotes, and a time with a one-digit hour. The last
    // column has no value at all, only the check state set below.
    model.appendRow(itemRow({QStringLiteral("001"), QDate(2024, 2, 1), 1234.5,
                             QStringLiteral("Письмо <b> & \"Ромашка\""), QDateTime(QDate(2024, 2, 1), QTime(9, 5, 7)),
                             QVariant()}));
    // The second row covers empty cells, a whole number, a line break inside a text and a
    // character outside code page 1251.
    model.appendRow(itemRow({QStringLiteral("002"), QVariant(), 7, QStringLiteral("Строка\nвторая 中"), QVariant(),
                             QVariant()}));
    // Only the first row's item becomes a check box, so a boolean cell is expected in F2 alone.
    model.item(0, 5)->setCheckable(true);
    model.item(0, 5)->setCheckState(Qt::Checked);
}

// Masters with detail rows, one detail with a row of its own.
void fillTree(QStandardItemModel& model)
{
    model.setHorizontalHeaderLabels({QStringLiteral("Документ"), QStringLiteral("Сумма")});
    QList<QStandardItem*> first = itemRow({QStringLiteral("Договор 1"), 100});
    QList<QStandardItem*> detail = itemRow({QStringLiteral("Этап 1.1"), 40});
    // Child rows hang on the item in the first column of their parent row. The detail must be
    // given its own child through that item, as must the master.
    detail.first()->appendRow(itemRow({QStringLiteral("Акт 1.1.1"), 40}));
    first.first()->appendRow(detail);
    first.first()->appendRow(itemRow({QStringLiteral("Этап 1.2"), 60}));
    model.appendRow(first);
    model.appendRow(itemRow({QStringLiteral("Договор 2"), 5}));
}

// A window's source that tells what it hands out: the rows of each block, and at each block the rows the grid
// holds and how far the printout has been written.
class CountingSource : public GridRowSource {
public:
    // Takes over the wrapped source and forwards every call to it. The second argument is the path
    // of the printout whose growing size is sampled; the file need not exist yet.
    CountingSource(std::unique_ptr<GridRowSource> source, QString watched)
        : source_(std::move(source)), watched_(std::move(watched))
    {
    }
    QString keyField() const override { return source_->keyField(); }
    SqlQuery firstRows(const GridSourceQuery& q, int limit) override { return source_->firstRows(q, limit); }
    SqlQuery keys(const GridSourceQuery& q) override { return source_->keys(q); }
    // All measuring happens before the query is forwarded, so the samples describe the state at
    // the moment a block is asked for, without the rows of that block.
    SqlQuery rows(const std::vector<qint64>& keys) override
    {
        blocks.push_back(int(keys.size()));
        // The model is unknown until the test sets it after opening the window; reads made before
        // that count as zero cached rows.
        held = std::max(held, model ? model->cachedRows() : 0);
        // Overwritten at each block, so in the end it holds the size at the last one. A file that
        // does not exist yet has size 0.
        writtenAtLastBlock = QFileInfo(watched_).size();
        return source_->rows(keys);
    }
    std::vector<std::pair<QString, int>> groups(const GridSourceQuery& q) override { return source_->groups(q); }
    SqlQuery keysInGroups(const GridSourceQuery& q) override { return source_->keysInGroups(q); }
    SqlQuery groupValues(const GridSourceQuery& q) override { return source_->groupValues(q); }

    // Not owned; the grid that owns the model must outlive any read made through this source.
    const GridModel* model = nullptr;
    std::vector<int> blocks;
    int held = 0;
    qint64 writtenAtLastBlock = 0;

private:
    std::unique_ptr<GridRowSource> source_;
    QString watched_;
};

// Both printouts that are compared go through here, so they share format and page size and their
// page breaks can match. It must be called before painting begins on the printer.
void printTo(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
}

}  // namespace

class TestGridExporter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void xlsxTypedValues();
    void xlsxDetailRowsFollowTheirMaster();
    void xlsxChosenColumns();
    void xlsxCellLimitsAndErrors();
    void xlsxWritesTheWholeText();
    void largeExportWrittenInPieces();
    void htmlInCodePage1251();
    void printPreview();
    void windowPrintStreamsPages();
    void exportGridToExcel_data();
    void exportGridToExcel();
    void exportGridToExcelCancelled();
};

void TestGridExporter::initTestCase()
{
    // Fixes the number and date forms the HTML test expects, such as 1234,5 and 9:05:07, whatever
    // the machine's own settings. The workbook is expected to keep the plain 1234.5 under the same
    // locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// Checks that each kind of value arrives as its own cell type: text inline, numbers and dates as
// untyped numeric cells, and the check box as a boolean.
void TestGridExporter::xlsxTypedValues()
{
    QStandardItemModel model;
    fillFlat(model);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    GridExporter(model).writeXlsx(path);

    Sheet sheet(path);
    QCOMPARE(sheet.lastRow, 3);
    QCOMPARE(sheet.text(QStringLiteral("A1")), QStringLiteral("Номер"));
    QCOMPARE(sheet.text(QStringLiteral("F1")), QStringLiteral("Подписан"));
    // A number kept as text stays text.
    QCOMPARE(sheet.type(QStringLiteral("A2")), QStringLiteral("inlineStr"));
    QCOMPARE(sheet.text(QStringLiteral("A2")), QStringLiteral("001"));
    // 2024-02-01 is day 45323 of the workbook calendar, shown through a date format.
    QCOMPARE(sheet.type(QStringLiteral("B2")), QString());
    QCOMPARE(sheet.text(QStringLiteral("B2")), QStringLiteral("45323"));
    QVERIFY(!sheet.cells.value(QStringLiteral("B2")).style.isEmpty());
    QVERIFY(sheet.dateFormats.contains(QStringLiteral("dd.mm.yyyy")));
    QVERIFY(sheet.dateFormats.contains(QStringLiteral("dd.mm.yyyy hh:mm:ss")));
    QCOMPARE(sheet.text(QStringLiteral("C2")), QStringLiteral("1234.5"));
    QCOMPARE(sheet.type(QStringLiteral("C2")), QString());
    QCOMPARE(sheet.text(QStringLiteral("D2")), QStringLiteral("Письмо <b> & \"Ромашка\""));
    // The time is the fraction of the day after the day number: 9:05:07 is 32707 seconds, and
    // 32707 / 86400 is about 0.37855, so the cell holds about 45323.37855. The comparison of
    // doubles tolerates rounding in the last digits.
    QCOMPARE(sheet.text(QStringLiteral("E2")).toDouble(), 45323 + (9 * 3600 + 5 * 60 + 7) / 86400.0);
    QCOMPARE(sheet.type(QStringLiteral("F2")), QStringLiteral("b"));
    QCOMPARE(sheet.text(QStringLiteral("F2")), QStringLiteral("1"));
    QCOMPARE(sheet.text(QStringLiteral("C3")), QStringLiteral("7"));
    QCOMPARE(sheet.text(QStringLiteral("D3")), QStringLiteral("Строка\nвторая 中"));
    // Empty cells stay empty.
    QVERIFY(!sheet.cells.contains(QStringLiteral("B3")));
    QVERIFY(!sheet.cells.contains(QStringLiteral("E3")));

    // LibreOffice reads the texts written in the cells.
    QTemporaryDir out;
    // A profile folder of its own keeps the conversion apart from the user's LibreOffice, whose
    // running instance would otherwise hold the profile or take over the request.
    QTemporaryDir profile;
    runTool(QStandardPaths::findExecutable(QStringLiteral("soffice")),
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
             QStringLiteral("--outdir"), out.path(), path},
            180000);
    // The converter keeps the base name and changes the extension, so list.xlsx becomes list.csv
    // in the output folder.
    QFile csv(QDir(out.path()).filePath(QStringLiteral("list.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    // In csv a field that contains quotes is enclosed in quotes and its inner quotes are doubled,
    // hence the triple quotes at the end of the expected text.
    QVERIFY2(text.startsWith(QStringLiteral("Номер,")) && text.contains(QStringLiteral("001,"))
                 && text.contains(QStringLiteral("\"Письмо <b> & \"\"Ромашка\"\"\"")),
             qPrintable(text));
}

void TestGridExporter::xlsxDetailRowsFollowTheirMaster()
{
    QStandardItemModel model;
    fillTree(model);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.xlsx"));
    GridExporter(model).writeXlsx(path);

    Sheet sheet(path);
    const QStringList order{QStringLiteral("Документ"), QStringLiteral("Договор 1"), QStringLiteral("Этап 1.1"),
                            QStringLiteral("Акт 1.1.1"), QStringLiteral("Этап 1.2"), QStringLiteral("Договор 2")};
    // One level for each sheet row, the header first. Row 4 is the act under a stage under a
    // contract, two steps below the top, so its level is 2; row 6 returns to 0 with the next
    // contract.
    const QList<int> levels{0, 0, 1, 2, 1, 0};
    QCOMPARE(sheet.lastRow, 6);
    for (int row = 1; row <= 6; ++row) {
        QCOMPARE(sheet.text(QStringLiteral("A%1").arg(row)), order.at(row - 1));
        QCOMPARE(sheet.outline.value(row), levels.at(row - 1));
    }
    QCOMPARE(sheet.text(QStringLiteral("B4")), QStringLiteral("40"));
}

void TestGridExporter::xlsxChosenColumns()
{
    QStandardItemModel model;
    fillFlat(model);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cols.xlsx"));
    // The list holds model columns in the order they are to be written: column 3 goes to A and
    // column 0 to B. Nothing may appear in C, because columns left out of the list are not
    // exported.
    GridExporter(model, {3, 0}).writeXlsx(path);

    Sheet sheet(path);
    QCOMPARE(sheet.text(QStringLiteral("A1")), QStringLiteral("Описание"));
    QCOMPARE(sheet.text(QStringLiteral("B1")), QStringLiteral("Номер"));
    QCOMPARE(sheet.text(QStringLiteral("B3")), QStringLiteral("002"));
    QVERIFY(!sheet.cells.contains(QStringLiteral("C1")));
}

void TestGridExporter::xlsxCellLimitsAndErrors()
{
    // A text longer than a cell holds is cut at the cell's limit instead of failing the export; a control
    // character is written in the workbook's escaped form, so the sheet stays well-formed XML.
    QStandardItemModel model(1, 2);
    // The model has no header texts of its own, yet the header still takes row 1, so this data row
    // is read back as row 2.
    model.setData(model.index(0, 0), QString(40000, QChar(u'я')));
    // The literal is split because a hex escape takes every hex digit that follows: "\x01b" would
    // be the single character 0x1B and not 0x01 followed by b.
    model.setData(model.index(0, 1), QStringLiteral("a\x01" "b"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    GridExporter(model).writeXlsx(path);
    const Sheet sheet(path);
    QCOMPARE(sheet.text(QStringLiteral("A2")).size(), 32767);
    QCOMPARE(sheet.text(QStringLiteral("B2")), QStringLiteral("a_x0001_b"));

    // The parent folder does not exist, so the file cannot be created. The export must report this
    // by throwing and must leave nothing at that path.
    const QString unwritable = dir.filePath(QStringLiteral("no-such-folder/list.xlsx"));
    QVERIFY_THROWS_EXCEPTION(ExportError, GridExporter(model).writeXlsx(unwritable));
    QVERIFY(!QFile::exists(unwritable));
    QVERIFY_THROWS_EXCEPTION(ExportError, GridExporter(model).writeHtml(dir.filePath(QStringLiteral("x/y.html"))));
}

// A cell shown shortened (a long text's companion) is written with the whole text its model answers.
void TestGridExporter::xlsxWritesTheWholeText()
{
    QStandardItemModel model(1, 2);
    // Longer than the shortened display text but well under the 32767 characters a cell holds, so
    // the limit plays no part in the comparison.
    const QString whole = QString(6036, QChar(u'ж'));
    model.setData(model.index(0, 0), whole.left(254));
    // The display role keeps the first 254 characters while this role answers all 6036; the
    // exporter has to prefer it. The second cell has no such role and must fall back to its
    // display text.
    model.setData(model.index(0, 0), whole, GridExporter::WholeTextRole);
    model.setData(model.index(0, 1), QStringLiteral("коротко"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.xlsx"));
    GridExporter(model).writeXlsx(path);
    const Sheet sheet(path);
    QCOMPARE(sheet.text(QStringLiteral("A2")), whole);
    QCOMPARE(sheet.text(QStringLiteral("B2")), QStringLiteral("коротко"));
}

void TestGridExporter::largeExportWrittenInPieces()
{
    // Far more rows than one piece of the file holds: every row read back in order, none lost or doubled where
    // one piece ends and the next begins.
    constexpr int masters = 3000;
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({QStringLiteral("Документ"), QStringLiteral("Сумма"), QStringLiteral("Дата"),
                                     QStringLiteral("Контрагент")});
    // Everything in a row follows from its number, so the same function builds the model and later
    // gives the expected values.
    auto values = [](int n) {
        return QVariantList{QStringLiteral("Договор № %1").arg(n), n, QDate(2024, 1, 1).addDays(n % 366),
                            QStringLiteral("Ромашка & <%1>").arg(n % 7)};
    };
    for (int m = 0; m < masters; ++m) {
        // Master m takes number 2m and its detail 2m + 1. Written master first, the rows then run
        // 0, 1, 2 and so on, and any lost, doubled or swapped row shows as a mismatch at its
        // number.
        QList<QStandardItem*> master = itemRow(values(2 * m));
        master.first()->appendRow(itemRow(values(2 * m + 1)));
        model.appendRow(master);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    GridExporter(model).writeXlsx(path);

    const WorkbookSheet book = ReadWorkbook(path);
    QCOMPARE(book.headers, QStringList({QStringLiteral("Документ"), QStringLiteral("Сумма"), QStringLiteral("Дата"),
                                        QStringLiteral("Контрагент")}));
    QCOMPARE(book.rows.size(), 2 * masters);
    for (int n = 0; n < 2 * masters; ++n) {
        const QVariantList v = values(n);
        // The workbook reader gives every cell as text, so the date is compared in its displayed
        // form and the sum as its digits.
        const QStringList expected{v[0].toString(), v[1].toString(), v[2].toDate().toString(u"dd.MM.yyyy"),
                                   v[3].toString()};
        QCOMPARE(book.rows.at(n), expected);
    }
    const Sheet sheet(path);
    QCOMPARE(sheet.lastRow, 2 * masters + 1);
    // Row 1 is the header, so row 2 holds number 0, a master at level 0, and row 3 holds number 1,
    // its detail at level 1. From there the level is simply the row's parity.
    for (int row = 2; row <= sheet.lastRow; ++row)
        QCOMPARE(sheet.outline.value(row), row % 2);

    // The page written to a file in pieces is the page html() gives whole.
    const QString htmlPath = dir.filePath(QStringLiteral("large.html"));
    GridExporter(model).writeHtml(htmlPath, QStringLiteral("Отчёт"));
    const QByteArray whole = GridExporter(model).html(QStringLiteral("Отчёт"));
    // Makes sure the page is large enough for the comparison to say something about writing in
    // pieces.
    QVERIFY(whole.size() > 200000);
    QVERIFY(readBytes(htmlPath) == whole);
}

void TestGridExporter::htmlInCodePage1251()
{
    QStandardItemModel model;
    fillFlat(model);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.html"));
    GridExporter(model).writeHtml(path, QStringLiteral("Журнал"));

    const QByteArray bytes = readBytes(path);
    QVERIFY(bytes.contains("<meta charset=\"windows-1251\">"));
    QVERIFY(bytes.contains("\xcd\xee\xec\xe5\xf0"));                  // "Номер" in code page 1251
    QVERIFY(!bytes.contains(QStringLiteral("Номер").toUtf8()));
    QStringDecoder decode("windows-1251");
    // The decoder does its work only when its result is turned into a QString, so hasError() is
    // meaningful after this line and not before.
    const QString text = decode(bytes);
    QVERIFY(!decode.hasError());
    QVERIFY(text.contains(QStringLiteral("<title>Журнал</title>")));
    QVERIFY(text.contains(QStringLiteral("<th>Номер</th><th>Дата</th>")));
    // The number and dates appear in the Russian locale's form, markup characters are escaped, and
    // the checked box becomes a check mark written as a character reference.
    QVERIFY(text.contains(QStringLiteral("<td>001</td><td>01.02.2024</td><td>1234,5</td>"
                                         "<td>Письмо &lt;b&gt; &amp; &quot;Ромашка&quot;</td>"
                                         "<td>01.02.2024 9:05:07</td><td>&#10003;</td>")));
    // A line break shows as one; a character the code page lacks is a character reference.
    QVERIFY(text.contains(QStringLiteral("<td>Строка<br>вторая &#20013;</td>")));

    QStandardItemModel tree;
    fillTree(tree);
    const QString page = decode(GridExporter(tree).html());
    const QStringList order{QStringLiteral("Договор 1"), QStringLiteral("Этап 1.1"), QStringLiteral("Акт 1.1.1"),
                            QStringLiteral("Этап 1.2"), QStringLiteral("Договор 2")};
    qsizetype at = 0;
    for (const QString& name : order) {
        const qsizetype next = page.indexOf(name, at);
        // The search resumes from the previous hit, so a name that stands earlier in the page is
        // not found. A missing name gives -1 and fails the same condition.
        QVERIFY2(next > at, qPrintable(name));
        at = next;
    }
}

void TestGridExporter::printPreview()
{
    QStandardItemModel model;
    fillTree(model);
    GridExporter exporter(model);

    // The document's owner is a temporary that lives to the end of this statement, long enough for
    // the text to be copied out.
    const QString plain = exporter.printDocument().get()->toPlainText();
    QVERIFY(plain.contains(QStringLiteral("Документ")));
    QVERIFY(plain.contains(QStringLiteral("Акт 1.1.1")));

    QTemporaryDir dir;
    TestProgram p(dir.path());
    int pages = 0;
    // Starts as a size other than the expected one, so the check for Letter can pass only if the
    // handler really read the printer.
    QPageSize::PageSizeId size = QPageSize::A4;
    // The handler must be registered before print(), which opens the dialog. A failed QVERIFY
    // inside it leaves only the lambda; pages then stays 0 and the check after print() fails as
    // well.
    p.dialogs->onModal([&](QDialog& d) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&d);
        QVERIFY(preview);
        auto* widget = d.findChild<QPrintPreviewWidget*>();
        QVERIFY(widget);
        // Lays the pages out now; the count could otherwise be read before the preview has been
        // generated.
        widget->updatePreview();
        pages = widget->pageCount();
        size = preview->printer()->pageLayout().pageSize().id();
    });
    exporter.print(p->dialogs(), nullptr);
    QCOMPARE(p.dialogs->modals, QStringList{QStringLiteral("GridPrintPreview")});
    QVERIFY(pages >= 1);
    QCOMPARE(size, QPageSize::Letter);
}

// A window onto more rows than the grid keeps: the printout reads them in blocks as its pages need them and shows
// what the whole document printed at once shows, page for page.
void TestGridExporter::windowPrintStreamsPages()
{
    QTemporaryDir dir;
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("rows.db")), QString(), SqliteDb::Mode::Create);
    constexpr int kRows = 2500;
    // Every 97th row gets a longer value with a line break, 25 rows of the 2500, so row heights
    // differ and page breaks depend on the content.
    db->execScript(QStringLiteral(
        "CREATE TABLE j (KOD INTEGER PRIMARY KEY, TYPE_DO TEXT, VALUE_SPR TEXT, USER_ADD TEXT);"
        "INSERT INTO j (TYPE_DO, VALUE_SPR, USER_ADD) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < %1) SELECT printf('row %04d', i), CASE WHEN i % 97 = 0 THEN 'Удаление документа ' || i || "
        "char(10) || 'вторая строка' ELSE 'v' || i END, 'u' || (i % 7) FROM n;")
                         .arg(kRows));
    const QString streamed = dir.filePath(QStringLiteral("streamed.pdf"));
    auto owned = std::make_unique<CountingSource>(
        std::make_unique<SqlRowSource>(*db, QStringLiteral("SELECT * FROM j"), QVariantList(), QStringLiteral("KOD")),
        streamed);
    // Kept because ownership moves into the grid below; the pointer is good only while the grid
    // holds this source.
    CountingSource* source = owned.get();
    // Declared after the database, so it is destroyed first, along with the source that reads from
    // it.
    Grid grid;
    grid.setKeyField(QStringLiteral("KOD"));
    grid.addColumn(QStringLiteral("c1"), QStringLiteral("TYPE_DO"), QStringLiteral("Тип действия"));
    grid.addColumn(QStringLiteral("c2"), QStringLiteral("VALUE_SPR"), QStringLiteral("Значение"));
    grid.addColumn(QStringLiteral("c3"), QStringLiteral("USER_ADD"), QStringLiteral("Пользователь"));
    grid.openWindow(std::move(owned));
    // The row count is compared with all 2500 rows next, so loading has to be complete by then.
    grid.finishLoad();
    QCOMPARE(grid.rowCount(), kRows);
    source->model = grid.model();
    const GridExporter exporter(*grid.model(), grid.visibleColumnOrder());

    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printTo(printer, whole);
        // The reference printout: the whole document is built first and then printed in one go.
        exporter.printDocument(QStringLiteral("Журнал")).get()->print(&printer);
    }
    // The reference printout read through the same source, so its blocks and cache figure are
    // dropped before the streamed one is measured.
    source->blocks.clear();
    source->held = 0;
    {
        QPrinter printer(QPrinter::HighResolution);
        printTo(printer, streamed);
        exporter.printPages(printer, QStringLiteral("Журнал"));
    }
    const QString text = pdfText(streamed);
    // With only a few pages the checks on streaming below would prove little.
    QVERIFY(pdfPages(whole) > 20);
    QCOMPARE(pdfPages(streamed), pdfPages(whole));
    QCOMPARE(text, pdfText(whole));
    QVERIFY(text.contains(QStringLiteral("row 0001")) && text.contains(QStringLiteral("row 2500")));

    // Read in the grid's blocks by key (eight pages of 64 a query when read one after another), never every row
    // at once, and the pages written while the rows come in.
    QVERIFY(!source->blocks.empty());
    QVERIFY(*std::max_element(source->blocks.begin(), source->blocks.end()) <= 8 * 64);
    // 2500 / 64 is 39 in whole numbers, so fewer than 39 queries are allowed; reading a single
    // page of 64 rows at a time would need 40.
    QVERIFY(source->blocks.size() < size_t(kRows) / 64);
    QVERIFY2(source->held < kRows, qPrintable(QString::number(source->held)));
    // By the last block more than half of the final file must be on disk. A printout that gathered
    // all rows before writing would still have almost nothing there.
    QVERIFY2(source->writtenAtLastBlock > QFileInfo(streamed).size() / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(source->writtenAtLastBlock).arg(QFileInfo(streamed).size())));
}

void TestGridExporter::exportGridToExcel_data()
{
    // The first column is the name the user picks, the second the name expected on disk: .xlsx is
    // added when missing, kept in either letter case, and put in place of .xls.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "a" << "a.xlsx";
    QTest::newRow("already .xlsx") << "a.xlsx" << "a.xlsx";
    QTest::newRow("upper case .XLSX") << "a.XLSX" << "a.XLSX";
    QTest::newRow("old .xls") << "a.xls" << "a.xlsx";
}

void TestGridExporter::exportGridToExcel()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    QTemporaryDir dir;
    // The chooser is expected to suggest "Report" in this folder, so the process's current folder
    // is set before the export is called.
    QDir::setCurrent(dir.path());
    TestProgram p(dir.path());
    QStandardItemModel model;
    fillFlat(model);
    // The answer has to be ready before the call, which asks for the file and writes it in one go.
    p.dialogs->answerFile(dir.filePath(chosen));
    ExportGridToExcel(*p, model);

    const QString file = dir.filePath(written);
    QCOMPARE(p.dialogs->choosers.size(), 1);
    QVERIFY(p.dialogs->choosers.first().endsWith(QStringLiteral(" | ") + dir.filePath(QStringLiteral("Report"))
                                                 + QStringLiteral(" | xlsx (*.xlsx *.XLSX)")));
    // The listing must hold exactly the one workbook, so a leftover under the chosen name, such as
    // a.xls, would fail here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(Sheet(file).text(QStringLiteral("A2")), QStringLiteral("001"));
    QCOMPARE(p.shell->opened, QStringList{file});
}

void TestGridExporter::exportGridToExcelCancelled()
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    TestProgram p(dir.path());
    QStandardItemModel model;
    fillFlat(model);
    ExportGridToExcel(*p, model);  // the chooser answers nothing
    QCOMPARE(p.dialogs->choosers.size(), 1);
    // Cancelling must have no effect beyond the question itself: no file is created and nothing is
    // handed to the shell to open.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(p.shell->opened.isEmpty());
}

QTEST_MAIN(TestGridExporter)
#include "test_grid_exporter.moc"
