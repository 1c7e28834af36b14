#include "platform/secret_box.h"

#include "platform/errors.h"

#include <QByteArray>
#include <QLatin1String>

#include <sodium.h>

namespace {

const QLatin1String prefix("sb1:");

// The key bytes; wiped when the holder goes.
class Key {
public:
    explicit Key(const QString& hexKey)
    {
        const QByteArray hex = hexKey.trimmed().toLatin1();
        if (hex.isEmpty())
            throw SettingsError(QStringLiteral("Не задан ключ шифрования паролей почты (mail_key в install.ini)"));
        size_t length = 0;
        const char* end = nullptr;
        if (hex.size() != 2 * crypto_secretbox_KEYBYTES
            || sodium_hex2bin(bytes_, sizeof bytes_, hex.constData(), size_t(hex.size()), nullptr, &length, &end) != 0
            || length != crypto_secretbox_KEYBYTES || end != hex.constData() + hex.size()) {
            sodium_memzero(bytes_, sizeof bytes_);
            throw SettingsError(QStringLiteral(
                "Ключ шифрования паролей почты (mail_key в install.ini) должен состоять из 64 шестнадцатеричных цифр"));
        }
    }
    ~Key() { sodium_memzero(bytes_, sizeof bytes_); }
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
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(QStringLiteral("Не удалось инициализировать библиотеку libsodium"));
}

QString encryptSecret(const QString& plain, const QString& hexKey)
{
    if (plain.isEmpty())
        return QString();
    ensureSodium();
    const Key key(hexKey);
    QByteArray message = plain.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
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
    const Key key(hexKey);
    if (!isEncryptedSecret(stored))
        throw undecryptable();
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!decoded || decoded.decoded.size() <= overhead)
        throw undecryptable();
    const QByteArray& box = decoded.decoded;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    QByteArray message(box.size() - overhead, '\0');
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
    char hex[2 * crypto_secretbox_KEYBYTES + 1];
    crypto_secretbox_keygen(key);
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    const QString text = QString::fromLatin1(hex);
    sodium_memzero(key, sizeof key);
    sodium_memzero(hex, sizeof hex);
    return text;
}
