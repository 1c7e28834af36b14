#pragma once
// Stored secrets. The installation's key (32 bytes written as 64 hex digits) with libsodium's secretbox: how earlier
// versions kept mail passwords, now only read. A stored value is "sb1:" followed by the base64 of the nonce and
// the ciphertext; the empty text is stored as the empty text.

#include <QString>

// Initialises libsodium once. Throws AppError when the library cannot start.
void ensureSodium();

// Throws SettingsError when the key is missing or malformed.
QString encryptSecret(const QString& plain, const QString& hexKey);
// Throws SettingsError when the key is missing or malformed, or when the value does not decrypt with it
// (another key, a damaged value, or a value that was never encrypted).
QString decryptSecret(const QString& stored, const QString& hexKey);
// Whether a stored value has the form encryptSecret writes (it may still fail to decrypt).
bool isEncryptedSecret(const QString& stored);

// A new random key as 64 lower-case hex digits.
QString newSecretKeyHex();

// A user's key pair for the mail password (libsodium's crypto_box): anyone seals a value to the public key, only
// the secret key opens it. The secret key is stored sealed under a key derived from the user's login password
// (Argon2id with its own salt): "uk1:" followed by the base64 of salt, nonce and box. Public keys are stored as
// "pk1:" and base64; values sealed to them as "sx1:" and base64.
struct UserKeyPair {
    QString publicKey;        // stored form
    QString sealedSecretKey;  // stored form
    QByteArray secretKey;     // raw bytes, for this session only
};
// A new pair with its secret key sealed under the password. Throws AppError.
UserKeyPair newUserKeyPair(const QString& password);
// The secret key sealed under another password. Throws AppError.
QString sealSecretKey(const QByteArray& secretKey, const QString& password);
// The secret key, or an empty array when the password does not open the stored value (or it is damaged).
QByteArray openSecretKey(const QString& sealedSecretKey, const QString& password);
// The value sealed to the public key (the empty text stays empty). Throws SettingsError for a malformed key.
QString sealToPublicKey(const QString& plain, const QString& publicKey);
// Whether a stored value has the form sealToPublicKey writes.
bool isSealedToUser(const QString& stored);
// Opens a sealed value with the pair. Throws SettingsError when it does not open.
QString openSealedValue(const QString& stored, const QString& publicKey, const QByteArray& secretKey);
// A record (bytes) sealed to the public key, stored as "sr1:" and base64; isSealedToUser holds for it too.
// Throws SettingsError for a malformed key.
QString sealRecordToPublicKey(const QByteArray& record, const QString& publicKey);
bool isSealedRecord(const QString& stored);
// Opens a sealed record with the pair. Throws SettingsError when it does not open.
QByteArray openSealedRecord(const QString& stored, const QString& publicKey, const QByteArray& secretKey);
// Overwrites the bytes with zeros.
void wipeBytes(QByteArray& bytes);
// The stored form of the public key that belongs to a secret key; empty for a malformed secret key.
QString publicKeyOf(const QByteArray& secretKey);
