/*
 * Drives the login window through scripted modal dialogs and checks what a login reads, writes and
 * shows. TestSession opens the main database and creates the windows itself, and its login()
 * enters a name and a password and reports the outcome; the last two tests run the whole StartUp
 * instead. A dialog handler has to be registered before the modal call that will run it.
 * Successful logins are judged by the current user record, the VHOD token, options.ini and the
 * captions, refused ones by the message and by nothing having been written. RecordingViews stands
 * in for the register views where the order or the failure of the set-up steps matters.
 */
#include "app/main_window.h"
#include "app/startup.h"
#include "core/message_dialog.h"
#include "core/program.h"
#include "data/statement_helpers.h"
#include "fixtures/support.h"
#include "platform/passwords.h"
#include "platform/text_files.h"
#include "users/current_user.h"
#include "users/login_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Types the text key by key, as QTest::keyClicks does for ASCII only.
void typeText(QWidget* target, const QString& text)
{
    // The key code is 0 and the character travels as the event's text, which is what a line edit
    // inserts, so Cyrillic needs no key mapping. sendEvent delivers at once, so the text is in the
    // field when the function returns.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// An installation with its main database open and the windows created, as start-up leaves them.
struct TestSession {
    TestSession() : p(inst.folder())
    {
        // The database comes first, then the windows, then the caption, which is set on a main
        // window that must already exist.
        p->openMainDb(inst.file(QStringLiteral("LtrBase.BKP")));
        CreateWindows(*p);
        p->windows().main()->setWindowTitle(MainCaption(*p));
    }
    SqliteDb& db() { return p->mainDb(); }
    QString file(const char* name) const { return inst.file(QString::fromLatin1(name)); }

    // The password is stored exactly as given: callers pass a hash for a user who can log in, and
    // plain text or NULL for one who cannot. Answers the new row's [Код].
    qint64 addUser(const QString& name, const QVariant& password, const QString& role = QStringLiteral("Пользователь"))
    {
        db().exec(QStringLiteral("INSERT INTO USERS (NAME_US, PAROL_US, PRAVA_US) VALUES (?, ?, ?)"),
                  {name, password, role});
        return db().lastInsertId();
    }
    // The column name goes into the statement text and must be a literal of the test; the key is
    // bound. A test looks for NULL in VHOD to show that no login was recorded.
    QVariant column(qint64 key, const char* column)
    {
        return db().scalar(QStringLiteral("SELECT [%1] FROM USERS WHERE [Код] = ?").arg(QString::fromLatin1(column)),
                           {key});
    }

    // Types the name and the password as a user would and presses "Вход" (or Enter in the password field).
    // Answers whether the login window closed with the logged-in flag.
    bool login(const QString& name, const QString& password, bool enter = false)
    {
        // The handler is only registered here. It runs inside execModal below, while the dialog is
        // open.
        p.dialogs->onModal([&](QDialog& d) {
            auto& form = static_cast<LoginDialog&>(d);
            // The box may already show the name remembered in options.ini, and typing would add to
            // it.
            form.UserName->lineEdit()->clear();
            typeText(form.UserName->lineEdit(), name);
            typeText(form.Password, password);
            if (enter)
                QTest::keyClick(form.Password, Qt::Key_Return);
            else
                clickButton(d, QStringLiteral("Вход"));
            // Read after the click and still inside the handler, because once execModal returns
            // the dialog is closed whatever the outcome was.
            stillOpen = d.isVisible();
            typedName = form.UserName->currentText();
            typedPassword = form.Password->text();
        });
        const int result = p.dialogs->execModal(*p->windows().find<LoginDialog>());
        // Both signs are required: the dialog was accepted, and it marked itself as logged in.
        return result == QDialog::Accepted && p->windows().find<LoginDialog>()->loggedIn();
    }

    // Declared before p, because p is constructed from its folder; members are built in order of
    // declaration and destroyed in reverse, so the folder also outlasts the program.
    TestInstallation inst;
    TestProgram p;
    // This and the two texts below describe the last attempt and are meaningful only after a
    // handler has filled them in.
    bool stillOpen = false;
    QString typedName;
    QString typedPassword;
};

// fb.ini without a server: start-up opens the file database with the embedded engine.
void useEmbeddedFileDatabase(const TestInstallation& inst)
{
    writeText1251(inst.file(QStringLiteral("fb.ini")), {QStringLiteral("path=") + inst.file(QStringLiteral("BASEFILE.FDB"))});
}

// The same text for an unknown name and for a wrong password, so the answer does not tell which of
// the two was at fault.
const QString kWrong = QStringLiteral("Введен неверный пароль или имя пользователя");

}  // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void showingListsUsersAndTheRememberedName();
    void nameInAnotherLetterCaseLogsIn();
    void wrongPasswordWritesNothing();
    void controlCharacterInANameIsRefused();
    void plainPasswordRowNeverLogsIn();
    void awkwardUserRows_data();
    void awkwardUserRows();
    void duplicateNamesLogInAsTheRowWhosePasswordMatches();
    void loginRunsTheSetUpInOrder();
    void anErrorKeepsTheWindowOpen();
    void startUpShowsTheMainWindowAfterLogin();
    void exitAsksTheMainWindowAndEndsTheProgram();
};

