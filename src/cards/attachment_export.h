#pragma once
// AttachmentExportDialog "Выгрузка файлов по документу": writes the stored files of one document, or of every document
// of a list, into folders on disk, one folder per document named by its number and date. Links are not written.
// Names from the database never steer a path; a file is written under a temporary name and renamed, and never
// replaces one already there.
//
//   dialog->Documents = {{code, stringKey}, ...};   // in the list's order
//   dialog->DocumentRegister = reg; dialog->AllRows = 0;     // 0: only Documents[Current]
//   program.dialogs().execModal(*dialog);

#include "core/entry_points.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

class Program;
class QFileSystemModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;

class AttachmentExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit AttachmentExportDialog(Program& program, QWidget* parent = nullptr);

    // Inputs: the documents (Код and string key) in the list's order with the current one, their register and
    // the all-rows flag (1 every document).
    QList<QPair<qint64, QString>> Documents;
    int Current = 0;
    Register DocumentRegister = Register::Internal;
    int AllRows = 0;

    QTreeView* folderTree = nullptr;
    QPushButton* btnNewFolder = nullptr;  // "Создать папку"
    QPushButton* btnExport = nullptr;     // "Выгрузить"
    QPushButton* btnCancel = nullptr;     // "Отмена"
    QProgressBar* barDocuments = nullptr;
    QProgressBar* barFiles = nullptr;
    QLabel* lblStatus = nullptr;

    // The folder chosen in the tree; empty when none.
    QString selectedFolder() const;
    void selectFolder(const QString& path);

    // Creates the folder with its missing parents. Raises FileError.
    static void EnsureFolder(const QString& path);
    // Writes one document's files into its folder under folder; the names of files skipped (no bytes) go to
    // skipped. Answers false when the export was stopped.
    bool ExportDocumentFiles(qint64 key, const QString& stringKey, const QString& folder, QStringList* skipped);

public slots:
    void exportAttachments();
    void makeNewFolder();
    void cancelOrClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setRunning(bool running);
    void watchFolders();

    Program& program_;
    QFileSystemModel* folders_ = nullptr;
    bool running_ = false;
    bool stop_ = false;
};

// The dialog for one document, as the register lists' menus ask for it.
class FolderExportOpener : public AttachmentExport {
public:
    FolderExportOpener(Program& program, AttachmentExportDialog* dialog) : program_(program), dialog_(dialog) {}
    void ExportDocumentFiles(Register reg, qint64 code) override;

private:
    Program& program_;
    AttachmentExportDialog* dialog_;
};
