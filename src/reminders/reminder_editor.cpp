/*
 * Edits one reminder, the row under ReminderKey, in a modal window that is reused from one call to
 * the next. RunNewReminder inserts the row first, with ReminderMode 0, because people and notice
 * dates are stored under its key as soon as they are added; RunExistingReminder opens a stored row
 * with mode 1. Showing the window runs FormShow, which records the stored values (read_) and, for
 * an existing reminder, the displayed ones (shown_); save compares the fields with them. Saving
 * and cancelling both end in done and FormClose, which deletes a new reminder that was not saved.
 */
#include "reminders/reminder_editor.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "data/row_update.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/tool_bar_button.h"
#include "platform_ui/window_finish.h"
#include "refbooks/event_types_window.h"
#include "refbooks/reference_books.h"
#include "reminders/reminder_store.h"
#include "users/user_chooser.h"
#include "platform_ui/standard_icons.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The longest range of notice dates one "Добавить" adds.
constexpr qint64 kMaxDateRange = 366;

// A group box holding a grid with "Добавить" and "Удалить" above it.
Grid* listGroup(QWidget* parent, QLayout* into, const QString& title, const char* add, const char* remove,
                QToolButton** addButton, QToolButton** removeButton, const char* gridName)
{
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    *addButton = toolBarButton(group, bar, add, QStringLiteral("Добавить"));
    *removeButton = toolBarButton(group, bar, remove, QStringLiteral("Удалить"));
    bar->addStretch(1);
    layout->addLayout(bar);
    auto* grid = new Grid(group);
    grid->setObjectName(QString::fromLatin1(gridName));
    grid->setKeyField(QStringLiteral("KOD"));
    grid->setMinimumHeight(90);
    layout->addWidget(grid, 1);
    into->addWidget(group);
    return grid;
}

}  // namespace

