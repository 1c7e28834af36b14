/*
 * Turns image files and PDF pages into working copies in a private folder, has their text
 * recognized, and lets the user move pieces of that text into the fields of a new document. Files
 * arrive by button, drop or DragFileList and become rows of dx; ScanClick queues those rows with
 * OcrRunner, and runFinished and collect join the results. assign and chooseForRow fill the
 * property grids, LoadDataClick presses the register's create button, and the handle at the end
 * exposes the entered values, with ApplyToDocument storing them. ScanRegister must be set before
 * the first showing, because FormShow picks grid, menu and parameters by it.
 */
#include "cards/scan_window.h"

#include "cards/scan_values_store.h"
#include "cards/section_main.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/date_text.h"
#include "platform/errors.h"
#include "platform/pdf_pages.h"
#include "platform/private_folder.h"
#include "platform_ui/typed_inputs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/window_finish.h"
#include "refbooks/persons.h"
#include "refbooks/reference_books.h"
#include "refbooks/type_chooser.h"
#include "refbooks/user_books.h"
#include "registers/create_documents.h"
#include "registers/register_lists.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

// A PDF's pages rendered on another thread into numbered working copies (from firstNumber, one a page rendered);
// the thread touches no widget, the window reads the job when the thread has ended.
struct PdfJob {
    QString path;
    QString folder;
    int firstNumber = 0;
    // The three atomics are what both threads touch while the render runs: pages and done feed the
    // progress dialog, stop comes back from it. The plain members below are filled by the thread
    // and read after wait() has returned, so they need no lock.
    std::atomic<int> pages{0};
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    QString openError;
    QList<std::pair<int, QString>> copies;  // page (from 1), working copy
    QStringList failures;
};

// Works through the pages one by one and records a page that is too large or cannot be saved as a
// failure, then goes on with the next. Only a file that does not open, or a stop, ends the work
// early.
void renderPdf(PdfJob& job)
{
    PdfPages pdf;
    if (!pdf.open(job.path)) {
        job.openError = pdf.error();
        return;
    }
    const int pages = pdf.pageCount();
    job.pages = pages;
    int number = job.firstNumber;
    for (int p = 1; p <= pages && !job.stop.load(); ++p) {
        // p counts pages from 1 for the messages and the list, while PdfPages counts from 0, hence
        // p - 1 here and in renderPage.
        const QString tooLarge = pdf.pageTooLarge(p - 1);
        if (!tooLarge.isEmpty()) {
            job.failures << QStringLiteral("Файл %1: %2.").arg(job.path, tooLarge);
        } else {
            const QImage image = pdf.renderPage(p - 1, &job.stop);
            // Checked again because the stop may have come during the render; without this an
            // interrupted page would be saved or reported as a failure.
            if (job.stop.load())
                break;
            // Named as a JPEG, written losslessly: the OCR program reads an image by its content.
            const QString copy = job.folder + QString::number(number) + QStringLiteral(".jpeg");
            // The explicit "PNG" overrides the format QImage would take from the .jpeg suffix. A
            // copy whose permissions cannot be narrowed to the owner counts as a failure too, and
            // is not listed.
            if (image.isNull() || !image.save(copy, "PNG")
                || !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                job.failures << QStringLiteral("Не удалось подготовить страницу %1 файла ").arg(p) + job.path;
            } else {
                job.copies.append({p, copy});
                // Moves on only after a success, so the names have no gaps and stay in step with
                // addRow, which raises ScanFileCounter once per listed copy. Starting at 3 with
                // page 2 of 4 failing, pages 1, 3 and 4 become 3.jpeg, 4.jpeg and 5.jpeg.
                ++number;
            }
        }
        // Failed pages count as done too, so the progress bar still reaches its end.
        job.done = p;
    }
}

using Kind = PropertyGrid::Kind;

// What a field row writes: a text column, a date kept as "dd.MM.yyyy" text, a date column, a money column.
enum class Store { Text, DateText, Date, Money };

// One line of a field table. It drives three things at once: the grid row, the menu item that
// fills it, and the column ApplyToDocument writes. kind decides how a value is edited and checked,
// store how it is converted for the database, so two Kind::Date rows can be stored differently.
struct FieldRow {
    const char* caption;
    const char* column;
    Kind kind;
    Store store;
    const char* companion;  // the 255-character companion column, or null
};

// The order here is the order of the grid rows, and ApplyToDocument pairs table and grid by index.
// The column names also serve as row hints: NOMER_DOC, TIPDOC, INI and ISP are looked up by name
// elsewhere in this code, so renaming one here breaks its chooser or lookup.
const FieldRow kDocRows[] = {
    {"Номер документа", "NOMER_DOC", Kind::Text, Store::Text, nullptr},
    {"Дата документа", "DATADOC", Kind::Date, Store::DateText, nullptr},
    {"Доп. номер", "DNOM", Kind::Text, Store::Text, nullptr},
    {"Тип", "TIPDOC", Kind::Chooser, Store::Text, nullptr},
    {"Наименование", "NAMEDOC", Kind::Memo, Store::Text, "NAMEDOC1"},
    {"Инициатор", "INI", Kind::Chooser, Store::Text, nullptr},
    {"Исполнитель", "ISP", Kind::Chooser, Store::Text, nullptr},
    {"Содержание", "SODDOC", Kind::Memo, Store::Text, "SODDOC1"},
    {"Примечание", "primechanie", Kind::Memo, Store::Text, "primechanie1"},
    {"Сведения", "svodka_edit", Kind::Memo, Store::Text, "svodka_edit1"},
    {"Источник официального опубликования", "istok_public", Kind::Text, Store::Text, nullptr},
    {"Дата официального опубликования", "date_public", Kind::Date, Store::Date, nullptr},
    {"Дата получения исполнителем", "DATAP", Kind::Date, Store::Date, nullptr},
};

