/*
 * Checks mailing a reminder as a notice, from the account settings in the user's row to the bytes
 * an SMTP server receives and the sent flag left in the database. NoticeSession prepares a
 * logged-in user with a key pair, stores an account whose password is sealed to it, creates a
 * reminder with recipients and drives the editor through its modal dialog. The tests then compare
 * three results: the messages shown to the user, what the server recorded, and SEND_CHECK with
 * SEND_DATE. One test talks to a real aiosmtpd process, while the others use FakeSmtpServer, a
 * silent TCP listener or a direct call of the body builder. Dialog handlers and answers have to be
 * registered before the call that opens the dialog.
 */
#include "reminder_fixture.h"

#include "core/input_dialog.h"
#include "fixtures/fake_smtp_server.h"
#include "platform/secret_box.h"
#include "platform/smtp_client.h"
#include "platform_ui/grid/grid.h"
#include "reminders/reminder_notice.h"
#include "users/mail_account.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// These are the credentials FakeSmtpServer accepts by default; the Python server gets the same
// pair on its command line, so one account fits both servers.
const QString kSender = FakeSmtpServer::defaultAccount();
const QString kPassword = FakeSmtpServer::defaultPassword();
// The session clock is set to this day, which is why a sent notice must carry the date 2025-03-12
// in kSent.
const QDate kToday(2025, 3, 12);

// The distribution's SMTP server (aiosmtpd) on 127.0.0.1; every message it takes is parsed with Python's mail
// parser and written as one JSON line.
const char* kServerScript = R"PY(
import sys, json, email
from email.header import decode_header, make_header
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, out, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
logins = []

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
        and auth_data.password.decode() == password
    logins.append(mechanism)
    return AuthResult(success=ok)

class Handler:
    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.content)
        charset = msg.get_content_charset()
        record = {
            "mechanism": logins[-1] if logins else "",
            "mail_from": envelope.mail_from,
            "rcpt": envelope.rcpt_tos,
            "raw_subject": "".join(msg["Subject"].split()),
            "subject": str(make_header(decode_header(msg["Subject"]))),
            "from": msg["From"],
            "to": str(make_header(decode_header(msg["To"]))),
            "content_type": msg.get_content_type(),
            "charset": charset,
            "body": msg.get_payload(decode=True).decode(charset),
        }
        with open(out, "a", encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")
        return "250 OK"

controller = Controller(Handler(), hostname="127.0.0.1", port=port, authenticator=authenticator,
                        auth_require_tls=False)
controller.start()
print("READY", flush=True)
sys.stdin.read()
controller.stop()
)PY";