ReminderEditor::ReminderEditor(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TNAPEDIT"));
    setWindowTitle(QStringLiteral("Редактирование напоминания"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    btnSave = toolBarButton(this, bar, "RzToolButton23", QStringLiteral("Сохранить"));
    btnCancel = toolBarButton(this, bar, "RzToolButton26", QStringLiteral("Отмена"));
    btnSendNotice = toolBarButton(this, bar, "RzToolButton2", QStringLiteral("Отправить уведомление"));
    bar->addStretch(1);
    btnHelp = toolBarButton(this, bar, "RzToolButton35", QString());
    btnHelp->setProperty("helpKey", QStringLiteral("DocNap"));
    btnHelp->setToolTip(QStringLiteral("DocNap"));
    btnHelp->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    layout->addLayout(bar);

    auto* columns = new QHBoxLayout;
    layout->addLayout(columns, 1);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    auto* fields = new QFormLayout;
    auto* typeRow = new QWidget(this);
    auto* typeLayout = new QHBoxLayout(typeRow);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    eventType = new QLineEdit(typeRow);
    eventType->setObjectName(QStringLiteral("eventType"));
    // Typing is barred because the text stands for eventTypeKey_; chooseEventType,
    // PrepareNewReminder and FormShow set the two together.
    eventType->setReadOnly(true);
    eventTypeButton = new QToolButton(typeRow);
    eventTypeButton->setObjectName(QStringLiteral("eventTypeButton"));
    eventTypeButton->setText(QStringLiteral("..."));
    typeLayout->addWidget(eventType, 1);
    typeLayout->addWidget(eventTypeButton);
    auto* typeLabel = new QLabel(QStringLiteral("Тип события"), this);
    typeLabel->setBuddy(eventType);
    fields->addRow(typeLabel, typeRow);

    auto* dateRow = new QWidget(this);
    auto* dateLayout = new QHBoxLayout(dateRow);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateEvent = new DateField(dateRow);
    dateEvent->setObjectName(QStringLiteral("dateEvent"));
    checkClose = new QCheckBox(QStringLiteral("закрыто"), dateRow);
    checkClose->setObjectName(QStringLiteral("checkClose"));
    dateLayout->addWidget(dateEvent);
    dateLayout->addWidget(checkClose);
    dateLayout->addStretch(1);
    auto* dateLabel = new QLabel(QStringLiteral("Дата события"), this);
    dateLabel->setBuddy(dateEvent->editor());
    fields->addRow(dateLabel, dateRow);

    documentPanel = new QWidget(this);
    documentPanel->setObjectName(QStringLiteral("documentPanel"));
    auto* docLayout = new QHBoxLayout(documentPanel);
    docLayout->setContentsMargins(0, 0, 0, 0);
    documentField = new QLineEdit(documentPanel);
    documentField->setObjectName(QStringLiteral("cxButtonEdit1"));
    documentField->setReadOnly(true);
    btnOpenDocument = new QToolButton(documentPanel);
    btnOpenDocument->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    btnOpenDocument->setText(QStringLiteral("Открыть"));
    docLayout->addWidget(documentField, 1);
    docLayout->addWidget(btnOpenDocument);
    auto* docLabel = new QLabel(QStringLiteral("Документ"), this);
    docLabel->setBuddy(documentField);
    fields->addRow(docLabel, documentPanel);
    left->addLayout(fields);

    auto* commentLabel = new QLabel(QStringLiteral("Описание события"), this);
    memoComment = new QPlainTextEdit(this);
    memoComment->setObjectName(QStringLiteral("memoComment"));
    commentLabel->setBuddy(memoComment);
    left->addWidget(commentLabel);
    left->addWidget(memoComment, 1);

    // b and c are overwritten by each listGroup call below, so the connections of one list must be
    // made before the next list is built.
    QToolButton* b = nullptr;
    QToolButton* c = nullptr;
    contactGrid = listGroup(this, left, QStringLiteral("Контактные лица документа"), "RzToolButton6",
                            "RzToolButton9", &b, &c, "cxGrid1DBTableView1");
    connect(b, &QToolButton::clicked, this, &ReminderEditor::addContacts);
    connect(c, &QToolButton::clicked, this, &ReminderEditor::removeCurrentContact);
    contactGrid->addColumn(QStringLiteral("contactFIO"), QStringLiteral("FIO"), QStringLiteral("Наименование"),
                           GridColumn::Kind::Text, 160);
    contactGrid->addColumn(QStringLiteral("contactCON_TYPE"), QStringLiteral("CON_TYPE"), QStringLiteral("Тип"));
    contactGrid->addColumn(QStringLiteral("contactMAIL"), QStringLiteral("MAIL"), QStringLiteral("E-MAIL"));
    contactGrid->addColumn(QStringLiteral("contactSEND_CHECK"), QStringLiteral("SEND_CHECK"),
                           QStringLiteral("Отправлять уведомление на e-mail"), GridColumn::Kind::Check);

    userGrid = listGroup(this, right, QStringLiteral("Доступно для пользователей"), "RzToolButton3",
                         "RzToolButton4", &b, &c, "cxGridDBTableView1");
    connect(b, &QToolButton::clicked, this, &ReminderEditor::addUser);
    connect(c, &QToolButton::clicked, this, &ReminderEditor::removeCurrentUser);
    userGrid->addColumn(QStringLiteral("userNAMEUSER"), QStringLiteral("NAMEUSER"), QStringLiteral("Наименование"),
                        GridColumn::Kind::Text, 160);
    userGrid->addColumn(QStringLiteral("userMAIL"), QStringLiteral("MAIL"), QStringLiteral("E-MAIL"));
    userGrid->addColumn(QStringLiteral("userSEND_CHECK"), QStringLiteral("SEND_CHECK"),
                        QStringLiteral("Отправлять уведомление на e-mail"), GridColumn::Kind::Check);

    auto* settings = new QGroupBox(QStringLiteral("Настройки отправки уведомлений"), this);
    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->setContentsMargins(4, 4, 4, 4);
    checkNotSend = new QCheckBox(QStringLiteral("Не отправлять уведомления"), settings);
    checkNotSend->setObjectName(QStringLiteral("checkNotSend"));
    checkSendToDate = new QCheckBox(QStringLiteral("Отправлять в дату события"), settings);
    checkSendToDate->setObjectName(QStringLiteral("checkSendToDate"));
    checkSendToDate->setChecked(true);
    checkSendToDates = new QCheckBox(QStringLiteral("Отправлять в конкретные даты"), settings);
    checkSendToDates->setObjectName(QStringLiteral("checkSendToDates"));
    settingsLayout->addWidget(checkNotSend);
    settingsLayout->addWidget(checkSendToDate);
    settingsLayout->addWidget(checkSendToDates);
    auto* range = new QHBoxLayout;
    auto* fromLabel = new QLabel(QStringLiteral("Дата c "), settings);
    dateFrom = new DateField(settings);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    fromLabel->setBuddy(dateFrom->editor());
    auto* toLabel = new QLabel(QStringLiteral("по"), settings);
    dateTo = new DateField(settings);
    dateTo->setObjectName(QStringLiteral("dateTo"));
    toLabel->setBuddy(dateTo->editor());
    range->addWidget(fromLabel);
    range->addWidget(dateFrom);
    range->addWidget(toLabel);
    range->addWidget(dateTo);
    range->addStretch(1);
    settingsLayout->addLayout(range);
    gridDates = listGroup(settings, settingsLayout, QStringLiteral("Даты уведомления"), "RzToolButton5",
                          "RzToolButton7", &b, &c, "gridDates");
    connect(b, &QToolButton::clicked, this, &ReminderEditor::addNoticeDates);
    connect(c, &QToolButton::clicked, this, &ReminderEditor::removeCurrentNoticeDate);
    gridDates->addColumn(QStringLiteral("datesNAP_DATE"), QStringLiteral("NAP_DATE"),
                         QStringLiteral("Даты уведомления"), GridColumn::Kind::Date);
    right->addWidget(settings, 1);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setMaximumHeight(12);
    layout->addWidget(progressBar);

    connect(btnSave, &QToolButton::clicked, this, &ReminderEditor::save);
    connect(btnCancel, &QToolButton::clicked, this, &ReminderEditor::cancel);
    connect(btnSendNotice, &QToolButton::clicked, this, &ReminderEditor::sendNotice);
    connect(btnHelp, &QToolButton::clicked, this, &ReminderEditor::showHelp);
    connect(eventTypeButton, &QToolButton::clicked, this, &ReminderEditor::chooseEventType);
    connect(btnOpenDocument, &QToolButton::clicked, this, &ReminderEditor::openDocument);
    connect(contactGrid, &Grid::rowActivated, this, &ReminderEditor::toggleContactSend);
    connect(userGrid, &Grid::rowActivated, this, &ReminderEditor::toggleUserSend);
    resize(1000, 640);
}

// Runs database work and turns a std::exception into an error box, so the slots need no handlers
// of their own. The answer tells the caller whether to go on; what was written before the
// exception is not undone here.
bool ReminderEditor::written(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
        return false;
    }
}

// The lists are replaced whole, so the selected contact and user are remembered by key and
// selected again afterwards; the dates get no such treatment. Exceptions pass through, so callers
// run it inside written or under a try of their own.
void ReminderEditor::LoadReminderLists()
{
    const ReminderLists lists = ReadReminderLists(program_.mainDb(), ReminderKey);
    const QVariant key = contactGrid->currentKey();
    contactGrid->setRows(lists.contacts);
    contactGrid->setCurrentKey(key);
    const QVariant userKey = userGrid->currentKey();
    userGrid->setRows(lists.users);
    userGrid->setCurrentKey(userKey);
    gridDates->setRows(lists.dates);
}

// Fills the fields of a reminder already inserted under ReminderKey, before the window is shown.
// FormShow leaves the date, type, comment and boxes alone in mode 0, so what is set here is what
// the user first sees. Exceptions are left to RunNewReminder, which then deletes the row.
void ReminderEditor::PrepareNewReminder(int eventTypeArg, std::optional<Register> reg,
                                        const QList<ReminderParticipant>* participants, const QString& comment,
                                        qint64 approver, qint64 user, qint64 executor, qint64 initiator,
                                        qint64 document, const QDate& date)
{
    LoadReminderLists();
    dateEvent->setDate(date);
    checkNotSend->setChecked(false);
    checkSendToDate->setChecked(true);
    checkSendToDates->setChecked(false);
    checkClose->setChecked(false);
    days_ = 1;
    documentField->clear();
    eventType->clear();
    // The window may still hold the former reminder's type; if the lookup below finds nothing, key
    // 0 and an empty text remain.
    eventTypeKey_ = 0;

    SqliteDb& db = program_.mainDb();
    if (eventTypeArg == 0) {
        eventTypeKey_ = ApprovalEventType(db);
        eventType->setText(QStringLiteral("Согласование"));
    } else {
        if (const std::optional<EventTypeName> type = FindEventType(db, eventTypeArg)) {
            eventTypeKey_ = type->key;
            eventType->setText(type->name);
        }
    }
    reg_ = reg;
    if (document != 0)
        ReminderDocKey = document;

    memoComment->setPlainText(comment);
    ReminderStartingPeople people;
    people.initiator = initiator;
    people.executor = executor;
    people.user = user;
    people.approver = approver;
    if (participants)
        people.others = *participants;
    AddReminderPeople(db, ReminderKey, program_.CurrentUser.UserKey.toLongLong(), people);
    // Read a second time because AddReminderPeople may just have added rows under the key.
    LoadReminderLists();
}

void ReminderEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is restored
    // after being minimised; reloading then would discard what the user has typed.
    if (!event->spontaneous()) {
        // Arms FormClose again, since the window is reused and the last closing left the flag set.
        closed_ = false;
        written([this] { FormShow(); });
    }
}

