// The user list, the user editor with its mail test, and the user chooser, driven as an administrator does.

#include "app/main_window.h"
#include "app/startup.h"
#include "core/program.h"
#include "fixtures/fake_smtp_server.h"
#include "fixtures/support.h"
#include "platform/passwords.h"
#include "platform/secret_box.h"
#include "platform_ui/help_viewer.h"
#include "refbooks/name_book_page.h"
#include "refbooks/persons_page.h"
#include "refbooks/refbook_support.h"
#include "refbooks/reference_books.h"
#include "users/login_dialog.h"
#include "users/mail_account.h"
#include "users/user_chooser.h"
#include "users/user_editor.h"
#include "users/user_list.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace refbook_test;

namespace {

// These role names are compared as whole strings: they are typed into the editor's role box and
// expected unchanged in PRAVA_US. The refusal rows show that another case, such as "гость" for
// "Гость", is not accepted as a role.
const QString kAdmin = QStringLiteral("Администратор");
const QString kUser = QStringLiteral("Пользователь");
// One text for two refusals: demoting the last administrator in the editor and deleting him from
// the list both end in this message.
const QString kLastAdmin = QStringLiteral("В программе должен быть хотя бы один администратор!");
// The start of a failed mail test's message. The detail after it varies with the cause, so
// mailTest() compares this prefix and then looks for a fragment in the rest.
const QString kMailError = QStringLiteral("MailError: При подключении обнаружена ошибка: ");
const QString kConnected = QStringLiteral("Успешное подключение!");
// A server that offers no encryption: the test says the password went in clear.
const QString kConnectedInClear = kConnected + QStringLiteral(
    "\nСервер не предлагает шифрование (STARTTLS): пароль почты передаётся по сети в открытом виде. Если сервер "
    "принимает TLS, включите \"SSL\".");

using Row = QMap<QString, QVariant>;

// Every column of every USERS row, by key.
QMap<qint64, Row> usersTable(SqliteDb& db)
{
    // Keyed by [Код], so two snapshots taken before and after an action compare equal only if no
    // row was added, removed or changed in any column. Tests use that to prove that a refused
    // action wrote nothing.
    QMap<qint64, Row> table;
    const SqlRows rows = db.select(QStringLiteral("SELECT * FROM [USERS] ORDER BY [Код]"));
    // The columns come from the result itself, so a column added to USERS later takes part in the
    // snapshots without a change here.
    for (int r = 0; r < rows.size(); ++r) {
        Row row;
        for (int c = 0; c < rows.columns.size(); ++c)
            row.insert(rows.columns.at(c), rows.value(r, c));
        table.insert(row.value(QStringLiteral("Код")).toLongLong(), row);
    }
    return table;
}

Row userRow(SqliteDb& db, qint64 key)
{
    // A key that is not in the table gives an empty Row, and each value() taken from it is then an
    // invalid QVariant, not an error.
    return usersTable(db).value(key);
}

qint64 keyOf(SqliteDb& db, const QString& name)
{
    // With several rows of the same name the highest key wins, which is the row added last as long
    // as keys grow. The name is bound as a parameter, so names with quotes can be looked up as
    // they are.
    const QVariant key = db.scalar(QStringLiteral("SELECT [Код] FROM [USERS] WHERE [NAME_US] = ? ORDER BY [Код] DESC"),
                                   {name});
    // -1 stands for "no such user"; theLastAdministratorStays() relies on it to prove that a row
    // is gone.
    return key.isNull() ? -1 : key.toLongLong();
}

void check(QWidget& window, const QString& name, bool on = true)
{
    QCheckBox* box = window.findChild<QCheckBox*>(name);
    // A missing box records a failure and returns from this helper before the pointer is used. The
    // calling test goes on, because QVERIFY2 leaves only the function it stands in.
    QVERIFY2(box, qPrintable(name));
    box->setChecked(on);
}

bool checked(QWidget& window, const QString& name)
{
    QCheckBox* box = window.findChild<QCheckBox*>(name);
    // A box that does not exist answers false, the same as an unchecked one, so a misspelt name
    // shows up only where true is expected.
    return box && box->isChecked();
}

}  // namespace

// Drives the user windows through their real buttons and then checks the USERS table, the recorded
// dialogs and messages, and a fresh login. All tests share one installation folder, and init()
// puts its database back before each test and each data row. A session made by program() has its
// current user filled in by hand, while one made by logIn() went through the login form; the mail
// password tests depend on that difference, because only the latter holds the user's mail key.
class TestUsers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void addingAUserStoresEveryFieldAndTheNextLoginHonoursIt();
    void editingActsOnTheCurrentRowAndKeepsWhatIsNotRetyped();
    void addingStartsWithoutThePreviousUsersMailAccount();
    void refusals_data();
    void refusals();
    void theLastAdministratorStays();
    void onlyAnAdministratorManages();
    void pickers();
    void listGroupedByGroup();
    void personLinksToTheChosenUser();
    void helpTopics();
    void mailTest_data();
    void mailTest();
    void mailTestUsesTheTypedAccount();
    void storedMailPasswordThatCannotBeRead_data();
    void storedMailPasswordThatCannotBeRead();
    void onlyItsUserReadsAMailPassword();
    void aPublicKeyPutInByAnotherIsRepairedAtLogin();

private:
    std::unique_ptr<TestProgram> program(const QString& role = kAdmin);
    // Inserts a user row; extra columns by name.
    qint64 addUser(SqliteDb& db, const QString& name, const QString& password, const QString& role = kUser,
                   const Row& extra = {});
    // Opens the list from the main window's button; the handler works in it while it is shown.
    void openUsers(TestProgram& p, const std::function<void(UserListWindow&)>& handler);
    // The next showing of the editor gets the handler; then the list's button is pressed.
    void editIn(TestProgram& p, UserListWindow& list, const QString& button, const std::function<void(UserEditor&)>& handler);
    // Logs in on a fresh program over the installation; answers whether it succeeded and keeps the program.
    bool logIn(const QString& name, const QString& password, std::unique_ptr<TestProgram>* kept = nullptr);

    // The folder lives as long as the test object. Files other than LtrBase.BKP that a test writes
    // into it, such as the help page, stay there for the tests that follow.
    TestInstallation inst_;
    QByteArray pristine_;
    TestCertificates pki_;
};

void TestUsers::initTestCase()
{
    // Qt Test runs this once before the first init(), so the bytes are read before a test can
    // change the database. An empty read must stop the run here, or init() would write an empty
    // database for each test.
    pristine_ = readBytes(inst_.file(QStringLiteral("LtrBase.BKP")));
    QVERIFY(!pristine_.isEmpty());
    // create() answers with an error text; an empty one means the certificates for the TLS rows of
    // the mail tests are ready.
    QCOMPARE(pki_.create(), QString());
}

