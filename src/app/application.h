#pragma once
// The application object with the one catch point: an error that escapes an event handler is shown
// instead of ending the program.

#include <QApplication>

#include <functional>

class TessarinApplication : public QApplication {
public:
    TessarinApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Where a caught error is shown; by default a message box.
    static void setErrorHandler(std::function<void(const QString&)> handler);
    static void reportError(const QString& text);
};

// Before the application object: with TZ unset the C library reads the zone file again for every local
// time it works out; naming the file reads it once.
void PinLocalTimeZone();

// Step 1 of start-up: the Russian locale, Qt's own Russian texts and the program's title.
void InitApplication();

class Program;
// SIGTERM, SIGINT and SIGHUP end the program: the main window closes as "Выход" does without its question, and
// before the main window is shown the program simply ends. Exit code 0.
void InstallSessionEnd(Program& program);
void EndSession(Program& program);
