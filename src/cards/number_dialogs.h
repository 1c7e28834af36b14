#pragma once
// AutoNumberDialog "Настройки нумерации документов" and DocumentNumberDialog "Введите номер документа", one of each for the
// program; NumberingWindows is the entry point that shows them.

#include "core/entry_points.h"

#include <QDialog>

class Program;
class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class AutoNumberDialog : public QDialog {
    Q_OBJECT
public:
    explicit AutoNumberDialog(Program& program, QWidget* parent = nullptr);

    // Per register, in the order d, v, i.
    QCheckBox* chkAuto[3] = {};     // "Включить автонумерацию"
    QLineEdit* edtPrefix[3] = {};   // "Обозначение", at most 10 characters
    QSpinBox* spnCount[3] = {};     // "Текущий номер"
    QCheckBox* chkNoRepeat[3] = {}; // "Запретить повторение номеров"
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void FormShow();
    void SaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Program& program_;
    int shownCount_[3] = {};
};

class DocumentNumberDialog : public QDialog {
    Q_OBJECT
public:
    explicit DocumentNumberDialog(Program& program, QWidget* parent = nullptr);

    QLineEdit* number = nullptr;   // "Номер"
    QLineEdit* typedoc = nullptr;  // "Тип документа"; its "tag" property holds the type key, 0 for none
    QAction* typeButton = nullptr;
    QPushButton* btnContinue = nullptr;  // "Продолжить"
    QPushButton* btnCancel = nullptr;    // "Отмена"
    int Flag = 0;                        // 1 go on, 0 cancelled
    QString RegisterLetter;              // "d", "v", "i" or empty; set by the caller
    QString ProposedNumber;              // the register's next number offered, empty when none

    qint64 typeKey() const;
    void setTypeKey(qint64 key);

public slots:
    void ContinueClick();
    void CancelClick();
    void chooseType();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Program& program_;
};

class NumberingWindows : public QObject, public DocumentNumbering {
public:
    NumberingWindows(Program& program, DocumentNumberDialog* prompt, AutoNumberDialog* settings, QObject* parent);
    DocumentNumberAnswer AskDocumentNumber(const QString& letter, const QString& number, qint64 typeKey,
                                           const QString& typeName) override;
    void OpenNumberingSettings() override;
    bool NumberTaken(const QString& letter, const QString& number) override;

private:
    Program& program_;
    DocumentNumberDialog* prompt_;
    AutoNumberDialog* settings_;
};
