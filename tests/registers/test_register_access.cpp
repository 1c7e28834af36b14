// The access rule of both registers: what a user's list shows and which documents open.

#include "register_fixture.h"

#include "fixtures/hidden_documents.h"

#include "registers/access_rules.h"
#include "registers/folder_lists.h"

#include <QTest>

namespace {

const QString kRefused = QStringLiteral("У Вас нет прав доступа для редактирования данного документа!");
const QString kAuthorQuestion =
    QStringLiteral("Не указан пользователь создавший документ! Установить текущего пользователя по умолчанию?");

// Documents of one folder, each with its access list, for the user "Иванов" of "Бухгалтерия".
struct Table {
    // Each test logs in after this has run. The default author in add(), "Сидоров", is neither of
    // the two users, so a document opens to "Иванов" only through its list or an author passed
    // explicitly. A-open gets no list row at all and stands for a document without restrictions.
    explicit Table(RegisterSession& session, int registerKind) : s(session), kind(registerKind)
    {
        user = s.addUser(QStringLiteral("Иванов"), QStringLiteral("Пользователь"), QStringLiteral("Бухгалтерия"));
        other = s.addUser(QStringLiteral("Петров"), QStringLiteral("Пользователь"), QStringLiteral("Склад"));
        s.addFolder(kind, QStringLiteral("Дела"));
        add(QStringLiteral("A-open"));
        add(QStringLiteral("B-other-department"));
        // One row naming someone else is enough to close the document to "Иванов", who matches it
        // neither by user key nor by department.
        s.allowDepartment(kind, QStringLiteral("B-other-department"), QStringLiteral("Склад"));
        add(QStringLiteral("C-author"), QStringLiteral("Иванов"));
        s.allowUser(kind, QStringLiteral("C-author"), other);
        add(QStringLiteral("D-user-row-empty-dopt6"));
        s.allowUser(kind, QStringLiteral("D-user-row-empty-dopt6"), user, QStringLiteral(""));
        add(QStringLiteral("E-user-row"));
        s.allowUser(kind, QStringLiteral("E-user-row"), other);
        s.allowUser(kind, QStringLiteral("E-user-row"), user);
        add(QStringLiteral("F-department-row"));
        // Written with a small first letter, while the user's department has a capital one:
        // departments have to match with letter case ignored, Cyrillic included.
        s.allowDepartment(kind, QStringLiteral("F-department-row"), QStringLiteral("бухгалтерия"));
        // The author is missing here as a null value and in H as an empty string, so both ways of
        // having no author are covered.
        add(QStringLiteral("G-no-author-foreign"), QVariant());
        s.allowUser(kind, QStringLiteral("G-no-author-foreign"), other);
        add(QStringLiteral("H-no-author-listed"), QStringLiteral(""));
        s.allowUser(kind, QStringLiteral("H-no-author-listed"), user);
        add(QStringLiteral("I-author-other-case"), QStringLiteral("ИВАНОВ"));
        s.allowUser(kind, QStringLiteral("I-author-other-case"), other);
        // Rows of the other register do not count.
        add(QStringLiteral("J-other-register-rows"));
        s.allowUser(kind, QStringLiteral("J-other-register-rows"), other);
        // For kind 0 the other register's code is "2", for kind 1 it is "1". The row for "Петров"
        // above carries this register's code and closes the document. The two rows below name
        // "Иванов" and his department and would open it again if the code were not compared.
        const QString otherCode = kind == 0 ? QStringLiteral("2") : QStringLiteral("1");
        s.allowUser(kind, QStringLiteral("J-other-register-rows"), user, QVariant(), otherCode);
        s.allowDepartment(kind, QStringLiteral("J-other-register-rows"), QStringLiteral("Бухгалтерия"), otherCode);
    }
    void add(const QString& key, const QVariant& author = QStringLiteral("Сидоров"))
    {
        s.addDoc(kind, key, QStringLiteral("Дела"), author);
    }
    RegisterSession& s;
    int kind;
    qint64 user = 0;
    qint64 other = 0;
};

// Has to hold the keys that Table adds, in key order: the administrator's list is compared with it
// as a whole, so a document added to Table needs its key here too.
QStringList all()
{
    return {QStringLiteral("A-open"),
            QStringLiteral("B-other-department"),
            QStringLiteral("C-author"),
            QStringLiteral("D-user-row-empty-dopt6"),
            QStringLiteral("E-user-row"),
            QStringLiteral("F-department-row"),
            QStringLiteral("G-no-author-foreign"),
            QStringLiteral("H-no-author-listed"),
            QStringLiteral("I-author-other-case"),
            QStringLiteral("J-other-register-rows")};
}

void kinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("internal documents") << 0;
    QTest::newRow("correspondence") << 1;
}

}  // namespace

