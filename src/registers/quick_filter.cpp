/*
 * Turns the values in a bar of widgets into an SQL statement with bound parameters and opens it as
 * the list of a register. A value change starts a zero-delay timer; when it fires, runPending
 * checks that the list still shows the statement remembered at the change, and apply builds a new
 * one from the date range, the search item, the user parameter and the common tail. Reset opens
 * the list without these conditions, then clears the search values. QuickFilters creates one bar
 * per register and connects the choosers, buttons and selection boxes to their handlers.
 */
#include "registers/quick_filter.h"

#include "core/program.h"
#include "data/list_indexes.h"
#include "data/search_index.h"
#include "platform/errors.h"
#include "platform/sqlite_db.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/reference_books.h"
#include "refbooks/statuses_window.h"
#include "refbooks/user_books.h"
#include "registers/access_rules.h"
#include "registers/approval_lines.h"
#include "registers/folder_lists.h"
#include "registers/register_lists.h"
#include "platform_ui/standard_icons.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The object names of one bar.
struct BarNames {
    const char* bar;
    const char* searchType;
    const char* pages;
    const char* text;
    const char* person;
    const char* from;
    const char* to;
    const char* status;
    const char* type;
    const char* mark;
    const char* paramSwitch;
    const char* paramChoice;
    const char* textPanel;
    const char* textParam;
    const char* floatPanel;
    const char* floatParam;
    const char* floatOperator;
    const char* datePanel;
    const char* dateFrom;
    const char* dateTo;
    const char* sprPanel;
    const char* spr;
    const char* apply;
    const char* reset;
};

// Indexed by registerIndex, so the internal register's row comes first. The rows are filled by
// position and each field is a plain string, so the compiler does not notice two swapped names;
// keep the order of BarNames.
const BarNames kNames[2] = {
    {"docQuickFilter", "SELECT_TYPE_SEARCH", "PageControl1", "SEARCH_STR", "cxButtonEdit3", "sDate", "eDate",
     "SELECT_STATUS", "cxComboBox5", "cxComboBox9", "cxCheckBox3", "cxLookupComboBox1", "textPanel", "textParam",
     "floatPanel", "floatParam", "floatParamU", "datePanel", "dateParamS", "dateParamE", "sprPanel", "paramSPR",
     "cxButton28", "cxButton35"},
    // The correspondence date panel's names are crossed: the from date is dateParamE1.
    {"ltrQuickFilter", "SELECT_TYPE_SEARCH1", "PageControl2", "SEARCH_STR1", "SELECT_CONTR", "sDate1", "eDate1",
     "SELECT_STATUS1", "cxComboBox1", "cxComboBox10", "cxCheckBox4", "cxLookupComboBox2", "textPanel1", "textParam1",
     "floatPanel1", "floatParam1", "floatParamU1", "datePanel1", "dateParamE1", "dateParamS1", "sprPanel1",
     "paramSPR1", "cxButton8", "cxButton9"},
};

// The page of an item selects the form of its condition in searchCondition; there only Lines is
// looked at, to send a person search to the line table instead of a column of the register.
enum class Test { Contains, Lines, Between, Status, Equals };

// One entry of the "Поиск по" box. The caption is UTF-8, and the column is null for a Lines item,
// which has no column in the register's own table.
struct SearchItem {
    const char* caption;
    int page;  // 0 text, 1 person, 2 dates, 3 status, 4 type, 5 execution mark
    Test test;
    const char* column;
};

// The position in this list is the index in the searchType box, and both searchCondition and
// searchTypeChanged look an entry up by it. Index 6, for example, is "Дата получения": page 2,
// column DATAP. Entries can be moved freely, but a page number must match the order in which build
// adds the pages.
const QList<SearchItem> kDocItems = {
    {"Номер документа", 0, Test::Contains, "NOMER_DOC"},
    {"Доп. номер", 0, Test::Contains, "DNOM"},
    {"Наименование", 0, Test::Contains, "NAMEDOC"},
    {"Инициатор", 1, Test::Contains, "INI"},
    {"Исполнитель", 1, Test::Contains, "ISP"},
    {"Согласователь", 1, Test::Lines, nullptr},
    {"Дата получения", 2, Test::Between, "DATAP"},
    {"Дата исполнения", 2, Test::Between, "DATAI"},
    {"Дата регистрации", 2, Test::Between, "REG_DATE"},
    {"Статус", 3, Test::Status, "ID_STATUS"},
    {"Тип", 4, Test::Contains, "TIPDOC"},
    {"Статус выполнения", 5, Test::Equals, "otmetka_ispol"},
    {"Содержание", 0, Test::Contains, "SODDOC"},
};

