// Workbook reading: the committed fixtures (made by fixtures/workbooks/make_workbooks.py) give the same texts in
// both kinds; hand-made .xlsx parts show the rarer cell kinds and the broken files.

#include "platform/workbook.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kFixtures = QStringLiteral(TESSARIN_SOURCE_DIR "/tests/fixtures/workbooks/");

const QStringList kHeaders = {QStringLiteral("Идентификатор"), QStringLiteral("Название"), QStringLiteral("F3"),
                              QStringLiteral("Дата"), QStringLiteral("Сумма"), QStringLiteral("Название_2"),
                              QStringLiteral("Флаг")};

QList<QStringList> expectedRows(const QString& yes, const QString& no)
{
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
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        if (it.value().isNull())
            continue;
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())));
        f.write(it.value());
        f.close();
    }
    zip.close();
}

const QByteArray kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Two sheets whose first tab lives in sheet2.xml; shared strings with runs and a phonetic run; styles with a
// custom date format.
QMap<QString, QByteArray> handMadeParts(const QByteArray& sheetData, bool date1904 = false)
{
    QMap<QString, QByteArray> parts;
    parts[QStringLiteral("xl/workbook.xml")] =
        "<workbook " + kMain + "><workbookPr date1904=\"" + (date1904 ? "1" : "0") + "\"/><sheets>"
        "<sheet name=\"Первый\" sheetId=\"2\" r:id=\"rId7\"/><sheet name=\"Второй\" sheetId=\"1\" r:id=\"rId1\"/>"
        "</sheets></workbook>";
    parts[QStringLiteral("xl/_rels/workbook.xml.rels")] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "</Relationships>";
    parts[QStringLiteral("xl/sharedStrings.xml")] =
        "<sst " + kMain + "><si><t>Код</t></si><si><r><t>Жир</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">ный текст</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>фонетика</t></rPh></si><si><t>Когда</t></si></sst>";
    parts[QStringLiteral("xl/styles.xml")] =
        "<styleSheet " + kMain + "><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"&quot;dm&quot;0.00\"/></numFmts>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    parts[QStringLiteral("xl/worksheets/sheet1.xml")] = "<worksheet " + kMain + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>не этот</t></is></c></row></sheetData></worksheet>";
    parts[QStringLiteral("xl/worksheets/sheet2.xml")] = "<worksheet " + kMain + "><dimension ref=\"A1:C1048576\"/><sheetData>" + sheetData + "</sheetData></worksheet>";
    return parts;
}

}  // namespace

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
};

void TestWorkbook::fixturesReadAlike_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("no");
    QTest::newRow("xlsx") << "sample.xlsx" << "1" << "0";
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
    writeXlsx(path, handMadeParts(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>2</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"B3\" s=\"1\"><v>45292</v></c>"
        "<c r=\"C3\" t=\"str\"><f>A1&amp;\"!\"</f><v>Код!</v></c></row>"
        "<row><c t=\"inlineStr\"><is><r><t>вст</t></r><r><t>роенная</t></r></is></c><c s=\"2\"><v>3.5</v></c>"
        "<c s=\"3\"><v>0.5</v></c></row>"));
    const WorkbookSheet sheet = ReadWorkbook(path);
    QCOMPARE(sheet.name, QStringLiteral("Первый"));
    QCOMPARE(sheet.headers, (QStringList{QStringLiteral("Код"), QStringLiteral("Когда"), QStringLiteral("Жирный текст")}));
    QCOMPARE(sheet.rows, (QList<QStringList>{
                             {QStringLiteral("#DIV/0!"), QStringLiteral("01.01.2024"), QStringLiteral("Код!")},
                             {QStringLiteral("встроенная"), QStringLiteral("3,5"), QStringLiteral("30.12.1899 12:00:00")},
                         }));

    // The same serial in a 1904 workbook is four years and a day later.
    writeXlsx(path, handMadeParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>"
                                  "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45292</v></c></row>", true));
    QCOMPARE(ReadWorkbook(path).rows, (QList<QStringList>{{QStringLiteral("02.01.2028")}}));
}

void TestWorkbook::numberAndDateTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::newRow("integral") << 42.0 << "42" << "11.02.1900";
    QTest::newRow("1E+15") << 1e15 << "1000000000000000" << "";
    QTest::newRow("fraction") << 1234.5 << "1234,5" << "18.05.1903 12:00:00";
    QTest::newRow("small") << 0.0000001 << "0,0000001" << "";
    QTest::newRow("negative") << -0.25 << "-0,25" << "";
    QTest::newRow("before the false leap day") << 59.0 << "59" << "28.02.1900";
    QTest::newRow("after the false leap day") << 61.0 << "61" << "01.03.1900";
    QTest::newRow("a second before midnight") << 45292.99999 << "45292,99999" << "01.01.2024 23:59:59";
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
    const auto cut = [&](const QString& fixture) {
        QFile in(kFixtures + fixture);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(in.readAll().left(int(in.size() / 2)));
    };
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
    case 3: writeXlsx(path, {{QStringLiteral("readme.txt"), "x"}}); break;
    case 4:
        parts[QStringLiteral("xl/workbook.xml")] = "<workbook " + kMain + "><sheets/></workbook>";
        writeXlsx(path, parts);
        break;
    case 5:
        parts[QStringLiteral("xl/worksheets/sheet2.xml")] = "<worksheet " + kMain + "><sheetData><row><c>";
        writeXlsx(path, parts);
        break;
    case 6:
        writeXlsx(path, handMadeParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row>"));
        break;
    case 7:
        writeXlsx(path, handMadeParts("<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>"));
        break;
    }
    try {
        ReadWorkbook(path);
        QFAIL("the file was read");
    } catch (const WorkbookError& e) {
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
    QCOMPARE(ReadWorkbook(path).rows.size(), 99);

    WorkbookLimits cells;
    cells.maxCells = 150;
    QVERIFY_THROWS_EXCEPTION(WorkbookError, ReadWorkbook(path, cells));
    WorkbookLimits bytes;
    bytes.maxPartBytes = 1000;
    QVERIFY_THROWS_EXCEPTION(WorkbookError, ReadWorkbook(path, bytes));
    // The .xls reader refuses a sheet larger than the cap before reading it.
    QVERIFY_THROWS_EXCEPTION(WorkbookError, ReadWorkbook(kFixtures + QStringLiteral("sample.xls"), cells = {10, 1 << 30}));
}

QTEST_MAIN(TestWorkbook)
#include "test_workbook.moc"
