#pragma once
// A shell that does nothing and dialogs that answer at once, for the programs of bench/ that run windows without
// a desktop.

#include "platform/shell.h"
#include "platform_ui/dialogs.h"

#include <QAbstractButton>
#include <QDialog>

#include <cstdio>

class NoShell : public Shell {
public:
    bool openPath(const QString&) override { return true; }
    bool openUrl(const QString&) override { return true; }
    bool printFile(const QString&) override { return true; }
    bool explore(const QString&) override { return true; }
    bool startProgram(const QString&, const QStringList&) override { return true; }
    bool copyFile(const QString&, const QString&) override { return true; }
};

// Modal windows close at once; messages are printed.
class BenchDialogs : public Dialogs {
public:
    int execModal(QDialog&) override { return QDialog::Rejected; }
    void message(QWidget*, const QString& text) override { std::printf("  message: %s\n", qPrintable(text)); }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(QWidget*, const QString&, const QString&) override { return {}; }
};

// The number prompt goes on with its offer, questions are answered "Да", every other window closes.
class AnsweringDialogs : public BenchDialogs {
public:
    int execModal(QDialog& dialog) override
    {
        for (const char* name : {"btnContinue", "btnYes"})
            if (auto* b = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name))) {
                dialog.show();
                b->click();
                return dialog.result();
            }
        return QDialog::Rejected;
    }
};
