/*
 * Shows the program's users in a grid and serves two uses of one dialog object: choosing a user
 * for a caller, and letting an administrator add, edit or delete users. The tag decides which use
 * is active, while the button layout only follows it. Each showing reloads the rows from the
 * database, and each row that becomes current is copied into the separate editor window. The
 * editor's add and save come back here, where the input is checked, written to the database and
 * followed by a reload that makes the written user current. The role rules, including the one that
 * an administrator must remain, are applied here before a write.
 */
#include "users/user_list.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/passwords.h"
#include "platform/secret_box.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/refbook_widgets.h"
#include "users/mail_account.h"
#include "users/user_editor.h"
#include "users/user_store.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Compared letter for letter with the stored role and with the editor's role box, so it has to
// stay equal to the word kept in the database.
const QString kAdministrator = QStringLiteral("Администратор");
const QString kLastAdministrator = QStringLiteral("В программе должен быть хотя бы один администратор!");
// Shown after a successful save that had to clear the stored mail password because the user got a
// new key pair.
const QString kMailPasswordLost = QStringLiteral(
    "Пароль входа изменён. Сохранённый пароль почты пользователя больше нельзя прочитать: задайте его заново.");

// The holder is the name that InsertUser() or UpdateUser() handed back, which is shown instead of
// the text typed in.
QString nameTakenText(const QString& holder)
{
    return QStringLiteral("Пользователь с именем \"%1\" уже есть! Укажите другое имя.").arg(holder);
}

// The role box accepts free text, so the role is compared exactly with the three known words;
// "гость" in lower case or an empty text is refused.
bool isRole(const QString& text)
{
    return text == kAdministrator || text == QStringLiteral("Пользователь") || text == QStringLiteral("Гость");
}

}  // namespace

