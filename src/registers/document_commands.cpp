#include "registers/document_commands.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform_ui/grid/grid.h"
#include "registers/create_documents.h"
#include "registers/document_links.h"
#include "registers/folder_lists.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "reminders/reminder_store.h"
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

const QString kRefused = QStringLiteral("У Вас нет прав доступа для редактирования данного документа!");

// Statements take at most this many bound keys at once.
constexpr int kChunk = 500;

QString marks(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return out;
}

// Runs fn(placeholders, values) for the keys in chunks.
template <class Fn>
void forChunks(const QVariantList& keys, Fn fn)
{
    for (qsizetype from = 0; from < keys.size(); from += kChunk) {
        const QVariantList part = keys.mid(from, kChunk);
        fn(marks(int(part.size())), part);
    }
}

}  // namespace

// ---- copy ----

void CopyDocContent(SqliteDb& db, const QString& newKey, const QString& sourceKey, qint64 sourceCode, qint64 newCode)
{
    // The execution comment goes with its companion, so the two stay alike.
    db.exec(QStringLiteral(
                "UPDATE [DOC_V] SET ([DATADOC], [NAMEDOC], [INI], [INI_ID], [ISP], [ISP_ID], [ID_STATUS], [SODDOC], "
                "[PAPK], [DOP5], [istok_public], [date_public], [svodka_edit], [primechanie], [SODDOC1], "
                "[svodka_edit1], [primechanie1], [komm_ispol], [komm_ispol1], [NAMEDOC1]) = "
                "(SELECT s.[DATADOC], s.[NAMEDOC], s.[INI], s.[INI_ID], s.[ISP], s.[ISP_ID], s.[ID_STATUS], s.[SODDOC], "
                "s.[PAPK], s.[DOP5], s.[istok_public], s.[date_public], s.[svodka_edit], s.[primechanie], s.[SODDOC1], "
                "s.[svodka_edit1], s.[primechanie1], s.[komm_ispol], s.[komm_ispol1], s.[NAMEDOC1] "
                "FROM [DOC_V] s WHERE s.[Код] = ?) WHERE [Код] = ?"),
            {sourceCode, newCode});
    db.exec(QStringLiteral("INSERT INTO [DOC_PARAMS] ([IDDOC], [IDPARAM], [VALUE_PARAM]) "
                           "SELECT ?, [IDPARAM], [VALUE_PARAM] FROM [DOC_PARAMS] WHERE [IDDOC] = ? ORDER BY [KOD]"),
            {newCode, sourceCode});
    // Approval lines, then execution lines, each back in process.
    db.exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop1], [AGENT_ID], [dop2], [dop3], [DOP15], [dop6], [TIP], [dop4], "
                           "[dop5]) SELECT [dop1], [AGENT_ID], [dop2], [dop3], [DOP15], [dop6], [TIP], '0', ? "
                           "FROM [DOPTAB1] WHERE [dop5] = ? AND IFNULL([TIP], 0) = 0 ORDER BY [Код]"),
            {newKey, sourceKey});
    db.exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop1], [AGENT_ID], [dop2], [dop3], [DOP15], [dop6], [TIP], [dop4], "
                           "[dop5]) SELECT [dop1], [AGENT_ID], [dop2], [dop3], [DOP15], [dop6], [TIP], '0', ? "
                           "FROM [DOPTAB1] WHERE [dop5] = ? AND [TIP] = 1 ORDER BY [Код]"),
            {newKey, sourceKey});
    db.exec(QStringLiteral("INSERT INTO [DOC_P] ([NOMP], [VALUES], [OPISAN]) "
                           "SELECT ?, [VALUES], [OPISAN] FROM [DOC_P] WHERE [NOMP] = ? ORDER BY [Код]"),
            {newKey, sourceKey});
}