// A reminder session with mail set up on top. Tests first store an account, then create a
// reminder, then send, because sending reads the account from the user's row.
struct NoticeSession : ReminderSession {
    NoticeSession()
    {
        login(admin);
        program().setClock(QDateTime(kToday, QTime(10, 0)));
        // Keeps the rows that wait for a greeting short: two recipients on a silent server cost a
        // few seconds instead of the normal timeout.
        program().MailTimeoutSeconds = 2;
        // The session's key pair, as a login opens it.
        const UserKeyPair keys = newUserKeyPair(QStringLiteral("x"));
        // The row holds the secret key sealed, while CurrentUser below gets the opened one. Both
        // must come from the same pair, or a password sealed to the public key could not be opened
        // in this session.
        db().exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PUBKEY] = ?, [MAIL_SECKEY] = ? WHERE [Код] = ?"),
                  {keys.publicKey, keys.sealedSecretKey, admin});
        program().CurrentUser.MailPublicKey = keys.publicKey;
        program().CurrentUser.MailSecretKey = keys.secretKey;
    }
    // Writes the stored password exactly as given, so a test can put in an empty, damaged or
    // wrongly sealed value. The port is an int here because one test stores 70000.
    void setAccount(const QString& host, int port, const QString& loginName, const QString& stored, bool tls = false)
    {
        db().exec(QStringLiteral("UPDATE [USERS] SET [MAIL_SERVER] = ?, [MAIL_PORT] = ?, [MAIL_LOGIN] = ?, "
                                 "[MAIL_PASSWORD] = ?, [MAIL_SSL] = ? WHERE [Код] = ?"),
                  {host, port, loginName, stored, tls ? 1 : 0, admin});
    }
    void setAccount(quint16 port, bool tls = false)
    {
        // The same host, port, login and tls go into the seal and into the row; a difference in
        // one of them would make the password unusable for this account.
        setAccount(QStringLiteral("127.0.0.1"), port, kSender, sealed(QStringLiteral("127.0.0.1"), port, kSender, kPassword, tls),
                   tls);
    }
    // The password as the user's own session stores it, sealed with that account.
    QString sealed(const QString& host, int port, const QString& loginName, const QString& password, bool tls = false)
    {
        return ProtectMailPassword(program(), admin, password, MailDetails(host, port, loginName, tls));
    }
    // A reminder listing users with these mail logins, all with notices on.
    qint64 reminderFor(const QStringList& addresses, const QString& type = QStringLiteral("Срок"))
    {
        // The type name matters to the mail: it becomes the subject.
        db().exec(QStringLiteral("INSERT INTO [TYPENAP] ([NAP_TYPE]) VALUES (?)"), {type});
        // Read before addReminder inserts its own row, since the last insert id would then belong
        // to the reminder.
        const qint64 typeKey = db().lastInsertId();
        const qint64 r = addReminder(isoDate(kToday), 0, QStringLiteral("0"), false, {}, QStringLiteral("Текст"));
        db().exec(QStringLiteral("UPDATE [NAP_USER] SET [TYPE_NAP] = ? WHERE [KOD] = ?"), {typeKey, r});
        // Makes one user per string, not per address: "c@t, d@t" is a single user whose one
        // message goes to two recipients. An empty list leaves the reminder without recipients.
        for (const QString& a : addresses) {
            const qint64 u = addUser(QStringLiteral("Получатель ") + a);
            db().exec(QStringLiteral("UPDATE [USERS] SET [MAIL_LOGIN] = ? WHERE [Код] = ?"), {a, u});
            AddReminderUser(db(), r, u);
        }
        return r;
    }
    // Opens the reminder, answers "Да" to the question, sends and closes the editor.
    void send(qint64 reminder, const std::function<void(ReminderEditor&)>& before = {})
    {
        // Registered before RunExistingReminder, which opens the editor and comes back only once
        // it is closed. The handler therefore does all the work, and its final cancel lets the
        // call below return.
        p.dialogs->onModal([&](QDialog&) {
            if (before)
                before(editor());
            // Queued ahead of sendNotice because the question is asked inside that call.
            answer(QStringLiteral("Да"));
            editor().sendNotice();
            editor().cancel();
        });
        RunExistingReminder(program(), reminder);
    }
    // Returns flag and date as one list so that both are compared at once. A NULL date reads as an
    // empty string and so equals the one in kNotSent.
    QVariantList sentFlag(qint64 reminder)
    {
        const SqlRows r = db().select(QStringLiteral("SELECT [SEND_CHECK], [SEND_DATE] FROM [NAP_USER] WHERE [KOD] = ?"),
                                      {reminder});
        return {r.value(0, 0).toInt(), r.value(0, 1).toString()};
    }
};

const QVariantList kSent{1, QStringLiteral("2025-03-12")};
const QVariantList kNotSent{0, QString()};
const QString kNoneSent = QStringLiteral("Уведомление не отправлено: ни одно сообщение не принято.");

}  // namespace