// Works as kDocItems does, with other columns: index 4, "Дата исполнения", reads DOP7 here and not
// DATAI. The person page serves only the line search in this register.
const QList<SearchItem> kLtrItems = {
    {"Номер документа", 0, Test::Contains, "NOMER_DOC"},
    {"Согласователь", 1, Test::Lines, nullptr},
    {"Дата получателя", 2, Test::Between, "POL_DATE"},
    {"Дата отправителя", 2, Test::Between, "DATE_OTP"},
    {"Дата исполнения", 2, Test::Between, "DOP7"},
    {"Дата регистрации", 2, Test::Between, "REG_DATE"},
    {"Статус", 3, Test::Status, "ID_STATUS"},
    {"Тип", 4, Test::Contains, "TIP"},
    {"Статус выполнения", 5, Test::Equals, "otmetka_ispol"},
    {"Описание", 0, Test::Contains, "Opis"},
};

const QList<SearchItem>& items(Register reg)
{
    return reg == Register::Internal ? kDocItems : kLtrItems;
}

// The always-true first condition of the internal register (25 sixes).
const QString kNoKey = QStringLiteral("6666666666666666666666666");

// Makes the LIKE pattern for text anywhere in the value: "12" becomes "%12%" and finds "A-125".
QString contains(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// Read-only stops typing but not setText or clear, so the field changes only through its chooser
// or the program, and textChanged still fires. The returned action does nothing until QuickFilters
// connects it.
QAction* addChooser(QLineEdit* edit, const QString& name)
{
    edit->setReadOnly(true);
    QAction* a = edit->addAction(StandardIcon(QStyle::SP_FileDialogContentsView),
                                 QLineEdit::TrailingPosition);
    a->setObjectName(name);
    a->setText(QStringLiteral("..."));
    return a;
}

// Gives 0 when no tag was set, the same as a cleared one.
qint64 tagOf(const QWidget* w)
{
    return w->property("tag").toLongLong();
}

// The tag holds the key behind the shown text: the status key for status, the book for paramSpr.
void setTag(QWidget* w, qint64 tag)
{
    w->setProperty("tag", tag);
}

}  // namespace

QuickFilterBar::QuickFilterBar(Program& program, RegisterLists& registers, Register reg, QWidget* parent)
    : QWidget(parent), program_(program), registers_(registers), reg_(reg)
{
    // Must come first: the connections below use the widgets it creates. It also sets their
    // starting values while nothing is connected, so building a bar schedules no filtering.
    build();
    liveTimer_ = new QTimer(this);
    liveTimer_->setSingleShot(true);
    // Zero delay means the timer fires once control is back in the event loop, so several changes
    // made by one handler lead to a single run.
    liveTimer_->setInterval(0);
    connect(liveTimer_, &QTimer::timeout, this, &QuickFilterBar::runPending);

    // The value editors whose change applies the filter; the program's changes count as well.
    for (QLineEdit* e : {searchText, person, status, textParam, paramSpr})
        connect(e, &QLineEdit::textChanged, this, &QuickFilterBar::scheduleApply);
    for (DateField* d : {fromDate, toDate, dateParamFrom, dateParamTo})
        connect(d, &DateField::changed, this, &QuickFilterBar::scheduleApply);
    // searchType and paramChoice are left out on purpose of the flow: a new search type only turns
    // the page, and paramChosen schedules the run itself after preparing its panel.
    for (QComboBox* c : {typeName, mark, floatOperator})
        connect(c, &QComboBox::currentIndexChanged, this, &QuickFilterBar::scheduleApply);
    connect(floatParam, &QDoubleSpinBox::valueChanged, this, &QuickFilterBar::scheduleApply);
}

