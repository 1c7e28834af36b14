#pragma once
// EventTypesWindow "Типы событий": the event types of reminders, a chooser. The caller shows it modally and,
// when ChosenEventTypeKey is not 0, takes the name from the list's current row (currentEventTypeName()).
// "Удалить" sets IS_DEL = 1; a type added here has IS_DEL empty, a replaced one 0.

#include "refbooks/name_book_window.h"

class EventTypesWindow : public NameBookWindow {
    Q_OBJECT
public:
    explicit EventTypesWindow(Program& program, QWidget* parent = nullptr);

    qint64 ChosenEventTypeKey = 0;
    QString currentEventTypeName() const;

    Grid* gridEventTypes = grid;
};
