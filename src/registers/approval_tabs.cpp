/*
 * Builds the filter panel and the two line lists of a tab, approvals or executions, and runs the
 * actions on the focused line. A full reload copies the filter widgets through filter() into
 * shown_; reloadList then has LineListSql write the statement and openList hands it to the grid.
 * Because shown_ keeps the filter of each list, one list can be reopened alone after a line's
 * state was set. Pages and registers are numbered separately: registerOfPage turns a page into a
 * register, while lists_, shown_ and opened_ go by registerIndex.
 */
#include "registers/approval_tabs.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/sqlite_db.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"
#include "platform_ui/tool_bar_button.h"
#include "refbooks/persons.h"
#include "refbooks/reference_books.h"
#include "refbooks/refbook_widgets.h"
#include "registers/access_rules.h"
#include "registers/approval_lines.h"
#include "registers/reminders_tab.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Page 1 lists the lines of internal documents, page 0 those of correspondence.
Register registerOfPage(int page)
{
    return page == 1 ? Register::Internal : Register::Correspondence;
}

// Finds the text anywhere in the name, with % and _ taken literally under the ESCAPE clause of
// LineListSql: a_b becomes %a\_b%. The backslash has to be doubled first; done last, it would also
// double the ones just put before % and _, which would then act as wildcards again.
QString likeFragment(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

// The text ends in a comma, so each caller has to add at least one more column. A stored time
// begins with a date and a space, 11 characters, so substr from 12 for 5 cuts 09:30 out of
// "1899-12-30 09:30:00". KOD and the owner key get no grid column; openDocument reads them from
// the row.
QString selectColumns(const LineTableInfo& i)
{
    // The columns shown, the line's key and its document's keys.
    return QStringLiteral("l.[Код] AS [Код], l.[%1] AS [%1]%2, l.[%3] AS [%3], l.[%4] AS [%4], l.[%5] AS [%5], "
                          "l.[%6] AS [%6], substr(l.[TIME_SOG], 12, 5) AS [TIME_SOG], l.[%7] AS [%7], "
                          "substr(l.[TIME_FACT], 12, 5) AS [TIME_FACT], ")
        .arg(i.owner, LineDocumentColumnsSql(i), i.org, i.person, i.position, i.planned, i.actual);
}

}  // namespace

SqlPart LinesOpenToUser(const Program& program, const LineTableInfo& i)
{
    const RegisterInfo& reg = RegisterInfo::of(i.reg);
    DocumentRowColumns row = DocumentRowColumns::of(reg, QStringLiteral("d"));
    // The key comes from the line and not from d: the join leaves the columns of d NULL when the
    // document is gone, and the access list could then not be looked up by key.
    row.key = QStringLiteral("l.[%1]").arg(i.owner);
    return OpenToUserFilter(program, reg, row);
}

// Conditions and their values are added in the same order, because the placeholders are filled by
// position; the access clause comes last in both. params is appended to, so the caller starts with
// an empty list. State "1", person "Ив" and no period add an equality and a LIKE, with the values
// 1 and %Ив% ahead of the access values.
QString LineListSql(const LineTableInfo& i, bool executions, const LineFilter& f, const SqlPart& openToUser,
                    QVariantList& params)
{
    // A line without a TIP counts as an approval. The state word is asked for without keepUnknown,
    // so a line with an unknown code is listed with an empty state.
    QString sql = QStringLiteral("SELECT ") + selectColumns(i)
                  + QStringLiteral("%1 AS [SOG_CHEK_STR], l.[%2] AS [%2] FROM [%3] l%5 WHERE l.[Код] <> 0 AND %4")
                        .arg(LineStateWordSql(QStringLiteral("l.[%1]").arg(i.state), executions, false), i.comment,
                             i.table,
                             executions ? QStringLiteral("l.[TIP] = 1")
                                        : QStringLiteral("(l.[TIP] IS NULL OR l.[TIP] = 0)"),
                             LineDocumentJoinSql(i));
    if (!f.state.isEmpty()) {
        sql += QStringLiteral(" AND l.[%1] = ?").arg(i.state);
        params << f.state;
    }
    if (!f.person.isEmpty()) {
        sql += QStringLiteral(" AND l.[%1] LIKE ? ESCAPE '\\'").arg(i.person);
        params << likeFragment(f.person);
    }
    // Half a period limits nothing: both dates must be valid. The bounds are ISO text
    // (yyyy-MM-dd), whose text order is also date order, so the left side of BETWEEN has to come
    // in the same form.
    if (f.from.isValid() && f.to.isValid()) {
        sql += QStringLiteral(" AND ru_date(l.[%1]) BETWEEN ? AND ?").arg(i.planned);
        params << f.from.toString(Qt::ISODate) << f.to.toString(Qt::ISODate);
    }
    sql += openToUser.sql;
    params += openToUser.params;
    return sql;
}