void QuickFilterBar::build()
{
    const BarNames& n = kNames[registerIndex(reg_)];
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    setObjectName(QString::fromLatin1(n.bar));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* bottom = new QHBoxLayout;
    rows->addLayout(top);
    rows->addLayout(bottom);

    searchType = new QComboBox(this);
    named(searchType, n.searchType);
    // The entries go in unsorted, so that a box index stays an index into items().
    for (const SearchItem& item : items(reg_))
        searchType->addItem(QString::fromUtf8(item.caption));
    searchType->setCurrentIndex(0);
    auto* searchLabel = new QLabel(QStringLiteral("Поиск по"), this);
    searchLabel->setBuddy(searchType);
    top->addWidget(searchLabel);
    top->addWidget(searchType);

    // The pages are added below in the order 0 text, 1 person, 2 dates, 3 status, 4 type, 5
    // execution mark. SearchItem::page refers to these positions, so a page inserted in between
    // shifts the numbers after it.
    pages = new QStackedWidget(this);
    named(pages, n.pages);
    // Wraps one editor, or two with a label between them, in a new page. The editors are created
    // without a parent and get the page as theirs here, which also makes it their owner.
    const auto page = [this](QWidget* content, QWidget* second = nullptr, const QString& between = QString()) {
        auto* p = new QWidget(pages);
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        content->setParent(p);
        l->addWidget(content, 1);
        if (second) {
            auto* label = new QLabel(between, p);
            label->setBuddy(second);
            l->addWidget(label);
            second->setParent(p);
            l->addWidget(second, 1);
        }
        pages->addWidget(p);
    };
    searchText = new QLineEdit;
    named(searchText, n.text);
    page(searchText);
    person = new QLineEdit;
    named(person, n.person);
    personButton = addChooser(person, QString::fromLatin1(n.person) + QStringLiteral("Button"));
    page(person);
    fromDate = new DateField;
    named(fromDate, n.from);
    toDate = new DateField;
    named(toDate, n.to);
    page(fromDate, toDate, QStringLiteral("по"));
    status = new QLineEdit;
    named(status, n.status);
    statusButton = addChooser(status, QString::fromLatin1(n.status) + QStringLiteral("Button"));
    setTag(status, 0);
    page(status);
    typeName = new QComboBox;
    named(typeName, n.type);
    page(typeName);
    mark = new QComboBox;
    named(mark, n.mark);
    // The chosen text itself is compared with the otmetka_ispol column, so changing the wording
    // here changes which rows are found.
    mark->addItems({QStringLiteral("Не выполнен"), QStringLiteral("Выполнен частично"), QStringLiteral("Выполнен")});
    // No selection leaves the text empty, which searchCondition reads as no condition; without
    // this line the first entry would be selected and would count as a filter.
    mark->setCurrentIndex(-1);
    page(mark);
    pages->setCurrentIndex(0);
    top->addWidget(pages, 1);

    applyButton = new QPushButton(QStringLiteral("Применить"), this);
    named(applyButton, n.apply);
    resetButton = new QPushButton(QStringLiteral("Сброс"), this);
    named(resetButton, n.reset);
    top->addWidget(applyButton);
    top->addWidget(resetButton);

    paramSwitch = new QCheckBox(QStringLiteral("Пользов-й параметр"), this);
    named(paramSwitch, n.paramSwitch);
    bottom->addWidget(paramSwitch);
    auto* valueLabel = new QLabel(QStringLiteral("Значение"), this);
    paramChoice = new QComboBox(this);
    named(paramChoice, n.paramChoice);
    valueLabel->setBuddy(paramChoice);
    bottom->addWidget(valueLabel);
    bottom->addWidget(paramChoice);

    // Adds a hidden panel to the lower row and returns its layout; the caller gets the panel
    // itself back through parentWidget(). paramChosen later shows the one that fits the
    // parameter's type.
    const auto panel = [this, bottom, &named](const char* name) {
        auto* p = new QWidget(this);
        named(p, name);
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        bottom->addWidget(p, 1);
        p->hide();
        return l;
    };
    QHBoxLayout* l = panel(n.textPanel);
    textPanel = l->parentWidget();
    textParam = new QLineEdit(textPanel);
    named(textParam, n.textParam);
    l->addWidget(textParam);

    l = panel(n.floatPanel);
    floatPanel = l->parentWidget();
    floatOperator = new QComboBox(floatPanel);
    named(floatOperator, n.floatOperator);
    // paramCondition looks the operator up in NumberOperators() by this box's index, so the
    // entries must stay in that list's order.
    floatOperator->addItems(NumberOperators());
    floatOperator->setCurrentIndex(0);
    floatParam = new QDoubleSpinBox(floatPanel);
    named(floatParam, n.floatParam);
    floatParam->setDecimals(2);
    // The default range of a spin box is 0 to 99.99; negative or larger sums would be cut to it.
    floatParam->setRange(-1e12, 1e12);
    floatParam->setGroupSeparatorShown(true);
    floatParam->setButtonSymbols(QAbstractSpinBox::NoButtons);
    l->addWidget(floatOperator);
    l->addWidget(floatParam, 1);

    l = panel(n.datePanel);
    datePanel = l->parentWidget();
    dateParamFrom = new DateField(datePanel);
    named(dateParamFrom, n.dateFrom);
    dateParamTo = new DateField(datePanel);
    named(dateParamTo, n.dateTo);
    auto* c = new QLabel(QStringLiteral("C"), datePanel);
    c->setBuddy(dateParamFrom);
    auto* po = new QLabel(QStringLiteral("ПО"), datePanel);
    po->setBuddy(dateParamTo);
    l->addWidget(c);
    l->addWidget(dateParamFrom);
    l->addWidget(po);
    l->addWidget(dateParamTo);

    l = panel(n.sprPanel);
    sprPanel = l->parentWidget();
    paramSpr = new QLineEdit(sprPanel);
    named(paramSpr, n.spr);
    sprButton = addChooser(paramSpr, QString::fromLatin1(n.spr) + QStringLiteral("Button"));
    setTag(paramSpr, 0);
    l->addWidget(paramSpr);
    bottom->addStretch(0);

    // Names of the inputs without a caption of their own.
    const std::pair<QWidget*, const char*> names[] = {
        {searchText, "Текст поиска"},          {person, "Лицо"},
        {fromDate->editor(), "Дата с"},        {toDate->editor(), "Дата по"},
        {status, "Статус"},                    {typeName, "Тип"},
        {mark, "Статус выполнения"},           {textParam, "Значение параметра"},
        {floatParam, "Сумма"},                 {floatOperator, "Условие"},
        {dateParamFrom->editor(), "Дата параметра с"}, {dateParamTo->editor(), "Дата параметра по"},
        {paramSpr, "Значение справочника"},
    };
    // For the date fields the name goes to the inner editor, since that is the widget that takes
    // the focus.
    for (const auto& [w, name] : names)
        w->setAccessibleName(QString::fromUtf8(name));
}

