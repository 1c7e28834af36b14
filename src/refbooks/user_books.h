#pragma once
// The user-defined books: UserBooksWindow "Пользовательские справочники" keeps the books (USER_SPR_TYPE) and
// answers the book chosen; UserBookValuesWindow "Справочник" keeps one book's values (USER_SPR_VALUE) and answers the
// value chosen. Both are created once at start-up and reset their outputs each time they are shown. Neither
// writes journal rows; values already copied into documents stay as they were.

#include <QDialog>
#include <QString>

struct UserBookTable;
class Grid;
class Program;
class QLineEdit;
class QToolButton;

// The body both windows share: the list of one column, the field under it and the tool bar; "Добавить",
// "Заменить" and "Удалить" write the field's text to the book's table.
class UserBookWindow : public QDialog {
    Q_OBJECT
public:
    Grid* grid = nullptr;
    QLineEdit* field = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnChoose = nullptr;

public slots:
    void FormShow();
    void AddClick();
    void ReplaceClick();
    void DeleteClick();
    virtual void ChooseClick() = 0;

protected:
    struct Book {
        const char* objectName;
        QString title;
        QString prefix;          // of the controls' names
        QString table;
        QString column;          // the names or values
        QString fieldCaption;
        QString ownerColumn;     // the column tying a row to its owner (IDSPR), or empty
        QString deleteQuestion;
    };
    UserBookWindow(Program& program, Book book, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    // The owner's key for ownerColumn.
    virtual QVariant owner() const { return QVariant(); }
    // Clears the outputs before the list loads.
    virtual void resetOutputs() = 0;
    // The current row's key and text from the list (not the field, which may hold an edit not saved).
    bool currentRow(qint64* key, QString* text) const;

    Program& program_;

private:
    void load(const QVariant& keepKey = QVariant());
    void rowToEditor();
    UserBookTable storage() const;

    Book book_;
};

class UserBooksWindow : public UserBookWindow {
    Q_OBJECT
public:
    explicit UserBooksWindow(Program& program, QWidget* parent = nullptr);

    // Outputs: the chosen book's KOD (0 when none) and its name as stored, whatever the name field shows.
    qint64 ChosenBookKey = 0;
    QString ChosenBookName;

    Grid*& gridBooks = grid;
    QLineEdit*& edtBookName = field;  // "Наименование справочника"

public slots:
    void ChooseClick() override;

protected:
    void resetOutputs() override;
};

class UserBookValuesWindow : public UserBookWindow {
    Q_OBJECT
public:
    explicit UserBookValuesWindow(Program& program, QWidget* parent = nullptr);

    // Shows the book's values modally; the chosen value, empty when none was chosen.
    QString ChooseBookValue(qint64 bookKey);

    // Input: the book whose values are listed. Output: the chosen value, empty when none.
    qint64 ValueBookKey = 0;
    QString ChosenBookValue;

    Grid*& gridValues = grid;
    QLineEdit*& edtBookValue = field;  // "Значение"

public slots:
    void ChooseClick() override;

protected:
    QVariant owner() const override { return ValueBookKey; }
    void resetOutputs() override;
};
