#pragma once
// The reminders of a document (NAP_USER) that the user sees, with their event type's name (NAP_TYPE).

#include "platform/sqlite_db.h"

class Session;
struct CurrentUserRecord;

class CardRemindersStore {
public:
    explicit CardRemindersStore(Session& session) : session_(session) {}

    // napKind: NAP_USER.IS_DOC of the register (1, 2); in key order.
    SqlRows rows(int napKind, const QString& documentKey, const CurrentUserRecord& user);

    struct Journal {
        QString title;
        QString text;
        QString objectKey;
        QString tag;
    };
    // A journal row about a reminder added in its editor.
    void writeJournal(const Journal& journal);
    // Deletes a reminder with its users, and writes the journal row, in one transaction: a reminder never loses
    // its users alone.
    void remove(qint64 reminderKey, const Journal& journal);

private:
    Session& session_;
};
