#pragma once
// TypeChooser "Выбор типа документа": the document-type chooser, one for the program. The caller sets
// TypeKind, shows it modally and tests ChosenTypeKey (> 0: a type was chosen) before reading the other
// results. While the number dialog is shown (NumberDialogShown), a choice consumes the type's number.

#include "core/entry_points.h"

#include <QDialog>

class Grid;
class Program;
class QToolButton;

class TypeChooser : public QDialog, public DocumentTypes {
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

    // DocumentTypes
    qint64 FindOrAddDocType(int typeKind, const QString& name) override;
    ChosenDocType TakeDocTypeNumber(qint64 typeKey) override;
    ChosenDocType SelectType(int typeKind) override;
    void setNumberDialogShown(bool shown) override { NumberDialogShown = shown; }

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
