/*
 * Checks the SMTP client from address parsing and message building up to whole sessions with a
 * server. Most sessions go to FakeSmtpServer, whose record of commands, login and data is compared
 * with what was sent. The STARTTLS test instead starts a Python server behind a relay and examines
 * the bytes the client put on the wire. In both cases the server must be running before the client
 * connects, and testConnection() and send() each open a session of their own. Certificates come
 * from one set, created before the first test and shared by the rest.
 */
#include "fixtures/fake_smtp_server.h"
#include "platform/errors.h"
#include "platform/smtp_client.h"
#include "platform/text_files.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The login the fake server accepts by default; the Python server gets the same pair on its
// command line.
const QString account = FakeSmtpServer::defaultAccount();
const QString accountPassword = FakeSmtpServer::defaultPassword();
const QDateTime kSentAt(QDate(2026, 12, 17), QTime(10, 0));

// The distribution's SMTP server (aiosmtpd) on 127.0.0.1, offering STARTTLS when given a certificate, behind a
// relay that writes every byte the client sends into a file. Logins are noted with whether they came over TLS.
const char* kRelayedServer = R"PY(
import sys, ssl, socket, threading
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

smtp_port, relay_port, wire, user, password = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
cert, key = (sys.argv[6], sys.argv[7]) if len(sys.argv) > 7 else (None, None)
context = None
if cert:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
        and auth_data.password.decode() == password
    with open(wire + ".auth", "a") as f:
        f.write("%s %s %s\n" % (mechanism, "tls" if session.ssl else "plain", "ok" if ok else "refused"))
    return AuthResult(success=ok)

class Handler:
    async def handle_DATA(self, server, session, envelope):
        with open(wire + ".mail", "a") as f:
            f.write(",".join(envelope.rcpt_tos) + "\n")
        return "250 OK"

controller = Controller(Handler(), hostname="127.0.0.1", port=smtp_port, authenticator=authenticator,
                        auth_require_tls=False, tls_context=context)
controller.start()
lock = threading.Lock()

def pipe(source, target, record):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if record:
                with lock, open(wire, "ab") as f:
                    f.write(data)
            target.sendall(data)
    except OSError:
        pass
    for s in (source, target):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", relay_port))
listener.listen(8)

def accept():
    while True:
        client, _ = listener.accept()
        upstream = socket.create_connection(("127.0.0.1", smtp_port))
        threading.Thread(target=pipe, args=(client, upstream, True), daemon=True).start()
        threading.Thread(target=pipe, args=(upstream, client, False), daemon=True).start()

threading.Thread(target=accept, daemon=True).start()
print("READY", flush=True)
sys.stdin.read()
controller.stop()
)PY";

// Gives an empty array for a file that does not exist. The STARTTLS test relies on this, because
// the script creates its ".auth" file only at the first login attempt.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestSmtpClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plainSessionSendsOneMessage();
    void subjects_data();
    void subjects();
    void tlsSessionWithTrustedAuthority();
    void certificateThatDoesNotVerify_data();
    void certificateThatDoesNotVerify();
    void serverRefusals_data();
    void serverRefusals();
    void nothingListening();
    void startTlsWhenOffered_data();
    void startTlsWhenOffered();
    void sessionUrlAndPort_data();
    void sessionUrlAndPort();
    void recipientTexts_data();
    void recipientTexts();

private:
    SmtpSettings settings(quint16 port, bool tls = false) const;
    FakeSmtpServer::Options tlsOptions(const QString& name) const;

    // Qt Test uses one object for all test functions, so the certificates made in initTestCase()
    // serve the whole run.
    TestCertificates pki_;
};

// Qt Test calls this before the other tests and runs none of them if it fails. An empty text from
// create() means success; otherwise the comparison prints the text.
void TestSmtpClient::initTestCase()
{
    QCOMPARE(pki_.create(), QString());
}

FakeSmtpServer::Options TestSmtpClient::tlsOptions(const QString& name) const
{
    return pki_.tlsOptions(name);
}

