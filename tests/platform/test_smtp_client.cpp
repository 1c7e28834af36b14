#include "platform/errors.h"
#include "platform/smtp_client.h"
#include "platform/text_files.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

const QString account = QStringLiteral("sender@test.local");
const QString accountPassword = QStringLiteral("Секрет-42 pass");

// What one client connection did on the fake server.
struct SmtpSession {
    QList<QByteArray> commands;  // command lines as sent (the lines that answer a login prompt left out)
    QString authMechanism;
    QString authUser;
    QString authPassword;
    bool authenticated = false;
    QString mailFrom;
    QStringList recipients;
    QByteArray data;  // the message after DATA, dot-stuffing undone
};

// A scripted ESMTP server on 127.0.0.1 with its own thread and event loop (libcurl blocks the test's thread).
// Plain, or TLS from the start of the connection with the certificate it is given. It offers AUTH LOGIN and
// PLAIN for one account, wants a login before MAIL, and answers 550 to the addresses it is told to refuse.
class FakeSmtpServer : public QThread {
public:
    struct Options {
        bool tls = false;
        QSslCertificate certificate;
        QSslKey key;
        QStringList refused;
    };

    FakeSmtpServer() : options_(Options()) {}
    explicit FakeSmtpServer(Options options) : options_(std::move(options)) {}
    ~FakeSmtpServer() override
    {
        quit();
        wait();
    }

    // Starts the thread and returns once the server listens (0 when it could not).
    quint16 listen()
    {
        start();
        ready_.acquire();
        return port_;
    }

    QList<SmtpSession> sessions() const
    {
        QMutexLocker lock(&mutex_);
        return sessions_;
    }

protected:
    void run() override
    {
        std::unique_ptr<QTcpServer> server;
        if (options_.tls) {
            auto ssl = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(options_.certificate);
            config.setPrivateKey(options_.key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            server = std::move(ssl);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this, &server] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                serve(socket);
        });
        if (server->listen(QHostAddress::LocalHost, 0))
            port_ = server->serverPort();
        ready_.release();
        if (port_ != 0)
            exec();
    }

