// The quick filter benchmark: the register bench database (copied) with 400,000 approval lines, timed as a
// non-administrator uses the internal register's bar.
//   tessarin-bench-qfilter SOURCE_FOLDER WORK_FOLDER       prepares WORK once, then runs 5 fresh processes
//   tessarin-bench-qfilter --measure WORK_FOLDER            one timed process ("@ name ms" lines)

#include "bench_data.h"
#include "no_shell.h"
#include "timed.h"

#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "core/program.h"
#include "data/program_version.h"
#include "data/schema_upgrade.h"
#include "platform/sqlite_db.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "registers/access_rules.h"
#include "registers/quick_filter.h"
#include "registers/register_lists.h"


#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// The condition is tested before events are processed, so a condition already met returns at once.
// There is no time limit: a condition that stays false keeps the process here.
void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

QString password(const QString& folder)
{
    return InstallSettings::load(folder + QStringLiteral("/install.ini")).dbPassword;
}

// 400,000 approval lines over the internal documents, 1,000 names.
void prepare(const QString& source, const QString& work)
{
    QDir().mkpath(work);
    if (QFile::exists(work + QStringLiteral("/LtrBase.BKP"))) {
        // A work folder that already has its database is reused without new rows. To get fresh
        // data the database has to be deleted first.
        auto db = SqliteDb::open(work + QStringLiteral("/LtrBase.BKP"), password(work));
        UpgradeSchema(*db, kProgramVersion);  // indexes added since
        return;
    }
    // Plain files are copied, not subfolders, and QFile::copy leaves a file that already exists in
    // the work folder as it is. The copied install.ini supplies the password for the copied
    // database.
    for (const QString& f : QDir(source).entryList(QDir::Files))
        QFile::copy(source + QLatin1Char('/') + f, work + QLatin1Char('/') + f);
    auto db = SqliteDb::open(work + QStringLiteral("/LtrBase.BKP"), password(work));
    const SqlRows keys = db->select(QStringLiteral("SELECT [NOM] FROM [DOC_V]"));
    QRandomGenerator rnd(20);
    SqlTransaction tx(*db);
    // Names go round in turn, so 400,000 lines over 1,000 names give 400 lines per name, while the
    // document and the TIP of 1 or 2 are random. The source needs at least one document to pick
    // from.
    for (int i = 0; i < 400000; ++i)
        db->exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop5], [dop1], [TIP]) VALUES (?, ?, ?)"),
                 {keys.rows.at(int(rnd.bounded(keys.size()))).at(0), QStringLiteral("Согласователь %1").arg(i % 1000),
                  int(rnd.bounded(2)) + 1});
    // Read marks on half the rows.
    db->exec(QStringLiteral("UPDATE [DOC_V] SET [READ_CHEK] = '1,11,' WHERE [Код] % 2 = 0"));
    tx.commit();
    UpgradeSchema(*db, kProgramVersion);
    std::printf("prepared %s\n", qPrintable(work));
}

