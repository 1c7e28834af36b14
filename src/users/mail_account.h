#pragma once
// A user's SMTP account: the stored form of its password and the settings of an SMTP session. The user
// editor's connection test and the reminder notice set their sessions up here.

#include "platform/smtp_client.h"

#include <QString>

class Program;

// The settings of one session: host, port (not greater than 0 means 25), login, password, TLS from the start
// of the connection, and the program's trusted authorities.
SmtpSettings MailSessionSettings(const Program& program, const QString& host, int port, const QString& login,
                                 const QString& password, bool tls);

// USERS.MAIL_PASSWORD as stored, decrypted with the installation's key. A value that is not in the protected
// form is a plain value kept from an earlier version. Throws SettingsError when it does not decrypt.
QString ReadMailPassword(const Program& program, const QString& stored);
// The protected form of a mail password (empty stays empty). Throws SettingsError when the installation
// has no usable key.
QString ProtectMailPassword(const Program& program, const QString& plain);
