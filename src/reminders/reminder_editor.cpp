#include "reminders/reminder_editor.h"

#include "core/program.h"
#include "core/shared_routines.h"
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
    RzToolButton23 = toolBarButton(this, bar, "RzToolButton23", QStringLiteral("Сохранить"));
    RzToolButton26 = toolBarButton(this, bar, "RzToolButton26", QStringLiteral("Отмена"));
    RzToolButton2 = toolBarButton(this, bar, "RzToolButton2", QStringLiteral("Отправить уведомление"));
    bar->addStretch(1);
    RzToolButton35 = toolBarButton(this, bar, "RzToolButton35", QString());
    RzToolButton35->setProperty("helpKey", QStringLiteral("DocNap"));
    RzToolButton35->setToolTip(QStringLiteral("DocNap"));
    RzToolButton35->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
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
    cxButtonEdit1 = new QLineEdit(documentPanel);
    cxButtonEdit1->setObjectName(QStringLiteral("cxButtonEdit1"));
    cxButtonEdit1->setReadOnly(true);
    cxButtonEdit1Button = new QToolButton(documentPanel);
    cxButtonEdit1Button->setObjectName(QStringLiteral("cxButtonEdit1Button"));
    cxButtonEdit1Button->setText(QStringLiteral("Открыть"));
    docLayout->addWidget(cxButtonEdit1, 1);
    docLayout->addWidget(cxButtonEdit1Button);
    auto* docLabel = new QLabel(QStringLiteral("Документ"), this);
    docLabel->setBuddy(cxButtonEdit1);
    fields->addRow(docLabel, documentPanel);
    left->addLayout(fields);

    auto* commentLabel = new QLabel(QStringLiteral("Описание события"), this);
    memoComment = new QPlainTextEdit(this);
    memoComment->setObjectName(QStringLiteral("memoComment"));
    commentLabel->setBuddy(memoComment);
    left->addWidget(commentLabel);
    left->addWidget(memoComment, 1);

    QToolButton* b = nullptr;
    QToolButton* c = nullptr;
    cxGrid1DBTableView1 = listGroup(this, left, QStringLiteral("Контактные лица документа"), "RzToolButton6",
                                    "RzToolButton9", &b, &c, "cxGrid1DBTableView1");
    connect(b, &QToolButton::clicked, this, &ReminderEditor::RzToolButton6Click);
    connect(c, &QToolButton::clicked, this, &ReminderEditor::RzToolButton9Click);
    cxGrid1DBTableView1->addColumn(QStringLiteral("contactFIO"), QStringLiteral("FIO"), QStringLiteral("Наименование"),
                                   GridColumn::Kind::Text, 160);
    cxGrid1DBTableView1->addColumn(QStringLiteral("contactCON_TYPE"), QStringLiteral("CON_TYPE"), QStringLiteral("Тип"));
    cxGrid1DBTableView1->addColumn(QStringLiteral("contactMAIL"), QStringLiteral("MAIL"), QStringLiteral("E-MAIL"));
    cxGrid1DBTableView1->addColumn(QStringLiteral("contactSEND_CHECK"), QStringLiteral("SEND_CHECK"),
                                   QStringLiteral("Отправлять уведомление на e-mail"), GridColumn::Kind::Check);

    cxGridDBTableView1 = listGroup(this, right, QStringLiteral("Доступно для пользователей"), "RzToolButton3",
                                   "RzToolButton4", &b, &c, "cxGridDBTableView1");
    connect(b, &QToolButton::clicked, this, &ReminderEditor::RzToolButton3Click);
    connect(c, &QToolButton::clicked, this, &ReminderEditor::RzToolButton4Click);
    cxGridDBTableView1->addColumn(QStringLiteral("userNAMEUSER"), QStringLiteral("NAMEUSER"),
                                  QStringLiteral("Наименование"), GridColumn::Kind::Text, 160);
    cxGridDBTableView1->addColumn(QStringLiteral("userMAIL"), QStringLiteral("MAIL"), QStringLiteral("E-MAIL"));
    cxGridDBTableView1->addColumn(QStringLiteral("userSEND_CHECK"), QStringLiteral("SEND_CHECK"),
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
    connect(b, &QToolButton::clicked, this, &ReminderEditor::RzToolButton5Click);
    connect(c, &QToolButton::clicked, this, &ReminderEditor::RzToolButton7Click);
    gridDates->addColumn(QStringLiteral("datesNAP_DATE"), QStringLiteral("NAP_DATE"),
                         QStringLiteral("Даты уведомления"), GridColumn::Kind::Date);
    right->addWidget(settings, 1);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setMaximumHeight(12);
    layout->addWidget(progressBar);

    connect(RzToolButton23, &QToolButton::clicked, this, &ReminderEditor::RzToolButton23Click);
    connect(RzToolButton26, &QToolButton::clicked, this, &ReminderEditor::RzToolButton26Click);
    connect(RzToolButton2, &QToolButton::clicked, this, &ReminderEditor::RzToolButton2Click);
    connect(RzToolButton35, &QToolButton::clicked, this, &ReminderEditor::RzToolButton35Click);
    connect(eventTypeButton, &QToolButton::clicked, this, &ReminderEditor::eventTypePropertiesButtonClick);
    connect(cxButtonEdit1Button, &QToolButton::clicked, this, &ReminderEditor::cxButtonEdit1PropertiesButtonClick);
    connect(cxGrid1DBTableView1, &Grid::rowActivated, this, &ReminderEditor::cxGrid1DBTableView1CellDblClick);
    connect(cxGridDBTableView1, &Grid::rowActivated, this, &ReminderEditor::cxGridDBTableView1CellDblClick);
    resize(1000, 640);
}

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

