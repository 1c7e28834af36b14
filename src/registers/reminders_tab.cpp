/*
 * Shows reminders in a grid for a period or a calendar day, marks the days that have reminders and
 * puts today's count in the tab's caption. The filter controls lead to reload and a calendar click
 * to showDay; both end in LoadReminders, which remembers the filter so that reopen can repeat it
 * after a change. Two one-second timers renew the caption and the calendar marks. They and
 * showEvent compare a stamp of the database and filter state with the one of their last read, and
 * read again when it differs.
 */
#include "registers/reminders_tab.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "registers/reminder_list_store.h"
#include "reminders/reminder_editor.h"
#include "platform_ui/standard_icons.h"
#include "platform_ui/tool_bar_button.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The row styler and the legend above the list share these two colours, so a change here keeps
// both in step.
const QColor kClosedColour(0x9F, 0xFA, 0x89);
const QColor kOpenColour(0xFE, 0xCC, 0xC5);

QLabel* colourSwatch(QWidget* parent, const QColor& colour)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(14, 14);
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(colour.name()));
    return l;
}

}  // namespace

// An empty register means a reminder without a document. LoadReminders passes the three texts to
// the query, which returns them as VID_TEXT.
QString ReminderKindText(std::optional<Register> reg)
{
    if (!reg)
        return QStringLiteral("Прочее");
    return *reg == Register::Internal ? QStringLiteral("Внутрений документ") : QStringLiteral("Внешний документ");
}

