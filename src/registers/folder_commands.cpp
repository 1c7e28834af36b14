// The folder commands of both registers: new, rename, delete, counts, captions, rights, and the tree handling.

#include "registers/register_lists.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid_store.h"
#include "registers/access_rules.h"
#include "registers/folder_lists.h"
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

QString journalTitle(int kind, const char* action)
{
    return QString::fromUtf8(action)
           + (kind == 0 ? QStringLiteral(" папки для внутрених документов") : QStringLiteral(" папки для корреспонденции"));
}

// Documents per folder name (names folded as the database compares them).
QHash<QString, qint64> countByFolder(SqliteDb& db, const QString& sql, const QVariantList& params)
{
    QHash<QString, qint64> counts;
    SqlQuery q = db.query(sql, params);
    while (q.next())
        if (!q.isNull(0))
            counts[foldCase(q.text(0))] += q.integer(1);
    return counts;
}

// The documents filed under any of the names (each name counted once).
qint64 sumFor(const QHash<QString, qint64>& counts, const QStringList& names)
{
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

void RegisterLists::wireFolders(int kind)
{
    const bool internal = kind == 0;
    QTreeView* view = areas_.folderTree[kind];
    FolderTree* tree = new FolderTree(view, RegisterInfo::ofKind(kind), this);
    (internal ? docFolders : ltrFolders) = tree;
    connect(tree, &FolderTree::focusChanged, this,
            internal ? &RegisterLists::internalFolderFocused : &RegisterLists::correspondenceFolderFocused);
    view->viewport()->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, kind](const QPoint& pos) { showFolderMenu(kind, pos); });

    const FolderControls& c = areas_.folders[kind];
    const auto wire = [this](QAbstractButton* b, auto work) {
        if (b)
            connect(b, &QAbstractButton::clicked, this, work);
    };
    // A menu entry presses its button, so a disabled button keeps its entry from acting too.
    const auto wireEntry = [this](QAction* a, QAbstractButton* b) {
        if (a)
            connect(a, &QAction::triggered, this, [this, b] { press(b); });
    };
    if (internal) {
        // "Новая папка" presses the hidden button that creates the folder.
        wire(c.create, [this, kind] { press(areas_.folders[kind].createHidden); });
        wire(c.createHidden, [this, kind] { NewFolder(kind); });
    } else {
        wire(c.create, [this, kind] { NewFolder(kind); });
    }
    wire(c.rename, [this, kind] { RenameFolder(kind); });
    wire(c.remove, [this, kind] { DeleteFolder(kind); });
    wire(c.refresh, [this, kind] { RefreshFolderCounts(kind); });
    wire(c.rights, [this, kind] { FolderRights(kind); });
    wire(c.captions, [this, kind] { RefreshFolderCaptions(kind); });
    wireEntry(c.menuCreate, c.create);
    wireEntry(c.menuRename, c.rename);
    wireEntry(c.menuRemove, c.remove);
    wireEntry(c.menuRefresh, c.refresh);
    wireEntry(c.menuRights, c.rights);
    if (auto* menu = areas_.folderMenu[kind])
        connect(menu, &QMenu::aboutToShow, this,
                internal ? &RegisterLists::FolderDocMenuPopup : &RegisterLists::FolderLtrMenuPopup);
}

// ---- tree handling ----

