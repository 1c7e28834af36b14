/*
 * Shows captioned values in a two-column table whose right-hand cells hold line edits, and
 * converts between the typed, stored and shown forms of each value. Typing just marks a row;
 * commitRow, run when a field is left or by commitPendingEdit, passes the text through storedForm
 * and on to setValue, the one place a row's value is written. value() makes the same conversion
 * without storing it, so a reader gets pending text too. Handlers keep the row index they got in
 * addRow, which holds because rows are appended or cleared together, never removed singly.
 */
#include "platform_ui/property_grid.h"
#include "platform_ui/window_finish.h"

#include "platform/date_text.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const char* const kRowProperty = "propertyRow";

QDate typedDate(const QString& text)
{
    QDate d = DateFromText(text);
    // The second try takes days and months without a leading zero: "5.3.2024" is 5 March 2024.
    if (!d.isValid())
        d = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    return d;
}

// Focus on a row's editor makes it the current row.
class FocusWatch : public QObject {
public:
    FocusWatch(QObject* parent, std::function<void(int)> focused) : QObject(parent), focused_(std::move(focused)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            const QVariant row = watched->property(kRowProperty);
            if (row.isValid())
                focused_(row.toInt());
        }
        // Never consumes the event, so the editor still handles its own focus.
        return false;
    }

private:
    std::function<void(int)> focused_;
};

}  // namespace

// Writes *stored just when the text is accepted; a null pointer merely tests it, as refusedRow
// does. Date and Money work on the trimmed text, so blanks alone count as empty, while the other
// kinds keep their outer spaces.
bool PropertyGrid::storedForm(Kind kind, const QString& typed, QString* stored)
{
    QString out;
    const QString t = typed.trimmed();
    switch (kind) {
    case Kind::Text:
    case Kind::Chooser:
        out = typed;
        break;
    // Returns before the length check below, which does not apply to memos.
    case Kind::Memo:
        if (stored)
            *stored = typed;
        return true;
    case Kind::Date:
        if (!t.isEmpty()) {
            const QDate d = typedDate(t);
            if (!d.isValid())
                return false;
            out = DateText(d);
        }
        break;
    case Kind::Money:
        if (!t.isEmpty()) {
            QString digits = t;
            // Strips the ordinary, no-break and narrow no-break spaces, so the grouped text the
            // field shows can be read back.
            digits.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
            static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
            if (!number.match(digits).hasMatch())
                return false;
            digits.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double v = digits.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                return false;
            // "1 234,5" has become "1234.5" by now and is stored as "1234,50".
            out = QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
            // A tiny negative such as "-0,001" rounds to minus zero; the sign is dropped.
            if (out == QStringLiteral("-0,00"))
                out = QStringLiteral("0,00");
        }
        break;
    }
    // Measures the stored form, which can be longer than what was typed: "5" becomes "5,00".
    if (out.size() > MaxLength)
        return false;
    if (stored)
        *stored = out;
    return true;
}

bool PropertyGrid::fits(Kind kind, const QString& stored)
{
    if (stored.isEmpty())
        return true;
    switch (kind) {
    // Fits if reading the date and writing it again gives the very same text.
    case Kind::Date: return DateText(DateFromText(stored)) == stored;
    case Kind::Money: {
        static const QRegularExpression form(QStringLiteral("^-?\\d+,\\d\\d$"));
        return form.match(stored).hasMatch();
    }
    case Kind::Memo: return true;
    default: return stored.size() <= MaxLength;
    }
}

QString PropertyGrid::shownForm(Kind kind, const QString& stored)
{
    // Money that does not have the stored form is shown untouched; past this point there is
    // exactly one comma, with digits before it.
    if (kind != Kind::Money || stored.isEmpty() || !fits(kind, stored))
        return stored;
    const bool negative = stored.startsWith(QLatin1Char('-'));
    const int comma = int(stored.indexOf(QLatin1Char(',')));
    const QString digits = stored.mid(negative ? 1 : 0, comma - (negative ? 1 : 0));
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // Counts from the right: in "1234567,50" the seven digits get a separator before the 2nd
        // and the 5th, giving "1 234 567,50".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QChar(0x00A0);
        grouped += digits.at(i);
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + stored.mid(comma);
}

