#pragma once
// Login passwords: USERS.PAROL_US holds an Argon2id hash string that carries its own salt and parameters
// (libsodium's crypto_pwhash_str form). Plain passwords of an earlier version are hashed by the schema upgrade;
// a stored value that is not a hash string matches no password.

#include <QString>

// The hash string of a password. Throws AppError when hashing fails (out of memory).
QString HashPassword(const QString& password);
// Whether a stored value is a hash string rather than a plain password.
bool IsPasswordHash(const QString& stored);
// Whether the typed password matches the stored hash string (verified with its own salt); false for any value
// that is not a hash string.
bool PasswordMatches(const QString& stored, const QString& typed);
