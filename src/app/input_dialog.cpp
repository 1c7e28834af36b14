#include "app/input_dialog.h"
// STUB: completed with the shared dialogs.
TInputQueryForm::TInputQueryForm(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TInputQueryForm")); }
void TInputQueryForm::prepare(const QString&, const QString&, const QString&) {}