// Loads the row and takes the baseline a later save is compared with. It runs at each opening and
// again from changedByOther when the user agrees to reload. The document fields and both baselines
// are cleared before the empty check, so a row that is gone leaves nothing of another reminder's
// document behind.
void ReminderEditor::FormShow()
{
    LoadReminderLists();
    const SqlRows rows = ReadReminder(program_.mainDb(), ReminderKey);
    documentPanel->hide();
    documentField->clear();
    documentKey_.clear();
    documentNumber_.clear();
    documentReg_.reset();
    read_.clear();
    shown_.clear();
    if (rows.isEmpty())
        return;
    // Kept as stored, before any conversion for display: save passes these on as the values the
    // row is expected to still have.
    for (const QString& column : savedColumns())
        read_.insert(column, rows.value(0, column));
    auto v = [&rows](const char* column) { return rows.value(0, QString::fromLatin1(column)); };
    documentKey_ = v("KOD_DOC").toString();
    documentReg_ = RegisterInfo::ofStoredCode(v("IS_DOC").toInt());
    if (documentReg_) {
        const Register reg = *documentReg_;
        const QString number = v(reg == Register::Internal ? "DOCNUMERS" : "LTRNUMERS").toString();
        const QString date = v(reg == Register::Internal ? "DOCDATES" : "LTRDATES").toString();
        documentNumber_ = number;
        documentField->setText(number + QStringLiteral(" от ") + date);
        documentField->setToolTip(number);
        documentPanel->show();
    }
    // A new reminder keeps the fields PrepareNewReminder filled, and shown_ stays empty, which
    // makes save compare with read_ instead.
    if (ReminderMode == 1) {
        dateEvent->setText(QString());
        // The first ten characters drop a time part: "2024-03-05T00:00:00" is read as
        // "2024-03-05".
        const QDate start = QDate::fromString(v("DATE_START").toString().left(10), Qt::ISODate);
        dateEvent->setDate(start);
        // A NULL count is shown as 1 while read_ still holds the NULL; this is one reason why
        // shown_ is kept apart.
        days_ = v("DAY_COUNT").isNull() ? 1 : v("DAY_COUNT").toInt();
        memoComment->setPlainText(v("COMMENT").toString());
        reg_ = documentReg_;
        checkClose->setChecked(v("CHECK_CLOSE").toInt() != 0);
        checkNotSend->setChecked(v("NOTSEND").toInt() != 0);
        checkSendToDate->setChecked(v("SEND_TODATE").toInt() != 0);
        checkSendToDates->setChecked(v("SEND_TODATES").toInt() != 0);
        const QVariant typeName = v("NAP_TYPE");
        // Without a type name the key becomes 0 too. shown_ is taken afterwards and then also
        // holds 0, so a save does not touch TYPE_NAP unless the user picks a type.
        eventTypeKey_ = typeName.isNull() ? 0 : v("TYPE_NAP").toLongLong();
        eventType->setText(typeName.toString());
        // What the editor shows of an existing reminder: a save writes what differs from it. A new one is written
        // whole, as prepared.
        shown_ = savedValues();
    }
}

