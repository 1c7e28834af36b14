#pragma once
// The book of organisations (ORGS): its list, the writes of the book's window with their journal rows (tag
// SPRORG), and the row an INN look-up adds. An INN is unique among the organisations that have one.

#include "platform/sqlite_db.h"

#include <QString>
#include <QVariantList>

class Session;

// The twelve columns the book writes.
struct Organization {
    QString name;         // NAME_ORG
    QString inn;          // INN
    QString kpp;          // KPP
    QString ogrn;         // OGRN
    QString headName;     // FIODIR
    QString headPost;     // DOLJDIR
    QString address;      // ADRESS_FACT
    QString legalAddress; // ADRESS_UR
    QString postAddress;  // ADRESS_POCHT
    QString postcode;       // INDEX_FACT
    QString legalPostcode;  // INDEX_UR
    QString postPostcode;   // INDEX_LTR
};

// The list by name, then key: Код and the twelve columns.
SqlQuery OrganizationRows(SqliteDb& db);

struct OrganizationWrite {
    bool innTaken = false;  // another organisation has the INN: nothing was written
    qint64 key = 0;         // the added row
};
// Adds the organisation with its journal row, all or nothing.
OrganizationWrite AddOrganization(Session& session, const Organization& org);
// Replaces the row's columns with its journal row, all or nothing; a row deleted meanwhile fails with an AppError.
OrganizationWrite ReplaceOrganization(Session& session, qint64 key, const Organization& org);
// Deletes the row with its journal row; false when it was gone already.
bool DeleteOrganization(Session& session, qint64 key);

// An organisation an INN look-up found: added unless the book has one of that name and INN, or, for a non-empty
// INN, of that INN; with evenIfListed it is added anyway. Answers the new key, 0 when it was not added.
qint64 AddLookedUpOrganization(SqliteDb& db, const Organization& org, bool evenIfListed);
