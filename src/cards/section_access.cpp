#include "cards/section_access.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/reference_books.h"
#include "users/user_rights.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

const QString kDepartment = QStringLiteral("Подразделение");

// The list with its two computed columns, in one statement.
const QString kListSql = QStringLiteral(
    "SELECT a.[Код] AS [Код], a.[DOPT1] AS [DOPT1], a.[DOPT5] AS [DOPT5], a.[DOPT6] AS [DOPT6], a.[DOPT7] AS [DOPT7], "
    "CASE WHEN IFNULL(a.[DOPT6], '') = '' THEN 'Пользователь' ELSE a.[DOPT6] END AS [DOPT6_STR], "
    "CASE WHEN a.[DOPT6] = 'Подразделение' THEN "
    "(SELECT d.[DOLG] FROM [DOLGNOST] d WHERE d.[DOP1] = '1' AND d.[DOLG] = a.[DOPT7] ORDER BY d.[Код] LIMIT 1) "
    "ELSE (SELECT u.[NAME_US] FROM [USERS] u WHERE u.[Код] = CAST(a.[DOPT1] AS INTEGER) "
    "AND CAST(u.[Код] AS TEXT) = a.[DOPT1] "
    "ORDER BY u.[Код] LIMIT 1) END AS [USER_NAMES] "
    "FROM [DOPTAB2] a WHERE a.[DOPT3] = ? AND a.[DOPT4] = ? ORDER BY a.[Код]");

const QString kInsertDepartmentSql = QStringLiteral(
    "INSERT INTO [DOPTAB2] ([DOPT1], [DOPT2], [DOPT3], [DOPT4], [DOPT6], [DOPT7]) VALUES (?, '0', ?, ?, ?, ?)");

}  // namespace

bool AccessTabAllowed(const CurrentUserRecord& user, const CardKind& kind, const CardDocument& document)
{
    const bool author = !document.row.isEmpty() && document.text(QStringLiteral("USER_ADD")) == user.UserName;
    return !user.isOn(QStringLiteral("IS_ACCESS")) || author || (kind.internal && user.isAdmin());
}

AccessSection::AccessSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Access), parent)
{
    const bool internal = kind.internal;
    btnAddUser = addToolButton(internal ? QStringLiteral("RzToolButton17") : QStringLiteral("RzToolButton19"),
                               QStringLiteral("Добавить пользователя"));
    btnDelete = addToolButton(internal ? QStringLiteral("RzToolButton19") : QStringLiteral("RzToolButton20"),
                              internal ? QStringLiteral("Удалить из списка") : QStringLiteral("Удалить"));
    btnAddDepartment = addToolButton(internal ? QStringLiteral("RzToolButton14") : QStringLiteral("RzToolButton21"),
                                     QStringLiteral("Добавить подразделение"));
    btnAddAll = addToolButton(internal ? QStringLiteral("RzToolButton18") : QStringLiteral("RzToolButton22"),
                              QStringLiteral("Добавить все подразделения"));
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
    loadGrid(grid_, kListSql, {kind().reg->accessCode, document.stringKey});
}

void AccessSection::reload()
{
    try {
        loadGrid(grid_, kListSql, {kind().reg->accessCode, document_.stringKey});
    } catch (const std::exception& e) {
        program().dialogs().showError(this, e);
    }
}

bool AccessSection::mayEdit() const
{
    const CurrentUserRecord& user = program().CurrentUser;
    if (document_.stringKey.isEmpty() || !AccessTabAllowed(user, kind(), document_))
        return false;
    if (RightStepHolds(kind().internal ? RightStep::DocView : RightStep::LtrView, user))
        return false;
    return !registrationLockTest || registrationLockTest();
}

bool AccessSection::writeShown(const std::function<void()>& write)
{
    // Every write of the list checks, in its transaction, that the document is still there.
    return WriteShown(program(), this, [&] {
        SqliteDb& db = program().mainDb();
        SqlTransaction transaction(db);
        RequireDocument(db, kind().internal, document_.stringKey);
        write();
        transaction.commit();
    });
}

void AccessSection::AddUserClick()
{
    if (!mayEdit() || !program().provides<UserListPicker>())
        return;
    const ChosenRecord user = program().use<UserListPicker>().PickFromUserList();
    if (user.key == 0)
        return;
    SqliteDb& db = program().mainDb();
    if (writeShown([&] {
            db.exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT2], [DOPT3], [DOPT4]) VALUES (?, '0', ?, ?)"),
                    {QString::number(user.key), kind().reg->accessCode, document_.stringKey});
        }))
        reload();
}

