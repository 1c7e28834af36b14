/*
 * Takes a user who has just logged in to a working main window. AfterLogin() sets the name and the
 * rights before LoadMainWindow() fills anything. There the schema upgrade comes first, because the
 * later steps read the upgraded database, and the folders are opened before the reminders. A
 * program without a main window stops after the type lists.
 */
#include "app/load_main_window.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "core/list_index_builder.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/schema_upgrade.h"
#include "registers/approval_tabs.h"
#include "registers/reminders_tab.h"
#include "users/user_rights.h"

void LoadMainWindow(Program& p)
{
    UpgradeSchema(p.mainDb(), p.ProgramVersion);
    StartListIndexBuilder(p);

    RegisterViews& registers = p.use<RegisterViews>();
    // The parameter columns are added for both registers before the select lists that name them
    // are built.
    registers.AddParamColumns(Register::Internal);
    registers.AddParamColumns(Register::Correspondence);
    p.DocParamColumns = registers.BuildParamColumns(Register::Internal);
    p.LtrParamColumns = registers.BuildParamColumns(Register::Correspondence);

    registers.OpenLtrFolders();
    registers.OpenDocFolders();
    MainWindow* form = MainForm(p);
    if (form)
        p.use<ReportWindows>().CreateReportWindow(form->ReportsPage);
    p.use<TypeLists>().FillTypeLists();
    if (!form)
        return;
    // The folder lists are open: the reminders tab's caption follows today's count from now on.
    RemindersTab& reminders = *form->remindersTab;
    reminders.SwitchOnReminderCount();
    reminders.LoadReminders();
    reminders.StartReminderTimer();
    if (form->approvalsTab)
        form->approvalsTab->OpenApprovalLists();
    form->ShowTodayInStatusBar();
}

void AfterLogin(Program& p, qint64 userKey, const QString& userName)
{
    p.CurrentUser.UserName = userName;
    // The title is skipped when there is no main window; rights and loading still follow.
    if (p.windows().main())
        p.windows().main()->setWindowTitle(MainCaption(p) + QStringLiteral(". Пользователь: ") + userName);
    ApplyUserRights(p, userKey);
    LoadMainWindow(p);
}
