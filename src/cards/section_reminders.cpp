/*
 * Lists the reminders of one document and lets the user add, edit and delete them. load keeps the
 * document, and the actions work from that copy together with the card's own number, date and
 * person fields where those were supplied. Adding and editing run the reminder editor, while
 * deletion goes straight to the store; the grid is read again after each. The journal row of an
 * addition is written here as a separate step, whereas a deletion passes its journal text along
 * with the key.
 */
#include "cards/section_reminders.h"

#include "cards/card_reminders_store.h"
#include "cards/card_senders_store.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "reminders/reminder_editor.h"
#include "reminders/reminder_store.h"
#include "users/user_rights.h"

#include <QLineEdit>
#include <QToolButton>

RemindersSection::RemindersSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Reminders), parent)
{
    addButton = addToolButton(QStringLiteral("RzToolButton27"), QStringLiteral("Добавить"));
    replaceButton = addToolButton(QStringLiteral("RzToolButton24"), QStringLiteral("Заменить"));
    deleteButton = addToolButton(QStringLiteral("RzToolButton25"), QStringLiteral("Удалить"));
    addExcelButton();
    grid_ = addGrid(QStringLiteral("cxGridDBTableView2"));
    grid_->setKeyField(QStringLiteral("KOD"));
    grid_->addColumn(QStringLiteral("cxGridDBTableView2DATE_START"), QStringLiteral("DATE_START"),
                     QStringLiteral("Дата события"), GridColumn::Kind::Date);
    grid_->addColumn(QStringLiteral("cxGridDBTableView2NAP_TYPE"), QStringLiteral("NAP_TYPE"),
                     QStringLiteral("Тип события"));
    grid_->addColumn(QStringLiteral("cxGridDBTableView2DAY_COUNT"), QStringLiteral("DAY_COUNT"),
                     QStringLiteral("Напомнить за"), GridColumn::Kind::Number);
    grid_->addColumn(QStringLiteral("cxGridDBTableView2CHECK_CLOSE"), QStringLiteral("CHECK_CLOSE"),
                     QStringLiteral("Задача закрыта"), GridColumn::Kind::Check);
    grid_->addColumn(QStringLiteral("cxGridDBTableView2COMMENT"), QStringLiteral("COMMENT"), QStringLiteral("Описание"),
                     GridColumn::Kind::Text, 300);

    connect(addButton, &QToolButton::clicked, this, &RemindersSection::addReminder);
    connect(replaceButton, &QToolButton::clicked, this, &RemindersSection::editReminder);
    connect(deleteButton, &QToolButton::clicked, this, &RemindersSection::deleteReminder);
    connect(grid_, &Grid::rowActivated, this, &RemindersSection::editReminder);
}

// The current user is part of the query, so two users may see different rows for the same
// document.
void RemindersSection::load(const CardDocument& document)
{
    document_ = document;
    grid_->setRows(CardRemindersStore(program()).rows(kind().info->storedCode, document.stringKey, program().CurrentUser));
}

void RemindersSection::reload(const QVariant& key)
{
    writeShown([this] { load(document_); });
    if (key.isValid())
        grid_->setCurrentKey(key);
}

// Runs a database step for this widget. The result matters where a later step depends on it, as in
// addReminder, which stops when the participants cannot be read.
bool RemindersSection::writeShown(const std::function<void()>& write)
{
    return WriteShown(program(), this, write);
}

// Tests the string key, not the code, because that key is what a new reminder is attached to.
bool RemindersSection::mayEdit() const
{
    const CurrentUserRecord& user = program().CurrentUser;
    if (document_.stringKey.isEmpty() || user.isOn(info().hideToolbar))
        return false;
    return !RightStepHolds(kind().info->isInternal() ? RightStep::DocView : RightStep::LtrView, user);
}

QString RemindersSection::number() const
{
    return numberField_ ? numberField_->text() : document_.text(QStringLiteral("NOMER_DOC"));
}

