#pragma once
// JournalWindow "Журнал изменений": the rows of the change journal of a period, with print and exports.
// Only reads.

#include <QDialog>

class DateField;
class Grid;
class Program;
class QToolButton;

class JournalWindow : public QDialog {
    Q_OBJECT
public:
    explicit JournalWindow(Program& program, QWidget* parent = nullptr);

    // Shows the window modally; for administrators only.
    void open();

    Grid* cxGrid1 = nullptr;
    DateField* dateFrom = nullptr;  // "Период с "
    DateField* dateTo = nullptr;    // "по"
    QToolButton* btnExcel = nullptr;
    QToolButton* btnHtml = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnRefresh = nullptr;

public slots:
    void FormShow();
    // The rows of the period, or of the whole journal when a date box is empty. A failure is shown.
    void RefreshClick();
    void PrintClick();
    void ExcelClick();
    void HtmlClick();

private:
    Program& program_;
};
