#pragma once
// Login passwords: USERS.PAROL_US holds an Argon2id hash string that carries its own salt and parameters
// (libsodium's crypto_pwhash_str form). A stored value that is not such a string is a plain password kept
// from an earlier version.

#include <QString>

// The hash string of a password. Throws AppError when hashing fails (out of memory).
QString HashPassword(const QString& password);
// Whether a stored value is a hash string rather than a plain password.
bool IsPasswordHash(const QString& stored);
// Whether the typed password matches the stored value: a hash string is verified with its own salt; a plain
// value must equal the typed password exactly.
bool PasswordMatches(const QString& stored, const QString& typed);
