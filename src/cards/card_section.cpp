/*
 * Supplies the parts that card sections share: a tool bar with help and export buttons, a grid,
 * and a panel of editors below it. The lists of editors and row buttons drive the state: clearing
 * the section switches them off, and a click on a grid row switches them on as far as the tool bar
 * and the print right allow. The entry panel has to be added before its editors, and tool buttons
 * need a section that has a tool bar.
 */
#include "cards/card_section.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/standard_icons.h"

#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

CardSection::CardSection(Program& program, const CardKind& kind, const CardSectionInfo& info, QWidget* parent)
    : QWidget(parent), program_(program), kind_(kind), info_(info)
{
    setObjectName(info.tabName);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(2, 2, 2, 2);
    // These three sections get no tool bar, so addToolButton() must not be called for them;
    // addExcelButton() and toolBarUsable() test for its absence.
    if (info.id == CardSectionId::Main || info.id == CardSectionId::Params || info.id == CardSectionId::Journal)
        return;

    toolBar_ = new QFrame(this);
    toolBar_->setObjectName(info.tabName + QStringLiteral("ToolBar"));
    barLayout_ = new QHBoxLayout(toolBar_);
    barLayout_->setContentsMargins(0, 0, 0, 0);
    // The stretch goes in first and pushes the help button to the right edge; other buttons are
    // later inserted in front of it.
    barLayout_->addStretch(1);
    if (!info.helpKey.isEmpty()) {
        auto* help = new QToolButton(toolBar_);
        help->setObjectName(info.tabName + QStringLiteral("Help"));
        help->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
        help->setToolTip(info.helpKey);
        // The key travels with the button, which is what ShowHelpFor() is given on a click.
        help->setProperty("helpKey", info.helpKey);
        connect(help, &QToolButton::clicked, this, [this, help] { ShowHelpFor(program_, help); });
        barLayout_->addWidget(help);
    }
    layout_->addWidget(toolBar_);
}

QToolButton* CardSection::addToolButton(const QString& name, const QString& caption)
{
    auto* button = new QToolButton(toolBar_);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Puts the button before the stretch and after earlier buttons. With help and no other button
    // the count is 2, so the index is 0; the next button finds a count of 3 and gets index 1.
    // Without help only the stretch is skipped.
    barLayout_->insertWidget(barLayout_->count() - (info_.helpKey.isEmpty() ? 1 : 2), button);
    return button;
}

Grid* CardSection::addGrid(const QString& name)
{
    auto* grid = new Grid(this);
    grid->setObjectName(name);
    grid->setKeyField(QStringLiteral("Код"));
    // Stretch 1 lets the grid take the spare height, while the tool bar and the entry panel keep
    // their own.
    layout_->addWidget(grid, 1);
    connect(grid, &Grid::rowClicked, this, &CardSection::rowClicked);
    return grid;
}

void CardSection::addExcelButton()
{
    if (info_.excelButton.isEmpty() || !toolBar_)
        return;
    excel_ = new QToolButton(toolBar_);
    excel_->setObjectName(info_.excelButton);
    excel_->setText(QStringLiteral("MS Excel"));
    excel_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    barLayout_->insertWidget(barLayout_->count() - (info_.helpKey.isEmpty() ? 1 : 2), excel_);
    connect(excel_, &QToolButton::clicked, this, &CardSection::ExcelClick);
    addRowButton(excel_);
}

void CardSection::ExcelClick()
{
    if (!grid_)
        return;
    ExportGridToExcel(program_, *grid_->model(), grid_->visibleColumnOrder());
    emit exported();
}

void CardSection::load(const CardDocument&) {}

void CardSection::loadGrid(Grid* grid, const QString& sql, const QVariantList& params)
{
    // The query runs before setRows(), so if it throws, the grid keeps the rows it had.
    grid->setRows(program_.mainDb().select(sql, params));
}

QWidget* CardSection::addEntryPanel()
{
    entryPanel_ = new QFrame(this);
    entryPanel_->setObjectName(info_.tabName + QStringLiteral("Panel"));
    // The layout installs itself on the panel; addEditor() casts the panel's layout to this type
    // without a check.
    new QFormLayout(entryPanel_);
    layout_->addWidget(entryPanel_);
    return entryPanel_;
}

QLineEdit* CardSection::addEditor(const QString& name, const QString& label, bool emptyOnly)
{
    auto* edit = new QLineEdit(entryPanel_);
    edit->setObjectName(name);
    static_cast<QFormLayout*>(entryPanel_->layout())->addRow(label, edit);
    (emptyOnly ? emptyOnly_ : editors_) << edit;
    return edit;
}

void CardSection::ChangeEditState()
{
    // Both lists are cleared, but only editors_ are disabled below; the fields in emptyOnly_ keep
    // their enabled state here and in rowClicked().
    for (QWidget* w : editors_ + emptyOnly_)
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->clear();
    for (QWidget* w : editors_ + rowButtons_)
        w->setEnabled(false);
}

void CardSection::rowClicked()
{
    const bool editable = toolBarUsable();
    for (QWidget* w : editors_)
        w->setEnabled(editable);
    for (QWidget* w : rowButtons_)
        w->setEnabled(true);
    // Has to follow the loop, which enables the row buttons without looking at the print right.
    if (excel_ && !mayPrint())
        excel_->setEnabled(false);
}

bool CardSection::toolBarUsable() const
{
    // A section without a tool bar counts as usable. isHidden() is used because isVisible() would
    // also be false while a parent, such as a tab page, is not shown.
    return !toolBar_ || (toolBar_->isEnabled() && !toolBar_->isHidden());
}

bool CardSection::mayPrint() const
{
    return !program_.CurrentUser.isOn(QStringLiteral("IS_PRINT"));
}

bool CardSection::askRereadChangedRow(qint64 documentCode, const QString& field, const QStringList& titles)
{
    // Declared outside the lambda because the question text needs it after WriteShown() returns.
    JournalMark mark;
    WriteShown(program_, this, [&] {
        mark = LastJournalMark(program_, QString::number(documentCode), kind_.info->cardJournalTag, titles);
    });
    // True only for the answer 1; any other answer leaves the user's changes in place.
    return AskQuestion(program_,
                       ChangedByOtherText(QStringLiteral("Поле \"%1\"").arg(field), mark)
                           + QStringLiteral("\nОбновить строку? Ваши изменения будут потеряны."),
                       QuestionYesCancel)
           == 1;
}
