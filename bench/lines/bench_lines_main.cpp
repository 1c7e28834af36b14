// The approval and execution lines benchmark: one approval line per document and one execution line per two
// (DOPTAB1 300,000 rows, SpisokSOG 150,000), a third of them for persons linked to users, states "0"/"1"/"2" at
// 60/30/10 %, 50,000 persons with 150,000 contacts. Then the approvals tab, the login's lists, the state dialog
// path and a card's lines with their contacts, timed as a user who is not an administrator meets them.
//
//   tessarin-bench-lines [--runs K] [FOLDER]
//
// FOLDER keeps the installation and reuses it on the next run (a temporary folder when none is given).

#include "../no_shell.h"

#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "cards/card_kind.h"
#include "cards/section_lines.h"
#include "cards/state_dialog.h"
#include "core/program.h"
#include "data/new_installation.h"
#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid.h"
#include "registers/approval_lines.h"
#include "registers/approval_tabs.h"
#include "registers/reminders_tab.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// When the folder has no main database, an installation is created and filled with generated
// persons, contacts, documents and lines. The program is then opened on it, user1 is logged in,
// and each round drives the approvals tab, the state dialog and a card's section directly, adding
// one sample to every figure. SavingDialogs answers the modal dialog, so nobody has to be present.
// Medians, row counts and peak memory are printed at the end. The rounds share the same windows
// and database, so filters are set anew before the refreshes they affect.
constexpr int kDocuments = 200000;
constexpr int kLetters = 100000;
constexpr int kUsers = 30;
constexpr int kPersons = 50000;
constexpr int kContacts = 150000;

const char* const kSurnames[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Васильев",
                                 "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев"};

// Draws 0 to 9: 0-5 give "0", 6-8 give "1" and 9 gives "2", which makes the 60/30/10 split.
QString stateOf(QRandomGenerator& rng)
{
    const int r = rng.bounded(10);
    return r < 6 ? QStringLiteral("0") : r < 9 ? QStringLiteral("1") : QStringLiteral("2");
}

