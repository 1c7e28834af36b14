#pragma once
// FolderRightsDialog "Права доступа к папке": the users a folder of a register is restricted to (PAPK_USE). A folder with
// no row is open to everybody. The folder commands open it for the selected folder (openForFolder) with
// the "Добавить" of their register shown; the window works on that register and folder until it closes,
// and each command checks again that the user may still change the folder's list.

#include "users/folder_rights_store.h"

#include <QDialog>

class Grid;
class Program;
class QToolButton;

class FolderRightsDialog : public QDialog {
    Q_OBJECT
public:
    explicit FolderRightsDialog(Program& program, QWidget* parent = nullptr);

    Grid* userGrid = nullptr;  // "Имя пользователя"
    QToolButton* btnAddInternal = nullptr;  // "Добавить", internal documents
    QToolButton* btnAddCorrespondence = nullptr;  // "Добавить", correspondence
    QToolButton* btnRemove = nullptr;  // "Удалить"

    Register shownRegister() const { return reg_; }
    qint64 folderKey() const { return folder_; }

    // Shows the window modally for the folder (its Код) of the register.
    void openForFolder(Register reg, qint64 folderKey);

public slots:
    void FormShow();
    void FormClose();
    void addInternalUser();
    void addCorrespondenceUser();
    void removeCurrentUser();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void add(Register reg);
    void load();
    // The button's register is the window's and the user's folder right allows changes.
    bool mayChangeRegister(Register reg) const;
    void showRefusal(FolderListChange refusal);

    Program& program_;
    Register reg_ = Register::Internal;
    qint64 folder_ = 0;
};
