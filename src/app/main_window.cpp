/*
 * Builds the main window and connects its tabs, registers, settings buttons, file drops and help
 * to the windows and services that do the work. The constructor builds the widgets, then reads the
 * settings files into them, and then hands the collected areas_ to RegisterLists. Cards opened
 * from a register become extra pages beside its list; a page's "tag" property tells the timer
 * whether it may be freed. However the window is closed, closed_ decides whether the question and
 * the closing steps still have to run.
 */
#include "app/main_window.h"

#include "app/about_dialog.h"
#include "app/database_work.h"
#include "app/document_tabs.h"
#include "app/journal_window.h"
#include "cards/attachment_export.h"
#include "cards/doc_templates.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/date_text.h"
#include "platform/log.h"
#include "platform/text_files.h"
#include "platform/errors.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/help_viewer.h"
#include "platform_ui/overflow_layout.h"
#include "registers/approval_tabs.h"
#include "registers/create_documents.h"
#include "registers/register_lists.h"
#include "registers/reminders_tab.h"
#include "registers/senders_rebuild.h"
#include "reports/card_printing.h"
#include "reports/excel_import.h"
#include "users/user_store.h"
#include "reports/file_report.h"
#include "reports/group_creation.h"
#include "refbooks/organizations.h"
#include "platform_ui/standard_icons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const kApiData = "apidata.ini";
const char* const kOptions = "options.ini";

QString iniKey(const char* key)
{
    return QString::fromLatin1(key);
}

// A row of tool buttons; plain widgets, so that a hidden button stays hidden. Buttons that do not fit go to the
// row's "»" menu.
QFrame* toolBar(QWidget* parent, const char* name)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(QString::fromLatin1(name));
    auto* layout = new OverflowBoxLayout(bar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // The stretch must stay the last item while buttons are added: toolButton() inserts just
    // before it. A widget appended after it, as the help buttons are, ends up at the right edge.
    layout->addStretch(1);
    return bar;
}

void giveMenu(QToolButton* button, QMenu* menu)
{
    button->setMenu(menu);
    // With InstantPopup a click opens the menu at once, so such a button needs no clicked handler
    // of its own.
    button->setPopupMode(QToolButton::InstantPopup);
}

QToolButton* toolButton(QFrame* bar, const char* name, const QString& caption, QMenu* menu = nullptr)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    if (menu)
        giveMenu(button, menu);
    // The cast relies on the bar having been made by toolBar(), which installs the layout and its
    // stretch.
    auto* layout = static_cast<QHBoxLayout*>(bar->layout());
    layout->insertWidget(layout->count() - 1, button);  // before the stretch
    return button;
}

QMenu* namedMenu(QWidget* owner, const char* name)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction* menuItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The objectNames of a register page's panels, menus and controls beside those of its roles, by registerIndex.
struct RegisterPageNames {
    const char* page;
    const char* folderPanel;
    const char* folderHeading;
    const char* folderToolBar;
    const char* folderMenu;
    const char* folderHelp;
    const char* folderHelpKey;
    const char* folderTree;
    const char* listPanel;
    const char* toolBar;
    const char* listMenu;
    const char* exportsMenu;
    const char* exportDocumentFiles;
    const char* exportListFiles;
    const char* excelMenu;
    const char* excelExport;
    const char* excelImport;
    const char* listHelp;
    const char* listHelpKey;
    const char* colourOff;
};

// The order follows registerIndex(): the internal register at 0, correspondence at 1. The fields
// are filled by position and are all plain strings, so a name put in the wrong place compiles
// without a warning.
constexpr RegisterPageNames kRegisterPageNames[] = {
    {"docPageAll", "docFolderPanel", "docFolderHeading", "docFolderToolBar", "FolderDocMenu", "RzToolButton59",
     "DocFolder", "dxDBTreeView1", "docListPanel", "docToolBar", "PopupDoc", "PopupMenu6", "N21", "N22", "PopupExcel",
     "MSExcel1", "MSExcel2", "RzToolButton58", "DocMain", "checkColorDoc"},
    {"ltrPageAll", "ltrFolderPanel", "ltrFolderHeading", "ltrFolderToolBar", "FolderLtrMenu", "RzToolButton61",
     "LtrFolder", "dxDBTreeView2", "ltrListPanel", "ltrToolBar", "PopupLtr", "PopupMenu7", "N23", "N24",
     "PopupExcelLTR", "MenuItem6", "MenuItem7", "RzToolButton60", "LtrMain", "checkColorLtr"},
};

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Images of the document tab pages: 3 internal document, 4 incoming, 5 outgoing.
QIcon tabImage(int image)
{
    switch (image) {
    case 3: return StandardIcon(QStyle::SP_FileIcon);
    case 4: return StandardIcon(QStyle::SP_ArrowDown);
    case 5: return StandardIcon(QStyle::SP_ArrowUp);
    default: return QIcon();
    }
}

// Moves a card into a page that already has a layout. Qt::Widget makes a card that was a window an
// ordinary child, and since setParent() hides the widget, show() is needed afterwards.
void placeCard(QWidget* page, QWidget* card)
{
    card->setParent(page, Qt::Widget);
    page->layout()->addWidget(card);
    card->show();
}

}  // namespace