// ---- the statement ----

SqlPart QuickFilterBar::tail() const
{
    // The part begins with " AND ", so it can only follow a condition that is not empty. Both
    // statement() and resetStatement() make sure of that by starting with one of their own.
    const RegisterInfo& info = RegisterInfo::of(reg_);
    const CurrentUserRecord& user = program_.CurrentUser;
    const QString folder = sqlName(info.table) + QLatin1Char('.') + sqlName(info.folderColumn);
    SqlPart part;
    part += QStringLiteral(" AND ");
    part += FolderListsCondition(program_, info, folder);
    // What "Все" shows: the recycle folder's documents stay out.
    part += QStringLiteral(" AND %1 <> ? COLLATE RU_NOCASE").arg(folder);
    // Bound right after the text with its placeholder. The parameters are matched to the question
    // marks by position, so text and values must be appended in the same order.
    part.params << DeletedFolderName();
    // No AND is written before it here, so a filter that is not empty has to bring its own.
    part += AccessFilterOnce(program_, info, user.Group, user.UserKey, user.UserName);
    return part;
}

SqlPart QuickFilterBar::searchCondition() const
{
    // An empty part means that the search adds no condition; statement() skips it. This is the
    // result for an empty value as well as for a box without a selection.
    const int index = searchType->currentIndex();
    if (index < 0 || index >= items(reg_).size())
        return {};
    const SearchItem& item = items(reg_).at(index);
    // The value is read from the page on show, so an item whose page is not the current one gives
    // nothing rather than a value the user does not see.
    if (item.page != pages->currentIndex())
        return {};
    const RegisterInfo& info = RegisterInfo::of(reg_);
    const QString table = sqlName(info.table);
    const QString column = item.column ? table + QLatin1Char('.') + sqlName(QString::fromUtf8(item.column)) : QString();
    SqlPart part;
    switch (item.page) {
    case 0:
    case 1: {
        // A person is searched by the name in the field; the key that choosePerson puts in the tag
        // plays no part in the condition.
        const QString value = item.page == 0 ? searchText->text() : person->text();
        if (value.isEmpty())
            return {};
        if (item.test == Test::Lines) {
            // Approval and execution lines alike; the documents are found through the lines' key index.
            // Along the lines' person index the matching names are found among the distinct ones, then their lines.
            const LineTableInfo& lines = LineTableInfo::of(reg_);
            // Gives a subquery for the matching names, or an empty string, and then a plain LIKE
            // is used. In both cases the condition must hold exactly one placeholder, because a
            // single pattern is bound after the branches.
            const QString persons = PersonsLike(program_.mainDb(), lines.table, lines.person);
            part.sql = QStringLiteral("%1.%2 IN (SELECT t.%3 FROM %4 t WHERE t.%5 %6)")
                           .arg(table, sqlName(info.keyColumn), sqlName(lines.owner), sqlName(lines.table),
                                sqlName(lines.person),
                                persons.isEmpty() ? QStringLiteral("LIKE ?") : QStringLiteral("IN (%1)").arg(persons));
        } else if (QLatin1String(item.column) == QLatin1String("NOMER_DOC")) {
            // The number's index holds every number with its row: read it instead of the wide rows.
            part.sql = QStringLiteral("%1.[Код] IN (SELECT x.[Код] FROM %1 x WHERE x.[NOMER_DOC] LIKE ?)").arg(table);
        } else {
            // This condition comes with its own binds, so the branch leaves before the shared line
            // below, which would add one value too many.
            const SearchCondition found =
                ContainsCondition(program_.mainDb(), info.table, table, QString::fromUtf8(item.column), value);
            part.sql = found.sql;
            part.params = found.binds;
            break;
        }
        // Shared by the line search and the document number, each with one LIKE placeholder.
        part.params << contains(value);
        break;
    }
    case 2:
        // Whole days at both ends; a range with one end only adds nothing.
        if (!fromDate->date().isValid() || !toDate->date().isValid())
            return {};
        // date() drops the time of day: a value of 2024-03-05 14:30 becomes 2024-03-05, so a range
        // that ends on 5 March still includes it. A null value gives null and is not found.
        part.sql = QStringLiteral("date(%1) BETWEEN ? AND ?").arg(column);
        part.params << isoDate(fromDate->date()) << isoDate(toDate->date());
        break;
    case 3:
        if (status->text().isEmpty())
            return {};
        part.sql = column + QStringLiteral(" = ?");
        // The text only tells that a status was chosen; the comparison uses the key from the tag,
        // which chooseStatus sets together with the text.
        part.params << tagOf(status);
        break;
    case 4: {
        if (typeName->currentText().isEmpty())
            return {};
        // The type is searched as contained text, so a chosen name also finds longer type names
        // that include it.
        const SearchCondition found =
            ContainsCondition(program_.mainDb(), info.table, table, QString::fromUtf8(item.column), typeName->currentText());
        part.sql = found.sql;
        part.params = found.binds;
        break;
    }
    case 5:
        if (mark->currentText().isEmpty())
            return {};
        part.sql = column + QStringLiteral(" = ?");
        part.params << mark->currentText();
        break;
    default:
        return {};
    }
    return part;
}