// Brings up the main window as a logged-in user, then drives the filter bar's own widgets and
// times each change until the grid has settled. The steps share one bar and one grid, so each must
// leave the filter in the state the next one expects.
int measure(const QString& folder)
{
    const QString file = folder + QStringLiteral("/LtrBase.BKP");
    BenchData data;
    {
        // This connection is used just to find the user, and its scope ends before Program opens
        // the same file.
        auto db = SqliteDb::open(file, password(folder));
        data = ReadBenchData(*db);
    }
    Program p(folder, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(file);
    CreateWindows(p);
    p.windows().main()->resize(1366, 768);
    p.windows().main()->show();
    RegisterLists& r = *MainForm(p.windows().main())->Registers;
    Grid* grid = r.internalList;
    MainForm(p.windows().main())->MainTabs->setCurrentWidget(p.windows().main()->findChild<QWidget*>(QStringLiteral("cxTabSheet7")));
    AfterLogin(p, data.userKey, data.userName);
    // Both registers must finish loading; otherwise the rest of the login's work would fall into
    // the first figure.
    runUntil([&] { return !grid->isLoading() && !r.correspondenceList->isLoading(); });
    QuickFilterBar* bar = p.windows().main()->findChild<QuickFilters*>(QStringLiteral("QuickFilters"))->bar(Register::Internal);

    // Both parts are needed: between a change and the start of its load the grid is still idle,
    // and just applyPending() tells that a new list is coming.
    const auto loaded = [&] { return !bar->applyPending() && !grid->isLoading(); };
    // Gives two figures from one start: "number.first" when some rows are there, and "number" when
    // the whole list is loaded. The second therefore includes the first.
    const auto timed = [&](const char* name, const std::function<void()>& change) {
        QElapsedTimer t;
        t.start();
        change();
        // The isLoading() half ends the wait for a filter that matches nothing, where rowCount()
        // would stay 0.
        runUntil([&] { return !bar->applyPending() && (grid->rowCount() > 0 || !grid->isLoading()); });
        // repaint() draws immediately, whereas update() would queue the painting past the reading
        // of the clock.
        grid->view()->viewport()->repaint();
        Figure((QByteArray(name) + ".first").constData(), MsSince(t));
        runUntil(loaded);
        grid->view()->viewport()->repaint();
        Figure(name, MsSince(t));
        std::printf("  %s: %d rows\n", name, grid->totalRowCount());
    };
    // Runs the register's current statement straight on the database and steps through its rows,
    // which separates the query's share from the grid's. It has to be called while the filter from
    // the preceding timed() is still set.
    const auto engine = [&](const char* name) {
        const SqlPart& st = r.docStatement();
        QElapsedTimer e;
        e.start();
        SqlQuery q = p.mainDb().query(st.sql, st.params);
        int rows = 0;
        while (q.next())
            ++rows;
        Figure(name, MsSince(e));
    };

    bar->searchType->setCurrentIndex(0);
    timed("number", [&] { bar->searchText->setText(QStringLiteral("4567/")); });
    engine("number.engine");

    // Five keystrokes 50 ms apart: from the last one to its list.
    bar->searchText->clear();
    // The cleared filter loads its own list, and waiting for it keeps that load out of the next
    // figure.
    runUntil(loaded);
    const QStringList typed = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("123"), QStringLiteral("1234"),
                               QStringLiteral("1234/")};
    for (int i = 0; i < typed.size(); ++i) {
        // The gap is started before the text is set, so the time spent handling a keystroke counts
        // towards its 50 ms. Events run during the gap, so a load started by an early keystroke
        // may be under way when the next one arrives.
        QElapsedTimer gap;
        gap.start();
        if (i == typed.size() - 1) {
            timed("keys.last", [&] { bar->searchText->setText(typed.at(i)); });
            break;
        }
        bar->searchText->setText(typed.at(i));
        runUntil([&] { return gap.elapsed() >= 50; });
    }

    bar->searchType->setCurrentIndex(bar->searchType->findText(QStringLiteral("Статус выполнения")));
    timed("wide", [&] { bar->mark->setCurrentText(QStringLiteral("Выполнен")); });
    engine("wide.engine");
    {
        // The bare select of the same rows: the list's columns by the one condition.
        const SqlPart bare = RegisterListStatement(p, Register::Internal, SqlPart{QStringLiteral("[DOC_V].[otmetka_ispol] = ?"),
                                                                 {QStringLiteral("Выполнен")}});
        QElapsedTimer e;
        e.start();
        SqlQuery q = p.mainDb().query(bare.sql, bare.params);
        while (q.next()) {
        }
        Figure("wide.bare", MsSince(e));
    }
    // Index -1 leaves the box without a choice, which takes the status condition off before the
    // next search type.
    bar->mark->setCurrentIndex(-1);
    runUntil(loaded);

    bar->searchType->setCurrentIndex(bar->searchType->findText(QStringLiteral("Согласователь")));
    // prepare() gave this name to the lines where i % 1000 is 123, which makes 400 of them.
    timed("approver", [&] { bar->person->setText(QStringLiteral("Согласователь 123")); });
    engine("approver.engine");
    bar->person->clear();
    runUntil(loaded);

    // A FLOAT parameter, "> 500".
    bar->searchType->setCurrentIndex(0);
    // The first click opens the parameter search and the second, after the figure, turns it back,
    // so the two must stay paired.
    bar->paramSwitch->click();
    const qint64 amount =
        p.mainDb().scalar(QStringLiteral("SELECT [KOD] FROM [USER_PARAMS] WHERE [IS_DOC] = 0 AND [TYPE_PARAM] = 'FLOAT' LIMIT 1"))
            .toLongLong();
    bar->paramChoice->setCurrentIndex(bar->paramChoice->findData(amount));
    // Choosing the parameter may start a load of its own; it is waited for here so that "float"
    // covers the value alone.
    runUntil(loaded);
    timed("float", [&] { bar->floatParam->setValue(500); });
    engine("float.engine");
    bar->paramSwitch->click();
    runUntil(loaded);

    // "Сброс" with three fields set.
    bar->searchText->setText(QStringLiteral("4567/"));
    bar->fromDate->setText(QStringLiteral("01.01.2020"));
    bar->typeName->setCurrentIndex(0);
    // The three changes settle together first, so "reset" times one click and the list that
    // follows.
    runUntil(loaded);
    timed("reset", [&] { bar->resetButton->click(); });

    // The open check of a document in a folder with an access list.
    const QString key = p.mainDb()
                            .scalar(QStringLiteral("SELECT d.[NOM] FROM [DOC_V] d JOIN [PAPKIDOC] f ON f.[PAPKA] = d.[PAPK] "
                                                   "JOIN [PAPK_USE] u ON u.[ID_PAPKA] = f.[Код] AND u.[IS_DOC] = 1 LIMIT 1"))
                            .toString();
    QElapsedTimer o;
    o.start();
    // One check is too short to time well, so 100 calls are timed and the mean is reported.
    for (int i = 0; i < 100; ++i)
        FolderClosed(p, RegisterInfo::doc(), key);
    Figure("open_check", MsSince(o) / 100);

    Figure("memory", PeakMb());
    // The windows are freed while the Program and its database still exist.
    p.freeWindows();
    return 0;
}

