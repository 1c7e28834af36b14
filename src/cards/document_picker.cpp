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
    pages->tabBar()->hide();
    layout->addWidget(pages);
    const char* const names[2][4] = {{"tabSelectDoc", "treeSelectDoc", "gridSelectDoc", "btnChooseDoc"},
                                     {"tabSelectLtr", "treeSelectLtr", "gridSelectLtr", "btnChooseLtr"}};
    for (int kind : {0, 1}) {
        auto* page = new QWidget(pages);
        page->setObjectName(QString::fromLatin1(names[kind][0]));
        auto* pageLayout = new QVBoxLayout(page);
        btnChoose[kind] = new QToolButton(page);
        btnChoose[kind]->setObjectName(QString::fromLatin1(names[kind][3]));
        btnChoose[kind]->setText(QStringLiteral("Выбрать"));
        btnChoose[kind]->setToolButtonStyle(Qt::ToolButtonTextOnly);
        auto* bar = new QHBoxLayout;
        bar->addWidget(btnChoose[kind]);
        bar->addStretch(1);
        pageLayout->addLayout(bar);
        auto* split = new QSplitter(page);
        auto* view = new QTreeView(split);
        view->setObjectName(QString::fromLatin1(names[kind][1]));
        tree[kind] = new FolderTree(view, RegisterInfo::ofKind(kind), this);
        grid[kind] = new Grid(split);
        grid[kind]->setObjectName(QString::fromLatin1(names[kind][2]));
        grid[kind]->setKeyField(QStringLiteral("Код"));
        split->setStretchFactor(1, 3);
        pageLayout->addWidget(split, 1);
        pages->addTab(page, kind == 0 ? QStringLiteral("Внутренние документы ")
                                      : QStringLiteral("Внешние документы и корреспонденция"));
        connect(btnChoose[kind], &QToolButton::clicked, this, &DocumentPicker::ChooseClick);
        onDoubleClick(grid[kind], [this] { ChooseClick(); });
        connect(tree[kind], &FolderTree::focusChanged, this, [this, kind] { FolderClick(kind); });
    }
    FinishWindow(this);
}

void DocumentPicker::setPage(int kind)
{
    pages->setCurrentIndex(kind == 0 ? 0 : 1);
}

int DocumentPicker::page() const
{
    return pages->currentIndex();
}

void DocumentPicker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void DocumentPicker::FormShow()
{
    ChosenKey = 0;
    const int kind = page();
    try {
        // The register list's columns; without that list, its fixed ones.
        Grid* target = grid[kind];
        if (target->columns().isEmpty()) {
            const Grid* source = program_.provides<RegisterViews>() ? program_.use<RegisterViews>().grid(kind) : nullptr;
            if (source) {
                int number = 0;
                for (const GridColumn* column : source->columns())
                    CopyGridColumn(target, column, ++number);
            } else {
                AddRegisterColumns(target, kind, false);
            }
        }
        tree[kind]->reload(program_.mainDb());
        // Only the page shown can be reached: the other one is not read.
        fill(kind, QVariant(), AllFolderName());
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void DocumentPicker::fill(int kind, const QVariant& key, const QString& name)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    const CurrentUserRecord& user = program_.CurrentUser;
    // The register list's folder condition; no folder is "Все".
    SqlPart where = RegisterFolderCondition(program_, reg, key, key.isValid() ? name : AllFolderName());
    where += AccessFilterOnce(program_, reg, user.Group, user.UserKey, user.UserName);
    grid[kind]->openWindow(RegisterListSource(program_, kind, RegisterListStatement(program_, kind, where)));
}

void DocumentPicker::FolderClick(int kind)
{
    const FolderTreeModel::Folder* f = tree[kind]->focused();
    if (!f)
        return;
    folderName[kind] = f->name;
    folderKey[kind] = f->key;
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    const CurrentUserRecord& user = program_.CurrentUser;
    try {
        if (FolderRefuses(program_.mainDb(), reg, f->key, user.UserKey, user.isAdmin())) {
            program_.dialogs().message(this, QStringLiteral("У Вас нет прав доступа к данной папке!"));
            return;
        }
        fill(kind, f->key, f->name);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void DocumentPicker::ChooseClick()
{
    Grid* g = grid[page()];
    const int r = g->currentRow();
    if (g->rowCount() == 0 || r < 0)
        return;
    ChosenKey = g->key(r).toLongLong();
    accept();
}
