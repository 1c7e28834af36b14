/*
 * Composes an HTML mail in Windows-1251 and delivers it over SMTP with libcurl. send checks the
 * addresses and builds the whole message before it creates a Session; the Session then sets the
 * options, feeds the payload through callbacks and watches the server's replies. testConnection
 * goes the same way with a NOOP in place of a message. Failures surface as MailError, and the
 * texts libcurl and the server supply pass through clean, which hides the password. Each call
 * opens its own connection and shares nothing with the next but libcurl's global start-up.
 */
#include "platform/smtp_client.h"

#include "platform/errors.h"
#include "platform/text_files.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

void ensureCurl()
{
    // Runs once per process; a failure is remembered and thrown on each later call.
    static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (ready != CURLE_OK)
        throw MailError(QStringLiteral("Не удалось инициализировать libcurl: ") +
                        QString::fromUtf8(curl_easy_strerror(ready)));
}

bool isDomainName(const QString& text)
{
    // Letters, digits, dots and hyphens, with a letter or digit at both ends. "mail-1" passes,
    // "my_pc" does not, and heloName then falls back to "localhost".
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return pattern.match(text).hasMatch();
}

// The name this computer gives in EHLO.
QString heloName()
{
    const QString name = QSysInfo::machineHostName();
    return isDomainName(name) ? name : QStringLiteral("localhost");
}

