#pragma once
// A user's SMTP account: the stored form of its password and the settings of an SMTP session. The user
// editor's connection test and the reminder notice set their sessions up here.
//
// USERS.MAIL_PASSWORD is sealed to its user's public key (MAIL_PUBKEY): anyone may set it, only a session that
// opened the user's secret key (MAIL_SECKEY, sealed under the login password) reads it. Values of earlier versions
// (the installation's mail_key, or plain) are read as before and sealed to the user's key at the user's next login.

#include "platform/smtp_client.h"

#include <QString>

class Session;

// The settings of one session: host, port (not greater than 0 means 25), login, password, TLS from the start
// of the connection, and the program's trusted authorities.
SmtpSettings MailSessionSettings(const Session& session, const QString& host, int port, const QString& login,
                                 const QString& password, bool tls);

// USERS.MAIL_PASSWORD in clear: a sealed value with the session's key pair, a value of an earlier version with
// the installation's key, a plain one as it is. Throws SettingsError when it does not open here.
QString ReadMailPassword(const Session& session, const QString& stored);
// Whether the current session can read that stored value.
bool MailPasswordReadable(const Session& session, const QString& stored);
// The stored form of a mail password for the user with that key, sealed to the user's public key (empty stays
// empty). Throws SettingsError when the user has no key yet.
QString ProtectMailPassword(Session& session, qint64 userKey, const QString& plain);

// At login, with the password typed: opens the user's key pair and keeps it in the session. A user without a pair
// (or whose pair the password no longer opens) gets a new one; a mail password sealed to a lost pair is emptied.
// A mail password of an earlier version is sealed to the user's key. Database errors reach the caller.
void OpenMailKeys(Session& session, qint64 userKey, const QString& password);

// The key columns that go with a new login password of the user: the session's own pair sealed under it when the
// user is the one logged in, else a new pair (a mail password sealed to the old pair can no longer be read).
struct LoginKeys {
    QString publicKey;
    QString sealedSecretKey;
    bool newPair = false;
};
LoginKeys KeysForNewPassword(const Session& session, qint64 userKey, const QString& password);