PropertyGrid::PropertyGrid(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName(QStringLiteral("propertyTable"));
    ExposeCellInputs(table_);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 140);
    // The table's own editing is off because the line edits set as cell widgets do the editing.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setWordWrap(false);
    layout->addWidget(table_);
}

void PropertyGrid::clearRows()
{
    rows_.clear();
    current_ = -1;
    // The table owns the cell widgets, so this discards the editors the cleared rows pointed to.
    table_->setRowCount(0);
}

int PropertyGrid::addRow(const QString& caption, Kind kind, const QString& value, const QVariant& tag,
                         const QString& hint)
{
    const int row = rowCount();
    Row r;
    r.caption = caption;
    r.kind = kind;
    r.tag = tag;
    r.hint = hint;

    table_->setRowCount(row + 1);
    auto* item = new QTableWidgetItem(caption);
    item->setFlags(Qt::ItemIsEnabled);
    item->setToolTip(caption);
    table_->setItem(row, 0, item);

    auto* cell = new QWidget(table_);
    auto* cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->setSpacing(0);
    r.edit = new QLineEdit(cell);
    r.edit->setObjectName(QStringLiteral("propertyEdit%1").arg(row));
    r.edit->setAccessibleName(caption);
    r.edit->setFrame(false);
    r.edit->setProperty(kRowProperty, row);
    if (!hint.isEmpty())
        r.edit->setToolTip(hint);
    if (kind == Kind::Date)
        r.edit->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    if (kind == Kind::Money)
        r.edit->setAlignment(Qt::AlignRight);
    cellLayout->addWidget(r.edit, 1);
    if (kind == Kind::Date || kind == Kind::Chooser) {
        r.button = new QToolButton(cell);
        r.button->setObjectName(QStringLiteral("propertyButton%1").arg(row));
        r.button->setText(QStringLiteral("…"));
        // Clicking the button leaves the focus where it is, which is why the click handler sets
        // current_ itself.
        r.button->setFocusPolicy(Qt::NoFocus);
        r.button->setProperty(kRowProperty, row);
        if (!hint.isEmpty())
            r.button->setToolTip(hint);
        cellLayout->addWidget(r.button);
        connect(r.button, &QToolButton::clicked, this, [this, row] {
            current_ = row;
            if (rows_.at(row).kind == Kind::Date)
                pickDate(row);
            else
                emit buttonClicked(row);
        });
    }
    table_->setCellWidget(row, 1, cell);

    // Owned by the editor it watches, so both go together.
    auto* watch = new FocusWatch(r.edit, [this](int focused) { current_ = focused; });
    r.edit->installEventFilter(watch);
    // textEdited is not sent for setText(), so the flag marks the user's typing and not values set
    // by the program.
    connect(r.edit, &QLineEdit::textEdited, this, [this, row] { rows_.at(row).typed = true; });
    connect(r.edit, &QLineEdit::editingFinished, this, [this, row] { commitRow(row); });

    // The row must be in rows_ before setValue looks it up. Its value starts empty, so a non-empty
    // initial value sends valueChanged before addRow returns.
    rows_.push_back(r);
    setValue(row, value);
    applyReadOnly(rows_.back());
    return row;
}

void PropertyGrid::setValue(int row, const QString& value)
{
    Row& r = rows_.at(row);
    const bool changed = r.value != value;
    r.value = value;
    r.typed = false;
    r.refused.clear();
    // A value longer than the limit came from elsewhere: shown whole, not cut.
    r.edit->setMaxLength(r.kind == Kind::Memo ? 32767 * 1024 : std::max<int>(MaxLength, int(value.size())));
    // Follows setMaxLength because QLineEdit cuts text to the limit in force.
    r.edit->setText(shownForm(r.kind, value));
    r.edit->setCursorPosition(0);
    // Sent last, when row and field agree, so a handler that calls value() reads the new text.
    if (changed)
        emit valueChanged(row);
}

QString PropertyGrid::value(int row) const
{
    const Row& r = rows_.at(row);
    if (!r.typed || readOnly_)
        return r.value;
    const QString typed = r.edit->text();
    QString stored;
    // Text equal to the shown form yields the value as given, even one that does not fit its kind.
    // Refused text yields the last accepted value.
    if (typed == shownForm(r.kind, r.value) || !storedForm(r.kind, typed, &stored))
        return r.value;
    return stored;
}