// The authority file is set even when tls is false, because a session that starts plain may still
// move to TLS through STARTTLS and then has to verify the certificate.
SmtpSettings TestSmtpClient::settings(quint16 port, bool tls) const
{
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.user = account;
    s.password = accountPassword;
    s.tls = tls;
    s.caFile = pki_.caFile();
    return s;
}

void TestSmtpClient::plainSessionSendsOneMessage()
{
    FakeSmtpServer server;
    // The server picks its own port, so the settings can be made only after listen(); 0 means that
    // it could not listen.
    const quint16 port = server.listen();
    QVERIFY(port != 0);
    const SmtpClient client(settings(port));
    QVERIFY(client.testConnection().loggedIn);

    // One bare address and one with a display name: the envelope must hold only the two addresses,
    // while the "To" header keeps the text as given.
    const QString to = QStringLiteral("c@test.local, Иван Петров <d@test.local>");
    const QString subject = QStringLiteral("Согласование договора № 5");
    // A line that starts with a dot, and one that is only a dot, would have a meaning of their own
    // in SMTP data, where the lone dot ends the message. Both must arrive as part of the body.
    const QString body = QStringLiteral("<p>Строка1</p>\r\n.Строка2 с точкой & ёЁ\r\n.\r\n");
    client.send(account, to, subject, body, kSentAt);

    const QList<SmtpSession> sessions = server.sessions();
    // Sessions are listed in the order of the calls: 0 is testConnection(), 1 is send().
    QCOMPARE(sessions.size(), 2);
    // The connection test: login, a harmless command, goodbye; no mail.
    QCOMPARE(sessions[0].authMechanism, QStringLiteral("LOGIN"));
    QVERIFY(sessions[0].authenticated);
    QVERIFY(sessions[0].commands.contains("NOOP"));
    QCOMPARE(sessions[0].commands.last(), QByteArray("QUIT"));
    QVERIFY(sessions[0].mailFrom.isEmpty());

    // The message: one session, the account's login, one envelope for both addresses.
    const SmtpSession& s = sessions[1];
    QCOMPARE(s.authMechanism, QStringLiteral("LOGIN"));
    QCOMPARE(s.authUser, account);
    QCOMPARE(s.authPassword, accountPassword);
    QCOMPARE(s.mailFrom, account);
    QCOMPARE(s.recipients, (QStringList{QStringLiteral("c@test.local"), QStringLiteral("d@test.local")}));
    QCOMPARE(s.commands.last(), QByteArray("QUIT"));

    const ParsedMessage m = parseMessage(s.data);
    QCOMPARE(m.headers.value("from"), account.toLatin1());
    QCOMPARE(decodeHeader(m.headers.value("to")), to);
    QCOMPARE(decodeHeader(m.headers.value("subject")), subject);
    QCOMPARE(m.headers.value("mime-version"), QByteArray("1.0"));
    QCOMPARE(m.headers.value("content-type"), QByteArray("text/html; charset=Windows-1251"));
    QCOMPARE(m.headers.value("content-transfer-encoding"), QByteArray("base64"));
    // The date is only checked for being well formed, not against kSentAt.
    QVERIFY(QDateTime::fromString(QString::fromLatin1(m.headers.value("date")), Qt::RFC2822Date).isValid());
    // Exactly one "@" between the angle brackets, no blanks, and test.local as the domain.
    QVERIFY(QRegularExpression(QStringLiteral("^<[^<>@ ]+@test\\.local>$"))
                .match(QString::fromLatin1(m.headers.value("message-id")))
                .hasMatch());
    // Only ASCII travels: the body in code page 1251 under base64, lines within the limit.
    for (const char c : s.data)
        QVERIFY(static_cast<unsigned char>(c) < 0x80);
    // Splitting at LF leaves a CR at the end of a line, so where there is one it counts toward the
    // 78.
    for (const QByteArray& line : s.data.split('\n'))
        QVERIFY2(line.size() <= 78, line.constData());
    // fromBase64 skips the line breaks inside the encoded body, so the body needs no joining
    // first.
    QCOMPARE(QByteArray::fromBase64(m.body), toCp1251(body));
}

