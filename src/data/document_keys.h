#pragma once
// The string key of a new document (NOM / Nomer): the digits of the moment written as "dd.MM.yyyy H:mm:ss",
// followed by an optional suffix. A key the register holds already moves the moment on by a second until the
// key is free, so run it inside the transaction that inserts the document.

#include "platform/sqlite_db.h"

#include <QDateTime>
#include <QString>

QString NewDocumentKey(SqliteDb& db, const QString& table, const QString& keyColumn, QDateTime moment,
                       const QString& suffix = QString());