private:
    enum class State { Command, LoginUser, LoginPassword, Plain, Data };

    struct Connection {
        QTcpSocket* socket;
        qsizetype index;
        State state = State::Command;
        QByteArray data;
    };

    void serve(QTcpSocket* socket)
    {
        auto c = std::make_shared<Connection>(Connection{socket, 0});
        {
            QMutexLocker lock(&mutex_);
            c->index = sessions_.size();
            sessions_.append(SmtpSession());
        }
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, c] {
            while (c->socket->canReadLine()) {
                QByteArray line = c->socket->readLine();
                while (line.endsWith('\n') || line.endsWith('\r'))
                    line.chop(1);
                handle(*c, line);
            }
        });
        reply(*c, "220 fake.test ESMTP");
    }

    static void reply(Connection& c, const QByteArray& text) { c.socket->write(text + "\r\n"); }

    template <typename F>
    void record(const Connection& c, F change)
    {
        QMutexLocker lock(&mutex_);
        change(sessions_[c.index]);
    }

    static QString between(const QByteArray& line, char open, char close)
    {
        const qsizetype a = line.indexOf(open);
        const qsizetype b = line.indexOf(close, a + 1);
        return a < 0 || b < 0 ? QString() : QString::fromUtf8(line.mid(a + 1, b - a - 1));
    }

    void login(Connection& c, const QString& user, const QString& password)
    {
        const bool ok = user == account && password == accountPassword;
        record(c, [&](SmtpSession& s) {
            s.authUser = user;
            s.authPassword = password;
            s.authenticated = ok;
        });
        c.state = State::Command;
        // A careless server that repeats what it got: the client must not pass that on.
        reply(c, ok ? QByteArray("235 2.7.0 Authentication successful")
                    : "535 5.7.8 Authentication credentials invalid: " + password.toUtf8() + " " +
                          password.toUtf8().toBase64());
    }

    void loginPlain(Connection& c, const QByteArray& base64)
    {
        const QList<QByteArray> fields = QByteArray::fromBase64(base64).split('\0');
        login(c, fields.value(1), fields.value(2));
    }

    void handle(Connection& c, const QByteArray& line)
    {
        switch (c.state) {
        case State::Data:
            if (line == ".") {
                record(c, [&](SmtpSession& s) { s.data = c.data; });
                c.state = State::Command;
                reply(c, "250 2.0.0 Ok: queued");
            } else {
                c.data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
            }
            return;
        case State::LoginUser:
            record(c, [&](SmtpSession& s) { s.authUser = QString::fromUtf8(QByteArray::fromBase64(line)); });
            c.state = State::LoginPassword;
            reply(c, "334 UGFzc3dvcmQ6");
            return;
        case State::LoginPassword:
            login(c, sessions().at(c.index).authUser, QString::fromUtf8(QByteArray::fromBase64(line)));
            return;
        case State::Plain:
            loginPlain(c, line);
            return;
        case State::Command:
            break;
        }

        record(c, [&](SmtpSession& s) { s.commands.append(line); });
        const QList<QByteArray> words = line.split(' ');
        const QByteArray verb = words.value(0).toUpper();
        const bool authenticated = sessions().at(c.index).authenticated;
        if (verb == "EHLO") {
            reply(c, "250-fake.test\r\n250-AUTH LOGIN PLAIN\r\n250 SIZE 1000000");
        } else if (verb == "HELO") {
            reply(c, "250 fake.test");
        } else if (verb == "AUTH") {
            const QByteArray mechanism = words.value(1).toUpper();
            const QByteArray initial = words.value(2);
            record(c, [&](SmtpSession& s) { s.authMechanism = QString::fromLatin1(mechanism); });
            if (mechanism == "LOGIN" && initial.isEmpty()) {
                c.state = State::LoginUser;
                reply(c, "334 VXNlcm5hbWU6");
            } else if (mechanism == "LOGIN") {
                record(c, [&](SmtpSession& s) { s.authUser = QString::fromUtf8(QByteArray::fromBase64(initial)); });
                c.state = State::LoginPassword;
                reply(c, "334 UGFzc3dvcmQ6");
            } else if (mechanism == "PLAIN" && initial.isEmpty()) {
                c.state = State::Plain;
                reply(c, "334 ");
            } else if (mechanism == "PLAIN") {
                loginPlain(c, initial);
            } else {
                reply(c, "504 5.5.4 Unrecognized authentication type");
            }
        } else if (verb == "MAIL") {
            if (!authenticated)
                return reply(c, "530 5.7.0 Authentication required");
            record(c, [&](SmtpSession& s) { s.mailFrom = between(line, '<', '>'); });
            reply(c, "250 2.1.0 Ok");
        } else if (verb == "RCPT") {
            const QString address = between(line, '<', '>');
            if (options_.refused.contains(address))
                return reply(c, "550 5.1.1 Mailbox unavailable");
            record(c, [&](SmtpSession& s) { s.recipients.append(address); });
            reply(c, "250 2.1.5 Ok");
        } else if (verb == "DATA") {
            c.state = State::Data;
            c.data.clear();
            reply(c, "354 End data with <CR><LF>.<CR><LF>");
        } else if (verb == "NOOP" || verb == "RSET") {
            reply(c, "250 2.0.0 Ok");
        } else if (verb == "QUIT") {
            reply(c, "221 2.0.0 Bye");
            c.socket->disconnectFromHost();
        } else {
            reply(c, "502 5.5.2 Command not implemented");
        }
    }

    const Options options_;
    QSemaphore ready_;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QList<SmtpSession> sessions_;
};

