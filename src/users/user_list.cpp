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

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kAdministrator = QStringLiteral("Администратор");
const QString kLastAdministrator = QStringLiteral("В программе должен быть хотя бы один администратор!");
const QString kMailPasswordLost = QStringLiteral(
    "Пароль входа изменён. Сохранённый пароль почты пользователя больше нельзя прочитать: задайте его заново.");

bool isRole(const QString& text)
{
    return text == kAdministrator || text == QStringLiteral("Пользователь") || text == QStringLiteral("Гость");
}

// Every column the list and the editor need; the passwords and the session token are not read.
QString listSql()
{
    QStringList columns = {QStringLiteral("Код"),         QStringLiteral("NAME_US"),    QStringLiteral("PRAVA_US"),
                           QStringLiteral("GRUP_USERS"),  QStringLiteral("MAIL_SERVER"), QStringLiteral("MAIL_LOGIN"),
                           QStringLiteral("MAIL_PORT"),   QStringLiteral("MAIL_SSL"),   QStringLiteral("IS_LTR"),
                           QStringLiteral("IS_DOC")};
    for (const UserFlag& flag : UserFlags())
        columns << flag.column;
    // The list is grouped by department; within a group the users keep the table's order.
    return QStringLiteral("SELECT [%1] FROM [USERS] ORDER BY [GRUP_USERS], [Код]")
        .arg(columns.join(QStringLiteral("], [")));
}

}  // namespace

