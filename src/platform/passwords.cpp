/*
 * Makes and checks password hash strings with libsodium, calling ensureSodium() before its hashing
 * functions.
 */
#include "platform/passwords.h"

#include "platform/errors.h"
#include "platform/secret_box.h"

#include <sodium.h>


QString HashPassword(const QString& password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    // The string written here ends in NUL and holds the algorithm, its costs, the salt and the
    // hash, so nothing else need be stored to verify it.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw AppError(QStringLiteral("Не удалось вычислить хеш пароля"));
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool PasswordMatches(const QString& stored, const QString& typed)
{
    if (!IsPasswordHash(stored))
        return false;
    ensureSodium();
    const QByteArray password = typed.toUtf8();
    const QByteArray hash = stored.toLatin1();
    // A longer string cannot be one that fits libsodium's buffer with its closing NUL, so it is
    // refused before verifying.
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
           == 0;
}
