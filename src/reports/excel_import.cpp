/*
 * Turns a workbook's sheet into new register documents through one modal window. A chosen file is
 * read on another thread into sheet_, shown in the grid, and its headers fill the drop-downs that
 * map register fields to sheet columns. The import then checks choices, rights and cell values
 * before handing the sheet, the column indexes and the rows to skip to ExcelImportStore. Two
 * states steer the buttons and closing: reading_ is set while a workbook is read, and a disabled
 * importButton without it means a load is running. Both jobs let the window handle clicks
 * meanwhile, so the slots have to expect being called in the middle of them.
 */
#include "reports/excel_import.h"

#include "core/entry_points.h"
#include "core/program.h"
#include "core/register_page_roles.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform_ui/background_work.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/window_finish.h"
#include "refbooks/refbook_widgets.h"
#include "registers/folder_lists.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "registers/register_sql.h"
#include "users/user_rights.h"
#include "platform_ui/standard_icons.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

QString ExcelImportWindow::windowName(Register reg)
{
    return reg == Register::Internal ? QStringLiteral("TImportExcel") : QStringLiteral("TImportExcelLTR");
}

// Row i of mappingTable stands for targets_.at(i) throughout the class: mapping(), sources(),
// clearMappings() and openWorkbook() all walk the two side by side. Rows must therefore not be
// sorted, inserted or removed without changing those methods too.
ExcelImportWindow::ExcelImportWindow(Program& program, RegisterLists& lists, Register reg, QWidget* parent)
    : QDialog(parent), program_(program), lists_(lists), reg_(reg), targets_(ExcelImportStore::targets(reg))
{
    setObjectName(windowName(reg));
    setWindowTitle(reg == Register::Internal ? QStringLiteral("Загрузка документов")
                                             : QStringLiteral("Загрузка корреспонденции"));
    resize(1000, 620);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    // A button without a caption shows its icon alone, as the help button does; the others show
    // text beside the icon.
    const auto button = [this, bar](const char* name, const QString& caption) {
        QToolButton* b = toolBarButton(this, bar, QString::fromLatin1(name), caption, BarButtonLook::TextOnly);
        b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        return b;
    };
    openButton = button("btnOk", QStringLiteral("Открыть файл"));
    importButton = button("btnExit", QStringLiteral("Импортировать данные"));
    cancelButton = button("btnCancel", QStringLiteral("Отмена"));
    bar->addStretch(1);
    helpButton = button("RzToolButton4", QString());
    helpButton->setProperty("helpKey", QStringLiteral("ExcelImport"));
    helpButton->setIcon(StandardIcon(QStyle::SP_MessageBoxQuestion));
    layout->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    sheetGrid = new Grid(split);
    sheetGrid->setObjectName(QStringLiteral("cxGrid1"));
    auto* right = new QWidget(split);
    auto* r = new QVBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    // For internal documents loadKind stays null, so code that uses it tests the pointer first.
    if (reg == Register::Correspondence) {
        auto* kindRow = new QHBoxLayout;
        auto* kindLabel = new QLabel(QStringLiteral("Вид загрузки"), right);
        loadKind = new QComboBox(right);
        loadKind->setObjectName(QStringLiteral("loadKind"));
        loadKind->addItems({QStringLiteral("Входящие"), QStringLiteral("Исходящие")});
        kindLabel->setBuddy(loadKind);
        kindRow->addWidget(kindLabel);
        kindRow->addWidget(loadKind, 1);
        r->addLayout(kindRow);
    }
    mappingTable = new QTableWidget(int(targets_.size()), 2, right);
    mappingTable->setObjectName(QStringLiteral("cxVerticalGrid1"));
    ExposeCellInputs(mappingTable);
    mappingTable->horizontalHeader()->hide();
    mappingTable->verticalHeader()->hide();
    mappingTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    mappingTable->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < targets_.size(); ++i) {
        auto* caption = new QTableWidgetItem(targets_.at(i).caption);
        // Enabled but neither editable nor selectable: the caption only labels its row.
        caption->setFlags(Qt::ItemIsEnabled);
        mappingTable->setItem(i, 0, caption);
        auto* combo = new QComboBox(mappingTable);
        combo->setObjectName(QStringLiteral("mapping%1").arg(i));
        combo->setAccessibleName(targets_.at(i).caption);
        // The blank first entry means "no column feeds this field"; sources() turns it into -1.
        combo->addItem(QString());
        mappingTable->setCellWidget(i, 1, combo);
    }
    // The captions whole, beside drop-downs wide enough to read a column's name.
    mappingTable->resizeColumnToContents(0);
    // Room for the caption column, 160 pixels of drop-down, the frame on both sides and a vertical
    // scroll bar, so that the splitter cannot squeeze the choices away.
    mappingTable->setMinimumWidth(mappingTable->columnWidth(0) + 160 + 2 * mappingTable->frameWidth() +
                                     mappingTable->verticalScrollBar()->sizeHint().width());
    r->addWidget(mappingTable, 1);
    split->addWidget(sheetGrid);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("cxProgressBar1"));
    progressBar->setValue(0);
    layout->addWidget(progressBar);

    connect(openButton, &QToolButton::clicked, this, &ExcelImportWindow::openWorkbook);
    connect(importButton, &QToolButton::clicked, this, &ExcelImportWindow::importSheet);
    connect(cancelButton, &QToolButton::clicked, this, &ExcelImportWindow::cancelOrClose);
    connect(helpButton, &QToolButton::clicked, this, &ExcelImportWindow::showHelp);
}

