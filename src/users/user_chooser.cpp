#include "users/user_chooser.h"

#include "core/program.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/help_viewer.h"
#include "refbooks/refbook_widgets.h"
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
    RzToolButton2 =
        toolBarButton(bar, QStringLiteral("RzToolButton2"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    RzToolButton32 = toolBarButton(bar, QStringLiteral("RzToolButton32"), QString(), BarButtonLook::TextOnly);
    RzToolButton32->setIcon(StandardIcon(QStyle::SP_MessageBoxQuestion));
    RzToolButton32->setToolButtonStyle(Qt::ToolButtonIconOnly);
    finishBar(bar);
    layout->addWidget(bar);

    cxGrid1DBTableView1 = new Grid(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setKeyField(QStringLiteral("Код"));
    cxGrid1DBTableView1->addColumn(QStringLiteral("cxGrid1DBTableView1NAME_US"), QStringLiteral("NAME_US"),
                                   QStringLiteral("Пользователь"), GridColumn::Kind::Text, 200);
    cxGrid1DBTableView1->addColumn(QStringLiteral("cxGrid1DBTableView1GRUP_USERS"), QStringLiteral("GRUP_USERS"),
                                   QStringLiteral("Группа"), GridColumn::Kind::Text, 160);
    layout->addWidget(cxGrid1DBTableView1, 1);

    connect(RzToolButton2, &QToolButton::clicked, this, &UserPickerDialog::RzToolButton2Click);
    connect(RzToolButton32, &QToolButton::clicked, this, &UserPickerDialog::RzToolButton32Click);
    connect(cxGrid1DBTableView1, &Grid::rowActivated, this, &UserPickerDialog::cxGrid1DBTableView1CellDblClick);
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
        SqlQuery q = program_.mainDb().query(
            QStringLiteral("SELECT [Код], [NAME_US], [GRUP_USERS] FROM [USERS] ORDER BY [Код]"));
        cxGrid1DBTableView1->load(q);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void UserPickerDialog::RzToolButton2Click()
{
    const int row = cxGrid1DBTableView1->currentRow();
    if (row < 0)
        return;
    ChosenUserKey = cxGrid1DBTableView1->key(row).toLongLong();
    ChosenUserName = cxGrid1DBTableView1->value(row, QStringLiteral("NAME_US")).toString();
    accept();
}

void UserPickerDialog::cxGrid1DBTableView1CellDblClick()
{
    RzToolButton2Click();
}

void UserPickerDialog::RzToolButton32Click()
{
    if (!program_.Help)
        return;
    try {
        program_.Help->showPage(program_.programFile(QStringLiteral("help/users.htm")));
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

ChosenRecord UserPickerDialog::ChooseUser()
{
    program_.dialogs().execModal(*this);
    return {ChosenUserKey, ChosenUserName};
}
