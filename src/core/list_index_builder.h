#pragma once
// Builds the register lists' missing indexes and search tables in the background, on a connection of its own and
// one short transaction a step, so that this and the other workstations keep working meanwhile; the progress shows
// in the main window's status bar. The lists scan until a search table is complete. Afterwards it applies the
// written keys the triggers queued to the search tables every few seconds, until stopped.

class Program;

// Starts the builder for the main database; a builder already running is stopped first.
void StartListIndexBuilder(Program& program);
// Stops the builder after its current step and waits for it.
void StopListIndexBuilder();
