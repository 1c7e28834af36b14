/*
 * Builds the tabbed reference-book window, drives its pages through viewing state and loading, and
 * hands a choice back through the Picked fields. A caller first runs a prepare method, which
 * selects the tab and puts the pages in viewing state, and then shows the window. Showing it leads
 * through showEvent to FormShow, which clears the Picked fields and reloads the lists. Closing
 * goes through done(), which takes back the temporary choose button. Pages in pages_ are served by
 * loops, the others by name.
 */
#include "refbooks/reference_books.h"

#include "core/program.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/document_types_page.h"
#include "refbooks/name_book_page.h"
#include "refbooks/persons_page.h"
#include "refbooks/refbook_widgets.h"
#include "refbooks/small_books.h"
#include "refbooks/statuses_window.h"
#include "refbooks/user_params.h"

#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

ReferenceBooksWindow::ReferenceBooksWindow(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("Справочник"));
    resize(1000, 680);

    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("cxPageControl1"));
    layout->addWidget(PageControl);

    // The order of these calls is the order of the tabs. Each call also gives its tab the layout
    // that the addWidget calls below need.
    tabPersons = addTabPage(PageControl, "tabPersons", QStringLiteral("Физические лица"));
    tabContactKinds = addTabPage(PageControl, "tabContactKinds", QStringLiteral("Виды контактов"));
    tabPositions = addTabPage(PageControl, "tabPositions", QStringLiteral("Должности"));
    tabTypes = addTabPage(PageControl, "tabTypes", QStringLiteral("Тип документа"));
    tabDepartments = addTabPage(PageControl, "tabDepartments", QStringLiteral("Подразделения"));
    tabParams = addTabPage(PageControl, "tabParams", QStringLiteral("Пользовательские параметры"));
    tabStatuses = addTabPage(PageControl, "tabStatuses", QStringLiteral("Статус документа"));

    Persons = new PersonsPage(program_, *this, tabPersons);
    tabPersons->layout()->addWidget(Persons);

    NameBookPageSetup kinds;
    kinds.prefix = QStringLiteral("ContactKind");
    kinds.barName = QStringLiteral("toolBarContactKinds");
    kinds.listCaption = QStringLiteral("Виды контактов");
    kinds.editorCaption = QStringLiteral("Вид контакта");
    kinds.nameField = QStringLiteral("VID_CON");
    kinds.helpKey = "ContactSpr";
    kinds.listSql = ContactKindListSql();
    kinds.deleteQuestion = QStringLiteral("Удалить вид контакта?");
    kinds.keyboardLoads = false;
    // The write callbacks capture this, so they may run only while the window exists.
    kinds.writes.add = [this](const QString& name) { return AddContactKind(program_, name); };
    kinds.writes.replace = [this](qint64 key, const QString& name) { return ReplaceContactKind(program_, key, name); };
    kinds.writes.remove = [this](qint64 key) { DeleteContactKind(program_, key); };
    ContactKinds = new NameBookPage(program_, *this, kinds, tabContactKinds);
    tabContactKinds->layout()->addWidget(ContactKinds);

    NameBookPageSetup positions;
    positions.prefix = QStringLiteral("Position");
    positions.barName = QStringLiteral("toolBarPositions");
    positions.listCaption = QStringLiteral("Должности");
    positions.editorCaption = QStringLiteral("Должность");
    positions.nameField = QStringLiteral("DOLG");
    positions.helpKey = "DoljnSpr";
    positions.listSql = PositionListSql();
    positions.deleteQuestion = QStringLiteral("Удалить должность?");
    positions.writes.add = [this](const QString& name) { return AddPosition(program_, name); };
    positions.writes.replace = [this](qint64 key, const QString& name) { return ReplacePosition(program_, key, name); };
    positions.writes.remove = [this](qint64 key) { DeletePosition(program_, key); };
    Positions = new NameBookPage(program_, *this, positions, tabPositions);
    tabPositions->layout()->addWidget(Positions);

    Types = new DocTypesPage(program_, *this, tabTypes);
    tabTypes->layout()->addWidget(Types);

    NameBookPageSetup departments;
    departments.prefix = QStringLiteral("Department");
    departments.barName = QStringLiteral("toolBarDepartments");
    departments.listCaption = QStringLiteral("Подразделение");
    departments.editorCaption = QStringLiteral("Подразделение");
    departments.nameField = QStringLiteral("DOLG");
    departments.helpKey = "PodrazdelSpr";
    departments.listSql = DepartmentListSql();
    departments.deleteQuestion = QStringLiteral("Удалить подразделение?");
    // Of the three name books set up here only this one asks for a choose button;
    // prepareDepartments and done() switch its visibility.
    departments.chooseButton = true;
    departments.writes = DepartmentWrites(program_, this);
    Departments = new NameBookPage(program_, *this, departments, tabDepartments);
    tabDepartments->layout()->addWidget(Departments);
    connect(Departments, &NameBookPage::chosen, this, &ReferenceBooksWindow::DepartmentChosen);

    Params = new UserParamsPage(program_, *this, tabParams);
    tabParams->layout()->addWidget(Params);

    // Connected only after the pages exist: adding the first tab already changes the current
    // index, and the handler would then reach pages not yet created.
    connect(PageControl, &QTabWidget::currentChanged, this, &ReferenceBooksWindow::PageControlChange);

}

