#pragma once
// DocumentPicker "Выбор документа": picks one document of a register for a link. Created for each use:
//
//   DocumentPicker picker(program, parent);
//   picker.setPage(Register::Internal);      // the register's page
//   program.dialogs().execModal(picker);
//   if (picker.ChosenKey != 0) ...
//
// Each page has the register's folder tree and a list with the register list's columns. The lists show what the
// user's register list would show: the access clause and the folders open to him, "Удалённые" left out. The
// folder last clicked is kept by the picker; the program-wide folder selection is not touched.

#include "data/register_info.h"

#include <QDialog>
#include <QVariant>

class FolderTree;
class Grid;
class Program;
class QTabWidget;
class QToolButton;
struct SqlPart;

class DocumentPicker : public QDialog {
    Q_OBJECT
public:
    explicit DocumentPicker(Program& program, QWidget* parent = nullptr);

    void setPage(Register reg);
    Register page() const;

    qint64 ChosenKey = 0;  // Код of the chosen document, 0 = none
    QString folderName[2];
    QVariant folderKey[2];

    QTabWidget* pages = nullptr;
    Grid* grid[2] = {};
    FolderTree* tree[2] = {};
    QToolButton* btnChoose[2] = {};

public slots:
    void FormShow();
    void ChooseClick();
    void FolderClick(Register reg);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The list of the page for a folder ("Все" and the first fill: every folder open to the user).
    void fill(Register reg, const QVariant& key, const QString& name);

    Program& program_;
};