void CopyLtrContent(SqliteDb& db, const QString& newKey, const QString& sourceKey, qint64 sourceCode, qint64 newCode)
{
    db.exec(QStringLiteral("UPDATE [LTR] SET ([Opis], [NUM_OTP], [ID_STATUS], [Dop8], [dop9], [Kontrol], [SUMM_DOC], "
                           "[VIDS], [Opis1], [Dop81]) = (SELECT s.[Opis], s.[NUM_OTP], s.[ID_STATUS], s.[Dop8], "
                           "s.[dop9], s.[Kontrol], s.[SUMM_DOC], s.[VIDS], s.[Opis1], s.[Dop81] "
                           "FROM [LTR] s WHERE s.[Код] = ?) WHERE [Код] = ?"),
            {sourceCode, newCode});
    db.exec(QStringLiteral("INSERT INTO [LTR_PARAMS] ([IDDOC], [IDPARAM], [VALUE_PARAM]) "
                           "SELECT ?, [IDPARAM], [VALUE_PARAM] FROM [LTR_PARAMS] WHERE [IDDOC] = ? ORDER BY [KOD]"),
            {newCode, sourceCode});
    const QString lines = QStringLiteral(
        "INSERT INTO [SpisokSOG] ([FIO_SOG], [AGENT_ID], [ORG_SOG], [DOLG_SOG], [DOP4], [SOG_CHEK], [COMENT], [TIP], "
        "[LTR_NOM]) SELECT [FIO_SOG], [AGENT_ID], [ORG_SOG], [DOLG_SOG], [DOP4], [SOG_CHEK], [COMENT], [TIP], ? "
        "FROM [SpisokSOG] WHERE [LTR_NOM] = ? AND %1 ORDER BY [Код]");
    db.exec(lines.arg(QStringLiteral("IFNULL([TIP], 0) = 0")), {newKey, sourceKey});
    db.exec(lines.arg(QStringLiteral("[TIP] = 1")), {newKey, sourceKey});
    db.exec(QStringLiteral("INSERT INTO [OTHES] ([LTR_KOD], [PARAM], [OPISAN]) "
                           "SELECT ?, [PARAM], [OPISAN] FROM [OTHES] WHERE [LTR_KOD] = ? ORDER BY [Код]"),
            {newKey, sourceKey});
    db.exec(QStringLiteral("INSERT INTO [SpisokAG] ([NEME_AG], [AGENT_ID], [ORG_AG], [ORG_AG_ID], [DOLG_AG], [DOP1], "
                           "[ROL_AG], [Nom_Ltr]) SELECT [NEME_AG], [AGENT_ID], [ORG_AG], [ORG_AG_ID], [DOLG_AG], "
                           "[DOP1], [ROL_AG], ? FROM [SpisokAG] WHERE [Nom_Ltr] = ? ORDER BY [Код]"),
            {newKey, sourceKey});
}

// ---- access rule ----