SqlPart QuickFilterBar::paramCondition() const
{
    if (!paramSwitch->isChecked() || paramChoice->currentIndex() < 0)
        return {};  // no parameter chosen: no condition
    const qint64 key = paramChoice->currentData().toLongLong();
    QString type;
    // params_ is the list read at the last click of the switch. A key that is not in it leaves the
    // type empty.
    for (const QuickFilterParam& p : params_)
        if (p.key == key)
            type = p.type;
    ParamValueTest test;
    test.text = type == QLatin1String("TEXT") ? textParam->text() : paramSpr->text();
    const int index = floatOperator->currentIndex();
    // With no operator selected the index is -1 and value() falls back to the first operator.
    test.numberOperator = NumberOperators().value(index, NumberOperators().first());
    test.number = floatParam->value();
    test.from = dateParamFrom->date();
    test.to = dateParamTo->date();
    // A parameter deleted meanwhile gives no condition.
    return ParamValueCondition(program_.mainDb(), RegisterInfo::of(reg_), key, type, test);
}

SqlPart QuickFilterBar::statement() const
{
    const RegisterInfo& info = RegisterInfo::of(reg_);
    // The condition begins with a test on the register's table, the key for internal documents or
    // the current page's ISV for correspondence, so each later piece can be joined with AND.
    const QString table = sqlName(info.table);
    SqlPart where;
    if (reg_ == Register::Internal) {
        where.sql = table + QStringLiteral(".[NOM] <> ?");
        where.params << kNoKey;
    } else {
        where.sql = table + QStringLiteral(".[ISV] = ?");
        where.params << registers_.ltrPageVids();
    }
    const DateField* start =
        reg_ == Register::Internal ? registers_.internalDateFrom : registers_.correspondenceDateFrom;
    const DateField* end = reg_ == Register::Internal ? registers_.internalDateTo : registers_.correspondenceDateTo;
    // The range above the list may be open at one end, unlike the search dates: with only a start
    // of 2024-03-01 the condition is ">= ?", with only an end "<= ?", with neither there is none.
    const QString day = QStringLiteral("ru_date(%1.%2)").arg(table, sqlName(info.dateColumn));
    if (start->date().isValid() && end->date().isValid()) {
        where += QStringLiteral(" AND %1 BETWEEN ? AND ?").arg(day);
        where.params << isoDate(start->date()) << isoDate(end->date());
    } else if (start->date().isValid()) {
        where += QStringLiteral(" AND %1 >= ?").arg(day);
        where.params << isoDate(start->date());
    } else if (end->date().isValid()) {
        where += QStringLiteral(" AND %1 <= ?").arg(day);
        where.params << isoDate(end->date());
    }
    // Empty parts are skipped before the AND is written, otherwise two ANDs would meet. Each part
    // carries its own parameters along, so they stay in the order of their placeholders.
    for (const SqlPart& c : {searchCondition(), paramCondition()}) {
        if (c.isEmpty())
            continue;
        where += QStringLiteral(" AND ");
        where += c;
    }
    where += tail();
    return RegisterListStatement(program_, reg_, where);
}

