#pragma once
// Tab "Отправитель и Получатель" of the correspondence card: senders and recipients of the item.

#include "cards/card_section.h"

class SendersSection : public CardSection {
    Q_OBJECT
public:
    SendersSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
    // The role a new entry starts with: "Отправитель" for an incoming item, else "Получатель".
    QString defaultRole() const { return defaultRole_; }

private:
    QString defaultRole_;
};
