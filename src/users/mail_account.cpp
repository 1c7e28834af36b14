#include "users/mail_account.h"

#include "core/session.h"
#include "platform/errors.h"
#include "platform/secret_box.h"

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

QString ReadMailPassword(const Session& session, const QString& stored)
{
    if (stored.isEmpty())
        return stored;
    if (isSealedToUser(stored))
        return openSealedValue(stored, session.CurrentUser.MailPublicKey, session.CurrentUser.MailSecretKey);
    if (isEncryptedSecret(stored))
        return decryptSecret(stored, session.Install.mailKey);
    return stored;
}

bool MailPasswordReadable(const Session& session, const QString& stored)
{
    try {
        (void)ReadMailPassword(session, stored);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

QString ProtectMailPassword(Session& session, qint64 userKey, const QString& plain)
{
    if (plain.isEmpty())
        return QString();
    const QString publicKey =
        session.mainDb().scalar(QStringLiteral("SELECT [MAIL_PUBKEY] FROM [USERS] WHERE [Код] = ?"), {userKey}).toString();
    if (publicKey.isEmpty())
        throw SettingsError(QStringLiteral("У пользователя ещё нет ключа для пароля почты: задайте пароль почты после "
                                           "его первого входа в программу или вместе с новым паролем входа"));
    return sealToPublicKey(plain, publicKey);
}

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
    QByteArray secretKey = sealed.isEmpty() ? QByteArray() : openSecretKey(sealed, password);
    if (secretKey.isEmpty()) {
        UserKeyPair pair = newUserKeyPair(password);
        SqlTransaction tx(db);
        db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PUBKEY] = ?, [MAIL_SECKEY] = ? WHERE [Код] = ? AND "
                               "IFNULL([MAIL_SECKEY], '') = ?"),
                {pair.publicKey, pair.sealedSecretKey, userKey, sealed});
        if (db.changes() == 0)
            return;  // another session of the user wrote its pair in between: this one goes without
        if (isSealedToUser(stored))
            db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PASSWORD] = '' WHERE [Код] = ? AND [MAIL_PASSWORD] = ?"),
                    {userKey, stored});
        tx.commit();
        publicKey = pair.publicKey;
        secretKey = pair.secretKey;
    }
    session.CurrentUser.MailPublicKey = publicKey;
    session.CurrentUser.MailSecretKey = secretKey;

    if (stored.isEmpty() || isSealedToUser(stored))
        return;
    QString plain;
    try {
        plain = isEncryptedSecret(stored) ? decryptSecret(stored, session.Install.mailKey) : stored;
    } catch (const SettingsError&) {
        return;  // not readable with this installation's key: left as it is
    }
    db.exec(QStringLiteral("UPDATE [USERS] SET [MAIL_PASSWORD] = ? WHERE [Код] = ? AND [MAIL_PASSWORD] = ?"),
            {sealToPublicKey(plain, publicKey), userKey, stored});
}

LoginKeys KeysForNewPassword(const Session& session, qint64 userKey, const QString& password)
{
    const CurrentUserRecord& user = session.CurrentUser;
    if (user.UserKey == QString::number(userKey) && !user.MailSecretKey.isEmpty())
        return {user.MailPublicKey, sealSecretKey(user.MailSecretKey, password), false};
    const UserKeyPair pair = newUserKeyPair(password);
    return {pair.publicKey, pair.sealedSecretKey, true};
}
