#pragma once
// Tab "Файлы": the attachments of the document, stored files and links. Every change goes through the
// attachments' storage protocol (attachment_store.h); opening writes a private copy (attachment_opening.h).

#include "cards/attachment_store.h"
#include "cards/card_section.h"

#include <QDateTime>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;

class FilesSection : public CardSection {
    Q_OBJECT
public:
    FilesSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
    // The card's number field: its text goes into the journal rows.
    void setNumberField(QLineEdit* number) { number_ = number; }
    // The clock of the replacement names and the days written (tests fix it).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    QToolButton* btnFileAdd = nullptr;
    QToolButton* btnFileOpen = nullptr;
    QToolButton* btnFilePrint = nullptr;
    QToolButton* btnFileReplace = nullptr;
    QToolButton* btnFileDelete = nullptr;
    QToolButton* btnFileExport = nullptr;
    QAction* actFile = nullptr;        // "Файл"
    QAction* actLinkSite = nullptr;    // "Ссылка на сайт (облако)"
    QAction* actLinkFile = nullptr;    // "Ссылка на файл"
    QAction* actLinkFolder = nullptr;  // "Ссылка на каталог"
    QLabel* labelWarning = nullptr;

    // Whether the user may change the attachments: not restricted from them, not read-only in the register,
    // not a guest.
    bool mayChangeFiles() const;
    // Attaches the paths by the protocol (no journal rows); the attached ones leave the list. Answers whether
    // all were attached.
    bool attachFiles(QStringList& files);
    // A test may take part in the protocol's steps.
    AttachmentStore& store() { return store_; }

public slots:
    void StoreAttachment();
    void AddLink(const QString& caption);
    void OpenAttachment();
    // "Выгрузка файлов документа": the document's files into a folder on disk.
    void ExportFiles();
    void PrintAttachment();
    void ReplaceAttachment();
    void DeleteAttachment();
    // Files dropped on the card.
    void DroppedFiles(const QStringList& paths);
    void UpdateFilesCaption();
    void reload();

protected:
    void rowClicked() override;

private:
    enum class Op { AddFile, AddLink, Open, ReplaceLink, ReplaceFile, Delete };
    AttachmentStore::Journal journal(Op op, const QString& value) const;
    QDateTime now() const;
    int current() const;  // the current row, -1 when the list is empty
    QString currentText(const QString& field) const;
    bool currentIsLink() const;
    // Runs a write with a progress window for large files; a failure is shown; answers whether it succeeded.
    template <class F>
    bool withProgress(F&& work);
    QString descriptionColumn() const { return kind().info->fileDescriptionColumn; }

    AttachmentStore store_;
    CardDocument document_;
    QLineEdit* number_ = nullptr;
    std::function<QDateTime()> clock_;
};
