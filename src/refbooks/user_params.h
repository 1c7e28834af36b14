#pragma once
// The tab "Пользовательские параметры" of the reference-book window: the parameter definitions (USER_PARAMS)
// of both registers. The editors are always enabled and keep their content between uses; there is no "Новый"
// step. After every add, replace and delete the register lists' parameter columns are rebuilt, so the next
// loading of a list shows the new set.
//
// Object names: list "gridParams", tool bar "toolBarParams" (disabled by IS_MAIN_PARAM), book field
// "edtParamBook" with its button action "actParamBook".

#include "data/register_info.h"
#include "refbooks/reference_books.h"

#include <QWidget>

struct UserParam;
class Grid;
class QAction;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

class UserParamsPage : public QWidget, public RefBookPage {
    Q_OBJECT
public:
    UserParamsPage(Program& program, ReferenceBooksWindow& form, QWidget* parent);

    void formShow() override;
    void load(const QVariant& keepKey = QVariant());
    // The register switch.
    void setRegister(Register reg);

    Grid* gridParams = nullptr;
    QLineEdit* edtParamName = nullptr;    // "Наименование"
    QSpinBox* edtParamPos = nullptr;      // "Позиция"
    QRadioButton* rbInternal = nullptr;   // "Внутренних документов"
    QRadioButton* rbLtr = nullptr;        // "Внешних документов и корреспонденции"
    QRadioButton* rbText = nullptr;       // "Текст"
    QRadioButton* rbFloat = nullptr;      // "Число"
    QRadioButton* rbDate = nullptr;       // "Дата"
    QRadioButton* rbSpr = nullptr;        // "Справочник"
    QLineEdit* edtParamBook = nullptr;    // the book's name (read only)
    QAction* actParamBook = nullptr;      // opens UserBooksWindow
    QToolButton* btnParamAdd = nullptr;
    QToolButton* btnParamReplace = nullptr;
    QToolButton* btnParamDelete = nullptr;
    qint64 bookKey = 0;                   // the book remembered for "Справочник"

public slots:
    void RowClick();
    void chooseBook();
    void AddClick();
    void ReplaceClick();
    void DeleteClick();

private:
    Register chosenRegister() const;
    QString checkedType() const;
    UserParam editedParam() const;  // the editors' values
    // Rebuilds the parameter columns of both register lists; a failure is shown.
    void rebuildColumns();

    Program& program_;
    ReferenceBooksWindow& form_;
};