QVariantList RefusedForChange(Program& program, int kind, const QVariantList& codes)
{
    const CurrentUserRecord& user = program.CurrentUser;
    QVariantList refused;
    if (user.isAdmin())
        return refused;
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    SqliteDb& db = program.mainDb();
    forChunks(codes, [&](const QString& in, const QVariantList& part) {
        QVariantList values = part;
        values << user.UserName << reg.accessCode << user.UserKey << user.Group;
        SqlQuery q = db.query(
            QStringLiteral("SELECT r.[Код] FROM %1 r WHERE r.[Код] IN (%2) AND IFNULL(r.[USER_ADD], '') <> ? "
                           "AND NOT EXISTS (SELECT 1 FROM [DOPTAB2] d WHERE d.[DOPT4] = r.%3 AND "
                           "((d.[DOPT3] = ? AND IFNULL(d.[DOPT6], '') = '' AND d.[DOPT1] = ?) "
                           "OR (d.[DOPT6] = 'Подразделение' AND d.[DOPT7] = ?)))")
                .arg(sqlName(reg.table), in, sqlName(reg.keyColumn)),
            values);
        while (q.next())
            refused << q.value(0);
    });
    return refused;
}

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
    btnSelect = new QPushButton(QStringLiteral("Выбрать"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnSelect, btnClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(btnSelect, &QPushButton::clicked, this, &FolderChooser::SelectClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void FolderChooser::showEvent(QShowEvent* event)
{
    ChosenKey = 0;
    ChosenName.clear();
    QDialog::showEvent(event);
}

void FolderChooser::load(const RegisterInfo& reg, const QString& nameField, const QString& parentField,
                            const QString& keyField)
{
    model_->clear();
    model_->setHorizontalHeaderLabels({QStringLiteral("Папки")});
    SqliteDb& db = program_.mainDb();
    const CurrentUserRecord& user = program_.CurrentUser;
    const FolderSet folders(db, reg);
    struct Row {
        qint64 key;
        QString name;
        QVariant parent;
        int image;
    };
    QList<Row> rows;
    SqlQuery q = db.query(QStringLiteral("SELECT %1, %2, %3, [IMAGEINDEX] FROM %4 ORDER BY %1")
                              .arg(sqlName(keyField), sqlName(nameField), sqlName(parentField), sqlName(reg.folderTable)));
    while (q.next()) {
        const qint64 key = q.integer(0);
        if (folders.isOpenTo(key, user.UserKey, user.isAdmin()))
            rows.append({key, q.text(1), q.value(2), int(q.integer(3))});
    }
    QHash<qint64, int> byKey;
    for (int i = 0; i < rows.size(); ++i)
        byKey.insert(rows.at(i).key, i);
    // A folder whose parent is not shown, is itself or lies in a loop of parents goes to the top.
    const auto parentOf = [&](int i) -> int {
        const Row& r = rows.at(i);
        if (r.parent.isNull())
            return -1;
        const auto it = byKey.constFind(r.parent.toLongLong());
        if (it == byKey.constEnd() || *it == i)
            return -1;
        QSet<int> seen{i};
        for (int p = *it; p >= 0;) {
            if (seen.contains(p))
                return -1;
            seen.insert(p);
            const QVariant up = rows.at(p).parent;
            const auto next = up.isNull() ? byKey.constEnd() : byKey.constFind(up.toLongLong());
            p = next == byKey.constEnd() ? -1 : *next;
        }
        return *it;
    };
    QList<QStandardItem*> items;
    for (const Row& r : rows) {
        auto* item = new QStandardItem(r.name);
        item->setData(r.key, Qt::UserRole);
        item->setData(r.image, Qt::UserRole + 1);
        item->setIcon(StandardIcon(r.image == 0 ? QStyle::SP_DirIcon : QStyle::SP_DirOpenIcon));
        items << item;
    }
    // Parents first, so that every child finds its parent's item in place.
    QList<bool> placed(rows.size(), false);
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
    if (model_->rowCount() > 0)
        tree->setCurrentIndex(model_->index(0, 0));
}

void FolderChooser::SelectClick()
{
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid())
        return;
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
    wire(0);
    wire(1);
}

void DocumentCommands::wire(int kind)
{
    const RegisterAreas& areas = lists_.areas();
    QWidget* window = areas.window;
    if (!window)
        return;
    const bool internal = kind == 0;
    const auto connectNamed = [&](const QString& name, void (DocumentCommands::*slot)()) {
        if (auto* button = window->findChild<QAbstractButton*>(name))
            connect(button, &QAbstractButton::clicked, this, slot);
        else if (auto* action = window->findChild<QAction*>(name))
            connect(action, &QAction::triggered, this, slot);
    };
    connectNamed(internal ? QStringLiteral("RzToolButton27") : QStringLiteral("RzToolButton30"),
                 internal ? &DocumentCommands::RzToolButton27Click : &DocumentCommands::RzToolButton30Click);
    connectNamed(internal ? QStringLiteral("btnCopyDoc") : QStringLiteral("btnCopyLtr"),
                 internal ? &DocumentCommands::RzToolButton27Click : &DocumentCommands::RzToolButton30Click);
    connectNamed(internal ? QStringLiteral("delToPapk") : QStringLiteral("delLtrPapk"),
                 internal ? &DocumentCommands::N13Click : &DocumentCommands::N3Click);
    connectNamed(internal ? QStringLiteral("delDoc") : QStringLiteral("delLtr"),
                 internal ? &DocumentCommands::N14Click : &DocumentCommands::N4Click);
    connectNamed(internal ? QStringLiteral("N25") : QStringLiteral("N26"),
                 internal ? &DocumentCommands::N25Click : &DocumentCommands::N26Click);

    // The drop-down of the "Удалить" tool button.
    if (auto* remove = window->findChild<QToolButton*>(internal ? QStringLiteral("RzToolButton14")
                                                                : QStringLiteral("RzToolButton3"))) {
        auto* menu = new QMenu(window);
        menu->setObjectName(internal ? QStringLiteral("PopupMenuDelDoc") : QStringLiteral("PopupMenuDelLtr"));
        QAction* toDeleted = menu->addAction(internal ? QStringLiteral("Поместить в папку удаленные")
                                                      : QStringLiteral("Поместить в папку удалённые"));
        toDeleted->setObjectName(internal ? QStringLiteral("N13") : QStringLiteral("N3"));
        QAction* del = menu->addAction(QStringLiteral("Удалить"));
        del->setObjectName(internal ? QStringLiteral("N14") : QStringLiteral("N4"));
        remove->setMenu(menu);
        remove->setPopupMode(QToolButton::InstantPopup);
        connect(toDeleted, &QAction::triggered, this, internal ? &DocumentCommands::N13Click : &DocumentCommands::N3Click);
        connect(del, &QAction::triggered, this, internal ? &DocumentCommands::N14Click : &DocumentCommands::N4Click);
    }

    // "Поместить в другую папку" in the list's menu, before "Удалить".
    if (QMenu* popup = areas.listMenu[kind]) {
        auto* other = new QAction(QStringLiteral("Поместить в другую папку"), popup);
        other->setObjectName(internal ? QStringLiteral("N27") : QStringLiteral("N28"));
        QAction* before = window->findChild<QAction*>(internal ? QStringLiteral("delDoc") : QStringLiteral("delLtr"));
        popup->insertAction(before && popup->actions().contains(before) ? before : nullptr, other);
        connect(other, &QAction::triggered, this, internal ? &DocumentCommands::N27Click : &DocumentCommands::N28Click);
    }

    // Rows dropped on a folder of the register's tree.
    if (QTreeView* tree = areas.folderTree[kind]) {
        tree->setAcceptDrops(true);
        tree->viewport()->setAcceptDrops(true);
        tree->viewport()->installEventFilter(this);
        tree->viewport()->setProperty("registerKind", kind);
    }
}

void DocumentCommands::RzToolButton27Click()
{
    copy(0);
}

void DocumentCommands::RzToolButton30Click()
{
    copy(1);
}

void DocumentCommands::N13Click()
{
    moveToDeleted(0);
}

void DocumentCommands::N3Click()
{
    moveToDeleted(1);
}

void DocumentCommands::N14Click()
{
    deleteSelected(0);
}

void DocumentCommands::N4Click()
{
    deleteSelected(1);
}

void DocumentCommands::N27Click()
{
    moveToOther(0);
}

void DocumentCommands::N28Click()
{
    moveToOther(1);
}

void DocumentCommands::N25Click()
{
    exportFiles(0);
}

void DocumentCommands::N26Click()
{
    exportFiles(1);
}

void DocumentCommands::copy(int kind)
{
    Grid* grid = lists_.grid(kind);
    const int row = grid ? grid->currentRow() : -1;
    if (row < 0)
        return;
    creation_.CopySourceKey = grid->value(row, RegisterInfo::ofKind(kind).keyColumn).toString();
    creation_.CopySourceKod = grid->key(row).toLongLong();
    creation_.CreateDocument(kind);
}

void DocumentCommands::exportFiles(int kind)
{
    Grid* grid = lists_.grid(kind);
    const int row = grid ? grid->currentRow() : -1;
    if (row < 0 || !program_.provides<AttachmentExport>())
        return;
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    program_.use<AttachmentExport>().ExportDocumentFiles(kind == 0 ? 1 : 0, grid->key(row).toLongLong());
}

QVariantList DocumentCommands::selectedCodes(int kind) const
{
    Grid* grid = lists_.grid(kind);
    if (!grid || grid->rowCount() == 0)
        return {};
    QVariantList codes = grid->selectedKeys();
    if (codes.isEmpty() && grid->currentRow() >= 0)
        codes << grid->currentKey();
    return codes;
}

bool DocumentCommands::checkRights(int kind, const QVariantList& codes)
{
    QWidget* window = lists_.areas().window;
    try {
        const bool noDeletes =
            program_.CurrentUser.isOn(kind == 0 ? QStringLiteral("IS_DOC_DEL") : QStringLiteral("IS_LTR_DEL"));
        if (!MayChangeDocuments(program_, kind) || noDeletes || !RefusedForChange(program_, kind, codes).isEmpty()) {
            program_.dialogs().message(window, kRefused);
            return false;
        }
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return false;
    }
    return true;
}

void DocumentCommands::refreshTree(int kind)
{
    try {
        lists_.RefreshFolderCounts(kind);
    } catch (const std::exception& e) {
        program_.dialogs().showError(lists_.areas().window, e);
    }
}

void DocumentCommands::moveToDeleted(int kind)
{
    const QVariantList codes = selectedCodes(kind);
    if (codes.isEmpty() || !checkRights(kind, codes))
        return;
    if (AskQuestion(program_, QStringLiteral("Поместить в папку \"Удалённые\"?"), QuestionYesCancel) != 1)
        return;
    moveRows(kind, codes, DeletedFolderName());
    refreshTree(kind);
}

void DocumentCommands::moveRows(int kind, const QVariantList& codes, const QString& folder)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    const bool toDeleted = folder == DeletedFolderName();
    QWidget* window = lists_.areas().window;
    QStringList skipped;
    try {
        SqliteDb& db = program_.mainDb();
        SqlTransaction tx(db);
        const QString read = QStringLiteral("SELECT [NOMER_DOC] FROM %1 WHERE [Код] = ?").arg(sqlName(reg.table));
        const QString update =
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE [Код] = ?").arg(sqlName(reg.table), sqlName(reg.folderColumn));
        const QString title = kind == 0 ? QStringLiteral("Поместить в папку \"Удалённые\" внутренний документ")
                                        : QStringLiteral("Поместить в папку \"Удалённые\" корреспонденцию");
        const QString textBefore = kind == 0 ? QStringLiteral("Внутрений документ ") : QStringLiteral("Корреспонденция ");
        const QString textAfter =
            kind == 0 ? QStringLiteral(" помещен в удаленные") : QStringLiteral(" помещена в удаленные");
        const QString tag = kind == 0 ? QStringLiteral("DOC") : QStringLiteral("LTR");
        // One row at a time: a failing row is skipped and named.
        const auto moveOne = [&](const QVariant& code) {
            QString number = code.toString();
            try {
                SqlTransaction one(db);
                const SqlRows row = db.select(read, {code});
                if (row.isEmpty())
                    return;  // deleted meanwhile
                number = row.value(0, 0).toString();
                db.exec(update, {folder, code});
                if (toDeleted)
                    WriteJournal(program_, title, textBefore + number + textAfter, code.toString(), tag);
                one.commit();
            } catch (const DatabaseError& e) {
                skipped << number + QStringLiteral(": ") + describeError(e);
            }
        };
        // Many rows at once, each chunk in one step; a chunk that fails goes row by row.
        forChunks(codes, [&](const QString& in, const QVariantList& part) {
            try {
                SqlTransaction chunk(db);
                if (toDeleted) {
                    QVariantList values{title, textBefore, textAfter, program_.CurrentUser.UserName, tag,
                                        program_.now()};
                    values += part;
                    db.exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO], [VALUE_SPR], [USER_ADD], [KOD_OBJECT], "
                                           "[TYPE_OBJECT], [DATE_ADD]) SELECT ?, ? || IFNULL([NOMER_DOC], '') || ?, ?, "
                                           "CAST([Код] AS TEXT), ?, ? FROM %1 WHERE [Код] IN (%2) ORDER BY [Код]")
                                .arg(sqlName(reg.table), in),
                            values);
                }
                QVariantList values{folder};
                values += part;
                db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE [Код] IN (%3)")
                            .arg(sqlName(reg.table), sqlName(reg.folderColumn), in),
                        values);
                chunk.commit();
            } catch (const DatabaseError&) {
                for (const QVariant& code : part)
                    moveOne(code);
            }
        });
        tx.commit();
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return;
    }
    if (!skipped.isEmpty())
        program_.dialogs().message(window, QStringLiteral("Не перемещены документы:\n") + skipped.join(QLatin1Char('\n')));
}