void TestUsers::init()
{
    // The programs of the previous test are locals of that test and are already destroyed when the
    // file is rewritten. Truncating matters when a test has made the database larger: without it
    // the old tail would stay behind the restored bytes. The data reaches the disk when f goes out
    // of scope, before the test opens the database.
    QFile f(inst_.file(QStringLiteral("LtrBase.BKP")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(pristine_);
}

std::unique_ptr<TestProgram> TestUsers::program(const QString& role)
{
    // Builds a session without the login form. The current user gets key 1, the administrator's
    // name and the wanted role, but nothing here sets his mail keys. Such a session can therefore
    // open values encrypted with the installation's key, but not those sealed to a user.
    auto p = std::make_unique<TestProgram>(inst_.folder());
    (*p)->openMainDb(inst_.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(**p);
    // The role is set on the session only; the row with key 1 in USERS keeps its own. That is how
    // program(kUser) gives a session with fewer rights over an unchanged table.
    CurrentUserRecord& u = (*p)->CurrentUser;
    u.UserKey = QStringLiteral("1");
    u.UserName = inst_.adminName;
    u.Role = role;
    (*p)->MailCaFile = pki_.caFile();
    return p;
}

qint64 TestUsers::addUser(SqliteDb& db, const QString& name, const QString& password, const QString& role,
                          const Row& extra)
{
    // Writes the row directly, past the editor and its checks, so a test can start from states the
    // editor would not produce, for example a damaged mail password. The password is hashed
    // because the login compares against a hash. No mail keys are written; the user gets them at a
    // login.
    QStringList columns{QStringLiteral("NAME_US"), QStringLiteral("PAROL_US"), QStringLiteral("PRAVA_US")};
    QVariantList values{name, HashPassword(password), role};
    QStringList marks{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
    // Names, values and marks grow in step, so the n-th question mark belongs to the n-th column.
    // The names go into the SQL text itself and must be real column names; the values are bound.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        columns << it.key();
        values << it.value();
        marks << QStringLiteral("?");
    }
    // The separator closes one bracket and opens the next: NAME_US, PAROL_US and PRAVA_US become
    // "[NAME_US], [PAROL_US], [PRAVA_US]" with "?, ?, ?" as values. Passing both strings to one
    // arg() call replaces them in a single pass.
    db.exec(QStringLiteral("INSERT INTO [USERS] ([%1]) VALUES (%2)")
                .arg(columns.join(QStringLiteral("], [")), marks.join(QStringLiteral(", "))),
            values);
    return db.lastInsertId();
}

void TestUsers::openUsers(TestProgram& p, const std::function<void(UserListWindow&)>& handler)
{
    // The handler must be registered before the click, because the click shows the window modally
    // and does not return until it has closed. The cast relies on the next modal window being the
    // user list; a dialog that came up earlier would be handed over under the wrong type.
    p.dialogs->onModal([handler](QDialog& d) { handler(static_cast<UserListWindow&>(d)); });
    QVERIFY(clickButton(*p->windows().main(), QStringLiteral("Редактировать список пользователей")));
}

void TestUsers::editIn(TestProgram& p, UserListWindow& list, const QString& button,
                       const std::function<void(UserEditor&)>& handler)
{
    // Called from inside an openUsers() handler, so the editor is a second modal window above the
    // list. When this returns the editor has closed, and the test can look at the list's current
    // row again.
    p.dialogs->onModal([handler](QDialog& d) { handler(static_cast<UserEditor&>(d)); });
    QVERIFY(clickButton(list, button));
}

bool TestUsers::logIn(const QString& name, const QString& password, std::unique_ptr<TestProgram>* kept)
{
    // A new program over the same folder reads what the earlier session stored, so the answer
    // reflects the table and not the state of windows already open. The name is set as edit text,
    // so it need not be in the spelling of the combo box's entries.
    auto p = std::make_unique<TestProgram>(inst_.folder());
    (*p)->openMainDb(inst_.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(**p);
    p->dialogs->onModal([&](QDialog& d) {
        auto& form = static_cast<LoginDialog&>(d);
        form.UserName->setEditText(name);
        form.Password->setText(password);
        clickButton(d, QStringLiteral("Вход"));
    });
    // Both conditions count: the form must have been accepted and must also report a logged-in
    // user. The result is taken before p is moved away below.
    const bool ok = p->dialogs->execModal(*(*p)->windows().find<LoginDialog>()) == QDialog::Accepted && (*p)->windows().find<LoginDialog>()->loggedIn();
    if (kept)
        *kept = std::move(p);
    // The program is handed over even after a failed login, so a caller that passes kept must look
    // at the answer first. A program that kept already held is destroyed by the assignment, after
    // the new login has finished.
    return ok;
}

void TestUsers::addingAUserStoresEveryFieldAndTheNextLoginHonoursIt()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    // Two departments are inserted so that the chooser step has to find the right row by its text;
    // a single row would pass whichever one was taken.
    db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG], [DOP1]) VALUES ('Склад', '1'), ('Бухгалтерия', '1')"));
    // This list is used twice: each name is the object name of a box to tick, and later the column
    // expected to hold "1". A name added here must be valid as both.
    const QStringList on = {QStringLiteral("IS_PRINT"),   QStringLiteral("EDIT_SET_NUM"), QStringLiteral("IS_REG_DOC"),
                            QStringLiteral("VIEW_NAP"),   QStringLiteral("DOC_VIEW_ISP"), QStringLiteral("checkGroupLtr"),
                            QStringLiteral("IS_ACCESS")};
    // The space, quote marks and Cyrillic letters check that the password passes unchanged through
    // the edit box, the hash and the later login.
    const QString password = QStringLiteral("Пароль-7 'x\"");
    const QString mailPassword = QStringLiteral("Почта-секрет");
    QString groupShown;

    openUsers(*p, [&](UserListWindow& list) {
        QVERIFY(list.btnAdd->isVisible() && list.btnEdit->isVisible() && list.btnDelete->isVisible());
        // btnPick belongs to the picker layout; the same window serves for managing and for
        // choosing, and pickers() checks the opposite set of buttons.
        QVERIFY(!list.btnPick->isVisible());
        editIn(*p, list, QStringLiteral("Добавить"), [&](UserEditor& e) {
            QCOMPARE(e.windowTitle(), QStringLiteral("Редактирования пользователя"));
            typeText(e.nameEdit, QStringLiteral("Петров П."));
            typeText(e.passwordEdit, password);
            QCOMPARE(e.passwordEdit->echoMode(), QLineEdit::Password);
            e.showPasswordBox->click();  // "Показать пароль"
            QCOMPARE(e.passwordEdit->echoMode(), QLineEdit::Normal);
            e.showPasswordBox->click();
            QCOMPARE(e.passwordEdit->echoMode(), QLineEdit::Password);
            retype(e.roleCombo, kUser);
            // "Группа": the departments of the reference books; a double click chooses.
            p->dialogs->onModal([&](QDialog& d) {
                // This runs while the reference books are open above the editor. The page must
                // already be the departments one, since the test does not switch to it.
                auto& books = static_cast<ReferenceBooksWindow&>(d);
                QCOMPARE(books.PageControl->currentWidget(), books.tabDepartments);
                doubleClickRow(books.Departments->grid,
                               rowWith(books.Departments->grid, QStringLiteral("DOLG"), QStringLiteral("Бухгалтерия")));
            });
            // The trigger returns only after the chooser has closed, so the group box already
            // holds the choice on the next line. Its text is kept in a variable declared outside
            // because the comparison comes after the editor is gone.
            e.groupButton->trigger();
            groupShown = e.groupEdit->text();
            typeText(e.MAIL_SERVER, QStringLiteral("smtp.test.local"));
            typeText(e.MAIL_LOGIN, QStringLiteral("petrov@test.local"));
            typeText(e.MAIL_PASSWORD, mailPassword);
            QCOMPARE(e.MAIL_PASSWORD->echoMode(), QLineEdit::Password);
            e.MAIL_PORT->setValue(465);
            check(e, QStringLiteral("MAIL_SSL"));
            for (const QString& column : on)
                check(e, column);
            // Only the first of the two access groups is changed. The other is left alone, which
            // is why IS_DOC is expected below with "Добавление", the choice a new user starts
            // with.
            e.accessButton(UserFlag::Ltr, QStringLiteral("Только просмотр"))->click();
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
        // The list shows the new user as its current row, and no password.
        QCOMPARE(list.currentValue(QStringLiteral("NAME_US")).toString(), QStringLiteral("Петров П."));
        // An invalid value means the list has nothing at all under that column. The column check
        // below covers what the grid displays; these two lines cover what can be asked of the
        // current row in code.
        QVERIFY(!list.currentValue(QStringLiteral("PAROL_US")).isValid());
        QVERIFY(!list.currentValue(QStringLiteral("MAIL_PASSWORD")).isValid());
        for (GridColumn* c : list.userGrid->columns())
            QVERIFY(!c->field().contains(QStringLiteral("PAROL")) && !c->field().contains(QStringLiteral("PASSWORD")));
    });
    // The order is the nesting: list, editor, reference books. Comparing the whole list also
    // proves that no further dialog, such as a question, came up on the way.
    QCOMPARE(p->dialogs->modals, (QStringList{QStringLiteral("TUSERSET"), QStringLiteral("TUSEREDIT"), QStringLiteral("TForm3")}));
    QCOMPARE(p->dialogs->messages, QStringList());
    QCOMPARE(groupShown, QStringLiteral("Бухгалтерия"));
    // Closing the list must put its tag back to 0, because the same window object is later shown
    // as a picker.
    QCOMPARE((*p)->windows().find<UserListWindow>()->tag(), 0);

    const qint64 key = keyOf(db, QStringLiteral("Петров П."));
    // Key 1 is the administrator who is already in the database, so a larger key means a new row
    // was made. The -1 that keyOf() gives for a missing name fails here too.
    QVERIFY(key > 1);
    const Row row = userRow(db, key);
    QCOMPARE(row.value(QStringLiteral("PRAVA_US")).toString(), kUser);
    QCOMPARE(row.value(QStringLiteral("GRUP_USERS")).toString(), QStringLiteral("Бухгалтерия"));
    const QString hash = row.value(QStringLiteral("PAROL_US")).toString();
    // The prefix names the Argon2id algorithm in the usual encoded hash format. The salt makes the
    // text differ from one run to the next, so the test checks the prefix and then lets
    // PasswordMatches() do the comparison.
    QVERIFY2(hash.startsWith(QStringLiteral("$argon2id$")), qPrintable(hash));
    QVERIFY(PasswordMatches(hash, password));
    // The mail password is sealed to the new user's key, which the login password opens.
    const QString storedMail = row.value(QStringLiteral("MAIL_PASSWORD")).toString();
    QVERIFY(isSealedToUser(storedMail));
    QVERIFY(!storedMail.contains(mailPassword));
    // Sealed with the account it was typed for.
    const QByteArray secretKey = openSecretKey(row.value(QStringLiteral("MAIL_SECKEY")).toString(), password);
    const QJsonObject sealedWith =
        QJsonDocument::fromJson(openSealedRecord(storedMail, row.value(QStringLiteral("MAIL_PUBKEY")).toString(), secretKey))
            .object();
    // The record carries the server, port, login and TLS choice along with the password, so the
    // password stays tied to the account it was typed for. Each field must match what the editor
    // held at the moment of saving.
    QCOMPARE(sealedWith.value(QStringLiteral("password")).toString(), mailPassword);
    QCOMPARE(sealedWith.value(QStringLiteral("server")).toString(), QStringLiteral("smtp.test.local"));
    QCOMPARE(sealedWith.value(QStringLiteral("port")).toInt(), 465);
    QCOMPARE(sealedWith.value(QStringLiteral("login")).toString(), QStringLiteral("petrov@test.local"));
    QCOMPARE(sealedWith.value(QStringLiteral("tls")).toBool(), true);
    QCOMPARE(row.value(QStringLiteral("MAIL_SERVER")).toString(), QStringLiteral("smtp.test.local"));
    QCOMPARE(row.value(QStringLiteral("MAIL_LOGIN")).toString(), QStringLiteral("petrov@test.local"));
    QCOMPARE(row.value(QStringLiteral("MAIL_PORT")).toInt(), 465);
    QCOMPARE(row.value(QStringLiteral("MAIL_SSL")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("IS_LTR")).toString(), QStringLiteral("Только просмотр"));
    QCOMPARE(row.value(QStringLiteral("IS_DOC")).toString(), QStringLiteral("Добавление"));
    // This count must be changed along with the list of flags. It makes an added or removed flag
    // visible here, since the loop below would otherwise just follow the new list.
    QCOMPARE(UserFlags().size(), 57);
    // A ticked box is stored as "1" and an unticked one as NULL, not as 0 or an empty string.
    // Checking the whole list also catches a box that writes into another flag's column.
    for (const UserFlag& flag : UserFlags()) {
        const QVariant value = row.value(flag.column);
        if (on.contains(flag.column))
            QVERIFY2(value.toString() == QLatin1String("1"), qPrintable(flag.column));
        else
            QVERIFY2(value.isNull(), qPrintable(flag.column));
    }

    // The next login: only the new password, and the restrictions apply.
    QVERIFY(!logIn(QStringLiteral("Петров П."), QString()));
    std::unique_ptr<TestProgram> next;
    // The name is typed in lower case although it was stored as "Петров П.". SQLite's built-in
    // NOCASE folds only ASCII letters, so this match shows that Cyrillic names are compared
    // without regard to case as well.
    QVERIFY(logIn(QStringLiteral("петров п."), password, &next));
    const CurrentUserRecord& u = (*next)->CurrentUser;
    QCOMPARE(u.UserKey, QString::number(key));
    QCOMPARE(u.Role, kUser);
    QCOMPARE(u.Group, QStringLiteral("Бухгалтерия"));
    QVERIFY(u.isOn(QStringLiteral("IS_REG_DOC")) && u.isOn(QStringLiteral("VIEW_NAP")));
    // IS_REG_LTR was not ticked, so its NULL in the table must read as off in the session.
    QVERIFY(!u.isOn(QStringLiteral("IS_REG_LTR")));
    QCOMPARE(u.restriction(QStringLiteral("IS_LTR")), QStringLiteral("Только просмотр"));
    MainWindow& main = *MainForm((*next)->windows().main());
    // The flags for these two buttons are restrictions: ticking them for the user takes the button
    // away. Reading them as permissions would turn the expectation round.
    QVERIFY(!main.findChild<QWidget*>(QStringLiteral("cxButton29"))->isEnabled());       // EDIT_SET_NUM
    QVERIFY(!main.findChild<QWidget*>(QStringLiteral("RzToolButton34"))->isEnabled());   // IS_PRINT
    QVERIFY(!main.findChild<QWidget*>(QStringLiteral("RzToolButton3"))->isEnabled());    // "Только просмотр"
    // isHidden() reports that the widget itself was hidden. isVisible() would also be false when
    // just a parent window is not shown, and would then prove nothing about the role.
    QVERIFY(main.findChild<QWidget*>(QStringLiteral("cxGroupBox2"))->isHidden());        // not an administrator
}

void TestUsers::editingActsOnTheCurrentRowAndKeepsWhatIsNotRetyped()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    // The two users differ on purpose: SPRFIZ is set only for the first, and the port, SSL and
    // access choices only for the second. A value carried over from the wrong row therefore shows
    // up in the editor.
    const qint64 a = addUser(db, QStringLiteral("Андреев"), QStringLiteral("a1"), kUser,
                             {{QStringLiteral("MAIL_SERVER"), QStringLiteral("a.test.local")},
                              {QStringLiteral("MAIL_PASSWORD"), encryptSecret(QStringLiteral("секрет-А"), (*p)->Install.mailKey)},
                              {QStringLiteral("SPRFIZ"), QStringLiteral("1")}});
    const qint64 b = addUser(db, QStringLiteral("Борисов"), QStringLiteral("b1"), kUser,
                             {{QStringLiteral("MAIL_SERVER"), QStringLiteral("b.test.local")},
                              {QStringLiteral("MAIL_LOGIN"), QStringLiteral("b@test.local")},
                              {QStringLiteral("MAIL_PASSWORD"), encryptSecret(QStringLiteral("секрет-Б"), (*p)->Install.mailKey)},
                              {QStringLiteral("MAIL_PORT"), 465},
                              {QStringLiteral("MAIL_SSL"), 1},
                              {QStringLiteral("IS_LTR"), QStringLiteral("Нет доступа")},
                              {QStringLiteral("IS_DOC"), QStringLiteral("Редактирование")}});
    // Both rows are recorded before the editor is opened. The second is compared column by column
    // after the save, the first as a whole, because nothing in it may change.
    const Row before = userRow(db, b);
    const Row aBefore = userRow(db, a);

    // A is clicked, then B is reached with the keyboard: "Редактировать" edits B.
    openUsers(*p, [&](UserListWindow& list) {
        Grid* g = list.userGrid;
        clickRow(g, rowWith(g, QStringLiteral("NAME_US"), QStringLiteral("Андреев")));
        // Moving by keyboard changes the current row without a click. An editor that remembered
        // the last clicked row would open the first user here.
        keyDown(g);
        QCOMPARE(list.currentValue(QStringLiteral("NAME_US")).toString(), QStringLiteral("Борисов"));
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            QCOMPARE(e.nameEdit->text(), QStringLiteral("Борисов"));
            // The table holds only a hash of the login password, so there is nothing to show. When
            // editing, an empty box means "keep the old password", which the comparison of
            // PAROL_US below confirms.
            QVERIFY(e.passwordEdit->text().isEmpty());
            QCOMPARE(e.MAIL_PASSWORD->text(), QStringLiteral("секрет-Б"));
            QCOMPARE(e.MAIL_PASSWORD->echoMode(), QLineEdit::Password);
            QCOMPARE(e.MAIL_PORT->value(), 465);
            QVERIFY(checked(e, QStringLiteral("MAIL_SSL")));
            QVERIFY(!checked(e, QStringLiteral("SPRFIZ")));
            // The access choices must follow the row: "Нет доступа" and "Редактирование" both
            // differ from the "Добавление" a new user gets, so buttons left at that starting
            // choice would fail here.
            QVERIFY(e.accessButton(UserFlag::Ltr, QStringLiteral("Нет доступа"))->isChecked());
            QVERIFY(e.accessButton(UserFlag::Doc, QStringLiteral("Редактирование"))->isChecked());
            retype(e.groupEdit, QStringLiteral("Склад"));
            check(e, QStringLiteral("IS_SPR"));
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
        QCOMPARE(list.currentValue(QStringLiteral("NAME_US")).toString(), QStringLiteral("Борисов"));
    });
    QCOMPARE(p->dialogs->messages, QStringList());
    Row after = userRow(db, b);
    QCOMPARE(after.value(QStringLiteral("PAROL_US")), before.value(QStringLiteral("PAROL_US")));
    // The decrypted text is compared, not the stored one. The check thus holds whether or not the
    // save encrypted the password anew, which may give a different text for the same secret.
    QCOMPARE(decryptSecret(after.value(QStringLiteral("MAIL_PASSWORD")).toString(), (*p)->Install.mailKey),
             QStringLiteral("секрет-Б"));
    QCOMPARE(after.value(QStringLiteral("GRUP_USERS")).toString(), QStringLiteral("Склад"));
    QCOMPARE(after.value(QStringLiteral("IS_SPR")).toString(), QStringLiteral("1"));
    // GRUP_USERS and IS_SPR are left out because this edit changes them, and the two passwords
    // because they are checked above. The values are compared as variants, so a NULL that turned
    // into an empty string or 0 can be noticed too.
    for (const char* same : {"NAME_US", "PRAVA_US", "MAIL_SERVER", "MAIL_LOGIN", "MAIL_PORT", "MAIL_SSL", "IS_LTR",
                             "IS_DOC", "VHOD"})
        QCOMPARE(after.value(QString::fromLatin1(same)), before.value(QString::fromLatin1(same)));
    QCOMPARE(userRow(db, a), aBefore);
    // The editor keeps no password once closed.
    QVERIFY((*p)->windows().find<UserEditor>()->MAIL_PASSWORD->text().isEmpty());

    // A new password replaces the old one; an emptied mail password is stored empty.
    openUsers(*p, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(b);
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            typeText(e.passwordEdit, QStringLiteral("новый-Б"));
            // Clearing a box that showed a password is a change and removes the stored value. That
            // differs from the first edit, where the box was left alone and the password stayed.
            e.MAIL_PASSWORD->clear();
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
    });
    after = userRow(db, b);
    QVERIFY(after.value(QStringLiteral("PAROL_US")) != before.value(QStringLiteral("PAROL_US")));
    QVERIFY(after.value(QStringLiteral("MAIL_PASSWORD")).toString().isEmpty());
    // The old password must stop working and the new one must work. The login of the other user
    // shows that the change stayed within one row.
    QVERIFY(!logIn(QStringLiteral("Борисов"), QStringLiteral("b1")));
    QVERIFY(logIn(QStringLiteral("Борисов"), QStringLiteral("новый-Б")));
    QVERIFY(logIn(QStringLiteral("Андреев"), QStringLiteral("a1")));
}

void TestUsers::addingStartsWithoutThePreviousUsersMailAccount()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    // Each field that adding should reset gets a value here that differs from its starting value:
    // port 587 against 25, SSL on against off, "Нет доступа" against "Добавление". Leftovers from
    // this user are then easy to tell apart.
    addUser(db, QStringLiteral("Гостев"), QStringLiteral("g"), QStringLiteral("Гость"),
            {{QStringLiteral("GRUP_USERS"), QStringLiteral("Склад")},
             {QStringLiteral("MAIL_SERVER"), QStringLiteral("g.test.local")},
             {QStringLiteral("MAIL_LOGIN"), QStringLiteral("g@test.local")},
             {QStringLiteral("MAIL_PASSWORD"), encryptSecret(QStringLiteral("секрет-Г"), (*p)->Install.mailKey)},
             {QStringLiteral("MAIL_PORT"), 587},
             {QStringLiteral("MAIL_SSL"), 1},
             {QStringLiteral("SPRFIZ"), QStringLiteral("1")},
             {QStringLiteral("IS_PRINT"), QStringLiteral("1")},
             {QStringLiteral("IS_LTR"), QStringLiteral("Нет доступа")}});

    openUsers(*p, [&](UserListWindow& list) {
        Grid* g = list.userGrid;
        clickRow(g, rowWith(g, QStringLiteral("NAME_US"), QStringLiteral("Гостев")));
        // Opening this user first fills the editor with his mail account and a typed login
        // password. The same editor is then used for adding, so the second opening has to clear
        // what the first one left, even though nothing was saved.
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            QCOMPARE(e.MAIL_PASSWORD->text(), QStringLiteral("секрет-Г"));
            typeText(e.passwordEdit, QStringLiteral("не сохранять"));
            clickButton(e, QStringLiteral("Закрыть"));
        });
        editIn(*p, list, QStringLiteral("Добавить"), [&](UserEditor& e) {
            QVERIFY(e.nameEdit->text().isEmpty());
            QVERIFY(e.passwordEdit->text().isEmpty());
            // Role and group come from the current row.
            QCOMPARE(e.roleCombo->currentText(), QStringLiteral("Гость"));
            QCOMPARE(e.groupEdit->text(), QStringLiteral("Склад"));
            QVERIFY(e.MAIL_SERVER->text().isEmpty() && e.MAIL_LOGIN->text().isEmpty() && e.MAIL_PASSWORD->text().isEmpty());
            QCOMPARE(e.MAIL_PORT->value(), 25);
            QVERIFY(!checked(e, QStringLiteral("MAIL_SSL")));
            QVERIFY(!checked(e, QStringLiteral("IS_PRINT")));
            QVERIFY(checked(e, QStringLiteral("SPRFIZ")));  // not among the boxes adding resets
            QVERIFY(e.accessButton(UserFlag::Ltr, QStringLiteral("Добавление"))->isChecked());
            QVERIFY(e.accessButton(UserFlag::Doc, QStringLiteral("Добавление"))->isChecked());
            typeText(e.nameEdit, QStringLiteral("Новиков"));
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
    });
    QCOMPARE(p->dialogs->messages, QStringList());
    // The new row is checked in the table as well, because the editor could show empty boxes and
    // still store values it had kept from the previous user.
    const Row row = userRow(db, keyOf(db, QStringLiteral("Новиков")));
    QCOMPARE(row.value(QStringLiteral("PRAVA_US")).toString(), QStringLiteral("Гость"));
    QVERIFY(row.value(QStringLiteral("MAIL_SERVER")).toString().isEmpty());
    QVERIFY(row.value(QStringLiteral("MAIL_LOGIN")).toString().isEmpty());
    QVERIFY(row.value(QStringLiteral("MAIL_PASSWORD")).toString().isEmpty());
    QCOMPARE(row.value(QStringLiteral("MAIL_PORT")).toInt(), 25);
    // MAIL_SSL is stored as 0 when off, unlike the flag boxes, where off is NULL; the IS_PRINT
    // check two lines below shows the other form.
    QCOMPARE(row.value(QStringLiteral("MAIL_SSL")).toInt(), 0);
    QCOMPARE(row.value(QStringLiteral("SPRFIZ")).toString(), QStringLiteral("1"));
    QVERIFY(row.value(QStringLiteral("IS_PRINT")).isNull());
    QCOMPARE(row.value(QStringLiteral("IS_LTR")).toString(), QStringLiteral("Добавление"));
    // An empty password is allowed.
    QVERIFY(PasswordMatches(row.value(QStringLiteral("PAROL_US")).toString(), QString()));
    // "Закрыть" saved nothing.
    QVERIFY(logIn(QStringLiteral("Гостев"), QStringLiteral("g")));
}

