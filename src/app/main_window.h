#pragma once
// MainWindow: the main window. Its frame: the settings files read at creation and written at close, the exit
// question, the main tabs with the register page controls, the document tab pages, dropped files, help and
// the buttons of the settings tab. The register lists, folder trees and workflow tabs fill the areas left
// for them.

#include "core/entry_points.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>

class DocPageControl;
class Program;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class RegisterLists;
class RemindersTab;
class ApprovalsTab;
class FileReportWindow;

class MainWindow : public QMainWindow, public DocumentTabs, public DragFileList {
    Q_OBJECT
public:
    explicit MainWindow(Program& program);
    ~MainWindow() override;

    // Restores / saves the register grids' layouts (optiontable.ini).
    void LoadGridLayouts();
    void SaveGridLayouts();
    // Closes the window as "Выход" does, without asking: the end of the desktop session.
    void EndSession();
    // Closes the window at once, without the question and without writing the settings (the databases are
    // closed already).
    void EndWithoutQuestion();
    // "Экспорт/Импорт" of a register list (0 internal, 1 correspondence): the grid as a workbook, and the
    // import window; both refused to a user with IS_PRINT.
    void ExportRegisterList(Register reg);
    void ImportRegisterRows(Register reg);
    // "Шаблоны документов" / "Шаблоны конвертов" of a register list's menu: the templates window for the
    // current row; nothing on an empty list.
    void OpenRegisterTemplates(Register reg);
    // "Выгрузки" and the list menus' file export: the current document's files or the whole list's.
    void ExportRegisterFiles(Register reg, bool wholeList);
    // "Печатать несколько карточек" under a register list; refused to a user with IS_PRINT.
    void PrintSeveralCards(Register reg);
    // "Создать группу" of a register list: documents from files on disk.
    void CreateDocumentGroup(Register reg);

    // The files dropped on the window: the register list of the shown tab offers its actions, a card's page
    // offers to attach them to its document.
    void takeDroppedFiles(const QStringList& files);
    QStringList dragFiles() const override;
    void setDragFiles(const QStringList& files) override;

    // Opens a card in a new page of the register's page control (tag 1, the number as caption, image 3 for
    // an internal document, 4 incoming, 5 outgoing) when the user may open the document. Answers the page.
    QWidget* OpenDocInTab(qint64 code, const QString& stringKey, const QString& number) override;
    QWidget* OpenLtrInTab(qint64 code, const QString& stringKey, const QString& number, const QString& vids) override;
    // Adds a page holding the card to a register page control and shows it. A card that closes inside its
    // page sets the page's "tag" property to 0; the timer then frees the page.
    QWidget* AddCardPage(QTabWidget* pageControl, const QString& caption, int image, QWidget* card);
    static QWidget* cardOfPage(QWidget* page);

    // The numbering register of the tab shown: "d" internal documents, "v" or "i" by the correspondence tab's
    // incoming or outgoing page; empty on any other tab.
    QString NumberingLetter() const;

    // "Дата : " and today's date in the status bar.
    void ShowTodayInStatusBar();
    // Whether the register grids show the column "Системный номер" (option system_nomer).
    bool systemNumberShown() const { return systemNumberOption == QLatin1String("1"); }

    // Main tabs and register page controls.
    QTabWidget* MainTabs = nullptr;
    DocPageControl* MainPageDoc = nullptr;
    DocPageControl* MainPageLtr = nullptr;
    // Areas of the first pages left for the register lists and the folder trees; the trees themselves.
    QVBoxLayout* docListArea = nullptr;
    QVBoxLayout* ltrListArea = nullptr;
    QTreeView* docFolderTree = nullptr;  // internal folders
    QTreeView* ltrFolderTree = nullptr;  // correspondence folders
    QMenu* PopupDoc = nullptr;           // context menus of the register lists
    QMenu* PopupLtr = nullptr;
    QListWidget* droppedFileList = nullptr;  // hidden: paths of dropped files waiting for a document
    QTimer* closedPagesTimer = nullptr;
    // The register lists with their folder trees (their routines and handlers).
    RegisterLists* Registers = nullptr;

    // Settings read from options.ini.
    QCheckBox* markNewDocuments = nullptr;   // "Выделять новые документы"
    QSpinBox* newDocumentDays = nullptr;    // its number of days
    QCheckBox* checkSortDate = nullptr;  // "Сортировать по дате создания документа"
    QCheckBox* checkColorDoc = nullptr;  // "отключить цветовую легенду" of each list
    QCheckBox* checkColorLtr = nullptr;
    QString systemNumberOption;                 // system_nomer as read
    QProgressBar* sendersRebuildProgress = nullptr;  // the rebuild of senders and recipients

    // The reminders tab with its calendar.
    RemindersTab* remindersTab = nullptr;
    // The approvals and executions tabs.
    ApprovalsTab* approvalsTab = nullptr;
    ApprovalsTab* executionsTab = nullptr;
    FileReportWindow* FileReport = nullptr;  // tab "Поиск по файлам"
    QWidget* ReportsPage = nullptr;          // tab "Отчеты": the report window goes in after the login

public slots:
    void freeClosedCardPages();
    void exitProgram();     // "Выход"
    void showHelpContents();  // "Справка"
    void showAbout();    // "О программе"
    void openReferenceBooks();
    void openNumberingSettings();
    void openDocTemplates();
    void openOrganizations();
    void rebuildSenders();
    void openUsers();
    void openDatabaseWork();
    void openJournal();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildTopBar();
    void buildTabs();
    QWidget* buildRegisterPage(Register reg);
    QWidget* buildApprovalsTab(bool executions);
    QWidget* buildSettingsTab();
    QWidget* addMainTab(const char* name, const QString& caption);
    QToolButton* helpButton(QWidget* parent, const char* name, const char* key);
    QLabel* helpImage(QWidget* parent, const char* name, const char* key);
    void showHelpFor(QWidget* control);

    void readApiData();
    void readInstallationRole();
    void readOptions();
    void writeOptions();
    void clearSessionToken();
    void closeSteps();  // settings written, session token cleared, card pages freed
    void removeCardPages();
    void pageRightClicked(QTabWidget* pageControl, int index);
    void dropOnRegister(QTabWidget* pageControl, QToolButton* create, QToolButton* scan,
                        bool (DocumentAttachments::*attach)(QWidget*, QStringList&));
    void openWindow(const QString& windowName);

    Program& program_;
    RegisterAreas areas_;
    QToolButton* btnHelp_ = nullptr;
    QLabel* statusDate_ = nullptr;
    QList<QLabel*> helpImages_;
    bool closed_ = false;
};

// The main window of the program as MainWindow (null before it is created and after it is freed).
inline MainWindow* MainForm(QMainWindow* window) { return static_cast<MainWindow*>(window); }
MainWindow* MainForm(const Program& program);