// The panel needs a QVBoxLayout and each page a layout of its own, since the filters and grids are
// inserted into them. No list is opened here; that waits for a reload or for OpenApprovalLists.
ApprovalsTab::ApprovalsTab(Program& program, bool executions, QWidget* panel, QFrame* bar, QTabWidget* pages)
    : QObject(panel), pageControl(pages), program_(program), executions_(executions)
{
    setObjectName(executions ? QStringLiteral("IspTab") : QStringLiteral("SogTab"));
    btnState = bar->findChild<QToolButton*>(executions ? QStringLiteral("RzToolButton21")
                                                       : QStringLiteral("RzToolButton22"));
    btnRefresh = toolBarButton(bar, bar->layout(), executions ? "refreshIsp" : "RzToolButton18",
                               QStringLiteral("Обновить"), BarButtonLook::FramedTextOnly, 0);
    btnOpen = toolBarButton(bar, bar->layout(), executions ? "RzToolButton29" : "RzToolButton20",
                            QStringLiteral("Открыть документ"), BarButtonLook::FramedTextOnly, 2);
    btnExport = bar->findChild<QToolButton*>(QStringLiteral("btnExportSog"));
    if (!btnExport)
        btnExport = toolBarButton(bar, bar->layout(), "RzToolButton24", QStringLiteral("Экспорт"),
                                  BarButtonLook::FramedTextOnly, 3);

    // The filter panel under the tool bar.
    auto* filters = new QFrame(panel);
    filters->setObjectName(executions ? QStringLiteral("ispFilterPanel") : QStringLiteral("sogFilterPanel"));
    auto* fl = new QHBoxLayout(filters);
    fl->setContentsMargins(2, 0, 2, 0);
    auto* fromLabel = new QLabel(QStringLiteral("Период с "), filters);
    periodStart = new DateField(filters);
    periodStart->setObjectName(executions ? QStringLiteral("cxDateEdit2") : QStringLiteral("filter_start"));
    fromLabel->setBuddy(periodStart->editor());
    auto* toLabel = new QLabel(QStringLiteral("по"), filters);
    periodEnd = new DateField(filters);
    periodEnd->setObjectName(executions ? QStringLiteral("cxDateEdit4") : QStringLiteral("filter_end"));
    toLabel->setBuddy(periodEnd->editor());
    auto* personLabel = new QLabel(executions ? QStringLiteral("Исполнитель") : QStringLiteral("Согласователь"), filters);
    QAction* personAction = nullptr;
    person = buttonEdit(filters, executions ? QStringLiteral("select_isp_ispol") : QStringLiteral("select_sog_sog"),
                        executions ? QStringLiteral("select_isp_ispolButton") : QStringLiteral("select_sog_sogButton"),
                        &personAction);
    personLabel->setBuddy(person);
    person->setMinimumWidth(160);
    auto* states = new QGroupBox(filters);
    states->setObjectName(executions ? QStringLiteral("ispStates") : QStringLiteral("sogStates"));
    auto* sl = new QHBoxLayout(states);
    sl->setContentsMargins(4, 0, 4, 0);
    // The object names count on from this number: cxRadioButton17 to 20 for executions, 13 to 16
    // for approvals. The captions follow the state codes 0, 1, 2 and then all, and the assignments
    // after the loop rely on that order.
    const int first = executions ? 17 : 13;
    const QString captions[4] = {QStringLiteral("В процессе"),
                                 executions ? QStringLiteral("Исполненные") : QStringLiteral("Согласованные"),
                                 executions ? QStringLiteral("Не исполненные") : QStringLiteral("Не согласованные"),
                                 QStringLiteral("Все")};
    QRadioButton* radios[4];
    for (int r = 0; r < 4; ++r) {
        radios[r] = new QRadioButton(captions[r], states);
        radios[r]->setObjectName(QStringLiteral("cxRadioButton%1").arg(first + r));
        sl->addWidget(radios[r]);
        // setChecked does not emit clicked, so checking radioAll below starts no reload while the
        // grids do not exist yet.
        connect(radios[r], &QRadioButton::clicked, this, &ApprovalsTab::reloadOnFilterChange);
    }
    radioProcess = radios[0];
    radioDone = radios[1];
    radioRefused = radios[2];
    radioAll = radios[3];
    radioAll->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{fromLabel, periodStart, toLabel, periodEnd, personLabel, person,
                                                      states})
        fl->addWidget(w);
    fl->addStretch(1);
    static_cast<QVBoxLayout*>(panel->layout())->insertWidget(1, filters);

    // The two lists.
    for (int page = 0; page < 2; ++page) {
        const Register reg = registerOfPage(page);
        const LineTableInfo& i = LineTableInfo::of(reg);
        QWidget* sheet = pages->widget(page);
        auto* grid = new Grid(sheet);
        const char* names[2][2] = {{"cxGrid4DBTableView1", "cxGridDBTableView3"},
                                   {"cxGridDBTableView1", "cxGridDBTableView2"}};
        const QString n = QString::fromLatin1(names[executions ? 1 : 0][page]);
        grid->setObjectName(n);
        grid->setKeyField(QStringLiteral("Код"));
        auto col = [&](const QString& field, const QString& caption, int width = 100) {
            grid->addColumn(n + field, field, caption, GridColumn::Kind::Text, width);
        };
        col(i.numberAlias, QStringLiteral("Номер документа"));
        col(i.dateAlias, QStringLiteral("Дата документа"), 90);
        col(i.org, QStringLiteral("Организация"), 140);
        col(i.person, QStringLiteral("ФИО"), 160);
        col(i.position, QStringLiteral("Должность"), 120);
        col(i.planned, QStringLiteral("Дата"), 80);
        col(QStringLiteral("TIME_SOG"), QStringLiteral("Время"), 60);
        col(i.actual, reg == Register::Internal ? QStringLiteral("Факт. дата") : QStringLiteral("Дата факт."), 80);
        col(QStringLiteral("TIME_FACT"), QStringLiteral("Время факт."), 70);
        col(QStringLiteral("SOG_CHEK_STR"),
            executions ? QStringLiteral("Статус исполнения") : QStringLiteral("Статус согласования"), 120);
        col(i.comment, reg == Register::Internal ? QStringLiteral("Комментарий") : QStringLiteral("Коментарий"), 200);
        sheet->layout()->addWidget(grid);
        lists_[registerIndex(reg)] = grid;
        connect(grid, &Grid::rowActivated, this, &ApprovalsTab::openDocument);
        connect(grid, &Grid::loadFailed, this, [this](const QString& m) { program_.dialogs().message(pageControl, m); });
    }
    auto* hint = new QLabel(QStringLiteral("Для поиска по части текста в фильтре по столбцам, сначала введите знак "
                                           "процента %, далее без пробела укажите необходимый фрагмент для поиска."),
                            panel);
    hint->setObjectName(executions ? QStringLiteral("ispHint") : QStringLiteral("sogHint"));
    hint->setWordWrap(true);
    panel->layout()->addWidget(hint);

    connect(btnRefresh, &QToolButton::clicked, this, &ApprovalsTab::refresh);
    if (btnState)
        connect(btnState, &QToolButton::clicked, this, &ApprovalsTab::setLineState);
    connect(btnOpen, &QToolButton::clicked, this, &ApprovalsTab::openDocument);
    connect(btnExport, &QToolButton::clicked, this, &ApprovalsTab::exportToExcel);
    connect(personAction, &QAction::triggered, this, &ApprovalsTab::choosePerson);
    connect(periodStart, &DateField::changed, this, &ApprovalsTab::reloadOnFilterChange);
    connect(periodEnd, &DateField::changed, this, &ApprovalsTab::reloadOnFilterChange);
    // textEdited reports typing and not setText: a typed name drops the key of the person chosen,
    // while choosePerson can set key and text together.
    connect(person, &QLineEdit::textEdited, this, [this] { personKey = 0; });
    // The executions lists reload with each change of the name. In the approvals tab a typed name
    // takes effect at the next full reload, such as a click on a state or a changed date.
    if (executions)
        connect(person, &QLineEdit::textChanged, this, &ApprovalsTab::reloadOnFilterChange);
    connect(pages, &QTabWidget::currentChanged, this, &ApprovalsTab::updateStateButton);
}

