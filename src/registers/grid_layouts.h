#pragma once
// The register grids' layouts kept in "optiontable.ini" in the program folder: the internal list's layout, then
// the correspondence list's, each a grid layout stream.

#include "data/register_info.h"

#include <QString>

class Grid;
class Session;

// What no layout or template changes: columns without a caption stay hidden and out of the column chooser, and
// "Системный номер" is shown and offered only when systemNumberShown.
void KeepDesignedColumns(Grid* grid, Register reg, bool systemNumberShown);

// Restores both grids from the file; a missing, empty, damaged, foreign or newer file leaves the grids as they
// are. Columns the grids lack are ignored, except the user-parameter columns, which are created (the login then
// binds or removes them).
void LoadGridLayouts(Session& session, Grid* docGrid, Grid* ltrGrid, bool systemNumberShown);
// Writes the file whole: a temporary file renamed over the old one. Throws FileError; the old file then stays.
void SaveGridLayouts(Session& session, const Grid* docGrid, const Grid* ltrGrid);
QString GridLayoutsFile(const Session& session);
