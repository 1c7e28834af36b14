/*
 * Fills one grid tab with the change journal of a single document. Loading a card only remembers
 * the document's code; the store is queried in reload(), so load() has to run first for the rows
 * to belong to the document on screen.
 */
#include "cards/section_journal.h"

#include "cards/card_journal_store.h"
#include "core/program.h"
#include "platform_ui/grid/grid.h"

JournalSection::JournalSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Journal), parent)
{
    grid_ = addGrid(QStringLiteral("gridJournal"));
    grid_->setKeyField(QStringLiteral("KOD"));
    grid_->addColumn(QStringLiteral("gridJournalTYPE_DO"), QStringLiteral("TYPE_DO"), QStringLiteral("Тип действия"), GridColumn::Kind::Text, 200);
    grid_->addColumn(QStringLiteral("gridJournalVALUE_SPR"), QStringLiteral("VALUE_SPR"), QStringLiteral("Значение"), GridColumn::Kind::Text, 400);
    grid_->addColumn(QStringLiteral("gridJournalDATE_ADD"), QStringLiteral("DATE_ADD"), QStringLiteral("Дата "),
                     GridColumn::Kind::Date);
    grid_->addColumn(QStringLiteral("gridJournalUSER_ADD"), QStringLiteral("USER_ADD"), QStringLiteral("Пользователь"));
}

void JournalSection::load(const CardDocument& document)
{
    code_ = document.code;
}

void JournalSection::reload()
{
    // The card kind's journal tag and the code select the rows together. Before the first load()
    // the code is 0.
    grid_->setRows(CardJournalStore(program()).rows(kind().info->cardJournalTag, code_));
}