LineFilter ApprovalsTab::filter() const
{
    LineFilter f;
    if (radioProcess->isChecked())
        f.state = QStringLiteral("0");
    else if (radioDone->isChecked())
        f.state = QStringLiteral("1");
    else if (radioRefused->isChecked())
        f.state = QStringLiteral("2");
    f.person = person->text();
    f.from = periodStart->date();
    f.to = periodEnd->date();
    return f;
}

// Reads shown_ and not the widgets, so a list reopened on its own keeps its filter even if the
// panel was changed since. A new filter has to be stored in shown_ first, as reloadAll does.
// Exceptions reach the caller.
void ApprovalsTab::reloadList(Register reg, const QVariant& focusKey)
{
    QVariantList params;
    const LineTableInfo& i = LineTableInfo::of(reg);
    const QString sql = LineListSql(i, executions_, shown_[registerIndex(reg)], LinesOpenToUser(program_, i), params);
    openList(reg, sql, params, focusKey);
}

void ApprovalsTab::openList(Register reg, const QString& statement, const QVariantList& params,
                            const QVariant& focusKey)
{
    // A window onto the lines (they grow with the registers): the rows on screen are read by the line's Код.
    Grid* grid = list(reg);
    grid->openWindow(std::make_unique<SqlRowSource>(program_.mainDb(), statement, params, QStringLiteral("Код")));
    // Set only once openWindow has returned, so a list whose first opening threw stays marked as
    // closed and setLineState does nothing on it.
    opened_[registerIndex(reg)] = true;
    if (focusKey.isValid())
        grid->setCurrentKey(focusKey);
    if (RemindersTab* reminders = MainRemindersTab(program_))
        reminders->SwitchOnReminderCount();
}

