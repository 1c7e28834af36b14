#include "cards/section_access.h"

#include "platform_ui/grid/grid.h"

#include <QToolButton>

AccessSection::AccessSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Access), parent)
{
    addToolButton(QStringLiteral("btnAccessAdd"), QStringLiteral("Добавить"));
    addToolButton(QStringLiteral("btnAccessDelete"), QStringLiteral("Удалить"));
    grid_ = addGrid(QStringLiteral("gridAccess"));
    grid_->addColumn(QStringLiteral("gridAccessDOPT2"), QStringLiteral("DOPT2"), QStringLiteral("Пользователь"));
    grid_->addColumn(QStringLiteral("gridAccessDOPT7"), QStringLiteral("DOPT7"), QStringLiteral("Подразделение"));
    grid_->addColumn(QStringLiteral("gridAccessDOPT6"), QStringLiteral("DOPT6"), QStringLiteral("Вид"));
}

void AccessSection::load(const CardDocument& document)
{
    loadGrid(grid_, QStringLiteral("SELECT * FROM [DOPTAB2] WHERE [DOPT3] = ? AND [DOPT4] = ? ORDER BY [Код]"),
             {kind().reg->accessCode, document.stringKey});
}