void TestUsers::refusals_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("message");  // empty: stored
    const QString noName = QStringLiteral("Введите имя пользователя!");
    const QString noRole = QStringLiteral("Укажите права пользователя!");
    // Each row names the mode, what is typed and the expected message. The first refused rows
    // spoil one field only, so the message can be traced to it.
    QTest::newRow("add: empty name") << false << QString() << kUser << noName;
    QTest::newRow("add: unknown role") << false << QStringLiteral("Иванов") << QStringLiteral("Админ") << noRole;
    QTest::newRow("add: empty role") << false << QStringLiteral("Иванов") << QString() << noRole;
    QTest::newRow("add: role in another case") << false << QStringLiteral("Иванов") << QStringLiteral("гость") << noRole;
    QTest::newRow("add: guest") << false << QStringLiteral("Гостев") << QStringLiteral("Гость") << QString();
    // The message names the user as he is stored, not as he was typed: "аНДРЕЕВ" is refused with
    // "Андреев" in the quotes. The argument must be the stored spelling.
    const auto taken = [](const char* holder) {
        return QStringLiteral("Пользователь с именем \"%1\" уже есть! Укажите другое имя.").arg(QString::fromUtf8(holder));
    };
    // The login tells users apart by name as the database compares text: case aside.
    QTest::newRow("add: a name already used") << false << QStringLiteral("Андреев") << kUser << taken("Андреев");
    QTest::newRow("add: the name in another case") << false << QStringLiteral("аНДРЕЕВ") << kUser << taken("Андреев");
    QTest::newRow("edit: another user's name") << true << QStringLiteral("борисов") << kUser << taken("Борисов");
    // When editing, the user's own row does not count as a clash, otherwise he could not correct
    // the case of his own name. The new spelling must be the one stored.
    QTest::newRow("edit: own name in another case") << true << QStringLiteral("АНДРЕЕВ") << kUser << QString();
    // SQL text and both kinds of quotes in a name have to be stored literally. The later
    // comparison by key and the login with the same name would fail if any part of it were
    // interpreted.
    QTest::newRow("add: quotes in the name") << false << QStringLiteral("O'Brien \"Бор\"; DROP TABLE USERS; --")
                                             << kUser << QString();
    QTest::newRow("edit: empty name") << true << QString() << kUser << noName;
    QTest::newRow("edit: unknown role") << true << QStringLiteral("Андреев") << QStringLiteral("Начальник") << noRole;
    QTest::newRow("edit: guest") << true << QStringLiteral("Андреев А.") << QStringLiteral("Гость") << QString();
}

