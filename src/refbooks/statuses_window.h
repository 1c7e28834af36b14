#pragma once
// TSPR_STATUS "Справочник. Статус документа": the statuses of one register, a chooser. The caller sets
// StatusKind, shows it modally and reads ChosenStatusKey (0 = nothing chosen) and ChosenStatusName. A second
// instance lives on a tab of the reference-book window, with "Выбрать" hidden. A status is never removed:
// "Удалить" sets IS_DEL = 1.

#include <QDialog>

class Grid;
class Program;
class QRadioButton;
class QToolButton;

class TSPR_STATUS : public QDialog {
    Q_OBJECT
public:
    explicit TSPR_STATUS(Program& program, QWidget* parent = nullptr);

    int StatusKind = 1;  // in: 1 internal documents, 2 correspondence
    qint64 ChosenStatusKey = 0;
    QString ChosenStatusName;

    // Shows the window as a part of another one (no border, no "Выбрать").
    void embed(QWidget* page);

    Grid* gridStatuses = nullptr;
    QRadioButton* rbInternal = nullptr;  // "Внутренние документы"
    QRadioButton* rbExternal = nullptr;  // "Внешние документы"
    QToolButton* btnChoose = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnReplace = nullptr;
    QToolButton* btnDelete = nullptr;

public slots:
    void FormShow();
    void KindClick(int kind);
    void AddClick();
    void ReplaceClick();
    void DeleteClick();
    void ChooseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadList(const QVariant& keepKey = QVariant());
    // The current row's key and name; false when the list is empty.
    bool current(qint64& key, QString& name) const;

    Program& program_;
    bool embedded_ = false;
};