// The one list of columns a save covers. FormShow fills read_ from it and save walks it, so a new
// column also needs an entry in savedValues, or its value would be invalid, and one in
// columnCaption for a readable message.
QStringList ReminderEditor::savedColumns()
{
    return {QStringLiteral("DATE_START"), QStringLiteral("DAY_COUNT"),    QStringLiteral("DATE_NAP"),
            QStringLiteral("COMMENT"),    QStringLiteral("IS_DOC"),       QStringLiteral("TYPE_NAP"),
            QStringLiteral("CHECK_CLOSE"), QStringLiteral("NOTSEND"),     QStringLiteral("SEND_TODATE"),
            QStringLiteral("SEND_TODATES")};
}

// Turns the fields into the form used for storing: ISO dates, 1 or 0 for boxes, 0 for no register.
// DATE_NAP has no field of its own; it is derived from the event date and days_, and is empty when
// the date is invalid.
QHash<QString, QVariant> ReminderEditor::savedValues() const
{
    const QDate date = dateEvent->date();
    return {{QStringLiteral("DATE_START"), isoDate(date)},
            {QStringLiteral("DAY_COUNT"), days_},
            {QStringLiteral("DATE_NAP"), date.isValid() ? isoDate(ReminderNoticeDate(date, days_)) : QString()},
            {QStringLiteral("COMMENT"), memoComment->toPlainText()},
            {QStringLiteral("IS_DOC"), reg_ ? RegisterInfo::of(*reg_).storedCode : 0},
            {QStringLiteral("TYPE_NAP"), eventTypeKey_},
            {QStringLiteral("CHECK_CLOSE"), checkClose->isChecked() ? 1 : 0},
            {QStringLiteral("NOTSEND"), checkNotSend->isChecked() ? 1 : 0},
            {QStringLiteral("SEND_TODATE"), checkSendToDate->isChecked() ? 1 : 0},
            {QStringLiteral("SEND_TODATES"), checkSendToDates->isChecked() ? 1 : 0}};
}

