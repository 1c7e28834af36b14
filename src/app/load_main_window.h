#pragma once
// The main window's set-up after a successful login.

#include <QString>

class Program;

// In this order: the schema upgrade, the user-parameter columns of both registers and their select lists,
// the correspondence and internal folders, and today's date in the status bar. Errors reach the caller.
void LoadMainWindow(Program& program);

// Everything that follows a login, once: the user's name in the main window's title, the user's rights, then
// LoadMainWindow. The login window, the tests' logged-in fixture and the benchmark all come through here.
void AfterLogin(Program& program, qint64 userKey, const QString& userName);
