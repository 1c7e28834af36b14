/*
 * Draws the colour legend under each register list and opens the matching documents when an entry
 * is clicked. The constructor builds a row of squares and labels per register and watches the
 * labels through eventFilter. A click goes to open, which has LegendStatement turn the entry, the
 * list's dates and the user's rights into one statement and hands it to the list of the same
 * register. Dates and user are read at the click, so the labels hold no state of the query.
 */
#include "registers/legend.h"

#include "core/entry_points.h"
#include "core/program.h"
#include "platform/errors.h"
#include "platform_ui/date_field.h"
#include "refbooks/refbook_widgets.h"
#include "registers/access_rules.h"
#include "registers/folder_lists.h"
#include "registers/register_lists.h"
#include "registers/row_colours.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

const QColor RegisterLegend::HoverColour(240, 155, 20);

namespace {

// Whether one of the comma-separated entries of the column equals the bound value.
QString commaListHas(const QString& column)
{
    // The added commas make whole entries match: in "5,12" the value 12 is found as ",12,", while
    // 2 is not, as ",2," does not occur. An empty value would match an empty column; open turns
    // away an empty user key before it gets here.
    return QStringLiteral("instr(',' || %1 || ',', ',' || ? || ',') > 0").arg(column);
}

// QLabel draws its text in the WindowText role; the rest of the palette is kept.
void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* square(QWidget* parent, const QColor& colour)
{
    auto* box = new QLabel(parent);
    box->setFixedSize(12, 12);
    // Without this the Window colour set below would not be painted.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colour);
    box->setPalette(palette);
    box->setFrameShape(QFrame::Box);
    return box;
}

}  // namespace

// There is no default label, so a compiler can point out an entry missing from the switch. The
// correspondence entries break out to the last return.
Register LegendRegister(LegendEntry entry)
{
    switch (entry) {
    case LegendEntry::DocNotExecuted:
    case LegendEntry::DocOverdue:
    case LegendEntry::DocUnread: return Register::Internal;
    case LegendEntry::LtrNotExecuted:
    case LegendEntry::LtrUnread:
    case LegendEntry::LtrOnControl: break;
    }
    return Register::Correspondence;
}

// Conditions are joined as text with positional placeholders, so each piece must add its values in
// the order of its question marks. AccessFilterOnce is appended without an AND before it and has
// to bring its own when it is not empty. FolderListsCondition gets one written here, which works
// for the administrator too, as it then yields "1".
SqlPart LegendStatement(Program& program, const RegisterLists& lists, LegendEntry entry)
{
    const Register reg = LegendRegister(entry);
    const RegisterInfo& info = RegisterInfo::of(reg);
    const CurrentUserRecord& user = program.CurrentUser;
    const QString table = sqlName(info.table);
    const QString folder = table + QLatin1Char('.') + sqlName(info.folderColumn);

    SqlPart where;
    // Left out only for the administrator's correspondence. The internal list keeps the condition
    // even for the administrator, so documents naming a folder that does not exist are not listed
    // there.
    if (reg == Register::Internal || !user.isAdmin()) {
        // Nearly every row: the table is read in key order, not through the folder index ("+").
        where += QStringLiteral("(");
        where += VisibleFoldersCondition(program, info, QLatin1Char('+') + folder);
        where += QStringLiteral(" OR +%1 = ? COLLATE RU_NOCASE) AND ").arg(folder);
        where.params << AllFolderName();
    }
    where += folder + QStringLiteral(" <> ? COLLATE RU_NOCASE");
    where.params << DeletedFolderName();
    if (reg == Register::Correspondence) {
        where += QStringLiteral(" AND [LTR].[VIDS] = ?");
        where.params << lists.ltrPageVids();
    }
    // The dates come from the fields of the entry's own list, so the legend covers the same period
    // as that list.
    const DateField* from = reg == Register::Internal ? lists.internalDateFrom : lists.correspondenceDateFrom;
    const DateField* to = reg == Register::Internal ? lists.internalDateTo : lists.correspondenceDateTo;
    // The period applies only when both ends are filled in; with one of them empty, documents of
    // any date pass. BETWEEN includes both end days.
    if (!from->text().isEmpty() && !to->text().isEmpty()) {
        where += QStringLiteral(" AND ru_date(%1.%2) BETWEEN ? AND ?").arg(table, sqlName(info.dateColumn));
        where.params << isoDate(from->date()) << isoDate(to->date());
    }
    where += AccessFilterOnce(program, info, user.Group, user.UserKey, user.UserName);
    where += QStringLiteral(" AND ");
    where += FolderListsCondition(program, info, folder);

    // A pattern, not a finished name: each case below fills in its field, and the table name keeps
    // the field unambiguous.
    const QString column = table + QStringLiteral(".[%1]");
    switch (entry) {
    case LegendEntry::DocNotExecuted:
        where += QStringLiteral(" AND %1 = ?").arg(column.arg(QStringLiteral("ispoln_false")));
        where.params << QStringLiteral("действующий");
        break;
    case LegendEntry::DocOverdue:
        // DATAI holds a day: a day before now's moment, today's included.
        where += QStringLiteral(" AND %1 = ? AND %2 < ?")
                     .arg(column.arg(QStringLiteral("ispoln_false")), column.arg(QStringLiteral("DATAI")));
        where.params << QStringLiteral("действующий") << isoDateTime(program.now());
        break;
    case LegendEntry::LtrNotExecuted:
        where += QStringLiteral(" AND %1 <> ?").arg(column.arg(QStringLiteral("dop9")));
        where.params << QStringLiteral("Да");
        break;
    case LegendEntry::LtrOnControl:
        where += QStringLiteral(" AND %1 = ?").arg(column.arg(QStringLiteral("Kontrol")));
        where.params << QStringLiteral("Да");
        break;
    // READ_CHEK lists the keys of users who have not read the document, so finding the user's key
    // there means unread.
    case LegendEntry::DocUnread:
    case LegendEntry::LtrUnread:
        where += QStringLiteral(" AND ") + commaListHas(column.arg(QStringLiteral("READ_CHEK")));
        where.params << user.UserKey;
        break;
    }
    return RegisterListStatement(program, info.reg, where);
}

