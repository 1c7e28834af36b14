// Loading workbook rows as documents: the fields fed by the chosen columns, a second load adding nothing, the
// typed columns' conversions, a failure that leaves the register as it was, the mappings kept across books and
// "Отмена" while a book is read.

#include "fixtures/logged_in.h"
#include "registers/folder_tree.h"
#include "platform_ui/grid/grid.h"
#include "reports/excel_import.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <QToolButton>
#include <QTreeView>
#include <QTest>

namespace {

// Drives the import window of either register the way a user would and then checks the tables. A
// test logs in and focuses a folder with prepare, queues a file name for the dialog, opens the
// book, ties fields to column headers with map and runs importSheet. What the user would be told
// collects in dialogs->messages, and what was loaded is found by its IDEXCEL value. Books that the
// sample does not cover are written on the spot by writeBook or writeSheet into a temporary
// folder.
const QString kFixtures = QStringLiteral(TESSARIN_SOURCE_DIR "/tests/fixtures/workbooks/");

// Both registers share one window class and differ in the name it is found under. The window comes
// from the program's own set, so the reference must not outlive the session.
ExcelImportWindow& window(LoggedInSession& s, bool internal)
{
    return *qobject_cast<ExcelImportWindow*>(
        s.p->windows().find<QWidget>(internal ? QStringLiteral("TImportExcel") : QStringLiteral("TImportExcelLTR")));
}

// The helpers that check something return void, because a failed QCOMPARE or QVERIFY leaves the
// function with a plain return.
void openSample(LoggedInSession& s, ExcelImportWindow& w)
{
    // The answer has to be queued before openWorkbook, which asks for the file while it runs.
    s.p.dialogs->answerFile(kFixtures + QStringLiteral("sample.xlsx"));
    w.openWorkbook();
    // The row of headers is not counted among the sheet's rows.
    QCOMPARE(w.sheet().rows.size(), 4);
}

// Finds the drop-down by the field's full caption, including a leading asterisk or a date format
// in brackets, so a changed caption fails here and not later in the import.
void map(ExcelImportWindow& w, const QString& field, const QString& header)
{
    QComboBox* c = w.mapping(field);
    QVERIFY2(c, qPrintable(field));
    c->setCurrentText(header);
    // A drop-down that cannot be edited ignores a text it does not list; without this check a
    // misspelt header would leave the field unmapped and the test would go on.
    QCOMPARE(c->currentText(), header);
}

// The administrator's session with the register's "Все" folder focused.
void prepare(LoggedInSession& s, int kind)
{
    // The index picks the register: 0 goes with the internal window and 1 with the correspondence
    // window in the tests below.
    s.login(s.admin);
    FolderTree* tree = s.r().folders(kRegisters[kind]);
    tree->reload(s.db(), tree->focusedKey());
    // The import puts new documents into the focused folder, which is why internalRowsOnce expects
    // "Все" in PAPK.
    tree->view()->setCurrentIndex(tree->model()->indexOfName(QStringLiteral("Все")));
}

// A one-sheet .xlsx of the given sheet data.
void writeSheet(const QString& path, const QByteArray& data)
{
    // Both the workbook and the sheet need the main namespace; the r prefix is what the workbook's
    // r:id attribute is written with.
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The workbook names its sheet by rId1 and the relationships part turns rId1 into
    // worksheets/sheet1.xml, so the two must agree. The sheet data goes in as it is given and must
    // already be valid XML.
    const QMap<QString, QByteArray> parts{
        {QStringLiteral("xl/workbook.xml"),
         "<workbook " + main + "><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet " + main + "><sheetData>" + data + "</sheetData></worksheet>"},
    };
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())));
        f.write(it.value());
        // QuaZip writes one entry at a time, so each must be closed before the next is opened.
        f.close();
    }
    // Closing writes the archive's directory; until then the file cannot be read as a zip.
    zip.close();
}

