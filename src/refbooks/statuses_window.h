#pragma once
// StatusesWindow "Справочник. Статус документа": the statuses of one register, a chooser. The caller sets
// StatusRegister, shows it modally and reads ChosenStatusKey (0 = nothing chosen) and ChosenStatusName. A second
// instance lives on a tab of the reference-book window, with "Выбрать" hidden. A status is never removed:
// "Удалить" sets IS_DEL = 1.

#include "data/register_info.h"
#include "refbooks/name_book_window.h"

class QRadioButton;

class StatusesWindow : public NameBookWindow {
    Q_OBJECT
public:
    explicit StatusesWindow(Program& program, QWidget* parent = nullptr);

    Register StatusRegister = Register::Internal;  // in
    qint64 ChosenStatusKey = 0;
    QString ChosenStatusName;

    // Shows the window as a part of another one (no border, no "Выбрать").
    void embed(QWidget* page);

    Grid* gridStatuses = grid;
    QRadioButton* rbInternal = nullptr;  // "Внутренние документы"
    QRadioButton* rbExternal = nullptr;  // "Внешние документы"

public slots:
    void KindClick(Register reg);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool embedded_ = false;
};
