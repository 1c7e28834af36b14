#include "registers/register_lists.h"

#include "core/program.h"
#include "data/schema_layout.h"
#include "data/schema_upgrade.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid/grid_source.h"
#include "registers/access_rules.h"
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

RegisterLists::RegisterLists(Program& program, const RegisterAreas& areas, QObject* parent)
    : QObject(parent), program_(program), areas_(areas)
{
    setObjectName(QStringLiteral("Registers"));
    buildList(0);
    buildList(1);
    wireFolders(0);
    wireFolders(1);
    InstallRowStylers(program_, areas_, internalList, correspondenceList);
    new RegisterLegend(program_, *this, areas_, this);
    AddListTemplateButtons(program_, areas_, this);

    connect(DATE_START, &DateField::changed, this, &RegisterLists::DATE_STARTPropertiesChange);
    connect(DATE_END, &DateField::changed, this, &RegisterLists::DATE_ENDPropertiesChange);
    connect(DATE_START1, &DateField::changed, this, &RegisterLists::dateFromChanged);
    connect(DATE_END1, &DateField::changed, this, &RegisterLists::dateToChanged);
    connect(correspondencePages, &QTabBar::currentChanged, this, &RegisterLists::correspondencePageChanged);
    if (QToolButton* refresh = areas_.button(0, RegisterBarRole::Refresh))
        connect(refresh, &QToolButton::clicked, this, &RegisterLists::refreshInternalList);
    if (QAction* vids = areas_.menuEntry(1, RegisterMenuRole::MoveToOtherPage))
        connect(vids, &QAction::triggered, this, &RegisterLists::VIDSCHECKClick);
    if (areas_.listMenu[1])
        connect(areas_.listMenu[1], &QMenu::aboutToShow, this, &RegisterLists::PopupLtrPopup);

    connect(&program_.events(), &DocumentEvents::documentSaved, this, &RegisterLists::documentSaved);
}

QString RegisterLists::BuildParamColumns(int kind)
{
    return ::BuildParamColumns(program_.mainDb(), kind);
}

bool RegisterLists::CanOpenDocument(const QString& stringKey)
{
    return ::CanOpenDocument(program_, stringKey);
}

bool RegisterLists::CanOpenLtr(const QString& stringKey)
{
    return ::CanOpenLtr(program_, stringKey);
}

void RegisterLists::documentSaved(int kind, qint64)
{
    // The list reloads keeping its focused row.
    if (kind == 0)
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

void RegisterLists::buildList(int kind)
{
    const bool internal = kind == 0;
    QVBoxLayout* area = areas_.listArea[kind];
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
    connect(grid, &Grid::loadFailed, this,
            [this](const QString& message) { program_.dialogs().message(areas_.window, message); });
    grid->setKeyField(QStringLiteral("Код"));
    AddRegisterColumns(grid, kind, areas_.systemNumberShown);
    grid->setFitRowHeights(true);
    if (areas_.sortByDate && areas_.sortByDate->isChecked())
        grid->sortBy(grid->column(grid->objectName() + QStringLiteral("USER_EDIT_DATE")), Qt::DescendingOrder);
    area->addWidget(grid, 1);

    QMenu* popup = areas_.listMenu[kind];
    grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid->view(), &QWidget::customContextMenuRequested, this, [grid, popup](const QPoint& pos) {
        if (popup)
            popup->exec(grid->view()->viewport()->mapToGlobal(pos));
    });

    if (internal) {
        internalList = grid;
        Label17 = caption;
        DATE_START = from;
        DATE_END = to;
    } else {
        correspondenceList = grid;
        Label7 = caption;
        DATE_START1 = from;
        DATE_END1 = to;
    }
}

void RegisterLists::press(QAbstractButton* b) const
{
    if (b)
        b->click();  // a disabled button does nothing
}

QString RegisterLists::ltrPageVids() const
{
    return correspondencePages->currentIndex() == 1 ? QStringLiteral("2") : QStringLiteral("1");
}

// ---- loading ----

SqlPart RegisterLists::listStatement(int kind, const QVariant& folderKey, const QString& folderName) const
{
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    const CurrentUserRecord& user = program_.CurrentUser;
    const QString table = sqlName(reg.table);
    SqlPart where = RegisterFolderCondition(program_, reg, folderKey, folderName);
    if (kind == 1) {
        where += QStringLiteral(" AND [LTR].[VIDS] = ?");
        where.params << ltrPageVids();
    }
    const DateField* from = kind == 0 ? DATE_START : DATE_START1;
    const DateField* to = kind == 0 ? DATE_END : DATE_END1;
    if (!from->text().isEmpty() && !to->text().isEmpty()) {
        where += QStringLiteral(" AND ru_date(%1.%2) BETWEEN ? AND ?").arg(table, sqlName(reg.dateColumn));
        where.params << isoDate(from->date()) << isoDate(to->date());
    }
    where += AccessFilterOnce(program_, reg, user.Group, user.UserKey, user.UserName);
    return RegisterListStatement(program_, kind, where);
}