// Column names are in mixed case (Data, Opis, Dop81) and hints are compared case-sensitively, so a
// lookup has to spell them exactly as here.
const FieldRow kLtrRows[] = {
    {"Номер документа", "NOMER_DOC", Kind::Text, Store::Text, nullptr},
    {"Дата документа", "Data", Kind::Date, Store::DateText, nullptr},
    {"Тип", "TIP", Kind::Chooser, Store::Text, nullptr},
    {"Описание", "Opis", Kind::Memo, Store::Text, "Opis1"},
    {"Резолюция", "dop8", Kind::Memo, Store::Text, "Dop81"},
    {"Комментарий", "komm_ispol", Kind::Memo, Store::Text, "komm_ispol1"},
    {"Номер отправителя", "NUM_OTP", Kind::Text, Store::Text, nullptr},
    {"Дата отправителя", "DATE_OTP", Kind::Date, Store::Date, nullptr},
    {"Номер получателя", "POL_NOMER", Kind::Text, Store::Text, nullptr},
    {"Дата получателя", "POL_DATE", Kind::Date, Store::Date, nullptr},
    {"Цена", "SUMM_DOC", Kind::Money, Store::Money, nullptr},
};

// Takes the array by reference so that its length is deduced; a plain pointer to rows would not
// compile here instead of giving a wrong count.
template <size_t N>
constexpr int count(const FieldRow (&)[N])
{
    return int(N);
}

// Gives the table for a register and puts its length in *n, which must not be null. Any register
// other than Internal gets the correspondence table.
const FieldRow* fieldRows(Register reg, int* n)
{
    *n = reg == Register::Internal ? count(kDocRows) : count(kLtrRows);
    return reg == Register::Internal ? kDocRows : kLtrRows;
}

// Maps a parameter's type code to an editor; a code not listed here is edited as plain text.
Kind kindOfParam(const QString& type)
{
    if (type == QLatin1String("DATE"))
        return Kind::Date;
    if (type == QLatin1String("FLOAT"))
        return Kind::Money;
    if (type == QLatin1String("SPR"))
        return Kind::Chooser;
    return Kind::Text;
}

// Names of the dynamic properties that tie a menu item to its target row. A tag of 0 means a fixed
// column found by its hint; a non-zero tag is the key of a user parameter. buildParamRows and
// assign both rely on that split.
const char* const kHint = "hint";
const char* const kTag = "tag";
const char* const kIsDate = "isDate";
const char* const kIsNumber = "isNumber";

// QTextCursor returns line ends inside a selection as Unicode paragraph and line separators, so
// they are turned into ordinary newlines before the text goes into a field.
QString selectedText(const QPlainTextEdit* memo)
{
    QString t = memo->textCursor().selectedText();
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    t.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return t;
}

// Gives an empty string when the file cannot be opened, and collect() leaves empty texts out. Form
// feeds go before the trailing newlines, because a form feed at the very end would hide the
// newlines in front of it: "abc\n\f" becomes "abc\n" and then "abc".
QString readUtf8(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\f'));  // the page separator the program ends a page with
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

}  // namespace

