#pragma once
// TSPR_PODR "Подразделения": the departments chooser. The caller shows it modally and reads ChosenDepartment
// (empty = nothing chosen); the department's key is the list's current row (currentDepartmentKey()). A double
// click on a row chooses; "Выбрать" stays hidden.

#include "refbooks/name_book_window.h"

class TSPR_PODR : public NameBookWindow {
    Q_OBJECT
public:
    explicit TSPR_PODR(Program& program, QWidget* parent = nullptr);

    QString ChosenDepartment;
    QVariant currentDepartmentKey() const;

    Grid* gridDepartments = grid;
    QLineEdit* edtDepartment = editor;  // "Подразделение"
};