void ReminderEditor::LoadReminderLists()
{
    SqliteDb& db = program_.mainDb();
    const QVariant key = cxGrid1DBTableView1->currentKey();
    cxGrid1DBTableView1->setRows(db.select(
        QStringLiteral("SELECT l.[KOD] AS [KOD], l.[CON_KOD] AS [CON_KOD], l.[CON_TYPE] AS [CON_TYPE], "
                       "l.[SEND_CHECK] AS [SEND_CHECK], g.[AG_NAME] AS [FIO], "
                       "g.[MAIN_MAIL] AS [MAIL] FROM [ACTION_LIST] l LEFT JOIN [AGENT] g ON g.[Код] = l.[CON_KOD] "
                       "WHERE l.[NAP_KOD] = ? ORDER BY l.[KOD]"),
        {ReminderKey}));
    cxGrid1DBTableView1->setCurrentKey(key);
    const QVariant userKey = cxGridDBTableView1->currentKey();
    cxGridDBTableView1->setRows(db.select(
        QStringLiteral("SELECT a.[KOD] AS [KOD], a.[USER_KOD] AS [USER_KOD], a.[SEND_CHECK] AS [SEND_CHECK], "
                       "u.[NAME_US] AS [NAMEUSER], "
                       "u.[MAIL_LOGIN] AS [MAIL] FROM [NAP_ACCESS] a LEFT JOIN [USERS] u ON u.[Код] = a.[USER_KOD] "
                       "WHERE a.[NAP_KOD] = ? ORDER BY a.[KOD]"),
        {ReminderKey}));
    cxGridDBTableView1->setCurrentKey(userKey);
    gridDates->setRows(db.select(
        QStringLiteral("SELECT [KOD], [NAP_DATE] FROM [DATES_NAP] WHERE [NAP_KOD] = ? ORDER BY [NAP_DATE], [KOD]"),
        {ReminderKey}));
}

void ReminderEditor::addLinkedUser(qint64 person)
{
    SqliteDb& db = program_.mainDb();
    const qint64 user =
        db.scalar(QStringLiteral("SELECT [USER_ID] FROM [AGENT] WHERE [Код] = ?"), {person}).toLongLong();
    if (user > 0 && user != program_.CurrentUser.UserKey.toLongLong())
        AddReminderUser(db, ReminderKey, user);
}

