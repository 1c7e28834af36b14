#pragma once
// The two register lists of the main window with their folder trees: loading a list for the focused folder, the
// page and the date range under the access rule; the folder commands; the incoming/outgoing switch.
// Created by the main window, which hands over the areas the lists and trees fill; the windows of this and the
// higher folders reach a list's grid through RegisterListGrid, the lower ones through the RegisterViews and
// DocumentAccess entry points. A card's save refreshes its list.

#include "core/entry_points.h"
#include "platform_ui/grid/grid_model.h"
#include "registers/register_sql.h"

#include <QObject>
#include <QVariant>

#include <memory>

class DateField;
class FolderTree;
class Grid;
class Program;
class QAbstractButton;
class RegisterLists;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTabBar;
class QToolButton;
class SqlRowSource;

// The table columns a register list reads, as a select list ("[DOC_V].[Код], ..."): the fields of the grid's
// columns (of the register's own grid when it exists, else the fixed ones) and the keys, the folder and the
// values read from the list row. Long texts are left out: the lists show their companions, a card reads them.
QString RegisterListColumns(const Program& program, Register reg);
// The statement of a register list: the parameter select list (DocParamColumns / LtrParamColumns) and
// RegisterListColumns where the condition holds.
SqlPart RegisterListStatement(const Program& program, Register reg, const SqlPart& condition);
// The rows of a register list's statement for a grid window, keyed by Код, the filter row through the register's
// search table; the first rows and the rows on screen read the access rule per row (WithAccessPerRow), and a
// statement of RegisterListStatement reads its keys and groups through the table's columns alone where the query
// allows.
std::unique_ptr<SqlRowSource> RegisterListSource(Program& program, Register reg, const SqlPart& statement);
// The whole texts of a register's long columns by the document's Код, for the list's tool tips and its export.
GridModel::WholeTextReader RegisterWholeTextReader(Program& program, Register reg);
// The register lists of the main window, and the grid of one register's list; null before start-up created them.
RegisterLists* MainRegisterLists(const Program& program);
Grid* RegisterListGrid(const Program& program, Register reg);

class RegisterLists : public QObject, public RegisterViews, public DocumentAccess {
    Q_OBJECT
public:
    RegisterLists(Program& program, const RegisterAreas& areas, QObject* parent);

    // Controls.
    Grid* internalList = nullptr;  // internal documents
    Grid* correspondenceList = nullptr;  // correspondence
    DateField* internalDateFrom = nullptr;
    DateField* internalDateTo = nullptr;
    DateField* correspondenceDateFrom = nullptr;
    DateField* correspondenceDateTo = nullptr;
    QLabel* internalFolderCaption = nullptr;  // "Выбрана папка ..." above the internal list
    QLabel* correspondenceFolderCaption = nullptr;
    QTabBar* correspondencePages = nullptr;  // 0 "Входящие" (VIDS "1"), 1 "Исходящие" (VIDS "2")
    FolderTree* docFolders = nullptr;   // PAPKIDOC in dxDBTreeView1
    FolderTree* ltrFolders = nullptr;   // PAPKI in dxDBTreeView2
    // The Код of the correspondence folder whose list was loaded last.
    qint64 LastLtrFolderKey = 0;

    Grid* grid(Register reg) const override { return reg == Register::Internal ? internalList : correspondenceList; }
    const RegisterAreas& areas() const override { return areas_; }
    FolderTree* folders(Register reg) const { return reg == Register::Internal ? docFolders : ltrFolders; }
    QString ltrPageVids() const;  // "1" or "2" by the page showing

    // Reload the list of the focused folder: its folder, page, date range and access rule.
    void RefreshDocList();
    void RefreshLtrList();
    // Run a statement on a list (see RegisterListStatement) and make it the list's statement; the row with
    // keepKey (Код) is focused when it is in the new rows, else the first.
    void OpenDocStatement(const SqlPart& statement, const QVariant& keepKey = QVariant());
    void OpenLtrStatement(const SqlPart& statement, const QVariant& keepKey = QVariant());
    // Runs the list's statement again ("Обновить"): the focused row and the selected rows stay by key, those gone
    // leave the selection (nothing is selected when none is left).
    void ReloadList(Register reg);
    const SqlPart& docStatement() const { return docStatement_; }
    const SqlPart& ltrStatement() const { return ltrStatement_; }
    // The list statement of a register for a folder: the folder and its descendants the user may see ("Все":
    // every folder open to the user and "Все", never "Удалённые"), the page (correspondence), the date range
    // when both fields hold a date, and the access clause.
    SqlPart listStatement(Register reg, const QVariant& folderKey, const QString& folderName) const;

    // After-login set-up: the parameter columns of a register, its folders (and the list of the first folder).
    void AddParamColumns(Register reg) override;
    QString BuildParamColumns(Register reg) override;
    void OpenDocFolders() override;
    void OpenLtrFolders() override;
    // optiontable.ini: the internal list's layout, then the correspondence list's.
    void LoadGridLayouts() override;
    void SaveGridLayouts() override;
    bool CanOpenDocument(const QString& stringKey) override;
    bool CanOpenLtr(const QString& stringKey) override;

    // Folder commands.
    void NewFolder(Register reg);
    void RenameFolder(Register reg);
    void DeleteFolder(Register reg);
    void RefreshFolderCounts(Register reg);    // "Обновить": the counts, then the list of the focused folder
    void StoreFolderCounts(Register reg);      // the counts alone
    void RefreshFolderCaptions(Register reg);  // the hidden caption refresh
    void FolderRights(Register reg);

public slots:
    void internalDateFromChanged();
    void internalDateToChanged();
    void correspondenceDateFromChanged();
    void correspondenceDateToChanged();
    void correspondencePageChanged();
    void refreshInternalList();  // "Обновить" of the internal list
    void moveLetterToOtherPage();
    void PopupLtrPopup();

    void FolderDocMenuPopup();
    void FolderLtrMenuPopup();
    void internalFolderFocused();
    void correspondenceFolderFocused();

public:
    // The name of the folder the list last loaded.
    const QString& loadedFolderName(Register reg) const { return loadedFolder_[registerIndex(reg)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildList(Register reg);
    void wireFolders(Register reg);
    void dateChanged(Register reg);
    void refresh(Register reg);
    void runStatement(Register reg, const SqlPart& statement, const QVariant& keepKey);
    // The same, keeping the focused and the selected rows as ReloadList does.
    void rerunStatement(Register reg, const SqlPart& statement);
    void setFolderButtonsEnabled(Register reg, bool refused);
    void press(QAbstractButton* button) const;
    void showFolderMenu(Register reg, const QPoint& pos);

    void documentSaved(Register reg, qint64 code);

    Program& program_;
    RegisterAreas areas_;
    SqlPart docStatement_;
    SqlPart ltrStatement_;
    bool menuArmed_[2] = {false, false};
    QString loadedFolder_[2];  // the name of the folder each list last loaded
    QVariant loadedFolderKey_[2];
};