void TestLogin::showingListsUsersAndTheRememberedName()
{
    TestSession s;
    s.addUser(QStringLiteral("Яковлев"), HashPassword(QStringLiteral("1")));
    s.addUser(QStringLiteral("Борисова"), HashPassword(QStringLiteral("2")));
    writeText1251(s.file("options.ini"), {QStringLiteral("user_list_select=Борисова")});
    QComboBox* combo = s.p->windows().find<LoginDialog>()->UserName;
    // The users were added after the windows had been created, so the list has to be filled on
    // showing. They appear in the order of their rows, with Яковлев before Борисова, not
    // alphabetically.
    s.p->windows().find<LoginDialog>()->show();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, (QStringList{QStringLiteral("Администратор"), QStringLiteral("Яковлев"), QStringLiteral("Борисова")}));
    QCOMPARE(combo->currentText(), QStringLiteral("Борисова"));
    QVERIFY(s.p->windows().find<LoginDialog>()->Password->text().isEmpty());
    QCOMPARE(s.p->windows().find<LoginDialog>()->Password->echoMode(), QLineEdit::Password);
    QCOMPARE(s.p->windows().find<LoginDialog>()->findChild<QGroupBox*>()->title(), QStringLiteral("Выберите пользователя и введите пароль"));
    s.p->windows().find<LoginDialog>()->hide();

    // Without the key the text is empty.
    writeText1251(s.file("options.ini"), {QStringLiteral("sort_date=1")});
    // options.ini is read again at each showing. The window was hidden before this call so that
    // show() counts as a new one.
    s.p->windows().find<LoginDialog>()->show();
    QVERIFY(combo->currentText().isEmpty());
}