void fill(SqliteDb& db)
{
    // The fixed seed repeats the same sequence of draws, so separately created installations get
    // the same lines. Adding or moving a draw changes everything after it.
    QRandomGenerator rng(20261217);
    // One transaction spans all the inserts; a commit for each of several hundred thousand rows
    // would be far slower.
    SqlTransaction t(db);
    for (int u = 1; u <= kUsers; ++u)
        db.exec(QStringLiteral("INSERT INTO USERS (NAME_US, PRAVA_US) VALUES (?, 'Пользователь')"),
                {QStringLiteral("user%1").arg(u)});
    // Users are addressed as firstUser plus an offset, which relies on the rows just inserted
    // having consecutive keys. Persons 0, 30 and 60 all belong to user1.
    const qint64 firstUser = db.scalar(QStringLiteral("SELECT MIN([Код]) FROM USERS WHERE NAME_US = 'user1'")).toLongLong();
    std::vector<QString> names(kPersons);
    for (int p = 0; p < kPersons; ++p) {
        // The 14 is the length of kSurnames and must change with it. The person's number at the
        // end makes each name unique. Names are kept because every line stores the name beside the
        // key.
        names[p] = QStringLiteral("%1 %2.%3.").arg(QString::fromUtf8(kSurnames[p % 14])).arg(QChar(0x410 + p % 30)).arg(p);
        // The first third of the persons are linked to users.
        db.exec(QStringLiteral("INSERT INTO AGENT (AG_NAME, USER_ID) VALUES (?, ?)"),
                {names[p], p < kPersons / 3 ? QVariant(firstUser + p % kUsers) : QVariant(0)});
    }
    // As with users, person p is taken to have the key firstPerson + p.
    const qint64 firstPerson = db.scalar(QStringLiteral("SELECT MIN([Код]) FROM AGENT")).toLongLong();
    // Each person gets exactly three contacts: person 7 has contacts 7, 50007 and 100007.
    for (int c = 0; c < kContacts; ++c)
        db.exec(QStringLiteral("INSERT INTO AG_CONT (CONT_AG, AG_COUNT, VID_AG_CONT) VALUES (?, 'Телефон', ?)"),
                {QStringLiteral("+7 900 %1").arg(c), firstPerson + c % kPersons});
    // Numbers divisible by 3 draw from persons 0 to 16,665, who are linked to users; the others
    // draw from 16,666 to 49,999.
    auto person = [&](int line) {
        // A third of the lines name a linked person.
        const int p = line % 3 == 0 ? rng.bounded(kPersons / 3) : kPersons / 3 + rng.bounded(kPersons - kPersons / 3);
        return p;
    };
    // LineTableInfo supplies the table and column names, so one statement serves both line tables.
    // The order of the names must match the order of the bound values. The tip argument is 0 for
    // approval and 1 for execution lines.
    auto addLine = [&](const LineTableInfo& i, const QString& owner, int tip, int line) {
        const int p = person(line);
        const QString state = stateOf(rng);
        const QString planned = QDate(2025, 1, 1).addDays(rng.bounded(365)).toString(QStringLiteral("dd.MM.yyyy"));
        // The actual date is filled only for state "1", where it equals the planned date.
        db.exec(QStringLiteral("INSERT INTO [%1] ([%2], [%3], [AGENT_ID], [%4], [%5], [%6], [%7], [TIME_SOG], [%8], "
                               "[%9], [%10], [TIP]) VALUES (?, ?, ?, 'ООО Ромашка', 'Инженер', 'Отдел', ?, "
                               "'1899-12-30 10:00:00', ?, ?, 'Комментарий к строке', ?)")
                    .arg(i.table, i.owner, i.person, i.org, i.position, i.department, i.planned, i.state, i.actual,
                         i.comment),
                {owner, names[p], firstPerson + p, planned, state, state == QLatin1String("1") ? planned : QString(),
                 tip});
    };
    // The counter runs on through both tables. Two documents use three numbers, the third for the
    // execution line, so the linked third falls on approval lines of odd-numbered documents.
    int line = 0;
    for (int d = 1; d <= kDocuments; ++d) {
        const QString key = QStringLiteral("D%1").arg(d);
        db.exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES (?, ?, '01.02.2025', 'Все')"),
                {key, QString::number(d)});
        addLine(LineTableInfo::doc(), key, 0, line++);
        if (d % 2 == 0)
            addLine(LineTableInfo::doc(), key, 1, line++);
    }
    for (int d = 1; d <= kLetters; ++d) {
        const QString key = QStringLiteral("L%1").arg(d);
        db.exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS) VALUES (?, ?, '01.02.2025', "
                               "'Все', '1')"),
                {key, QString::number(d)});
        addLine(LineTableInfo::ltr(), key, 0, line++);
        if (d % 2 == 0)
            addLine(LineTableInfo::ltr(), key, 1, line++);
    }
    // One internal document with 50 lines for the card.
    db.exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES ('CARD50', 'К-50', '01.02.2025', 'Все')"));
    // Multiples of 3 make person() choose a linked person for each of the fifty lines.
    for (int i = 0; i < 50; ++i)
        addLine(LineTableInfo::doc(), QStringLiteral("CARD50"), 0, i * 3);
    t.commit();
}

// Returns milliseconds.
double timeIt(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Reads a value in kB from a line such as "VmRSS:  12345 kB": the field name is cut off and the
// first word of the rest is converted. A field that is not found gives 0. Callers pass the colon
// too, so that it is cut off with the name.
qint64 statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(field))
            return l.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Times and target are in milliseconds. A target of 0 means that the figure is printed without a
// verdict.
struct Figure {
    const char* name;
    double target;
    std::vector<double> ms;
};