void ExcelImportWindow::showModalForImport()
{
    program_.dialogs().execModal(*this);
}

// Finds the row by comparing captions in targets_ order, so the first match wins.
QComboBox* ExcelImportWindow::mapping(const QString& caption) const
{
    for (int i = 0; i < targets_.size(); ++i)
        if (targets_.at(i).caption == caption)
            return qobject_cast<QComboBox*>(mappingTable->cellWidget(i, 1));
    return nullptr;
}

// The new sheet replaces the old one only after a successful read. A file dialog dismissed, a read
// stopped or a read failed leaves the former sheet, grid and choices in place.
void ExcelImportWindow::openWorkbook()
{
    // The window keeps handling events during a read, and a second one would overwrite reading_,
    // through which the first is cancelled.
    if (reading_)
        return;
    const QString file = program_.dialogs().openFileName(this, QStringLiteral("Открыть"), QDir::currentPath(),
                                                         QStringLiteral("MS Excel (*.xlsx *.xls)"));
    if (file.isEmpty())
        return;
    WorkbookSheet sheet;
    QString error;
    // False with an empty error means the user stopped the read, which needs no message.
    if (!readInBackground(file, &sheet, &error)) {
        if (!error.isEmpty())
            program_.dialogs().message(this, error);
        return;
    }
    sheet_ = std::move(sheet);
    loaded_ = true;
    // Columns of the former sheet go first, since the names given below are numbered from 0 again
    // for each sheet.
    const QList<GridColumn*> old = sheetGrid->columns();
    qDeleteAll(old);
    QStringList fields;
    for (int c = 0; c < sheet_.headers.size(); ++c) {
        // Field names come from the position (c0, c1, ...) and not from the header, so blank or
        // repeated headers still give distinct fields.
        fields << QStringLiteral("c%1").arg(c);
        sheetGrid->addColumn(QStringLiteral("cxGrid1Column%1").arg(c), fields.last(), sheet_.headers.at(c),
                           GridColumn::Kind::Text, 100);
    }
    QList<QVariantList> rows;
    rows.reserve(sheet_.rows.size());
    for (const QStringList& row : sheet_.rows) {
        QVariantList values;
        values.reserve(row.size());
        for (const QString& cell : row)
            values << cell;
        rows << values;
    }
    sheetGrid->setRows(fields, rows);
    // The drop-downs offer the new sheet's columns; a choice whose column the sheet still has stays.
    for (int i = 0; i < targets_.size(); ++i) {
        auto* combo = qobject_cast<QComboBox*>(mappingTable->cellWidget(i, 1));
        // The choice has to be read before clear(), which empties the current text.
        const QString chosen = combo->currentText();
        combo->clear();
        combo->addItem(QString());
        combo->addItems(sheet_.headers);
        // Entry 0 is the blank one, so a header at index n sits at entry n + 1. With headers "A",
        // "B", "C" a former choice "B" has index 1 and becomes entry 2; a header that is gone
        // gives -1 + 1 = 0, the blank entry.
        combo->setCurrentIndex(chosen.isEmpty() ? 0 : std::max(0, int(sheet_.headers.indexOf(chosen)) + 1));
    }
}

