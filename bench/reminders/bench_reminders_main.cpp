// The reminders benchmark: 100,000 reminders over three years around today, then the reminders tab, its timers
// and a card's reminder list timed as a user who is not an administrator meets them. Each figure is the median of
// repeated runs, with min and max.
//
//   tessarin-bench-reminders [--reminders N] [--runs K] [FOLDER]
//
// FOLDER keeps the installation and reuses it on the next run (a temporary folder when none is given).

#include "no_shell.h"

#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "cards/card_kind.h"
#include "cards/section_reminders.h"
#include "core/program.h"
#include "data/new_installation.h"
#include "platform/sqlite_db.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "registers/reminders_tab.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kUsers = 30;
constexpr int kPersons = 2000;
constexpr int kDocuments = 20000;

// Writes the reminders and what they point to in one transaction; answers the bench user's key.
void fill(SqliteDb& db, int reminders, const QDate& today)
{
    // The seed is fixed, so the same count gives the same pattern of reminders, shifted along with
    // today.
    QRandomGenerator rng(20251217);
    SqlTransaction t(db);
    for (int u = 1; u <= kUsers; ++u)
        db.exec(QStringLiteral("INSERT INTO USERS (NAME_US, PRAVA_US, MAIL_LOGIN) VALUES (?, 'Пользователь', ?)"),
                {QStringLiteral("user%1").arg(u), QStringLiteral("user%1@example.test").arg(u)});
    // The new installation may have users of its own, so the keys are counted from user1. Later
    // code adds 0 to 29 to this key, which relies on the users inserted above having consecutive
    // keys.
    const qint64 firstUser = db.scalar(QStringLiteral("SELECT MIN([Код]) FROM USERS WHERE NAME_US = 'user1'")).toLongLong();
    for (int p = 1; p <= kPersons; ++p)
        db.exec(QStringLiteral("INSERT INTO AGENT (AG_NAME, MAIN_MAIL) VALUES (?, ?)"),
                {QStringLiteral("Персона %1").arg(p), QStringLiteral("p%1@example.test").arg(p)});
    const qint64 firstPerson = db.scalar(QStringLiteral("SELECT MIN([Код]) FROM AGENT")).toLongLong();
    for (int d = 1; d <= kDocuments; ++d) {
        db.exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES (?, ?, '01.02.2025', 'Все')"),
                {QStringLiteral("D%1").arg(d), QString::number(d)});
        db.exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS, ISV) "
                               "VALUES (?, ?, '01.02.2025', 'Все', '1', '1')"),
                {QStringLiteral("L%1").arg(d), QString::number(d)});
    }
    for (const char* type : {"Согласование", "Срок", "Встреча", "Звонок", "Отчёт"})
        db.exec(QStringLiteral("INSERT INTO TYPENAP (NAP_TYPE) VALUES (?)"), {QString::fromUtf8(type)});
    for (int i = 0; i < reminders; ++i) {
        // bounded(1096) gives 0 to 1095, so the start lies between 548 days before today and 547
        // days after it.
        const QDate start = today.addDays(rng.bounded(1096) - 548);
        // Four in ten are 1, a document; half of the rest, three in ten, are 2, a letter; the
        // remaining three in ten are 0 and point to nothing. The key's prefix must agree with the
        // kind: "D" rows are in DOC_V and "L" rows in LTR.
        const int kind = rng.bounded(10) < 4 ? 1 : (rng.bounded(10) < 5 ? 2 : 0);
        const QString key = kind == 1   ? QStringLiteral("D%1").arg(rng.bounded(kDocuments) + 1)
                            : kind == 2 ? QStringLiteral("L%1").arg(rng.bounded(kDocuments) + 1)
                                        : QStringLiteral("0");
        db.exec(QStringLiteral("INSERT INTO NAP_USER (KOD_DOC, IS_DOC, DATE_START, DAY_COUNT, DATE_NAP, COMMENT, "
                               "TYPE_NAP, CHECK_CLOSE, SEND_TODATE) VALUES (?, ?, ?, 1, ?, ?, ?, ?, 1)"),
                {key, kind, isoDate(start), isoDate(start.addDays(-1)),
                 QStringLiteral("Напоминание %1 о событии").arg(i), rng.bounded(5) + 1, rng.bounded(2)});
        // The key is read before the next INSERT, because the inserts into the linked tables would
        // replace it.
        const qint64 r = db.lastInsertId();
        // Eight in ten reminders get one to three users; the others get no row in NAP_ACCESS at
        // all.
        if (rng.bounded(10) < 8) {
            const int n = rng.bounded(3) + 1;
            QList<int> chosen;
            // A user drawn twice is drawn again, so the rows of one reminder name different users.
            // The loop can finish because n is at most 3 out of 30 users.
            while (chosen.size() < n) {
                const int u = rng.bounded(kUsers);
                if (!chosen.contains(u))
                    chosen << u;
            }
            for (int u : chosen)
                db.exec(QStringLiteral("INSERT INTO NAP_ACCESS (NAP_KOD, USER_KOD, SEND_CHECK) VALUES (?, ?, 1)"),
                        {r, firstUser + u});
        }
        // One reminder in three gets three more notice dates, 3, 6 and 9 days before its start.
        if (rng.bounded(3) == 0)
            for (int d = 1; d <= 3; ++d)
                db.exec(QStringLiteral("INSERT INTO DATES_NAP (NAP_KOD, NAP_DATE) VALUES (?, ?)"),
                        {r, isoDate(start.addDays(-d * 3))});
        // The two persons are drawn independently, so the same one can occasionally appear twice.
        for (int c = 0; c < 2; ++c)
            db.exec(QStringLiteral("INSERT INTO ACTION_LIST (NAP_KOD, CON_KOD, CON_TYPE, SEND_CHECK) VALUES (?, ?, '', 1)"),
                    {r, firstPerson + rng.bounded(kPersons)});
    }
    t.commit();
}