// The order matters: the tabs create the controls that readOptions() sets, and both must be done
// before areas_ is passed to RegisterLists.
MainWindow::MainWindow(Program& program) : program_(program)
{
    setObjectName(QStringLiteral("TForm1"));
    buildTopBar();
    buildTabs();

    statusDate_ = new QLabel(this);
    statusDate_->setObjectName(QStringLiteral("statusDate"));
    statusBar()->addWidget(statusDate_);

    // This hidden list is the storage for dropped file paths; dragFiles() and setDragFiles() read
    // and replace it.
    droppedFileList = new QListWidget(this);
    droppedFileList->setObjectName(QStringLiteral("ListDragFiles"));
    droppedFileList->hide();

    // Pages of closed cards are freed from this timer, and so from the event loop, instead of from
    // within the card's own closing code. A closed page can stay for about 300 ms.
    closedPagesTimer = new QTimer(this);
    closedPagesTimer->setObjectName(QStringLiteral("TimerCloseTab"));
    closedPagesTimer->setInterval(300);
    connect(closedPagesTimer, &QTimer::timeout, this, &MainWindow::freeClosedCardPages);
    closedPagesTimer->start();

    // Creation steps: dropped files, apidata.ini, v.ini, options.ini.
    setAcceptDrops(true);
    readApiData();
    readInstallationRole();
    readOptions();

    // The register lists and folder trees, in the areas built above.
    areas_.window = this;
    // Index 0 is the internal register and 1 correspondence, as in kRegisterPageNames.
    // buildRegisterPage() has already filled the other arrays of areas_.
    areas_.listArea[0] = docListArea;
    areas_.listArea[1] = ltrListArea;
    areas_.folderTree[0] = docFolderTree;
    areas_.folderTree[1] = ltrFolderTree;
    areas_.listMenu[0] = PopupDoc;
    areas_.listMenu[1] = PopupLtr;
    areas_.sortByDate = checkSortDate;
    // Must come after readOptions(), which loads systemNumberOption.
    areas_.systemNumberShown = systemNumberShown();
    areas_.newDocs = markNewDocuments;
    areas_.newDocDays = newDocumentDays;
    Registers = new RegisterLists(program_, areas_, this);

    // F1 anywhere in the window, and the help images.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // Removed while the members still exist, since eventFilter() reads btnHelp_ and helpImages_.
    qApp->removeEventFilter(this);
}

// ---- building the window ----

void MainWindow::buildTopBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, bar);

    // Creates one top bar button and connects it to the given slot. Only the help button is kept
    // in a member, because F1 works by clicking it.
    const auto add = [this, bar](const char* name, const QString& caption, QStyle::StandardPixmap icon,
                                 void (MainWindow::*slot)()) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        button->setIcon(StandardIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(button, &QToolButton::clicked, this, slot);
        bar->addWidget(button);
        return button;
    };
    btnHelp_ = add("btnHelp", QStringLiteral("Справка"), QStyle::SP_MessageBoxQuestion, &MainWindow::showHelpContents);
    add("btnAbout", QStringLiteral("О программе"), QStyle::SP_MessageBoxInformation, &MainWindow::showAbout);
    add("btnExit", QStringLiteral("Выход"), QStyle::SP_DialogCloseButton, &MainWindow::exitProgram);
}

void MainWindow::exitProgram()
{
    close();  // the close question and steps follow
}

QWidget* MainWindow::addMainTab(const char* name, const QString& caption)
{
    auto* page = new QWidget;
    // The object name is more than a label: takeDroppedFiles() and NumberingLetter() recognise the
    // register tabs by "cxTabSheet1" and "cxTabSheet7", so those two names must not change alone.
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    MainTabs->addTab(page, caption);
    return page;
}

// Creates the main tabs in the order in which they are shown. Both registers are built before the
// constructor reads the members that buildRegisterPage() sets.
void MainWindow::buildTabs()
{
    MainTabs = new QTabWidget(this);
    MainTabs->setObjectName(QStringLiteral("MainTabs"));
    setCentralWidget(MainTabs);

    QWidget* ltr = addMainTab("cxTabSheet1", QStringLiteral("Внешние документы и корреспонденция"));
    MainPageLtr = new DocPageControl(ltr);
    MainPageLtr->setObjectName(QStringLiteral("MainPageLtr"));
    MainPageLtr->addTab(buildRegisterPage(Register::Correspondence), QStringLiteral("Все"));
    ltr->layout()->addWidget(MainPageLtr);

    QWidget* doc = addMainTab("cxTabSheet7", QStringLiteral("Внутренние документы "));
    MainPageDoc = new DocPageControl(doc);
    MainPageDoc->setObjectName(QStringLiteral("MainPageDoc"));
    MainPageDoc->addTab(buildRegisterPage(Register::Internal), QStringLiteral("Все"));
    doc->layout()->addWidget(MainPageDoc);

    for (DocPageControl* pages : {MainPageDoc, MainPageLtr}) {
        // The same live mark that AddCardPage() puts on card pages.
        pages->widget(0)->setProperty("tag", 1);
        // The page control is captured by value, so both registers share one handler and each
        // right-click acts on its own pages.
        connect(pages, &DocPageControl::rightClicked, this,
                [this, pages](int index) { pageRightClicked(pages, index); });
    }

    addMainTab("cxTabSheet2", QStringLiteral("Согласования"))->layout()->addWidget(buildApprovalsTab(false));
    addMainTab("cxTabSheet26", QStringLiteral("Исполнения"))->layout()->addWidget(buildApprovalsTab(true));
    // Both pointers were set by the two buildApprovalsTab() calls just above; the loop would
    // connect null objects if it came earlier.
    for (ApprovalsTab* tab : {approvalsTab, executionsTab})
        connect(MainTabs, &QTabWidget::currentChanged, tab, &ApprovalsTab::updateStateButton);

    QWidget* reminders = addMainTab("cxTabSheet10", RemindersTab::Caption);
    remindersTab = new RemindersTab(program_, reminders);
    reminders->layout()->addWidget(remindersTab);
    // The tab's index is looked up at each call, not stored, so the caption reaches the right tab
    // even if the order of the tabs changes.
    remindersTab->setCaption = [this, reminders](const QString& caption) {
        MainTabs->setTabText(MainTabs->indexOf(reminders), caption);
    };

    QWidget* reports = addMainTab("cxTabSheet3", QStringLiteral("Отчеты"));
    QFrame* reportBar = toolBar(reports, "reportToolBar");
    // Inserted at position 0, before the stretch, so this help button stands at the left, unlike
    // those of the register pages.
    static_cast<QHBoxLayout*>(reportBar->layout())->insertWidget(0, helpButton(reportBar, "RzToolButton66",
                                                                               "ReportMain"));
    reports->layout()->addWidget(reportBar);
    // Kept for LoadMainWindow(), which has the report window created in this page after login.
    ReportsPage = reports;

    QWidget* fileSearch = addMainTab("cxTabSheet25", QStringLiteral("Поиск по файлам"));
    FileReport = new FileReportWindow(program_, fileSearch);
    fileSearch->layout()->addWidget(FileReport);

    addMainTab("cxTabSheet4", QStringLiteral("Справочники и настройки"))->layout()->addWidget(buildSettingsTab());
    MainTabs->setCurrentIndex(0);
}