void ReminderEditor::addPerson(qint64 person, const QString& role)
{
    if (person <= 0)
        return;
    SqliteDb& db = program_.mainDb();
    if (!db.scalar(QStringLiteral("SELECT 1 FROM [AGENT] WHERE [Код] = ?"), {person}).isValid())
        return;
    AddReminderContact(db, ReminderKey, person, true, role);
    addLinkedUser(person);
}

void ReminderEditor::PrepareNewReminder(int eventTypeArg, int kindArg, const QList<ReminderParticipant>* participants,
                                  const QString& comment, qint64 approver, qint64 user, qint64 executor,
                                  qint64 initiator, qint64 document, const QDate& date)
{
    LoadReminderLists();
    dateEvent->setDate(date);
    checkNotSend->setChecked(false);
    checkSendToDate->setChecked(true);
    checkSendToDates->setChecked(false);
    checkClose->setChecked(false);
    days_ = 1;
    cxButtonEdit1->clear();
    eventType->clear();
    eventTypeKey_ = 0;

    SqliteDb& db = program_.mainDb();
    if (eventTypeArg == 0) {
        eventTypeKey_ = ApprovalEventType(db);
        eventType->setText(QStringLiteral("Согласование"));
    } else {
        const SqlRows row =
            db.select(QStringLiteral("SELECT [KOD], [NAP_TYPE] FROM [TYPENAP] WHERE [KOD] = ?"), {eventTypeArg});
        if (!row.isEmpty()) {
            eventTypeKey_ = row.value(0, 0).toLongLong();
            eventType->setText(row.value(0, 1).toString());
        }
    }
    kind_ = kindArg;
    if (document != 0)
        ReminderDocKey = document;

    SqlTransaction transaction(db);
    addPerson(initiator, QStringLiteral("Инициатор"));
    addPerson(executor, QStringLiteral("Исполнитель"));
    if (user > 0)
        AddReminderUser(db, ReminderKey, user);
    addPerson(approver, QStringLiteral("Согласователь"));
    memoComment->setPlainText(comment);
    if (participants)
        for (const ReminderParticipant& p : *participants)
            addPerson(p.first, p.second);
    transaction.commit();
    LoadReminderLists();
}

void ReminderEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        closed_ = false;
        written([this] { FormShow(); });
    }
}

