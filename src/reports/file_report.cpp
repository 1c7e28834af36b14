/*
 * Shows attachments in two lists, one per register, on the pages of a tab widget that share one
 * set of filters. Building the report copies the filters into a FileReportFilter for the page
 * showing and hands the resulting row source to that page's grid; changing the page builds again.
 * The opening and export slots work on the current grid and derive the register from it, so the
 * page order set in the constructor has to agree with shownRegister. Errors thrown while building,
 * exporting or opening end in a dialog, and the window stays usable.
 */
#include "reports/file_report.h"

#include "cards/attachment_opening.h"
#include "cards/card_openers.h"
#include "cards/attachment_store.h"
#include "core/entry_points.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform_ui/date_field.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"
#include "refbooks/refbook_widgets.h"
#include "registers/access_rules.h"
#include "registers/folder_lists.h"
#include "registers/register_sql.h"
#include "reports/file_report_store.h"
#include "platform_ui/standard_icons.h"
#include "platform_ui/tool_bar_button.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One grid column as plain literals: field is read as Latin-1 and caption as UTF-8, so Cyrillic
// belongs in caption alone.
struct ColumnDef {
    const char* field;
    const char* caption;
    GridColumn::Kind kind;
};

Grid* resultGrid(QWidget* parent, const char* name, const QList<ColumnDef>& columns)
{
    auto* g = new Grid(parent);
    g->setObjectName(QString::fromLatin1(name));
    // Rows are identified by the attachment and not by the document, since one document may have
    // several attachments and would repeat.
    g->setKeyField(QStringLiteral("KODFILE"));
    // The column's name joins grid and field, for example "cxGridDBTableView1" and "NOMER_DOC" to
    // "cxGridDBTableView1NOMER_DOC", so fields found in both grids still have different column
    // names. Check columns are 60 wide, the others 110.
    for (const ColumnDef& c : columns)
        g->addColumn(QString::fromLatin1(name) + QLatin1String(c.field), QString::fromLatin1(c.field),
                     QString::fromUtf8(c.caption), c.kind, c.kind == GridColumn::Kind::Check ? 60 : 110);
    g->setFilterRowVisible(true);
    return g;
}

QLineEdit* textFilter(QWidget* parent, QFormLayout* form, const char* name, const QString& caption)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Given a widget, addRow also makes it the buddy of the label it creates, so text filters need
    // no further step; the date ranges do.
    form->addRow(caption, e);
    return e;
}

DateField* dateFilter(QWidget* parent, const char* name)
{
    auto* d = new DateField(parent);
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

}  // namespace

