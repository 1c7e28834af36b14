#pragma once
// Tab "Основные": the document's own fields, the footer with its author and last editor, and the inner pages.
// The fields' save is the card's "Сохранить".

#include "cards/card_section.h"

class CardParamsEditor;
class Grid;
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
    void setParamsReadOnly(bool readOnly) { paramsReadOnly_ = readOnly; }
    bool paramsReadOnly() const { return paramsReadOnly_; }

    QTabWidget* innerPages = nullptr;
    QLineEdit* editNumber = nullptr;  // NOMER_DOC
    QLineEdit* editDate = nullptr;    // DATADOC / Data
    QComboBox* cxComboBox1 = nullptr; // type
    QToolButton* cxButtonEdit3 = nullptr;  // type chooser
    QComboBox* comboFolder = nullptr;
    QLineEdit* DOC_STATUS = nullptr;
    QLabel* labelUserAdd = nullptr;   // "Добавлен пользователем :"
    QLabel* labelUserEdit = nullptr;  // "Изменен пользователем :"
    QRadioButton* rbNotDone = nullptr;
    QRadioButton* rbPartDone = nullptr;
    QRadioButton* rbDone = nullptr;
    QWidget* panelRegistration = nullptr;
    CardParamsEditor* paramsEditor = nullptr;  // the user parameters, right of the fields

    // The label of a field by its column (correspondence card), or null.
    QLabel* fieldLabel(const QString& column) const;

private:
    QLabel* addField(const QString& column, const QString& caption, QWidget* field);

    bool paramsReadOnly_ = false;
};

// A date-time column as the card shows it: "dd.MM.yyyy H:mm:ss", the date alone at midnight.
QString CardDateTimeText(const QVariant& value);
