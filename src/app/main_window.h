#pragma once
// TForm1: the main window.

#include <QMainWindow>

class Program;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(Program& program);

    // Restores the register grids' layouts from optiontable.ini.
    void LoadGridLayouts();

private:
    void readInstallationRole();
    Program& program_;
};
