#pragma once
// Tab "Файлы": the attachments of the document.

#include "cards/card_section.h"

class FilesSection : public CardSection {
    Q_OBJECT
public:
    FilesSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
};
