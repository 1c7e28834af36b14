#pragma once
// A user's SMTP account: the stored form of its password and the settings of an SMTP session. The user
// editor's connection test and the reminder notice set their sessions up here.
//
// USERS.MAIL_PASSWORD is sealed to its user's key pair (MAIL_PUBKEY, MAIL_SECKEY sealed under the login password)
// together with the account it belongs to (server, port, TLS, login): only a session that opened the user's secret
// key reads it, and it goes to that account only. A password is sealed only to a key this session checked: its own
// pair, opened at login and checked against the stored public key, or a pair made right now. Values of earlier
// versions (sealed without the account, the installation's mail_key, or plain) are read for the editor, never
// sent: the user is asked to enter the password again.

#include "platform/smtp_client.h"

#include <QString>

#include <optional>

class Session;

// The settings of one session: host, port (not greater than 0 means 25), login, password, TLS from the start
// of the connection, and the program's trusted authorities.
SmtpSettings MailSessionSettings(const Session& session, const QString& host, int port, const QString& login,
                                 const QString& password, bool tls);

// The account a mail password is sealed with, as the row or the editor gives it.
struct MailAccountDetails {
    QString server;
    int port = 25;
    QString login;
    bool tls = false;
    bool operator==(const MailAccountDetails&) const = default;
};
// Blanks around the texts dropped, the server in lower case, a port not greater than 0 as 25.
MailAccountDetails MailDetails(const QString& server, int port, const QString& login, bool tls);

// USERS.MAIL_PASSWORD in clear, for the user editor: a sealed value with the session's key pair, a value of an
// earlier version with the installation's key, a plain one as it is. Throws SettingsError when it does not open.
QString ReadMailPassword(const Session& session, const QString& stored);
// Whether the current session can read that stored value.
bool MailPasswordReadable(const Session& session, const QString& stored);
// The password to log in to that account with: only a value sealed with exactly these details opens here;
// anything else (sealed for another account, of an earlier version, for another user) gives nothing.
std::optional<QString> MailPasswordFor(const Session& session, const QString& stored, const MailAccountDetails& account);

// The stored form of a mail password sealed with the account to a public key the caller checked (a pair made
// now, or the session's own); the empty password stays empty. Throws SettingsError for a malformed key.
QString SealMailPassword(const QString& publicKey, const QString& plain, const MailAccountDetails& account);
// The same for the user with that key: only the user logged in here, with the pair checked at the login.
// Throws SettingsError for anyone else.
QString ProtectMailPassword(const Session& session, qint64 userKey, const QString& plain,
                            const MailAccountDetails& account);

// At login, with the password typed: opens the user's key pair and keeps it in the session. The stored public key
// is checked against the secret key: a mismatch is repaired from the secret key and logged. A user without a pair
// (or whose pair the password no longer opens) gets a new one; a mail password sealed to a lost pair is emptied.
// A plain mail password or one under the installation's key is sealed to the user's key (without the account, so
// it is entered again before it is sent). Database errors reach the caller.
void OpenMailKeys(Session& session, qint64 userKey, const QString& password);

// The key columns that go with a new login password of the user: the session's own pair sealed under it when the
// user is the one logged in, else a new pair (a mail password sealed to the old pair can no longer be read).
struct LoginKeys {
    QString publicKey;
    QString sealedSecretKey;
    bool newPair = false;
};
LoginKeys KeysForNewPassword(const Session& session, qint64 userKey, const QString& password);
