#pragma once
// LineStateDialog: the state dialog of one approval or execution line, created once. The caller sets LineKind,
// LineRegister and LineKey and shows it modally; "Сохранить" writes the state, the actual date and time and the
// comment of the line, by its Код, when the line still holds what was loaded and the user may act for its person.

#include "core/entry_points.h"

#include <QDialog>
#include <QVariantList>

class DateField;
class Program;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TimeField;

class LineStateDialog : public QDialog, public LineStates {
    Q_OBJECT
public:
    LineStateDialog(Program& program, QWidget* parent = nullptr);

    // Inputs.
    int LineKind = 0;   // 0 approval, 1 execution
    Register LineRegister = Register::Internal;  // whose line table: DOPTAB1, SpisokSOG
    qint64 LineKey = 0;

    qint64 ShowLineState(int lineKind, Register reg, qint64 lineKey) override;

    // The stem of the journal texts: "Согласовани" or "Исполнени".
    QString stem() const;
    // The refusal when the line's person belongs to another user.
    QString refusal() const;

    QGroupBox* stateGroup = nullptr;
    DateField* dateEdit = nullptr;          // "Дата"
    TimeField* timeEdit = nullptr;          // "Время"
    QPlainTextEdit* commentEdit = nullptr;  // "Коментарий"
    QRadioButton* inProgressButton = nullptr;  // "В процессе"
    QRadioButton* doneButton = nullptr;        // "Согласовано" / "Исполнено"
    QRadioButton* notDoneButton = nullptr;     // "Не согласовано" / "Не исполнено"
    QPushButton* saveButton = nullptr;    // "Сохранить"
    QPushButton* cancelButton = nullptr;  // "Отмена"

public slots:
    void FormShow();
    // "Сохранить": writes the state when the line is as loaded; a refusal is shown and the dialog closes.
    void saveState();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString checkedState() const;

    Program& program_;
    QVariantList loaded_;  // the line's compared values as loaded; empty when it was not found
};