// Each round starts this same executable with --measure, so no caches inside the process carry
// over between rounds. Figures are gathered by name across the rounds.
int run(const QString& source, const QString& work, const QString& self)
{
    prepare(source, work);
    std::map<std::string, std::vector<double>> figures;
    for (int i = 0; i < 5; ++i) {
        RunTimedProcess(
            self, {QStringLiteral("--measure"), work},
            [&](const QString& name, double v) { figures[name.toStdString()].push_back(v); },
            [&](const QString& line) { return i == 0 && !line.isEmpty(); });
    }
    std::printf("\nmedians of 5 fresh processes (min - max)\n");
    for (auto& [name, v] : figures) {
        std::sort(v.begin(), v.end());
        // With five values, index 5 / 2 = 2 of the sorted list is the median. The map orders the
        // table by name, not by the order of measurement.
        std::printf("%-20s %9.1f (%.1f - %.1f)\n", name.c_str(), v[v.size() / 2], v.front(), v.back());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // Both forms have three arguments, so this test must come first, or "--measure" would be taken
    // for the source folder.
    if (args.size() == 3 && args.at(1) == QLatin1String("--measure"))
        return measure(args.at(2));
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: tessarin-bench-qfilter SOURCE_FOLDER WORK_FOLDER\n");
        return 2;
    }
    return run(args.at(1), args.at(2), QApplication::applicationFilePath());
}
