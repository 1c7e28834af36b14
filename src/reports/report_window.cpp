/*
 * Turns the state of two filter pages into ReportCriteria and fills master and detail grids from
 * ReportStore. buildReport opens the masters of the page showing and records in linkedShown_
 * whether links are wanted. From then on the focus and load signals of the master grid lead to
 * showLinked, which refills the detail levels through loadLinked. linkedOf_ names the masters
 * whose links those levels hold, and both showLinked and the export consult it before loading
 * again. The export borrows the same levels for blocks of masters, then returns them to the
 * focused one.
 */
#include "reports/report_window.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/sqlite_db.h"
#include "platform_ui/date_field.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"
#include "platform_ui/help_viewer.h"
#include "platform_ui/tool_bar_button.h"
#include "platform_ui/window_finish.h"
#include "registers/access_rules.h"
#include "registers/folder_lists.h"
#include "registers/param_columns.h"
#include "registers/register_lists.h"
#include "reports/report_store.h"
#include "platform_ui/standard_icons.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Both pages caption their two detail levels with these texts.
const QString kInternalLevel = QStringLiteral("Внутренние документы ");
const QString kLtrLevel = QStringLiteral("Внешние документы и корреспонденция");

QRadioButton* radio(QWidget* parent, const char* name, const QString& caption, bool checked = false)
{
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(QString::fromLatin1(name));
    r->setChecked(checked);
    return r;
}

// A group of radio buttons, one under the other (or in columns), the first given checked when none is.
QGroupBox* radioGroup(QWidget* parent, const char* name, const QString& title, const QList<QRadioButton**>& buttons,
                      const QList<std::pair<const char*, QString>>& captions, int columns = 1)
{
    // buttons and captions run in parallel: the button made for captions[i] is stored through
    // buttons[i], so both lists need the same length and order.
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    // Rounded up, so that a last, partly filled column still fits: 4 captions in 2 columns give (4
    // + 1) / 2 = 2 rows, 3 captions in 1 column give 3.
    const int rows = int((captions.size() + columns - 1) / columns);
    for (int i = 0; i < captions.size(); ++i) {
        // The button starts unchecked; the callers check the "Все" of the group once it is built.
        QRadioButton* r = radio(box, captions.at(i).first, captions.at(i).second);
        *buttons.at(i) = r;
        // Filled column by column: with 2 rows, button 2 lands in row 0 of column 1.
        grid->addWidget(r, i % rows, i / rows);
    }
    return box;
}

DateField* dateField(QWidget* parent, const char* name)
{
    auto* d = new DateField(parent);
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

// "<caption> [from] по [to]" as one row of a grid layout; the labels are the fields' buddies.
void dateRow(QWidget* parent, QGridLayout* grid, int row, const QString& caption, DateField* from, DateField* to)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(from->editor());
    auto* toLabel = new QLabel(QStringLiteral("по"), parent);
    toLabel->setBuddy(to->editor());
    auto* line = new QHBoxLayout;
    line->addWidget(from);
    line->addWidget(toLabel);
    line->addWidget(to);
    grid->addWidget(label, row, 0);
    // The span of -1 runs to the last column of the grid, so the fields take whatever width the
    // other rows leave.
    grid->addLayout(line, row, 1, 1, -1);
}

// A row of filter groups that scrolls sideways rather than make the window wider than the screen.
QScrollArea* filterStrip(QWidget* parent, QWidget* content)
{
    // The content's height is measured here once, so the strip must have all its groups before it
    // is passed in. The scroll area takes ownership of it.
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Room for the horizontal bar is kept from the start; otherwise the bar would cover the bottom
    // of the groups when it appears, and with the vertical bar off nobody could scroll down to
    // them.
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    area->setFixedHeight(content->sizeHint().height() + bar + 2);
    return area;
}

// The key "Код" is what currentKey() yields for a master, and what showLinked and the export pass
// on to select the links.
Grid* masterView(QWidget* parent, const char* name)
{
    auto* g = new Grid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setKeyField(QStringLiteral("Код"));
    g->setFilterRowVisible(true);
    return g;
}

