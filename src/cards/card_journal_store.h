#pragma once
// The journal rows (JurnalEdit) of one document.

#include "platform/sqlite_db.h"

class Session;

class CardJournalStore {
public:
    explicit CardJournalStore(Session& session) : session_(session) {}

    // tag: the register's TYPE_OBJECT (DOC, LTR); in key order.
    SqlRows rows(const QString& tag, qint64 documentCode);

private:
    Session& session_;
};
