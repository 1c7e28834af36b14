#pragma once
// The small interfaces through which one subsystem calls another. Each is implemented by the subsystem named
// beside it and registered once at start-up (Program::provide); Program::use throws when one is missing.

#include "data/register_info.h"
#include "core/register_page_roles.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Grid;
class QAbstractButton;
class QAction;
class QBoxLayout;
class QCheckBox;
class QMenu;
class QProgressBar;
class QSpinBox;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class QWidget;

// The folder commands' controls of one register, built by the main window and wired by the register views.
struct FolderControls {
    QAbstractButton* create = nullptr;        // "Новая папка"
    QAbstractButton* createHidden = nullptr;  // internal only: the hidden button "Новая папка" presses
    QAbstractButton* rename = nullptr;
    QAbstractButton* remove = nullptr;
    QAbstractButton* refresh = nullptr;       // the counts, then the list
    QAbstractButton* rights = nullptr;
    QAbstractButton* captions = nullptr;      // hidden: the caption refresh
    QAction* menuCreate = nullptr;            // entries of the tree's context menu
    QAction* menuRename = nullptr;
    QAction* menuRemove = nullptr;
    QAction* menuRefresh = nullptr;
    QAction* menuRights = nullptr;
};

// The places of the main window that the register views fill, and the controls they wire; by index(Register).
struct RegisterAreas {
    QWidget* window = nullptr;            // parent of the register's messages and dialogs
    QWidget* page[2] = {};                // the register's first page, holding its tool buttons
    QWidget* listPanel[2] = {};           // the list's panel, in a splitter that also takes the quick view
    QVBoxLayout* listArea[2] = {};        // the list goes here
    QTreeView* folderTree[2] = {};
    QMenu* listMenu[2] = {};              // context menu of the list
    QMenu* folderMenu[2] = {};            // context menu of the folder tree
    FolderControls folders[2];
    QToolButton* barButtons[2][kRegisterBarRoleCount] = {};  // the tool bar above the list, by role
    QAction* menuEntries[2][kRegisterMenuRoleCount] = {};    // the entries of listMenu, by role
    QCheckBox* sortByDate = nullptr;      // "Сортировать по дате создания документа"
    bool systemNumberShown = false;
    QBoxLayout* legend[2] = {};           // the row under the list that ends with colourOff
    QCheckBox* colourOff[2] = {};         // "отключить цветовую легенду"
    QCheckBox* newDocs = nullptr;         // "Выделять новые документы"
    QSpinBox* newDocDays = nullptr;       // its number of days

    // Null where the register has no such entry.
    QToolButton* button(Register reg, RegisterBarRole role) const
    {
        return barButtons[registerIndex(reg)][static_cast<int>(role)];
    }
    QAction* menuEntry(Register reg, RegisterMenuRole role) const
    {
        return menuEntries[registerIndex(reg)][static_cast<int>(role)];
    }
};

// registers/: the register lists, their parameter columns, folder trees and grid layouts.
class RegisterViews {
public:
    virtual ~RegisterViews() = default;
    virtual Grid* grid(Register reg) const = 0;
    virtual const RegisterAreas& areas() const = 0;
    virtual void AddParamColumns(Register reg) = 0;
    virtual QString BuildParamColumns(Register reg) = 0;
    virtual void OpenLtrFolders() = 0;
    virtual void OpenDocFolders() = 0;
    virtual void LoadGridLayouts() = 0;
    virtual void SaveGridLayouts() = 0;
};

// registers/: whether the current user may open a document (a refusal is shown).
class DocumentAccess {
public:
    virtual ~DocumentAccess() = default;
    virtual bool CanOpenDocument(const QString& stringKey) = 0;
    virtual bool CanOpenLtr(const QString& stringKey) = 0;
};

// cards/: a card created inside a tab page for the document's key and string key.
class DocumentCards {
public:
    virtual ~DocumentCards() = default;
    virtual QWidget* CreateDocCard(QWidget* page, qint64 code, const QString& stringKey) = 0;
    virtual QWidget* CreateLtrCard(QWidget* page, qint64 code, const QString& stringKey) = 0;
    // Shows a card of the register modally for the document and frees it after.
    virtual void OpenCardModal(Register reg, qint64 code, const QString& stringKey) = 0;
};

// cards/: a card of the register opened modally for the document.
class ModalCards {
public:
    virtual ~ModalCards() = default;
    virtual void OpenCardModal(Register reg, qint64 code, const QString& stringKey) = 0;
};

// app/: the document tab pages of the main window. Answers the page, or null when none was opened.
class DocumentTabs {
public:
    virtual ~DocumentTabs() = default;
    virtual QWidget* OpenDocInTab(qint64 code, const QString& stringKey, const QString& number) = 0;
    virtual QWidget* OpenLtrInTab(qint64 code, const QString& stringKey, const QString& number,
                                  const QString& vids) = 0;
};

// refbooks/: the reference-book window of the settings tab.
class ReferenceBookWindows {
public:
    virtual ~ReferenceBookWindows() = default;
    virtual void OpenReferenceBooks() = 0;
};

// users/: the user list of the settings tab, for management.
class UserWindows {
public:
    virtual ~UserWindows() = default;
    virtual void OpenUsers() = 0;
};

// What a chooser answers: the chosen record's key (0 when nothing was chosen) and its name.
struct ChosenRecord {
    qint64 key = 0;
    QString name;
};

// users/: the user chooser, shown modally.
class UserChooser {
public:
    virtual ~UserChooser() = default;
    virtual ChosenRecord ChooseUser() = 0;
};

// users/: the user list shown as a picker (its "Группа" column hidden).
class UserListPicker {
public:
    virtual ~UserListPicker() = default;
    virtual ChosenRecord PickFromUserList() = 0;
};

