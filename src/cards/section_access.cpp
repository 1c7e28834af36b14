/*
 * Shows who may see a document as rows of one grid and turns the tool buttons into writes on
 * CardAccessStore. load keeps a copy of the document, and its stringKey is the owner key of later
 * reads and writes, so an empty key blocks all changes. A command has to pass mayEdit before it
 * asks or writes anything, then runs its write through writeShown and reads the list again. The
 * grid is not edited in place: what it shows comes from the store.
 */
#include "cards/section_access.h"

#include "cards/card_access_store.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/reference_books.h"
#include "registers/access_rules.h"
#include "users/user_list.h"
#include "users/user_rights.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

// The tool buttons' names, by registerIndex.
struct AccessButtonNames {
    const char* addUser;
    const char* remove;
    const char* addDepartment;
    const char* addAll;
};
// The row order must follow registerIndex, because the constructor indexes this table without a
// bounds check. The same name can belong to different buttons: "RzToolButton19" removes in the
// first row and adds a user in the second.
constexpr AccessButtonNames kButtonNames[] = {
    {"RzToolButton17", "RzToolButton19", "RzToolButton14", "RzToolButton18"},
    {"RzToolButton19", "RzToolButton20", "RzToolButton21", "RzToolButton22"},
};

}  // namespace

// IS_ACCESS is a restriction, so a user without it passes at once. A restricted administrator who
// is not the author passes on an internal card but not on a correspondence card.
bool AccessTabAllowed(const CurrentUserRecord& user, const CardKind& kind, const CardDocument& document)
{
    // An empty row has no author to compare, so the user then counts as not the author.
    const bool author = !document.row.isEmpty() && NamesUser(user, document.text(QStringLiteral("USER_ADD")));
    return !user.isOn(QStringLiteral("IS_ACCESS")) || author || (kind.info->isInternal() && user.isAdmin());
}

AccessSection::AccessSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Access), parent)
{
    const AccessButtonNames& names = kButtonNames[registerIndex(kind.info->reg)];
    btnAddUser = addToolButton(QString::fromLatin1(names.addUser), QStringLiteral("Добавить пользователя"));
    btnDelete = addToolButton(QString::fromLatin1(names.remove), kind.info->isInternal()
                                                                     ? QStringLiteral("Удалить из списка")
                                                                     : QStringLiteral("Удалить"));
    btnAddDepartment = addToolButton(QString::fromLatin1(names.addDepartment), QStringLiteral("Добавить подразделение"));
    btnAddAll = addToolButton(QString::fromLatin1(names.addAll), QStringLiteral("Добавить все подразделения"));
    grid_ = addGrid(QStringLiteral("gridAccess"));
    grid_->addColumn(QStringLiteral("gridAccessDOPT6_STR"), QStringLiteral("DOPT6_STR"), QStringLiteral("Тип"));
    grid_->addColumn(QStringLiteral("gridAccessUSER_NAMES"), QStringLiteral("USER_NAMES"),
                     QStringLiteral("Наименование"));

    connect(btnAddUser, &QToolButton::clicked, this, &AccessSection::AddUserClick);
    connect(btnDelete, &QToolButton::clicked, this, &AccessSection::DeleteClick);
    connect(btnAddDepartment, &QToolButton::clicked, this, &AccessSection::AddDepartmentClick);
    connect(btnAddAll, &QToolButton::clicked, this, &AccessSection::AddAllDepartmentsClick);
}

void AccessSection::load(const CardDocument& document)
{
    document_ = document;
    grid_->setRows(CardAccessStore(program(), kind()).rows(document.stringKey));
}

// Repeats the query of load with the kept key, but shows an error instead of passing it on, since
// it is called from button slots. After a failed read the grid keeps its old rows.
void AccessSection::reload()
{
    try {
        grid_->setRows(CardAccessStore(program(), kind()).rows(document_.stringKey));
    } catch (const std::exception& e) {
        program().dialogs().showError(this, e);
    }
}

bool AccessSection::mayEdit() const
{
    const CurrentUserRecord& user = program().CurrentUser;
    if (document_.stringKey.isEmpty() || !AccessTabAllowed(user, kind(), document_))
        return false;
    if (RightStepHolds(kind().info->isInternal() ? RightStep::DocView : RightStep::LtrView, user))
        return false;
    // The lock test comes last, so it runs only for a user whose rights already allow the change.
    // The check for an unset function is needed because calling an empty std::function throws.
    return !registrationLockTest || registrationLockTest();
}

bool AccessSection::writeShown(const std::function<void(CardAccessStore&)>& write)
{
    CardAccessStore store(program(), kind());
    return WriteShown(program(), this, [&] { write(store); });
}

void AccessSection::AddUserClick()
{
    UserListWindow* users = program().windows().find<UserListWindow>();
    if (!mayEdit() || !users)
        return;
    const ChosenRecord user = users->PickFromUserList();
    // Key 0 means that no user was picked.
    if (user.key == 0)
        return;
    if (writeShown([&](CardAccessStore& store) { store.addUser(document_.stringKey, user.key); }))
        reload();
}

void AccessSection::AddDepartmentClick()
{
    if (!mayEdit() || !program().windows().find<ReferenceBooksWindow>())
        return;
    ReferenceBooksWindow& books = *program().windows().find<ReferenceBooksWindow>();
    // The window has to be prepared before it is shown, and its choice is read only after the
    // modal run ends.
    books.prepareDepartments(true);
    program().dialogs().execModal(books);
    const QVariant department = books.currentDepartmentKey();
    if (books.PickedPosition.isEmpty() || !department.isValid())
        return;
    const QString name = books.PickedPosition;
    if (writeShown([&](CardAccessStore& store) { store.addDepartment(document_.stringKey, department, name); }))
        reload();
}

void AccessSection::AddAllDepartmentsClick()
{
    if (!mayEdit())
        return;
    // The result is not looked at here, so the list is read again after a failed write too.
    writeShown([&](CardAccessStore& store) { store.addAllDepartments(document_.stringKey); });
    reload();
}

void AccessSection::DeleteClick()
{
    const int row = grid_->currentRow();
    if (row < 0 || !mayEdit())
        return;
    const QString name = grid_->value(row, QStringLiteral("USER_NAMES")).toString();
    const QString question = kind().info->isInternal()
                                 ? QStringLiteral("Удалить \"") + name + QStringLiteral("\" из прав доступа?")
                                 : QStringLiteral("Удалить из прав \"") + name + QStringLiteral("\" доступа?");
    if (AskQuestion(program(), question, QuestionYesCancel) != 1)
        return;
    // The key and the name are taken from the grid before the write, because the reload replaces
    // its rows.
    const QVariant key = grid_->key(row);
    // The text now in the card's field wins over the number the document was loaded with.
    const QString number = numberField_ ? numberField_->text() : document_.text(QStringLiteral("NOMER_DOC"));
    if (writeShown([&](CardAccessStore& store) {
            store.remove(document_.code, document_.stringKey, key, number, name);
        }))
        reload();
}

bool AccessSection::replaceWithTypeDefaults(qint64 typeKey)
{
    if (!mayEdit())
        return false;
    const bool done = writeShown(
        [&](CardAccessStore& store) { store.replaceWithTypeDefaults(document_.stringKey, typeKey); });
    // Runs after a failed write as well, while the answer depends on the write alone. False
    // therefore means either no right to change the list or a write that failed.
    reload();
    return done;
}