void DocumentCommands::moveToFolder(int kind, const QVariantList& codes, const QString& folder, const QString& question)
{
    QWidget* window = lists_.areas().window;
    if (!MayChangeDocuments(program_, kind)) {
        program_.dialogs().message(window, kRefused);
        return;
    }
    const bool toDeleted = folder == DeletedFolderName();
    if (toDeleted && !checkRights(kind, codes))
        return;
    if (AskQuestion(program_, question, QuestionYesCancel) != 1)
        return;
    moveRows(kind, codes, folder);
    refreshTree(kind);
}

FolderChooser* DocumentCommands::CreateFolderPicker(const RegisterInfo& reg, const QString& nameField,
                                                       const QString& parentField, const QString& keyField)
{
    picker_->load(reg, nameField, parentField, keyField);
    return picker_;
}

void DocumentCommands::moveToOther(int kind)
{
    QWidget* window = lists_.areas().window;
    const QVariantList codes = selectedCodes(kind);
    if (codes.isEmpty())
        return;
    if (!MayChangeDocuments(program_, kind)) {
        program_.dialogs().message(window, kRefused);
        return;
    }
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    try {
        CreateFolderPicker(reg, QStringLiteral("PAPKA"), QStringLiteral("DOP3"), QStringLiteral("Код"));
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return;
    }
    picker_->ChosenKey = 0;
    picker_->ChosenName.clear();
    program_.dialogs().execModal(*picker_);
    const QString name = picker_->ChosenName;
    if (picker_->ChosenKey <= 0 || name == AllFolderName())
        return;
    moveToFolder(kind, codes, name,
                 QStringLiteral("Переместить ") + QString::number(codes.size()) + QStringLiteral(" в папку \"") + name
                     + QStringLiteral("\""));
}