void TestUsers::refusals()
{
    QFETCH(bool, editing);
    QFETCH(QString, name);
    QFETCH(QString, role);
    QFETCH(QString, message);
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    const qint64 a = addUser(db, QStringLiteral("Андреев"), QStringLiteral("a1"));
    addUser(db, QStringLiteral("Борисов"), QStringLiteral("b1"));
    // The table holds three users at this point: the administrator and the two added above. A
    // refused row must leave exactly this, and a stored addition makes it four.
    const auto before = usersTable(db);
    const QString password = QStringLiteral("Тайна-99");
    // It starts as true so that a handler that never ran makes the accepted rows fail, where the
    // editor is expected to be closed.
    bool editorOpenAfter = true;
    QString nameAfter, passwordAfter, roleAfter;

    openUsers(*p, [&](UserListWindow& list) {
        // The first user is made current in both modes. Editing acts on him, while adding takes
        // just the starting role and group from him.
        list.userGrid->setCurrentKey(a);
        editIn(*p, list, editing ? QStringLiteral("Редактировать") : QStringLiteral("Добавить"), [&](UserEditor& e) {
            retype(e.nameEdit, name);
            typeText(e.passwordEdit, password);
            retype(e.roleCombo, role);
            clickButton(e, QStringLiteral("Сохранить"));
            // The fields are read inside the handler, directly after "Сохранить". Once the editor
            // has closed, its boxes may already be cleared, so reading them later would not show
            // what the user still had in front of him.
            editorOpenAfter = e.isVisible();
            nameAfter = e.nameEdit->text();
            passwordAfter = e.passwordEdit->text();
            roleAfter = e.roleCombo->currentText();
        });
    });
    // Checked for accepted and refused rows alike: a message shown on the screen must not contain
    // the typed password.
    for (const QString& shown : p->dialogs->messages)
        QVERIFY(!shown.contains(password));
    const auto after = usersTable(db);
    if (!message.isEmpty()) {
        // A refused save writes nothing and leaves the editor open with what was typed.
        QCOMPARE(p->dialogs->messages, QStringList{message});
        QCOMPARE(after, before);
        QVERIFY(editorOpenAfter);
        QCOMPARE(nameAfter, name);
        QCOMPARE(passwordAfter, password);
        QCOMPARE(roleAfter, role);
        return;
    }
    QVERIFY(!editorOpenAfter);
    QCOMPARE(p->dialogs->messages, QStringList());
    // An edited user keeps his key even under a new name; an added one has to be found by name,
    // which also works for the row with quotes.
    const qint64 key = editing ? a : keyOf(db, name);
    QCOMPARE(after.size(), before.size() + (editing ? 0 : 1));
    QCOMPARE(after.value(key).value(QStringLiteral("NAME_US")).toString(), name);
    QCOMPARE(after.value(key).value(QStringLiteral("PRAVA_US")).toString(), role);
    // The final login proves that name and password were stored together in a form the login form
    // accepts, including for the guest role.
    QVERIFY(logIn(name, password));
}