// A one-sheet .xlsx whose rows (the first holds the headers) are given as <row> elements of inline strings.
void writeBook(const QString& path, const QList<QStringList>& rows, int repeatLast = 0)
{
    // repeatLast adds that many one-cell rows below the given ones, each holding its own counter
    // and not a copy of the last row.
    QByteArray data;
    const auto row = [&data](int r, const QStringList& cells) {
        data += "<row r=\"" + QByteArray::number(r) + "\">";
        // The cells carry no reference of their own, so their place in the row decides the column,
        // and an empty string must still produce a cell to keep the later ones in place. The text
        // is not escaped: it must hold no "<" or "&".
        for (const QString& cell : cells)
            data += "<c t=\"inlineStr\"><is><t>" + cell.toUtf8() + "</t></is></c>";
        data += "</row>";
    };
    for (int r = 0; r < rows.size(); ++r)
        row(r + 1, rows.at(r));
    // Row numbers in the sheet start at 1 and run on without a gap: with one header row and 100000
    // repeats these are rows 2 to 100001, holding 0 to 99999.
    for (int r = 0; r < repeatLast; ++r)
        row(int(rows.size()) + r + 1, {QString::number(r)});
    writeSheet(path, data);
}

// For queries that give a single number; the parameters are bound to the question marks in order.
int count(LoggedInSession& s, const QString& sql, const QVariantList& params = {})
{
    return s.db().scalar(sql, params).toInt();
}

}  // namespace

// Each slot starts its own session, so what one test loads cannot be taken for a repeated
// identifier in another.
class TestExcelImport : public QObject {
    Q_OBJECT
private slots:
    void internalRowsOnce();
    void badValuesListedBeforeWriting();
    void correspondenceAddsSenders();
    void refusals();
    void anotherFileKeepsMappingsItHas();
    void readingStopsOnCancel();
    void deeplyNestedBookLeavesWindowAsItWas();
    void mappingReadByItsCaptions();
};

void TestExcelImport::internalRowsOnce()
{
    LoggedInSession s;
    prepare(s, 0);
    ExcelImportWindow& w = window(s, true);
    openSample(s, w);
    map(w, QStringLiteral("*Идентификатор"), QStringLiteral("Идентификатор"));
    map(w, QStringLiteral("Наименование"), QStringLiteral("Название"));
    map(w, QStringLiteral("Дата получения исполнителем (дд.мм.гггг)"), QStringLiteral("Дата"));
    map(w, QStringLiteral("Статус"), QStringLiteral("Название_2"));
    map(w, QStringLiteral("Исполнитель"), QStringLiteral("F3"));
    // Counted first so that the check is on the four rows added, whatever the table held before.
    const int before = count(s, QStringLiteral("SELECT count(*) FROM [DOC_V]"));
    w.importSheet();
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Данные загружены!")});
    QCOMPARE(count(s, QStringLiteral("SELECT count(*) FROM [DOC_V]")), before + 4);

    // IDEXCEL is filled from the identifier column, so it picks out the loaded rows; ordering by
    // the key puts them in the order of the sheet.
    const SqlRows rows = s.db().select(QStringLiteral(
        "SELECT [IDEXCEL], [NAMEDOC], [NAMEDOC1], [DOP5], [DATAP], [ISP], [ISP_ID], [ID_STATUS], [PAPK], [NOM] "
        "FROM [DOC_V] WHERE [IDEXCEL] IS NOT NULL ORDER BY [Код]"));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.value(0, "NAMEDOC").toString(), QStringLiteral("Договор поставки"));
    // The name is stored in two columns, and the import must fill both from the one mapped field.
    QCOMPARE(rows.value(0, "NAMEDOC1").toString(), QStringLiteral("Договор поставки"));
    QCOMPARE(rows.value(0, "DATAP").toDate(), QDate(2024, 3, 5));
    QCOMPARE(rows.value(0, "ISP").toString(), QStringLiteral("x"));
    // The executor is kept both as text and as the key of a person, who is created when the name
    // is new.
    QVERIFY(rows.value(0, "ISP_ID").toLongLong() > 0);
    QVERIFY(rows.value(1, "ISP_ID").isNull());  // an empty cell creates no person
    QCOMPARE(rows.value(3, "IDEXCEL").toString(), QStringLiteral("7"));
    QCOMPARE(rows.value(0, "PAPK").toString(), QStringLiteral("Все"));
    // NOM is not fed by the sheet, so the import has to give each row a value of its own; a
    // repeated one would make the set smaller than four.
    QSet<QString> keys;
    for (int r = 0; r < 4; ++r)
        keys.insert(rows.value(r, "NOM").toString());
    QCOMPARE(keys.size(), 4);
    // A status name the list lacks is added to it, once.
    QCOMPARE(count(s, QStringLiteral("SELECT count(*) FROM [SPR_STATUS] WHERE [STATUS_NAME] = 'дубль' AND [STATUS_TYPE] = 1")), 1);
    QCOMPARE(count(s, QStringLiteral("SELECT count(*) FROM [AGENT] WHERE [AG_NAME] = 'x'")), 1);

    // The same workbook again adds nothing.
    w.importSheet();
    // The mappings are still set after the first load, so the rows are offered again in full and
    // are held back by the identifiers already in IDEXCEL.
    QCOMPARE(count(s, QStringLiteral("SELECT count(*) FROM [DOC_V]")), before + 4);
}

