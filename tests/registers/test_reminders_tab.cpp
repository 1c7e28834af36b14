/*
 * Drives the reminders tab inside the main form and checks that its list, the count in its caption
 * and the days painted in its calendar follow the database, the logged-in user and the clock. A
 * test writes reminders, logs a user in, then loads a period or calls a timer's work directly, and
 * reads back the grid's keys, the caption, the messages or the stored rows. The login matters
 * because it decides which reminders are visible and starts the tab's timers. Tests about "today"
 * set the program's clock, so midnight and later days come without waiting.
 */
#include "../reminders/reminder_fixture.h"

#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "registers/reminders_tab.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTest>
#include <QImage>
#include <QScreen>
#include <QTimer>

namespace {

// Adds shortcuts for the tab to the reminder session. They work on the form's live widgets, so a
// result reflects whatever the tab last loaded.
struct TabSession : ReminderSession {
    RemindersTab& tab() { return *form().remindersTab; }
    // Keys come in the grid's row order, so comparing the list also checks the sorting.
    QList<qint64> listed()
    {
        QList<qint64> out;
        for (int i = 0; i < tab().QMAIN_NAP->rowCount(); ++i)
            out << tab().QMAIN_NAP->key(i).toLongLong();
        return out;
    }
    // Uses the same day for both ends, which works because the period includes its last day. The
    // status buttons are left as they are and still filter the result.
    QList<qint64> loadDay(const QDate& day, bool onlyMine = false)
    {
        tab().LoadReminders(tab().QMAIN_NAP, onlyMine, day, day);
        return listed();
    }
    // The tab widget knows the page that holds the tab, not the tab itself, hence the parent. For
    // a page it does not hold, the text would be empty.
    QString caption() { return form().MainTabs->tabText(form().MainTabs->indexOf(tab().parentWidget())); }
};

const QDate kDay(2025, 3, 12);

}  // namespace

// Each test builds its own TabSession, so reminders, logins and clock settings do not carry over
// from one to the next.
class TestRemindersTab : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots, so the zone is set before any session exists. On
    // kDay local midnight is 11:00 UTC on 11 March, so code that mixed up UTC and local dates
    // would be a day off.
    void initTestCase() { qputenv("TZ", "Pacific/Auckland"); }  // 12 hours from UTC, with summer time
    void visibility();
    void periodStatusAndNoticeDates();
    void reloadUsesPeriodOrCalendarDay();
    void captionCountsTodayAtEveryTick();
    void paintedDays();
    void paintedDayReachesTheScreen();
    void changeRights();
    void deleteWithJournal();
    void openDocument();
    void loginStartsTimers();
    void shownTabReadsWhatTheCaptionCounts();
    void failedTicksAreLogged();
};

void TestRemindersTab::visibility()
{
    TabSession s;
    const qint64 u1 = s.addUser(QStringLiteral("Первый"));
    const qint64 u2 = s.addUser(QStringLiteral("Второй"));
    // An empty role must not widen or narrow what is seen: this user gets the same results as the
    // first one.
    const qint64 blank = s.addUser(QStringLiteral("Без роли"), QString());
    const qint64 mine = s.addReminder(isoDate(kDay), 0, QStringLiteral("0"), false, {u1, blank});
    const qint64 open = s.addReminder(isoDate(kDay));
    const qint64 others = s.addReminder(isoDate(kDay), 0, QStringLiteral("0"), false, {u2});
    // A user sees his own reminders and those assigned to nobody; "only mine" leaves the assigned
    // ones. The administrator sees all three either way, so the flag has no effect on him.
    const struct {
        qint64 user;
        bool onlyMine;
        QList<qint64> seen;
    } cases[] = {{u1, false, {mine, open}}, {u1, true, {mine}}, {blank, false, {mine, open}},
                 {blank, true, {mine}},     {s.admin, false, {mine, open, others}},
                 {s.admin, true, {mine, open, others}}};
    for (const auto& c : cases) {
        s.login(c.user);
        QCOMPARE(s.loadDay(kDay, c.onlyMine), c.seen);
        // The count does not follow the onlyMine flag given to the load: it stays at 2 for a user
        // even when the list shows one row.
        QCOMPARE(s.tab().ReminderCount(kDay), c.user == s.admin ? 3 : 2);
    }
}

