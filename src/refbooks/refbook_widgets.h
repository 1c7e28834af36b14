#pragma once
// Small building blocks of the reference-book windows: tool bars, button groups, help buttons, button edits,
// the apostrophe-dropping editors and the keyboard watch of a list.

#include "platform_ui/tool_bar_button.h"

#include <QString>

#include <exception>
#include <functional>

class Grid;
class Program;
class QAction;
class QComboBox;
class QFrame;
class QLayout;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QWidget;

// A row of buttons: a frame with a horizontal layout; finishBar() adds the closing stretch.
// A page of a tab control with a vertical layout and small margins.
QWidget* addTabPage(QTabWidget* tabs, const char* name, const QString& caption);
QFrame* makeBar(QWidget* parent, const QString& name);
// The hint under a list with a filter row: how to search for a part of a text.
QString FilterPercentHint();
void finishBar(QFrame* bar);
// A container inside a bar (or another container) that rights can disable or hide as a whole.
QWidget* buttonGroup(QWidget* bar, const QString& name);
// A help button whose hint holds the help key; a click opens the topic (a failure is shown as a message).
QToolButton* helpBarButton(Program& program, QWidget* parent, const QString& name, const char* key);

// A line edit with a trailing button (an action named actionName) that opens a chooser.
QLineEdit* buttonEdit(QWidget* parent, const QString& name, const QString& actionName, QAction** action);
// An editable combo box that offers a list and accepts free text.
QComboBox* freeCombo(QWidget* parent, const QString& name);
// Replaces the combo's list with the texts; the text it shows stays.
void setComboTexts(QComboBox* combo, const QStringList& texts);

// The editor drops a typed apostrophe: the key is discarded and nothing is inserted.
void DropApostrophe(QWidget* editor);

// Calls handler after a key that moves the focused row of the list (arrows, pages, home, end) is released.
void onKeyboardMove(Grid* grid, std::function<void()> handler);
// A list that could not be loaded stays empty: the user is told so, with the error, and the log keeps it.
void ShowListLoadFailure(Program& program, QWidget* parent, const char* where, const std::exception& e);
// Calls handler on a double click on a row.
void onDoubleClick(Grid* grid, std::function<void()> handler);