QString ApprovalsTab::reloadAll()
{
    const LineFilter f = filter();
    QString error;
    // The internal list first, then the correspondence; a failure of one leaves the other loaded.
    for (Register reg : kRegisters) {
        try {
            // Stored before the reload, which takes its filter from here. The focused line's key
            // is read while the old rows are still open, so that the focus can return to that
            // line.
            shown_[registerIndex(reg)] = f;
            reloadList(reg, list(reg)->currentKey());
        } catch (const std::exception& e) {
            if (error.isEmpty())
                error = describeError(e);
        }
    }
    return error;
}

void ApprovalsTab::refresh()
{
    const QString error = reloadAll();
    if (!error.isEmpty())
        program_.dialogs().message(pageControl, error);
}

void ApprovalsTab::reloadOnFilterChange()
{
    reloadAll();
}

void ApprovalsTab::OpenApprovalLists()
{
    // Part of the login: the lines refused ("2") of both registers, with their documents' columns.
    for (Register reg : kRegisters) {
        const LineTableInfo& i = LineTableInfo::of(reg);
        try {
            const SqlPart openToUser = LinesOpenToUser(program_, i);
            openList(reg,
                     QStringLiteral("SELECT ") + selectColumns(i)
                         + QStringLiteral("NULL AS [SOG_CHEK_STR], l.[%1] AS [%1] FROM [%2] l%4 WHERE l.[%3] = '2'")
                               .arg(i.comment, i.table, i.state, LineDocumentJoinSql(i))
                         + openToUser.sql,
                     openToUser.params, QVariant());
            // Records what the statement above listed, so that a reload after setLineState shows
            // the refused lines again, although radioAll may be checked.
            LineFilter f;
            f.state = QStringLiteral("2");
            shown_[registerIndex(reg)] = f;
        } catch (const std::exception& e) {
            // The list stays closed; "Обновить" opens it.
            logCaught("Opening the approval lists", e);
        }
    }
}

// The right named here is a restriction: when it is on for the user the action is denied, hence
// the negation.
bool ApprovalsTab::stateAllowed(Register reg) const
{
    const RegisterInfo& info = RegisterInfo::of(reg);
    return !program_.CurrentUser.isOn(executions_ ? info.executionsRight : info.approvalsRight);
}

