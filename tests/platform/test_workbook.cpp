// Workbook reading: the committed fixtures (made by fixtures/workbooks/make_workbooks.py) give the same texts in
// both kinds; hand-made .xlsx parts show the rarer cell kinds and the broken files.

#include "platform/workbook.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using Parts = QMap<QString, QByteArray>;

namespace {

// The path starts from a compile-time source directory, so the tests find the fixtures whatever
// the working directory is. The trailing slash lets a bare file name be appended.
const QString kFixtures = QStringLiteral(TESSARIN_SOURCE_DIR "/tests/fixtures/workbooks/");

// The names must be distinct and filled for all columns: the second "Название" carries the suffix
// _2, and "F3" has the form a column without a heading gets from its place, like F2 in
// onlyCellsWithValuesCount.
const QStringList kHeaders = {QStringLiteral("Идентификатор"), QStringLiteral("Название"), QStringLiteral("F3"),
                              QStringLiteral("Дата"), QStringLiteral("Сумма"), QStringLiteral("Название_2"),
                              QStringLiteral("Флаг")};

// One table serves all fixtures, so a difference between the file kinds shows up as a failed
// comparison. Only the flag texts are parameters; they fill the last column.
QList<QStringList> expectedRows(const QString& yes, const QString& no)
{
    // Each row has seven entries to match kHeaders, with QString() for a blank cell. Numbers use a
    // decimal comma, and a time appears only where the serial has a fraction.
    return {
        {QStringLiteral("A-1"), QStringLiteral("Договор поставки"), QStringLiteral("x"), QStringLiteral("05.03.2024"),
         QStringLiteral("1234,5"), QStringLiteral("дубль"), yes},
        {QStringLiteral("A-2"), QStringLiteral("Акт «сверки»"), QString(), QStringLiteral("31.12.2024 14:07:09"),
         QStringLiteral("1000000000000000"), QString(), no},
        {QStringLiteral("A-3"), QString(), QString(), QString(), QStringLiteral("42"), QString(), QString()},
        {QStringLiteral("7"), QStringLiteral("Число как идентификатор"), QString(), QStringLiteral("01.03.1900"),
         QStringLiteral("-0,25"), QString(), QString()},
    };
}

// A minimal .xlsx from its parts; parts given as null are left out.
void writeXlsx(const QString& path, const QMap<QString, QByteArray>& parts)
{
    // QVERIFY leaves by a plain return, so it can only be used here because the function returns
    // void. Creating the archive replaces an earlier file at the same path, which lets a test
    // write several books to one path.
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // The check is for null, not for empty: a part with zero bytes that is not null is still
        // written as an entry.
        if (it.value().isNull())
            continue;
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())));
        f.write(it.value());
        // A zip archive takes one entry at a time, so this one must be closed before the loop
        // opens the next.
        f.close();
    }
    // Closing writes the central directory at the end of the file; without it the archive could
    // not be opened for reading.
    zip.close();
}

