/*
 * Lists the attachments of one document and runs the commands on them. A command takes its row
 * from current(), collects what it needs through dialogs, and passes the work to store_ inside
 * withProgress, which sets the day, shows progress and turns exceptions into a message or a log
 * entry. Commands that change the list then call reload, which also renews the count in the tab's
 * caption. The journal text handed to the store is put together by journal from tables indexed by
 * Op. Dropped files take a separate path through attachFiles, without withProgress and without
 * journal texts.
 */
#include "cards/section_files.h"

#include "cards/attach_routines.h"
#include "cards/attachment_export.h"
#include "cards/attachment_opening.h"
#include "cards/document_card.h"
#include "cards/input_link_dialog.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "users/user_rights.h"
#include "platform/log.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One journal text is the prefix, a number, the middle and a value joined in this order. The
// spaces between the parts belong to the literals, so a changed wording must keep them.
struct JournalWords {
    const char* title;
    const char* prefix;
    const char* middle;
};

const char* const kFileName = " ; Имя файла ";
const char* const kLink = " ; Ссылка ";

}  // namespace

FilesSection::FilesSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Files), parent), store_(program, kind.info->reg)
{
    btnFileAdd = addToolButton(QStringLiteral("btnFileAdd"), QStringLiteral("Добавить"));
    auto* menu = new QMenu(btnFileAdd);
    menu->setObjectName(QStringLiteral("menuFileAdd"));
    actFile = menu->addAction(QStringLiteral("Файл"));
    actLinkSite = menu->addAction(QStringLiteral("Ссылка на сайт (облако)"));
    actLinkFile = menu->addAction(QStringLiteral("Ссылка на файл"));
    actLinkFolder = menu->addAction(QStringLiteral("Ссылка на каталог"));
    actFile->setObjectName(QStringLiteral("actFile"));
    actLinkSite->setObjectName(QStringLiteral("actLinkSite"));
    actLinkFile->setObjectName(QStringLiteral("actLinkFile"));
    actLinkFolder->setObjectName(QStringLiteral("actLinkFolder"));
    btnFileAdd->setMenu(menu);
    // A click opens the menu at once, which is why the button has no clicked connection of its
    // own.
    btnFileAdd->setPopupMode(QToolButton::InstantPopup);
    btnFileOpen = addToolButton(QStringLiteral("btnFileOpen"), QStringLiteral("Открыть"));
    btnFilePrint = addToolButton(QStringLiteral("btnFilePrint"), QStringLiteral("Печать"));
    btnFileReplace = addToolButton(QStringLiteral("btnFileReplace"), QStringLiteral("Заменить"));
    btnFileDelete = addToolButton(QStringLiteral("btnFileDelete"), QStringLiteral("Удалить"));
    btnFileExport = addToolButton(QStringLiteral("btnFileExport"), QStringLiteral("Выгрузка файлов документа"));
    // Adding and exporting are left out here because neither of them works on a current row.
    addRowButton(btnFileOpen);
    addRowButton(btnFileReplace);
    addRowButton(btnFileDelete);
    addRowButton(btnFilePrint);

    labelWarning = new QLabel(
        QStringLiteral("Перед сохранением файла в карточке документа, проверьте чтобы он был закрыт. "), this);
    labelWarning->setObjectName(QStringLiteral("labelFilesWarning"));
    // Index 1 sets the place of the warning in the page's layout. The grid is added afterwards.
    pageLayout()->insertWidget(1, labelWarning);

    grid_ = addGrid(QStringLiteral("gridFiles"));
    grid_->addColumn(QStringLiteral("gridFilesDOP1"), QStringLiteral("DOP1"), QStringLiteral("Ссылка/Файл"));
    grid_->addColumn(QStringLiteral("gridFilesOPIS"), descriptionColumn(), QStringLiteral("Описание"));
    grid_->addColumn(QStringLiteral("gridFilesDATE_ADD"), QStringLiteral("DATE_ADD"), QStringLiteral("Дата"),
                     GridColumn::Kind::Date);
    grid_->addColumn(QStringLiteral("gridFilesIS_LINK"), QStringLiteral("IS_LINK"), QStringLiteral("Ссылка"),
                     GridColumn::Kind::Check, 60);
    grid_->addColumn(QStringLiteral("gridFilesIS_CAT"), QStringLiteral("IS_CAT"), QStringLiteral("Каталог"),
                     GridColumn::Kind::Check, 60);

    connect(actFile, &QAction::triggered, this, &FilesSection::StoreAttachment);
    // The caption does more than title the dialog: AddLink compares it with FolderCaption to
    // decide whether the link is stored as a folder.
    connect(actLinkSite, &QAction::triggered, this, [this] { AddLink(InputLinkDialog::SiteCaption); });
    connect(actLinkFile, &QAction::triggered, this, [this] { AddLink(InputLinkDialog::FileCaption); });
    connect(actLinkFolder, &QAction::triggered, this, [this] { AddLink(InputLinkDialog::FolderCaption); });
    connect(btnFileOpen, &QToolButton::clicked, this, &FilesSection::OpenAttachment);
    connect(grid_, &Grid::rowActivated, this, &FilesSection::OpenAttachment);
    connect(btnFilePrint, &QToolButton::clicked, this, &FilesSection::PrintAttachment);
    connect(btnFileReplace, &QToolButton::clicked, this, &FilesSection::ReplaceAttachment);
    connect(btnFileDelete, &QToolButton::clicked, this, &FilesSection::DeleteAttachment);
    // A move of the focus can only leave printing enabled or switch it off, for example on
    // reaching a link. Switching it on again is the work of rowClicked.
    connect(grid_, &Grid::focusedRowChanged, this, [this] {
        if (btnFilePrint->isEnabled() && current() >= 0)
            btnFilePrint->setEnabled(!currentIsLink() && mayPrint());
    });
    connect(btnFileExport, &QToolButton::clicked, this, &FilesSection::ExportFiles);
}