void TestRemindersTab::periodStatusAndNoticeDates()
{
    TabSession s;
    s.login(s.admin);
    const qint64 inside = s.addReminder(QStringLiteral("2025-03-10"), 1, QStringLiteral("D1"), true);
    // Its own date is far outside the period loaded below; the notice dates bring it in.
    const qint64 byNotice = s.addReminder(QStringLiteral("2025-06-01"));
    s.addNoticeDate(byNotice, QStringLiteral("2025-03-11"));
    s.addNoticeDate(byNotice, QStringLiteral("2025-03-12"));  // two notice dates: still listed once
    // A notice date inside the period is not enough when the reminder has no date of its own: it
    // is missing from the list expected below.
    const qint64 noDate = s.addReminder(QString());
    s.addNoticeDate(noDate, QStringLiteral("2025-03-11"));
    // The time part makes this text sort after plain "2025-03-15", yet the reminder must count as
    // part of the last day. The one of 16 March, added next, marks the first day outside.
    const qint64 lastDay = s.addReminder(QStringLiteral("2025-03-15 00:00:00"));
    s.addReminder(QStringLiteral("2025-03-16"));
    // Two documents sharing the string key: the first by Код, the reminder once.
    s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC) VALUES ('D1', 'первый', '01.01.2025'), "
                               "('D1', 'второй', '02.01.2025')"));

    RemindersTab& t = s.tab();
    t.LoadReminders(t.QMAIN_NAP, false, QDate(2025, 3, 10), QDate(2025, 3, 15));
    // Rows are sorted by the reminder's own date, not by the notice date that let it in: 10 March,
    // 15 March, then 1 June.
    QCOMPARE(s.listed(), (QList<qint64>{inside, lastDay, byNotice}));
    QCOMPARE(t.QMAIN_NAP->value(0, QStringLiteral("DOCNUMERS")).toString(), QStringLiteral("первый"));
    QCOMPARE(t.QMAIN_NAP->value(0, QStringLiteral("VID_TEXT")).toString(), QStringLiteral("Внутрений документ"));
    QCOMPARE(t.QMAIN_NAP->value(1, QStringLiteral("VID_TEXT")).toString(), QStringLiteral("Прочее"));
    // The footer counts listed reminders, so neither the second notice date nor the second
    // document with the same key may raise it to 4.
    QCOMPARE(t.QMAIN_NAP->footerText(t.QMAIN_NAP->column(QStringLiteral("cxGridDBTableView5Column1"))),
             QStringLiteral("3"));
    // Closed rows green, open rows red.
    const QModelIndex first = t.QMAIN_NAP->model()->index(0, 1);
    QCOMPARE(first.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0x9F, 0xFA, 0x89));
    QCOMPARE(t.QMAIN_NAP->model()->index(1, 1).data(Qt::BackgroundRole).value<QBrush>().color(),
             QColor(0xFE, 0xCC, 0xC5));

    // The status is picked up from the buttons at load time; the period alone is passed in.
    t.checkStatusClose->setChecked(true);
    t.LoadReminders(t.QMAIN_NAP, false, QDate(2025, 3, 10), QDate(2025, 3, 15));
    QCOMPARE(s.listed(), QList<qint64>{inside});
    t.checkStatusOpen->setChecked(true);
    t.LoadReminders(t.QMAIN_NAP, false, QDate(2025, 3, 10), QDate(2025, 3, 15));
    QCOMPARE(s.listed(), (QList<qint64>{lastDay, byNotice}));
}

void TestRemindersTab::reloadUsesPeriodOrCalendarDay()
{
    TabSession s;
    s.login(s.admin);
    const qint64 a = s.addReminder(QStringLiteral("2025-03-10"));
    const qint64 b = s.addReminder(QStringLiteral("2025-03-20"));
    RemindersTab& t = s.tab();
    t.calendar->setSelectedDate(QDate(2025, 3, 20));
    // Setting a date field reloads the list by itself, with no load call here. A single field
    // makes no period, so the calendar's 20 March is used, which gives b.
    t.NAP_START->setDate(QDate(2025, 3, 1));  // one field: the calendar's day
    QCOMPARE(s.listed(), QList<qint64>{b});
    t.NAP_END->setDate(QDate(2025, 3, 31));
    QCOMPARE(s.listed(), (QList<qint64>{a, b}));
    // Emptying one of the two fields drops the period and returns to the calendar's day.
    t.NAP_START->clear();
    QCOMPARE(s.listed(), QList<qint64>{b});
}

