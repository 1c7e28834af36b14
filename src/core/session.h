#pragma once
// The session: where the program and its data live, the installation's settings, who logged in, the two
// database connections and the clock. Stores need no more than this; the program adds the desktop services, the
// entry points and the windows.

#include "data/program_version.h"
#include "platform/file_database.h"
#include "platform/sqlite_db.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

// The user who logged in, with one value per restriction column of USERS.
struct CurrentUserRecord {
    QString UserKey;   // USERS.Код as text
    QString UserName;
    QString Role;      // "Администратор", "Пользователь", "Гость"
    QString Group;     // department
    QHash<QString, QString> restrictions;  // column name in upper case -> value
    // The user's mail key pair, opened with the login password (empty when the session has none).
    QString MailPublicKey;
    QByteArray MailSecretKey;

    QString restriction(const QString& column) const { return restrictions.value(column.toUpper()); }
    bool isOn(const QString& column) const { return restriction(column) == QLatin1String("1"); }
    bool isAdmin() const { return Role == QStringLiteral("Администратор"); }
};

// install.ini: the installation's secrets and service settings, written by the new-installation tool.
struct InstallSettings {
    QString dbPassword;    // db_password: the main and template databases
    QString fbUser;        // fb_user
    QString fbPassword;    // fb_password
    QString lookupKey;     // lookup_key: default key of the company-lookup service
    QString lookupUrl;     // lookup_url: its base address
    QString lookupCaFile;  // lookup_ca: certificates trusted for it besides the system's (optional)
    QString mailKey;       // mail_key: reads USERS.MAIL_PASSWORD values stored by earlier versions (hex)
    int dbCacheMiB = 0;    // db_cache_mb: the most the main database's page cache grows to; 0 = the default
    bool logFile = false;  // log_file = 1: the log is also written to tessarin.log in the user's cache folder

    static InstallSettings load(const QString& path);  // a missing file gives empty values
};

class Session {
public:
    static constexpr int MainInstallation = 1;
    static constexpr int Workstation = 2;

    // Reads install.ini from the program folder (an unreadable file leaves the settings empty).
    explicit Session(const QString& programFolder);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The folder of the program and of its settings files, without a trailing separator.
    const QString& programFolder() const { return programFolder_; }
    QString programFile(const QString& name) const;

    // The main database (the one connection every statement runs on). mainDb() throws DatabaseError when
    // it is not open.
    bool mainDbOpen() const { return mainDb_ != nullptr; }
    SqliteDb& mainDb();
    // Closes the connection and opens the given file with the installation's password. Throws DatabaseError;
    // on failure the connection stays closed.
    void openMainDb(const QString& file);
    void closeMainDb();

    FileDatabase& fileDb() { return fileDb_; }
    // Opens the file database at server:path with the installation's user and password.
    void openFileDb(const QString& server, const QString& path);

    QString DbFilePath;
    QString DbFolder;  // ends with "/"
    int InstallationRole = MainInstallation;
    CurrentUserRecord CurrentUser;
    const QString ProgramVersion = kProgramVersion;
    QString LookupApiKey;
    QString DefaultDocListTemplate;
    QString DefaultLtrListTemplate;
    InstallSettings Install;
    QString DocParamColumns;  // user-parameter select lists of the two registers
    QString LtrParamColumns;
    // Trusted certificate authorities (PEM file) of the SMTP sessions; empty = the system store.
    QString MailCaFile;
    // Seconds an SMTP session may take before it is given up; tests shorten it.
    int MailTimeoutSeconds = 60;

    // The local date and time every "today" and "now" reads; tests fix the moment with setClock.
    QDateTime now() const { return fixedNow_.isValid() ? fixedNow_ : QDateTime::currentDateTime(); }
    QDate today() const { return now().date(); }
    void setClock(const QDateTime& moment) { fixedNow_ = moment; }  // an invalid moment: the system clock

private:
    QString programFolder_;
    std::unique_ptr<SqliteDb> mainDb_;
    FileDatabase fileDb_;
    QDateTime fixedNow_;
};
