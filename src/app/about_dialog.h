#pragma once
// TForm5 "О программе": the about box, shown without being modal.

#include <QDialog>

class Program;
class QPushButton;

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(Program& program, QWidget* parent = nullptr);

public slots:
    void CloseClick();  // "Закрыть": hides the box and brings the main window forward

private:
    Program& program_;
};