// Creates the filters and both grids first and connects signals last, so no slot can run while one
// of the widget pointers is still null.
FileReportWindow::FileReportWindow(Program& program, QWidget* parent) : QWidget(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormFileReport"));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    btnBuild = toolBarButton(this, bar, "btnBuild", QStringLiteral("Сформировать / Обновить"));
    auto* help = toolBarButton(this, bar, "btnHelpFiles", QString());
    help->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    help->setToolTip(QStringLiteral("reportfile"));
    help->setProperty("helpKey", QStringLiteral("reportfile"));
    btnExport = toolBarButton(this, bar, "btnExport", QStringLiteral("Экспорт"));
    btnOpen = toolBarButton(this, bar, "btnOpen", QStringLiteral("Открыть документ"));
    btnClear = toolBarButton(this, bar, "btnClear", QStringLiteral("Очистить"));
    bar->addStretch(1);
    layout->addLayout(bar);

    auto* filters = new QHBoxLayout;
    auto* files = new QGroupBox(QStringLiteral("Файлы"), this);
    auto* ff = new QFormLayout(files);
    NAMEFILE = textFilter(files, ff, "NAMEFILE", QStringLiteral("Наименование файла"));
    COMMENT = textFilter(files, ff, "COMMENT", QStringLiteral("Описание"));
    auto* added = new QHBoxLayout;
    DATE_ADD_START = dateFilter(files, "DATE_ADD_START");
    DATE_ADD_END = dateFilter(files, "DATE_ADD_END");
    added->addWidget(DATE_ADD_START);
    auto* addedTo = new QLabel(QStringLiteral("по"), files);
    // The label points to the inner editor of the date field, the part that takes the typing.
    addedTo->setBuddy(DATE_ADD_END->editor());
    added->addWidget(addedTo);
    added->addWidget(DATE_ADD_END);
    ff->addRow(QStringLiteral("Дата добавления"), added);
    // The row holds a layout and not a widget, and for a layout QFormLayout sets no buddy. The
    // label it made is fetched back and tied to the first date by hand.
    qobject_cast<QLabel*>(ff->labelForField(added))->setBuddy(DATE_ADD_START->editor());
    filters->addWidget(files, 1);

    auto* document = new QGroupBox(QStringLiteral("Документ"), this);
    auto* df = new QFormLayout(document);
    auto* dates = new QHBoxLayout;
    DATE_START = dateFilter(document, "DATE_START");
    DATE_END = dateFilter(document, "DATE_END");
    dates->addWidget(DATE_START);
    auto* datesTo = new QLabel(QStringLiteral("по"), document);
    datesTo->setBuddy(DATE_END->editor());
    dates->addWidget(datesTo);
    dates->addWidget(DATE_END);
    df->addRow(QStringLiteral("Дата "), dates);
    qobject_cast<QLabel*>(df->labelForField(dates))->setBuddy(DATE_START->editor());
    NOMER = textFilter(document, df, "NOMER", QStringLiteral("Номер"));
    filters->addWidget(document, 1);
    layout->addLayout(filters);

    auto* hint = new QLabel(FilterPercentHint(), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    using K = GridColumn::Kind;
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    // The field names must match those the row source delivers for this register; they differ
    // between the lists, for example DATADOC here and Data in the other.
    internalFiles = resultGrid(pages, "cxGridDBTableView1",
                                    {{"NOMER_DOC", "Номер", K::Text}, {"DNOM", "Доп. номер", K::Text},
                                     {"DATADOC", "Дата", K::Date}, {"TIPDOC", "Тип", K::Text},
                                     {"NAMEDOC1", "Наименование", K::Text}, {"INI", "Инициатор", K::Text},
                                     {"ISP", "Исполнитель", K::Text}, {"NAMEFIL", "Имя файла", K::Text},
                                     {"OPIS", "Описание", K::Text}, {"DATE_ADD", "Дата добавления", K::Date},
                                     {"IS_LINK", "Ссылка", K::Check}, {"IS_CAT", "Каталог", K::Check}});
    ltrFiles = resultGrid(pages, "cxGridDBTableView2",
                                    {{"NOMER_DOC", "Номер", K::Text}, {"Data", "Дата", K::Date}, {"TIP", "Тип", K::Text},
                                     {"CON_p1", "ФИО получателя", K::Text}, {"ORG_p1", "Организация получателя", K::Text},
                                     {"CON_o1", "ФИО отправителя", K::Text}, {"ORG_o1", "Организация отправителя", K::Text},
                                     {"VIDS_STR", "Вид", K::Text}, {"NAMEFIL", "Имя файла", K::Text},
                                     {"OpisLtr", "Описание файла", K::Text}, {"DATE_ADD", "Дата добавления", K::Date},
                                     {"IS_LINK", "Ссылка", K::Check}, {"IS_CAT", "Каталог", K::Check}});
    // Page 0 has to be the internal register, as shownRegister decides by this index.
    pages->addTab(internalFiles, QStringLiteral("Отчет по внутренним документам"));
    pages->addTab(ltrFiles, QStringLiteral("Отчёт по внешним документам"));
    layout->addWidget(pages, 1);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* n1 = menu->addAction(QStringLiteral("Открыть документ"));
    n1->setObjectName(QStringLiteral("N1"));
    QAction* n2 = menu->addAction(QStringLiteral("Открыть файл (ссылку)"));
    n2->setObjectName(QStringLiteral("N2"));
    btnOpen->setMenu(menu);
    // A click on the button itself opens the document, while the arrow beside it shows the menu.
    // The same menu serves both grids, which works because its actions act on the page showing.
    btnOpen->setPopupMode(QToolButton::MenuButtonPopup);
    for (Grid* g : {internalFiles, ltrFiles}) {
        g->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        // For a scroll area the requested position is in viewport coordinates, so it is the
        // viewport that maps it to the screen; mapping from the view would shift the menu by the
        // headers.
        connect(g->view(), &QWidget::customContextMenuRequested, this,
                [menu, g](const QPoint& pos) { menu->exec(g->view()->viewport()->mapToGlobal(pos)); });
        // Activating a row opens the attachment, whereas the main button opens its document.
        connect(g, &Grid::rowActivated, this, &FileReportWindow::openAttachment);
        // Load failures the grid reports by signal are shown here, apart from the exceptions that
        // buildReport catches itself.
        connect(g, &Grid::loadFailed, this, [this](const QString& m) { program_.dialogs().message(this, m); });
    }
    connect(n1, &QAction::triggered, this, &FileReportWindow::openDocument);
    connect(n2, &QAction::triggered, this, &FileReportWindow::openAttachment);
    connect(btnOpen, &QToolButton::clicked, this, &FileReportWindow::openDocument);
    connect(btnBuild, &QToolButton::clicked, this, &FileReportWindow::buildReport);
    connect(btnClear, &QToolButton::clicked, this, &FileReportWindow::clearFilters);
    connect(btnExport, &QToolButton::clicked, this, &FileReportWindow::exportToExcel);
    connect(help, &QToolButton::clicked, this, [this, help] { ShowHelpFor(program_, help); });
    // Connected after the tabs are added: adding the first tab already emits currentChanged, and
    // an earlier connection would build the report during construction.
    connect(pages, &QTabWidget::currentChanged, this, &FileReportWindow::buildReport);
}

Register FileReportWindow::shownRegister() const
{
    // Any index other than 0 counts as correspondence.
    return pages->currentIndex() == 0 ? Register::Internal : Register::Correspondence;
}

// The right is read again at each show, so a change in CurrentUser made while the window was
// hidden takes effect.
void FileReportWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyExportRight();
}

