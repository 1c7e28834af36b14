/*
 * Turns mail passwords, records and a user's secret key into prefixed base64 text and back with
 * libsodium. Two schemes stand side by side: one symmetric key given as hex digits, and a key pair
 * whose secret half is itself locked by a password. Sealing needs the public key alone; to read a
 * value, openSecretKey first recovers the secret key from the password, and the opening functions
 * then take it together with the public key. Prefixes and lengths are checked before libsodium
 * gets raw pointers into decoded data. Between calls only the result of the library's start-up is
 * kept.
 */
#include "platform/secret_box.h"

#include "platform/errors.h"

#include <QByteArray>
#include <QLatin1String>

#include <sodium.h>

namespace {

// Marks text written by encryptSecret. decryptSecret refuses a value without it, so a changed
// prefix makes the values already stored unreadable.
const QLatin1String prefix("sb1:");

// The key bytes; wiped when the holder goes.
class Key {
public:
    explicit Key(const QString& hexKey)
    {
        // A character outside Latin-1 turns into '?' here, which is no hex digit, so the check
        // below refuses it.
        const QByteArray hex = hexKey.trimmed().toLatin1();
        if (hex.isEmpty())
            throw SettingsError(QStringLiteral("Не задан ключ шифрования паролей почты (mail_key в install.ini)"));
        size_t length = 0;
        const char* end = nullptr;
        // With an end pointer given, sodium_hex2bin stops at the first foreign character and still
        // reports success, so its result alone proves little. If the eleventh of 64 characters is
        // 'z', it returns 0 with length 5; the length and end tests catch that.
        if (hex.size() != 2 * crypto_secretbox_KEYBYTES
            || sodium_hex2bin(bytes_, sizeof bytes_, hex.constData(), size_t(hex.size()), nullptr, &length, &end) != 0
            || length != crypto_secretbox_KEYBYTES || end != hex.constData() + hex.size()) {
            // The destructor does not run when a constructor throws, so bytes already decoded are
            // wiped here.
            sodium_memzero(bytes_, sizeof bytes_);
            throw SettingsError(QStringLiteral(
                "Ключ шифрования паролей почты (mail_key в install.ini) должен состоять из 64 шестнадцатеричных цифр"));
        }
    }
    ~Key() { sodium_memzero(bytes_, sizeof bytes_); }
    // A copy would be a second place holding the key bytes.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    const unsigned char* data() const { return bytes_; }

private:
    unsigned char bytes_[crypto_secretbox_KEYBYTES] = {};
};

SettingsError undecryptable()
{
    return SettingsError(QStringLiteral(
        "Не удалось расшифровать сохранённый пароль почты: значение повреждено или зашифровано другим ключом"));
}

}  // namespace

void ensureSodium()
{
    // The static runs sodium_init once, even with several threads. A negative result means
    // failure, while 1 means the library was already started. A failure is remembered, so later
    // calls throw as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(QStringLiteral("Не удалось инициализировать библиотеку libsodium"));
}

QString encryptSecret(const QString& plain, const QString& hexKey)
{
    // The empty text is answered before the key is looked at, so it works even with no key
    // configured.
    if (plain.isEmpty())
        return QString();
    ensureSodium();
    const Key key(hexKey);
    QByteArray message = plain.toUtf8();
    // One buffer holds nonce, authentication tag and ciphertext in that order: 24 + 16 + the
    // message. An 8-byte password gives 56 bytes, so 76 base64 characters and 80 with the prefix.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // The nonce must be new for each encryption under the same key. It also makes two encryptions
    // of one text differ, so stored values cannot be compared to find equal passwords.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce, key.data());
    sodium_memzero(message.data(), size_t(message.size()));
    return prefix + QString::fromLatin1(box.toBase64());
}

QString decryptSecret(const QString& stored, const QString& hexKey)
{
    if (stored.isEmpty())
        return QString();
    ensureSodium();
    // The key is checked before the value, so a malformed key is reported as such even when the
    // value is damaged too.
    const Key key(hexKey);
    if (!isEncryptedSecret(stored))
        throw undecryptable();
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Exactly 40 bytes would be an empty message, which encryptSecret does not write; anything
    // shorter would make the sizes below negative.
    if (!decoded || decoded.decoded.size() <= overhead)
        throw undecryptable();
    const QByteArray& box = decoded.decoded;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    QByteArray message(box.size() - overhead, '\0');
    // The tag is verified first, so a wrong key or a single changed byte ends in the exception and
    // not in garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   key.data())
        != 0)
        throw undecryptable();
    const QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return plain;
}

bool isEncryptedSecret(const QString& stored)
{
    return stored.startsWith(prefix);
}

