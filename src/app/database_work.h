#pragma once
// DatabaseWorkWindow "Работа с базой данных": a backup archive of both databases, and their restore from one. Each ends the
// program when it is done, so that it starts again on the files as they are now.

#include <QDialog>

class Program;
struct FileDbServer;
class QLineEdit;
class QPushButton;
class QToolButton;

class DatabaseWorkWindow : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseWorkWindow(Program& program, QWidget* parent = nullptr);

    // Shows the window modally; for administrators only.
    void showModalForAdministrator();

    QPushButton* backupButton = nullptr;    // "Создать резервную копию базы данных"
    QLineEdit* archiveEdit = nullptr;  // the archive to restore
    QToolButton* archiveBrowseButton = nullptr;
    QPushButton* restoreButton = nullptr;    // "Восстановить"

public slots:
    void createBackup();
    void chooseArchive();
    void restoreFromArchive();

private:
    bool allowed() const;
    void closeDatabases();
    void reopenDatabases();  // after a refused operation; a failure is shown
    void endProgram();
    FileDbServer fileServer() const;  // the file database as the connection settings name it

    Program& program_;
};
