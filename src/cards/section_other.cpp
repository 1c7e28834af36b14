#include "cards/section_other.h"

#include "platform_ui/grid/grid.h"

#include <QToolButton>

OtherSection::OtherSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Other), parent)
{
    addToolButton(QStringLiteral("btnOtherNew"), QStringLiteral("Новый"));
    addRowButton(addToolButton(QStringLiteral("btnOtherReplace"), QStringLiteral("Заменить")));
    addRowButton(addToolButton(QStringLiteral("btnOtherDelete"), QStringLiteral("Удалить")));
    addExcelButton();
    grid_ = addGrid(QStringLiteral("gridOther"));
    const QString value = kind.internal ? QStringLiteral("VALUES") : QStringLiteral("PARAM");
    grid_->addColumn(QStringLiteral("gridOtherValue"), value, QStringLiteral("Значение"));
    grid_->addColumn(QStringLiteral("gridOtherOPISAN"), QStringLiteral("OPISAN"), QStringLiteral("Описание"));
    addEntryPanel();
    addEditor(QStringLiteral("editOtherValue"), QStringLiteral("Значение"));
    addEditor(QStringLiteral("editOtherDescription"), QStringLiteral("Описание"));
}

void OtherSection::load(const CardDocument& document)
{
    loadGrid(grid_,
             kind().internal ? QStringLiteral("SELECT * FROM [DOC_P] WHERE [NOMP] = ? ORDER BY [Код]")
                             : QStringLiteral("SELECT * FROM [OTHES] WHERE [LTR_KOD] = ? ORDER BY [Код]"),
             {document.stringKey});
}
