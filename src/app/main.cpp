/*
 * Starts the program: checks for a display, builds the application and Program objects, runs the
 * start-up and then the event loop.
 */
#include "app/application.h"
#include "app/startup.h"
#include "core/program.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool headless = platform && *platform;
    // Checked before the application object exists, since Qt aborts without a display. A non-empty
    // QT_QPA_PLATFORM skips the check.
    if (!headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "Tessarin needs a graphical display (no DISPLAY or WAYLAND_DISPLAY is set).\n");
        return 2;
    }
    PinLocalTimeZone();
    PinProgramLocale();
    TessarinApplication app(argc, argv);
    InitApplication();
    Program program(QCoreApplication::applicationDirPath(), std::make_unique<WidgetDialogs>(),
                    std::make_unique<DesktopShell>());
    TessarinApplication::setErrorHandler([&program](const QString& text) { program.dialogs().message(nullptr, text); });
    // Declared after program, so it is destroyed before it.
    ExitCleanup cleanup(program);
    InstallSessionEnd(program);
    if (!StartUp(program))
        return 0;
    return app.exec();
}