bool hasControlChars(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// An address header: a text in ASCII as it is; a display name outside ASCII ("Иван <a@b>") as encoded
// words. The text must stay on its line.
QByteArray addressHeader(const QString& name, const QString& value)
{
    // A line break inside the value would end this header and let the rest pass as further
    // headers.
    if (hasControlChars(value))
        throw MailError(QStringLiteral("Недопустимые символы в поле %1 письма").arg(name));
    if (isAscii(value))
        return value.toLatin1();
    QByteArray out;
    // Starts after the header's name, colon and space: 4 for "To".
    qsizetype column = name.size() + 2;
    for (const QString& item : value.split(QLatin1Char(','))) {
        const QString part = item.trimmed();
        // The bracket must not be the first character: an item that begins with '<' has no display
        // name to encode.
        const qsizetype open = part.lastIndexOf(QLatin1Char('<'));
        QString display = open > 0 ? part.left(open).trimmed() : QString();
        // The quotes go because encoded words are not recognised inside a quoted string.
        if (display.size() >= 2 && display.startsWith(QLatin1Char('"')) && display.endsWith(QLatin1Char('"')))
            display = display.mid(1, display.size() - 2);
        const QByteArray piece = !display.isEmpty() && !isAscii(display)
                                     ? SmtpClient::encodeSubject(display) + ' ' + part.mid(open).toUtf8()
                                     : part.toUtf8();
        // Lines that carry encoded words stay within 76 characters where the items allow.
        const qsizetype firstLine = piece.contains('\n') ? piece.indexOf('\r') : piece.size();
        if (!out.isEmpty()) {
            out += ',';
            ++column;
            // The 1 is the space still to come. With column 61 after the comma and a first line of
            // 20 characters, 61 + 1 + 20 = 82 is over 76, so the item moves to a new line, which
            // the space marks as a continuation.
            if (column + 1 + firstLine > 76) {
                out += "\r\n";
                column = 0;
            }
            out += ' ';
            ++column;
        }
        out += piece;
        // An item with line breaks of its own leaves the column at the length of its last line.
        column = piece.contains('\n') ? piece.size() - piece.lastIndexOf('\n') - 1 : column + piece.size();
    }
    return out;
}

// Characters a "Q" word may carry as they are (RFC 2047, 5 (3)).
bool isQSafe(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '!' || b == '*' ||
           b == '+' || b == '-' || b == '/';
}

QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // 76 characters carry 57 bytes. A body of 100 bytes encodes to 136 characters and gives lines
    // of 76 and 60; an empty body gives no line.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// One SMTP session on a libcurl handle; what the server answered is kept for error texts.
class Session {
public:
    explicit Session(const SmtpSettings& settings) : settings_(settings)
    {
        ensureCurl();
        url_ = SmtpClient::sessionUrl(settings);
        curl_.reset(curl_easy_init());
        if (!curl_)
            throw MailError(QStringLiteral("Не удалось создать сеанс libcurl"));
        errorBuffer_[0] = '\0';
        // The credentials are converted before the first set(), because its error path runs
        // clean(), which reads password_.
        user_ = settings.user.toUtf8();
        password_ = settings.password.toUtf8();
        caFile_ = settings.caFile.toLocal8Bit();

        set(CURLOPT_URL, url_.constData());
        set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        // Without TLS from the start, STARTTLS whenever the server offers it: the login then never goes in clear
        // to a server that could encrypt. A server that offers none is still spoken to, plainly.
        set(CURLOPT_USE_SSL, settings.tls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        // Clearing the directory leaves the given file as the source of trusted authorities,
        // instead of adding it to the system's.
        if (!caFile_.isEmpty()) {
            set(CURLOPT_CAINFO, caFile_.constData());
            set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        }
        if (!user_.isEmpty()) {
            set(CURLOPT_USERNAME, user_.constData());
            set(CURLOPT_PASSWORD, password_.constData());
            set(CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
        }
        // 0 would mean no time limit to libcurl, so the least is one second. A setting of 60 gives
        // 15 seconds to connect and 60 in total; a setting of 5 gives 5 for both.
        const long timeout = std::max(1L, long(settings.timeoutSeconds));
        set(CURLOPT_CONNECTTIMEOUT, std::min(15L, timeout));
        set(CURLOPT_TIMEOUT, timeout);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
        set(CURLOPT_ERRORBUFFER, errorBuffer_);
        // The debug hook sees the server's replies; what the client sends (the login) is ignored there.
        set(CURLOPT_VERBOSE, 1L);
        set(CURLOPT_DEBUGFUNCTION, &Session::onDebug);
        set(CURLOPT_DEBUGDATA, this);
        set(CURLOPT_WRITEFUNCTION, &Session::onWrite);
        set(CURLOPT_WRITEDATA, this);
    }

    // Clears this UTF-8 copy; the password in the settings belongs to the caller.
    ~Session() { password_.fill('\0'); }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // curl_easy_setopt takes variable arguments and cannot convert them, so T must be exactly the
    // type the option expects. That is why numbers are passed as 1L or as a cast to long and not
    // as a plain int.
    template <typename T>
    void set(CURLoption option, T value)
    {
        const CURLcode rc = curl_easy_setopt(curl_.get(), option, value);
        if (rc != CURLE_OK)
            throw MailError(clean(QString::fromUtf8(curl_easy_strerror(rc))));
    }

    // Prepares one message per Session: sent_ starts at zero and is not rewound, so a second
    // payload would be read from the wrong place.
    void setMessage(const QByteArray& from, const QStringList& to, const QByteArray& payload)
    {
        from_ = '<' + from + '>';
        for (const QString& address : to) {
            const QByteArray rcpt = '<' + address.toUtf8() + '>';
            // On failure the old list stays intact and recipients_ still owns it, so the exception
            // frees it.
            curl_slist* next = curl_slist_append(recipients_.get(), rcpt.constData());
            if (!next)
                throw MailError(QStringLiteral("Недостаточно памяти"));
            (void)recipients_.release();  // the list grows in place
            // The result is the head of the same list from the second address on. Without the
            // release before it, reset would free the very list it is about to own.
            recipients_.reset(next);
        }
        // Stored before the options are set: the size is taken from it, and onRead reads it during
        // the transfer.
        payload_ = payload;
        set(CURLOPT_MAIL_FROM, from_.constData());
        set(CURLOPT_MAIL_RCPT, recipients_.get());
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_READFUNCTION, &Session::onRead);
        set(CURLOPT_READDATA, this);
        set(CURLOPT_INFILESIZE_LARGE, curl_off_t(payload_.size()));
    }

    // Blocks until the session ends. The callbacks run inside this call, so the flags behind
    // loggedIn() and encrypted() are filled only here.
    void perform()
    {
        const CURLcode rc = curl_easy_perform(curl_.get());
        if (rc != CURLE_OK)
            throw MailError(errorText(rc));
    }

    bool loggedIn() const { return loggedIn_; }
    // Whether the session ran over TLS (asked after perform succeeded).
    bool encrypted() const { return settings_.tls || startTlsAccepted_; }

private:
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        auto* s = static_cast<Session*>(self);
        // The data has no terminating zero, so its size must be passed along.
        if (type == CURLINFO_HEADER_IN)
            s->noteReply(QByteArray(data, qsizetype(size)));
        else if (type == CURLINFO_HEADER_OUT)
            s->startTlsAsked_ = QByteArray(data, qsizetype(size)).trimmed().toUpper() == "STARTTLS";
        return 0;
    }

    // Discards the text but reports it as taken; a smaller number would make libcurl abort the
    // transfer.
    static size_t onWrite(char*, size_t size, size_t count, void*) { return size * count; }

    // Copies the next piece of the payload. A payload of 40000 bytes read through a 16384-byte
    // buffer goes out as 16384, 16384 and 7232; after that the result is 0, which libcurl takes as
    // the end.
    static size_t onRead(char* buffer, size_t size, size_t count, void* self)
    {
        auto* s = static_cast<Session*>(self);
        const size_t left = size_t(s->payload_.size() - s->sent_);
        const size_t n = std::min(left, size * count);
        std::memcpy(buffer, s->payload_.constData() + s->sent_, n);
        s->sent_ += qsizetype(n);
        return n;
    }

    void noteReply(const QByteArray& text)
    {
        for (const QByteArray& raw : text.split('\n')) {
            const QByteArray line = raw.trimmed();
            // 221 answers the closing QUIT. Kept as the last reply, it would hide the refusal that
            // explains the error.
            if (line.isEmpty() || line.startsWith("221"))
                continue;
            // 235 is SMTP's code for an accepted login.
            if (line.startsWith("235"))
                loggedIn_ = true;
            // The server's greeting starts with 220 too, so the code counts only right after
            // STARTTLS was sent.
            if (startTlsAsked_ && line.startsWith("220"))
                startTlsAccepted_ = true;
            // Only the first reply line after the command is its answer, so the flag falls
            // whatever the code was.
            startTlsAsked_ = false;
            lastReply_ = line;
        }
    }

    QString errorText(CURLcode rc) const
    {
        // The buffer holds libcurl's detailed text when there is one; the general text of the code
        // is the substitute.
        QString text = QString::fromUtf8(errorBuffer_).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(curl_easy_strerror(rc));
        const QString reply = QString::fromUtf8(lastReply_);
        if (!reply.isEmpty() && !text.contains(reply))
            text += QStringLiteral(" (ответ сервера: %1)").arg(reply);
        // Cleaned last, so that the server's reply just added is covered as well.
        return clean(text);
    }

    // No error text carries the password, plain or as the login sends it.
    QString clean(QString text) const
    {
        // An empty search text would match between all characters. For the password "abc", both
        // "abc" and its base64 form "YWJj" become "***".
        if (!settings_.password.isEmpty()) {
            text.replace(settings_.password, QStringLiteral("***"));
            text.replace(QString::fromLatin1(password_.toBase64()), QStringLiteral("***"));
        }
        return text;
    }

    // A reference, so the settings must outlive the session.
    const SmtpSettings& settings_;
    QByteArray url_, user_, password_, caFile_, from_;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients_{nullptr, &curl_slist_free_all};
    char errorBuffer_[CURL_ERROR_SIZE];
    QByteArray payload_;
    qsizetype sent_ = 0;
    QByteArray lastReply_;
    bool loggedIn_ = false;
    bool startTlsAsked_ = false;
    bool startTlsAccepted_ = false;
    // Last, so that it goes first: the handle points into the members above.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_{nullptr, &curl_easy_cleanup};
};

}  // namespace

