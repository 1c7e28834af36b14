#pragma once
// InternalExcelImport "Загрузка документов" and CorrespondenceExcelImport "Загрузка корреспонденции": the rows of a workbook's
// first sheet become new documents of the register, in the folder selected in its tree. The user tells for each
// field which sheet column feeds it; a row whose identifier the register knows already is skipped, so a workbook
// may be loaded again. Values their columns do not take are listed before anything is written, and the user skips
// those rows or stops. The whole load is one transaction: an error leaves the register as it was. A workbook is
// read on another thread ("Отмена" stops it); opening another keeps the choices whose columns it still has.

#include "data/register_info.h"
#include "platform/workbook.h"
#include "reports/excel_import_store.h"

#include <QDialog>

#include <memory>

class Grid;
class Program;
class RegisterLists;
class QComboBox;
class QProgressBar;
class QTableWidget;
class QToolButton;

class ExcelImportWindow : public QDialog {
    Q_OBJECT
public:
    ExcelImportWindow(Program& program, RegisterLists& lists, Register reg, QWidget* parent = nullptr);

    // The objectName of the register's window: TImportExcel, TImportExcelLTR.
    static QString windowName(Register reg);

    // Shows the window modally.
    void showModalForImport();

    QToolButton* openButton = nullptr;    // "Открыть файл"
    QToolButton* importButton = nullptr;  // "Импортировать данные"
    QToolButton* cancelButton = nullptr;  // "Отмена"
    QToolButton* helpButton = nullptr;
    Grid* sheetGrid = nullptr;               // the sheet
    QTableWidget* mappingTable = nullptr;  // the mapping rows: caption, header chosen
    QComboBox* loadKind = nullptr;         // "Вид загрузки" (correspondence)
    QProgressBar* progressBar = nullptr;

    using Target = ExcelImportTarget;

    // The mapping row of that caption, or null.
    QComboBox* mapping(const QString& caption) const;
    const WorkbookSheet& sheet() const { return sheet_; }

public slots:
    // "Открыть файл": reads a workbook and offers its columns.
    void openWorkbook();
    // "Импортировать данные": checks the choices and rights, then loads the sheet.
    void importSheet();
    // "Отмена": stops a read or a load, else closes the window.
    void cancelOrClose();
    void showHelp();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void clearMappings();
    // Reads the workbook on another thread while the window shows its progress; "Отмена" stops it. False when
    // it was stopped or failed (error then says why).
    bool readInBackground(const QString& file, WorkbookSheet* sheet, QString* error);
    // Whether the user may create documents in the register and in the tree's folder; says why not.
    bool importAllowed(QString* folder);
    ExcelImportStore::Result importRows(const QString& folder, const QSet<int>& skip);
    // The sheet column of each mapped field (-1 none), and the correspondence page's code ("1", "2").
    QList<int> sources() const;
    QString loadKindCode() const;
    // Lists the values their columns do not take (row, field, value); true when the user skips those rows.
    bool askSkipProblems(const QList<ExcelImportStore::Problem>& problems);

    Program& program_;
    RegisterLists& lists_;  // the main lists: the folder the rows go to
    const Register reg_;
    const QList<Target>& targets_;
    WorkbookSheet sheet_;
    std::shared_ptr<WorkbookProgress> reading_;
    bool loaded_ = false;
    bool stop_ = false;
};

class InternalExcelImport : public ExcelImportWindow {
    Q_OBJECT
public:
    InternalExcelImport(Program& program, RegisterLists& lists, QWidget* parent = nullptr)
        : ExcelImportWindow(program, lists, Register::Internal, parent)
    {
    }
};

class CorrespondenceExcelImport : public ExcelImportWindow {
    Q_OBJECT
public:
    CorrespondenceExcelImport(Program& program, RegisterLists& lists, QWidget* parent = nullptr)
        : ExcelImportWindow(program, lists, Register::Correspondence, parent)
    {
    }
};
