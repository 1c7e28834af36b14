#pragma once
// Tab "Прочее": free pairs of a value and a description.

#include "cards/card_section.h"

class OtherSection : public CardSection {
    Q_OBJECT
public:
    OtherSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
};