void ReminderEditor::FormShow()
{
    LoadReminderLists();
    const SqlRows rows = program_.mainDb().select(
        QStringLiteral(
            "SELECT n.[KOD_DOC] AS [KOD_DOC], n.[IS_DOC] AS [IS_DOC], n.[DATE_START] AS [DATE_START], "
            "n.[DAY_COUNT] AS [DAY_COUNT], n.[COMMENT] AS [COMMENT], n.[CHECK_CLOSE] AS [CHECK_CLOSE], "
            "n.[NOTSEND] AS [NOTSEND], n.[SEND_TODATE] AS [SEND_TODATE], n.[SEND_TODATES] AS [SEND_TODATES], "
            "n.[TYPE_NAP] AS [TYPE_NAP], n.[DATE_NAP] AS [DATE_NAP], "
            "(SELECT t.[NAP_TYPE] FROM [TYPENAP] t WHERE t.[KOD] = n.[TYPE_NAP]) AS [NAP_TYPE], "
            "(SELECT d.[NOMER_DOC] FROM [DOC_V] d WHERE d.[NOM] = n.[KOD_DOC] ORDER BY d.[Код] LIMIT 1) AS [DOCNUMERS], "
            "(SELECT d.[DATADOC] FROM [DOC_V] d WHERE d.[NOM] = n.[KOD_DOC] ORDER BY d.[Код] LIMIT 1) AS [DOCDATES], "
            "(SELECT l.[NOMER_DOC] FROM [LTR] l WHERE l.[Nomer] = n.[KOD_DOC] ORDER BY l.[Код] LIMIT 1) AS [LTRNUMERS], "
            "(SELECT l.[Data] FROM [LTR] l WHERE l.[Nomer] = n.[KOD_DOC] ORDER BY l.[Код] LIMIT 1) AS [LTRDATES] "
            "FROM [NAP_USER] n WHERE n.[KOD] = ?"),
        {ReminderKey});
    documentPanel->hide();
    cxButtonEdit1->clear();
    documentKey_.clear();
    documentKind_ = 0;
    read_.clear();
    shown_.clear();
    if (rows.isEmpty())
        return;
    for (const QString& column : savedColumns())
        read_.insert(column, rows.value(0, column));
    auto v = [&rows](const char* column) { return rows.value(0, QString::fromLatin1(column)); };
    documentKey_ = v("KOD_DOC").toString();
    documentKind_ = v("IS_DOC").toInt();
    if (documentKind_ == 1 || documentKind_ == 2) {
        const QString number = v(documentKind_ == 1 ? "DOCNUMERS" : "LTRNUMERS").toString();
        const QString date = v(documentKind_ == 1 ? "DOCDATES" : "LTRDATES").toString();
        cxButtonEdit1->setText(number + QStringLiteral(" от ") + date);
        cxButtonEdit1->setToolTip(number);
        documentPanel->show();
    }
    if (ReminderMode == 1) {
        dateEvent->setText(QString());
        const QDate start = QDate::fromString(v("DATE_START").toString().left(10), Qt::ISODate);
        dateEvent->setDate(start);
        days_ = v("DAY_COUNT").isNull() ? 1 : v("DAY_COUNT").toInt();
        memoComment->setPlainText(v("COMMENT").toString());
        kind_ = documentKind_;
        checkClose->setChecked(v("CHECK_CLOSE").toInt() != 0);
        checkNotSend->setChecked(v("NOTSEND").toInt() != 0);
        checkSendToDate->setChecked(v("SEND_TODATE").toInt() != 0);
        checkSendToDates->setChecked(v("SEND_TODATES").toInt() != 0);
        const QVariant typeName = v("NAP_TYPE");
        eventTypeKey_ = typeName.isNull() ? 0 : v("TYPE_NAP").toLongLong();
        eventType->setText(typeName.toString());
        // What the editor shows of an existing reminder: a save writes what differs from it. A new one is written
        // whole, as prepared.
        shown_ = savedValues();
    }
}

QStringList ReminderEditor::savedColumns()
{
    return {QStringLiteral("DATE_START"), QStringLiteral("DAY_COUNT"),    QStringLiteral("DATE_NAP"),
            QStringLiteral("COMMENT"),    QStringLiteral("IS_DOC"),       QStringLiteral("TYPE_NAP"),
            QStringLiteral("CHECK_CLOSE"), QStringLiteral("NOTSEND"),     QStringLiteral("SEND_TODATE"),
            QStringLiteral("SEND_TODATES")};
}