bool RegisterLists::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const int kind = watched == areas_.folderTree[0]->viewport() ? 0
                         : watched == areas_.folderTree[1]->viewport() ? 1
                                                                      : -1;
        if (kind >= 0) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                menuArmed_[kind] = true;
            } else if (kind == 1) {
                const QVariant before = ltrFolders->focusedKey();
                if (before.isValid())
                    LastLtrFolderKey = before.toLongLong();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void RegisterLists::showFolderMenu(int kind, const QPoint& pos)
{
    // The menu opens only after a right press on the tree.
    if (!menuArmed_[kind])
        return;
    QTreeView* view = areas_.folderTree[kind];
    if (auto* menu = areas_.folderMenu[kind])
        menu->exec(view->viewport()->mapToGlobal(pos));
    menuArmed_[kind] = false;
}

void RegisterLists::FolderDocMenuPopup()
{
    menuArmed_[0] = false;
}

void RegisterLists::FolderLtrMenuPopup()
{
    menuArmed_[1] = false;
}

// ---- commands ----

void RegisterLists::NewFolder(int kind)
{
    QString name;
    InputValue(program_, kFolderPrompt, kFolderPrompt, name);
    if (name.isEmpty())
        return;
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    SqliteDb& db = program_.mainDb();
    const QString table = sqlName(reg.folderTable);
    const FolderTreeModel::Folder* focused = folders(kind)->focused();
    const qint64 parent = (!focused || focused->name == AllFolderName()) ? 0 : focused->key;
    bool exists = false;
    QString key;
    {
        SqlTransaction tx(db);
        exists = db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE [PAPKA] = ? LIMIT 1").arg(table), {name}).isValid();
        if (!exists) {
            db.exec(QStringLiteral("INSERT INTO %1 ([PAPKA], [IMAGEINDEX], [COUNTS], [DOP3]) VALUES (?, 0, 0, ?)")
                        .arg(table),
                    {name, parent});
            key = QString::number(db.lastInsertId());
        }
        tx.commit();
    }
    if (exists) {
        program_.dialogs().message(areas_.window, QStringLiteral("Папка ") + name + QStringLiteral(" уже существует!"));
        return;
    }
    const QString title = journalTitle(kind, "Добавление");
    const QString text = QStringLiteral("Добавлена папка ") + name;
    if (kind == 1)
        WriteJournal(program_, title, text, key, reg.journalTag);
    folders(kind)->reload(db, key.toLongLong());
    refresh(kind);
    RefreshFolderCaptions(kind);
    if (kind == 0)
        WriteJournal(program_, title, text, key, reg.journalTag);
}

void RegisterLists::RenameFolder(int kind)
{
    const QString selected = loadedFolder_[kind];
    if (IsSystemFolder(selected)) {
        program_.dialogs().message(areas_.window, QStringLiteral("Данная папка является системной и ее нельзя изменить"));
        return;
    }
    const FolderTreeModel::Folder* focused = folders(kind)->focused();
    if (!focused)
        return;
    const qint64 key = focused->key;
    const QString old = focused->name;
    QString name = old;
    // Closing the dialog without "Да" changes nothing.
    if (!InputValue(program_, kFolderPrompt, kFolderPrompt, name) || name.isEmpty())
        return;
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    SqliteDb& db = program_.mainDb();
    const QString table = sqlName(reg.folderTable);
    bool exists = false;
    {
        SqlTransaction tx(db);
        exists = db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE [PAPKA] = ? AND [Код] <> ? LIMIT 1").arg(table),
                           {name, key})
                     .isValid();
        if (!exists) {
            db.exec(QStringLiteral("UPDATE %1 SET [PAPKA] = ? WHERE [Код] = ?").arg(table), {name, key});
            db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                        .arg(sqlName(reg.table), sqlName(reg.folderColumn)),
                    {name, old});
        }
        tx.commit();
    }
    if (exists) {
        program_.dialogs().message(areas_.window, QStringLiteral("Папка ") + name + QStringLiteral(" уже существует!"));
        return;
    }
    const QString title = journalTitle(kind, "Изменение");
    const QString text = QStringLiteral("Изменена папка ") + old + QStringLiteral(" на ") + name;
    if (kind == 1)
        WriteJournal(program_, title, text, QString::number(key), reg.journalTag);
    RefreshFolderCaptions(kind);
    folders(kind)->focusName(name);
    refresh(kind);
    if (kind == 0)
        WriteJournal(program_, title, text, QString::number(key), reg.journalTag);
}

void RegisterLists::DeleteFolder(int kind)
{
    const QString selected = loadedFolder_[kind];
    if (IsSystemFolder(selected)) {
        program_.dialogs().message(areas_.window, QStringLiteral("Данная папка является системной и ее нельзя удалить"));
        return;
    }
    if (AskQuestion(program_,
                    QStringLiteral("При удалении папки все находящиеся в ней документы переместятся в папку "
                                   "\"Удалённые\""),
                    QuestionYesCancel)
        != 1)
        return;
    const FolderTreeModel::Folder* focused = folders(kind)->focused();
    if (!focused)
        return;
    const qint64 key = focused->key;
    const QString name = focused->name;
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    SqliteDb& db = program_.mainDb();
    const CurrentUserRecord& user = program_.CurrentUser;
    const QStringList names = FolderSet(db, reg).subtree(key, name, user.UserKey, user.isAdmin());

    WriteJournal(program_, journalTitle(kind, "Удаление"), QStringLiteral("Удалена папка ") + name,
                 QString::number(key), reg.journalTag);
    const QString table = sqlName(reg.folderTable);
    {
        SqlTransaction tx(db);
        db.exec(QStringLiteral("DELETE FROM %1 WHERE [Код] = ?").arg(table), {key});
        for (const QString& n : names)
            db.exec(QStringLiteral("DELETE FROM %1 WHERE [PAPKA] = ?").arg(table), {n});
        db.exec(QStringLiteral("DELETE FROM [PAPK_USE] WHERE [IS_DOC] = ? AND [ID_PAPKA] = ?"),
                {reg.folderAccessKind, key});
        tx.commit();
    }
    // A failure to move the documents leaves them under the old name, and is shown.
    try {
        SqlTransaction tx(db);
        for (const QString& n : names)
            db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(sqlName(reg.table), sqlName(reg.folderColumn)),
                    {DeletedFolderName(), n});
        tx.commit();
    } catch (const AppError& e) {
        program_.dialogs().showError(areas_.window, e);
    }
    RefreshFolderCaptions(kind);
    folders(kind)->focusName(AllFolderName());
    refresh(kind);
}

