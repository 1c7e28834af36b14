#pragma once
// Stopping a statement that another thread is stepping, without touching the connection's other statements.

#include <atomic>

// While it lives, a statement this thread steps on a connection of SqliteDb stops with an "interrupted" error
// as soon as the flag is set (checked every few thousand engine steps).
class SqlInterruptScope {
public:
    explicit SqlInterruptScope(const std::atomic<bool>& flag);
    ~SqlInterruptScope();
    SqlInterruptScope(const SqlInterruptScope&) = delete;
    SqlInterruptScope& operator=(const SqlInterruptScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};
