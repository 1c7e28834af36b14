#pragma once
// Desktop services: open a file, folder or address with its default application, print a file, start an
// outside program with an argument list (never through a command interpreter), copy a file.

#include <QString>
#include <QStringList>

class Shell {
public:
    virtual ~Shell() = default;
    virtual bool openPath(const QString& path) = 0;        // a file or folder, default application
    virtual bool openUrl(const QString& address) = 0;      // a stored link or web address
    virtual bool printFile(const QString& path) = 0;       // the "print" verb
    virtual bool explore(const QString& folder) = 0;       // show a folder in the file manager
    // Starts a program without waiting and without a window; answers whether it started.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
    // Copies a file, replacing an existing target; answers whether it succeeded.
    virtual bool copyFile(const QString& source, const QString& target) = 0;
};

class DesktopShell : public Shell {
public:
    bool openPath(const QString& path) override;
    bool openUrl(const QString& address) override;
    bool printFile(const QString& path) override;
    bool explore(const QString& folder) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    bool copyFile(const QString& source, const QString& target) override;
};

// The copy itself, shared by the shell and its test double.
bool copyFileReplacing(const QString& source, const QString& target);