// A detail row hangs under the master whose Код equals the row's PARENTDOC_KOD, while its own key
// is the Код of the linked document.
Grid* detailView(Grid* master, const QString& caption, const char* name)
{
    Grid* g = master->addDetailLevel(caption, QStringLiteral("PARENTDOC_KOD"), QStringLiteral("Код"));
    g->setObjectName(QString::fromLatin1(name));
    g->setKeyField(QStringLiteral("Код"));
    return g;
}


// The masters of a page with each master's links as its child rows, for the exporter: a master's links are
// loaded (by load, with those of the masters after it) when the exporter asks for them.
class MastersWithLinks : public QAbstractItemModel {
public:
    // The masters' model is held by reference and must outlive this object. load is called on each
    // request that touches a master's links, many times for the same master, so it has to return
    // quickly when they are already held.
    MastersWithLinks(GridModel& masters, std::function<void(int masterRow)> load)
        : masters_(masters), load_(std::move(load))
    {
    }
    // The internal id carries the level: 0 for a master, the master's row + 1 for a link. A link
    // under master row 4 has id 5, and parent() turns 5 back into row 4. The + 1 keeps the links
    // of master row 0 apart from the masters. hasIndex asks rowCount, so making an index for a
    // link already loads that master's links.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (!hasIndex(row, column, parent))
            return {};
        return createIndex(row, column, parent.isValid() ? quintptr(parent.row()) + 1 : quintptr(0));
    }
    // Worked out from the id alone, so finding a parent loads nothing.
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
    }
    // Counting a master's children is what brings its links in. Only column 0 of a master has
    // children, and a link has none, so the tree ends at two levels.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (!parent.isValid())
            return masters_.rowCount();
        if (parent.internalId() != 0 || parent.column() != 0)
            return 0;
        return masters_.rowCount(master(parent.row()));
    }
    // The parent is ignored: links report as many columns as the masters.
    int columnCount(const QModelIndex& = QModelIndex()) const override { return masters_.columnCount(); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid())
            return {};
        if (index.internalId() == 0)
            return masters_.data(masters_.index(index.row(), index.column()), role);
        // Goes through master() again rather than rely on an earlier load: the levels hold one
        // block at a time, and a link of a master outside it has to be loaded back before it is
        // read.
        const QModelIndex parent = master(int(index.internalId()) - 1);
        return masters_.data(masters_.index(index.row(), index.column(), parent), role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        return masters_.headerData(section, orientation, role);
    }

private:
    // The master row's index in the masters' model, its links loaded.
    QModelIndex master(int row) const
    {
        // The load comes before the index is taken, because it refills the detail levels of the
        // very model the index belongs to.
        load_(row);
        return masters_.index(row, 0);
    }
    GridModel& masters_;
    std::function<void(int)> load_;
};

// Replaces the list but keeps what the user has typed or chosen, even a text that the new list
// lacks.
void setComboList(QComboBox* combo, const SqlRows& rows)
{
    // Clearing and refilling would otherwise signal passing changes of the text to listeners.
    const QSignalBlocker blocker(combo);
    const QString shown = combo->currentText();
    combo->clear();
    for (const QVariantList& row : rows.rows)
        combo->addItem(row.at(0).toString());
    // Adding the first item to an empty combo box makes it current and puts its text in the edit
    // line. Without this line an empty type filter would turn into the first type of the list.
    combo->setEditText(shown);
}

}  // namespace

// Writes just the criteria common to both pages and leaves the others as they are. The button
// captions serve as filter values for the mark, so rewording a caption changes what is searched
// for. "Все" is left out of that loop, so with it checked the mark stays as it came in, empty for
// a fresh ReportCriteria.
void ReportFilters::fill(ReportCriteria& criteria) const
{
    criteria.type = type->currentText();
    criteria.dueFrom = dueFrom->date();
    criteria.dueTo = dueTo->date();
    // The execution mark: the caption of the checked button.
    for (QRadioButton* b : {notDone, partlyDone, done})
        if (b->isChecked())
            criteria.mark = b->text();
    // With "Без файлов" checked the value is -1; with "Все", or nothing, checked it is 0 and files
    // do not matter. The links follow the same scheme.
    criteria.files = filesWith->isChecked() ? 1 : filesWithout->isChecked() ? -1 : 0;
    criteria.links = linksWith->isChecked() ? 1 : linksWithout->isChecked() ? -1 : 0;
}

