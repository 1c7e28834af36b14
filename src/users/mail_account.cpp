/*
 * Keeps each user's mail password readable only with a key that the login password opens.
 * OpenMailKeys runs at login: it opens or creates the user's key pair, puts it into CurrentUser
 * and reseals a password stored in an older form. Reading and sealing afterwards rely on that
 * secret key in the session. A stored password has one of four forms: a sealed record with its
 * mail account, a sealed password alone, a text encrypted with the installation's key, or plain
 * text.
 */
#include "users/mail_account.h"

#include "core/session.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/secret_box.h"

#include <QJsonDocument>
#include <QJsonObject>

SmtpSettings MailSessionSettings(const Session& session, const QString& host, int port, const QString& login,
                                 const QString& password, bool tls)
{
    SmtpSettings s;
    s.host = host;
    s.port = SmtpClient::resolvePort(port);
    s.user = login;
    s.password = password;
    s.tls = tls;
    s.caFile = session.MailCaFile;
    s.timeoutSeconds = session.MailTimeoutSeconds;
    return s;
}

// Brings an account to one form so that two of them can be compared: " Mail.Local " becomes
// "mail.local", while the login is trimmed but keeps its case. Sealing and opening both pass
// through here.
MailAccountDetails MailDetails(const QString& server, int port, const QString& login, bool tls)
{
    return {server.trimmed().toLower(), SmtpClient::resolvePort(port), login.trimmed(), tls};
}

namespace {

// The session's own public key, made from the secret key it opened at login (never read back from the row).
QString ownPublicKey(const Session& session)
{
    // Callers take an empty result to mean that no secret key is open in this session.
    return publicKeyOf(session.CurrentUser.MailSecretKey);
}

struct OpenedPassword {
    QString password;
    std::optional<MailAccountDetails> account;  // none: sealed without it, or of an earlier version
};

// Tries the forms one after another; a text that none of the tests recognises is returned as the
// password itself.
OpenedPassword openPassword(const Session& session, const QString& stored)
{
    if (stored.isEmpty())
        return {};
    if (isSealedRecord(stored)) {
        QByteArray record = openSealedRecord(stored, ownPublicKey(session), session.CurrentUser.MailSecretKey);
        const QJsonObject o = QJsonDocument::fromJson(record).object();
        // The record holds the password in clear JSON, so it is wiped as soon as it is parsed; the
        // JSON object has its own copy of the values.
        wipeBytes(record);
        const QJsonValue password = o.value(QStringLiteral("password"));
        // Broken JSON parses to an empty object, so it ends here as well, instead of passing for
        // an empty password.
        if (!password.isString())
            throw SettingsError(QStringLiteral("Сохранённый пароль почты повреждён"));
        return {password.toString(),
                MailDetails(o.value(QStringLiteral("server")).toString(), o.value(QStringLiteral("port")).toInt(),
                            o.value(QStringLiteral("login")).toString(), o.value(QStringLiteral("tls")).toBool())};
    }
    if (isSealedToUser(stored))
        return {openSealedValue(stored, ownPublicKey(session), session.CurrentUser.MailSecretKey), std::nullopt};
    if (isEncryptedSecret(stored))
        return {decryptSecret(stored, session.Install.mailKey), std::nullopt};
    return {stored, std::nullopt};
}

}  // namespace

QString ReadMailPassword(const Session& session, const QString& stored)
{
    return openPassword(session, stored).password;
}