UserListWindow::UserListWindow(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TUSERSET"));
    setWindowTitle(QStringLiteral("Пользователи"));
    resize(900, 480);
    setTag(0);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, QStringLiteral("RzToolbar1"));
    RzToolButton1 =
        toolBarButton(bar, QStringLiteral("RzToolButton1"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    RzToolButton2 =
        toolBarButton(bar, QStringLiteral("RzToolButton2"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    RzToolButton3 =
        toolBarButton(bar, QStringLiteral("RzToolButton3"), QStringLiteral("Редактировать"), BarButtonLook::TextOnly);
    RzToolButton4 =
        toolBarButton(bar, QStringLiteral("RzToolButton4"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    btnHelp = helpBarButton(program_, bar, QStringLiteral("btnHelp"), "Users");
    finishBar(bar);
    layout->addWidget(bar);

    Grid* g = cxGrid1DBTableView1 = new Grid(this);
    g->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    g->setKeyField(QStringLiteral("Код"));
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

    setManagementLayout(false);

    connect(RzToolButton1, &QToolButton::clicked, this, &UserListWindow::RzToolButton1Click);
    connect(RzToolButton2, &QToolButton::clicked, this, &UserListWindow::RzToolButton2Click);
    connect(RzToolButton3, &QToolButton::clicked, this, &UserListWindow::RzToolButton3Click);
    connect(RzToolButton4, &QToolButton::clicked, this, &UserListWindow::RzToolButton4Click);
    // Whatever makes a row current (a click, the keyboard, a reload) loads it into the editor.
    connect(g, &Grid::focusedRowChanged, this, &UserListWindow::cxGrid1DBTableView1CellClick);
    connect(g, &Grid::rowActivated, this, &UserListWindow::cxGrid1DBTableView1CellDblClick);
}

int UserListWindow::tag() const
{
    return property("tag").toInt();
}

void UserListWindow::setTag(int tag)
{
    setProperty("tag", tag);
}

bool UserListWindow::mayManage() const
{
    return program_.CurrentUser.isAdmin();
}

void UserListWindow::setManagementLayout(bool management)
{
    RzToolButton1->setVisible(!management);
    RzToolButton2->setVisible(management);
    RzToolButton3->setVisible(management);
    RzToolButton4->setVisible(management);
}

void UserListWindow::OpenForManagement()
{
    if (!mayManage())
        return;
    setTag(1);
    setManagementLayout(true);
    program_.dialogs().execModal(*this);
    setTag(0);
}

ChosenRecord UserListWindow::PickFromUserList()
{
    HideGroupColumn();
    program_.dialogs().execModal(*this);
    if (!UserPicked)
        return {};
    return {currentValue(QStringLiteral("Код")).toLongLong(), currentValue(QStringLiteral("NAME_US")).toString()};
}

void UserListWindow::HideGroupColumn()
{
    // The groups are the column's values under its caption: hidden with it. The rows are loaded again when the
    // list is shown.
    if (cxGrid1DBTableView1->groupColumn()) {
        cxGrid1DBTableView1->clearRows();
        cxGrid1DBTableView1->setGroupColumn(nullptr);
    }
    cxGrid1DBTableView1->column(QStringLiteral("cxGrid1DBTableView1GRUP_USERS"))->setVisible(false);
}

QVariant UserListWindow::currentValue(const QString& field) const
{
    const int row = cxGrid1DBTableView1->currentRow();
    return row < 0 ? QVariant() : cxGrid1DBTableView1->value(row, field);
}

void UserListWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void UserListWindow::FormShow()
{
    UserPicked = false;
    loadList();
}

void UserListWindow::done(int result)
{
    // The next opening is in picker layout unless its opener changes it.
    setManagementLayout(false);
    QDialog::done(result);
}

void UserListWindow::loadList(const QVariant& keepKey)
{
    try {
        SqlQuery q = program_.mainDb().query(listSql());
        cxGrid1DBTableView1->load(q);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    if (keepKey.isValid())
        cxGrid1DBTableView1->setCurrentKey(keepKey);
}

void UserListWindow::cxGrid1DBTableView1CellClick()
{
    if (program_.USEREDIT && cxGrid1DBTableView1->currentRow() >= 0)
        program_.USEREDIT->loadRow([this](const QString& column) { return currentValue(column); });
}

void UserListWindow::cxGrid1DBTableView1CellDblClick()
{
    if (tag() != 1)
        RzToolButton1Click();
}

void UserListWindow::RzToolButton1Click()
{
    if (tag() == 1 || cxGrid1DBTableView1->currentRow() < 0)
        return;
    UserPicked = true;
    accept();
}

void UserListWindow::RzToolButton2Click()
{
    UserEditor* editor = program_.USEREDIT;
    if (!mayManage() || !editor)
        return;
    editor->setTag(0);
    program_.dialogs().execModal(*editor);
}

void UserListWindow::RzToolButton3Click()
{
    UserEditor* editor = program_.USEREDIT;
    if (!mayManage() || !editor || cxGrid1DBTableView1->currentRow() < 0)
        return;
    // The editor shows the current row as it is now, with its mail password.
    cxGrid1DBTableView1CellClick();
    editor->loadMailPassword(currentValue(QStringLiteral("Код")).toLongLong());
    editor->setTag(1);
    program_.dialogs().execModal(*editor);
}

void UserListWindow::RzToolButton4Click()
{
    cxButton3Click();
}

bool UserListWindow::validateEditor()
{
    const UserEditor& e = *program_.USEREDIT;
    if (e.cxTextEdit1->text().isEmpty()) {
        program_.dialogs().message(program_.USEREDIT, QStringLiteral("Введите имя пользователя!"));
        return false;
    }
    if (!isRole(e.cxComboBox1->currentText())) {
        program_.dialogs().message(program_.USEREDIT, QStringLiteral("Укажите права пользователя!"));
        return false;
    }
    return true;
}

qint64 UserListWindow::administratorCount()
{
    return program_.mainDb()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM [USERS] WHERE [PRAVA_US] = ?"), {kAdministrator})
        .toLongLong();
}

void UserListWindow::cxButton1Click()
{
    if (!mayManage() || !program_.USEREDIT || !validateEditor())
        return;
    const UserEditor& e = *program_.USEREDIT;
    try {
        UserColumns c = e.columnValues();
        const UserKeyPair keys = newUserKeyPair(e.cxTextEdit2->text());
        c.columns << QStringLiteral("PAROL_US") << QStringLiteral("MAIL_PUBKEY") << QStringLiteral("MAIL_SECKEY")
                  << QStringLiteral("MAIL_PASSWORD");
        c.values << HashPassword(e.cxTextEdit2->text()) << keys.publicKey << keys.sealedSecretKey
                 << sealToPublicKey(e.MAIL_PASSWORD->text(), keys.publicKey);
        QStringList marks;
        for (qsizetype i = 0; i < c.columns.size(); ++i)
            marks << QStringLiteral("?");
        SqliteDb& db = program_.mainDb();
        db.exec(QStringLiteral("INSERT INTO [USERS] ([%1]) VALUES (%2)")
                    .arg(c.columns.join(QStringLiteral("], [")), marks.join(QStringLiteral(", "))),
                c.values);
        loadList(db.lastInsertId());
    } catch (const std::exception& ex) {
        program_.dialogs().showError(program_.USEREDIT, ex);
    }
}

void UserListWindow::cxButton2Click()
{
    if (!mayManage() || !program_.USEREDIT || cxGrid1DBTableView1->currentRow() < 0 || !validateEditor())
        return;
    const UserEditor& e = *program_.USEREDIT;
    const qint64 key = currentValue(QStringLiteral("Код")).toLongLong();
    try {
        SqliteDb& db = program_.mainDb();
        const QString stored =
            db.scalar(QStringLiteral("SELECT [PRAVA_US] FROM [USERS] WHERE [Код] = ?"), {key}).toString();
        const QString role = e.cxComboBox1->currentText();
        if (stored == kAdministrator && role != kAdministrator && administratorCount() < 2) {
            program_.dialogs().message(program_.USEREDIT, kLastAdministrator);
            return;
        }
        UserColumns c = e.columnValues();
        // An empty password box keeps the stored password. A new one goes with the user's mail key pair.
        bool mailPasswordLost = false;
        if (!e.cxTextEdit2->text().isEmpty()) {
            const LoginKeys keys = KeysForNewPassword(program_, key, e.cxTextEdit2->text());
            c.columns << QStringLiteral("PAROL_US") << QStringLiteral("MAIL_PUBKEY") << QStringLiteral("MAIL_SECKEY");
            c.values << HashPassword(e.cxTextEdit2->text()) << keys.publicKey << keys.sealedSecretKey;
            if (!e.keepsStoredMailPassword()) {
                c.columns << QStringLiteral("MAIL_PASSWORD");
                c.values << sealToPublicKey(e.MAIL_PASSWORD->text(), keys.publicKey);
            } else if (keys.newPair) {
                // Sealed to the old pair, the stored mail password cannot be read any more.
                const QString storedMailPassword =
                    db.scalar(QStringLiteral("SELECT [MAIL_PASSWORD] FROM [USERS] WHERE [Код] = ?"), {key}).toString();
                if (isSealedToUser(storedMailPassword)) {
                    c.columns << QStringLiteral("MAIL_PASSWORD");
                    c.values << QString();
                    mailPasswordLost = true;
                }
            }
        } else if (!e.keepsStoredMailPassword()) {
            c.columns << QStringLiteral("MAIL_PASSWORD");
            c.values << ProtectMailPassword(program_, key, e.MAIL_PASSWORD->text());
        }
        c.values << key;
        db.exec(QStringLiteral("UPDATE [USERS] SET [%1] = ? WHERE [Код] = ?")
                    .arg(c.columns.join(QStringLiteral("] = ?, ["))),
                c.values);
        loadList(key);
        if (mailPasswordLost)
            program_.dialogs().message(program_.USEREDIT, kMailPasswordLost);
    } catch (const std::exception& ex) {
        program_.dialogs().showError(program_.USEREDIT, ex);
    }
}

void UserListWindow::cxButton3Click()
{
    if (!mayManage() || cxGrid1DBTableView1->currentRow() < 0)
        return;
    const qint64 key = currentValue(QStringLiteral("Код")).toLongLong();
    try {
        SqliteDb& db = program_.mainDb();
        const SqlRows row =
            db.select(QStringLiteral("SELECT [NAME_US], [PRAVA_US] FROM [USERS] WHERE [Код] = ?"), {key});
        if (row.isEmpty()) {
            loadList();
            return;
        }
        if (row.value(0, QStringLiteral("PRAVA_US")).toString() == kAdministrator && administratorCount() <= 1) {
            program_.dialogs().message(this, kLastAdministrator);
            return;
        }
        const QString question =
            QStringLiteral("Удалить пользователя \"%1\"?").arg(row.value(0, QStringLiteral("NAME_US")).toString());
        if (AskQuestion(program_, question, QuestionYesCancel) != 1)
            return;
        db.exec(QStringLiteral("DELETE FROM [USERS] WHERE [Код] = ?"), {key});
        loadList();
    } catch (const std::exception& ex) {
        program_.dialogs().showError(this, ex);
    }
}
