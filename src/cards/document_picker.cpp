/*
 * Lets the user pick one document of a register and leaves its key in ChosenKey. The registers
 * have parallel pages held in arrays indexed by registerIndex, and the caller selects one with
 * setPage before showing the dialog. Showing it runs FormShow, which prepares the columns, loads
 * the folder tree and fills the list without a folder. A click in the tree goes through
 * FolderClick to fill, which builds the list's statement anew from the folder condition and the
 * access filter. ChooseClick takes the key of the current row and closes the dialog.
 */
#include "cards/document_picker.h"

#include "core/program.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"
#include "platform_ui/window_finish.h"
#include "refbooks/refbook_widgets.h"
#include "registers/access_rules.h"
#include "registers/folder_lists.h"
#include "registers/folder_tree.h"
#include "registers/param_columns.h"
#include "registers/register_lists.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

DocumentPicker::DocumentPicker(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TSELECTDOC"));
    setWindowTitle(QStringLiteral("Выбор документа"));
    resize(1100, 640);
    auto* layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pagesSelectDoc"));
    // With the tabs hidden the user has no tab to switch registers with, so the page set by the
    // caller stays for the whole showing.
    pages->tabBar()->hide();
    layout->addWidget(pages);
    const char* const names[2][4] = {{"tabSelectDoc", "treeSelectDoc", "gridSelectDoc", "btnChooseDoc"},
                                     {"tabSelectLtr", "treeSelectLtr", "gridSelectLtr", "btnChooseLtr"}};
    // Pages are added in the order of kRegisters while setPage uses registerIndex as the tab
    // index, so the two orders must agree; page() in turn relies on index 1 being Correspondence.
    for (Register reg : kRegisters) {
        const int i = registerIndex(reg);
        auto* page = new QWidget(pages);
        page->setObjectName(QString::fromLatin1(names[i][0]));
        auto* pageLayout = new QVBoxLayout(page);
        btnChoose[i] = new QToolButton(page);
        btnChoose[i]->setObjectName(QString::fromLatin1(names[i][3]));
        btnChoose[i]->setText(QStringLiteral("Выбрать"));
        btnChoose[i]->setToolButtonStyle(Qt::ToolButtonTextOnly);
        auto* bar = new QHBoxLayout;
        bar->addWidget(btnChoose[i]);
        bar->addStretch(1);
        pageLayout->addLayout(bar);
        auto* split = new QSplitter(page);
        auto* view = new QTreeView(split);
        view->setObjectName(QString::fromLatin1(names[i][1]));
        tree[i] = new FolderTree(view, RegisterInfo::of(reg), this);
        grid[i] = new Grid(split);
        grid[i]->setObjectName(QString::fromLatin1(names[i][2]));
        grid[i]->setKeyField(QStringLiteral("Код"));
        split->setStretchFactor(1, 3);
        pageLayout->addWidget(split, 1);
        pages->addTab(page, reg == Register::Internal ? QStringLiteral("Внутренние документы ")
                                                      : QStringLiteral("Внешние документы и корреспонденция"));
        connect(btnChoose[i], &QToolButton::clicked, this, &DocumentPicker::ChooseClick);
        onDoubleClick(grid[i], [this] { ChooseClick(); });
        connect(tree[i], &FolderTree::focusChanged, this, [this, reg] { FolderClick(reg); });
    }
    FinishWindow(this);
}

void DocumentPicker::setPage(Register reg)
{
    pages->setCurrentIndex(registerIndex(reg));
}

Register DocumentPicker::page() const
{
    return pages->currentIndex() == 1 ? Register::Correspondence : Register::Internal;
}

void DocumentPicker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void DocumentPicker::FormShow()
{
    // Cleared at each showing, so a cancelled dialog leaves 0 and not the key of an earlier
    // choice.
    ChosenKey = 0;
    const Register reg = page();
    try {
        // The register list's columns; without that list, its fixed ones.
        Grid* target = grid[registerIndex(reg)];
        // The columns are set up once per page: at a later showing the grid already has them, and
        // copying again would add them twice.
        if (target->columns().isEmpty()) {
            const Grid* source = RegisterListGrid(program_, reg);
            if (source) {
                int number = 0;
                for (const GridColumn* column : source->columns())
                    CopyGridColumn(target, column, ++number);
            } else {
                AddRegisterColumns(target, reg, false);
            }
        }
        tree[registerIndex(reg)]->reload(program_.mainDb());
        // Only the page shown can be reached: the other one is not read.
        fill(reg, QVariant(), AllFolderName());
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

// An invalid key stands for no folder, and the name passed with it is then ignored. The access
// filter is added to the folder condition, so a chosen folder does not replace the user's access
// restrictions. Nothing is caught here: FormShow and FolderClick both show the error themselves.
void DocumentPicker::fill(Register reg, const QVariant& key, const QString& name)
{
    const RegisterInfo& info = RegisterInfo::of(reg);
    const CurrentUserRecord& user = program_.CurrentUser;
    // The register list's folder condition; no folder is "Все".
    SqlPart where = RegisterFolderCondition(program_, info, key, key.isValid() ? name : AllFolderName());
    where += AccessFilterOnce(program_, info, user.Group, user.UserKey, user.UserName);
    grid[registerIndex(reg)]->openWindow(RegisterListSource(program_, reg, RegisterListStatement(program_, reg, where)));
}

void DocumentPicker::FolderClick(Register reg)
{
    const int i = registerIndex(reg);
    const FolderTreeModel::Folder* f = tree[i]->focused();
    if (!f)
        return;
    // Stored before the rights test, so the pair names the folder last clicked even when it is
    // refused and the list keeps its earlier content.
    folderName[i] = f->name;
    folderKey[i] = f->key;
    const RegisterInfo& info = RegisterInfo::of(reg);
    const CurrentUserRecord& user = program_.CurrentUser;
    try {
        if (FolderRefuses(program_.mainDb(), info, f->key, user.UserKey, user.isAdmin())) {
            program_.dialogs().message(this, QStringLiteral("У Вас нет прав доступа к данной папке!"));
            return;
        }
        fill(reg, f->key, f->name);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void DocumentPicker::ChooseClick()
{
    Grid* g = grid[registerIndex(page())];
    // With an empty list or no current row the dialog simply stays open and ChosenKey remains 0.
    const int r = g->currentRow();
    if (g->rowCount() == 0 || r < 0)
        return;
    ChosenKey = g->key(r).toLongLong();
    accept();
}
