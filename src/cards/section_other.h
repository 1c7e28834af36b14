#pragma once
// Tab "Прочее": free pairs of a value and a description (DOC_P of the internal card, OTHES of the
// correspondence card).

#include "cards/pattern_section.h"
#include "cards/section_senders.h"

class EditPattern;
class QLabel;
class QLineEdit;

class OtherSection : public PatternSection {
    Q_OBJECT
public:
    OtherSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;

    CardSectionHooks hooks;

    QLineEdit* editValue = nullptr;        // "Значение"
    QLineEdit* editDescription = nullptr;  // "Описание"

signals:
    void resetRequested();

public slots:
    void NewClick() override;
    void CancelClick() override;
    void SaveClick() override;
    void ReplaceClick() override;
    void DeleteClick() override;

protected:
    void showRow(int row) override;

private:
    bool mayEdit();
    void reload(const QVariant& focusKey);
    QString number() const;
    QString owner() const;
    QString valueColumn() const;

    CardDocument document_;
    QVariant readValue_;        // the row's value and description as the editors were filled from it
    QVariant readDescription_;
};
