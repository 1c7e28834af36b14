#pragma once
// Builds the register lists' missing indexes and search tables in the background, on a connection of its own and
// one short transaction a step, so that this and the other workstations keep working meanwhile; the progress shows
// in the main window's status bar. The lists scan until a search table is complete. Afterwards it applies the
// written keys the triggers queued to the search tables every few seconds, until stopped.

#include <QString>

#include <chrono>
#include <exception>
#include <functional>

class Program;
class SqliteDb;

// Starts the builder for the main database; a builder already running is stopped first.
void StartListIndexBuilder(Program& program);
// Stops the builder after its current step and waits for it.
void StopListIndexBuilder();

// What the builder's rounds are given: where to show progress, when to stop, how to pause.
struct ListIndexBuilderHooks {
    std::function<bool()> goOn;                                    // false: stop after the current step
    std::function<void(const QString&)> show;                      // a progress text
    std::function<void(std::chrono::milliseconds)> pause;          // waits, returning early when asked to stop
    std::function<void(const std::exception&)> failed;             // a failed step (logged when not given)
    std::function<SqliteDb*()> connect;                            // the builder's connection, opened on first use
    std::chrono::milliseconds roundPause{3000};                    // between rounds
    std::chrono::milliseconds longestBackOff{60000};               // after failures in a row
};

// The builder's rounds until goOn() answers false: each round builds what is missing (with progress) and applies
// the queued keys. A failed step (busy, locked, anything) is reported and the round ends; the next round tries
// again after a pause that doubles with each failure in a row, up to longestBackOff. Nothing ends the rounds but
// goOn().
void RunListIndexBuilder(const ListIndexBuilderHooks& hooks);