// Qt Test runs the private slots in order and calls a test once for each row of the _data slot of
// the same name. Every test builds its own session, so only the certificates are shared.
class TestReminderNotice : public QObject {
    Q_OBJECT
private slots:
    // An empty string means the certificates were created. A failure here stops the whole run,
    // because Qt Test skips the tests when initTestCase fails.
    void initTestCase() { QCOMPARE(pki_.create(), QString()); }
    void throughTheDistributionsServer();
    void failuresAreReportedPerRecipient_data();
    void failuresAreReportedPerRecipient();
    void settingsCheckedBeforeTheQuestion_data();
    void settingsCheckedBeforeTheQuestion();
    void passwordGoesOnlyToItsAccount_data();
    void passwordGoesOnlyToItsAccount();
    void headersCannotBeInjected();
    void editorIsLockedWhileMailing();
    void bodyIsSafeHtml_data();
    void bodyIsSafeHtml();

private:
    // Supplies the "good" and "rogue" server certificates and the CA file the client checks them
    // against.
    TestCertificates pki_;
};

// Sends through an independent server and mail parser, so an encoding mistake shared by the client
// and the fake server would still show up.
void TestReminderNotice::throughTheDistributionsServer()
{
    // Declared before the process so that it is destroyed after it; the server writes its output
    // file in here.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("messages.jsonl"));
    const quint16 port = unusedPort();
    QProcess server;
    // The argument order is fixed by the script, which reads port, output path, user and password
    // from sys.argv[1] to sys.argv[4].
    const QString failed = startPythonServer(server, dir, kServerScript, {QString::number(port), out, kSender, kPassword});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    NoticeSession s;
    s.setAccount(port);
    const qint64 r = s.reminderFor({QStringLiteral("a@t"), QStringLiteral("c@t, d@t")}, QStringLiteral("Согласование"));
    // Covers a line break, markup, a character windows-1251 lacks, and 10000 letters without a
    // break, which must arrive whole whatever line wrapping the transfer uses.
    const QString description = QStringLiteral("Строка1\nСтрока2 <b>&</b> 中") + QString(10000, QChar(0x044F));
    s.db().exec(QStringLiteral("UPDATE [NAP_USER] SET [COMMENT] = ? WHERE [KOD] = ?"), {description, r});
    // Contacts: notice on, off, without an address, and a Cyrillic display name.
    const struct {
        const char* name;
        const char* mail;
        // Only the first and fourth contact should get mail: the second has notices off and the
        // third has no address. Neither skipped contact may produce an error message.
        bool send;
    } contacts[] = {{"Первый", "a@t", true}, {"Второй", "b@t", false}, {"Третий", "", true},
                    {"Четвёртый", "Иван Петров <e@t>", true}};
    for (const auto& c : contacts)
        AddReminderContact(s.db(), r, s.addPerson(QString::fromUtf8(c.name), 0, QString::fromUtf8(c.mail)), c.send,
                           QString());
    s.send(r, [&](ReminderEditor& e) {
        e.userGrid->setCurrentRow(1);  // the walk starts at the first row anyway
    });
    // Closing stdin ends the script's sys.stdin.read(), so it stops the controller and exits.
    // Waiting for that guarantees the output file is complete before it is read.
    server.closeWriteChannel();
    QVERIFY(server.waitForFinished(15000));

    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Рассылка завершена!")});
    QCOMPARE(s.questions, QStringList{QStringLiteral("Отправить сообщение по указанному списку контактных лиц и пользователей?")});
    // Four contacts plus two users make 6, so skipped contacts count as steps too. The value is
    // back at 0 once mailing ends.
    QCOMPARE(s.editor().progressBar->maximum(), 6);
    QCOMPARE(s.editor().progressBar->value(), 0);
    QCOMPARE(s.sentFlag(r), kSent);
    QFile messages(out);
    QVERIFY(messages.open(QIODevice::ReadOnly));
    QList<QJsonObject> got;
    // Each record ends in a newline, so the split leaves an empty last piece that is not a
    // message.
    for (const QByteArray& line : messages.readAll().split('\n'))
        if (!line.isEmpty())
            got << QJsonDocument::fromJson(line).object();
    QCOMPARE(got.size(), 4);
    // Contacts come before users, which explains the second "a@t". The envelope holds bare
    // addresses, "e@t", while the To header in the next array keeps the display name. The last
    // entry is one message with two recipients.
    const QStringList rcpts[] = {{"a@t"}, {"e@t"}, {"a@t"}, {"c@t", "d@t"}};
    const QString tos[] = {"a@t", "Иван Петров <e@t>", "a@t", "c@t, d@t"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject m = got.at(i);
        QCOMPARE(m.value("rcpt").toVariant().toStringList(), rcpts[i]);
        QCOMPARE(m.value("to").toString(), tos[i]);
        QCOMPARE(m.value("mechanism").toString(), QStringLiteral("LOGIN"));
        QCOMPARE(m.value("mail_from").toString(), kSender);
        QCOMPARE(m.value("from").toString(), kSender);
        // The script removes whitespace from the raw subject, so header folding does not affect
        // this comparison. The twelve =XX groups are the windows-1251 bytes of the twelve letters
        // of the type name.
        QCOMPARE(m.value("raw_subject").toString(), QStringLiteral("=?windows-1251?Q?=D1=EE=E3=EB=E0=F1=EE=E2=E0=ED=E8=E5?="));
        QCOMPARE(m.value("subject").toString(), QStringLiteral("Согласование"));
        QCOMPARE(m.value("content_type").toString(), QStringLiteral("text/html"));
        QCOMPARE(m.value("charset").toString(), QStringLiteral("windows-1251"));
        // The newline becomes <br> plus CRLF, the markup is escaped, and the character outside
        // windows-1251 arrives as its decimal reference: U+4E2D is 20013.
        QCOMPARE(m.value("body").toString(),
                 QStringLiteral("Строка1<br>\r\nСтрока2 &lt;b&gt;&amp;&lt;/b&gt; &#20013;") + QString(10000, QChar(0x044F)));
    }
}

