#pragma once
// The main window's set-up after a successful login.

class Program;

// In this order: the schema upgrade, the user-parameter columns of both registers and their select lists,
// the correspondence and internal folders, the report windows placed in their tabs, the approval lists, the
// type lists of the quick filters, the reminders of the calendar's day, and today's date in the status bar.
// The steps of other windows run through their hooks. Errors reach the caller.
void LoadMainWindow(Program& program);