// Changes widgets only. The links already on screen stay, since linkedShown_ was set by the last
// build and not by the check box. Each "Все" is checked rather than its neighbours unchecked,
// because an exclusive group does not let its checked button be switched off directly.
void ReportFilters::clear()
{
    type->setEditText(QString());
    dueFrom->clear();
    dueTo->clear();
    showLinked->setChecked(false);
    for (QRadioButton* r : {doneAll, filesAll, linksAll})
        r->setChecked(true);
}

// The pages come first, since the connections below use their grids and buttons. Adding the tabs
// and checking the initial buttons before connecting also keeps those first changes from filling
// the type lists or setting a period.
ReportWindow::ReportWindow(Program& program, RegisterLists& lists, QWidget* parent)
    : QWidget(parent), program_(program), lists_(lists)
{
    setObjectName(QStringLiteral("TFormReport"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QHBoxLayout;
    btnBuild = toolBarButton(this, bar, "btnReportBuild", QStringLiteral("Сформировать / Обновить"));
    btnExport = toolBarButton(this, bar, "btnReportExport", QStringLiteral("Экспорт"));
    btnClear = toolBarButton(this, bar, "btnReportClear", QStringLiteral("Очистить"));
    btnHelp = toolBarButton(this, bar, "btnReportHelp", QString());
    btnHelp->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    btnHelp->setToolTip(QStringLiteral("Справка"));
    btnHelp->setAccessibleName(QStringLiteral("Справка"));
    bar->addStretch(1);
    layout->addLayout(bar);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("cxPageControl3"));
    pages->addTab(buildInternalPage(), QStringLiteral("Отчет по внутренним документам"));
    pages->addTab(buildLtrPage(), QStringLiteral("Отчёт по внешним документам"));
    layout->addWidget(pages, 1);

    for (Grid* g : {internalMasters, internalLinkedDocs, internalLinkedLtrs, ltrMasters, ltrLinkedDocs, ltrLinkedLtrs}) {
        connect(g, &Grid::rowActivated, this, [this, g] { openRow(g); });
        connect(g, &Grid::loadFailed, this, [this](const QString& m) { program_.dialogs().message(this, m); });
    }
    connect(btnBuild, &QToolButton::clicked, this, &ReportWindow::buildReport);
    connect(btnExport, &QToolButton::clicked, this, &ReportWindow::exportToExcel);
    connect(btnClear, &QToolButton::clicked, this, &ReportWindow::clearFilters);
    connect(btnHelp, &QToolButton::clicked, this, &ReportWindow::showHelp);
    connect(pages, &QTabWidget::currentChanged, this, &ReportWindow::FillTypeLists);
    // Both signals lead to the same method, as the focused master can change through a move of the
    // focus or through rows arriving. A repeated call costs little: showLinked returns when the
    // right links are already held.
    for (Register reg : kRegisters) {
        connect(masterGrid(reg), &Grid::focusedRowChanged, this, [this, reg] { showLinked(reg); });
        connect(masterGrid(reg), &Grid::loadFinished, this, [this, reg] { showLinked(reg); });
    }
    for (QRadioButton* r : {periodMonth, periodWeek, periodDay, undated, periodAll})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // A switch within the group signals twice, once for the button going off and once for
            // the one going on; only the second sets the dates. Clicking the button already
            // checked signals nothing, so dates typed by hand remain.
            if (on)
                applyQuickPeriod();
        });

    // Needs the six grids made by the page builders, and the register lists with their columns in
    // place: the columns are copied once and do not follow later changes there.
    CloneRegisterColumns();
    pages->setCurrentIndex(0);
}