// Decodes the RFC 2047 words of a header value (unfolded); blanks between two encoded words go.
QString decodeHeader(QByteArray value)
{
    value.replace("\r\n ", " ");
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?([QqBb])\\?([^?]*)\\?="));
    const QString text = QString::fromLatin1(value);
    QString out;
    qsizetype at = 0;
    bool lastWasWord = false;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString gap = text.mid(at, m.capturedStart() - at);
        if (!(lastWasWord && gap.trimmed().isEmpty()))
            out += gap;
        QByteArray bytes;
        const QByteArray encoded = m.captured(3).toLatin1();
        if (m.captured(2).toUpper() == QLatin1String("B")) {
            bytes = QByteArray::fromBase64(encoded);
        } else {
            for (qsizetype i = 0; i < encoded.size(); ++i) {
                if (encoded[i] == '_')
                    bytes += ' ';
                else if (encoded[i] == '=' && i + 2 < encoded.size()) {
                    bytes += char(encoded.mid(i + 1, 2).toInt(nullptr, 16));
                    i += 2;
                } else
                    bytes += encoded[i];
            }
        }
        if (m.captured(1).compare(QLatin1String("windows-1251"), Qt::CaseInsensitive) != 0)
            return QStringLiteral("<unexpected charset %1>").arg(m.captured(1));
        out += fromCp1251(bytes);
        at = m.capturedEnd();
        lastWasWord = true;
    }
    return out + text.mid(at);
}

// A message split into its headers (name in lower case, value unfolded) and its body.
struct ParsedMessage {
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

ParsedMessage parse(const QByteArray& message)
{
    ParsedMessage p;
    const qsizetype end = message.indexOf("\r\n\r\n");
    p.body = message.mid(end + 4);
    QByteArray last;
    for (const QByteArray& line : message.left(end).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.startsWith(' ') || l.startsWith('\t')) {
            p.headers[last] += "\r\n" + l;
            continue;
        }
        last = l.left(l.indexOf(':')).toLower();
        p.headers[last] = l.mid(l.indexOf(':') + 1).trimmed();
    }
    return p;
}

QString runOpenssl(const QString& folder, const QStringList& arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2 %3")
            .arg(arguments.join(QLatin1Char(' ')), p.errorString(), QString::fromLocal8Bit(p.readAllStandardError()));
    return QString();
}

quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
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
    void sessionUrlAndPort_data();
    void sessionUrlAndPort();
    void recipientTexts_data();
    void recipientTexts();

private:
    SmtpSettings settings(quint16 port, bool tls = false) const;
    FakeSmtpServer::Options tlsOptions(const QString& name) const;

    QTemporaryDir pki_;
};

// A certificate authority made for this run, and server certificates: "good" for localhost and 127.0.0.1
// signed by it, "rogue" for the same names signed by another authority, "otherhost" signed by it for
// another name only.
void TestSmtpClient::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(pki_.isValid());
    const QString dir = pki_.path();
    QFile config(pki_.filePath(QStringLiteral("openssl.cnf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = unused\n"
                 "[ca_ext]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                 "subjectKeyIdentifier = hash\n"
                 "[good_ext]\nbasicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n"
                 "subjectAltName = DNS:localhost,IP:127.0.0.1\n"
                 "[otherhost_ext]\nbasicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n"
                 "subjectAltName = DNS:mail.example.org\n");
    config.close();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    const auto makeCa = [&](const QString& name) {
        return runOpenssl(dir, QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"),
                                           QStringLiteral("openssl.cnf"), QStringLiteral("-extensions"),
                                           QStringLiteral("ca_ext"), QStringLiteral("-days"), QStringLiteral("2"),
                                           QStringLiteral("-subj"), QStringLiteral("/CN=") + name}
                                   + ec
                                   + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                                 QStringLiteral("-out"), name + QStringLiteral(".pem")});
    };
    int serial = 100;
    const auto makeServer = [&](const QString& name, const QString& ca, const QString& extensions) {
        QString error = runOpenssl(dir, QStringList{QStringLiteral("req"), QStringLiteral("-new"),
                                                    QStringLiteral("-config"), QStringLiteral("openssl.cnf"),
                                                    QStringLiteral("-subj"), QStringLiteral("/CN=localhost")}
                                            + ec
                                            + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                                          QStringLiteral("-out"), name + QStringLiteral(".csr")});
        if (error.isEmpty())
            error = runOpenssl(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                     name + QStringLiteral(".csr"), QStringLiteral("-CA"), ca + QStringLiteral(".pem"),
                                     QStringLiteral("-CAkey"), ca + QStringLiteral(".key"), QStringLiteral("-set_serial"),
                                     QString::number(++serial), QStringLiteral("-days"), QStringLiteral("2"),
                                     QStringLiteral("-extfile"), QStringLiteral("openssl.cnf"),
                                     QStringLiteral("-extensions"), extensions, QStringLiteral("-out"),
                                     name + QStringLiteral(".pem")});
        return error;
    };
    QCOMPARE(makeCa(QStringLiteral("ca")), QString());
    QCOMPARE(makeCa(QStringLiteral("rogueca")), QString());
    QCOMPARE(makeServer(QStringLiteral("good"), QStringLiteral("ca"), QStringLiteral("good_ext")), QString());
    QCOMPARE(makeServer(QStringLiteral("rogue"), QStringLiteral("rogueca"), QStringLiteral("good_ext")), QString());
    QCOMPARE(makeServer(QStringLiteral("otherhost"), QStringLiteral("ca"), QStringLiteral("otherhost_ext")), QString());
}

