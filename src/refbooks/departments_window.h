#pragma once
// TSPR_PODR "Подразделения": the departments chooser. The caller shows it modally and reads ChosenDepartment
// (empty = nothing chosen); the department's key is the list's current row (currentDepartmentKey()). A double
// click on a row chooses; "Выбрать" stays hidden.

#include <QDialog>
#include <QVariant>

class Grid;
class Program;
class QLineEdit;
class QToolButton;

class TSPR_PODR : public QDialog {
    Q_OBJECT
public:
    explicit TSPR_PODR(Program& program, QWidget* parent = nullptr);

    QString ChosenDepartment;
    QVariant currentDepartmentKey() const;

    Grid* gridDepartments = nullptr;
    QLineEdit* edtDepartment = nullptr;  // "Подразделение"
    QToolButton* btnChoose = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;

public slots:
    void FormShow();
    void AddClick();
    void ReplaceClick();
    void DeleteClick();
    void ChooseClick();
    void RowClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadList(const QVariant& keepKey = QVariant());
    void loadRow(bool enable);
    void resetEditor();

    Program& program_;
    QVariant loadedKey_;  // the department whose name the editor holds
};
