// The folder commands of both registers: new, rename, delete, counts, captions, rights, and the tree handling.

#include "registers/register_lists.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid_store.h"
#include "registers/access_rules.h"
#include "registers/folder_lists.h"
#include "registers/folder_store.h"
#include "registers/folder_tree.h"
#include "users/folder_rights.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QTreeView>

namespace {

const QString kFolderPrompt = QStringLiteral("Введите название папки");

// Joins an action word with the register's suffix, which brings its own leading space: "Изменение"
// becomes "Изменение папки для корреспонденции". The action is decoded as UTF-8.
QString journalTitle(Register reg, const char* action)
{
    return QString::fromUtf8(action)
           + (reg == Register::Internal ? QStringLiteral(" папки для внутрених документов") : QStringLiteral(" папки для корреспонденции"));
}

// Documents per folder name (names folded as the database compares them).
// The documents filed under any of the names (each name counted once).
qint64 sumFor(const QHash<QString, qint64>& counts, const QStringList& names)
{
    // The keys of counts are folded, so each name is folded before the lookup. With 5 documents
    // filed under "Приказы", the names "Приказы" and "ПРИКАЗЫ" together give 5, not 10; a name
    // without documents adds 0.
    QSet<QString> seen;
    qint64 sum = 0;
    for (const QString& name : names) {
        const QString folded = foldCase(name);
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        sum += counts.value(folded);
    }
    return sum;
}

}  // namespace

// Call it once per register: a second call would connect the same buttons again, and one click
// would run its command twice.
void RegisterLists::wireFolders(Register reg)
{
    QTreeView* view = areas_.folderTree[registerIndex(reg)];
    FolderTree* tree = new FolderTree(view, RegisterInfo::of(reg), this);
    if (reg == Register::Internal) {
        docFolders = tree;
        connect(tree, &FolderTree::focusChanged, this, &RegisterLists::internalFolderFocused);
    } else {
        ltrFolders = tree;
        connect(tree, &FolderTree::focusChanged, this, &RegisterLists::correspondenceFolderFocused);
    }
    // Mouse presses on an item view arrive at its viewport, so the filter goes there. It is
    // installed after the tree is stored because eventFilter reads ltrFolders.
    view->viewport()->installEventFilter(this);
    // Without this policy the view would not emit customContextMenuRequested.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, reg](const QPoint& pos) { showFolderMenu(reg, pos); });

    const FolderControls& c = areas_.folders[registerIndex(reg)];
    // A button that is null is left unwired, so a register may lack some of the controls.
    const auto wire = [this](QAbstractButton* b, auto work) {
        if (b)
            connect(b, &QAbstractButton::clicked, this, work);
    };
    // A menu entry presses its button, so a disabled button keeps its entry from acting too.
    const auto wireEntry = [this](QAction* a, QAbstractButton* b) {
        if (a)
            connect(a, &QAction::triggered, this, [this, b] { press(b); });
    };
    if (reg == Register::Internal) {
        // "Новая папка" presses the hidden button that creates the folder.
        wire(c.create, [this, reg] { press(areas_.folders[registerIndex(reg)].createHidden); });
        wire(c.createHidden, [this, reg] { NewFolder(reg); });
    } else {
        wire(c.create, [this, reg] { NewFolder(reg); });
    }
    wire(c.rename, [this, reg] { RenameFolder(reg); });
    wire(c.remove, [this, reg] { DeleteFolder(reg); });
    wire(c.refresh, [this, reg] { RefreshFolderCounts(reg); });
    wire(c.rights, [this, reg] { FolderRights(reg); });
    wire(c.captions, [this, reg] { RefreshFolderCaptions(reg); });
    wireEntry(c.menuCreate, c.create);
    wireEntry(c.menuRename, c.rename);
    wireEntry(c.menuRemove, c.remove);
    wireEntry(c.menuRefresh, c.refresh);
    wireEntry(c.menuRights, c.rights);
    if (auto* menu = areas_.folderMenu[registerIndex(reg)])
        connect(menu, &QMenu::aboutToShow, this,
                reg == Register::Internal ? &RegisterLists::FolderDocMenuPopup : &RegisterLists::FolderLtrMenuPopup);
}