// Every row mails two recipients, so delivered and failures add up to 2. A failure of the
// connection or login counts once per recipient, hence 0 and 2.
void TestReminderNotice::failuresAreReportedPerRecipient_data()
{
    QTest::addColumn<QString>("peer");  // plain, good, rogue, none, hang, port
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<int>("delivered");
    QTest::addColumn<int>("failures");
    QTest::newRow("plain") << "plain" << kPassword << QStringList{} << 2 << 0;
    QTest::newRow("tls from the start") << "good" << kPassword << QStringList{} << 2 << 0;
    QTest::newRow("one address refused") << "plain" << kPassword << QStringList{"b@t"} << 1 << 1;
    // The wrong password is sealed correctly for the account, so it gets past the local checks and
    // it is the server that refuses it.
    QTest::newRow("login refused") << "plain" << QStringLiteral("не тот") << QStringList{} << 0 << 2;
    QTest::newRow("foreign certificate") << "rogue" << kPassword << QStringList{} << 0 << 2;
    QTest::newRow("nothing listening") << "none" << kPassword << QStringList{} << 0 << 2;
    QTest::newRow("never greets") << "hang" << kPassword << QStringList{} << 0 << 2;
    QTest::newRow("port 70000") << "port" << kPassword << QStringList{} << 0 << 2;
}

