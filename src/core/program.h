#pragma once
// The program-wide state: locations, installation role, current user, the two database connections, the
// desktop services, the entry points of the subsystems and the windows created once at start-up.

#include "core/entry_points.h"
#include "core/window_registry.h"
#include "data/program_version.h"
#include "platform/file_database.h"
#include "platform/shell.h"
#include "platform/sqlite_db.h"
#include "platform_ui/dialogs.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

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

// A part of the program that start-up did not connect.
class ProgramError : public AppError {
public:
    using AppError::AppError;
    const char* className() const override { return "ProgramError"; }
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

class Program {
public:
    static constexpr int MainInstallation = 1;
    static constexpr int Workstation = 2;

    Program(const QString& programFolder, std::unique_ptr<Dialogs> dialogs, std::unique_ptr<Shell> shell);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The folder of the program and of its settings files, without a trailing separator.
    const QString& programFolder() const { return programFolder_; }
    QString programFile(const QString& name) const;

    Dialogs& dialogs() { return *dialogs_; }
    Shell& shell() { return *shell_; }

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

    // Program-wide values.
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

    // The entry point of another subsystem; each is provided once at start-up (tests may provide doubles).
    // The program owns an implementation handed over here and frees it at its end, after the entry points are
    // gone and before the windows; answers it, so that it can serve further interfaces by reference.
    template <class Interface, class Implementation>
    Implementation& provide(std::unique_ptr<Implementation> implementation)
    {
        Implementation& kept = *implementation;
        provide<Interface>(static_cast<Interface&>(kept));
        ownedEntryPoints_.emplace_back(std::move(implementation));
        return kept;
    }
    // An implementation owned elsewhere (a window the program adopted, or a part of one); it must outlive the
    // program's use of it.
    template <class Interface>
    void provide(Interface& implementation)
    {
        entryPoints_[std::type_index(typeid(Interface))] = &implementation;
    }
    // Throws ProgramError naming the interface when nobody provided it.
    template <class Interface>
    Interface& use() const
    {
        return *static_cast<Interface*>(entryPoint(std::type_index(typeid(Interface)), typeid(Interface).name()));
    }
    template <class Interface>
    bool provides() const
    {
        auto it = entryPoints_.find(std::type_index(typeid(Interface)));
        return it != entryPoints_.end() && it->second;
    }
    DocumentEvents& events() { return events_; }

    // The windows created once at start-up.
    WindowRegistry& windows() { return windows_; }
    const WindowRegistry& windows() const { return windows_; }

    // Frees the entry points the program owns, then every window (the program's end).
    void freeWindows();

private:
    void* entryPoint(std::type_index type, const char* name) const;

    QString programFolder_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<SqliteDb> mainDb_;
    FileDatabase fileDb_;
    WindowRegistry windows_;
    std::unordered_map<std::type_index, void*> entryPoints_;
    std::vector<std::shared_ptr<void>> ownedEntryPoints_;  // freed in reverse order of provision
    DocumentEvents events_;
    QDateTime fixedNow_;
};