void TestRemindersTab::captionCountsTodayAtEveryTick()
{
    TabSession s;
    const qint64 u = s.addUser(QStringLiteral("Первый"));
    s.login(u);
    // One second before midnight, so that the step to the next day below is as small as it can be.
    s.program().setClock(QDateTime(kDay, QTime(23, 59, 59)));
    // The first of the three is closed, which gives a count of 3 for all and 1 for closed.
    for (int i = 0; i < 3; ++i)
        s.addReminder(isoDate(kDay), 0, QStringLiteral("0"), i == 0);
    s.addReminder(isoDate(kDay), 0, QStringLiteral("0"), false, {s.admin});  // not his
    RemindersTab& t = s.tab();
    t.countTodaysReminders();
    QCOMPARE(s.caption(), QStringLiteral("Напоминания / Календарь (3)"));
    // The caption follows the status chosen on the tab, not just the date.
    t.checkStatusClose->setChecked(true);
    t.countTodaysReminders();
    QCOMPARE(s.caption(), QStringLiteral("Напоминания / Календарь (1)"));
    t.checkStatusAll->setChecked(true);
    // Midnight: the next day has none, with nothing changed in the database.
    s.program().setClock(QDateTime(kDay.addDays(1), QTime(0, 0, 0)));
    t.countTodaysReminders();
    // With nothing to count the number and its brackets disappear, but the space after the title
    // stays.
    QCOMPARE(s.caption(), QStringLiteral("Напоминания / Календарь "));
    // A reminder written by another connection is counted at the next tick.
    auto other = SqliteDb::open(s.db().path(), s.program().Install.dbPassword);
    other->exec(QStringLiteral("INSERT INTO NAP_USER (KOD_DOC, IS_DOC, DATE_START) VALUES ('0', 0, ?)"),
                {isoDate(kDay.addDays(1))});
    t.countTodaysReminders();
    QCOMPARE(s.caption(), QStringLiteral("Напоминания / Календарь (1)"));
    // The day summer time ends here (06.04.2025, 02:30 comes twice) counts its own reminders.
    s.addReminder(QStringLiteral("2025-04-06"));
    // The neighbouring day gets a reminder too: a count that slipped by a day or took in both
    // would show here.
    s.addReminder(QStringLiteral("2025-04-05"));
    s.program().setClock(QDateTime(QDate(2025, 4, 6), QTime(2, 30)));
    t.countTodaysReminders();
    QCOMPARE(s.caption(), QStringLiteral("Напоминания / Календарь (1)"));
    QCOMPARE(t.ReminderCount(QDate(2025, 4, 5)), 1);
}

void TestRemindersTab::paintedDays()
{
    TabSession s;
    s.login(s.admin);
    RemindersTab& t = s.tab();
    t.calendar->setCurrentPage(2025, 3);
    s.addReminder(QStringLiteral("2025-03-12"));
    s.addReminder(QStringLiteral("2025-03-12"), 0, QStringLiteral("0"), true);
    // The notice date falls in the days shown, so the reminder is read, but the day recorded is
    // its own, 20 May. 20 March itself must stay unpainted, as checked below.
    const qint64 byNotice = s.addReminder(QStringLiteral("2025-05-20"));
    s.addNoticeDate(byNotice, QStringLiteral("2025-03-20"));
    s.addReminder(QStringLiteral("2025-01-05"));  // outside the days shown
    t.refreshCalendarDays();
    QCOMPARE(t.calendar->ReminderDays, (QSet<QDate>{QDate(2025, 3, 12), QDate(2025, 5, 20)}));
    QCOMPARE(t.calendar->dayBackground(QDate(2025, 3, 12)), QColor(Qt::yellow));
    QVERIFY(!t.calendar->dayBackground(QDate(2025, 3, 20)).isValid());
    QVERIFY(t.calendarTimer->isActive());
    // The 42 days shown: 24.02 to 06.04 for March 2025 (Monday first).
    QCOMPARE(t.calendar->firstShownDay(), QDate(2025, 2, 24));
    t.checkStatusClose->setChecked(true);
    t.refreshCalendarDays();
    // Of the reminders read, just the second one of 12 March is closed, so 20 May drops out.
    QCOMPARE(t.calendar->ReminderDays, QSet<QDate>{QDate(2025, 3, 12)});
    // A reminder of this connection shows at the next tick.
    t.checkStatusAll->setChecked(true);
    s.addReminder(QStringLiteral("2025-03-31"));
    t.refreshCalendarDays();
    QVERIFY(t.calendar->ReminderDays.contains(QDate(2025, 3, 31)));
}

