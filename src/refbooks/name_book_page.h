#pragma once
// A tab of the reference-book window that keeps a book of names (contact kinds, positions, departments):
// a list of one column, an editing panel with one name field and the tool bar of the editing pattern.
//
// Object names follow the book's prefix P: grid "gridPs", editing panel "panelPEdit" (field and tool bar),
// field "edtP", tool bar given by its description, buttons "btnPChoose", "btnPNew", "btnPCancel", "btnPSave",
// "btnPReplace", "btnPDelete", "btnPHelp"; "Заменить" and "Удалить" sit in the group "panelPChange", which
// rights disable as a whole.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QWidget>

#include <functional>

class EditPattern;
class Grid;
class Program;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class ReferenceBooksWindow;

// The statements of a book of names; add answers the new key (0: nothing added), replace whether the row was
// changed (it shows its own refusals). Each throws AppError on a failed write.
struct NameBookWrites {
    std::function<qint64(const QString& name)> add;
    std::function<bool(qint64 key, const QString& name)> replace;
    std::function<void(qint64 key)> remove;
};

// The department writes; a rename to a name in use is refused with its message, shown over window.
NameBookWrites DepartmentWrites(Program& program, QWidget* window);

// A list of one name column without a filter row.
Grid* makeNameGrid(QWidget* parent, const QString& objectName, const QString& keyField, const QString& columnName,
                   const QString& nameField, const QString& caption, int width);
// Fills the list; a failure leaves it as it was. keepKey: the row made current.
void loadNameList(Program& program, Grid* grid, const QString& sql, const QVariantList& params = {},
                  const QVariant& keepKey = QVariant());

struct NameBookPageSetup {
    QString prefix;          // "Position", "ContactKind", "Department"
    QString barName;         // objectName of the tool bar
    QString listCaption;     // the list column
    QString editorCaption;   // the label of the name field
    QString nameField;       // the list's name column
    const char* helpKey = "";
    QString listSql;         // Код and the name
    QString deleteQuestion;  // asked before "Удалить"
    bool keyboardLoads = true;   // moving with the keyboard loads the row (without enabling anything)
    bool chooseButton = false;   // a "Выбрать" that stays hidden unless the caller shows it
    NameBookWrites writes;
};

class NameBookPage : public QWidget {
    Q_OBJECT
public:
    NameBookPage(Program& program, ReferenceBooksWindow& form, NameBookPageSetup desc, QWidget* parent);

    void load(const QVariant& keepKey = QVariant());  // a failure leaves the list as it was
    void viewing();
    QVariant currentKey() const;
    QString currentName() const;

    Grid* grid = nullptr;
    QLineEdit* editor = nullptr;
    QWidget* panel = nullptr;
    QFrame* bar = nullptr;
    QToolButton* btnChoose = nullptr;
    QToolButton* btnNew = nullptr;
    QToolButton* btnCancel = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;
    QLabel* hint = nullptr;
    EditPattern* pattern = nullptr;

signals:
    void chosen();  // "Выбрать" or a double click on a row (books with a "Выбрать" only)

public slots:
    void NewClick();
    void CancelClick();
    void SaveClick();
    void ReplaceClick();
    void DeleteClick();
    void RowClick();

private:
    void loadRow(bool enable);

    Program& program_;
    ReferenceBooksWindow& form_;
    NameBookPageSetup setup_;
};