QHash<QString, QVariant> ReminderEditor::savedValues() const
{
    const QDate date = dateEvent->date();
    return {{QStringLiteral("DATE_START"), isoDate(date)},
            {QStringLiteral("DAY_COUNT"), days_},
            {QStringLiteral("DATE_NAP"), date.isValid() ? isoDate(ReminderNoticeDate(date, days_)) : QString()},
            {QStringLiteral("COMMENT"), memoComment->toPlainText()},
            {QStringLiteral("IS_DOC"), kind_},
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

void ReminderEditor::changedByOther(const QString& column)
{
    JournalMark mark;
    // Reminders are journaled under their document: the last replacement of a reminder of it.
    written([&] {
        SqliteDb& db = program_.mainDb();
        if (documentKind_ != 1 && documentKind_ != 2)
            return;
        const bool internal = documentKind_ == 1;
        const QVariant code = db.scalar(
            QStringLiteral("SELECT [Код] FROM %1 WHERE %2 = ? ORDER BY [Код] LIMIT 1")
                .arg(internal ? QStringLiteral("[DOC_V]") : QStringLiteral("[LTR]"),
                     internal ? QStringLiteral("[NOM]") : QStringLiteral("[Nomer]")),
            {documentKey_});
        if (code.isValid())
            mark = LastJournalMark(program_, code.toString(), internal ? QStringLiteral("DOC") : QStringLiteral("LTR"),
                                   {internal ? QStringLiteral("Замена напоминания для внутреннего документа")
                                             : QStringLiteral("Замена напоминания для корреспонденции")});
    });
    const QString text = ChangedByOtherText(QStringLiteral("Поле \"%1\"").arg(columnCaption(column)), mark)
                         + QStringLiteral("\nОбновить напоминание? Ваши изменения будут потеряны.");
    if (AskQuestion(program_, text, QuestionYesCancel) == 1)
        written([this] { FormShow(); });
}

void ReminderEditor::RzToolButton23Click()
{
    if (mailing_ || !AcceptTypedInputs(program_.dialogs(), dateEvent))
        return;
    const QDate date = dateEvent->date();
    if (!date.isValid()) {
        program_.dialogs().message(this, QStringLiteral("Не указана дата события"));
        return;
    }
    SqliteDb& db = program_.mainDb();
    bool gone = false;
    QString changedColumn;
    const bool ok = written([&] {
        SqlTransaction transaction(db);
        // The fields changed here (all of a new reminder), each only when nobody changed it since it was read.
        const QHash<QString, QVariant> values = savedValues();
        QList<ColumnWrite> writes;
        for (const QString& column : savedColumns()) {
            const QVariant value = values.value(column);
            const bool changed = ReminderMode == 1 && !shown_.isEmpty()
                                     ? !SameStoredValue(value, shown_.value(column))
                                     : !SameStoredValue(value, read_.value(column)) || read_.isEmpty();
            if (changed)
                writes.append({column, read_.value(column), value});
        }
        const RowUpdate update = UpdateChangedColumns(db, QStringLiteral("NAP_USER"), QStringLiteral("KOD"),
                                                      ReminderKey, read_.isEmpty() ? QList<ColumnWrite>{} : writes);
        if (update.outcome == RowUpdate::Outcome::Gone) {
            gone = true;
            return;
        }
        if (update.outcome == RowUpdate::Outcome::Changed) {
            changedColumn = update.changedColumn;
            return;
        }
        if (read_.isEmpty()) {
            // Not read when shown (it appeared meanwhile): written whole.
            QStringList sets;
            QVariantList params;
            for (const QString& column : savedColumns()) {
                sets << sqlName(column) + QStringLiteral(" = ?");
                params << values.value(column);
            }
            params << ReminderKey;
            db.exec(QStringLiteral("UPDATE [NAP_USER] SET %1 WHERE [KOD] = ?").arg(sets.join(QStringLiteral(", "))),
                    params);
        }
        if (checkNotSend->isChecked())
            db.exec(QStringLiteral("DELETE FROM [DATES_NAP] WHERE [NAP_KOD] = ?"), {ReminderKey});
        transaction.commit();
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
    ReminderMode = 1;
    accept();
}

void ReminderEditor::RzToolButton26Click()
{
    reject();
}

void ReminderEditor::done(int result)
{
    // While mailing the window stays: its loop works on this reminder.
    if (mailing_)
        return;
    FormClose();
    QDialog::done(result);
}

void ReminderEditor::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    if (ReminderMode == 1 || ReminderKey == 0 || !program_.mainDbOpen())
        return;
    written([this] { DeleteReminder(program_.mainDb(), ReminderKey); });
}

void ReminderEditor::eventTypePropertiesButtonClick()
{
    EventTypesWindow* book = program_.FormActionEdit;
    if (!book)
        return;
    program_.dialogs().execModal(*book);
    if (book->ChosenEventTypeKey != 0) {
        eventTypeKey_ = book->ChosenEventTypeKey;
        eventType->setText(book->currentEventTypeName());
    }
}

void ReminderEditor::cxButtonEdit1PropertiesButtonClick()
{
    written([this] { OpenReminderDocument(program_, documentKind_, documentKey_); });
}

void ReminderEditor::RzToolButton6Click()
{
    ReferenceBooksWindow* books = program_.Form3;
    if (!books || mailing_)
        return;
    books->preparePersons();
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
                if (!listed)
                    lastKey = db.lastInsertId();
            }))
            break;
        if (listed) {
            program_.dialogs().message(this, QStringLiteral("Контакт уже есть в списке!"));
            break;
        }
    }
    written([this] { LoadReminderLists(); });
    if (lastKey)
        cxGrid1DBTableView1->setCurrentKey(lastKey);
}

