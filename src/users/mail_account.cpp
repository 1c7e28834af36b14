#include "users/mail_account.h"

#include "core/program.h"
#include "platform/secret_box.h"

SmtpSettings MailSessionSettings(const Program& program, const QString& host, int port, const QString& login,
                                 const QString& password, bool tls)
{
    SmtpSettings s;
    s.host = host;
    s.port = SmtpClient::resolvePort(port);
    s.user = login;
    s.password = password;
    s.tls = tls;
    s.caFile = program.MailCaFile;
    s.timeoutSeconds = program.MailTimeoutSeconds;
    return s;
}

QString ReadMailPassword(const Program& program, const QString& stored)
{
    if (stored.isEmpty() || !isEncryptedSecret(stored))
        return stored;
    return decryptSecret(stored, program.Install.mailKey);
}

QString ProtectMailPassword(const Program& program, const QString& plain)
{
    return encryptSecret(plain, program.Install.mailKey);
}