namespace {

// The table columns a register list reads, in the table's order.
QStringList listColumnNames(const Program& program, int kind)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    QStringList wanted = {QStringLiteral("Код"), reg.keyColumn, reg.folderColumn, QStringLiteral("NOMER_DOC")};
    if (kind == 1)
        wanted << QStringLiteral("VIDS");  // the card opened in a tab is told the page
    wanted += RegisterColumnFields(kind);
    if (program.provides<RegisterViews>())
        if (const Grid* g = program.use<RegisterViews>().grid(kind))
            for (const GridColumn* c : g->columns())
                wanted << c->field();
    QSet<QString> chosen;
    for (const QString& f : wanted)
        chosen.insert(f.toLower());
    for (const QString& f : LongTextColumns(reg.table))
        chosen.remove(f.toLower());
    // Fields that are no table column (computed ones) are left to the prefix.
    QStringList columns;
    for (const LayoutTable& t : ExpectedTables()) {
        if (t.name.compare(reg.table, Qt::CaseInsensitive) != 0)
            continue;
        for (const LayoutColumn& c : t.columns)
            if (chosen.contains(c.name.toLower()))
                columns << c.name;
    }
    return columns;
}

QString selectList(const QString& table, const QStringList& columns)
{
    QStringList out;
    for (const QString& c : columns)
        out << table + QLatin1Char('.') + sqlName(c) + QStringLiteral(" AS ") + sqlName(c);
    return out.join(QStringLiteral(", "));
}

}  // namespace

QString RegisterListColumns(const Program& program, int kind)
{
    return selectList(sqlName(RegisterInfo::ofKind(kind).table), listColumnNames(program, kind));
}

SqlPart RegisterListStatement(const Program& program, int kind, const SqlPart& condition)
{
    const QString table = sqlName(RegisterInfo::ofKind(kind).table);
    SqlPart s;
    s.sql = QStringLiteral("SELECT ") + (kind == 0 ? program.DocParamColumns : program.LtrParamColumns)
            + RegisterListColumns(program, kind) + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ");
    s += condition;
    return s;
}

std::unique_ptr<SqlRowSource> RegisterListSource(Program& program, int kind, const SqlPart& statement)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    auto source = std::make_unique<SqlRowSource>(program.mainDb(), statement.sql, statement.params, QStringLiteral("Код"));
    source->setSearchTable(reg.table);
    // A statement as RegisterListStatement writes it also gives its keys and groups from the table's columns
    // alone, without the parameter columns.
    const QString table = sqlName(reg.table);
    const QStringList columns = listColumnNames(program, kind);
    const QString from = QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ");
    const QString prefix = QStringLiteral("SELECT ") + (kind == 0 ? program.DocParamColumns : program.LtrParamColumns)
                           + selectList(table, columns) + from;
    if (statement.sql.startsWith(prefix)) {
        QHash<QString, QString> fields;
        for (const QString& c : columns)
            fields.insert(c, table + QLatin1Char('.') + sqlName(c));
        source->setNarrowForm(from.mid(1) + statement.sql.mid(prefix.size()), statement.params, fields);
    }
    source->setFewRowsStatement(WithAccessPerRow(program, reg, statement.sql));
    return source;
}

void RegisterLists::runStatement(int kind, const SqlPart& statement, const QVariant& keepKey)
{
    (kind == 0 ? docStatement_ : ltrStatement_) = statement;
    Grid* g = grid(kind);
    // A window onto the register: the first screen at once, the keys in the background; the sort, the filter
    // row and the groups run in the database. A new load stops this one.
    g->openWindow(RegisterListSource(program_, kind, statement));
    if (keepKey.isValid())
        g->setCurrentKey(keepKey);  // else the first row stays focused
}

void RegisterLists::OpenDocStatement(const SqlPart& statement, const QVariant& keepKey)
{
    runStatement(0, statement, keepKey);
}

void RegisterLists::OpenLtrStatement(const SqlPart& statement, const QVariant& keepKey)
{
    runStatement(1, statement, keepKey);
}

