#pragma once
// The program's own work when the process ends through exit() (also with the event loop still running, as Qt ends
// it when the display goes away). exit() runs its handlers in the reverse order of their registration, and a
// library registers its own (the teardown of its state) when it is first used or loaded: the program's handler
// must be registered after them to run while they still work.

// Sets the handler (one for the program) and registers it; it runs once, given the exit status. The database
// engines are started first, so that their own exit handlers come before it.
void SetExitHandler(void (*handler)(int status));
// Registers the handler again when one is set, so that it also runs before the exit handlers of libraries loaded
// since (the file database's engine, loaded at its first use); it still runs once.
void RegisterExitHandlerAgain();