// The task and this method share the result, the failure text and the cancelled flag through
// shared pointers. They are read right after RunInBackground, so this relies on the task having
// ended when that call returns. The caller's sheet is written only on success, its error only on
// failure.
bool ExcelImportWindow::readInBackground(const QString& file, WorkbookSheet* sheet, QString* error)
{
    auto progress = std::make_shared<WorkbookProgress>();
    auto result = std::make_shared<WorkbookSheet>();
    auto failure = std::make_shared<QString>();
    auto cancelled = std::make_shared<bool>(false);
    // From here until the reset below, "Отмена" and closing the window cancel the read through
    // this pointer instead of closing.
    reading_ = progress;
    openButton->setEnabled(false);
    importButton->setEnabled(false);
    // The reader touches no widget: it fills the shared result and the progress the bar shows.
    RunInBackground(progressBar, progress->permille, [file, progress, result, failure, cancelled] {
        try {
            *result = ReadWorkbook(file, WorkbookLimits(), progress.get());
        } catch (const WorkbookCancelled&) {
            *cancelled = true;
        } catch (const std::bad_alloc&) {
            *failure = QStringLiteral("Недостаточно памяти для чтения книги ") + file;
        } catch (const std::exception& e) {
            *failure = describeError(e);
        }
    }, &progress->cancel);
    // Ends the reading state on each outcome, since the task catches its exceptions itself; left
    // set, it would keep the window from closing.
    reading_.reset();
    openButton->setEnabled(true);
    importButton->setEnabled(true);
    // The bar goes back to an empty 0 to 100 scale after showing the read's progress.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    if (*cancelled)
        return false;
    if (!failure->isEmpty()) {
        *error = *failure;
        return false;
    }
    *sheet = std::move(*result);
    return true;
}

// Leaves each drop-down with its blank entry alone, as the constructor made it.
void ExcelImportWindow::clearMappings()
{
    for (int i = 0; i < targets_.size(); ++i) {
        auto* combo = qobject_cast<QComboBox*>(mappingTable->cellWidget(i, 1));
        combo->clear();
        combo->addItem(QString());
    }
}

// Checks the right to create first, then the folder selected in the tree, then access to that
// folder, and shows a message for the first that fails. The folder name is handed out only when
// all three pass.
bool ExcelImportWindow::importAllowed(QString* folder)
{
    const CurrentUserRecord& user = program_.CurrentUser;
    // "Создать" of the register: refused by the same rights that disable its button.
    const QLatin1String create(RegisterBarEntry(RegisterBarRole::Create).name[registerIndex(reg_)]);
    // The rights table names controls of the main window; an effect counts when it disables this
    // register's create button and its step holds for the user. Taking the same entries keeps the
    // import in line with that button.
    for (const RightEffect& e : RightEffects())
        if (e.window == QLatin1String("TForm1") && e.control == create && e.action == RightAction::Disable
            && RightStepHolds(e.step, user)) {
            program_.dialogs().message(this, QStringLiteral("У Вас нет прав на создание документов!"));
            return false;
        }
    // No folder focused, a folder without a name and the folder of deleted documents are all
    // refused with the same message.
    const FolderTreeModel::Folder* f = lists_.folders(reg_)->focused();
    if (!f || f->name.isEmpty() || f->name == DeletedFolderName()) {
        program_.dialogs().message(this, QStringLiteral("Не выбрана папка для загрузки документов!"));
        return false;
    }
    if (FolderRefuses(program_.mainDb(), RegisterInfo::of(reg_), f->key, user.UserKey,
                      user.isAdmin())) {
        program_.dialogs().message(this, QStringLiteral("У Вас нет прав доступа к данной папке!"));
        return false;
    }
    *folder = f->name;
    return true;
}

