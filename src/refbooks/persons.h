#pragma once
// Persons (AGENT): the shared person routines and the statements behind the persons tab.

#include <QString>
#include <QVariant>

class Session;
class SqliteDb;
struct SqlRows;

// USER_ID of the person when it is not 0 (empty counts as 0); otherwise the current user's key.
qint64 GetAgentUserId(Session& session, qint64 personKey);
// Код of the first person whose AG_NAME equals name, letter case ignored; otherwise a new person with only
// that name.
qint64 FindOrAddAgent(Session& session, const QString& name);

// The values of the person editor.
struct PersonFields {
    QString name;
    QString org;
    QString department;
    QString position;
    QString mail;
    QString userName;
    qint64 orgKey = 0;   // the organization chosen or loaded; 0: the typed name is looked up in ORGS
    qint64 userKey = 0;  // the program user chosen or loaded; 0: none
};

// Adds (key 0) or changes a person in one transaction: the organization's key (the first ORGS row of that
// name, or a new one; none for an empty name), the AGENT row, the journal row, and a position and a
// department row for a position or department text that is new. Answers the person's Код, 0 when the person
// to change no longer exists. Throws DatabaseError.
qint64 SavePerson(Session& session, qint64 key, const PersonFields& fields);
// Writes the journal row and deletes the person; its contacts and other data stay. Throws DatabaseError.
void DeletePerson(Session& session, qint64 key);

// The rule of acting on behalf of another person, for every command that changes or sets the state of an
// approval or execution line: an administrator always acts; anyone acts on a line without a person key (null),
// whatever GetAgentUserId answers for the key is compared with the current user's key as integers.
bool MayActForPerson(Session& session, const QVariant& personKey);

// The contact rows (Код, CONT_AG, AG_COUNT, VID_AG_CONT) of the persons the rows name in AGENT_ID, read in one
// statement; none for rows without a person.
SqlRows ListedPersonContacts(SqliteDb& db, const SqlRows& rows);
