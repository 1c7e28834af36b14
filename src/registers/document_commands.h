#pragma once
// The commands on the selected documents of the register lists: "Копировать", "Поместить в папку удаленные",
// "Удалить", "Поместить в другую папку" with the folder picker FolderChooser, and rows dropped on a folder of
// the register's tree. Every selected row must pass the move/delete access rule, or nothing is done. Moves and
// deletions run in one transaction, one savepoint per document: a failing document is skipped and named, and the
// journal records only what was done.

#include "registers/register_sql.h"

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
class SqliteDb;

// The content a copy takes from the source document (string key, Код) into the new one, inside the caller's
// transaction.
void CopyDocContent(SqliteDb& db, const QString& newKey, const QString& sourceKey, qint64 sourceCode,
                    qint64 newCode);
void CopyLtrContent(SqliteDb& db, const QString& newKey, const QString& sourceKey, qint64 sourceCode,
                    qint64 newCode);

// The Код values among these documents of the register that the current user may not move or delete: not the
// administrator, not the author, and no user or department row on the document's access list. One statement.
QVariantList RefusedForChange(Program& program, int kind, const QVariantList& codes);

// "Выбор папки": the folders of a register that are open to the user, as a tree; "Выбрать" answers the focused
// folder, "Закрыть" key 0.
class FolderChooser : public QDialog {
    Q_OBJECT
public:
    FolderChooser(Program& program, QWidget* parent = nullptr);

    QTreeView* tree = nullptr;  // column "Папки"
    QPushButton* btnSelect = nullptr;
    QPushButton* btnClose = nullptr;
    qint64 ChosenKey = 0;
    QString ChosenName;

    // Reads the register's folder set into the tree (fields: name, parent, key of the folder table).
    void load(const RegisterInfo& reg, const QString& nameField, const QString& parentField,
              const QString& keyField);

public slots:
    void SelectClick();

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

    // The rows (Код values) of a register moved to the folder of that name, as a drop on the tree does.
    void DropRowsOnFolder(int kind, const QVariantList& codes, const QString& folderName);

    // The steps of "Удалить" a failure can be injected after (tests).
    enum class DeleteStep { RowsDeleted, MainCommitted, BytesDropped };
    void setDeleteCheckpoint(std::function<void(DeleteStep)> checkpoint) { deleteCheckpoint_ = std::move(checkpoint); }

public slots:
    void RzToolButton27Click();  // "Копировать", internal (also btnCopyDoc)
    void RzToolButton30Click();  // correspondence (also btnCopyLtr)
    void N13Click();             // "Поместить в папку удаленные" (also delToPapk)
    void N3Click();              // (also delLtrPapk)
    void N14Click();             // "Удалить" (also delDoc)
    void N4Click();              // (also delLtr)
    void N27Click();             // "Поместить в другую папку"
    void N28Click();
    void N25Click();             // "Выгрузка файлов документа"
    void N26Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wire(int kind);
    void copy(int kind);
    QVariantList selectedCodes(int kind) const;
    bool checkRights(int kind, const QVariantList& codes);
    void moveToDeleted(int kind);
    void deleteSelected(int kind);
    void deleteStep(DeleteStep step);
    void moveToOther(int kind);
    void exportFiles(int kind);
    // Moves the rows into the folder; into "Удалённые" with the rule's journal rows. Answers whether it ran.
    void moveRows(int kind, const QVariantList& codes, const QString& folder);
    // Asks, checks and moves the rows to a folder chosen by the picker or a drop.
    void moveToFolder(int kind, const QVariantList& codes, const QString& folder, const QString& question);
    void refreshTree(int kind);

    Program& program_;
    RegisterLists& lists_;
    DocumentCreation& creation_;
    FolderChooser* picker_;
    std::function<void(DeleteStep)> deleteCheckpoint_;
};
