/*
 * Hooks one handler into the end of the process through on_exit, which also hands over the exit
 * status. The hook may be registered several times, and an atomic flag lets only the first call
 * through.
 */
#include "platform/exit_handler.h"

#include "platform/errors.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<void (*)(int)> exitHandler{nullptr};
std::atomic<bool> exitHandlerRan{false};

void runExitHandler(int status, void*)
{
    void (*handler)(int) = exitHandler.load();
    if (handler && !exitHandlerRan.exchange(true))
        handler(status);
}

void registerExitHandler()
{
    if (::on_exit(runExitHandler, nullptr) != 0)
        throw AppError(QStringLiteral("Не удалось подготовить завершение программы"));
}

}  // namespace

void SetExitHandler(void (*handler)(int status))
{
    // The main database's engine and its cipher library register their teardown at their first start.
    sqlite3_initialize();
    OPENSSL_init_crypto(0, nullptr);
    // Stored before the registration, since runExitHandler() does nothing while the pointer is
    // null.
    exitHandler = handler;
    registerExitHandler();
}

void RegisterExitHandlerAgain()
{
    if (exitHandler.load() && !exitHandlerRan.load())
        registerExitHandler();
}