// ---- tree handling ----

bool RegisterLists::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (Register reg : kRegisters) {
            if (watched != areas_.folderTree[registerIndex(reg)]->viewport())
                continue;
            // A right press arms the menu in either register and leaves LastLtrFolderKey as it
            // was.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                menuArmed_[registerIndex(reg)] = true;
            } else if (reg == Register::Correspondence) {
                // The filter runs before the tree handles the press, so focusedKey still names the
                // folder being left, not the one under the mouse.
                const QVariant before = ltrFolders->focusedKey();
                if (before.isValid())
                    LastLtrFolderKey = before.toLongLong();
            }
            break;
        }
    }
    // The base answers false, which lets the press go on to the tree and move the focus.
    return QObject::eventFilter(watched, event);
}

// Opens the folder menu at pos if eventFilter has armed it; a request from the keyboard with no
// right press before it does nothing.
void RegisterLists::showFolderMenu(Register reg, const QPoint& pos)
{
    // The menu opens only after a right press on the tree.
    if (!menuArmed_[registerIndex(reg)])
        return;
    QTreeView* view = areas_.folderTree[registerIndex(reg)];
    // pos is in viewport coordinates, so the viewport maps it. exec returns when the menu closes;
    // aboutToShow has cleared the flag long before, and the reset below also covers a register
    // without a menu.
    if (auto* menu = areas_.folderMenu[registerIndex(reg)])
        menu->exec(view->viewport()->mapToGlobal(pos));
    menuArmed_[registerIndex(reg)] = false;
}

// Connected to aboutToShow of the internal register's menu, so one right press is spent on one
// opening. The fixed index has to agree with registerIndex(Register::Internal).
void RegisterLists::FolderDocMenuPopup()
{
    menuArmed_[0] = false;
}

// The counterpart for correspondence; its fixed index has to agree with
// registerIndex(Register::Correspondence).
void RegisterLists::FolderLtrMenuPopup()
{
    menuArmed_[1] = false;
}

// ---- commands ----

void RegisterLists::NewFolder(Register reg)
{
    QString name;
    InputValue(program_, kFolderPrompt, kFolderPrompt, name);
    if (name.isEmpty())
        return;
    const RegisterInfo& info = RegisterInfo::of(reg);
    SqliteDb& db = program_.mainDb();
    const FolderTreeModel::Folder* focused = folders(reg)->focused();
    // With nothing focused, or with the folder of all documents focused, the new folder gets
    // parent 0; otherwise it goes under the focused one.
    const qint64 parent = (!focused || focused->name == AllFolderName()) ? 0 : focused->key;
    // The new key comes back as text; an empty one means the name is taken, and nothing is
    // journalled or reloaded.
    const QString key = FolderStore(db, info).addFolder(name, parent);
    if (key.isEmpty()) {
        program_.dialogs().message(areas_.window, QStringLiteral("Папка ") + name + QStringLiteral(" уже существует!"));
        return;
    }
    const QString title = journalTitle(reg, "Добавление");
    const QString text = QStringLiteral("Добавлена папка ") + name;
    // Correspondence is journalled before the tree and list are refreshed, internal documents
    // after. If a refresh throws, the first register already has its journal row and the second
    // has none.
    if (reg == Register::Correspondence)
        WriteJournal(program_, title, text, key, info.journalTag);
    folders(reg)->reload(db, key.toLongLong());
    refresh(reg);
    RefreshFolderCaptions(reg);
    if (reg == Register::Internal)
        WriteJournal(program_, title, text, key, info.journalTag);
}