ReferenceBooksWindow::~ReferenceBooksWindow() = default;

// The handler is called directly because the tab control sends no signal when the tab stays the
// same.
void ReferenceBooksWindow::OpenReferenceBooks()
{
    // "Редактировать справочники" of the main window: the change handler, then the window on its current tab.
    PageControlChange();
    program_.dialogs().execModal(*this);
}

// Keeps the pointer only and deletes nothing, so an attached page must live as long as the window
// uses it. From then on FormShow and ViewingState include the page.
void ReferenceBooksWindow::attachPage(RefBookPage* page)
{
    pages_.push_back(page);
}

void ReferenceBooksWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void ReferenceBooksWindow::FormShow()
{
    // Created at the first show and kept, so later shows do not embed a second one.
    if (!StatusBook) {
        StatusBook = new StatusesWindow(program_, tabStatuses);
        StatusBook->embed(tabStatuses);
    }

    // Cleared at each show, before any loading, so closing without a choice leaves empty names and
    // zero keys, not those of the previous use.
    PickedPersonKey = 0;
    PickedName.clear();
    PickedOrg.clear();
    PickedPosition.clear();
    PickedDepartment.clear();
    PickedTypeName.clear();
    // The keys that go with a name are reset too, so a caller never reads the key of an earlier choice.
    PickedOrgKey = 0;
    PickedTypeKey = 0;

    ViewingState();
    // Passes the page its own mode: a mode set through setPersonsMultiSelect before the show stays
    // in force and is applied again after ViewingState.
    Persons->setMultiSelect(Persons->multiSelect());

    // Persons come first because the inner lists show the rows of the current person.
    Persons->loadPersons();
    Persons->loadCurrentInner();
    ContactKinds->load();
    Positions->load();
    Departments->load();
    for (RefBookPage* page : pages_)
        page->formShow();
    // Runs after the loads, so none of them can overwrite the header it sets.
    Persons->showHeaderNotChosen();
}

// Touches every page, not just the visible one. A new page must be attached or added here by name,
// and the same holds for FormShow. It needs the finished constructor, since the pages are used
// without null checks.
void ReferenceBooksWindow::ViewingState()
{
    Persons->viewing();
    Persons->contacts->viewing();
    Persons->other->viewing();
    ContactKinds->viewing();
    Positions->viewing();
    Departments->viewing();
    for (RefBookPage* page : pages_)
        page->viewingState();
}

void ReferenceBooksWindow::PageControlChange()
{
    ViewingState();
    // Filled again on each tab change, so entries edited on another tab can reach the choice lists
    // of the persons page.
    Persons->fillChoiceLists();
}

// When another tab was current, setCurrentWidget triggers the handler a second time through the
// signal. Index 0 is the inner tab with the persons themselves.
void ReferenceBooksWindow::preparePersons()
{
    PageControlChange();
    PageControl->setCurrentWidget(tabPersons);
    Persons->pages->setCurrentIndex(0);
}

void ReferenceBooksWindow::setPersonsMultiSelect(bool multiple)
{
    Persons->setMultiSelect(multiple);
}

bool ReferenceBooksWindow::personsMultiSelect() const
{
    return Persons->multiSelect();
}

// Call it before showing the window. With true, the button appears and the flag is set; done()
// then hides the button and clears the flag, so the next plain opening comes without it. With
// false, the button is hidden at once and done() has nothing to undo.
void ReferenceBooksWindow::prepareDepartments(bool showChoose)
{
    PageControl->setCurrentWidget(tabDepartments);
    PageControlChange();
    departmentChooseShown_ = showChoose;
    Departments->btnChoose->setVisible(showChoose);
}

void ReferenceBooksWindow::prepareTypes()
{
    PageControl->setCurrentWidget(tabTypes);
    PageControlChange();
}

void ReferenceBooksWindow::prepareParams()
{
    PageControl->setCurrentWidget(tabParams);
    PageControlChange();
}

QVariant ReferenceBooksWindow::currentDepartmentKey() const
{
    return Departments->currentKey();
}

void ReferenceBooksWindow::DepartmentChosen()
{
    // Without a current row the window stays open and nothing is picked.
    if (Departments->grid->currentRow() < 0)
        return;
    // The department's name goes out in PickedPosition and must be read before the next show
    // clears it.
    PickedPosition = Departments->currentName();
    accept();
}

// QDialog sends accept, reject and the close button through here, so the choose button is taken
// back however the window is closed. This happens before the base call, which hides the window and
// ends its modal loop.
void ReferenceBooksWindow::done(int result)
{
    if (departmentChooseShown_) {
        departmentChooseShown_ = false;
        Departments->btnChoose->hide();
    }
    QDialog::done(result);
}
