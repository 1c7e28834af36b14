#pragma once
// TFormActionEdit "Типы событий": the event types of reminders, a chooser. The caller shows it modally and,
// when ChosenEventTypeKey is not 0, takes the name from the list's current row (currentEventTypeName()).
// "Удалить" sets IS_DEL = 1; a type added here has IS_DEL empty, a replaced one 0.

#include <QDialog>

class Grid;
class Program;
class QToolButton;

class TFormActionEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormActionEdit(Program& program, QWidget* parent = nullptr);

    qint64 ChosenEventTypeKey = 0;
    QString currentEventTypeName() const;

    Grid* gridEventTypes = nullptr;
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadList(const QVariant& keepKey = QVariant());
    bool current(qint64& key, QString& name) const;

    Program& program_;
};
