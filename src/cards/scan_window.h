#pragma once
// ScanDialog "Сканирование документов": images and PDF files are recognised by the OCR program, the user puts
// pieces of the text into the fields and user parameters of a new document, and "Загрузить данные" creates it
// through "Создать" of the register, which then hands the new document back to ApplyToDocument.
//
// One window per use (ScanWindows::CreateScanWindow). The files given are copied into the working folder
// "tesseract/temp/" of the program folder under counter names (PDF pages rendered, one image a page); the user's
// files are never changed; PDF pages are rendered on another thread under a progress with "Отмена", and a page or
// image past the size caps is refused with a message. The recognitions run side by side (at most one per core,
// as many as the memory holds) under a progress with "Отмена", and their texts are shown in list order as soon as
// the last one ends; a run that fails is named with its file and the program's error.

#include "core/entry_points.h"
#include "platform/ocr_runner.h"
#include "platform_ui/property_grid.h"

#include <QDialog>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Grid;
class Program;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QTemporaryDir;
class QTimer;
class QToolButton;
class RegisterLists;

class ScanDialog : public QDialog {
    Q_OBJECT
public:
    ScanDialog(Program& program, RegisterLists& lists, QWidget* parent = nullptr);
    ~ScanDialog() override;

    // Window state.
    Register ScanRegister = Register::Internal;  // set before showing
    QString ScanTempFolder;  // a folder of the user's own (0700), made when shown and removed with the window
    int ScanFileCounter = 0;
    struct ScanFile {
        QString FILENAME;  // the working copy
        QString FACTPATH;  // the file the user gave
        int PARTS = 1;
    };
    std::vector<ScanFile> dx;
    QString ScanNumber;
    QString ScanTypeName;

    // Controls.
    Grid* fileList = nullptr;  // the list dx
    QPlainTextEdit* recognizedText = nullptr;
    QLabel* labelWait = nullptr;   // "Сканирование реквизитов. Дождитесь завершения..."
    QLabel* labelExist = nullptr;  // hidden: the output waited for
    QWidget* fieldPanel = nullptr;
    PropertyGrid* gridDoc = nullptr;     // "Основные параметры (внутренние) "
    PropertyGrid* gridLtr = nullptr;     // "Основные параметры (внешние)"
    PropertyGrid* gridParams = nullptr;  // the user parameters of the register
    QMenu* AddDoc = nullptr;
    QMenu* AddLtr = nullptr;
    QPushButton* btnAddFiles = nullptr;  // "Добавить файлы"
    QPushButton* btnScan = nullptr;      // "Сканировать"
    QToolButton* btnLoadData = nullptr;  // "Загрузить данные"
    QPushButton* btnClose = nullptr;     // "Закрыть"
    QTimer* recognitionTimer = nullptr;
    OcrRunner* ocr = nullptr;

    // The list's group and menu for ScanRegister, the parameter rows and items, the files waiting in the main
    // window's list of dropped files. Runs when the window is shown.
    void FormShow();
    void AddScanFile(const QString& path);
    // Adds the files in order; what cannot be listed of them (a missing file, an image or page too large, a
    // PDF that does not open) is told in one message.
    void AddScanFiles(const QStringList& paths);
    // The menu of the window's register.
    QMenu* assignMenu() const { return ScanRegister == Register::Internal ? AddDoc : AddLtr; }
    // The field rows of the window's register.
    PropertyGrid* fieldGrid() const { return ScanRegister == Register::Internal ? gridDoc : gridLtr; }
    // The row of a grid whose hint (column) is given; -1 when none.
    static int rowOfHint(const PropertyGrid* grid, const QString& hint);
    // Puts the selected text of recognizedText into the rows of the item.
    void assign(QAction* item);
    void ApplyToDocument(qint64 code);
    // Whether recognitions are running.
    bool recognising() const { return !pending_.isEmpty(); }

public slots:
    void AddFilesClick();
    void ScanClick();
    void LoadDataClick();
    // "Отмена" of the recognition's progress: the runs end, their texts are not collected.
    void stopRecognition();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildFieldRows();
    void buildParamRows();
    void takeDroppedFiles();
    void addOneScanFile(const QString& path, QStringList& problems);
    void addRow(const QString& workingCopy, const QString& path, int parts);
    void showList();
    void runFinished(const OcrResult& result);
    void collect();
    void makeWorkFolder();
    void chooseForRow(PropertyGrid* grid, int row);
    int typeKind() const;

    Program& program_;
    RegisterLists& lists_;  // the main lists: the correspondence page, the register's "Создать"
    bool shown_ = false;
    QProgressDialog* recognition_ = nullptr;
    // The runs of the current recognition: run number -> list row, and their outcome.
    QHash<int, int> pending_;
    std::vector<QString> texts_;
    QStringList failures_;
    std::unique_ptr<QTemporaryDir> workFolder_;  // ScanTempFolder
};

// The scan windows, for the register lists' "Распознавание скана".
class ScanWindowMaker : public QObject, public ScanWindows {
    Q_OBJECT
public:
    ScanWindowMaker(Program& program, RegisterLists& lists, QObject* parent);
    std::unique_ptr<ScanWindow> CreateScanWindow(Register reg) override;

private:
    Program& program_;
    RegisterLists& lists_;
};