QString ReminderEditor::columnCaption(const QString& column)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("DATE_START"), QStringLiteral("Дата события")},
        {QStringLiteral("DAY_COUNT"), QStringLiteral("Напомнить за")},
        {QStringLiteral("DATE_NAP"), QStringLiteral("Дата уведомления")},
        {QStringLiteral("COMMENT"), QStringLiteral("Описание события")},
        {QStringLiteral("IS_DOC"), QStringLiteral("Документ")},
        {QStringLiteral("TYPE_NAP"), QStringLiteral("Тип события")},
        {QStringLiteral("CHECK_CLOSE"), QStringLiteral("закрыто")},
        {QStringLiteral("NOTSEND"), QStringLiteral("Не отправлять уведомления")},
        {QStringLiteral("SEND_TODATE"), QStringLiteral("Отправлять в дату события")},
        {QStringLiteral("SEND_TODATES"), QStringLiteral("Отправлять в конкретные даты")}};
    return captions.value(column, column);
}

bool ReminderEditor::hasDocument() const
{
    // A register alone is not enough: a stored key that is empty or "0" also means no document.
    return documentReg_ && !documentKey_.isEmpty() && documentKey_ != QLatin1String("0");
}

// Gives the key, tag and title both for writing a journal entry (save) and for finding the last
// one (changedByOther), so the two look under the same object.
ReminderEditor::JournalObject ReminderEditor::journalObject() const
{
    // A reminder of a document is journaled under the document, one of no document under itself.
    if (!hasDocument())
        return {QString::number(ReminderKey), QStringLiteral("NAP"), QStringLiteral("Замена напоминания")};
    const RegisterInfo& info = RegisterInfo::of(*documentReg_);
    const QVariant code = ReminderDocumentCode(program_.mainDb(), info.reg, documentKey_);
    // With the document gone there is no key to journal under. In changedByOther, written shows
    // this error and the question still follows, with the mark left at its default.
    if (!code.isValid() || code.isNull())
        throw DatabaseError(kDocumentGone);
    return {code.toString(), info.cardJournalTag, QStringLiteral("Замена напоминания для ") + info.genitive};
}

// Tells the user which field someone else changed and offers to reload. Agreeing runs FormShow,
// which replaces the typed values and read_; declining leaves both, so the next save is checked
// against the same old values.
void ReminderEditor::changedByOther(const QString& column)
{
    JournalMark mark;
    written([&] {
        const JournalObject object = journalObject();
        mark = LastJournalMark(program_, object.key, object.tag, {object.title});
    });
    const QString text = ChangedByOtherText(QStringLiteral("Поле \"%1\"").arg(columnCaption(column)), mark)
                         + QStringLiteral("\nОбновить напоминание? Ваши изменения будут потеряны.");
    if (AskQuestion(program_, text, QuestionYesCancel) == 1)
        written([this] { FormShow(); });
}