// Values their columns do not take are listed (row, field, value) before anything is written: "Прервать загрузку"
// writes nothing, "Пропустить" loads the other rows and says how many were left out; the list then shows them.
void TestExcelImport::badValuesListedBeforeWriting()
{
    LoggedInSession s;
    prepare(s, 0);
    // TYPEDOC tells the registers apart: 0 marks a type of internal documents, 1 a type of
    // correspondence. With one of each, a type from the wrong register can be tried.
    s.db().exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [TYPEDOC], [PAPKA], [AUTONUM]) VALUES ('Приказ', 0, '', 0)"));
    s.db().exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [TYPEDOC], [PAPKA], [AUTONUM]) VALUES ('Письмо', 1, '', 0)"));
    ExcelImportWindow& w = window(s, true);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("values.xlsx"));
    // Seven rows, five of them with a value that does not fit. Row 3 is good throughout, and row 7
    // has its large number under "Сумма", a column that is not mapped below.
    writeBook(book, {{QStringLiteral("Код"), QStringLiteral("Дата"), QStringLiteral("Получено"), QStringLiteral("Тип"),
                      QStringLiteral("Номер"), QStringLiteral("Сумма")},
                     {QStringLiteral("1"), QStringLiteral("31.02.2026")},
                     {QStringLiteral("2"), QStringLiteral("2026-03-07")},
                     {QStringLiteral("3"), QStringLiteral("07.03.2026"), QStringLiteral("05.03.2026 14:07:09"),
                      QStringLiteral("приказ"), QStringLiteral("5")},
                     {QStringLiteral("4"), QString(), QString(), QStringLiteral("Письмо")},
                     {QStringLiteral("5"), QString(), QStringLiteral("32.01.2026")},
                     {QStringLiteral("6"), QString(), QString(), QString(), QStringLiteral("1,5")},
                     {QStringLiteral("7"), QString(), QString(), QString(), QString(), QStringLiteral("1000000000000000")}});
    s.p.dialogs->answerFile(book);
    w.openWorkbook();
    map(w, QStringLiteral("*Идентификатор"), QStringLiteral("Код"));
    map(w, QStringLiteral("Дата документа (дд.мм.гггг)"), QStringLiteral("Дата"));
    map(w, QStringLiteral("Дата получения исполнителем (дд.мм.гггг)"), QStringLiteral("Получено"));
    map(w, QStringLiteral("Тип документа"), QStringLiteral("Тип"));
    map(w, QStringLiteral("п/п"), QStringLiteral("Номер"));
    // "Дата" now feeds two fields, so one bad date in the sheet must be listed twice, once for
    // each field.
    map(w, QStringLiteral("Дата публикации (дд.мм.гггг)"), QStringLiteral("Дата"));
    const int docs = count(s, QStringLiteral("SELECT count(*) FROM [DOC_V]"));
    QStringList listed;
    // Queues the handler for the next dialog, so it must be called before importSheet. The button
    // name is captured by value because the handler runs after this lambda has returned; the list
    // is captured by reference so that the test can read it.
    const auto answer = [&](const QString& button) {
        s.p.dialogs->onModal([&listed, button](QDialog& d) {
            auto* list = d.findChild<QTableWidget*>(QStringLiteral("problemList"));
            // Emptied at each dialog, so the second comparison cannot pass on what the first one
            // collected.
            listed.clear();
            // If the table is not found the list stays empty, and the comparison with the expected
            // rows fails instead of the test crashing.
            for (int r = 0; list && r < list->rowCount(); ++r)
                listed << list->item(r, 0)->text() + QLatin1Char('|') + list->item(r, 1)->text() + QLatin1Char('|')
                              + list->item(r, 2)->text();
            d.findChild<QPushButton*>(button)->click();
        });
    };
    answer(QStringLiteral("btnStop"));
    w.importSheet();
    // The number is the row in the sheet, where the headers are row 1, so identifier 1 is listed
    // as 2 and identifier 6 as 7. A date in ISO form is refused although the day exists, because
    // the field takes dd.mm.yyyy.
    const QStringList expected{
        QStringLiteral("2|Дата документа (дд.мм.гггг)|31.02.2026"),
        QStringLiteral("2|Дата публикации (дд.мм.гггг)|31.02.2026"),
        QStringLiteral("3|Дата документа (дд.мм.гггг)|2026-03-07"),
        QStringLiteral("3|Дата публикации (дд.мм.гггг)|2026-03-07"),
        QStringLiteral("5|Тип документа|Письмо"),  // a type of correspondence only
        QStringLiteral("6|Дата получения исполнителем (дд.мм.гггг)|32.01.2026"),
        QStringLiteral("7|п/п|1,5"),
    };
    QCOMPARE(listed, expected);
    // Stopping is the user's own choice and brings no message, neither of success nor of failure.
    QVERIFY(s.p.dialogs->messages.isEmpty());
    QCOMPARE(count(s, QStringLiteral("SELECT count(*) FROM [DOC_V]")), docs);

    // The book and the mappings outlast the stopped load, so it can be run again at once.
    answer(QStringLiteral("btnSkip"));
    w.importSheet();
    QCOMPARE(listed, expected);
    // The message counts rows, not values: seven problems were listed, but rows 2 and 3 have two
    // each, which leaves five rows.
    QCOMPARE(s.p.dialogs->messages,
             QStringList{QStringLiteral("Данные загружены!\nСтрок с неподходящими значениями пропущено: 5.")});
    const SqlRows rows = s.db().select(QStringLiteral(
        "SELECT [Код], [IDEXCEL], [DATADOC], [DATAP], [TIPDOC], [DOP5], [date_public] FROM [DOC_V] "
        "WHERE [IDEXCEL] IS NOT NULL ORDER BY [Код]"));
    // The rows left are identifiers 3 and 7. The empty cells of the latter are no problem, since
    // an empty value is not checked against its column.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.value(0, "IDEXCEL").toString(), QStringLiteral("3"));
    // DATADOC keeps the date as the text of the book, while DATAP takes a date.
    QCOMPARE(rows.value(0, "DATADOC").toString(), QStringLiteral("07.03.2026"));
    // The cell held "05.03.2026 14:07:09"; the time is accepted and only the day is compared.
    QCOMPARE(rows.value(0, "DATAP").toDate(), QDate(2026, 3, 5));
    // The type was matched to "Приказ" without regard to letter case and is stored as the book has
    // it.
    QCOMPARE(rows.value(0, "TIPDOC").toString(), QStringLiteral("приказ"));
    QCOMPARE(rows.value(0, "DOP5").toLongLong(), 5);
    QCOMPARE(rows.value(1, "IDEXCEL").toString(), QStringLiteral("7"));
    // A type is no sender or recipient.
    QCOMPARE(count(s, QStringLiteral("SELECT count(*) FROM [SpisokAG]")), 0);
    // The register's list shows what was loaded.
    Grid* list = s.r().grid(Register::Internal);
    // setCurrentKey succeeds only for a row the list holds, so the import must have refreshed the
    // list by itself.
    QVERIFY(list->setCurrentKey(rows.value(0, "Код")));
    QVERIFY(list->setCurrentKey(rows.value(1, "Код")));
}

