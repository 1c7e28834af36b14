#pragma once
// Tabs "Согласования" and "Исполнения" of both cards: the approval or execution lines of the document, an entry
// panel in the edit pattern and the commands of the line. One class serves the four panels; the buttons and the
// controls carry each panel's own names (see LinePanelNames).

#include "cards/card_lines_store.h"
#include "cards/card_section.h"

#include <QVariantList>

class DateField;
class EditPattern;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
struct LineTableInfo;
class TimeField;

// The object names of one panel's buttons and controls.
struct LinePanelNames {
    const char* btnNew;
    const char* btnSave;
    const char* btnReplace;
    const char* btnDelete;
    const char* btnState;
    const char* btnCancel;
    const char* grid;
    const char* person;
    const char* org;
    const char* spin;
};
const LinePanelNames& LinePanelNamesOf(Register reg, bool executions);

class LinesSection : public CardSection {
    Q_OBJECT
public:
    LinesSection(Program& program, const CardKind& kind, bool executions, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
    bool executions() const { return executions_; }
    void ChangeEditState() override;

    // The card's number and date fields as shown, read by the journal and the reminder text; not owned.
    void setCardFields(QLineEdit* number, DateField* date)
    {
        numberField_ = number;
        dateField_ = date;
    }

    // The texts of this panel.
    QString replaceRefusal() const;
    QString stateRefusal() const;
    QString deleteQuestion() const;
    // The four lines of the reminder text for the values in the editors.
    QString reminderText() const;

    QToolButton* btnNew = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnState = nullptr;   // "Согласовать" / "Исполнить"
    QToolButton* btnCancel = nullptr;
    QLabel* hint = nullptr;
    QLineEdit* editPerson = nullptr;   // "ФИО": the person chooser
    QLineEdit* editOrg = nullptr;      // "Организация": the organization chooser on the correspondence card
    QLineEdit* editPosition = nullptr;
    QLineEdit* editDepartment = nullptr;
    DateField* editDate = nullptr;     // "Дата": planned date
    TimeField* editTime = nullptr;     // "Время "
    QPlainTextEdit* editComment = nullptr;
    DateField* editNotice = nullptr;   // "Дата уведомления"
    QSpinBox* spinDays = nullptr;      // "уведомить за" .. "дней"
    QRadioButton* inProcessRadio = nullptr;
    QRadioButton* doneRadio = nullptr;
    QRadioButton* notDoneRadio = nullptr;
    EditPattern* pattern = nullptr;
    qint64 personKey() const { return personKey_; }

signals:
    // The card's section editors are to be reset (the internal card after a write).
    void resetRequested();

public slots:
    void NewClick();
    void SaveClick();
    void ReplaceClick();
    void DeleteClick();
    void StateClick();
    void CancelClick();
    void CellClick();
    void KeyUp();
    void choosePerson();
    void chooseOrganization();
    void SpinChange();

protected:
    void rowClicked() override;

private:
    const LineTableInfo& lines() const;
    bool mayEdit() const;
    QString checkedState() const;
    void checkState(const QString& code);
    void showRow(int row);
    void loadRow();
    void reload(const QVariant& focusKey);
    QString number() const;
    // The line as entered in the panel, with the given planned date text.
    // The panel's caption of a column of the line table.
    QString columnCaption(const QString& column) const;
    CardLinesStore::Line enteredLine(const QString& planned) const;
    QStringList editorValues() const;
    QVariant currentLineKey() const;
    void createReminder();

    bool executions_;
    CardDocument document_;
    Grid* contacts_ = nullptr;
    qint64 personKey_ = 0;
    QVariantList loaded_;  // the loaded line's compared values
    QString plannedText() const;  // the date editor's text, or the stored text it could not show
    QString noticeText() const;
    QLineEdit* numberField_ = nullptr;
    DateField* dateField_ = nullptr;
};
