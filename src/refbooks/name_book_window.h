#pragma once
// A chooser window over a book of names: a tool bar ("Выбрать", "Добавить", "Заменить", "Удалить", help), an
// optional name field and a list of one column. The caller shows it modally; "Выбрать" (and a double click)
// hands the current row to the book's choose and closes.
//
// With a name field, a click on a row loads the name and enables the field, "Заменить" and "Удалить"; moving with
// the keyboard loads the name only; the changes act on the loaded row. Without one, the name is asked with an
// input dialog and the changes act on the current row.

#include "refbooks/name_book_page.h"

#include <QDialog>
#include <QSize>

class QVBoxLayout;

struct NameBookWindowSetup {
    struct Frame {
        QString objectName;
        QString title;
        QSize size;
        QString barName;
        const char* helpKey = "";
    } frame;
    struct List {
        QString gridName;
        QString keyField;
        QString columnName;
        QString nameField;
        QString caption;
        int width = 360;
        QString sql;  // the key and the name
    } list;
    std::function<QVariantList()> listParams;  // the list's parameters, optional
    QString editorName;  // empty: no name field, names come from an input dialog
    QString editorCaption;
    QString addCaption;  // the input dialogs' captions
    QString replaceCaption;
    QString deleteQuestion;  // asked before "Удалить"; "%1" stands for the name
    bool chooseHidden = false;
    bool doubleClickNeedsChoose = false;  // a double click chooses only while "Выбрать" is visible
    NameBookWrites writes;
    std::function<void()> showing;  // on showing, before the list loads; optional
    std::function<void(qint64 key, const QString& name)> choose;  // the current row, before the window closes
};

class NameBookWindow : public QDialog {
    Q_OBJECT
public:
    NameBookWindow(Program& program, NameBookWindowSetup book, QWidget* parent);

    Grid* grid = nullptr;
    QLineEdit* editor = nullptr;  // null without a name field
    QToolButton* btnChoose = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;

public slots:
    void FormShow();
    void AddClick();
    void ReplaceClick();
    void DeleteClick();
    void ChooseClick();
    void RowClick();

protected:
    void showEvent(QShowEvent* event) override;
    void loadList(const QVariant& keepKey = QVariant());

    Program& program_;
    QVBoxLayout* layout_ = nullptr;

private:
    // The row the changes act on: the loaded one with a name field, else the current one; false when none.
    bool target(qint64& key, QString& name) const;
    // The input dialog with that caption, offering name; false when cancelled or left empty.
    bool askName(const QString& caption, QString& name);
    void loadRow(bool enable);
    void resetEditor();
    // The name field emptied and disabled, the list loaded again.
    void restart(const QVariant& keepKey = QVariant());

    NameBookWindowSetup setup_;
    QVariant loadedKey_;  // the row whose name the field holds
};
