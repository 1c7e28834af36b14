#include "app/message_dialog.h"
// STUB: completed with the shared dialogs.
TMessageDlgForm::TMessageDlgForm(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TMessageDlgForm")); }
void TMessageDlgForm::prepare(const QString&, int) {}
QString TMessageDlgForm::text() const { return {}; }
