#pragma once
// The user-defined books: TFormUserTypeSpr "Пользовательские справочники" keeps the books (USER_SPR_TYPE) and
// answers the book chosen; TFormUserSPR "Справочник" keeps one book's values (USER_SPR_VALUE) and answers the
// value chosen. Both are created once at start-up and reset their outputs each time they are shown. Neither
// writes journal rows; values already copied into documents stay as they were.

#include "core/entry_points.h"

#include <QDialog>
#include <QString>

class Grid;
class Program;
class QLineEdit;
class QToolButton;

class TFormUserTypeSpr : public QDialog {
    Q_OBJECT
public:
    explicit TFormUserTypeSpr(Program& program, QWidget* parent = nullptr);

    // Outputs: the chosen book's KOD (0 when none) and its name as stored, whatever the name field shows.
    qint64 ChosenBookKey = 0;
    QString ChosenBookName;

    Grid* gridBooks = nullptr;
    QLineEdit* edtBookName = nullptr;  // "Наименование справочника"
    QToolButton* btnAdd = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnChoose = nullptr;

public slots:
    void FormShow();
    void AddClick();
    void ReplaceClick();
    void DeleteClick();
    void ChooseClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load(const QVariant& keepKey = QVariant());
    void rowToEditor();

    Program& program_;
};

class TFormUserSPR : public QDialog, public UserBookValues {
    Q_OBJECT
public:
    explicit TFormUserSPR(Program& program, QWidget* parent = nullptr);

    QString ChooseBookValue(qint64 bookKey) override;

    // Input: the book whose values are listed. Output: the chosen value, empty when none.
    qint64 ValueBookKey = 0;
    QString ChosenBookValue;

    Grid* gridValues = nullptr;
    QLineEdit* edtBookValue = nullptr;  // "Значение"
    QToolButton* btnAdd = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnChoose = nullptr;

public slots:
    void FormShow();
    void AddClick();
    void ReplaceClick();
    void DeleteClick();
    void ChooseClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load(const QVariant& keepKey = QVariant());
    void rowToEditor();

    Program& program_;
};
