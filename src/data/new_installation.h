#pragma once
// Creates a new installation in a program folder: the main database (shipped tables, initial rows, upgraded
// and checked against the expected layout), the file database, "PRINT.BD" and the settings files.

#include <QString>
#include <QStringList>

struct NewInstallationOptions {
    QString folder;          // the program folder; created when missing, must hold no installation yet
    QString adminName = QStringLiteral("Администратор");
    QString adminPassword;   // required
    QString fbServer;        // empty: the file database is created with the embedded engine
};

// Throws AppError (with what went wrong) and leaves no half-made database behind.
void CreateInstallation(const NewInstallationOptions& options);
