#pragma once
// A shell that does nothing, for the programs of bench/ that run windows without a desktop.

#include "platform/shell.h"

class NoShell : public Shell {
public:
    bool openPath(const QString&) override { return true; }
    bool openUrl(const QString&) override { return true; }
    bool printFile(const QString&) override { return true; }
    bool explore(const QString&) override { return true; }
    bool startProgram(const QString&, const QStringList&) override { return true; }
    bool copyFile(const QString&, const QString&) override { return true; }
};