void TestExcelImport::correspondenceAddsSenders()
{
    LoggedInSession s;
    prepare(s, 1);
    ExcelImportWindow& w = window(s, false);
    openSample(s, w);
    // Chosen before the load because the sheet does not say which kind its letters are; this
    // choice becomes the "2" in both VIDS and ISV.
    w.loadKind->setCurrentText(QStringLiteral("Исходящие"));
    map(w, QStringLiteral("*Идентификатор"), QStringLiteral("Идентификатор"));
    map(w, QStringLiteral("Дата отправителя (дд.мм.гггг)"), QStringLiteral("Дата"));
    map(w, QStringLiteral("Сумма"), QStringLiteral("Сумма"));
    map(w, QStringLiteral("Отправитель (ФИО)"), QStringLiteral("Название"));
    w.importSheet();
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Данные загружены!")});
    const SqlRows rows = s.db().select(QStringLiteral(
        "SELECT [Nomer], [VIDS], [ISV], [DATE_OTP], [SUMM_DOC], [CON_o] FROM [LTR] WHERE [IDEXCEL] = 'A-1'"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.value(0, "VIDS").toString(), QStringLiteral("2"));
    QCOMPARE(rows.value(0, "ISV").toString(), QStringLiteral("2"));
    QCOMPARE(rows.value(0, "DATE_OTP").toDate(), QDate(2024, 3, 5));
    // The amount must arrive as a number with its fraction kept, not cut to 1234.
    QCOMPARE(rows.value(0, "SUMM_DOC").toDouble(), 1234.5);
    QCOMPARE(rows.value(0, "CON_o").toString(), QStringLiteral("Договор поставки"));
    // Besides the name in CON_o, the sender gets a row of its own, tied to the letter by Nomer and
    // to a person by AGENT_ID; a key above zero shows that the person was found or created.
    QCOMPARE(count(s, QStringLiteral("SELECT count(*) FROM [SpisokAG] WHERE [Nom_Ltr] = ? AND [ROL_AG] = 'Отправитель' "
                                     "AND [NEME_AG] = 'Договор поставки' AND [AGENT_ID] > 0"),
                   {rows.value(0, "Nomer")}),
             1);
    QCOMPARE(count(s, QStringLiteral("SELECT count(*) FROM [LTR] WHERE [IDEXCEL] IS NOT NULL")), 4);
}

void TestExcelImport::refusals()
{
    LoggedInSession s;
    prepare(s, 0);
    ExcelImportWindow& w = window(s, true);
    // Nothing is open yet, and the missing book is reported before the missing identifier would
    // be.
    w.importSheet();
    // takeFirst removes the message as it reads it, so the next check sees the next refusal.
    QCOMPARE(s.p.dialogs->messages.takeFirst(),
             QStringLiteral("Не выбран файл для загрузки или же файл не содержит данных!"));
    openSample(s, w);
    w.importSheet();
    QCOMPARE(s.p.dialogs->messages.takeFirst(),
             QStringLiteral("Не выбрано поле для идентификатора! Идентификатор необходимо для предотвращения "
                            "повторной загрузки!"));

    // A guest may not create documents: nothing is loaded.
    const qint64 guest = s.addUser(QStringLiteral("Гость"), QStringLiteral("Гость"));
    // The window keeps the open book through the change of user, so the guest's load needs only
    // the identifier to be mapped.
    s.login(guest);
    // With a book and an identifier in place, the missing right is the one reason left to refuse.
    map(w, QStringLiteral("*Идентификатор"), QStringLiteral("Идентификатор"));
    const int docs = count(s, QStringLiteral("SELECT count(*) FROM [DOC_V]"));
    w.importSheet();
    QCOMPARE(s.p.dialogs->messages.takeFirst(), QStringLiteral("У Вас нет прав на создание документов!"));
    QCOMPARE(count(s, QStringLiteral("SELECT count(*) FROM [DOC_V]")), docs);
}

void TestExcelImport::anotherFileKeepsMappingsItHas()
{
    LoggedInSession s;
    prepare(s, 0);
    ExcelImportWindow& w = window(s, true);
    s.p.dialogs->answerFile(kFixtures + QStringLiteral("sample.xlsx"));
    // Goes through the buttons and not the methods, so their connections are tested too.
    w.openButton->click();
    map(w, QStringLiteral("*Идентификатор"), QStringLiteral("Идентификатор"));
    map(w, QStringLiteral("Наименование"), QStringLiteral("Название"));
    map(w, QStringLiteral("Примечание"), QStringLiteral("Флаг"));
    w.importButton->click();
    QCOMPARE(s.p.dialogs->messages.takeFirst(), QStringLiteral("Данные загружены!"));

    // The next book has the identifier's and the note's columns, not the name's.
    QTemporaryDir dir;
    const QString next = dir.filePath(QStringLiteral("next.xlsx"));
    // "Флаг" and "Идентификатор" come in a new order, so the mappings can only be kept by header
    // text and not by position.
    writeBook(next, {{QStringLiteral("Флаг"), QStringLiteral("Идентификатор"), QStringLiteral("Другое")},
                     {QStringLiteral("да"), QStringLiteral("B-1"), QStringLiteral("z")}});
    s.p.dialogs->answerFile(next);
    w.openButton->click();
    QCOMPARE(w.mapping(QStringLiteral("*Идентификатор"))->currentText(), QStringLiteral("Идентификатор"));
    QCOMPARE(w.mapping(QStringLiteral("Примечание"))->currentText(), QStringLiteral("Флаг"));
    // A mapping whose header is gone must become empty; kept by position it would feed the name
    // from the wrong column.
    QCOMPARE(w.mapping(QStringLiteral("Наименование"))->currentText(), QString());
    QComboBox* id = w.mapping(QStringLiteral("*Идентификатор"));
    QStringList items;
    for (int i = 0; i < id->count(); ++i)
        items << id->itemText(i);
    // The list is rebuilt from the new book: an empty entry for "not mapped", then its headers in
    // their order, with nothing left of the old book.
    QCOMPARE(items, (QStringList{QString(), QStringLiteral("Флаг"), QStringLiteral("Идентификатор"), QStringLiteral("Другое")}));
    w.importButton->click();
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Данные загружены!")});
    const SqlRows rows = s.db().select(QStringLiteral("SELECT [NAMEDOC], [primechanie] FROM [DOC_V] WHERE [IDEXCEL] = 'B-1'"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.value(0, "primechanie").toString(), QStringLiteral("да"));
    // The unmapped name stays empty and does not hold the row back.
    QVERIFY(rows.value(0, "NAMEDOC").toString().isEmpty());

    // "Отмена" empties them all.
    w.cancelButton->click();
    QCOMPARE(w.mapping(QStringLiteral("*Идентификатор"))->currentText(), QString());
    // With no book open the empty entry is the only one left.
    QCOMPARE(w.mapping(QStringLiteral("*Идентификатор"))->count(), 1);
}

void TestExcelImport::readingStopsOnCancel()
{
    LoggedInSession s;
    prepare(s, 0);
    ExcelImportWindow& w = window(s, true);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("long.xlsx"));
    // Long enough for the reading to be still under way when the timer below fires.
    writeBook(book, {{QStringLiteral("Идентификатор")}}, 100000);
    // The window reads on: "Отмена" pressed while it reads stops the reading; the window stays as it was.
    s.p.dialogs->answerFile(book);
    bool disabledWhileReading = false;
    // The click on the open button returns only when reading has ended, so the cancel has to come
    // from inside it: the timer fires when the reader lets events through. The locals captured by
    // reference are still alive then.
    QTimer::singleShot(0, &w, [&] {
        disabledWhileReading = !w.openButton->isEnabled() && !w.importButton->isEnabled();
        w.cancelButton->click();
    });
    w.openButton->click();
    // Stays false if the timer did not fire during the reading, so this also proves that the
    // cancel came in the middle and not afterwards.
    QVERIFY(disabledWhileReading);
    QVERIFY(s.p.dialogs->messages.isEmpty());
    // No part of the sheet may be left behind: rows, grid columns and header lists are as they
    // were before the first book.
    QVERIFY(w.sheet().rows.isEmpty());
    QCOMPARE(w.sheetGrid->columns().size(), 0);
    QCOMPARE(w.mapping(QStringLiteral("*Идентификатор"))->count(), 1);
    QVERIFY(w.openButton->isEnabled() && w.importButton->isEnabled());

    // Read to its end, the whole sheet is there.
    s.p.dialogs->answerFile(book);
    w.openButton->click();
    // After the cancelled attempt a new reading starts afresh, and the cancel must not carry over
    // to it.
    QCOMPARE(w.sheet().rows.size(), 100000);
    QCOMPARE(w.sheetGrid->rowCount(), 100000);
    // The bar goes back to zero at the end and does not stay full.
    QCOMPARE(w.progressBar->value(), 0);
}

// A 2 KB book whose sheet nests 100,000 elements is refused with a message; the window keeps the book it had.
void TestExcelImport::deeplyNestedBookLeavesWindowAsItWas()
{
    LoggedInSession s;
    prepare(s, 0);
    ExcelImportWindow& w = window(s, true);
    // A good book is opened and mapped first, so that there is something the failed one could
    // spoil.
    openSample(s, w);
    map(w, QStringLiteral("*Идентификатор"), QStringLiteral("Идентификатор"));
    const int columns = int(w.sheetGrid->columns().size());

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("deep.xlsx"));
    // The opening and closing tags come to 700,000 bytes, but they repeat and so compress to
    // almost nothing.
    writeSheet(book, "<row r=\"1\"><c t=\"inlineStr\"><is>" + QByteArray("<t>").repeated(100000) + "x"
                         + QByteArray("</t>").repeated(100000) + "</is></c></row>");
    // Makes sure the book is small on disk, so it is the nesting that gets it refused and not the
    // size of the file.
    QVERIFY(QFileInfo(book).size() < 8 * 1024);

    s.p.dialogs->answerFile(book);
    w.openButton->click();
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    // The message has to name the nesting as the reason, not just say that the book cannot be
    // read.
    QVERIFY2(s.p.dialogs->messages.first().contains(QStringLiteral("вложены")), qPrintable(s.p.dialogs->messages.first()));
    QCOMPARE(w.sheet().rows.size(), 4);
    QCOMPARE(int(w.sheetGrid->columns().size()), columns);
    QCOMPARE(w.mapping(QStringLiteral("*Идентификатор"))->currentText(), QStringLiteral("Идентификатор"));
    // The buttons are off while a book is read and must come back after a failure too, or no other
    // book could be opened.
    QVERIFY(w.openButton->isEnabled() && w.importButton->isEnabled());
}