void ReminderEditor::RzToolButton9Click()
{
    const int row = cxGrid1DBTableView1->currentRow();
    if (row < 0 || mailing_)
        return;
    const QString name = cxGrid1DBTableView1->value(row, QStringLiteral("FIO")).toString();
    if (AskQuestion(program_, QStringLiteral("Удалить контактное лицо \"") + name + QStringLiteral("\" из списка?"),
                    QuestionYesCancel) != 1)
        return;
    const QVariant key = cxGrid1DBTableView1->key(row);
    written([&] {
        program_.mainDb().exec(QStringLiteral("DELETE FROM [ACTION_LIST] WHERE [KOD] = ?"), {key});
        LoadReminderLists();
    });
}

void ReminderEditor::RzToolButton3Click()
{
    if (mailing_ || !program_.provides<UserChooser>())
        return;
    const ChosenRecord user = program_.use<UserChooser>().ChooseUser();
    if (user.key == 0)
        return;
    SqliteDb& db = program_.mainDb();
    bool added = false;
    if (!written([&] { added = AddReminderUser(db, ReminderKey, user.key); }))
        return;
    if (!added) {
        program_.dialogs().message(this, QStringLiteral("Пользователь уже есть в списке!"));
        return;
    }
    const qint64 key = db.lastInsertId();
    written([this] { LoadReminderLists(); });
    cxGridDBTableView1->setCurrentKey(key);
}

void ReminderEditor::RzToolButton4Click()
{
    const int row = cxGridDBTableView1->currentRow();
    if (row < 0 || mailing_)
        return;
    const QString name = cxGridDBTableView1->value(row, QStringLiteral("NAMEUSER")).toString();
    if (AskQuestion(program_, QStringLiteral("Удалить контактное лицо \"") + name + QStringLiteral("\" из списка?"),
                    QuestionYesCancel) != 1)
        return;
    const QVariant key = cxGridDBTableView1->key(row);
    written([&] {
        program_.mainDb().exec(QStringLiteral("DELETE FROM [NAP_ACCESS] WHERE [KOD] = ?"), {key});
        LoadReminderLists();
    });
}

