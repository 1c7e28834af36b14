#pragma once
// A two-column property editor: one row per value, its caption on the left and its editor on the right.
//
//   auto* g = new PropertyGrid(parent);
//   int r = g->addRow("Срок", PropertyGrid::Kind::Date, storedText, tag);
//   connect(g, &PropertyGrid::buttonClicked, ...);   // the chooser button of a Chooser row
//   AcceptTypedInputs(dialogs, g);                   // before reading: refuses a typed text the kind refuses
//   g->value(r);                                     // what is typed in the row now
//
// Every row holds its value as text, in one stored form per kind:
//   Text     the text as typed, at most MaxLength characters;
//   Date     "dd.MM.yyyy" or empty; a calendar button beside the field;
//   Money    decimal comma, no group separators, two decimals ("1234,50"), shown with its thousands grouped
//            ("1 234,50"); typing accepts "1 234,5" or "1234.5" and refuses what is not a number;
//   Chooser  free text, with a button whose click the owner answers (setValue);
//   Memo     the text as typed, of any length.
// A row's value is what is typed in its field now, even while the field has the focus. A typed text the kind
// refuses is not taken: it stays in the field as typed, the row keeps its value, valueRefused is sent when the
// field is left, and typedRefusal() names it (AcceptTypedInputs shows that before an action reads the rows).
// A value set by the program is kept as given even when it does not fit its kind, until the user changes it.

#include "platform_ui/typed_inputs.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class QLineEdit;
class QTableWidget;
class QToolButton;

class PropertyGrid : public QWidget, public TypedInput {
    Q_OBJECT
public:
    enum class Kind { Text, Date, Money, Chooser, Memo };
    static constexpr int MaxLength = 255;

    explicit PropertyGrid(QWidget* parent = nullptr);

    void clearRows();
    int addRow(const QString& caption, Kind kind, const QString& value, const QVariant& tag = QVariant(),
               const QString& hint = QString());
    int rowCount() const { return int(rows_.size()); }
    QString caption(int row) const { return rows_.at(row).caption; }
    Kind kind(int row) const { return rows_.at(row).kind; }
    QVariant tag(int row) const { return rows_.at(row).tag; }
    QString hint(int row) const { return rows_.at(row).hint; }
    QString value(int row) const;
    // Sets the row's value as given, shown in its field.
    void setValue(int row, const QString& value);
    // The row whose editor has the focus or was focused last; -1 when none.
    int currentRow() const;
    void setCurrentRow(int row);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    // Takes what was typed in the rows' fields and not yet taken (the field still focused).
    void commitPendingEdit();
    // The first row whose typed text its kind refuses, named with its caption; empty when none.
    QString typedRefusal() const override;
    void focusRefusal() override;

    QLineEdit* editor(int row) const { return rows_.at(row).edit; }
    QToolButton* button(int row) const { return rows_.at(row).button; }  // null for Text and Money
    QTableWidget* table() const { return table_; }

    // The stored form of a typed text for the kind; false when the kind refuses it. Empty stays empty.
    static bool storedForm(Kind kind, const QString& typed, QString* stored);
    // Whether a stored text fits its kind.
    static bool fits(Kind kind, const QString& stored);
    // What the field shows for a stored value: money with its thousands grouped ("1 234,50"), all else as stored.
    static QString shownForm(Kind kind, const QString& stored);

signals:
    void buttonClicked(int row);
    void valueRefused(int row, const QString& typed);
    void valueChanged(int row);

private:
    struct Row {
        QString caption;
        Kind kind;
        QVariant tag;
        QString hint;
        QString value;
        QLineEdit* edit = nullptr;
        QToolButton* button = nullptr;
        bool typed = false;  // the user typed since the field last showed the value
        QString refused;     // the typed text last refused, told already
    };
    void commitRow(int row);
    int refusedRow() const;  // -1 when every typed text is taken
    void pickDate(int row);
    void applyReadOnly(const Row& r);

    QTableWidget* table_ = nullptr;
    std::vector<Row> rows_;
    int current_ = -1;
    bool readOnly_ = false;
};
