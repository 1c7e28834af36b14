#pragma once
// The tab "Физические лица" of the reference-book window: the persons ("Основные") with their contacts
// ("Контакты") and other data ("Прочее"), each inner tab with its list and the editing pattern.
//
// The organization field opens the start-up window "TORGS" as a chooser, which answers through the properties
// ChosenOrgKey / ChosenOrgName; the user field the UserChooser entry point (a key of 0: nothing chosen). A key remembered with a field is dropped when the user edits the field's text by hand, so
// a typed organization is looked up by its name and a typed user name links no user.

#include "refbooks/person_store.h"

#include <QString>
#include <QVariant>
#include <QWidget>

class EditPattern;
class Grid;
class Program;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class ReferenceBooksWindow;
struct PersonFields;

// "Контакты" and "Прочее": the rows of one table that belong to the current person, two text fields each.
struct PairBookPageSetup {
    QString prefix;           // "Contact", "Other": panelPEdit, panelPChange, btnPNew ..., gridP, lblPHint
    QString barName;
    QString valueEditorName, secondEditorName;
    QString valueField, secondField;   // list fields, in the order the statements take them
    QString valueCaption, secondCaption;
    QString valueEditorCaption, secondEditorCaption;
    bool secondIsCombo = false;  // the second field offers the contact kinds and accepts free text
    PersonDetail detail = PersonDetail::Contacts;  // the rows the page lists and writes
    QString deleteQuestion;
};

class PairBookPage : public QWidget {
    Q_OBJECT
public:
    PairBookPage(Program& program, ReferenceBooksWindow& form, PairBookPageSetup desc, QWidget* parent);

    void load(const QVariant& keepKey = QVariant());
    void viewing();

    Grid* grid = nullptr;
    QLineEdit* valueEditor = nullptr;
    QLineEdit* secondEditor = nullptr;     // "Прочее"
    QComboBox* secondCombo = nullptr;  // "Контакты"
    QWidget* panel = nullptr;
    QToolButton* btnNew = nullptr;
    QToolButton* btnCancel = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;
    EditPattern* pattern = nullptr;

public slots:
    void NewClick();
    void SaveClick();
    void ReplaceClick();
    void DeleteClick();

private:
    void loadRow(bool enable);
    QString second() const;

    Program& program_;
    ReferenceBooksWindow& form_;
    PairBookPageSetup setup_;
};

class PersonsPage : public QWidget {
    Q_OBJECT
public:
    PersonsPage(Program& program, ReferenceBooksWindow& form, QWidget* parent);

    void loadPersons(const QVariant& keepKey = QVariant());
    void loadCurrentInner();  // the list of the inner tab shown
    void viewing();
    void fillChoiceLists();
    void setMultiSelect(bool multiple);
    bool multiSelect() const { return multiple_; }
    void showHeaderNotChosen();

    QTabWidget* pages = nullptr;  // "Основные", "Контакты", "Прочее"
    QLabel* lblAgentHeader = nullptr;
    QLabel* lblMultiHint = nullptr;
    Grid* gridAgents = nullptr;
    QLineEdit* edtAgName = nullptr;
    QLineEdit* edtAgOrg = nullptr;
    QComboBox* cbAgDepartment = nullptr;
    QComboBox* cbAgPosition = nullptr;
    QLineEdit* edtAgMail = nullptr;
    QLineEdit* edtAgUser = nullptr;
    QAction* actChooseOrg = nullptr;
    QAction* actChooseUser = nullptr;
    QToolButton* btnAgentChoose = nullptr;
    QToolButton* btnAgentNew = nullptr;
    QToolButton* btnAgentCancel = nullptr;
    QToolButton* btnAgentSave = nullptr;
    QToolButton* btnAgentReplace = nullptr;
    QToolButton* btnAgentDelete = nullptr;
    EditPattern* pattern = nullptr;
    PairBookPage* contacts = nullptr;
    PairBookPage* other = nullptr;

    qint64 orgKey() const { return orgKey_; }
    qint64 userKey() const { return userKey_; }

public slots:
    void PagesChange(int index);
    void RowClick();
    void NewClick();
    void SaveClick();
    void ReplaceClick();
    void DeleteClick();
    void ChooseClick();
    void ChooseOrgClick();
    void ChooseUserClick();

private:
    void loadRow();
    PersonFields fields() const;

    Program& program_;
    ReferenceBooksWindow& form_;
    qint64 orgKey_ = 0;
    qint64 userKey_ = 0;
    bool multiple_ = false;
    bool switching_ = false;
};
