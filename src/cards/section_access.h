#pragma once
// Tab "Права доступа": the access list of the document (DOPTAB2).

#include "cards/card_section.h"

class AccessSection : public CardSection {
    Q_OBJECT
public:
    AccessSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
};
