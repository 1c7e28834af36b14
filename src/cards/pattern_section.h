#pragma once
// A section whose rows are edited through the edit pattern: "Новый", "Отмена", "Сохранить", "Заменить" and "Удалить"
// on its tool bar, the hint under the list and the entry panel below it. A click on a row loads it into the editors
// and enables them; moving with the keyboard may load it only.

#include "cards/card_section.h"

class EditPattern;
class QLabel;

class PatternSection : public CardSection {
    Q_OBJECT
public:
    void ChangeEditState() override;

    QToolButton* btnNew = nullptr;
    QToolButton* btnCancel = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;
    QLabel* hint = nullptr;
    EditPattern* pattern = nullptr;

public slots:
    virtual void NewClick() = 0;
    virtual void CancelClick() = 0;
    virtual void SaveClick() = 0;
    virtual void ReplaceClick() = 0;
    virtual void DeleteClick() = 0;

protected:
    PatternSection(Program& program, const CardKind& kind, const CardSectionInfo& info, QWidget* parent);
    // The five buttons, named "btn" + prefix + "New" and so on; call first, before the list.
    void addPatternButtons(const QString& prefix);
    // The hint under the list; call after the list.
    void addHint(const QString& name);
    // The pattern over the buttons and the hint; add the editors to it next.
    void makePattern();
    void rowClicked() override;
    // Puts the current row into the editors (unless a new row is being entered); enable also enables them.
    void loadRow(bool enable);
    // Fills the editors from a row of the list.
    virtual void showRow(int row) = 0;
};