void TestSmtpClient::subjects_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QByteArray>("exact");  // empty: only the decoded text is checked
    // Each of the 12 letters takes three characters, as "=D1" for the first, which makes 36. With
    // 17 for the opening "=?windows-1251?Q?" and 2 for the closing "?=" the word has 55
    // characters, or 64 after "Subject: ", so it fits on one line.
    QTest::newRow("Cyrillic, one Q word") << QStringLiteral("Согласование")
                                          << QByteArray("=?windows-1251?Q?=D1=EE=E3=EB=E0=F1=EE=E2=E0=ED=E8=E5?=");
    QTest::newRow("ASCII stays as it is") << QStringLiteral("Meeting at 10:00 (room 5)")
                                          << QByteArray("Meeting at 10:00 (room 5)");
    QTest::newRow("empty") << QString() << QByteArray();
    // The first line has 76 - 9 - 19 = 48 characters left after "Subject: " and the framing of a
    // word, which is room for 16 Cyrillic letters. The text is far longer and must be split. It
    // ends in "_", "?" and "=", which have a meaning inside a Q word and so have to be escaped.
    QTest::newRow("long, several words")
        << QStringLiteral("Очень длинное название типа события, которое не помещается в одно слово: ёЁ_?=") << QByteArray();
    QTest::newRow("line break stays inside the word") << QStringLiteral("Тема\r\nBcc: x@y.z") << QByteArray();
    // Plain ASCII, but a mail reader would decode it to "x". It must therefore be encoded itself,
    // unlike other ASCII subjects.
    QTest::newRow("ASCII that looks like a word") << QStringLiteral("=?utf-8?Q?x?=") << QByteArray();
}

// Decoding the result must give back the subject in every row, including the empty one; the exact
// bytes are compared only where the row names them. The rest checks how a long header is folded.
void TestSmtpClient::subjects()
{
    QFETCH(QString, subject);
    QFETCH(QByteArray, exact);
    const QByteArray encoded = SmtpClient::encodeSubject(subject);
    if (!exact.isEmpty())
        QCOMPARE(encoded, exact);
    QCOMPARE(decodeHeader(encoded), subject);
    // The header name is put in front because it takes up nine characters of the first line.
    const QList<QByteArray> lines = ("Subject: " + encoded).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY(lines[i].size() <= 77);  // 76 and the CR
        // Every line but the last ends in CR LF. The last has no CR, so the encoded subject does
        // not bring its own closing break.
        QVERIFY(i == lines.size() - 1 ? !lines[i].contains('\r') : lines[i].endsWith('\r'));
        // A continuation line must start with a blank, otherwise it would be read as a new header.
        QVERIFY(i == 0 || lines[i].startsWith(' '));
    }
}

void TestSmtpClient::tlsSessionWithTrustedAuthority()
{
    FakeSmtpServer server(tlsOptions(QStringLiteral("good")));
    const quint16 port = server.listen();
    QVERIFY(port != 0);
    // With tls set, the session is encrypted from the first byte, so the client needs no STARTTLS
    // command.
    const SmtpClient client(settings(port, true));
    QVERIFY(client.testConnection().loggedIn);
    client.send(account, QStringLiteral("a@test.local"), QStringLiteral("Напоминание"), QStringLiteral("Текст"), kSentAt);

    const QList<SmtpSession> sessions = server.sessions();
    QCOMPARE(sessions.size(), 2);
    QVERIFY(sessions[0].authenticated);
    // Implicit TLS: the session begins with EHLO inside TLS, never with STARTTLS.
    QVERIFY(sessions[1].commands.first().startsWith("EHLO"));
    for (const QByteArray& command : sessions[1].commands)
        QVERIFY(!command.toUpper().startsWith("STARTTLS"));
    QCOMPARE(sessions[1].authMechanism, QStringLiteral("LOGIN"));
    QCOMPARE(sessions[1].recipients, QStringList{QStringLiteral("a@test.local")});
    QCOMPARE(QByteArray::fromBase64(parseMessage(sessions[1].data).body), toCp1251(QStringLiteral("Текст")));
}