QWidget* ReportWindow::buildInternalPage()
{
    ReportFilters& f = internalFilters;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("cxTabSheetReportDoc"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);

    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    auto* fIn = new QGroupBox(strip);
    fIn->setObjectName(QStringLiteral("fIn"));
    auto* g = new QGridLayout(fIn);
    g->setContentsMargins(6, 4, 6, 4);
    f.type = new QComboBox(fIn);
    f.type->setObjectName(QStringLiteral("cxComboBox7"));
    f.type->setEditable(true);
    f.type->setMinimumContentsLength(14);
    auto* typeLabel = new QLabel(QStringLiteral("Тип "), fIn);
    typeLabel->setBuddy(f.type);
    g->addWidget(typeLabel, 0, 0);
    g->addWidget(f.type, 0, 1);
    f.dueFrom = dateField(fIn, "cxDateEdit17");
    f.dueTo = dateField(fIn, "cxDateEdit18");
    dateRow(fIn, g, 1, QStringLiteral("Срок выполнения с"), f.dueFrom, f.dueTo);
    // The empty last row takes the spare height and keeps the fields at the top of the box.
    g->setRowStretch(2, 1);
    row->addWidget(fIn);

    QGroupBox* files = radioGroup(strip, "inFiles", QStringLiteral("Файлы"), {&f.filesWith, &f.filesWithout, &f.filesAll},
                                  {{"inFilesWith", QStringLiteral("С файлами")},
                                   {"inFilesWithout", QStringLiteral("Без файлов")},
                                   {"inFilesAll", QStringLiteral("Все")}});
    f.filesAll->setChecked(true);
    row->addWidget(files);
    // With 2 columns the four buttons stand as "Все" over "Не выполнен", then "Выполнен частично"
    // over "Выполнен".
    QGroupBox* done = radioGroup(strip, "inDoneGroup", QStringLiteral("Выполнение"),
                                 {&f.doneAll, &f.notDone, &f.partlyDone, &f.done},
                                 {{"inDoneAll", QStringLiteral("Все")},
                                  {"inNotDone", QStringLiteral("Не выполнен")},
                                  {"inPartlyDone", QStringLiteral("Выполнен частично")},
                                  {"inDone", QStringLiteral("Выполнен")}},
                                 2);
    f.doneAll->setChecked(true);
    row->addWidget(done);
    QGroupBox* links = radioGroup(strip, "inLinks", QStringLiteral("Связанные документы"),
                                  {&f.linksWith, &f.linksWithout, &f.linksAll},
                                  {{"inLinksWith", QStringLiteral("Есть связанные")},
                                   {"inLinksWithout", QStringLiteral("Без связанных")},
                                   {"inLinksAll", QStringLiteral("Все")}});
    f.linksAll->setChecked(true);
    f.showLinked = new QCheckBox(QStringLiteral("Отображать связанные документы"), links);
    f.showLinked->setObjectName(QStringLiteral("inShowLinked"));
    // The cast relies on radioGroup giving its box a QGridLayout. The buttons fill column 0 alone,
    // so the cell beside the first of them is free.
    static_cast<QGridLayout*>(links->layout())->addWidget(f.showLinked, 0, 1);
    row->addWidget(links);
    row->addStretch(1);
    // Called after the last group is in the strip, because the height is fixed from its size hint
    // at this moment.
    v->addWidget(filterStrip(page, strip));

    internalMasters = masterView(page, "cxGrid7DBTableView1");
    internalLinkedDocs = detailView(internalMasters, kInternalLevel, "cxGrid7DBTableView2");
    internalLinkedLtrs = detailView(internalMasters, kLtrLevel, "cxGrid7DBTableView3");
    v->addWidget(internalMasters, 1);
    return page;
}