void TestRemindersTab::paintedDayReachesTheScreen()
{
    TabSession s;
    s.login(s.admin);
    RemindersTab& t = s.tab();
    // The tab has to be the current page and the window exposed, or the screen grab would not
    // contain the calendar.
    s.form().MainTabs->setCurrentIndex(s.form().MainTabs->indexOf(t.parentWidget()));
    s.form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.form()));
    ReminderCalendar* calendar = t.calendar;
    calendar->setCurrentPage(2025, 3);
    // Puts the selection on another day than 12 March, which is the one expected to turn yellow.
    calendar->setSelectedDate(QDate(2025, 3, 3));
    // The yellow pixels of the calendar as the screen holds them (no fresh painting).
    const auto yellow = [&] {
        // Widget positions are in logical pixels while the grabbed image is in device pixels, so
        // corner and size are scaled. At a ratio of 2, a corner at (100, 50) is cut out from (200,
        // 100).
        const QPoint at = calendar->mapTo(&s.form(), QPoint(0, 0));
        const QImage image = s.form().screen()->grabWindow(s.form().winId()).toImage().copy(
            QRect(at * s.form().devicePixelRatio(), calendar->size() * s.form().devicePixelRatio()));
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == QColor(Qt::yellow) ? 1 : 0;
        return count;
    };
    // Lets the timer run for a while without reminders and takes the baseline: no yellow at all.
    // Any yellow found later therefore comes from the reminder.
    QTest::qWait(1200);
    QCOMPARE(yellow(), 0);
    QVERIFY(t.calendarTimer->isActive());
    s.addReminder(QStringLiteral("2025-03-12"));
    // Nothing asks for a refresh here. The running timer alone has to read the new reminder and
    // repaint, while this macro keeps the event loop going for up to 1.5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(yellow() > 0, 1500);
}

void TestRemindersTab::changeRights()
{
    TabSession s;
    // Each restriction covers one kind: EDIT_NAP blocks kind 2 and DOC_EDIT_NAP blocks kind 1, and
    // neither touches the other. A reminder of kind 0, tested with EDIT_NAP, can still be edited.
    const struct {
        QString column;
        int kind;
        QString message;  // empty: the editor opens
    } cases[] = {
        {QStringLiteral("EDIT_NAP"), 2, QStringLiteral("У Вас нет прав доступа для редактирования напоминаний внешних документов!")},
        {QStringLiteral("EDIT_NAP"), 1, QString()},
        {QStringLiteral("EDIT_NAP"), 0, QString()},
        {QStringLiteral("DOC_EDIT_NAP"), 1, QStringLiteral("У Вас нет прав доступа для редактирования напоминаний внутренних документов!")},
        {QStringLiteral("DOC_EDIT_NAP"), 2, QString()},
    };
    for (const auto& c : cases) {
        // A fresh user for every case keeps the restriction set in one from reaching the next.
        const qint64 u = s.addUser(QStringLiteral("Пользователь"));
        s.setRestriction(u, c.column);
        s.login(u);
        const qint64 r = s.addReminder(isoDate(kDay), c.kind, QStringLiteral("K"));
        s.loadDay(kDay);
        // Editing and deleting act on the grid's current row, so the row has to be loaded and
        // selected first.
        s.tab().QMAIN_NAP->setCurrentKey(r);
        // The recorded messages and dialogs add up over the session and are emptied here, so the
        // comparisons below see this case alone.
        s.p.dialogs->messages.clear();
        s.p.dialogs->modals.clear();
        // The editor is modal and would wait for a user, so it is turned down as soon as it opens.
        // What counts is that it opened.
        if (c.message.isEmpty())
            s.p.dialogs->onModal([](QDialog& d) { d.reject(); });
        s.tab().editCurrentReminder();
        if (c.message.isEmpty()) {
            QCOMPARE(s.p.dialogs->modals, QStringList{QStringLiteral("TNAPEDIT")});
        } else {
            QCOMPARE(s.p.dialogs->messages, QStringList{c.message});
            QVERIFY(s.p.dialogs->modals.isEmpty());
            s.tab().deleteCurrentReminder();  // the delete is refused alike, before its question
            // The second message is the refusal of the delete. No modal dialog means the
            // confirmation was not reached.
            QCOMPARE(s.p.dialogs->messages.size(), 2);
            QVERIFY(s.p.dialogs->modals.isEmpty());
        }
        // Clears the reminders so that the next case starts from an empty day.
        s.db().exec(QStringLiteral("DELETE FROM NAP_USER"));
    }
}

