#pragma once
// UserEditor "Редактирования пользователя": one user's name, password, role, department, mail account and
// restrictions. The user list (UserListWindow) fills it from its current row and runs its add or save operation
// when "Сохранить" is pressed; "Проверить" tries the mail account typed in, without sending anything.

#include "users/mail_account.h"
#include "users/user_store.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class Program;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// One restriction flag of USERS: "1" when its check box is checked, NULL when not.
struct UserFlag {
    enum Section { General, Ltr, Doc };  // "Общие", correspondence, internal documents
    QString column;
    QString caption;
    Section section;
    bool hides;  // in the section's "Скрыть" group: hides a card section
};
// The restriction flags in the editor's order.
const QList<UserFlag>& UserFlags();

// The access words of a register, in the order of the radio buttons.
const QStringList& AccessWords();


class UserEditor : public QDialog {
    Q_OBJECT
public:
    explicit UserEditor(Program& program, QWidget* parent = nullptr);

    // 0 = adding a new user, 1 = editing the list's current row.
    int tag() const;
    void setTag(int tag);

    // Fills the controls from a row of the user list (a value by column name). Both password boxes are
    // emptied; the mail password is loaded only by loadMailPassword().
    void loadRow(const std::function<QVariant(const QString& column)>& value);
    // Puts the user's stored mail password into its masked box. One that cannot be read here leaves the box empty
    // and is kept by the next save unless a new one is typed; it is reported unless it is sealed to a user other
    // than the one logged in (only that user's session reads it).
    void loadMailPassword(qint64 userKey);

    // What the controls say.
    QString accessWord(UserFlag::Section section) const;  // the checked radio button's caption, or empty
    // Name, role, group, mail account (without its password), flags and the checked access words.
    UserColumns columnValues() const;
    // Whether a save keeps the stored mail password: it could not be read and no new one was typed, or the box
    // still holds what was read.
    bool keepsStoredMailPassword() const;
    // The SMTP settings of the mail account typed in.
    SmtpSettings mailSettings() const;
    // The account typed in, as a mail password is sealed with it.
    MailAccountDetails mailDetails() const;
    // The mail password that was read into the box (empty when none was).
    const QString& mailPasswordRead() const { return mailPasswordRead_; }

    QCheckBox* flagBox(const QString& column) const;
    QRadioButton* accessButton(UserFlag::Section section, const QString& word) const;

    // Group "Основные".
    QLineEdit* nameEdit = nullptr;    // user name
    QLineEdit* passwordEdit = nullptr;    // password, masked
    QCheckBox* showPasswordBox = nullptr;   // "Показать пароль"
    QComboBox* roleCombo = nullptr;    // "Права", free text
    QLineEdit* groupEdit = nullptr;  // "Группа"
    QAction* groupButton = nullptr;
    // Group "Настройки почты".
    QLineEdit* MAIL_SERVER = nullptr;
    QLineEdit* MAIL_LOGIN = nullptr;
    QLineEdit* MAIL_PASSWORD = nullptr;  // masked
    QSpinBox* MAIL_PORT = nullptr;
    QCheckBox* MAIL_SSL = nullptr;
    QPushButton* btnTestMail = nullptr;    // "Проверить"
    // Restrictions.
    QTabWidget* restrictionPages = nullptr;
    QGroupBox* ltrAccessGroup = nullptr;
    QGroupBox* docAccessGroup = nullptr;
    QPushButton* btnSave = nullptr;    // "Сохранить"
    QPushButton* btnClose = nullptr;    // "Закрыть"

public slots:
    void FormShow();
    void save();
    void testMailAccount();
    void chooseGroup();
    void showPassword();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QWidget* buildFlagsPage(UserFlag::Section section);
    QButtonGroup* accessGroup(UserFlag::Section section) const;

    Program& program_;
    QButtonGroup* ltrAccess_ = nullptr;
    QButtonGroup* docAccess_ = nullptr;
    bool mailPasswordUnread_ = false;
    QString mailPasswordRead_;
};