void TestLogin::nameInAnotherLetterCaseLogsIn()
{
    TestSession s;
    // Written as raw bytes with a comment line and a key on either side of the remembered name, so
    // that the final comparison can show that just this one value changed.
    const QByteArray options = toCp1251(QStringLiteral("; пользователь\r\nuser_list_select=Администратор\r\nx=1\r\n"));
    QFile f(s.file("options.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(options);
    f.close();
    const qint64 other = s.addUser(QStringLiteral("Петров"), HashPassword(QStringLiteral("п")));
    // A token already stored for another user. It must still be 77 at the end, which shows that
    // the login updates its own row only.
    s.db().exec(QStringLiteral("UPDATE USERS SET VHOD = '77' WHERE [Код] = ?"), {other});
    const qint64 key = s.addUser(QStringLiteral("Иванов Ёжик"), HashPassword(QStringLiteral("Пароль-1")));
    s.db().exec(QStringLiteral("UPDATE USERS SET GRUP_USERS = 'Бухгалтерия', IS_PRINT = '1', IS_DOC = 'Только просмотр' "
                               "WHERE [Код] = ?"),
                {key});

    // The name is typed with the case of every letter reversed, Ё included, while the password is
    // exact; Enter is used in place of the button.
    QVERIFY(s.login(QStringLiteral("иВАНОВ ёЖИК"), QStringLiteral("Пароль-1"), true));
    QVERIFY(s.p.dialogs->messages.isEmpty());

    const CurrentUserRecord& u = s.p->CurrentUser;
    QCOMPARE(u.UserKey, QString::number(key));
    QCOMPARE(u.UserName, QStringLiteral("Иванов Ёжик"));  // as stored
    QCOMPARE(u.Role, QStringLiteral("Пользователь"));
    QCOMPARE(u.Group, QStringLiteral("Бухгалтерия"));
    // Every restriction column has an entry, even one that is empty in the row, such as
    // viewLtrParam below.
    QCOMPARE(u.restrictions.size(), RestrictionColumns().size());
    QCOMPARE(u.restriction(QStringLiteral("IS_PRINT")), QStringLiteral("1"));
    QCOMPARE(u.restriction(QStringLiteral("IS_DOC")), QStringLiteral("Только просмотр"));
    QCOMPARE(u.restriction(QStringLiteral("IS_DOC_PARAM")), QStringLiteral("1"));  // the session's override
    QCOMPARE(u.restriction(QStringLiteral("viewLtrParam")), QString());

    // The caption and options.ini take the name as typed, while the user record holds it as
    // stored.
    QCOMPARE(s.p->windows().main()->windowTitle(), QStringLiteral("Tessarin 2024 v 9.5. Пользователь: иВАНОВ ёЖИК"));
    bool isNumber = false;
    const QString token = s.column(key, "VHOD").toString();
    const qint64 value = token.toLongLong(&isNumber);
    QVERIFY(isNumber && value >= 0 && value < 200000000);
    // Converting the number back must give the same text, so a token with leading zeros or spaces
    // would fail.
    QCOMPARE(QString::number(value), token);
    QCOMPARE(s.column(other, "VHOD").toString(), QStringLiteral("77"));
    QCOMPARE(readBytes(s.file("options.ini")),
             toCp1251(QStringLiteral("; пользователь\r\nuser_list_select=иВАНОВ ёЖИК\r\nx=1\r\n")));
}

void TestLogin::wrongPasswordWritesNothing()
{
    TestSession s;
    writeText1251(s.file("options.ini"), {QStringLiteral("user_list_select=Иванов")});
    const QByteArray options = readBytes(s.file("options.ini"));
    const qint64 key = s.addUser(QStringLiteral("Иванов"), HashPassword(QStringLiteral("Пароль")));
    const QString caption = s.p->windows().main()->windowTitle();

    // Wrong letter case, a trailing space and nothing at all: unlike the name, the password is
    // compared exactly and is not trimmed.
    for (const QString& password : {QStringLiteral("пароль"), QStringLiteral("Пароль "), QString()}) {
        // The list of messages grows from one attempt to the next, so it is emptied for the
        // comparison with a single message.
        s.p.dialogs->messages.clear();
        QVERIFY(!s.login(QStringLiteral("Иванов"), password));
        QCOMPARE(s.p.dialogs->messages, QStringList{kWrong});
        QVERIFY(s.stillOpen);
        // After a refusal both fields keep what was typed.
        QCOMPARE(s.typedName, QStringLiteral("Иванов"));
        QCOMPARE(s.typedPassword, password);
    }
    QVERIFY(!s.login(QStringLiteral("Сидоров"), QStringLiteral("Пароль")));
    // None of the four attempts may leave a trace: no token, the same bytes in options.ini, the
    // old caption and no current user.
    QVERIFY(s.column(key, "VHOD").isNull());
    QCOMPARE(readBytes(s.file("options.ini")), options);
    QCOMPARE(s.p->windows().main()->windowTitle(), caption);
    QVERIFY(s.p->CurrentUser.UserKey.isEmpty());
}

void TestLogin::controlCharacterInANameIsRefused()
{
    // Even a stored user of that name is not let in: the name would reach options.ini as two lines.
    TestSession s;
    writeText1251(s.file("options.ini"), {QStringLiteral("user_list_select=Иванов")});
    const QByteArray options = readBytes(s.file("options.ini"));
    // Saved as the remembered name, this would end the line after "u" and add a setting
    // system_nomer=1 to the file.
    const QString name = QStringLiteral("u\nsystem_nomer=1");
    const qint64 key = s.addUser(name, HashPassword(QStringLiteral("Пароль")));
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& form = static_cast<LoginDialog&>(d);
        // The text is set directly because a line edit ignores a key press whose character is not
        // printable, so login() could not enter the line break.
        form.UserName->setEditText(name);
        form.Password->setText(QStringLiteral("Пароль"));
        clickButton(d, QStringLiteral("Вход"));
        s.stillOpen = d.isVisible();
    });
    s.p.dialogs->execModal(*s.p->windows().find<LoginDialog>());
    QVERIFY(!s.p->windows().find<LoginDialog>()->loggedIn());
    QVERIFY(s.stillOpen);
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Имя пользователя содержит недопустимые символы")});
    QVERIFY(s.column(key, "VHOD").isNull());
    QCOMPARE(readBytes(s.file("options.ini")), options);
}