void DocumentCommands::DropRowsOnFolder(int kind, const QVariantList& codes, const QString& folderName)
{
    QWidget* window = lists_.areas().window;
    if (codes.isEmpty())
        return;
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    QString name;
    QString question;
    try {
        SqliteDb& db = program_.mainDb();
        const SqlRows folder = db.select(
            QStringLiteral("SELECT [Код], [PAPKA] FROM %1 WHERE [PAPKA] = ? ORDER BY [Код] LIMIT 1").arg(sqlName(reg.folderTable)),
            {folderName});
        if (folder.isEmpty())
            return;
        name = folder.value(0, 1).toString();
        if (name == AllFolderName())
            return;
        const CurrentUserRecord& user = program_.CurrentUser;
        if (FolderRefuses(db, reg, folder.value(0, 0), user.UserKey, user.isAdmin())) {
            program_.dialogs().message(window, QStringLiteral("У Вас нет прав доступа к данной папке!"));
            return;
        }
        if (codes.size() == 1) {
            const QString number =
                db.scalar(QStringLiteral("SELECT [NOMER_DOC] FROM %1 WHERE [Код] = ?").arg(sqlName(reg.table)), {codes.first()})
                    .toString();
            question = QStringLiteral("Переместить документ №") + number + QStringLiteral(" в папку \"") + name
                       + QStringLiteral("\"");
        } else {
            question = QStringLiteral("Переместить ") + QString::number(codes.size()) + QStringLiteral(" в папку \"") + name
                       + QStringLiteral("\"");
        }
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        return;
    }
    moveToFolder(kind, codes, name, question);
}

