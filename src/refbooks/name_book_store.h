#pragma once
// The rows of the two small name books as stored: the document statuses (SPR_STATUS, per register by
// STATUS_TYPE) and the event types (TYPENAP). A deleted row keeps its place with IS_DEL = 1.

#include <QString>
#include <QVariant>

class SqliteDb;

// KOD and STATUS_NAME of the statuses not deleted, by KOD; binds the register's stored code.
QString StatusListSql();
// Answers the new row's key.
qint64 AddStatus(SqliteDb& db, const QVariant& registerCode, const QString& name);
void ReplaceStatus(SqliteDb& db, qint64 key, const QString& name);
void DeleteStatus(SqliteDb& db, qint64 key);

// KOD and NAP_TYPE of the event types not deleted, by KOD.
QString EventTypeListSql();
// Answers the new row's key.
qint64 AddEventType(SqliteDb& db, const QString& name);
// Also brings a deleted type back.
void ReplaceEventType(SqliteDb& db, qint64 key, const QString& name);
void DeleteEventType(SqliteDb& db, qint64 key);
