// The users' stores without their windows: the login's look-up and session token, the user list's writes, and the
// folder lists with their checks, also against a second workstation.

#include "core/program.h"
#include "fixtures/support.h"
#include "platform/passwords.h"
#include "registers/register_fixture.h"
#include "users/folder_rights_store.h"
#include "users/user_store.h"

#include <QTest>

namespace {

// kind indexes kRegisters: 0 is the internal register, 1 the correspondence. Names come in the
// order of the query, and the callers compare them in that order.
QStringList folderUsers(SqliteDb& db, int kind, qint64 folder)
{
    QStringList names;
    SqlQuery q = FolderUserRows(db, kRegisters[kind], folder);
    while (q.next())
        names << q.text(1);
    return names;
}

}  // namespace

// There are no fields: each test builds its own session, so no test relies on what another has
// written.
class TestUserStores : public QObject {
    Q_OBJECT
private slots:
    void findsTheUserWhosePasswordMatches_data();
    void namesStayApartAsTheLoginComparesThem();
    void findsTheUserWhosePasswordMatches();
    void sessionTokensAreUniqueAndCleared();
    void userWritesTouchOnlyTheirColumns();
    void folderListChecks_data();
    void folderListChecks();
    void folderListWritesCheckAgainInTheirTransaction();
};

void TestUserStores::findsTheUserWhosePasswordMatches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("found");  // the found user's group, empty for none
    QTest::newRow("first of the name") << QStringLiteral("Иванов") << QStringLiteral("one") << QStringLiteral("A");
    // Two users share this name, so the look-up must go on after a first user whose password does
    // not match.
    QTest::newRow("second of the name") << QStringLiteral("Иванов") << QStringLiteral("two") << QStringLiteral("B");
    // SQLite's built-in NOCASE folds ASCII letters only, so this Cyrillic pair checks that the
    // names are compared in a wider way.
    QTest::newRow("letter case of the name") << QStringLiteral("иванов") << QStringLiteral("two") << QStringLiteral("B");
    QTest::newRow("wrong password") << QStringLiteral("Иванов") << QStringLiteral("three") << QString();
    // The stored password is NULL and the entered one is empty; the two must not count as a match.
    QTest::newRow("no password stored") << QStringLiteral("Петров") << QString() << QString();
    QTest::newRow("unknown name") << QStringLiteral("Сидоров") << QStringLiteral("one") << QString();
}

void TestUserStores::findsTheUserWhosePasswordMatches()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, found);
    LoggedInSession s;
    SqliteDb& db = s.db();
    // stored is a QVariant so that a user can be added with NULL for the password, as is done for
    // the third one.
    auto add = [&](const QString& n, const QVariant& stored, const QString& group) {
        db.exec(QStringLiteral("INSERT INTO [USERS] ([NAME_US], [PAROL_US], [PRAVA_US], [GRUP_USERS]) "
                               "VALUES (?, ?, 'Пользователь', ?)"),
                {n, stored, group});
        return db.lastInsertId();
    };
    const qint64 a = add(QStringLiteral("Иванов"), HashPassword(QStringLiteral("one")), QStringLiteral("A"));
    const qint64 b = add(QStringLiteral("Иванов"), HashPassword(QStringLiteral("two")), QStringLiteral("B"));
    add(QStringLiteral("Петров"), QVariant(), QStringLiteral("C"));
    // Turns the group letter of the row into the key just inserted. An empty letter becomes -1,
    // the result for no match.
    const qint64 expected = found == QLatin1String("A") ? a : found == QLatin1String("B") ? b : -1;
    QCOMPARE(FindUserByPassword(db, name, password), expected);
    // A user without a password cannot be found by one but is still among the names offered.
    QVERIFY(UserNames(db).contains(QStringLiteral("Петров")));
}

void TestUserStores::sessionTokensAreUniqueAndCleared()
{
    LoggedInSession s;
    SqliteDb& db = s.db();
    const qint64 a = s.addUser(QStringLiteral("Иванов"));
    const qint64 b = s.addUser(QStringLiteral("Петров"));
    // Returns the raw QVariant, because the checks below tell a NULL token from an empty one.
    auto token = [&](qint64 user) {
        return db.scalar(QStringLiteral("SELECT [VHOD] FROM [USERS] WHERE [Код] = ?"), {user});
    };
    WriteSessionToken(db, a);
    WriteSessionToken(db, b);
    QVERIFY(!token(a).toString().isEmpty());
    QVERIFY(!token(b).toString().isEmpty());
    QVERIFY(token(a) != token(b));
    // Writing a token must not leave a transaction open on the connection.
    QVERIFY(!db.inTransaction());
    ClearSessionToken(db, a);
    // Clearing stores NULL, and for the given user only: the other token has to survive.
    QVERIFY(token(a).isNull());
    QVERIFY(!token(b).isNull());
}