// Zero and negative ports mean 25, with or without TLS.
int SmtpClient::resolvePort(int port)
{
    return port > 0 ? port : 25;
}

QByteArray SmtpClient::sessionUrl(const SmtpSettings& settings)
{
    const QString host = settings.host.trimmed();
    if (host.isEmpty())
        throw MailError(QStringLiteral("Не указан сервер SMTP"));
    const int port = resolvePort(settings.port);
    if (port > 65535)
        throw MailError(QStringLiteral("Неверный порт сервера SMTP: %1").arg(port));
    QUrl url;
    url.setScheme(settings.tls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    // The strict mode refuses a host with illegal characters instead of repairing it, and
    // url.host() is then empty below.
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    // libcurl takes the path of an SMTP URL as the name for EHLO: "/pc1" makes it say "EHLO pc1".
    url.setPath(QLatin1Char('/') + heloName());
    if (!url.isValid() || url.host().isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')))
        throw MailError(QStringLiteral("Неверное имя сервера SMTP: %1").arg(host));
    return url.toEncoded();
}

namespace {

// The addresses of a comma-separated text; throws MailError for a malformed one.
QStringList addressList(const QString& text)
{
    // Characters that could end the angle brackets or the line of an SMTP command. An "@" is not
    // demanded, so a bare local name passes.
    static const QRegularExpression badChars(QStringLiteral("[\\s<>,;\"()\\[\\]\\\\]|[\\x00-\\x1f\\x7f]"));
    QStringList addresses;
    for (const QString& part : text.split(QLatin1Char(','))) {
        QString address = part.trimmed();
        // Empty items are skipped, so a trailing comma does no harm and a blank text gives an
        // empty list; the callers decide whether that is an error.
        if (address.isEmpty())
            continue;
        const qsizetype open = address.lastIndexOf(QLatin1Char('<'));
        if (open >= 0) {
            const qsizetype close = address.indexOf(QLatin1Char('>'), open);
            if (close < 0)
                throw MailError(QStringLiteral("Неверный адрес: %1").arg(address));
            // "Ann <a@b>" has its brackets at 4 and 8, so the 3 characters from 5 on are taken:
            // "a@b". Text after the closing bracket is dropped.
            address = address.mid(open + 1, close - open - 1).trimmed();
        }
        if (address.isEmpty() || address.contains(badChars))
            throw MailError(QStringLiteral("Неверный адрес: %1").arg(part.trimmed()));
        addresses << address;
    }
    return addresses;
}

}  // namespace

QStringList SmtpClient::recipientAddresses(const QString& to)
{
    const QStringList addresses = addressList(to);
    if (addresses.isEmpty())
        throw MailError(QStringLiteral("Не указан адрес получателя"));
    return addresses;
}

// Also encodes the display names in addressHeader, so a change here alters the From and To headers
// too.
QByteArray SmtpClient::encodeSubject(const QString& subject)
{
    // A plain text with "=?" could be read as an encoded word by the recipient's program, so it is
    // encoded although it is ASCII.
    bool plain = !subject.contains(QLatin1String("=?"));
    for (QChar c : subject)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            plain = false;
    if (plain)
        return subject.toLatin1();

    // Words of at most 66 characters, so that every header line stays within 76.
    const qsizetype maxText = 47;
    // Starts with one empty word so that last() is valid for the first token.
    QList<QByteArray> words{QByteArray()};
    for (const char byte : toCp1251(subject)) {
        const auto b = static_cast<unsigned char>(byte);
        QByteArray token;
        // The byte 0xDF becomes "=DF", a space "_" and a digit stays. A line feed becomes "=0A",
        // padded to two digits, so it cannot break the header.
        if (isQSafe(b))
            token = QByteArray(1, char(b));
        else if (b == ' ')
            token = "_";
        else
            token = '=' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        // A token is not split between words. Tokens of three characters fit 15 times (45); the
        // sixteenth would make 48, over the 47 allowed, and opens a new word. With the 19
        // characters around it, a full word has 66.
        if (words.last().size() + token.size() > maxText)
            words.append(QByteArray());
        words.last() += token;
    }
    QByteArray out;
    for (const QByteArray& word : words) {
        // The line break and space fold the header; readers drop the white space between
        // neighbouring encoded words, so the text joins without gaps.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?windows-1251?Q?" + word + "?=";
    }
    return out;
}

QByteArray SmtpClient::composeMessage(const QString& from, const QString& to, const QString& subject,
                                      const QString& htmlBody, const QDateTime& date, const QByteArray& messageId)
{
    QByteArray m;
    m += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "From: " + addressHeader(QStringLiteral("From"), from) + "\r\n";
    m += "To: " + addressHeader(QStringLiteral("To"), to) + "\r\n";
    m += "Subject: " + encodeSubject(subject) + "\r\n";
    m += "Message-ID: <" + messageId + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/html; charset=Windows-1251\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    // The empty line ends the headers; what follows is the body.
    m += "\r\n";
    m += base64Lines(toCp1251(htmlBody));
    return m;
}

SmtpTestResult SmtpClient::testConnection() const
{
    Session session(settings_);
    // With no recipients set, libcurl sends this command after connecting and logging in, so the
    // test mails nothing.
    session.set(CURLOPT_CUSTOMREQUEST, "NOOP");
    session.perform();
    return {session.loggedIn(), session.encrypted()};
}

void SmtpClient::send(const QString& from, const QString& to, const QString& subject, const QString& htmlBody,
                      const QDateTime& sentAt) const
{
    const QString sender = from.trimmed();
    // A comma would mean several senders. It yields an empty list, which the size test turns into
    // the error for a wrong sender.
    const QStringList senderAddress = sender.contains(QLatin1Char(',')) ? QStringList() : addressList(sender);
    if (senderAddress.size() != 1)
        throw MailError(sender.isEmpty() ? QStringLiteral("Не указан адрес отправителя")
                                         : QStringLiteral("Неверный адрес отправителя: %1").arg(sender));
    const QStringList recipients = recipientAddresses(to);
    const QString domain = senderAddress.first().section(QLatin1Char('@'), -1);
    // The part after the last "@" serves only if it is a plain domain name. An address without
    // "@", such as "root", gives an identifier ending in "@localhost".
    const QByteArray messageId =
        QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' +
        (senderAddress.first().contains(QLatin1Char('@')) && isDomainName(domain) ? domain.toLatin1()
                                                                                  : QByteArray("localhost"));
    const QByteArray payload =
        composeMessage(sender, to, subject, htmlBody, sentAt, messageId);
    Session session(settings_);
    // The envelope gets the bare addresses, while the headers in the payload keep the display
    // names.
    session.setMessage(senderAddress.first().toUtf8(), recipients, payload);
    session.perform();
}
