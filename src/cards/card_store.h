#pragma once
// The reads and writes of a document card's own row, without widgets: the row as the card shows it, the lists of
// the main section, the hidden tabs, the type lookups and the save of the fields. The card collects what its
// fields show (FieldInput), calls save and shows the result; widget texts change only after the commit.
//
//   CardStore store(program, kind);
//   const CardStore::SaveResult r = store.save(request);  // throws DatabaseError, nothing kept
//   if (r.outcome == CardStore::Outcome::Saved) ...

#include "cards/card_kind.h"
#include "cards/document_fields.h"
#include "core/shared_routines.h"
#include "platform/sqlite_db.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Session;
struct CurrentUserRecord;

// RegistrationLocked (cards/message_reg.h) on the document row as stored now. A document no longer there is not
// locked.
bool RegistrationLockedNow(SqliteDb& db, const CurrentUserRecord& user, const CardKind& kind, qint64 code);

class CardStore {
public:
    enum class Outcome { Saved, Locked, Gone, Changed };

    struct SaveRequest {
        qint64 code = 0;
        QString stringKey;
        // > 0: that type's next number goes into the number field first, in the same transaction.
        qint64 takeTypeNumber = 0;
        std::vector<FieldInput> fields;  // one per MainFields(kind) entry
        SqlRows read;                    // the row as the fields were filled from it
        QString numberAsRead;            // what the number field showed then
        // Inside the save's transaction, after the row: writes the user parameters for the stored row and the
        // number being saved; answers the parameter another user changed meanwhile, empty when written.
        std::function<QString(SqliteDb&, const SqlRows& stored, const QString& number)> writeParams;
    };
    struct SaveResult {
        Outcome outcome = Outcome::Saved;
        QString changedColumn;           // Changed: the column another user changed
        QString changedParam;            // Changed: the parameter another user changed
        QString takenNumber;             // the type's number taken into the number field; empty when none
        std::vector<FieldInput> fields;  // the fields as written (the taken number included)
    };

    CardStore(Session& session, const CardKind& kind);

    // The document row with its status name (internal) or with the parameter columns (correspondence).
    SqlRows readDocument(qint64 code) const;
    // The objectNames of the tabs the current user hides on this register's cards.
    QStringList hiddenTabs() const;
    // The folder names of the register, in key order.
    QStringList folderNames() const;
    // The folder's name as the folder table spells it; the text itself when there is no such folder.
    QString storedFolderName(const QString& folder) const;
    // The key of the first type of that name for the type kind, when it numbers automatically; 0 otherwise.
    qint64 autoNumberingType(const QString& typeName, int typeKind) const;
    // The key of the first type of that name, 0 when none.
    qint64 typeKey(const QString& typeName) const;
    // The last editor of the row and when, as the row keeps them; empty when the row is gone.
    JournalMark lastEditor(qint64 code) const;

    // Within one transaction: the stored row (gone, or locked by its registration), the type's number when
    // asked, the changed fields written where nobody changed them since they were read, their journal row, the
    // correspondence's sender summary and the parameters. Anything but Saved rolls back.
    SaveResult save(const SaveRequest& request);

private:
    Session& session_;
    const CardKind& kind_;
};