void TestReminderNotice::failuresAreReportedPerRecipient()
{
    QFETCH(QString, peer);
    QFETCH(QString, password);
    QFETCH(QStringList, refused);
    QFETCH(int, delivered);
    QFETCH(int, failures);
    // Peers other than "good" and "rogue" use plain default options. The tls flag chosen here is
    // reused for the account row, so client and server agree on the mode.
    FakeSmtpServer::Options options =
        peer == QLatin1String("good") ? pki_.tlsOptions(QStringLiteral("good"))
        : peer == QLatin1String("rogue") ? pki_.tlsOptions(QStringLiteral("rogue"))
                                         : FakeSmtpServer::Options();
    options.refused = refused;
    FakeSmtpServer server(options);
    // Listens but never answers. The system completes the connection, so the client waits for a
    // greeting until its timeout expires.
    QTcpServer silent;
    quint16 port = 0;
    if (peer == QLatin1String("hang")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        port = silent.serverPort();
    } else if (peer == QLatin1String("none")) {
        port = unusedPort();
    } else if (peer == QLatin1String("port")) {
        port = 0;
    } else {
        port = server.listen();
        QVERIFY(port);
    }
    NoticeSession s;
    // The client needs this CA file to accept the "good" certificate; the "rogue" one has to fail
    // even with it.
    s.program().MailCaFile = pki_.caFile();
    // An int, since 70000 in a quint16 would wrap to 4464 and the test would try a valid port
    // instead.
    const int rowPort = peer == QLatin1String("port") ? 70000 : port;
    s.setAccount(QStringLiteral("127.0.0.1"), rowPort, kSender,
                 s.sealed(QStringLiteral("127.0.0.1"), rowPort, kSender, password, options.tls), options.tls);
    const qint64 r = s.reminderFor({QStringLiteral("a@t"), QStringLiteral("b@t")});
    s.send(r);

    int accepted = 0;
    for (const SmtpSession& session : server.sessions()) {
        // A session without data is one where login or recipient was refused, so it does not count
        // as a delivery.
        if (!session.data.isEmpty()) {
            ++accepted;
            QCOMPARE(session.authMechanism, QStringLiteral("LOGIN"));
            QCOMPARE(session.authPassword, kPassword);
        }
    }
    QCOMPARE(accepted, delivered);
    QStringList errors = s.p.dialogs->messages;
    // The closing message is shown last; once it is taken off, the list holds just the errors for
    // single recipients.
    const QString closing = errors.takeLast();
    QCOMPARE(closing, delivered ? QStringLiteral("Рассылка завершена!") : kNoneSent);
    QCOMPARE(errors.size(), failures);
    for (const QString& e : errors) {
        QVERIFY2(e.startsWith(QStringLiteral("MailError: При отправке на ")), qPrintable(e));
        QVERIFY2(e.contains(QStringLiteral(" обнаружена ошибка: ")), qPrintable(e));
        // Checks both passwords because in the refused login row the one used differs from the
        // server's own.
        QVERIFY2(!e.contains(password) && !e.contains(kPassword), qPrintable(e));
    }
    if (failures == 1)
        QVERIFY(errors.first().contains(QStringLiteral("b@t")));
    // One accepted message is enough to mark the reminder as sent: with b@t refused and a@t
    // delivered the flag is 1 with today's date.
    QCOMPARE(s.sentFlag(r), delivered ? kSent : kNotSent);
}

void TestReminderNotice::settingsCheckedBeforeTheQuestion_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("stored");  // "*" = the protected password
    QTest::addColumn<bool>("recipients");
    QTest::addColumn<QString>("message");
    const QString settings = QStringLiteral("Для текущего пользователя не указаны настройки почты для отправки сообщений!");
    // Complete settings without recipients here, and recipients with one empty setting in the
    // other rows, so each message has a single cause.
    QTest::newRow("no recipients") << "127.0.0.1" << kSender << "*" << false
                                   << QStringLiteral("В списке нет контактных лиц и пользователей!");
    QTest::newRow("empty server") << "" << kSender << "*" << true << settings;
    QTest::newRow("empty login") << "127.0.0.1" << "" << "*" << true << settings;
    QTest::newRow("empty password") << "127.0.0.1" << kSender << "" << true << settings;
}

