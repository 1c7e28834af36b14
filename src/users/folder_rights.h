#pragma once
// FolderRightsDialog "Права доступа к папке": the users a folder of a register is restricted to (PAPK_USE). A folder with
// no row is open to everybody. The folder commands open it for the selected folder (Program::SelectedFolderKey)
// with the "Добавить" of their register shown; the window works on that register and folder until it closes,
// and each command checks again that the user may still change the folder's list.

#include <QDialog>

class Grid;
class Program;
class QToolButton;

class FolderRightsDialog : public QDialog {
    Q_OBJECT
public:
    explicit FolderRightsDialog(Program& program, QWidget* parent = nullptr);

    Grid* cxGrid1DBTableView1 = nullptr;  // "Имя пользователя"
    QToolButton* RzToolButton1 = nullptr;  // "Добавить", internal documents
    QToolButton* RzToolButton3 = nullptr;  // "Добавить", correspondence
    QToolButton* RzToolButton2 = nullptr;  // "Удалить"

    int registerKind() const { return kind_; }  // 0 internal, 1 correspondence
    qint64 folderKey() const { return folder_; }

public slots:
    void FormShow();
    void FormClose();
    void RzToolButton1Click();
    void RzToolButton3Click();
    void RzToolButton2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void add(int kind);
    void load();
    // The opener's checks again: a folder of the register that is no system folder, the user's folder right and
    // the folder's list. A refusal is shown.
    bool mayChange(int kind);

    Program& program_;
    int kind_ = 0;
    qint64 folder_ = 0;
};
