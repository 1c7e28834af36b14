#pragma once
// "Создать" of the two register lists. The number prompt gives the number and the type; then one transaction
// writes the register row under a new string key, the type's access list, the journal row and a pending copy's
// content, checking the number's repeat rule again first; then the dropped files waiting in ListDragFiles are
// attached by the storage protocol and the new document's card opens. The same command finishes a copy and a
// scan recognition, and the dropped-file choice FileDropActionDialog presses it.

#include "core/entry_points.h"

#include <QDialog>
#include <QObject>
#include <QString>

#include <functional>

class Program;
class QPushButton;
class RegisterLists;

// Whether the user may add documents to the register (0 internal, 1 correspondence): not a guest, and the
// register's access word is not "Редактирование", "Только просмотр" or "Нет доступа". What disables "Создать".
bool MayAddDocuments(const Program& program, Register reg);
// Whether the user may move or delete documents of the register: not a guest, not read-only, no access word
// "Нет доступа".
bool MayChangeDocuments(const Program& program, Register reg);

// "Действия с файлом": what files dropped on a register list become. Action 0 when closed without a choice,
// 1 "Создать документ и добавить к нему файл", 2 "Распознавание файла-скана" (offered once the scan window
// exists).
class FileDropActionDialog : public QDialog, public DroppedFiles {
    Q_OBJECT
public:
    FileDropActionDialog(Program& program, QWidget* parent = nullptr);

    QPushButton* btnCreate = nullptr;
    QPushButton* btnScan = nullptr;
    int Action = 0;

    int AskDroppedFileAction() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Program& program_;
};

class DocumentCreation : public QObject {
    Q_OBJECT
public:
    DocumentCreation(Program& program, RegisterLists& lists, QObject* parent);

    // The pending copy: the string key and Код of the document to copy ("0" and 0: none). One request serves
    // both registers.
    QString CopySourceKey = QStringLiteral("0");
    qint64 CopySourceKod = 0;
    // The scan window while it is shown; its values go into a "Создать" pressed meanwhile.
    ScanWindow* scanWindow = nullptr;

    // "Создать" of a register (0 internal, 1 correspondence). Answers the new document's Код, 0 when none was
    // created. Failures are shown.
    qint64 CreateDocument(Register reg);
    // The type kind of the register's new documents: 0 internal, 1 incoming, 2 outgoing (by the page shown).
    int typeKind(Register reg) const;

    // "Распознавание скана" of a register: the scan window, then a new document of what it recognised.
    void scan(Register reg);

private:
    struct Prepared;
    qint64 create(Register reg);
    qint64 insertDocument(Register reg, const Prepared& prepared, QString& stringKey);
    void clearCopy();
    void wire(const char* name, const std::function<void()>& work);

    Program& program_;
    RegisterLists& lists_;
};
