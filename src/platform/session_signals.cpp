/*
 * Carries process signals into the Qt event loop through a socket pair. Creating the instance
 * opens the pair and sets writeEnd; install then registers onSignal, which writes one byte, and
 * the notifier on the other end wakes readPipe, which emits endRequested.
 */
#include "platform/session_signals.h"

#include "platform/errors.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int writeEnd = -1;
bool handlersInstalled = false;

// Runs between any two instructions of the program, so it makes only the async-signal-safe write
// call. errno is restored because the interrupted code may be about to read it.
void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (writeEnd >= 0) {
        const ssize_t written = ::write(writeEnd, &byte, 1);
        (void)written;  // a full pipe already holds a request
    }
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

SessionEndSignals& SessionEndSignals::instance()
{
    static SessionEndSignals* one = new SessionEndSignals;  // lives to the end of the process
    return *one;
}

SessionEndSignals::SessionEndSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0)
        throw AppError(QStringLiteral("Не удалось подготовить обработку сигналов: ")
                       + QString::fromLocal8Bit(std::strerror(errno)));
    ::fcntl(fds_[0], F_SETFL, ::fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds_[1], F_SETFL, ::fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
    // Set in the constructor, so it is valid before install, which needs an instance, can register
    // the handler.
    writeEnd = fds_[1];
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEndSignals::readPipe);
}

void SessionEndSignals::install()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Blocking system calls that the handler interrupts are restarted where the system allows it,
    // instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    handlersInstalled = true;
}

void SessionEndSignals::reinstallIfInstalled()
{
    if (handlersInstalled)
        instance().install();
}

void SessionEndSignals::readPipe()
{
    unsigned char buffer[16];
    ssize_t n;
    // Drains the socket until it is empty; the non-blocking mode makes the last read return
    // instead of hanging the event loop.
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit endRequested(buffer[i]);
}
