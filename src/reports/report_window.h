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
class RegisterLists;
struct ReportCriteria;

// The filters both pages have: the type, the due dates, the execution mark, files and links, and whether the
// links are shown. Each page lays them out in its own way (and the correspondence page adds filters of its own).
struct ReportFilters {
    QComboBox* type = nullptr;
    DateField* dueFrom = nullptr;  // "Срок выполнения с"
    DateField* dueTo = nullptr;    // "по"
    QRadioButton* done = nullptr;        // "Выполнен"
    QRadioButton* notDone = nullptr;     // "Не выполнен"
    QRadioButton* partlyDone = nullptr;  // "Выполнен частично"
    QRadioButton* doneAll = nullptr;     // "Все"
    QRadioButton* filesWith = nullptr;     // "С файлами"
    QRadioButton* filesWithout = nullptr;  // "Без файлов"
    QRadioButton* filesAll = nullptr;
    QRadioButton* linksWith = nullptr;     // "Есть связанные"
    QRadioButton* linksWithout = nullptr;  // "Без связанных"
    QRadioButton* linksAll = nullptr;
    QCheckBox* showLinked = nullptr;  // "Отображать связанные документы"

    // The criteria of these filters.
    void fill(ReportCriteria& criteria) const;
    void clear();  // empty type and dates, "Все" in each group, links not shown
};

class ReportWindow : public QWidget {
    Q_OBJECT
public:
    ReportWindow(Program& program, RegisterLists& lists, QWidget* parent = nullptr);

    // Tool bar. The main window already has buttons named RzToolButton1/21/23, so these carry names of their own.
    QToolButton* btnBuild = nullptr;   // "Сформировать / Обновить"
    QToolButton* btnExport = nullptr;  // "Экспорт"
    QToolButton* btnClear = nullptr;   // "Очистить"
    QToolButton* btnHelp = nullptr;

    QTabWidget* pages = nullptr;  // cxPageControl3: internal documents, correspondence

    ReportFilters internalFilters;  // cxComboBox7 "Тип ", cxDateEdit17/18, in...
    ReportFilters ltrFilters;       // cxComboBox4 "Тип", cxDateEdit15/16, out...
    // The correspondence page's own filters.
    QComboBox* ltrKind = nullptr;  // cxComboBox3 "Вид": "Все", "Исходящие", "Входящие"
    QCheckBox* noNumber = nullptr;  // "Без номера"
    QCheckBox* onControl = nullptr;  // "На контроле"
    QRadioButton* executed = nullptr;     // "Исполненные"
    QRadioButton* notExecuted = nullptr;  // "Не исполненные"
    QRadioButton* executedAll = nullptr;
    DateField* periodFrom = nullptr;  // cxDateEdit5 "Период с"
    DateField* periodTo = nullptr;    // cxDateEdit6 "по"
    QRadioButton* periodMonth = nullptr;  // "За месяц"
    QRadioButton* periodWeek = nullptr;   // "За неделю"
    QRadioButton* periodDay = nullptr;    // "За день"
    QRadioButton* undated = nullptr;      // "Не указана"
    QRadioButton* periodAll = nullptr;

    // Grids: the master list of each page and its two detail levels (linked internal documents, linked
    // correspondence items), joined by PARENTDOC_KOD = the master's Код.
    Grid* internalMasters = nullptr;     // cxGrid7DBTableView1
    Grid* internalLinkedDocs = nullptr;  // cxGrid7DBTableView2
    Grid* internalLinkedLtrs = nullptr;  // cxGrid7DBTableView3
    Grid* ltrMasters = nullptr;          // cxGrid1DBTableView1
    Grid* ltrLinkedDocs = nullptr;       // cxGrid1DBTableView2
    Grid* ltrLinkedLtrs = nullptr;       // cxGrid1DBTableView3

    // The page of each register: its masters, their detail levels, its filters.
    Grid* masterGrid(Register reg) const { return reg == Register::Internal ? internalMasters : ltrMasters; }
    Grid* linkedGrid(Register masterReg, Register linkedReg) const;
    const ReportFilters& filters(Register reg) const
    {
        return reg == Register::Internal ? internalFilters : ltrFilters;
    }
    Register shownRegister() const;  // the register of the page showing

    // What the filters of the register's page ask of the masters. The linked rows are not limited by them (the
    // grid shows under each master the rows linked to it), only by what the user may see.
    ReportCriteria criteria(Register reg) const;

    // Copies the register grids' columns into the six views.
    void CloneRegisterColumns();
    void FillTypeLists();

public slots:
    void prepareForShow();   // "Экспорт" by the right to print, the type lists filled
    void buildReport();      // "Сформировать / Обновить" on the page showing
    void exportToExcel();    // "Экспорт" of the page showing, each master followed by its links when shown
    void clearFilters();     // "Очистить": the filters of both pages; the rows stay
    void showHelp();
    void applyQuickPeriod();  // "За месяц", "За неделю", "За день", "Не указана", "Все" of the period
    // Opens the document of the focused row of a grid of the report (a master or a detail level).
    void openRow(Grid* grid);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildInternalPage();
    QWidget* buildLtrPage();
    // The detail levels of a page hold the links of its focused master (when the page shows them); the export
    // has them hold a block of masters at a time.
    void showLinked(Register reg);
    void loadLinked(Register reg, const QVariantList& masterKeys);

    Program& program_;
    RegisterLists& lists_;  // the main lists: the columns cloned from them
    // By registerIndex.
    bool linkedShown_[2] = {};
    QSet<qint64> linkedOf_[2];  // the masters whose links the detail levels of the page hold
};

// The entry point that creates the report window in the tab "Отчеты" after the login; a second login replaces it.
class ReportWindowFactory : public QObject, public ReportWindows {
    Q_OBJECT
public:
    ReportWindowFactory(Program& program, RegisterLists& lists, QObject* parent);
    QWidget* CreateReportWindow(QWidget* page) override;
    ReportWindow* report() const { return report_; }

private:
    Program& program_;
    RegisterLists& lists_;
    QPointer<ReportWindow> report_;
};
