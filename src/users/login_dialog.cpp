/*
 * Asks for a user name and password and starts the session when they match. Each showing refills
 * the name list, puts back the name remembered in options.ini and empties the password. logIn then
 * works in a fixed order: schema upgrade, password check, session start, mail keys, session token,
 * remembered name, and only then the logged-in flag and closing. An exception on the way is shown
 * and leaves the flag unset, so the user can try again.
 */
#include "users/login_dialog.h"

#include "users/mail_account.h"
#include "users/user_store.h"

#include "core/program.h"
#include "data/schema_upgrade.h"
#include "platform/log.h"
#include "platform/passwords.h"
#include "platform/text_files.h"
#include "platform_ui/standard_icons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kOptions = "options.ini";
const char* const kUserListSelect = "user_list_select";

}  // namespace

LoginDialog::LoginDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TForm7"));
    // Only the title bar is asked for, which leaves out the system close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(StandardIcon(QStyle::SP_DialogApplyButton).pixmap(64, 64));
    layout->addWidget(picture, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    auto* group = new QGroupBox(QStringLiteral("Выберите пользователя и введите пароль"), this);
    group->setObjectName(QStringLiteral("cxGroupBox1"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Пользователь"), group), 0, 0);
    UserName = new QComboBox(group);
    UserName->setObjectName(QStringLiteral("UserName"));
    UserName->setEditable(true);
    // A name typed by hand counts as the current text but is not added to the list.
    UserName->setInsertPolicy(QComboBox::NoInsert);
    UserName->setMinimumWidth(240);
    grid->addWidget(UserName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Пароль"), group), 1, 0);
    Password = new QLineEdit(group);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
    grid->addWidget(Password, 1, 1);
    right->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnEnter = new QPushButton(QStringLiteral("Вход"), this);
    btnEnter->setObjectName(QStringLiteral("btnEnter"));
    // Auto-default is off for both buttons because Enter in the password field already runs logIn
    // through returnPressed; a default button would react to the same key press and run it a
    // second time.
    btnEnter->setAutoDefault(false);
    buttons->addWidget(btnEnter);
    btnExit = new QPushButton(QStringLiteral("Выход"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setAutoDefault(false);
    buttons->addWidget(btnExit);
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    connect(btnEnter, &QPushButton::clicked, this, &LoginDialog::logIn);
    connect(btnExit, &QPushButton::clicked, this, &LoginDialog::exitProgram);
    connect(Password, &QLineEdit::returnPressed, this, &LoginDialog::logIn);
}

void LoginDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The list and the remembered name are read in separate try blocks, so a failure of one does not
// cost the other. With an empty list the name can still be typed.
void LoginDialog::FormShow()
{
    UserName->clear();
    try {
        // An unreadable user list leaves the combo empty.
        UserName->addItems(UserNames(program_.mainDb()));
    } catch (const AppError& e) {
        logCaught("Reading the user list", e);
    }
    QString remembered;
    try {
        remembered = SettingsFile::load(program_.programFile(QString::fromLatin1(kOptions)))
                         .value(QString::fromLatin1(kUserListSelect));
    } catch (const AppError& e) {
        logCaught("Reading options.ini", e);
    }
    // Set after the list is filled, because adding items to an empty combo selects the first one;
    // the user would otherwise start with somebody else's name. With nothing remembered the field
    // becomes empty.
    UserName->setEditText(remembered);
    Password->clear();
}

// A failure is only logged. If it reached logIn, a user whose password was right would be kept in
// the window merely because the name could not be saved.
void LoginDialog::rememberUserName(const QString& name)
{
    // options.ini is loaded, the key set and the file written back; an unreadable file is left alone.
    try {
        SettingsFile file = SettingsFile::load(program_.programFile(QString::fromLatin1(kOptions)));
        file.setValue(QString::fromLatin1(kUserListSelect), name);
        file.save();
    } catch (const AppError& e) {
        logCaught("Writing options.ini", e);
    }
}

void LoginDialog::logIn()
{
    try {
        // Comes before the password check, so the rest of the login works on the upgraded tables.
        UpgradeSchema(program_.mainDb(), program_.ProgramVersion);
        const QString name = UserName->currentText();
        // A control character has no place in a name, and a line break would reach options.ini.
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
            program_.dialogs().message(this, QStringLiteral("Имя пользователя содержит недопустимые символы"));
            return;
        }
        const qint64 key = FindUserByPassword(program_.mainDb(), name, Password->text());
        // A negative key means no match. The same message serves a wrong name and a wrong
        // password, so it does not reveal which names exist.
        if (key < 0) {
            program_.dialogs().message(this, QStringLiteral("Введен неверный пароль или имя пользователя"));
            return;
        }
        // The user's rights come before the mail keys: FillCurrentUser drops the keys when the
        // user changes, so keys opened earlier would be lost.
        program_.use<SessionStart>().AfterLogin(key, name);
        // The typed password is needed here once more, as it opens the user's sealed secret key.
        OpenMailKeys(program_, key, Password->text());
        WriteSessionToken(program_.mainDb(), key);
        rememberUserName(name);
        // Set last, so that loggedIn() is true only after every step above went through without an
        // exception.
        loggedIn_ = true;
        accept();
    } catch (const std::exception& e) {
        // Takes any standard exception, not just the program's own, and keeps the window open.
        program_.dialogs().showError(this, e);
    }
}

void LoginDialog::exitProgram()
{
    // The window closes without the logged-in flag, so the program ends whatever the main window answers.
    reject();
    // The main window may not exist yet when the user leaves from here.
    if (program_.windows().main())
        program_.windows().main()->close();
}