void TestReminderNotice::settingsCheckedBeforeTheQuestion()
{
    QFETCH(QString, server);
    QFETCH(QString, login);
    QFETCH(QString, stored);
    QFETCH(bool, recipients);
    QFETCH(QString, message);
    NoticeSession s;
    // Sealed even for an empty server or login, so the stored password is not empty and the field
    // under test is the only one missing. Nothing listens for this test; no connection should be
    // attempted.
    s.setAccount(server, 25, login, stored == QLatin1String("*") ? s.sealed(server, 25, login, kPassword) : stored);
    const qint64 r = s.reminderFor(recipients ? QStringList{QStringLiteral("a@t")} : QStringList{});
    s.p.dialogs->onModal([&](QDialog&) {
        s.editor().sendNotice();
        s.editor().cancel();
    });
    RunExistingReminder(s.program(), r);
    // The editor is the only modal expected. A second entry would mean the question came before
    // the checks.
    QCOMPARE(s.p.dialogs->modals, QStringList{QStringLiteral("TNAPEDIT")});  // no question asked
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    // Compares just the beginning, so the message may continue with further text.
    QVERIFY2(s.p.dialogs->messages.first().startsWith(message), qPrintable(s.p.dialogs->messages.first()));
    QCOMPARE(s.sentFlag(r), kNotSent);
}

void TestReminderNotice::passwordGoesOnlyToItsAccount_data()
{
    // What the user's row holds besides the server's address and port, which are the fake server's.
    QTest::addColumn<QString>("host");   // the row's server
    QTest::addColumn<QString>("stored");  // "server", "port", "tls", "login": sealed for an account differing there
    // The row says localhost while the seal says 127.0.0.1. Both lead to this machine, yet the
    // password must be withheld because the names differ.
    QTest::newRow("server changed by someone else") << "localhost" << "server";
    QTest::newRow("port changed") << "127.0.0.1" << "port";
    QTest::newRow("SSL changed") << "127.0.0.1" << "tls";
    QTest::newRow("login changed") << "127.0.0.1" << "login";
    QTest::newRow("sealed without the account (earlier version)") << "127.0.0.1" << "sx1";
    QTest::newRow("under the installation's key") << "127.0.0.1" << "sb1";
    QTest::newRow("plain, earlier version") << "127.0.0.1" << "plain";
    QTest::newRow("undecryptable") << "127.0.0.1" << "damaged";
    QTest::newRow("sealed to another user's key") << "127.0.0.1" << "foreign";
}

