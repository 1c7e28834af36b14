#include "cards/section_links.h"

#include "core/program.h"
#include "platform_ui/grid/grid.h"
#include "registers/param_columns.h"
#include "registers/register_lists.h"
#include "registers/register_sql.h"

#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

LinksSection::LinksSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Links), parent)
{
    addToolButton(QStringLiteral("btnLinkAdd"), QStringLiteral("Добавить"));
    addToolButton(QStringLiteral("btnLinkDelete"), QStringLiteral("Удалить"));
    addToolButton(QStringLiteral("btnLinkOpen"), QStringLiteral("Просмотр"));
    addToolButton(QStringLiteral("btnLinkRefresh"), QStringLiteral("Обновить"));
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pageLinks"));
    docs_ = new Grid(pages);
    docs_->setObjectName(QStringLiteral("gridLinkDoc"));
    docs_->setKeyField(QStringLiteral("Код"));
    ltrs_ = new Grid(pages);
    ltrs_->setObjectName(QStringLiteral("gridLinkLtr"));
    ltrs_->setKeyField(QStringLiteral("Код"));
    pages->addTab(docs_, QStringLiteral("Внутренние документы "));
    pages->addTab(ltrs_, QStringLiteral("Внешние документы и корреспонденция"));
    pageLayout()->addWidget(pages, 1);
}

void LinksSection::load(const CardDocument& document)
{
    Program& p = program();
    const QString links = kind().internal ? QStringLiteral("LINK_DOC") : QStringLiteral("LINK_LTR");
    const QString docPrefix = p.DocParamColumns.isEmpty() ? BuildParamColumns(p.mainDb(), 0) : p.DocParamColumns;
    const QString ltrPrefix = p.LtrParamColumns.isEmpty() ? BuildParamColumns(p.mainDb(), 1) : p.LtrParamColumns;
    loadGrid(docs_,
             QStringLiteral("SELECT %1%3 FROM [DOC_V] WHERE [DOC_V].[Код] IN (SELECT l.[KOD_DOC] FROM [%2] l "
                            "WHERE l.[PARENTDOC_KOD] = ? AND l.[OBJECT_TYPE] = 0)")
                 .arg(docPrefix, links, RegisterListColumns(p, 0)),
             {document.code});
    loadGrid(ltrs_,
             QStringLiteral("SELECT %1%4 FROM [LTR] WHERE IFNULL([LTR].[PAPKA_LTR], '') <> ? AND [LTR].[Код] IN "
                            "(SELECT l.[KOD_DOC] FROM [%2] l WHERE l.[PARENTDOC_KOD] = ? AND l.[OBJECT_TYPE] = 1%3)")
                 .arg(ltrPrefix, links,
                      kind().internal ? QStringLiteral(" AND l.[ISNOTDEL] = 1") : QString(),
                      RegisterListColumns(p, 1)),
             {DeletedFolderName(), document.code});

    // A list without columns shows the columns of the register's own list.
    if (p.provides<RegisterViews>()) {
        for (Grid* target : {docs_, ltrs_}) {
            if (!target->columns().isEmpty())
                continue;
            Grid* source = p.use<RegisterViews>().grid(target == docs_ ? 0 : 1);
            if (!source)
                continue;
            int number = 0;
            for (const GridColumn* column : source->columns())
                CopyGridColumn(target, column, ++number);
        }
    }
}
