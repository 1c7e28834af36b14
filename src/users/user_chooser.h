#pragma once
// UserPickerDialog "Выбор пользователя": lists the users by name and group. The caller shows it modally; when
// ChosenUserKey is not 0, ChosenUserName is the chosen user's name. Other subsystems call ChooseUser (the
// UserChooser entry point). Both answers are also properties of the same names.

#include "core/entry_points.h"

#include <QDialog>
#include <QString>

class Grid;
class Program;
class QToolButton;

class UserPickerDialog : public QDialog, public UserChooser {
    Q_OBJECT
    Q_PROPERTY(qint64 ChosenUserKey MEMBER ChosenUserKey)
    Q_PROPERTY(QString ChosenUserName MEMBER ChosenUserName)
public:
    explicit UserPickerDialog(Program& program, QWidget* parent = nullptr);

    qint64 ChosenUserKey = 0;  // USERS.Код, 0 = none chosen
    QString ChosenUserName;

    // Shows the window modally and answers the user chosen.
    ChosenRecord ChooseUser() override;

    Grid* userGrid = nullptr;
    QToolButton* btnChoose = nullptr;   // "Выбрать"
    QToolButton* btnHelp = nullptr;  // help

public slots:
    void FormShow();
    void chooseCurrentUser();
    void showHelp();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Program& program_;
};
