// Folders of both registers: subtrees and visible folders, "Все" and "Удалённые", refused folders, and the
// folder commands with their journal rows.

#include "register_fixture.h"

#include "registers/folder_lists.h"
#include "users/folder_rights.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <QSemaphore>

#include <functional>
#include <thread>

namespace {

void kinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("internal documents") << 0;
    QTest::newRow("correspondence") << 1;
}

// Documents refer to their folder by name and not by key. The tests read the stored name back to
// see whether a rename or a deletion has moved the documents along with the folder.
QString folderOf(RegisterSession& s, int kind, const QString& key)
{
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    return s.db()
        .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                    .arg(sqlName(reg.folderColumn), sqlName(reg.table), sqlName(reg.keyColumn)),
                {key})
        .toString();
}

// Ordered by key, which puts the two system folders "Все" and "Удалённые" first and the folders a
// test adds after them in the order they were made. Expected sizes and positions in the tests
// include those two.
QStringList folderNames(RegisterSession& s, int kind)
{
    QStringList names;
    const SqlRows rows = s.db().select(
        QStringLiteral("SELECT [PAPKA] FROM %1 ORDER BY [Код]").arg(sqlName(RegisterInfo::of(kRegisters[kind]).folderTable)));
    for (const QVariantList& row : rows.rows)
        names << row.at(0).toString();
    return names;
}

QToolButton* button(RegisterSession& s, const char* name)
{
    return s.p->windows().main()->findChild<QToolButton*>(QString::fromLatin1(name));
}

// Folder buttons of each register: new, rename, delete, counts, rights.
const char* const kButtons[2][5] = {{"RzToolButton19", "RzToolButton25", "RzToolButton28", "RzToolButton50", "RzToolButton53"},
                                    {"RzToolButton4", "RzToolButton5", "RzToolButton6", "RzToolButton52", "RzToolButton54"}};

// The second index follows the order given above kButtons. A failed QVERIFY leaves only this
// helper, and the calling test goes on. Clicking a disabled button does nothing, so tests that
// care about the enabled state check it themselves.
void press(RegisterSession& s, int kind, int which)
{
    QToolButton* b = button(s, kButtons[kind][which]);
    QVERIFY(b);
    b->click();
}

// The full message is "Папка ", the name as it was typed, and this ending.
const QString kExists = QStringLiteral(" уже существует!");
const QString kNoFolderAccess = QStringLiteral("У Вас нет прав доступа к данной папке!");

}  // namespace

// Tests with a _data slot run once for each register. The others run once and either use the
// internal documents alone or go through both registers themselves. Button presses open modal
// windows, so a test scripts the answer with type(), answer() or onModal() before it presses.
class TestRegisterFolders : public QObject {
    Q_OBJECT
private slots:
    void subtreeKeepsOnlyBranchesTheUserMaySee_data() { kinds(); }
    void subtreeKeepsOnlyBranchesTheUserMaySee();
    void subtreeLevelsAndBrokenParents();
    void allAndDeletedFolders_data() { kinds(); }
    void allAndDeletedFolders();
    void refusedFolder_data() { kinds(); }
    void refusedFolder();
    void guestKeepsFolderCommandsDisabled();

    void newFolder_data() { kinds(); }
    void newFolder();
    void folderNamesAreStoredAsTyped();
    void twoWorkstationsMakeOneFolderOfAName_data() { kinds(); }
    void twoWorkstationsMakeOneFolderOfAName();
    void renameFolder_data() { kinds(); }
    void renameFolder();
    void deleteFolder_data() { kinds(); }
    void deleteFolder();
    void countsFollowTheUserAndThePage();
    void captionsCountEveryDocument();
    void rightsButton_data() { kinds(); }
    void rightsButton();
    void rightsUserPickerHidesTheGroup_data() { kinds(); }
    void rightsUserPickerHidesTheGroup();
    void contextMenuEntriesPressTheButtons();
};