// Every check, including the one on cell values, comes before the first write, so a refusal leaves
// the register untouched. Buttons are disabled only around the load itself, because their state
// tells cancelOrClose() and closeEvent() that it is running.
void ExcelImportWindow::importSheet()
{
    if (!loaded_ || sheet_.rows.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не выбран файл для загрузки или же файл не содержит данных!"));
        return;
    }
    // The identifier must stay the first entry of targets_: this check looks at that position. The
    // pointer is not null here, as the caption comes from targets_ itself.
    if (mapping(targets_.first().caption)->currentText().isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не выбрано поле для идентификатора! Идентификатор необходимо для "
                                                        "предотвращения повторной загрузки!"));
        return;
    }
    if (loadKind && loadKind->currentText().isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не выбран вид загрузки!"));
        return;
    }
    QString folder;
    if (!importAllowed(&folder))
        return;
    // Values their columns do not take are shown before anything is written; the user skips those rows or stops.
    QSet<int> skip;
    // A row with several bad values appears once per value in problems but only once in skip. An
    // empty list asks nothing and goes straight on to the load.
    try {
        const QList<ExcelImportStore::Problem> problems =
            ExcelImportStore(program_, reg_).checkRows(sheet_, sources(), loadKindCode());
        if (!problems.isEmpty() && !askSkipProblems(problems))
            return;
        for (const ExcelImportStore::Problem& p : problems)
            skip.insert(p.row);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    ExcelImportStore::Result result;
    // Cleared before each load; a stop left from an earlier one would end this load at its first
    // progress call.
    stop_ = false;
    openButton->setEnabled(false);
    importButton->setEnabled(false);
    try {
        result = importRows(folder, skip);
    } catch (const std::exception& e) {
        // The buttons have to come back on failure too: while importButton is disabled, "Отмена"
        // and closing only ask for a stop and the window stays open.
        openButton->setEnabled(true);
        importButton->setEnabled(true);
        progressBar->setValue(0);
        program_.dialogs().showError(this, e);
        return;
    }
    openButton->setEnabled(true);
    importButton->setEnabled(true);
    progressBar->setValue(0);
    // The register's list shows the documents loaded.
    if (result.imported > 0)
        lists_.RefreshFolderCounts(reg_);
    QString text = QStringLiteral("Данные загружены!");
    if (result.withoutId > 0)
        text += QStringLiteral("\nСтрок без идентификатора пропущено: %1.").arg(result.withoutId);
    if (result.skipped > 0)
        text += QStringLiteral("\nСтрок с неподходящими значениями пропущено: %1.").arg(result.skipped);
    program_.dialogs().message(this, text);
}

// One entry per target, in targets_ order. With headers "A", "B", "C", a field set to "C" gives 2
// and a blank one gives -1.
QList<int> ExcelImportWindow::sources() const
{
    QList<int> source;
    for (int i = 0; i < targets_.size(); ++i) {
        const QString header = qobject_cast<QComboBox*>(mappingTable->cellWidget(i, 1))->currentText();
        source << (header.isEmpty() ? -1 : int(sheet_.headers.indexOf(header)));
    }
    return source;
}

// Anything but "Исходящие" gives "1", including the internal register, which has no such
// drop-down.
QString ExcelImportWindow::loadKindCode() const
{
    return loadKind && loadKind->currentText() == QStringLiteral("Исходящие") ? QStringLiteral("2") : QStringLiteral("1");
}