void TestUsers::theLastAdministratorStays()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    const Row admin = userRow(db, 1);

    // The only administrator can neither be demoted nor deleted; no question is asked.
    openUsers(*p, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(1);
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            retype(e.roleCombo, kUser);
            clickButton(e, QStringLiteral("Сохранить"));
        });
        QVERIFY(clickButton(list, QStringLiteral("Удалить")));
    });
    // The first message comes from the refused save and the second from the refused delete. The
    // list of modal windows holds no question, so the check for the last administrator comes
    // before the user is asked to confirm.
    QCOMPARE(p->dialogs->messages, (QStringList{kLastAdmin, kLastAdmin}));
    QCOMPARE(p->dialogs->modals, (QStringList{QStringLiteral("TUSERSET"), QStringLiteral("TUSEREDIT")}));
    QCOMPARE(userRow(db, 1), admin);

    // With a second administrator: deleting asks, and only "Да" deletes; demoting works.
    const qint64 second = addUser(db, QStringLiteral("Второй \"главный\""), QStringLiteral("2"), kAdmin);
    p->dialogs->messages.clear();
    // Both slots exist before their addresses are handed out: answerQuestion() writes the
    // question's text through the pointer while the dialog is shown. Appending in between could
    // move the strings and leave the first pointer dangling.
    QStringList asked(2);
    openUsers(*p, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(second);
        answerQuestion(*p->dialogs, QStringLiteral("btnCancel"), &asked[0]);
        QVERIFY(clickButton(list, QStringLiteral("Удалить")));
        // "btnCancel" must leave the row in place, so the lookup still finds the same key. The
        // second round then answers "btnYes" to the same question.
        QVERIFY(keyOf(db, QStringLiteral("Второй \"главный\"")) == second);
        answerQuestion(*p->dialogs, QStringLiteral("btnYes"), &asked[1]);
        QVERIFY(clickButton(list, QStringLiteral("Удалить")));
        // The grid itself must drop the deleted row while the window stays open; the one left is
        // the first administrator.
        QCOMPARE(list.userGrid->rowCount(), 1);
    });
    QCOMPARE(asked, QStringList(2, QStringLiteral("Удалить пользователя \"Второй \"главный\"\"?")));
    QCOMPARE(keyOf(db, QStringLiteral("Второй \"главный\"")), -1);
    QCOMPARE(p->dialogs->messages, QStringList());

    // A third administrator makes two again, so demoting the user with key 1 is allowed and leaves
    // one. The refusal must then protect the third, which shows that the rule counts
    // administrators and does not favour a particular key.
    const qint64 third = addUser(db, QStringLiteral("Третий"), QStringLiteral("3"), kAdmin);
    openUsers(*p, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(1);
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            retype(e.roleCombo, kUser);
            clickButton(e, QStringLiteral("Сохранить"));
        });
        // Now the last administrator is the third one.
        list.userGrid->setCurrentKey(third);
        QVERIFY(clickButton(list, QStringLiteral("Удалить")));
    });
    QCOMPARE(p->dialogs->messages, QStringList{kLastAdmin});
    QCOMPARE(userRow(db, 1).value(QStringLiteral("PRAVA_US")).toString(), kUser);
    QCOMPARE(userRow(db, third).value(QStringLiteral("PRAVA_US")).toString(), kAdmin);
}

void TestUsers::onlyAnAdministratorManages()
{
    auto p = program(kUser);
    SqliteDb& db = (*p)->mainDb();
    // The mail password is encrypted with the installation's key, which this session could open.
    // An empty box further down therefore shows that the editor was not filled, not that
    // decryption failed.
    const qint64 a = addUser(db, QStringLiteral("Андреев"), QStringLiteral("a1"), kUser,
                             {{QStringLiteral("MAIL_PASSWORD"), encryptSecret(QStringLiteral("секрет-А"), (*p)->Install.mailKey)}});
    const auto before = usersTable(db);

    // The main window's button opens nothing.
    QVERIFY(clickButton(*(*p)->windows().main(), QStringLiteral("Редактировать список пользователей")));
    // No handler was registered for this click, and the recorded list shows that none was needed:
    // the button ends without showing a window.
    QVERIFY(p->dialogs->modals.isEmpty());

    // Shown as a picker, the list refuses every administrator's action even when called directly.
    UserListWindow& list = *(*p)->windows().find<UserListWindow>();
    UserEditor& editor = *(*p)->windows().find<UserEditor>();
    p->dialogs->onModal([&](QDialog&) {
        QVERIFY(list.btnPick->isVisible());
        QVERIFY(!list.btnAdd->isVisible() && !list.btnEdit->isVisible() && !list.btnDelete->isVisible());
        list.userGrid->setCurrentKey(a);
        // The tag is 0 in the picker layout, as pickers() checks after closing. Setting it to 1 by
        // hand takes the list out of that state, so the refusals below must come from the user's
        // role. It is set back before the window closes.
        list.setTag(1);
        list.openEditorForNewUser();
        list.openEditorForCurrentUser();
        QVERIFY(editor.MAIL_PASSWORD->text().isEmpty());
        // The boxes are filled directly, as if the editor had been used, so that addUser() and
        // saveCurrentUser() have complete input that would pass for an administrator. Nothing may
        // reach the table, which the last comparison checks.
        editor.nameEdit->setText(QStringLiteral("Захватчик"));
        editor.roleCombo->setEditText(kAdmin);
        list.addUser();
        list.saveCurrentUser();
        list.deleteCurrentUser();
        list.deleteCurrentUser();
        editor.MAIL_SERVER->setText(QStringLiteral("127.0.0.1"));
        // A refused mail test must stay silent. An attempt to connect would end in a success or
        // error message, and the message list is expected to be empty.
        editor.testMailAccount();
        list.setTag(0);
    });
    p->dialogs->execModal(list);
    QCOMPARE(p->dialogs->modals, QStringList{QStringLiteral("TUSERSET")});
    QCOMPARE(p->dialogs->messages, QStringList());
    QCOMPARE(usersTable(db), before);
}

void TestUsers::pickers()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    const qint64 a = addUser(db, QStringLiteral("Андреев"), QStringLiteral("a1"), kUser,
                             {{QStringLiteral("GRUP_USERS"), QStringLiteral("Склад")}});
    const qint64 b = addUser(db, QStringLiteral("Борисов"), QStringLiteral("b1"));
    // The same window object is shown again and again in this test. Each showing must therefore
    // start from a clean state, and the steps are ordered so that an earlier choice would be
    // noticed if it stayed.
    UserListWindow& list = *(*p)->windows().find<UserListWindow>();

    // The list as a picker: the group column hidden, a double click chooses.
    list.HideGroupColumn();
    p->dialogs->onModal([&](QDialog&) {
        doubleClickRow(list.userGrid, rowWith(list.userGrid, QStringLiteral("NAME_US"), QStringLiteral("Андреев")));
    });
    p->dialogs->execModal(list);
    QVERIFY(list.UserPicked);
    QCOMPARE(list.currentValue(QStringLiteral("Код")).toLongLong(), a);
    QCOMPARE(list.currentValue(QStringLiteral("NAME_US")).toString(), QStringLiteral("Андреев"));
    // Hiding the group column affects the display only; the value can still be read from the
    // current row, which callers may need.
    QCOMPARE(list.currentValue(QStringLiteral("GRUP_USERS")).toString(), QStringLiteral("Склад"));
    QVERIFY(!list.userGrid->column(QStringLiteral("cxGrid1DBTableView1GRUP_USERS"))->isVisible());

    // "Выбрать"; closing without a choice leaves the flag false.
    p->dialogs->onModal([&](QDialog&) {
        list.userGrid->setCurrentKey(b);
        QVERIFY(clickButton(list, QStringLiteral("Выбрать")));
    });
    p->dialogs->execModal(list);
    QVERIFY(list.UserPicked);
    QCOMPARE(list.currentValue(QStringLiteral("Код")).toLongLong(), b);
    // The handler does nothing, so the window closes without a choice. UserPicked was true from
    // the step before and has to become false again by itself.
    p->dialogs->onModal([](QDialog&) {});
    p->dialogs->execModal(list);
    QVERIFY(!list.UserPicked);

    // In management mode a double click chooses nothing; closing returns to the picker layout.
    openUsers(*p, [&](UserListWindow& l) {
        doubleClickRow(l.userGrid, 0);
        // The double click on row 0 must not close the window here, although it does in picker
        // mode.
        QVERIFY(l.isVisible());
    });
    QVERIFY(!list.UserPicked);
    QCOMPARE(list.tag(), 0);
    // The list is closed by now, so isVisible() would be false for each of its buttons. isHidden()
    // tells which of them the window itself has switched off.
    QVERIFY(!list.btnPick->isHidden());
    QVERIFY(list.btnAdd->isHidden() && list.btnEdit->isHidden() && list.btnDelete->isHidden());

    // The small chooser.
    UserPickerDialog& chooser = *(*p)->windows().find<UserPickerDialog>();
    QCOMPARE(chooser.windowTitle(), QStringLiteral("Выбор пользователя"));
    p->dialogs->onModal([&](QDialog&) {
        // The order of names matters for the next line: rows count from 0, so row 2 is "Борисов",
        // whose key is b.
        QCOMPARE(column(chooser.userGrid, QStringLiteral("NAME_US")),
                 (QStringList{inst_.adminName, QStringLiteral("Андреев"), QStringLiteral("Борисов")}));
        doubleClickRow(chooser.userGrid, 2);
    });
    p->dialogs->execModal(chooser);
    QCOMPARE(chooser.ChosenUserKey, b);
    QCOMPARE(chooser.ChosenUserName, QStringLiteral("Борисов"));
    // The choice is published a second time as dynamic properties under the same names. Both forms
    // must be kept equal.
    QCOMPARE(chooser.property("ChosenUserKey").toLongLong(), b);  // callers that find the window by name
    QCOMPARE(chooser.property("ChosenUserName").toString(), QStringLiteral("Борисов"));
    p->dialogs->onModal([&](QDialog&) {
        // Checked while the chooser is open: the key and name from the previous showing have to be
        // cleared on opening, not on closing, because a caller reads them after the window has
        // closed.
        QCOMPARE(chooser.ChosenUserKey, 0);
        QVERIFY(chooser.ChosenUserName.isEmpty());
    });
    p->dialogs->execModal(chooser);
    QCOMPARE(chooser.ChosenUserKey, 0);

    // On an empty user table "Выбрать" keeps the window open.
    db.exec(QStringLiteral("DELETE FROM [USERS]"));
    bool open = false;
    p->dialogs->onModal([&](QDialog& d) {
        QVERIFY(clickButton(d, QStringLiteral("Выбрать")));
        open = d.isVisible();
    });
    p->dialogs->execModal(chooser);
    QVERIFY(open);
    QCOMPARE(chooser.ChosenUserKey, 0);
    QVERIFY(chooser.ChosenUserName.isEmpty());
    // Likewise the list as a picker.
    p->dialogs->onModal([&](QDialog& d) {
        QVERIFY(clickButton(d, QStringLiteral("Выбрать")));
        open = d.isVisible();
    });
    p->dialogs->execModal(list);
    QVERIFY(open);
    QVERIFY(!list.UserPicked);
}