void TestUserStores::userWritesTouchOnlyTheirColumns()
{
    LoggedInSession s;
    SqliteDb& db = s.db();
    // The count is taken first and compared by difference, so the test does not depend on how many
    // administrators the fixture brings.
    const qint64 admins = AdministratorCount(db);
    const qint64 key = InsertUser(db, {{QStringLiteral("NAME_US"), QStringLiteral("PRAVA_US"), QStringLiteral("GRUP_USERS")},
                                       {QStringLiteral("Иванов"), QStringLiteral("Администратор"), QStringLiteral("Склад")}});
    QCOMPARE(AdministratorCount(db), admins + 1);
    // Fills a column that the update below does not name; finding it unchanged afterwards shows
    // that UpdateUser leaves other columns alone.
    db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PASSWORD] = 'sealed' WHERE [Код] = ?"), {key});
    UpdateUser(db, key, {{QStringLiteral("PRAVA_US"), QStringLiteral("GRUP_USERS")},
                         {QStringLiteral("Пользователь"), QStringLiteral("Бухгалтерия")}});
    QCOMPARE(StoredRole(db, key), QStringLiteral("Пользователь"));
    QCOMPARE(StoredMailPassword(db, key), QStringLiteral("sealed"));
    const std::optional<UserNameAndRole> user = FindUserNameAndRole(db, key);
    QVERIFY(user);
    QCOMPARE(user->name, QStringLiteral("Иванов"));
    // Changing the role to an ordinary user takes the administrator out of the count again, back
    // to the starting number.
    QCOMPARE(AdministratorCount(db), admins);
    DeleteUser(db, key);
    QVERIFY(!FindUserNameAndRole(db, key));
}

// Names that differ only in letter case count as the same, so a second user under such a name
// would be ambiguous at the login.
void TestUserStores::namesStayApartAsTheLoginComparesThem()
{
    LoggedInSession s;
    SqliteDb& db = s.db();
    const UserColumns named{{QStringLiteral("NAME_US"), QStringLiteral("PRAVA_US")},
                            {QStringLiteral("Ёлкин"), QStringLiteral("Пользователь")}};
    const qint64 first = InsertUser(db, named);
    QVERIFY(first > 0);
    const qint64 count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM [USERS]")).toLongLong();
    QString taken;
    // The refusal gives -1 and puts the stored spelling into taken, "Ёлкин" and not the "ёЛКИН"
    // that was tried. The count taken above proves that no row was added.
    QCOMPARE(InsertUser(db, {named.columns, {QStringLiteral("ёЛКИН"), QStringLiteral("Гость")}}, &taken), -1);
    QCOMPARE(taken, QStringLiteral("Ёлкин"));
    QVERIFY(!db.inTransaction());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [USERS]")).toLongLong(), count);

    // Renaming onto another user's name is refused and writes nothing, the role included.
    const qint64 second = InsertUser(db, {named.columns, {QStringLiteral("Петров"), QStringLiteral("Гость")}});
    // Emptied so that the next comparison cannot pass on the name left by the refused insert.
    taken.clear();
    QVERIFY(!UpdateUser(db, second, {named.columns, {QStringLiteral("ЁЛКИН"), QStringLiteral("Пользователь")}}, &taken));
    QCOMPARE(taken, QStringLiteral("Ёлкин"));
    QVERIFY(!db.inTransaction());
    QCOMPARE(FindUserNameAndRole(db, second)->name, QStringLiteral("Петров"));
    QCOMPARE(StoredRole(db, second), QStringLiteral("Гость"));

    // Two users an earlier version let share a name keep being saved under it.
    db.exec(QStringLiteral("UPDATE [USERS] SET [NAME_US] = ? WHERE [Код] = ?"), {QStringLiteral("Ёлкин"), second});
    // The name is passed unchanged, so the clash with the first user does not block the save, and
    // the role goes from "Гость" to "Пользователь".
    QVERIFY(UpdateUser(db, second, named));
    QCOMPARE(StoredRole(db, second), QStringLiteral("Пользователь"));
}

void TestUserStores::folderListChecks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("listedOther");  // the folder's list names another user, not this one
    QTest::addColumn<int>("expected");
    // Each case runs for both registers, which makes twelve rows.
    for (int kind : {0, 1}) {
        const QByteArray k = kind == 0 ? "internal " : "correspondence ";
        QTest::newRow(k + "open folder") << kind << QStringLiteral("Папка") << false << false
                                         << int(FolderListChange::Allowed);
        QTest::newRow(k + "folder of another") << kind << QStringLiteral("Папка") << false << true
                                               << int(FolderListChange::NoAccess);
        // The same list as in the row before, yet the change is allowed: an administrator need not
        // be named in it.
        QTest::newRow(k + "administrator") << kind << QStringLiteral("Папка") << true << true
                                           << int(FolderListChange::Allowed);
        // System folders are refused even to an administrator, so the kind of folder outweighs the
        // role.
        QTest::newRow(k + "system folder") << kind << QStringLiteral("Все") << true << false
                                           << int(FolderListChange::SystemFolder);
        QTest::newRow(k + "deleted folder") << kind << QStringLiteral("Удалённые") << false << false
                                            << int(FolderListChange::SystemFolder);
        QTest::newRow(k + "gone folder") << kind << QString() << false << false << int(FolderListChange::FolderGone);
    }
}