// Builds the page of either register: folders on the left, the list with its bar and legend on the
// right. registerIndex() picks the object names and the slot in areas_, and the controls are
// stored there for RegisterLists. The branches on reg differ in the names of the folder controls
// and in the members that receive the results.
QWidget* MainWindow::buildRegisterPage(Register reg)
{
    const int at = registerIndex(reg);
    const RegisterPageNames& names = kRegisterPageNames[at];
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(names.page));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    layout->addWidget(splitter);

    // Folders.
    auto* folders = new QWidget(splitter);
    folders->setObjectName(QString::fromLatin1(names.folderPanel));
    auto* folderLayout = new QVBoxLayout(folders);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QStringLiteral("Работа с папками"), folders);
    heading->setObjectName(QString::fromLatin1(names.folderHeading));
    folderLayout->addWidget(heading);
    QFrame* folderBar = toolBar(folders, names.folderToolBar);
    QMenu* folderMenu = namedMenu(this, names.folderMenu);
    areas_.folderMenu[at] = folderMenu;
    areas_.page[at] = page;
    // A reference into areas_, so the assignments below fill the structure that RegisterLists
    // gets.
    FolderControls& c = areas_.folders[at];
    if (reg == Register::Internal) {
        c.create = toolButton(folderBar, "RzToolButton19", QStringLiteral("Новая папка"));
        // The internal register alone has this second create button; it is hidden as soon as it is
        // made.
        c.createHidden = toolButton(folderBar, "RzToolButton49", QStringLiteral("Новая папка"));
        c.createHidden->hide();
        c.rename = toolButton(folderBar, "RzToolButton25", QStringLiteral("Переименовать"));
        c.remove = toolButton(folderBar, "RzToolButton28", QStringLiteral("Удалить"));
        c.refresh = toolButton(folderBar, "RzToolButton50", QStringLiteral("Обновить"));
        c.rights = toolButton(folderBar, "RzToolButton53", QStringLiteral("Права доступа"));
        c.captions = pushButton(folderBar, "cxButton21", QStringLiteral("Обновить"));
        c.menuCreate = menuItem(folderMenu, "L1", QStringLiteral("Новая папка"));
        c.menuRename = menuItem(folderMenu, "N15", QStringLiteral("Переименовать"));
        c.menuRemove = menuItem(folderMenu, "N16", QStringLiteral("Удалить"));
        c.menuRefresh = menuItem(folderMenu, "N17", QStringLiteral("Обновить"));
        c.menuRights = menuItem(folderMenu, "N18", QStringLiteral("Права доступа"));
    } else {
        c.create = toolButton(folderBar, "RzToolButton4", QStringLiteral("Новая папка"));
        c.rename = toolButton(folderBar, "RzToolButton5", QStringLiteral("Переименовать"));
        c.remove = toolButton(folderBar, "RzToolButton6", QStringLiteral("Удалить"));
        c.refresh = toolButton(folderBar, "RzToolButton52", QStringLiteral("Обновить"));
        c.rights = toolButton(folderBar, "RzToolButton54", QStringLiteral("Права"));
        c.captions = pushButton(folderBar, "cxButton22", QStringLiteral("Обновить"));
        c.menuCreate = menuItem(folderMenu, "MenuItem1", QStringLiteral("Новая папка"));
        c.menuRename = menuItem(folderMenu, "MenuItem2", QStringLiteral("Переименовать"));
        c.menuRemove = menuItem(folderMenu, "MenuItem3", QStringLiteral("Удалить"));
        c.menuRefresh = menuItem(folderMenu, "MenuItem4", QStringLiteral("Обновить"));
        c.menuRights = menuItem(folderMenu, "MenuItem5", QStringLiteral("Права доступа"));
    }
    // Created hidden in both registers; the visible refresh button is c.refresh.
    c.captions->hide();
    auto* folderHelp = helpButton(folderBar, names.folderHelp, names.folderHelpKey);
    // addWidget() appends after the stretch, which puts the help button at the right end of the
    // bar.
    static_cast<QHBoxLayout*>(folderBar->layout())->addWidget(folderHelp);
    folderLayout->addWidget(folderBar);
    auto* tree = new QTreeView(folders);
    tree->setObjectName(QString::fromLatin1(names.folderTree));
    folderLayout->addWidget(tree, 1);

    // The register list.
    auto* list = new QWidget(splitter);
    list->setObjectName(QString::fromLatin1(names.listPanel));
    areas_.listPanel[at] = list;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    QFrame* bar = toolBar(list, names.toolBar);
    QMenu* popup = namedMenu(this, names.listMenu);
    for (int role = 0; role < kRegisterBarRoleCount; ++role) {
        const RegisterPageEntry& e = kRegisterBarEntries[role];
        // An empty name in the table means that this register has no button for the role, and its
        // place in barButtons is left unset. The menu loop below follows the same rule.
        if (*e.name[at])
            areas_.barButtons[at][role] = toolButton(bar, e.name[at], QString::fromUtf8(e.caption[at]));
    }
    for (int role = 0; role < kRegisterMenuRoleCount; ++role) {
        const RegisterPageEntry& e = kRegisterMenuEntries[role];
        if (*e.name[at])
            areas_.menuEntries[at][role] = menuItem(popup, e.name[at], QString::fromUtf8(e.caption[at]));
    }

    // These connections must follow the two loops above, which create the buttons and menu
    // entries. The roles used here need a name for both registers in the tables, or there would be
    // no object to connect.
    connect(areas_.button(reg, RegisterBarRole::PrintCards), &QToolButton::clicked, this,
            [this, reg] { PrintSeveralCards(reg); });
    QMenu* exports = namedMenu(this, names.exportsMenu);
    giveMenu(areas_.button(reg, RegisterBarRole::Exports), exports);
    // The two entries differ only in the last argument: false exports the files of the current
    // document, true those of the whole list.
    connect(menuItem(exports, names.exportDocumentFiles, QStringLiteral("Выгрузка файлов текущего документа")),
            &QAction::triggered, this, [this, reg] { ExportRegisterFiles(reg, false); });
    connect(menuItem(exports, names.exportListFiles, QStringLiteral("Выгрузка файлов текущего списка")),
            &QAction::triggered, this, [this, reg] { ExportRegisterFiles(reg, true); });
    QMenu* excel = namedMenu(this, names.excelMenu);
    giveMenu(areas_.button(reg, RegisterBarRole::ExcelExchange), excel);
    connect(menuItem(excel, names.excelExport, QStringLiteral("Экспорт MS Excel")),
            &QAction::triggered, this, [this, reg] { ExportRegisterList(reg); });
    connect(menuItem(excel, names.excelImport, QStringLiteral("Импорт MS Excel")),
            &QAction::triggered, this, [this, reg] { ImportRegisterRows(reg); });
    connect(areas_.menuEntry(reg, RegisterMenuRole::CreateGroup), &QAction::triggered, this,
            [this, reg] { CreateDocumentGroup(reg); });
    connect(areas_.menuEntry(reg, RegisterMenuRole::Templates), &QAction::triggered, this,
            [this, reg] { OpenRegisterTemplates(reg); });
    static_cast<QHBoxLayout*>(bar->layout())->addWidget(helpButton(bar, names.listHelp, names.listHelpKey));
    listLayout->addWidget(bar);

    // Left empty here; it is handed on as listArea for the register list, and its stretch of 1
    // gives it the spare height.
    auto* area = new QVBoxLayout;
    area->setContentsMargins(0, 0, 0, 0);
    listLayout->addLayout(area, 1);

    // The legend, and under it the switch: one row of both would keep the list wider than half a laptop screen.
    auto* legend = new QHBoxLayout;
    auto* colour = new QCheckBox(QStringLiteral("отключить цветовую легенду"), list);
    colour->setObjectName(QString::fromLatin1(names.colourOff));
    // The legend row holds only a stretch at this point and is passed on through areas_.legend.
    legend->addStretch(1);
    listLayout->addLayout(legend);
    auto* colourRow = new QHBoxLayout;
    colourRow->addStretch(1);
    colourRow->addWidget(colour);
    listLayout->addLayout(colourRow);
    areas_.legend[at] = legend;
    areas_.colourOff[at] = colour;

    // The constructor and the options code use these separately named members, so each branch has
    // to set all four.
    if (reg == Register::Internal) {
        docFolderTree = tree;
        PopupDoc = popup;
        docListArea = area;
        checkColorDoc = colour;
    } else {
        ltrFolderTree = tree;
        PopupLtr = popup;
        ltrListArea = area;
        checkColorLtr = colour;
    }

    // Extra width goes to the list; the folder panel keeps its size when the window grows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    return page;
}

