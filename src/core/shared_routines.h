#pragma once
// Routines every subsystem calls: the question and input dialogs, help, grid export, the change journal and
// the fillers of document-type lists.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Program;
class Session;
class QAbstractItemModel;
class QComboBox;
class QWidget;

// Question kinds of AskQuestion.
enum QuestionKind { QuestionYesCancel = 2, QuestionYesNoCancel = 3, QuestionYesNoAsCancel = 4 };

// 1 = "Да", 2 = "Нет", 0 = "Отмена" or the close box.
int AskQuestion(Program& program, const QString& text, int kind);
// Answers whether "Да" was pressed; value goes in and comes back. A secret is typed masked and not kept by the
// dialog afterwards.
bool InputValue(Program& program, const QString& caption, const QString& prompt, QString& value, bool secret = false);

void ShowHelpTopic(Program& program, const QString& key);
// The help key of a tool button or image: its "helpKey" property, else its tool tip.
void ShowHelpFor(Program& program, const QWidget* control);

// Asks for a workbook name and writes the grid's rows (the given columns, all when empty), then opens it.
// Does nothing for a user who may not print or export (IS_PRINT), whichever window asks.
void ExportGridToExcel(Program& program, const QAbstractItemModel& model, const QList<int>& columns = {});

// Runs a write; a failure is shown in the window (class name and message) and answers false.
bool WriteShown(Program& program, QWidget* window, const std::function<void()>& write);

// One row of JurnalEdit for the current user. Database errors reach the caller.
void WriteJournal(Session& program, const QString& title, const QString& text, const QString& objectKey,
                  const QString& tag);

// Who changed an object last, by the journal: the user and the moment of the newest row with that key and tag
// whose title is one of titles and whose text holds containing (any text when empty). Empty when there is none.
struct JournalMark {
    QString user;
    QString when;  // "dd.MM.yyyy HH:mm:ss"
};
JournalMark LastJournalMark(Session& program, const QString& objectKey, const QString& tag,
                            const QStringList& titles, const QString& containing = QString());
// The notice of a save that found what it was about to write changed by another user since the window read it:
// what was changed, by whom and when, and that nothing was saved.
QString ChangedByOtherText(const QString& what, const JournalMark& mark);

void FillTypeCombo(Program& program, int typeKind, QComboBox* combo);
void FillTypeComboSorted(Program& program, int typeKind, QComboBox* combo);

// Copies one file, replacing the target; answers whether it succeeded.
bool CopyFileTo(Program& program, const QString& source, const QString& target);
