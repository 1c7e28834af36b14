#pragma once
// AboutDialog "О программе": the about box, shown without being modal.

#include <QDialog>

class Program;
class QPushButton;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(Program& program, QWidget* parent = nullptr);

public slots:
    void hideAndRaiseMainWindow();  // "Закрыть": hides the box and brings the main window forward

private:
    Program& program_;
};
