#pragma once
// InternalPrintWindow (internal documents) and CorrespondencePrintWindow (correspondence) "Печать нескольких карточек": the rows of the register
// list as it stands, marked by a click; "Печатать карточки" writes a card for every marked document the user may
// open into KAR.htm (0600, in the user's own folder of written-out copies) and shows it in the card viewer. The marks (CHECK_FOR_PRINT) are shared by every user;
// opening the window clears those of its register.

#include "reports/card_print_store.h"

#include <QDialog>
#include <QStringList>

class Grid;
class Program;
class RegisterLists;
class QCheckBox;
class QPushButton;
struct SqlRows;

// The path of KAR.htm; creates the user's folder when missing. Throws FileError.
QString CardPrintFile();

class CardPrintWindow : public QDialog {
    Q_OBJECT
public:
    CardPrintWindow(Program& program, RegisterLists& lists, Register reg, QWidget* parent = nullptr);

    // The objectName of the register's window: TForm11, TForm10.
    static QString windowName(Register reg);

    // The opening: clears the marks, lists the rows of the main list, shows the window modally.
    void showModalForPrinting();

    Grid* documentList = nullptr;
    QPushButton* printButton = nullptr;     // "Печатать карточки"
    QCheckBox* checkNoSenders = nullptr;    // correspondence: "Не печатать отправителей и получателей"

    // The lines of KAR.htm for the rows (whole document rows, database order).
    QStringList cardLines(const SqlRows& rows);

public slots:
    void toggleMark(int row);
    // "Печатать карточки": KAR.htm of the marked documents the user may open, shown in the card viewer. Nothing
    // for a user who may not print or export (IS_PRINT).
    void printMarkedCards();

private:
    void reload();

    Program& program_;
    RegisterLists& lists_;  // the main lists: their statements, page and captions
    const Register reg_;
    CardPrintStore store_;
};

class InternalPrintWindow : public CardPrintWindow {
    Q_OBJECT
public:
    InternalPrintWindow(Program& program, RegisterLists& lists, QWidget* parent = nullptr)
        : CardPrintWindow(program, lists, Register::Internal, parent)
    {
    }
};

class CorrespondencePrintWindow : public CardPrintWindow {
    Q_OBJECT
public:
    CorrespondencePrintWindow(Program& program, RegisterLists& lists, QWidget* parent = nullptr)
        : CardPrintWindow(program, lists, Register::Correspondence, parent)
    {
    }
};
