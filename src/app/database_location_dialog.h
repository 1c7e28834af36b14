#pragma once
// DatabaseLocationDialog "Укажите путь к базе данных": where the main database file and the file database are.

#include <QDialog>

class Program;
class QLabel;
class QLineEdit;
class QPushButton;

class DatabaseLocationDialog : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseLocationDialog(Program& program, QWidget* parent = nullptr);

    bool connected() const { return connected_; }
    QLineEdit* bdPath = nullptr;
    QLineEdit* server = nullptr;
    QLineEdit* path = nullptr;

    static QString designText();  // what bdPath shows before a file is known

public slots:
    void chooseDatabaseFile();   // "..."
    void connectDatabases();  // "Подключиться"
    void checkConnection();    // "Проверить подключение"
    void exitProgram();     // "Выход"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readBasePat();
    void readFbIni();
    // Steps 1 to 6 of "Подключиться"; answers whether both databases opened.
    bool connectBoth(bool announce);
    void openMain();
    void openFiles();
    Program& program_;
    bool connected_ = false;
    QLabel* helpImage_ = nullptr;
};