// Each row breaks one condition: the signer, the host name, or the trust in the signer. In the
// last row the certificate is the one that tlsSessionWithTrustedAuthority accepts, so only the
// missing authority file makes the difference.
void TestSmtpClient::certificateThatDoesNotVerify_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("trustTestAuthority");
    QTest::newRow("signed by another authority") << QStringLiteral("rogue") << true;
    QTest::newRow("issued for another host name") << QStringLiteral("otherhost") << true;
    QTest::newRow("test authority not trusted (system store)") << QStringLiteral("good") << false;
}

void TestSmtpClient::certificateThatDoesNotVerify()
{
    QFETCH(QString, certificate);
    QFETCH(bool, trustTestAuthority);
    FakeSmtpServer server(tlsOptions(certificate));
    const quint16 port = server.listen();
    QVERIFY(port != 0);
    SmtpSettings s = settings(port, true);
    // Without an authority file the system store decides, and the authority made for this test run
    // is not in it.
    if (!trustTestAuthority)
        s.caFile.clear();
    const SmtpClient client(s);
    QVERIFY_THROWS_EXCEPTION(MailError, client.testConnection());
    QVERIFY_THROWS_EXCEPTION(MailError,
                             client.send(account, QStringLiteral("a@test.local"), QStringLiteral("x"), QStringLiteral("y"), kSentAt));
    // The handshake failed before anything was said: no login went to that server.
    for (const SmtpSession& session : server.sessions())
        QVERIFY(session.commands.isEmpty() && session.authUser.isEmpty());
}

// The reply column is the SMTP code that has to show up in the error text: 535 for a refused
// login, 550 for a refused recipient.
void TestSmtpClient::serverRefusals_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reply");
    QTest::newRow("wrong password") << QStringLiteral("Неверный-пароль-77") << QStringLiteral("a@test.local")
                                    << QStringLiteral("535");
    // The first address is acceptable and only the second is refused. The whole message must still
    // fail, without being delivered to the first one.
    QTest::newRow("refused recipient") << accountPassword << QStringLiteral("a@test.local, gone@test.local")
                                       << QStringLiteral("550");
}

void TestSmtpClient::serverRefusals()
{
    QFETCH(QString, password);
    QFETCH(QString, to);
    QFETCH(QString, reply);
    FakeSmtpServer::Options options;
    options.refused = QStringList{QStringLiteral("gone@test.local")};
    FakeSmtpServer server(options);
    const quint16 port = server.listen();
    QVERIFY(port != 0);
    SmtpSettings s = settings(port);
    s.password = password;
    const SmtpClient client(s);

    QStringList messages;
    // The exception is caught by hand because its text is examined below. QFAIL leaves the test
    // function, so the handler is not reached when the message was wrongly accepted.
    try {
        client.send(account, to, QStringLiteral("Тема"), QStringLiteral("Текст"), kSentAt);
        QFAIL("the message was accepted");
    } catch (const MailError& e) {
        messages << e.message();
    }
    // A wrong password makes the connection test fail as well, so its text is collected too. That
    // test names no recipient, so the 550 row has nothing to add here and ends with one message.
    if (reply == QLatin1String("535")) {
        try {
            client.testConnection();
            QFAIL("the login was accepted");
        } catch (const MailError& e) {
            messages << e.message();
        }
    }
    for (const QString& message : messages) {
        // The text must carry the server's code, so that the user can see the cause, but not the
        // password. The base64 form is checked too, because AUTH LOGIN sends the password that way
        // and an echoed command would reveal it.
        QVERIFY2(message.contains(reply), qPrintable(message));
        QVERIFY(!message.contains(password));
        QVERIFY(!message.contains(QString::fromLatin1(password.toUtf8().toBase64())));
    }
    // Nothing was delivered.
    for (const SmtpSession& session : server.sessions())
        QVERIFY(session.data.isEmpty());
}

