#pragma once
// The main window's tab "Напоминания / Календарь ": the reminders the user may see for a period or for the day
// chosen in the calendar, the calendar painting the days reminders fall on, and the tab's caption counting today's
// reminders. Both timers ask the database only when something may have changed (a commit of another connection,
// a change of this one, another day, filter or month).

#include "core/entry_points.h"
#include "reminders/reminder_store.h"

#include <QCalendarWidget>
#include <QDate>
#include <QSet>
#include <QWidget>

#include <functional>

class DateField;
class Grid;
class Program;
class QCheckBox;
class QLabel;
class QRadioButton;
class QTimer;
class QToolButton;

// cxDateNavigator1: one day is chosen; the days of ReminderDays are painted yellow with black digits.
class ReminderCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit ReminderCalendar(QWidget* parent = nullptr);
    QSet<QDate> ReminderDays;
    // Sets the days and repaints the cells (an update of the calendar itself leaves its cells as painted).
    void setReminderDays(const QSet<QDate>& days);
    // The first and the last day of the 6 x 7 days shown.
    QDate firstShownDay() const;
    QDate lastShownDay() const { return firstShownDay().addDays(41); }
    // The background a day is painted with: yellow for a day in ReminderDays, else invalid (the calendar's own).
    QColor dayBackground(QDate date) const;

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
};

class RemindersTab : public QWidget {
    Q_OBJECT
public:
    static const QString Caption;  // "Напоминания / Календарь "

    RemindersTab(Program& program, QWidget* parent = nullptr);

    // The tab's caption is written through this; unset: nowhere.
    std::function<void(const QString&)> setCaption;

    // Rebuilds a reminder list for the days from first to last (both included). Errors are swallowed.
    void LoadReminders(Grid* list, bool onlyMine, const QDate& first, const QDate& last);
    // The number of reminders on the day, as the caption counts them (status radios, no only-mine).
    int ReminderCount(const QDate& day);
    // The event dates of the reminders in the calendar's shown days, filtered like the list.
    QSet<QDate> ReminderDaysShown();
    ReminderStatus status() const;

    // Reloads the list for the calendar's day (the login does it once); StartReminderTimer switches on the
    // painted days' timer; SwitchOnReminderCount the caption count's timer (the lists that open first switch it on).
    void LoadReminders();
    void StartReminderTimer();
    void SwitchOnReminderCount();

    QToolButton* btnReload = nullptr;  // reload (image only)
    QToolButton* btnAdd = nullptr;  // "Добавить"
    QToolButton* btnEdit = nullptr;  // "Редактировать"
    QToolButton* btnDelete = nullptr;  // "Удалить"
    QToolButton* NapOpenDoc = nullptr;      // "Открыть документ"
    QToolButton* btnExcel = nullptr;  // "MS Excel"
    QToolButton* btnHelp = nullptr;  // help
    DateField* NAP_START = nullptr;
    DateField* NAP_END = nullptr;
    QCheckBox* onlyMineBox = nullptr;  // "Только мои напоминания"
    QRadioButton* checkStatusAll = nullptr;
    QRadioButton* checkStatusOpen = nullptr;
    QRadioButton* checkStatusClose = nullptr;
    ReminderCalendar* calendar = nullptr;
    Grid* QMAIN_NAP = nullptr;  // the grid cxGridDBTableView5 over the list
    QTimer* TimerTrueNap = nullptr;
    QTimer* calendarTimer = nullptr;

public slots:
    void reload();
    void showDay(QDate date);
    void addReminder();
    void editCurrentReminder();
    void deleteCurrentReminder();
    void openDocument();
    void exportToExcel();
    void showHelp();
    void countTodaysReminders();
    void refreshCalendarDays();

protected:
    // The tab shown: a list behind the database (a reminder added on another workstation or in a card, the
    // caption already counting it) or behind the day (the calendar left on the day of the login) is read again.
    void showEvent(QShowEvent* event) override;

private:
    // The row's KOD and IS_DOC as stored; false (the list reloaded) when the reminder is gone. Applies the change
    // rights and shows their refusal.
    bool changeAllowed(int row, qint64& key);
    void reopen(const QVariant& key);
    bool writeShown(const std::function<void()>& write);
    // What the database and the filters looked like at a tick: an unchanged stamp needs no query.
    QString stamp(const QString& what) const;

    Program& program_;
    ReminderFilter lastFilter_;
    bool loaded_ = false;
    QString listStamp_;       // the database and filters when the list was read
    bool dayChosen_ = false;  // the user chose the calendar's day
    QString countStamp_;
    QString daysStamp_;
};

// The reminders tab of the main window; null before start-up created it.
RemindersTab* MainRemindersTab(const Program& program);

// "Вид" of a reminder of a document of the register, or of none: "Внутрений документ", "Внешний документ",
// "Прочее".
QString ReminderKindText(std::optional<Register> reg);
