/*
 * Writes the stored files of chosen documents into a folder picked from a tree. exportAttachments
 * selects the documents and calls ExportDocumentFiles for each, which processes events between
 * files on the same thread. That is how the cancel button or a window close can raise stop_ in the
 * middle of a run, while running_ keeps a second run from starting. Callers fill in the public
 * inputs before showing the dialog.
 */
#include "cards/attachment_export.h"

#include "cards/attachment_store.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/file_names.h"
#include "platform/log.h"
#include "platform_ui/dialogs.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTreeView>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>

AttachmentExportDialog::AttachmentExportDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TDogExportFolder"));
    setWindowTitle(QStringLiteral("Выгрузка файлов по документу"));
    resize(560, 520);
    auto* layout = new QVBoxLayout(this);

    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folderTree = new QTreeView(this);
    folderTree->setObjectName(QStringLiteral("ShellTreeView1"));
    folderTree->setAccessibleName(QStringLiteral("Папки"));
    folderTree->setModel(folders_);
    for (int c = 1; c < folders_->columnCount(); ++c)
        folderTree->hideColumn(c);
    folderTree->header()->hide();
    layout->addWidget(folderTree, 1);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    barDocuments = new QProgressBar(this);
    barDocuments->setObjectName(QStringLiteral("barDocuments"));
    barDocuments->setValue(0);
    layout->addWidget(barDocuments);
    barFiles = new QProgressBar(this);
    barFiles->setObjectName(QStringLiteral("barFiles"));
    barFiles->setValue(0);
    layout->addWidget(barFiles);

    auto* buttons = new QHBoxLayout;
    btnNewFolder = new QPushButton(QStringLiteral("Создать папку"), this);
    btnNewFolder->setObjectName(QStringLiteral("btnNewFolder"));
    btnExport = new QPushButton(QStringLiteral("Выгрузить"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Push buttons in a QDialog are auto-default, so Enter pressed in the tree could otherwise set
    // one off.
    for (QPushButton* b : {btnNewFolder, btnExport, btnCancel})
        b->setAutoDefault(false);
    buttons->addWidget(btnNewFolder);
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnExport, &QPushButton::clicked, this, &AttachmentExportDialog::exportAttachments);
    connect(btnNewFolder, &QPushButton::clicked, this, &AttachmentExportDialog::makeNewFolder);
    connect(btnCancel, &QPushButton::clicked, this, &AttachmentExportDialog::cancelOrClose);
}

// Does its work once: a root path that is neither empty nor "." shows that the model is already
// set up. Both showEvent and selectFolder call it, so a folder can be selected before the first
// showing and is kept when the dialog appears.
void AttachmentExportDialog::watchFolders()
{
    // The disk is read from the first showing on, not at start-up. The tree holds every folder from the root down
    // (a stick under /media, a mounted share); it opens at the home folder.
    if (!folders_->rootPath().isEmpty() && folders_->rootPath() != QLatin1String("."))
        return;
    folders_->setRootPath(QDir::rootPath());
    const QModelIndex home = folders_->index(QDir::homePath());
    if (!folderTree->currentIndex().isValid() && home.isValid()) {
        folderTree->setCurrentIndex(home);
        folderTree->expand(home);
        folderTree->scrollTo(home, QAbstractItemView::PositionAtTop);
    }
}

void AttachmentExportDialog::showEvent(QShowEvent* event)
{
    watchFolders();
    QDialog::showEvent(event);
}

QString AttachmentExportDialog::selectedFolder() const
{
    const QModelIndex index = folderTree->currentIndex();
    return index.isValid() ? folders_->filePath(index) : QString();
}

// A path the model cannot find leaves the current selection alone.
void AttachmentExportDialog::selectFolder(const QString& path)
{
    watchFolders();
    const QModelIndex index = folders_->index(path);
    if (index.isValid())
        folderTree->setCurrentIndex(index);
}

// mkpath also succeeds for a folder that already exists, so exporting into the same place again is
// no error.
void AttachmentExportDialog::EnsureFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw FileError(QStringLiteral("Не удалось создать папку ") + path);
}

// stop_ is cleared at both ends of a run, so an old request cannot stop the next one. The cancel
// button stays enabled because it is the way to stop.
void AttachmentExportDialog::setRunning(bool running)
{
    running_ = running;
    stop_ = false;
    folderTree->setEnabled(!running);
    btnNewFolder->setEnabled(!running);
    btnExport->setEnabled(!running);
}

