#pragma once
// The user parameters of a document: the register's parameter set (USER_PARAMS) with the document's values
// (DOC_PARAMS / LTR_PARAMS, one value per parameter, the first row counting).

#include "platform/sqlite_db.h"

#include <QList>
#include <QString>

class Session;
struct CardKind;

class CardParamsStore {
public:
    CardParamsStore(Session& session, const CardKind& kind);

    // The register's parameters in their order (KOD, NAME_PARAM, TYPE_PARAM, IDSPR) with the document's value
    // (VALUE_PARAM, null when it has none).
    SqlRows parameters(qint64 documentCode);

    // A parameter as the card holds it.
    struct Edit {
        qint64 param = 0;
        QString caption;
        bool wasRead = false;  // the value was read with the document
        QString read;          // the value as read
        QString value;         // the value now
    };
    // Writes the values changed since they were read, with their journal rows, inside the caller's transaction
    // on db (its own scope is a savepoint there); kDocumentGone when the document is gone. When another user
    // changed the stored value of such a parameter since it was read, nothing is written and the answer is its
    // caption; empty when written. An emptied value deletes its row.
    QString storeValues(SqliteDb& db, qint64 documentCode, const QString& documentKey, const QString& number,
                        const QList<Edit>& edits);

private:
    QString valueTable() const;

    Session& session_;
    const CardKind& kind_;
};
