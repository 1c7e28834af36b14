#pragma once
// Tab "Напоминания": the reminders of the document the user may see.

#include "cards/card_section.h"

class RemindersSection : public CardSection {
    Q_OBJECT
public:
    RemindersSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
};