bool AttachmentExportDialog::ExportDocumentFiles(qint64 key, const QString& stringKey, const QString& folder,
                                           QStringList* skipped)
{
    AttachmentStore store(program_, DocumentRegister);
    const AttachmentStore::Heading document = store.documentHeading(key);
    if (!document.found)
        return true;  // deleted meanwhile: nothing to write
    // The folder name is the number (or the string key when there is none), " от ", the document's
    // date and today's date. Repeating the export on the same day therefore asks for the same
    // folder, and its names may already be taken.
    QString label = document.number;
    if (label.isEmpty())
        label = stringKey;
    const QString documentFolder =
        PathInFolder(folder, label + QStringLiteral(" от ") + document.date + QLatin1Char(' ')
                                 + program_.today().toString(QStringLiteral("dd.MM.yyyy")));
    EnsureFolder(documentFolder);

    // The document's own attachments, by its own string key; links are not written.
    const SqlRows files = store.storedFiles(stringKey);
    // The document's files are read in one read-only transaction of the file database, ended with the reader.
    AttachmentStore::Reader reader(store);
    lblStatus->setText(QStringLiteral("Файлы документа"));
    barFiles->setRange(0, int(files.size()));
    barFiles->setValue(0);
    for (int i = 0; i < files.size(); ++i) {
        // Clicks are handled here, so stop_ can change just before it is tested. A file already
        // begun is finished, and files written before the stop remain.
        QCoreApplication::processEvents();
        if (stop_)
            return false;
        const QString name = files.value(i, "DOP1").toString();
        QString target = PathInFolder(documentFolder, name);
        // A name already there gets a random prefix, drawn again until it is free.
        while (QFileInfo::exists(target))
            target = PathInFolder(documentFolder, QString::number(QRandomGenerator::global()->bounded(100000))
                                                      + QStringLiteral("_ ") + name);
        // Made in the target folder so that the rename stays within one file system. Until
        // auto-removal is switched off, leaving this pass by continue or by an exception deletes
        // it.
        QTemporaryFile temp(documentFolder + QStringLiteral("/.export-XXXXXX"));
        if (!temp.open())
            throw FileError(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ")
                            + temp.errorString());
        if (!reader.read(files.value(i, "Код").toLongLong(), temp)) {
            *skipped << name;
            barFiles->setValue(i + 1);
            continue;
        }
        // Brings buffered write errors, such as a full disk, to light before the file gets its
        // final name.
        if (!temp.flush())
            throw FileError(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ")
                            + temp.errorString());
        // Temporary files are created for the owner alone; this adds reading for the group.
        temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        // rename replaces an existing target without asking, which is why a free name was looked
        // for above.
        if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
            throw FileError(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(errno)));
        // Only after the rename has succeeded: switched off earlier, a failed rename would leave
        // the temporary file behind.
        temp.setAutoRemove(false);
        barFiles->setValue(i + 1);
    }
    // Reached only when the loop has run through; a stop or an exception leaves the ending to the
    // reader's destructor.
    reader.finish();
    barFiles->setValue(0);
    lblStatus->clear();
    return true;
}

// With three documents and Current 1, AllRows 1 exports all three and AllRows 0 only the second.
// Names of files without content are gathered over the whole run and shown in one message at the
// end.
void AttachmentExportDialog::exportAttachments()
{
    const QString folder = selectedFolder();
    if (folder.isEmpty() || running_ || Documents.isEmpty())
        return;
    QList<QPair<qint64, QString>> chosen;
    if (AllRows == 1)
        chosen = Documents;
    else if (Current >= 0 && Current < Documents.size())
        chosen << Documents.at(Current);
    setRunning(true);
    barDocuments->setRange(0, int(chosen.size()));
    barDocuments->setValue(0);
    QStringList skipped;
    bool finished = true;
    try {
        for (int i = 0; i < chosen.size() && finished; ++i) {
            finished = ExportDocumentFiles(chosen.at(i).first, chosen.at(i).second, folder, &skipped);
            barDocuments->setValue(i + 1);
        }
    } catch (const std::exception& e) {
        // Each way out of a run has to pass through setRunning(false), or the controls would stay
        // disabled and closeEvent would go on refusing to close.
        setRunning(false);
        lblStatus->clear();
        barDocuments->setValue(0);
        barFiles->setValue(0);
        program_.dialogs().showError(this, e);  // what was written stays
        return;
    }
    setRunning(false);
    lblStatus->clear();
    barDocuments->setValue(0);
    barFiles->setValue(0);
    // A stopped export ends without the completion message or the list of skipped files.
    if (!finished)
        return;
    program_.dialogs().message(this, QStringLiteral("Выгрузка завершена!"));
    if (!skipped.isEmpty())
        program_.dialogs().message(this, QStringLiteral("Не выгружены файлы без содержимого в базе файлов:\n")
                                             + skipped.join(QLatin1Char('\n')));
}

// The new folder is made inside the selected one and then becomes the selection, so an export
// started next goes into it.
void AttachmentExportDialog::makeNewFolder()
{
    const QString parent = selectedFolder();
    if (parent.isEmpty() || running_)
        return;
    QString name;
    if (!InputValue(program_, QStringLiteral("Задайте название новой папки"), QStringLiteral("Название новой папки"),
                    name)
        || name.isEmpty())
        return;
    try {
        const QString path = PathInFolder(parent, name);
        EnsureFolder(path);
        selectFolder(path);
    } catch (const std::exception& e) {
        // As the folder tree does: a folder that cannot be made is left out silently.
        logCaught("Making an export folder", e);
    }
}

// While exportAttachments is still running below this call, the click only asks it to stop and the
// dialog stays open; a click after that closes it.
void AttachmentExportDialog::cancelOrClose()
{
    if (running_) {
        stop_ = true;  // stops after the current file
        return;
    }
    reject();
}

// The close is refused rather than delayed: once the export has stopped, the user has to close the
// window again.
void AttachmentExportDialog::closeEvent(QCloseEvent* event)
{
    if (running_) {
        stop_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The dialog is not owned here and keeps its inputs between uses, so all four are set each time.
// The key is read first, so a failure there leaves the dialog unchanged.
void FolderExportOpener::ExportDocumentFiles(Register reg, qint64 code)
{
    const QString key = AttachmentStore(program_, reg).documentKey(code);
    dialog_->Documents = {{code, key}};
    dialog_->Current = 0;
    dialog_->DocumentRegister = reg;
    dialog_->AllRows = 0;
    program_.dialogs().execModal(*dialog_);
}