// Runs the same reminder twice. First the prompt is cancelled and nothing may reach the server;
// then the password is typed in, and the mail must go out and the new seal must be stored.
void TestReminderNotice::passwordGoesOnlyToItsAccount()
{
    QFETCH(QString, host);
    QFETCH(QString, stored);
    FakeSmtpServer server;
    const quint16 port = server.listen();
    QVERIFY(port != 0);
    NoticeSession s;
    const QString pk = s.program().CurrentUser.MailPublicKey;
    // Each sealed variant departs from the row in one respect. "server", "port", "tls" and "login"
    // change one account field, "sx1" has no account bound to it, and "foreign" names the right
    // account but is sealed to a key pair this session does not hold.
    const QMap<QString, QString> values{
        {QStringLiteral("server"), s.sealed(QStringLiteral("127.0.0.1"), port, kSender, kPassword)},
        {QStringLiteral("port"), s.sealed(host, port + 1, kSender, kPassword)},
        {QStringLiteral("tls"), s.sealed(host, port, kSender, kPassword, true)},
        {QStringLiteral("login"), s.sealed(host, port, QStringLiteral("other@test.local"), kPassword)},
        {QStringLiteral("sx1"), sealToPublicKey(kPassword, pk)},
        {QStringLiteral("sb1"), encryptSecret(kPassword, s.program().Install.mailKey)},
        {QStringLiteral("plain"), kPassword},
        {QStringLiteral("damaged"), QStringLiteral("sr1:AAAAAAAA")},
        {QStringLiteral("foreign"),
         SealMailPassword(newUserKeyPair(QStringLiteral("y")).publicKey, kPassword, MailDetails(host, port, kSender, false))}};
    s.setAccount(host, port, kSender, values.value(stored));
    const qint64 r = s.reminderFor({QStringLiteral("a@t")});

    // Nothing is sent; the user is asked for the password of the account the row names, and may decline.
    QString prompt;
    // The outer handler serves the editor. The inner one is registered from within it, before
    // sendNotice, and so serves the password prompt which that call opens.
    s.p.dialogs->onModal([&](QDialog&) {
        s.p.dialogs->onModal([&](QDialog& d) {
            if (auto* input = qobject_cast<InputQueryDialog*>(&d)) {
                prompt = input->prompt();
                QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("edtValue"))->echoMode(), QLineEdit::Password);
            }
            clickButton(d, QStringLiteral("Отмена"));
        });
        s.editor().sendNotice();
        s.editor().cancel();
    });
    RunExistingReminder(s.program(), r);
    // Exactly these two dialogs, so declining the prompt ends the sending before the question is
    // asked.
    QCOMPARE(s.p.dialogs->modals, (QStringList{QStringLiteral("TNAPEDIT"), QStringLiteral("TInputQueryForm")}));
    QVERIFY2(prompt.contains(QStringLiteral("Введите пароль почты заново")), qPrintable(prompt));
    // The prompt must name server, port and login, so the user can see which account the password
    // is going to.
    QVERIFY2(prompt.contains(host) && prompt.contains(QString::number(port)) && prompt.contains(kSender),
             qPrintable(prompt));
    // Zero sessions means no connection was opened at all, not merely that no login took place.
    QCOMPARE(server.sessions().size(), 0);
    QVERIFY(s.questions.isEmpty());
    QCOMPARE(s.sentFlag(r), kNotSent);

    // Entered again, it is sealed with that account and sent there.
    s.send(r, [&](ReminderEditor&) { s.type(kPassword); });
    QCOMPARE(s.p.dialogs->messages.last(), QStringLiteral("Рассылка завершена!"));
    QCOMPARE(server.sessions().size(), 1);
    QCOMPARE(server.sessions().first().authPassword, kPassword);
    const QString now = s.db().scalar(QStringLiteral("SELECT [MAIL_PASSWORD] FROM [USERS] WHERE [Код] = ?"), {s.admin}).toString();
    // The value read back from the row opens for the same host, port, login and tls, and the next
    // check gets nothing when only the host differs.
    QCOMPARE(MailPasswordFor(s.program(), now, MailDetails(host, port, kSender, false)), std::optional<QString>(kPassword));
    QCOMPARE(MailPasswordFor(s.program(), now, MailDetails(QStringLiteral("evil.test"), port, kSender, false)),
             std::optional<QString>());
}

void TestReminderNotice::headersCannotBeInjected()
{
    FakeSmtpServer server;
    const quint16 port = server.listen();
    NoticeSession s;
    s.setAccount(port);
    // Line breaks are placed in both spots that reach a header: the second user's address and the
    // type name, which becomes the subject.
    const qint64 r = s.reminderFor({QStringLiteral("a@t"), QStringLiteral("x@t\r\nRCPT TO:<evil@t>")},
                                   QStringLiteral("Срок\r\nBcc: evil@t"));
    s.send(r);
    QCOMPARE(s.p.dialogs->messages.size(), 2);  // the address with a line break alone fails
    QVERIFY(s.p.dialogs->messages.first().startsWith(QStringLiteral("MailError: При отправке на x@t")));
    QCOMPARE(s.p.dialogs->messages.last(), QStringLiteral("Рассылка завершена!"));
    const QList<SmtpSession> sessions = server.sessions();
    // One session for two recipients: the address with the line break is turned down before a
    // connection is made for it.
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions.first().recipients, QStringList{QStringLiteral("a@t")});
    const ParsedMessage m = parseMessage(sessions.first().data);
    // The subject's line break must not start a header of its own. Decoding returns the full text,
    // line break included, which shows it travelled encoded and was not cut.
    QVERIFY(!m.headers.contains("bcc"));
    QCOMPARE(decodeHeader(m.headers.value("subject")), QStringLiteral("Срок\r\nBcc: evil@t"));
}

