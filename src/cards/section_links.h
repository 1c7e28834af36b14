#pragma once
// Tab "Связанные документы": the linked internal documents and the linked correspondence.

#include "cards/card_section.h"

class LinksSection : public CardSection {
    Q_OBJECT
public:
    LinksSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
    Grid* docGrid() const { return docs_; }
    Grid* ltrGrid() const { return ltrs_; }

private:
    Grid* docs_ = nullptr;
    Grid* ltrs_ = nullptr;
};