void FilesSection::ExportFiles()
{
    // IS_PRINT is a restriction: when it is on, the user may not export. Code 0 means there is no
    // document to export.
    if (program().CurrentUser.isOn(QStringLiteral("IS_PRINT")) || document_.code == 0)
        return;
    auto* dialog = program().windows().find<AttachmentExportDialog>(QStringLiteral("TDogExportFolder"));
    if (!dialog)
        return;
    // The dialog gets its whole input through these members, so they have to be set before the
    // modal run. The document list holds just this one document.
    dialog->Documents = {{document_.code, document_.stringKey}};
    dialog->Current = 0;
    dialog->DocumentRegister = kind().info->reg;
    dialog->AllRows = 0;
    program().dialogs().execModal(*dialog);
}

// Only the code and the string key are kept. The other members of document_ stay as constructed,
// so code in this class must not read document fields from it.
void FilesSection::load(const CardDocument& document)
{
    document_.code = document.code;
    document_.stringKey = document.stringKey;
    reload();
}

void FilesSection::reload()
{
    grid_->setRows(store_.rows(document_.stringKey));
    // Has to follow setRows, because the caption counts the rows of the grid.
    UpdateFilesCaption();
}

// Climbs the parents, because QTabWidget keeps its pages inside an inner stacked widget and is not
// their direct parent. The first tab widget found ends the search, even when this section is not
// one of its pages. With three rows the tab reads "Файлы (3)"; outside a tab widget nothing
// happens.
void FilesSection::UpdateFilesCaption()
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            const int index = tabs->indexOf(this);
            if (index >= 0)
                tabs->setTabText(index, QStringLiteral("Файлы (%1)").arg(grid_->rowCount()));
            return;
        }
}

// The base handler goes first, so that the state of the print button set here is the final one.
void FilesSection::rowClicked()
{
    CardSection::rowClicked();
    btnFilePrint->setEnabled(current() >= 0 && !currentIsLink() && mayPrint());
}

QDateTime FilesSection::now() const
{
    return clock_ ? clock_() : program().now();
}

// Falls back to the first row when the grid has rows but none is current: with three rows and a
// current row of -1, qMax(-1, 0) gives 0. Commands therefore act on row 0 in that case, and -1 is
// left to mean an empty list.
int FilesSection::current() const
{
    if (grid_->rowCount() == 0)
        return -1;
    return qMax(grid_->currentRow(), 0);
}