// Qt Test calls a slot ending in _data first and then runs the test of that name once for each
// row, here once per register. Each run builds its own RegisterSession, so no documents or rights
// carry over between runs.
class TestRegisterAccess : public QObject {
    Q_OBJECT
private slots:
    void listShowsWhatTheUserMaySee_data() { kinds(); }
    void listShowsWhatTheUserMaySee();
    void openCheckFollowsTheRule_data() { kinds(); }
    void openCheckFollowsTheRule();
    void authorQuestionOnlyForAListedUser_data() { kinds(); }
    void authorQuestionOnlyForAListedUser();
    void administratorSeesAndOpensEverything_data() { kinds(); }
    void administratorSeesAndOpensEverything();
    void clauseValuesAreBoundNotPasted();
    void clauseComputedOncePassesTheSameRows_data() { kinds(); }
    void clauseComputedOncePassesTheSameRows();
    void listAndOpenCheckAgree_data() { kinds(); }
    void listAndOpenCheckAgree();
    void folderOpenUnderAClosedNameInAnotherCase_data() { kinds(); }
    void folderOpenUnderAClosedNameInAnotherCase();
};

// Seven of the ten documents are expected. B and G are closed by lists that name others, and J by
// its own list, since its rows for "Иванов" belong to the other register.
void TestRegisterAccess::listShowsWhatTheUserMaySee()
{
    QFETCH(int, kind);
    RegisterSession s;
    Table t(s, kind);
    s.login(t.user);
    s.openFolder(kind, QStringLiteral("Дела"));
    QCOMPARE(s.listed(kind), QStringList({QStringLiteral("A-open"), QStringLiteral("C-author"),
                                          QStringLiteral("D-user-row-empty-dopt6"), QStringLiteral("E-user-row"),
                                          QStringLiteral("F-department-row"), QStringLiteral("H-no-author-listed"),
                                          QStringLiteral("I-author-other-case")}));
}

// Runs the documents of the list test through CanOpen, one at a time. H is left out because
// opening it asks about the author, which needs a scripted answer;
// authorQuestionOnlyForAListedUser covers it.
void TestRegisterAccess::openCheckFollowsTheRule()
{
    QFETCH(int, kind);
    RegisterSession s;
    Table t(s, kind);
    s.login(t.user);
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    struct Case {
        const char* key;
        bool opens;
    };
    const Case cases[] = {
        {"A-open", true},
        {"B-other-department", false},
        {"C-author", true},
        {"D-user-row-empty-dopt6", true},
        {"E-user-row", true},
        {"F-department-row", true},
        {"G-no-author-foreign", false},     // no author does not open a foreign list
        {"I-author-other-case", true},      // the author's name compared as the login compares it
        {"J-other-register-rows", false},
    };
    for (const Case& c : cases) {
        // Messages pile up in the session, so they are cleared for each document. The comparison
        // below then shows that a refusal gives exactly one message and an opened document none.
        s.p.dialogs->messages.clear();
        QCOMPARE(CanOpen(*s.p, reg, QString::fromLatin1(c.key)), c.opens);
        QCOMPARE(s.p.dialogs->messages, c.opens ? QStringList() : QStringList{kRefused});
    }
    QVERIFY(s.p.dialogs->modals.isEmpty());  // no author question for any of them
}