// A reader finds each mapping row's caption and its drop-down: the drop-down is named by the field it sets and
// reads the chosen column as its value; the caption labels it.
void TestExcelImport::mappingReadByItsCaptions()
{
    LoggedInSession s;
    prepare(s, 1);
    ExcelImportWindow& w = window(s, false);
    openSample(s, w);
    map(w, QStringLiteral("*Идентификатор"), QStringLiteral("Идентификатор"));
    w.show();
    // The accessible interfaces are asked for only once the window is on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<ExcelImportTarget>& targets = ExcelImportStore::targets(Register::Correspondence);
    QAccessibleInterface* form = QAccessible::queryAccessibleInterface(w.mappingTable);
    QVERIFY(form);
    // Each field gives two children, the caption and then its drop-down: field 0 is children 0 and
    // 1, field 3 is children 6 and 7.
    QCOMPARE(form->childCount(), 2 * int(targets.size()));
    for (int i = 0; i < targets.size(); ++i) {
        QComboBox* combo = w.mapping(targets.at(i).caption);
        QAccessibleInterface* caption = form->child(2 * i);
        QAccessibleInterface* input = form->child(2 * i + 1);
        QVERIFY(caption && input);
        QCOMPARE(caption->role(), QAccessible::StaticText);
        QCOMPARE(caption->text(QAccessible::Name), targets.at(i).caption);
        // The child must stand for the very widget that mapping returns, or a reader would change
        // something other than what the import uses.
        QCOMPARE(input->object(), combo);
        QCOMPARE(input->role(), QAccessible::ComboBox);
        QCOMPARE(input->text(QAccessible::Name), targets.at(i).caption);
        QCOMPARE(input->text(QAccessible::Value), combo->currentText());
        // The relation is looked up from the drop-down's side, and the entry it gives must be the
        // caption found beside it.
        const auto labels = input->relations(QAccessible::Label);
        QVERIFY(std::any_of(labels.begin(), labels.end(), [caption](const auto& l) { return l.first == caption; }));
        // The drop-down's rows stay readable.
        QVERIFY(input->childCount() == 1 && input->child(0)->tableInterface());
        QCOMPARE(input->child(0)->tableInterface()->rowCount(), combo->count());
    }
    // Child 1 is the drop-down of the first field, the identifier, which was mapped above; the
    // loop alone would also pass if all the values were empty.
    QCOMPARE(form->child(1)->text(QAccessible::Value), QStringLiteral("Идентификатор"));
    w.hide();
}

// Widgets need an application object before the first window is made, and this macro creates it.
QTEST_MAIN(TestExcelImport)
#include "test_excel_import.moc"