QWidget* ReportWindow::buildLtrPage()
{
    ReportFilters& f = ltrFilters;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("cxTabSheetReportLtr"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);

    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    auto* fOut = new QGroupBox(strip);
    fOut->setObjectName(QStringLiteral("fOut"));
    auto* g = new QGridLayout(fOut);
    g->setContentsMargins(6, 4, 6, 4);
    ltrKind = new QComboBox(fOut);
    ltrKind->setObjectName(QStringLiteral("cxComboBox3"));
    // "Все" has to stay first, as clearFilters returns to it by index 0, while criteria() compares
    // the other two by their text. Changing a text here means changing it there.
    ltrKind->addItems({QStringLiteral("Все"), QStringLiteral("Исходящие"), QStringLiteral("Входящие")});
    auto* kindLabel = new QLabel(QStringLiteral("Вид"), fOut);
    kindLabel->setBuddy(ltrKind);
    f.type = new QComboBox(fOut);
    f.type->setObjectName(QStringLiteral("cxComboBox4"));
    f.type->setEditable(true);
    f.type->setMinimumContentsLength(14);
    auto* typeLabel = new QLabel(QStringLiteral("Тип"), fOut);
    typeLabel->setBuddy(f.type);
    noNumber = new QCheckBox(QStringLiteral("Без номера"), fOut);
    noNumber->setObjectName(QStringLiteral("outNoNumber"));
    onControl = new QCheckBox(QStringLiteral("На контроле"), fOut);
    onControl->setObjectName(QStringLiteral("outControl"));
    g->addWidget(kindLabel, 0, 0);
    g->addWidget(ltrKind, 0, 1);
    g->addWidget(typeLabel, 1, 0);
    g->addWidget(f.type, 1, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(noNumber);
    checks->addWidget(onControl);
    g->addLayout(checks, 2, 0, 1, 2);
    g->setRowStretch(3, 1);
    row->addWidget(fOut);

    row->addWidget(radioGroup(strip, "outExecutedGroup", QString(), {&executed, &notExecuted, &executedAll},
                              {{"outExecuted", QStringLiteral("Исполненные")},
                               {"outNotExecuted", QStringLiteral("Не исполненные")},
                               {"outExecutedAll", QStringLiteral("Все")}}));
    executedAll->setChecked(true);

    auto* done = new QGroupBox(QStringLiteral("Выполнен"), strip);
    done->setObjectName(QStringLiteral("outDoneGroup"));
    auto* dg = new QGridLayout(done);
    dg->setContentsMargins(6, 4, 6, 4);
    dg->setVerticalSpacing(2);
    f.dueFrom = dateField(done, "cxDateEdit15");
    f.dueTo = dateField(done, "cxDateEdit16");
    dateRow(done, dg, 0, QStringLiteral("Срок выполнения с"), f.dueFrom, f.dueTo);
    f.done = radio(done, "outDone", QStringLiteral("Выполнен"));
    f.notDone = radio(done, "outNotDone", QStringLiteral("Не выполнен"));
    f.partlyDone = radio(done, "outPartlyDone", QStringLiteral("Выполнен частично"));
    // The four buttons exclude each other because they share the parent box; the layouts they sit
    // in play no part.
    f.doneAll = radio(done, "outDoneAll", QStringLiteral("Все"), true);
    auto* doneRadios = new QGridLayout;
    doneRadios->addWidget(f.done, 0, 0);
    doneRadios->addWidget(f.notDone, 1, 0);
    doneRadios->addWidget(f.partlyDone, 0, 1);
    doneRadios->addWidget(f.doneAll, 1, 1);
    dg->addLayout(doneRadios, 1, 0, 1, -1);
    row->addWidget(done);

    auto* period = new QGroupBox(QStringLiteral("Период"), strip);
    period->setObjectName(QStringLiteral("outPeriodGroup"));
    auto* pg = new QGridLayout(period);
    pg->setContentsMargins(6, 4, 6, 4);
    pg->setVerticalSpacing(2);
    periodFrom = dateField(period, "cxDateEdit5");
    periodTo = dateField(period, "cxDateEdit6");
    dateRow(period, pg, 0, QStringLiteral("Период с"), periodFrom, periodTo);
    periodMonth = radio(period, "outMonth", QStringLiteral("За месяц"));
    periodWeek = radio(period, "outWeek", QStringLiteral("За неделю"));
    periodDay = radio(period, "outDay", QStringLiteral("За день"));
    undated = radio(period, "outUndated", QStringLiteral("Не указана"));
    // Checked while nothing is connected yet, so applyQuickPeriod does not run during
    // construction.
    periodAll = radio(period, "outPeriodAll", QStringLiteral("Все"), true);
    auto* periodRadios = new QGridLayout;
    periodRadios->addWidget(periodMonth, 0, 0);
    periodRadios->addWidget(periodWeek, 1, 0);
    periodRadios->addWidget(periodDay, 0, 1);
    periodRadios->addWidget(undated, 1, 1);
    periodRadios->addWidget(periodAll, 0, 2);
    pg->addLayout(periodRadios, 1, 0, 1, -1);
    row->addWidget(period);

    row->addWidget(radioGroup(strip, "outFiles", QStringLiteral("Файлы"), {&f.filesWith, &f.filesWithout, &f.filesAll},
                              {{"outFilesWith", QStringLiteral("С файлами")},
                               {"outFilesWithout", QStringLiteral("Без файлов")},
                               {"outFilesAll", QStringLiteral("Все")}}));
    f.filesAll->setChecked(true);
    QGroupBox* links = radioGroup(strip, "outLinks", QStringLiteral("Связанные документы"),
                                  {&f.linksWith, &f.linksWithout, &f.linksAll},
                                  {{"outLinksWith", QStringLiteral("Есть связанные")},
                                   {"outLinksWithout", QStringLiteral("Без связанных")},
                                   {"outLinksAll", QStringLiteral("Все")}});
    f.linksAll->setChecked(true);
    f.showLinked = new QCheckBox(QStringLiteral("Отображать связанные документы"), links);
    f.showLinked->setObjectName(QStringLiteral("outShowLinked"));
    static_cast<QGridLayout*>(links->layout())->addWidget(f.showLinked, 0, 1);
    row->addWidget(links);
    row->addStretch(1);
    v->addWidget(filterStrip(page, strip));

    ltrMasters = masterView(page, "cxGrid1DBTableView1");
    ltrLinkedDocs = detailView(ltrMasters, kInternalLevel, "cxGrid1DBTableView2");
    ltrLinkedLtrs = detailView(ltrMasters, kLtrLevel, "cxGrid1DBTableView3");
    v->addWidget(ltrMasters, 1);
    return page;
}

// The columns go by the register of the rows, not by the page: linked correspondence has the
// correspondence columns under internal masters too, and linked internal documents the internal
// ones on both pages.
void ReportWindow::CloneRegisterColumns()
{
    const auto clone = [](Grid* target, const Grid* source) {
        // A register without a list grid leaves its views with no copied columns.
        if (!source)
            return;
        // Numbered from 0 for each target, in the order of the source's columns.
        int number = 0;
        for (const GridColumn* column : source->columns())
            CopyGridColumn(target, column, number++);
    };
    for (Grid* target : {ltrMasters, ltrLinkedLtrs, internalLinkedLtrs})
        clone(target, lists_.grid(Register::Correspondence));
    for (Grid* target : {internalMasters, ltrLinkedDocs, internalLinkedDocs})
        clone(target, lists_.grid(Register::Internal));
}

void ReportWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    prepareForShow();
}

