/*
 * Sends one POST and holds the caller in a local event loop until the reply finishes or is
 * aborted. The address and the certificate file are checked before the request goes out. The
 * lambdas tied to the reply and the deadline share local flags with the code after the loop: each
 * sets its flag before it aborts, and the flags are read first once the loop ends, so the error
 * names the cause and not the abort.
 */
#include "platform/web_post.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {

bool loopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const QString scheme = a.scheme().toLower();
    // A port left out equals the scheme's own, so an https address without a port and one with 443
    // are the same origin.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort) == b.port(defaultPort);
}

}  // namespace

WebAnswer WebPost(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body,
                  const WebOptions& options)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback(url))))
        throw HttpError(QStringLiteral("Адрес службы должен начинаться с https://: ") + url.toString(QUrl::RemoveUserInfo));

    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // A redirect is followed only within the service's own origin: the headers (the access key among them)
    // go nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(options.timeoutMs);
    if (scheme == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!options.caFile.isEmpty()) {
            const QList<QSslCertificate> extra = QSslCertificate::fromPath(options.caFile);
            if (extra.isEmpty())
                throw HttpError(QStringLiteral("Не удалось прочитать сертификаты из файла ") + options.caFile);
            ssl.addCaCertificates(extra);
        }
        request.setSslConfiguration(ssl);
    }

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(request, body);
    QEventLoop loop;
    QByteArray received;
    bool tooLarge = false;
    // The request's transfer time-out measures a pause in the data; this timer limits the whole
    // exchange, so an answer that trickles in cannot hold the caller longer.
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (!reply->isOpen())
            return;
        // Data is taken out as it comes, so the size is tested during the transfer and not after
        // it.
        received += reply->readAll();
        if (received.size() > options.maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QUrl refusedRedirect;
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        if (sameOrigin(url, target)) {
            // Under the user-verified policy the request waits for this signal before it follows
            // the redirect.
            emit reply->redirectAllowed();
        } else {
            refusedRedirect = target;
            reply->abort();
        }
    });
    // An abort emits finished as well, so the loop also ends after a time-out, an oversized answer
    // or a refused redirect.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(options.timeoutMs);
    // Clicks and keys wait until the loop ends, so they cannot start another call from inside this
    // one.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (reply->isOpen())
        received += reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();

    if (!refusedRedirect.isEmpty())
        throw HttpError(QStringLiteral("Служба перенаправила запрос на другой адрес (%1); запрос с ключом доступа туда "
                                       "не отправлен.")
                            .arg(refusedRedirect.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                                          | QUrl::RemoveFragment)));
    // Tested again for the rest read after the loop. The shift turns bytes into megabytes: 4194304
    // gives 4.
    if (tooLarge || received.size() > options.maxBytes)
        throw HttpError(QStringLiteral("Ответ службы больше %1 МБ, он не принят.").arg(options.maxBytes >> 20));
    if (timedOut || error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
        throw HttpError(QStringLiteral("Служба не ответила за %1 с.").arg(options.timeoutMs / 1000));
    // Qt reports a status such as 404 as an error too, so the presence of a status decides here,
    // not the error code.
    if (!status.isValid())
        throw HttpError(errorText);
    return {status.toInt(), received};
}
