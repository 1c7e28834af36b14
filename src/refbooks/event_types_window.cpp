#include "refbooks/event_types_window.h"

#include "core/program.h"
#include "platform_ui/grid/grid.h"

namespace {

NameBookWindowSetup eventTypesBook(Program& program, EventTypesWindow* window)
{
    NameBookWindowSetup s;
    s.frame = {"TFormActionEdit", "Типы событий", {420, 400}, "toolBarEventTypes", "reminder"};
    s.list = {"gridEventTypes", "KOD", "colNapType", "NAP_TYPE", "Наименование", 360,
              "SELECT [KOD], [NAP_TYPE] FROM [TYPENAP] WHERE [IS_DEL] IS NULL OR [IS_DEL] <> 1 ORDER BY [KOD]"};
    s.addCaption = QStringLiteral("Добавление типа события");
    s.replaceCaption = QStringLiteral("Замена типа события");
    s.deleteQuestion = QStringLiteral("Удалить тип события \"%1\"?");
    s.writes.add = [&program](const QString& name) {
        SqliteDb& db = program.mainDb();
        db.exec(QStringLiteral("INSERT INTO [TYPENAP] ([NAP_TYPE]) VALUES (?)"), {name});
        return db.lastInsertId();
    };
    s.writes.replace = [&program](qint64 key, const QString& name) {
        program.mainDb().exec(QStringLiteral("UPDATE [TYPENAP] SET [NAP_TYPE] = ?, [IS_DEL] = 0 WHERE [KOD] = ?"),
                              {name, key});
        return true;
    };
    s.writes.remove = [&program](qint64 key) {
        program.mainDb().exec(QStringLiteral("UPDATE [TYPENAP] SET [IS_DEL] = 1 WHERE [KOD] = ?"), {key});
    };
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
