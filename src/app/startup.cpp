#include "app/startup.h"

#include "app/about_dialog.h"
#include "app/application.h"
#include "app/database_location_dialog.h"
#include "app/database_work.h"
#include "app/journal_window.h"
#include "app/load_main_window.h"
#include "app/main_window.h"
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
    void AfterLogin(qint64 userKey, const QString& userName) override { ::AfterLogin(program_, userKey, userName); }

private:
    Program& program_;
};

}  // namespace

// Entry points: windows and the main window's children (new X(p, form)) are provided by reference and go with
// their window; the program owns the plain implementations handed over as unique_ptr.
void CreateWindows(Program& p)
{
    auto* form = new MainWindow(p);
    p.Form1 = p.adopt(form);
    p.provide<RegisterViews>(*form->Registers);
    p.provide<DocumentAccess>(*form->Registers);
    p.provide<DocumentTabs>(*form);
    p.provide<ReminderTab>(*form->remindersTab);
    p.provide<SessionStart>(std::make_unique<AfterLoginStart>(p));
    p.provide<DragFileList>(*form);
    p.provide<TypeLists>(*new QuickFilters(p, *form->Registers, form));
    p.InputLinkFile = p.adopt(new InputLinkDialog(p, p.Form1));
    p.adopt(new GroupCreationWindow(p, p.Form1));
    auto* folderPicker = p.adopt(new FolderChooser(p, p.Form1));
    p.provide<DroppedFiles>(*p.adopt(new FileDropActionDialog(p, p.Form1)));
    auto* creation = new DocumentCreation(p, *form->Registers, form);
    new DocumentCommands(p, *form->Registers, *creation, folderPicker, form);
    p.provide<DocumentAttachments>(std::make_unique<CardAttachments>(p));
    p.provide<ScanWindows>(*new ScanWindowMaker(p, form));
    p.SPR_PODR = p.adopt(new DepartmentsWindow(p, p.Form1));
    auto* numberPrompt = p.adopt(new DocumentNumberDialog(p, p.Form1));
    auto* orgs = p.adopt(new OrganizationsWindow(p, p.adopt(new OrganizationsImportWindow(p, p.Form1)), p.Form1));
    p.provide<OrganizationWindows>(*orgs);
    p.provide<AttachmentExport>(std::make_unique<FolderExportOpener>(p, p.adopt(new AttachmentExportDialog(p, p.Form1))));
    p.provide<OrganizationLookup>(*p.adopt(new InnLookupDialog(p, p.Form1)));
    p.adopt(new InternalExcelImport(p, p.Form1));
    p.adopt(new CorrespondenceExcelImport(p, p.Form1));
    p.Form3 = p.adopt(new ReferenceBooksWindow(p, p.Form1));
    p.provide<ReferenceBookWindows>(*p.Form3);
    p.provide<LineStates>(*p.adopt(new LineStateDialog(p, p.Form1)));
    p.Form5 = p.adopt(new AboutDialog(p, p.Form1));
    p.Form7 = p.adopt(new LoginDialog(p, p.Form1));
    p.USERSET = p.adopt(new UserListWindow(p, p.Form1));
    p.provide<UserWindows>(*p.USERSET);
    p.provide<UserListPicker>(*p.USERSET);
    p.Form8 = p.adopt(new DatabaseLocationDialog(p, p.Form1));
    p.adopt(new DatabaseWorkWindow(p, p.Form1));
    p.adopt(new CardViewer(p, p.Form1));
    p.adopt(new JournalWindow(p, p.Form1));
    p.adopt(new CorrespondencePrintWindow(p, p.Form1));
    p.adopt(new InternalPrintWindow(p, p.Form1));
    p.provide<DocumentTemplates>(*p.adopt(new DocumentTemplatesDialog(p, p.Form1)));
    p.Help = p.adopt(new HelpViewer);
    auto* numberingSettings = p.adopt(new AutoNumberDialog(p, p.Form1));
    p.provide<DocumentNumbering>(*new NumberingWindows(p, numberPrompt, numberingSettings, form));
    p.adopt(new UserBooksWindow(p, p.Form1));
    p.provide<UserBookValues>(*p.adopt(new UserBookValuesWindow(p, p.Form1)));
    p.USEREDIT = p.adopt(new UserEditor(p, p.Form1));
    p.SelectType = p.adopt(new TypeChooser(p, p.Form1));
    p.provide<DocumentTypes>(*p.SelectType);
    p.adopt(new RegistrationMessage(p.Form1));
    p.FormActionEdit = p.adopt(new EventTypesWindow(p, p.Form1));
    p.SelectUser = p.adopt(new UserPickerDialog(p, p.Form1));
    p.provide<UserChooser>(*p.SelectUser);
    p.SPR_STATUS = p.adopt(new StatusesWindow(p, p.Form1));
    p.SettingTab = p.adopt(new TabSettingsDialog(p, p.Form1));
    auto* openers = new CardOpeners(p, form);
    p.provide<DocumentCards>(*openers);
    p.provide<ModalCards>(*openers);
    p.provide<ModelessCards>(*new ModelessCardOpener(p, form));
    p.provide<ApprovalLists>(*form->approvalsTab);
    p.InputQueryForm = p.adopt(new InputQueryDialog(p.Form1));
    p.MessageDlgForm = p.adopt(new MessageDialog(p.Form1));
    p.NAPEDIT = p.adopt(new ReminderEditor(p, p.Form1));
    p.provide<ReportWindows>(*new ReportWindowFactory(p, form));
    p.adopt(new FolderRightsDialog(p, p.Form1));

    for (QWidget* window : p.createdWindows())
        FinishWindow(window);

    // Every entry point the windows call is there before anything runs.
    p.use<RegisterViews>();
    p.use<DocumentAccess>();
    p.use<DocumentTabs>();
    p.use<ReminderTab>();
    p.use<ModalCards>();
    p.use<DocumentCards>();
    p.use<ReferenceBookWindows>();
    p.use<UserWindows>();
    p.use<UserChooser>();
    p.use<UserListPicker>();
    p.use<DocumentTypes>();
    p.use<DocumentNumbering>();
    p.use<UserBookValues>();
    p.use<SessionStart>();
    p.use<DragFileList>();
    p.use<DocumentAttachments>();
    p.use<OrganizationWindows>();
    p.use<DroppedFiles>();
    p.use<ScanWindows>();
    p.use<ReportWindows>();
    p.use<TypeLists>();
}

