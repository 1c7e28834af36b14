#pragma once
// UserListWindow: the list of the program's users. By default a picker: the caller shows it modally and, when
// UserPicked is true, reads the chosen row with currentValue() ("Код", "NAME_US", ...):
//
//   UserListWindow& list = *program.windows().find<UserListWindow>();
//   list.HideGroupColumn();
//   program.dialogs().execModal(list);
//   if (list.UserPicked) ... list.currentValue("Код") ...
//
// An administrator opens it for management from the main window (UserWindows::OpenUsers): "Добавить",
// "Редактировать" and "Удалить" work through the user editor UserEditor. The list shows no password.

#include "core/entry_points.h"

#include <QDialog>
#include <QVariant>

class Grid;
class Program;
class UserEditor;
class QToolButton;

class UserListWindow : public QDialog, public UserWindows, public UserListPicker {
    Q_OBJECT
public:
    explicit UserListWindow(Program& program, QWidget* parent = nullptr);

    // 1 = management mode, 0 = picker mode.
    int tag() const;
    void setTag(int tag);

    // The main window's "Редактировать список пользователей": the list in management mode, for
    // administrators only.
    void OpenForManagement();
    void OpenUsers() override { OpenForManagement(); }
    // The list as a picker with its "Группа" column hidden; key 0 when no user was chosen.
    ChosenRecord PickFromUserList() override;

    bool UserPicked = false;  // the list was closed by choosing a user
    // Hides the "Группа" column until the program ends (picker callers).
    void HideGroupColumn();
    // A column of the list's current row; null when the list is empty.
    QVariant currentValue(const QString& field) const;

    Grid* userGrid = nullptr;
    QToolButton* btnPick = nullptr;  // "Выбрать"
    QToolButton* btnAdd = nullptr;  // "Добавить"
    QToolButton* btnEdit = nullptr;  // "Редактировать"
    QToolButton* btnDelete = nullptr;  // "Удалить"
    QToolButton* btnHelp = nullptr;        // help key "Users"

public slots:
    void FormShow();
    void loadCurrentRowIntoEditor();
    void pickOnDoubleClick();
    void pickCurrentUser();
    void openEditorForNewUser();
    void openEditorForCurrentUser();
    // The operations the editor and "Удалить" run: add a user, save the current row, delete it. Adding and saving
    // answer whether the user was written; a refusal has been shown.
    bool addUser();
    bool saveCurrentUser();
    void deleteCurrentUser();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The editor window created at start-up, or null.
    UserEditor* editor() const;
    void loadList(const QVariant& keepKey = QVariant());
    void setManagementLayout(bool management);
    bool mayManage() const;
    // The editor's name and role are acceptable; otherwise the refusal is shown.
    bool validateEditor();

    Program& program_;
};