void TestRegisterAccess::authorQuestionOnlyForAListedUser()
{
    QFETCH(int, kind);
    RegisterSession s;
    Table t(s, kind);
    s.login(t.user);
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    const QString key = QStringLiteral("H-no-author-listed");
    // Reads author and date from the database at each call, joined by "|". IFNULL is needed for
    // the date because joining a NULL would turn the whole text into NULL. An untouched document
    // therefore gives just "|".
    auto author = [&] {
        return s.db().scalar(QStringLiteral("SELECT [USER_ADD] || '|' || IFNULL([USER_ADD_DATE], '') FROM %1 WHERE %2 = ?")
                                 .arg(sqlName(reg.table), sqlName(reg.keyColumn)),
                             {key})
            .toString();
    };

    s.answer(QStringLiteral("Отмена"));
    QVERIFY(CanOpen(*s.p, reg, key));  // opens whatever the answer
    QCOMPARE(s.questions, QStringList{kAuthorQuestion});
    QCOMPARE(author(), QStringLiteral("|"));

    s.answer(QStringLiteral("Да"));
    // The stored time has whole seconds. If the check starts at 12:00:00.700, the stored 12:00:00
    // would look earlier than the start; one second taken off gives 11:59:59.700 and the
    // comparison holds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(CanOpen(*s.p, reg, key));
    QCOMPARE(s.questions.size(), 2);
    const QStringList stored = author().split(QLatin1Char('|'));
    QCOMPARE(stored.at(0), QStringLiteral("Иванов"));
    QVERIFY(QDateTime::fromString(stored.at(1), QStringLiteral("yyyy-MM-dd HH:mm:ss")) >= before);

    // Now the author: no question, and the list shows it whatever its access list says.
    QVERIFY(CanOpen(*s.p, reg, key));
    QCOMPARE(s.questions.size(), 2);
    QVERIFY(s.p.dialogs->messages.isEmpty());
}

// The administrator passes every list, and even H, which has no author, opens without the author
// question.
void TestRegisterAccess::administratorSeesAndOpensEverything()
{
    QFETCH(int, kind);
    RegisterSession s;
    Table t(s, kind);
    s.login(s.admin);
    s.openFolder(kind, QStringLiteral("Дела"));
    QCOMPARE(s.listed(kind), all());
    for (const QString& key : all())
        QVERIFY(CanOpen(*s.p, RegisterInfo::of(kRegisters[kind]), key));
    QVERIFY(s.p.dialogs->modals.isEmpty());
    QVERIFY(s.p.dialogs->messages.isEmpty());
    // With user key "1" the filter comes back empty, so the administrator's statements get no
    // access condition added rather than one that is true for every row.
    QVERIFY(AccessFilter(*s.p, RegisterInfo::of(kRegisters[kind]), QString(), QStringLiteral("1"), QString()).isEmpty());
}

// The name and the department contain quotes and SQL text. Pasted into the statement, the quote in
// "O'Brien" would break it, and the department would end its literal and add a condition that is
// true for y as well. As bound values they are only compared, so x matches its department row and
// y stays closed.
void TestRegisterAccess::clauseValuesAreBoundNotPasted()
{
    RegisterSession s;
    const qint64 user = s.addUser(QStringLiteral("O'Brien"), QStringLiteral("Пользователь"), QStringLiteral("Отдел ' OR 1=1 --"));
    s.addDoc(0, QStringLiteral("x"), QStringLiteral("Все"), QStringLiteral("Сидоров"));
    s.allowDepartment(0, QStringLiteral("x"), QStringLiteral("Отдел ' OR 1=1 --"));
    s.addDoc(0, QStringLiteral("y"), QStringLiteral("Все"), QStringLiteral("Сидоров"));
    s.allowUser(0, QStringLiteral("y"), 1);
    s.login(user);
    const SqlPart clause = DocAccessFilter(*s.p, s.p->CurrentUser.Group, s.p->CurrentUser.UserKey,
                                           s.p->CurrentUser.UserName);
    // The clause is appended to a statement that already has a WHERE condition, so it has to bring
    // its own leading " AND ".
    QVERIFY(clause.sql.startsWith(QStringLiteral(" AND ")));
    QVERIFY(!clause.sql.contains(QStringLiteral("O'Brien")));
    QVERIFY(!clause.sql.contains(QStringLiteral("OR 1=1")));
    QCOMPARE(s.listed(0), QStringList{QStringLiteral("x")});
}