int PropertyGrid::refusedRow() const
{
    if (readOnly_)
        return -1;
    for (int row = 0; row < rowCount(); ++row) {
        const Row& r = rows_.at(row);
        // The same tests as in value(), so a row is reported here exactly when its typed text is
        // being passed over as refused.
        if (r.typed && r.edit->text() != shownForm(r.kind, r.value) && !storedForm(r.kind, r.edit->text(), nullptr))
            return row;
    }
    return -1;
}

QString PropertyGrid::typedRefusal() const
{
    const int row = refusedRow();
    if (row < 0)
        return QString();
    const Row& r = rows_.at(row);
    QString why;
    switch (r.kind) {
    case Kind::Date: why = QStringLiteral("не дата; введите её в виде дд.мм.гггг"); break;
    case Kind::Money: why = QStringLiteral("не число"); break;
    // Reached through length alone. A 300-character value set by the program raises the field's
    // limit to 300; cut by the user to 299, it is still over MaxLength and is refused.
    default: why = QStringLiteral("длиннее %1 символов").arg(MaxLength); break;
    }
    return RefusalText(r.caption, r.edit->text(), why);
}

void PropertyGrid::focusRefusal()
{
    const int row = refusedRow();
    if (row < 0)
        return;
    Row& r = rows_.at(row);
    // Marked as told before the focus moves, so leaving the field with the same text sends no
    // second valueRefused.
    r.refused = r.edit->text();  // the caller tells it
    setCurrentRow(row);
    r.edit->selectAll();
}

int PropertyGrid::currentRow() const
{
    return current_ < rowCount() ? current_ : -1;
}

void PropertyGrid::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Set directly, since FocusIn may come later or not at all while the window is inactive.
    current_ = row;
    rows_.at(row).edit->setFocus();
}

void PropertyGrid::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    for (const Row& r : rows_)
        applyReadOnly(r);
}

void PropertyGrid::applyReadOnly(const Row& r)
{
    r.edit->setReadOnly(readOnly_);
    if (r.button)
        r.button->setEnabled(!readOnly_);
}

void PropertyGrid::commitPendingEdit()
{
    // rowCount() is read afresh at each step, as commitRow sends signals whose handlers may change
    // the rows.
    for (int row = 0; row < rowCount(); ++row)
        commitRow(row);
}

void PropertyGrid::commitRow(int row)
{
    Row& r = rows_.at(row);
    if (!r.typed)
        return;
    const QString typed = r.edit->text();
    // Typing the shown text back counts as no change: the flag goes and no signal is sent.
    if (typed == shownForm(r.kind, r.value)) {
        r.typed = false;
        return;
    }
    // The grid became read-only with text pending: that text is dropped and the field shows the
    // value again.
    if (readOnly_) {
        r.typed = false;
        r.edit->setText(shownForm(r.kind, r.value));
        return;
    }
    QString stored;
    if (!storedForm(r.kind, typed, &stored)) {
        // Kept as typed, for the user to mend; told once per text.
        if (typed != r.refused) {
            // Recorded before the signal: if a handler opens a dialog and the field loses focus
            // again, the repeated commit stays silent. The typed flag remains set, so refusedRow
            // still finds the row.
            r.refused = typed;
            emit valueRefused(row, typed);
        }
        return;
    }
    // Also rewrites the field in its shown form, "1234.5" turning into "1 234,50", and clears the
    // typed and refused marks.
    setValue(row, stored);
}

void PropertyGrid::pickDate(int row)
{
    if (readOnly_)
        return;
    QMenu menu(this);
    auto* calendar = new QCalendarWidget(&menu);
    calendar->setGridVisible(true);
    // Goes through value(), so a valid date typed but not yet committed is the one selected in the
    // calendar.
    const QDate shown = DateFromText(value(row));
    if (shown.isValid())
        calendar->setSelectedDate(shown);
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(calendar);
    menu.addAction(action);
    // Holding the local menu by reference works because exec() below blocks until it closes, and
    // the connection ends with the menu.
    connect(calendar, &QCalendarWidget::clicked, &menu, [this, row, &menu](const QDate& d) {
        setValue(row, DateText(d));
        menu.close();
    });
    QToolButton* b = rows_.at(row).button;
    menu.exec(b->mapToGlobal(QPoint(0, b->height())));
}
