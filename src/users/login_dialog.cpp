#include "users/login_dialog.h"

#include "app/program.h"

TForm7::TForm7(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TForm7"));
}
