#include "cards/section_lines.h"

#include "platform_ui/grid/grid.h"

#include <QFormLayout>
#include <QSpinBox>
#include <QToolButton>

namespace {

const CardSectionInfo& infoOf(const CardKind& kind, bool executions)
{
    return *kind.section(executions ? CardSectionId::Executions : CardSectionId::Approvals);
}

}  // namespace

LinesSection::LinesSection(Program& program, const CardKind& kind, bool executions, QWidget* parent)
    : CardSection(program, kind, infoOf(kind, executions), parent)
{
    const QString p = executions ? QStringLiteral("Isp") : QStringLiteral("Sog");
    addToolButton(QStringLiteral("btn%1New").arg(p), QStringLiteral("Новый"));
    addRowButton(addToolButton(QStringLiteral("btn%1Replace").arg(p), QStringLiteral("Заменить")));
    addRowButton(addToolButton(QStringLiteral("btn%1Delete").arg(p), QStringLiteral("Удалить")));
    addRowButton(addToolButton(QStringLiteral("btn%1State").arg(p),
                               executions ? QStringLiteral("Исполнить") : QStringLiteral("Согласовать")));
    addExcelButton();
    grid_ = addGrid(QStringLiteral("grid%1").arg(p));
    if (kind.internal) {
        grid_->addColumn(QStringLiteral("grid%1dop1").arg(p), QStringLiteral("dop1"), QStringLiteral("ФИО"));
        grid_->addColumn(QStringLiteral("grid%1dop2").arg(p), QStringLiteral("dop2"), QStringLiteral("Организация"));
        grid_->addColumn(QStringLiteral("grid%1dop3").arg(p), QStringLiteral("dop3"), QStringLiteral("Должность"));
        grid_->addColumn(QStringLiteral("grid%1dop11").arg(p), QStringLiteral("dop11"), QStringLiteral("Дата"));
        grid_->addColumn(QStringLiteral("grid%1dop6").arg(p), QStringLiteral("dop6"), QStringLiteral("Комментарий"));
    } else {
        grid_->addColumn(QStringLiteral("grid%1FIO_SOG").arg(p), QStringLiteral("FIO_SOG"), QStringLiteral("ФИО"));
        grid_->addColumn(QStringLiteral("grid%1ORG_SOG").arg(p), QStringLiteral("ORG_SOG"), QStringLiteral("Организация"));
        grid_->addColumn(QStringLiteral("grid%1DOLG_SOG").arg(p), QStringLiteral("DOLG_SOG"), QStringLiteral("Должность"));
        grid_->addColumn(QStringLiteral("grid%1DATA_SOG").arg(p), QStringLiteral("DATA_SOG"), QStringLiteral("Дата"));
        grid_->addColumn(QStringLiteral("grid%1COMENT").arg(p), QStringLiteral("COMENT"), QStringLiteral("Комментарий"));
    }
    QWidget* panel = addEntryPanel();
    addEditor(QStringLiteral("edit%1Person").arg(p), QStringLiteral("ФИО"));
    addEditor(QStringLiteral("edit%1Org").arg(p), QStringLiteral("Организация"));
    addEditor(QStringLiteral("edit%1Department").arg(p), QStringLiteral("Подразделение"));
    addEditor(QStringLiteral("edit%1Position").arg(p), QStringLiteral("Должность"));
    addEditor(QStringLiteral("edit%1Date").arg(p), QStringLiteral("Дата"));
    addEditor(QStringLiteral("edit%1NoticeDate").arg(p), QStringLiteral("Дата уведомления"));
    addEditor(QStringLiteral("edit%1Comment").arg(p), QStringLiteral("Комментарий"));
    daysBefore_ = new QSpinBox(panel);
    daysBefore_->setObjectName(QStringLiteral("spin%1DaysBefore").arg(p));
    static_cast<QFormLayout*>(panel->layout())->addRow(QStringLiteral("Дней до уведомления"), daysBefore_);
}

void LinesSection::load(const CardDocument& document)
{
    const QString tip = executions() ? QStringLiteral("[TIP] = 1") : QStringLiteral("([TIP] IS NULL OR [TIP] = 0)");
    const QString sql = kind().internal ? QStringLiteral("SELECT * FROM [DOPTAB1] WHERE [dop5] = ? AND %1 ORDER BY [Код]")
                                        : QStringLiteral("SELECT * FROM [SpisokSOG] WHERE [LTR_NOM] = ? AND %1 ORDER BY [Код]");
    loadGrid(grid_, sql.arg(tip), {document.stringKey});
}

void LinesSection::ChangeEditState()
{
    // Only the approvals' entry panel is reset; the executions keep theirs.
    if (executions())
        return;
    CardSection::ChangeEditState();
    daysBefore_->setValue(0);
    daysBefore_->setEnabled(false);
}

void LinesSection::rowClicked()
{
    CardSection::rowClicked();
    daysBefore_->setEnabled(true);
}