// Attributes to splice in after an element name and a space. They make the spreadsheet namespace
// the default one and bind the prefix r, which the r:id attributes of the sheets need.
const QByteArray kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Two sheets whose first tab lives in sheet2.xml; shared strings with runs and a phonetic run; styles with a
// custom date format.
QMap<QString, QByteArray> handMadeParts(const QByteArray& sheetData, bool date1904 = false)
{
    QMap<QString, QByteArray> parts;
    // Tab order deliberately disagrees with both sheetId and file name: the first tab has sheetId
    // 2 and goes through rId7 to sheet2.xml. A reader that chose by the lowest id or by the name
    // sheet1.xml would get the wrong sheet.
    parts[QStringLiteral("xl/workbook.xml")] =
        "<workbook " + kMain + "><workbookPr date1904=\"" + (date1904 ? "1" : "0") + "\"/><sheets>"
        "<sheet name=\"Первый\" sheetId=\"2\" r:id=\"rId7\"/><sheet name=\"Второй\" sheetId=\"1\" r:id=\"rId1\"/>"
        "</sheets></workbook>";
    // The targets come in both forms: "worksheets/sheet1.xml" is relative to the folder xl, while
    // "/xl/worksheets/sheet2.xml" starts at the package root. Both have to lead to an entry of the
    // archive.
    parts[QStringLiteral("xl/_rels/workbook.xml.rels")] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "</Relationships>";
    // Cells refer to these by position: 0 is "Код", 1 is "Жирный текст" joined from two runs, 2 is
    // "Когда". The second run keeps its inner space, and the phonetic text must not end up in the
    // string.
    parts[QStringLiteral("xl/sharedStrings.xml")] =
        "<sst " + kMain + "><si><t>Код</t></si><si><r><t>Жир</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">ный текст</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>фонетика</t></rPh></si><si><t>Когда</t></si></sst>";
    // The s attribute of a cell is a position in cellXfs: 0 is plain, 1 the custom date format, 2
    // a number format, 3 the built-in date format 14. Format 165 holds the letters d and m only
    // inside quotes, so a search for date letters that ignores quoting would take it for a date.
    parts[QStringLiteral("xl/styles.xml")] =
        "<styleSheet " + kMain + "><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"&quot;dm&quot;0.00\"/></numFmts>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    // A decoy: its text "не этот" appears in the result only if the wrong sheet is chosen.
    parts[QStringLiteral("xl/worksheets/sheet1.xml")] = "<worksheet " + kMain + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>не этот</t></is></c></row></sheetData></worksheet>";
    // The dimension claims 1,048,576 rows whatever sheetData holds, so a table sized from it would
    // be far too large. The caller's rows go in unchecked, which lets the tests pass faulty cells.
    parts[QStringLiteral("xl/worksheets/sheet2.xml")] = "<worksheet " + kMain + "><dimension ref=\"A1:C1048576\"/><sheetData>" + sheetData + "</sheetData></worksheet>";
    return parts;
}

// The parts of handMadeParts with every element under the prefix x: (as some writers save them), and a cell
// typed as a shared string without a value.
QMap<QString, QByteArray> prefixedParts()
{
    const QByteArray ns = "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // Starting from the ordinary parts keeps the relationships, which still lead rId7 to
    // sheet2.xml. The four parts replaced below are the ones with prefixed elements.
    QMap<QString, QByteArray> parts = handMadeParts({});
    parts[QStringLiteral("xl/workbook.xml")] =
        "<x:workbook " + ns + "><x:workbookPr/><x:sheets><x:sheet name=\"Первый\" sheetId=\"2\" r:id=\"rId7\"/>"
        "</x:sheets></x:workbook>";
    // String 1 is split into the runs "Им" and "я", so the heading "Имя" comes out only if
    // prefixed runs are recognised and joined.
    parts[QStringLiteral("xl/sharedStrings.xml")] =
        "<x:sst " + ns + "><x:si><x:t>Код</x:t></x:si><x:si><x:r><x:t>Им</x:t></x:r><x:r><x:t>я</x:t></x:r></x:si></x:sst>";
    // Style 1 is the built-in date format 14 here, not the custom one of handMadeParts, so 45292
    // in A2 still has to read as 01.01.2024.
    parts[QStringLiteral("xl/styles.xml")] =
        "<x:styleSheet " + ns + "><x:cellXfs count=\"2\"><x:xf numFmtId=\"0\"/><x:xf numFmtId=\"14\"/></x:cellXfs>"
        "</x:styleSheet>";
    // C2 is typed as a shared string but has no value. The expected table has two columns, so such
    // a cell must neither fail as a bad index nor add a column.
    parts[QStringLiteral("xl/worksheets/sheet2.xml")] =
        "<x:worksheet " + ns + "><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
        "<x:c r=\"B1\" t=\"s\"><x:v>1</x:v></x:c></x:row><x:row r=\"2\"><x:c r=\"A2\" s=\"1\"><x:v>45292</x:v></x:c>"
        "<x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>Иван</x:t></x:is></x:c><x:c r=\"C2\" s=\"0\" t=\"s\"/></x:row>"
        "</x:sheetData></x:worksheet>";
    return parts;
}

