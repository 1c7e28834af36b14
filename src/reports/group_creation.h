#pragma once
// GroupCreationWindow "Добавить группу документов": documents made from files on disk, one per folder or one per file,
// in the folder selected in the register's tree, each file attached by the storage protocol. A file that cannot be
// read is skipped and named; a group none of whose files can be read makes no document.

#include <QDialog>
#include <QStringList>

#include <vector>

class Grid;
class Program;
class RegisterLists;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeView;

class GroupCreationWindow : public QDialog {
    Q_OBJECT
public:
    GroupCreationWindow(Program& program, RegisterLists& lists, QWidget* parent = nullptr);

    // The type kind of the documents: 0 internal, 1 incoming, 2 outgoing. Shows the window modally.
    void open(int typeKind);

    struct Row {
        QString dirname;
        QString filename;
    };
    const std::vector<Row>& rows() const { return rows_; }

    QTreeView* folders = nullptr;  // "Папка:"
    QListView* files = nullptr;    // "Файлы:"
    QPushButton* btnUp = nullptr;  // "< Назад / Вверх"
    QPushButton* BtnOpen = nullptr;          // "Добавить текущие файлы"
    QPushButton* BtnDeleteRecord = nullptr;  // "Удалить из списка"
    QPushButton* BtnExport = nullptr;        // "Создать документы"
    Grid* gridFiles = nullptr;
    QRadioButton* rbFolders = nullptr;
    QRadioButton* rbFiles = nullptr;
    QComboBox* comboType = nullptr;
    QToolButton* btnType = nullptr;
    QLabel* lblCount = nullptr;
    QProgressBar* progress = nullptr;

    void setCurrentFolder(const QString& path);
    QString currentFolder() const;
    int UpdateGroupCount();

public slots:
    void addFolderFiles();
    void removeCurrentFile();
    void chooseType();
    void createDocuments();
    void UpClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showRows();

    Program& program_;
    RegisterLists& lists_;  // the main lists: the focused folder, the tree's counts
    int typeKind_ = 0;
    std::vector<Row> rows_;
    QFileSystemModel* folderModel_ = nullptr;
    QFileSystemModel* fileModel_ = nullptr;
    bool running_ = false;
    bool stop_ = false;
};
