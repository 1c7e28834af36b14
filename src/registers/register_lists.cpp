/*
 * Builds the two register lists with their folder captions, period fields and context menus, and
 * keeps each list showing the result of one stored SQL statement. A change of folder, page or
 * period ends in refresh(), which checks access to the folder, joins the folder, page, period and
 * access conditions in listStatement() and passes the result to runStatement(). That stores the
 * statement for its register and opens the grid on a source from RegisterListSource(). Other
 * commands can open their own statement through OpenDocStatement() or OpenLtrStatement(), and
 * ReloadList() repeats whichever was stored last. The select list depends on the grid's columns,
 * so these must be settled before a statement is written.
 */
#include "registers/register_lists.h"

#include "core/program.h"
#include "data/list_indexes.h"
#include "data/schema_layout.h"
#include "data/schema_upgrade.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"
#include "registers/access_rules.h"
#include "registers/document_store.h"
#include "registers/folder_lists.h"
#include "registers/folder_tree.h"
#include "registers/grid_layouts.h"
#include "registers/legend.h"
#include "registers/list_templates.h"
#include "registers/row_colours.h"
#include "registers/param_columns.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

DateField* dateField(QWidget* parent, const char* name)
{
    auto* field = new DateField(parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

}  // namespace

// buildList() has to run first for both registers: it sets the grid, date field and tab bar
// pointers that the stylers and the connections below take. Nothing is loaded here; loading starts
// with OpenDocFolders() and OpenLtrFolders() or a later change.
RegisterLists::RegisterLists(Program& program, const RegisterAreas& areas, QObject* parent)
    : QObject(parent), program_(program), areas_(areas)
{
    setObjectName(QStringLiteral("Registers"));
    buildList(Register::Internal);
    buildList(Register::Correspondence);
    wireFolders(Register::Internal);
    wireFolders(Register::Correspondence);
    InstallRowStylers(program_, areas_, internalList, correspondenceList);
    new RegisterLegend(program_, *this, areas_, this);
    AddListTemplateButtons(program_, areas_, this);

    connect(internalDateFrom, &DateField::changed, this, &RegisterLists::internalDateFromChanged);
    connect(internalDateTo, &DateField::changed, this, &RegisterLists::internalDateToChanged);
    connect(correspondenceDateFrom, &DateField::changed, this, &RegisterLists::correspondenceDateFromChanged);
    connect(correspondenceDateTo, &DateField::changed, this, &RegisterLists::correspondenceDateToChanged);
    // Connected after buildList() has added the tabs, because a QTabBar already emits
    // currentChanged when its first tab is inserted, and that must not start a load.
    connect(correspondencePages, &QTabBar::currentChanged, this, &RegisterLists::correspondencePageChanged);
    // The window may lack this button, the menu entry or the menu, so each is tested before it
    // serves as a sender.
    if (QToolButton* refresh = areas_.button(Register::Internal, RegisterBarRole::Refresh))
        connect(refresh, &QToolButton::clicked, this, &RegisterLists::refreshInternalList);
    if (QAction* vids = areas_.menuEntry(Register::Correspondence, RegisterMenuRole::MoveToOtherPage))
        connect(vids, &QAction::triggered, this, &RegisterLists::moveLetterToOtherPage);
    if (areas_.listMenu[1])
        connect(areas_.listMenu[1], &QMenu::aboutToShow, this, &RegisterLists::PopupLtrPopup);

    connect(&program_.events(), &DocumentEvents::documentSaved, this, &RegisterLists::documentSaved);
}

// The returned function captures the program by reference, so the program must outlive the grid
// that holds it. It answers an empty string when the database is closed or the field is not among
// the row's long texts.
GridModel::WholeTextReader RegisterWholeTextReader(Program& program, Register reg)
{
    // The long texts of the row last asked for: a tool tip and an export ask field after field of one row. They
    // are read again once the event loop has run (a save may have changed them).
    struct Row {
        QVariant key;
        QHash<QString, QString> texts;  // by the field in lower case
        bool dropScheduled = false;
    };
    // Shared, so that copies of the function use one cached row and a queued timer still finds it
    // after the function itself is gone.
    auto last = std::make_shared<Row>();
    return [&program, reg, last](const QVariant& key, const QString& field) -> QString {
        if (!program.mainDbOpen())
            return QString();
        if (last->key != key) {
            last->texts = DocumentStore(program, reg).longTexts(key);
            last->key = key;
            // One timer is enough however many rows are read in one turn of the event loop: an
            // export of 500 rows reads 500 times but queues a single drop. Without the flag each
            // row would queue its own.
            if (!last->dropScheduled) {
                last->dropScheduled = true;
                QTimer::singleShot(0, [last] {
                    // Clearing the key is what makes the next request read again; the old texts
                    // stay until that read replaces them.
                    last->key = QVariant();
                    last->dropScheduled = false;
                });
            }
        }
        const auto it = last->texts.constFind(field.toLower());
        return it == last->texts.constEnd() ? QString() : *it;
    };
}

RegisterLists* MainRegisterLists(const Program& program)
{
    QMainWindow* main = program.windows().main();
    // The empty name matches any object name, so the type alone decides. Only direct children are
    // searched, so the lists object must have the main window itself as its parent. Null without a
    // main window or before the lists exist.
    return main ? main->findChild<RegisterLists*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

Grid* RegisterListGrid(const Program& program, Register reg)
{
    RegisterLists* lists = MainRegisterLists(program);
    return lists ? lists->grid(reg) : nullptr;
}

QString RegisterLists::BuildParamColumns(Register reg)
{
    // The leading :: reaches the free function. Without it the name lookup stops at this method,
    // whose parameters differ, and the call would not compile. The same holds for the other
    // wrappers of this kind.
    return ::BuildParamColumns(program_.mainDb(), reg);
}

bool RegisterLists::CanOpenDocument(const QString& stringKey)
{
    return ::CanOpenDocument(program_, stringKey);
}

bool RegisterLists::CanOpenLtr(const QString& stringKey)
{
    return ::CanOpenLtr(program_, stringKey);
}

// The statement is built anew from the focused folder, so one opened by another command, such as a
// filter, is replaced after a save. The saved document's key is not used.
void RegisterLists::documentSaved(Register reg, qint64)
{
    // The list reloads keeping its focused row.
    if (reg == Register::Internal)
        RefreshDocList();
    else
        RefreshLtrList();
}

void RegisterLists::LoadGridLayouts()
{
    ::LoadGridLayouts(program_, internalList, correspondenceList, areas_.systemNumberShown);
}

void RegisterLists::SaveGridLayouts()
{
    ::SaveGridLayouts(program_, internalList, correspondenceList);
}

// Fills the register's area from top to bottom: caption and period, the page tabs for
// correspondence only, then the grid, which takes the remaining height. The members are set at the
// end, so nothing called from here may rely on them.
void RegisterLists::buildList(Register reg)
{
    const bool internal = reg == Register::Internal;
    QVBoxLayout* area = areas_.listArea[registerIndex(reg)];
    QWidget* parent = area->parentWidget();

    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(parent);
    caption->setObjectName(internal ? QStringLiteral("Label17") : QStringLiteral("Label7"));
    DateField* from = dateField(parent, internal ? "DATE_START" : "DATE_START1");
    DateField* to = dateField(parent, internal ? "DATE_END" : "DATE_END1");
    top->addWidget(caption, 1);
    top->addWidget(new QLabel(QStringLiteral("Период с"), parent));
    top->addWidget(from);
    top->addWidget(new QLabel(QStringLiteral("по"), parent));
    top->addWidget(to);
    area->addLayout(top);

    if (!internal) {
        correspondencePages = new QTabBar(parent);
        correspondencePages->setObjectName(QStringLiteral("cxPageControl2"));
        correspondencePages->addTab(QStringLiteral("Входящие"));
        correspondencePages->addTab(QStringLiteral("Исходящие"));
        correspondencePages->setExpanding(false);
        area->addWidget(correspondencePages);
    }

    auto* grid = new Grid(parent);
    grid->setObjectName(internal ? DocGridName() : LtrGridName());
    // Rows are loaded after openWindow() has returned, so a failure is reported through this
    // signal and not to the caller.
    connect(grid, &Grid::loadFailed, this,
            [this](const QString& message) { program_.dialogs().message(areas_.window, message); });
    grid->setKeyField(QStringLiteral("Код"));
    AddRegisterColumns(grid, reg, areas_.systemNumberShown);
    // One line a row, so that a screen shows many; captions wrap. A long text's whole text is its tool tip.
    grid->setFitRowHeights(false);
    grid->setWrapCaptions(true);
    grid->setWholeTextReader(RegisterWholeTextReader(program_, reg));
    // The column is found by its object name, the grid's name followed by USER_EDIT_DATE, so the
    // grid must be named and its columns added before this.
    if (areas_.sortByDate && areas_.sortByDate->isChecked())
        grid->sortBy(grid->column(grid->objectName() + QStringLiteral("USER_EDIT_DATE")), Qt::DescendingOrder);
    area->addWidget(grid, 1);

    QMenu* popup = areas_.listMenu[registerIndex(reg)];
    grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, as for any scroll area, so it is mapped from
    // the viewport; mapping from the view would shift the menu by the height of the header.
    connect(grid->view(), &QWidget::customContextMenuRequested, this, [grid, popup](const QPoint& pos) {
        if (popup)
            popup->exec(grid->view()->viewport()->mapToGlobal(pos));
    });

    if (internal) {
        internalList = grid;
        internalFolderCaption = caption;
        internalDateFrom = from;
        internalDateTo = to;
    } else {
        correspondenceList = grid;
        correspondenceFolderCaption = caption;
        correspondenceDateFrom = from;
        correspondenceDateTo = to;
    }
}

void RegisterLists::press(QAbstractButton* b) const
{
    if (b)
        b->click();  // a disabled button does nothing
}

QString RegisterLists::ltrPageVids() const
{
    // The page as the VIDS column stores it: tab 1 gives "2", any other index gives "1", including
    // -1 for no current tab.
    return correspondencePages->currentIndex() == 1 ? QStringLiteral("2") : QStringLiteral("1");
}

// ---- loading ----

SqlPart RegisterLists::listStatement(Register reg, const QVariant& folderKey, const QString& folderName) const
{
    // Placeholders are bound by position, so each clause adds its values in the same step as its
    // text. For correspondence with a period the order is folder values, page, first day, last
    // day, access values; moving a clause without its values would bind them to the wrong marks.
    const RegisterInfo& info = RegisterInfo::of(reg);
    const CurrentUserRecord& user = program_.CurrentUser;
    const QString table = sqlName(info.table);
    SqlPart where = RegisterFolderCondition(program_, info, folderKey, folderName);
    if (reg == Register::Correspondence) {
        where += QStringLiteral(" AND [LTR].[VIDS] = ?");
        where.params << ltrPageVids();
    }
    const DateField* from = reg == Register::Internal ? internalDateFrom : correspondenceDateFrom;
    const DateField* to = reg == Register::Internal ? internalDateTo : correspondenceDateTo;
    // Both ends must be filled: with one of them empty the period is left out altogether. BETWEEN
    // includes both the first and the last day.
    if (!from->text().isEmpty() && !to->text().isEmpty()) {
        // The day as the list's date index keys it (the same value as ru_date), so the range reads that index.
        where += QStringLiteral(" AND %1 BETWEEN ? AND ?").arg(ShortDateSortKey(table, info.dateColumn));
        where.params << isoDate(from->date()) << isoDate(to->date());
    }
    where += AccessFilterOnce(program_, info, user.Group, user.UserKey, user.UserName);
    return RegisterListStatement(program_, reg, where);
}

namespace {

// The table columns a register list reads, in the table's order.
QStringList listColumnNames(const Program& program, Register reg)
{
    // Gathers the fields the program needs, the register's own fields and those of the grid, and
    // returns them in the table's order and spelling. The result must not depend on the order of
    // gathering, because RegisterListSource() compares statement text built from it.
    const RegisterInfo& info = RegisterInfo::of(reg);
    QStringList wanted = {QStringLiteral("Код"), info.keyColumn, info.folderColumn, QStringLiteral("NOMER_DOC")};
    if (reg == Register::Correspondence)
        wanted << QStringLiteral("VIDS");  // the card opened in a tab is told the page
    wanted += RegisterColumnFields(reg);
    // Without a grid yet, only the fixed fields and the register's own are taken.
    if (const Grid* g = RegisterListGrid(program, reg))
        for (const GridColumn* c : g->columns())
            wanted << c->field();
    // Lower case makes the match ignore case and drops duplicates: "VIDS" and "vids" become one
    // entry and so one column.
    QSet<QString> chosen;
    for (const QString& f : wanted)
        chosen.insert(f.toLower());
    // Removed after the grid's fields were added, so a long text stays out even when the grid
    // shows it; its whole text comes through RegisterWholeTextReader().
    for (const QString& f : LongTextColumns(info.table))
        chosen.remove(f.toLower());
    // Fields that are no table column (computed ones) are left to the prefix.
    QStringList columns;
    for (const LayoutTable& t : ExpectedTables()) {
        if (t.name.compare(info.table, Qt::CaseInsensitive) != 0)
            continue;
        for (const LayoutColumn& c : t.columns)
            if (chosen.contains(c.name.toLower()))
                columns << c.name;
    }
    return columns;
}

QString selectList(const QString& table, const QStringList& columns)
{
    // The alias gives each result column its plain name, by which the grid's fields are matched;
    // SQLite does not promise a column's name without AS.
    QStringList out;
    for (const QString& c : columns)
        out << table + QLatin1Char('.') + sqlName(c) + QStringLiteral(" AS ") + sqlName(c);
    return out.join(QStringLiteral(", "));
}

}  // namespace

QString RegisterListColumns(const Program& program, Register reg)
{
    return selectList(sqlName(RegisterInfo::of(reg).table), listColumnNames(program, reg));
}

// The parameter columns are put directly before the table's columns, so when not empty they must
// end with their own comma. They must hold no placeholders, as only the condition brings values.
// The condition must not be empty, since WHERE is already written.
SqlPart RegisterListStatement(const Program& program, Register reg, const SqlPart& condition)
{
    const QString table = sqlName(RegisterInfo::of(reg).table);
    SqlPart s;
    s.sql = QStringLiteral("SELECT ") + (reg == Register::Internal ? program.DocParamColumns : program.LtrParamColumns)
            + RegisterListColumns(program, reg) + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ");
    s += condition;
    return s;
}

std::unique_ptr<SqlRowSource> RegisterListSource(Program& program, Register reg, const SqlPart& statement)
{
    const RegisterInfo& info = RegisterInfo::of(reg);
    auto source = std::make_unique<SqlRowSource>(program.mainDb(), statement.sql, statement.params, QStringLiteral("Код"));
    source->setSearchTable(info.table);
    // A statement as RegisterListStatement writes it also gives its keys and groups from the table's columns
    // alone, without the parameter columns; each key's group value is read from the table without the list's
    // conditions (the keys come through them).
    const QString table = sqlName(info.table);
    const QStringList columns = listColumnNames(program, reg);
    const QString from = QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ");
    const QString prefix = QStringLiteral("SELECT ") + (reg == Register::Internal ? program.DocParamColumns : program.LtrParamColumns)
                           + selectList(table, columns) + from;
    // The comparison is character for character, so this prefix must be put together exactly as in
    // RegisterListStatement(). If the text differs, for example because the grid gained a column
    // after the statement was stored, the source simply works with the full statement and has no
    // narrow form.
    if (statement.sql.startsWith(prefix)) {
        QHash<QString, QString> fields;
        for (const QString& c : columns)
            fields.insert(c, table + QLatin1Char('.') + sqlName(c));
        // The computed fields: the status by its expression in the narrow form too; every computed field is
        // sorted by the program from its values read from its own table.
        const QString computed = reg == Register::Internal ? program.DocParamColumns : program.LtrParamColumns;
        fields.insert(QStringLiteral("STATUS_NAME"), StatusNameExpression(reg));
        if (reg == Register::Correspondence)
            fields.insert(QStringLiteral("VIDS_STR"), IncomingOutgoingExpression());
        for (const ComputedListField& f : ComputedListFields(program.mainDb(), reg, computed))
            source->setValueForm(f.field, f.select, f.missing);
        // mid(1) drops the leading space, and the part after the prefix is the bare condition:
        // "SELECT … FROM T WHERE x = ?" becomes "FROM T WHERE x = ?". The same values fit, because
        // the prefix that was cut off holds no placeholder.
        source->setNarrowForm(from.mid(1) + statement.sql.mid(prefix.size()), statement.params, fields);
        source->setAnyRowForm(QStringLiteral("FROM ") + table);
    }
    source->setFewRowsStatement(WithAccessPerRow(program, info, statement.sql));
    return source;
}

// Stores the statement before opening it, so that ReloadList() repeats what the list shows. An
// invalid keepKey means that no row is to be found again.
void RegisterLists::runStatement(Register reg, const SqlPart& statement, const QVariant& keepKey)
{
    (reg == Register::Internal ? docStatement_ : ltrStatement_) = statement;
    Grid* g = grid(reg);
    // A window onto the register: the first screen at once, the keys in the background; the sort, the filter
    // row and the groups run in the database. A new load stops this one.
    g->openWindow(RegisterListSource(program_, reg, statement));
    if (keepKey.isValid())
        g->setCurrentKey(keepKey);  // else the first row stays focused
}

// Unlike runStatement(), keeps the whole selection as well as the focused row. Both are read
// before openWindow() replaces the rows; an empty list has nothing to keep.
void RegisterLists::rerunStatement(Register reg, const SqlPart& statement)
{
    Grid* g = grid(reg);
    const bool any = g->totalRowCount() > 0;
    const QVariant key = any ? g->currentKey() : QVariant();
    const QVariantList selected = any ? g->selectedKeys() : QVariantList();
    (reg == Register::Internal ? docStatement_ : ltrStatement_) = statement;
    g->openWindow(RegisterListSource(program_, reg, statement));
    if (any)
        g->keepSelection(key, selected);
}

void RegisterLists::ReloadList(Register reg)
{
    // The stored text and values are repeated as they are: folder, page and period are not read
    // again. An empty statement means that the list has not been opened yet, and nothing happens.
    const SqlPart statement = reg == Register::Internal ? docStatement_ : ltrStatement_;
    if (!statement.isEmpty())
        rerunStatement(reg, statement);
}

// Only the statement changes: the folder caption and the remembered loaded folder stay as the last
// refresh() left them.
void RegisterLists::OpenDocStatement(const SqlPart& statement, const QVariant& keepKey)
{
    runStatement(Register::Internal, statement, keepKey);
}

void RegisterLists::OpenLtrStatement(const SqlPart& statement, const QVariant& keepKey)
{
    runStatement(Register::Correspondence, statement, keepKey);
}

void RegisterLists::setFolderButtonsEnabled(Register reg, bool refused)
{
    const FolderControls& c = areas_.folders[registerIndex(reg)];
    // The order matters: the guest test below picks rename and delete by an index below 2, so the
    // rights button must stay last.
    QAbstractButton* const buttons[3] = {c.rename, c.remove, c.rights};
    const CurrentUserRecord& user = program_.CurrentUser;
    if (!refused && user.isOn(RegisterInfo::of(reg).folderRight))
        return;
    const bool guest = user.Role == QStringLiteral("Гость");
    for (int i = 0; i < 3; ++i) {
        QAbstractButton* b = buttons[i];
        if (!b)
            continue;
        // A guest's rename and delete stay as the login left them.
        if (!refused && guest && i < 2)
            continue;
        b->setEnabled(!refused);
    }
}

void RegisterLists::refresh(Register reg)
{
    const RegisterInfo& info = RegisterInfo::of(reg);
    Grid* g = grid(reg);
    // Read before clearRows() below empties the internal list; afterwards the focused key and the
    // selection would be lost.
    const bool any = g->totalRowCount() > 0;
    const QVariant kept = any ? g->currentKey() : QVariant();
    const QVariantList keptSelection = any ? g->selectedKeys() : QVariantList();
    // With no focused folder the name is empty and the key invalid, and both are passed on like
    // that. An empty name also keeps sameList false.
    const FolderTreeModel::Folder* f = folders(reg)->focused();
    const QString name = f ? f->name : QString();
    const QVariant key = f ? QVariant(f->key) : QVariant();
    // The same folder again: its selected rows stay (see keepSelection).
    const bool sameList = any && !loadedFolder_[registerIndex(reg)].isEmpty() && loadedFolder_[registerIndex(reg)] == name
                          && loadedFolderKey_[registerIndex(reg)] == key;
    if (reg == Register::Internal)
        g->clearRows();  // a refused folder leaves the internal list empty

    loadedFolder_[registerIndex(reg)] = name;
    loadedFolderKey_[registerIndex(reg)] = key;

    const CurrentUserRecord& user = program_.CurrentUser;
    SqliteDb& db = program_.mainDb();
    // The check comes before the caption and the statement, so a refused folder is neither
    // announced as chosen nor read.
    if (FolderRefuses(db, info, key, user.UserKey, user.isAdmin())) {
        setFolderButtonsEnabled(reg, true);
        program_.dialogs().message(areas_.window, QStringLiteral("У Вас нет прав доступа к данной папке!"));
        return;
    }
    setFolderButtonsEnabled(reg, false);
    QLabel* caption = reg == Register::Internal ? internalFolderCaption : correspondenceFolderCaption;
    caption->setText(QStringLiteral("Выбрана папка ") + name);

    const SqlPart statement = listStatement(reg, key, name);
    // runStatement() brings back the focused row; the wider selection is restored only when the
    // same folder is loaded again, since the selected keys belong to that folder's rows.
    const auto run = [&](const QVariant& keepKey) {
        runStatement(reg, statement, keepKey);
        if (sameList && keepKey.isValid())
            g->keepSelection(keepKey, keptSelection);
    };
    if (reg == Register::Internal) {
        run(kept);
        return;
    }
    // Correspondence keeps its row only within one folder. With LastLtrFolderKey 12 and folder 15
    // focused, the list starts at its first row and 15 is remembered; the next refresh of 15 keeps
    // the row. The key must therefore be updated after the comparison. The internal list is always
    // given its old key.
    const bool sameFolder = f && f->key == LastLtrFolderKey;
    run(sameFolder ? kept : QVariant());
    if (f)
        LastLtrFolderKey = f->key;
}

void RegisterLists::RefreshDocList()
{
    refresh(Register::Internal);
}

void RegisterLists::RefreshLtrList()
{
    refresh(Register::Correspondence);
}

// ---- after-login set-up ----

void RegisterLists::AddParamColumns(Register reg)
{
    ::AddParamColumns(program_, reg, grid(reg));
}

void RegisterLists::OpenDocFolders()
{
    // The tree is reloaded first, because the refresh takes its folder from the tree's focus.
    docFolders->reload(program_.mainDb());
    RefreshDocList();
}

void RegisterLists::OpenLtrFolders()
{
    ltrFolders->reload(program_.mainDb());
    const QVariant first = ltrFolders->focusedKey();
    // Set before the refresh, so that the first load already counts as the same folder; 0 stands
    // for no focused folder.
    LastLtrFolderKey = first.isValid() ? first.toLongLong() : 0;
    RefreshLtrList();
}

// ---- handlers ----

void RegisterLists::dateChanged(Register reg)
{
    // Reloads only with two valid days, so filling in the first end of an empty period does not
    // read the list; the second one does.
    const DateField* from = reg == Register::Internal ? internalDateFrom : correspondenceDateFrom;
    const DateField* to = reg == Register::Internal ? internalDateTo : correspondenceDateTo;
    if (from->date().isValid() && to->date().isValid() && program_.mainDbOpen())
        refresh(reg);
}

void RegisterLists::internalDateFromChanged()
{
    dateChanged(Register::Internal);
}

void RegisterLists::internalDateToChanged()
{
    dateChanged(Register::Internal);
}

void RegisterLists::correspondenceDateFromChanged()
{
    dateChanged(Register::Correspondence);
}

void RegisterLists::correspondenceDateToChanged()
{
    dateChanged(Register::Correspondence);
}

void RegisterLists::correspondencePageChanged()
{
    // The tab can change before a database is open, when there is nothing to read.
    if (!program_.mainDbOpen())
        return;
    RefreshLtrList();
    // The refresh stays in the same folder and so asks for the old row, which belongs to the other
    // page; this moves the focus to the top.
    correspondenceList->setCurrentRow(0);
    // The counts of the page, the focused folder kept; the list was read above, once.
    const QString focused = ltrFolders->focusedName();
    // The counts are stored before the tree is reloaded, so that the reload can show them. The
    // focused name was noted above because the reload rebuilds the folders.
    StoreFolderCounts(Register::Correspondence);
    ltrFolders->reload(program_.mainDb());
    ltrFolders->focusName(focused);
}

void RegisterLists::refreshInternalList()
{
    // Repeats the stored statement, so a list opened by a filter stays filtered; refresh() would
    // return it to the focused folder.
    ReloadList(Register::Internal);
}

void RegisterLists::PopupLtrPopup()
{
    // Set each time the menu opens, because the wording depends on the page shown at that moment.
    if (QAction* vids = areas_.menuEntry(Register::Correspondence, RegisterMenuRole::MoveToOtherPage))
        vids->setText(ltrPageVids() == QLatin1String("1") ? QStringLiteral("Переместить в исходящие")
                                                          : QStringLiteral("Переместить во входящие"));
}

void RegisterLists::moveLetterToOtherPage()
{
    Grid* g = correspondenceList;
    // Needs a focused row to move and a stored statement to run again afterwards.
    if (g->currentRow() < 0 || ltrStatement_.isEmpty())
        return;
    const QString to = ltrPageVids() == QLatin1String("1") ? QStringLiteral("2") : QStringLiteral("1");
    DocumentStore(program_, Register::Correspondence).setCorrespondenceKind(g->currentKey(), to);
    // The stored statement still has the old page bound. On page "1" the letter now has "2", so a
    // statement with the page condition no longer returns it. Its key is therefore not kept, and
    // the first row gets the focus.
    runStatement(Register::Correspondence, ltrStatement_, QVariant());
}

void RegisterLists::internalFolderFocused()
{
    // The tree may report a focus change while no database is open, so the refresh waits for one;
    // the correspondence handler below does the same.
    if (program_.mainDbOpen())
        RefreshDocList();
}

void RegisterLists::correspondenceFolderFocused()
{
    if (program_.mainDbOpen())
        RefreshLtrList();
}
