#pragma once
// The end of a desktop session or a service stop (SIGTERM, SIGHUP) and Ctrl+C (SIGINT) reach the program as a Qt
// signal delivered by the event loop: the handlers only write the signal's number into a pipe that a socket
// notifier watches.

#include <QObject>

class QSocketNotifier;

class SessionEndSignals : public QObject {
    Q_OBJECT
public:
    static SessionEndSignals& instance();

    // Installs the handlers of the three signals, replacing whatever a library installed for them; the other
    // signals keep their handlers. Call it again after a library that takes these signals over was loaded.
    void install();
    // Installs them again when install() ran before; does nothing otherwise.
    static void reinstallIfInstalled();

signals:
    void endRequested(int signal);

private:
    SessionEndSignals();
    void readPipe();

    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};