// Nothing has been written when this is asked. Only the skip button accepts; stopping or
// dismissing the dialog counts as a refusal, and importSheet() then returns without loading.
bool ExcelImportWindow::askSkipProblems(const QList<ExcelImportStore::Problem>& problems)
{
    constexpr int kListed = 1000;  // the list stays light however many there are
    // Counts rows, not values: a row with a bad date and a bad number takes two lines in the list
    // but adds one to the number shown.
    QSet<int> rows;
    for (const ExcelImportStore::Problem& p : problems)
        rows.insert(p.row);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TImportProblems"));
    dialog.setWindowTitle(windowTitle());
    dialog.resize(760, 460);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(QStringLiteral("Строк листа со значениями, которые не подходят своим полям: %1 (дата не в "
                                           "виде дд.мм.гггг или несуществующая, не число, неизвестный тип документа). "
                                           "Ничего ещё не загружено.")
                                .arg(rows.size()),
                            &dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* list = new QTableWidget(int(std::min<qsizetype>(problems.size(), kListed)), 3, &dialog);
    list->setObjectName(QStringLiteral("problemList"));
    list->setHorizontalHeaderLabels({QStringLiteral("Строка"), QStringLiteral("Поле"), QStringLiteral("Значение")});
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < list->rowCount(); ++i) {
        const ExcelImportStore::Problem& p = problems.at(i);
        // Rows are counted from 0 below the header, while a sheet counts from 1 with the header on
        // top: data row 0 is shown as 2, the number the user sees in the workbook.
        list->setItem(i, 0, new QTableWidgetItem(QString::number(p.row + 2)));
        list->setItem(i, 1, new QTableWidgetItem(p.caption));
        // Long cell texts are cut to 500 characters for display only.
        list->setItem(i, 2, new QTableWidgetItem(p.value.left(500)));
    }
    list->resizeColumnsToContents();
    // Fitted widths are capped at 320 pixels so that one long value does not push the others out
    // of view; the last column still stretches.
    for (int c = 0; c < 3; ++c)
        list->setColumnWidth(c, std::min(list->columnWidth(c), 320));
    list->horizontalHeader()->setStretchLastSection(true);
    auto* listLabel = new QLabel(QStringLiteral("Строки со значениями, которые не подходят:"), &dialog);
    listLabel->setBuddy(list);
    layout->addWidget(listLabel);
    layout->addWidget(list, 1);
    // The heading counts all affected rows, but the table ends at the cap: with 1200 problems it
    // lists 1000 and this line tells of the other 200.
    if (problems.size() > kListed)
        layout->addWidget(new QLabel(QStringLiteral("… и ещё %1.").arg(problems.size() - kListed), &dialog));
    auto* buttons = new QHBoxLayout;
    auto* skipButton = new QPushButton(QStringLiteral("Пропустить эти строки и загрузить остальные"), &dialog);
    skipButton->setObjectName(QStringLiteral("btnSkip"));
    auto* stopButton = new QPushButton(QStringLiteral("Прервать загрузку"), &dialog);
    stopButton->setObjectName(QStringLiteral("btnStop"));
    // Enter stops the load, so rows are not skipped by a careless key press.
    stopButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(skipButton);
    buttons->addWidget(stopButton);
    layout->addLayout(buttons);
    connect(skipButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(stopButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    FinishWindow(&dialog);
    return program_.dialogs().execModal(dialog) == QDialog::Accepted;
}

// Runs the store's load with a callback that moves the bar and answers whether to go on.
// Exceptions pass through to importSheet(), which restores the buttons and the bar.
ExcelImportStore::Result ExcelImportWindow::importRows(const QString& folder, const QSet<int>& skip)
{
    progressBar->setRange(0, int(sheet_.rows.size()));
    progressBar->setValue(0);
    const ExcelImportStore::Result result =
        ExcelImportStore(program_, reg_).importRows(sheet_, sources(), folder, loadKindCode(), [this](int row) {
            progressBar->setValue(row);
            // Lets the window repaint and a click on "Отмена" arrive during the load; that click
            // sets stop_, which the next line reads at once. Other slots can run here too, which
            // is why the open and import buttons are disabled beforehand.
            QCoreApplication::processEvents();
            return !stop_;
        }, skip);
    progressBar->setValue(int(sheet_.rows.size()));
    return result;
}

// The read has to be tested first: it also disables importButton, so the second test alone would
// take a read for a load and set stop_, which the reader does not look at.
void ExcelImportWindow::cancelOrClose()
{
    if (reading_) {  // a workbook is being read: reading stops, the window stays
        reading_->cancel.store(true);
        return;
    }
    if (!importButton->isEnabled()) {  // a load is running: it stops and nothing of it stays
        stop_ = true;
        return;
    }
    close();
}

// Closing during a read or a load only asks it to stop and keeps the window, whose members that
// work still uses. The user closes again once it has ended.
void ExcelImportWindow::closeEvent(QCloseEvent* event)
{
    if (reading_) {
        reading_->cancel.store(true);
        event->ignore();
        return;
    }
    if (!importButton->isEnabled()) {
        stop_ = true;
        event->ignore();
        return;
    }
    // The window object may be shown again after closing, so the sheet, its rows and the choices
    // are dropped; an import then asks for a file first.
    loaded_ = false;
    sheet_ = WorkbookSheet();
    sheetGrid->clearRows();
    clearMappings();
    QDialog::closeEvent(event);
}

void ExcelImportWindow::showHelp()
{
    ShowHelpFor(program_, helpButton);
}