RegisterLegend::RegisterLegend(Program& program, RegisterLists& lists, const RegisterAreas& areas, QObject* parent)
    : QObject(parent), program_(program), lists_(lists)
{
    setObjectName(QStringLiteral("RegisterLegend"));
    build(Register::Internal, areas);
    build(Register::Correspondence, areas);
}

void RegisterLegend::build(Register reg, const RegisterAreas& areas)
{
    QBoxLayout* row = areas.legend[registerIndex(reg)];
    // A register whose area has no legend row gets neither labels nor the filter hint.
    if (!row)
        return;
    QWidget* parent = row->parentWidget();
    struct Entry {
        const char* name;
        QString text;
        QColor colour;
        // Points at the class's own label pointer, which the loop below fills in; eventFilter
        // later tells the entries apart by those pointers.
        QLabel** label;
    };
    QList<Entry> entries;
    if (reg == Register::Internal)
        entries = {{"Label35", QStringLiteral("-неисполненные документы"), RowColour::NotExecuted, &docNotExecutedLabel},
                   {"Label36", QStringLiteral("-просроченные документы"), RowColour::Overdue, &docOverdueLabel},
                   {"Label41", QStringLiteral(" - непрочитанный документ"), RowColour::Unread, &docUnreadLabel}};
    else
        entries = {{"Label43", QStringLiteral("-неисполненные документы"), RowColour::NotExecuted, &ltrNotExecutedLabel},
                   {"Label42", QStringLiteral(" - непрочитанный документ"), RowColour::Unread, &ltrUnreadLabel},
                   {"Label44", QStringLiteral("- находится на контроле"), RowColour::OnControl, &ltrOnControlLabel}};
    // Each entry takes three places, square, label and gap: the first gets 0 to 2, the second 3 to
    // 5. Counting from 0 puts them before anything the row already holds.
    int at = 0;
    for (const Entry& e : entries) {
        row->insertWidget(at++, square(parent, e.colour));
        auto* label = new QLabel(e.text, parent);
        label->setObjectName(QString::fromLatin1(e.name));
        label->setWordWrap(true);  // on a narrow list the text goes on two lines rather than widening the list
        label->setCursor(Qt::PointingHandCursor);
        // Without tracking, moves would arrive only while a button is held.
        label->setMouseTracking(true);
        label->installEventFilter(this);
        setTextColour(label, Qt::black);
        row->insertWidget(at++, label);
        row->insertSpacing(at++, 8);
        *e.label = label;
    }

    // The filter row's hint above the legend.
    if (auto* column = qobject_cast<QBoxLayout*>(row->parent())) {
        // Inserted at the row's own index, the hint pushes the row one place down and so lands
        // right above it. This needs the row to sit inside another box layout; otherwise there is
        // no hint.
        auto* hint = new QLabel(FilterPercentHint(), parent);
        hint->setObjectName(reg == Register::Internal ? QStringLiteral("docFilterHint") : QStringLiteral("ltrFilterHint"));
        hint->setWordWrap(true);
        column->insertWidget(column->indexOf(row), hint);
    }
}

// Only a left click on a known or unknown label is consumed; hover events are coloured and passed
// on, so the label still handles them itself.
bool RegisterLegend::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        setTextColour(label, HoverColour);
        break;
    case QEvent::Leave:
        setTextColour(label, Qt::black);
        break;
    case QEvent::MouseButtonRelease:
        // Qt sends the release to the label that was pressed even if the pointer has left it, so
        // the rectangle test lets the user cancel by dragging away.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (label == docNotExecutedLabel) openDocNotExecuted();
            else if (label == docOverdueLabel) openDocOverdue();
            else if (label == docUnreadLabel) openDocUnread();
            else if (label == ltrNotExecutedLabel) openLtrNotExecuted();
            else if (label == ltrUnreadLabel) openLtrUnread();
            else if (label == ltrOnControlLabel) openLtrOnControl();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// Does nothing until the main database is open and a user is logged in, since the statement
// depends on both.
void RegisterLegend::open(LegendEntry entry)
{
    if (!program_.mainDbOpen() || program_.CurrentUser.UserKey.isEmpty())
        return;
    // Building and opening are both covered, so an error from either ends in a dialog instead of
    // passing through Qt's event handling, which does not support exceptions.
    try {
        const SqlPart statement = LegendStatement(program_, lists_, entry);
        if (LegendRegister(entry) == Register::Internal)
            lists_.OpenDocStatement(statement);
        else
            lists_.OpenLtrStatement(statement);
    } catch (const std::exception& e) {
        program_.dialogs().showError(lists_.areas().window, e);
    }
}

// Each of these fixes one entry and leaves the checks and error handling to open.
void RegisterLegend::openDocNotExecuted() { open(LegendEntry::DocNotExecuted); }
void RegisterLegend::openDocOverdue() { open(LegendEntry::DocOverdue); }
void RegisterLegend::openDocUnread() { open(LegendEntry::DocUnread); }
void RegisterLegend::openLtrNotExecuted() { open(LegendEntry::LtrNotExecuted); }
void RegisterLegend::openLtrUnread() { open(LegendEntry::LtrUnread); }
void RegisterLegend::openLtrOnControl() { open(LegendEntry::LtrOnControl); }
