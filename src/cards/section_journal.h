#pragma once
// Tab "Журнал изменений": the change-journal rows of the document, reloaded whenever the tab is shown.

#include "cards/card_section.h"

class JournalSection : public CardSection {
    Q_OBJECT
public:
    JournalSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
    void reload();

private:
    qint64 code_ = 0;
};
