#include "fixtures/fake_smtp_server.h"
#include "platform/errors.h"
#include "platform/smtp_client.h"
#include "platform/text_files.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString account = FakeSmtpServer::defaultAccount();
const QString accountPassword = FakeSmtpServer::defaultPassword();
const QDateTime kSentAt(QDate(2026, 12, 17), QTime(10, 0));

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
    void sessionUrlAndPort_data();
    void sessionUrlAndPort();
    void recipientTexts_data();
    void recipientTexts();

private:
    SmtpSettings settings(quint16 port, bool tls = false) const;
    FakeSmtpServer::Options tlsOptions(const QString& name) const;

    TestCertificates pki_;
};

void TestSmtpClient::initTestCase()
{
    QCOMPARE(pki_.create(), QString());
}

FakeSmtpServer::Options TestSmtpClient::tlsOptions(const QString& name) const
{
    return pki_.tlsOptions(name);
}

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
    const quint16 port = server.listen();
    QVERIFY(port != 0);
    const SmtpClient client(settings(port));
    QVERIFY(client.testConnection());

    const QString to = QStringLiteral("c@test.local, Иван Петров <d@test.local>");
    const QString subject = QStringLiteral("Согласование договора № 5");
    const QString body = QStringLiteral("<p>Строка1</p>\r\n.Строка2 с точкой & ёЁ\r\n.\r\n");
    client.send(account, to, subject, body, kSentAt);

    const QList<SmtpSession> sessions = server.sessions();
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
    QVERIFY(QDateTime::fromString(QString::fromLatin1(m.headers.value("date")), Qt::RFC2822Date).isValid());
    QVERIFY(QRegularExpression(QStringLiteral("^<[^<>@ ]+@test\\.local>$"))
                .match(QString::fromLatin1(m.headers.value("message-id")))
                .hasMatch());
    // Only ASCII travels: the body in code page 1251 under base64, lines within the limit.
    for (const char c : s.data)
        QVERIFY(static_cast<unsigned char>(c) < 0x80);
    for (const QByteArray& line : s.data.split('\n'))
        QVERIFY2(line.size() <= 78, line.constData());
    QCOMPARE(QByteArray::fromBase64(m.body), toCp1251(body));
}

void TestSmtpClient::subjects_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QByteArray>("exact");  // empty: only the decoded text is checked
    QTest::newRow("Cyrillic, one Q word") << QStringLiteral("Согласование")
                                          << QByteArray("=?windows-1251?Q?=D1=EE=E3=EB=E0=F1=EE=E2=E0=ED=E8=E5?=");
    QTest::newRow("ASCII stays as it is") << QStringLiteral("Meeting at 10:00 (room 5)")
                                          << QByteArray("Meeting at 10:00 (room 5)");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("long, several words")
        << QStringLiteral("Очень длинное название типа события, которое не помещается в одно слово: ёЁ_?=") << QByteArray();
    QTest::newRow("line break stays inside the word") << QStringLiteral("Тема\r\nBcc: x@y.z") << QByteArray();
    QTest::newRow("ASCII that looks like a word") << QStringLiteral("=?utf-8?Q?x?=") << QByteArray();
}

void TestSmtpClient::subjects()
{
    QFETCH(QString, subject);
    QFETCH(QByteArray, exact);
    const QByteArray encoded = SmtpClient::encodeSubject(subject);
    if (!exact.isEmpty())
        QCOMPARE(encoded, exact);
    QCOMPARE(decodeHeader(encoded), subject);
    const QList<QByteArray> lines = ("Subject: " + encoded).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY(lines[i].size() <= 77);  // 76 and the CR
        QVERIFY(i == lines.size() - 1 ? !lines[i].contains('\r') : lines[i].endsWith('\r'));
        QVERIFY(i == 0 || lines[i].startsWith(' '));
    }
}

void TestSmtpClient::tlsSessionWithTrustedAuthority()
{
    FakeSmtpServer server(tlsOptions(QStringLiteral("good")));
    const quint16 port = server.listen();
    QVERIFY(port != 0);
    const SmtpClient client(settings(port, true));
    QVERIFY(client.testConnection());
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

void TestSmtpClient::serverRefusals_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reply");
    QTest::newRow("wrong password") << QStringLiteral("Неверный-пароль-77") << QStringLiteral("a@test.local")
                                    << QStringLiteral("535");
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
    try {
        client.send(account, to, QStringLiteral("Тема"), QStringLiteral("Текст"), kSentAt);
        QFAIL("the message was accepted");
    } catch (const MailError& e) {
        messages << e.message();
    }
    if (reply == QLatin1String("535")) {
        try {
            client.testConnection();
            QFAIL("the login was accepted");
        } catch (const MailError& e) {
            messages << e.message();
        }
    }
    for (const QString& message : messages) {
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
    const quint16 port = unusedPort();
    QVERIFY(port != 0);
    const SmtpClient client(settings(port));
    try {
        client.testConnection();
        QFAIL("connected to a closed port");
    } catch (const MailError& e) {
        QVERIFY(!e.message().isEmpty());
        QVERIFY(!e.message().contains(accountPassword));
    }
    QVERIFY_THROWS_EXCEPTION(MailError,
                             client.send(account, QStringLiteral("a@test.local"), QStringLiteral("x"), QStringLiteral("y"), kSentAt));
}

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
    QTest::newRow("plain on 587") << QStringLiteral(" smtp.example.org ") << 587 << false
                                  << QStringLiteral("smtp://smtp.example.org:587/");
    QTest::newRow("IPv6 address") << QStringLiteral("::1") << 25 << false << QStringLiteral("smtp://[::1]:25/");
    QTest::newRow("no host") << QString() << 25 << false << QString();
    QTest::newRow("blank in host") << QStringLiteral("mail server") << 25 << false << QString();
    QTest::newRow("path in host") << QStringLiteral("host/evil") << 25 << false << QString();
    QTest::newRow("user in host") << QStringLiteral("user@host") << 25 << false << QString();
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

void TestSmtpClient::recipientTexts_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("addresses");  // empty: refused
    QTest::newRow("one") << QStringLiteral("a@t.ru") << QStringList{QStringLiteral("a@t.ru")};
    QTest::newRow("comma-separated") << QStringLiteral("c@t.ru, d@t.ru")
                                     << QStringList{QStringLiteral("c@t.ru"), QStringLiteral("d@t.ru")};
    QTest::newRow("names and empty items") << QStringLiteral(" \"Иванов И.\" <b@t.ru>,, c@t.ru ,")
                                           << QStringList{QStringLiteral("b@t.ru"), QStringLiteral("c@t.ru")};
    QTest::newRow("nothing") << QStringLiteral(" , ") << QStringList();
    QTest::newRow("blank inside") << QStringLiteral("a b@t.ru") << QStringList();
    QTest::newRow("unclosed bracket") << QStringLiteral("<a@t.ru") << QStringList();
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
        if (to.contains(QLatin1Char('\n')))
            QVERIFY_THROWS_EXCEPTION(MailError, SmtpClient::composeMessage(account, to, QString(), QString(),
                                                                           QDateTime::currentDateTime(), "id@t.ru"));
    } else {
        QCOMPARE(SmtpClient::recipientAddresses(to), addresses);
    }
}

QTEST_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"
