#include "cards/section_params.h"

#include "platform_ui/grid/grid.h"

ParamsSection::ParamsSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Params), parent)
{
    grid_ = addGrid(QStringLiteral("gridParams"));
    grid_->setKeyField(QStringLiteral("KOD"));
    grid_->addColumn(QStringLiteral("gridParamsNAME_PARAM"), QStringLiteral("NAME_PARAM"), QStringLiteral("Параметр"));
    grid_->addColumn(QStringLiteral("gridParamsVALUE_PARAM"), QStringLiteral("VALUE_PARAM"), QStringLiteral("Значение"));
}

void ParamsSection::load(const CardDocument& document)
{
    const QString values = kind().internal ? QStringLiteral("DOC_PARAMS") : QStringLiteral("LTR_PARAMS");
    loadGrid(grid_,
             QStringLiteral("SELECT p.[KOD] AS [KOD], p.[NAME_PARAM] AS [NAME_PARAM], "
                            "p.[TYPE_PARAM] AS [TYPE_PARAM], p.[IDSPR] AS [IDSPR], "
                            "(SELECT v.[VALUE_PARAM] FROM [%1] v WHERE v.[IDDOC] = ? AND v.[IDPARAM] = p.[KOD] "
                            "ORDER BY v.[KOD] LIMIT 1) AS [VALUE_PARAM] "
                            "FROM [USER_PARAMS] p WHERE p.[IS_DOC] = ? ORDER BY p.[POS], p.[KOD]")
                 .arg(values),
             {document.code, kind().internal ? 0 : 1});
}