// The sheets of handMadeParts with a chart sheet (or only chart sheets) before the worksheet.
QMap<QString, QByteArray> chartFirstParts(bool worksheetToo)
{
    QMap<QString, QByteArray> parts = handMadeParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                                    "<row r=\"2\"><c r=\"A2\"><v>5</v></c></row>");
    // The chart sheet is the first tab, so the reader has to pass over it by its relationship
    // type. Without the worksheet entry no tab with data is left, although sheet2.xml is still in
    // the archive.
    parts[QStringLiteral("xl/workbook.xml")] =
        "<workbook " + kMain + "><sheets><sheet name=\"Диаграмма\" sheetId=\"3\" r:id=\"rId9\"/>"
        + (worksheetToo ? QByteArray("<sheet name=\"Первый\" sheetId=\"2\" r:id=\"rId7\"/>") : QByteArray())
        + "</sheets></workbook>";
    QByteArray& rels = parts[QStringLiteral("xl/_rels/workbook.xml.rels")];
    // The new relationship is put in front of the closing tag, so those already there, rId7 among
    // them, keep working.
    rels.replace("</Relationships>",
                 "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                 "chartsheet\" Target=\"chartsheets/sheet1.xml\"/></Relationships>");
    parts[QStringLiteral("xl/chartsheets/sheet1.xml")] = "<chartsheet " + kMain + "><drawing r:id=\"rId1\"/></chartsheet>";
    return parts;
}

// Rows of one cell in column A and one in the last column (XFD): a tiny file whose extent is huge.
QByteArray farApartRows(int count)
{
    // XFD is column 16,384. The heading row is row 1 and is included in count.
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Код</t></is></c>"
                      "<c r=\"XFD1\" t=\"inlineStr\"><is><t>Край</t></is></c></row>";
    // Starting at 2 leaves count - 1 data rows: a count of 20,000 gives 19,999, the last holding
    // 20000 in A and 1 in XFD.
    for (int r = 2; r <= count; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"XFD" + n + "\"><v>1</v></c></row>";
    }
    return rows;
}

// Runs work in a child process whose address space is limited to what the test already has plus extra bytes;
// answers the child's exit code (0: work returned, 1: it threw, 2: it ran out of memory).
int inLimitedChild(qint64 extra, const std::function<void()>& work)
{
    // RLIMIT_AS covers the whole address space, including what is mapped already, so the present
    // size has to be added to the allowance. It stays 0 if the status file cannot be opened.
    qint64 size = 0;
    // The line looks like "VmSize:   123456 kB": seven characters are the label, the first word
    // after it is the number, and 1024 turns it into bytes.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                size = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    // The limit is set after the fork, so it binds only the child; in this process it would stay
    // in force for the tests that follow.
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{rlim_t(size + extra), rlim_t(size + extra)};
        setrlimit(RLIMIT_AS, &limit);
        int code = 0;
        // No exception may leave the child, or it would carry on as a second copy of the test
        // program. bad_alloc is caught first because the catch-all would otherwise report it as
        // code 1.
        try {
            work();
        } catch (const std::bad_alloc&) {
            code = 2;
        } catch (...) {
            code = 1;
        }
        // _exit skips the exit handlers, static destructors and stream buffers copied from the
        // parent, which would otherwise run or be written twice.
        _exit(code);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child ended by a signal has no exit code, so 3 stands for that and cannot be mistaken for
    // the codes set above.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 3;
}

}  // namespace

// Qt Test runs the private slots in turn; a slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row. Slots that write files each make their own
// temporary directory, so they do not depend on one another.
class TestWorkbook : public QObject {
    Q_OBJECT
private slots:
    void fixturesReadAlike_data();
    void fixturesReadAlike();
    void handMadeCells();
    void numberAndDateTexts_data();
    void numberAndDateTexts();
    void brokenFiles_data();
    void brokenFiles();
    void caps();
    void otherShapes_data();
    void otherShapes();
    void onlyCellsWithValuesCount();
    void stringLimits();
    void progressAndCancel();
    void deepNestingRefused_data();
    void deepNestingRefused();
};