SqlPart QuickFilterBar::resetStatement() const
{
    // Leaves out the date range, the search and the parameter. The internal register has no
    // condition left then, and the "1" stands as an always-true one for the tail's leading AND to
    // join to.
    const RegisterInfo& info = RegisterInfo::of(reg_);
    SqlPart where;
    if (reg_ == Register::Internal) {
        where.sql = QStringLiteral("1");
    } else {
        where.sql = sqlName(info.table) + QStringLiteral(".[ISV] = ?");
        where.params << registers_.ltrPageVids();
    }
    where += tail();  // "Удалённые" stays out
    return RegisterListStatement(program_, reg_, where);
}

// ---- running ----

bool QuickFilterBar::apply(bool report)
{
    // The statement is built from the current values of all editors, so a run still waiting would
    // only repeat this one.
    liveTimer_->stop();
    if (!program_.mainDbOpen())
        return false;
    // The rows go before the new statement is built, so a failure while building it leaves an
    // empty list too.
    Grid* grid = registers_.grid(reg_);
    // The load still running stops first (its statement may be in a long step), so the new one waits for nothing.
    grid->clearRows();
    try {
        const SqlPart s = statement();
        reg_ == Register::Internal ? registers_.OpenDocStatement(s) : registers_.OpenLtrStatement(s);
        return true;
    } catch (const std::exception& e) {
        grid->clearRows();
        // The button passes true and shows the error; a run after a value change passes false and
        // leaves just an empty list, without a dialog in the middle of typing.
        if (report)
            program_.dialogs().showError(window(), e);
        return false;
    }
}

void QuickFilterBar::scheduleApply()
{
    // The statement is remembered only at the first change of a series. Later changes restart the
    // timer but keep it, so a list opened by something else between two changes is still noticed
    // in runPending.
    if (!liveTimer_->isActive())
        pendingOver_ = reg_ == Register::Internal ? registers_.docStatement() : registers_.ltrStatement();
    liveTimer_->start();
}

bool QuickFilterBar::applyPending() const
{
    // True from a value change until its run starts or is cancelled by apply or reset.
    return liveTimer_->isActive();
}

void QuickFilterBar::applyNow()
{
    // Runs a waiting change at once, for a caller that cannot wait for the event loop; without one
    // it does nothing.
    if (liveTimer_->isActive())
        runPending();
}

void QuickFilterBar::runPending()
{
    // Needed for the call from applyNow, where the timer is still running and would fire a second
    // time.
    liveTimer_->stop();
    // A folder, a page or "Обновить" that replaced the statement after the change comes last.
    const SqlPart& now = reg_ == Register::Internal ? registers_.docStatement() : registers_.ltrStatement();
    // The parameters must be compared as well: two lists that differ only in a bound date or page
    // have the same SQL text. When the list was replaced, the change is dropped here, but the
    // editors keep their values for the next apply.
    if (now.sql != pendingOver_.sql || now.params != pendingOver_.params)
        return;
    apply(false);
}

void QuickFilterBar::reset()
{
    // Drops a change made before the reset, which would otherwise filter the list again with the
    // old values.
    liveTimer_->stop();
    if (!program_.mainDbOpen())
        return;
    try {
        // Opened before the editors are cleared. The clearing then remembers this statement as the
        // one in place, so runPending finds it unchanged and goes on.
        const SqlPart s = resetStatement();
        reg_ == Register::Internal ? registers_.OpenDocStatement(s) : registers_.OpenLtrStatement(s);
    } catch (const std::exception& e) {
        registers_.grid(reg_)->clearRows();
        program_.dialogs().showError(window(), e);
    }
    // Each clearing that changes a value applies the filter again.
    searchText->clear();
    person->clear();
    setTag(person, 0);
    fromDate->clear();
    toDate->clear();
    status->clear();
    setTag(status, 0);
    // An index of -1 empties the text, and an empty text means no condition; index 0 would select
    // the first type.
    typeName->setCurrentIndex(-1);
    mark->setCurrentIndex(-1);
}

