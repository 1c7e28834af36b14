#pragma once
// ReminderEditor "Редактирование напоминания": the reminder editor, one window for the program. The caller inserts a
// new reminder's row and prepares it (or names an existing one), shows the editor modally and reopens its list;
// RunNewReminder and RunExistingReminder do that for every caller.
//
// Contacts, users and notice dates are written at once; "Сохранить" writes the reminder's own fields. Closing a
// reminder that was never saved deletes it with its lists.

#include "data/register_info.h"
#include "users/mail_account.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class DateField;
class Grid;
class SqliteDb;
class Program;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class QWidget;

// A correspondence participant as the card lists it: AGENT_ID and ROL_AG.
using ReminderParticipant = QPair<qint64, QString>;

class ReminderEditor : public QDialog {
    Q_OBJECT
public:
    explicit ReminderEditor(Program& program, QWidget* parent = nullptr);

    // Inputs set by the caller.
    qint64 ReminderKey = 0;
    int ReminderMode = 1;  // 0 a new row (deleted unless saved), 1 an existing reminder
    // The document number the journal row of a change names (the caller's card shows it); null: the number stored.
    QString journalNumber;
    // Kept from PrepareNewReminder; not stored.
    qint64 ReminderDocKey = 0;
    std::optional<Register> documentRegister() const { return reg_; }
    int days() const { return days_; }
    qint64 eventTypeKey() const { return eventTypeKey_; }
    bool mailing() const { return mailing_; }

    void PrepareNewReminder(int eventType, std::optional<Register> reg,
                            const QList<ReminderParticipant>* participants, const QString& comment, qint64 approver,
                            qint64 user, qint64 executor, qint64 initiator, qint64 document, const QDate& date);
    // Opens the three detail lists of ReminderKey.
    void LoadReminderLists();

    // Controls.
    QLineEdit* eventType = nullptr;          // "Тип события" (read-only; its button chooses)
    QToolButton* eventTypeButton = nullptr;
    DateField* dateEvent = nullptr;          // "Дата события"
    QCheckBox* checkClose = nullptr;         // "закрыто"
    QWidget* documentPanel = nullptr;        // the document field with "Открыть"
    QLineEdit* documentField = nullptr;
    QToolButton* btnOpenDocument = nullptr;
    QPlainTextEdit* memoComment = nullptr;   // "Описание события"
    Grid* contactGrid = nullptr;     // contacts
    Grid* userGrid = nullptr;      // users
    Grid* gridDates = nullptr;               // "Даты уведомления"
    QCheckBox* checkNotSend = nullptr;       // "Не отправлять уведомления"
    QCheckBox* checkSendToDate = nullptr;    // "Отправлять в дату события"
    QCheckBox* checkSendToDates = nullptr;   // "Отправлять в конкретные даты"
    DateField* dateFrom = nullptr;           // "Дата c "
    DateField* dateTo = nullptr;             // "по"
    QProgressBar* progressBar = nullptr;
    QToolButton* btnSave = nullptr;   // "Сохранить"
    QToolButton* btnCancel = nullptr;   // "Отмена"
    QToolButton* btnSendNotice = nullptr;    // "Отправить уведомление"
    QToolButton* btnHelp = nullptr;   // help

public slots:
    void FormShow();
    void save();  // "Сохранить"
    void cancel();  // "Отмена"
    void FormClose();
    void chooseEventType();
    void openDocument();  // "Открыть"
    void addContacts();   // contacts "Добавить"
    void removeCurrentContact();   // contacts "Удалить"
    void addUser();   // users "Добавить"
    void removeCurrentUser();   // users "Удалить"
    void addNoticeDates();   // dates "Добавить"
    void removeCurrentNoticeDate();   // dates "Удалить"
    void toggleContactSend();
    void toggleUserSend();
    void sendNotice();   // "Отправить уведомление"
    void showHelp();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks for the mail password of the account the user's row names and stores it sealed with that account;
    // answers whether it was stored.
    bool enterMailPasswordAgain(const MailAccountDetails& account, const QString& stored);
    // Runs a write; a failure is shown and answers false.
    bool written(const std::function<void()>& write);
    // Flips the send mark of the grid's current row through the store's toggle.
    void toggleSend(Grid* grid, void (*toggle)(SqliteDb&, qint64, qint64));
    void setMailing(bool on);
    // The reminder's own columns that "Сохранить" writes, their values as the fields give them, and captions.
    static QStringList savedColumns();
    QHash<QString, QVariant> savedValues() const;
    static QString columnCaption(const QString& column);
    // Tells that another user changed the column since it was read, and reads the reminder again when asked.
    void changedByOther(const QString& column);
    // Where a change of the reminder is journaled: its document (kDocumentGone when gone), else itself.
    struct JournalObject {
        QString key;
        QString tag;
        QString title;
    };
    JournalObject journalObject() const;
    bool hasDocument() const;

    Program& program_;
    std::optional<Register> reg_;
    int days_ = 1;
    qint64 eventTypeKey_ = 0;
    bool mailing_ = false;
    bool closed_ = false;
    QString documentKey_;  // KOD_DOC as read by FormShow
    QString documentNumber_;  // its document's number as read by FormShow
    QHash<QString, QVariant> read_;   // the reminder's own columns as FormShow read them
    QHash<QString, QVariant> shown_;  // an existing reminder: what the fields gave when it was read
    std::optional<Register> documentReg_;  // IS_DOC as read by FormShow
};

// What a caller passes for a new reminder (see PrepareNewReminder).
struct NewReminder {
    QString documentKey = QStringLiteral("0");  // KOD_DOC
    std::optional<Register> reg;  // none: no document
    int eventType = -1;
    bool hasParticipants = false;
    QList<ReminderParticipant> participants;
    QString comment;
    qint64 approver = 0;
    qint64 executor = 0;
    qint64 initiator = 0;
    qint64 document = 0;
    QDate date;
};

// The caller protocol: inserts the row, prepares the editor and shows it. Answers the reminder's KOD when it
// exists afterwards (it was saved), else 0; a failed insert is shown and answers 0.
qint64 RunNewReminder(Program& program, QWidget* parent, const NewReminder& reminder);
// Shows the editor for an existing reminder; answers whether it was saved. number: the document number its journal
// row names (null: the number stored).
bool RunExistingReminder(Program& program, qint64 reminder, const QString& number = QString());
// Opens the card of a reminder's document (by its register and string key) modally, when the document exists
// and the user may open it. Database errors reach the caller.
void OpenReminderDocument(Program& program, std::optional<Register> reg, const QString& documentKey);
