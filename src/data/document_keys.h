#pragma once
// The string key of a new document (NOM / Nomer): the digits of the moment written as "dd.MM.yyyy H:mm:ss",
// followed by an optional suffix. A key the register holds already moves the moment on by a second until the
// key is free, so run it inside the transaction that inserts the document.

#include "data/register_info.h"
#include "platform/sqlite_db.h"

#include <QDateTime>
#include <QString>

QString NewDocumentKey(SqliteDb& db, const QString& table, const QString& keyColumn, QDateTime moment,
                       const QString& suffix = QString());

// Rows under a document (lines, reminders, attachments, access rows) are written only while it exists: called
// inside the transaction that writes them, it throws DatabaseError with kDocumentGone when the register
// no longer holds the string key.
inline const QString kDocumentGone = QStringLiteral("Документ удалён другим пользователем; изменения не сохранены.");
void RequireDocument(SqliteDb& db, Register reg, const QString& stringKey);
