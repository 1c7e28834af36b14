#pragma once
// Tab "Основные": the document's own fields, the user parameters beside them, the footer with the author and the
// last editor, and the inner pages. Every field is one row of the card kind's field table (MainField): its label,
// control, column, change text and compare form; loading, comparing, the journal text and the write all derive
// from that table. The save itself is the card's "Сохранить".

#include "cards/card_section.h"
#include "cards/document_fields.h"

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
    // Fields that show the document without taking input (a user who may not edit it): texts stay selectable,
    // the choosers, lists, dates and marks are off. False gives the fields back (the rights then apply again).
    void setFieldsReadOnly(bool readOnly);
    bool fieldsReadOnly() const { return fieldsReadOnly_; }
    void setParamsReadOnly(bool readOnly) { paramsReadOnly_ = readOnly; }
    bool paramsReadOnly() const { return paramsReadOnly_; }

    // The save's pieces.
    // A field whose text cannot be stored (an amount that is no number): its label; empty when all can.
    QString invalidField() const;
    // Keeps the document row as the fields were filled from it and what each field shows: a save writes the
    // fields changed since, and only when their columns are still stored as read.
    void rememberRead(const CardDocument& document);
    const CardDocument& asRead() const { return read_; }
    // What each field shows, in table order, with whether the user changed it since it was read.
    std::vector<FieldInput> fieldInputs() const;
    // What the number field showed when the row was read.
    QString numberAsRead() const;
    // After a save of these fields: the changed ones count as read from the row as now stored.
    void rememberSaved(const std::vector<FieldInput>& saved, const CardDocument& document);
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
    QComboBox* typeCombo = nullptr;             // "cxComboBox1"
    QToolButton* typeChooserButton = nullptr;   // "cxButtonEdit3"
    QComboBox* comboFolder = nullptr;
    QLineEdit* statusField = nullptr;  // "DOC_STATUS", its chooser the trailing button
    QAction* statusButton = nullptr;
    QLineEdit* initiatorField = nullptr;  // internal: "cxButtonEdit1"
    QLineEdit* executorField = nullptr;   // internal: "cxButtonEdit2"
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
    // The field's text as the journal shows it.
    QString shownText(const MainField& field, QWidget* control) const;
    // What the control shows, as the save reads it.
    FieldInput inputOf(const MainField& field, QWidget* control) const;
    // What the control shows, as one text: the comparison of "changed since read".
    QString stateOf(const MainField& field, QWidget* control) const;
    int fieldOfColumn(const QString& column) const;

    CardDocument read_;                 // the row as the fields were filled from it
    std::vector<QString> readState_;    // per field: what it showed then

    const std::vector<MainField>& fields_;
    std::vector<QWidget*> controls_;  // one per field
    bool paramsReadOnly_ = false;
    bool fieldsReadOnly_ = false;
};

// A date-time column as the card shows it: "dd.MM.yyyy H:mm:ss", the date alone at midnight.
QString CardDateTimeText(const QVariant& value);
