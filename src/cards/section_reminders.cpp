#include "cards/section_reminders.h"

#include "core/program.h"
#include "platform_ui/grid/grid.h"

#include <QToolButton>

RemindersSection::RemindersSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Reminders), parent)
{
    addToolButton(QStringLiteral("btnNapAdd"), QStringLiteral("Добавить"));
    addToolButton(QStringLiteral("btnNapEdit"), QStringLiteral("Изменить"));
    addToolButton(QStringLiteral("btnNapDelete"), QStringLiteral("Удалить"));
    addExcelButton();
    grid_ = addGrid(QStringLiteral("gridNap"));
    grid_->setKeyField(QStringLiteral("KOD"));
    grid_->addColumn(QStringLiteral("gridNapDATE_START"), QStringLiteral("DATE_START"), QStringLiteral("Дата события"),
                     GridColumn::Kind::Date);
    grid_->addColumn(QStringLiteral("gridNapNAP_TYPE"), QStringLiteral("NAP_TYPE"), QStringLiteral("Тип события"));
    grid_->addColumn(QStringLiteral("gridNapCOMMENT"), QStringLiteral("COMMENT"), QStringLiteral("Описание"));
    grid_->addColumn(QStringLiteral("gridNapDATE_NAP"), QStringLiteral("DATE_NAP"), QStringLiteral("Дата уведомления"),
                     GridColumn::Kind::Date);
}

void RemindersSection::load(const CardDocument& document)
{
    QString sql = QStringLiteral(
        "SELECT n.[KOD], n.[KOD_DOC], n.[IS_DOC], n.[DATE_START], n.[DAY_COUNT], n.[COMMENT], n.[DATE_NAP], "
        "n.[TYPE_NAP], n.[SEND_DATE], n.[SEND_CHECK], n.[CHECK_CLOSE], "
        "(SELECT t.[NAP_TYPE] FROM [TYPENAP] t WHERE t.[KOD] = n.[TYPE_NAP]) AS [NAP_TYPE] "
        "FROM [NAP_USER] n WHERE n.[IS_DOC] = ? AND n.[KOD_DOC] = ?");
    QVariantList params{kind().napKind, document.stringKey};
    if (!program().CurrentUser.isAdmin()) {
        sql += QStringLiteral(" AND (EXISTS (SELECT 1 FROM [NAP_ACCESS] a WHERE a.[NAP_KOD] = n.[KOD] AND a.[USER_KOD] = ?)"
                              " OR NOT EXISTS (SELECT 1 FROM [NAP_ACCESS] a WHERE a.[NAP_KOD] = n.[KOD]))");
        params << program().CurrentUser.UserKey.toLongLong();
    }
    loadGrid(grid_, sql + QStringLiteral(" ORDER BY n.[KOD]"), params);
}