void TestWorkbook::fixturesReadAlike_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("no");
    QTest::newRow("xlsx") << "sample.xlsx" << "1" << "0";
    // The expected dates are the same as for the other fixtures although this workbook counts days
    // from another epoch, so the reader has to allow for that.
    QTest::newRow("xlsx 1904") << "sample1904.xlsx" << "1" << "0";
    QTest::newRow("xls") << "sample.xls" << "1" << "0";
}

void TestWorkbook::fixturesReadAlike()
{
    QFETCH(QString, file);
    QFETCH(QString, yes);
    QFETCH(QString, no);
    // A lying extension changes nothing: the kind comes from the content.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("renamed.txt"));
    QVERIFY(QFile::copy(kFixtures + file, copy));
    const WorkbookSheet sheet = ReadWorkbook(copy);
    QCOMPARE(sheet.name, QStringLiteral("Документы"));
    QCOMPARE(sheet.headers, kHeaders);
    QCOMPARE(sheet.rows, expectedRows(yes, no));
}

void TestWorkbook::handMadeCells()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hand.xlsx"));
    // The second row is numbered 3 and the third has no number, so its place follows from the row
    // before it; its cells have no references and fall into A, B and C in order. No blank row may
    // appear for the missing row 2.
    writeXlsx(path, handMadeParts(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>2</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"B3\" s=\"1\"><v>45292</v></c>"
        "<c r=\"C3\" t=\"str\"><f>A1&amp;\"!\"</f><v>Код!</v></c></row>"
        "<row><c t=\"inlineStr\"><is><r><t>вст</t></r><r><t>роенная</t></r></is></c><c s=\"2\"><v>3.5</v></c>"
        "<c s=\"3\"><v>0.5</v></c></row>"));
    const WorkbookSheet sheet = ReadWorkbook(path);
    QCOMPARE(sheet.name, QStringLiteral("Первый"));
    QCOMPARE(sheet.headers, (QStringList{QStringLiteral("Код"), QStringLiteral("Когда"), QStringLiteral("Жирный текст")}));
    // Errors and formulas give the stored value, not the formula text. Style 2 leaves 3.5 a
    // number, while style 3 turns 0.5 into noon of 30.12.1899, the day that serial 0 stands for.
    QCOMPARE(sheet.rows, (QList<QStringList>{
                             {QStringLiteral("#DIV/0!"), QStringLiteral("01.01.2024"), QStringLiteral("Код!")},
                             {QStringLiteral("встроенная"), QStringLiteral("3,5"), QStringLiteral("30.12.1899 12:00:00")},
                         }));

    // The same serial in a 1904 workbook is four years and a day later.
    writeXlsx(path, handMadeParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>"
                                  "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45292</v></c></row>", true));
    // The two epochs are 1,462 days apart: 01.01.2024 plus 1,461 days is 01.01.2028, and one more
    // gives 02.01.2028.
    QCOMPARE(ReadWorkbook(path).rows, (QList<QStringList>{{QStringLiteral("02.01.2028")}}));
}

// An empty date means that only the number text is checked for that row.
void TestWorkbook::numberAndDateTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    // Early serials count from 31.12.1899: 31 days reach the end of January and 11 more give
    // 11.02.1900.
    QTest::newRow("integral") << 42.0 << "42" << "11.02.1900";
    QTest::newRow("1E+15") << 1e15 << "1000000000000000" << "";
    QTest::newRow("fraction") << 1234.5 << "1234,5" << "18.05.1903 12:00:00";
    QTest::newRow("small") << 0.0000001 << "0,0000001" << "";
    QTest::newRow("negative") << -0.25 << "-0,25" << "";
    // Serial 60 is the 29.02.1900 that spreadsheets count but the calendar lacks. Rows 59 and 61
    // pin both sides of it: two serials apart, yet 28.02 and 01.03 are neighbouring days.
    QTest::newRow("before the false leap day") << 59.0 << "59" << "28.02.1900";
    QTest::newRow("after the false leap day") << 61.0 << "61" << "01.03.1900";
    // The fraction 0.99999 of 86,400 seconds is 86,399.136, which rounds to 23:59:59 on the same
    // day.
    QTest::newRow("a second before midnight") << 45292.99999 << "45292,99999" << "01.01.2024 23:59:59";
    // Here the fraction is about 86,399.9999 seconds and rounds to a full 86,400. That must carry
    // into the next day and drop the time, not give 24:00:00.
    QTest::newRow("rounded up to midnight") << 45292.999999999 << "45292,999999999" << "02.01.2024";
}

