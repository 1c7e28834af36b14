#pragma once
// TForm7: the login window.

#include <QDialog>

class Program;

class TForm7 : public QDialog {
    Q_OBJECT
public:
    explicit TForm7(Program& program, QWidget* parent = nullptr);

private:
    Program& program_;
};