Register ApprovalsTab::shownRegister() const
{
    return registerOfPage(pageControl->currentIndex());
}

void ApprovalsTab::updateStateButton()
{
    if (btnState)
        btnState->setEnabled(stateAllowed(shownRegister()));
}

// Goes from the focused row to the line as stored now, checks whether the user may act for its
// person, then shows the dialog and reloads this list alone. The line is read afresh because the
// list may be older than the table.
void ApprovalsTab::setLineState()
{
    const Register reg = shownRegister();
    // The restriction of the page shown, whatever state the button is in.
    if (!stateAllowed(reg) || !opened_[registerIndex(reg)])
        return;
    Grid* grid = list(reg);
    const int row = grid->currentRow();
    if (row < 0)
        return;
    const qint64 key = grid->key(row).toLongLong();
    const LineTableInfo& i = LineTableInfo::of(reg);
    bool exists = false;
    bool allowed = false;
    // The lambda fills exists and allowed; after a false answer they may not have been set, so the
    // action ends here. Value 3 is AGENT_ID in the order of LineCompareColumns, so the check goes
    // by the person stored, not by the name on screen.
    if (!WriteShown(program_, pageControl, [&] {
            const QVariantList stored = ReadLineValues(program_.mainDb(), i, key);
            exists = !stored.isEmpty();
            allowed = exists && MayActForPerson(program_, stored.value(3));
        }))
        return;
    if (!exists) {
        program_.dialogs().message(pageControl, QStringLiteral("Строка удалена другим пользователем."));
        WriteShown(program_, pageControl, [&] { reloadList(reg, QVariant()); });
        return;
    }
    if (!allowed) {
        program_.dialogs().message(pageControl, executions_
                                                    ? QStringLiteral("Вы не можете исполнить за другого пользователя!")
                                                    : QStringLiteral("Вы не можете согласовать за другого пользователя!"));
        return;
    }
    // The dialog answers the key of the line to focus afterwards, which need not be the one passed
    // in. Without a LineStates provider the key stays as it is and the list is just reloaded.
    qint64 lineKey = key;
    if (program_.provides<LineStates>())
        lineKey = program_.use<LineStates>().ShowLineState(executions_ ? 1 : 0, reg, key);
    WriteShown(program_, pageControl, [&] { reloadList(reg, lineKey); });
}

// Takes the document's Код from the joined columns and its string key from the line.
// CanOpenDocument and CanOpenLtr show a refusal themselves, so a false answer simply returns.
// Internal documents open in a modal card, correspondence in a modeless one.
void ApprovalsTab::openDocument()
{
    const Register reg = shownRegister();
    Grid* grid = list(reg);
    const int row = grid->currentRow();
    if (row < 0)
        return;
    const LineTableInfo& i = LineTableInfo::of(reg);
    const QVariant code = grid->value(row, QStringLiteral("KOD"));
    const QString key = grid->value(row, i.owner).toString();
    // The document may be gone: then nothing opens.
    if (!code.isValid() || code.isNull())
        return;
    if (reg == Register::Internal) {
        if (!CanOpenDocument(program_, key))
            return;
        program_.use<ModalCards>().OpenCardModal(Register::Internal, code.toLongLong(), key);
    } else {
        if (!CanOpenLtr(program_, key))
            return;
        program_.use<ModelessCards>().OpenCardModeless(Register::Correspondence, code.toLongLong(), key);
    }
}

void ApprovalsTab::exportToExcel()
{
    Grid* grid = list(shownRegister());
    // The grid is a window that reads its rows as they are needed, so loading has to be finished
    // before the model is handed over; otherwise the export could miss rows not read yet.
    grid->finishLoad();
    ExportGridToExcel(program_, *grid->model(), grid->visibleColumnOrder());
}

void ApprovalsTab::choosePerson()
{
    if (!program_.windows().find<ReferenceBooksWindow>())
        return;
    ReferenceBooksWindow& books = *program_.windows().find<ReferenceBooksWindow>();
    books.preparePersons();
    program_.dialogs().execModal(books);
    personKey = books.PickedPersonKey;
    {
        // Without the blocker setText would emit textChanged, and the executions tab would reload
        // here and then a second time below.
        const QSignalBlocker blocker(person);
        person->setText(books.PickedName);
    }
    // Both tabs reload at once on a choice.
    reloadOnFilterChange();
}
