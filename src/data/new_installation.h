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
    // On a server: its administrator's login creates the file database and the installation's own user, with
    // rights on that database alone, whose random password goes into install.ini; the administrator's is not kept.
    QString fbAdminUser = QStringLiteral("SYSDBA");
    QString fbAdminPassword;
    QString fbUser;          // the installation's user on the server; empty: "TESSARIN_" and 8 random hex digits
};

// Answers the files it created. Throws AppError (with what went wrong) and then leaves none of its files behind;
// a folder that already holds "LtrBase.BKP", "BASEFILE.FDB" or "install.ini" is refused without any change.
QStringList CreateInstallation(const NewInstallationOptions& options);
