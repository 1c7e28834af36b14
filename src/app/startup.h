#pragma once

#include <QString>

class Program;

// Creates every window once, in the program's order.
void CreateWindows(Program& program);
// Start-up after the application is initialised: windows, grid layouts, captions, both databases (asking for
// their location when either cannot be opened), the schema upgrade and the login. Answers whether the main
// window is shown and the message loop should run.
bool StartUp(Program& program);
// The captions of the main window and the login window for the installation role.
QString MainCaption(const Program& program);
