#pragma once
// The documents and letters linked to a document (LINK_DOC / LINK_LTR), each list under the register's access
// clause. Every change of a link journals in its transaction.

#include "data/register_info.h"
#include "platform/sqlite_db.h"

#include <QString>

class Program;
struct CardKind;

class CardLinksStore {
public:
    CardLinksStore(Program& program, const CardKind& kind);

    // The linked documents of the register the user may see, with the register list's columns.
    SqlRows linkedRows(Register linkedReg, qint64 documentCode);

    enum class AddOutcome { Added, LinkedGone, SelfLink };
    // Links the chosen document of the register linkedReg (kDocumentGone when the owner is gone); nothing is
    // written when the chosen one is gone or is the owner itself. number names the owner in the journal row.
    AddOutcome add(qint64 documentCode, const QString& documentKey, const QString& number,
                   Register linkedReg, qint64 linkedCode);
    void remove(qint64 documentCode, const QString& number, Register linkedReg, qint64 linkedCode,
                const QString& linkedNumber);
    // Whether the document of the register is still there.
    bool exists(Register linkedReg, qint64 code);

private:
    void journal(qint64 documentCode, bool added, const QString& number, const QString& linkedNumber);

    Program& program_;
    const CardKind& kind_;
};