// Collects the fields that differ from the baseline and hands each to SaveReminder with the value
// read earlier. If CHECK_CLOSE was read as 0 and is ticked now, writes gets the column with 0 and
// 1, while an untouched COMMENT of an existing reminder is left out of it. After an error or a
// missing row the window stays open with the input intact; a conflict goes to changedByOther.
void ReminderEditor::save()
{
    if (mailing_ || !AcceptTypedInputs(program_.dialogs(), dateEvent))
        return;
    const QDate date = dateEvent->date();
    if (!date.isValid()) {
        program_.dialogs().message(this, QStringLiteral("Не указана дата события"));
        return;
    }
    SqliteDb& db = program_.mainDb();
    // Set inside the lambda and acted on after it, so the message boxes open once the database
    // work is over.
    bool gone = false;
    QString changedColumn;
    const bool ok = written([&] {
        // The fields changed here (all of a new reminder), each only when nobody changed it since it was read.
        const QHash<QString, QVariant> values = savedValues();
        ReminderSave save;
        save.read = read_;
        for (const QString& column : savedColumns()) {
            const QVariant value = values.value(column);
            // An existing reminder is compared with what was displayed, not with what was stored:
            // a NULL day count shown as 1 must not count as an edit. A new one is compared with
            // its inserted row, and when no row was read every column counts as changed.
            const bool changed = ReminderMode == 1 && !shown_.isEmpty()
                                     ? !SameStoredValue(value, shown_.value(column))
                                     : !SameStoredValue(value, read_.value(column)) || read_.isEmpty();
            if (changed)
                save.writes.append({column, read_.value(column), value});
            save.whole.append({column, value});
        }
        save.removeNoticeDates = checkNotSend->isChecked();
        // A change of an existing reminder is journaled with its save, whoever called the editor.
        if (ReminderMode == 1)
            save.journal = [&] {
                // The callback captures locals by reference, so it must not be kept beyond this
                // call. journalNumber wins over the number read from the row unless it is null; an
                // empty string that is not null is used as it is.
                const JournalObject object = journalObject();
                const QString text =
                    hasDocument() ? QStringLiteral("Заменено напоминание для ") + RegisterInfo::of(*documentReg_).genitive
                                       + QLatin1Char(' ') + (journalNumber.isNull() ? documentNumber_ : journalNumber)
                                 : QStringLiteral("Заменено напоминание ; Значение ")
                                       + ReadReminder(db, ReminderKey).value(0, QStringLiteral("COMMENT")).toString();
                WriteJournal(program_, object.title, text, object.key, object.tag);
            };
        const RowUpdate update = SaveReminder(db, ReminderKey, save);
        gone = update.outcome == RowUpdate::Outcome::Gone;
        if (update.outcome == RowUpdate::Outcome::Changed)
            changedColumn = update.changedColumn;
    });
    if (!ok)
        return;
    if (gone) {
        program_.dialogs().message(
            this, QStringLiteral("Напоминание удалено другим пользователем. Изменения не сохранены."));
        return;
    }
    if (!changedColumn.isEmpty()) {
        changedByOther(changedColumn);
        return;
    }
    // Must precede accept: that leads to done and FormClose, which delete a reminder whose mode is
    // not 1, and the row just saved would be lost.
    ReminderMode = 1;
    accept();
}

void ReminderEditor::cancel()
{
    reject();
}

// QDialog sends accept, reject and the window's close button through here, so the clean-up hangs
// on this one place. FormClose comes first, so an unsaved row is already dealt with when
// RunNewReminder checks whether it exists.
void ReminderEditor::done(int result)
{
    // While mailing the window stays: its loop works on this reminder.
    if (mailing_)
        return;
    FormClose();
    QDialog::done(result);
}

// Deletes a new reminder that was not saved; mode 1 marks a row that existed before or has just
// been saved. The flag limits this to one run per showing, until showEvent clears it.
void ReminderEditor::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    if (ReminderMode == 1 || ReminderKey == 0 || !program_.mainDbOpen())
        return;
    written([this] { DeleteReminder(program_.mainDb(), ReminderKey); });
}

void ReminderEditor::chooseEventType()
{
    EventTypesWindow* book = program_.windows().find<EventTypesWindow>();
    if (!book)
        return;
    program_.dialogs().execModal(*book);
    // With 0 the former type stays. The key and the text change together because savedValues
    // stores the key while the user sees the text.
    if (book->ChosenEventTypeKey != 0) {
        eventTypeKey_ = book->ChosenEventTypeKey;
        eventType->setText(book->currentEventTypeName());
    }
}

void ReminderEditor::openDocument()
{
    written([this] { OpenReminderDocument(program_, documentReg_, documentKey_); });
}

// Adds the persons picked in the reference books and selects the last one added. Each insert is
// run by itself, and the loop ends at the first person already listed or the first error: with A,
// B and C picked and B listed, A is added, the message appears and C is not tried.
void ReminderEditor::addContacts()
{
    ReferenceBooksWindow* books = program_.windows().find<ReferenceBooksWindow>();
    if (!books || mailing_)
        return;
    books->preparePersons();
    // Multiple selection is switched on for this pick alone, as the window belongs to the program
    // and not to this editor.
    books->setPersonsMultiSelect(true);
    program_.dialogs().execModal(*books);
    books->setPersonsMultiSelect(false);
    if (books->PickedPersonKey <= 0)
        return;
    const std::vector<SogMemRow> chosen = books->SogMem;
    books->SogMem.clear();
    SqliteDb& db = program_.mainDb();
    qint64 lastKey = 0;
    for (const SogMemRow& person : chosen) {
        bool listed = false;
        if (!written([&] {
                // The test and the insert are one statement: a person listed meanwhile is not added twice.
                listed = !AddReminderContact(db, ReminderKey, person.AG_KOD, true, QString());
                // Must be read straight after the insert, before another insert replaces it.
                if (!listed)
                    lastKey = db.lastInsertId();
            }))
            break;
        if (listed) {
            program_.dialogs().message(this, QStringLiteral("Контакт уже есть в списке!"));
            break;
        }
    }
    // Reloaded in any case, since persons may have been added before the loop stopped; the new row
    // can be selected once the grid holds it.
    written([this] { LoadReminderLists(); });
    if (lastKey)
        contactGrid->setCurrentKey(lastKey);
}