void TestUserStores::folderListChecks()
{
    QFETCH(int, kind);
    QFETCH(QString, folder);
    QFETCH(bool, admin);
    QFETCH(bool, listedOther);
    QFETCH(int, expected);
    RegisterSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    // An empty folder name stands for a folder that is gone, and 999999 is used as a key without a
    // folder. Otherwise a key of 0 means that the name was not found, and the folder is created.
    qint64 key = folder.isEmpty() ? 999999 : s.folderKey(kind, folder);
    if (!folder.isEmpty() && key == 0)
        key = s.addFolder(kind, folder);
    // With this single entry the folder is restricted to the other user; without it the list stays
    // empty and the folder is open.
    if (listedOther)
        s.allowFolder(kind, key, other);
    s.login(admin ? s.admin : user);
    const CurrentUserRecord& me = s.program().CurrentUser;
    QCOMPARE(int(CheckFolderListChange(s.db(), me, kRegisters[kind], key)), expected);

    // The writes refuse alike and leave the list as it was.
    const QStringList before = folderUsers(s.db(), kind, key);
    // Starts as Allowed, so in the refused rows the expected reason can only have come from the
    // call.
    FolderListChange refusal = FolderListChange::Allowed;
    const qint64 row = AddFolderUser(s.db(), me, kRegisters[kind], key, user, QStringLiteral("Иванов"), &refusal);
    QCOMPARE(int(refusal), expected);
    // A row key of 0 means refused. In the administrator rows the list grows from "Петров" to
    // "Петров", "Иванов"; in the open folder rows from nothing to "Иванов".
    QCOMPARE(row != 0, expected == int(FolderListChange::Allowed));
    if (row == 0)
        QCOMPARE(folderUsers(s.db(), kind, key), before);
    else
        QCOMPARE(folderUsers(s.db(), kind, key), before + QStringList{QStringLiteral("Иванов")});
    QVERIFY(!s.db().inTransaction());
}

// An answer from CheckFolderListChange can be outdated by the time of the write, so the writing
// functions have to check for themselves.
void TestUserStores::folderListWritesCheckAgainInTheirTransaction()
{
    RegisterSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    const qint64 folder = s.addFolder(1, QStringLiteral("Договоры"));
    s.login(user);
    const CurrentUserRecord& me = s.program().CurrentUser;
    QCOMPARE(CheckFolderListChange(s.db(), me, Register::Correspondence, folder), FolderListChange::Allowed);

    // Meanwhile another workstation restricts the folder to another user: the add is refused.
    TestProgram workstation(s.inst.folder());
    workstation->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    workstation->mainDb().exec(QStringLiteral("INSERT INTO [PAPK_USE] ([KOD_USER], [IS_DOC], [ID_PAPKA], [USER_NAME]) "
                                              "VALUES (?, 2, ?, 'Петров')"),
                               {other, folder});
    FolderListChange refusal = FolderListChange::Allowed;
    // The same user and folder were allowed a moment ago; the new entry for "Петров" turns the
    // answer into NoAccess, and 0 is returned.
    QCOMPARE(AddFolderUser(s.db(), me, Register::Correspondence, folder, user, QStringLiteral("Иванов"), &refusal), 0);
    QCOMPARE(refusal, FolderListChange::NoAccess);
    QCOMPARE(folderUsers(s.db(), 1, folder), QStringList{QStringLiteral("Петров")});

    // The same for a removal; the list of the other register is not this one.
    const qint64 row = workstation->mainDb().lastInsertId();
    QVERIFY(!RemoveFolderUser(s.db(), me, Register::Correspondence, folder, row, &refusal));
    QCOMPARE(refusal, FolderListChange::NoAccess);
    // The folder and row keys are right but the register is not, so nothing may be removed. The
    // refusal argument can be left out.
    QVERIFY(!RemoveFolderUser(s.db(), me, Register::Internal, folder, row));
    QCOMPARE(folderUsers(s.db(), 1, folder), QStringList{QStringLiteral("Петров")});

    // The administrator removes it; the folder's name is stored with a new row.
    s.login(s.admin);
    QVERIFY(RemoveFolderUser(s.db(), s.program().CurrentUser, Register::Correspondence, folder, row));
    // The folder's name is not passed in, yet the PAPKA column must hold "Договоры" afterwards, so
    // AddFolderUser looks it up by the key.
    const qint64 added = AddFolderUser(s.db(), s.program().CurrentUser, Register::Correspondence, folder, user, QStringLiteral("Иванов"));
    QVERIFY(added != 0);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT [PAPKA] FROM [PAPK_USE] WHERE [KOD] = ?"), {added}).toString(),
             QStringLiteral("Договоры"));
}

QTEST_MAIN(TestUserStores)
#include "test_user_stores.moc"