void TestUsers::listGroupedByGroup()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    // The administrator gets a group of his own, so no row is left without one and the number of
    // groups stays at three.
    db.exec(QStringLiteral("UPDATE [USERS] SET [GRUP_USERS] = 'Администрация'"));
    for (const char* name : {"Андреев", "Борисов", "Власов"})
        addUser(db, QString::fromUtf8(name), QStringLiteral("x"), kUser,
                {{QStringLiteral("GRUP_USERS"), QStringLiteral("Склад")}});
    // The lower-case "склад" must join the three users of "Склад": 3 + 1 = 4 under a single
    // heading, spelt as in the first three rows.
    addUser(db, QStringLiteral("Горин"), QStringLiteral("x"), kUser,
            {{QStringLiteral("GRUP_USERS"), QStringLiteral("склад")}});
    addUser(db, QStringLiteral("Данилов"), QStringLiteral("x"), kUser,
            {{QStringLiteral("GRUP_USERS"), QStringLiteral("Бухгалтерия")}});
    QStringList groups;
    openUsers(*p, [&](UserListWindow& list) {
        Grid* g = list.userGrid;
        for (int k = 0; k < g->groupCount(); ++k)
            groups << g->groupText(k);
        // A group folds; the user rows of the others stay listed and current.
        g->setGroupExpanded(2, false);
        QVERIFY(g->setCurrentKey(g->key(0)));
        QCOMPARE(g->value(g->currentRow(), QStringLiteral("GRUP_USERS")).toString(), QStringLiteral("Администрация"));
    });
    QCOMPARE(groups, (QStringList{QStringLiteral("Группа: Администрация (1)"), QStringLiteral("Группа: Бухгалтерия (1)"),
                                  QStringLiteral("Группа: Склад (4)")}));
}

void TestUsers::personLinksToTheChosenUser()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    // With the table emptied, the query at the end can read the one saved person without a
    // condition.
    db.exec(QStringLiteral("DELETE FROM [AGENT]"));
    const qint64 b = addUser(db, QStringLiteral("Борисов"), QStringLiteral("b1"));
    ReferenceBooksWindow& books = *(*p)->windows().find<ReferenceBooksWindow>();
    // The books are shown with show(), not modally, so the handler registered below is still free
    // for the user chooser. The page change is called by hand before the persons page is used.
    books.PageControlChange();
    books.show();
    PersonsPage& pp = *books.Persons;
    pp.btnAgentNew->click();
    typeText(pp.edtAgName, QStringLiteral("Борисов Б.Б."));
    p->dialogs->onModal([&](QDialog& d) {
        QCOMPARE(d.objectName(), QStringLiteral("TSelectUser"));
        auto& chooser = static_cast<UserPickerDialog&>(d);
        doubleClickRow(chooser.userGrid, rowWith(chooser.userGrid, QStringLiteral("NAME_US"),
                                                            QStringLiteral("Борисов")));
    });
    pp.actChooseUser->trigger();
    QCOMPARE(pp.edtAgUser->text(), QStringLiteral("Борисов"));
    pp.btnAgentSave->click();
    // Joining both columns checks the name and the key together: with key 2 the text would be
    // "Борисов/2". In SQL a NULL on either side makes the whole result NULL, so a missing link
    // fails the comparison as well.
    QCOMPARE(db.scalar(QStringLiteral("SELECT [USER_NAME] || '/' || [USER_ID] FROM [AGENT]")).toString(),
             QStringLiteral("Борисов/%1").arg(b));
}

void TestUsers::helpTopics()
{
    auto p = program();
    const QString shipped = QFINDTESTDATA("../../help/users.htm");
    QVERIFY(!shipped.isEmpty());
    QVERIFY(QDir(inst_.folder()).mkpath(QStringLiteral("help")));
    const QString page = inst_.file(QStringLiteral("help/users.htm"));
    // QFile::copy() does not overwrite, and init() restores the database only, so a page left in
    // the shared folder would make the copy fail.
    QFile::remove(page);
    QVERIFY(QFile::copy(shipped, page));
    // Each line maps a button's help key to a page name without folder or extension: "Users=users"
    // leads to help/users.htm. Both keys point to the same page here, one for the list and one for
    // the other user windows.
    writeText1251(inst_.file(QStringLiteral("help.ini")), {QStringLiteral("Users=users"), QStringLiteral("UsersMain=users")});

    openUsers(*p, [&](UserListWindow& list) {
        QCOMPARE(list.btnHelp->property("helpKey").toString(), QStringLiteral("Users"));
        QCOMPARE(list.btnHelp->toolTip(), QStringLiteral("Справка"));
        list.btnHelp->click();
    });
    QCOMPARE((*p)->windows().find<HelpViewer>()->currentPage(), page);
    (*p)->windows().find<HelpViewer>()->hide();

    p->dialogs->onModal([&](QDialog& d) { QVERIFY(clickButton(d, QStringLiteral("RzToolButton32"))); });
    p->dialogs->execModal(*(*p)->windows().find<UserPickerDialog>());
    QCOMPARE((*p)->windows().find<HelpViewer>()->currentPage(), page);
    // The viewer was hidden after the first part. Its current page would still be the right one
    // from then, so only its being visible again proves that the chooser's button opened the help.
    QVERIFY((*p)->windows().find<HelpViewer>()->isVisible());
    QCOMPARE(p->dialogs->messages, QStringList());
}

void TestUsers::mailTest_data()
{
    QTest::addColumn<QString>("certificate");  // empty: a plain session
    QTest::addColumn<bool>("trustTestAuthority");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("listening");    // "yes", "no" (a closed port), "nohost" (no server typed)
    QTest::addColumn<QString>("expected");     // the message, or its start followed by "…"
    // The rows that expect a failure for a reason other than the login use the right password, so
    // the message cannot come from a refused login.
    const QString right = FakeSmtpServer::defaultPassword();
    QTest::newRow("plain") << QString() << true << right << QStringLiteral("yes") << kConnectedInClear;
    QTest::newRow("TLS from the start") << QStringLiteral("good") << true << right << QStringLiteral("yes") << kConnected;
    // 535 is the SMTP reply code for failed authentication. The ellipsis splits the expectation:
    // the message has to start with the prefix before it and contain "535" somewhere after.
    QTest::newRow("refused login") << QString() << true << QStringLiteral("Неверный-77") << QStringLiteral("yes")
                                   << kMailError + QStringLiteral("…535");
    QTest::newRow("certificate of another authority") << QStringLiteral("rogue") << true << right
                                                      << QStringLiteral("yes") << kMailError + QStringLiteral("…");
    QTest::newRow("certificate for another host") << QStringLiteral("otherhost") << true << right
                                                  << QStringLiteral("yes") << kMailError + QStringLiteral("…");
    // The certificate is the same as in the successful TLS row; just the test authority is taken
    // away. The row therefore fails through missing trust alone.
    QTest::newRow("test authority not trusted") << QStringLiteral("good") << false << right << QStringLiteral("yes")
                                                << kMailError + QStringLiteral("…");
    QTest::newRow("nothing listening") << QString() << true << right << QStringLiteral("no")
                                       << kMailError + QStringLiteral("…");
    QTest::newRow("no server") << QString() << true << right << QStringLiteral("nohost")
                               << kMailError + QStringLiteral("Не указан сервер SMTP");
}