void AccessSection::AddDepartmentClick()
{
    if (!mayEdit() || !program().Form3)
        return;
    ReferenceBooksWindow& books = *program().Form3;
    books.prepareDepartments(true);
    program().dialogs().execModal(books);
    const QVariant department = books.currentDepartmentKey();
    if (books.PickedDolg.isEmpty() || !department.isValid())
        return;
    const QString name = books.PickedDolg;
    SqliteDb& db = program().mainDb();
    if (writeShown([&] {
            db.exec(kInsertDepartmentSql, {department.toString() + QLatin1Char(','), kind().reg->accessCode,
                                           document_.stringKey, kDepartment, name});
        }))
        reload();
}

void AccessSection::AddAllDepartmentsClick()
{
    if (!mayEdit())
        return;
    SqliteDb& db = program().mainDb();
    writeShown([&] {
        SqlTransaction transaction(db);
        const SqlRows departments = db.select(
            QStringLiteral("SELECT d.[Код] AS [Код], "
                           "d.[DOLG] AS [DOLG] FROM [DOLGNOST] d WHERE d.[DOP1] = '1' AND NOT EXISTS "
                           "(SELECT 1 FROM [DOPTAB2] a WHERE a.[DOPT4] = ? AND a.[DOPT3] = ? AND a.[DOPT6] = ? "
                           "AND a.[DOPT7] = d.[DOLG]) ORDER BY d.[DOLG]"),
            {document_.stringKey, kind().reg->accessCode, kDepartment});
        QStringList added;
        for (const QVariantList& row : departments.rows) {
            const QString name = row.at(1).toString();
            if (added.contains(name, Qt::CaseInsensitive))
                continue;
            added << name;
            db.exec(kInsertDepartmentSql, {row.at(0).toString() + QLatin1Char(','), kind().reg->accessCode,
                                           document_.stringKey, kDepartment, name});
        }
        transaction.commit();
    });
    reload();
}

void AccessSection::DeleteClick()
{
    const int row = grid_->currentRow();
    if (row < 0 || !mayEdit())
        return;
    const QString name = grid_->value(row, QStringLiteral("USER_NAMES")).toString();
    const QString question = kind().internal
                                 ? QStringLiteral("Удалить \"") + name + QStringLiteral("\" из прав доступа?")
                                 : QStringLiteral("Удалить из прав \"") + name + QStringLiteral("\" доступа?");
    if (AskQuestion(program(), question, QuestionYesCancel) != 1)
        return;
    const QVariant key = grid_->key(row);
    const QString number = numberField_ ? numberField_->text() : document_.text(QStringLiteral("NOMER_DOC"));
    SqliteDb& db = program().mainDb();
    if (writeShown([&] {
            SqlTransaction transaction(db);
            WriteJournal(program(), QStringLiteral("Удаление из прав доступа"),
                         QStringLiteral("Из прав доступа к документу ") + number + QStringLiteral(" удалено ") + name,
                         QString::number(document_.code), kind().journalTag);
            db.exec(QStringLiteral("DELETE FROM [DOPTAB2] WHERE [Код] = ?"), {key});
            transaction.commit();
        }))
        reload();
}

bool AccessSection::replaceWithTypeDefaults(qint64 typeKey)
{
    if (!mayEdit())
        return false;
    SqliteDb& db = program().mainDb();
    const bool done = writeShown([&] {
        SqlTransaction transaction(db);
        db.exec(QStringLiteral("DELETE FROM [DOPTAB2] WHERE [DOPT3] = ? AND [DOPT4] = ?"),
                {kind().reg->accessCode, document_.stringKey});
        db.exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT2], [DOPT3], [DOPT4], [DOPT5], [DOPT6], [DOPT7], "
                               "[DOPT8]) SELECT [DOPT1], [DOPT2], ?, ?, [DOPT5], NULLIF([DOPT6], ''), [DOPT7], [DOPT8] "
                               "FROM [DOPTAB2_TYPEDOC] WHERE [DOPT4] = ? ORDER BY [Код]"),
                {kind().reg->accessCode, document_.stringKey, QString::number(typeKey)});
        transaction.commit();
    });
    reload();
    return done;
}
