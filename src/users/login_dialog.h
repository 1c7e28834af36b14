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
    void logIn();
    void exitProgram();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rememberUserName(const QString& name);

    Program& program_;
    bool loggedIn_ = false;
};