// What the number prompt answers; accepted is false when it was cancelled.
struct DocumentNumberAnswer {
    bool accepted = false;
    QString number;
    QString typeName;
    qint64 typeKey = 0;  // 0: no type
};

// cards/: register numbering, for document creation and the settings tab.
class DocumentNumbering {
public:
    virtual ~DocumentNumbering() = default;
    // The number prompt for a register letter ("d" internal, "v" incoming, "i" outgoing; empty: none), prefilled
    // with the number and the type; an empty number gets the register's next number when its numbering is on.
    virtual DocumentNumberAnswer AskDocumentNumber(const QString& letter, const QString& number, qint64 typeKey,
                                                   const QString& typeName) = 0;
    virtual void OpenNumberingSettings() = 0;
    // Whether the register forbids repeated numbers and a document of the current year carries this one.
    virtual bool NumberTaken(const QString& letter, const QString& number) = 0;
};

// registers/: the type lists of the quick filters, refreshed after the types change. The types page asks
// whether one is provided (Program::provides) until the quick filter exists.
class TypeLists {
public:
    virtual ~TypeLists() = default;
    virtual void FillTypeLists() = 0;
};

// app/: the main window's set-up once a user has logged in. Errors reach the caller.
class SessionStart {
public:
    virtual ~SessionStart() = default;
    virtual void AfterLogin(qint64 userKey, const QString& userName) = 0;
};

// Announcements between windows: a card saved a document of a register.
class DocumentEvents : public QObject {
    Q_OBJECT
signals:
    void documentSaved(Register reg, qint64 code);
};

// registers/: what a file dropped on a register list does (the dropped-file choice FileDropActionDialog).
class DroppedFiles {
public:
    virtual ~DroppedFiles() = default;
    // 0 none, 1 create a document, 2 scan recognition.
    virtual int AskDroppedFileAction() = 0;
};

// app/: the main window's list of dropped files waiting for a document (ListDragFiles).
class DragFileList {
public:
    virtual ~DragFileList() = default;
    virtual QStringList dragFiles() const = 0;
    virtual void setDragFiles(const QStringList& files) = 0;
};

// The files of one drop wait in the list only while that drop is handled: however the handling ends (attached,
// cancelled, failed, ignored), the list is emptied, so no later creation takes them.
class DropHandling {
public:
    explicit DropHandling(DragFileList* list) : list_(list) {}
    ~DropHandling()
    {
        if (list_)
            list_->setDragFiles({});
    }
    DropHandling(const DropHandling&) = delete;
    DropHandling& operator=(const DropHandling&) = delete;

private:
    DragFileList* list_;
};

// cards/: attaching files to a document by the attachments' storage protocol. The list variants attach every
// path in order and take each attached path out of the list; a path that is no readable regular file (a folder,
// a device, a file that is gone) is skipped and named; a failed write is shown and ends the run, leaving the rest
// in the list. Each answers whether every path was attached.
class DocumentAttachments {
public:
    virtual ~DocumentAttachments() = default;
    virtual bool AttachFilesToDoc(const QString& stringKey, QStringList& files) = 0;
    virtual bool AttachFilesToLtr(const QString& stringKey, QStringList& files) = 0;
    // One path, described by its full path; a path that is no regular file is skipped without a message.
    virtual bool AttachFileToDoc(const QString& stringKey, const QString& path) = 0;
    virtual bool AttachFileToLtr(const QString& stringKey, const QString& path) = 0;
    // The same for the document of a card shown in a tab page, under the card's rights; the card's list is
    // reloaded.
    virtual bool AttachFilesToDocCard(QWidget* card, QStringList& files) = 0;
    virtual bool AttachFilesToLtrCard(QWidget* card, QStringList& files) = 0;
};

// The scan recognition window as document creation sees it while it is shown: its number and type for the
// new document, and its results written into the document created.
class ScanWindow {
public:
    virtual ~ScanWindow() = default;
    virtual int exec() = 0;  // shows the window modally
    virtual QString ScanNumber() const = 0;
    virtual QString ScanTypeName() const = 0;
    virtual void ApplyToDocument(qint64 code) = 0;
};

// cards/: creates the scan recognition window for a register.
class ScanWindows {
public:
    virtual ~ScanWindows() = default;
    virtual std::unique_ptr<ScanWindow> CreateScanWindow(Register reg) = 0;
};

// cards/: the export of a document's attachments to a folder (AttachmentExportDialog), for the register lists' menus.
class AttachmentExport {
public:
    virtual ~AttachmentExport() = default;
    // The document of that key of the register, only it.
    virtual void ExportDocumentFiles(Register reg, qint64 code) = 0;
};

// reports/: the report window, created inside the main window's tab "Отчеты" (page) after the login, when the
// register grids carry their parameter columns. Answers the window.
class ReportWindows {
public:
    virtual ~ReportWindows() = default;
    virtual QWidget* CreateReportWindow(QWidget* page) = 0;
};

// cards/: the state dialog LineStateDialog of an approval or execution line. Sets LineKind (0 approval, 1 execution),
// the register whose line table it reads (DOPTAB1, SpisokSOG) and LineKey, shows the dialog modally and answers
// LineKey read back.
class LineStates {
public:
    virtual ~LineStates() = default;
    virtual qint64 ShowLineState(int lineKind, Register reg, qint64 lineKey) = 0;
};

// cards/: a card of the register shown without waiting, freed when it closes.
class ModelessCards {
public:
    virtual ~ModelessCards() = default;
    virtual QWidget* OpenCardModeless(Register reg, qint64 code, const QString& stringKey) = 0;
};
