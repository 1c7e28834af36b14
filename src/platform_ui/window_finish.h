#pragma once
// The last touch of a window after its controls are built, so that every window reads the same on a desktop and
// through the accessibility interface (screen readers, desktop automation):
// - a tool button whose caption names a known command gets that command's icon beside the caption, from the
//   desktop's icon theme, else from the bundled Tango theme;
// - a label that captions an input (the next cell of a form or grid row, the next widget of a box) becomes its
//   buddy, and the input takes the caption as its accessible name;
// - a help button or image (one with a "helpKey") shows "Справка" as its tool tip and accessible name, the key
//   staying in its property.
// Running it again on the same window changes nothing that was set already.

#include <QIcon>
#include <QString>

class QAbstractItemView;
class QWidget;

// The icon theme set-up of the program: the desktop's theme first, Tango where it has no icon.
void SetUpIconThemes();
// The icon of a command by its caption; null for a caption that names none.
QIcon CommandIcon(const QString& caption);
void FinishWindow(QWidget* window);
// A view whose cells hold inputs (setIndexWidget, setCellWidget) offers, row by row, the row's caption (a cell's text)
// and its inputs as its children in the accessibility tree; otherwise the inputs would be out of reach there and
// nothing would tell which caption goes with which. The caption labels the row's input, and a drop-down in a cell
// is named by its caption and reads its choice as its value.
void ExposeCellInputs(QAbstractItemView* view);
// The inputs a view holds in its headers (a filter row) are offered as children of the widget around the view, next
// to its own children; the view's interface, a table of cells, has no place for them.
void ExposeHeaderInputs(QAbstractItemView* view);