// The deletion goes by the row's KOD and the reminder's key as soon as the user confirms;
// cancelling the editor of an existing reminder does not bring the contact back.
void ReminderEditor::removeCurrentContact()
{
    const int row = contactGrid->currentRow();
    if (row < 0 || mailing_)
        return;
    const QString name = contactGrid->value(row, QStringLiteral("FIO")).toString();
    if (AskQuestion(program_, QStringLiteral("Удалить контактное лицо \"") + name + QStringLiteral("\" из списка?"),
                    QuestionYesCancel) != 1)
        return;
    const QVariant key = contactGrid->key(row);
    written([&] {
        RemoveReminderContact(program_.mainDb(), ReminderKey, key.toLongLong());
        LoadReminderLists();
    });
}

void ReminderEditor::addUser()
{
    UserPickerDialog* picker = program_.windows().find<UserPickerDialog>();
    if (mailing_ || !picker)
        return;
    const ChosenRecord user = picker->ChooseUser();
    if (user.key == 0)
        return;
    SqliteDb& db = program_.mainDb();
    bool added = false;
    if (!written([&] { added = AddReminderUser(db, ReminderKey, user.key); }))
        return;
    // The return matters: lastInsertId below belongs to this user only when a row was really
    // added.
    if (!added) {
        program_.dialogs().message(this, QStringLiteral("Пользователь уже есть в списке!"));
        return;
    }
    const qint64 key = db.lastInsertId();
    written([this] { LoadReminderLists(); });
    userGrid->setCurrentKey(key);
}

void ReminderEditor::removeCurrentUser()
{
    const int row = userGrid->currentRow();
    if (row < 0 || mailing_)
        return;
    const QString name = userGrid->value(row, QStringLiteral("NAMEUSER")).toString();
    if (AskQuestion(program_, QStringLiteral("Удалить контактное лицо \"") + name + QStringLiteral("\" из списка?"),
                    QuestionYesCancel) != 1)
        return;
    const QVariant key = userGrid->key(row);
    written([&] {
        RemoveReminderUser(program_.mainDb(), ReminderKey, key.toLongLong());
        LoadReminderLists();
    });
}

// Adds the days from dateFrom to dateTo, both included; one filled field gives that single day,
// two empty ones give nothing. From 01.03.2024 to 03.03.2024 makes three dates; a reversed range
// ends without a message.
void ReminderEditor::addNoticeDates()
{
    if (mailing_)
        return;
    // A filled field that is not a date stops silently (also text typed and not yet taken by the field).
    auto read = [](DateField* field, QDate& day) {
        const QString typed = field->editor()->text().trimmed();
        // An empty field is accepted and leaves day invalid, which is how the code below tells a
        // missing bound from a wrong one.
        if (typed.isEmpty())
            return true;
        day = QDate::fromString(typed, QStringLiteral("dd.MM.yyyy"));
        return day.isValid();
    };
    QDate from, to;
    if (!read(dateFrom, from) || !read(dateTo, to))
        return;
    QList<QDate> days;
    if (from.isValid() && to.isValid()) {
        if (to < from)
            return;
        // daysTo counts steps, one less than the days in the range: 365 steps are 366 days and
        // pass, 366 steps are 367 days and are refused.
        if (from.daysTo(to) >= kMaxDateRange) {
            program_.dialogs().message(
                this, QStringLiteral("Диапазон дат уведомления больше %1 дней: даты не добавлены.").arg(kMaxDateRange));
            return;
        }
        for (QDate d = from; d <= to; d = d.addDays(1))
            days << d;
    } else if (from.isValid()) {
        days << from;
    } else if (to.isValid()) {
        days << to;
    }
    if (days.isEmpty())
        return;
    written([&] {
        AddNoticeDates(program_.mainDb(), ReminderKey, days);
        LoadReminderLists();
    });
}

void ReminderEditor::removeCurrentNoticeDate()
{
    const int row = gridDates->currentRow();
    if (row < 0 || mailing_)
        return;
    const QVariant key = gridDates->key(row);
    written([&] {
        RemoveNoticeDate(program_.mainDb(), ReminderKey, key.toLongLong());
        LoadReminderLists();
    });
}

