/*
 * Lists the user parameters and their values for one document in a two-column grid, filled from
 * CardParamsStore at load; nothing here edits or writes them.
 */
#include "cards/section_params.h"
#include "core/program.h"

#include "cards/card_params_store.h"
#include "platform_ui/grid/grid.h"

ParamsSection::ParamsSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Params), parent)
{
    grid_ = addGrid(QStringLiteral("gridParams"));
    // KOD identifies the rows although it is not shown as a column.
    grid_->setKeyField(QStringLiteral("KOD"));
    grid_->addColumn(QStringLiteral("gridParamsNAME_PARAM"), QStringLiteral("NAME_PARAM"), QStringLiteral("Параметр"));
    grid_->addColumn(QStringLiteral("gridParamsVALUE_PARAM"), QStringLiteral("VALUE_PARAM"), QStringLiteral("Значение"));
}

void ParamsSection::load(const CardDocument& document)
{
    grid_->setRows(CardParamsStore(program(), kind()).parameters(document.code));
}
