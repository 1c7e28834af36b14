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

// Before the application object: Qt's own windows (the file dialogs among them) take dates, numbers and their
// texts from the system locale, which the environment names; the program's is Russian whatever the desktop's.
// The character set and the collation stay the desktop's.
void PinProgramLocale();

// Step 1 of start-up: the Russian locale, Qt's own Russian texts and the program's title.
void InitApplication();

class Program;
// SIGTERM, SIGINT and SIGHUP end the program: the main window closes as "Выход" does without its question, and
// before the main window is shown the program simply ends. Exit code 0.
void InstallSessionEnd(Program& program);
void EndSession(Program& program);

// The process may also end through exit() while the event loop still runs: Qt does so when the display goes away
// (the X server ended, a remote display dropped). The exit handlers would then shut the file database's engine down
// while the program's threads still work. While this object lives, every way out first stops the program's threads,
// ends the session and closes both databases, then shuts the engine down; whatever still holds the end up after
// kExitBoundMs is cut off (the process ends with its exit code).
class ExitCleanup {
public:
    static constexpr int kExitBoundMs = 10000;
    explicit ExitCleanup(Program& program);
    ~ExitCleanup();  // the program ends normally: its own end closes what is open
    ExitCleanup(const ExitCleanup&) = delete;
    ExitCleanup& operator=(const ExitCleanup&) = delete;
};
