#pragma once
// Tab "Основные": the document's own fields, the user parameters beside them, the footer with the author and the
// last editor, and the inner pages. Every field is one row of the card kind's field table (MainField): its label,
// control, column, change text and compare form; loading, comparing, the journal text and the write all derive
// from that table. The save itself is the card's "Сохранить".

#include "cards/card_section.h"
#include "data/row_update.h"

#include <QDateTime>
#include <vector>

class CardParamsEditor;
class DateField;
class Grid;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;

// The control of a field, which also fixes how its value is read, written and turned into text.
enum class FieldControl {
    Text,        // line edit over a text column
    Memo,        // multi-line text; a companion column keeps its first 254 characters
    TextDate,    // date field over a text column that keeps "dd.MM.yyyy"
    Date,        // date field over a date column (stored ISO, NULL when empty)
    Spin,        // integer spin; NULL reads as 0
    Money,       // currency field: "1234,50", empty for NULL
    Type,        // the type combo with its chooser button
    Folder,      // the folder field
    Status,      // status field with a chooser; holds the status key, shows its name
    Person,      // person field with a chooser; holds the person key (second column)
    CheckYesNo,  // check box: "Да" / "Нет"
    CheckValid,  // check box: "недействующий" / "действующий"
    CheckBit,    // check box over a yes/no column
    Execution,   // "Не выполнен", "Выполнен частично", "Выполнен": the checked caption; unchanged when none
    Direction,   // "Входящий", "Исходящий": VIDS and ISV "1" / "2"; unchanged when neither
};

// How the save compares the stored value with the field.
enum class FieldCompare {
    None,    // never journaled
    Text,    // the stored value as text with the field's text
    Number,  // as numbers
    Key,     // the stored key with the field's key; the texts are the stored name and the field's text
};

struct MainField {
    const char* label;       // caption on the card
    FieldControl control;
    const char* column;
    const char* extra;       // companion of a long text, key column of a person; null when none
    const char* changeText;  // beginning of the journal item; null when never journaled
    FieldCompare compare;
    const char* page;        // inner page's caption; null: the fields at the top
    const char* name;        // objectName of the control
};

// The fields of a card kind in compare order.
const std::vector<MainField>& MainFields(const CardKind& kind);

// A currency value as the field shows it: "1234,50"; empty for null. Text that is no amount reads as invalid.
QString MoneyText(const QVariant& value);
QVariant MoneyValue(const QString& text, bool* ok);

class MainSection : public CardSection {
    Q_OBJECT
public:
    MainSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);

    // The lists of the fields: the folder names of the register and the document types of the kind.
    void fillLists(int typeKind);
    // Fills the fields from the document row and the footer texts.
    void load(const CardDocument& document) override;
    // Positions the folder field on the document's folder.
    void positionFolder(const CardDocument& document);
    // The correspondence card's field labels read as the register grid's columns bound to the same columns.
    void copyLabelCaptions(const Grid* registerGrid);
    void clearExecutionMarks();
    void setRegistrationEnabled(bool enabled);
    void setParamsReadOnly(bool readOnly) { paramsReadOnly_ = readOnly; }
    bool paramsReadOnly() const { return paramsReadOnly_; }

    // The save's pieces, for the stored row read inside the save's transaction.
    // A field whose text cannot be stored (an amount that is no number): its label; empty when all can.
    QString invalidField() const;
    // Keeps the document row as the fields were filled from it and what each field shows: a save writes the
    // fields changed since, and only when their columns are still stored as read.
    void rememberRead(const CardDocument& document);
    // Per field, in table order: whether the user changed it since it was read.
    std::vector<bool> changedFields() const;
    // The journal items of the changed journaled fields that differ from the stored row, in table order.
    QString changeText(const CardDocument& stored, const std::vector<bool>& changed) const;
    // Writes the columns of the changed fields (with their companions), the author when there is none and the
    // editor, unless another user changed one of those columns since they were read: then nothing is written and
    // the answer names that column. ACCESS_IS_GROUP is left to the closing.
    RowUpdate writeRow(SqliteDb& db, const CardDocument& stored, const std::vector<bool>& changed,
                       const QString& userName, const QDateTime& now) const;
    // After a save: the changed fields count as read from the row as now stored.
    void rememberSaved(const std::vector<bool>& changed, const CardDocument& document);
    // The label of the field that writes a column ("Доп. номер"); the column itself when none does.
    QString labelOfColumn(const QString& column) const;
    // The change text of the field that writes a column; empty when it is never journaled.
    QString changeTextOfColumn(const QString& column) const;

    // The status and person fields' keys.
    qint64 statusKey() const;
    void setStatus(qint64 key, const QString& name);
    qint64 personKey(QLineEdit* field) const;
    void setPerson(QLineEdit* field, qint64 key, const QString& text);

    QWidget* control(const QString& column) const;

    QTabWidget* innerPages = nullptr;
    QLineEdit* editNumber = nullptr;  // NOMER_DOC
    DateField* editDate = nullptr;    // DATADOC / Data
    QComboBox* cxComboBox1 = nullptr; // type
    QToolButton* cxButtonEdit3 = nullptr;  // type chooser
    QComboBox* comboFolder = nullptr;
    QLineEdit* DOC_STATUS = nullptr;  // status, its chooser the trailing button
    QAction* statusButton = nullptr;
    QLineEdit* cxButtonEdit1 = nullptr;  // internal: initiator
    QLineEdit* cxButtonEdit2 = nullptr;  // internal: executor
    QAction* initiatorButton = nullptr;
    QAction* executorButton = nullptr;
    QLabel* labelUserAdd = nullptr;   // "Добавлен пользователем :"
    QLabel* labelUserEdit = nullptr;  // "Изменен пользователем :"
    QRadioButton* rbNotDone = nullptr;
    QRadioButton* rbPartDone = nullptr;
    QRadioButton* rbDone = nullptr;
    QRadioButton* rbIncoming = nullptr;  // correspondence: "Входящий"
    QRadioButton* rbOutgoing = nullptr;  // correspondence: "Исходящий"
    QWidget* panelRegistration = nullptr;
    CardParamsEditor* paramsEditor = nullptr;

    // The label of a field by its column, or null.
    QLabel* fieldLabel(const QString& column) const;

private:
    QWidget* makeControl(const MainField& field, QWidget* parent);
    void loadField(const MainField& field, QWidget* control, const CardDocument& document);
    // The stored value as text and the field's text, as the journal shows them.
    QString storedText(const MainField& field, const CardDocument& stored) const;
    QString shownText(const MainField& field, QWidget* control) const;
    bool differs(const MainField& field, QWidget* control, const CardDocument& stored) const;
    // What the control shows, as one text: the comparison of "changed since read".
    QString stateOf(const MainField& field, QWidget* control) const;
    // The columns a field writes and their values, as the save writes them.
    QList<QPair<QString, QVariant>> fieldValues(const MainField& field, QWidget* control,
                                                const CardDocument& stored) const;
    int fieldOfColumn(const QString& column) const;

    CardDocument read_;                 // the row as the fields were filled from it
    std::vector<QString> readState_;    // per field: what it showed then

    const std::vector<MainField>& fields_;
    std::vector<QWidget*> controls_;  // one per field
    bool paramsReadOnly_ = false;
};

// A date-time column as the card shows it: "dd.MM.yyyy H:mm:ss", the date alone at midnight.
QString CardDateTimeText(const QVariant& value);