void TestLogin::plainPasswordRowNeverLogsIn()
{
    // A row written outside the program with a plain password (the upgrade hashed those of earlier versions).
    TestSession s;
    const qint64 key = s.addUser(QStringLiteral("Вставленный"), QStringLiteral("123"));
    QVERIFY(!s.login(QStringLiteral("Вставленный"), QStringLiteral("123")));
    QCOMPARE(s.p.dialogs->messages, QStringList{kWrong});
    // The refused attempt must not convert the stored password into a hash either.
    QCOMPARE(s.column(key, "PAROL_US").toString(), QStringLiteral("123"));
    QVERIFY(s.column(key, "VHOD").isNull());
}

void TestLogin::awkwardUserRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");  // PAROL_US
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("logsIn");
    // A stored value that is not a hash is refused even when it equals what was typed. The next
    // row shows that an empty password does work once its hash is stored.
    QTest::newRow("empty plain password") << QStringLiteral("Пустой") << QVariant(QString()) << QString() << false;
    QTest::newRow("hash of the empty password") << QStringLiteral("Пустой") << QVariant(HashPassword(QString()))
                                                << QString() << true;
    QTest::newRow("NULL password, empty typed") << QStringLiteral("Нулевой") << QVariant() << QString() << false;
    QTest::newRow("NULL password, text typed") << QStringLiteral("Нулевой") << QVariant() << QStringLiteral("x") << false;
    // The name and the password have to reach the database as values: the login succeeds, and
    // awkwardUserRows then checks that USERS still exists.
    QTest::newRow("quotes and SQL in the name")
        << QStringLiteral("O'Brien\"; DROP TABLE USERS; --") << QVariant(HashPassword(QStringLiteral("q'\"")))
        << QStringLiteral("q'\"")
        << true;
    QTest::newRow("SQL typed as the password") << QStringLiteral("Администратор") << QVariant()
                                               << QStringLiteral("' OR '1'='1") << false;
    // If the name were matched as a pattern, "Адм%" would find Администратор. It is compared
    // literally, so no user is found.
    QTest::newRow("percent is not a wildcard") << QStringLiteral("Адм%") << QVariant() << QStringLiteral("secret")
                                               << false;
}

void TestLogin::awkwardUserRows()
{
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(QString, typed);
    QFETCH(bool, logsIn);
    TestSession s;
    qint64 key = -1;
    // For the names beginning with "Адм" no row is added: one is the administrator already present
    // in the installation, the other must match nobody. Their stored column is therefore not used,
    // and the key stays -1.
    if (!name.startsWith(QStringLiteral("Адм")))
        key = s.addUser(name, stored);
    QCOMPARE(s.login(name, typed), logsIn);
    QCOMPARE(s.p.dialogs->messages, logsIn ? QStringList() : QStringList{kWrong});
    QVERIFY(TableExists(s.db(), QStringLiteral("USERS")));
    if (logsIn) {
        QCOMPARE(s.p->CurrentUser.UserKey, QString::number(key));
        QVERIFY(IsPasswordHash(s.column(key, "PAROL_US").toString()));
    }
}