void QuickFilterBar::fillTypes()
{
    // The choice is kept by its text, since its index can differ in the new list.
    const QString kept = typeName->currentText();
    const QStringList names = CorrespondenceTypeNames(program_.mainDb());
    {
        // Clearing and refilling would send index changes and schedule a run even when the same
        // type ends up selected again.
        QSignalBlocker block(typeName);
        typeName->clear();
        typeName->addItems(names);
        // A name that is gone gives -1 and so an empty box.
        typeName->setCurrentIndex(names.indexOf(kept));
    }
    // Only a lost choice changes the filter. The signals were blocked, so the run has to be
    // scheduled by hand.
    if (typeName->currentText() != kept)
        scheduleApply();
}

// ---- handlers ----

void QuickFilterBar::searchTypeChanged()
{
    // Turns to the item's page without running the filter; the list changes with the next value or
    // with the button. With no selection the page stays.
    const int index = searchType->currentIndex();
    if (index >= 0 && index < items(reg_).size())
        pages->setCurrentIndex(items(reg_).at(index).page);
}

void QuickFilterBar::choosePerson()
{
    if (!program_.windows().find<ReferenceBooksWindow>())
        return;
    ReferenceBooksWindow& books = *program_.windows().find<ReferenceBooksWindow>();
    // The window object is kept between uses, so the last pick has to be wiped first; a key still
    // 0 after the dialog means that nothing was picked.
    books.PickedPersonKey = 0;
    books.preparePersons();
    program_.dialogs().execModal(books);
    if (books.PickedPersonKey == 0)
        return;
    setTag(person, books.PickedPersonKey);
    // Schedules the run through textChanged, provided the name differs from the one shown.
    person->setText(books.PickedName);
}

void QuickFilterBar::chooseStatus()
{
    StatusesWindow* statuses = program_.windows().find<StatusesWindow>();
    if (!statuses)
        return;
    statuses->StatusRegister = reg_;
    // Reset for the same reason as the person key: 0 after the dialog means no choice, and the
    // field keeps its old status.
    statuses->ChosenStatusKey = 0;
    program_.dialogs().execModal(*statuses);
    if (statuses->ChosenStatusKey == 0)
        return;
    setTag(status, statuses->ChosenStatusKey);
    // The key decides; a name equal to the last one still applies.
    if (status->text() == statuses->ChosenStatusName)
        scheduleApply();
    // Qt sends textChanged only for a different text, so this line schedules the run for a new
    // name and the branch above for an equal one.
    status->setText(statuses->ChosenStatusName);
}

void QuickFilterBar::paramSwitchClicked()
{
    // Read again at every click, on or off, so parameters added or deleted since then are taken
    // into account.
    params_ = QuickFilterParams(program_.mainDb(), reg_);
    const QVariant kept = paramChoice->currentData();
    // While this is false paramChosen returns at once, so refilling the box does not wipe the
    // value the user has entered.
    paramsOpen_ = false;
    {
        QSignalBlocker block(paramChoice);
        paramChoice->clear();
        for (const QuickFilterParam& p : params_)
            paramChoice->addItem(p.name, p.key);
        // The earlier choice is found by key, not by position. A deleted parameter gives -1, and
        // the panels are hidden below.
        paramChoice->setCurrentIndex(kept.isValid() ? paramChoice->findData(kept) : -1);
    }
    paramsOpen_ = true;
    if (paramChoice->currentIndex() < 0) {
        for (QWidget* panel : {textPanel, floatPanel, datePanel, sprPanel})
            panel->hide();
    }
    scheduleApply();  // the switch decides whether the parameter counts
}