void ReminderEditor::RzToolButton5Click()
{
    if (mailing_)
        return;
    // A filled field that is not a date stops silently (also text typed and not yet taken by the field).
    auto read = [](DateField* field, QDate& day) {
        const QString typed = field->editor()->text().trimmed();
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
    SqliteDb& db = program_.mainDb();
    written([&] {
        SqlTransaction transaction(db);
        for (const QDate& d : days)
            db.exec(QStringLiteral("INSERT INTO [DATES_NAP] ([NAP_KOD], [NAP_DATE]) VALUES (?, ?)"),
                    {ReminderKey, isoDate(d)});
        transaction.commit();
        LoadReminderLists();
    });
}

void ReminderEditor::RzToolButton7Click()
{
    const int row = gridDates->currentRow();
    if (row < 0 || mailing_)
        return;
    const QVariant key = gridDates->key(row);
    written([&] {
        program_.mainDb().exec(QStringLiteral("DELETE FROM [DATES_NAP] WHERE [KOD] = ?"), {key});
        LoadReminderLists();
    });
}

void ReminderEditor::toggleSend(Grid* grid, const QString& table)
{
    const int row = grid->currentRow();
    if (row < 0 || mailing_)
        return;
    const QVariant key = grid->key(row);
    written([&] {
        program_.mainDb().exec(
            QStringLiteral("UPDATE %1 SET [SEND_CHECK] = CASE WHEN [SEND_CHECK] <> 0 THEN 0 ELSE 1 END WHERE [KOD] = ?")
                .arg(sqlName(table)),
            {key});
        LoadReminderLists();
    });
}

void ReminderEditor::cxGrid1DBTableView1CellDblClick()
{
    toggleSend(cxGrid1DBTableView1, QStringLiteral("ACTION_LIST"));
}

void ReminderEditor::cxGridDBTableView1CellDblClick()
{
    toggleSend(cxGridDBTableView1, QStringLiteral("NAP_ACCESS"));
}

void ReminderEditor::RzToolButton35Click()
{
    ShowHelpFor(program_, RzToolButton35);
}

void ReminderEditor::setMailing(bool on)
{
    mailing_ = on;
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != progressBar)
            w->setEnabled(!on);
}

qint64 RunNewReminder(Program& program, QWidget* parent, const NewReminder& r)
{
    ReminderEditor* editor = program.NAPEDIT;
    if (!editor)
        return 0;
    SqliteDb& db = program.mainDb();
    qint64 key = 0;
    try {
        key = InsertReminder(db, r.documentKey, r.kind);
        editor->ReminderKey = key;
        editor->ReminderMode = 0;
        editor->PrepareNewReminder(r.eventType, r.kind, r.hasParticipants ? &r.participants : nullptr, r.comment,
                                   r.approver, program.CurrentUser.UserKey.toLongLong(), r.executor, r.initiator,
                                   r.document, r.date);
    } catch (const std::exception& e) {
        program.dialogs().showError(parent, e);
        if (key) {
            try {
                DeleteReminder(db, key);
            } catch (const std::exception& deleteError) {
                logCaught("Deleting a reminder", deleteError);
            }
        }
        return 0;
    }
    program.dialogs().execModal(*editor);
    try {
        return db.scalar(QStringLiteral("SELECT 1 FROM [NAP_USER] WHERE [KOD] = ?"), {key}).isValid() ? key : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void RunExistingReminder(Program& program, qint64 reminder)
{
    ReminderEditor* editor = program.NAPEDIT;
    if (!editor)
        return;
    editor->ReminderKey = reminder;
    editor->ReminderMode = 1;
    program.dialogs().execModal(*editor);
}

void OpenReminderDocument(Program& program, int kind, const QString& documentKey)
{
    if (documentKey.isEmpty() || (kind != 1 && kind != 2))
        return;
    const bool internal = kind == 1;
    // The document may be gone: then nothing opens.
    const QVariant code = program.mainDb().scalar(
        internal ? QStringLiteral("SELECT [Код] FROM [DOC_V] WHERE [NOM] = ? ORDER BY [Код] LIMIT 1")
                 : QStringLiteral("SELECT [Код] FROM [LTR] WHERE [Nomer] = ? ORDER BY [Код] LIMIT 1"),
        {documentKey});
    if (!code.isValid() || code.isNull())
        return;
    DocumentAccess& access = program.use<DocumentAccess>();
    if (internal) {
        program.CurrentDocKey = documentKey;
        if (!access.CanOpenDocument(documentKey))
            return;
    } else {
        program.CurrentLtrKey = documentKey;
        if (!access.CanOpenLtr(documentKey))
            return;
    }
    program.use<ModalCards>().OpenCardModal(internal ? 0 : 1, code.toLongLong(), documentKey);
}
