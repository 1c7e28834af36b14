/*
 * Builds the program's windows and takes it from start to a logged-in main window. CreateWindows
 * makes the main window first, since the others take it as parent or use its Registers, and
 * registers the interfaces through which windows reach each other. StartUp then opens the main
 * database, opens the file database, upgrades the schema and runs the login, in that order. A
 * failed database opening leads to the location dialog; a false result from StartUp means the
 * start was given up, with the main window never shown.
 */
#include "app/startup.h"

#include "app/about_dialog.h"
#include "app/application.h"
#include "app/database_location_dialog.h"
#include "app/database_work.h"
#include "app/journal_window.h"
#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/schema_upgrade_window.h"
#include "cards/attach_routines.h"
#include "cards/attachment_export.h"
#include "cards/card_openers.h"
#include "platform/file_database.h"
#include "cards/card_viewer.h"
#include "cards/doc_templates.h"
#include "cards/input_link_dialog.h"
#include "cards/message_reg.h"
#include "cards/modeless_cards.h"
#include "cards/state_dialog.h"
#include "cards/number_dialogs.h"
#include "cards/scan_window.h"
#include "cards/tab_settings.h"
#include "core/input_dialog.h"
#include "core/message_dialog.h"
#include "core/program.h"
#include "data/schema_upgrade.h"
#include "platform_ui/help_viewer.h"
#include "platform_ui/window_finish.h"
#include "refbooks/departments_window.h"
#include "refbooks/event_types_window.h"
#include "refbooks/inn_lookup.h"
#include "refbooks/organizations.h"
#include "refbooks/organizations_import.h"
#include "refbooks/reference_books.h"
#include "refbooks/statuses_window.h"
#include "refbooks/type_chooser.h"
#include "refbooks/user_books.h"
#include "registers/approval_tabs.h"
#include "registers/create_documents.h"
#include "registers/document_commands.h"
#include "registers/quick_filter.h"
#include "registers/register_lists.h"
#include "registers/reminders_tab.h"
#include "reminders/reminder_editor.h"
#include "reports/card_printing.h"
#include "reports/excel_import.h"
#include "reports/group_creation.h"
#include "reports/report_window.h"
#include "users/folder_rights.h"
#include "users/login_dialog.h"
#include "users/user_chooser.h"
#include "users/user_editor.h"
#include "users/user_list.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <memory>

namespace {

// The main window's set-up after a login, for the login window.
class AfterLoginStart : public SessionStart {
public:
    explicit AfterLoginStart(Program& program) : program_(program) {}
    // The leading :: picks the free function; without it the name would resolve to this
    // two-argument member and the call would not compile.
    void AfterLogin(qint64 userKey, const QString& userName) override { ::AfterLogin(program_, userKey, userName); }

private:
    Program& program_;
};

}  // namespace

