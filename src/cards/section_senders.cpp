#include "cards/section_senders.h"

#include "platform_ui/grid/grid.h"

#include <QToolButton>

SendersSection::SendersSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Senders), parent)
{
    addToolButton(QStringLiteral("btnSenderNew"), QStringLiteral("Новый"));
    addRowButton(addToolButton(QStringLiteral("btnSenderReplace"), QStringLiteral("Заменить")));
    addRowButton(addToolButton(QStringLiteral("btnSenderDelete"), QStringLiteral("Удалить")));
    addExcelButton();
    grid_ = addGrid(QStringLiteral("gridSenders"));
    grid_->addColumn(QStringLiteral("gridSendersROL_AG"), QStringLiteral("ROL_AG"), QStringLiteral("Роль"));
    grid_->addColumn(QStringLiteral("gridSendersNEME_AG"), QStringLiteral("NEME_AG"), QStringLiteral("ФИО"));
    grid_->addColumn(QStringLiteral("gridSendersORG_AG"), QStringLiteral("ORG_AG"), QStringLiteral("Организация"));
    grid_->addColumn(QStringLiteral("gridSendersDOLG_AG"), QStringLiteral("DOLG_AG"), QStringLiteral("Должность"));
    grid_->addColumn(QStringLiteral("gridSendersINN"), QStringLiteral("INN"), QStringLiteral("ИНН"));
    addEntryPanel();
    addEditor(QStringLiteral("editSenderName"), QStringLiteral("ФИО"));
    addEditor(QStringLiteral("editSenderOrg"), QStringLiteral("Организация"));
    addEditor(QStringLiteral("editSenderDepartment"), QStringLiteral("Подразделение"));
    addEditor(QStringLiteral("editSenderPosition"), QStringLiteral("Должность"));
    addEditor(QStringLiteral("editSenderRole"), QStringLiteral("Роль"));
    addEditor(QStringLiteral("editSenderInn"), QStringLiteral("ИНН"), true);
    addEditor(QStringLiteral("editSenderAddressFact"), QStringLiteral("Фактический адрес"), true);
    addEditor(QStringLiteral("editSenderAddressUr"), QStringLiteral("Юридический адрес"), true);
    addEditor(QStringLiteral("editSenderAddressPost"), QStringLiteral("Почтовый адрес"), true);
}

void SendersSection::load(const CardDocument& document)
{
    loadGrid(grid_,
             QStringLiteral("SELECT s.*, o.[INN], o.[ADRESS_FACT], o.[ADRESS_UR], o.[ADRESS_POCHT], o.[INDEX_FACT], "
                            "o.[INDEX_UR], o.[INDEX_LTR], o.[NAME_ORG] AS [ORGN] FROM [SpisokAG] s "
                            "LEFT JOIN [ORGS] o ON o.[Код] = s.[ORG_AG_ID] WHERE s.[Nom_Ltr] = ? ORDER BY s.[Код]"),
             {document.stringKey});
    defaultRole_ = document.text(QStringLiteral("VIDS")) == QLatin1String("1") ? QStringLiteral("Отправитель")
                                                                                 : QStringLiteral("Получатель");
}