ReminderCalendar::ReminderCalendar(QWidget* parent) : QCalendarWidget(parent)
{
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    // Qt's own object name is the only handle on the inner year field; if the name is not found,
    // the accessible name is just not set.
    if (auto* year = findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit")))
        year->setAccessibleName(QStringLiteral("Год"));
}

// Counts back from the first of the month to the start of its week. With Monday as first column, a
// month that begins on Wednesday gives (3 - 1 + 7) % 7 = 2, so the page starts two days earlier;
// one that begins on Monday gives 0, which becomes 7. The result bounds the query for the marked
// days, so it must agree with the page Qt draws.
QDate ReminderCalendar::firstShownDay() const
{
    const QDate first(yearShown(), monthShown(), 1);
    // A month that begins on the first column is shown below a week of the month before.
    int offset = (first.dayOfWeek() - int(firstDayOfWeek()) + 7) % 7;
    if (offset < 1)
        offset += 7;
    return first.addDays(-offset);
}

void ReminderCalendar::setReminderDays(const QSet<QDate>& days)
{
    ReminderDays = days;
    // The cells are painted from the set, so they must be redrawn once it has changed.
    updateCells();
}

QColor ReminderCalendar::dayBackground(QDate date) const
{
    // An unmarked day answers with an invalid colour, which means no background of its own.
    return ReminderDays.contains(date) ? QColor(Qt::yellow) : QColor();
}

void ReminderCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    // Days without reminders keep Qt's painting. A marked day is drawn wholly here, so what Qt
    // would add, such as the selection, has to be drawn by hand below.
    if (!ReminderDays.contains(date)) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    painter->save();
    painter->fillRect(rect, Qt::yellow);
    if (date == selectedDate()) {
        painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The pen is two pixels wide and centred on the line; moving the frame in by one pixel
        // keeps it inside the cell.
        painter->drawRect(rect.adjusted(1, 1, -1, -1));
    }
    painter->setPen(Qt::black);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

// The caption while today has no reminders. countTodaysReminders repeats the words when it adds a
// number, so both texts must change together.
const QString RemindersTab::Caption = QStringLiteral("Напоминания / Календарь ");

RemindersTab* MainRemindersTab(const Program& program)
{
    QMainWindow* main = program.windows().main();
    // Null while there is no main window or the tab has not been created in it.
    return main ? main->findChild<RemindersTab*>() : nullptr;
}

// Builds the controls and connects them last, so setting their first values here starts no read.
// Both timers are left stopped: the first load starts the caption's timer and StartReminderTimer
// the calendar's.
RemindersTab::RemindersTab(Program& program, QWidget* parent) : QWidget(parent), program_(program)
{
    setObjectName(QStringLiteral("RemindersTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QHBoxLayout;
    btnReload = toolBarButton(this, bar, "RzToolButton70", QString());
    btnReload->setIcon(StandardIcon(QStyle::SP_BrowserReload));
    btnReload->setToolTip(QStringLiteral("Обновить"));
    btnAdd = toolBarButton(this, bar, "RzToolButton71", QStringLiteral("Добавить"));
    btnEdit = toolBarButton(this, bar, "RzToolButton68", QStringLiteral("Редактировать"));
    btnDelete = toolBarButton(this, bar, "RzToolButton69", QStringLiteral("Удалить"));
    NapOpenDoc = toolBarButton(this, bar, "NapOpenDoc", QStringLiteral("Открыть документ"));
    btnExcel = toolBarButton(this, bar, "RzToolButton72", QStringLiteral("MS Excel"));
    bar->addStretch(1);
    btnHelp = toolBarButton(this, bar, "RzToolButton73", QString());
    btnHelp->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    btnHelp->setToolTip(QStringLiteral("NapMain"));
    btnHelp->setProperty("helpKey", QStringLiteral("NapMain"));
    layout->addLayout(bar);

    auto* filters = new QHBoxLayout;
    auto* fromLabel = new QLabel(QStringLiteral("В период с "), this);
    NAP_START = new DateField(this);
    NAP_START->setObjectName(QStringLiteral("NAP_START"));
    fromLabel->setBuddy(NAP_START->editor());
    auto* toLabel = new QLabel(QStringLiteral("по"), this);
    NAP_END = new DateField(this);
    NAP_END->setObjectName(QStringLiteral("NAP_END"));
    toLabel->setBuddy(NAP_END->editor());
    onlyMineBox = new QCheckBox(QStringLiteral("Только мои напоминания"), this);
    onlyMineBox->setObjectName(QStringLiteral("cxCheckBox2"));
    auto* statusBox = new QGroupBox(this);
    statusBox->setObjectName(QStringLiteral("napStatus"));
    auto* statusLayout = new QHBoxLayout(statusBox);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    // The three buttons share statusBox as parent, which makes them exclude one another; status()
    // relies on at most one being checked.
    checkStatusAll = new QRadioButton(QStringLiteral("Все"), statusBox);
    checkStatusAll->setObjectName(QStringLiteral("checkStatusAll"));
    checkStatusAll->setChecked(true);
    checkStatusOpen = new QRadioButton(QStringLiteral("Открытые"), statusBox);
    checkStatusOpen->setObjectName(QStringLiteral("checkStatusOpen"));
    checkStatusClose = new QRadioButton(QStringLiteral("Закрытые"), statusBox);
    checkStatusClose->setObjectName(QStringLiteral("checkStatusClose"));
    for (QRadioButton* rb : {checkStatusAll, checkStatusOpen, checkStatusClose})
        statusLayout->addWidget(rb);
    filters->addWidget(fromLabel);
    filters->addWidget(NAP_START);
    filters->addWidget(toLabel);
    filters->addWidget(NAP_END);
    filters->addWidget(onlyMineBox);
    filters->addWidget(statusBox);
    filters->addStretch(1);
    filters->addWidget(colourSwatch(this, kClosedColour));
    filters->addWidget(new QLabel(QStringLiteral("- закрытые"), this));
    filters->addWidget(colourSwatch(this, kOpenColour));
    filters->addWidget(new QLabel(QStringLiteral("- открытые"), this));
    layout->addLayout(filters);

    auto* split = new QSplitter(Qt::Horizontal, this);
    calendar = new ReminderCalendar(split);
    calendar->setObjectName(QStringLiteral("cxDateNavigator1"));
    calendar->setMaximumWidth(280);
    calendar->setSelectedDate(program_.today());
    auto* listPanel = new QWidget(split);
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    QMAIN_NAP = new Grid(listPanel);
    QMAIN_NAP->setObjectName(QStringLiteral("cxGridDBTableView5"));
    // The row key is the reminder's KOD. Keeping the focus over a reload and finding the reminder
    // to edit or delete depend on it.
    QMAIN_NAP->setKeyField(QStringLiteral("KOD"));
    auto column = [this](const char* name, const char* field, const QString& caption,
                         GridColumn::Kind kind = GridColumn::Kind::Text, int width = 100) {
        return QMAIN_NAP->addColumn(QString::fromLatin1(name), QString::fromLatin1(field), caption, kind, width);
    };
    // CHECK_CLOSE feeds two columns: this one is hidden and cannot be picked in the chooser, while
    // Column7 below shows the value as a check mark.
    GridColumn* hidden = column("cxGridDBTableView5Column13", "CHECK_CLOSE", QStringLiteral("Закрыта"));
    hidden->setVisible(false);
    hidden->setInChooser(false);
    column("cxGridDBTableView5Column1", "DATE_START", QStringLiteral("Дата события"), GridColumn::Kind::Date)
        ->setSummary(GridColumn::Summary::Count);
    column("cxGridDBTableView5Column3", "NAP_TYPE", QStringLiteral("Тип события"), GridColumn::Kind::Text, 120);
    column("cxGridDBTableView5Column2", "VID_TEXT", QStringLiteral("Вид"), GridColumn::Kind::Text, 120);
    column("cxGridDBTableView5Column4", "SEND_CHECK", QStringLiteral("Уведомление отправлено"), GridColumn::Kind::Check);
    column("cxGridDBTableView5Column5", "SEND_DATE", QStringLiteral("Дата отправки"), GridColumn::Kind::Date);
    column("cxGridDBTableView5Column6", "DAY_COUNT", QStringLiteral("Напомнить за"), GridColumn::Kind::Number);
    column("cxGridDBTableView5Column7", "CHECK_CLOSE", QStringLiteral("Задача закрыта"), GridColumn::Kind::Check);
    column("cxGridDBTableView5Column8", "COMMENT", QStringLiteral("Описание"), GridColumn::Kind::Text, 250);
    column("cxGridDBTableView5Column9", "DOCNUMERS", QStringLiteral("№ внутренего документа"));
    column("cxGridDBTableView5Column10", "DOCDATES", QStringLiteral("Дата внутренего документа"));
    column("cxGridDBTableView5Column11", "LTRNUMERS", QStringLiteral("№ внешнего документа"));
    column("cxGridDBTableView5Column12", "LTRDATES", QStringLiteral("Дата внешнего документа"));
    // The colour comes from the row's field, so it does not depend on which columns are showing.
    // Zero is open, any other number closed, and a row without a value keeps the default
    // background.
    QMAIN_NAP->setRowStyler([](const GridRow& row) {
        GridRowStyle style;
        const QVariant closed = row.value(QStringLiteral("CHECK_CLOSE"));
        if (closed.isValid() && !closed.isNull())
            style.background = closed.toInt() != 0 ? kClosedColour : kOpenColour;
        return style;
    });
    listLayout->addWidget(QMAIN_NAP, 1);
    auto* hint = new QLabel(QStringLiteral("Для поиска по части текста в фильтре по столбцам, сначала введите знак "
                                           "процента %, далее без пробела укажите необходимый фрагмент для поиска."),
                            listPanel);
    hint->setObjectName(QStringLiteral("napHint"));
    hint->setWordWrap(true);
    listLayout->addWidget(hint);
    // Index 1 is the list's panel: it takes the extra width when the window grows, while the
    // calendar stays within its maximum.
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    TimerTrueNap = new QTimer(this);
    TimerTrueNap->setObjectName(QStringLiteral("TimerTrueNap"));
    TimerTrueNap->setInterval(1000);
    calendarTimer = new QTimer(this);
    calendarTimer->setObjectName(QStringLiteral("Timer2"));
    calendarTimer->setInterval(1000);

    connect(btnReload, &QToolButton::clicked, this, &RemindersTab::reload);
    connect(btnAdd, &QToolButton::clicked, this, &RemindersTab::addReminder);
    connect(btnEdit, &QToolButton::clicked, this, &RemindersTab::editCurrentReminder);
    connect(btnDelete, &QToolButton::clicked, this, &RemindersTab::deleteCurrentReminder);
    connect(NapOpenDoc, &QToolButton::clicked, this, &RemindersTab::openDocument);
    connect(btnExcel, &QToolButton::clicked, this, &RemindersTab::exportToExcel);
    connect(btnHelp, &QToolButton::clicked, this, &RemindersTab::showHelp);
    connect(NAP_START, &DateField::changed, this, &RemindersTab::reload);
    connect(NAP_END, &DateField::changed, this, &RemindersTab::reload);
    connect(onlyMineBox, &QCheckBox::toggled, this, &RemindersTab::reload);
    // The radio buttons use clicked, since toggled would fire for the button switched off as well
    // as the one switched on and load the list twice.
    connect(checkStatusAll, &QRadioButton::clicked, this, &RemindersTab::reload);
    connect(checkStatusOpen, &QRadioButton::clicked, this, &RemindersTab::reload);
    connect(checkStatusClose, &QRadioButton::clicked, this, &RemindersTab::reload);
    // clicked comes from the user alone. When showEvent moves the selection with setSelectedDate,
    // showDay does not run and the day does not count as chosen.
    connect(calendar, &QCalendarWidget::clicked, this, &RemindersTab::showDay);
    connect(QMAIN_NAP, &Grid::rowActivated, this, &RemindersTab::editCurrentReminder);
    connect(TimerTrueNap, &QTimer::timeout, this, &RemindersTab::countTodaysReminders);
    connect(calendarTimer, &QTimer::timeout, this, &RemindersTab::refreshCalendarDays);
}

// Anything but a checked closed or open button means all reminders. The list, the caption's count
// and the calendar marks all ask here, so the choice applies to all three.
ReminderStatus RemindersTab::status() const
{
    if (checkStatusClose->isChecked())
        return ReminderStatus::Closed;
    if (checkStatusOpen->isChecked())
        return ReminderStatus::Open;
    return ReminderStatus::All;
}

bool RemindersTab::writeShown(const std::function<void()>& write)
{
    // Not for writes alone: changeAllowed reads through it and takes false as a reason to stop.
    return WriteShown(program_, this, write);
}

void RemindersTab::LoadReminders(Grid* list, bool onlyMine, const QDate& first, const QDate& last)
{
    ReminderFilter filter{status(), onlyMine, first, last};
    // Only the tab's own list is remembered. The filter is stored before the read, so after a
    // failure reopen tries the same period again.
    if (list == QMAIN_NAP) {
        lastFilter_ = filter;
        loaded_ = true;
    }
    try {
        const ReminderKindTexts kinds{ReminderKindText(Register::Internal),
                                      ReminderKindText(Register::Correspondence), ReminderKindText(std::nullopt)};
        list->setRows(ReminderListRows(program_.mainDb(), program_.CurrentUser, filter, kinds));
        // The stamp is set only after the rows have arrived. After a failed read the old one
        // remains, so a later showEvent can still find the list out of date.
        if (list == QMAIN_NAP)
            listStamp_ = stamp(QString());
    } catch (const std::exception& e) {
        // The list stays as it was; the next reload tries again.
        logCaught("Loading the reminders", e);
    }
    // Runs after a failed load too, so the caption's count does not depend on the list having been
    // read.
    if (list == QMAIN_NAP)
        SwitchOnReminderCount();  // QMAIN_NAPAfterOpen
}

int RemindersTab::ReminderCount(const QDate& day)
{
    // The leading :: picks the store's function over this method of the same name. The "only mine"
    // box is not used here: the caption counts every reminder of the day the user may see under
    // the chosen status.
    return ::ReminderCount(program_.mainDb(), program_.CurrentUser, ReminderFilter{status(), false, day, day});
}

QSet<QDate> RemindersTab::ReminderDaysShown()
{
    // Covers the whole page of the calendar, including the days of the neighbouring months it
    // shows, and follows the "only mine" box as well as the status.
    return ReminderDays(program_.mainDb(), program_.CurrentUser,
                        ReminderFilter{status(), onlyMineBox->isChecked(), calendar->firstShownDay(),
                                       calendar->lastShownDay()});
}

// Joins everything a read depends on into one text that is cheap to compare. data_version changes
// when another connection commits, but not for this connection's own writes; those show in
// totalChanges. If the text starts "3|120|" and a reminder is saved here, the 3 stays and the 120
// grows. The caller passes in what any further inputs of its read, such as a date. It queries the
// database, so callers keep it inside their try blocks.
QString RemindersTab::stamp(const QString& what) const
{
    SqliteDb& db = program_.mainDb();
    return QStringList{db.scalar(QStringLiteral("PRAGMA data_version")).toString(),
                       QString::number(db.totalChanges()), program_.CurrentUser.UserKey, program_.CurrentUser.Role,
                       QString::number(int(status())), what}
        .join(QLatin1Char('|'));
}

void RemindersTab::countTodaysReminders()
{
    if (!program_.mainDbOpen())
        return;
    try {
        const QDate today = program_.today();
        // With the date in the stamp the count is taken again after midnight, even if nothing was
        // written.
        const QString now = stamp(isoDate(today));
        if (now == countStamp_)
            return;
        const int count = ReminderCount(today);
        // Kept only once the count has succeeded; most ticks then end at the comparison above
        // without counting.
        countStamp_ = now;
        // The tab does not own its caption: it hands the text to this callback, if one is set.
        // Three reminders give "Напоминания / Календарь (3)", none gives the plain Caption.
        if (setCaption)
            setCaption(count > 0 ? QStringLiteral("Напоминания / Календарь (") + QString::number(count) +
                                       QLatin1Char(')')
                                 : Caption);
    } catch (const std::exception& e) {
        logCaught("Counting today's reminders", e);
        // An empty stamp matches no real one, so the next tick counts again.
        countStamp_.clear();
    }
}

void RemindersTab::refreshCalendarDays()
{
    // The timer rests during the read, so a slow one is followed by a full second's pause. Every
    // path must reach the start at the end: without it the marks would no longer be renewed and
    // showDay would ignore clicks.
    calendarTimer->stop();
    if (program_.mainDbOpen()) {
        try {
            // The first shown day stands for the page: it lies one to seven days before the first
            // of the month, so no two months share it. Turning the page or switching the box
            // therefore changes the stamp and brings a new read.
            const QString now = stamp(QStringLiteral("%1|%2").arg(onlyMineBox->isChecked()).arg(
                isoDate(calendar->firstShownDay())));
            if (now != daysStamp_) {
                calendar->setReminderDays(ReminderDaysShown());
                daysStamp_ = now;
            }
        } catch (const std::exception& e) {
            logCaught("Reading the calendar's reminder days", e);
            // Clearing the stamp makes the next tick read again, even when nothing else has
            // changed.
            daysStamp_.clear();
        }
    }
    calendarTimer->start();
}

void RemindersTab::reload()
{
    if (!program_.mainDbOpen())
        return;
    const QDate start = NAP_START->date();
    const QDate end = NAP_END->date();
    // The period counts only when both fields hold a date. With one of them empty the other is
    // ignored and the calendar's selected day is loaded.
    if (start.isValid() && end.isValid())
        LoadReminders(QMAIN_NAP, onlyMineBox->isChecked(), start, end);
    else
        LoadReminders(QMAIN_NAP, onlyMineBox->isChecked(), calendar->selectedDate(),
                      calendar->selectedDate());
}

void RemindersTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the first load there is no list to renew, and showing the tab must not start one by
    // itself.
    if (!loaded_ || !program_.mainDbOpen())
        return;
    try {
        // Catches changes made while the tab was hidden, by this program or by another connection.
        bool behind = stamp(QString()) != listStamp_;
        const QDate today = program_.today();
        const QDate shown = calendar->selectedDate();
        // Until the user clicks a day, the selection follows the current date. If the tab was
        // loaded on the 5th and is shown again on the 6th, the selection moves to the 6th.
        if (!dayChosen_ && shown != today) {
            calendar->setSelectedDate(today);
            // The list moves along only if it showed just that day: a filter of 5th to 5th becomes
            // 6th to 6th, while a longer period stays. reopen reads lastFilter_, so it must be
            // changed before that call.
            if (lastFilter_.first == shown && lastFilter_.last == shown) {
                lastFilter_.first = today;
                lastFilter_.last = today;
                behind = true;
            }
        }
        // Passing the current key puts the focus back on the same reminder after the rows are
        // replaced.
        if (behind)
            reopen(QMAIN_NAP->currentKey());
    } catch (const std::exception& e) {
        logCaught("Reading the reminders again", e);
    }
}

void RemindersTab::showDay(QDate date)
{
    // Clicks count only while the calendar's timer runs, so none is taken before
    // StartReminderTimer.
    if (!calendarTimer->isActive() || !program_.mainDbOpen())
        return;
    // From now on showEvent leaves the selected day alone. The clicked day also goes before a
    // period in the date fields; the next reload returns to that period.
    dayChosen_ = true;
    LoadReminders(QMAIN_NAP, onlyMineBox->isChecked(), date, date);
}

void RemindersTab::reopen(const QVariant& key)
{
    if (!program_.mainDbOpen())
        return;
    // Repeats the last period and "only mine" choice instead of reading the controls, so a list
    // opened by a calendar click stays on its day after an edit. The status is the exception:
    // LoadReminders takes it from the buttons each time.
    if (loaded_) {
        ReminderFilter f = lastFilter_;
        f.status = status();
        LoadReminders(QMAIN_NAP, f.onlyMine, f.first, f.last);
    } else {
        reload();
    }
    // An invalid key asks for no particular row, as after a deletion.
    if (key.isValid())
        QMAIN_NAP->setCurrentKey(key);
}

void RemindersTab::addReminder()
{
    if (!program_.mainDbOpen())
        return;
    NewReminder r;
    r.date = program_.today();
    const qint64 key = RunNewReminder(program_, this, r);
    // Key 0 means there is no new reminder to focus; the list is read again all the same.
    reopen(key ? QVariant(key) : QVariant());
}

// Decides whether the reminder of a row may be edited or deleted, and hands back its key. The kind
// is read from the database, not from the row, since the reminder may have changed or gone since
// the list was loaded. The caller must have checked that the row exists.
bool RemindersTab::changeAllowed(int row, qint64& key)
{
    key = QMAIN_NAP->key(row).toLongLong();
    QVariant kind;
    if (!writeShown([&] {
            kind = ReminderKind(program_.mainDb(), key);
        }))
        return false;
    // Somebody has deleted the reminder in the meantime; reading the list again takes its row
    // away.
    if (!kind.isValid()) {
        reopen(QVariant());
        return false;
    }
    const CurrentUserRecord& user = program_.CurrentUser;
    const std::optional<Register> reg = RegisterInfo::ofStoredCode(kind.toInt());
    // These user switches forbid: when one is on, editing is refused for its register. A reminder
    // without a register matches neither check and passes.
    if (user.isOn(QStringLiteral("EDIT_NAP")) && reg == Register::Correspondence) {
        program_.dialogs().message(
            this, QStringLiteral("У Вас нет прав доступа для редактирования напоминаний внешних документов!"));
        return false;
    }
    if (user.isOn(QStringLiteral("DOC_EDIT_NAP")) && reg == Register::Internal) {
        program_.dialogs().message(
            this, QStringLiteral("У Вас нет прав доступа для редактирования напоминаний внутренних документов!"));
        return false;
    }
    return true;
}

void RemindersTab::editCurrentReminder()
{
    const int row = QMAIN_NAP->currentRow();
    qint64 key = 0;
    // The row is tested first, so changeAllowed never gets the -1 of an empty selection.
    if (row < 0 || !changeAllowed(row, key))
        return;
    RunExistingReminder(program_, key);
    // Read again however the editor was closed, with the focus back on the same reminder.
    reopen(key);
}

void RemindersTab::deleteCurrentReminder()
{
    const int row = QMAIN_NAP->currentRow();
    qint64 key = 0;
    if (row < 0 || !changeAllowed(row, key))
        return;
    // Any answer but 1 leaves the reminder in place.
    if (AskQuestion(program_, QStringLiteral("Удалить напоминание?"), QuestionYesCancel) != 1)
        return;
    // The journal records the comment, so it is taken from the row while the list still has it.
    const QString comment = QMAIN_NAP->value(row, QStringLiteral("COMMENT")).toString();
    SqliteDb& db = program_.mainDb();
    writeShown([&] {
        // The journal entry and the deletion share one commit. An exception in either skips it, so
        // neither is committed without the other.
        SqlTransaction transaction(db);
        WriteJournal(program_, QStringLiteral("Удаление напоминания для документа"),
                     QStringLiteral("Удаление напоминания  ; Значение ") + comment, QString::number(key),
                     QStringLiteral("NAP"));
        DeleteReminder(db, key);
        transaction.commit();
    });
    // Runs after a failed deletion too, so the list shows what the database really holds.
    reopen(QVariant());
}

void RemindersTab::openDocument()
{
    const int row = QMAIN_NAP->currentRow();
    if (row < 0)
        return;
    // IS_DOC and KOD_DOC have no column in the grid; they are read from the fields
    // ReminderListRows selects. A missing IS_DOC turns into 0, the value for no document.
    const std::optional<Register> reg =
        RegisterInfo::ofStoredCode(QMAIN_NAP->value(row, QStringLiteral("IS_DOC")).toInt());
    const QString documentKey = QMAIN_NAP->value(row, QStringLiteral("KOD_DOC")).toString();
    writeShown([&] { OpenReminderDocument(program_, reg, documentKey); });
}

void RemindersTab::exportToExcel()
{
    // The visible columns and their order are passed along, so the export follows the layout on
    // screen.
    ExportGridToExcel(program_, *QMAIN_NAP->model(), QMAIN_NAP->visibleColumnOrder());
}

void RemindersTab::showHelp()
{
    ShowHelpFor(program_, btnHelp);
}

// Loads the calendar's selected day for all visible reminders, whatever the date fields and the
// "only mine" box hold. Like any load of the main list it sets the remembered filter and starts
// the caption's timer.
void RemindersTab::LoadReminders()
{
    if (!program_.mainDbOpen())
        return;
    const QDate day = calendar->selectedDate();
    LoadReminders(QMAIN_NAP, false, day, day);
}

void RemindersTab::StartReminderTimer()
{
    // The first marks appear one interval later, and from here on showDay accepts clicks.
    calendarTimer->start();
}

void RemindersTab::SwitchOnReminderCount()
{
    // Calling start on a running QTimer would begin its interval anew, so frequent reloads could
    // keep putting off the count.
    if (!TimerTrueNap->isActive())
        TimerTrueNap->start();
}