// Entry points: windows and the main window's children (new X(p, form)) are provided by reference and go with
// their window; the program owns the plain implementations handed over as unique_ptr.
void CreateWindows(Program& p)
{
    WindowRegistry& windows = p.windows();
    auto* form = new MainWindow(p);
    // The main window enters the registry first, so the FinishWindow loop below covers it along
    // with the windows adopted later.
    windows.setMain(windows.adopt(form));
    // One RegisterLists object serves both interfaces. It belongs to the form, whose constructor
    // must have set Registers by now, because it is dereferenced here and in many constructors
    // below.
    p.provide<RegisterViews>(*form->Registers);
    p.provide<DocumentAccess>(*form->Registers);
    p.provide<DocumentTabs>(*form);
    p.provide<SessionStart>(std::make_unique<AfterLoginStart>(p));
    p.provide<DragFileList>(*form);
    p.provide<TypeLists>(*new QuickFilters(p, *form->Registers, form));
    windows.adopt(new InputLinkDialog(p, form));
    windows.adopt(new GroupCreationWindow(p, *form->Registers, form));
    // Kept in a variable because DocumentCommands takes it below; the same goes for creation, so
    // both must be made before that line.
    auto* folderPicker = windows.adopt(new FolderChooser(p, form));
    p.provide<DroppedFiles>(*windows.adopt(new FileDropActionDialog(p, form)));
    auto* creation = new DocumentCreation(p, *form->Registers, form);
    new DocumentCommands(p, *form->Registers, *creation, folderPicker, form);
    p.provide<DocumentAttachments>(std::make_unique<CardAttachments>(p));
    p.provide<ScanWindows>(*new ScanWindowMaker(p, *form->Registers, form));
    windows.adopt(new DepartmentsWindow(p, form));
    auto* numberPrompt = windows.adopt(new DocumentNumberDialog(p, form));
    // The inner adopt is evaluated first, so the import window exists and is registered before the
    // organizations window that receives it is constructed.
    windows.adopt(new OrganizationsWindow(p, windows.adopt(new OrganizationsImportWindow(p, form)), form));
    p.provide<AttachmentExport>(std::make_unique<FolderExportOpener>(p, windows.adopt(new AttachmentExportDialog(p, form))));
    windows.adopt(new InnLookupDialog(p, form));
    windows.adopt(new InternalExcelImport(p, *form->Registers, form));
    windows.adopt(new CorrespondenceExcelImport(p, *form->Registers, form));
    auto* books = windows.adopt(new ReferenceBooksWindow(p, form));
    p.provide<ReferenceBookWindows>(*books);
    p.provide<LineStates>(*windows.adopt(new LineStateDialog(p, form)));
    windows.adopt(new AboutDialog(p, form));
    windows.adopt(new LoginDialog(p, form));
    // One window answers for two interfaces: opening the user windows and picking from the user
    // list.
    auto* users = windows.adopt(new UserListWindow(p, form));
    p.provide<UserWindows>(*users);
    p.provide<UserListPicker>(*users);
    windows.adopt(new DatabaseLocationDialog(p, form));
    windows.adopt(new DatabaseWorkWindow(p, form));
    windows.adopt(new CardViewer(p, form));
    windows.adopt(new JournalWindow(p, form));
    windows.adopt(new CorrespondencePrintWindow(p, *form->Registers, form));
    windows.adopt(new InternalPrintWindow(p, *form->Registers, form));
    windows.adopt(new DocumentTemplatesDialog(p, form));
    // Made without the form as parent, unlike its neighbours, so the registry entry is what ties
    // it to the program.
    windows.adopt(new HelpViewer);
    auto* numberingSettings = windows.adopt(new AutoNumberDialog(p, form));
    // Joins the number prompt made further up with the settings window made just above; both must
    // exist before this line.
    p.provide<DocumentNumbering>(*new NumberingWindows(p, numberPrompt, numberingSettings, form));
    windows.adopt(new UserBooksWindow(p, form));
    windows.adopt(new UserBookValuesWindow(p, form));
    windows.adopt(new UserEditor(p, form));
    windows.adopt(new TypeChooser(p, form));
    windows.adopt(new RegistrationMessage(form));
    windows.adopt(new EventTypesWindow(p, form));
    auto* userPicker = windows.adopt(new UserPickerDialog(p, form));
    p.provide<UserChooser>(*userPicker);
    windows.adopt(new StatusesWindow(p, form));
    windows.adopt(new TabSettingsDialog(p, form));
    auto* openers = new CardOpeners(p, *form->Registers, form);
    p.provide<DocumentCards>(*openers);
    p.provide<ModalCards>(*openers);
    p.provide<ModelessCards>(*new ModelessCardOpener(p, form));
    windows.adopt(new InputQueryDialog(form));
    windows.adopt(new MessageDialog(form));
    windows.adopt(new ReminderEditor(p, form));
    p.provide<ReportWindows>(*new ReportWindowFactory(p, *form->Registers, form));
    windows.adopt(new FolderRightsDialog(p, form));

    // Has to come after the last adopt: a window adopted below this loop would not be passed to
    // FinishWindow.
    for (QWidget* window : windows.all())
        FinishWindow(window);

    // Every entry point the windows call is there before anything runs.
    p.use<RegisterViews>();
    p.use<DocumentAccess>();
    p.use<DocumentTabs>();
    p.use<ModalCards>();
    p.use<DocumentCards>();
    p.use<ReferenceBookWindows>();
    p.use<UserWindows>();
    p.use<UserChooser>();
    p.use<UserListPicker>();
    p.use<DocumentNumbering>();
    p.use<SessionStart>();
    p.use<DragFileList>();
    p.use<DocumentAttachments>();
    p.use<DroppedFiles>();
    p.use<ScanWindows>();
    p.use<ReportWindows>();
    p.use<TypeLists>();
}

// Only the Workstation role gets the client caption; any other role value falls through to the
// plain one.
QString MainCaption(const Program& p)
{
    return p.InstallationRole == Program::Workstation ? QStringLiteral("Tessarin 2024 Клиент v 9.5")
                                                      : QStringLiteral("Tessarin 2024 v 9.5");
}