// AccessFilter and AccessFilterOnce are two forms of the same rule. The test compares their
// results with each other and not with a fixed list, so the odd rows below only have to be treated
// alike by both.
void TestRegisterAccess::clauseComputedOncePassesTheSameRows()
{
    QFETCH(int, kind);
    RegisterSession s;
    Table t(s, kind);
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    // Beyond the table: keys in another letter case than their list, a document without a key, list rows without
    // a key, duplicated rows, a user without a department, and folders closed, open and open to the user.
    const qint64 lonely = s.addUser(QStringLiteral("Без отдела"));
    s.addDoc(kind, QStringLiteral("k-case"), QStringLiteral("Дела"), QStringLiteral("Сидоров"));
    s.allowUser(kind, QStringLiteral("K-CASE"), t.user);
    s.addDoc(kind, QStringLiteral("L-CASE"), QStringLiteral("Дела"), QStringLiteral("Сидоров"));
    s.allowDepartment(kind, QStringLiteral("l-case"), QStringLiteral("Склад"));
    // A document whose key is NULL matches no list row by equality. The two forms may reach that
    // case by different SQL, so it has to be among the rows.
    s.db().exec(QStringLiteral("INSERT INTO %1 (%2, %3, [USER_ADD]) VALUES (NULL, 'Дела', 'Сидоров')")
                    .arg(sqlName(reg.table), sqlName(reg.keyColumn), sqlName(reg.folderColumn)));
    // In SQL, "x NOT IN (...)" is never true once the set contains a NULL. A form that collects
    // listed keys without leaving this row out could lose all documents that have no list.
    s.db().exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT3], [DOPT4]) VALUES (?, ?, NULL)"),
                {QString::number(t.other), reg.accessCode});
    // Table has already added this row. A form that joined the list instead of testing for a match
    // would return the document twice.
    s.allowUser(kind, QStringLiteral("E-user-row"), t.user);
    s.allowUser(kind, QStringLiteral("M-empty-department"), lonely);
    s.addDoc(kind, QStringLiteral("M-empty-department"), QStringLiteral("Дела"), QStringLiteral("Сидоров"));
    s.allowDepartment(kind, QStringLiteral("N-department-empty"), QString());
    s.addDoc(kind, QStringLiteral("N-department-empty"), QStringLiteral("Дела"), QStringLiteral("Сидоров"));
    const qint64 closed = s.addFolder(kind, QStringLiteral("Закрытая"));
    s.allowFolder(kind, closed, t.other);
    const qint64 mine = s.addFolder(kind, QStringLiteral("Своя"));
    s.allowFolder(kind, mine, t.user);
    // Four folders with four documents each: without a list, listed for "Иванов", listed for
    // "Петров", and written by "Иванов" but listed for "Петров". With Table's ten and the five
    // above, the test adds 31 documents.
    for (const QString& folder : {QStringLiteral("Закрытая"), QStringLiteral("Своя"), QStringLiteral("Все"),
                                  QStringLiteral("Удалённые")}) {
        s.addDoc(kind, folder + QStringLiteral("-open"), folder, QStringLiteral("Сидоров"));
        s.addDoc(kind, folder + QStringLiteral("-listed"), folder, QStringLiteral("Сидоров"));
        s.allowUser(kind, folder + QStringLiteral("-listed"), t.user);
        s.addDoc(kind, folder + QStringLiteral("-foreign"), folder, QStringLiteral("Сидоров"));
        s.allowUser(kind, folder + QStringLiteral("-foreign"), t.other);
        s.addDoc(kind, folder + QStringLiteral("-author"), folder, QStringLiteral("Иванов"));
        s.allowUser(kind, folder + QStringLiteral("-author"), t.other);
    }
    const qint64 total = s.db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(sqlName(reg.table))).toLongLong();

    for (const qint64 user : {t.user, t.other, lonely}) {
        s.login(user);
        const CurrentUserRecord& u = s.p->CurrentUser;
        // Builds the same statement around either form. The folder condition comes first and the
        // access clause second, and their bound values are collected in that order, which has to
        // match the order of the placeholders in the text.
        auto statement = [&](const SqlPart& access) {
            SqlPart q;
            q.sql = QStringLiteral("SELECT %1.[Код] FROM %1 WHERE ").arg(sqlName(reg.table));
            q += FolderListsCondition(*s.p, reg, sqlName(reg.table) + QLatin1Char('.') + sqlName(reg.folderColumn));
            q += access;
            q.sql += QStringLiteral(" ORDER BY 1");
            return q;
        };
        auto rows = [&](const SqlPart& q) {
            QList<qint64> keys;
            for (const QVariantList& row : s.db().select(q.sql, q.params).rows)
                keys << row.at(0).toLongLong();
            return keys;
        };
        const SqlPart perRowStatement = statement(AccessFilter(*s.p, reg, u.Group, u.UserKey, u.UserName));
        const SqlPart onceStatement = statement(AccessFilterOnce(*s.p, reg, u.Group, u.UserKey, u.UserName));
        const QList<qint64> perRow = rows(perRowStatement);
        QCOMPARE(rows(onceStatement), perRow);
        // Two empty results, or two complete ones, would also be equal. This makes sure that the
        // filter lets something through and holds something back for each of the three users.
        QVERIFY(!perRow.isEmpty() && perRow.size() < total);
        // A list statement's clause turned back into the per-row form for its first rows: that form, same binds.
        QCOMPARE(WithAccessPerRow(*s.p, reg, onceStatement.sql), perRowStatement.sql);
        // The converted text is run with the values bound for the original statement, so both
        // forms must bind the same values in the same order.
        QCOMPARE(onceStatement.params, perRowStatement.params);
    }
}

