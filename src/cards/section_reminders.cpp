#include "cards/section_reminders.h"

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
    RzToolButton27 = addToolButton(QStringLiteral("RzToolButton27"), QStringLiteral("Добавить"));
    RzToolButton24 = addToolButton(QStringLiteral("RzToolButton24"), QStringLiteral("Заменить"));
    RzToolButton25 = addToolButton(QStringLiteral("RzToolButton25"), QStringLiteral("Удалить"));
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

    connect(RzToolButton27, &QToolButton::clicked, this, &RemindersSection::RzToolButton27Click);
    connect(RzToolButton24, &QToolButton::clicked, this, &RemindersSection::RzToolButton24Click);
    connect(RzToolButton25, &QToolButton::clicked, this, &RemindersSection::RzToolButton25Click);
    connect(grid_, &Grid::rowActivated, this, &RemindersSection::cxGridDBTableView2CellDblClick);
}

void RemindersSection::load(const CardDocument& document)
{
    document_ = document;
    QVariantList params{kind().napKind, document.stringKey};
    const QString sql =
        QStringLiteral("SELECT n.[KOD] AS [KOD], n.[KOD_DOC] AS [KOD_DOC], n.[IS_DOC] AS [IS_DOC], "
                       "n.[DATE_START] AS [DATE_START], n.[DAY_COUNT] AS [DAY_COUNT], n.[COMMENT] AS [COMMENT], "
                       "n.[DATE_NAP] AS [DATE_NAP], n.[TYPE_NAP] AS [TYPE_NAP], n.[SEND_DATE] AS [SEND_DATE], "
                       "n.[SEND_CHECK] AS [SEND_CHECK], n.[CHECK_CLOSE] AS [CHECK_CLOSE], "
                       "(SELECT t.[NAP_TYPE] FROM [TYPENAP] t WHERE t.[KOD] = n.[TYPE_NAP]) AS [NAP_TYPE] "
                       "FROM [NAP_USER] n WHERE n.[IS_DOC] = ? AND n.[KOD_DOC] = ?") +
        ReminderVisibilityClause(program().CurrentUser, false, params) + QStringLiteral(" ORDER BY n.[KOD]");
    loadGrid(grid_, sql, params);
}

void RemindersSection::reload(const QVariant& key)
{
    writeShown([this] { load(document_); });
    if (key.isValid())
        grid_->setCurrentKey(key);
}

bool RemindersSection::writeShown(const std::function<void()>& write)
{
    return WriteShown(program(), this, write);
}

bool RemindersSection::mayEdit() const
{
    const CurrentUserRecord& user = program().CurrentUser;
    if (document_.stringKey.isEmpty() || user.isOn(info().hideToolbar))
        return false;
    return !RightStepHolds(kind().internal ? RightStep::DocView : RightStep::LtrView, user);
}

QString RemindersSection::number() const
{
    return numberField_ ? numberField_->text() : document_.text(QStringLiteral("NOMER_DOC"));
}

void RemindersSection::journal(const QString& title, const QString& text)
{
    WriteJournal(program(), title, text, QString::number(document_.code), kind().journalTag);
}

void RemindersSection::RzToolButton27Click()
{
    if (!mayEdit())
        return;
    const bool internal = kind().internal;
    NewReminder r;
    r.documentKey = document_.stringKey;
    r.kind = kind().napKind;
    r.eventType = -1;
    const QString date =
        dateField_ ? dateField_->text() : document_.text(internal ? QStringLiteral("DATADOC") : QStringLiteral("Data"));
    r.comment = QStringLiteral("Документ № ") + number() + QStringLiteral(" от ") + date;
    r.document = document_.code;
    r.date = program().today();
    if (internal) {
        r.initiator = initiatorKey ? initiatorKey() : document_.value(QStringLiteral("INI_ID")).toLongLong();
        r.executor = executorKey ? executorKey() : document_.value(QStringLiteral("ISP_ID")).toLongLong();
    } else {
        r.hasParticipants = true;
        if (!writeShown([&] {
                const SqlRows rows = program().mainDb().select(
                    QStringLiteral("SELECT [AGENT_ID], [ROL_AG] FROM [SpisokAG] WHERE [Nom_Ltr] = ? ORDER BY [Код]"),
                    {document_.stringKey});
                for (const QVariantList& row : rows.rows)
                    r.participants << ReminderParticipant{row.at(0).toLongLong(), row.at(1).toString()};
            }))
            return;
    }
    const qint64 key = RunNewReminder(program(), this, r);
    reload(key ? QVariant(key) : QVariant());
    // Only a reminder that exists is journaled as added.
    if (key)
        writeShown([&] {
            journal(internal ? QStringLiteral("Добавление напоминания для внутреннего документа")
                             : QStringLiteral("Добавление напоминания для корреспонденции"),
                    (internal ? QStringLiteral("Добавлено напоминание для внутреннего документа ")
                              : QStringLiteral("Добавлено напоминание для корреспонденции ")) +
                        number());
        });
}

void RemindersSection::RzToolButton24Click()
{
    const int row = grid_->currentRow();
    if (row < 0 || !mayEdit())
        return;
    const QVariant key = grid_->key(row);
    RunExistingReminder(program(), key.toLongLong());
    reload(key);
    const bool internal = kind().internal;
    writeShown([&] {
        journal(internal ? QStringLiteral("Замена напоминания для внутреннего документа")
                         : QStringLiteral("Замена напоминания для корреспонденции"),
                (internal ? QStringLiteral("Заменено напоминание для внутреннего документа ")
                          : QStringLiteral("Заменено напоминание для корреспонденции ")) +
                    number());
    });
}

void RemindersSection::cxGridDBTableView2CellDblClick()
{
    RzToolButton24Click();
}

void RemindersSection::RzToolButton25Click()
{
    const int row = grid_->currentRow();
    if (row < 0 || !mayEdit())
        return;
    if (AskQuestion(program(), QStringLiteral("Удалить значение?"), QuestionYesCancel) != 1)
        return;
    const qint64 key = grid_->key(row).toLongLong();
    const QString comment = grid_->value(row, QStringLiteral("COMMENT")).toString();
    const bool internal = kind().internal;
    SqliteDb& db = program().mainDb();
    // The journal row and the four deletes together: a reminder never loses its users alone.
    writeShown([&] {
        SqlTransaction transaction(db);
        journal(internal ? QStringLiteral("Удаление напоминания для документа")
                         : QStringLiteral("Удаление напоминания для корреспонденции"),
                (internal ? QStringLiteral("Удаление напоминания документа ")
                          : QStringLiteral("Удаление напоминания корреспонденции ")) +
                    number() + QStringLiteral(" ; Значение ") + comment);
        DeleteReminder(db, key);
        transaction.commit();
    });
    reload();
}