void RegisterLists::RenameFolder(Register reg)
{
    const QString selected = loadedFolder_[registerIndex(reg)];
    if (IsSystemFolder(selected)) {
        program_.dialogs().message(areas_.window, QStringLiteral("Данная папка является системной и ее нельзя изменить"));
        return;
    }
    const FolderTreeModel::Folder* focused = folders(reg)->focused();
    if (!focused)
        return;
    // Key and name are copied out of the model's folder, so the steps after the dialog and the
    // reload do not depend on that pointer.
    const qint64 key = focused->key;
    const QString old = focused->name;
    // Starting from the old name makes the dialog offer it for editing.
    QString name = old;
    // Closing the dialog without "Да" changes nothing.
    if (!InputValue(program_, kFolderPrompt, kFolderPrompt, name) || name.isEmpty())
        return;
    const RegisterInfo& info = RegisterInfo::of(reg);
    if (!FolderStore(program_.mainDb(), info).renameFolder(key, old, name)) {
        program_.dialogs().message(areas_.window, QStringLiteral("Папка ") + name + QStringLiteral(" уже существует!"));
        return;
    }
    const QString title = journalTitle(reg, "Изменение");
    const QString text = QStringLiteral("Изменена папка ") + old + QStringLiteral(" на ") + name;
    if (reg == Register::Correspondence)
        WriteJournal(program_, title, text, QString::number(key), info.journalTag);
    // The captions come first because that step reloads the tree; only then can focusName find the
    // folder under its new name.
    RefreshFolderCaptions(reg);
    folders(reg)->focusName(name);
    refresh(reg);
    if (reg == Register::Internal)
        WriteJournal(program_, title, text, QString::number(key), info.journalTag);
}

void RegisterLists::DeleteFolder(Register reg)
{
    const QString selected = loadedFolder_[registerIndex(reg)];
    if (IsSystemFolder(selected)) {
        program_.dialogs().message(areas_.window, QStringLiteral("Данная папка является системной и ее нельзя удалить"));
        return;
    }
    // Only answer 1 goes on to the deletion.
    if (AskQuestion(program_,
                    QStringLiteral("При удалении папки все находящиеся в ней документы переместятся в папку "
                                   "\"Удалённые\""),
                    QuestionYesCancel)
        != 1)
        return;
    const FolderTreeModel::Folder* focused = folders(reg)->focused();
    if (!focused)
        return;
    const qint64 key = focused->key;
    const QString name = focused->name;
    const RegisterInfo& info = RegisterInfo::of(reg);
    SqliteDb& db = program_.mainDb();
    const CurrentUserRecord& user = program_.CurrentUser;
    // The names are gathered while the folder rows still exist, as the subtree is read from them.
    // For a user who is not an administrator, subfolders closed to him, and what is reachable only
    // through them, are not among the names.
    const QStringList names = FolderSet(db, info).subtree(key, name, user.UserKey, user.isAdmin());

    // The journal row is written before anything is removed, in both registers.
    WriteJournal(program_, journalTitle(reg, "Удаление"), QStringLiteral("Удалена папка ") + name,
                 QString::number(key), info.journalTag);
    FolderStore store(db, info);
    store.deleteFolderRows(key, names);
    // A failure to move the documents leaves them under the old name, and is shown.
    try {
        store.moveDocumentsToDeleted(names);
    } catch (const AppError& e) {
        program_.dialogs().showError(areas_.window, e);
    }
    // Reached after a failed move too, so the tree shows the folder rows as they now are. The
    // deleted folder can no longer hold the focus, which goes to the folder of all documents.
    RefreshFolderCaptions(reg);
    folders(reg)->focusName(AllFolderName());
    refresh(reg);
}

void RegisterLists::RefreshFolderCounts(Register reg)
{
    // The focus is remembered by name, since the reload below is given no key to return to. The
    // counts are stored before that reload, which reads them back from the database.
    const QString remembered = folders(reg)->focusedName();
    StoreFolderCounts(reg);
    folders(reg)->reload(program_.mainDb());
    folders(reg)->focusName(remembered);
    refresh(reg);
}

