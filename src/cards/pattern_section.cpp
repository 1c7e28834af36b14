/*
 * Common base of sections edited through an EditPattern: it builds the buttons and the hint, joins
 * them into the pattern and brings the current row into the editors. A derived section supplies
 * the five click handlers and showRow.
 */
#include "cards/pattern_section.h"

#include "platform_ui/grid/grid.h"
#include "refbooks/edit_pattern.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PatternSection::PatternSection(Program& program, const CardKind& kind, const CardSectionInfo& info, QWidget* parent)
    : CardSection(program, kind, info, parent)
{
}

void PatternSection::addPatternButtons(const QString& prefix)
{
    // Prefix "Doc" with "New" names the button "btnDocNew".
    const auto button = [&](const char* what, const QString& caption) {
        return addToolButton(QStringLiteral("btn") + prefix + QLatin1String(what), caption);
    };
    btnNew = button("New", QStringLiteral("Новый"));
    btnCancel = button("Cancel", QStringLiteral("Отмена"));
    btnSave = button("Save", QStringLiteral("Сохранить"));
    btnReplace = button("Replace", QStringLiteral("Заменить"));
    btnDelete = button("Delete", QStringLiteral("Удалить"));
    // The slots are virtual, so each click reaches the derived section's override.
    connect(btnNew, &QToolButton::clicked, this, &PatternSection::NewClick);
    connect(btnCancel, &QToolButton::clicked, this, &PatternSection::CancelClick);
    connect(btnSave, &QToolButton::clicked, this, &PatternSection::SaveClick);
    connect(btnReplace, &QToolButton::clicked, this, &PatternSection::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &PatternSection::DeleteClick);
}

void PatternSection::addHint(const QString& name)
{
    hint = new QLabel(this);
    hint->setObjectName(name);
    pageLayout()->addWidget(hint);
}

// Call after addPatternButtons and addHint: the pointers are passed as they stand now and would
// still be null earlier.
void PatternSection::makePattern()
{
    pattern = new EditPattern({btnNew, btnCancel, btnSave, btnReplace, btnDelete, hint}, this);
    pattern->setNewHidesItself(true);
}

void PatternSection::ChangeEditState()
{
    CardSection::ChangeEditState();
    pattern->viewing();
}

void PatternSection::rowClicked()
{
    loadRow(true);
}

void PatternSection::loadRow(bool enable)
{
    const int r = grid_->currentRow();
    // While a new row is being entered, moving in the list must not overwrite what was typed.
    if (r < 0 || pattern->isAdding())
        return;
    showRow(r);
    pattern->rowLoaded(grid_->key(r), enable && toolBarUsable());
    // Named with its class on purpose: a plain rowClicked() would come back here through the
    // override and never end.
    if (enable)
        CardSection::rowClicked();
}