void RegisterLists::RefreshFolderCounts(int kind)
{
    const QString remembered = folders(kind)->focusedName();
    StoreFolderCounts(kind);
    folders(kind)->reload(program_.mainDb());
    folders(kind)->focusName(remembered);
    refresh(kind);
}

void RegisterLists::StoreFolderCounts(int kind)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    SqliteDb& db = program_.mainDb();
    const CurrentUserRecord& user = program_.CurrentUser;

    // One pass over the register: the documents the user may see, per folder name (and page).
    const QString table = sqlName(reg.table);
    const QString folder = table + QLatin1Char('.') + sqlName(reg.folderColumn);
    SqlPart count;
    count.sql = QStringLiteral("SELECT %1, COUNT(*) FROM %2 WHERE 1").arg(folder, table);
    if (kind == 1) {
        count += QStringLiteral(" AND [LTR].[VIDS] = ?");
        count.params << ltrPageVids();
    }
    count += AccessFilterOnce(program_, reg, user.Group, user.UserKey, user.UserName);
    count += QStringLiteral(" GROUP BY +") + folder;  // read in table order, not through the folder index
    const QHash<QString, qint64> counts = countByFolder(db, count.sql, count.params);
    const QString deleted = foldCase(DeletedFolderName());
    qint64 notDeleted = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.key() != deleted)
            notDeleted += it.value();

    // Counted first, written after: the write lock is held for the writes only.
    const FolderSet set(db, reg);
    QList<QPair<qint64, qint64>> counted;
    for (const FolderRow& row : set.rows()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        qint64 n = sumFor(counts, set.subtree(row.key, row.name, user.UserKey, user.isAdmin()));
        if (row.name == DeletedFolderName())
            n = counts.value(deleted);
        else if (row.name == AllFolderName())
            n = notDeleted;
        counted.append({row.key, n});
    }
    const QString update = QStringLiteral("UPDATE %1 SET [COUNTS] = ? WHERE [Код] = ? AND [COUNTS] IS NOT ?")
                               .arg(sqlName(reg.folderTable));
    SqlTransaction tx(db);
    for (const auto& [key, n] : counted)
        db.exec(update, {n, key, n});
    tx.commit();
}

void RegisterLists::RefreshFolderCaptions(int kind)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    SqliteDb& db = program_.mainDb();
    const CurrentUserRecord& user = program_.CurrentUser;
    const QString folder = sqlName(reg.folderColumn);
    const QHash<QString, qint64> counts = countByFolder(
        db, QStringLiteral("SELECT %1, COUNT(*) FROM %2 GROUP BY %1").arg(folder, sqlName(reg.table)), {});
    // Made first, written after: the write lock is held for the captions that changed only.
    const FolderSet set(db, reg);
    QList<QPair<qint64, QString>> captions;
    for (const FolderRow& row : set.rows()) {
        const qint64 n = sumFor(counts, set.subtree(row.key, row.name, user.UserKey, user.isAdmin()));
        captions.append({row.key, row.name + QStringLiteral(" (Всего : ") + QString::number(n) + QStringLiteral(" )")});
    }
    const QString update =
        QStringLiteral("UPDATE %1 SET [DOP1] = ? WHERE [Код] = ? AND [DOP1] IS NOT ? COLLATE BINARY").arg(sqlName(reg.folderTable));
    SqlTransaction tx(db);
    for (const auto& [key, caption] : captions)
        db.exec(update, {caption, key, caption});
    tx.commit();
    folders(kind)->reload(db, folders(kind)->focusedKey());
}

void RegisterLists::FolderRights(int kind)
{
    const QString selected = loadedFolder_[kind];
    if (IsSystemFolder(selected)) {
        program_.dialogs().message(
            areas_.window, QStringLiteral("Данная папка является системной. Для системной папки нельзя задать права доступа!"));
        return;
    }
    const QVariant key = folders(kind)->focusedKey();
    if (!key.isValid())
        return;
    const CurrentUserRecord& user = program_.CurrentUser;
    if (FolderRefuses(program_.mainDb(), RegisterInfo::ofKind(kind), key, user.UserKey, user.isAdmin())) {
        program_.dialogs().message(areas_.window, QStringLiteral("У Вас нет прав доступа к данной папке!"));
        return;
    }
    if (auto* dialog = program_.windows().find<FolderRightsDialog>(QStringLiteral("TFormPrava")))
        dialog->openForFolder(kind, key.toLongLong());
}
