/*
 * Gives the shared routines bodies that ignore their arguments: the question answers 0, the input
 * prompt and the file copy answer false, and the others return at once without touching program,
 * widget or table.
 */
#include "app/shared_routines.h"
// STUB: completed with the shared routines.
#include "app/program.h"
#include <QWidget>
int AskQuestion(Program&, const QString&, int) { return 0; }
bool InputValue(Program&, const QString&, const QString&, QString&) { return false; }
void ShowHelpTopic(Program&, const QString&) {}
void ShowHelpFor(Program&, const QWidget*) {}
void ExportGridToExcel(Program&, const QAbstractItemModel&, const QList<int>&) {}
void WriteJournal(Program&, const QString&, const QString&, const QString&, const QString&) {}
void FillTypeCombo(Program&, int, QComboBox*) {}
void FillTypeComboSorted(Program&, int, QComboBox*) {}
bool CopyFileTo(Program&, const QString&, const QString&) { return false; }