// The two tests defined below still run: they are declared in the class, and the moc output
// included at the end of the file holds the table of slots.
QTEST_MAIN(TestRegisterAccess)
// The list of "Все" and the open check let the same documents through: the access list, the folder closed to the
// user, the author's name in another letter case, and a key shared with a document in a closed folder.
void TestRegisterAccess::listAndOpenCheckAgree()
{
    QFETCH(int, kind);
    RegisterSession s;
    const HiddenDocuments h(s.db(), kind);
    s.login(h.user);
    s.openFolder(kind, AllFolderName());
    Grid* g = s.grid(kind);
    // The loop below reads rowCount() rows, so loading has to be complete before the grid is
    // compared with the whole expected list.
    g->finishLoad();
    QStringList listed;
    for (int row = 0; row < g->rowCount(); ++row)
        listed << g->value(row, QStringLiteral("NOMER_DOC")).toString();
    listed.sort();
    QCOMPARE(listed, h.mayOpen);
    for (const QString& number : h.numbers()) {
        s.p.dialogs->messages.clear();
        // The list shows document numbers while CanOpen takes the key, so the number is translated
        // first. It also serves as the failure text and names the document on which the two
        // disagree.
        QVERIFY2(CanOpen(*s.p, h.reg, h.key.value(number)) == h.mayOpen.contains(number), qPrintable(number));
        QCOMPARE(s.p.dialogs->messages.size(), h.mayOpen.contains(number) ? 0 : 1);
    }
    QVERIFY(s.p.dialogs->modals.isEmpty());
}

// Folder names compare with letter case ignored: a folder open to the user whose name differs from a closed one's
// only in the case of its Cyrillic letters (an older database) keeps its documents open, in the list of "Все" and to
// the open check alike.
void TestRegisterAccess::folderOpenUnderAClosedNameInAnotherCase()
{
    QFETCH(int, kind);
    RegisterSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    // If the names of closed folders were simply excluded with case ignored, the closed "Архив"
    // would also match "АРХИВ" and hide K-upper. A closed name may therefore count only when no
    // folder open to the user bears it.
    s.allowFolder(kind, s.addFolder(kind, QStringLiteral("Архив")), other);
    s.addFolder(kind, QStringLiteral("АРХИВ"));
    s.addDoc(kind, QStringLiteral("K-upper"), QStringLiteral("АРХИВ"), QStringLiteral("Сидоров"));
    s.login(user);
    s.openFolder(kind, AllFolderName());
    QCOMPARE(s.listed(kind), QStringList{QStringLiteral("K-upper")});
    QVERIFY(CanOpen(*s.p, RegisterInfo::of(kRegisters[kind]), QStringLiteral("K-upper")));
    QVERIFY(s.p.dialogs->messages.isEmpty());
}

#include "test_register_access.moc"