// Builds the grids and menus for both registers, since ScanRegister is assigned only after
// construction. Whatever depends on the register or needs the working folder waits for FormShow.
ScanDialog::ScanDialog(Program& program, RegisterLists& lists, QWidget* parent)
    : QDialog(parent), program_(program), lists_(lists)
{
    setObjectName(QStringLiteral("TSCANDOC"));
    setWindowTitle(QStringLiteral("Сканирование документов"));
    setAcceptDrops(true);
    resize(1200, 680);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnAddFiles = new QPushButton(QStringLiteral("Добавить файлы"), this);
    btnAddFiles->setObjectName(QStringLiteral("btnAddFiles"));
    btnScan = new QPushButton(QStringLiteral("Сканировать"), this);
    btnScan->setObjectName(QStringLiteral("btnScan"));
    btnLoadData = new QToolButton(this);
    btnLoadData->setObjectName(QStringLiteral("btnLoadData"));
    btnLoadData->setText(QStringLiteral("Загрузить данные"));
    btnLoadData->setPopupMode(QToolButton::MenuButtonPopup);
    btnLoadData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* help = new QToolButton(this);
    help->setObjectName(QStringLiteral("helpImage"));
    help->setText(QStringLiteral("?"));
    help->setProperty("helpKey", QStringLiteral("scandoc"));
    help->setToolTip(QStringLiteral("scandoc"));
    // Push buttons in a QDialog are auto-default, so Enter in a field could otherwise press one of
    // them.
    for (QPushButton* b : {btnAddFiles, btnScan})
        b->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    bar->addWidget(btnAddFiles);
    bar->addWidget(btnScan);
    bar->addWidget(btnLoadData);
    bar->addStretch(1);
    bar->addWidget(help);
    bar->addWidget(btnClose);
    layout->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    fileList = new Grid(left);
    fileList->setObjectName(QStringLiteral("cxGrid1"));
    fileList->addColumn(QStringLiteral("cxGrid1FACTPATH"), QStringLiteral("FACTPATH"), QStringLiteral("Файлы"),
                       GridColumn::Kind::Text, 220);
    fileList->addColumn(QStringLiteral("cxGrid1PARTS"), QStringLiteral("PARTS"), QStringLiteral("Часть"),
                       GridColumn::Kind::Text, 50);
    // The working copy's path travels with the row but is of no use to the user, so the column
    // stays hidden.
    fileList->addColumn(QStringLiteral("cxGrid1FILENAME"), QStringLiteral("FILENAME"), QStringLiteral("FILENAME"))
        ->setVisible(false);
    leftLayout->addWidget(fileList, 1);

    auto* middle = new QWidget(split);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    auto* memoLabel = new QLabel(QStringLiteral("Распознанный текст"), middle);
    recognizedText = new QPlainTextEdit(middle);
    recognizedText->setObjectName(QStringLiteral("cxMemo1"));
    recognizedText->setContextMenuPolicy(Qt::CustomContextMenu);
    memoLabel->setBuddy(recognizedText);
    labelWait = new QLabel(QStringLiteral("Сканирование реквизитов. Дождитесь завершения..."), middle);
    labelWait->setObjectName(QStringLiteral("labelWait"));
    labelWait->hide();
    labelExist = new QLabel(middle);
    labelExist->setObjectName(QStringLiteral("labelExist"));
    labelExist->hide();
    middleLayout->addWidget(memoLabel);
    middleLayout->addWidget(labelWait);
    middleLayout->addWidget(recognizedText, 1);
    middleLayout->addWidget(labelExist);

    auto* scroll = new QScrollArea(split);
    scroll->setWidgetResizable(true);
    fieldPanel = new QWidget(scroll);
    fieldPanel->setObjectName(QStringLiteral("cxVerticalGrid1"));
    auto* gridsLayout = new QVBoxLayout(fieldPanel);
    // Makes one titled box with a grid in it and stores the grid through the reference. The box's
    // object name matters: FormShow finds the boxes by it to show one and hide the other.
    const auto group = [&](const QString& objectName, const QString& caption, PropertyGrid*& grid) {
        auto* box = new QGroupBox(caption, fieldPanel);
        box->setObjectName(objectName);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(2, 2, 2, 2);
        grid = new PropertyGrid(box);
        grid->setObjectName(objectName + QStringLiteral("Rows"));
        grid->table()->setColumnWidth(0, 170);
        boxLayout->addWidget(grid);
        gridsLayout->addWidget(box, 1);
        // The lambda copies the grid pointer, so this connection has to come after grid has been
        // assigned above.
        connect(grid, &PropertyGrid::buttonClicked, this, [this, grid](int row) { chooseForRow(grid, row); });
    };
    group(QStringLiteral("cxCategoryDoc"), QStringLiteral("Основные параметры (внутренние) "), gridDoc);
    group(QStringLiteral("cxCategoryLtr"), QStringLiteral("Основные параметры (внешние)"), gridLtr);
    group(QStringLiteral("cxCategoryParams"), QStringLiteral("Параметры документа"), gridParams);
    scroll->setWidget(fieldPanel);
    split->addWidget(left);
    split->addWidget(middle);
    split->addWidget(scroll);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 4);
    layout->addWidget(split, 1);

    AddDoc = new QMenu(this);
    AddDoc->setObjectName(QStringLiteral("AddDoc"));
    AddLtr = new QMenu(this);
    AddLtr->setObjectName(QStringLiteral("AddLtr"));
    // Both menus get their fixed items from the same tables as the grids, with the column name as
    // hint, so assign can find the row. The user heading carries no tag property, which reads as 0
    // and keeps it from being deleted with the parameter items.
    for (QMenu* menu : {AddDoc, AddLtr}) {
        int n = 0;
        const FieldRow* rows = fieldRows(menu == AddDoc ? Register::Internal : Register::Correspondence, &n);
        for (int i = 0; i < n; ++i) {
            QAction* item = menu->addAction(QString::fromUtf8(rows[i].caption));
            item->setProperty(kHint, QString::fromLatin1(rows[i].column));
            item->setToolTip(QString::fromLatin1(rows[i].column));
            item->setProperty(kTag, 0);
            item->setProperty(kIsDate, rows[i].kind == Kind::Date);
            item->setProperty(kIsNumber, rows[i].kind == Kind::Money);
        }
        QAction* heading = menu->addAction(QStringLiteral("ПОЛЬЗОВАТЕЛЬСКИЕ"));
        heading->setObjectName(QStringLiteral("userHeading"));
        connect(menu, &QMenu::triggered, this, &ScanDialog::assign);
    }
    buildFieldRows();

    recognitionTimer = new QTimer(this);
    recognitionTimer->setObjectName(QStringLiteral("Timer1"));
    // A fallback poll: runFinished calls collect() itself after each run. The timer being active
    // is also the mark that a recognition is in progress.
    recognitionTimer->setInterval(5000);
    connect(recognitionTimer, &QTimer::timeout, this, &ScanDialog::collect);
    ocr = new OcrRunner(this);
    ocr->setProgram(OcrRunner::programFor(program_.programFolder()));
    connect(ocr, &OcrRunner::runFinished, this, &ScanDialog::runFinished);

    connect(btnAddFiles, &QPushButton::clicked, this, &ScanDialog::AddFilesClick);
    connect(btnScan, &QPushButton::clicked, this, &ScanDialog::ScanClick);
    connect(btnLoadData, &QToolButton::clicked, this, &ScanDialog::LoadDataClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QToolButton::clicked, this, [this, help] { ShowHelpFor(program_, help); });
    connect(recognizedText, &QPlainTextEdit::customContextMenuRequested, this,
            [this](const QPoint& at) { assignMenu()->popup(recognizedText->mapToGlobal(at)); });
    FinishWindow(this);
}

