// The scan recognition window: working copies of images and PDF pages, real recognition in list order, the
// failures named with their files, a run that hangs stopped with the window, oversized pages and images refused,
// "Отмена" of the rendering and of the recognition, runs bounded by memory, the assignment checks, the values
// written into the document made by "Загрузить данные", and the rights of that button.

#include "registers/register_fixture.h"

#include "fixtures/laptop_screen.h"

#include "cards/number_dialogs.h"
#include "cards/scan_window.h"
#include "platform/ocr_runner.h"
#include "platform/private_folder.h"
#include "registers/create_documents.h"

#include <QAction>
#include <QFile>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <zlib.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Extends the shared register session with what the scan window needs: an open file database and
// the form's DocumentCreation object. Tests that create a document run through creation->scan(),
// which opens the dialogs itself; the others take a ScanDialog from window() and drive it
// directly.
struct TestSession : RegisterSession {
    TestSession()
    {
        // The file database lives inside the installation folder of this session.
        // realRecognitionMakesADocument stores attachments through it and counts them afterwards.
        p->openFileDb(QString(), inst.file(QStringLiteral("BASEFILE.FDB")));
        creation = form().findChild<DocumentCreation*>(QStringLiteral("DocumentCreation"));
    }
    // A window of the register as "Распознавание скана" makes it, shown.
    std::unique_ptr<ScanDialog> window(int reg)
    {
        // The caller owns the dialog through the unique_ptr although the form is its Qt parent.
        // Let the pointer go before the session ends, or the form would delete the same dialog a
        // second time. Locals declared after the session meet this by themselves, since they are
        // destroyed first.
        auto w = std::make_unique<ScanDialog>(*p, *form().Registers, &form());
        // The register has to be set before show(): right after this function returns, tests
        // expect the groups, the parameter rows and the menu of that register. Index 0 stands for
        // internal documents and 1 for correspondence.
        w->ScanRegister = kRegisters[reg];
        w->show();
        return w;
    }
    // Adds a user parameter to a register and returns its row id, the value found later in the
    // grid's tag and in IDPARAM of DOC_PARAMS. pos decides the order of the rows in the window,
    // not the order of insertion.
    qint64 addParam(int reg, const QString& name, const QString& type, int pos)
    {
        db().exec(QStringLiteral("INSERT INTO [USER_PARAMS] ([IS_DOC], [NAME_PARAM], [TYPE_PARAM], [POS]) "
                                 "VALUES (?, ?, ?, ?)"),
                  {reg, name, type, pos});
        return db().lastInsertId();
    }
    // Found by object name in the form, which keeps ownership; nullptr if the form has no such
    // child.
    DocumentCreation* creation = nullptr;
};

// The size is in pixels, not points, so the height of the letters follows the device units that
// the callers draw in and not the screen's resolution.
QFont bigFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

