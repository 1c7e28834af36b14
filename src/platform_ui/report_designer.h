#pragma once
// The report template designer: edits the working file of a template (text, fonts, paragraphs, tables, pictures,
// page breaks, page set-up) and inserts fields from the datasets offered. "Сохранить" writes the working file
// whole; closing without saving leaves it as it was. Modal windows go through the dialogs seam.

#include "platform/report/report_engine.h"

#include <QDialog>
#include <QList>
#include <QPageLayout>

class Dialogs;
class QAction;
class QComboBox;
class QFontComboBox;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class QTextCharFormat;
class QTextTable;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(Dialogs& dialogs, QList<ReportDataset> datasets, QWidget* parent = nullptr);

    // Loads the working file. Throws FileError / ReportError; nothing is loaded then.
    void openFile(const QString& path);
    // The template as it stands in the editor.
    ReportTemplate currentTemplate() const;
    const QPageLayout& pageLayout() const { return pageLayout_; }
    void setPageLayout(const QPageLayout& layout);

    QTextEdit* editor = nullptr;
    QTreeWidget* treeFields = nullptr;
    QFontComboBox* comboFont = nullptr;
    QComboBox* comboSize = nullptr;
    QPushButton* btnSave = nullptr;   // "Сохранить"
    QPushButton* btnClose = nullptr;  // "Закрыть"

public slots:
    // Answers whether the file was written; a failure is shown.
    bool saveTemplate();
    void InsertField(const QString& dataset, const QString& field);
    void InsertTable(int rows, int columns);
    void InsertImage(const QString& path);
    void InsertPageBreak();
    void AddRow();
    void RemoveRow();
    void AddColumn();
    void RemoveColumn();
    void MergeCells();
    void SetBorders(double width);
    void SetColumnWidth(double percent);
    void showPreview();

private:
    QAction* addAction(const char* name, const QString& caption, const QString& tip = QString());
    void mergeFormat(const QTextCharFormat& format);
    QTextTable* currentTable() const;
    void askTable();
    void askBorders();
    void askColumnWidth();
    void askImage();
    void askPageSetup();
    void askColour();
    void fieldActivated(QTreeWidgetItem* item);

    Dialogs& dialogs_;
    QList<ReportDataset> data_;
    QString path_;
    QPageLayout pageLayout_;
};
