#pragma once
// The main window's tabs "Согласования" and "Исполнения": the approval (or execution) lines of all documents of
// both registers, page 0 the correspondence (SpisokSOG), page 1 the internal documents (DOPTAB1), with a filter
// panel, the state dialog, opening the line's document and the export. The main window builds the tool bar and
// the two pages; this object fills them.

#include "core/entry_points.h"
#include "registers/register_sql.h"

#include <QDate>
#include <QObject>
#include <QVariant>

class DateField;
class Grid;
class Program;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QWidget;
struct LineTableInfo;

// Which lines a reload lists.
struct LineFilter {
    QString state;   // "0", "1", "2"; empty: every state
    QString person;  // a fragment of the name; empty: everybody
    QDate from, to;  // both valid: the planned date within them, both included
};

// " AND ...": the lines (alias l, their document joined as d) of documents the current user may open; a line
// whose document is gone passes when its key has no access list. Empty for the administrator.
SqlPart LinesOpenToUser(const Program& program, const LineTableInfo& info);
// The statement of one list of the tab (bound values into params), in no order: the list reads it by key.
QString LineListSql(const LineTableInfo& info, bool executions, const LineFilter& filter, const SqlPart& openToUser,
                    QVariantList& params);

class ApprovalsTab : public QObject {
    Q_OBJECT
public:
    // panel: the tab's panel (tool bar first, then the page control); bar: its tool bar; pages: page 0
    // correspondence, page 1 internal.
    ApprovalsTab(Program& program, bool executions, QWidget* panel, QFrame* bar, QTabWidget* pages);

    bool executions() const { return executions_; }
    // QSOG_DOC / QSOG_LTR or QISP_DOC / QISP_LTR
    Grid* list(Register reg) const { return lists_[registerIndex(reg)]; }
    LineFilter filter() const;

    // The lines "Не согласовано" of both registers, without state words (after the login).
    void OpenApprovalLists();

    QTabWidget* pageControl = nullptr;
    QToolButton* btnRefresh = nullptr;  // RzToolButton18 / refreshIsp
    QToolButton* btnState = nullptr;    // RzToolButton22 / RzToolButton21
    QToolButton* btnOpen = nullptr;     // RzToolButton20 / RzToolButton29
    QToolButton* btnExport = nullptr;   // btnExportSog / RzToolButton24
    DateField* periodStart = nullptr;   // filter_start / cxDateEdit2
    DateField* periodEnd = nullptr;     // filter_end / cxDateEdit4
    QLineEdit* person = nullptr;        // select_sog_sog / select_isp_ispol
    qint64 personKey = 0;
    QRadioButton* radioProcess = nullptr;
    QRadioButton* radioDone = nullptr;
    QRadioButton* radioRefused = nullptr;
    QRadioButton* radioAll = nullptr;

public slots:
    // "Обновить": a failure is shown.
    void refresh();
    // A filter change reloads and swallows a failure.
    void reloadOnFilterChange();
    void setLineState();    // "Согласовать" / "Исполнить": the state dialog for the focused line
    void openDocument();    // "Открыть документ" and a double click
    void exportToExcel();
    void choosePerson();    // the person box's button: a person from the reference book
    // "Согласовать" / "Исполнить" enabled by the page shown and the user's restriction.
    void updateStateButton();

private:
    // Reloads both lists; answers the error text, empty when both opened.
    QString reloadAll();
    void reloadList(Register reg, const QVariant& focusKey);
    void openList(Register reg, const QString& statement, const QVariantList& params, const QVariant& focusKey);
    bool stateAllowed(Register reg) const;
    Register shownRegister() const;  // the register of the page showing

    Program& program_;
    bool executions_;
    // By registerIndex.
    Grid* lists_[2] = {};
    LineFilter shown_[2];  // the filter each list was opened with
    bool opened_[2] = {};
};
