/*
 * Runs the window that lists the users a folder is restricted to, and adds or removes them.
 * openForFolder sets the folder and shows one of the two add buttons; the show event then derives
 * the register from that button and loads the grid. Both commands test the user's folder right
 * here and leave the folder's own rules to the store, whose refusal comes back as a
 * FolderListChange to be put into words. After a successful change the grid is read again from the
 * database.
 */
#include "users/folder_rights.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/refbook_widgets.h"
#include "users/folder_rights_store.h"
#include "users/user_list.h"

#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

FolderRightsDialog::FolderRightsDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormPrava"));
    setWindowTitle(QStringLiteral("Права доступа к папке"));
    resize(360, 380);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, QStringLiteral("RzToolbar1"));
    btnAddInternal =
        toolBarButton(bar, QStringLiteral("RzToolButton1"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    btnAddCorrespondence =
        toolBarButton(bar, QStringLiteral("RzToolButton3"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    btnRemove =
        toolBarButton(bar, QStringLiteral("RzToolButton2"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    // Both stay hidden until openForFolder picks one, because FormShow tells the register by which
    // of them is hidden.
    btnAddInternal->hide();
    btnAddCorrespondence->hide();
    finishBar(bar);
    layout->addWidget(bar);

    userGrid = new Grid(this);
    userGrid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    // KOD is the key of the PAPK_USE row, not of the user: removal passes it on, and add() uses it
    // to focus the new row.
    userGrid->setKeyField(QStringLiteral("KOD"));
    userGrid->addColumn(QStringLiteral("cxGrid1DBTableView1USER_NAME"), QStringLiteral("USER_NAME"),
                                   QStringLiteral("Имя пользователя"), GridColumn::Kind::Text, 300);
    layout->addWidget(userGrid, 1);

    connect(btnAddInternal, &QToolButton::clicked, this, &FolderRightsDialog::addInternalUser);
    connect(btnAddCorrespondence, &QToolButton::clicked, this, &FolderRightsDialog::addCorrespondenceUser);
    connect(btnRemove, &QToolButton::clicked, this, &FolderRightsDialog::removeCurrentUser);
}

void FolderRightsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Accepting and rejecting both end in done(), so the buttons are reset whichever way the dialog
// finishes.
void FolderRightsDialog::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void FolderRightsDialog::openForFolder(Register reg, qint64 folderKey)
{
    // The folder and the button must be set before execModal, since showing the window runs
    // FormShow, which reads both.
    folder_ = folderKey;
    (reg == Register::Internal ? btnAddInternal : btnAddCorrespondence)->setVisible(true);
    program_.dialogs().execModal(*this);
}

// isHidden() answers for the button's own flag, whether or not the window is on the screen yet.
void FolderRightsDialog::FormShow()
{
    // The register of the "Добавить" the opener showed; the window keeps it and the folder until it closes.
    reg_ = btnAddCorrespondence->isHidden() ? Register::Internal : Register::Correspondence;
    load();
}

// Without this reset, a window used for correspondence and then opened for internal documents
// would have both buttons showing, and FormShow would take it for correspondence again.
void FolderRightsDialog::FormClose()
{
    btnAddInternal->hide();
    btnAddCorrespondence->hide();
}

// An error is shown here and goes no further, so the window still opens and a finished change is
// not reported as failed.
void FolderRightsDialog::load()
{
    try {
        SqlQuery q = FolderUserRows(program_.mainDb(), reg_, folder_);
        userGrid->load(q);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

bool FolderRightsDialog::mayChangeRegister(Register reg) const
{
    // The flag is a restriction: when it is on, the user may not change the list.
    return reg == reg_ && !program_.CurrentUser.isOn(RegisterInfo::of(reg).folderRight);
}

void FolderRightsDialog::showRefusal(FolderListChange refusal)
{
    if (refusal == FolderListChange::SystemFolder)
        program_.dialogs().message(
            this, QStringLiteral("Данная папка является системной. Для системной папки нельзя задать права доступа!"));
    else if (refusal == FolderListChange::NoAccess)
        program_.dialogs().message(this, QStringLiteral("У Вас нет прав доступа к данной папке!"));
}

// The rules are checked twice: here before the picker opens, so that nobody picks a user in vain,
// and again inside AddFolderUser, because the list may change while the picker is open.
void FolderRightsDialog::add(Register reg)
{
    if (!program_.mainDbOpen() || !program_.provides<UserListPicker>() || !mayChangeRegister(reg))
        return;
    // Starts as a refusal, so only the check itself can turn it into Allowed.
    FolderListChange check = FolderListChange::FolderGone;
    if (!WriteShown(program_, this,
                    [&] { check = CheckFolderListChange(program_.mainDb(), program_.CurrentUser, reg, folder_); }))
        return;
    if (check != FolderListChange::Allowed) {
        showRefusal(check);
        return;
    }
    const ChosenRecord chosen = program_.windows().find<UserListWindow>()->PickFromUserList();
    // Key 0 means no user was chosen; nothing is written.
    if (chosen.key == 0)
        return;
    qint64 row = 0;
    FolderListChange refusal = FolderListChange::Allowed;
    if (!WriteShown(program_, this, [&] {
            row = AddFolderUser(program_.mainDb(), program_.CurrentUser, reg, folder_, chosen.key, chosen.name,
                                &refusal);
        }))
        return;
    // Row 0 is AddFolderUser's sign of a refusal, with the reason left in refusal.
    if (row == 0) {
        showRefusal(refusal);
        return;
    }
    // The grid is reloaded first, as the new row has to be in it before it can be focused.
    load();
    userGrid->setCurrentKey(row);
}

void FolderRightsDialog::addInternalUser()
{
    add(Register::Internal);
}

void FolderRightsDialog::addCorrespondenceUser()
{
    add(Register::Correspondence);
}

void FolderRightsDialog::removeCurrentUser()
{
    // The row focused now, if any.
    const int row = userGrid->currentRow();
    // Passing the window's own register makes the first half of mayChangeRegister true, so only
    // the user's right decides here.
    if (row < 0 || !program_.mainDbOpen() || !mayChangeRegister(reg_))
        return;
    const QVariant key = userGrid->key(row);
    bool removed = false;
    FolderListChange refusal = FolderListChange::Allowed;
    if (!WriteShown(program_, this, [&] {
            removed = RemoveFolderUser(program_.mainDb(), program_.CurrentUser, reg_, folder_, key.toLongLong(),
                                       &refusal);
        }))
        return;
    if (removed)
        load();
    else
        showRefusal(refusal);
}
