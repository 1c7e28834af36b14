#include "users/user_chooser.h"

#include "core/program.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/help_viewer.h"
#include "refbooks/refbook_widgets.h"
#include "users/user_store.h"
#include "platform_ui/standard_icons.h"

#include <QFrame>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

UserPickerDialog::UserPickerDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TSelectUser"));
    setWindowTitle(QStringLiteral("Выбор пользователя"));
    resize(420, 420);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, QStringLiteral("RzToolbar1"));
    btnChoose =
        toolBarButton(bar, QStringLiteral("RzToolButton2"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    btnHelp = toolBarButton(bar, QStringLiteral("RzToolButton32"), QString(), BarButtonLook::TextOnly);
    btnHelp->setIcon(StandardIcon(QStyle::SP_MessageBoxQuestion));
    btnHelp->setToolButtonStyle(Qt::ToolButtonIconOnly);
    finishBar(bar);
    layout->addWidget(bar);

    userGrid = new Grid(this);
    userGrid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    userGrid->setKeyField(QStringLiteral("Код"));
    userGrid->addColumn(QStringLiteral("cxGrid1DBTableView1NAME_US"), QStringLiteral("NAME_US"),
                                   QStringLiteral("Пользователь"), GridColumn::Kind::Text, 200);
    userGrid->addColumn(QStringLiteral("cxGrid1DBTableView1GRUP_USERS"), QStringLiteral("GRUP_USERS"),
                                   QStringLiteral("Группа"), GridColumn::Kind::Text, 160);
    layout->addWidget(userGrid, 1);

    connect(btnChoose, &QToolButton::clicked, this, &UserPickerDialog::chooseCurrentUser);
    connect(btnHelp, &QToolButton::clicked, this, &UserPickerDialog::showHelp);
    connect(userGrid, &Grid::rowActivated, this, &UserPickerDialog::chooseCurrentUser);
}

void UserPickerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void UserPickerDialog::FormShow()
{
    ChosenUserKey = 0;
    ChosenUserName.clear();
    try {
        SqlQuery q = UserPickerRows(program_.mainDb());
        userGrid->load(q);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void UserPickerDialog::chooseCurrentUser()
{
    const int row = userGrid->currentRow();
    if (row < 0)
        return;
    ChosenUserKey = userGrid->key(row).toLongLong();
    ChosenUserName = userGrid->value(row, QStringLiteral("NAME_US")).toString();
    accept();
}

void UserPickerDialog::showHelp()
{
    if (!program_.windows().find<HelpViewer>())
        return;
    try {
        program_.windows().find<HelpViewer>()->showPage(program_.programFile(QStringLiteral("help/users.htm")));
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

ChosenRecord UserPickerDialog::ChooseUser()
{
    program_.dialogs().execModal(*this);
    return {ChosenUserKey, ChosenUserName};
}
