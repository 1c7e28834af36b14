#pragma once
// TypeChooser "Выбор типа документа": the document-type chooser, one for the program. The caller sets
// TypeKind, shows it modally and tests ChosenTypeKey (> 0: a type was chosen) before reading the other
// results. While the number dialog is shown (NumberDialogShown), a choice consumes the type's number.

#include "refbooks/document_types.h"

#include <QDialog>

class Grid;
class Program;
class QToolButton;

class TypeChooser : public QDialog {
    Q_OBJECT
public:
    explicit TypeChooser(Program& program, QWidget* parent = nullptr);

    int TypeKind = 0;  // in: 0 internal, 1 incoming, 2 outgoing
    qint64 ChosenTypeKey = 0;
    QString ChosenTypeName;
    QString ChosenNumber;
    int ChosenAutoNum = 0;
    QString ChosenFolder;
    bool NumberDialogShown = false;

    Grid* gridTypes = nullptr;
    QToolButton* btnChoose = nullptr;  // "Выбрать"
    QToolButton* btnEdit = nullptr;    // "Добавить / Редактировать"

    // The type of that name (letter case ignored) usable for the type kind, added when there is none;
    // 0 for a blank name.
    qint64 FindOrAddDocType(int typeKind, const QString& name);
    // The type's row as the chooser's results; a self-numbering type's number is consumed at once.
    ChosenDocType TakeDocTypeNumber(qint64 typeKey);
    // Shows the chooser for a type kind (0 internal, 1 incoming, 2 outgoing).
    ChosenDocType SelectType(int typeKind);
    // The number dialog sets this while it is shown: a choice then consumes the chosen type's number.
    void setNumberDialogShown(bool shown) { NumberDialogShown = shown; }

public slots:
    void FormShow();
    void ChooseClick();
    void EditClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadList();
    ChosenDocType results() const;

    Program& program_;
};