bool DocumentCommands::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* tree = viewport ? qobject_cast<QTreeView*>(viewport->parentWidget()) : nullptr;
    if (!tree)
        return QObject::eventFilter(watched, event);
    const int kind = viewport->property("registerKind").toInt();
    auto* drop = static_cast<QDropEvent*>(event);
    Grid* grid = lists_.grid(kind);
    const QMimeData* mime = drop->mimeData();
    if (!grid || !mime || !mime->hasFormat(Grid::dragMimeType()) || Grid::draggedFrom(mime) != grid->objectName())
        return QObject::eventFilter(watched, event);
    const QModelIndex index = tree->indexAt(drop->position().toPoint());
    if (type != QEvent::Drop) {
        // The folder under the pointer opens with its descendants.
        if (index.isValid())
            tree->expandRecursively(index);
        drop->acceptProposedAction();
        return true;
    }
    drop->acceptProposedAction();
    if (index.isValid()) {
        const QString name = index.siblingAtColumn(0).data(Qt::DisplayRole).toString();
        const QVariantList codes = Grid::draggedKeys(mime);
        // The question is modal: answer it after the drag has ended.
        QMetaObject::invokeMethod(this, [this, kind, codes, name] { DropRowsOnFolder(kind, codes, name); },
                                  Qt::QueuedConnection);
    }
    return true;
}