QString MainCaption(const Program& p)
{
    return p.InstallationRole == Program::Workstation ? QStringLiteral("Tessarin 2024 Клиент v 9.5")
                                                      : QStringLiteral("Tessarin 2024 v 9.5");
}

namespace {

// Shows the location dialog; answers whether the user connected.
bool askLocation(Program& p)
{
    p.dialogs().execModal(*p.Form8);
    return p.Form8->connected();
}

// The main database file start-up opens: the chosen file when it lies in the database folder, else
// "LtrBase.BKP" there.
QString mainDatabaseFile(const Program& p)
{
    if (!p.DbFilePath.isEmpty() && !p.DbFolder.isEmpty()
        && QDir::cleanPath(QFileInfo(p.DbFilePath).absolutePath()) == QDir::cleanPath(p.DbFolder))
        return p.DbFilePath;
    if (p.DbFolder.isEmpty())
        return QString();
    return p.DbFolder + QStringLiteral("LtrBase.BKP");
}

}  // namespace

bool StartUp(Program& p)
{
    try {
        CreateWindows(p);
    } catch (const std::exception& e) {
        p.dialogs().showError(nullptr, e);
        return false;
    }
    MainForm(p)->LoadGridLayouts();

    const QString caption = MainCaption(p);
    p.Form1->setWindowTitle(caption);
    p.Form7->setWindowTitle(caption);

    if (p.InstallationRole == Program::MainInstallation) {
        const QString local = p.programFile(QStringLiteral("LtrBase.BKP"));
        if (QFileInfo(local).isFile()) {
            p.DbFilePath = local;
            p.DbFolder = p.programFolder() + QLatin1Char('/');
            // The dialog names the file opened, so that "Подключиться" opens it again.
            p.Form8->bdPath->setText(local);
            p.Form8->bdPath->setToolTip(p.DbFolder);
        }
    }

    try {
        p.openMainDb(mainDatabaseFile(p));
    } catch (const AppError&) {
        if (!askLocation(p))
            return false;
    }

    try {
        p.fileDb().close();
        if (p.InstallationRole == Program::MainInstallation)
            p.Form8->path->setText(p.programFile(QStringLiteral("BASEFILE.FDB")));
        p.openFileDb(p.Form8->server->text(), p.Form8->path->text());
    } catch (const FileDatabaseInUse& e) {
        // Not a wrong location: the cause and the way out, before the dialog.
        p.dialogs().showError(nullptr, e);
        if (!askLocation(p))
            return false;
    } catch (const AppError&) {
        if (!askLocation(p))
            return false;
    }

    if (p.mainDbOpen()) {
        try {
            UpgradeSchema(p.mainDb(), p.ProgramVersion);
        } catch (const std::exception& e) {
            p.dialogs().showError(nullptr, e);
            return false;
        }
    }

    // A successful login has run the main window's set-up; leaving the login window otherwise ends the program.
    if (p.dialogs().execModal(*p.Form7) != QDialog::Accepted || !p.Form7->loggedIn())
        return false;
    p.Form1->showMaximized();
    return true;
}
