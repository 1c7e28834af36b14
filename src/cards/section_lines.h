#pragma once
// Tabs "Согласования" and "Исполнения": the approval or execution lines of the document.

#include "cards/card_section.h"

class QSpinBox;

class LinesSection : public CardSection {
    Q_OBJECT
public:
    LinesSection(Program& program, const CardKind& kind, bool executions, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
    bool executions() const { return id() == CardSectionId::Executions; }
    void ChangeEditState() override;

protected:
    void rowClicked() override;

private:
    QSpinBox* daysBefore_ = nullptr;  // days before the notice
};
