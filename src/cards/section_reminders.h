#pragma once
// Tab "Напоминания": the reminders of the document the user may see, added, changed and deleted through the
// reminder editor.

#include "cards/card_section.h"

#include <functional>

class QLineEdit;

class DateField;

class RemindersSection : public CardSection {
    Q_OBJECT
public:
    RemindersSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;

    // The card's number and date fields as shown, read by "Добавить" and the journal; not owned.
    void setCardFields(QLineEdit* number, DateField* date)
    {
        numberField_ = number;
        dateField_ = date;
    }
    // The person keys of the internal card's "Инициатор/ Должностное лицо" and "Исполнитель" as shown. Unset: the
    // document row's INI_ID and ISP_ID.
    std::function<qint64()> initiatorKey;
    std::function<qint64()> executorKey;

    QToolButton* addButton = nullptr;      // "Добавить"
    QToolButton* replaceButton = nullptr;  // "Заменить"
    QToolButton* deleteButton = nullptr;   // "Удалить"

public slots:
    // "Добавить": a new reminder of the document, journaled when it was created.
    void addReminder();
    // "Заменить" and a double click on a row: the reminder's editor, which journals a save.
    void editReminder();
    // "Удалить": the reminder with its users and a journal row, after a question.
    void deleteReminder();

private:
    // The user may change the reminders: the edit right, not "Только просмотр", a document.
    bool mayEdit() const;
    void reload(const QVariant& key = QVariant());
    bool writeShown(const std::function<void()>& write);
    QString number() const;
    void journal(const QString& title, const QString& text);

    CardDocument document_;
    QLineEdit* numberField_ = nullptr;
    DateField* dateField_ = nullptr;
};
