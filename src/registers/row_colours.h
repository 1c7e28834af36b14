#pragma once
// The colours of the register lists' rows by the document's state, read from the row's own hidden columns.

#include <QColor>
#include <QDateTime>
#include <QString>

class GridRow;
struct GridRowStyle;
struct RegisterAreas;
class Grid;
class Session;

namespace RowColour {
const QColor New(0, 128, 0);
const QColor Overdue(254, 204, 197);
const QColor Unread(255, 255, 0);
const QColor NotExecuted(159, 250, 137);
const QColor OnControl(255, 113, 113);
}  // namespace RowColour

// What the colouring reads besides the row.
struct RowColourContext {
    QString userKey;
    QString department;
    QDateTime now;
    int newDays = -1;  // "Выделять новые документы": the day count, -1 when off
};

// Whether one of the comma-separated entries of list equals entry exactly.
bool CommaListHas(const QString& list, const QString& entry);

// The background of a row, invalid for none (later rules win over earlier ones).
QColor DocRowColour(const GridRow& row, const RowColourContext& context);
QColor LtrRowColour(const GridRow& row, const RowColourContext& context);

// Sets the stylers of both register grids: each reads the current user, the Program clock, the "new documents"
// option and the list's "отключить цветовую легенду" box at paint time.
void InstallRowStylers(Session& session, const RegisterAreas& areas, Grid* docGrid, Grid* ltrGrid);
