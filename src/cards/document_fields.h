#pragma once
// The fields of a document card's main section as data: the field table of each card kind (MainField), what a
// field shows as the save reads it (FieldInput), and the save's parts computed from those without widgets: the
// columns and values a field writes, the journal text of the changes, the update of the document row.

#include "cards/card_kind.h"
#include "data/row_update.h"
#include "platform/sqlite_db.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <vector>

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

// The captions of the execution marks: 0 "Не выполнен", 1 "Выполнен частично", 2 "Выполнен".
const QString& ExecutionCaption(int index);

// A currency value as the field shows it: "1234,50"; empty for null. Text that is no amount reads as invalid.
QString MoneyText(const QVariant& value);
QVariant MoneyValue(const QString& text, bool* ok);

// What one field shows, as the save reads it.
struct FieldInput {
    // The text shown: an amount as MoneyText when it is one; the checked execution caption; the direction "1" or
    // "2"; empty when no mark is checked.
    QString text;
    // Date: the date (invalid when empty); Spin: the number; Money: the amount (null when empty); check boxes:
    // whether checked.
    QVariant value;
    qint64 key = 0;        // Status, Person: the chosen key
    bool changed = false;  // changed by the user since the row was read
};

// The columns a field writes and their values; an empty text stays null where the column is stored null.
QList<QPair<QString, QVariant>> FieldWrites(const MainField& field, const FieldInput& input, const SqlRows& stored);
// The stored value of a field as the journal shows it.
QString StoredFieldText(const MainField& field, const SqlRows& stored);
// The journal items of the changed journaled fields that differ from the stored row, in table order.
QString FieldChangeText(const std::vector<MainField>& fields, const std::vector<FieldInput>& inputs,
                        const SqlRows& stored);
// Inside the caller's transaction: writes the columns of the changed fields (with their companions), the author
// when there is none and the editor, unless another user changed one of those columns since they were read
// (read: the row as the fields were filled from it); then nothing is written and the answer names that column.
RowUpdate UpdateDocumentFields(SqliteDb& db, const QString& table, qint64 code, const std::vector<MainField>& fields,
                               const std::vector<FieldInput>& inputs, const SqlRows& read, const SqlRows& stored,
                               const QString& userName, const QDateTime& now);