// Shared by both people lists: toggle is the store function for the list, called with the
// reminder's key and the row's KOD. The reload then shows the stored result, so the grid's check
// mark is not flipped by hand.
void ReminderEditor::toggleSend(Grid* grid, void (*toggle)(SqliteDb&, qint64, qint64))
{
    const int row = grid->currentRow();
    if (row < 0 || mailing_)
        return;
    const QVariant key = grid->key(row);
    written([&] {
        toggle(program_.mainDb(), ReminderKey, key.toLongLong());
        LoadReminderLists();
    });
}

void ReminderEditor::toggleContactSend()
{
    toggleSend(contactGrid, ToggleReminderContactSend);
}

void ReminderEditor::toggleUserSend()
{
    toggleSend(userGrid, ToggleReminderUserSend);
}

void ReminderEditor::showHelp()
{
    ShowHelpFor(program_, btnHelp);
}

// Locks the window while a mailing runs and unlocks it afterwards. The direct children are enough,
// since Qt disables a widget's descendants with it; the progress bar is spared. The title bar's
// close button is no child widget, so done tests mailing_ itself.
void ReminderEditor::setMailing(bool on)
{
    mailing_ = on;
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != progressBar)
            w->setEnabled(!on);
}

// Answers the new reminder's key, or 0 when it was not kept. The row is inserted before the window
// opens, and FormClose deletes it unless it was saved, so the result comes from asking whether the
// row still exists and not from the dialog's answer.
qint64 RunNewReminder(Program& program, QWidget* parent, const NewReminder& r)
{
    ReminderEditor* editor = program.windows().find<ReminderEditor>();
    if (!editor)
        return 0;
    SqliteDb& db = program.mainDb();
    qint64 key = 0;
    try {
        key = InsertReminder(db, r.documentKey, r.reg);
        // Key and mode must be set before PrepareNewReminder, which adds people under the key;
        // mode 0 makes FormClose remove the row if the user leaves without saving.
        editor->ReminderKey = key;
        editor->ReminderMode = 0;
        editor->PrepareNewReminder(r.eventType, r.reg, r.hasParticipants ? &r.participants : nullptr, r.comment,
                                   r.approver, program.CurrentUser.UserKey.toLongLong(), r.executor, r.initiator,
                                   r.document, r.date);
    } catch (const std::exception& e) {
        program.dialogs().showError(parent, e);
        // Key 0 means the insert itself failed. Otherwise the half-prepared row is deleted here,
        // because the window was not shown for it and FormClose will not run.
        if (key) {
            try {
                DeleteReminder(db, key);
            } catch (const std::exception& deleteError) {
                // The user has already seen the first error, so this one goes to the log.
                logCaught("Deleting a reminder", deleteError);
            }
        }
        return 0;
    }
    program.dialogs().execModal(*editor);
    try {
        return ReminderExists(db, key) ? key : 0;
    } catch (const std::exception& e) {
        logCaught("Checking that the new reminder was kept", e);
        return 0;
    }
}

// Opens a stored reminder; FormShow reads its fields, so nothing is prepared here. True means that
// save accepted the dialog; changes to the people and notice dates are stored even when the answer
// is false.
bool RunExistingReminder(Program& program, qint64 reminder, const QString& number)
{
    ReminderEditor* editor = program.windows().find<ReminderEditor>();
    if (!editor)
        return false;
    editor->ReminderKey = reminder;
    editor->ReminderMode = 1;
    editor->journalNumber = number;
    const bool saved = program.dialogs().execModal(*editor) == QDialog::Accepted;
    // Reset to a null string, so a later save without a number falls back to the one read from the
    // row.
    editor->journalNumber = QString();
    return saved;
}

// Opens the card of a reminder's document after three tests in turn: a key and a register are
// given, the document still exists, and the user may open it. A failed test returns without a
// message. The lookup and the access check go by documentKey; the card gets the code as well.
void OpenReminderDocument(Program& program, std::optional<Register> reg, const QString& documentKey)
{
    if (documentKey.isEmpty() || !reg)
        return;
    // The document may be gone: then nothing opens.
    const QVariant code = ReminderDocumentCode(program.mainDb(), *reg, documentKey);
    if (!code.isValid() || code.isNull())
        return;
    DocumentAccess& access = program.use<DocumentAccess>();
    if (*reg == Register::Internal) {
        if (!access.CanOpenDocument(documentKey))
            return;
    } else {
        if (!access.CanOpenLtr(documentKey))
            return;
    }
    program.use<ModalCards>().OpenCardModal(*reg, code.toLongLong(), documentKey);
}