void TestWorkbook::numberAndDateTexts()
{
    QFETCH(double, value);
    QFETCH(QString, number);
    QFETCH(QString, date);
    QCOMPARE(WorkbookNumberText(value), number);
    if (!date.isEmpty())
        QCOMPARE(WorkbookDateText(value, false), date);
}

void TestWorkbook::brokenFiles_data()
{
    // The number selects the case of the switch in brokenFiles, so the two lists have to change
    // together.
    QTest::addColumn<int>("kind");
    QTest::newRow("neither zip nor ole2") << 0;
    QTest::newRow("truncated xlsx") << 1;
    QTest::newRow("truncated xls") << 2;
    QTest::newRow("zip without workbook") << 3;
    QTest::newRow("no sheets") << 4;
    QTest::newRow("broken XML") << 5;
    QTest::newRow("bad shared-string index") << 6;
    QTest::newRow("bad cell reference") << 7;
}

void TestWorkbook::brokenFiles()
{
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.xlsx"));
    // Keeps the first half of a fixture. For a zip this loses the central directory at the end,
    // while the opening bytes still identify the kind of file.
    const auto cut = [&](const QString& fixture) {
        QFile in(kFixtures + fixture);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(in.readAll().left(int(in.size() / 2)));
    };
    // Cases 4 and 5 each replace one part of this otherwise readable book, so that part is the
    // reason for the refusal.
    QMap<QString, QByteArray> parts = handMadeParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    switch (kind) {
    case 0: {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Идентификатор;Название\n1;2\n");
        break;
    }
    case 1: cut(QStringLiteral("sample.xlsx")); break;
    case 2: cut(QStringLiteral("sample.xls")); break;
    // A sound archive that simply has no xl/workbook.xml.
    case 3: writeXlsx(path, {{QStringLiteral("readme.txt"), "x"}}); break;
    case 4:
        parts[QStringLiteral("xl/workbook.xml")] = "<workbook " + kMain + "><sheets/></workbook>";
        writeXlsx(path, parts);
        break;
    case 5:
        // The text stops with all its elements still open, so the XML ends too early.
        parts[QStringLiteral("xl/worksheets/sheet2.xml")] = "<worksheet " + kMain + "><sheetData><row><c>";
        writeXlsx(path, parts);
        break;
    case 6:
        // The shared strings have positions 0 to 2, so 99 points past the end.
        writeXlsx(path, handMadeParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row>"));
        break;
    case 7:
        // Rows in a cell reference start at 1, so A0 names no cell.
        writeXlsx(path, handMadeParts("<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>"));
        break;
    }
    try {
        ReadWorkbook(path);
        QFAIL("the file was read");
    } catch (const WorkbookError& e) {
        // The wording is left free here; the test asks only for a WorkbookError with some text. An
        // exception of another type is not caught and fails the test.
        QVERIFY(!e.message().isEmpty());
    }
}

void TestWorkbook::caps()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xlsx"));
    QByteArray rows;
    for (int r = 1; r <= 100; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c><v>1</v></c><c><v>2</v></c></row>";
    writeXlsx(path, handMadeParts(rows));
    // Row 1 gives the headings, so 100 rows leave 99.
    QCOMPARE(ReadWorkbook(path).rows.size(), 99);

    WorkbookLimits cells;
    // The sheet has 100 rows of 2 cells, 200 in all, which is past 150.
    cells.maxCells = 150;
    QVERIFY_THROWS_EXCEPTION(WorkbookError, ReadWorkbook(path, cells));
    WorkbookLimits bytes;
    // A separate limits object leaves the cell cap at its default, so only the part size can cause
    // this refusal: the sheet part alone takes several thousand bytes.
    bytes.maxPartBytes = 1000;
    QVERIFY_THROWS_EXCEPTION(WorkbookError, ReadWorkbook(path, bytes));
    // The .xls reader counts the cells with a value as well.
    cells.maxCells = 10;
    // The first two data rows of the fixture hold 7 and 5 values, 12 together, so a cap of 10 is
    // passed before the headings are even counted.
    QVERIFY_THROWS_EXCEPTION(WorkbookError, ReadWorkbook(kFixtures + QStringLiteral("sample.xls"), cells));
}

void TestWorkbook::otherShapes_data()
{
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<QByteArray>("raw");  // a file of these bytes instead of the parts
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("error");  // the start of the refusal
    const Parts none;
    QTest::newRow("prefixed elements") << prefixedParts() << QByteArray() << "Первый" << QStringList{"Код", "Имя"}
                                       << QList<QStringList>{{"01.01.2024", "Иван"}} << QString();
    QTest::newRow("chart sheet first") << chartFirstParts(true) << QByteArray() << "Первый" << QStringList{"Код"}
                                       << QList<QStringList>{{"5"}} << QString();
    // A row with an error text expects a refusal; its name, headings and rows are then not
    // compared.
    QTest::newRow("chart sheets only") << chartFirstParts(false) << QByteArray() << QString() << QStringList()
                                       << QList<QStringList>() << "В книге нет листов с данными";
    // Excel 4.0: a bare BOF record (0x0409, 6 bytes: version, worksheet, build).
    QTest::newRow("Excel 4.0") << none << QByteArray::fromHex("0904060000001000") + QByteArray(64, '\0') << QString()
                               << QStringList() << QList<QStringList>()
                               << "Книга сохранена в слишком старом формате Excel 4.0";
    // The record is little-endian: 0x0009 with a length of 4, against 0x0409 with 6 in the row
    // above. The number alone has to tell the two formats apart, since the messages name different
    // ones.
    QTest::newRow("Excel 2.x") << none << QByteArray::fromHex("0900040002001000") + QByteArray(64, '\0') << QString()
                               << QStringList() << QList<QStringList>()
                               << "Книга сохранена в слишком старом формате Excel 2.x";
}

void TestWorkbook::otherShapes()
{
    // QFETCH is a macro and would split QMap<QString, QByteArray> at its comma, hence the alias
    // Parts.
    QFETCH(Parts, parts);
    QFETCH(QByteArray, raw);
    QFETCH(QString, name);
    QFETCH(QStringList, headers);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // The name ends in .xls even for the zip-based books, so these rows also depend on the kind
    // being taken from the content.
    const QString path = dir.filePath(QStringLiteral("book.xls"));
    if (raw.isEmpty()) {
        writeXlsx(path, parts);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(raw);
    }
    try {
        const WorkbookSheet sheet = ReadWorkbook(path);
        // Reading without an exception is right only when no error was expected; this check comes
        // first so that a missed refusal is reported as such and not as a wrong name.
        QVERIFY2(error.isEmpty(), "the file was read");
        QCOMPARE(sheet.name, name);
        QCOMPARE(sheet.headers, headers);
        QCOMPARE(sheet.rows, rows);
    } catch (const WorkbookError& e) {
        // An unexpected refusal and a wrong message both fail here, and the message received is
        // printed.
        QVERIFY2(!error.isEmpty() && e.message().startsWith(error), qPrintable(e.message()));
    }
}

void TestWorkbook::onlyCellsWithValuesCount()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("far.xlsx"));
    // 20,000 rows with cells in A and XFD: a few hundred KB packed; as a full table 327 million cells.
    writeXlsx(path, handMadeParts(farApartRows(20000)));
    QVERIFY(QFileInfo(path).size() < 1'000'000);
    // The child may use 768 MiB more than the test already does. A full table would need over 2.6
    // GB even at eight bytes a cell, so it cannot fit.
    const int code = inLimitedChild(768LL << 20, [&] {
        const WorkbookSheet sheet = ReadWorkbook(path);
        // A failed check in the child would not reach the parent's test results, so a wrong sheet
        // is reported by throwing, which becomes exit code 1.
        if (sheet.headers != QStringList{QStringLiteral("Код"), QStringLiteral("Край")} || sheet.rows.size() != 19999
            || sheet.rows.last() != QStringList{QStringLiteral("20000"), QStringLiteral("1")})
            throw std::runtime_error("wrong sheet");
    });
    QCOMPARE(code, 0);

    // Columns keep the names of their place; a column without any value is left out.
    writeXlsx(path, handMadeParts("<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"D2\"><v>2</v></c></row>"
                                  "<row r=\"9\"><c r=\"C9\"><v>3</v></c></row>"));
    const WorkbookSheet sheet = ReadWorkbook(path);
    // Row 2 is the first with values and gives the headings. Column A has none and is dropped; B,
    // C and D remain, and C, the second of them, has no heading and becomes F2.
    QCOMPARE(sheet.headers, (QStringList{QStringLiteral("1"), QStringLiteral("F2"), QStringLiteral("2")}));
    QCOMPARE(sheet.rows, (QList<QStringList>{{QString(), QStringLiteral("3"), QString()}}));

    // Values scattered over rows and columns (a diagonal) make a table past the cap: refused, with the reason.
    QByteArray diagonal;
    // The letter is 'A' + i % 26, so row 1 uses B, row 26 uses A, and the 100 rows touch all 26
    // columns with one value each.
    for (int i = 1; i <= 100; ++i)
        diagonal += "<row r=\"" + QByteArray::number(i) + "\"><c r=\"" + QByteArray(1, char('A' + i % 26))
                    + QByteArray::number(i) + "\"><v>1</v></c></row>";
    writeXlsx(path, handMadeParts(diagonal));
    WorkbookLimits small;
    // Only 100 cells hold a value, but the table would need 100 × 26 = 2,600, so this cap refuses
    // what a count of filled cells would let through.
    small.maxTableCells = 1000;
    try {
        ReadWorkbook(path, small);
        QFAIL("the sheet was read");
    } catch (const WorkbookError& e) {
        QCOMPARE(e.message(), QStringLiteral("Лист слишком велик: 100 строк со значениями на 26 столбцов со значениями "
                                             "(больше 1000 ячеек)."));
    }
}