void TestRemindersTab::deleteWithJournal()
{
    TabSession s;
    s.login(s.admin);
    const qint64 u = s.addUser(QStringLiteral("Коллега"));
    // Attaches a user, a notice date and a contact to the reminder, so the delete has dependent
    // rows to take along.
    const qint64 r = s.addReminder(isoDate(kDay), 0, QStringLiteral("0"), false, {u}, QStringLiteral("Позвонить"));
    s.addNoticeDate(r, isoDate(kDay));
    const qint64 person = s.addPerson(QStringLiteral("Контакт"));
    AddReminderContact(s.db(), r, person, true, QString());
    s.loadDay(kDay);
    // First the question is answered with "cancel": all four row counts must stay at 1.
    s.answer(QStringLiteral("Отмена"));
    s.tab().deleteCurrentReminder();
    QCOMPARE(s.rowsOf(r), (QList<int>{1, 1, 1, 1}));
    s.answer(QStringLiteral("Да"));
    s.tab().deleteCurrentReminder();
    QCOMPARE(s.questions.last(), QStringLiteral("Удалить напоминание?"));
    // The reminder goes together with its dependent rows, and the grid is reloaded without it.
    QCOMPARE(s.rowsOf(r), (QList<int>{0, 0, 0, 0}));
    QVERIFY(s.listed().isEmpty());
    const SqlRows j = s.db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR, KOD_OBJECT FROM JurnalEdit WHERE TYPE_OBJECT = 'NAP'"));
    // A single journal row after two attempts shows that the cancelled one was not recorded.
    QCOMPARE(j.size(), 1);
    QCOMPARE(j.value(0, 0).toString(), QStringLiteral("Удаление напоминания для документа"));
    // The journal keeps the reminder's comment, which can no longer be read from the reminder
    // itself.
    QCOMPARE(j.value(0, 1).toString(), QStringLiteral("Удаление напоминания  ; Значение Позвонить"));
    QCOMPARE(j.value(0, 2).toString(), QString::number(r));
}

void TestRemindersTab::openDocument()
{
    TabSession s;
    s.login(s.admin);
    // Stands in for both the access check and the card window: it permits everything and notes
    // what would be opened, so no real card appears.
    struct Doubles : DocumentAccess, ModalCards {
        QStringList opened;
        bool CanOpenDocument(const QString&) override { return true; }
        bool CanOpenLtr(const QString&) override { return true; }
        void OpenCardModal(Register reg, qint64 code, const QString& key) override
        {
            opened << QStringLiteral("%1 %2 %3").arg(registerIndex(reg)).arg(code).arg(key);
        }
    } doubles;
    // Both doubles are registered before openDocument runs, so that it finds them.
    s.program().provide<DocumentAccess>(doubles);
    s.program().provide<ModalCards>(doubles);
    s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data) VALUES ('L1', '7', '01.01.2025')"));
    const qint64 ltr = s.db().lastInsertId();
    // Three outcomes: a letter that exists, a document key with no row behind it, and a reminder
    // without a document.
    const qint64 ok = s.addReminder(isoDate(kDay), 2, QStringLiteral("L1"));
    const qint64 gone = s.addReminder(isoDate(kDay), 1, QStringLiteral("D-gone"));
    const qint64 other = s.addReminder(isoDate(kDay), 0, QStringLiteral("0"));
    s.loadDay(kDay);
    for (qint64 r : {ok, gone, other}) {
        s.tab().QMAIN_NAP->setCurrentKey(r);
        s.tab().openDocument();
    }
    // One card opens, with the letter's numeric code looked up from its key: register index 1, the
    // inserted row id, then L1.
    QCOMPARE(doubles.opened, QStringList{QStringLiteral("1 %1 L1").arg(ltr)});
    // The missing document and the reminder without one are passed over silently.
    QVERIFY(s.p.dialogs->messages.isEmpty());
}

