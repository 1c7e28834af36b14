#include "platform/help_viewer.h"
// STUB: completed with the help viewer.
HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent) {}
void HelpViewer::showPage(const QString& file) { page_ = file; }