void TestSmtpClient::nothingListening()
{
    // A port that nobody listens on, so the connection itself fails; 0 would mean that no free
    // port was found.
    const quint16 port = unusedPort();
    QVERIFY(port != 0);
    const SmtpClient client(settings(port));
    try {
        client.testConnection();
        QFAIL("connected to a closed port");
    } catch (const MailError& e) {
        // The user must get some explanation, and it must not contain the password.
        QVERIFY(!e.message().isEmpty());
        QVERIFY(!e.message().contains(accountPassword));
    }
    QVERIFY_THROWS_EXCEPTION(MailError,
                             client.send(account, QStringLiteral("a@test.local"), QStringLiteral("x"), QStringLiteral("y"), kSentAt));
}

// The client is set up the same way in every row, with tls off; only what the server offers
// decides the outcome. A certificate that does not verify has to lead to a refusal, not to a
// return to plain text.
void TestSmtpClient::startTlsWhenOffered_data()
{
    QTest::addColumn<QString>("certificate");  // empty: the server offers no STARTTLS
    QTest::addColumn<QString>("outcome");      // "encrypted", "plain", "refused"
    QTest::newRow("offered") << QStringLiteral("good") << QStringLiteral("encrypted");
    QTest::newRow("offered with a certificate that does not verify") << QStringLiteral("rogue")
                                                                    << QStringLiteral("refused");
    QTest::newRow("not offered") << QString() << QStringLiteral("plain");
}

