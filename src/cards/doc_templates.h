#pragma once
// DocumentTemplatesDialog "Шаблоны документов": the system templates of "PRINT.BD" (read only) and the user templates of
// DOC_SH; creates, designs, renames, copies and deletes user templates and prints any template filled with one
// document's data.
//
//   program.windows().find<DocumentTemplatesDialog>()->OpenDocTemplates(code, filter);
//   // key 0: no document; no filter: all registers

#include "cards/doc_template_store.h"
#include "core/entry_points.h"
#include "platform/report/report_engine.h"

#include <QDialog>
#include <QList>

class Grid;
class Program;
class QAction;
class QToolButton;

class DocumentTemplatesDialog : public QDialog {
    Q_OBJECT
public:
    explicit DocumentTemplatesDialog(Program& program, QWidget* parent = nullptr);

    // Inputs, read when the window is shown.
    qint64 DocKey = 0;
    std::optional<Register> Filter;

    void OpenDocTemplates(qint64 code, std::optional<Register> filter);

    struct Row {
        qint64 KOD = 0;
        bool SYS = false;
        QString NAME_SH;
        int IS_DOC = 0;  // as stored: 1 correspondence, else internal documents
        int ID = 0;
    };
    const QList<Row>& rows() const { return rows_; }

    Grid* gridSh = nullptr;
    QToolButton* btnShAdd = nullptr;
    QAction* internalTemplateAction = nullptr;  // "Шаблон для внутренних документов"
    QAction* externalTemplateAction = nullptr;  // "Шаблон для внешних документов"
    QToolButton* btnShEdit = nullptr;
    QToolButton* btnShRename = nullptr;
    QToolButton* btnShDelete = nullptr;
    QToolButton* btnShPrint = nullptr;
    QToolButton* btnShHelp = nullptr;
    QToolButton* btnShCopy = nullptr;

public slots:
    void FormShow();
    void AddClick(Register reg);
    void EditClick();
    void RenameClick();
    void DeleteClick();
    void PrintClick();
    void CopyClick();

private:
    QString workFile() const;
    int currentIndex() const;
    // The stored bytes of a template of the list (system or user), by key and the filter condition.
    QByteArray readTemplate(const Row& row);
    // Inserts a user template and lists it; answers its list index, -1 when the write failed.
    int insertTemplate(const QString& name, Register reg, const QByteArray& bytes);
    void showRows(int current);
    bool refuseSystem(const Row& row);
    template <class F>
    void guarded(F&& work);

    Program& program_;
    QList<Row> rows_;
    int nextId_ = 0;
};
