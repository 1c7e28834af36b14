#pragma once
// Tab "Польз. параметры" (kept hidden): the user parameters of the register with the document's values.

#include "cards/card_section.h"

class ParamsSection : public CardSection {
    Q_OBJECT
public:
    ParamsSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
};