// The names differ in letter case alone, so both rows answer to "петров". The search must not stop
// at the first row when its password fails; the key and the role have to come from the second.
void TestLogin::duplicateNamesLogInAsTheRowWhosePasswordMatches()
{
    TestSession s;
    s.addUser(QStringLiteral("Петров"), HashPassword(QStringLiteral("первый")));
    const qint64 second = s.addUser(QStringLiteral("ПЕТРОВ"), HashPassword(QStringLiteral("второй")), QStringLiteral("Гость"));
    QVERIFY(s.login(QStringLiteral("петров"), QStringLiteral("второй")));
    QCOMPARE(s.p->CurrentUser.UserKey, QString::number(second));
    QCOMPARE(s.p->CurrentUser.Role, QStringLiteral("Гость"));
}

// Register views that record the after-login calls; the real ones answer the areas and grids.
struct RecordingViews : RegisterViews {
    // Holds a reference to the real views, which therefore must outlive the recorder.
    explicit RecordingViews(RegisterViews& views) : real(views) {}
    Grid* grid(Register reg) const override { return real.grid(reg); }
    const RegisterAreas& areas() const override { return real.areas(); }
    void AddParamColumns(Register reg) override
    {
        calls << QStringLiteral("AddParamColumns %1").arg(registerIndex(reg));
    }
    QString BuildParamColumns(Register reg) override
    {
        calls << QStringLiteral("BuildParamColumns %1").arg(registerIndex(reg));
        // A recognisable answer for each register, so the test can see that the result for 0 lands
        // in DocParamColumns and that for 1 in LtrParamColumns.
        return QStringLiteral("cols%1").arg(registerIndex(reg));
    }
    void OpenLtrFolders() override { calls << QStringLiteral("OpenLtrFolders"); }
    void OpenDocFolders() override
    {
        calls << QStringLiteral("OpenDocFolders");
        // The call is recorded before the throw, so a failing step still shows in calls.
        if (fail)
            throw DatabaseError(QStringLiteral("нет таблицы"));
    }
    // Loading and saving layouts do nothing and are not recorded, so they play no part in the
    // expected order.
    void LoadGridLayouts() override {}
    void SaveGridLayouts() override {}
    RegisterViews& real;
    QStringList calls;
    bool fail = false;
};

