/*
 * Saves and restores the column layouts of the two register grids as two byte arrays in one
 * stream, the internal grid's first. Loading reads both arrays before it touches a grid, then
 * applies each and runs KeepDesignedColumns, because a restored layout could show columns that
 * must stay hidden. Saving goes through a temporary file that replaces the old one on commit.
 */
#include "registers/grid_layouts.h"

#include "core/session.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "registers/param_columns.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {

// A layout file is a few kilobytes; anything far larger is not ours.
constexpr qint64 kLargestFile = 16 * 1024 * 1024;

}  // namespace

QString GridLayoutsFile(const Session& session)
{
    return session.programFile(QStringLiteral("optiontable.ini"));
}

void KeepDesignedColumns(Grid* grid, Register reg, bool systemNumberShown)
{
    if (!grid)
        return;
    for (GridColumn* c : grid->columns()) {
        if (c->caption().isEmpty()) {
            c->setVisible(false);
            c->setInChooser(false);
        }
    }
    // The grid's columns are named by its object name followed by the field, so the object name
    // must be set beforehand.
    const QString system = grid->objectName() + RegisterInfo::of(reg).keyColumn;
    if (GridColumn* c = grid->column(system)) {
        c->setVisible(systemNumberShown);
        c->setInChooser(systemNumberShown);
    }
}

void LoadGridLayouts(Session& session, Grid* docGrid, Grid* ltrGrid, bool systemNumberShown)
{
    QFile file(GridLayoutsFile(session));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile)
        return;
    QDataStream in(&file);
    QByteArray layouts[2];
    in >> layouts[0] >> layouts[1];
    if (in.status() != QDataStream::Ok)
        return;
    const Grid::ColumnNameTest parameterColumn = [](const QString& name) { return IsParamColumnName(name); };
    // The order must agree with registerIndex, which picks both the grid and its layout. A null
    // grid or a refused layout does not stop the other one.
    Grid* grids[2] = {docGrid, ltrGrid};
    for (Register reg : kRegisters) {
        Grid* grid = grids[registerIndex(reg)];
        if (grid && grid->restoreLayout(layouts[registerIndex(reg)], parameterColumn))
            KeepDesignedColumns(grid, reg, systemNumberShown);
    }
}

void SaveGridLayouts(Session& session, const Grid* docGrid, const Grid* ltrGrid)
{
    const QString path = GridLayoutsFile(session);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
    QDataStream out(&file);
    // A missing grid still writes an empty array, so that the second layout keeps its place.
    out << (docGrid ? docGrid->saveLayout() : QByteArray()) << (ltrGrid ? ltrGrid->saveLayout() : QByteArray());
    if (out.status() != QDataStream::Ok || !file.commit())
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}