void RegisterLists::setFolderButtonsEnabled(int kind, bool refused)
{
    const FolderControls& c = areas_.folders[kind];
    QAbstractButton* const buttons[3] = {c.rename, c.remove, c.rights};
    const CurrentUserRecord& user = program_.CurrentUser;
    if (!refused && user.isOn(kind == 0 ? QStringLiteral("IS_FOLDER_DOC") : QStringLiteral("IS_FOLDER")))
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

void RegisterLists::refresh(int kind)
{
    const RegisterInfo& reg = RegisterInfo::ofKind(kind);
    Grid* g = grid(kind);
    const QVariant kept = g->totalRowCount() > 0 ? g->currentKey() : QVariant();
    if (kind == 0)
        g->clearRows();  // a refused folder leaves the internal list empty

    const FolderTreeModel::Folder* f = folders(kind)->focused();
    const QString name = f ? f->name : QString();
    const QVariant key = f ? QVariant(f->key) : QVariant();
    loadedFolder_[kind] = name;

    const CurrentUserRecord& user = program_.CurrentUser;
    SqliteDb& db = program_.mainDb();
    if (FolderRefuses(db, reg, key, user.UserKey, user.isAdmin())) {
        setFolderButtonsEnabled(kind, true);
        program_.dialogs().message(areas_.window, QStringLiteral("У Вас нет прав доступа к данной папке!"));
        return;
    }
    setFolderButtonsEnabled(kind, false);
    (kind == 0 ? Label17 : Label7)->setText(QStringLiteral("Выбрана папка ") + name);

    const SqlPart statement = listStatement(kind, key, name);
    if (kind == 0) {
        runStatement(0, statement, kept);
        return;
    }
    const bool sameFolder = f && f->key == LastLtrFolderKey;
    runStatement(1, statement, sameFolder ? kept : QVariant());
    if (f)
        LastLtrFolderKey = f->key;
}

void RegisterLists::RefreshDocList()
{
    refresh(0);
}

void RegisterLists::RefreshLtrList()
{
    refresh(1);
}

// ---- after-login set-up ----

void RegisterLists::AddParamColumns(int kind)
{
    ::AddParamColumns(program_, kind, grid(kind));
}

void RegisterLists::OpenDocFolders()
{
    docFolders->reload(program_.mainDb());
    RefreshDocList();
}

void RegisterLists::OpenLtrFolders()
{
    ltrFolders->reload(program_.mainDb());
    const QVariant first = ltrFolders->focusedKey();
    LastLtrFolderKey = first.isValid() ? first.toLongLong() : 0;
    RefreshLtrList();
}

// ---- handlers ----

void RegisterLists::dateChanged(int kind)
{
    const DateField* from = kind == 0 ? DATE_START : DATE_START1;
    const DateField* to = kind == 0 ? DATE_END : DATE_END1;
    if (from->date().isValid() && to->date().isValid() && program_.mainDbOpen())
        refresh(kind);
}

void RegisterLists::DATE_STARTPropertiesChange()
{
    dateChanged(0);
}

void RegisterLists::DATE_ENDPropertiesChange()
{
    dateChanged(0);
}

void RegisterLists::dateFromChanged()
{
    dateChanged(1);
}

void RegisterLists::dateToChanged()
{
    dateChanged(1);
}

void RegisterLists::correspondencePageChanged()
{
    if (!program_.mainDbOpen())
        return;
    RefreshLtrList();
    correspondenceList->setCurrentRow(0);
    // The counts of the page, the focused folder kept; the list was read above, once.
    const QString focused = ltrFolders->focusedName();
    StoreFolderCounts(1);
    ltrFolders->reload(program_.mainDb());
    ltrFolders->focusName(focused);
}

void RegisterLists::refreshInternalList()
{
    if (docStatement_.isEmpty())
        return;
    runStatement(0, docStatement_, internalList->currentKey());
}

void RegisterLists::PopupLtrPopup()
{
    if (QAction* vids = areas_.menuEntry(1, RegisterMenuRole::MoveToOtherPage))
        vids->setText(ltrPageVids() == QLatin1String("1") ? QStringLiteral("Переместить в исходящие")
                                                          : QStringLiteral("Переместить во входящие"));
}

void RegisterLists::VIDSCHECKClick()
{
    Grid* g = correspondenceList;
    if (g->currentRow() < 0 || ltrStatement_.isEmpty())
        return;
    const QString to = ltrPageVids() == QLatin1String("1") ? QStringLiteral("2") : QStringLiteral("1");
    program_.mainDb().exec(QStringLiteral("UPDATE [LTR] SET [VIDS] = ?, [ISV] = ? WHERE [Код] = ?"),
                           {to, to, g->currentKey()});
    runStatement(1, ltrStatement_, QVariant());
}

void RegisterLists::internalFolderFocused()
{
    if (program_.mainDbOpen())
        RefreshDocList();
}

void RegisterLists::correspondenceFolderFocused()
{
    if (program_.mainDbOpen())
        RefreshLtrList();
}
