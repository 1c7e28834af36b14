#pragma once
// The senders and recipients of a letter (SpisokAG, keyed by the letter's Nomer) and the summary columns of its
// LTR row computed from them. Every write rewrites the summary in its transaction and journals under "LTR".

#include "data/row_update.h"
#include "platform/sqlite_db.h"

#include <QHash>
#include <QString>
#include <QStringList>

class Session;

// The journal text of a sender or recipient: verb ("Добавлен ", ...) + role + " для корреспонденции " + number and
// the name, organization, department and position.
QString SenderJournalText(const QString& verb, const QString& number, const QString& role, const QString& name,
                          const QString& organization, const QString& department, const QString& position);

// Rewrites the 28 sender and recipient summary columns of the LTR row ltrCode (only those) from the item's
// SpisokAG rows as stored, in key order. Database errors reach the caller.
void UpdateSenderSummary(SqliteDb& db, qint64 ltrCode, const QString& ltrNomer);

class CardSendersStore {
public:
    explicit CardSendersStore(Session& session);

    // One sender or recipient as entered.
    struct Entry {
        QString name;  // NEME_AG
        qint64 personKey = 0;
        QString organization;
        qint64 organizationKey = 0;
        QString position;    // DOLG_AG
        QString department;  // DOP1
        QString role;        // ROL_AG
    };

    // The list with the organization's code, addresses and name (ORGN), in key order.
    SqlRows rows(const QString& letterKey);
    // The contacts of the persons listed in those rows.
    SqlRows contacts(const SqlRows& rows);
    // AGENT_ID and ROL_AG of the list, in key order.
    SqlRows participants(const QString& letterKey);

    // Adds an entry (kDocumentGone when the letter is gone) and answers its Код; journalText is the journal
    // row's text.
    qint64 add(qint64 letterCode, const QString& letterKey, const Entry& entry, const QString& journalText);
    // The columns an entry is stored in, in the order of Entry.
    static const QStringList& entryColumns();
    // Writes the columns of the entry that differ from read (the row's columns as the editors were filled from
    // it), when nobody changed them meanwhile and the row still belongs to the letter (kDocumentGone when the
    // letter is gone). Journaled, with the row as stored after the write, and summed up only when written.
    RowUpdate replace(qint64 letterCode, const QString& letterKey, const QString& number, qint64 rowKey,
                      const QHash<QString, QVariant>& read, const Entry& entry);
    // Deletes a row of the letter with its journal row (the row as stored); nothing when it is gone.
    void remove(qint64 letterCode, const QString& letterKey, const QString& number, qint64 rowKey);

private:
    void journal(const QString& title, const QString& verb, qint64 letterCode, const QString& number,
                 const SqlRows& row);

    Session& session_;
};