void ReportWindow::prepareForShow()
{
    // The flag works as a ban here: the button is disabled when IS_PRINT is on.
    btnExport->setEnabled(!program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")));
    FillTypeLists();
}

// Fills the lists of both pages whichever is showing, on each show and each change of page, so
// types added meanwhile appear. With the database closed the lists stay as they are.
void ReportWindow::FillTypeLists()
{
    if (!program_.mainDbOpen())
        return;
    try {
        ReportStore store(program_);
        for (Register reg : kRegisters)
            setComboList(filters(reg).type, store.typeNames(reg));
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

// Overwrites both dates, including any typed by hand. The range takes in its first and last day.
void ReportWindow::applyQuickPeriod()
{
    const QDate today = program_.today();
    QDate from;
    QDate to;
    if (periodDay->isChecked()) {
        from = to = today;
    } else if (periodWeek->isChecked()) {
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday. On a Thursday 1 - 4 = -3 days leads
        // back to Monday, and 6 days on is Sunday; on a Monday the step is 0.
        from = today.addDays(1 - today.dayOfWeek());
        to = from.addDays(6);
    } else if (periodMonth->isChecked()) {
        from = QDate(today.year(), today.month(), 1);
        // The day before the first of the next month, which gives the right end for months of any
        // length, February in leap years included.
        to = from.addMonths(1).addDays(-1);
    }
    // "Не указана" and "Все" leave both days invalid, which asks for no range. What tells the two
    // apart is the undated flag that criteria() reads from the button.
    periodFrom->setDate(from);
    periodTo->setDate(to);
}

Register ReportWindow::shownRegister() const
{
    // Follows the order in which the constructor adds the tabs: index 1 is the correspondence
    // page, and any other index counts as internal.
    return pages->currentIndex() == 1 ? Register::Correspondence : Register::Internal;
}

// For the internal page the correspondence fields keep their defaults, so filters set on the other
// page cannot narrow its report.
ReportCriteria ReportWindow::criteria(Register reg) const
{
    ReportCriteria c;
    if (reg == Register::Correspondence) {
        c.periodFrom = periodFrom->date();
        c.periodTo = periodTo->date();
        c.undated = undated->isChecked();
        c.noNumber = noNumber->isChecked();
        c.onControl = onControl->isChecked();
        c.executed = executed->isChecked() ? 1 : notExecuted->isChecked() ? -1 : 0;
        // "Все" matches neither text and leaves isv empty, which asks for both directions.
        if (ltrKind->currentText() == QStringLiteral("Входящие"))
            c.isv = QStringLiteral("1");
        else if (ltrKind->currentText() == QStringLiteral("Исходящие"))
            c.isv = QStringLiteral("2");
        ltrFilters.fill(c);
    } else {
        internalFilters.fill(c);
    }
    return c;
}

void ReportWindow::buildReport()
{
    // Text still being typed in a field has to be accepted before the criteria are read; if that
    // is refused, the report on screen stays untouched.
    if (!program_.mainDbOpen() || !AcceptTypedInputs(program_.dialogs(), this))
        return;
    const Register reg = shownRegister();
    const int at = registerIndex(reg);
    Grid* master = masterGrid(reg);
    Grid* docs = linkedGrid(reg, Register::Internal);
    Grid* ltrs = linkedGrid(reg, Register::Correspondence);
    // The old links go before the new masters come, so they never show under them. Emptying
    // linkedOf_ goes with it: showLinked would otherwise take a master that is still focused as
    // already served and leave its levels empty.
    master->setDetailsVisible(false);
    docs->clearRows();
    ltrs->clearRows();
    linkedOf_[at].clear();
    // Fixed for the life of this report. Ticking the box later changes neither the grid nor the
    // export until the next build.
    linkedShown_[at] = filters(reg).showLinked->isChecked();
    try {
        master->openWindow(ReportStore(program_).masterRows(reg, criteria(reg)));
        if (linkedShown_[at]) {
            // Errors in loading the links are reported inside showLinked and do not reach the
            // catch below, so the masters stay on screen even then.
            showLinked(reg);
            master->setDetailsVisible(true);
        }
    } catch (const std::exception& e) {
        // Reset before the grids are cleared, so that signals raised by the clearing find
        // showLinked switched off.
        linkedShown_[at] = false;
        for (Grid* g : {master, docs, ltrs})
            g->clearRows();
        program_.dialogs().showError(this, e);
    }
}

Grid* ReportWindow::linkedGrid(Register masterReg, Register linkedReg) const
{
    if (masterReg == Register::Internal)
        return linkedReg == Register::Internal ? internalLinkedDocs : internalLinkedLtrs;
    return linkedReg == Register::Internal ? ltrLinkedDocs : ltrLinkedLtrs;
}

// Replaces the contents of both levels with the links of the given masters, one query per level
// for the whole block. Exceptions pass to the caller.
void ReportWindow::loadLinked(Register reg, const QVariantList& masterKeys)
{
    const int at = registerIndex(reg);
    // Emptied first and filled last: if a query throws halfway, no master counts as held and the
    // next request for one loads again.
    linkedOf_[at].clear();
    for (Register linkedReg : kRegisters) {
        Grid* level = linkedGrid(reg, linkedReg);
        // Without masters there is nothing to select by, so the levels are emptied without a
        // query.
        if (masterKeys.isEmpty()) {
            level->clearRows();
            continue;
        }
        SqlQuery query = ReportStore(program_).linkedRows(reg, linkedReg, masterKeys);
        level->load(query);
    }
    for (const QVariant& key : masterKeys)
        linkedOf_[at].insert(key.toLongLong());
}

void ReportWindow::showLinked(Register reg)
{
    const int at = registerIndex(reg);
    if (!linkedShown_[at])
        return;
    const Grid* master = masterGrid(reg);
    // No focused row gives an invalid key, which below means that the levels should be empty.
    const QVariant key = master->currentRow() >= 0 ? master->currentKey() : QVariant();
    const QSet<qint64>& held = linkedOf_[at];
    // Containing the focused master is not enough. After an export the set may hold 64 masters,
    // and the levels have to come back to exactly one, hence the test of the size.
    if (key.isValid() ? held.size() == 1 && held.contains(key.toLongLong()) : held.isEmpty())
        return;
    try {
        loadLinked(reg, key.isValid() ? QVariantList{key} : QVariantList());
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void ReportWindow::clearFilters()
{
    ltrKind->setCurrentIndex(0);
    internalFilters.clear();
    ltrFilters.clear();
    // Cleared here as well as through "Все" below: when that button is already checked it signals
    // no change, applyQuickPeriod does not run, and typed dates would survive.
    periodFrom->clear();
    periodTo->clear();
    noNumber->setChecked(false);
    onControl->setChecked(false);
    // No quick period, neither executed button: the "Все" of each group.
    executedAll->setChecked(true);
    periodAll->setChecked(true);
}

void ReportWindow::exportToExcel()
{
    // The slot is public and can be called without the button, so the flag that disables the
    // button is tested again.
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    const Register reg = shownRegister();
    const int at = registerIndex(reg);
    Grid* master = masterGrid(reg);
    // Done before the model is handed over, because the exporter works from its rows.
    master->finishLoad();
    try {
        if (linkedShown_[at]) {
            // Each master followed by its links, read a block of masters at a time as the exporter goes.
            GridModel& masters = *master->model();
            const MastersWithLinks rows(masters, [this, reg, at, &masters](int row) {
                const auto keyOf = [&masters](int r) {
                    // r counts rows as the model shows them, while value() is asked by source row,
                    // so the row is translated first.
                    return masters.value(masters.sourceRow(r), masters.keyField());
                };
                // Most requests end here, as the exporter comes back to the same master for its
                // count and for each cell.
                if (linkedOf_[at].contains(keyOf(row).toLongLong()))
                    return;
                // A block saves a query per master and still bounds what is held. Of 150 masters,
                // a request for row 64 loads rows 64 to 127, and one for row 128 stops at 149.
                // Each block replaces the one before.
                constexpr int kBlock = 64;
                QVariantList keys;
                for (int r = row; r < std::min(row + kBlock, masters.rowCount()); ++r)
                    keys << keyOf(r);
                loadLinked(reg, keys);
            });
            ExportGridToExcel(program_, rows, master->visibleColumnOrder());
        } else {
            ExportGridToExcel(program_, *master->model(), master->visibleColumnOrder());
        }
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
    // Stands after the catch, so it also runs when the export failed partway. Without links shown
    // it returns at once.
    showLinked(reg);  // back to the focused master's links
}

void ReportWindow::showHelp()
{
    try {
        program_.windows().find<HelpViewer>()->showPage(program_.programFile(QStringLiteral("help/reports.htm")));
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void ReportWindow::openRow(Grid* grid)
{
    const int row = grid->currentRow();
    if (row < 0)
        return;
    // The register comes from the grid and not from the page, since each page also lists linked
    // documents of the other register.
    const Register reg = grid == internalMasters || grid == internalLinkedDocs || grid == ltrLinkedDocs
        ? Register::Internal
        : Register::Correspondence;
    const RegisterInfo& info = RegisterInfo::of(reg);
    // The column of this key differs by register, while the numeric code is under Код in both.
    const QString key = grid->value(row, info.keyColumn).toString();
    const qint64 code = grid->value(row, QStringLiteral("Код")).toLongLong();
    try {
        // Asked before the card is opened; on a refusal this method opens nothing.
        if (!CanOpen(program_, info, key))
            return;
        program_.use<ModalCards>().OpenCardModal(info.reg, code, key);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

ReportWindowFactory::ReportWindowFactory(Program& program, RegisterLists& lists, QObject* parent)
    : QObject(parent), program_(program), lists_(lists)
{
    setObjectName(QStringLiteral("ReportWindowFactory"));
}

// The page must already have a layout, as it is used without a test; a null page gives a null
// result. The page becomes the window's parent and owns it.
QWidget* ReportWindowFactory::CreateReportWindow(QWidget* page)
{
    if (!page)
        return nullptr;
    // The QPointer is null on the first call, and also when the page has already destroyed its
    // window, so the delete then does nothing.
    delete report_.data();  // a later login: the columns of that user's session
    report_ = new ReportWindow(program_, lists_, page);
    page->layout()->addWidget(report_);
    FinishWindow(report_);
    report_->show();
    return report_;
}