// Catches nothing itself, so callers run it inside writeShown.
void RemindersSection::journal(const QString& title, const QString& text)
{
    CardRemindersStore(program()).writeJournal({title, text, QString::number(document_.code), kind().info->cardJournalTag});
}

void RemindersSection::addReminder()
{
    if (!mayEdit())
        return;
    const RegisterInfo& info = *kind().info;
    NewReminder r;
    r.documentKey = document_.stringKey;
    r.reg = info.reg;
    r.eventType = -1;
    // The comment starts from what the card shows, falling back to the row when no fields were
    // set: number 15 gives "Документ № 15 от " followed by the date text.
    const QString date = dateField_ ? dateField_->text() : document_.text(info.dateColumn);
    r.comment = QStringLiteral("Документ № ") + number() + QStringLiteral(" от ") + date;
    r.document = document_.code;
    r.date = program().today();
    if (info.isInternal()) {
        // A supplied callback wins even when it returns 0, so a person cleared on the card is not
        // brought back from the stored row. INI_ID and ISP_ID count only when no callback was set.
        r.initiator = initiatorKey ? initiatorKey() : document_.value(QStringLiteral("INI_ID")).toLongLong();
        r.executor = executorKey ? executorKey() : document_.value(QStringLiteral("ISP_ID")).toLongLong();
    } else {
        // Correspondence has a list of participants instead of the two persons. If reading it
        // fails, the editor is not opened, so no reminder is created with participants silently
        // left out.
        r.hasParticipants = true;
        if (!writeShown([&] {
                const SqlRows rows = CardSendersStore(program()).participants(document_.stringKey);
                // The columns are read by position, so the query must keep the key first and the
                // name second.
                for (const QVariantList& row : rows.rows)
                    r.participants << ReminderParticipant{row.at(0).toLongLong(), row.at(1).toString()};
            }))
            return;
    }
    // A key of 0 means no reminder was created; the grid is still read again, but the cursor is
    // not placed.
    const qint64 key = RunNewReminder(program(), this, r);
    reload(key ? QVariant(key) : QVariant());
    // Only a reminder that exists is journaled as added.
    if (key)
        writeShown([&] {
            journal(QStringLiteral("Добавление напоминания для ") + info.genitive,
                    QStringLiteral("Добавлено напоминание для ") + info.genitive + QLatin1Char(' ') + number());
        });
}

void RemindersSection::editReminder()
{
    const int row = grid_->currentRow();
    if (row < 0 || !mayEdit())
        return;
    // The key is taken before the editor runs, because the row index may point at another reminder
    // after the reload.
    const QVariant key = grid_->key(row);
    // The editor journals the change with its save; a refused or cancelled one writes nothing.
    RunExistingReminder(program(), key.toLongLong(), number());
    reload(key);
}

void RemindersSection::deleteReminder()
{
    const int row = grid_->currentRow();
    if (row < 0 || !mayEdit())
        return;
    if (AskQuestion(program(), QStringLiteral("Удалить значение?"), QuestionYesCancel) != 1)
        return;
    // Key and comment are read from the grid before the removal, since the journal text needs
    // them. For an internal document with number 15 and comment "Звонок" it reads "Удаление
    // напоминания документа 15 ; Значение Звонок".
    const qint64 key = grid_->key(row).toLongLong();
    const QString comment = grid_->value(row, QStringLiteral("COMMENT")).toString();
    const bool internal = kind().info->isInternal();
    writeShown([&] {
        CardRemindersStore(program())
            .remove(key, {internal ? QStringLiteral("Удаление напоминания для документа")
                                   : QStringLiteral("Удаление напоминания для корреспонденции"),
                          (internal ? QStringLiteral("Удаление напоминания документа ")
                                    : QStringLiteral("Удаление напоминания корреспонденции "))
                              + number() + QStringLiteral(" ; Значение ") + comment,
                          QString::number(document_.code), kind().info->cardJournalTag});
    });
    // No key is passed because the row should be gone; after a failed removal this shows it still
    // in the list.
    reload();
}
