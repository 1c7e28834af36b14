#pragma once
// SMTP over libcurl: a connection and login test, and one message per session. Every call opens its own
// connection with the settings it is given and closes it again; nothing is kept between calls.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <utility>

struct SmtpSettings {
    QString host;
    int port = 0;      // a port that is not greater than 0 means 25
    QString user;      // login name (AUTH LOGIN)
    QString password;
    bool tls = false;  // TLS from the start of the connection (smtps://), certificate and host name verified;
                       // false = STARTTLS when the server offers it (verified the same way), else a plain session
    QString caFile;    // trusted certificate authorities (PEM); empty = the system store
    int timeoutSeconds = 60;  // the most a session may take, from the connection to the end
};

// What a connection test found.
struct SmtpTestResult {
    bool loggedIn = false;   // the server took the login (false: it offered none)
    bool encrypted = false;  // the session ran over TLS, from the start or after STARTTLS
};

class SmtpClient {
public:
    explicit SmtpClient(SmtpSettings settings) : settings_(std::move(settings)) {}
    const SmtpSettings& settings() const { return settings_; }

    // Connects, greets, logs in with AUTH LOGIN when the server offers authentication, and disconnects.
    // Throws MailError.
    SmtpTestResult testConnection() const;

    // Sends one message: an HTML body in code page 1251 to every address of `to` (comma-separated; the To
    // header shows the text as given, a display name outside ASCII encoded), dated sentAt. Throws MailError.
    void send(const QString& from, const QString& to, const QString& subject, const QString& htmlBody,
              const QDateTime& sentAt) const;

    // The port a session uses.
    static int resolvePort(int port);
    // "smtp://host:port/helo-name" or "smtps://..."; throws MailError for an empty or malformed host or port.
    static QByteArray sessionUrl(const SmtpSettings& settings);
    // The envelope addresses of a comma-separated recipient text ("Name <a@b>" gives "a@b"). Throws MailError
    // when there is none or one is malformed.
    static QStringList recipientAddresses(const QString& to);
    // The Subject header value: ASCII text as it is, anything else as RFC 2047 "Q" words in windows-1251.
    static QByteArray encodeSubject(const QString& subject);
    // The whole message as it goes after DATA. Throws MailError when a header text holds a line break.
    static QByteArray composeMessage(const QString& from, const QString& to, const QString& subject,
                                     const QString& htmlBody, const QDateTime& date, const QByteArray& messageId);

private:
    SmtpSettings settings_;
};
