#pragma once
// The commands on the selected documents of the register lists: "Копировать", "Поместить в папку удаленные",
// "Удалить", "Поместить в другую папку" with the folder picker FolderChooser, and rows dropped on a folder of
// the register's tree. Every selected row must pass the move/delete access rule, or nothing is done. The commands
// act on the selected rows (never on a row only focused), read them again and name them in their question; a
// document another workstation deleted is reported, not replaced. The commands ask and show; DocumentStore moves
// and deletes (a failing document is skipped and named).

#include "registers/document_store.h"

#include <QDialog>
#include <QObject>
#include <QVariantList>

#include <functional>

class DocumentCreation;
class Program;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class RegisterLists;

// "Выбор папки": the folders of a register that are open to the user, as a tree; "Выбрать" answers the focused
// folder, "Закрыть" key 0.
class FolderChooser : public QDialog {
    Q_OBJECT
public:
    FolderChooser(Program& program, QWidget* parent = nullptr);

    QTreeView* tree = nullptr;  // column "Папки"
    QPushButton* selectButton = nullptr;
    QPushButton* closeButton = nullptr;
    qint64 ChosenKey = 0;
    QString ChosenName;

    // Shows the register's folders open to the user as a tree (fields: name, parent, key of the folder table).
    void load(const RegisterInfo& reg, const QString& nameField, const QString& parentField,
              const QString& keyField);

public slots:
    // "Выбрать": answers the focused folder.
    void chooseFocusedFolder();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Program& program_;
    QStandardItemModel* model_ = nullptr;
};

class DocumentCommands : public QObject {
    Q_OBJECT
public:
    DocumentCommands(Program& program, RegisterLists& lists, DocumentCreation& creation, FolderChooser* picker,
                     QObject* parent);

    // The picker set for a register's folders (the folder table, name, parent and key fields).
    FolderChooser* CreateFolderPicker(const RegisterInfo& reg, const QString& nameField,
                                         const QString& parentField, const QString& keyField);

    // The rows (Код values) of a register moved to the folder of that name, as a drop on the tree does: only those
    // the user may open (a drop may come from another program).
    void DropRowsOnFolder(Register reg, const QVariantList& codes, const QString& folderName);

    // The steps of "Удалить" a failure can be injected after (tests).
    using DeleteStep = DocumentStore::DeleteStep;
    void setDeleteCheckpoint(std::function<void(DeleteStep)> checkpoint) { deleteCheckpoint_ = std::move(checkpoint); }

    // The commands on the selected rows of a register (0 internal, 1 correspondence).
    void copySelected(Register reg);           // "Копировать"
    void moveSelectedToDeleted(Register reg);  // "Поместить в папку удаленные"
    void deleteSelected(Register reg);         // "Удалить"
    void moveSelectedToOtherFolder(Register reg);  // "Поместить в другую папку"
    void exportSelectedFiles(Register reg);    // "Выгрузка файлов документа"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wire(Register reg);
    QVariantList selectedCodes(Register reg) const;
    bool checkRights(Register reg, const QVariantList& codes);
    // Moves the rows into the folder; into "Удалённые" with the rule's journal rows; shows what failed.
    void moveRows(Register reg, const QVariantList& codes, const QString& folder);
    // Asks, checks and moves the rows to a folder chosen by the picker or a drop.
    void moveToFolder(Register reg, QVariantList codes, const QString& folder, bool dropped);
    // Reads the documents of the keys again: shows that they are gone when none is left (false); else keeps the
    // keys of those still there and answers the lines naming them that a question ends with.
    bool nameDocuments(Register reg, QVariantList& codes, QString& names);
    void refreshTree(Register reg);

    Program& program_;
    RegisterLists& lists_;
    DocumentCreation& creation_;
    FolderChooser* picker_;
    std::function<void(DeleteStep)> deleteCheckpoint_;
};
