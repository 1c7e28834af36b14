#pragma once
// FileReportWindow "Отчет по файлам": the attachments of both registers found by file name, description, document
// number and dates, one row per attachment with its document's main fields, for the documents the user may see.
// Opens the attachment or its document. Only reads (opening a stored file writes a working copy). Each page's
// list is a window onto the attachments (they grow with the registers): the rows on screen are read by KODFILE.

#include "data/register_info.h"

#include <QWidget>

class DateField;
class Grid;
class Program;
class QLineEdit;
class QTabWidget;
class QToolButton;

class FileReportWindow : public QWidget {
    Q_OBJECT
public:
    explicit FileReportWindow(Program& program, QWidget* parent = nullptr);

    QTabWidget* pages = nullptr;  // 0 internal documents, 1 correspondence
    Grid* internalFiles = nullptr;  // cxGridDBTableView1
    Grid* ltrFiles = nullptr;       // cxGridDBTableView2
    QLineEdit* NAMEFILE = nullptr;
    QLineEdit* COMMENT = nullptr;
    DateField* DATE_ADD_START = nullptr;
    DateField* DATE_ADD_END = nullptr;
    DateField* DATE_START = nullptr;
    DateField* DATE_END = nullptr;
    QLineEdit* NOMER = nullptr;
    QToolButton* btnBuild = nullptr;   // "Сформировать / Обновить"
    QToolButton* btnExport = nullptr;  // "Экспорт"
    QToolButton* btnOpen = nullptr;    // "Открыть документ", with the pop-up menu
    QToolButton* btnClear = nullptr;   // "Очистить"

    Grid* currentGrid() const { return files(shownRegister()); }
    Grid* files(Register reg) const { return reg == Register::Internal ? internalFiles : ltrFiles; }
    Register shownRegister() const;  // the register of the page showing
    Register gridRegister(const Grid* grid) const
    {
        return grid == internalFiles ? Register::Internal : Register::Correspondence;
    }

public slots:
    void applyExportRight();  // "Экспорт" off for a user without the right to print
    void buildReport();       // "Сформировать / Обновить" and a change of page
    void clearFilters();      // "Очистить": the filters and both lists
    void exportToExcel();
    void openDocument();    // "Открыть документ"
    void openAttachment();  // "Открыть файл (ссылку)"

protected:
    void showEvent(QShowEvent* event) override;

private:
    Program& program_;
};
