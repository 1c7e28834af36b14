#pragma once
// TSelectUser "Выбор пользователя": lists the users by name and group. The caller shows it modally; when
// ChosenUserKey is not 0, ChosenUserName is the chosen user's name. Both are also readable as properties of
// the same names, for callers that reach the window by its objectName.

#include <QDialog>
#include <QString>

class Grid;
class Program;
class QToolButton;

class TSelectUser : public QDialog {
    Q_OBJECT
    Q_PROPERTY(qint64 ChosenUserKey MEMBER ChosenUserKey)
    Q_PROPERTY(QString ChosenUserName MEMBER ChosenUserName)
public:
    explicit TSelectUser(Program& program, QWidget* parent = nullptr);

    qint64 ChosenUserKey = 0;  // USERS.Код, 0 = none chosen
    QString ChosenUserName;

    Grid* cxGrid1DBTableView1 = nullptr;
    QToolButton* RzToolButton2 = nullptr;   // "Выбрать"
    QToolButton* RzToolButton32 = nullptr;  // help

public slots:
    void FormShow();
    void RzToolButton2Click();
    void cxGrid1DBTableView1CellDblClick();
    void RzToolButton32Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Program& program_;
};
