/*
 * Describes the event-type book to the general name-book window: its captions, its list and the
 * functions that write to the main database. The window's own part is the chosen key, which is 0
 * until a type is chosen.
 */
#include "refbooks/event_types_window.h"

#include "core/program.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/name_book_store.h"

namespace {

NameBookWindowSetup eventTypesBook(Program& program, EventTypesWindow* window)
{
    NameBookWindowSetup s;
    s.frame = {"TFormActionEdit", "Типы событий", {420, 400}, "toolBarEventTypes", "reminder"};
    s.list = {"gridEventTypes", "KOD", "colNapType", "NAP_TYPE", "Наименование", 360, EventTypeListSql()};
    s.addCaption = QStringLiteral("Добавление типа события");
    s.replaceCaption = QStringLiteral("Замена типа события");
    s.deleteQuestion = QStringLiteral("Удалить тип события \"%1\"?");
    s.writes.add = [&program](const QString& name) { return AddEventType(program.mainDb(), name); };
    // ReplaceEventType gives no result here, so a replacement counts as done unless it throws.
    s.writes.replace = [&program](qint64 key, const QString& name) {
        ReplaceEventType(program.mainDb(), key, name);
        return true;
    };
    s.writes.remove = [&program](qint64 key) { DeleteEventType(program.mainDb(), key); };
    // The window is still being constructed when these lambdas are made, so they only keep its
    // pointer and must run later.
    s.showing = [window] { window->ChosenEventTypeKey = 0; };
    s.choose = [window](qint64 key, const QString&) { window->ChosenEventTypeKey = key; };
    return s;
}

}  // namespace

EventTypesWindow::EventTypesWindow(Program& program, QWidget* parent)
    : NameBookWindow(program, eventTypesBook(program, this), parent)
{
}

QString EventTypesWindow::currentEventTypeName() const
{
    const int row = grid->currentRow();
    return row < 0 ? QString() : grid->value(row, QStringLiteral("NAP_TYPE")).toString();
}