void TestReminderNotice::editorIsLockedWhileMailing()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    NoticeSession s;
    // Has to stay well above the 300 ms of the timer below, so that the timer fires while the
    // message is still waiting.
    s.program().MailTimeoutSeconds = 1;
    s.setAccount(silent.serverPort());
    const qint64 u = s.addUser(QStringLiteral("Коллега"));
    s.db().exec(QStringLiteral("UPDATE [USERS] SET [MAIL_LOGIN] = 'a@t' WHERE [Код] = ?"), {u});
    qint64 key = 0;
    // The starting values of both flags are the failing ones, so the test cannot pass if the timer
    // or the dialog handler never runs.
    bool enabledDuring = true;
    bool openAfter = false;
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = s.editor();
        key = e.ReminderKey;
        // A new reminder gets its key only when the editor opens, so the recipient is added to the
        // database from here and the lists are reloaded to show it.
        AddReminderUser(s.db(), key, u);
        e.LoadReminderLists();
        // The close box and "Сохранить" while the message hangs.
        QTimer::singleShot(300, &e, [&] {
            // Runs inside sendNotice, which keeps handling events while it waits. One enabled
            // button is enough to fail the test.
            enabledDuring = e.btnSave->isEnabled() || e.btnCancel->isEnabled();
            // The close box ends in reject too, so the editor has to ignore this call while
            // mailing is under way.
            e.reject();
        });
        s.answer(QStringLiteral("Да"));
        e.sendNotice();
        // Checked after the failed mailing: the editor is still visible and the reminder's row
        // still exists, so the reject had no effect.
        openAfter = e.isVisible() && s.rowsOf(key).first() == 1;
        // The lock must be lifted after a failure as well, otherwise the editor could not be
        // closed.
        QVERIFY(e.btnCancel->isEnabled());
        e.cancel();
    });
    NewReminder n;
    n.date = kToday;
    // Cancelling a new reminder yields key 0, and the counts below show that its row and the
    // recipient added to it are removed.
    QCOMPARE(RunNewReminder(s.program(), nullptr, n), qint64(0));
    QVERIFY(!enabledDuring);
    QVERIFY(openAfter);
    QCOMPARE(s.rowsOf(key), (QList<int>{0, 0, 0, 0}));
}

void TestReminderNotice::bodyIsSafeHtml_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("body");
    QTest::newRow("markup") << "<script>alert(1)</script>" << "&lt;script&gt;alert(1)&lt;/script&gt;";
    QTest::newRow("ampersand") << "a & b" << "a &amp; b";
    // Both "\n" and "\r\n" turn into one <br> followed by CRLF; the second must not give two
    // breaks.
    QTest::newRow("lines") << "Строка1\nСтрока2\r\nСтрока3" << "Строка1<br>\r\nСтрока2<br>\r\nСтрока3";
    // The emoji takes two UTF-16 units in a QString but must give one reference: U+1F600 is
    // 128512.
    QTest::newRow("outside 1251") << QStringLiteral("中😀") << "&#20013;&#128512;";
    // These characters exist in windows-1251, so they stay as they are and are not turned into
    // references.
    QTest::newRow("inside 1251") << QStringLiteral("€№ Ёё") << QStringLiteral("€№ Ёё");
}

void TestReminderNotice::bodyIsSafeHtml()
{
    QFETCH(QString, description);
    QFETCH(QString, body);
    QCOMPARE(ReminderMailBody(description), body);
}

// The test class is declared in a .cpp file, so its moc code has to be included here for the slots
// to be found.
QTEST_MAIN(TestReminderNotice)
#include "test_reminder_notice.moc"