// The client talks to the relay, which passes the bytes on to the Python server and keeps a copy
// of the client's side. The script writes three files: the wire bytes, ".auth" with one line per
// login and ".mail" with one line per message. They are read only after the script has ended.
void TestSmtpClient::startTlsWhenOffered()
{
    QFETCH(QString, certificate);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    const QString wire = dir.filePath(QStringLiteral("wire.bin"));
    const quint16 smtpPort = unusedPort();
    quint16 relayPort = unusedPort();
    // The first port is not taken yet when the second is asked for, so the same number may come
    // twice. The server and the relay need one each.
    while (relayPort == smtpPort)
        relayPort = unusedPort();
    QStringList arguments{QString::number(smtpPort), QString::number(relayPort), wire, account, accountPassword};
    // The script looks for a certificate only when it has more than seven arguments, its own name
    // included. Without the two paths there are 6, with them 8, so they must be added as a pair.
    if (!certificate.isEmpty()) {
        const FakeSmtpServer::Options o = tlsOptions(certificate);
        const QString cert = dir.filePath(QStringLiteral("server.pem"));
        const QString key = dir.filePath(QStringLiteral("server.key"));
        QFile c(cert), k(key);
        QVERIFY(c.open(QIODevice::WriteOnly) && k.open(QIODevice::WriteOnly));
        c.write(o.certificate.toPem());
        k.write(o.key.toPem());
        // Closing writes out the buffered PEM text; the script reads both files as soon as it
        // starts.
        c.close();
        k.close();
        arguments << cert << key;
    }
    QProcess server;
    const QString failed = startPythonServer(server, dir, kRelayedServer, arguments);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    // The relay's port, not the server's: connecting straight to smtpPort would leave the wire
    // file empty.
    SmtpSettings s = settings(relayPort);
    s.timeoutSeconds = 10;
    const SmtpClient client(s);
    if (outcome == QLatin1String("refused")) {
        QVERIFY_THROWS_EXCEPTION(MailError, client.testConnection());
        QVERIFY_THROWS_EXCEPTION(MailError, client.send(account, QStringLiteral("a@test.local"), QStringLiteral("x"),
                                                        QStringLiteral("y"), kSentAt));
    } else {
        // The result has to tell whether the login really went over TLS, as this is not visible
        // from the settings, where tls is false in both cases.
        const SmtpTestResult tested = client.testConnection();
        QVERIFY(tested.loggedIn);
        QCOMPARE(tested.encrypted, outcome == QLatin1String("encrypted"));
        client.send(account, QStringLiteral("a@test.local"), QStringLiteral("x"), QStringLiteral("y"), kSentAt);
    }
    // The script waits in sys.stdin.read(), so closing its input makes it stop the server and
    // exit. Its relay threads are daemon threads and do not hold it back.
    server.closeWriteChannel();
    QVERIFY(server.waitForFinished(15000));

    const QByteArray sent = readAll(wire);
    // The session opens in readable text even where TLS follows, because STARTTLS is a command
    // given after the first EHLO.
    QVERIFY(sent.startsWith("EHLO "));
    // AUTH LOGIN sends name and password as base64, so a search for the raw text alone would miss
    // them.
    const QByteArray user64 = account.toUtf8().toBase64();
    const QByteArray password64 = accountPassword.toUtf8().toBase64();
    // True as soon as any trace of the login is readable: the command, the encoded name, or the
    // password in either form.
    const bool clear = sent.contains("AUTH") || sent.contains(user64) || sent.contains(password64)
                       || sent.contains(accountPassword.toUtf8());
    const QByteArray logins = readAll(wire + QStringLiteral(".auth"));
    if (outcome == QLatin1String("plain")) {
        // Nothing to encrypt with: the session stays plain, as before.
        QVERIFY(clear);
        // Two logins, one from testConnection() and one from send(), but a single line in ".mail",
        // since the connection test sends no message.
        QCOMPARE(logins, QByteArray("LOGIN plain ok\nLOGIN plain ok\n"));
        QCOMPARE(readAll(wire + QStringLiteral(".mail")), QByteArray("a@test.local\n"));
    } else {
        // STARTTLS comes first; neither the login nor the password crosses the wire in clear.
        QVERIFY(sent.contains("STARTTLS"));
        QVERIFY2(!clear, sent.constData());
        if (outcome == QLatin1String("encrypted")) {
            QCOMPARE(logins, QByteArray("LOGIN tls ok\nLOGIN tls ok\n"));
            QCOMPARE(readAll(wire + QStringLiteral(".mail")), QByteArray("a@test.local\n"));
        } else {
            // The client must give up before it logs in, so the script was never asked to check a
            // password.
            QVERIFY(logins.isEmpty());
        }
    }
}

// Rows with a start of the URL have to be accepted, the others refused with a MailError. The
// scheme follows the tls column and not the port.
void TestSmtpClient::sessionUrlAndPort_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("urlStart");  // empty: refused
    QTest::newRow("port 0 is 25") << QStringLiteral("mail.example.org") << 0 << false
                                  << QStringLiteral("smtp://mail.example.org:25/");
    QTest::newRow("negative port is 25") << QStringLiteral("mail.example.org") << -1 << false
                                         << QStringLiteral("smtp://mail.example.org:25/");
    QTest::newRow("TLS from the start") << QStringLiteral("smtp.example.org") << 465 << true
                                        << QStringLiteral("smtps://smtp.example.org:465/");
    // Blanks around the host are dropped, whereas one inside it, as in "mail server" below, is
    // refused. Port 587 without tls still gives smtp.
    QTest::newRow("plain on 587") << QStringLiteral(" smtp.example.org ") << 587 << false
                                  << QStringLiteral("smtp://smtp.example.org:587/");
    // An IPv6 address needs brackets in a URL, or its colons could not be told from the one before
    // the port.
    QTest::newRow("IPv6 address") << QStringLiteral("::1") << 25 << false << QStringLiteral("smtp://[::1]:25/");
    QTest::newRow("no host") << QString() << 25 << false << QString();
    QTest::newRow("blank in host") << QStringLiteral("mail server") << 25 << false << QString();
    // "/" and "@" separate the parts of a URL, so "host/evil" or "user@host" would name something
    // other than the host that was entered.
    QTest::newRow("path in host") << QStringLiteral("host/evil") << 25 << false << QString();
    QTest::newRow("user in host") << QStringLiteral("user@host") << 25 << false << QString();
    // A port has 16 bits, so 65535 is the highest possible.
    QTest::newRow("port out of range") << QStringLiteral("mail.example.org") << 70000 << false << QString();
}