FakeSmtpServer::Options TestSmtpClient::tlsOptions(const QString& name) const
{
    FakeSmtpServer::Options o;
    o.tls = true;
    const auto read = [&](const QString& file) {
        QFile f(pki_.filePath(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    o.certificate = QSslCertificate(read(name + QStringLiteral(".pem")));
    o.key = QSslKey(read(name + QStringLiteral(".key")), QSsl::Ec);
    return o;
}

SmtpSettings TestSmtpClient::settings(quint16 port, bool tls) const
{
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.user = account;
    s.password = accountPassword;
    s.tls = tls;
    s.caFile = pki_.filePath(QStringLiteral("ca.pem"));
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
    client.send(account, to, subject, body);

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

    const ParsedMessage m = parse(s.data);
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
    client.send(account, QStringLiteral("a@test.local"), QStringLiteral("Напоминание"), QStringLiteral("Текст"));

    const QList<SmtpSession> sessions = server.sessions();
    QCOMPARE(sessions.size(), 2);
    QVERIFY(sessions[0].authenticated);
    // Implicit TLS: the session begins with EHLO inside TLS, never with STARTTLS.
    QVERIFY(sessions[1].commands.first().startsWith("EHLO"));
    for (const QByteArray& command : sessions[1].commands)
        QVERIFY(!command.toUpper().startsWith("STARTTLS"));
    QCOMPARE(sessions[1].authMechanism, QStringLiteral("LOGIN"));
    QCOMPARE(sessions[1].recipients, QStringList{QStringLiteral("a@test.local")});
    QCOMPARE(QByteArray::fromBase64(parse(sessions[1].data).body), toCp1251(QStringLiteral("Текст")));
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
                             client.send(account, QStringLiteral("a@test.local"), QStringLiteral("x"), QStringLiteral("y")));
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
        client.send(account, to, QStringLiteral("Тема"), QStringLiteral("Текст"));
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
                             client.send(account, QStringLiteral("a@test.local"), QStringLiteral("x"), QStringLiteral("y")));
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
        QVERIFY_THROWS_EXCEPTION(MailError, client.send(account, to, QStringLiteral("x"), QStringLiteral("y")));
        QVERIFY_THROWS_EXCEPTION(MailError,
                                 client.send(to, QStringLiteral("a@t.ru"), QStringLiteral("x"), QStringLiteral("y")));
        if (to.contains(QLatin1Char('\n')))
            QVERIFY_THROWS_EXCEPTION(MailError, SmtpClient::composeMessage(account, to, QString(), QString(),
                                                                           QDateTime::currentDateTime(), "id@t.ru"));
    } else {
        QCOMPARE(SmtpClient::recipientAddresses(to), addresses);
    }
}

QTEST_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"
