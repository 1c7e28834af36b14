#pragma once
// One section (tab page) of a document card. The card opens every section's list when it shows a document and
// resets the sections' editors on every change of tab; each section's own commands live in its subclass.

#include "cards/card_kind.h"
#include "platform/sqlite_db.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class Grid;
class Program;
class QFrame;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The document a card shows, as the sections read it.
struct CardDocument {
    qint64 code = 0;    // Код
    QString stringKey;  // NOM / Nomer
    SqlRows row;        // the document row as last read (one row, or none when it is gone)

    QVariant value(const QString& column) const { return row.isEmpty() ? QVariant() : row.value(0, column); }
    QString text(const QString& column) const { return value(column).toString(); }
};

class CardSection : public QWidget {
    Q_OBJECT
public:
    CardSection(Program& program, const CardKind& kind, const CardSectionInfo& info, QWidget* parent = nullptr);

    const CardSectionInfo& info() const { return info_; }
    CardSectionId id() const { return info_.id; }
    // The section's tool bar (hidden by its restriction), its "MS Excel" button and its list; each may be null.
    QFrame* toolBar() const { return toolBar_; }
    QToolButton* excelButton() const { return excel_; }
    Grid* grid() const { return grid_; }

    // Opens the section's lists for the document.
    virtual void load(const CardDocument& document);
    // Empties the section's entry fields and disables them and its row buttons; a click on a row of the list
    // enables them again (the fields only while the section's tool bar is on for the user).
    virtual void ChangeEditState();
    const QList<QWidget*>& editors() const { return editors_; }
    const QList<QWidget*>& rowButtons() const { return rowButtons_; }

signals:
    // "MS Excel" was pressed and the list exported.
    void exported();

protected:
    Program& program() const { return program_; }
    const CardKind& kind() const { return kind_; }
    QVBoxLayout* pageLayout() const { return layout_; }
    // A tool button on the section's tool bar, placed before the help button.
    QToolButton* addToolButton(const QString& name, const QString& caption);
    // The section's list, added below the tool bar.
    Grid* addGrid(const QString& name);
    void addExcelButton();
    // Loads the rows of a statement into a grid; the focused row is the first.
    void loadGrid(Grid* grid, const QString& sql, const QVariantList& params);
    void ExcelClick();
    // The entry panel below the list and its fields. Fields listed as emptyOnly are emptied but stay enabled.
    QWidget* addEntryPanel();
    QLineEdit* addEditor(const QString& name, const QString& label, bool emptyOnly = false);
    // A button whose use needs a row: disabled by ChangeEditState, enabled by a click on a row.
    void addRowButton(QWidget* button) { rowButtons_ << button; }
    virtual void rowClicked();
    // Another workstation changed a column of the row the editors were filled from since it was read: names the
    // field and the user who last journaled one of titles on the document, and answers whether the user wants the
    // row read again (the editors' changes are then dropped).
    bool askRereadChangedRow(qint64 documentCode, const QString& field, const QStringList& titles);
    // The user may print and export (no IS_PRINT): the row click leaves "MS Excel" and "Печать" off otherwise.
    bool mayPrint() const;
    // The section's tool bar is there for the user (not off or hidden by the rights): only then does a row's
    // click let its entry fields take input; otherwise they show the row.
    bool toolBarUsable() const;

    Grid* grid_ = nullptr;

private:
    Program& program_;
    const CardKind& kind_;
    CardSectionInfo info_;
    QVBoxLayout* layout_ = nullptr;
    QFrame* toolBar_ = nullptr;
    QHBoxLayout* barLayout_ = nullptr;
    QToolButton* excel_ = nullptr;
    QWidget* entryPanel_ = nullptr;
    QList<QWidget*> editors_;
    QList<QWidget*> emptyOnly_;
    QList<QWidget*> rowButtons_;
};
