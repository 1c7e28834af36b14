#include "app/main_window.h"

#include "app/program.h"
#include "platform/text_files.h"

TForm1::TForm1(Program& program) : program_(program)
{
    setObjectName(QStringLiteral("TForm1"));
    readInstallationRole();
}

void TForm1::readInstallationRole()
{
    // v.ini, key v: "2" or "4" is a workstation, anything else (a missing file too) the main installation.
    QString v;
    try {
        v = SettingsFile::load(program_.programFile(QStringLiteral("v.ini"))).value(QStringLiteral("v")).trimmed();
    } catch (const AppError&) {
    }
    program_.InstallationRole = (v == QLatin1String("2") || v == QLatin1String("4")) ? Program::Workstation
                                                                                     : Program::MainInstallation;
}

void TForm1::LoadGridLayouts() {}
