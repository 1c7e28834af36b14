#pragma once
// Attaching files to a document from the main window, the cards' drops and document creation: every path of a
// list, or one path, becomes an attachment by the storage protocol.

#include "cards/attachment_store.h"
#include "core/entry_points.h"

#include <QString>
#include <QStringList>

class Program;
class QProgressDialog;
class QWidget;

// A progress window with "Отмена" for large files, shown for the store's work while this lives.
class StoreProgress {
public:
    StoreProgress(AttachmentStore& store, QWidget* parent);
    ~StoreProgress();
    StoreProgress(const StoreProgress&) = delete;
    StoreProgress& operator=(const StoreProgress&) = delete;

private:
    AttachmentStore& store_;
    QProgressDialog* dialog_ = nullptr;
};

// Attaches the paths in order, each described by its name (or by its full path when describedByPath); the
// attached ones leave the list. A path that is no readable regular file is skipped, stays in the list and is
// named in one message; a failed write is shown and ends the run; a cancel ends it silently.
bool AttachPaths(Program& program, AttachmentStore& store, const QString& stringKey, QStringList& files,
                 QWidget* parent, bool describedByPath = false);

class CardAttachments : public DocumentAttachments {
public:
    explicit CardAttachments(Program& program) : program_(program) {}
    bool AttachFilesToDoc(const QString& stringKey, QStringList& files) override;
    bool AttachFilesToLtr(const QString& stringKey, QStringList& files) override;
    bool AttachFileToDoc(const QString& stringKey, const QString& path) override;
    bool AttachFileToLtr(const QString& stringKey, const QString& path) override;
    bool AttachFilesToDocCard(QWidget* card, QStringList& files) override;
    bool AttachFilesToLtrCard(QWidget* card, QStringList& files) override;

private:
    bool attachToCard(QWidget* card, QStringList& files);
    bool attachOne(Register reg, const QString& stringKey, const QString& path);
    Program& program_;
};