void TestUsers::mailTest()
{
    QFETCH(QString, certificate);
    QFETCH(bool, trustTestAuthority);
    QFETCH(QString, password);
    QFETCH(QString, listening);
    QFETCH(QString, expected);
    auto p = program();
    // Without this file the client has no reason to trust the authority that issued the test
    // certificates, and a certificate that is otherwise right has to be refused.
    if (!trustTestAuthority)
        (*p)->MailCaFile.clear();
    FakeSmtpServer server(certificate.isEmpty() ? FakeSmtpServer::Options() : pki_.tlsOptions(certificate));
    // The server listens in each row, even where the client must not reach it. An empty session
    // list then means that no connection came, not that there was no one to record it.
    quint16 port = server.listen();
    QVERIFY(port != 0);
    if (listening == QLatin1String("no"))
        port = unusedPort();

    openUsers(*p, [&](UserListWindow& list) {
        editIn(*p, list, QStringLiteral("Добавить"), [&](UserEditor& e) {
            // For "nohost" the box stays as adding leaves it, which is empty, and the test must
            // report the missing server before it tries to connect.
            if (listening != QLatin1String("nohost"))
                typeText(e.MAIL_SERVER, QStringLiteral("127.0.0.1"));
            e.MAIL_PORT->setValue(port);
            typeText(e.MAIL_LOGIN, FakeSmtpServer::defaultAccount());
            typeText(e.MAIL_PASSWORD, password);
            // The SSL box follows the certificate column: an empty name means a plain session, a
            // given one means TLS from the start.
            check(e, QStringLiteral("MAIL_SSL"), !certificate.isEmpty());
            QVERIFY(clickButton(e, QStringLiteral("Проверить")));
            QVERIFY(e.isVisible());
            clickButton(e, QStringLiteral("Закрыть"));
        });
    });
    QCOMPARE(p->dialogs->messages.size(), 1);
    const QString shown = p->dialogs->messages.first();
    // section() splits at the ellipsis: "…535" after the prefix gives the prefix and "535". When
    // nothing follows the ellipsis the second part is empty and is contained in any text, so the
    // length check below makes sure that some detail is given.
    if (expected.contains(QStringLiteral("…"))) {
        QVERIFY2(shown.startsWith(expected.section(QStringLiteral("…"), 0, 0)), qPrintable(shown));
        QVERIFY2(shown.contains(expected.section(QStringLiteral("…"), 1)), qPrintable(shown));
        QVERIFY(shown.size() > kMailError.size());
    } else {
        QCOMPARE(shown, expected);
    }
    QVERIFY(!shown.contains(password));
    // The LOGIN mechanism sends the password in Base64, so a message that quoted the dialogue with
    // the server would reveal it in that form as well.
    QVERIFY(!shown.contains(QString::fromLatin1(password.toUtf8().toBase64())));

    const QList<SmtpSession> sessions = server.sessions();
    for (const SmtpSession& s : sessions) {
        QVERIFY(s.mailFrom.isEmpty() && s.data.isEmpty());  // nothing is sent
        // A plain row and a successful one must have reached the login. In the remaining TLS rows
        // the certificate was refused, and then neither a command nor an account name may have
        // gone to the server.
        if (certificate.isEmpty() || expected.startsWith(QStringLiteral("Успешное"))) {
            QCOMPARE(s.authMechanism, QStringLiteral("LOGIN"));
            QCOMPARE(s.authUser, FakeSmtpServer::defaultAccount());
        } else {
            QVERIFY(s.commands.isEmpty() && s.authUser.isEmpty());  // no login went to an unverified server
        }
    }
    const bool succeeded = expected.startsWith(QStringLiteral("Успешное"));
    // With a closed port or no server the session list must be empty, and a plain or successful
    // test makes exactly one session. For a refused certificate the number is left open, because
    // the connection may or may not be recorded before it breaks off.
    if (listening != QLatin1String("yes"))
        QCOMPARE(sessions.size(), 0);
    else if (certificate.isEmpty() || succeeded)
        QCOMPARE(sessions.size(), 1);
    // Nothing was stored.
    QCOMPARE(usersTable((*p)->mainDb()).size(), 1);
}

void TestUsers::mailTestUsesTheTypedAccount()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    // The stored account differs from the typed one in server, login and password. If the test
    // took any of these from the table, neither of the two local servers would see the expected
    // login.
    addUser(db, QStringLiteral("Андреев"), QStringLiteral("a1"), kUser,
            {{QStringLiteral("MAIL_SERVER"), QStringLiteral("stored.test.local")},
             {QStringLiteral("MAIL_LOGIN"), QStringLiteral("stored@test.local")},
             {QStringLiteral("MAIL_PASSWORD"), encryptSecret(QStringLiteral("старый"), (*p)->Install.mailKey)},
             {QStringLiteral("MAIL_SSL"), 1}});
    FakeSmtpServer tls(pki_.tlsOptions(QStringLiteral("good")));
    FakeSmtpServer plain;
    const quint16 tlsPort = tls.listen();
    const quint16 plainPort = plain.listen();
    QVERIFY(tlsPort != 0 && plainPort != 0);
    QString portZeroUrl;

    openUsers(*p, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(keyOf(db, QStringLiteral("Андреев")));
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            retype(e.MAIL_SERVER, QStringLiteral("127.0.0.1"));
            retype(e.MAIL_LOGIN, FakeSmtpServer::defaultAccount());
            retype(e.MAIL_PASSWORD, FakeSmtpServer::defaultPassword());
            // The SSL box is not touched for the first test: it comes ticked from the stored row,
            // and the typed server and port are used together with it.
            e.MAIL_PORT->setValue(tlsPort);
            QVERIFY(checked(e, QStringLiteral("MAIL_SSL")));
            QVERIFY(clickButton(e, QStringLiteral("Проверить")));
            // Unchecked "SSL": a plain session, though the test before used TLS.
            check(e, QStringLiteral("MAIL_SSL"), false);
            e.MAIL_PORT->setValue(plainPort);
            QVERIFY(clickButton(e, QStringLiteral("Проверить")));
            // No connection is made for port 0; only the address the client would use is built and
            // kept for the check after the windows have closed. It must fall back to port 25, and
            // to the plain "smtp" scheme since SSL is off by then.
            e.MAIL_PORT->setValue(0);
            portZeroUrl = QString::fromLatin1(SmtpClient::sessionUrl(e.mailSettings()));
            clickButton(e, QStringLiteral("Закрыть"));
        });
    });
    QCOMPARE(p->dialogs->messages, (QStringList{kConnected, kConnectedInClear}));
    QCOMPARE(tls.sessions().size(), 1);
    QCOMPARE(plain.sessions().size(), 1);
    // Each server saw one session, so the two tests went to the ports typed for them. The recorded
    // password is the typed one, not "старый".
    for (const SmtpSession& s : {tls.sessions().first(), plain.sessions().first()}) {
        QVERIFY(s.authenticated);
        QCOMPARE(s.authPassword, FakeSmtpServer::defaultPassword());
        QVERIFY(s.commands.first().startsWith("EHLO"));
    }
    QVERIFY2(portZeroUrl.startsWith(QStringLiteral("smtp://127.0.0.1:25/")), qPrintable(portZeroUrl));
    // Closing without "Сохранить" kept the stored account.
    const Row row = userRow(db, keyOf(db, QStringLiteral("Андреев")));
    QCOMPARE(row.value(QStringLiteral("MAIL_SERVER")).toString(), QStringLiteral("stored.test.local"));
    QCOMPARE(decryptSecret(row.value(QStringLiteral("MAIL_PASSWORD")).toString(), (*p)->Install.mailKey),
             QStringLiteral("старый"));
}

void TestUsers::storedMailPasswordThatCannotBeRead_data()
{
    QTest::addColumn<QString>("stored");
    // Null and empty mean different things in this column, so the failing rows must use QString()
    // and not an empty literal: isNull() chooses which branch of the test runs.
    QTest::addColumn<QString>("shown");     // in the editor's box; null: reported and not shown
    // The value is well formed but encrypted with a freshly made key, so it fails on opening and
    // not on its form.
    QTest::newRow("another installation's key") << encryptSecret(QStringLiteral("x"), newSecretKeyHex()) << QString();
    QTest::newRow("damaged") << QStringLiteral("sb1:AAAA") << QString();
    QTest::newRow("plain, from an earlier version") << QStringLiteral("старый-пароль")
                                                   << QStringLiteral("старый-пароль");
}

void TestUsers::storedMailPasswordThatCannotBeRead()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    const qint64 a = addUser(db, QStringLiteral("Андреев"), QStringLiteral("a1"), kUser,
                             {{QStringLiteral("MAIL_PASSWORD"), stored}});
    openUsers(*p, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(a);
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            // A value that cannot be opened leaves the box empty, but that emptiness must not be
            // taken for a cleared password when the user is saved.
            QCOMPARE(e.MAIL_PASSWORD->text(), shown.isNull() ? QString() : shown);
            // Another field is changed so that the save really writes the row. The group proves
            // that the write happened, and the mail password next to it that it was left out.
            retype(e.groupEdit, QStringLiteral("Склад"));
            clickButton(e, QStringLiteral("Сохранить"));
        });
    });
    const Row row = userRow(db, a);
    QCOMPARE(row.value(QStringLiteral("GRUP_USERS")).toString(), QStringLiteral("Склад"));
    if (shown.isNull()) {
        // One message in all: the problem is reported without stopping the save, and it is not
        // reported a second time when saving.
        QCOMPARE(p->dialogs->messages.size(), 1);
        QVERIFY2(p->dialogs->messages.first().startsWith(QStringLiteral("SettingsError: ")),
                 qPrintable(p->dialogs->messages.first()));
    } else {
        QCOMPARE(p->dialogs->messages, QStringList());
    }
    // Untouched, the stored value stays as it was.
    QCOMPARE(row.value(QStringLiteral("MAIL_PASSWORD")).toString(), stored);
}