QString newSecretKeyHex()
{
    ensureSodium();
    unsigned char key[crypto_secretbox_KEYBYTES];
    // Two digits per byte plus the terminating zero that fromLatin1 relies on to find the end.
    char hex[2 * crypto_secretbox_KEYBYTES + 1];
    crypto_secretbox_keygen(key);
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    const QString text = QString::fromLatin1(hex);
    sodium_memzero(key, sizeof key);
    sodium_memzero(hex, sizeof hex);
    return text;
}

namespace {

// The prefix tells the kinds apart when a value is opened: a record passed to openSealedValue
// fails in decodeAfter and is refused, although the same key pair could decrypt it.
const QLatin1String publicPrefix("pk1:");
const QLatin1String secretPrefix("uk1:");
const QLatin1String sealedPrefix("sx1:");
const QLatin1String recordPrefix("sr1:");

// The base64 after the prefix, or an empty array.
QByteArray decodeAfter(const QString& stored, QLatin1String head)
{
    if (!stored.startsWith(head))
        return QByteArray();
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(head.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Broken base64 gives the same empty array as a wrong prefix; callers detect both by comparing
    // the size.
    return decoded ? decoded.decoded : QByteArray();
}

// The secretbox key derived from the password and the salt; false when memory runs out.
bool passwordKey(const QString& password, const unsigned char* salt, unsigned char* key)
{
    QByteArray bytes = password.toUtf8();
    // The salt must have crypto_pwhash_SALTBYTES bytes and the key room for
    // crypto_secretbox_KEYBYTES. The limits and the algorithm are not stored with the sealed key:
    // change one and the same password yields another key, so secret keys sealed earlier no longer
    // open.
    const bool ok = crypto_pwhash(key, crypto_secretbox_KEYBYTES, bytes.constData(),
                                  static_cast<unsigned long long>(bytes.size()), salt,
                                  crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                  crypto_pwhash_ALG_ARGON2ID13)
                    == 0;
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return ok;
}

}  // namespace

UserKeyPair newUserKeyPair(const QString& password)
{
    ensureSodium();
    unsigned char pk[crypto_box_PUBLICKEYBYTES];
    QByteArray sk(crypto_box_SECRETKEYBYTES, '\0');
    crypto_box_keypair(pk, reinterpret_cast<unsigned char*>(sk.data()));
    UserKeyPair pair;
    pair.publicKey = publicPrefix + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
    pair.sealedSecretKey = sealSecretKey(sk, password);
    pair.secretKey = sk;
    // sk and pair.secretKey share one buffer after the assignment. The non-const data() detaches
    // sk first, so the zeros go into its own copy and the pair keeps the key.
    sodium_memzero(sk.data(), size_t(sk.size()));
    return pair;
}

// A password change needs only openSecretKey with the old password and this with the new one: the
// pair stays the same, and values sealed to its public key stay readable.
QString sealSecretKey(const QByteArray& secretKey, const QString& password)
{
    ensureSodium();
    const qsizetype head = crypto_pwhash_SALTBYTES + crypto_secretbox_NONCEBYTES;
    // Salt, nonce, tag and ciphertext in a row: 16 + 24 + 16 + 32 = 88 bytes for a 32-byte key,
    // which openSecretKey expects to the byte.
    QByteArray out(head + crypto_secretbox_MACBYTES + secretKey.size(), '\0');
    auto* salt = reinterpret_cast<unsigned char*>(out.data());
    auto* nonce = salt + crypto_pwhash_SALTBYTES;
    // The salt has to be filled before passwordKey reads it, and it travels in the output because
    // opening needs the same one.
    randombytes_buf(salt, crypto_pwhash_SALTBYTES);
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!passwordKey(password, salt, key))
        throw AppError(QStringLiteral("Не удалось вычислить ключ из пароля"));
    crypto_secretbox_easy(salt + head, reinterpret_cast<const unsigned char*>(secretKey.constData()),
                          static_cast<unsigned long long>(secretKey.size()), nonce, key);
    sodium_memzero(key, sizeof key);
    return secretPrefix + QString::fromLatin1(out.toBase64());
}

QByteArray openSecretKey(const QString& sealedSecretKey, const QString& password)
{
    ensureSodium();
    const QByteArray box = decodeAfter(sealedSecretKey, secretPrefix);
    const qsizetype head = crypto_pwhash_SALTBYTES + crypto_secretbox_NONCEBYTES;
    // The exact size also turns away the empty array from decodeAfter, and it is tested before the
    // costly password derivation.
    if (box.size() != head + crypto_secretbox_MACBYTES + crypto_box_SECRETKEYBYTES)
        return QByteArray();
    const auto* salt = reinterpret_cast<const unsigned char*>(box.constData());
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!passwordKey(password, salt, key))
        return QByteArray();
    QByteArray sk(crypto_box_SECRETKEYBYTES, '\0');
    const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(sk.data()), salt + head,
                                                   static_cast<unsigned long long>(box.size() - head),
                                                   salt + crypto_pwhash_SALTBYTES, key)
                        == 0;
    sodium_memzero(key, sizeof key);
    // A wrong password shows only here, as a failed tag check; the caller gets an empty array and
    // no exception.
    return opened ? sk : QByteArray();
}