void TestWorkbook::stringLimits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strings.xlsx"));
    struct Case {
        const char* what;
        QByteArray strings;
        QString message;
    };
    WorkbookLimits limits;
    limits.maxStrings = 1000;
    limits.maxTextChars = 5000;
    // Each case passes just one limit: 1,001 empty strings add no characters but are one over
    // 1,000, and three strings of 2,000 characters make 6,000, where two would still be under
    // 5,000.
    const std::vector<Case> cases{
        {"empty strings", QByteArray("<si/>").repeated(1001), QStringLiteral("В книге слишком много строк текста: больше 1000.")},
        {"long strings", ("<si><t>" + QByteArray(2000, 'a') + "</t></si>").repeated(3),
         QStringLiteral("Текст книги слишком велик: больше 5000 знаков.")},
    };
    for (const Case& c : cases) {
        // The cell uses string 0, which exists in both cases, so a bad index cannot be the reason
        // for the refusal.
        QMap<QString, QByteArray> parts = handMadeParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
        parts[QStringLiteral("xl/sharedStrings.xml")] = "<sst " + kMain + ">" + c.strings + "</sst>";
        writeXlsx(path, parts);
        try {
            ReadWorkbook(path, limits);
            // Names the case that was read without a refusal, since the loop does not show which
            // one it was.
            QFAIL(c.what);
        } catch (const WorkbookError& e) {
            QCOMPARE(e.message(), c.message);
        }
    }
}