// The runs are stopped before the folder is removed, since they read their images from it and
// write their texts into it.
ScanDialog::~ScanDialog()
{
    ocr->stop();
    workFolder_.reset();  // the working copies and texts go with the window
}

// On failure the error is shown and ScanTempFolder stays empty; addOneScanFile takes the empty
// string as "no folder" and refuses files, while the window remains usable.
void ScanDialog::makeWorkFolder()
{
    // The scans and their texts are this user's: a folder of the user's own on this computer, not the program's.
    ScanTempFolder.clear();
    try {
        auto folder = std::make_unique<QTemporaryDir>(UserRuntimeFolder() + QStringLiteral("/scan-XXXXXX"));
        if (!folder->isValid())
            throw FileError(QStringLiteral("Не удалось создать рабочую папку: ") + folder->errorString());
        workFolder_ = std::move(folder);
        // The trailing slash is part of the value, because file names are appended to it directly.
        ScanTempFolder = workFolder_->path() + QLatin1Char('/');
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

// Starts each grid afresh from its table, with tag 0 and the column name as hint.
void ScanDialog::buildFieldRows()
{
    for (Register reg : kRegisters) {
        PropertyGrid* grid = reg == Register::Internal ? gridDoc : gridLtr;
        grid->clearRows();
        int n = 0;
        const FieldRow* rows = fieldRows(reg, &n);
        for (int i = 0; i < n; ++i)
            grid->addRow(QString::fromUtf8(rows[i].caption), rows[i].kind, QString(), 0,
                         QString::fromLatin1(rows[i].column));
    }
}

// Adds the user-defined parameters of the register to both the parameter grid and the assign menu.
// From each result row it uses column 0 as key, 1 as caption, 2 as type and 3 as the book number
// for choosers. The old menu items are deleted while looping over the list actions() returned,
// which is a copy, so the loop is not disturbed.
void ScanDialog::buildParamRows()
{
    gridParams->clearRows();
    QMenu* menu = assignMenu();
    // Items of an earlier showing go first.
    for (QAction* item : menu->actions())
        if (item->property(kTag).toLongLong() != 0)
            delete item;
    const SqlRows rows = ScanValuesStore(program_, ScanRegister).parameters();
    for (const QVariantList& r : rows.rows) {
        const QString type = r.at(2).toString();
        const Kind kind = kindOfParam(type);
        // For a chooser row the hint holds the number of the book to choose from; chooseForRow
        // converts it back to a number.
        const QString hint = kind == Kind::Chooser ? QString::number(r.at(3).toLongLong()) : QStringLiteral("PARAM");
        gridParams->addRow(r.at(1).toString(), kind, QString(), r.at(0), hint);
        QAction* item = menu->addAction(r.at(1).toString());
        item->setProperty(kHint, type);
        item->setToolTip(type);
        item->setProperty(kTag, r.at(0).toLongLong());
        item->setProperty(kIsDate, type == QLatin1String("DATE"));
        item->setProperty(kIsNumber, type == QLatin1String("FLOAT"));
    }
}

// Qt sends a show event at each showing, so shown_ keeps a hidden and reshown window from losing
// its list and text.
void ScanDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// Puts the window in its starting state for ScanRegister. A failure to read the parameters is
// reported and the rest still goes ahead, leaving the fixed fields usable.
void ScanDialog::FormShow()
{
    ScanFileCounter = 0;
    dx.clear();
    showList();
    recognizedText->clear();
    labelExist->clear();
    labelWait->hide();
    findChild<QGroupBox*>(QStringLiteral("cxCategoryDoc"))->setVisible(ScanRegister == Register::Internal);
    findChild<QGroupBox*>(QStringLiteral("cxCategoryLtr"))->setVisible(ScanRegister == Register::Correspondence);
    btnLoadData->setMenu(assignMenu());
    try {
        buildParamRows();
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
    // The folder comes before the dropped files, which would otherwise be refused for want of a
    // place to copy them.
    makeWorkFolder();
    takeDroppedFiles();
}

// Takes over files left in the shared drop list, if the program has one.
void ScanDialog::takeDroppedFiles()
{
    if (!program_.provides<DragFileList>())
        return;
    DragFileList& drops = program_.use<DragFileList>();
    const QStringList files = drops.dragFiles();
    // Emptied before the files are added: adding a PDF runs an event loop, and a second call
    // during it must not find the same files again.
    drops.setDragFiles({});
    AddScanFiles(files);
}

// Keeps ScanFileCounter in step with dx, so the counter gives the number for the next working
// copy. Every listed copy has to come through here.
void ScanDialog::addRow(const QString& workingCopy, const QString& path, int parts)
{
    dx.push_back({workingCopy, path, parts});
    ++ScanFileCounter;
}

void ScanDialog::showList()
{
    QList<QVariantList> rows;
    for (const ScanFile& f : dx)
        rows << QVariantList{f.FACTPATH, f.PARTS, f.FILENAME};
    fileList->setRows({QStringLiteral("FACTPATH"), QStringLiteral("PARTS"), QStringLiteral("FILENAME")}, rows);
}

void ScanDialog::AddScanFile(const QString& path)
{
    AddScanFiles({path});
}

// A lone problem is shown by itself; several get a heading with their number. Each failed PDF page
// is a problem of its own, so the number can exceed the number of files.
void ScanDialog::AddScanFiles(const QStringList& paths)
{
    // What cannot be listed is told once for all the files, not in a message per file or page.
    QStringList problems;
    for (const QString& path : paths)
        addOneScanFile(path, problems);
    if (problems.size() == 1)
        program_.dialogs().message(this, problems.first());
    else if (!problems.isEmpty())
        program_.dialogs().message(this, QStringLiteral("Не добавлено в список: %1.\n").arg(problems.size())
                                             + problems.join(QLatin1Char('\n')));
}

// Lists one file, or appends the reason to problems. An image is copied and gives one row; a PDF
// gives one row for each page rendered. The same path may be added again and gets new rows, since
// duplicates are not looked for here.
void ScanDialog::addOneScanFile(const QString& path, QStringList& problems)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (!info.isFile()) {
        problems << QStringLiteral("Файл не найден: ") + path;
        return;
    }
    if (ScanTempFolder.isEmpty()) {
        problems << QStringLiteral("Нет рабочей папки для файла ") + path;
        return;
    }
    if (suffix.toLower() != QLatin1String("pdf")) {
        const QString tooLarge = OcrRunner::imageTooLarge(path);
        if (!tooLarge.isEmpty()) {
            problems << QStringLiteral("Файл %1: %2.").arg(path, tooLarge);
            return;
        }
        // The copy is named by number and keeps the suffix as written: with the counter at 5,
        // "page.TIF" becomes "5.TIF". Files of the same name from different folders therefore do
        // not collide.
        const QString copy = ScanTempFolder + QString::number(ScanFileCounter)
                             + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        if (!program_.shell().copyFile(path, copy)
            || !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            problems << QStringLiteral("Не удалось скопировать файл ") + path + QStringLiteral(" в папку ")
                            + ScanTempFolder;
            return;
        }
        addRow(copy, path, 1);
        showList();
        return;
    }

    // Shared, because the thread, the timer and the cancel handler each hold on to the job.
    auto job = std::make_shared<PdfJob>();
    job->path = path;
    job->folder = ScanTempFolder;
    job->firstNumber = ScanFileCounter;
    // A range of 0 to 0 shows a busy bar until the thread has learned the page count and the timer
    // passes it on.
    QProgressDialog progress(QStringLiteral("Подготовка страниц файла %1...").arg(info.fileName()),
                             QStringLiteral("Отмена"), 0, 0, this);
    progress.setObjectName(QStringLiteral("scanProgress"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    // Without these two calls the dialog would reset and hide itself when the value reaches the
    // maximum, before the thread has ended.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    connect(&progress, &QProgressDialog::canceled, this, [job] { job->stop = true; });
    QThread* thread = QThread::create([job] { renderPdf(*job); });
    QEventLoop loop;
    // finished comes from the other thread and is queued to this one, so even a thread that ends
    // before exec() starts still quits the loop.
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, &progress, [&progress, job] {
        progress.setMaximum(job->pages.load());
        progress.setValue(job->done.load());
    });
    thread->start();
    tick.start();
    progress.show();
    loop.exec();
    // Ended before the thread: the program is ending; nothing of the file is listed.
    if (!thread->isFinished())
        job->stop = true;
    // Waiting does two jobs: a QThread must not be deleted while running, and after it the job's
    // plain members can be read here.
    thread->wait();
    delete thread;
    tick.stop();
    progress.hide();
    // Also true when the cancel arrived after the last page. The copies already written stay in
    // the working folder until it is removed.
    if (job->stop.load())  // stopped: nothing of the file is listed
        return;
    if (!job->openError.isEmpty()) {
        problems << QStringLiteral("Не удалось открыть файл ") + path + QStringLiteral(": ") + job->openError;
        return;
    }
    const int pages = job->pages.load();
    if (pages <= 0) {
        problems << QStringLiteral("В файле ") + path + QStringLiteral(" нет страниц");
        return;
    }
    // PARTS counts down to 1 at the last page: in a file of 4 pages, page 1 gets 4 and page 4 gets
    // 1. A failed page leaves a gap in the numbers instead of shifting the others.
    for (const auto& [page, copy] : job->copies)
        addRow(copy, path, pages - page + 1);
    showList();
    problems << job->failures;
}

void ScanDialog::AddFilesClick()
{
    const QStringList files = program_.dialogs().openFileNames(
        this, QStringLiteral("Добавить файлы"), QString(),
        QStringLiteral("pdf, png, jpeg, jpg, tif, bmp (*.pdf *.png *.jpeg *.jpg *.tif *.bmp *.PDF *.PNG *.JPEG *.JPG "
                       "*.TIF *.BMP)"));
    AddScanFiles(files);
}

void ScanDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Links that are not local files are dropped here, since dragEnterEvent accepts any links. With a
// shared list the files pass through it and are taken out again at once by takeDroppedFiles.
void ScanDialog::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    if (files.isEmpty())
        return;
    if (program_.provides<DragFileList>()) {
        program_.use<DragFileList>().setDragFiles(files);
        takeDroppedFiles();
    } else {
        AddScanFiles(files);
    }
}

// Queues one recognition per row of dx and returns at once; results come in through runFinished.
void ScanDialog::ScanClick()
{
    if (dx.empty())
        return;
    // A new press starts over: what still runs of the last one is stopped.
    ocr->stop();
    // Forgetting the old run numbers makes runFinished ignore any late result of the earlier
    // press.
    pending_.clear();
    failures_.clear();
    // One slot per row, filled by row number, so the texts join in list order whatever order the
    // runs end in.
    texts_.assign(dx.size(), QString());
    labelWait->show();
    recognizedText->clear();
    for (int row = 0; row < int(dx.size()); ++row) {
        const QString output = ScanTempFolder + QFileInfo(dx[size_t(row)].FILENAME).fileName();
        pending_.insert(ocr->add(dx[size_t(row)].FILENAME, output), row);
        labelExist->setText(output + QStringLiteral(".txt"));
    }
    recognitionTimer->start();
    // The progress dialog is made at the first press and reused later, so its cancel signal is
    // connected once. Being window-modal, it also keeps the user from changing the list while row
    // numbers are in use.
    if (!recognition_) {
        recognition_ = new QProgressDialog(this);
        recognition_->setObjectName(QStringLiteral("recognitionProgress"));
        recognition_->setWindowTitle(windowTitle());
        recognition_->setCancelButtonText(QStringLiteral("Отмена"));
        recognition_->setWindowModality(Qt::WindowModal);
        recognition_->setAutoClose(false);
        recognition_->setAutoReset(false);
        recognition_->setMinimumDuration(0);
        connect(recognition_, &QProgressDialog::canceled, this, &ScanDialog::stopRecognition);
    }
    recognition_->setRange(0, int(dx.size()));
    recognition_->setValue(0);
    recognition_->setLabelText(QStringLiteral("Распознано 0 из %1").arg(dx.size()));
    recognition_->show();
}

// Stopping the timer makes a later collect() return at once, so text from a cancelled recognition
// is not shown.
void ScanDialog::stopRecognition()
{
    ocr->stop();
    pending_.clear();
    recognitionTimer->stop();
    labelExist->clear();
    labelWait->hide();
    if (recognition_)
        recognition_->hide();
}

// Files one result under its row. A run number missing from pending_ belongs to a stopped
// recognition and is ignored; a failed run leaves its text empty and adds a message for the end.
void ScanDialog::runFinished(const OcrResult& result)
{
    const auto it = pending_.constFind(result.run);
    if (it == pending_.constEnd())
        return;
    const int row = *it;
    pending_.erase(it);
    if (result.ok)
        texts_[size_t(row)] = readUtf8(result.outputFile);
    else
        failures_ << QStringLiteral("Файл %1 (часть %2) не распознан: %3")
                         .arg(dx[size_t(row)].FACTPATH)
                         .arg(dx[size_t(row)].PARTS)
                         .arg(result.error);
    // The text is kept before the progress is shown: a modal progress dialog's setValue lets other runs end.
    if (recognition_) {
        // Rows minus those still waiting, so failures count as done: with 5 rows and 2 pending the
        // dialog shows 3.
        const int done = int(dx.size()) - int(pending_.size());
        recognition_->setValue(done);
        recognition_->setLabelText(QStringLiteral("Распознано %1 из %2").arg(done).arg(dx.size()));
    }
    collect();
}

// Shows the joined text once all runs have ended. It does nothing while runs are pending or when
// the timer is stopped, so of nested or repeated calls just one does the work.
void ScanDialog::collect()
{
    if (!pending_.isEmpty() || !recognitionTimer->isActive())
        return;
    recognitionTimer->stop();
    if (recognition_)
        recognition_->hide();
    QStringList parts;
    for (const QString& text : texts_)
        if (!text.isEmpty())
            parts << text;
    recognizedText->setPlainText(parts.join(QLatin1Char('\n')));
    labelExist->clear();
    labelWait->hide();
    if (!failures_.isEmpty()) {
        const QString text = failures_.join(QLatin1Char('\n'));
        // Cleared before the message, because the message box runs its own event loop.
        failures_.clear();
        program_.dialogs().message(this, text);
    }
}

// Closing, accepting and rejecting a QDialog all pass through done(), so the recognition is
// stopped here for each of them.
void ScanDialog::done(int result)
{
    // The window's own recognitions end with it.
    stopRecognition();
    QDialog::done(result);
}

int ScanDialog::rowOfHint(const PropertyGrid* grid, const QString& hint)
{
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->hint(row) == hint)
            return row;
    return -1;
}

// Puts the text selected in the memo into the row the menu item stands for. Date and number items
// are checked first, and a blank or unreadable selection leaves the row as it was.
void ScanDialog::assign(QAction* item)
{
    if (!item || item->objectName() == QLatin1String("userHeading"))
        return;
    const QString text = selectedText(recognizedText);
    const QString hint = item->property(kHint).toString();
    const qint64 tag = item->property(kTag).toLongLong();
    if (item->property(kIsDate).toBool()) {
        QString stored;
        if (text.trimmed().isEmpty() || !PropertyGrid::storedForm(Kind::Date, text, &stored)) {
            program_.dialogs().message(this, QStringLiteral("Выбранный текст не является датой"));
            return;
        }
    }
    if (item->property(kIsNumber).toBool()) {
        QString stored;
        if (text.trimmed().isEmpty() || !PropertyGrid::storedForm(Kind::Money, text, &stored)) {
            program_.dialogs().message(this, QStringLiteral("Выбранный текст не является числом"));
            return;
        }
    }
    // The grid's own kind decides the stored form. Text that does not convert empties the row and
    // is reported.
    const auto put = [&](PropertyGrid* grid, int row) {
        QString stored;
        if (PropertyGrid::storedForm(grid->kind(row), text, &stored)) {
            grid->setValue(row, stored);
        } else {
            grid->setValue(row, QString());
            program_.dialogs().message(this, QStringLiteral("Не верный формат данных!"));
        }
    };
    PropertyGrid* fields = fieldGrid();
    if (tag == 0)
        for (int row = 0; row < fields->rowCount(); ++row)
            if (fields->hint(row) == hint)
                put(fields, row);
    for (int row = 0; row < gridParams->rowCount(); ++row)
        if (gridParams->tag(row).toLongLong() == tag && tag != 0)
            put(gridParams, row);
}

// The number handed to the type chooser: 0 for internal documents, and for correspondence 2 when
// ltrPageVids() is "2", otherwise 1.
int ScanDialog::typeKind() const
{
    if (ScanRegister == Register::Internal)
        return 0;
    return lists_.ltrPageVids() == QLatin1String("2") ? 2 : 1;
}

// Opens the chooser that fits the row: a user book for parameters, the type list for the type
// columns, the persons book for INI and ISP. Closing one without a choice keeps the old value.
void ScanDialog::chooseForRow(PropertyGrid* grid, int row)
{
    if (row < 0 || row >= grid->rowCount())
        return;
    const QString hint = grid->hint(row);
    if (grid == gridParams) {
        const QString chosen = program_.windows().find<UserBookValuesWindow>()->ChooseBookValue(hint.toLongLong());
        if (!chosen.isEmpty())
            grid->setValue(row, chosen);
        return;
    }
    if (hint == QLatin1String("TIPDOC") || hint == QLatin1String("TIP")) {
        const ChosenDocType chosen = program_.windows().find<TypeChooser>()->SelectType(typeKind());
        if (chosen.key != 0)
            grid->setValue(row, chosen.name);
        return;
    }
    if ((hint == QLatin1String("INI") || hint == QLatin1String("ISP")) && program_.windows().find<ReferenceBooksWindow>()) {
        ReferenceBooksWindow& books = *program_.windows().find<ReferenceBooksWindow>();
        books.preparePersons();
        program_.dialogs().execModal(books);
        // Closed without a choice: the row keeps its value.
        if (books.PickedPersonKey != 0)
            grid->setValue(row, books.PickedName);
    }
}

// Checks the right to create and the typed input, leaves the number and type name for the creating
// code, then starts the creation by pressing the register's own button.
void ScanDialog::LoadDataClick()
{
    if (!MayAddDocuments(program_, ScanRegister)) {
        program_.dialogs().message(this, QStringLiteral("У Вас нет прав на создание документов!"));
        return;
    }
    if (!AcceptTypedInputs(program_.dialogs(), {gridDoc, gridLtr, gridParams}))
        return;
    // The files handed to this creation are not kept for a later one.
    const DropHandling handling(program_.provides<DragFileList>() ? &program_.use<DragFileList>() : nullptr);
    // Taking the focus and committing the edits puts a value still being typed into the grid
    // before it is read below.
    recognizedText->setFocus();
    gridDoc->commitPendingEdit();
    gridLtr->commitPendingEdit();
    gridParams->commitPendingEdit();
    if (AskQuestion(program_, QStringLiteral("Добавить файлы из списка загруженному документу?"), QuestionYesCancel)
            == 1
        && program_.provides<DragFileList>()) {
        // A PDF gives one row a page: its path goes once.
        DragFileList& drops = program_.use<DragFileList>();
        QStringList files = drops.dragFiles();
        for (const ScanFile& f : dx)
            if (!files.contains(f.FACTPATH))
                files << f.FACTPATH;
        drops.setDragFiles(files);
    }
    PropertyGrid* fields = fieldGrid();
    // Set before the click, so that the creation it starts can read both through the window
    // handle.
    ScanNumber = fields->value(rowOfHint(fields, QStringLiteral("NOMER_DOC")));
    ScanTypeName = fields->value(rowOfHint(fields, RegisterInfo::of(ScanRegister).typeColumn));
    // "Создать" on the register's own page: other windows have buttons of that name too.
    const QString create =
        QString::fromLatin1(RegisterBarEntry(RegisterBarRole::Create).name[registerIndex(ScanRegister)]);
    QWidget* page = lists_.areas().page[registerIndex(ScanRegister)];
    if (!page)
        page = program_.windows().main();
    // click() returns after the directly connected slots have run, so handling above is still in
    // scope while they do.
    if (auto* button = page ? page->findChild<QAbstractButton*>(create) : nullptr)
        button->click();
}

// Gathers the non-empty rows and hands them to the store for the document with this code. Empty
// rows are left out altogether, so nothing is passed for their columns.
void ScanDialog::ApplyToDocument(qint64 code)
{
    gridDoc->commitPendingEdit();
    gridLtr->commitPendingEdit();
    gridParams->commitPendingEdit();
    QList<ScanValuesStore::Field> values;
    int n = 0;
    const FieldRow* rows = fieldRows(ScanRegister, &n);
    PropertyGrid* fields = fieldGrid();
    for (int i = 0; i < n && i < fields->rowCount(); ++i) {
        const QString value = fields->value(i);
        if (value.isEmpty())
            continue;
        const FieldRow& f = rows[i];
        // The entered text is given twice; the first copy may be replaced below by a converted
        // value, while the second stays as typed.
        ScanValuesStore::Field field{QString::fromLatin1(f.column), value, value,
                                     f.companion ? QString::fromLatin1(f.companion) : QString()};
        switch (f.store) {
        case Store::Text: break;
        case Store::DateText: break;
        case Store::Date: {
            const QDate d = DateFromText(value);
            // Text that is no date gives a null value instead of passing the raw text to a date
            // column; amounts below are treated alike.
            field.value = d.isValid() ? QVariant(isoDate(d)) : QVariant();
            break;
        }
        case Store::Money: {
            bool ok = false;
            const QVariant amount = MoneyValue(value, &ok);
            field.value = ok ? amount : QVariant();
            break;
        }
        }
        values << field;
    }
    QList<ScanValuesStore::Param> params;
    // Parameters go by key with their text as it stands in the grid, without conversion by type.
    for (int row = 0; row < gridParams->rowCount(); ++row) {
        const QString value = gridParams->value(row);
        if (!value.isEmpty())
            params << ScanValuesStore::Param{gridParams->tag(row).toLongLong(), value};
    }
    ScanValuesStore(program_, ScanRegister).apply(code, values, params);
}

// ---- ScanWindowMaker ----

namespace {

// Owns the dialog but watches it through a QPointer, since the dialog's parent, the main window,
// may delete it first. After that, exec() gives 0, the texts are empty, ApplyToDocument does
// nothing and the destructor deletes a null pointer, which is harmless.
class ScanWindowHandle : public ScanWindow {
public:
    ScanWindowHandle(Program& program, ScanDialog* window) : program_(program), window_(window) {}
    ~ScanWindowHandle() override { delete window_.data(); }
    int exec() override { return window_ ? program_.dialogs().execModal(*window_) : 0; }
    QString ScanNumber() const override { return window_ ? window_->ScanNumber : QString(); }
    QString ScanTypeName() const override { return window_ ? window_->ScanTypeName : QString(); }
    void ApplyToDocument(qint64 code) override
    {
        if (window_)
            window_->ApplyToDocument(code);
    }

private:
    Program& program_;
    QPointer<ScanDialog> window_;
};

}  // namespace

ScanWindowMaker::ScanWindowMaker(Program& program, RegisterLists& lists, QObject* parent)
    : QObject(parent), program_(program), lists_(lists)
{
}

// Makes a new dialog at each call; the returned handle decides how long it lives.
std::unique_ptr<ScanWindow> ScanWindowMaker::CreateScanWindow(Register reg)
{
    auto* window = new ScanDialog(program_, lists_, program_.windows().main());
    // Assigned before the handle is given out, so it is in place when exec() first shows the
    // window and FormShow reads it.
    window->ScanRegister = reg;
    return std::make_unique<ScanWindowHandle>(program_, window);
}