void TestSmtpClient::sessionUrlAndPort()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, urlStart);
    SmtpSettings s;
    s.host = host;
    s.port = port;
    s.tls = tls;
    // Zero and negative numbers mean "not set" and give the standard port 25; a number that is too
    // high is refused instead.
    if (port <= 0)
        QCOMPARE(SmtpClient::resolvePort(port), 25);
    if (urlStart.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(MailError, SmtpClient::sessionUrl(s));
    } else {
        const QString url = QString::fromLatin1(SmtpClient::sessionUrl(s));
        QVERIFY2(url.startsWith(urlStart), qPrintable(url));
        QVERIFY(url.size() > urlStart.size());  // the name given in EHLO
    }
}

// Shows which texts count as a list of recipients. Empty items between commas are passed over, but
// an item that is not a clean address makes the whole text invalid.
void TestSmtpClient::recipientTexts_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("addresses");  // empty: refused
    QTest::newRow("one") << QStringLiteral("a@t.ru") << QStringList{QStringLiteral("a@t.ru")};
    QTest::newRow("comma-separated") << QStringLiteral("c@t.ru, d@t.ru")
                                     << QStringList{QStringLiteral("c@t.ru"), QStringLiteral("d@t.ru")};
    // The commas make four items, of which the second and fourth are empty. The display name is
    // dropped, so two bare addresses remain.
    QTest::newRow("names and empty items") << QStringLiteral(" \"Иванов И.\" <b@t.ru>,, c@t.ru ,")
                                           << QStringList{QStringLiteral("b@t.ru"), QStringLiteral("c@t.ru")};
    // Only separators and blanks: a list without an address is an error, not an empty result.
    QTest::newRow("nothing") << QStringLiteral(" , ") << QStringList();
    // Without angle brackets "a" cannot be taken for a display name, so the blank makes the
    // address invalid.
    QTest::newRow("blank inside") << QStringLiteral("a b@t.ru") << QStringList();
    QTest::newRow("unclosed bracket") << QStringLiteral("<a@t.ru") << QStringList();
    // The address goes into an SMTP command line, where the break would end that command and start
    // another.
    QTest::newRow("a second command smuggled in") << QStringLiteral("a@t.ru\r\nRCPT TO:x@y.z") << QStringList();
}

void TestSmtpClient::recipientTexts()
{
    QFETCH(QString, to);
    QFETCH(QStringList, addresses);
    if (addresses.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(MailError, SmtpClient::recipientAddresses(to));
        // The whole message is refused before any connection is made, as recipient and as sender.
        const SmtpClient client(settings(unusedPort()));
        QVERIFY_THROWS_EXCEPTION(MailError, client.send(account, to, QStringLiteral("x"), QStringLiteral("y"), kSentAt));
        QVERIFY_THROWS_EXCEPTION(MailError,
                                 client.send(to, QStringLiteral("a@t.ru"), QStringLiteral("x"), QStringLiteral("y"), kSentAt));
        // Only the row with the line break comes here. composeMessage() has to refuse it by itself
        // when called directly, because the recipient text also goes into a header, where a break
        // would start a new one.
        if (to.contains(QLatin1Char('\n')))
            QVERIFY_THROWS_EXCEPTION(MailError, SmtpClient::composeMessage(account, to, QString(), QString(),
                                                                           QDateTime::currentDateTime(), "id@t.ru"));
    } else {
        QCOMPARE(SmtpClient::recipientAddresses(to), addresses);
    }
}

QTEST_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"
