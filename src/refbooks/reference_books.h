#pragma once
// ReferenceBooksWindow "Справочник": the reference-book window, one for the program. Its tabs keep the persons with their
// contacts and other data, the contact kinds, the positions, the document types, the departments, the user
// parameters and the document statuses; every tab edits in the shared pattern (edit_pattern.h).
//
// As a chooser the caller prepares it, shows it modally through the dialogs seam and reads the outputs:
//
//   ReferenceBooksWindow& f = *program.windows().find<ReferenceBooksWindow>();
//   f.preparePersons();                 // or prepareDepartments(true), prepareTypes(), prepareParams()
//   f.setPersonsMultiSelect(true);      // a multiple choice only, switched back afterwards
//   program.dialogs().execModal(f);
//   f.setPersonsMultiSelect(false);
//   if (f.PickedPersonKey != 0) ... f.PickedName, f.PickedOrg, f.SogMem ...
//
// Showing the window resets every output: a key 0 and empty texts mean "nothing chosen".

#include "core/entry_points.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <vector>

class DocTypesPage;
class NameBookPage;
class PersonsPage;
class Program;
class QTabWidget;
class StatusesWindow;
class UserParamsPage;

// One person of a multiple choice.
struct SogMemRow {
    qint64 AG_KOD = 0;       // AGENT.Код
    qint64 AG_ORG_KOD = 0;   // AG_ORG_ID
    QString AG_NAME;
    QString AG_ORG;
    QString AG_DOLG;
    QString AG_PODRADEL;     // the person's department (DOP1)
};

// A tab of the window that another part of the program fills (document types, user parameters): it is told
// when the window is shown and when the window returns to its viewing state.
class RefBookPage {
public:
    virtual ~RefBookPage() = default;
    virtual void formShow() {}
    virtual void viewingState() {}
};

class ReferenceBooksWindow : public QDialog, public ReferenceBookWindows {
    Q_OBJECT
public:
    explicit ReferenceBooksWindow(Program& program, QWidget* parent = nullptr);
    ~ReferenceBooksWindow() override;

    void OpenReferenceBooks() override;

    // Outputs.
    qint64 PickedPersonKey = 0;
    qint64 PickedOrgKey = 0;
    QString PickedName;
    QString PickedOrg;
    QString PickedPosition;        // the person's position, or the department chosen on "Подразделения"
    QString PickedDepartment;  // the person's department
    QString PickedTypeName;
    qint64 PickedTypeKey = 0;
    std::vector<SogMemRow> SogMem;  // the persons of a multiple choice, in the list's order
    // Код (as text) of the person last clicked or reached with the keyboard; the owner of contacts and other
    // data.
    QString CurrentAgentKey;

    // Chooser preparation.
    void preparePersons();
    void setPersonsMultiSelect(bool multiple);
    bool personsMultiSelect() const;
    // Shows "Подразделения"; showChoose makes its "Выбрать" visible until the window closes.
    void prepareDepartments(bool showChoose);
    void prepareTypes();
    void prepareParams();
    // Код of the department on the current row of "Подразделения" (what PickedPosition names); null when none.
    QVariant currentDepartmentKey() const;

    // A tab filled elsewhere joins the window's showing and viewing state; not owned.
    void attachPage(RefBookPage* page);

    QTabWidget* PageControl = nullptr;
    QWidget* tabPersons = nullptr;       // "Физические лица"
    QWidget* tabContactKinds = nullptr;  // "Виды контактов"
    QWidget* tabPositions = nullptr;     // "Должности"
    QWidget* tabTypes = nullptr;         // "Тип документа" (filled by the document types)
    QWidget* tabDepartments = nullptr;   // "Подразделения"
    QWidget* tabParams = nullptr;        // "Пользовательские параметры" (filled by the user parameters)
    QWidget* tabStatuses = nullptr;      // "Статус документа"
    PersonsPage* Persons = nullptr;
    NameBookPage* ContactKinds = nullptr;
    NameBookPage* Positions = nullptr;
    NameBookPage* Departments = nullptr;
    DocTypesPage* Types = nullptr;
    UserParamsPage* Params = nullptr;
    StatusesWindow* StatusBook = nullptr;  // the status book on its tab, created the first time the window shows

public slots:
    void FormShow();
    // The outer tabs' change handler: the viewing state, then the choice lists of the editors.
    void PageControlChange();
    // Every tab's editors emptied and disabled, adding ended, "Заменить" and "Удалить" disabled.
    void ViewingState();
    void DepartmentChosen();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    Program& program_;
    std::vector<RefBookPage*> pages_;
    bool departmentChooseShown_ = false;
};
