#pragma once
// The access list of a document (DOPTAB2): users and departments. Every write checks, in its transaction, that
// the document is still there (kDocumentGone otherwise); only the delete is journaled.

#include "platform/sqlite_db.h"

#include <QString>

class Session;
struct CardKind;

class CardAccessStore {
public:
    CardAccessStore(Session& session, const CardKind& kind);

    // The list with its type text (DOPT6_STR) and the user's or department's name (USER_NAMES).
    SqlRows rows(const QString& documentKey);
    void addUser(const QString& documentKey, qint64 userKey);
    void addDepartment(const QString& documentKey, const QVariant& departmentKey, const QString& name);
    // Every department of the reference book not in the list yet, one row per name.
    void addAllDepartments(const QString& documentKey);
    // Deletes a row; the journal row (the document's number and the row's name) is written with it.
    void remove(qint64 documentCode, const QString& documentKey, const QVariant& rowKey, const QString& number,
                const QString& name);
    // The document's list replaced by the defaults of the type (DOPTAB2_TYPEDOC).
    void replaceWithTypeDefaults(const QString& documentKey, qint64 typeKey);

private:
    Session& session_;
    const CardKind& kind_;
};
