/*
 * Runs copy, export, move and delete for the chosen rows of either register, and moves rows
 * dropped on a folder tree. Moves and deletions share one path: collect the codes, narrow them to
 * documents that still exist, check rights, ask, write through DocumentStore, then refresh the
 * folder counts. The menu and the drag both end in moveToFolder, which puts the question and the
 * checks in one place. Copying only leaves its source in DocumentCreation and starts the ordinary
 * creation there. FolderChooser is a single reused dialog, so its tree is reloaded and its last
 * choice cleared for each use.
 */
#include "registers/document_commands.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform_ui/grid/grid.h"
#include "registers/create_documents.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "platform_ui/standard_icons.h"

#include <QAction>
#include <QDateTime>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The drop-down of a register's "Удалить" tool button, by registerIndex.
struct DeleteMenuNames {
    const char* menu;
    const char* toDeleted;  // "Поместить в папку удалённые"
    const char* remove;     // "Удалить"
};
// The order must follow registerIndex: entry 0 is the internal register, entry 1 correspondence.
constexpr DeleteMenuNames kDeleteMenuNames[] = {{"PopupMenuDelDoc", "N13", "N14"}, {"PopupMenuDelLtr", "N3", "N4"}};

const QString kRefused = QStringLiteral("У Вас нет прав доступа для редактирования данного документа!");

