#pragma once
// The program-wide state: locations, installation role, current user, the two database connections, the
// desktop services and one reference to each window created once at start-up.

#include "data/program_version.h"
#include "platform/dialogs.h"
#include "platform/file_database.h"
#include "platform/shell.h"
#include "platform/sqlite_db.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class HelpViewer;
class TForm1;
class TForm7;
class TForm8;
class TInputQueryForm;
class TMessageDlgForm;

// The user who logged in, with one value per restriction column of USERS.
struct CurrentUserRecord {
    QString UserKey;   // USERS.Код as text
    QString UserName;
    QString Role;      // "Администратор", "Пользователь", "Гость"
    QString Group;     // department
    QHash<QString, QString> restrictions;  // column name in upper case -> value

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
    QString mailKey;       // mail_key: encrypts USERS.MAIL_PASSWORD (hex)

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

    // Windows created once at start-up (null until created).
    TForm1* Form1 = nullptr;
    TForm7* Form7 = nullptr;
    TForm8* Form8 = nullptr;
    TInputQueryForm* InputQueryForm = nullptr;
    TMessageDlgForm* MessageDlgForm = nullptr;
    HelpViewer* Help = nullptr;

    // Takes ownership of a window created at start-up; windows are freed in reverse order of creation.
    template <class W>
    W* adopt(W* window)
    {
        windows_.emplace_back(window);
        return window;
    }
    // Frees every window now (the program's end).
    void freeWindows();

private:
    QString programFolder_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<SqliteDb> mainDb_;
    FileDatabase fileDb_;
    std::vector<QPointer<QWidget>> windows_;
};