namespace {

QString sealBytes(const QByteArray& message, const QString& publicKey, QLatin1String head)
{
    ensureSodium();
    const QByteArray pk = decodeAfter(publicKey, publicPrefix);
    // A wrong prefix and broken base64 arrive here as an empty array, so this one test covers them
    // as well as a wrong length.
    if (pk.size() != crypto_box_PUBLICKEYBYTES)
        throw SettingsError(QStringLiteral("Ключ пользователя для пароля почты повреждён"));
    // Each sealing makes a one-time key pair whose public half is stored in the box; with the tag
    // that adds 48 bytes. Sealing the same text twice therefore gives different values.
    QByteArray box(crypto_box_SEALBYTES + message.size(), '\0');
    crypto_box_seal(reinterpret_cast<unsigned char*>(box.data()), reinterpret_cast<const unsigned char*>(message.constData()),
                    static_cast<unsigned long long>(message.size()), reinterpret_cast<const unsigned char*>(pk.constData()));
    return head + QString::fromLatin1(box.toBase64());
}

QByteArray openBytes(const QString& stored, QLatin1String head, const QString& publicKey, const QByteArray& secretKey)
{
    ensureSodium();
    const QByteArray box = decodeAfter(stored, head);
    const QByteArray pk = decodeAfter(publicKey, publicPrefix);
    // libsodium reads both keys at their fixed length without knowing the arrays' sizes, so these
    // must be tested first. A box of 48 bytes or fewer carries no message and is refused.
    if (box.size() <= crypto_box_SEALBYTES || pk.size() != crypto_box_PUBLICKEYBYTES
        || secretKey.size() != crypto_box_SECRETKEYBYTES)
        throw SettingsError(QStringLiteral("Сохранённый пароль почты может прочитать только его пользователь"));
    QByteArray message(box.size() - crypto_box_SEALBYTES, '\0');
    if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(message.data()),
                             reinterpret_cast<const unsigned char*>(box.constData()),
                             static_cast<unsigned long long>(box.size()), reinterpret_cast<const unsigned char*>(pk.constData()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()))
        != 0)
        throw SettingsError(QStringLiteral("Сохранённый пароль почты может прочитать только его пользователь"));
    return message;
}

}  // namespace

QString sealToPublicKey(const QString& plain, const QString& publicKey)
{
    if (plain.isEmpty())
        return QString();
    QByteArray message = plain.toUtf8();
    const QString sealed = sealBytes(message, publicKey, sealedPrefix);
    sodium_memzero(message.data(), size_t(message.size()));
    return sealed;
}

bool isSealedToUser(const QString& stored)
{
    return stored.startsWith(sealedPrefix) || stored.startsWith(recordPrefix);
}

QString openSealedValue(const QString& stored, const QString& publicKey, const QByteArray& secretKey)
{
    // An empty value needs no keys, which mirrors sealToPublicKey.
    if (stored.isEmpty())
        return QString();
    QByteArray message = openBytes(stored, sealedPrefix, publicKey, secretKey);
    const QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return plain;
}

QString sealRecordToPublicKey(const QByteArray& record, const QString& publicKey)
{
    return sealBytes(record, publicKey, recordPrefix);
}

bool isSealedRecord(const QString& stored)
{
    return stored.startsWith(recordPrefix);
}

QByteArray openSealedRecord(const QString& stored, const QString& publicKey, const QByteArray& secretKey)
{
    return openBytes(stored, recordPrefix, publicKey, secretKey);
}

void wipeBytes(QByteArray& bytes)
{
    // The size stays the same. If another QByteArray shares the buffer, data() detaches first and
    // the other one keeps its contents.
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

QString publicKeyOf(const QByteArray& secretKey)
{
    if (secretKey.size() != crypto_box_SECRETKEYBYTES)
        return QString();
    ensureSodium();
    unsigned char pk[crypto_box_PUBLICKEYBYTES];
    // crypto_box_keypair derives the public key by this same multiplication, so the result equals
    // the publicKey of the pair the secret key came from.
    if (crypto_scalarmult_base(pk, reinterpret_cast<const unsigned char*>(secretKey.constData())) != 0)
        return QString();
    return publicPrefix + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
}