void DocumentCommands::deleteStep(DeleteStep step)
{
    if (deleteCheckpoint_)
        deleteCheckpoint_(step);
}

void DocumentCommands::deleteSelected(int kind)
{
    const QVariantList codes = selectedCodes(kind);
    if (codes.isEmpty() || !checkRights(kind, codes))
        return;
    if (AskQuestion(program_, QStringLiteral("Удалить документ?"), QuestionYesCancel) != 1)
        return;
    const bool internal = kind == 0;
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    QWidget* window = lists_.areas().window;
    QStringList skipped;
    try {
        SqliteDb& db = program_.mainDb();
        SqlTransaction tx(db);
        const QString read =
            QStringLiteral("SELECT %1, [NOMER_DOC] FROM %2 WHERE [Код] = ?").arg(sqlName(reg.keyColumn), sqlName(reg.table));
        const QString shared = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND [Код] <> ? LIMIT 1")
                                   .arg(sqlName(reg.table), sqlName(reg.keyColumn));
        const QString files = internal ? QStringLiteral("[DOC_F]") : QStringLiteral("[FILES]");
        const QString fileOwner = internal ? QStringLiteral("[NOMF]") : QStringLiteral("[KOD_LTR]");
        // Rows keyed by the string key, then rows keyed by Код.
        const QStringList byKey = internal
            ? QStringList{QStringLiteral("[DOC_F] WHERE [NOMF] = ?"), QStringLiteral("[DOC_P] WHERE [NOMP] = ?"),
                          QStringLiteral("[DOPTAB1] WHERE [dop5] = ?"), QStringLiteral("[DOPTAB2] WHERE [DOPT3] = '1' AND [DOPT4] = ?")}
            : QStringList{QStringLiteral("[SpisokAG] WHERE [Nom_Ltr] = ?"), QStringLiteral("[SpisokSOG] WHERE [LTR_NOM] = ?"),
                          QStringLiteral("[FILES] WHERE [KOD_LTR] = ?"), QStringLiteral("[OTHES] WHERE [LTR_KOD] = ?"),
                          QStringLiteral("[DOPTAB2] WHERE [DOPT3] = '2' AND [DOPT4] = ?")};
        const QString reminders = QStringLiteral("SELECT [KOD] FROM [NAP_USER] WHERE [IS_DOC] = %1 AND [KOD_DOC] = ?")
                                      .arg(internal ? 1 : 2);
        const QStringList byCode{QStringLiteral("%1 WHERE [Код] = ?").arg(sqlName(reg.table)),
                                 internal ? QStringLiteral("[LINK_DOC] WHERE [PARENTDOC_KOD] = ?")
                                          : QStringLiteral("[LINK_LTR] WHERE [PARENTDOC_KOD] = ?"),
                                 QStringLiteral("%1 WHERE [IDDOC] = ?").arg(sqlName(reg.paramTable))};
        QList<qint64> byteRows;
        for (const QVariant& code : codes) {
            QString number = code.toString();
            try {
                SqlTransaction one(db);
                const SqlRows row = db.select(read, {code});
                if (row.isEmpty())
                    continue;  // deleted meanwhile
                const QString key = row.value(0, 0).toString();
                number = row.value(0, 1).toString();
                QList<qint64> bytes;
                // Another document holding the same string key keeps the rows of that key.
                if (!db.scalar(shared, {key, code}).isValid()) {
                    SqlQuery stored = db.query(QStringLiteral("SELECT [Код] FROM %1 WHERE %2 = ? AND IFNULL([IS_LINK], 0) = 0")
                                                   .arg(files, fileOwner),
                                               {key});
                    while (stored.next())
                        bytes << stored.integer(0);
                    for (const QString& table : byKey)
                        db.exec(QStringLiteral("DELETE FROM ") + table, {key});
                    QList<qint64> ownReminders;
                    SqlQuery reminderRows = db.query(reminders, {key});
                    while (reminderRows.next())
                        ownReminders << reminderRows.integer(0);
                    for (qint64 reminder : std::as_const(ownReminders))
                        DeleteReminder(db, reminder);
                }
                for (const QString& table : byCode)
                    db.exec(QStringLiteral("DELETE FROM ") + table, {code});
                DeleteLinksTo(db, kind, code.toLongLong());  // the other documents' links to this one
                if (internal)
                    WriteJournal(program_, QStringLiteral("Удаление внутреннего документа"),
                                 QStringLiteral("Удален внутренний документ ") + number, code.toString(), QStringLiteral("DOC"));
                else
                    WriteJournal(program_, QStringLiteral("Удаление корреспонденции"),
                                 QStringLiteral("Удалена корреспондениця ") + number, code.toString(), QStringLiteral("LTR"));
                one.commit();
                byteRows += bytes;
            } catch (const DatabaseError& e) {
                skipped << number + QStringLiteral(": ") + describeError(e);
            }
        }
        deleteStep(DeleteStep::RowsDeleted);
        tx.commit();
        deleteStep(DeleteStep::MainCommitted);
        // The bytes go after their rows: a stop before leaves bytes under keys no row will have again.
        if (!byteRows.isEmpty()) {
            FileDatabase& fileDb = program_.fileDb();
            const FileDatabase::Table table = internal ? FileDatabase::Table::Doc : FileDatabase::Table::Ltr;
            try {
                for (qint64 id : std::as_const(byteRows))
                    fileDb.deleteFile(table, id);
                fileDb.commit();
            } catch (const FileDatabaseError&) {
                try {
                    if (fileDb.isOpen())
                        fileDb.rollback();
                } catch (const FileDatabaseError& e) {
                    logCaught("Rolling back the file database", e);
                }
            }
            deleteStep(DeleteStep::BytesDropped);
        }
    } catch (const std::exception& e) {
        program_.dialogs().showError(window, e);
        refreshTree(kind);
        return;
    }
    if (!skipped.isEmpty())
        program_.dialogs().message(window, QStringLiteral("Не удалены документы:\n") + skipped.join(QLatin1Char('\n')));
    refreshTree(kind);
}