void TestWorkbook::progressAndCancel()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.xlsx"));
    writeXlsx(path, handMadeParts(farApartRows(2000)));
    for (const QString& file : {path, kFixtures + QStringLiteral("sample.xls")}) {
        WorkbookProgress progress;
        ReadWorkbook(file, {}, &progress);
        // Progress counts in thousandths. The test asks for at least 750 once reading is done and
        // leaves the final value open.
        QVERIFY2(progress.permille.load() >= 750, qPrintable(file));
        WorkbookProgress stopped;
        // The flag is set before reading starts, so no second thread or timing is involved.
        // Cancelling has to surface as WorkbookCancelled, so a caller can tell it from a faulty
        // file.
        stopped.cancel = true;
        QVERIFY_THROWS_EXCEPTION(WorkbookCancelled, ReadWorkbook(file, {}, &stopped));
    }
}

void TestWorkbook::deepNestingRefused_data()
{
    // The columns are pieces of one part: before, then open repeated, a "1" in the middle, close
    // repeated, then after.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("inline string") << QStringLiteral("xl/worksheets/sheet2.xml")
                                   << QByteArray("<worksheet " + kMain + "><sheetData><row r=\"1\"><c r=\"A1\" "
                                                 "t=\"inlineStr\"><is>")
                                   << QByteArray("<t>") << QByteArray("</t>")
                                   << QByteArray("</is></c></row></sheetData></worksheet>");
    QTest::newRow("cell value") << QStringLiteral("xl/worksheets/sheet2.xml")
                                << QByteArray("<worksheet " + kMain + "><sheetData><row r=\"1\"><c r=\"A1\"><v>")
                                << QByteArray("<v>") << QByteArray("</v>")
                                << QByteArray("</v></c></row></sheetData></worksheet>");
    // Each repeat opens two elements here, so the nesting is twice as deep as in the other rows.
    QTest::newRow("shared string") << QStringLiteral("xl/sharedStrings.xml") << QByteArray("<sst " + kMain + "><si>")
                                   << QByteArray("<r><t>") << QByteArray("</t></r>") << QByteArray("</si></sst>");
    // The element x has no meaning in a style sheet, so the depth must also be limited inside
    // content that is only skipped.
    QTest::newRow("styles") << QStringLiteral("xl/styles.xml") << QByteArray("<styleSheet " + kMain + ">")
                            << QByteArray("<x>") << QByteArray("</x>") << QByteArray("</styleSheet>");
}