void TestLogin::loginRunsTheSetUpInOrder()
{
    TestSession s;
    // The real views are taken before the recorder is provided in their place; the other way
    // round, it would be handed itself and forward to itself without end.
    RecordingViews views(s.p->use<RegisterViews>());
    s.p->provide<RegisterViews>(views);

    QVERIFY(s.login(s.inst.adminName, s.inst.adminPassword));
    // Each step once, in this order.
    QCOMPARE(views.calls, (QStringList{QStringLiteral("AddParamColumns 0"), QStringLiteral("AddParamColumns 1"),
                                       QStringLiteral("BuildParamColumns 0"), QStringLiteral("BuildParamColumns 1"),
                                       QStringLiteral("OpenLtrFolders"), QStringLiteral("OpenDocFolders")}));
    QCOMPARE(s.p->DocParamColumns, QStringLiteral("cols0"));
    QCOMPARE(s.p->LtrParamColumns, QStringLiteral("cols1"));
    QCOMPARE(s.p->CurrentUser.UserName, s.inst.adminName);
    QCOMPARE(s.p->windows().main()->findChild<QLabel*>(QStringLiteral("statusDate"))->text(),
             QStringLiteral("Дата : ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

void TestLogin::anErrorKeepsTheWindowOpen()
{
    TestSession s;
    RecordingViews views(s.p->use<RegisterViews>());
    // The failure comes in OpenDocFolders, the last of the recorded steps, when the name and
    // password have already been accepted.
    views.fail = true;
    s.p->provide<RegisterViews>(views);
    QVERIFY(!s.login(s.inst.adminName, s.inst.adminPassword));
    QVERIFY(s.stillOpen);
    // An exception in the set-up is shown as its class name and text, not as the message for a
    // wrong password.
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("DatabaseError: нет таблицы")});
    QVERIFY(!s.p->windows().find<LoginDialog>()->loggedIn());
    // The session token is written only once the set-up has run.
    QVERIFY(s.column(1, "VHOD").isNull());
}

void TestLogin::startUpShowsTheMainWindowAfterLogin()
{
    TestInstallation inst;
    useEmbeddedFileDatabase(inst);
    TestProgram p(inst.folder());
    // StartUp opens the login window itself and waits for it, so the handler has to be in place
    // before the call. It also checks the caption as it is before anyone has logged in.
    p.dialogs->onModal([&](QDialog& d) {
        QCOMPARE(d.objectName(), QStringLiteral("TForm7"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Tessarin 2024 v 9.5"));
        auto& form = static_cast<LoginDialog&>(d);
        form.UserName->setEditText(inst.adminName);
        form.Password->setText(inst.adminPassword);
        clickButton(d, QStringLiteral("Вход"));
    });
    QVERIFY(StartUp(*p));
    QVERIFY(p->windows().main()->findChild<QLabel*>(QStringLiteral("statusDate"))->text().startsWith(QStringLiteral("Дата : ")));
    QVERIFY(p->windows().main()->isVisible());
    // The window state is a set of flags, so the maximized bit is tested instead of the whole
    // value.
    QVERIFY(p->windows().main()->windowState() & Qt::WindowMaximized);
    QCOMPARE(p->windows().main()->windowTitle(), QStringLiteral("Tessarin 2024 v 9.5. Пользователь: ") + inst.adminName);
    QCOMPARE(p->LookupApiKey, p->Install.lookupKey);
}

void TestLogin::exitAsksTheMainWindowAndEndsTheProgram()
{
    // Each answer gets a fresh installation, because "Да" changes options.ini.
    for (const char* answer : {"btnCancel", "btnYes"}) {
        TestInstallation inst;
        useEmbeddedFileDatabase(inst);
        TestProgram p(inst.folder());
        const QByteArray options = readBytes(inst.file(QStringLiteral("options.ini")));
        QString asked;
        // Handlers are used up in the order of registration: this one serves the login window, and
        // the next one the question that "Выход" brings up.
        p.dialogs->onModal([&](QDialog& d) {
            static_cast<LoginDialog&>(d).Password->setText(QStringLiteral("secret"));
            clickButton(d, QStringLiteral("Выход"));
        });
        p.dialogs->onModal([&](QDialog& d) {
            asked = static_cast<MessageDialog&>(d).text();
            clickButton(d, QString::fromLatin1(answer));
        });
        // StartUp reports false for both answers, so even "btnCancel" does not lead on to the main
        // window.
        QVERIFY(!StartUp(*p));
        // Exactly two modal windows, in this order: after the question is answered, the login
        // window is not run a second time.
        QCOMPARE(p.dialogs->modals,
                 (QStringList{QStringLiteral("TForm7"), QStringLiteral("TMessageDlgForm")}));
        QCOMPARE(asked, QStringLiteral("Завершить работу с программой?"));
        QVERIFY(p.dialogs->messages.isEmpty());
        QVERIFY(!p->windows().main()->isVisible());
        QVERIFY(p->CurrentUser.UserKey.isEmpty());
        // "Да" runs the close steps: options.ini is written back; otherwise it stays as it was.
        if (QByteArray(answer) == "btnCancel")
            QCOMPARE(readBytes(inst.file(QStringLiteral("options.ini"))), options);
        else
            QCOMPARE(SettingsFile::load(inst.file(QStringLiteral("options.ini"))).value(QStringLiteral("new_doc_day")),
                     QStringLiteral("0"));
    }
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