void TestUsers::aPublicKeyPutInByAnotherIsRepairedAtLogin()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    // The row starts without mail keys. The first login creates them, which is why the public key
    // can be read from the table only after it.
    const qint64 a = addUser(db, QStringLiteral("Андреев"), QStringLiteral("a1"), kAdmin,
                             {{QStringLiteral("MAIL_SERVER"), QStringLiteral("smtp.test.local")},
                              {QStringLiteral("MAIL_LOGIN"), QStringLiteral("a@test.local")}});
    QVERIFY(logIn(QStringLiteral("Андреев"), QStringLiteral("a1")));
    const QString real = userRow(db, a).value(QStringLiteral("MAIL_PUBKEY")).toString();
    QVERIFY(real.startsWith(QStringLiteral("pk1:")));
    // An outsider with write access to the table puts his own public key into the user's row.
    const UserKeyPair outsider = newUserKeyPair(QStringLiteral("чужой"));
    const auto plant = [&] {
        db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PUBKEY] = ? WHERE [Код] = ?"), {outsider.publicKey, a});
    };
    // A mail password may be stored in two forms, as a record with its account or as a plain
    // sealed value, and each has its own opening function. Both are tried, and the answer is false
    // only when both throw SettingsError; any other exception passes through and fails the test.
    const auto openedByOutsider = [&](const QString& stored) {
        try {
            (void)openSealedRecord(stored, outsider.publicKey, outsider.secretKey);
            return true;
        } catch (const SettingsError&) {
        }
        try {
            (void)openSealedValue(stored, outsider.publicKey, outsider.secretKey);
            return true;
        } catch (const SettingsError&) {
            return false;
        }
    };
    plant();
    // The password is put back into the form encrypted with the installation's key, so the next
    // login has to seal it to the user. If it did so before checking the public key, the outsider
    // could open the result.
    db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PASSWORD] = ? WHERE [Код] = ?"),
            {encryptSecret(QStringLiteral("старый"), (*p)->Install.mailKey), a});

    // The login checks the stored key against the secret key, repairs it and says so in the log.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("USERS %1: MAIL_PUBKEY did not belong to the user's secret key; repaired").arg(a)));
    std::unique_ptr<TestProgram> own;
    QVERIFY(logIn(QStringLiteral("Андреев"), QStringLiteral("a1"), &own));
    QCOMPARE(userRow(db, a).value(QStringLiteral("MAIL_PUBKEY")).toString(), real);
    // The session must hold the repaired key too, because later saves seal with the session's key
    // and not with the one in the table.
    QCOMPARE((*own)->CurrentUser.MailPublicKey, real);
    // The password of the earlier version went to the user's own key.
    QString stored = userRow(db, a).value(QStringLiteral("MAIL_PASSWORD")).toString();
    QVERIFY(isSealedToUser(stored));
    QVERIFY(!openedByOutsider(stored));
    QCOMPARE(ReadMailPassword(**own, stored), QStringLiteral("старый"));

    // Planted again after the login: a new mail password is still sealed to the key the login checked.
    plant();
    // The row now holds the outsider's key again while the session still has the checked one.
    // Saving through the user's own session shows which of the two is used.
    openUsers(*own, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(a);
        editIn(*own, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            retype(e.MAIL_PASSWORD, QStringLiteral("новый"));
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
    });
    QCOMPARE(own->dialogs->messages, QStringList());
    stored = userRow(db, a).value(QStringLiteral("MAIL_PASSWORD")).toString();
    QVERIFY(!openedByOutsider(stored));
    // The password is given out only together with the account details, which have to match those
    // it was sealed with. The row was added without a port, and the editor's starting value of 25
    // went into the record.
    QCOMPARE(MailPasswordFor(**own, stored, MailDetails(QStringLiteral("smtp.test.local"), 25, QStringLiteral("a@test.local"), false)),
             std::optional<QString>(QStringLiteral("новый")));

    // Another session cannot check the user's key: it does not seal a mail password to it.
    openUsers(*p, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(a);
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            typeText(e.MAIL_PASSWORD, QStringLiteral("от администратора"));
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
    });
    QCOMPARE(p->dialogs->messages.size(), 1);
    QVERIFY2(p->dialogs->messages.first().startsWith(QStringLiteral("SettingsError: Пароль почты другого пользователя")),
             qPrintable(p->dialogs->messages.first()));
    // The refused value must not replace the old one: the text is still exactly what the user's
    // own session stored.
    QCOMPARE(userRow(db, a).value(QStringLiteral("MAIL_PASSWORD")).toString(), stored);
}

void TestUsers::onlyItsUserReadsAMailPassword()
{
    auto p = program();
    SqliteDb& db = (*p)->mainDb();
    const qint64 a = addUser(db, QStringLiteral("Андреев"), QStringLiteral("a1"), kAdmin,
                             {{QStringLiteral("MAIL_PASSWORD"), encryptSecret(QStringLiteral("старый"), (*p)->Install.mailKey)}});
    // Reads the table anew on each call, so the checks below see the latest stored value and not
    // the one from the start of the test.
    const auto stored = [&] { return userRow(db, a).value(QStringLiteral("MAIL_PASSWORD")).toString(); };
    const auto readBy = [&](TestProgram& session) { return ReadMailPassword(*session, stored()); };

    // The value of an earlier version is sealed to the user's key at the user's login.
    std::unique_ptr<TestProgram> own;
    QVERIFY(logIn(QStringLiteral("Андреев"), QStringLiteral("a1"), &own));
    QVERIFY(isSealedToUser(stored()));
    QCOMPARE(readBy(*own), QStringLiteral("старый"));
    // After the user's login the installation's key must no longer open the password, although it
    // did before. The conversion thus replaces the old form.
    QVERIFY_THROWS_EXCEPTION(SettingsError, decryptSecret(stored(), (*p)->Install.mailKey));  // install.ini's key
    QVERIFY_THROWS_EXCEPTION(SettingsError, readBy(*p));  // the administrator's session

    // The administrator does not see the stored one; an untouched box keeps it.
    openUsers(*p, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(a);
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            // The administrator's session gets an empty box and no message: a password sealed to
            // another user is a normal state, unlike the damaged values of
            // storedMailPasswordThatCannotBeRead().
            QVERIFY(e.MAIL_PASSWORD->text().isEmpty());
            retype(e.groupEdit, QStringLiteral("Склад"));
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
    });
    QCOMPARE(readBy(*own), QStringLiteral("старый"));
    // The user's own session sets a new one.
    openUsers(*own, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(a);
        editIn(*own, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            QCOMPARE(e.MAIL_PASSWORD->text(), QStringLiteral("старый"));
            retype(e.MAIL_PASSWORD, QStringLiteral("новый"));
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
    });
    // Both sessions must have stayed silent up to here. The later count of one message for the
    // administrator's session relies on this empty list.
    QCOMPARE(p->dialogs->messages, QStringList());
    QCOMPARE(own->dialogs->messages, QStringList());
    QCOMPARE(readBy(*own), QStringLiteral("новый"));

    // The user's own session (an administrator too) changing the login password keeps the mail password readable.
    openUsers(*own, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(a);
        editIn(*own, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            QCOMPARE(e.MAIL_PASSWORD->text(), QStringLiteral("новый"));
            // The secret key is stored under the login password, so changing that password in the
            // user's own session must store the key again under the new one. Otherwise the login
            // with "a2" could not open the mail password.
            typeText(e.passwordEdit, QStringLiteral("a2"));
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
    });
    QCOMPARE(own->dialogs->messages, QStringList());
    std::unique_ptr<TestProgram> again;
    QVERIFY(logIn(QStringLiteral("Андреев"), QStringLiteral("a2"), &again));
    QCOMPARE(readBy(*again), QStringLiteral("новый"));

    // The administrator resetting the login password: the stored mail password cannot be read any more, and
    // the administrator is told so.
    openUsers(*p, [&](UserListWindow& list) {
        list.userGrid->setCurrentKey(a);
        editIn(*p, list, QStringLiteral("Редактировать"), [&](UserEditor& e) {
            // This session has neither the user's old password nor his secret key, so it cannot
            // carry the key over to "a3". The stored mail password is therefore emptied instead of
            // being left in a form that no one can open.
            typeText(e.passwordEdit, QStringLiteral("a3"));
            QVERIFY(clickButton(e, QStringLiteral("Сохранить")));
        });
    });
    QCOMPARE(p->dialogs->messages.size(), 1);
    QVERIFY(p->dialogs->messages.first().contains(QStringLiteral("задайте его заново")));
    QVERIFY(stored().isEmpty());
    QVERIFY(logIn(QStringLiteral("Андреев"), QStringLiteral("a3"), &again));
    // After the reset the user must still be able to log in and have a full 32-byte secret key, so
    // that a newly typed mail password can be sealed to him again.
    QCOMPARE((*again)->CurrentUser.MailSecretKey.size(), 32);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestUsers)
#include "test_users.moc"