// A tiny book whose part nests elements 200,000 deep is refused with a message, and never costs the stack.
void TestWorkbook::deepNestingRefused()
{
    QFETCH(QString, part);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, close);
    QFETCH(QByteArray, after);
    constexpr int depth = 200000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.xlsx"));
    QMap<QString, QByteArray> parts = handMadeParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    // As many closing as opening tags keep the XML well formed, so the depth is the only thing to
    // refuse.
    parts[part] = before + open.repeated(depth) + "1" + close.repeated(depth) + after;
    writeXlsx(path, parts);
    // The repeated tags take more than a million bytes unpacked but shrink to under 64 KB, so the
    // size of the file gives no hint of the depth.
    QVERIFY(QFileInfo(path).size() < 64 * 1024);
    try {
        ReadWorkbook(path);
        QFAIL("the book was read");
    } catch (const WorkbookError& e) {
        // The message has to name the limit of 64 levels; a refusal for another reason does not
        // pass.
        QVERIFY2(e.message().contains(QStringLiteral("вложены глубже 64")), qPrintable(e.message()));
    }

    // Nesting within the limit reads as before: runs of a shared string, a value.
    parts = handMadeParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><r><t>a</t>"
                          "</r><r><t>b</t></r></is></c></row>");
    writeXlsx(path, parts);
    // Both cells stand in row 1 and become headings: string 1 joined from its two runs, and "a"
    // and "b" joined into "ab".
    QCOMPARE(ReadWorkbook(path).headers, (QStringList{QStringLiteral("Жирный текст"), QStringLiteral("ab")}));
}

// Supplies main with the application object and runs the slots. The .moc file is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(TestWorkbook)
#include "test_workbook.moc"
