#pragma once
// CardViewer "Карточка документа": shows the printed cards written to an HTML file (code page 1251), previews
// them for printing and saves a copy. Links and outside resources of the page are not followed. A user who may not
// print or export (IS_PRINT) can do neither.

#include <QDialog>

class Program;
class QTextBrowser;
class QToolButton;

class CardViewer : public QDialog {
    Q_OBJECT
public:
    explicit CardViewer(Program& program, QWidget* parent = nullptr);

    // Loads the file and shows the window modally.
    void showFile(const QString& path);

    QTextBrowser* web = nullptr;
    QToolButton* btnPrint = nullptr;  // "Печать"
    QToolButton* btnSave = nullptr;   // "Сохранить"
    QToolButton* btnClose = nullptr;  // "Закрыть"

public slots:
    void PrintClick();
    void SaveClick();

private:
    Program& program_;
    QString file_;
};
