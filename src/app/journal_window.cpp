/*
 * Lists the change journal for a period and prints or exports what the grid holds. Opening the
 * window sets the last 90 days and calls refresh(), which gives the grid a new row source built
 * from the two date fields. Printing and the exports first let the grid finish loading and then
 * work from its model and visible columns. The rows are dropped when the window closes, so the
 * next opening starts from a fresh query.
 */
#include "app/journal_window.h"

#include "app/journal_store.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform_ui/date_field.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"
#include "platform_ui/grid_exporter.h"
#include "platform_ui/tool_bar_button.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

JournalWindow::JournalWindow(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormEditJurnal"));
    setWindowTitle(QStringLiteral("Журнал изменений"));
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("toolBarJournal"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    btnExcel = toolBarButton(bar, barLayout, "btnExcel", QStringLiteral("Экспорт Excel"));
    btnHtml = toolBarButton(bar, barLayout, "btnHtml", QStringLiteral("Экспорт HTML"));
    btnPrint = toolBarButton(bar, barLayout, "btnPrint", QStringLiteral("Печать"));
    btnRefresh = toolBarButton(bar, barLayout, "btnRefresh", QStringLiteral("Обновить"));
    barLayout->addStretch(1);
    layout->addWidget(bar);

    auto* filter = new QGroupBox(QStringLiteral("Фильтр"), this);
    filter->setObjectName(QStringLiteral("groupFilter"));
    auto* f = new QHBoxLayout(filter);
    auto* fromLabel = new QLabel(QStringLiteral("Период с "), filter);
    dateFrom = new DateField(filter);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    auto* toLabel = new QLabel(QStringLiteral("по"), filter);
    dateTo = new DateField(filter);
    dateTo->setObjectName(QStringLiteral("dateTo"));
    fromLabel->setBuddy(dateFrom->editor());
    toLabel->setBuddy(dateTo->editor());
    f->addWidget(fromLabel);
    f->addWidget(dateFrom);
    f->addWidget(toLabel);
    f->addWidget(dateTo);
    f->addStretch(1);
    layout->addWidget(filter);

    journalGrid = new Grid(this);
    journalGrid->setObjectName(QStringLiteral("cxGrid1"));
    // Must name the same column that JournalRows() gives its row source as the key.
    journalGrid->setKeyField(QStringLiteral("KOD"));
    journalGrid->addColumn(QStringLiteral("cxGrid1TYPE_DO"), QStringLiteral("TYPE_DO"), QStringLiteral("Тип действия"),
                       GridColumn::Kind::Text, 200);
    journalGrid->addColumn(QStringLiteral("cxGrid1VALUE_SPR"), QStringLiteral("VALUE_SPR"), QStringLiteral("Значение"),
                       GridColumn::Kind::Text, 360);
    journalGrid->addColumn(QStringLiteral("cxGrid1DATE_ADD"), QStringLiteral("DATE_ADD"), QStringLiteral("Дата "),
                       GridColumn::Kind::Date, 130);
    journalGrid->addColumn(QStringLiteral("cxGrid1USER_ADD"), QStringLiteral("USER_ADD"), QStringLiteral("Пользователь"),
                       GridColumn::Kind::Text, 150);
    journalGrid->setFilterRowVisible(true);
    layout->addWidget(journalGrid, 1);

    connect(btnRefresh, &QToolButton::clicked, this, &JournalWindow::refresh);
    connect(btnPrint, &QToolButton::clicked, this, &JournalWindow::print);
    connect(btnExcel, &QToolButton::clicked, this, &JournalWindow::exportToExcel);
    connect(btnHtml, &QToolButton::clicked, this, &JournalWindow::exportToHtml);
    // Carries load errors that the grid reports by signal; the catch in refresh() covers only what
    // is thrown while the source is being opened.
    connect(journalGrid, &Grid::loadFailed, this,
            [this](const QString& message) { program_.dialogs().message(this, message); });
}

void JournalWindow::showModalForAdministrator()
{
    if (!program_.CurrentUser.isAdmin())
        return;
    // Set at each opening, since the window object outlives one showing.
    for (QToolButton* b : {btnPrint, btnExcel, btnHtml})
        b->setEnabled(mayPrint());
    showLastQuarter();
    program_.dialogs().execModal(*this);
    journalGrid->clearRows();  // the rows are not kept between openings
}

void JournalWindow::showLastQuarter()
{
    const QDate today = program_.today();
    // Both end days are included by JournalRows(), so the list covers 91 calendar days: with today
    // 31 March of a common year, it starts on 31 December.
    dateFrom->setDate(today.addDays(-90));
    dateTo->setDate(today);
    refresh();
}

void JournalWindow::refresh()
{
    // Text still being typed in a date field has to be accepted before date() is read. If that is
    // refused, the method returns and the old rows stay.
    if (!AcceptTypedInputs(program_.dialogs(), {dateFrom, dateTo}))
        return;
    try {
        journalGrid->openWindow(JournalRows(program_.mainDb(), dateFrom->date(), dateTo->date()));
    } catch (const std::exception& e) {
        // Cleared so that rows of the previous period do not stand under the new dates.
        journalGrid->clearRows();
        program_.dialogs().showError(this, e);
    }
}

bool JournalWindow::mayPrint() const
{
    // The flag works in reverse: IS_PRINT switched on takes the right to print away.
    return !program_.CurrentUser.isOn(QStringLiteral("IS_PRINT"));
}

void JournalWindow::print()
{
    if (!mayPrint())
        return;
    // Rows may still be loading; the output is built from the model, so the load has to end first.
    journalGrid->finishLoad();
    GridExporter(*journalGrid->model(), journalGrid->visibleColumnOrder()).print(program_.dialogs(), this);
}

void JournalWindow::exportToExcel()
{
    journalGrid->finishLoad();
    try {
        ExportGridToExcel(program_, *journalGrid->model(), journalGrid->visibleColumnOrder());
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void JournalWindow::exportToHtml()
{
    if (!mayPrint())
        return;
    journalGrid->finishLoad();
    const QString folder = QDir(QDir::currentPath()).filePath(QStringLiteral("Report"));
    QString file = program_.dialogs().saveFileName(this, QStringLiteral("Сохранить как"), folder,
                                                   QStringLiteral("HTML (*.html)"));
    if (file.isEmpty())
        return;
    // The comparison ignores case, so "list.HTML" is kept and "list" becomes "list.html".
    if (!file.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        file += QStringLiteral(".html");
    try {
        GridExporter(*journalGrid->model(), journalGrid->visibleColumnOrder()).writeHtml(file);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    // Reached only after the file was written; a failed write has already returned.
    program_.shell().openPath(file);
}
