#pragma once
// The quick filter bars above the two register lists: a search field with one value editor, an optional
// condition on a user parameter, "Применить" and "Сброс". Applying gives the list a statement over the whole
// register (every folder, still under the access rule and the folder lists). Every change of a value applies
// again: the change is taken up once the window is idle, so a burst of changes runs one statement, and a new
// statement stops the one still loading.
//
// One QuickFilterBar class serves both registers; the controls carry each register's own object names.

#include "core/entry_points.h"
#include "registers/quick_filter_store.h"
#include "registers/register_sql.h"

#include <QList>
#include <QWidget>

class DateField;
class Grid;
class Program;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class RegisterLists;

class QuickFilterBar : public QWidget {
    Q_OBJECT
public:
    QuickFilterBar(Program& program, RegisterLists& registers, Register reg, QWidget* parent);

    Register reg() const { return reg_; }

    // Controls (object names of the register: internal / correspondence).
    QComboBox* searchType = nullptr;   // SELECT_TYPE_SEARCH / SELECT_TYPE_SEARCH1
    QStackedWidget* pages = nullptr;   // PageControl1 / PageControl2, pages 0 to 5
    QLineEdit* searchText = nullptr;   // SEARCH_STR / SEARCH_STR1
    QLineEdit* person = nullptr;       // cxButtonEdit3 / SELECT_CONTR, tag = person key
    DateField* fromDate = nullptr;     // sDate / sDate1
    DateField* toDate = nullptr;       // eDate / eDate1
    QLineEdit* status = nullptr;       // SELECT_STATUS / SELECT_STATUS1, tag = status key
    QComboBox* typeName = nullptr;     // cxComboBox5 / cxComboBox1
    QComboBox* mark = nullptr;         // cxComboBox9 / cxComboBox10
    QCheckBox* paramSwitch = nullptr;  // cxCheckBox3 / cxCheckBox4
    QComboBox* paramChoice = nullptr;  // cxLookupComboBox1 / cxLookupComboBox2, data = KOD
    QWidget* textPanel = nullptr;
    QLineEdit* textParam = nullptr;
    QWidget* floatPanel = nullptr;
    QDoubleSpinBox* floatParam = nullptr;
    QComboBox* floatOperator = nullptr;  // floatParamU / floatParamU1
    QWidget* datePanel = nullptr;
    DateField* dateParamFrom = nullptr;  // dateParamS / dateParamE1
    DateField* dateParamTo = nullptr;    // dateParamE / dateParamS1
    QWidget* sprPanel = nullptr;
    QLineEdit* paramSpr = nullptr;       // tag = book key
    QPushButton* applyButton = nullptr;  // "Применить" cxButton28 / cxButton8
    QPushButton* resetButton = nullptr;  // "Сброс" cxButton35 / cxButton9
    QAction* personButton = nullptr;
    QAction* statusButton = nullptr;
    QAction* sprButton = nullptr;

    // The filtered statement of the list as the bar stands.
    SqlPart statement() const;
    // The statement "Сброс" opens before it clears the fields.
    SqlPart resetStatement() const;
    const QList<QuickFilterParam>& params() const { return params_; }

    // "Применить": runs the statement; a failure is shown when report is set, else dropped. Either way a failed
    // statement leaves the list empty. Answers whether it ran.
    bool apply(bool report);
    // A value changed: applies once the window is idle, unless another command has replaced the list's
    // statement meanwhile.
    void scheduleApply();
    bool applyPending() const;
    void applyNow();  // the pending apply at once (nothing when none is pending)
    void reset();     // "Сброс"
    void fillTypes();

public slots:
    void searchTypeChanged();  // shows the item's value page
    void choosePerson();
    void chooseStatus();
    void paramSwitchClicked();  // reloads the parameter list
    void paramChosen();
    void chooseBookValue();

private:
    void build();
    SqlPart searchCondition() const;
    SqlPart paramCondition() const;
    SqlPart tail() const;  // the folder lists and the access clause
    void runPending();

    Program& program_;
    RegisterLists& registers_;
    const Register reg_;
    QList<QuickFilterParam> params_;
    bool paramsOpen_ = false;
    QTimer* liveTimer_ = nullptr;
    SqlPart pendingOver_;  // the list's statement when the pending apply was asked for
};

// Both bars, the correspondence list's "Обновить" and the type lists.
class QuickFilters : public QObject, public TypeLists {
    Q_OBJECT
public:
    QuickFilters(Program& program, RegisterLists& registers, QObject* parent);

    QuickFilterBar* bar(Register reg) const { return bars_[registerIndex(reg)]; }

    void FillTypeLists() override;

public slots:
    void refreshCorrespondence();
    // A key in a filter-row editor of the correspondence list focuses that editor's column.
    void focusFilterColumn(int column);

private:
    Program& program_;
    RegisterLists& registers_;
    QuickFilterBar* bars_[2] = {};
};