// Builds the approvals tab or the executions tab from the same parts: a button bar over two pages,
// first correspondence, then internal documents. The bar and the page control are handed to an
// ApprovalsTab, which is stored in the member for the chosen kind.
QWidget* MainWindow::buildApprovalsTab(bool executions)
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    QFrame* bar = toolBar(panel, executions ? "ispToolBar" : "sogToolBar");
    if (executions) {
        toolButton(bar, "RzToolButton21", QStringLiteral("Исполнить"));
    } else {
        toolButton(bar, "RzToolButton22", QStringLiteral("Согласовать"));
        toolButton(bar, "btnExportSog", QStringLiteral("Экспорт"));
    }
    static_cast<QHBoxLayout*>(bar->layout())
        ->addWidget(helpButton(bar, executions ? "RzToolButton23" : "RzToolButton63",
                               executions ? "isp" : "LtrListSogMain"));
    layout->addWidget(bar);

    auto* pages = new QTabWidget(panel);
    pages->setObjectName(executions ? QStringLiteral("cxPageControlIsp") : QStringLiteral("cxPageControlSog"));
    auto* ltrPage = new QWidget;
    ltrPage->setObjectName(executions ? QStringLiteral("cxTabSheet27") : QStringLiteral("cxTabSheet8"));
    // A layout made with a parent installs itself on that page and belongs to it, so the pointer
    // need not be kept.
    new QVBoxLayout(ltrPage);
    pages->addTab(ltrPage, QStringLiteral("Внешние документы и корреспонденция"));
    auto* docPage = new QWidget;
    docPage->setObjectName(executions ? QStringLiteral("cxTabSheet28") : QStringLiteral("cxTabSheet9"));
    new QVBoxLayout(docPage);
    pages->addTab(docPage, QStringLiteral("Внутрение документы"));
    layout->addWidget(pages, 1);
    (executions ? executionsTab : approvalsTab) = new ApprovalsTab(program_, executions, panel, bar, pages);
    return panel;
}

