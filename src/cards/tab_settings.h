#pragma once
// TabSettingsDialog "Настройка интерфейса": which tabs of a card kind the current user hides. Created once at start-up;
// the card sets Card and Kind, shows it modally and applies its tab settings afterwards.

#include <QDialog>
#include <QPointer>

class Grid;
class Program;
class QPushButton;
class QTabWidget;

class TabSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TabSettingsDialog(Program& program, QWidget* parent = nullptr);

    // Inputs: the card's page control and its kind (1 internal, 2 correspondence).
    QPointer<QTabWidget> Card;
    int Kind = 1;

    Grid* gridTabs = nullptr;  // USER_ID, TAB_NAME, TAB_CAPTION, SORT, VIS
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void FormShow();
    void SaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Program& program_;
};
