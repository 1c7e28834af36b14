#pragma once
// Tab "Прочее": free pairs of a value and a description (DOC_P of the internal card, OTHES of the
// correspondence card).

#include "cards/card_section.h"
#include "cards/section_senders.h"

class EditPattern;
class QLabel;
class QLineEdit;

class OtherSection : public CardSection {
    Q_OBJECT
public:
    OtherSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
    void ChangeEditState() override;

    CardSectionHooks hooks;

    QToolButton* btnNew = nullptr;
    QToolButton* btnCancel = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;
    QLabel* hint = nullptr;
    QLineEdit* editValue = nullptr;        // "Значение"
    QLineEdit* editDescription = nullptr;  // "Описание"
    EditPattern* pattern = nullptr;

signals:
    void resetRequested();

public slots:
    void NewClick();
    void CancelClick();
    void SaveClick();
    void ReplaceClick();
    void DeleteClick();

protected:
    void rowClicked() override;

private:
    void loadRow(bool enable);
    bool mayEdit();
    void reload(const QVariant& focusKey);
    QString number() const;
    QString table() const;
    QString owner() const;
    QString valueColumn() const;

    CardDocument document_;
};
