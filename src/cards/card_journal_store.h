#pragma once
// The journal rows (JurnalEdit) of one document.

#include "platform/sqlite_db.h"

class Program;

class CardJournalStore {
public:
    explicit CardJournalStore(Program& program) : program_(program) {}

    // tag: the register's TYPE_OBJECT (DOC, LTR); in key order.
    SqlRows rows(const QString& tag, qint64 documentCode);

private:
    Program& program_;
};