// An even count averages the two middle values: 10, 20, 40 and 50 give 30. At least one sample is
// required, which main ensures by keeping runs at 1 or more.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Answers modal windows of the state dialog with "Согласовано" and "Сохранить".
class SavingDialogs : public BenchDialogs {
public:
    // The state dialog is never shown and no event loop is run for it. Its FormShow is therefore
    // called by hand, before the button is chosen and the state saved. Any other dialog is
    // rejected at once, so that none waits for an answer.
    int execModal(QDialog& d) override
    {
        if (auto* f = qobject_cast<LineStateDialog*>(&d)) {
            f->FormShow();
            f->doneButton->setChecked(true);
            f->saveState();
            return f->result();
        }
        return QDialog::Rejected;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int runs = 7;
    QString folder;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else
            folder = args.at(i);
    }
    // Declared before the program, so it is destroyed after it, and the temporary folder is
    // removed only when the program object is gone.
    QTemporaryDir temp;
    if (folder.isEmpty())
        folder = temp.path();
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/LtrBase.BKP");
    // The existence of the main database file decides whether data is generated. A changed row
    // count or fill() therefore takes effect only in a new folder.
    if (!QFileInfo(file).isFile()) {
        NewInstallationOptions options;
        options.folder = folder;
        options.adminPassword = QStringLiteral("bench");
        CreateInstallation(options);
        // The database password is read back from the settings of the new installation, since
        // SqliteDb::open needs it.
        const InstallSettings install = InstallSettings::load(folder + QStringLiteral("/install.ini"));
        auto db = SqliteDb::open(file, install.dbPassword);
        const double ms = timeIt([&] { fill(*db); });
        std::printf("lines written in %.0f s\n", ms / 1000);
    }
    const qint64 rssStart = statusKb("VmRSS:");

