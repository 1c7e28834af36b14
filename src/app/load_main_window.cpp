#include "app/load_main_window.h"

#include "app/main_window.h"
#include "app/program.h"
#include "data/schema_upgrade.h"

#include <QLayout>
#include <QTabWidget>

namespace {

// A window created by the hook inside a tab page: owned by the page, without border, filling it.
void embedInPage(Program& p, const char* pageName, const std::function<QWidget*(QWidget*)>& create)
{
    if (!create || !p.Form1)
        return;
    QWidget* page = p.Form1->MainTabs->findChild<QWidget*>(QString::fromLatin1(pageName));
    if (!page)
        return;
    QWidget* window = create(page);
    if (!window)
        return;
    window->setParent(page, Qt::Widget);
    page->layout()->addWidget(window);
    window->show();
}

}  // namespace

void LoadMainWindow(Program& p)
{
    ProgramHooks& h = p.hooks;
    UpgradeSchema(p.mainDb(), p.ProgramVersion);

    if (h.AddParamColumns) {
        h.AddParamColumns(0);
        h.AddParamColumns(1);
    }
    if (h.BuildParamColumns) {
        p.DocParamColumns = h.BuildParamColumns(0);
        p.LtrParamColumns = h.BuildParamColumns(1);
    }

    if (h.OpenLtrFolders)
        h.OpenLtrFolders();
    if (h.OpenDocFolders)
        h.OpenDocFolders();

    embedInPage(p, "cxTabSheet3", h.CreateReportWindow);
    embedInPage(p, "cxTabSheet25", h.CreateFileReportWindow);

    if (h.OpenApprovalLists)
        h.OpenApprovalLists();
    if (h.FillTypeLists)
        h.FillTypeLists();
    if (h.LoadReminders)
        h.LoadReminders();

    if (p.Form1)
        p.Form1->ShowTodayInStatusBar();
}
