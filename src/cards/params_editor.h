#pragma once
// The user parameters of a card on "Основные": one row per parameter of the register (caption, value), edited
// in place and stored with the card's save.

#include "cards/card_section.h"

#include <QWidget>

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
    // Writes the values of the rows and their journal rows for the document, inside the caller's transaction;
    // raises on a failure. Writes nothing while read-only.
    void storeValues(SqliteDb& db, const CardDocument& document);

private:
    Program& program_;
    const CardKind& kind_;
    bool readOnly_ = false;
};
