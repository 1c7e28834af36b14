/*
 * Picks the background of a row in the two register lists from the row's own columns and a small
 * context of user, department, clock and day count. InstallRowStylers gives each grid a styler
 * that builds the context afresh for a row and passes it to that grid's colour function. Both
 * colour functions test their rules in rising priority, a later match overwriting an earlier one,
 * so the order of the tests matters. Toggled options ask the grids to refresh their styles.
 */
#include "registers/row_colours.h"

#include "core/entry_points.h"
#include "core/session.h"
#include "platform_ui/grid/grid.h"

#include <QCheckBox>
#include <QPointer>
#include <QSpinBox>

namespace {

const QString kInForce = QStringLiteral("действующий");
const QString kYes = QStringLiteral("Да");

// Takes dates, date-times and text; null, blank or unreadable values give an invalid moment, which
// callers must test. A date without a time counts from midnight: "05.03.2024 14:30" fails as ISO,
// so its first ten characters give 5 March 00:00.
QDateTime momentOf(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().startOfDay();
    case QMetaType::QDateTime: return v.toDateTime();
    default: break;
    }
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        dt = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).startOfDay();
    if (!dt.isValid())
        dt = QDate::fromString(text.left(10), QStringLiteral("dd.MM.yyyy")).startOfDay();
    return dt;
}

QString text(const GridRow& row, const char* field)
{
    return row.value(QString::fromLatin1(field)).toString();
}

bool isNew(const GridRow& row, const RowColourContext& c)
{
    // -1 stands for the option being off. With 3 days, a row edited on 10 March at 09:00 stays new
    // until 13 March at 09:00.
    if (c.newDays < 0)
        return false;
    const QDateTime edited = momentOf(row.value(QStringLiteral("USER_EDIT_DATE")));
    return edited.isValid() && edited.addDays(c.newDays) > c.now;
}

// A key in READ_CHEK makes the row unread by itself. Otherwise the department must have access and
// READ_CHEK_GROUP must name somebody, but not this user: for user 7 the list "4,9" means unread,
// while "4,7" and an empty list do not.
bool isUnread(const GridRow& row, const RowColourContext& c)
{
    if (CommaListHas(text(row, "READ_CHEK"), c.userKey))
        return true;
    const QString readers = text(row, "READ_CHEK_GROUP");
    return !c.department.isEmpty() && CommaListHas(text(row, "ACCESS_IS_GROUP"), c.department)
           && !readers.isEmpty() && !CommaListHas(readers, c.userKey);
}

}  // namespace

bool CommaListHas(const QString& list, const QString& entry)
{
    if (list.isEmpty() || entry.isEmpty())
        return false;
    // Whole entries are compared, untrimmed and case-sensitive, so "12,3" holds "3" but not "1".
    for (QStringView part : QStringView(list).split(QLatin1Char(',')))
        if (part == entry)
            return true;
    return false;
}

QColor DocRowColour(const GridRow& row, const RowColourContext& c)
{
    QColor colour;
    if (text(row, "ispoln_false") == kInForce) {
        const QDateTime due = momentOf(row.value(QStringLiteral("DATAI")));
        colour = due.isValid() && due < c.now ? RowColour::Overdue : RowColour::NotExecuted;
    }
    if (isNew(row, c))
        colour = RowColour::New;
    if (isUnread(row, c))
        colour = RowColour::Unread;
    return colour;
}

QColor LtrRowColour(const GridRow& row, const RowColourContext& c)
{
    QColor colour;
    if (isNew(row, c))
        colour = RowColour::New;
    const QString mark = text(row, "dop9");
    if (!mark.isEmpty() && mark != kYes)
        colour = RowColour::NotExecuted;
    if (text(row, "Kontrol") == kYes)
        colour = RowColour::OnControl;
    if (isUnread(row, c))
        colour = RowColour::Unread;
    return colour;
}

void InstallRowStylers(Session& session, const RegisterAreas& areas, Grid* docGrid, Grid* ltrGrid)
{
    QPointer<QCheckBox> newDocs = areas.newDocs;
    QPointer<QSpinBox> newDays = areas.newDocDays;
    // The session is held by plain pointer, so it must outlive the stylers that use it.
    Session* p = &session;
    // One context per painted row: a few values, no query.
    auto context = [p, newDocs, newDays] {
        RowColourContext c;
        c.userKey = p->CurrentUser.UserKey;
        c.department = p->CurrentUser.Group;
        c.now = p->now();
        if (newDocs && newDocs->isChecked() && newDays)
            c.newDays = newDays->value();
        return c;
    };
    const auto install = [&](Grid* grid, QCheckBox* off, QColor (*colourOf)(const GridRow&, const RowColourContext&)) {
        if (!grid)
            return;
        // The box may be destroyed before the grid; QPointer then reads null and the row is
        // coloured as if the box were clear.
        QPointer<QCheckBox> offBox = off;
        grid->setRowStyler([offBox, context, colourOf](const GridRow& row) {
            GridRowStyle style;
            if (offBox && offBox->isChecked())
                return style;
            style.background = colourOf(row, context());
            return style;
        });
        if (off)
            QObject::connect(off, &QCheckBox::toggled, grid, [grid] { grid->refreshStyles(); });
    };
    install(docGrid, areas.colourOff[0], &DocRowColour);
    install(ltrGrid, areas.colourOff[1], &LtrRowColour);
    for (QObject* control : {static_cast<QObject*>(areas.newDocs), static_cast<QObject*>(areas.newDocDays)}) {
        if (!control)
            continue;
        const auto repaint = [docGrid, ltrGrid] {
            for (Grid* g : {docGrid, ltrGrid})
                if (g)
                    g->refreshStyles();
        };
        if (auto* box = qobject_cast<QCheckBox*>(control))
            QObject::connect(box, &QCheckBox::toggled, docGrid, repaint);
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            QObject::connect(spin, &QSpinBox::valueChanged, docGrid, repaint);
    }
}
