/*
 * Stores files from disk as attachments of a document. The document routes end in AttachPaths,
 * which stores the paths one at a time under a StoreProgress and cuts the caller's list down to
 * what was not stored. The card routes hand the list to the card's own files section instead, once
 * it allows changes.
 */
#include "cards/attach_routines.h"

#include "cards/document_card.h"
#include "cards/section_files.h"
#include "core/program.h"
#include "platform/errors.h"

#include <QFileInfo>
#include <QProgressDialog>

#include <sys/stat.h>

namespace {

// Files from this size on show the progress window.
constexpr qint64 kProgressFrom = 8 * 1024 * 1024;

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The callback holds this object's address, so the object has to outlive the store's use of it;
// the destructor takes the callback back.
StoreProgress::StoreProgress(AttachmentStore& store, QWidget* parent) : store_(store)
{
    store_.setProgress([this, parent](qint64 done, qint64 total) {
        if (!dialog_) {
            // The size is tested only while no window exists: once a file of 8 MiB or more has
            // opened it, smaller files after it report there too.
            if (total < kProgressFrom)
                return true;
            dialog_ = new QProgressDialog(QStringLiteral("Передача файла..."), QStringLiteral("Отмена"), 0, 1000, parent);
            dialog_->setObjectName(QStringLiteral("fileProgress"));
            dialog_->setWindowModality(Qt::ApplicationModal);
            dialog_->setMinimumDuration(300);
            dialog_->setAutoClose(false);
        }
        // Multiplying before dividing keeps the fraction: 4 MiB of 16 MiB gives 250 of 1000. For a
        // modal dialog setValue also processes events, which lets a click on the cancel button
        // arrive.
        dialog_->setValue(int(total > 0 ? done * 1000 / total : 0));
        return !dialog_->wasCanceled();
    });
}

StoreProgress::~StoreProgress()
{
    store_.setProgress({});
    delete dialog_;
}

// With a, b and c where b is missing, a and c are stored, files becomes just b and the answer is
// false.
bool AttachPaths(Program& program, AttachmentStore& store, const QString& stringKey, QStringList& files,
                 QWidget* parent, bool describedByPath)
{
    StoreProgress progress(store, parent);
    QStringList skipped;
    QStringList rest;
    bool stopped = false;
    for (const QString& path : std::as_const(files)) {
        if (stopped) {
            rest << path;
            continue;
        }
        const QString name = StoredFileName(path);
        try {
            store.store({stringKey, path, describedByPath ? path : name, name}, {});
        } catch (const FileError&) {
            skipped << path;
            rest << path;
        } catch (const FileDatabaseCancelled&) {
            rest << path;
            stopped = true;
        } catch (const std::exception& e) {
            program.dialogs().showError(parent, e);
            rest << path;
            stopped = true;
        }
    }
    // Replaced only after the loop, which walks files by reference.
    files = rest;
    if (!skipped.isEmpty())
        program.dialogs().message(parent, QStringLiteral("Не добавлены (нет файла, или это папка или не обычный файл):\n")
                                              + skipped.join(QLatin1Char('\n')));
    // An empty list also answers true.
    return files.isEmpty();
}

bool CardAttachments::AttachFilesToDoc(const QString& stringKey, QStringList& files)
{
    AttachmentStore store(program_, Register::Internal);
    return AttachPaths(program_, store, stringKey, files, program_.windows().main());
}

bool CardAttachments::AttachFilesToLtr(const QString& stringKey, QStringList& files)
{
    AttachmentStore store(program_, Register::Correspondence);
    return AttachPaths(program_, store, stringKey, files, program_.windows().main());
}

bool CardAttachments::attachOne(Register reg, const QString& stringKey, const QString& path)
{
    // Tested ahead so that a wrong path answers false without the message AttachPaths would show.
    if (!isRegularFile(path))
        return false;
    AttachmentStore store(program_, reg);
    QStringList files{path};
    return AttachPaths(program_, store, stringKey, files, program_.windows().main(), true);
}

bool CardAttachments::AttachFileToDoc(const QString& stringKey, const QString& path)
{
    return attachOne(Register::Internal, stringKey, path);
}

bool CardAttachments::AttachFileToLtr(const QString& stringKey, const QString& path)
{
    return attachOne(Register::Correspondence, stringKey, path);
}

// A null widget or one of another class answers false and leaves the list as it was.
bool CardAttachments::attachToCard(QWidget* card, QStringList& files)
{
    auto* documentCard = qobject_cast<DocumentCard*>(card);
    if (!documentCard)
        return false;
    auto* section = static_cast<FilesSection*>(documentCard->section(CardSectionId::Files));
    if (!section->mayChangeFiles()) {
        program_.dialogs().message(card, QStringLiteral("Нет прав на изменение файлов документа"));
        return false;
    }
    return section->attachFiles(files);
}

bool CardAttachments::AttachFilesToDocCard(QWidget* card, QStringList& files)
{
    return attachToCard(card, files);
}

bool CardAttachments::AttachFilesToLtrCard(QWidget* card, QStringList& files)
{
    return attachToCard(card, files);
}