    Program p(folder, std::make_unique<SavingDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(file);
    CreateWindows(p);
    p.windows().main()->resize(1366, 768);
    SqliteDb& db = p.mainDb();
    const qint64 user = db.scalar(QStringLiteral("SELECT [Код] FROM USERS WHERE NAME_US = 'user1'")).toLongLong();
    std::printf("%lld internal lines, %lld correspondence lines, %lld persons, %lld contacts\n",
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM DOPTAB1")).toLongLong(),
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokSOG")).toLongLong(),
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM AGENT")).toLongLong(),
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM AG_CONT")).toLongLong());
    // Login happens once, outside the rounds, so this is a single measurement and not a median.
    double loginMs = timeIt([&] { AfterLogin(p, user, QStringLiteral("user1")); });
    MainWindow& form = *MainForm(p.windows().main());
    // Both timers are stopped so that their timeouts cannot add work to a measured step.
    form.remindersTab->Timer2->stop();
    form.remindersTab->TimerTrueNap->stop();
    ApprovalsTab& tab = *form.approvalsTab;

    // The loop adds samples by position, so inserting or reordering entries here means renumbering
    // every figures[...] below. The order of measuring differs: the state dialog, entry 5, runs
    // before the bare SELECT, entry 2.
    std::vector<Figure> figures = {{"after-login lists", 300, {}},
                                   {"Обновить, Все, empty filters", 1500, {}},
                                   {"bare SELECT of the same rows", 0, {}},
                                   {"the tab's statements alone", 0, {}},
                                   {"В процессе, fragment \"вол\"", 400, {}},
                                   {"state dialog path", 1200, {}},
                                   {"card: 50 lines with contacts", 50, {}}};
    // Row counts after login, for all, for the fragment and for the card; each round overwrites
    // them, so the last one is printed.
    int rows[4] = {};
    LinesSection section(p, CardKind::doc(), false);
    CardDocument card;
    card.stringKey = QStringLiteral("CARD50");
    for (int run = 0; run < runs; ++run) {
        figures[0].ms.push_back(timeIt([&] { tab.OpenApprovalLists(); }));
        rows[0] = tab.list(Register::Correspondence)->rowCount() + tab.list(Register::Internal)->rowCount();
        // The previous round ended with another radio button and a fragment in the person field;
        // without this reset the refresh would measure a filtered list.
        tab.radioAll->setChecked(true);
        tab.person->clear();
        figures[1].ms.push_back(timeIt([&] { tab.refresh(); }));
        rows[1] = tab.list(Register::Correspondence)->rowCount() + tab.list(Register::Internal)->rowCount();
        tab.pageControl->setCurrentIndex(1);
        Grid* g = tab.list(Register::Internal);
        // A line of a person linked to no user, which the user may approve.
        const qint64 linkedBelow = db.scalar(QStringLiteral("SELECT MIN([Код]) FROM AGENT")).toLongLong() + kPersons / 3;
        // The search starts in the middle of the list and stops at the last row even when nothing
        // matches. It runs before the timer, so its queries are not measured.
        int r = g->rowCount() / 2;
        while (r < g->rowCount() - 1
               && db.scalar(QStringLiteral("SELECT AGENT_ID FROM DOPTAB1 WHERE [Код] = ?"), {g->key(r)}).toLongLong()
                      < linkedBelow)
            ++r;
        g->setCurrentRow(r);
        // Kept to check that the same line is still current after the state was saved.
        const QVariant key = g->currentKey();
        figures[5].ms.push_back(timeIt([&] { tab.setLineState(); }));
        if (g->currentKey() != key)
            std::printf("  repositioning lost the line\n");
        // Steps through the rows without reading a column or filling a grid, which gives the floor
        // that the tab's refresh is compared with.
        figures[2].ms.push_back(timeIt([&] {
            for (const char* sql : {"SELECT l.* FROM DOPTAB1 l WHERE l.[Код] <> 0 AND (l.TIP IS NULL OR l.TIP = 0)",
                                    "SELECT l.* FROM SpisokSOG l WHERE l.[Код] <> 0 AND (l.TIP IS NULL OR l.TIP = 0)"}) {
                SqlQuery q = db.query(QString::fromUtf8(sql));
                while (q.next()) {
                }
            }
        }));
        // Runs the statements from LineListSql with an empty filter and the user's access
        // condition, but builds no grid. Set against the refresh, it separates the cost of the
        // query from that of the list.
        figures[3].ms.push_back(timeIt([&] {
            for (int page : {0, 1}) {
                // Fresh for each page, so that values bound for the first statement do not carry
                // over to the second.
                QVariantList params;
                const LineTableInfo& info = page == 1 ? LineTableInfo::doc() : LineTableInfo::ltr();
                SqlQuery q = db.query(LineListSql(info, false, LineFilter(), LinesOpenToUser(p, info), params), params);
                while (q.next()) {
                }
            }
        }));
        tab.radioProcess->setChecked(true);
        tab.person->setText(QStringLiteral("вол"));
        figures[4].ms.push_back(timeIt([&] { tab.refresh(); }));
        rows[2] = tab.list(Register::Correspondence)->rowCount() + tab.list(Register::Internal)->rowCount();
        figures[6].ms.push_back(timeIt([&] { section.load(card); }));
        rows[3] = section.grid()->rowCount();
    }
    std::printf("login with the lists %.0f ms; rows: after login %d, all %d, fragment %d, card %d\n", loginMs, rows[0],
                rows[1], rows[2], rows[3]);
    for (const Figure& f : figures) {
        std::vector<double> v = f.ms;
        std::sort(v.begin(), v.end());
        std::printf("%-34s %9.1f ms  (%.1f - %.1f)", f.name, median(f.ms), v.front(), v.back());
        if (f.target > 0)
            std::printf("  target %g ms  %s", f.target, median(f.ms) <= f.target ? "ok" : "OVER");
        std::printf("\n");
    }
    std::printf("Обновить / bare SELECT: %.2f (target <= 2)\n", median(figures[1].ms) / median(figures[2].ms));
    // The peak covers the whole life of the process, so a run that also generated the data
    // includes that work.
    std::printf("peak resident %.0f MB (start %.0f MB; target <= 600 MB)\n", statusKb("VmHWM:") / 1024.0,
                rssStart / 1024.0);
    // The references to the main form, its tab and the grid must not be used after this.
    p.freeWindows();
    return 0;
}
