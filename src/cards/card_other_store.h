#pragma once
// The "Прочее" rows of a document: value and description pairs (DOC_P by NOMP, OTHES by LTR_KOD). Every write
// journals in its transaction.

#include "data/row_update.h"
#include "platform/sqlite_db.h"

#include <QString>

class Session;
struct CardKind;

class CardOtherStore {
public:
    CardOtherStore(Session& session, const CardKind& kind);

    QString table() const;        // DOC_P, OTHES
    QString owner() const;        // NOMP, LTR_KOD
    QString valueColumn() const;  // VALUES, PARAM

    // The whole rows of the document, in key order.
    SqlRows rows(const QString& documentKey);
    // A new row (kDocumentGone when the document is gone); answers its Код. number names the document in the
    // journal row.
    qint64 add(qint64 documentCode, const QString& documentKey, const QString& number, const QString& value,
               const QString& description);
    // Writes the value and the description that changed since they were read, when nobody changed them meanwhile
    // and the row still belongs to the document; the outcome says which (a journal row only when written).
    RowUpdate replace(qint64 documentCode, const QString& documentKey, const QString& number, qint64 rowKey,
                      const QVariant& readValue, const QString& value, const QVariant& readDescription,
                      const QString& description);
    void remove(qint64 documentCode, const QString& documentKey, const QString& number, qint64 rowKey);

private:
    Session& session_;
    const CardKind& kind_;
};
