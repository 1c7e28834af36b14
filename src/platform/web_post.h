#pragma once
// A POST to a web service that treats what comes back as outside input: the address must be https (plain http
// only to this computer), certificates are verified (with extra authorities from a file when one is given), the
// wait ends after a time-out and the answer is cut off at a size. A redirect is followed only to the same scheme,
// host and port; one elsewhere raises HttpError and nothing goes there. The caller's event loop keeps running
// meanwhile, so its window repaints.
//
//   WebAnswer a = WebPost(url, {{"Content-Type", "application/json"}}, body, options);   // raises HttpError

#include "platform/errors.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

struct WebOptions {
    int timeoutMs = 30000;
    qint64 maxBytes = 4 << 20;
    QString caFile;  // PEM certificates trusted besides the system's
};

struct WebAnswer {
    int status = 0;  // the HTTP status
    QByteArray body;
};

// An answer with any HTTP status comes back; a refused or broken connection, a certificate not trusted, the
// time-out and an answer over maxBytes raise HttpError with the reason. Header values are never put into an
// error text.
WebAnswer WebPost(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body,
                  const WebOptions& options = {});