void TestRemindersTab::loginStartsTimers()
{
    TabSession s;
    RemindersTab& t = s.tab();
    QVERIFY(!t.calendarTimer->isActive());
    QVERIFY(!t.TimerTrueNap->isActive());
    // No clock is set here, so "today" is taken from the system date.
    const qint64 r = s.addReminder(isoDate(QDate::currentDate()));
    s.login(s.admin);
    QVERIFY(t.calendarTimer->isActive());
    QVERIFY(t.TimerTrueNap->isActive());
    // The login has also loaded today's list, with no load call from the test.
    QCOMPARE(s.listed(), QList<qint64>{r});
}

// The tab opened after a reminder came in elsewhere (the caption counting it already), or on a later day than the
// login's: the list shows today's reminders at once.
void TestRemindersTab::shownTabReadsWhatTheCaptionCounts()
{
    TabSession s;
    // Set before the login, because the login already reads the list for today.
    s.program().setClock(QDateTime(kDay, QTime(9, 0)));
    s.login(s.admin);
    RemindersTab& t = s.tab();
    QCOMPARE(s.listed(), QList<qint64>());
    QTabWidget* tabs = s.form().MainTabs;
    s.form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.form()));
    // Moves away from the tab first: QTabWidget signals a change only when the current page really
    // changes, so selecting the reminders page later has an effect.
    tabs->setCurrentIndex(0);

    auto other = SqliteDb::open(s.db().path(), s.program().Install.dbPassword);
    other->exec(QStringLiteral("INSERT INTO NAP_USER (KOD_DOC, IS_DOC, DATE_START) VALUES ('0', 0, ?)"), {isoDate(kDay)});
    const qint64 first = other->lastInsertId();
    t.countTodaysReminders();
    QCOMPARE(s.caption(), QStringLiteral("Напоминания / Календарь (1)"));
    // Showing the page must read the list again, since the caption already counts a reminder that
    // the list was loaded without.
    tabs->setCurrentWidget(t.parentWidget());
    QCOMPARE(s.listed(), QList<qint64>{first});

    // The next morning, the program left running: the tab shows the new day.
    tabs->setCurrentIndex(0);
    s.program().setClock(QDateTime(kDay.addDays(1), QTime(8, 0)));
    const qint64 next = s.addReminder(isoDate(kDay.addDays(1)));
    tabs->setCurrentWidget(t.parentWidget());
    // The calendar still stood on the old today, which the user had not picked himself, so it
    // moves on with the clock.
    QCOMPARE(t.calendar->selectedDate(), kDay.addDays(1));
    QCOMPARE(s.listed(), QList<qint64>{next});

    // A day the user chose stays chosen.
    tabs->setCurrentIndex(0);
    t.calendarTimer->start();
    // Picks a day that is not today, as a user would. When the tab is shown again a day later, the
    // list must still be the one for kDay.
    t.showDay(kDay);
    s.program().setClock(QDateTime(kDay.addDays(2), QTime(8, 0)));
    tabs->setCurrentWidget(t.parentWidget());
    QCOMPARE(s.listed(), QList<qint64>{first});
}

void TestRemindersTab::failedTicksAreLogged()
{
    // A tick the database refuses changes nothing on screen and tries again at the next one; the log says why.
    TabSession s;
    s.login(s.admin);
    RemindersTab& t = s.tab();
    // Renaming the table makes statements on it fail, which stands for a database that refuses a
    // read.
    s.db().exec(QStringLiteral("ALTER TABLE [NAP_USER] RENAME TO [NAP_USER_away]"));
    // A new day and another month give both ticks something they have not read before, so they
    // have to go to the database.
    s.program().setClock(QDateTime(kDay.addDays(3), QTime(12, 0)));
    t.calendar->setCurrentPage(2025, 7);
    // The expectation must be set before the call that logs. It also works as a check: Qt Test
    // fails the test if no matching warning arrives. The pattern asks for the failing task as well
    // as the table's name.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Counting today's reminders: DatabaseError: .*NAP_USER")));
    t.countTodaysReminders();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Reading the calendar's reminder days: DatabaseError: .*NAP_USER")));
    t.refreshCalendarDays();
    s.db().exec(QStringLiteral("ALTER TABLE [NAP_USER_away] RENAME TO [NAP_USER]"));
    s.addReminder(isoDate(kDay.addDays(3)));
    // The same call that failed now counts the new reminder, so the failure left nothing behind
    // that blocks later ticks.
    t.countTodaysReminders();
    QCOMPARE(s.caption(), QStringLiteral("Напоминания / Календарь (1)"));
}

QTEST_MAIN(TestRemindersTab)
#include "test_reminders_tab.moc"
