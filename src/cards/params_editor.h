#pragma once
// The user parameters of a card on "Основные": one row per parameter of the register (caption, value), edited
// in place and stored with the card's save.
//
// Editors by TYPE_PARAM: "TEXT" text, "DATE" date, "FLOAT" money, "SPR" text with a button that offers the
// values of the parameter's book (IDSPR, the row's hint); any other type text. Each value is held and stored as
// text in the property grid's stored form of its kind; a stored value that does not fit its kind (the
// parameter's type was changed since) is shown and kept as it is until the user changes it.

#include "cards/card_section.h"

#include <QHash>
#include <QWidget>

class PropertyGrid;
class QLineEdit;

class CardParamsEditor : public QWidget {
    Q_OBJECT
public:
    CardParamsEditor(Program& program, const CardKind& kind, QWidget* parent = nullptr);

    // Reads the parameter set of the register with the document's stored values and rebuilds the rows; values
    // typed but not saved are replaced by the stored ones.
    void load(const CardDocument& document);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    // Ends an edit still open in the rows, so its value counts.
    void commitPendingEdit();
    // Writes the values of the rows the user changed since they were read, and their journal rows, inside the
    // caller's transaction (its own scope is a savepoint there); raises on a failure, kDocumentGone when the
    // document is gone. Writes nothing while read-only. db is the main connection, which the journal rows go to.
    // When another user changed the stored value of such a row since it was read, nothing is written and the
    // answer is that parameter's caption; empty when written.
    QString storeValues(SqliteDb& db, const CardDocument& document);
    // After the save's commit: the rows' values count as read.
    void rememberStored();

    // The card's number field, whose text the journal rows name (else the document row's number).
    void setNumberField(QLineEdit* field) { numberField_ = field; }
    PropertyGrid* grid() const { return grid_; }

    // "Пользовательские параметры" of the card's top bar: the reference-book window on the parameters of this
    // register, then the rows read again for the document.
    void editDefinitions(const CardDocument& document);

public slots:
    // The button of an "SPR" row: the book's values offered; a chosen value becomes the row's value.
    void chooseParamValue(int row);

private:
    void showRefusal(int row, const QString& typed);

    Program& program_;
    const CardKind& kind_;
    PropertyGrid* grid_ = nullptr;
    QLineEdit* numberField_ = nullptr;
    bool readOnly_ = false;
    QHash<qint64, QString> read_;  // per parameter: its value as read (empty when it had none)
};
