/*
 * Keeps two texts apart: what stands in the line edit, and text_, the last accepted value. Leaving
 * the editor, picking a day and code that sets a value all end in setText, which rewrites the
 * editor and emits changed when the value differs. Typed text that is not a date is left alone by
 * commit, and text() then falls back to text_.
 */
#include "platform_ui/date_field.h"

#include "platform/date_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Empty input and text that is no date both give an empty answer, so typedIsDate has to test for
// emptiness first.
QString normalized(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    const QDate d = DateFromText(t);
    return DateText(d);
}

}  // namespace

DateField::DateField(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    edit_->setMaximumWidth(edit_->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
    button_ = new QToolButton(this);
    button_->setText(QStringLiteral("…"));
    // Clicking the button takes no focus from the editor, so the click does not commit half-typed
    // text.
    button_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(edit_);
    layout->addWidget(button_);
    connect(edit_, &QLineEdit::editingFinished, this, &DateField::commit);
    connect(button_, &QToolButton::clicked, this, &DateField::pickDate);
}

QString DateField::text() const
{
    return typedIsDate() ? normalized(edit_->text()) : text_;
}

QDate DateField::date() const
{
    return DateFromText(text());
}

bool DateField::typedIsDate() const
{
    const QString typed = edit_->text().trimmed();
    return typed.isEmpty() || !normalized(typed).isEmpty();
}

QString DateField::typedRefusal() const
{
    if (typedIsDate())
        return QString();
    QString caption = InputCaption(this);
    if (caption.isEmpty())
        caption = InputCaption(edit_);
    return RefusalText(caption, edit_->text().trimmed(), QStringLiteral("не дата; введите её в виде дд.мм.гггг"));
}

void DateField::focusRefusal()
{
    edit_->setFocus();
    edit_->selectAll();
}

void DateField::setText(const QString& text)
{
    const QString t = normalized(text);
    // Rewritten before the comparison, so another spelling of the same date takes the normal form
    // without a changed signal.
    edit_->setText(t);
    if (t == text_)
        return;
    text_ = t;
    emit changed();
}

void DateField::setDate(const QDate& date)
{
    setText(DateText(date));
}

void DateField::commit()
{
    if (!typedIsDate())
        return;  // not a date: kept as typed, to be refused when an action reads it
    setText(edit_->text());
}

void DateField::pickDate()
{
    // The menu may live on the stack because exec() blocks until it closes, which keeps the
    // captured reference valid.
    QMenu menu(this);
    auto* calendar = new QCalendarWidget(&menu);
    calendar->setGridVisible(true);
    if (date().isValid())
        calendar->setSelectedDate(date());
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(calendar);
    menu.addAction(action);
    connect(calendar, &QCalendarWidget::clicked, &menu, [this, &menu](const QDate& d) {
        setDate(d);
        menu.close();
    });
    menu.exec(button_->mapToGlobal(QPoint(0, button_->height())));
}