// Draws black text of 64 pixels on white, which the real recognition can read. A failing QVERIFY
// in a helper marks the test as failed but returns from the helper alone, so the calling test runs
// on.
void writePng(const QString& path, const QString& text)
{
    QImage image(1600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(bigFont(64));
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    QVERIFY(image.save(path, "PNG"));
}

// One page a text, each written large enough to read at 72 dpi.
void writePdf(const QString& path, const QStringList& pages)
{
    QPdfWriter pdf(path);
    // At 72 dpi one drawing unit is one point, so the 800-wide rectangle below fits the 842-point
    // width of a landscape A4 page. The page settings come before the painter because the first
    // page begins with it.
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    QPainter painter(&pdf);
    painter.setFont(bigFont(40));
    for (int i = 0; i < pages.size(); ++i) {
        // The writer starts with a first page of its own, so a new one is asked for from the
        // second text on. Calling newPage() for the first text too would put a blank page in front
        // and shift the page counts the tests compare.
        if (i > 0)
            pdf.newPage();
        painter.drawText(QRect(0, 100, 800, 200), Qt::AlignCenter, pages.at(i));
    }
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // WriteOnly replaces what the file held. The QFile closes on return, which matters for
    // scripts: Linux refuses to execute a file that is still open for writing.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A tesseract in the program folder that writes its pid beside its output and then hangs for a minute.
bool installHangingTesseract(const QString& programFolder)
{
    if (!QDir().mkpath(programFolder + QStringLiteral("/tesseract")))
        return false;
    const QString script = programFolder + QStringLiteral("/tesseract/tesseract");
    // $2 is the output name handed to the program, so for the working copy 0.png the pid lands in
    // 0.png.pid. exec replaces the shell with sleep under the same pid; without it the tests would
    // watch the shell while the sleep ran on as a separate process.
    writeBytes(script, "#!/bin/sh\necho $$ > \"$2.pid\"\nexec sleep 60\n");
    return QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A PDF written by hand: one empty page per media box (width, height in points).
QByteArray pdfOfBoxes(const QList<QSize>& boxes)
{
    // Builds the file in one pass and notes where each object starts, because the cross-reference
    // table at the end has to give byte offsets. Real boxes of any size can be claimed in this way
    // at the cost of a few lines of text per page.
    QByteArray out = "%PDF-1.4\n";
    QList<qint64> offsets;
    // The offset is recorded before the object number is taken, so the number is the count of
    // objects so far: the first call writes object 1. The references below rely on this order of
    // calls.
    const auto object = [&](const QByteArray& body) {
        offsets << out.size();
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    // Objects 1 and 2 are the catalog and the page tree, then page and content alternate. Page i
    // is object 3 + 2i and its content 4 + 2i: two boxes give pages 3 and 5 with contents 4 and 6.
    for (int i = 0; i < boxes.size(); ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(boxes.size()) + " >>");
    for (int i = 0; i < boxes.size(); ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(boxes[i].width()) + " "
               + QByteArray::number(boxes[i].height()) + "] /Contents " + QByteArray::number(4 + 2 * i) + " 0 R >>");
        object("<< /Length 0 >>\nstream\n\nendstream");
    }
    const qint64 xref = out.size();
    // The table has one entry more than there are objects, as entry 0 is the head of the free
    // list. Entries must be exactly 20 bytes long: ten digits of offset and the ten characters
    // that follow them, the space before the line end included.
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// The start of a PNG that claims the size: its header and an empty data chunk, no pixels.
QByteArray pngHeader(int width, int height)
{
    // A PNG chunk is the length of its data, the type, the data and a checksum. The length leaves
    // out the type, while the checksum covers type and data. QDataStream writes big-endian by
    // default, as PNG requires.
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        const QByteArray body = type + data;
        s << quint32(data.size());
        // writeRawData puts down the bare bytes; the stream's operator for a QByteArray would add
        // a length of its own in front.
        s.writeRawData(body.constData(), int(body.size()));
        s << quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
        return out;
    };
    QByteArray header;
    QDataStream s(&header, QIODevice::WriteOnly);
    // The 13 bytes of the image header: width and height of four bytes each, then five single
    // bytes. The size can be read from here without decoding a pixel, which is what a size check
    // has to rely on.
    s << quint32(width) << quint32(height) << quint8(8) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
    // The signature is given with its length, so exactly its eight bytes are taken. The checksums
    // of the chunks are correct, so the claimed size is what the file gets refused for.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", {}) + chunk("IEND", {});
}

// Clicks "Отмена" of the window's progress of that name when the event loop next runs; found tells whether it
// was there then.
void cancelProgressSoon(QWidget* window, const QString& name, bool* found)
{
    // Call this before the action that shows the progress: a click on the add button returns when
    // the work is over, so the timer has to be waiting already. The window as context drops the
    // call if the window is gone. found must outlive the timer.
    QTimer::singleShot(0, window, [window, name, found] {
        auto* progress = window->findChild<QProgressDialog*>(name);
        *found = progress && progress->isVisible();
        if (!*found)
            return;
        // Presses the real button instead of calling cancel(), so the signal path of a user's
        // click is what gets tested.
        for (QPushButton* b : progress->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Отмена"))
                b->click();
    });
}

// Looks for an exact caption among the menu's own actions, not those of submenus, and returns the
// first match or nullptr.
QAction* item(QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Selects the text in the memo and puts it into the rows of the menu item.
void assign(ScanDialog& w, const QString& selected, const QString& caption)
{
    QPlainTextEdit* memo = w.recognizedText;
    // The search starts at the top of the text and takes the first match, ignoring case, which is
    // the default of find(). Choose a text whose first occurrence is the one meant.
    QTextCursor found = memo->document()->find(selected);
    QVERIFY2(!found.isNull(), qPrintable(selected));
    // Setting the found cursor selects the match in the memo, and that selection is what the
    // assignment reads. The menu depends on the window's register, so the same caption can lead to
    // a row of another grid in another window.
    memo->setTextCursor(found);
    QAction* a = item(w.assignMenu(), caption);
    QVERIFY2(a, qPrintable(caption));
    w.assign(a);
}

QString rowValue(PropertyGrid* grid, const QString& caption)
{
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->caption(row) == caption)
            return grid->value(row);
    // A text no row is expected to hold, so a missing row fails a comparison even where an empty
    // value is expected.
    return QStringLiteral("<no row>");
}

// Writes the value straight into the grid, past the checks that an assignment from the memo goes
// through. A caption that is not there changes nothing.
void setRow(PropertyGrid* grid, const QString& caption, const QString& value)
{
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->caption(row) == caption)
            grid->setValue(row, value);
}

}  // namespace

// The class has no fields: a test builds its session, folders and windows as locals, so nothing
// passes from one to the next through this object. The slot ending in _data feeds rows to its
// namesake and is not a test itself.
class TestScanWindow : public QObject {
    Q_OBJECT
private slots:
    void workingCopiesOfImagesAndPdfPages();
    void workFilesAreTheUsersAndGoWithTheWindow();
    void realRecognitionMakesADocument();
    void failedRunsAreNamed_data();
    void failedRunsAreNamed();
    void hangingRunStopsWithTheWindow();
    void oversizedPagesAndImagesRefused();
    void renderingAndRecognitionStopOnCancel();
    void runsBoundedByMemory();
    void assignmentChecks();
    void applyWritesTheFieldsAndParameters();
    void loadDataHonoursRightsAndTheFileQuestion();
};

void TestScanWindow::workingCopiesOfImagesAndPdfPages()
{
    TestSession s;
    s.login(s.admin);
    QTemporaryDir dir;
    // Both extensions are in capitals, to show that the kind of a file is recognised regardless of
    // case and that an image keeps its extension as written in the working copy.
    const QString pdf = dir.filePath(QStringLiteral("скан.PDF"));
    writePdf(pdf, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    const QString png = dir.filePath(QStringLiteral("лист.PNG"));
    writePng(png, QStringLiteral("x"));
    const QString encrypted = dir.filePath(QStringLiteral("bad.pdf"));
    // The header is that of a PDF but no objects follow, so the extension and first bytes look
    // right and loading still has to fail.
    writeBytes(encrypted, "%PDF-1.4\nnot really a pdf\n");
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    writeBytes(empty, QByteArray());

    // Dropped files wait in the main window's list and come in when the window is shown.
    s.form().setDragFiles({pdf});
    auto w = s.window(0);
    QVERIFY(s.form().dragFiles().isEmpty());
    QVERIFY(QFileInfo(w->ScanTempFolder).isDir());
    w->AddScanFile(png);
    w->AddScanFile(encrypted);
    w->AddScanFile(empty);
    QStringList rows;
    // Working copies are numbered by their place in the list, pages as .jpeg. PARTS counts the
    // pages of the source from this one to its end, so a three-page file gives 3, 2, 1 and a
    // single image gives 1.
    for (const ScanDialog::ScanFile& f : w->dx)
        rows << QStringLiteral("%1 %2 %3").arg(QFileInfo(f.FILENAME).fileName(), QFileInfo(f.FACTPATH).fileName())
                    .arg(f.PARTS);
    QCOMPARE(rows, (QStringList{QStringLiteral("0.jpeg скан.PDF 3"), QStringLiteral("1.jpeg скан.PDF 2"),
                                QStringLiteral("2.jpeg скан.PDF 1"), QStringLiteral("3.PNG лист.PNG 1")}));
    QCOMPARE(w->fileList->rowCount(), 4);
    // An image is copied byte for byte, not encoded anew.
    QCOMPARE(readBytes(w->dx[3].FILENAME), readBytes(png));
    for (int i = 0; i < 3; ++i)
        QVERIFY(OcrRunner::looksLikeImage(w->dx[size_t(i)].FILENAME));
    // The two broken PDFs are named and add nothing.
    QCOMPARE(s.p.dialogs->messages.size(), 2);
    QVERIFY(s.p.dialogs->messages.at(0).contains(encrypted));
    QVERIFY(s.p.dialogs->messages.at(1).contains(empty));
    // The internal group and its menu; the correspondence group hidden.
    QVERIFY(w->findChild<QGroupBox*>(QStringLiteral("cxCategoryDoc"))->isVisible());
    QVERIFY(!w->findChild<QGroupBox*>(QStringLiteral("cxCategoryLtr"))->isVisible());
    // The button's menu is swapped to match the register; assignmentChecks makes the same
    // comparison for correspondence.
    QCOMPARE(w->btnLoadData->menu(), w->AddDoc);
    // The window fits a 1366x768 screen.
    QVERIFY(w->minimumSizeHint().width() <= 1366 && w->minimumSizeHint().height() <= 768);
    QVERIFY(w->frameGeometry().width() <= 1366 && w->frameGeometry().height() <= 768);

    // "Сканировать" on an empty list starts nothing.
    auto other = s.window(1);
    other->ScanClick();
    QVERIFY(!other->labelWait->isVisible());
    QVERIFY(!other->recognising());
}

void TestScanWindow::workFilesAreTheUsersAndGoWithTheWindow()
{
    TestSession s;
    s.login(s.admin);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("лист.png"));
    writePng(png, QStringLiteral("Договор"));
    const QString pdf = dir.filePath(QStringLiteral("скан.pdf"));
    writePdf(pdf, {QStringLiteral("Приказ")});
    // A stricter mask inherited from the environment would make private files by itself and hide a
    // missing permission in the program. With 022 a plainly created file would be 0644, so 0600
    // below has to come from the program.
    const mode_t savedMask = ::umask(022);  // the usual one

    // Two windows are open at once, so a shared work folder, or one window removing the other's
    // files, would show.
    auto w = s.window(0);
    auto other = s.window(1);
    const QString folder = w->ScanTempFolder;
    // A folder of the user's own, one for each window, none in the program's folder.
    QVERIFY2(folder.startsWith(UserRuntimeFolder() + QLatin1Char('/')), qPrintable(folder));
    QVERIFY(other->ScanTempFolder != folder);
    QVERIFY(!QFileInfo::exists(s.p->programFolder() + QStringLiteral("/tesseract/temp")));
    // Returns the permission bits if the path exists and belongs to this user, else 07777. That
    // value equals neither 0700 nor 0600, so a missing file or a foreign owner fails the same
    // comparison.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == ::getuid() ? st.st_mode & 07777
                                                                                                 : mode_t(07777);
    };
    QCOMPARE(mode(folder), mode_t(0700));
    w->AddScanFile(png);
    w->AddScanFile(pdf);
    QCOMPARE(w->dx.size(), size_t(2));
    w->ScanClick();
    QTRY_VERIFY_WITH_TIMEOUT(!w->recognising(), 60000);
    // The working copies and the recognised texts: the user's alone.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // A recognised text takes the whole name of its working copy plus .txt: 0.png gives 0.png.txt,
    // and the PDF's page, second in the list, gives 1.jpeg.txt.
    QVERIFY2(files.contains(QStringLiteral("0.png.txt")) && files.contains(QStringLiteral("1.jpeg.txt")),
             qPrintable(files.join(QLatin1Char(' '))));
    for (const QString& file : files)
        QVERIFY2(mode(QDir(folder).filePath(file)) == 0600, qPrintable(file));
    ::umask(savedMask);

    // The work ends with the window: its folder goes, the other window's stays.
    w.reset();
    // This window is destroyed without being closed, the other one below is closed first. The
    // folder has to be gone both ways.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(QFileInfo(other->ScanTempFolder).isDir());
    const QString otherFolder = other->ScanTempFolder;
    other->close();
    other.reset();
    QVERIFY(!QFileInfo::exists(otherFolder));
}

void TestScanWindow::realRecognitionMakesADocument()
{
    TestSession s;
    s.login(s.admin);
    s.openFolder(0, AllFolderName());
    const qint64 kind = s.addParam(0, QStringLiteral("Вид"), QStringLiteral("TEXT"), 1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("приказ.pdf"));
    writePdf(pdf, {QStringLiteral("Приказ № 15 от 01.02.2024"), QStringLiteral("Распоряжение")});
    const QString png = dir.filePath(QStringLiteral("договор.png"));
    writePng(png, QStringLiteral("Договор поставки"));

    // These outlive the dialog: scan() returns after the window has ended, so its list and memo
    // are copied out while the handler runs.
    QString memo;
    QStringList parts;
    // Handlers for modal dialogs are set up before scan(), which blocks while they run. They are
    // served in order, the scan window first and the number dialog second, and the static_casts
    // depend on that order.
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& w = static_cast<ScanDialog&>(d);
        w.AddScanFile(pdf);
        w.AddScanFile(png);
        for (const ScanDialog::ScanFile& f : w.dx)
            parts << QString::number(f.PARTS);
        w.ScanClick();
        QVERIFY(w.labelWait->isVisible());
        // Recognition runs in other processes, so the event loop has to turn until the last one
        // ends. The wait label must be visible at once after the click and gone at the end.
        QTRY_VERIFY_WITH_TIMEOUT(!w.recognising(), 120000);
        QVERIFY(!w.labelWait->isVisible());
        memo = w.recognizedText->toPlainText();
        assign(w, QStringLiteral("15"), QStringLiteral("Номер документа"));
        assign(w, QStringLiteral("01.02.2024"), QStringLiteral("Дата документа"));
        assign(w, QStringLiteral("Договор поставки"), QStringLiteral("Наименование"));
        assign(w, QStringLiteral("Приказ"), QStringLiteral("Вид"));
        w.LoadDataClick();
    });
    // The reply to the question about attaching the listed files, given ahead because the question
    // comes up inside LoadDataClick().
    s.answer(QStringLiteral("Да"));
    s.p.dialogs->onModal([&](QDialog& d) { static_cast<DocumentNumberDialog&>(d).ContinueClick(); });
    s.creation->scan(Register::Internal);

    QCOMPARE(parts, (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1")}));
    // The places of the three words in the memo prove that texts follow the order of the list,
    // whichever run finishes first: page one, page two, then the image.
    const qsizetype order = memo.indexOf(QStringLiteral("Приказ"));
    QVERIFY2(order >= 0, qPrintable(memo));
    QVERIFY2(memo.indexOf(QStringLiteral("Распоряжение")) > order, qPrintable(memo));
    QVERIFY2(memo.indexOf(QStringLiteral("Договор")) > memo.indexOf(QStringLiteral("Распоряжение")), qPrintable(memo));
    QVERIFY(!s.p.dialogs->messages.join(QLatin1Char('\n')).contains(QStringLiteral("не распознан")));
    QCOMPARE(s.questions, QStringList{QStringLiteral("Добавить файлы из списка загруженному документу?")});

    const SqlRows doc = s.db().select(QStringLiteral("SELECT [Код], [NOM], [NOMER_DOC], [DATADOC], [NAMEDOC], "
                                                     "[NAMEDOC1] FROM [DOC_V]"));
    QCOMPARE(doc.size(), 1);
    QCOMPARE(doc.value(0, 2).toString(), QStringLiteral("15"));
    QCOMPARE(doc.value(0, 3).toString(), QStringLiteral("01.02.2024"));
    QCOMPARE(doc.value(0, 4).toString(), QStringLiteral("Договор поставки"));
    // The companion column repeats the name here because it is short;
    // applyWritesTheFieldsAndParameters shows where it is cut.
    QCOMPARE(doc.value(0, 5).toString(), QStringLiteral("Договор поставки"));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT [VALUE_PARAM] FROM [DOC_PARAMS] WHERE [IDDOC] = ? AND [IDPARAM] = ?"),
                           {doc.value(0, 0), kind})
                 .toString(),
             QStringLiteral("Приказ"));
    // The PDF once, the image once; the user's files as they were.
    const SqlRows files = s.db().select(QStringLiteral("SELECT [DOP1] FROM [DOC_F] WHERE [NOMF] = ? ORDER BY [Код]"),
                                        {doc.value(0, 1)});
    // Three list entries become two attachments, since both pages come from one PDF. The stored
    // names are those of the user's files, not the 0.jpeg and 2.png of the work folder.
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.value(0, 0).toString(), QStringLiteral("приказ.pdf"));
    QCOMPARE(files.value(1, 0).toString(), QStringLiteral("договор.png"));
    s.p->fileDb().commit();
}