// Starts as a picker with no rows; the first load comes with showEvent().
UserListWindow::UserListWindow(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TUSERSET"));
    setWindowTitle(QStringLiteral("Пользователи"));
    resize(900, 480);
    setTag(0);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, QStringLiteral("RzToolbar1"));
    btnPick =
        toolBarButton(bar, QStringLiteral("RzToolButton1"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    btnAdd =
        toolBarButton(bar, QStringLiteral("RzToolButton2"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    btnEdit =
        toolBarButton(bar, QStringLiteral("RzToolButton3"), QStringLiteral("Редактировать"), BarButtonLook::TextOnly);
    btnDelete =
        toolBarButton(bar, QStringLiteral("RzToolButton4"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    btnHelp = helpBarButton(program_, bar, QStringLiteral("btnHelp"), "Users");
    finishBar(bar);
    layout->addWidget(bar);

    Grid* g = userGrid = new Grid(this);
    g->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    // "Код" gets no visible column below, yet currentValue() reads it from the rows as the key for
    // editing, deleting and picking.
    g->setKeyField(QStringLiteral("Код"));
    // Column object names are this prefix plus the field name, as in
    // cxGrid1DBTableView1GRUP_USERS, which HideGroupColumn() looks up. Values are read by the bare
    // field name.
    const QString prefix = QStringLiteral("cxGrid1DBTableView1");
    auto text = [&](const char* field, const QString& caption, int width) {
        g->addColumn(prefix + QString::fromLatin1(field), QString::fromLatin1(field), caption, GridColumn::Kind::Text,
                     width);
    };
    auto check = [&](const char* field, const QString& caption) {
        g->addColumn(prefix + QString::fromLatin1(field), QString::fromLatin1(field), caption, GridColumn::Kind::Check,
                     80);
    };
    text("NAME_US", QStringLiteral("Пользователь"), 180);
    text("PRAVA_US", QStringLiteral("Права"), 110);
    text("GRUP_USERS", QStringLiteral("Группа"), 140);
    check("IS_PRINT", QStringLiteral("Печать и экспорт"));
    check("IS_ACCESS", QStringLiteral("Права доступа"));
    check("IS_REPORT", QStringLiteral("Отчеты"));
    check("IS_SPR", QStringLiteral("Справочники"));
    check("IS_FOLDER", QStringLiteral("Папки (кор.)"));
    check("IS_FOLDER_DOC", QStringLiteral("Папки (док.)"));
    check("IS_LTR_SOG", QStringLiteral("Согласования (кор.)"));
    check("IS_DOC_SOG", QStringLiteral("Согласования документы"));
    text("IS_LTR", QStringLiteral("Корреспонденция"), 120);
    text("IS_DOC", QStringLiteral("Внутр. документы"), 120);
    g->setGroupColumn(g->column(prefix + QStringLiteral("GRUP_USERS")));
    layout->addWidget(g, 1);

    // Has to follow the creation of the four buttons, whose pointers it uses.
    setManagementLayout(false);

    connect(btnPick, &QToolButton::clicked, this, &UserListWindow::pickCurrentUser);
    connect(btnAdd, &QToolButton::clicked, this, &UserListWindow::openEditorForNewUser);
    connect(btnEdit, &QToolButton::clicked, this, &UserListWindow::openEditorForCurrentUser);
    connect(btnDelete, &QToolButton::clicked, this, &UserListWindow::deleteCurrentUser);
    // Whatever makes a row current (a click, the keyboard, a reload) loads it into the editor.
    connect(g, &Grid::focusedRowChanged, this, &UserListWindow::loadCurrentRowIntoEditor);
    connect(g, &Grid::rowActivated, this, &UserListWindow::pickOnDoubleClick);
}

// The mode lives in a dynamic property; one that was never set would read as 0, the picker.
int UserListWindow::tag() const
{
    return property("tag").toInt();
}

void UserListWindow::setTag(int tag)
{
    setProperty("tag", tag);
}

// Asked again by each slot that opens the editor or writes a user, so a hidden button is not what
// decides who may change users.
bool UserListWindow::mayManage() const
{
    return program_.CurrentUser.isAdmin();
}

void UserListWindow::setManagementLayout(bool management)
{
    btnPick->setVisible(!management);
    btnAdd->setVisible(management);
    btnEdit->setVisible(management);
    btnDelete->setVisible(management);
}

void UserListWindow::OpenForManagement()
{
    if (!mayManage())
        return;
    // Set before the list is shown, because execModal() returns only after closing and the pick
    // slots test the tag while it is open.
    setTag(1);
    setManagementLayout(true);
    program_.dialogs().execModal(*this);
    // done() puts back the layout but not the tag. Left at 1, the tag would make pickCurrentUser()
    // ignore every choice in the next picker.
    setTag(0);
}

// The chosen row is read after the dialog has closed, so the grid must still hold its rows and
// current row then. Closing without a choice leaves UserPicked false, as FormShow() set it.
ChosenRecord UserListWindow::PickFromUserList()
{
    HideGroupColumn();
    program_.dialogs().execModal(*this);
    if (!UserPicked)
        return {};
    return {currentValue(QStringLiteral("Код")).toLongLong(), currentValue(QStringLiteral("NAME_US")).toString()};
}

// Meant to be called before the list is shown: the first call on an open list would leave it empty
// until the next load. Later calls find no group column and leave the rows alone.
void UserListWindow::HideGroupColumn()
{
    // The groups are the column's values under its caption: hidden with it. The rows are loaded again when the
    // list is shown.
    if (userGrid->groupColumn()) {
        userGrid->clearRows();
        userGrid->setGroupColumn(nullptr);
    }
    userGrid->column(QStringLiteral("cxGrid1DBTableView1GRUP_USERS"))->setVisible(false);
}

// With no current row the result is an invalid QVariant, which callers turn into key 0 or an empty
// name.
QVariant UserListWindow::currentValue(const QString& field) const
{
    const int row = userGrid->currentRow();
    return row < 0 ? QVariant() : userGrid->value(row, field);
}

void UserListWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void UserListWindow::FormShow()
{
    // Cleared at each showing, so a choice made in an earlier opening is not taken for one made
    // now.
    UserPicked = false;
    loadList();
}

// Both accept() and reject() of QDialog end here, so the layout is reset after a choice and after
// a cancel.
void UserListWindow::done(int result)
{
    // The next opening is in picker layout unless its opener changes it.
    setManagementLayout(false);
    QDialog::done(result);
}

// A failed load is shown and goes no further. addUser() and saveCurrentUser() therefore still
// answer true when only the reload failed, since the user has been written by then.
void UserListWindow::loadList(const QVariant& keepKey)
{
    try {
        // The query gets all editor flags, not just those with a grid column, because loadRow()
        // takes its values from the current grid row.
        QStringList flagColumns;
        for (const UserFlag& flag : UserFlags())
            flagColumns << flag.column;
        SqlQuery q = UserListRows(program_.mainDb(), flagColumns);
        userGrid->load(q);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    if (keepKey.isValid())
        userGrid->setCurrentKey(keepKey);
}

// Without an editor or a current row nothing happens, so the editor keeps its previous contents
// when the list is empty. The mail password is not part of this.
void UserListWindow::loadCurrentRowIntoEditor()
{
    if (editor() && userGrid->currentRow() >= 0)
        editor()->loadRow([this](const QString& column) { return currentValue(column); });
}

void UserListWindow::pickOnDoubleClick()
{
    if (tag() != 1)
        pickCurrentUser();
}

void UserListWindow::pickCurrentUser()
{
    if (tag() == 1 || userGrid->currentRow() < 0)
        return;
    // Set before accept(), so the caller sees it as soon as the modal call returns.
    UserPicked = true;
    accept();
}

void UserListWindow::openEditorForNewUser()
{
    UserEditor* window = editor();
    if (!mayManage() || !window)
        return;
    // Tells the editor that this opening adds a user; it must be set before the modal call, which
    // blocks until the editor closes.
    window->setTag(0);
    program_.dialogs().execModal(*window);
}

void UserListWindow::openEditorForCurrentUser()
{
    UserEditor* window = editor();
    if (!mayManage() || !window || userGrid->currentRow() < 0)
        return;
    // The editor shows the current row as it is now, with its mail password.
    loadCurrentRowIntoEditor();
    // Must follow the row load, which empties both password boxes and would wipe the mail password
    // again.
    window->loadMailPassword(currentValue(QStringLiteral("Код")).toLongLong());
    window->setTag(1);
    program_.dialogs().execModal(*window);
}

// Uses editor() without a null test, so callers check it first, as addUser() and saveCurrentUser()
// do in the same condition.
bool UserListWindow::validateEditor()
{
    const UserEditor& e = *editor();
    if (e.nameEdit->text().isEmpty()) {
        program_.dialogs().message(editor(), QStringLiteral("Введите имя пользователя!"));
        return false;
    }
    if (!isRole(e.roleCombo->currentText())) {
        program_.dialogs().message(editor(), QStringLiteral("Укажите права пользователя!"));
        return false;
    }
    return true;
}

bool UserListWindow::addUser()
{
    if (!mayManage() || !editor() || !validateEditor())
        return false;
    const UserEditor& e = *editor();
    try {
        // Columns and values are parallel lists: whatever is appended to one needs its counterpart
        // at the same position in the other.
        UserColumns c = e.columnValues();
        // The login password seals the new secret key, and the mail password is sealed with the
        // public key of the same pair, so the three values must be stored together.
        const UserKeyPair keys = newUserKeyPair(e.passwordEdit->text());
        c.columns << QStringLiteral("PAROL_US") << QStringLiteral("MAIL_PUBKEY") << QStringLiteral("MAIL_SECKEY")
                  << QStringLiteral("MAIL_PASSWORD");
        c.values << HashPassword(e.passwordEdit->text()) << keys.publicKey << keys.sealedSecretKey
                 << SealMailPassword(keys.publicKey, e.MAIL_PASSWORD->text(), e.mailDetails());
        QString taken;
        const qint64 key = InsertUser(program_.mainDb(), c, &taken);
        // A negative key means that the name is in use and taken holds that user's name; the
        // editor can stay open for another name.
        if (key < 0) {
            program_.dialogs().message(editor(), nameTakenText(taken));
            return false;
        }
        loadList(key);
        return true;
    } catch (const std::exception& ex) {
        program_.dialogs().showError(editor(), ex);
        return false;
    }
}

bool UserListWindow::saveCurrentUser()
{
    if (!mayManage() || !editor() || userGrid->currentRow() < 0 || !validateEditor())
        return false;
    const UserEditor& e = *editor();
    const qint64 key = currentValue(QStringLiteral("Код")).toLongLong();
    try {
        SqliteDb& db = program_.mainDb();
        // The role is read from the database because the grid row may be older. With one
        // administrator stored, a change to "Гость" gives 1 < 2 and is refused; with two it goes
        // through and one remains.
        const QString stored = StoredRole(db, key);
        const QString role = e.roleCombo->currentText();
        if (stored == kAdministrator && role != kAdministrator && AdministratorCount(db) < 2) {
            program_.dialogs().message(editor(), kLastAdministrator);
            return false;
        }
        UserColumns c = e.columnValues();
        // An empty password box keeps the stored password. A new one goes with the user's mail key pair. The mail
        // password is sealed with the account as saved, to a pair made now or to the session's own; a kept one
        // that this session read is sealed again, so that it goes on with the account it was saved with.
        bool mailPasswordLost = false;
        const MailAccountDetails account = e.mailDetails();
        if (!e.passwordEdit->text().isEmpty()) {
            const LoginKeys keys = KeysForNewPassword(program_, key, e.passwordEdit->text());
            c.columns << QStringLiteral("PAROL_US") << QStringLiteral("MAIL_PUBKEY") << QStringLiteral("MAIL_SECKEY");
            c.values << HashPassword(e.passwordEdit->text()) << keys.publicKey << keys.sealedSecretKey;
            if (!e.keepsStoredMailPassword()) {
                c.columns << QStringLiteral("MAIL_PASSWORD");
                c.values << SealMailPassword(keys.publicKey, e.MAIL_PASSWORD->text(), account);
            } else if (!keys.newPair && !e.mailPasswordRead().isEmpty()) {
                c.columns << QStringLiteral("MAIL_PASSWORD");
                c.values << SealMailPassword(keys.publicKey, e.mailPasswordRead(), account);
            } else if (keys.newPair) {
                // Sealed to the old pair, the stored mail password cannot be read any more.
                if (isSealedToUser(StoredMailPassword(db, key))) {
                    // The unreadable value is replaced by an empty one, and the flag delays the
                    // notice until the save has succeeded. A stored password that is not sealed to
                    // the user is left as it is.
                    c.columns << QStringLiteral("MAIL_PASSWORD");
                    c.values << QString();
                    mailPasswordLost = true;
                }
            }
        } else if (!e.keepsStoredMailPassword()) {
            // The login password stays, so no key columns are written; only the mail password
            // typed in is protected for this user.
            c.columns << QStringLiteral("MAIL_PASSWORD");
            c.values << ProtectMailPassword(program_, key, e.MAIL_PASSWORD->text(), account);
        } else if (program_.CurrentUser.UserKey == QString::number(key) && !e.mailPasswordRead().isEmpty()) {
            // Applies to the logged-in user's own record; UserKey is text, hence the conversion of
            // the key. In the remaining case MAIL_PASSWORD is not listed and its stored value
            // stays.
            c.columns << QStringLiteral("MAIL_PASSWORD");
            c.values << ProtectMailPassword(program_, key, e.mailPasswordRead(), account);
        }
        QString taken;
        if (!UpdateUser(db, key, c, &taken)) {
            program_.dialogs().message(editor(), nameTakenText(taken));
            return false;
        }
        // The reload can refill the editor and empty its password boxes, so everything needed from
        // the editor has to be read before this.
        loadList(key);
        if (mailPasswordLost)
            program_.dialogs().message(editor(), kMailPasswordLost);
        return true;
    } catch (const std::exception& ex) {
        program_.dialogs().showError(editor(), ex);
        return false;
    }
}

void UserListWindow::deleteCurrentUser()
{
    if (!mayManage() || userGrid->currentRow() < 0)
        return;
    const qint64 key = currentValue(QStringLiteral("Код")).toLongLong();
    try {
        SqliteDb& db = program_.mainDb();
        // Name and role come from the database, not the grid. If the user is already gone, the
        // list is just refreshed and no question is asked.
        const std::optional<UserNameAndRole> user = FindUserNameAndRole(db, key);
        if (!user) {
            loadList();
            return;
        }
        if (user->role == kAdministrator && AdministratorCount(db) <= 1) {
            program_.dialogs().message(this, kLastAdministrator);
            return;
        }
        const QString question = QStringLiteral("Удалить пользователя \"%1\"?").arg(user->name);
        // Only the answer 1 goes on to the deletion; any other answer leaves the user in place.
        if (AskQuestion(program_, question, QuestionYesCancel) != 1)
            return;
        DeleteUser(db, key);
        loadList();
    } catch (const std::exception& ex) {
        program_.dialogs().showError(this, ex);
    }
}

// Looked up at each call instead of being kept, so callers have to allow for null.
UserEditor* UserListWindow::editor() const
{
    return program_.windows().find<UserEditor>();
}
