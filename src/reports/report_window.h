#pragma once
// ReportWindow "Отчеты": the documents of one register chosen by a set of filters, with the columns of the register
// lists, and optionally each document's linked documents as detail rows. Created after the login inside the main
// window's tab "Отчеты" (the register grids carry their parameter columns then). Only reads.
//
// Masters and detail rows alike are limited to what the user's register lists would show him: the access rule
// and the folder lists. The masters are a window onto the register (the rows on screen read by Код); the detail
// levels hold the links of the focused master only (one document's links), and the export reads each master's
// links when it writes that master.

#include "core/entry_points.h"
#include "registers/register_sql.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class DateField;
class Grid;
class Program;
class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabWidget;
class QToolButton;

class ReportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReportWindow(Program& program, QWidget* parent = nullptr);

    // Tool bar. The main window already has buttons named RzToolButton1/21/23, so these carry names of their own.
    QToolButton* btnBuild = nullptr;   // "Сформировать / Обновить"
    QToolButton* btnExport = nullptr;  // "Экспорт"
    QToolButton* btnClear = nullptr;   // "Очистить"
    QToolButton* btnHelp = nullptr;

    QTabWidget* cxPageControl3 = nullptr;  // 0 internal documents, 1 correspondence

    // Internal page (fIn).
    QComboBox* cxComboBox7 = nullptr;  // "Тип "
    DateField* cxDateEdit17 = nullptr;  // "Срок выполнения с"
    DateField* cxDateEdit18 = nullptr;  // "по"
    QRadioButton* inFilesWith = nullptr;  // "С файлами"
    QRadioButton* inFilesWithout = nullptr;
    QRadioButton* inFilesAll = nullptr;
    QRadioButton* inDoneAll = nullptr;  // "Все"
    QRadioButton* inNotDone = nullptr;  // "Не выполнен"
    QRadioButton* inPartlyDone = nullptr;  // "Выполнен частично"
    QRadioButton* inDone = nullptr;  // "Выполнен"
    QRadioButton* inLinksWith = nullptr;  // "Есть связанные"
    QRadioButton* inLinksWithout = nullptr;  // "Без связанных"
    QRadioButton* inLinksAll = nullptr;
    QCheckBox* inShowLinked = nullptr;  // "Отображать связанные документы"

    // Correspondence page (fOut).
    QComboBox* cxComboBox3 = nullptr;  // "Вид": "Все", "Исходящие", "Входящие"
    QComboBox* cxComboBox4 = nullptr;  // "Тип"
    QCheckBox* outNoNumber = nullptr;  // "Без номера"
    QCheckBox* outControl = nullptr;   // "На контроле"
    QRadioButton* outExecuted = nullptr;     // "Исполненные"
    QRadioButton* outNotExecuted = nullptr;  // "Не исполненные"
    QRadioButton* outExecutedAll = nullptr;
    DateField* cxDateEdit15 = nullptr;  // "Срок выполнения с"
    DateField* cxDateEdit16 = nullptr;  // "по"
    QRadioButton* outDone = nullptr;  // "Выполнен"
    QRadioButton* outNotDone = nullptr;  // "Не выполнен"
    QRadioButton* outPartlyDone = nullptr;  // "Выполнен частично"
    QRadioButton* outDoneAll = nullptr;
    DateField* cxDateEdit5 = nullptr;  // "Период с"
    DateField* cxDateEdit6 = nullptr;  // "по"
    QRadioButton* outMonth = nullptr;  // "За месяц"
    QRadioButton* outWeek = nullptr;   // "За неделю"
    QRadioButton* outDay = nullptr;    // "За день"
    QRadioButton* outUndated = nullptr;  // "Не указана"
    QRadioButton* outPeriodAll = nullptr;
    QRadioButton* outFilesWith = nullptr;
    QRadioButton* outFilesWithout = nullptr;
    QRadioButton* outFilesAll = nullptr;
    QRadioButton* outLinksWith = nullptr;
    QRadioButton* outLinksWithout = nullptr;
    QRadioButton* outLinksAll = nullptr;
    QCheckBox* outShowLinked = nullptr;

    // Grids: the master view of each page and its two detail levels (linked internal documents, linked
    // correspondence items), joined by PARENTDOC_KOD = the master's Код.
    Grid* cxGrid7DBTableView1 = nullptr;
    Grid* cxGrid7DBTableView2 = nullptr;
    Grid* cxGrid7DBTableView3 = nullptr;
    Grid* cxGrid1DBTableView1 = nullptr;
    Grid* cxGrid1DBTableView2 = nullptr;
    Grid* cxGrid1DBTableView3 = nullptr;

    Grid* masterGrid(int page) const { return page == 0 ? cxGrid7DBTableView1 : cxGrid1DBTableView1; }

    // The statements BuildReport runs for the page (0 internal, 1 correspondence): the masters, the linked
    // internal documents and the linked correspondence items. The linked ones are not limited by the masters'
    // filters (the grid shows under each master the rows linked to it), only by what the user may see.
    SqlPart masterStatement(int page) const;
    SqlPart linkedStatement(int page, int linkedKind, const QVariantList& masterKeys) const;

    // Copies the register grids' columns into the six views.
    void CloneRegisterColumns();
    void FillTypeLists();

public slots:
    void FormShow();
    void RzToolButton21Click();  // "Сформировать / Обновить"
    void RzToolButton24Click();  // "Экспорт"
    void RzToolButton1Click();   // "Очистить"
    void RzToolButton23Click();  // help
    void BuildReport();
    void cxPageControl3Change();
    void PeriodClick();          // the quick periods
    // Opens the document of the focused row of a grid of the report (a master or a detail level).
    void OpenRow(Grid* grid);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildInternalPage();
    QWidget* buildLtrPage();
    SqlPart visibleToUser(int kind) const;
    Grid* linkedGrid(int page, int linkedKind) const;
    // The detail levels of a page hold the links of its focused master (when the page shows them); the export
    // has them hold a block of masters at a time.
    void showLinked(int page);
    void loadLinked(int page, const QVariantList& masterKeys);
    bool linkedShown_[2] = {};
    QSet<qint64> linkedOf_[2];  // the masters whose links the detail levels of the page hold

    Program& program_;
};

// The entry point that creates the report window in the tab "Отчеты" after the login; a second login replaces it.
class ReportWindowFactory : public QObject, public ReportWindows {
    Q_OBJECT
public:
    ReportWindowFactory(Program& program, QObject* parent);
    QWidget* CreateReportWindow(QWidget* page) override;
    ReportWindow* report() const { return report_; }

private:
    Program& program_;
    QPointer<ReportWindow> report_;
};