void TestScanWindow::failedRunsAreNamed_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QByteArray>("program");  // a script put in the program folder; empty: tesseract
    QTest::addColumn<QString>("said");

    // The length is given because the bytes contain zeros, at which a plain C string would end: 8
    // of signature, 4 of chunk length and 11 of text make 23.
    const QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR broken", 23);
    // The signature passes a look at the first bytes, so the failure comes from the real program,
    // and its own error text must reach the user.
    QTest::newRow("corrupt image") << png << QByteArray() << QStringLiteral("libpng");
    // Tesseract can take a text file for a list of image paths. A text with an image's extension
    // must therefore be turned down by its content, not handed over.
    QTest::newRow("not an image") << QByteArray("/etc/hostname\n") << QByteArray()
                                  << QStringLiteral("не является изображением");
    // No #! at the start, so the test leaves the file without the right to execute, and the
    // process cannot be started.
    QTest::newRow("missing program") << png << QByteArray("not a program") << QStringLiteral("не запускается");
    QTest::newRow("no language data")
        << png << QByteArray("#!/bin/sh\necho \"Failed loading language 'rus'\" >&2\nexit 1\n")
        << QStringLiteral("Failed loading language 'rus'");
    // The shell ends itself by a signal. That is reported as a crash, apart from a program that
    // exits with an error code as in the row above.
    QTest::newRow("crash") << png << QByteArray("#!/bin/sh\nkill -SEGV $$\n") << QStringLiteral("аварийно");
    // Exit code 0 is not enough: a run counts as good when its output file is there.
    QTest::newRow("ended well, wrote nothing") << png << QByteArray("#!/bin/sh\nexit 0\n")
                                                << QStringLiteral("не записала результат");
}