void QuickFilterBar::paramChosen()
{
    if (!paramsOpen_ || paramChoice->currentIndex() < 0)
        return;
    const qint64 key = paramChoice->currentData().toLongLong();
    const QuickFilterParam* chosen = nullptr;
    // Points into params_, so the list must not be refilled while this method uses it.
    for (const QuickFilterParam& p : params_)
        if (p.key == key)
            chosen = &p;
    // All are hidden first, so at most one panel is on show; a type with no branch below leaves
    // none.
    for (QWidget* panel : {textPanel, floatPanel, datePanel, sprPanel})
        panel->hide();
    if (!chosen)
        return;
    if (chosen->type == QLatin1String("TEXT")) {
        textPanel->show();
        // The value of the parameter chosen before must not carry over to this one; the other
        // branches reset theirs likewise.
        textParam->clear();
    } else if (chosen->type == QLatin1String("FLOAT")) {
        floatPanel->show();
        floatParam->setValue(0);
    } else if (chosen->type == QLatin1String("DATE")) {
        datePanel->show();
        dateParamFrom->setDate(program_.today());
        dateParamTo->setDate(program_.today());
    } else if (chosen->type == QLatin1String("SPR")) {
        sprPanel->show();
        // chooseBookValue reads the book from this tag, so it must be set before the chooser is
        // used.
        setTag(paramSpr, chosen->book);
        paramSpr->clear();
    }
    // Called explicitly because clearing an empty field or setting an equal value sends no signal,
    // yet the new parameter changes the condition.
    scheduleApply();  // the settings are value changes
}

void QuickFilterBar::chooseBookValue()
{
    UserBookValuesWindow* values = program_.windows().find<UserBookValuesWindow>();
    if (!values)
        return;
    // An empty result leaves the field as it was; a new value schedules the run through
    // textChanged.
    const QString value = values->ChooseBookValue(tagOf(paramSpr));
    if (!value.isEmpty())
        paramSpr->setText(value);
}

// ---- both bars ----

QuickFilters::QuickFilters(Program& program, RegisterLists& registers, QObject* parent)
    : QObject(parent), program_(program), registers_(registers)
{
    setObjectName(QStringLiteral("QuickFilters"));
    const RegisterAreas& areas = registers.areas();
    for (Register reg : kRegisters) {
        QVBoxLayout* area = areas.listArea[registerIndex(reg)];
        // The parent widget of the area owns the bar; bars_ only refers to it.
        auto* bar = new QuickFilterBar(program, registers, reg, area->parentWidget());
        area->insertWidget(1, bar);  // under the caption and the date range, above the list
        bars_[registerIndex(reg)] = bar;
    }
    for (QuickFilterBar* bar : bars_) {
        connect(bar->searchType, &QComboBox::currentIndexChanged, bar, &QuickFilterBar::searchTypeChanged);
        connect(bar->personButton, &QAction::triggered, bar, &QuickFilterBar::choosePerson);
        connect(bar->statusButton, &QAction::triggered, bar, &QuickFilterBar::chooseStatus);
        // clicked, unlike toggled, is sent for the user's action and not when the program sets the
        // box.
        connect(bar->paramSwitch, &QCheckBox::clicked, bar, &QuickFilterBar::paramSwitchClicked);
        connect(bar->paramChoice, &QComboBox::currentIndexChanged, bar, &QuickFilterBar::paramChosen);
        connect(bar->sprButton, &QAction::triggered, bar, &QuickFilterBar::chooseBookValue);
        // The lambda has the bar as its context object, so the connection ends with the bar.
        connect(bar->applyButton, &QPushButton::clicked, bar, [bar] { bar->apply(true); });
        connect(bar->resetButton, &QPushButton::clicked, bar, &QuickFilterBar::reset);
    }

    // The button may be absent, and then there is nothing to connect.
    if (QToolButton* refresh = areas.button(Register::Correspondence, RegisterBarRole::Refresh))
        connect(refresh, &QToolButton::clicked, this, &QuickFilters::refreshCorrespondence);

    // The filter-row cells of the correspondence list, those of columns added later included.
    if (Grid* g = registers.grid(Register::Correspondence))
        connect(g, &Grid::filterKeyPressed, this, [this](GridColumn* c) { focusFilterColumn(c->index()); });
}

void QuickFilters::FillTypeLists()
{
    // Call after the type names change; a bar whose chosen type is gone then schedules a new run.
    for (QuickFilterBar* b : bars_)
        b->fillTypes();
}

void QuickFilters::focusFilterColumn(int column)
{
    Grid* g = registers_.grid(Register::Correspondence);
    QTableView* view = g->view();
    const QModelIndex current = view->currentIndex();
    // Without a current row there is no cell to move to, so an empty list is left alone.
    if (!current.isValid() || column < 0)
        return;
    // Moves within the current row to the column whose filter cell got the key; the row stays the
    // same.
    view->setCurrentIndex(view->model()->index(current.row(), column));
}

void QuickFilters::refreshCorrespondence()
{
    const SqlPart statement = registers_.ltrStatement();
    // An empty statement means the list has not been opened yet, so there is nothing to reload.
    // The editors are not read here: the statement in place decides what is shown.
    if (statement.isEmpty() || !program_.mainDbOpen())
        return;
    registers_.ReloadList(Register::Correspondence);
}