QWidget* MainWindow::buildSettingsTab()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);

    auto* general = new QGroupBox(QStringLiteral("Общие настройки"), panel);
    general->setObjectName(QStringLiteral("cxGroupBox1"));
    auto* g = new QGridLayout(general);
    auto* refBooks = pushButton(general, "btnRefBooks", QStringLiteral("Редактировать справочники"));
    connect(refBooks, &QPushButton::clicked, this, &MainWindow::openReferenceBooks);
    g->addWidget(refBooks, 0, 0);
    g->addWidget(helpImage(general, "Image1", "SprMain"), 0, 1);
    auto* numbering = pushButton(general, "cxButton29", QStringLiteral("Настройки нумерации"));
    connect(numbering, &QPushButton::clicked, this, &MainWindow::openNumberingSettings);
    g->addWidget(numbering, 1, 0);
    g->addWidget(helpImage(general, "Image3", "AutoNumMain"), 1, 1);
    auto* templates = pushButton(general, "btnDocTemplates", QStringLiteral("Шаблоны документов"));
    connect(templates, &QPushButton::clicked, this, &MainWindow::openDocTemplates);
    g->addWidget(templates, 2, 0);
    g->addWidget(helpImage(general, "Image4", "ShMain"), 2, 1);
    auto* orgs = pushButton(general, "cxButton37", QStringLiteral("Справочник организаций"));
    connect(orgs, &QPushButton::clicked, this, &MainWindow::openOrganizations);
    g->addWidget(orgs, 3, 0);
    // rebuildSenders() finds this button again by its object name, so the name there must match
    // the one given here.
    auto* senders =
        pushButton(general, "cxButton20", QStringLiteral("Обновить данные о получателях и отправителях в корреспонденции"));
    connect(senders, &QPushButton::clicked, this, &MainWindow::rebuildSenders);
    g->addWidget(senders, 4, 0);
    sendersRebuildProgress = new QProgressBar(general);
    sendersRebuildProgress->setObjectName(QStringLiteral("cxProgressBar1"));
    sendersRebuildProgress->setValue(0);
    g->addWidget(sendersRebuildProgress, 4, 1, 1, 2);

    auto* newDocs = new QHBoxLayout;
    markNewDocuments = new QCheckBox(QStringLiteral("Выделять новые документы"), general);
    markNewDocuments->setObjectName(QStringLiteral("cxCheckBox8"));
    newDocs->addWidget(markNewDocuments);
    newDocumentDays = new QSpinBox(general);
    newDocumentDays->setObjectName(QStringLiteral("cxSpinEdit2"));
    // The upper limit also serves readOptions(), which ignores a stored number above maximum().
    newDocumentDays->setRange(0, 9999);
    newDocumentDays->setValue(0);
    newDocs->addWidget(newDocumentDays);
    newDocs->addWidget(new QLabel(QStringLiteral("дн."), general));
    newDocs->addStretch(1);
    g->addLayout(newDocs, 5, 0, 1, 2);
    checkSortDate = new QCheckBox(QStringLiteral("Сортировать по дате создания документа"), general);
    checkSortDate->setObjectName(QStringLiteral("checkSortDate"));
    g->addWidget(checkSortDate, 6, 0, 1, 2);
    g->setColumnStretch(2, 1);
    layout->addWidget(general);

    auto* admin = new QGroupBox(QStringLiteral("Администрирование"), panel);
    admin->setObjectName(QStringLiteral("cxGroupBox2"));
    auto* a = new QGridLayout(admin);
    auto* users = pushButton(admin, "btnUsers", QStringLiteral("Редактировать список пользователей"));
    connect(users, &QPushButton::clicked, this, &MainWindow::openUsers);
    a->addWidget(users, 0, 0);
    a->addWidget(helpImage(admin, "Image5", "UsersMain"), 0, 1);
    auto* database = pushButton(admin, "btnDatabase", QStringLiteral("Работа с базой данных"));
    connect(database, &QPushButton::clicked, this, &MainWindow::openDatabaseWork);
    a->addWidget(database, 1, 0);
    auto* journal = pushButton(admin, "cxButton33", QStringLiteral("Журнал изменений"));
    connect(journal, &QPushButton::clicked, this, &MainWindow::openJournal);
    a->addWidget(journal, 2, 0);
    a->setColumnStretch(2, 1);
    layout->addWidget(admin);
    layout->addStretch(1);
    return panel;
}

// Makes a button that opens the help topic named by key. The key travels in the "helpKey"
// property, so showHelpFor() needs only the control itself.
QToolButton* MainWindow::helpButton(QWidget* parent, const char* name, const char* key)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(StandardIcon(QStyle::SP_MessageBoxQuestion));
    button->setAutoRaise(true);
    button->setToolTip(QString::fromLatin1(key));
    button->setProperty("helpKey", QString::fromLatin1(key));
    connect(button, &QToolButton::clicked, this, [this, button] { showHelpFor(button); });
    return button;
}

QLabel* MainWindow::helpImage(QWidget* parent, const char* name, const char* key)
{
    auto* image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setPixmap(StandardIcon(QStyle::SP_MessageBoxQuestion).pixmap(20, 20));
    image->setToolTip(QString::fromLatin1(key));
    image->setProperty("helpKey", QString::fromLatin1(key));
    image->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal. Being in this list is what makes eventFilter() treat a mouse
    // release on the label as a request for help.
    helpImages_ << image;
    return image;
}

