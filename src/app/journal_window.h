#pragma once
// JournalWindow "Журнал изменений": the rows of the change journal of a period, with print and exports.
// Only reads. The list is a window onto the journal (it grows by the year): the rows on screen are read by KOD.

#include <QDialog>

class DateField;
class Grid;
class Program;
class QToolButton;

class JournalWindow : public QDialog {
    Q_OBJECT
public:
    explicit JournalWindow(Program& program, QWidget* parent = nullptr);

    // Shows the window modally with the last 90 days; for administrators only.
    void showModalForAdministrator();

    Grid* journalGrid = nullptr;
    DateField* dateFrom = nullptr;  // "Период с "
    DateField* dateTo = nullptr;    // "по"
    QToolButton* btnExcel = nullptr;
    QToolButton* btnHtml = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnRefresh = nullptr;

public slots:
    void showLastQuarter();  // the period of the last 90 days, then its rows
    // The rows of the period, or of the whole journal when a date box is empty. A failure is shown.
    void refresh();
    // Printing and the exports: nothing for a user who may not print or export (IS_PRINT).
    void print();
    void exportToExcel();
    void exportToHtml();

private:
    bool mayPrint() const;
    Program& program_;
};