// An empty list gives an empty string, which callers that convert it to a number would read as 0.
QString FilesSection::currentText(const QString& field) const
{
    const int row = current();
    return row < 0 ? QString() : grid_->value(row, field).toString();
}

bool FilesSection::currentIsLink() const
{
    const int row = current();
    return row >= 0 && grid_->value(row, QStringLiteral("IS_LINK")).toLongLong() != 0;
}

// All three tests look for a restriction, so filesRight being on takes the right away. The view
// step tested depends on the register of the card.
bool FilesSection::mayChangeFiles() const
{
    const CurrentUserRecord& user = program().CurrentUser;
    return !user.isOn(kind().info->filesRight) && !RightStepHolds(RightStep::RoleGuest, user)
           && !RightStepHolds(kind().info->isInternal() ? RightStep::DocView : RightStep::LtrView, user);
}

// For an added file "a.pdf" on internal card number 12 the text becomes "Добавлен файл для
// внутреннего документа 12 ; Имя файла a.pdf". Without a number field the number part is empty.
AttachmentStore::Journal FilesSection::journal(Op op, const QString& value) const
{
    // The rows of both tables must stay in the order of Op, whose value is used directly as the
    // index. A new operation needs a row at the same place in each table.
    static const JournalWords ltr[] = {
        {"Добавление файла для корреспонденции", "Добавлен файл для корреспонденции ", kFileName},
        {"Добавление ссылки на файла для корреспонденции", "Добавлена ссылка на файл для корреспонденции ", kLink},
        {"Открытие файла для корреспонденции", "Открыт файл для корреспонденции ", kFileName},
        {"Изменение ссылки на файла для корреспонденции", "Изменена ссылка на файл для корреспонденции ", kLink},
        {"Замена файла для корреспонденции", "ЗАменен файл для корреспонденции ", kFileName},
        {"Удаление файла для корреспонденции", "Удален файл для корреспонденции ", kFileName},
    };
    static const JournalWords doc[] = {
        {"Добавление файла для внутреннего документа", "Добавлен файл для внутреннего документа ", kFileName},
        {"Добавление ссылка на файл для внутреннего документа", "Добавлена ссылка на файл для внутреннего документа ",
         kLink},
        {"Открытие файла для внутреннего документа", "Открыт файл для внутреннего документа ", kFileName},
        {"Замена ссылка на файл для внутреннего документа", "Заменена ссылка на файл для внутреннего документа ",
         kLink},
        {"Замена файла для внутреннего документа", "Заменен файл для внутреннего документа ", kFileName},
        {"Удаление файла для внутреннего документа", "Удален файл для внутреннего документа ", kFileName},
    };
    const JournalWords& w = (kind().info->isInternal() ? doc : ltr)[int(op)];
    // The card's number, except in the correspondence card's delete row: the item's string key.
    const QString a = !kind().info->isInternal() && op == Op::Delete ? document_.stringKey
                                                            : (number_ ? number_->text() : QString());
    // The words are Cyrillic char literals, hence fromUtf8. The last member carries the document's
    // code as text.
    return {QString::fromUtf8(w.title),
            QString::fromUtf8(w.prefix) + a + QString::fromUtf8(w.middle) + value,
            QString::number(document_.code)};
}

// The template is defined in this source file because all its uses are here; another source file
// could not instantiate it. It answers true when the work returned without an exception, which
// includes work that left early.
template <class F>
bool FilesSection::withProgress(F&& work)
{
    // Set anew for each run, so a card left open past midnight writes the current day.
    store_.setToday(now().date());
    // Lives until the function ends, so it covers the whole of the work, and it goes away on an
    // exception as well.
    StoreProgress progress(store_, this);
    try {
        work();
        return true;
    } catch (const FileDatabaseCancelled& e) {
        // A cancel is the user's own choice, so it is logged and no error is shown. This handler
        // must stay ahead of the general one, which would report it as a failure.
        logCaught("File work", e);
    } catch (const std::exception& e) {
        program().dialogs().showError(this, e);
    }
    return false;
}

