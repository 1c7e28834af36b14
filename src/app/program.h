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
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class HelpViewer;
class TForm1;
class TForm3;
class TForm5;
class TForm7;
class TForm8;
class TInputQueryForm;
class TFormActionEdit;
class TMessageDlgForm;
class TSPR_PODR;
class TSPR_STATUS;
class TSettingTab;
class TSelectUser;
class TUSEREDIT;
class TUSERSET;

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

// Routines of windows built elsewhere that the main window, the login and the after-login set-up call by name.
// The window that owns a routine fills its hook when it is created; an empty hook is skipped.
struct ProgramHooks {
    // After-login set-up; kind 0 = internal documents, 1 = correspondence.
    std::function<void(int kind)> AddParamColumns;
    std::function<QString(int kind)> BuildParamColumns;
    std::function<void()> OpenLtrFolders;
    std::function<void()> OpenDocFolders;
    // Create a window inside the given tab page (the reports tab, the file-search tab) and answer it.
    std::function<QWidget*(QWidget* page)> CreateReportWindow;
    std::function<QWidget*(QWidget* page)> CreateFileReportWindow;
    std::function<void()> OpenApprovalLists;
    std::function<void()> FillTypeLists;
    std::function<void()> LoadReminders;       // of the calendar's current day
    std::function<void()> StartReminderTimer;

    // Main window.
    std::function<void()> LoadGridLayouts;
    std::function<void()> SaveGridLayouts;
    // Whether the current user may open the document with that string key (a refusal is shown by the hook).
    std::function<bool(const QString& stringKey)> CanOpenDocument;
    std::function<bool(const QString& stringKey)> CanOpenLtr;
    // Create a card inside the tab page for the document's key and string key, and answer it.
    std::function<QWidget*(QWidget* page, qint64 code, const QString& stringKey)> CreateDocCard;
    std::function<QWidget*(QWidget* page, qint64 code, const QString& stringKey)> CreateLtrCard;
    // The dropped-file action dialog: 0 none, 1 create a document, 2 scan recognition.
    std::function<int()> AskDroppedFileAction;
    // Attach files to the document of a card shown in a tab page and reload its attachment list.
    std::function<void(QWidget* card, const QStringList& files)> AttachFilesToDocCard;
    std::function<void(QWidget* card, const QStringList& files)> AttachFilesToLtrCard;

    // Buttons of the settings tab. When a hook is empty the button shows the start-up window of that
    // objectName modally, if there is one.
    std::function<void()> OpenReferenceBooks;     // TForm3
    std::function<void()> OpenNumberingSettings;  // TFormSetAutoNum
    std::function<void()> OpenDocTemplates;       // TFormDocSH
    std::function<void()> OpenOrganizations;      // TORGS
    std::function<void()> RefreshSenders;
    std::function<void()> OpenUsers;              // TUSERSET
    std::function<void()> OpenDatabaseWork;       // TForm9
    std::function<void()> OpenChangeJournal;      // TFormEditJurnal
};

// install.ini: the installation's secrets and service settings, written by the new-installation tool.
struct InstallSettings {
    QString dbPassword;    // db_password: the main and template databases
    QString fbUser;        // fb_user
    QString fbPassword;    // fb_password
    QString lookupKey;     // lookup_key: default key of the company-lookup service
    QString lookupUrl;     // lookup_url: its base address
    QString mailKey;       // mail_key: encrypts USERS.MAIL_PASSWORD (hex)
    int dbCacheMiB = 0;    // db_cache_mb: the most the main database's page cache grows to; 0 = the default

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
    // The folders last loaded by the register lists, the key of the folder last loaded or chosen ("0" when
    // none), and the string keys of the documents being opened or checked.
    QString SelectedDocFolder;
    QString SelectedLtrFolder;
    QString SelectedFolderKey = QStringLiteral("0");
    QString CurrentDocKey;
    QString CurrentLtrKey;
    bool UserPicked = false;  // the user list was closed by choosing a user
    // Trusted certificate authorities (PEM file) of the SMTP sessions; empty = the system store.
    QString MailCaFile;
    ProgramHooks hooks;

    // Windows created once at start-up (null until created, and again once freed).
    QPointer<TForm1> Form1;
    QPointer<TSPR_PODR> SPR_PODR;
    QPointer<TForm3> Form3;
    QPointer<TForm7> Form7;
    QPointer<TUSERSET> USERSET;
    QPointer<TForm8> Form8;
    QPointer<TUSEREDIT> USEREDIT;
    QPointer<TSelectUser> SelectUser;
    QPointer<TInputQueryForm> InputQueryForm;
    QPointer<TMessageDlgForm> MessageDlgForm;
    QPointer<HelpViewer> Help;
    QPointer<TForm5> Form5;
    QPointer<TFormActionEdit> FormActionEdit;
    QPointer<TSPR_STATUS> SPR_STATUS;
    QPointer<TSettingTab> SettingTab;

    // The window created at start-up with that objectName, or null.
    QWidget* findWindow(const QString& objectName) const
    {
        for (const QPointer<QWidget>& w : windows_)
            if (w && w->objectName() == objectName)
                return w.data();
        return nullptr;
    }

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