// Shared by help buttons and help images. Errors are shown here, because an exception must not
// pass out of a Qt slot or event filter.
void MainWindow::showHelpFor(QWidget* control)
{
    try {
        ShowHelpFor(program_, control);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

// ---- settings files ----

void MainWindow::readApiData()
{
    // apidata.ini: the lookup service's key; a missing file or an empty key gets the installation's default.
    const QString path = program_.programFile(QString::fromLatin1(kApiData));
    const QString defaultKey = program_.Install.lookupKey;
    SettingsFile file;
    try {
        file = SettingsFile::load(path);
    } catch (const AppError&) {
        program_.LookupApiKey = defaultKey;  // an unreadable file is left as it is
        return;
    }
    const QString key = file.value(iniKey("DadataAPIKey"));
    // A key found in the file wins over the installation's default, and the file is then not
    // written.
    if (!key.isEmpty()) {
        program_.LookupApiKey = key;
        return;
    }
    program_.LookupApiKey = defaultKey;
    // With no default there is nothing to store, so no file is created just to hold an empty key.
    if (defaultKey.isEmpty())
        return;
    // Noted before save(), since afterwards the file exists in either case.
    const bool created = !file.exists();
    file.setValue(iniKey("DadataAPIKey"), defaultKey);
    try {
        file.save();
        // A newly created file is limited to its owner for reading and writing; a file that was
        // already there keeps its permissions.
        if (created)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (const AppError& e) {
        // A read-only program folder: the key is used for this run.
        logCaught("Writing apidata.ini", e);
    }
}

void MainWindow::readInstallationRole()
{
    // v.ini, key v: "2" or "4" is a workstation, anything else (a missing file too) the main installation.
    QString v;
    try {
        // Spaces around the value do not matter: " 2 " also means a workstation. After a read
        // error v stays empty, which selects the main installation.
        v = SettingsFile::load(program_.programFile(QStringLiteral("v.ini"))).value(QStringLiteral("v")).trimmed();
    } catch (const AppError& e) {
        logCaught("Reading v.ini", e);
    }
    program_.InstallationRole = (v == QLatin1String("2") || v == QLatin1String("4")) ? Program::Workstation
                                                                                     : Program::MainInstallation;
}

void MainWindow::readOptions()
{
    // A missing or unreadable options.ini leaves every control as built.
    SettingsFile file;
    try {
        file = SettingsFile::load(program_.programFile(QString::fromLatin1(kOptions)));
    } catch (const AppError&) {
        return;
    }
    bool isNumber = false;
    const int days = file.value(iniKey("new_doc_day")).trimmed().toInt(&isNumber);
    // A stored 5 sets the box to 5 and switches the marking on. Stored values such as 0, -3, 10000
    // or "abc" fail the test and leave the controls as built, with 0 days and no mark.
    if (isNumber && days > 0 && days <= newDocumentDays->maximum()) {
        newDocumentDays->setValue(days);
        markNewDocuments->setChecked(true);
    }
    // Only an exact "1" ticks the box; an absent key or other text clears it. The two colour
    // switches below work the same way.
    checkSortDate->setChecked(file.value(iniKey("sort_date")) == QLatin1String("1"));
    systemNumberOption = file.value(iniKey("system_nomer"));
    program_.DefaultDocListTemplate = file.value(iniKey("IS_DOCSH"));
    program_.DefaultLtrListTemplate = file.value(iniKey("IS_LTRSH"));
    checkColorDoc->setChecked(file.value(iniKey("checkColorDoc")) == QLatin1String("1"));
    checkColorLtr->setChecked(file.value(iniKey("checkColorLtr")) == QLatin1String("1"));
}

void MainWindow::writeOptions()
{
    // Loaded whole and written whole; other lines stay. An unreadable file is not overwritten.
    SettingsFile file;
    try {
        file = SettingsFile::load(program_.programFile(QString::fromLatin1(kOptions)));
    } catch (const AppError& e) {
        logCaught("Reading options.ini before writing it (left as it is)", e);
        return;
    }
    auto flag = [](const QCheckBox* box) { return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    const int days = newDocumentDays->value();
    // One number stores both controls, with 0 standing for off. If the mark is unticked while the
    // days show 30, "0" is written, and the 30 is not there at the next start.
    file.setValue(iniKey("new_doc_day"),
                  markNewDocuments->isChecked() && days != 0 ? QString::number(days) : QStringLiteral("0"));
    file.setValue(iniKey("sort_date"), flag(checkSortDate));
    // Written back as it was read, along with the two template names below, which are kept in
    // Program and not in a control.
    file.setValue(iniKey("system_nomer"), systemNumberOption);
    file.setValue(iniKey("IS_DOCSH"), program_.DefaultDocListTemplate);
    file.setValue(iniKey("IS_LTRSH"), program_.DefaultLtrListTemplate);
    file.setValue(iniKey("checkColorDoc"), flag(checkColorDoc));
    file.setValue(iniKey("checkColorLtr"), flag(checkColorLtr));
    try {
        file.save();
    } catch (const AppError& e) {
        // The program is ending; a read-only folder keeps the old settings.
        logCaught("Writing options.ini", e);
    }
}

void MainWindow::LoadGridLayouts()
{
    Registers->LoadGridLayouts();
}

void MainWindow::SaveGridLayouts()
{
    Registers->SaveGridLayouts();
}

// ---- closing ----

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (closed_) {
        event->accept();
        return;
    }
    if (AskQuestion(program_, QStringLiteral("Завершить работу с программой?"), QuestionYesCancel) != 1) {
        event->ignore();
        return;
    }
    closeSteps();
    event->accept();
}

// Ends the program without a question but with the closing steps. closeSteps() sets closed_, so
// the close() that follows is accepted by closeEvent() at once. A second call does nothing.
void MainWindow::EndSession()
{
    if (closed_)
        return;
    closeSteps();
    close();
}

// Skips both the question and closeSteps(): grid layouts and options are not saved and the session
// token is not cleared here. DatabaseWorkWindow ends the program this way after it has closed the
// databases.
void MainWindow::EndWithoutQuestion()
{
    closed_ = true;
    close();
}

void MainWindow::closeSteps()
{
    // Set before anything else, so that a close event arriving during the steps, for example while
    // an error box is open, does not ask again or run them twice.
    closed_ = true;
    // A failure to save the layouts is shown but does not stop the remaining steps.
    try {
        SaveGridLayouts();
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
    writeOptions();
    clearSessionToken();
    if (AboutDialog* about = program_.windows().find<AboutDialog>())
        about->close();
    // Comes last; the pages are deleted together with their cards, without a question from the
    // card.
    removeCardPages();
}

void MainWindow::clearSessionToken()
{
    // Nothing to clear before a login, when the key is empty, or once the main database is closed.
    if (program_.CurrentUser.UserKey.isEmpty() || !program_.mainDbOpen())
        return;
    try {
        ClearSessionToken(program_.mainDb(), program_.CurrentUser.UserKey.toLongLong());
    } catch (const AppError& e) {
        logCaught("Clearing the session token", e);
    }
}

// ---- document tab pages ----

QWidget* MainWindow::cardOfPage(QWidget* page)
{
    if (!page || !page->layout() || page->layout()->count() == 0)
        return nullptr;
    return page->layout()->itemAt(0)->widget();
}

// Adds a page to a register and makes it the current one. The card may be null: OpenDocInTab() and
// OpenLtrInTab() need the page first, as the parent for the card, and place the card afterwards.
QWidget* MainWindow::AddCardPage(QTabWidget* pageControl, const QString& caption, int image, QWidget* card)
{
    auto* page = new QWidget;
    // Must be set, because a missing property reads as 0 and freeClosedCardPages() would delete
    // the new page at its next tick.
    page->setProperty("tag", 1);
    page->setProperty("imageIndex", image);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    const int index = pageControl->addTab(page, tabImage(image), caption);
    pageControl->setCurrentIndex(index);
    if (card)
        placeCard(page, card);
    return page;
}

// Opens an internal document as a tab and returns its page, or null when the user may not open the
// document or no card could be made. The right is checked first, so a refusal leaves no trace in
// the tabs.
QWidget* MainWindow::OpenDocInTab(qint64 code, const QString& stringKey, const QString& number)
{
    if (!program_.use<DocumentAccess>().CanOpenDocument(stringKey))
        return nullptr;
    QWidget* page = AddCardPage(MainPageDoc, number, 3, nullptr);
    QWidget* card = program_.use<DocumentCards>().CreateDocCard(page, code, stringKey);
    if (!card) {
        // Deleting the page also takes its tab out of the page control, so no empty tab remains.
        delete page;
        return nullptr;
    }
    placeCard(page, card);
    return page;
}

QWidget* MainWindow::OpenLtrInTab(qint64 code, const QString& stringKey, const QString& number, const QString& vids)
{
    if (!program_.use<DocumentAccess>().CanOpenLtr(stringKey))
        return nullptr;
    // The value "1" gives the incoming image 4; any other value gives the outgoing image 5.
    QWidget* page = AddCardPage(MainPageLtr, number, vids == QLatin1String("1") ? 4 : 5, nullptr);
    QWidget* card = program_.use<DocumentCards>().CreateLtrCard(page, code, stringKey);
    if (!card) {
        delete page;
        return nullptr;
    }
    placeCard(page, card);
    return page;
}

void MainWindow::freeClosedCardPages()
{
    // Pages whose card has closed (tag 0) are freed; the first page never is.
    for (QTabWidget* pages : {static_cast<QTabWidget*>(MainPageDoc), static_cast<QTabWidget*>(MainPageLtr)}) {
        // Runs from the end, because removing page i shifts only the pages after it, which have
        // been looked at already. With pages 0 to 3 the order is 3, 2, 1; page 0 holds the
        // register list.
        for (int i = pages->count() - 1; i >= 1; --i) {
            QWidget* page = pages->widget(i);
            if (page->property("tag").toInt() != 0)
                continue;
            try {
                // removeTab() only detaches the page and does not delete it, hence the separate
                // delete.
                pages->removeTab(i);
                delete page;
            } catch (const std::exception& e) {
                logCaught("Freeing a closed card's page", e);
                return;  // the rest waits for the next tick
            } catch (...) {
                logCaught("Freeing a closed card's page");
                return;
            }
        }
    }
}

void MainWindow::pageRightClicked(QTabWidget* pageControl, int index)
{
    // The page goes at once with its card; the card's own closing steps do not run.
    if (index > 0) {
        QWidget* page = pageControl->widget(index);
        pageControl->removeTab(index);
        delete page;
    }
    pageControl->setCurrentIndex(0);
}

void MainWindow::removeCardPages()
{
    for (QTabWidget* pages : {static_cast<QTabWidget*>(MainPageDoc), static_cast<QTabWidget*>(MainPageLtr)}) {
        // Takes the last page each time until just the list page is left. Unlike the timer's
        // clean-up it does not look at the tag, so open cards go too.
        while (pages->count() > 1) {
            QWidget* page = pages->widget(pages->count() - 1);
            pages->removeTab(pages->count() - 1);
            delete page;
        }
    }
}

// ---- dropped files ----

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Tests only that there are URLs; dropEvent() picks out the local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList files;
    // URLs that are not local files are skipped. If none is left, the earlier list of dropped
    // files stays as it was.
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    if (!files.isEmpty())
        takeDroppedFiles(files);
}

QStringList MainWindow::dragFiles() const
{
    QStringList files;
    for (int i = 0; i < droppedFileList->count(); ++i)
        files << droppedFileList->item(i)->text();
    return files;
}

void MainWindow::setDragFiles(const QStringList& files)
{
    droppedFileList->clear();
    droppedFileList->addItems(files);
}

// Stores the dropped paths in place of the earlier ones and passes them to the register whose tab
// is shown. On any other main tab the paths just stay in the list.
void MainWindow::takeDroppedFiles(const QStringList& files)
{
    // Lives until this method returns, so it also spans the questions asked and the button clicks
    // made below.
    const DropHandling handling(this);
    setDragFiles(files);
    QWidget* shown = MainTabs->currentWidget();
    if (shown && shown->objectName() == QLatin1String("cxTabSheet7"))
        dropOnRegister(MainPageDoc, areas_.button(Register::Internal, RegisterBarRole::Create), areas_.button(Register::Internal, RegisterBarRole::Scan),
                       &DocumentAttachments::AttachFilesToDocCard);
    else if (shown && shown->objectName() == QLatin1String("cxTabSheet1"))
        dropOnRegister(MainPageLtr, areas_.button(Register::Correspondence, RegisterBarRole::Create), areas_.button(Register::Correspondence, RegisterBarRole::Scan),
                       &DocumentAttachments::AttachFilesToLtrCard);
}

// Treats a drop according to the page shown. Over the register list the user chooses between
// creating a document and scanning; over an open card the files are attached to that card. The
// member pointer attach selects the internal or the correspondence version.
void MainWindow::dropOnRegister(QTabWidget* pageControl, QToolButton* create, QToolButton* scan,
                            bool (DocumentAttachments::*attach)(QWidget*, QStringList&))
{
    // The service is optional: without it the action is 0, and a drop on the list does nothing
    // more.
    DroppedFiles* dropped = program_.provides<DroppedFiles>() ? &program_.use<DroppedFiles>() : nullptr;
    if (pageControl->currentIndex() == 0) {
        // Actions 1 and 2 go through the register's own buttons, so their handlers apply
        // unchanged, and click() has no effect on a disabled button. The handlers run before this
        // method returns.
        const int action = dropped ? dropped->AskDroppedFileAction() : 0;
        if (action == 1)
            create->click();
        else if (action == 2)
            scan->click();
        return;
    }
    // The question comes before the check for the service, so a refusal ends the matter in either
    // case.
    if (AskQuestion(program_, QStringLiteral("Добавить файлы к документу?"), QuestionYesCancel) != 1
        || !program_.provides<DocumentAttachments>())
        return;
    // The attached paths leave the list; the others wait there.
    QStringList files = dragFiles();
    (program_.use<DocumentAttachments>().*attach)(cardOfPage(pageControl->currentWidget()), files);
    setDragFiles(files);
}

// ---- help, about, settings buttons ----

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // A dialog is its own window(), so F1 pressed there is not taken. Objects that are not
        // widgets fail the cast and are passed on.
        if (key->key() == Qt::Key_F1 && widget && widget->window() == this) {
            // Repeats from a held key are swallowed without another click. Returning true keeps
            // the key from travelling on to the parent widgets, where this filter would see it
            // again.
            if (!key->isAutoRepeat())
                btnHelp_->click();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* image = qobject_cast<QLabel*>(watched);
        // Other labels pass through; only those made by helpImage() are in the list.
        if (image && helpImages_.contains(image)) {
            showHelpFor(image);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showHelpContents()
{
    HelpViewer* help = program_.windows().find<HelpViewer>();
    if (!help)
        return;
    try {
        help->showPage(program_.programFile(QStringLiteral("help/index.htm")));
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void MainWindow::showAbout()
{
    AboutDialog* about = program_.windows().find<AboutDialog>();
    if (!about)
        return;
    // show() does nothing for a window that is already open, so raise() and activateWindow() bring
    // it to the front.
    about->show();
    about->raise();
    about->activateWindow();
}

void MainWindow::ShowTodayInStatusBar()
{
    statusDate_->setText(QStringLiteral("Дата : ") + DateText(program_.today()));
}

void MainWindow::openWindow(const QString& windowName)
{
    // Windows of the settings tab without an entry point of their own: the one created at start-up, if any.
    if (auto* dialog = program_.windows().find<QDialog>(windowName))
        program_.dialogs().execModal(*dialog);
}

void MainWindow::openReferenceBooks() { program_.use<ReferenceBookWindows>().OpenReferenceBooks(); }
void MainWindow::openNumberingSettings() { program_.use<DocumentNumbering>().OpenNumberingSettings(); }

// Gives the letter for the register in view: "d" for internal documents, "i" for correspondence
// page 1, "v" for its other pages, and an empty string on the remaining main tabs.
QString MainWindow::NumberingLetter() const
{
    QWidget* tab = MainTabs->currentWidget();
    if (!tab)
        return QString();
    if (tab->objectName() == QLatin1String("cxTabSheet7"))
        return QStringLiteral("d");
    if (tab->objectName() == QLatin1String("cxTabSheet1"))
        return Registers->correspondencePages->currentIndex() == 1 ? QStringLiteral("i") : QStringLiteral("v");
    return QString();
}
void MainWindow::openDocTemplates()
{
    // Opened from the settings tab, so there is no document: key 0 and no register.
    // OpenRegisterTemplates() passes the current row's key and its register instead.
    program_.windows().find<DocumentTemplatesDialog>()->OpenDocTemplates(0, std::nullopt);
}
void MainWindow::openOrganizations() { program_.windows().find<OrganizationsWindow>()->OpenOrganizations(); }
void MainWindow::rebuildSenders()
{
    // The button is looked up by the name that buildSettingsTab() gives it and handed over with
    // the progress bar beside it.
    RebuildSenders(program_, this, sendersRebuildProgress, findChild<QPushButton*>(QStringLiteral("cxButton20")));
}
void MainWindow::openUsers() { program_.use<UserWindows>().OpenUsers(); }
void MainWindow::OpenRegisterTemplates(Register reg)
{
    Grid* grid = Registers->grid(reg);
    if (!grid)
        return;
    // The load is finished first, so that currentRow() and currentKey() speak of the complete
    // list. A negative row means that none is selected.
    grid->finishLoad();
    if (grid->currentRow() < 0)
        return;
    program_.windows().find<DocumentTemplatesDialog>()->OpenDocTemplates(grid->currentKey().toLongLong(), reg);
}

void MainWindow::ExportRegisterList(Register reg)
{
    // IS_PRINT switched on forbids the export; the other exports, card printing and the import
    // here obey the same flag.
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    Grid* grid = Registers->grid(reg);
    if (!grid)
        return;
    grid->finishLoad();
    try {
        ExportGridToExcel(program_, *grid->model(), grid->visibleColumnOrder());
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void MainWindow::ExportRegisterFiles(Register reg, bool wholeList)
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    auto* dialog = program_.windows().find<AttachmentExportDialog>(QStringLiteral("TDogExportFolder"));
    Grid* grid = Registers->grid(reg);
    if (!dialog || !grid)
        return;
    grid->finishLoad();
    const QString& keyColumn = RegisterInfo::of(reg).keyColumn;
    // The dialog object is reused, so the documents of the previous export have to go first.
    dialog->Documents.clear();
    // All rows are passed even for a single document. They are added in grid order, so
    // currentRow() is also the index of the current document in Documents: row 4 of the grid is
    // Documents[4].
    for (int row = 0; row < grid->rowCount(); ++row)
        dialog->Documents.append({grid->value(row, QStringLiteral("Код")).toLongLong(),
                                  grid->value(row, keyColumn).toString()});
    dialog->Current = grid->currentRow();
    dialog->DocumentRegister = reg;
    // Tells the dialog whether to take the whole list (1) or just the entry at Current (0).
    dialog->AllRows = wholeList ? 1 : 0;
    program_.dialogs().execModal(*dialog);
}

void MainWindow::CreateDocumentGroup(Register reg)
{
    if (!MayAddDocuments(program_, reg))
        return;
    auto* window = program_.windows().find<GroupCreationWindow>(QStringLiteral("TFormAddGroupDoc"));
    if (!window)
        return;
    // The window gets 0 for internal documents, 2 when the correspondence page reports "2", and 1
    // for anything else that page reports.
    window->open(reg == Register::Internal ? 0 : (Registers->ltrPageVids() == QLatin1String("2") ? 2 : 1));
}

void MainWindow::PrintSeveralCards(Register reg)
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    // The window is found by a name that depends on the register, so each register has its own. If
    // it was not created, the command does nothing.
    if (auto* window = program_.windows().find<CardPrintWindow>(CardPrintWindow::windowName(reg)))
        window->showModalForPrinting();
}

void MainWindow::ImportRegisterRows(Register reg)
{
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    if (auto* import = program_.windows().find<ExcelImportWindow>(ExcelImportWindow::windowName(reg)))
        import->showModalForImport();
}

void MainWindow::openDatabaseWork()
{
    // The administrator check is made inside showModalForAdministrator(), as it is for the journal
    // below.
    if (auto* work = program_.windows().find<DatabaseWorkWindow>(QStringLiteral("TForm9")))
        work->showModalForAdministrator();
}
void MainWindow::openJournal()
{
    if (auto* journal = program_.windows().find<JournalWindow>(QStringLiteral("TFormEditJurnal")))
        journal->showModalForAdministrator();
}

MainWindow* MainForm(const Program& program)
{
    // Passes the main window on to another overload. Callers such as LoadMainWindow() must expect
    // null, because a program can run without this window.
    return MainForm(program.windows().main());
}