void RegisterLists::StoreFolderCounts(Register reg)
{
    const RegisterInfo& info = RegisterInfo::of(reg);
    SqliteDb& db = program_.mainDb();
    const CurrentUserRecord& user = program_.CurrentUser;

    // One pass over the register: the documents the user may see, per folder name (and page).
    FolderStore store(db, info);
    // Only correspondence is narrowed to the current page's kinds; internal documents pass an
    // empty string.
    const QHash<QString, qint64> counts =
        store.visibleCounts(reg == Register::Correspondence ? ltrPageVids() : QString(),
                            AccessFilterOnce(program_, info, user.Group, user.UserKey, user.UserName));
    // Folded like the keys of counts, or the comparison below would miss it.
    const QString deleted = foldCase(DeletedFolderName());
    // The total for the folder of all documents. With 3 documents in one folder, 2 in another and
    // 4 deleted, that folder gets 5 and the deleted one 4.
    qint64 notDeleted = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.key() != deleted)
            notDeleted += it.value();

    // Counted first, written after: the write lock is held for the writes only.
    const FolderSet set(db, info);
    QList<QPair<qint64, qint64>> counted;
    for (const FolderRow& row : set.rows()) {
        // Keeps the window repainting during a long count while clicks and keys wait, so no
        // command can be started by the user halfway through.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A folder's figure includes its open subfolders: 3 of its own and 2 in a child give 5.
        // The two special folders below replace this sum.
        qint64 n = sumFor(counts, set.subtree(row.key, row.name, user.UserKey, user.isAdmin()));
        if (row.name == DeletedFolderName())
            n = counts.value(deleted);
        else if (row.name == AllFolderName())
            n = notDeleted;
        counted.append({row.key, n});
    }
    store.writeCounts(counted);
}

void RegisterLists::RefreshFolderCaptions(Register reg)
{
    const RegisterInfo& info = RegisterInfo::of(reg);
    SqliteDb& db = program_.mainDb();
    const CurrentUserRecord& user = program_.CurrentUser;
    FolderStore store(db, info);
    // Unlike StoreFolderCounts, no access filter or page is passed here, so captions and stored
    // counts can differ for the same folder.
    const QHash<QString, qint64> counts = store.allCounts();
    // Made first, written after: the write lock is held for the captions that changed only.
    const FolderSet set(db, info);
    QList<QPair<qint64, QString>> captions;
    for (const FolderRow& row : set.rows()) {
        // The subtree still follows the current user's rights, so the total in a caption depends
        // on who refreshed it last.
        const qint64 n = sumFor(counts, set.subtree(row.key, row.name, user.UserKey, user.isAdmin()));
        // A folder "Приказы" with 5 documents becomes "Приказы (Всего : 5 )". The caption is built
        // from the plain name each time, so totals do not pile up.
        captions.append({row.key, row.name + QStringLiteral(" (Всего : ") + QString::number(n) + QStringLiteral(" )")});
    }
    store.writeCaptions(captions);
    // The focused key is taken before the reload and handed to it, so the user stays on the same
    // folder.
    folders(reg)->reload(db, folders(reg)->focusedKey());
}

void RegisterLists::FolderRights(Register reg)
{
    const QString selected = loadedFolder_[registerIndex(reg)];
    if (IsSystemFolder(selected)) {
        program_.dialogs().message(
            areas_.window, QStringLiteral("Данная папка является системной. Для системной папки нельзя задать права доступа!"));
        return;
    }
    const QVariant key = folders(reg)->focusedKey();
    if (!key.isValid())
        return;
    const CurrentUserRecord& user = program_.CurrentUser;
    // Whoever is shut out of a folder may not edit its rights either. A folder without an access
    // list passes for everyone, an administrator passes always.
    if (FolderRefuses(program_.mainDb(), RegisterInfo::of(reg), key, user.UserKey, user.isAdmin())) {
        program_.dialogs().message(areas_.window, QStringLiteral("У Вас нет прав доступа к данной папке!"));
        return;
    }
    // The rights window is looked up among the program's windows; when it is not found, the
    // command ends quietly.
    if (auto* dialog = program_.windows().find<FolderRightsDialog>(QStringLiteral("TFormPrava")))
        dialog->openForFolder(reg, key.toLongLong());
}
