#pragma once
// Reversible protection of a stored secret (the SMTP password of a user) with libsodium's secretbox and the
// installation's key (32 bytes written as 64 hex digits). A stored value is "sb1:" followed by the base64 of
// the nonce and the ciphertext; the empty text is stored as the empty text.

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