bool MailPasswordReadable(const Session& session, const QString& stored)
{
    // Really opens the password and throws the result away; an AppError is the sign that it cannot
    // be read.
    try {
        (void)ReadMailPassword(session, stored);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

// Gives the password only for the account it was sealed with: one saved for server "mail.a" is not
// handed out for "mail.b". Forms that carry no account answer none without being opened.
std::optional<QString> MailPasswordFor(const Session& session, const QString& stored, const MailAccountDetails& account)
{
    if (!isSealedRecord(stored))
        return std::nullopt;
    try {
        OpenedPassword opened = openPassword(session, stored);
        if (opened.account && *opened.account == account)
            return opened.password;
    } catch (const AppError& e) {
        // A record that cannot be opened is logged and then treated like one that does not match,
        // so the caller sees no exception.
        logCaught("MailPasswordFor", e);
    }
    return std::nullopt;
}

QString SealMailPassword(const QString& publicKey, const QString& plain, const MailAccountDetails& account)
{
    // An empty password is stored as empty text, which openPassword turns back into an empty
    // password.
    if (plain.isEmpty())
        return QString();
    const MailAccountDetails a = MailDetails(account.server, account.port, account.login, account.tls);
    QByteArray record = QJsonDocument(QJsonObject{{QStringLiteral("password"), plain},
                                                  {QStringLiteral("server"), a.server},
                                                  {QStringLiteral("port"), a.port},
                                                  {QStringLiteral("login"), a.login},
                                                  {QStringLiteral("tls"), a.tls}})
                            .toJson(QJsonDocument::Compact);
    const QString sealed = sealRecordToPublicKey(record, publicKey);
    // The clear text is no longer needed once the sealed copy exists.
    wipeBytes(record);
    return sealed;
}

QString ProtectMailPassword(const Session& session, qint64 userKey, const QString& plain,
                            const MailAccountDetails& account)
{
    if (plain.isEmpty())
        return QString();
    // Only the logged-in user's secret key is open here, so a password for anybody else is refused
    // before any key is used.
    if (session.CurrentUser.UserKey != QString::number(userKey))
        throw SettingsError(QStringLiteral("Пароль почты другого пользователя задаётся только вместе с новым паролем "
                                           "входа; сам пользователь вводит его при отправке уведомления"));
    const QString publicKey = ownPublicKey(session);
    if (publicKey.isEmpty())
        throw SettingsError(QStringLiteral("Ключ для пароля почты не открыт в этом сеансе: войдите в программу заново"));
    return SealMailPassword(publicKey, plain, account);
}

// Needs the login password, the only thing that opens MAIL_SECKEY. The session gets its keys after
// the row is settled; on the early returns before that, CurrentUser keeps what it had.
void OpenMailKeys(Session& session, qint64 userKey, const QString& password)
{
    SqliteDb& db = session.mainDb();
    const SqlRows rows = db.select(
        QStringLiteral("SELECT [MAIL_PUBKEY], [MAIL_SECKEY], [MAIL_PASSWORD] FROM [USERS] WHERE [Код] = ?"), {userKey});
    if (rows.isEmpty())
        return;
    QString publicKey = rows.value(0, 0).toString();
    const QString sealed = rows.value(0, 1).toString();
    const QString stored = rows.value(0, 2).toString();
    // No stored key and a key this password does not open both end as an empty array, and both
    // lead to a new pair below.
    QByteArray secretKey = sealed.isEmpty() ? QByteArray() : openSecretKey(sealed, password);
    if (secretKey.isEmpty()) {
        UserKeyPair pair = newUserKeyPair(password);
        SqlTransaction tx(db);
        // The UPDATE succeeds only if the sealed key is still the one read above. IFNULL makes a
        // NULL column match the empty text that a NULL was read as.
        db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PUBKEY] = ?, [MAIL_SECKEY] = ? WHERE [Код] = ? AND "
                               "IFNULL([MAIL_SECKEY], '') = ?"),
                {pair.publicKey, pair.sealedSecretKey, userKey, sealed});
        if (db.changes() == 0)
            return;  // another session of the user wrote its pair in between: this one goes without
        // A password sealed to the old pair cannot be opened with the new secret key, so it is
        // emptied in the same transaction. Comparing with the value read spares one saved in the
        // meantime.
        if (isSealedToUser(stored))
            db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PASSWORD] = '' WHERE [Код] = ? AND [MAIL_PASSWORD] = ?"),
                    {userKey, stored});
        tx.commit();
        publicKey = pair.publicKey;
        secretKey = pair.secretKey;
    } else if (const QString own = publicKeyOf(secretKey); own != publicKey) {
        // The public key must be the secret key's own: anything else would seal this user's passwords for another.
        qCWarning(lcTessarin, "USERS %lld: MAIL_PUBKEY did not belong to the user's secret key; repaired",
                  static_cast<long long>(userKey));
        // Bound to the sealed key just opened: if another session has replaced the pair, its
        // public key is not overwritten.
        db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PUBKEY] = ? WHERE [Код] = ? AND [MAIL_SECKEY] = ?"),
                {own, userKey, sealed});
        publicKey = own;
    }
    session.CurrentUser.MailPublicKey = publicKey;
    session.CurrentUser.MailSecretKey = secretKey;

    // From here on only the older forms remain, encrypted with the installation's key or plain;
    // they are resealed to the user's own key.
    if (stored.isEmpty() || isSealedToUser(stored))
        return;
    QString plain;
    try {
        plain = isEncryptedSecret(stored) ? decryptSecret(stored, session.Install.mailKey) : stored;
    } catch (const SettingsError&) {
        return;  // not readable with this installation's key: left as it is
    }
    // Sealed without an account, as none is read here. The old value in the condition keeps a
    // newer password from being overwritten.
    db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PASSWORD] = ? WHERE [Код] = ? AND [MAIL_PASSWORD] = ?"),
            {sealToPublicKey(plain, publicKey), userKey, stored});
}

// A user changing his own password keeps his pair, with the secret key sealed anew under the new
// password, so his stored mail password stays readable. For another user, or with no key open, a
// new pair is made and the last field is true: user 5 changing his own password gets false,
// changing that of user 7 gives true.
LoginKeys KeysForNewPassword(const Session& session, qint64 userKey, const QString& password)
{
    const CurrentUserRecord& user = session.CurrentUser;
    const QString own = publicKeyOf(user.MailSecretKey);
    if (user.UserKey == QString::number(userKey) && !own.isEmpty())
        return {own, sealSecretKey(user.MailSecretKey, password), false};
    const UserKeyPair pair = newUserKeyPair(password);
    return {pair.publicKey, pair.sealedSecretKey, true};
}