void FilesSection::StoreAttachment()
{
    const QString path = program().dialogs().openFileName(this, QStringLiteral("Выберите файл"), QString(), QString());
    if (path.isEmpty())
        return;
    const QString name = StoredFileName(path);
    QString description;
    if (!InputValue(program(), QStringLiteral("Описание"), QStringLiteral("Введите описание файла"), description))
        return;
    // An empty description is accepted and replaced by the full path of the chosen file. Only a
    // cancelled input stops the command.
    if (description.isEmpty())
        description = path;
    // The members are filled by position: owner, path, description, name. All four are strings, so
    // a swapped pair would still compile.
    AttachmentStore::Row row{document_.stringKey, path, description, name};
    withProgress([&] { store_.store(row, journal(Op::AddFile, name)); });
    // Runs whatever the outcome, so the grid shows what the store holds even after a cancel or an
    // error.
    reload();
}

void FilesSection::AddLink(const QString& caption)
{
    InputLinkDialog* dialog = program().windows().find<InputLinkDialog>();
    if (!dialog)
        return;
    // The dialog must be prepared before it is shown. Its flag is read afterwards, and any value
    // other than 1 ends the command with nothing stored.
    dialog->prepare(caption);
    program().dialogs().execModal(*dialog);
    if (dialog->flag != 1)
        return;
    AttachmentStore::Row row;
    row.owner = document_.stringKey;
    row.description = dialog->commentText;
    row.name = dialog->link;
    row.link = true;
    // Only the folder caption marks the link as a folder; site and file links are stored alike.
    row.folder = caption == InputLinkDialog::FolderCaption;
    withProgress([&] { store_.store(row, journal(Op::AddLink, row.name)); });
    reload();
}

void FilesSection::OpenAttachment()
{
    if (current() < 0)
        return;
    const QString name = currentText(QStringLiteral("DOP1"));
    if (currentIsLink()) {
        // A non-empty answer is the reason the link was not opened, and it is shown to the user.
        // This branch needs no stored content, so it runs without progress, and it writes no
        // journal row.
        const QString refused = OpenAttachmentLink(program().shell(), name);
        if (!refused.isEmpty())
            program().dialogs().message(this, refused);
        return;
    }
    const qint64 code = currentText(QStringLiteral("Код")).toLongLong();
    withProgress([&] {
        const QString copy =
            WriteOutAttachment(store_, code, AttachmentCopyFolder(), program().CurrentUser.UserName, name);
        // Without a copy there is nothing to open, and no journal row is written. The return
        // leaves only the lambda, not the method.
        if (copy.isEmpty())
            return;
        program().shell().openPath(copy);
        // Comes after the request to open, so an exception from either earlier step leaves no row
        // about an opening.
        store_.writeJournal(journal(Op::Open, name));
    });
}

void FilesSection::PrintAttachment()
{
    // The conditions of the print button are tested again here, because the slot is public and can
    // be called without the button. Unlike opening, printing writes no journal row.
    if (current() < 0 || currentIsLink() || !mayPrint())
        return;
    const QString name = currentText(QStringLiteral("DOP1"));
    const qint64 code = currentText(QStringLiteral("Код")).toLongLong();
    withProgress([&] {
        const QString copy =
            WriteOutAttachment(store_, code, AttachmentCopyFolder(), program().CurrentUser.UserName, name);
        if (!copy.isEmpty())
            program().shell().printFile(copy);
    });
}