void TestScanWindow::failedRunsAreNamed()
{
    QFETCH(QByteArray, image);
    QFETCH(QByteArray, program);
    QFETCH(QString, said);
    TestSession s;
    s.login(s.admin);
    // The script is installed before the window is made, and its presence in the program folder
    // makes it the program that runs instead of the usual one.
    if (!program.isEmpty()) {
        QVERIFY(QDir().mkpath(s.p->programFolder() + QStringLiteral("/tesseract")));
        const QString script = s.p->programFolder() + QStringLiteral("/tesseract/tesseract");
        writeBytes(script, program);
        if (program.startsWith("#!"))
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir dir;
    // The space and the Cyrillic letters check that the path comes back whole in the message.
    const QString file = dir.filePath(QStringLiteral("скан 1.png"));
    writeBytes(file, image);
    auto w = s.window(0);
    // The file becomes entry 0, hence the output name 0.png.txt used for the stale text.
    // ScanTempFolder is joined to it without a separator, so it has to end with a slash.
    w->AddScanFile(file);
    // An output of an earlier window is not taken for this run's.
    writeBytes(w->ScanTempFolder + QStringLiteral("0.png.txt"), "STALE");
    w->ScanClick();
    QTRY_VERIFY_WITH_TIMEOUT(!w->recognising(), 60000);
    QVERIFY(!w->labelWait->isVisible());
    QVERIFY(!w->recognizedText->toPlainText().contains(QStringLiteral("STALE")));
    // One failed run gives one message, and it must hold both the path the user knows and the
    // reason.
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    const QString message = s.p.dialogs->messages.first();
    QVERIFY2(message.contains(file) && message.contains(said), qPrintable(message));
    // A failure keeps the entry in the list, and the user's own file is left unchanged.
    QCOMPARE(int(w->dx.size()), 1);
    QCOMPARE(readBytes(file), image);
}

void TestScanWindow::hangingRunStopsWithTheWindow()
{
    TestSession s;
    s.login(s.admin);
    QVERIFY(installHangingTesseract(s.p->programFolder()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.png"));
    writePng(file, QStringLiteral("x"));
    auto w = s.window(1);
    w->AddScanFile(file);
    w->ScanClick();
    const QString pidFile = w->ScanTempFolder + QStringLiteral("0.png.pid");
    // The shell creates the pid file before writing to it. An empty or missing file reads as 0, so
    // the wait goes on until a real number is there.
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(pidFile).trimmed().toInt() > 0, 10000);
    const pid_t pid = readBytes(pidFile).trimmed().toInt();
    // Signal 0 sends nothing and just tells whether the process exists. This check shows that the
    // later failure of the same call means the run was ended.
    QCOMPARE(::kill(pid, 0), 0);
    w->btnClose->click();
    QVERIFY(!w->recognising());
    // Checked right after the click, without waiting. A killed child that has not been waited for
    // still answers signal 0, so closing must both stop the process and wait for its end.
    QVERIFY(::kill(pid, 0) != 0);
    // A run stopped by the user is not a failure and must not be reported as one.
    QVERIFY(s.p.dialogs->messages.isEmpty());
}

void TestScanWindow::oversizedPagesAndImagesRefused()
{
    TestSession s;
    s.login(s.admin);
    QTemporaryDir dir;
    // An A4 page, then 200 pages of 14,400 pt square: the first is listed, the others refused without rendering.
    const QString pdf = dir.filePath(QStringLiteral("огромный.pdf"));
    QList<QSize> boxes{QSize(595, 842)};
    // Each of these sides is above the limit of 5000 pt, and the area of 14,400 x 14,400 =
    // 207,360,000 points is far above 25 million as well.
    for (int i = 0; i < 200; ++i)
        boxes << QSize(14400, 14400);
    writeBytes(pdf, pdfOfBoxes(boxes));
    // A few bytes that claim an image of 50,000 x 50,000 points.
    const QString bmp = dir.filePath(QStringLiteral("огромный.png"));
    writeBytes(bmp, pngHeader(50000, 50000));
    auto w = s.window(0);
    // The file dialog's reply is set before the click that opens it. Both files go in with one
    // click, so the refusals of both must end up in the same message.
    s.p.dialogs->answerFiles({pdf, bmp});
    QElapsedTimer clock;
    clock.start();
    w->btnAddFiles->click();
    // The time limit stands in for a check that no oversized page is rendered and the claimed
    // image is not decoded.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(int(w->dx.size()), 1);
    // Refused pages still count in PARTS: the one listed page says 201, the page count of its
    // file, not 1.
    QCOMPARE(w->dx[0].PARTS, 201);
    // One message lists them all.
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    const QStringList lines = s.p.dialogs->messages.first().split(QLatin1Char('\n'));
    // One heading, 200 refused pages and one refused image make 202 lines; the heading counts 201,
    // as it leaves itself out.
    QCOMPARE(lines.size(), 202);
    QCOMPARE(lines.first(), QStringLiteral("Не добавлено в список: 201."));
    QCOMPARE(lines.at(1), QStringLiteral("Файл %1: страница 2 слишком велика (14400 × 14400 пт); страницы больше 5000 пт "
                                         "по стороне или 25 млн точек не обрабатываются.")
                              .arg(pdf));
    QVERIFY(lines.at(200).startsWith(QStringLiteral("Файл %1: страница 201 слишком велика").arg(pdf)));
    // 50,000 x 50,000 is 2,500 million points against a limit of 100 million. The message gives
    // the path of the user's file, not of a working copy.
    QCOMPARE(lines.last(), QStringLiteral("Файл %1: изображение слишком велико (50000 × 50000 точек); изображения больше "
                                          "100 млн точек не распознаются.")
                               .arg(bmp));
    // A single refusal is told as it is.
    s.p.dialogs->messages.clear();
    s.p.dialogs->answerFiles({bmp});
    w->btnAddFiles->click();
    // With one refusal the heading is dropped and the message is just the line that stood last in
    // the list above.
    QCOMPARE(s.p.dialogs->messages, QStringList{lines.last()});
    // The runner refuses such an image as well.
    QCOMPARE(OcrRunner::imageTooLarge(bmp).isEmpty(), false);
    QVERIFY(OcrRunner::imageTooLarge(w->dx[0].FILENAME).isEmpty());
}

void TestScanWindow::renderingAndRecognitionStopOnCancel()
{
    TestSession s;
    s.login(s.admin);
    // The hanging program keeps the second half of the test waiting until it is cancelled. The
    // first half does not reach recognition at all.
    QVERIFY(installHangingTesseract(s.p->programFolder()));
    QTemporaryDir dir;
    QStringList texts;
    // Sixty pages keep the rendering going long enough for the event loop to run the queued click
    // in between.
    for (int i = 0; i < 60; ++i)
        texts << QString::number(i);
    const QString pdf = dir.filePath(QStringLiteral("длинный.pdf"));
    writePdf(pdf, texts);
    auto w = s.window(0);

    // "Отмена" while the pages are rendered: the window answered, nothing of the file is listed.
    bool found = false;
    // The click is queued first, since the add button's click does not return before the rendering
    // ends. That is also why found can be checked straight after it.
    cancelProgressSoon(w.get(), QStringLiteral("scanProgress"), &found);
    s.p.dialogs->answerFiles({pdf});
    w->btnAddFiles->click();
    QVERIFY(found);
    // Cancelling is all or nothing: pages rendered before the click are not listed either, and the
    // next file starts again at number 0, as the pid file's name below shows.
    QVERIFY(w->dx.empty());
    QVERIFY(s.p.dialogs->messages.isEmpty());

    // "Отмена" of the recognition's progress ends the runs.
    const QString png = dir.filePath(QStringLiteral("a.png"));
    writePng(png, QStringLiteral("x"));
    w->AddScanFile(png);
    w->btnScan->click();
    auto* progress = w->findChild<QProgressDialog*>(QStringLiteral("recognitionProgress"));
    QVERIFY(progress && progress->isVisible());
    const QString pidFile = w->ScanTempFolder + QStringLiteral("0.png.pid");
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(pidFile).trimmed().toInt() > 0, 10000);
    const pid_t pid = readBytes(pidFile).trimmed().toInt();
    // Queued after the pid is known, so there is a running process to stop. The loop inside
    // QTRY_VERIFY then delivers the click, and found is written anew for this progress.
    cancelProgressSoon(w.get(), QStringLiteral("recognitionProgress"), &found);
    QTRY_VERIFY(!w->recognising());
    QVERIFY(found);
    QVERIFY(::kill(pid, 0) != 0);
    QVERIFY(!w->labelWait->isVisible());
    // The pointer found earlier is still used here, so the progress dialog must be hidden at the
    // end of the runs, not deleted.
    QVERIFY(!progress->isVisible());
    QVERIFY(s.p.dialogs->messages.isEmpty());
}

void TestScanWindow::runsBoundedByMemory()
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("ocr"));
    const QString log = dir.filePath(QStringLiteral("log"));
    // The script logs + at its start and - at its end, with a pause between so that parallel runs
    // overlap. The minus is written before the output file, so the log is complete once the
    // results are in.
    writeBytes(script, "#!/bin/sh\necho + >> \"" + log.toUtf8() + "\"\nsleep 0.3\necho - >> \"" + log.toUtf8()
                           + "\"\necho text > \"$2.txt\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString png = dir.filePath(QStringLiteral("a.png"));
    writePng(png, QStringLiteral("x"));
    // Four cores, memory for two runs of this image: never more than two at a time.
    OcrRunner ocr;
    ocr.setProgram(script);
    ocr.setParallel(4);
    // Two runs fit with one unit to spare, and a third would go over. Parallelism is set to four,
    // so memory is the limit that decides.
    ocr.setMemoryBudget(2 * OcrRunner::memoryFor(png) + 1);
    int ok = 0;
    // r.ok adds 1 for a good run and 0 for a failed one. A single failure therefore keeps the
    // count below six and the wait below times out.
    connect(&ocr, &OcrRunner::runFinished, [&ok](const OcrResult& r) { ok += r.ok; });
    for (int i = 0; i < 6; ++i)
        ocr.add(png, dir.filePath(QStringLiteral("out%1").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(ok, 6, 20000);
    int running = 0, most = 0;
    for (const QByteArray& line : readBytes(log).split('\n')) {
        // A running balance of starts and ends. The lines + + - + - give 1, 2, 1, 2, 1, so the
        // peak is 2; the empty piece after the last line end adds 0.
        running += line == "+" ? 1 : line == "-" ? -1 : 0;
        most = std::max(most, running);
    }
    // Equality checks both sides: 3 would break the memory limit, and 1 would mean that the runs
    // were needlessly put in a row.
    QCOMPARE(most, 2);
    // An image larger than the whole budget still runs, alone.
    ocr.setMemoryBudget(1);
    ok = 0;
    QFile::remove(log);
    for (int i = 0; i < 2; ++i)
        ocr.add(png, dir.filePath(QStringLiteral("big%1").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(ok, 2, 20000);
    // Strict alternation shows that the second run waited for the first to end. The old log was
    // removed, so these four lines belong to the two new runs alone.
    QCOMPARE(readBytes(log), QByteArray("+\n-\n+\n-\n"));
}

void TestScanWindow::assignmentChecks()
{
    TestSession s;
    s.login(s.admin);
    // Added in the reverse of their positions, so rows sorted by id instead of POS would fail. The
    // third parameter belongs to the other register and must not appear, hence the count of two.
    const qint64 sum = s.addParam(1, QStringLiteral("Сумма"), QStringLiteral("FLOAT"), 2);
    const qint64 due = s.addParam(1, QStringLiteral("Срок"), QStringLiteral("DATE"), 1);
    s.addParam(0, QStringLiteral("Внутренний"), QStringLiteral("TEXT"), 1);
    auto w = s.window(1);
    // Parameter rows by POS, menu items after the heading.
    QCOMPARE(w->gridParams->rowCount(), 2);
    // The tag of a row carries the parameter's id and the hint marks the row as a parameter, so a
    // value can be stored under its parameter without relying on the caption.
    QCOMPARE(w->gridParams->tag(0).toLongLong(), due);
    QCOMPARE(w->gridParams->hint(1), QStringLiteral("PARAM"));
    QStringList items;
    bool heading = false;
    for (QAction* a : w->AddLtr->actions()) {
        // heading stays true once its item is met, so the list takes that item and whatever
        // follows. An extra entry at the end of the menu would fail the comparison.
        heading = heading || a->text() == QStringLiteral("ПОЛЬЗОВАТЕЛЬСКИЕ");
        if (heading)
            items << a->text();
    }
    QCOMPARE(items, (QStringList{QStringLiteral("ПОЛЬЗОВАТЕЛЬСКИЕ"), QStringLiteral("Срок"), QStringLiteral("Сумма")}));
    QCOMPARE(w->btnLoadData->menu(), w->AddLtr);

    // One text supplies the good and the bad cases: 31.02.2024 has the shape of a date but is not
    // in the calendar, and the amount has a space between thousands and a decimal comma.
    w->recognizedText->setPlainText(QStringLiteral("Счёт 31.02.2024 на сумму 1 234,5 руб от 05.03.2024 № 7/А"));
    struct Case {
        QString selected, caption, message;
    };
    // Both kinds of target are covered: a fixed field and a user parameter for dates, and the same
    // pair for numbers.
    const QList<Case> refused{
        {QStringLiteral("31.02.2024"), QStringLiteral("Дата документа"), QStringLiteral("Выбранный текст не является датой")},
        {QStringLiteral("Счёт"), QStringLiteral("Срок"), QStringLiteral("Выбранный текст не является датой")},
        {QStringLiteral("руб"), QStringLiteral("Цена"), QStringLiteral("Выбранный текст не является числом")},
        {QStringLiteral("Счёт"), QStringLiteral("Сумма"), QStringLiteral("Выбранный текст не является числом")},
    };
    for (const Case& c : refused) {
        s.p.dialogs->messages.clear();
        assign(*w, c.selected, c.caption);
        QCOMPARE(s.p.dialogs->messages, QStringList{c.message});
    }
    // A refused text must leave the row as it was, here empty.
    QCOMPARE(rowValue(w->gridLtr, QStringLiteral("Дата документа")), QString());
    QCOMPARE(w->gridParams->value(0), QString());
    s.p.dialogs->messages.clear();
    assign(*w, QStringLiteral("05.03.2024"), QStringLiteral("Дата документа"));
    assign(*w, QStringLiteral("1 234,5"), QStringLiteral("Цена"));
    assign(*w, QStringLiteral("1 234,5"), QStringLiteral("Сумма"));
    assign(*w, QStringLiteral("05.03.2024"), QStringLiteral("Срок"));
    assign(*w, QStringLiteral("7/А"), QStringLiteral("Номер документа"));
    QVERIFY(s.p.dialogs->messages.isEmpty());
    QCOMPARE(rowValue(w->gridLtr, QStringLiteral("Дата документа")), QStringLiteral("05.03.2024"));
    // The text is normalised on the way in: 1 234,5 loses its space and gets two decimals, the
    // same for the fixed field and for the FLOAT parameter.
    QCOMPARE(rowValue(w->gridLtr, QStringLiteral("Цена")), QStringLiteral("1234,50"));
    QCOMPARE(rowValue(w->gridParams, QStringLiteral("Сумма")), QStringLiteral("1234,50"));
    QCOMPARE(rowValue(w->gridParams, QStringLiteral("Срок")), QStringLiteral("05.03.2024"));
    QCOMPARE(rowValue(w->gridLtr, QStringLiteral("Номер документа")), QStringLiteral("7/А"));
    // The hidden internal rows stay empty.
    for (int row = 0; row < w->gridDoc->rowCount(); ++row)
        QCOMPARE(w->gridDoc->value(row), QString());
    // A text too long for a number row is refused there and the row emptied.
    w->recognizedText->setPlainText(QString(300, QLatin1Char('9')));
    w->recognizedText->selectAll();
    // Called directly, as the whole memo is already selected. The row still holds 7/А from before,
    // so the check for an empty value proves that the old number was cleared and not kept.
    w->assign(item(w->AddLtr, QStringLiteral("Номер документа")));
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Не верный формат данных!")});
    QCOMPARE(rowValue(w->gridLtr, QStringLiteral("Номер документа")), QString());
    Q_UNUSED(sum);
}

void TestScanWindow::applyWritesTheFieldsAndParameters()
{
    TestSession s;
    s.login(s.admin);
    // Stored with capitals and typed below in small letters: the match must ignore case for
    // Cyrillic as well.
    s.db().exec(QStringLiteral("INSERT INTO [AGENT] ([AG_NAME]) VALUES ('Петров П.П.')"));
    const qint64 petrov = s.db().lastInsertId();
    const qint64 used = s.addParam(0, QStringLiteral("Отдел"), QStringLiteral("TEXT"), 1);
    // This parameter gets no value, so it must leave no row in DOC_PARAMS.
    s.addParam(0, QStringLiteral("Пусто"), QStringLiteral("TEXT"), 2);
    const qint64 doc = s.addDoc(0, QStringLiteral("K1"), AllFolderName());
    // A Cyrillic letter takes two bytes in UTF-8, so the 300 characters are 600 bytes. A column
    // cut by bytes would not match left(254), which counts characters.
    const QString long300 = QString(300, QChar(0x0416));
    {
        auto w = s.window(0);
        setRow(w->gridDoc, QStringLiteral("Номер документа"), QStringLiteral("77"));
        setRow(w->gridDoc, QStringLiteral("Наименование"), long300);
        setRow(w->gridDoc, QStringLiteral("Инициатор"), QStringLiteral("петров п.п."));
        // No such agent exists yet, so applying the rows has to add one and link the document to
        // its id.
        setRow(w->gridDoc, QStringLiteral("Исполнитель"), QStringLiteral("Сидоров"));
        setRow(w->gridDoc, QStringLiteral("Дата получения исполнителем"), QStringLiteral("05.03.2024"));
        // A quote and SQL words in a value must arrive in the column character for character, as
        // data.
        setRow(w->gridDoc, QStringLiteral("Сведения"), QStringLiteral("x'); DROP TABLE [DOC_V]; --"));
        setRow(w->gridParams, QStringLiteral("Отдел"), QStringLiteral("Бухгалтерия"));
        w->ApplyToDocument(doc);
        // No document has this id. The single parameter row counted below also shows that nothing
        // was stored for it.
        w->ApplyToDocument(doc + 1000);  // none: nothing written
    }
    const SqlRows r = s.db().select(QStringLiteral("SELECT [NOMER_DOC], [NAMEDOC], [NAMEDOC1], [INI], [INI_ID], [ISP], "
                                                   "[ISP_ID], [DATAP], [svodka_edit], [svodka_edit1], [DATADOC] "
                                                   "FROM [DOC_V] WHERE [Код] = ?"),
                                    {doc});
    QCOMPARE(r.value(0, 0).toString(), QStringLiteral("77"));
    QCOMPARE(r.value(0, 1).toString(), long300);
    // The full text goes to the main column and its first 254 characters to the companion. The
    // letter's resolution below follows the same rule.
    QCOMPARE(r.value(0, 2).toString(), long300.left(254));
    // The name stays as it was typed, while INI_ID next to it points to the agent that was found.
    QCOMPARE(r.value(0, 3).toString(), QStringLiteral("петров п.п."));
    QCOMPARE(r.value(0, 4).toLongLong(), petrov);
    const qint64 sidorov = r.value(0, 6).toLongLong();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT [AG_NAME] FROM [AGENT] WHERE [Код] = ?"), {sidorov}).toString(),
             QStringLiteral("Сидоров"));
    // This column takes the date in ISO form. DATE_OTP of a letter does too, while the document's
    // own date is kept as written in the row, as the last check of this test shows.
    QCOMPARE(r.value(0, 7).toString(), QStringLiteral("2024-03-05"));
    QCOMPARE(r.value(0, 8).toString(), QStringLiteral("x'); DROP TABLE [DOC_V]; --"));
    QCOMPARE(r.value(0, 10).toString(), QString());  // unassigned: untouched
    const SqlRows params = s.db().select(QStringLiteral("SELECT [IDPARAM], [VALUE_PARAM] FROM [DOC_PARAMS]"));
    QCOMPARE(params.size(), 1);
    QCOMPARE(params.value(0, 0).toLongLong(), used);
    QCOMPARE(params.value(0, 1).toString(), QStringLiteral("Бухгалтерия"));

    // Correspondence: the resolution and its companion, the price as a number, the sender's date as a date.
    const qint64 ltr = s.addDoc(1, QStringLiteral("L1"), AllFolderName());
    {
        auto w = s.window(1);
        setRow(w->gridLtr, QStringLiteral("Резолюция"), long300);
        setRow(w->gridLtr, QStringLiteral("Цена"), QStringLiteral("1234,50"));
        setRow(w->gridLtr, QStringLiteral("Дата отправителя"), QStringLiteral("01.02.2024"));
        setRow(w->gridLtr, QStringLiteral("Дата документа"), QStringLiteral("02.02.2024"));
        w->ApplyToDocument(ltr);
    }
    const SqlRows l = s.db().select(
        QStringLiteral("SELECT [dop8], [Dop81], [SUMM_DOC], [DATE_OTP], [Data] FROM [LTR] WHERE [Код] = ?"), {ltr});
    QCOMPARE(l.value(0, 0).toString(), long300);
    QCOMPARE(l.value(0, 1).toString(), long300.left(254));
    // The row's text 1234,50 is stored as the number 1234.5, so the decimal comma has to be
    // converted before writing.
    QCOMPARE(l.value(0, 2).toDouble(), 1234.5);
    QCOMPARE(l.value(0, 3).toString(), QStringLiteral("2024-02-01"));
    QCOMPARE(l.value(0, 4).toString(), QStringLiteral("02.02.2024"));
}

void TestScanWindow::loadDataHonoursRightsAndTheFileQuestion()
{
    TestSession s;
    const qint64 reader = s.addUser(QStringLiteral("Читатель"));
    s.setRestriction(reader, QStringLiteral("IS_LTR"), QStringLiteral("Только просмотр"));
    const qint64 guest = s.addUser(QStringLiteral("Гость1"), QStringLiteral("Гость"));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("a.png"));
    writePng(png, QStringLiteral("x"));
    // Allowed, "Нет" to the files: a document without attachments, its number and type from the rows.
    s.login(s.admin);
    s.openFolder(1, AllFolderName());
    // Drops what was said during login and opening, so that later checks see messages of their own
    // steps.
    s.p.dialogs->messages.clear();
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& w = static_cast<ScanDialog&>(d);
        w.AddScanFile(png);
        setRow(w.gridLtr, QStringLiteral("Номер документа"), QStringLiteral("К-5"));
        w.LoadDataClick();
    });
    s.answer(QStringLiteral("Нет"));
    QString shownNumber;
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& n = static_cast<DocumentNumberDialog&>(d);
        shownNumber = n.number->text();
        // Another number is typed into the dialog on purpose. The rows are written after the
        // document is created, so the assigned number has to win over this one.
        n.number->setText(QStringLiteral("changed"));
        n.ContinueClick();
    });
    // Returns after both dialogs are done, so the checks below read a finished document.
    s.creation->scan(Register::Correspondence);
    QCOMPARE(shownNumber, QStringLiteral("К-5"));
    const SqlRows l = s.db().select(QStringLiteral("SELECT [Nomer], [NOMER_DOC], [TIP] FROM [LTR]"));
    QCOMPARE(l.size(), 1);
    QCOMPARE(l.value(0, 1).toString(), QStringLiteral("К-5"));  // the row's number again
    QCOMPARE(l.value(0, 2).toString(), QString());              // no type, none added
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [FILES]")).toInt(), 0);
    // An unassigned type must not add a nameless entry to the list of types.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [Vid_ltr] WHERE [VID] = ''")).toInt(), 0);

    // Refused to a reader of the register and to a guest, before the question.
    s.db().exec(QStringLiteral("DELETE FROM [LTR]"));
    s.questions.clear();
    for (qint64 user : {reader, guest}) {
        s.login(user);
        // Made after the login, so the window works under the rights of the user being tested.
        auto w = s.window(1);
        w->AddScanFile(png);
        s.p.dialogs->messages.clear();
        w->LoadDataClick();
        QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("У Вас нет прав на создание документов!")});
        // The refusal must also come before the listed files are handed to the main window, or
        // they would wait there for the next document.
        QVERIFY(s.form().dragFiles().isEmpty());
    }
    QVERIFY(s.questions.isEmpty());
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [LTR]")).toInt(), 0);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it; without that the test does not link.
TESSARIN_LAPTOP_TEST_MAIN(TestScanWindow)
#include "test_scan_window.moc"