namespace {

// Shows the location dialog; answers whether the user connected.
bool askLocation(Program& p)
{
    // The result of find is dereferenced unchecked, so this may run only after CreateWindows has
    // adopted the dialog.
    DatabaseLocationDialog& location = *p.windows().find<DatabaseLocationDialog>();
    p.dialogs().execModal(location);
    // The modal result is ignored: what counts is whether a connection was made, however the
    // dialog was closed.
    return location.connected();
}

// The main database file start-up opens: the chosen file when it lies in the database folder, else
// "LtrBase.BKP" there.
QString mainDatabaseFile(const Program& p)
{
    // cleanPath is applied to both sides because DbFolder ends with a slash and absolutePath does
    // not. With DbFolder "C:/base/", the file "C:/base/a.BKP" compares as "C:/base" on both sides
    // and is returned, while "D:/x/a.BKP" is passed over for "C:/base/LtrBase.BKP".
    if (!p.DbFilePath.isEmpty() && !p.DbFolder.isEmpty()
        && QDir::cleanPath(QFileInfo(p.DbFilePath).absolutePath()) == QDir::cleanPath(p.DbFolder))
        return p.DbFilePath;
    // Without a folder the name below would be a bare relative one, resolved against whatever the
    // working directory is.
    if (p.DbFolder.isEmpty())
        return QString();
    // No separator is added, so DbFolder must keep its trailing slash.
    return p.DbFolder + QStringLiteral("LtrBase.BKP");
}

}  // namespace

bool StartUp(Program& p)
{
    try {
        CreateWindows(p);
    } catch (const std::exception& e) {
        // The error has no parent window, since the main window itself may be what failed to be
        // created.
        p.dialogs().showError(nullptr, e);
        return false;
    }
    // The grids whose layouts are restored exist only once CreateWindows has run.
    MainForm(p)->LoadGridLayouts();
    DatabaseLocationDialog& location = *p.windows().find<DatabaseLocationDialog>();
    LoginDialog& login = *p.windows().find<LoginDialog>();

    const QString caption = MainCaption(p);
    p.windows().main()->setWindowTitle(caption);
    login.setWindowTitle(caption);

    // A database beside the program takes precedence on a main installation. For the folder "C:/T"
    // the path becomes "C:/T/LtrBase.BKP" and DbFolder "C:/T/", so mainDatabaseFile finds the file
    // inside its folder and returns it. If no such file exists, the earlier values stay and
    // decide.
    if (p.InstallationRole == Program::MainInstallation) {
        const QString local = p.programFile(QStringLiteral("LtrBase.BKP"));
        if (QFileInfo(local).isFile()) {
            p.DbFilePath = local;
            p.DbFolder = p.programFolder() + QLatin1Char('/');
            // The dialog names the file opened, so that "Подключиться" opens it again.
            location.bdPath->setText(local);
            location.bdPath->setToolTip(p.DbFolder);
        }
    }

    try {
        p.openMainDb(mainDatabaseFile(p));
    } catch (const AppError&) {
        // The user gets one pass through the dialog; leaving it unconnected ends the start.
        if (!askLocation(p))
            return false;
    }

    try {
        // Starts from a closed connection, whatever the steps above left behind.
        p.fileDb().close();
        // A main installation overrides the path field with the file in its own folder; a
        // workstation keeps what the dialog holds.
        if (p.InstallationRole == Program::MainInstallation)
            location.path->setText(p.programFile(QStringLiteral("BASEFILE.FDB")));
        // The dialog's fields are the source of the location, so if opening fails the dialog comes
        // up showing the values just tried.
        p.openFileDb(location.server->text(), location.path->text());
    } catch (const FileDatabaseInUse& e) {
        // Not a wrong location: the cause and the way out, before the dialog.
        p.dialogs().showError(nullptr, e);
        // Handlers are tried from top to bottom, so this one has to stay above the AppError
        // handler for the cause to be shown before the dialog.
        if (!askLocation(p))
            return false;
    } catch (const AppError&) {
        if (!askLocation(p))
            return false;
    }

    if (p.mainDbOpen()) {
        try {
            // Runs after both location steps, because the main database may have been opened
            // directly or through the dialog. No parent is passed, as the main window is still
            // hidden.
            UpgradeSchemaShowingProgress(p.mainDb(), p.ProgramVersion);
        } catch (const std::exception& e) {
            p.dialogs().showError(nullptr, e);
            // A failed upgrade stops here, so nobody logs in to a database whose schema was not
            // brought up to date.
            return false;
        }
    }

    // A successful login has run the main window's set-up; leaving the login window otherwise ends the program.
    if (p.dialogs().execModal(login) != QDialog::Accepted || !login.loggedIn())
        return false;
    // Shown only now, so a cancelled login never brings the main window up.
    p.windows().main()->showMaximized();
    return true;
}