void FilesSection::ReplaceAttachment()
{
    if (current() < 0)
        return;
    // Read before the dialogs, and used by both the link branch and the file branch to name the
    // attachment being replaced.
    const qint64 code = currentText(QStringLiteral("Код")).toLongLong();
    AttachmentStore::Row row;
    row.owner = document_.stringKey;
    if (currentIsLink()) {
        InputLinkDialog* dialog = program().windows().find<InputLinkDialog>();
        if (!dialog)
            return;
        // The caption is worked out from the stored row. IS_CAT decides first, so a folder link
        // stays a folder whatever its text looks like.
        const bool folder = grid_->value(current(), QStringLiteral("IS_CAT")).toLongLong() != 0;
        const QString link = currentText(QStringLiteral("DOP1"));
        // The second test is needed because a mail link has no "://". A plain path such as
        // D:\docs\a.pdf matches neither and gets the file caption.
        const bool site = link.contains(QStringLiteral("://")) || link.startsWith(QStringLiteral("mailto:"));
        // The old link and description are passed in along with the caption, so the user edits the
        // present values instead of starting empty.
        dialog->prepare(folder ? InputLinkDialog::FolderCaption : site ? InputLinkDialog::SiteCaption
                                                                     : InputLinkDialog::FileCaption,
                        link, currentText(descriptionColumn()));
        program().dialogs().execModal(*dialog);
        if (dialog->flag != 1)
            return;
        row.link = true;
        row.name = dialog->link;
        row.description = dialog->commentText;
        withProgress([&] { store_.replace(code, row, journal(Op::ReplaceLink, row.name)); });
        reload();
        // A link is replaced only by a link. The file selection below is for stored files.
        return;
    }
    const QString path = program().dialogs().openFileName(this, QStringLiteral("Выберите файл"), QString(), QString());
    if (path.isEmpty())
        return;
    // The attachment takes the name of the file that replaced it, so that the user can tell which file it is.
    row.name = StoredFileName(path);
    QString description;
    if (!InputValue(program(), QStringLiteral("Описание"), QStringLiteral("Введите описание файла"), description))
        return;
    // Same rule as when adding: an empty description becomes the full path. The old description is
    // not offered and does not survive the replacement.
    row.description = description.isEmpty() ? path : description;
    row.path = path;
    withProgress([&] { store_.replace(code, row, journal(Op::ReplaceFile, row.name)); });
    reload();
}

void FilesSection::DeleteAttachment()
{
    if (current() < 0)
        return;
    const QString question = kind().info->isInternal() ? QStringLiteral("Удалить значение из списка?")
                                             : QStringLiteral("Удалить файл?");
    if (AskQuestion(program(), question, QuestionYesCancel) != 1)
        return;
    // Code and name are read before the removal, since the reload below replaces the rows. The
    // name is needed for the journal text.
    const qint64 code = currentText(QStringLiteral("Код")).toLongLong();
    const QString name = currentText(QStringLiteral("DOP1"));
    withProgress([&] { store_.remove(code, journal(Op::Delete, name)); });
    reload();
    // The section has no pointer to its card, so it looks for the nearest DocumentCard among its
    // parents and lets it update its edit state. This happens after the reload, when the grid
    // already holds the new list. A section placed outside a card skips it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* card = qobject_cast<DocumentCard*>(w)) {
            card->ChangeEditState();
            break;
        }
}

// The day is set here because this path does not go through withProgress. The list is the caller's
// own and shrinks as paths are attached, so what is left in it was not attached. The reload comes
// before the answer and shows the attached files even when some failed.
bool FilesSection::attachFiles(QStringList& files)
{
    store_.setToday(now().date());
    const bool all = AttachPaths(program(), store_, document_.stringKey, files, this);
    reload();
    return all;
}

void FilesSection::DroppedFiles(const QStringList& paths)
{
    // The list of dropped files is an optional service. Without it the pointer is null and the
    // drop is still handled.
    DragFileList* waiting = program().provides<DragFileList>() ? &program().use<DragFileList>() : nullptr;
    // A local object, so it covers the rest of the method, including the early returns for a
    // missing right or a refused question.
    const DropHandling handling(waiting);
    if (waiting)
        waiting->setDragFiles(paths);
    // Tested before the question, so a user without the right is told so and is not asked to
    // confirm.
    if (!mayChangeFiles()) {
        program().dialogs().message(this, QStringLiteral("Нет прав на изменение файлов документа"));
        return;
    }
    if (AskQuestion(program(), QStringLiteral("Добавить файлы?\nФайлы отразятся в разделе \"файлы\""),
                    QuestionYesCancel) != 1)
        return;
    // A copy, because attachFiles takes attached paths out of the list it is given, while the
    // parameter is const.
    QStringList files = paths;
    attachFiles(files);
}