// One line of the final table: the target is in milliseconds, and ms collects one value per run.
struct Figure {
    const char* name;
    double target;
    std::vector<double> ms;
};

// Times the call alone, in milliseconds. No events are processed here, so painting that the work
// merely queues is not part of the figure.
double timeIt(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Sorts a copy and takes the middle: v[7] of 15 values, or the mean of v[1] and v[2] when there
// are 4. It needs at least one value, which the lower limit on --runs ensures. "OVER" is just
// printed and does not change the exit code.
void report(const Figure& f)
{
    std::vector<double> v = f.ms;
    std::sort(v.begin(), v.end());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    std::printf("%-34s %9.3f ms  (%.3f - %.3f)  target %g ms  %s\n", f.name, median, v.front(), v.back(), f.target,
                median <= f.target ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int reminders = 100000;
    int runs = 15;
    QString folder;
    const QStringList args = app.arguments();
    // Anything that is not an option with a value after it becomes the folder, and the last such
    // argument wins. A --runs of 0 or of text that is not a number becomes 1.
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--reminders") && i + 1 < args.size())
            reminders = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else
            folder = args.at(i);
    }
    // Declared ahead of the Program so that it is destroyed after it: the temporary folder must
    // not be removed while the database is open.
    QTemporaryDir temp;
    if (folder.isEmpty())
        folder = temp.path();
    QDir().mkpath(folder);
    const QDate today = QDate::currentDate();
    const QString file = folder + QStringLiteral("/LtrBase.BKP");
    // An existing database is used as it stands, so --reminders has no effect then, and its dates
    // stay centred on the day it was filled rather than on today.
    if (!QFileInfo(file).isFile()) {
        NewInstallationOptions options;
        options.folder = folder;
        options.adminPassword = QStringLiteral("bench");
        CreateInstallation(options);
        const InstallSettings install = InstallSettings::load(folder + QStringLiteral("/install.ini"));
        auto db = SqliteDb::open(file, install.dbPassword);
        const double ms = timeIt([&] { fill(*db, reminders, today); });
        std::printf("%d reminders written in %.0f s\n", reminders, ms / 1000);
    }

    Program p(folder, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(file);
    CreateWindows(p);
    p.windows().main()->resize(1366, 768);
    const qint64 user =
        p.mainDb().scalar(QStringLiteral("SELECT [Код] FROM USERS WHERE NAME_US = 'user1'")).toLongLong();
    AfterLogin(p, user, QStringLiteral("user1"));
    RemindersTab& tab = *MainForm(p.windows().main())->remindersTab;
    // Stopped after the login so that the ticks come just from the direct calls in the loop below,
    // not from the clock in the middle of a figure.
    tab.Timer2->stop();
    tab.TimerTrueNap->stop();
    std::printf("%lld reminders, %lld notice dates, %lld user rows\n",
                p.mainDb().scalar(QStringLiteral("SELECT COUNT(*) FROM NAP_USER")).toLongLong(),
                p.mainDb().scalar(QStringLiteral("SELECT COUNT(*) FROM DATES_NAP")).toLongLong(),
                p.mainDb().scalar(QStringLiteral("SELECT COUNT(*) FROM NAP_ACCESS")).toLongLong());

    RemindersSection section(p, CardKind::doc());
    CardDocument doc;
    // The document with the most reminders is chosen, which makes the card's list the longest one
    // this data offers.
    doc.stringKey = p.mainDb()
                        .scalar(QStringLiteral("SELECT KOD_DOC FROM NAP_USER WHERE IS_DOC = 1 GROUP BY KOD_DOC "
                                               "ORDER BY COUNT(*) DESC LIMIT 1"))
                        .toString();
    const QDate monthFirst(today.year(), today.month(), 1);
    int rows[4] = {};
    // The loop below addresses these by position, so adding or moving an entry means changing the
    // figures[n] indexes with it.
    std::vector<Figure> figures = {
        {"caption count (one tick)", 5, {}},        {"caption tick, nothing changed", 1, {}},
        {"painted days of 42 (one tick)", 25, {}},  {"painted days tick, nothing changed", 1, {}},
        {"LoadReminders, a day", 30, {}},            {"LoadReminders, a month", 150, {}},
        {"LoadReminders, a year", 800, {}},          {"card's reminder list", 10, {}},
    };
    for (int run = 0; run < runs; ++run) {
        figures[0].ms.push_back(timeIt([&] { tab.ReminderCount(today); }));
        // This untimed tick brings the tab up to date, so the timed one after it meets the case
        // where nothing has changed.
        tab.TimerTrueNapTimer();
        figures[1].ms.push_back(timeIt([&] { tab.TimerTrueNapTimer(); }));
        figures[2].ms.push_back(timeIt([&] { tab.calendar->ReminderDays = tab.ReminderDaysShown(); }));
        // The same preparation for the calendar's timer: the first tick does the work, the second
        // is measured.
        tab.Timer2Timer();
        figures[3].ms.push_back(timeIt([&] { tab.Timer2Timer(); }));
        figures[4].ms.push_back(timeIt([&] { tab.LoadReminders(tab.QMAIN_NAP, false, today, today); }));
        // Row counts are read outside the timed part and overwritten by each run, so the summary
        // shows those of the last one.
        rows[0] = tab.QMAIN_NAP->rowCount();
        // The last day is the first of the next month less one day: from 1 February 2025 that is
        // 28 February.
        figures[5].ms.push_back(timeIt(
            [&] { tab.LoadReminders(tab.QMAIN_NAP, false, monthFirst, monthFirst.addMonths(1).addDays(-1)); }));
        rows[1] = tab.QMAIN_NAP->rowCount();
        // 182 days on either side and today itself make 365 days.
        figures[6].ms.push_back(
            timeIt([&] { tab.LoadReminders(tab.QMAIN_NAP, false, today.addDays(-182), today.addDays(182)); }));
        rows[2] = tab.QMAIN_NAP->rowCount();
        figures[7].ms.push_back(timeIt([&] { section.load(doc); }));
        rows[3] = section.grid()->rowCount();
    }
    std::printf("rows shown: day %d, month %d, year %d, card %d; painted days %lld\n", rows[0], rows[1], rows[2],
                rows[3], qint64(tab.calendar->ReminderDays.size()));
    for (const Figure& f : figures)
        report(f);
    p.freeWindows();
    return 0;
}
