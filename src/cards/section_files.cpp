#include "cards/section_files.h"

#include "platform_ui/grid/grid.h"

#include <QToolButton>

FilesSection::FilesSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Files), parent)
{
    addToolButton(QStringLiteral("btnFileAdd"), QStringLiteral("Добавить"));
    addRowButton(addToolButton(QStringLiteral("btnFileOpen"), QStringLiteral("Открыть")));
    addRowButton(addToolButton(QStringLiteral("btnFileReplace"), QStringLiteral("Заменить")));
    addRowButton(addToolButton(QStringLiteral("btnFileDelete"), QStringLiteral("Удалить")));
    addToolButton(QStringLiteral("btnFileExport"), QStringLiteral("Выгрузка файлов документа"));
    grid_ = addGrid(QStringLiteral("gridFiles"));
    grid_->addColumn(QStringLiteral("gridFilesDOP1"), QStringLiteral("DOP1"), QStringLiteral("Имя файла"));
    grid_->addColumn(QStringLiteral("gridFilesOPIS"), kind.internal ? QStringLiteral("OPIS") : QStringLiteral("Opis"),
                     QStringLiteral("Описание"));
    grid_->addColumn(QStringLiteral("gridFilesDATE_ADD"), QStringLiteral("DATE_ADD"), QStringLiteral("Дата"),
                     GridColumn::Kind::Date);
}

void FilesSection::load(const CardDocument& document)
{
    loadGrid(grid_,
             kind().internal ? QStringLiteral("SELECT * FROM [DOC_F] WHERE [NOMF] = ? ORDER BY [Код]")
                             : QStringLiteral("SELECT * FROM [FILES] WHERE [KOD_LTR] = ? ORDER BY [Код]"),
             {document.stringKey});
}