void FileReportWindow::applyExportRight()
{
    // The flag works in reverse: IS_PRINT switched on disables the export.
    btnExport->setEnabled(!program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")));
}

void FileReportWindow::buildReport()
{
    // With no open database, or with typed input that is not accepted, the lists stay as they
    // were.
    if (!program_.mainDbOpen() || !AcceptTypedInputs(program_.dialogs(), this))
        return;
    FileReportFilter filter;
    // Only the page showing is filled. The other keeps its earlier rows until it is selected, and
    // is then built with the filters of that moment.
    filter.reg = shownRegister();
    filter.fileName = NAMEFILE->text();
    filter.comment = COMMENT->text();
    filter.number = NOMER->text();
    filter.addedFrom = DATE_ADD_START->date();
    filter.addedTo = DATE_ADD_END->date();
    filter.documentFrom = DATE_START->date();
    filter.documentTo = DATE_END->date();
    Grid* grid = currentGrid();
    try {
        grid->openWindow(FileReportRows(program_, filter));
    } catch (const std::exception& e) {
        // Rows of the previous report would not match the filters now on screen, so a failed build
        // leaves the list empty.
        grid->clearRows();
        program_.dialogs().showError(this, e);
    }
}

void FileReportWindow::clearFilters()
{
    for (QLineEdit* e : {NAMEFILE, COMMENT, NOMER})
        e->clear();
    for (DateField* d : {DATE_ADD_START, DATE_ADD_END, DATE_START, DATE_END})
        d->clear();
    // Both lists are emptied and not rebuilt; rows return with the next build or change of page.
    internalFiles->clearRows();
    ltrFiles->clearRows();
}

void FileReportWindow::exportToExcel()
{
    // Tested again because this is a public slot that can be called without the button, whose
    // state was set when the window was shown.
    if (program_.CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    Grid* grid = currentGrid();
    // The export reads the model directly, so loading is finished first. The columns follow the
    // grid's visible order.
    grid->finishLoad();
    try {
        ExportGridToExcel(program_, *grid->model(), grid->visibleColumnOrder());
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void FileReportWindow::openDocument()
{
    Grid* grid = currentGrid();
    const int row = grid->currentRow();
    if (row < 0)
        return;
    // Taken from the grid the row was read from, so the key column and the card always belong to
    // the same register.
    const Register reg = gridRegister(grid);
    const QString key = grid->value(row, RegisterInfo::of(reg).keyColumn).toString();
    try {
        if (!CanOpen(program_, RegisterInfo::of(reg), key))
            return;
        // DOCKOD is not among the displayed columns, yet the row source has to supply it; the same
        // goes for KODFILE below.
        OpenCardModal(program_, reg, grid->value(row, QStringLiteral("DOCKOD")).toLongLong(), key);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

void FileReportWindow::openAttachment()
{
    Grid* grid = currentGrid();
    const int row = grid->currentRow();
    if (row < 0)
        return;
    const QString name = grid->value(row, QStringLiteral("NAMEFIL")).toString();
    // An empty flag converts to 0, so a row without either mark is treated as a stored file.
    const auto flag = [&](const char* field) { return grid->value(row, QString::fromLatin1(field)).toInt() != 0; };
    try {
        if (flag("IS_LINK") || flag("IS_CAT")) {
            // For links and folders NAMEFIL is itself the target to open. The returned text is the
            // reason for a refusal, and an empty one means there is nothing to tell the user.
            const QString refused = OpenAttachmentLink(program_.shell(), name);
            if (!refused.isEmpty())
                program_.dialogs().message(this, refused);
            return;
        }
        AttachmentStore store(program_, gridRegister(grid));
        // A stored file is written out as a copy first and the copy is opened. NAMEFIL serves here
        // as the file name, and KODFILE picks the attachment within the store of this register.
        const QString copy = WriteOutAttachment(store, grid->value(row, QStringLiteral("KODFILE")).toLongLong(),
                                                AttachmentCopyFolder(), program_.CurrentUser.UserName, name);
        // An empty path means no copy was made, so there is nothing to open.
        if (!copy.isEmpty())
            program_.shell().openPath(copy);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}