// The lines a question ends with: the documents' count, the number and title of the first few, and how many of those
// chosen another workstation deleted.
QString DocumentNames(const QList<DocumentStore::Named>& documents, int gone)
{
    // Keeps the question box to a readable height. Seven documents give "Документов: 7", five
    // document lines and then "и ещё 2"; a single document gets no count line.
    constexpr int kShown = 5;
    constexpr int kTitle = 80;
    QStringList lines;
    if (documents.size() > 1)
        lines << QStringLiteral("Документов: ") + QString::number(documents.size());
    for (qsizetype i = 0; i < std::min<qsizetype>(kShown, documents.size()); ++i) {
        const DocumentStore::Named& d = documents.at(i);
        // simplified() turns line breaks into spaces, so each document keeps to one line of the
        // question.
        QString title = d.title.simplified();
        // The cut leaves room for the ellipsis: a title of 100 characters becomes 79 plus "…",
        // exactly kTitle.
        if (title.size() > kTitle)
            title = title.left(kTitle - 1) + QChar(0x2026);
        lines << QStringLiteral("№ ") + d.number + (title.isEmpty() ? QString() : QStringLiteral(" «") + title + QStringLiteral("»"));
    }
    if (documents.size() > kShown)
        lines << QStringLiteral("и ещё ") + QString::number(documents.size() - kShown);
    if (gone > 0)
        lines << QStringLiteral("Удалены на другом рабочем месте (не затрагиваются): ") + QString::number(gone);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// ---- FolderChooser ----

FolderChooser::FolderChooser(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TSelectFolderDoc"));
    setWindowTitle(QStringLiteral("Выбор папки"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    model_ = new QStandardItemModel(this);
    tree = new QTreeView(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setModel(model_);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setMinimumSize(360, 360);
    layout->addWidget(tree, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    selectButton = new QPushButton(QStringLiteral("Выбрать"), this);
    selectButton->setObjectName(QStringLiteral("btnSelect"));
    closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {selectButton, closeButton}) {
        // As auto-default buttons these could be pressed by Enter while the user is moving about
        // the tree.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(selectButton, &QPushButton::clicked, this, &FolderChooser::chooseFocusedFolder);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FolderChooser::showEvent(QShowEvent* event)
{
    // The same dialog object serves each move, so a choice left from the last run would otherwise
    // survive closing it without choosing.
    ChosenKey = 0;
    ChosenName.clear();
    QDialog::showEvent(event);
}

// Turns the store's flat folder rows into a tree: index the rows by key, settle each row's parent,
// create the items, then attach them. Errors from the store pass to the caller; the model is
// already cleared by then, so no folders of an earlier load remain visible.
void FolderChooser::load(const RegisterInfo& reg, const QString& nameField, const QString& parentField,
                            const QString& keyField)
{
    model_->clear();
    // Set after clear(), which removes the header labels too.
    model_->setHorizontalHeaderLabels({QStringLiteral("Папки")});
    const QList<DocumentStore::Folder> rows =
        DocumentStore(program_, reg.reg).openFolders(nameField, parentField, keyField);
    using Row = DocumentStore::Folder;
    // Maps a folder key to its row index. If a key repeats, the later row is the one children
    // attach to, yet both rows still get an item.
    QHash<qint64, int> byKey;
    for (int i = 0; i < rows.size(); ++i)
        byKey.insert(rows.at(i).key, i);
    // A folder whose parent is not shown, is itself or lies in a loop of parents goes to the top.
    const auto parentOf = [&](int i) -> int {
        const Row& r = rows.at(i);
        // Only a null parent is taken as "none" here. A parent of 0 is looked up like any other
        // key and leads to the top only if no folder has key 0.
        if (r.parent.isNull())
            return -1;
        const auto it = byKey.constFind(r.parent.toLongLong());
        if (it == byKey.constEnd() || *it == i)
            return -1;
        // Follows the chain of parents upwards and remembers each row passed. Take folder 1 with
        // parent 2, folder 2 with parent 1 and folder 3 with parent 1. From 1 the walk goes to 2
        // and back to 1, so 1 goes to the top, and 2 likewise. From 3 it goes 1, 2, 1, so 3 goes
        // to the top as well. The walk ends because each step must reach a row not seen before.
        QSet<int> seen{i};
        for (int p = *it; p >= 0;) {
            if (seen.contains(p))
                return -1;
            seen.insert(p);
            const QVariant up = rows.at(p).parent;
            // A null or unknown parent further up just ends the chain: the direct parent is still
            // good and is returned.
            const auto next = up.isNull() ? byKey.constEnd() : byKey.constFind(up.toLongLong());
            p = next == byKey.constEnd() ? -1 : *next;
        }
        return *it;
    };
    // Kept at the same indexes as rows, so a parent's index finds its item. The model takes
    // ownership when an item is appended, which is why each must be appended exactly once.
    QList<QStandardItem*> items;
    for (const Row& r : rows) {
        auto* item = new QStandardItem(r.name);
        // chooseFocusedFolder reads the key back from this role.
        item->setData(r.key, Qt::UserRole);
        item->setData(r.image, Qt::UserRole + 1);
        item->setIcon(StandardIcon(r.image == 0 ? QStyle::SP_DirIcon : QStyle::SP_DirOpenIcon));
        items << item;
    }
    // Parents first, so that every child finds its parent's item in place.
    QList<bool> placed(rows.size(), false);
    // Recursive, hence std::function rather than auto. If row 0 has row 2 as its parent, place(0)
    // first places row 2 and then hangs row 0 under it; when the loop reaches row 2, placed makes
    // it return at once. The recursion depends on parentOf answering -1 for loops.
    std::function<void(int)> place = [&](int i) {
        if (placed.at(i))
            return;
        placed[i] = true;
        const int p = parentOf(i);
        if (p < 0) {
            model_->appendRow(items.at(i));
        } else {
            place(p);
            items.at(p)->appendRow(items.at(i));
        }
    };
    for (int i = 0; i < rows.size(); ++i)
        place(i);
    tree->expandAll();
    // With a current folder "Выбрать" works straight away. In an empty tree nothing is current,
    // and the button then leaves the dialog open.
    if (model_->rowCount() > 0)
        tree->setCurrentIndex(model_->index(0, 0));
}

void FolderChooser::chooseFocusedFolder()
{
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid())
        return;
    // Both values are stored before accept(), since the caller reads them once the modal run is
    // over.
    ChosenKey = current.data(Qt::UserRole).toLongLong();
    ChosenName = current.data(Qt::DisplayRole).toString();
    accept();
}

// ---- DocumentCommands ----

DocumentCommands::DocumentCommands(Program& program, RegisterLists& lists, DocumentCreation& creation,
                                   FolderChooser* picker, QObject* parent)
    : QObject(parent), program_(program), lists_(lists), creation_(creation), picker_(picker)
{
    setObjectName(QStringLiteral("DocumentCommands"));
    wire(Register::Internal);
    wire(Register::Correspondence);
}

// Connects one register's controls by object name. The shared tables hold a name per register,
// picked by the same index. A name that matches neither a button nor an action is skipped.
void DocumentCommands::wire(Register reg)
{
    const RegisterAreas& areas = lists_.areas();
    QWidget* window = areas.window;
    if (!window)
        return;
    const int at = registerIndex(reg);
    using Command = void (DocumentCommands::*)(Register);
    const auto connectNamed = [&](const char* name, Command command) {
        // Captures the member function pointer and the register by value, so one helper serves all
        // the commands connected by name.
        const auto run = [this, command, reg] { (this->*command)(reg); };
        if (auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name)))
            connect(button, &QAbstractButton::clicked, this, run);
        else if (auto* action = window->findChild<QAction*>(QString::fromLatin1(name)))
            connect(action, &QAction::triggered, this, run);
    };
    connectNamed(RegisterBarEntry(RegisterBarRole::Copy).name[at], &DocumentCommands::copySelected);
    connectNamed(RegisterMenuEntry(RegisterMenuRole::Copy).name[at], &DocumentCommands::copySelected);
    connectNamed(RegisterMenuEntry(RegisterMenuRole::MoveToDeleted).name[at], &DocumentCommands::moveSelectedToDeleted);
    connectNamed(RegisterMenuEntry(RegisterMenuRole::Delete).name[at], &DocumentCommands::deleteSelected);
    connectNamed(RegisterMenuEntry(RegisterMenuRole::ExportFiles).name[at], &DocumentCommands::exportSelectedFiles);

    // The drop-down of the "Удалить" tool button.
    if (QToolButton* remove = areas.button(reg, RegisterBarRole::Delete)) {
        const DeleteMenuNames& names = kDeleteMenuNames[at];
        // setMenu() does not take ownership, so the window is made the parent and destroys the
        // menu.
        auto* menu = new QMenu(window);
        menu->setObjectName(QString::fromLatin1(names.menu));
        QAction* toDeleted =
            menu->addAction(QString::fromUtf8(RegisterMenuEntry(RegisterMenuRole::MoveToDeleted).caption[at]));
        toDeleted->setObjectName(QString::fromLatin1(names.toDeleted));
        QAction* del = menu->addAction(QStringLiteral("Удалить"));
        del->setObjectName(QString::fromLatin1(names.remove));
        remove->setMenu(menu);
        // A press opens the menu instead of acting by itself, so deletion needs an explicit entry.
        remove->setPopupMode(QToolButton::InstantPopup);
        connect(toDeleted, &QAction::triggered, this, [this, reg] { moveSelectedToDeleted(reg); });
        connect(del, &QAction::triggered, this, [this, reg] { deleteSelected(reg); });
    }

    if (QAction* other = areas.menuEntry(reg, RegisterMenuRole::MoveToFolder))
        connect(other, &QAction::triggered, this, [this, reg] { moveSelectedToOtherFolder(reg); });

    // Rows dropped on a folder of the register's tree.
    if (QTreeView* tree = areas.folderTree[registerIndex(reg)]) {
        tree->setAcceptDrops(true);
        tree->viewport()->setAcceptDrops(true);
        // Drag events of a scroll area arrive at its viewport, so the filter has to sit there and
        // not on the tree.
        tree->viewport()->installEventFilter(this);
        // One filter serves both trees; eventFilter reads this index to learn which register was
        // dropped on.
        tree->viewport()->setProperty("registerIndex", registerIndex(reg));
    }
}

// codes is both input and output: on success it holds only the documents still present, and
// callers must go on with that list. If three were chosen and one is gone, two codes remain and
// names reports both the count of 2 and the one deleted elsewhere. On false the user has already
// been told.
bool DocumentCommands::nameDocuments(Register reg, QVariantList& codes, QString& names)
{
    QWidget* window = lists_.areas().window;
    DocumentStore::Described described;
    try {
        described = DocumentStore(program_, reg).describeDocuments(codes);
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return false;
    }
    if (described.present.isEmpty()) {
        // The wording follows how many were chosen, which codes still tells because it is not
        // narrowed until below.
        program_.dialogs().message(window, codes.size() == 1
                                               ? QStringLiteral("Документ удалён на другом рабочем месте.")
                                               : QStringLiteral("Выбранные документы удалены на другом рабочем месте."));
        return false;
    }
    codes.clear();
    for (const DocumentStore::Named& d : std::as_const(described.present))
        codes << d.code;
    names = DocumentNames(described.present, int(described.gone.size()));
    return true;
}

void DocumentCommands::copySelected(Register reg)
{
    Grid* grid = lists_.grid(reg);
    const int row = grid ? grid->currentRow() : -1;
    // The focused row when it is chosen: after a reload the focus may rest on a row nobody selected.
    if (row < 0 || !grid->selectedRows().contains(row))
        return;
    QVariantList codes{grid->key(row)};
    QString names;
    // Called only to stop when the document no longer exists; the text in names is not shown.
    if (!nameDocuments(reg, codes, names))
        return;
    // Both halves of the request must be set before CreateDocument, which reads them at its start
    // and resets them when it returns.
    creation_.CopySourceKey = grid->value(row, RegisterInfo::of(reg).keyColumn).toString();
    creation_.CopySourceKod = grid->key(row).toLongLong();
    creation_.CreateDocument(reg);
}

// Works on the focused row alone and does not look at the selection. It leaves silently without a
// row or an exporter, or when IS_PRINT is on for the user.
void DocumentCommands::exportSelectedFiles(Register reg)
{
    Grid* grid = lists_.grid(reg);
    const int row = grid ? grid->currentRow() : -1;
    if (row < 0 || !program_.provides<AttachmentExport>())
        return;
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    program_.use<AttachmentExport>().ExportDocumentFiles(reg, grid->key(row).toLongLong());
}

QVariantList DocumentCommands::selectedCodes(Register reg) const
{
    Grid* grid = lists_.grid(reg);
    // The empty answer makes the callers stop without a message.
    if (!grid || grid->rowCount() == 0)
        return {};
    // The rows chosen, never a row only focused (after a reload that dropped the chosen ones, say).
    return grid->selectedKeys();
}

// All or nothing: one document listed by RefusedForChange refuses the whole batch. The
// per-document test comes last, so it is reached only when the user's general rights pass. An
// exception also answers false, so a check that could not be completed is not taken as permission.
bool DocumentCommands::checkRights(Register reg, const QVariantList& codes)
{
    QWidget* window = lists_.areas().window;
    try {
        // This right works as a prohibition: when it is on, deleting is forbidden.
        const bool noDeletes = program_.CurrentUser.isOn(RegisterInfo::of(reg).deleteRight);
        if (!MayChangeDocuments(program_, reg) || noDeletes || !RefusedForChange(program_, reg, codes).isEmpty()) {
            program_.dialogs().message(window, kRefused);
            return false;
        }
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return false;
    }
    return true;
}

// Runs after the main work is over, so a failure is shown here instead of making the finished
// command look failed.
void DocumentCommands::refreshTree(Register reg)
{
    try {
        lists_.RefreshFolderCounts(reg);
    } catch (const std::exception& e) {
        program_.dialogs().showError(lists_.areas().window, e);
    }
}

void DocumentCommands::moveSelectedToDeleted(Register reg)
{
    QVariantList codes = selectedCodes(reg);
    QString names;
    // The order matters: nameDocuments narrows codes first, and checkRights then judges only
    // documents that still exist. Either one explains its own refusal.
    if (codes.isEmpty() || !nameDocuments(reg, codes, names) || !checkRights(reg, codes))
        return;
    // Only the answer 1 goes ahead; any other result leaves the documents where they are.
    if (AskQuestion(program_, QStringLiteral("Поместить в папку \"Удалённые\"?\n") + names, QuestionYesCancel) != 1)
        return;
    moveRows(reg, codes, DeletedFolderName());
    refreshTree(reg);
}

// Can succeed in part: the store returns the documents it did not move, and they are listed to the
// user. Nothing is returned, so callers refresh the counts whatever the outcome.
void DocumentCommands::moveRows(Register reg, const QVariantList& codes, const QString& folder)
{
    QWidget* window = lists_.areas().window;
    QStringList skipped;
    try {
        skipped = DocumentStore(program_, reg).moveToFolder(codes, folder);
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return;
    }
    if (!skipped.isEmpty())
        program_.dialogs().message(window, QStringLiteral("Не перемещены документы:\n") + skipped.join(QLatin1Char('\n')));
}

// Takes codes by value because nameDocuments narrows the list, and the caller's copy should stay
// as it was.
void DocumentCommands::moveToFolder(Register reg, QVariantList codes, const QString& folder, bool dropped)
{
    QWidget* window = lists_.areas().window;
    if (!MayChangeDocuments(program_, reg)) {
        program_.dialogs().message(window, kRefused);
        return;
    }
    QString names;
    if (!nameDocuments(reg, codes, names))
        return;
    const bool toDeleted = folder == DeletedFolderName();
    // Moving into the deleted folder needs the same rights as "Удалить", so choosing it in the
    // dialog or dropping rows on it is judged like the delete commands.
    if (toDeleted && !checkRights(reg, codes))
        return;
    QString question;
    // Counted after the narrowing: three rows dropped with two already gone still use the single
    // form. Document 12 dropped on folder X asks: Переместить документ №12 в папку "X". Two
    // documents ask: Переместить 2 в папку "X". A menu move shows the count even for one.
    if (dropped && codes.size() == 1) {
        QString number;
        try {
            number = DocumentStore(program_, reg).documentNumber(codes.first());
        } catch (const std::exception& e) {
            program_.dialogs().showError(window, e);
            return;
        }
        question = QStringLiteral("Переместить документ №") + number;
    } else {
        question = QStringLiteral("Переместить ") + QString::number(codes.size());
    }
    question += QStringLiteral(" в папку \"") + folder + QStringLiteral("\"\n") + names;
    if (AskQuestion(program_, question, QuestionYesCancel) != 1)
        return;
    moveRows(reg, codes, folder);
    refreshTree(reg);
}

// Returns the shared dialog freshly loaded. The caller does not own it and must expect the store's
// exceptions.
FolderChooser* DocumentCommands::CreateFolderPicker(const RegisterInfo& reg, const QString& nameField,
                                                       const QString& parentField, const QString& keyField)
{
    picker_->load(reg, nameField, parentField, keyField);
    return picker_;
}

void DocumentCommands::moveSelectedToOtherFolder(Register reg)
{
    QWidget* window = lists_.areas().window;
    const QVariantList codes = selectedCodes(reg);
    if (codes.isEmpty())
        return;
    if (!MayChangeDocuments(program_, reg)) {
        program_.dialogs().message(window, kRefused);
        return;
    }
    const RegisterInfo& info = RegisterInfo::of(reg);
    try {
        // The fields go in the order name, parent, key, as load() expects them.
        CreateFolderPicker(info, QStringLiteral("PAPKA"), QStringLiteral("DOP3"), QStringLiteral("Код"));
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return;
    }
    picker_->ChosenKey = 0;
    picker_->ChosenName.clear();
    program_.dialogs().execModal(*picker_);
    const QString name = picker_->ChosenName;
    // A key of 0 means the dialog was closed without a choice. The folder that stands for all
    // documents is not a destination, so choosing it ends the command quietly.
    if (picker_->ChosenKey <= 0 || name == AllFolderName())
        return;
    moveToFolder(reg, codes, name, false);
}

// Validates a drop before the common move: it keeps the rows open to the user, finds the folder in
// the store and tests access to it. Only a refused folder or an error gives a message; an empty
// row list, an unknown folder or the folder of all documents ends silently.
void DocumentCommands::DropRowsOnFolder(Register reg, const QVariantList& dropped, const QString& folderName)
{
    QWidget* window = lists_.areas().window;
    QVariantList codes;
    QString name;
    try {
        const DocumentStore store(program_, reg);
        // A drop may come from another program: only rows the user may open count (the move checks again).
        codes = store.openToUser(dropped);
        if (codes.isEmpty())
            return;
        const std::optional<DocumentStore::Folder> folder = store.folderNamed(folderName);
        if (!folder)
            return;
        // From here on the stored name is used, not the text that came from the tree.
        name = folder->name;
        if (name == AllFolderName())
            return;
        if (store.folderRefused(folder->key)) {
            program_.dialogs().message(window, QStringLiteral("У Вас нет прав доступа к данной папке!"));
            return;
        }
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return;
    }
    moveToFolder(reg, codes, name, true);
}

// Returning true consumes the event, so the tree's own drag handling does not see it. Events that
// are not drags, or that carry something other than this register's rows, go to the base class.
bool DocumentCommands::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* tree = viewport ? qobject_cast<QTreeView*>(viewport->parentWidget()) : nullptr;
    if (!tree)
        return QObject::eventFilter(watched, event);
    const Register reg = kRegisters[viewport->property("registerIndex").toInt()];
    // Valid for all three types let through above: Qt derives the drag-enter and drag-move events
    // from QDropEvent.
    auto* drop = static_cast<QDropEvent*>(event);
    Grid* grid = lists_.grid(reg);
    const QMimeData* mime = drop->mimeData();
    // Comparing the source grid's name keeps rows of one register from being dropped on the
    // folders of the other.
    if (!grid || !mime || !mime->hasFormat(Grid::dragMimeType()) || Grid::draggedFrom(mime) != grid->objectName())
        return QObject::eventFilter(watched, event);
    const QModelIndex index = tree->indexAt(drop->position().toPoint());
    if (type != QEvent::Drop) {
        // The folder under the pointer opens with its descendants.
        if (index.isValid())
            tree->expandRecursively(index);
        // Without acceptance Qt would not go on to deliver the drop. It is given over empty space
        // too; a drop there is consumed and moves nothing.
        drop->acceptProposedAction();
        return true;
    }
    drop->acceptProposedAction();
    if (index.isValid()) {
        // The pointer may be over another column, while the folder's name is in column 0.
        const QString name = index.siblingAtColumn(0).data(Qt::DisplayRole).toString();
        // Keys and name are copied out now, because the mime data and the index cannot be relied
        // on once the event has been handled.
        const QVariantList codes = Grid::draggedKeys(mime);
        // The question is modal: answer it after the drag has ended.
        QMetaObject::invokeMethod(this, [this, reg, codes, name] { DropRowsOnFolder(reg, codes, name); },
                                  Qt::QueuedConnection);
    }
    return true;
}

void DocumentCommands::deleteSelected(Register reg)
{
    QVariantList codes = selectedCodes(reg);
    QString names;
    // Same order as in moveSelectedToDeleted: the list is narrowed before rights are checked, so
    // the question names exactly the documents about to be deleted.
    if (codes.isEmpty() || !nameDocuments(reg, codes, names) || !checkRights(reg, codes))
        return;
    if (AskQuestion(program_, QStringLiteral("Удалить документ?\n") + names, QuestionYesCancel) != 1)
        return;
    QWidget* window = lists_.areas().window;
    QStringList skipped;
    try {
        DocumentStore store(program_, reg);
        store.setDeleteCheckpoint(deleteCheckpoint_);
        skipped = store.deleteDocuments(codes);
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        // The counts are reread after a failure too, since the exception does not tell how far the
        // deletion got.
        refreshTree(reg);
        return;
    }
    // Documents the store left in place are listed, while the rest of the batch stays deleted.
    if (!skipped.isEmpty())
        program_.dialogs().message(window, QStringLiteral("Не удалены документы:\n") + skipped.join(QLatin1Char('\n')));
    refreshTree(reg);
}
