#pragma once
// DepartmentsWindow "Подразделения": the departments chooser. The caller shows it modally and reads ChosenDepartment
// (empty = nothing chosen); the department's key is the list's current row (currentDepartmentKey()). A double
// click on a row chooses; "Выбрать" stays hidden.

#include "refbooks/name_book_window.h"

class DepartmentsWindow : public NameBookWindow {
    Q_OBJECT
public:
    explicit DepartmentsWindow(Program& program, QWidget* parent = nullptr);

    QString ChosenDepartment;
    QVariant currentDepartmentKey() const;

    Grid* gridDepartments = grid;
    QLineEdit* edtDepartment = editor;  // "Подразделение"
};