// F contains G and G contains H. At first only H has an access list and it names the user, so the
// whole branch is visible. Once G is closed to him, H disappears too, although its own list still
// names him: the walk does not go below a folder it may not enter.
void TestRegisterFolders::subtreeKeepsOnlyBranchesTheUserMaySee()
{
    QFETCH(int, kind);
    RegisterSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    const qint64 f = s.addFolder(kind, QStringLiteral("F"));
    const qint64 g = s.addFolder(kind, QStringLiteral("G"), f);
    const qint64 h = s.addFolder(kind, QStringLiteral("H"), g);
    s.allowFolder(kind, h, user);
    s.addDoc(kind, QStringLiteral("f1"), QStringLiteral("F"));
    s.addDoc(kind, QStringLiteral("g1"), QStringLiteral("G"));
    s.addDoc(kind, QStringLiteral("h1"), QStringLiteral("H"));
    s.login(user);
    // Calls the subtree function of the register under test. It works out the list afresh each
    // time, so the later comparisons see the rights and the user as they are at that moment.
    auto subtree = [&] {
        return kind == 0 ? DocFolderSubtreeList(*s.p, f, QStringLiteral("F")) : LtrFolderSubtreeList(*s.p, f, QStringLiteral("F"));
    };
    QCOMPARE(subtree(), QStringList({QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H")}));
    s.openFolder(kind, QStringLiteral("F"));
    QCOMPARE(s.listed(kind), QStringList({QStringLiteral("f1"), QStringLiteral("g1"), QStringLiteral("h1")}));

    // The child restricted to another user hides the grandchild that names this user.
    s.allowFolder(kind, g, other);
    QCOMPARE(subtree(), QStringList{QStringLiteral("F")});
    // F is still the opened folder from above. Going to G and back makes F load again under the
    // changed rights.
    s.openFolder(kind, QStringLiteral("G"));  // refused
    s.openFolder(kind, QStringLiteral("F"));
    QCOMPARE(s.listed(kind), QStringList{QStringLiteral("f1")});

    // The administrator passes every folder.
    s.login(s.admin);
    QCOMPARE(subtree(), QStringList({QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H")}));
}

// Checks the order of the subtree list and that damaged parent links neither hang the walk nor
// lose a folder.
void TestRegisterFolders::subtreeLevelsAndBrokenParents()
{
    RegisterSession s;
    const qint64 root = s.addFolder(0, QStringLiteral("root"));
    // The key order is root, b, b1, a. A walk that finished each branch first would return exactly
    // that, while the expected list has a before b1, because both children of root come before any
    // grandchild.
    const qint64 b = s.addFolder(0, QStringLiteral("b"), root);
    s.addFolder(0, QStringLiteral("b1"), b);
    s.addFolder(0, QStringLiteral("a"), root);
    // A loop of parents and a folder whose parent is gone.
    const qint64 x = s.addFolder(0, QStringLiteral("x"), 0);
    const qint64 y = s.addFolder(0, QStringLiteral("y"), x);
    // The loop can only be closed afterwards, since x has to exist before y can name it as parent.
    // After the update x lies in y and y lies in x.
    s.db().exec(QStringLiteral("UPDATE [PAPKIDOC] SET [DOP3] = ? WHERE [Код] = ?"), {y, x});
    s.addFolder(0, QStringLiteral("orphan"), 999);
    s.addDoc(0, QStringLiteral("in-x"), QStringLiteral("x"));
    s.addDoc(0, QStringLiteral("in-y"), QStringLiteral("y"));
    s.login(s.admin);

    // Level by level, each level in table order.
    QCOMPARE(DocFolderSubtreeList(*s.p, root, QStringLiteral("root")),
             QStringList({QStringLiteral("root"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b1")}));
    // Each folder of the loop appears once. A walk that did not remember the folders it has
    // visited would go round x and y without end.
    QCOMPARE(DocFolderSubtreeList(*s.p, x, QStringLiteral("x")), QStringList({QStringLiteral("x"), QStringLiteral("y")}));
    // Without a folder key there is nothing to descend from, and the list holds just the name
    // passed in.
    QCOMPARE(DocFolderSubtreeList(*s.p, QVariant(), QStringLiteral("z")), QStringList{QStringLiteral("z")});
    s.openFolder(0, QStringLiteral("x"));
    QCOMPARE(s.listed(0), QStringList({QStringLiteral("in-x"), QStringLiteral("in-y")}));

    // In the tree the loop and the orphan stand at the top; every folder is shown once.
    QAbstractItemModel* model = s.r().docFolders->model();
    QStringList top;
    for (int row = 0; row < model->rowCount(); ++row)
        top << model->index(row, 0).data().toString();
    QVERIFY(top.contains(QStringLiteral("orphan")));
    // Either folder of the loop may be the one lifted to the top, with the other below it, so the
    // test accepts both outcomes.
    QVERIFY(top.contains(QStringLiteral("x")) || top.contains(QStringLiteral("y")));
    QVERIFY(!top.contains(QStringLiteral("b1")));
    // A std::function because the lambda calls itself for the children. It would not return if the
    // tree kept the loop, so reaching the comparison is part of the check.
    std::function<int(const QModelIndex&)> nodes = [&](const QModelIndex& parent) {
        int n = 0;
        for (int row = 0; row < model->rowCount(parent); ++row)
            n += 1 + nodes(model->index(row, 0, parent));
        return n;
    };
    // Seven folders made here (root, b, b1, a, x, y, orphan) and the two system folders. A folder
    // shown twice or dropped would change the number.
    QCOMPARE(nodes(QModelIndex()), 9);
}

// Compares two ways of choosing documents: the list of "Все" as the user opens it, and
// FolderListsCondition, which only leaves out closed folders. They differ for a document whose
// folder does not exist: the user's "Все" omits it, the condition lets it through.
void TestRegisterFolders::allAndDeletedFolders()
{
    QFETCH(int, kind);
    RegisterSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    s.addFolder(kind, QStringLiteral("Открытая"));
    s.allowFolder(kind, s.addFolder(kind, QStringLiteral("Своя")), user);
    s.allowFolder(kind, s.addFolder(kind, QStringLiteral("Чужая")), other);
    s.addDoc(kind, QStringLiteral("in-all"), QStringLiteral("Все"));
    s.addDoc(kind, QStringLiteral("in-deleted"), QStringLiteral("Удалённые"));
    // The document has its folder's name with a small first letter. It is still expected under
    // "Открытая", so the names have to match with case ignored.
    s.addDoc(kind, QStringLiteral("in-open"), QStringLiteral("открытая"));
    s.addDoc(kind, QStringLiteral("in-own"), QStringLiteral("Своя"));
    s.addDoc(kind, QStringLiteral("in-foreign"), QStringLiteral("Чужая"));
    s.addDoc(kind, QStringLiteral("in-gone"), QStringLiteral("Нет такой"));

    s.login(user);
    s.openFolder(kind, QStringLiteral("Все"));
    // Missing are in-deleted, which has its own folder, in-foreign, whose folder is closed to the
    // user, and in-gone, whose folder is not in the tree.
    QCOMPARE(s.listed(kind), QStringList({QStringLiteral("in-all"), QStringLiteral("in-open"), QStringLiteral("in-own")}));
    QCOMPARE(s.r().folders(kRegisters[kind])->focusedKey().toLongLong(), s.folderKey(kind, QStringLiteral("Все")));
    QCOMPARE(s.r().loadedFolderName(kRegisters[kind]), QStringLiteral("Все"));
    s.openFolder(kind, QStringLiteral("Удалённые"));
    QCOMPARE(s.listed(kind), QStringList{QStringLiteral("in-deleted")});

    // Outside the tree only the names that belong to closed folders alone are left out; a second folder of the
    // same name open to the user lets its documents through.
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    // Runs the condition as the entire WHERE clause, with no access filter on single documents, so
    // a missing key can only be the work of the folder rule.
    auto passing = [&] {
        const SqlPart c = FolderListsCondition(*s.p, reg, sqlName(reg.folderColumn));
        QStringList keys;
        for (const QVariantList& row :
             s.db().select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY 1").arg(sqlName(reg.keyColumn), sqlName(reg.table), c.sql),
                           c.params)
                 .rows)
            keys << row.at(0).toString();
        return keys;
    };
    s.addDoc(kind, QStringLiteral("in-null"), QString());
    // The folder is set to NULL directly, so the case does not depend on how an empty name was
    // stored. A plain comparison with NULL is never true, so the condition has to let such a row
    // through on purpose.
    s.db().exec(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3 = 'in-null'").arg(sqlName(reg.table), sqlName(reg.folderColumn), sqlName(reg.keyColumn)));
    QCOMPARE(passing(), QStringList({QStringLiteral("in-all"), QStringLiteral("in-deleted"), QStringLiteral("in-gone"),
                                     QStringLiteral("in-null"), QStringLiteral("in-open"), QStringLiteral("in-own")}));
    // This second "Чужая" has no access list and is open to the user. Documents know only the
    // name, so they cannot be tied to the closed folder alone and become visible.
    s.addFolder(kind, QStringLiteral("Чужая"));
    QVERIFY(passing().contains(QStringLiteral("in-foreign")));

    s.login(s.admin);
    // All seven documents pass for the administrator, including in-foreign, in-gone and in-null.
    QCOMPARE(passing().size(), 7);
    s.db().exec(QStringLiteral("DELETE FROM %1 WHERE %2 = 'in-null'").arg(sqlName(reg.table), sqlName(reg.keyColumn)));
    s.openFolder(kind, QStringLiteral("Все"));
    // Unlike the user, the administrator also finds in-gone under "Все". Only in-deleted stays
    // out, since it belongs to "Удалённые".
    QCOMPARE(s.listed(kind), QStringList({QStringLiteral("in-all"), QStringLiteral("in-foreign"), QStringLiteral("in-gone"),
                                          QStringLiteral("in-open"), QStringLiteral("in-own")}));
}

void TestRegisterFolders::refusedFolder()
{
    QFETCH(int, kind);
    RegisterSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    s.allowFolder(kind, s.addFolder(kind, QStringLiteral("Чужая")), 1);
    s.addDoc(kind, QStringLiteral("a"), QStringLiteral("Все"));
    s.addDoc(kind, QStringLiteral("b"), QStringLiteral("Чужая"));
    s.login(user);
    // No folder has been opened yet: the login itself has loaded the list. Its row "a" is what the
    // correspondence list is expected to keep after the refusal.
    QCOMPARE(s.listed(kind), QStringList{QStringLiteral("a")});

    s.openFolder(kind, QStringLiteral("Чужая"));
    QCOMPARE(s.p.dialogs->messages, QStringList{kNoFolderAccess});
    // The internal list shows nothing, the correspondence list keeps the previous rows.
    QCOMPARE(s.listed(kind), kind == 0 ? QStringList() : QStringList{QStringLiteral("a")});
    // Creating a folder stays possible after a refusal. Rename, delete and rights act on the
    // focused folder and are switched off until a folder the user may enter is opened. The counts
    // button, index 3, is not checked.
    QVERIFY(button(s, kButtons[kind][0])->isEnabled());
    for (int i : {1, 2, 4})
        QVERIFY(!button(s, kButtons[kind][i])->isEnabled());

    s.openFolder(kind, QStringLiteral("Все"));
    for (int i : {1, 2, 4})
        QVERIFY(button(s, kButtons[kind][i])->isEnabled());
    QCOMPARE(s.p.dialogs->messages.size(), 1);
}

// Opening a permitted folder normally switches the folder buttons on. It must not switch on what
// the login has taken away, so the buttons are checked after a folder has been opened and not
// right after the login.
void TestRegisterFolders::guestKeepsFolderCommandsDisabled()
{
    RegisterSession s;
    const qint64 guest = s.addUser(QStringLiteral("Гость"), QStringLiteral("Гость"));
    s.addFolder(0, QStringLiteral("Дела"));
    s.addFolder(1, QStringLiteral("Дела"));
    s.login(guest);
    s.openFolder(0, QStringLiteral("Дела"));
    s.openFolder(1, QStringLiteral("Дела"));
    for (int kind : {0, 1}) {
        QVERIFY(!button(s, kButtons[kind][0])->isEnabled());
        QVERIFY(!button(s, kButtons[kind][1])->isEnabled());
        QVERIFY(!button(s, kButtons[kind][2])->isEnabled());
        QVERIFY(button(s, kButtons[kind][4])->isEnabled());
    }
    // A restriction keeps all of them as the login left them.
    const qint64 restricted = s.addUser(QStringLiteral("Без папок"));
    s.setRestriction(restricted, QStringLiteral("IS_FOLDER_DOC"), QStringLiteral("1"));
    s.login(restricted);
    s.openFolder(0, QStringLiteral("Все"));
    // This is the rights button of the internal documents. Opening "Все" enables it for an
    // ordinary user, as refusedFolder shows, but not for one with this restriction.
    QVERIFY(!button(s, "RzToolButton53")->isEnabled());
}

void TestRegisterFolders::newFolder()
{
    QFETCH(int, kind);
    RegisterSession s;
    s.login(s.admin);
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    const QString title = kind == 0 ? QStringLiteral("Добавление папки для внутрених документов")
                                    : QStringLiteral("Добавление папки для корреспонденции");
    // Returns 0 for a top-level folder and also when no folder of that name exists. The test
    // therefore checks the folder's key before it relies on a parent of 0.
    auto parentOf = [&](const QString& name) {
        return s.db()
            .scalar(QStringLiteral("SELECT [DOP3] FROM %1 WHERE [PAPKA] = ?").arg(sqlName(reg.folderTable)), {name})
            .toLongLong();
    };

    // The new folder becomes a child of the focused one, except under "Все", where it goes to the
    // top level and gets parent 0.
    s.openFolder(kind, QStringLiteral("Все"));
    s.type(QStringLiteral("Проекты"));
    press(s, kind, 0);
    const qint64 projects = s.folderKey(kind, QStringLiteral("Проекты"));
    QVERIFY(projects > 0);
    QCOMPARE(parentOf(QStringLiteral("Проекты")), 0);
    // The new folder takes the focus. The next folder made without opening another one is
    // therefore placed inside it, which the second part of the test uses.
    QCOMPARE(s.r().folders(kRegisters[kind])->focusedName(), QStringLiteral("Проекты"));
    QCOMPARE(s.journal(reg.journalTag),
             QStringList{title + QStringLiteral(" | Добавлена папка Проекты | ") + QString::number(projects)});
    const SqlRows row = s.db().select(
        QStringLiteral("SELECT [COUNTS], [IMAGEINDEX], [DOP1] FROM %1 WHERE [Код] = ?").arg(sqlName(reg.folderTable)),
        {projects});
    QCOMPARE(row.value(0, 0).toInt(), 0);
    QCOMPARE(row.value(0, 1).toInt(), 0);
    // The caption is written together with the row, with a count of 0, and does not wait for a
    // recount.
    QCOMPARE(row.value(0, 2).toString(), QStringLiteral("Проекты (Всего : 0 )"));

    // Made while "Проекты" is focused: its child.
    s.type(QStringLiteral("Договоры"));
    press(s, kind, 0);
    QCOMPARE(parentOf(QStringLiteral("Договоры")), projects);

    // A name that exists (letter case ignored): the message, no row, no journal row.
    s.type(QStringLiteral("проекты"));
    press(s, kind, 0);
    // The message repeats the name as typed, "проекты", and not the stored "Проекты".
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Папка проекты") + kExists});
    QCOMPARE(s.journal(reg.journalTag).size(), 2);
    // The two system folders, "Проекты" and "Договоры"; the refused name has added nothing.
    QCOMPARE(folderNames(s, kind).size(), 4);

    // An empty answer does nothing.
    s.type(QString());
    press(s, kind, 0);
    QCOMPARE(folderNames(s, kind).size(), 4);
}

void TestRegisterFolders::folderNamesAreStoredAsTyped()
{
    RegisterSession s;
    s.login(s.admin);
    // Each name breaks a different shortcut: a quote ends an SQL literal, "%" is a wildcard in
    // LIKE, outer spaces invite trimming, mixed case invites folding, and a double quote ends a
    // quoted identifier.
    const QStringList names = {QStringLiteral("Папка 'с кавычкой'"), QStringLiteral("100% готово"),
                               QStringLiteral("  с пробелами  "), QStringLiteral("ДоГоВоРы"), QStringLiteral("a\"b")};
    for (const QString& name : names) {
        // Each new folder takes the focus, so without going back to "Все" the next one would
        // become its child. Opening a parent also lists the documents of its subfolders, and the
        // check for a single document per folder would then fail.
        s.openFolder(0, QStringLiteral("Все"));
        s.type(name);
        press(s, 0, 0);
        s.addDoc(0, QStringLiteral("doc ") + name, name);
    }
    // mid(2) skips the two system folders. What remains must equal the typed names character for
    // character.
    QCOMPARE(folderNames(s, 0).mid(2), names);
    QVERIFY(s.p.dialogs->messages.isEmpty());
    for (const QString& name : names) {
        s.openFolder(0, name);
        QCOMPARE(s.listed(0), QStringList{QStringLiteral("doc ") + name});
    }
    // "100% готово" is no pattern: "100 готово" is another folder.
    s.openFolder(0, QStringLiteral("Все"));
    s.type(QStringLiteral("100 готово"));
    // Read as a pattern, the stored "100% готово" would match "100 готово", with "%" standing for
    // nothing, and the new folder would be refused as a duplicate.
    press(s, 0, 0);
    QVERIFY(s.p.dialogs->messages.isEmpty());
}

// The check for an existing name and the insert have to happen under one write lock. If the name
// were looked up before the other connection committed, it would not be found, and a second
// "Общая" would be inserted once the lock was free.
void TestRegisterFolders::twoWorkstationsMakeOneFolderOfAName()
{
    QFETCH(int, kind);
    RegisterSession s;
    s.login(s.admin);
    s.openFolder(kind, QStringLiteral("Все"));
    const QString table = sqlName(RegisterInfo::of(kRegisters[kind]).folderTable);

    // Another workstation makes "Общая" and is still writing when this one is asked for the same name.
    QSemaphore writing;
    // The second workstation is a thread with its own connection to the same database file, since
    // a lock only stands between separate connections.
    std::thread other([&] {
        auto w = SqliteDb::open(s.db().path(), s.p->Install.dbPassword);
        SqlTransaction tx(*w);
        w->exec(QStringLiteral("INSERT INTO %1 ([PAPKA], [IMAGEINDEX], [COUNTS], [DOP3]) VALUES ('Общая', 0, 0, 0)")
                    .arg(table));
        writing.release();
        // The semaphore is released after the insert, so the transaction already holds the write
        // lock when the main thread goes on. The pause keeps it open long enough for the button
        // press to run into it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tx.commit();
    });
    writing.acquire();
    s.type(QStringLiteral("Общая"));
    press(s, kind, 0);
    // The thread has to be joined before the checks: a failed check returns from the test, and
    // destroying a std::thread that is still joinable ends the program.
    other.join();

    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Папка Общая") + kExists});
    QCOMPARE(folderNames(s, kind).count(QStringLiteral("Общая")), 1);
}

// Goes through the renames that must change nothing (a system folder, a name already taken, a
// closed input window) and then one that succeeds. The journal is checked in between to show that
// the refused attempts leave no row.
void TestRegisterFolders::renameFolder()
{
    QFETCH(int, kind);
    RegisterSession s;
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    const qint64 projects = s.addFolder(kind, QStringLiteral("Проекты"));
    s.addFolder(kind, QStringLiteral("Архив"));
    s.addDoc(kind, QStringLiteral("p1"), QStringLiteral("Проекты"));
    // Filed under the folder's name in another letter case. The rename has to find this document
    // as well; otherwise it would keep a name that no folder bears and drop out of the folder's
    // list.
    s.addDoc(kind, QStringLiteral("p2"), QStringLiteral("проекты"));
    s.addDoc(kind, QStringLiteral("a1"), QStringLiteral("Архив"));
    s.login(s.admin);

    for (const QString& system : {QStringLiteral("Все"), QStringLiteral("Удалённые")}) {
        s.openFolder(kind, system);
        press(s, kind, 1);
    }
    // The same message twice, once for each system folder.
    QCOMPARE(s.p.dialogs->messages, QStringList(2, QStringLiteral("Данная папка является системной и ее нельзя изменить")));
    s.p.dialogs->messages.clear();

    s.openFolder(kind, QStringLiteral("Проекты"));
    s.type(QStringLiteral("Архив"));
    press(s, kind, 1);
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Папка Архив") + kExists});
    s.type(QString());  // closed without "Да"
    press(s, kind, 1);
    QCOMPARE(folderOf(s, kind, QStringLiteral("p1")), QStringLiteral("Проекты"));
    QVERIFY(s.journal(reg.journalTag).isEmpty());

    s.type(QStringLiteral("Планы"));
    press(s, kind, 1);
    QCOMPARE(folderOf(s, kind, QStringLiteral("p1")), QStringLiteral("Планы"));
    QCOMPARE(folderOf(s, kind, QStringLiteral("p2")), QStringLiteral("Планы"));
    QCOMPARE(folderOf(s, kind, QStringLiteral("a1")), QStringLiteral("Архив"));
    QCOMPARE(s.r().folders(kRegisters[kind])->focusedName(), QStringLiteral("Планы"));
    // The list is still that of the renamed folder. Both documents are found under the new name
    // without the folder being opened again.
    QCOMPARE(s.listed(kind), QStringList({QStringLiteral("p1"), QStringLiteral("p2")}));
    const QString title = kind == 0 ? QStringLiteral("Изменение папки для внутрених документов")
                                    : QStringLiteral("Изменение папки для корреспонденции");
    QCOMPARE(s.journal(reg.journalTag),
             QStringList{title + QStringLiteral(" | Изменена папка Проекты на Планы | ") + QString::number(projects)});
}

// "Архив" contains C1, which is open, and C2, which is closed to the user. Deleting "Архив" takes
// C1 along, but C2 and its document survive, because the user may not remove what he cannot see.
void TestRegisterFolders::deleteFolder()
{
    QFETCH(int, kind);
    RegisterSession s;
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    const qint64 archive = s.addFolder(kind, QStringLiteral("Архив"));
    s.addFolder(kind, QStringLiteral("C1"), archive);
    const qint64 c2 = s.addFolder(kind, QStringLiteral("C2"), archive);
    s.allowFolder(kind, c2, other);
    s.allowFolder(kind, archive, user);
    s.addDoc(kind, QStringLiteral("a"), QStringLiteral("Архив"));
    s.addDoc(kind, QStringLiteral("c1"), QStringLiteral("C1"));
    s.addDoc(kind, QStringLiteral("c2"), QStringLiteral("C2"));
    s.login(user);

    s.openFolder(kind, QStringLiteral("Удалённые"));
    press(s, kind, 2);
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Данная папка является системной и ее нельзя удалить")});

    s.openFolder(kind, QStringLiteral("Архив"));
    s.answer(QStringLiteral("Отмена"));
    press(s, kind, 2);
    QCOMPARE(s.questions, QStringList{QStringLiteral("При удалении папки все находящиеся в ней документы переместятся в "
                                                     "папку \"Удалённые\"")});
    // The two system folders and the three made here: refusing the question deletes nothing.
    QCOMPARE(folderNames(s, kind).size(), 5);

    s.answer(QStringLiteral("Да"));
    press(s, kind, 2);
    QCOMPARE(folderNames(s, kind), QStringList({QStringLiteral("Все"), QStringLiteral("Удалённые"), QStringLiteral("C2")}));
    QCOMPARE(folderOf(s, kind, QStringLiteral("a")), QStringLiteral("Удалённые"));
    QCOMPARE(folderOf(s, kind, QStringLiteral("c1")), QStringLiteral("Удалённые"));
    // The document of the surviving folder keeps its place, while those of both deleted folders go
    // to "Удалённые".
    QCOMPARE(folderOf(s, kind, QStringLiteral("c2")), QStringLiteral("C2"));
    // The deleted folder's access list goes; that of the surviving subfolder stays.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [PAPK_USE] WHERE [ID_PAPKA] = ?"), {archive}).toInt(), 0);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [PAPK_USE] WHERE [ID_PAPKA] = ?"), {c2}).toInt(), 1);
    QCOMPARE(s.r().folders(kRegisters[kind])->focusedName(), QStringLiteral("Все"));
    const QString title = kind == 0 ? QStringLiteral("Удаление папки для внутрених документов")
                                    : QStringLiteral("Удаление папки для корреспонденции");
    // A single journal row names the folder the user deleted; C1, which went with it, gets none.
    QCOMPARE(s.journal(reg.journalTag),
             QStringList{title + QStringLiteral(" | Удалена папка Архив | ") + QString::number(archive)});
    // The survivor whose parent is gone stands at the top of the tree.
    QVERIFY(s.r().folders(kRegisters[kind])->model()->indexOfName(QStringLiteral("C2")).isValid());
    QVERIFY(!s.r().folders(kRegisters[kind])->model()->indexOfName(QStringLiteral("C2")).parent().isValid());
}

// The counts are stored in [COUNTS] of the folder table and depend on who pressed the button. A
// folder's number includes its subfolders, limited to what the user may see. For correspondence
// only the documents of the current page count.
void TestRegisterFolders::countsFollowTheUserAndThePage()
{
    RegisterSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    for (int kind : {0, 1}) {
        const qint64 top = s.addFolder(kind, QStringLiteral("Top"));
        s.addFolder(kind, QStringLiteral("Child"), top);
        s.allowFolder(kind, s.addFolder(kind, QStringLiteral("Hidden"), top), other);
        s.addDoc(kind, QStringLiteral("t1"), QStringLiteral("Top"));
        // The last argument puts this document on the second correspondence page. For the internal
        // documents it changes nothing: t2 is counted there under "Top" like the others, although
        // its folder name is written in small letters.
        s.addDoc(kind, QStringLiteral("t2"), QStringLiteral("top"), QStringLiteral("Сидоров"), QString(), QStringLiteral("2"));
        s.addDoc(kind, QStringLiteral("c1"), QStringLiteral("Child"));
        s.addDoc(kind, QStringLiteral("c2"), QStringLiteral("Child"), QStringLiteral("Сидоров"));
        s.allowUser(kind, QStringLiteral("c2"), other);  // not for this user
        s.addDoc(kind, QStringLiteral("h1"), QStringLiteral("Hidden"));
        s.addDoc(kind, QStringLiteral("d1"), QStringLiteral("Удалённые"));
        s.addDoc(kind, QStringLiteral("all"), QStringLiteral("Все"));
    }
    s.login(user);
    // Reads the stored numbers and counts nothing itself, so a change between two calls comes from
    // the register.
    auto counts = [&](int kind) {
        QStringList out;
        const SqlRows rows = s.db().select(QStringLiteral("SELECT [PAPKA], [COUNTS] FROM %1 ORDER BY [Код]")
                                               .arg(sqlName(RegisterInfo::of(kRegisters[kind]).folderTable)));
        for (const QVariantList& row : rows.rows)
            out << row.at(0).toString() + QLatin1Char('=') + row.at(1).toString();
        return out;
    };
    // "Top" gets 3 from t1, t2 and c1, while c2 is listed for "Петров" and h1 lies in the closed
    // folder. "Все" gets 4, the same three and "all". The recount must also leave the focused
    // folder and its list as they are.
    s.openFolder(0, QStringLiteral("Child"));
    press(s, 0, 3);
    // "Все" counts every document not in "Удалённые" the user may see, wherever it is filed; a folder closed to
    // the user holds none he may see.
    QCOMPARE(counts(0), QStringList({QStringLiteral("Все=4"), QStringLiteral("Удалённые=1"), QStringLiteral("Top=3"),
                                     QStringLiteral("Child=1"), QStringLiteral("Hidden=0")}));
    QCOMPARE(s.r().docFolders->focusedName(), QStringLiteral("Child"));
    QCOMPARE(s.listed(0), QStringList{QStringLiteral("c1")});

    // Correspondence counts follow the page; changing the page counts again.
    press(s, 1, 3);
    QCOMPARE(counts(1), QStringList({QStringLiteral("Все=3"), QStringLiteral("Удалённые=1"), QStringLiteral("Top=2"),
                                     QStringLiteral("Child=1"), QStringLiteral("Hidden=0")}));
    s.r().correspondencePages->setCurrentIndex(1);
    // Only t2 is on the second page, which gives 1 for "Top" and for "Все" and 0 elsewhere. No
    // button is pressed: the page change alone has stored new numbers.
    QCOMPARE(counts(1), QStringList({QStringLiteral("Все=1"), QStringLiteral("Удалённые=0"), QStringLiteral("Top=1"),
                                     QStringLiteral("Child=0"), QStringLiteral("Hidden=0")}));
}

// Unlike the counts button, the captions ignore the access lists of documents, so the number is
// the same for any user who triggers it.
void TestRegisterFolders::captionsCountEveryDocument()
{
    RegisterSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 top = s.addFolder(0, QStringLiteral("Top"));
    s.addFolder(0, QStringLiteral("Child"), top);
    s.addDoc(0, QStringLiteral("t1"), QStringLiteral("Top"), QStringLiteral("Сидоров"));
    s.allowUser(0, QStringLiteral("t1"), 1);  // foreign: still counted in the caption
    s.addDoc(0, QStringLiteral("c1"), QStringLiteral("Child"));
    s.login(user);
    QPushButton* captions = s.p->windows().main()->findChild<QPushButton*>(QStringLiteral("cxButton21"));
    // The button is hidden from the user, but click() still works on a hidden button as long as it
    // is enabled.
    QVERIFY(captions && captions->isHidden());
    captions->click();
    const SqlRows rows = s.db().select(QStringLiteral("SELECT [DOP1] FROM [PAPKIDOC] ORDER BY [Код]"));
    // Row 2 is the first folder after the two system ones. Its number includes the subfolder: t1,
    // which the user may not see, and c1.
    QCOMPARE(rows.value(2, 0).toString(), QStringLiteral("Top (Всего : 2 )"));
    QCOMPARE(rows.value(3, 0).toString(), QStringLiteral("Child (Всего : 1 )"));
    // Nothing is filed in "Все" itself, and its caption does not add up the other folders as its
    // stored count does.
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("Все (Всего : 0 )"));
}

void TestRegisterFolders::rightsButton()
{
    QFETCH(int, kind);
    RegisterSession s;
    auto* prava = s.p->windows().find<FolderRightsDialog>(QStringLiteral("TFormPrava"));
    QVERIFY(prava);
    auto* addDoc = prava->findChild<QToolButton*>(QStringLiteral("RzToolButton1"));
    auto* addLtr = prava->findChild<QToolButton*>(QStringLiteral("RzToolButton3"));
    // isHidden() reports the button's own state. isVisible() would also be false merely because
    // the window is closed and would prove nothing here.
    QVERIFY(addDoc && addLtr && addDoc->isHidden() && addLtr->isHidden());

    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 foreign = s.addFolder(kind, QStringLiteral("Чужая"));
    s.allowFolder(kind, foreign, 1);
    s.addFolder(kind, QStringLiteral("Открытая"));
    s.login(user);

    s.openFolder(kind, QStringLiteral("Все"));
    press(s, kind, 4);
    QCOMPARE(s.p.dialogs->messages.last(),
             QStringLiteral("Данная папка является системной. Для системной папки нельзя задать права доступа!"));
    QVERIFY(s.p.dialogs->modals.isEmpty());

    s.openFolder(kind, QStringLiteral("Открытая"));
    bool shownAdd = false;
    // The handler runs while the rights window is open, inside the press below. The button states
    // have to be recorded there, because both buttons are hidden again once the window has closed.
    s.p.dialogs->onModal([&](QDialog&) {
        // The register's own "Добавить" only, until the window closes.
        shownAdd = !(kind == 0 ? addDoc : addLtr)->isHidden() && (kind == 0 ? addLtr : addDoc)->isHidden();
    });
    press(s, kind, 4);
    QCOMPARE(s.p.dialogs->modals, QStringList{QStringLiteral("TFormPrava")});
    QCOMPARE(prava->folderKey(), s.folderKey(kind, QStringLiteral("Открытая")));
    QVERIFY(shownAdd);
    QVERIFY(addDoc->isHidden() && addLtr->isHidden());

    // A folder whose list does not name the user: refused for him, opened for the administrator.
    s.login(s.admin);
    s.openFolder(kind, QStringLiteral("Чужая"));
    press(s, kind, 4);
    QCOMPARE(s.p.dialogs->modals.size(), 2);
    s.login(user);
    s.openFolder(kind, QStringLiteral("Чужая"));  // refused: the rights button is disabled too
    QVERIFY(!button(s, kButtons[kind][4])->isEnabled());
    s.p.dialogs->messages.clear();
    // Calls the command directly because the button is disabled. The command has to check the
    // access itself and not rely on the state of its button.
    s.r().FolderRights(kRegisters[kind]);
    QCOMPARE(s.p.dialogs->messages, QStringList{kNoFolderAccess});
    QCOMPARE(s.p.dialogs->modals.size(), 2);
}

// The menu entries go through the toolbar buttons, so they follow the buttons' enabled state and
// open the same input windows.
void TestRegisterFolders::contextMenuEntriesPressTheButtons()
{
    RegisterSession s;
    s.addFolder(0, QStringLiteral("Дела"));
    s.login(s.admin);
    s.openFolder(0, QStringLiteral("Дела"));
    s.type(QStringLiteral("Новая"));
    s.r().areas().folders[0].menuCreate->trigger();
    QCOMPARE(s.folderKey(0, QStringLiteral("Новая")) > 0, true);
    s.type(QStringLiteral("Другая"));
    // The folder made just before has the focus, so "Новая" is the one renamed to "Другая".
    s.r().areas().folders[0].menuRename->trigger();
    QCOMPARE(s.folderKey(0, QStringLiteral("Другая")) > 0, true);
    // A disabled button is not pressed by its menu entry.
    button(s, "RzToolButton4")->setEnabled(false);
    s.openFolder(1, QStringLiteral("Все"));
    s.type(QStringLiteral("Не будет"));
    s.r().areas().folders[1].menuCreate->trigger();
    QCOMPARE(s.folderKey(1, QStringLiteral("Не будет")), 0);
    // The typed answer is still waiting, which shows that the input window never opened. A missing
    // folder alone could also mean that the name had been refused.
    QVERIFY(s.p.dialogs->pendingScript());
}

// The test defined below still runs, since it is declared in the class and listed in the moc
// output included at the end of the file.
QTEST_MAIN(TestRegisterFolders)
void TestRegisterFolders::rightsUserPickerHidesTheGroup()
{
    // The user list opened by "Добавить" of the folder rights shows no "Группа": neither the column nor its
    // values as groups.
    QFETCH(int, kind);
    RegisterSession s;
    s.addUser(QStringLiteral("Иванов"), QStringLiteral("Пользователь"), QStringLiteral("Склад"));
    s.addFolder(kind, QStringLiteral("Открытая"));
    s.login(s.admin);
    s.openFolder(kind, QStringLiteral("Открытая"));
    QStringList shown;
    QStringList headers;
    // Two windows open one inside the other. The handler for the user list has to be set before
    // the click, because click() returns only after that list has closed. The texts are collected
    // in variables of the test, which outlive both windows.
    s.p.dialogs->onModal([&](QDialog& prava) {
        s.p.dialogs->onModal([&](QDialog& picker) {
            auto* view = picker.findChild<QTableView*>();
            // A failure here leaves only the handler. Both lists then stay empty, and the search
            // for the "Пользователь" column below fails as well.
            QVERIFY(view);
            QAbstractItemModel* m = view->model();
            for (int c = 0; c < m->columnCount(); ++c)
                if (!view->horizontalHeader()->isSectionHidden(c))
                    headers << m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    if (!view->horizontalHeader()->isSectionHidden(c))
                        shown << m->index(r, c).data().toString();
        });
        prava.findChild<QToolButton*>(kind == 0 ? QStringLiteral("RzToolButton1") : QStringLiteral("RzToolButton3"))
            ->click();
    });
    press(s, kind, 4);
    // The columns and values that must be present are checked too. With an empty or unread table
    // the checks for absent texts would pass on their own.
    QVERIFY2(headers.contains(QStringLiteral("Пользователь")), qPrintable(headers.join(',')));
    QVERIFY2(!headers.contains(QStringLiteral("Группа")), qPrintable(headers.join(',')));
    QVERIFY2(shown.contains(QStringLiteral("Иванов")), qPrintable(shown.join(',')));
    // Searches within each text rather than comparing it whole, so a group caption that holds the
    // word or the value "Склад" among other text is also caught.
    for (const QString& text : shown)
        QVERIFY2(!text.contains(QStringLiteral("Группа")) && !text.contains(QStringLiteral("Склад")), qPrintable(text));
}

#include "test_register_folders.moc"
