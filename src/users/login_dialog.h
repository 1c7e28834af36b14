#pragma once
// LoginDialog: the login window. A successful "Вход" hands the user to the SessionStart entry point (the user's
// rights and the main window's set-up), then writes the session token, remembers the name and closes with the
// logged-in flag set. An error leaves the window open.

#include <QDialog>

class Program;
class QComboBox;
class QLineEdit;
class QPushButton;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(Program& program, QWidget* parent = nullptr);

    bool loggedIn() const { return loggedIn_; }

    QComboBox* UserName = nullptr;   // "Пользователь", editable
    QLineEdit* Password = nullptr;   // "Пароль", masked
    QPushButton* btnEnter = nullptr;  // "Вход"
    QPushButton* btnExit = nullptr;   // "Выход"

public slots:
    void FormShow();
    void EnterClick();
    void ExitClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The USERS row whose name equals the text (as the database compares) and whose password matches; -1
    // when there is none. A matching plain password is replaced by its hash.
    qint64 findUser(const QString& name, const QString& password);
    void writeSessionToken(qint64 userKey);
    void rememberUserName(const QString& name);

    Program& program_;
    bool loggedIn_ = false;
};
