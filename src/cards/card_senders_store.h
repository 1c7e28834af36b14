#pragma once
// The senders and recipients of a letter (SpisokAG, keyed by the letter's Nomer) and the summary columns of its
// LTR row computed from them. Every write rewrites the summary in its transaction and journals under "LTR".

#include "platform/sqlite_db.h"

#include <QString>

class Session;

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
    // Rewrites an entry of the letter (kDocumentGone when the letter is gone).
    void replace(qint64 letterCode, const QString& letterKey, qint64 rowKey, const Entry& entry,
                 const QString& journalText);
    void remove(qint64 letterCode, const QString& letterKey, qint64 rowKey, const QString& journalText);

private:
    Session& session_;
};
