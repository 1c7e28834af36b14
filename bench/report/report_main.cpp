// The report window on the register benchmark's database, as a user who is not an administrator: the internal
// report without a filter beside its bare statement, the file and link filters, the detail rows, the
// correspondence "За месяц", and the export of the largest report. Each figure is the median of fresh processes.
//
//   tessarin-bench-report [--processes 5] FOLDER
//
// FOLDER is an installation written by tessarin-bench-registers (a copy: the first run adds 400,000 attachment
// rows, 100,000 links and approval lines to it).

#include "../bench_data.h"
#include "../no_shell.h"
#include "../timed.h"

#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "core/program.h"
#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid_exporter.h"
#include "registers/register_lists.h"
#include "reports/report_store.h"
#include "reports/report_window.h"


#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Attachments, links and approval lines, added once.
void prepare(SqliteDb& db)
{
    // The links table doubles as the mark that preparation is done. All inserts below and the
    // update share one transaction, so a run broken off halfway leaves the table empty and the
    // next run starts again from nothing.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM [LINK_DOC]")).toLongLong() > 0)
        return;
    QElapsedTimer t;
    t.start();
    // The fixed order matters together with the fixed seed below: on the same database the same
    // random numbers then pick the same documents. Column 0 is the code, which the links use, and
    // column 1 the number, which the attachments and approval lines use.
    const SqlRows docs = db.select(QStringLiteral("SELECT [Код], [NOM] FROM [DOC_V] ORDER BY [Код]"));
    const SqlRows ltrs = db.select(QStringLiteral("SELECT [Код], [Nomer] FROM [LTR] ORDER BY [Код]"));
    QRandomGenerator rnd(21);
    // One transaction around several hundred thousand inserts; without it SQLite would commit each
    // insert by itself, which is far slower.
    SqlTransaction transaction(db);
    const QString today = isoDate(QDate::currentDate());
    // 400,000 attachment rows: half on internal documents, half on correspondence, on 60% of the documents.
    for (int i = 0; i < 200000; ++i) {
        // The upper bound is exclusive. With 1,000 documents d runs from 0 to 599, so the last 400
        // by code get no file and the file filter has something to leave out.
        const int d = int(rnd.bounded(quint32(docs.size() * 6 / 10)));
        db.exec(QStringLiteral("INSERT INTO [DOC_F] ([NOMF], [DOP1], [OPIS], [DATE_ADD]) VALUES (?, ?, ?, ?)"),
                {docs.value(d, 1), QStringLiteral("файл %1.pdf").arg(i), QStringLiteral("описание"), today});
        const int l = int(rnd.bounded(quint32(ltrs.size() * 6 / 10)));
        db.exec(QStringLiteral("INSERT INTO [FILES] ([KOD_LTR], [DOP1], [Opis], [DATE_ADD]) VALUES (?, ?, ?, ?)"),
                {ltrs.value(l, 1), QStringLiteral("файл %1.pdf").arg(i), QStringLiteral("описание"), today});
    }
    // 100,000 links: each register's documents to both registers.
    const auto code = [&](const SqlRows& rows) { return rows.value(int(rnd.bounded(quint32(rows.size()))), 0); };
    // Each turn writes one link from an internal document and one from a letter, so 50,000 turns
    // give 100,000 links. The type alternates: 0 points at an internal document, 1 at a letter.
    for (int i = 0; i < 50000; ++i) {
        const int type = i % 2;
        // ISNOTDEL is set to 1 for links to letters and left NULL for links to internal documents.
        db.exec(QStringLiteral("INSERT INTO [LINK_DOC] ([PARENTDOC_KOD], [KOD_DOC], [OBJECT_TYPE], [ISNOTDEL]) "
                               "VALUES (?, ?, ?, ?)"),
                {code(docs), code(type == 0 ? docs : ltrs), type, type == 1 ? QVariant(1) : QVariant()});
        db.exec(QStringLiteral("INSERT INTO [LINK_LTR] ([PARENTDOC_KOD], [KOD_DOC], [OBJECT_TYPE]) VALUES (?, ?, ?)"),
                {code(ltrs), code(type == 0 ? docs : ltrs), type});
    }
    // Approval lines: three per tenth document of each register.
    for (int i = 0; i < docs.size(); i += 10)
        for (int k = 0; k < 3; ++k)
            db.exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop5], [TIP], [dop4]) VALUES (?, '1', '1')"), {docs.value(i, 1)});
    // With 1,000 letters i takes 0, 10 ... 990, which is 100 letters and 300 lines.
    for (int i = 0; i < ltrs.size(); i += 10)
        for (int k = 0; k < 3; ++k)
            db.exec(QStringLiteral("INSERT INTO [SpisokSOG] ([LTR_NOM], [TIP], [SOG_CHEK]) VALUES (?, '1', '1')"),
                    {ltrs.value(i, 1)});
    // Execution marks and due dates for the filters.
    db.exec(QStringLiteral("UPDATE [DOC_V] SET [otmetka_ispol] = CASE [Код] % 3 WHEN 0 THEN 'Выполнен' WHEN 1 THEN "
                           "'Не выполнен' ELSE 'Выполнен частично' END WHERE [otmetka_ispol] IS NULL"));
    transaction.commit();
    // Runs after the commit so that the statistics SQLite's planner uses for choosing indexes
    // count the new rows.
    db.exec(QStringLiteral("ANALYZE"));
    std::printf("attachments, links and approval lines written in %.0f s\n", MsSince(t) / 1000);
}

// The report built on its page with the filters set, to a filled grid (and detail levels); in ms.
// The report built: ms until every row is in; `first`, when given, receives the ms until its first rows are painted.
double build(ReportWindow& r, Register reg, const std::function<void(ReportWindow&)>& set, double* first = nullptr)
{
    // One window serves all the figures, so the filters of the previous figure are cleared first.
    // Clearing after `set` would wipe out what it chose.
    r.clearFilters();
    r.pages->setCurrentIndex(registerIndex(reg));
    set(r);
    // Started after the filters are set: the figure covers building, loading and painting, not the
    // clicks on the filters.
    QElapsedTimer t;
    t.start();
    r.buildReport();
    Grid* master = r.masterGrid(reg);
    if (first) {
        // Ends at the first row, or when loading is over without a row, as for an empty report.
        // The cap on turns keeps a grid that stays in loading from holding the process for ever.
        for (int turn = 0; turn < 1000000 && master->rowCount() == 0 && master->isLoading(); ++turn)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // repaint() paints before it returns, while update() would only queue a request; the time
        // taken next therefore includes the painting.
        master->view()->viewport()->repaint();
        *first = MsSince(t);
    }
    master->finishLoad();
    // The two linked grids of the chosen register are loaded to the end as well, so that the time
    // with details shown includes their rows.
    for (Grid* g : reg == Register::Internal ? std::vector<Grid*>{r.internalLinkedDocs, r.internalLinkedLtrs}
                             : std::vector<Grid*>{r.ltrLinkedDocs, r.ltrLinkedLtrs})
        g->finishLoad();
    master->view()->viewport()->repaint();
    return MsSince(t);
}

// Every value of every row through the sqlite layer, nothing kept.
double bare(SqliteDb& db, const SqlPart& s, int* rows)
{
    // Started before the query is made, so preparing the statement counts too.
    QElapsedTimer t;
    t.start();
    SqlQuery q = db.query(s.sql, s.params);
    const int n = q.columnCount();
    *rows = 0;
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            // The cell is fetched though nobody uses it: the report reads its values as well, and
            // stepping over rows alone would make the bare time too small to compare with.
            const SqlCell c = q.cell(i);
            Q_UNUSED(c);
        }
        ++*rows;
    }
    return MsSince(t);
}

// The work of one timed process. The steps share one window and one memory peak, so their order is
// part of what is measured: the unfiltered report comes first and the export last.
int measure(const QString& folder)
{
    const QString file = folder + QStringLiteral("/LtrBase.BKP");
    const InstallSettings install = InstallSettings::load(folder + QStringLiteral("/install.ini"));
    BenchData data;
    {
        // The block ends this connection before the program opens the same file with its own.
        auto db = SqliteDb::open(file, install.dbPassword);
        data = ReadBenchData(*db);
    }
    Program p(folder, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(file);
    CreateWindows(p);
    // A fixed size keeps the number of rows painted the same in each process.
    p.windows().main()->resize(1366, 768);
    p.windows().main()->show();
    // Goes on as after a login, with the user found in the database, so no login window has to be
    // answered.
    AfterLogin(p, data.userKey, data.userName);
    MainWindow& form = *MainForm(p.windows().main());
    // Both register grids are loaded to the end here; otherwise their remaining rows would load
    // during the first report and be counted in its time.
    form.Registers->grid(Register::Internal)->finishLoad();
    form.Registers->grid(Register::Correspondence)->finishLoad();
    // The reports page has to be the visible one, because repaint() does nothing on a hidden
    // widget and the first-rows figures would then leave out the painting.
    form.MainTabs->setCurrentWidget(form.ReportsPage);
    QApplication::processEvents();
    ReportWindow& r = *form.findChild<ReportWindow*>();
    const double before = PeakMb();

    double first = 0;
    Figure("internal", build(r, Register::Internal, [](ReportWindow&) {}, &first));
    Figure("internal.first", first);
    std::printf("  internal report: %d rows\n", r.masterGrid(Register::Internal)->rowCount());
    int rows = 0;
    // Puts together the report's condition and the user's visibility condition into one statement.
    // The criteria are read from the window, so this has to happen while the unfiltered report is
    // still set, before the next build.
    const SqlPart internalMasters =
        RegisterListStatement(p, Register::Internal, ReportStore::condition(Register::Internal, r.criteria(Register::Internal)) + ReportStore(p).visibleToUser(Register::Internal));
    Figure("internal.bare", bare(p.mainDb(), internalMasters, &rows));
    Figure("internal.ratio", 0);  // filled in by the parent
    Figure("files", build(r, Register::Internal, [](ReportWindow& x) { x.internalFilters.filesWith->setChecked(true); }, &first));
    Figure("files.first", first);
    std::printf("  \"С файлами\": %d rows\n", r.masterGrid(Register::Internal)->rowCount());
    Figure("links", build(r, Register::Internal, [](ReportWindow& x) { x.internalFilters.linksWith->setChecked(true); }, &first));
    Figure("links.first", first);
    std::printf("  \"Есть связанные\": %d rows\n", r.masterGrid(Register::Internal)->rowCount());
    // Asks for no first-rows time: this figure is about the detail levels, and the table in run()
    // has no such line for it.
    Figure("details", build(r, Register::Internal, [](ReportWindow& x) { x.internalFilters.showLinked->setChecked(true); }));
    std::printf("  with details: %d + %d detail rows\n", r.internalLinkedDocs->totalRowCount(),
                r.internalLinkedLtrs->totalRowCount());
    // The clock is pinned to 15 March 2024 so that "За месяц" covers the same period on whatever
    // day the benchmark runs. It is replaced by a null time once the figure is taken.
    p.setClock(QDateTime(QDate(2024, 3, 15), QTime(12, 0)));
    Figure("month", build(r, Register::Correspondence, [](ReportWindow& x) { x.periodMonth->setChecked(true); }, &first));
    Figure("month.first", first);
    std::printf("  correspondence \"За месяц\": %d rows\n", r.masterGrid(Register::Correspondence)->rowCount());
    p.setClock(QDateTime());

    // The export of the largest report with its visible columns.
    const Register page =
        r.masterGrid(Register::Internal)->rowCount() >= 50000 ? Register::Internal : Register::Correspondence;
    // Built again without filters, because the grid still holds the last filtered report. The
    // internal page is taken from 50,000 rows on, the least the table asks of the export: 50,000
    // rows choose internal, 49,999 correspondence.
    build(r, page, [](ReportWindow&) {});
    Grid* g = r.masterGrid(page);
    std::printf("  exported report: %d rows\n", g->rowCount());
    QTemporaryDir dir;
    // A peak never falls, so the difference taken later shows just what the export needed above
    // the highest point reached before it. An export that fits under that point gives 0.
    const double beforeExport = PeakMb();
    QElapsedTimer t;
    t.start();
    GridExporter(*g->model(), g->visibleColumnOrder()).writeXlsx(dir.filePath(QStringLiteral("report.xlsx")));
    Figure("export", MsSince(t));
    Figure("export.rows", g->rowCount());
    Figure("export.memory", PeakMb() - beforeExport);
    Figure("memory.report", PeakMb() - before);
    Figure("memory", PeakMb());
    return 0;
}

// The parent's part: prepares the database once, starts the measuring processes one after another
// and turns their figures into the table. The preparing connection is closed at the end of its
// block, before the first of them starts.
int run(const QString& folder, int processes, const QString& self)
{
    {
        const InstallSettings install = InstallSettings::load(folder + QStringLiteral("/install.ini"));
        auto db = SqliteDb::open(folder + QStringLiteral("/LtrBase.BKP"), install.dbPassword);
        prepare(*db);
    }
    // Figure name to its values, in the order in which the processes reported them.
    QMap<QString, std::vector<double>> figures;
    for (int i = 0; i < processes; ++i) {
        // The first callback collects the figures; the second accepts the other non-empty lines
        // from the first process alone, since the row counts would otherwise repeat for each
        // process.
        const int exitCode = RunTimedProcess(
            self, {QStringLiteral("--measure"), folder}, [&](const QString& name, double v) { figures[name].push_back(v); },
            [&](const QString& line) { return i == 0 && !line.isEmpty(); });
        if (exitCode != 0)
            std::printf("timed process %d failed (exit %d)\n", i + 1, exitCode);
    }
    // Each process reported a 0 under this name; these are dropped before the real ratios go in.
    figures[QStringLiteral("internal.ratio")].clear();
    // The ratio is taken within each process and its median afterwards, so both times come from
    // the same moment of the machine. 900 ms over 300 ms gives 3.00; a bare time under 1 ms is
    // counted as 1.
    for (size_t i = 0; i < figures.value(QStringLiteral("internal")).size(); ++i)
        figures[QStringLiteral("internal.ratio")].push_back(figures[QStringLiteral("internal")][i]
                                                            / std::max(1.0, figures[QStringLiteral("internal.bare")][i]));
    struct Row {
        const char* label;
        const char* name;
        const char* target;
    };
    const Row rows[] = {
        {"internal report, no filter: first rows painted (ms)", "internal.first", "<= 100"},
        {"internal report, no filter, to a filled grid (ms)", "internal", "<= 1000"},
        {"   the bare statement through the sqlite layer (ms)", "internal.bare", ""},
        {"   report / bare statement (x)", "internal.ratio", "<= 3"},
        {"internal \"С файлами\": first rows painted (ms)", "files.first", "<= 100"},
        {"internal \"С файлами\" (ms)", "files", "<= 2000"},
        {"internal \"Есть связанные\": first rows painted (ms)", "links.first", "<= 100"},
        {"internal \"Есть связанные\" (ms)", "links", "<= 2000"},
        {"internal, details shown (ms)", "details", "<= no filter + 1000"},
        {"correspondence \"За месяц\": first rows painted (ms)", "month.first", "<= 100"},
        {"correspondence \"За месяц\" (ms)", "month", "<= 500"},
        {"export of the largest report (ms)", "export", "<= 10000"},
        {"   its rows", "export.rows", ">= 50000"},
        {"   memory grown by the export (MB)", "export.memory", "not per row"},
        {"memory grown by the report (MB)", "memory.report", ""},
        {"resident memory, peak (MB)", "memory", "<= 700"},
    };
    std::printf("\nmedians of %d fresh processes (min - max)\n", processes);
    for (const Row& row : rows) {
        // value() returns an empty list for a name nobody reported, and the row then shows "-"
        // instead of numbers.
        std::vector<double> v = figures.value(QString::fromLatin1(row.name));
        std::sort(v.begin(), v.end());
        // After sorting, index size / 2 is the median: the third of five values, and the upper of
        // the two middle ones for an even count. The ratio gets two decimals, the other figures
        // none. The std::string makes the comparison one of text, not of pointers.
        const QString value = v.empty() ? QStringLiteral("-")
                                        : QStringLiteral("%1 (%2 - %3)")
                                              .arg(v[v.size() / 2], 0, 'f', row.name == std::string("internal.ratio") ? 2 : 0)
                                              .arg(v.front(), 0, 'f', row.name == std::string("internal.ratio") ? 2 : 0)
                                              .arg(v.back(), 0, 'f', row.name == std::string("internal.ratio") ? 2 : 0);
        std::printf("%-55s | %-26s | %s\n", row.label, qPrintable(value), row.target);
    }
    return 0;
}

}  // namespace

// One program in two roles: started by hand it is the parent, and with --measure, which run()
// passes, it measures once and prints its figures.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool measuring = false;
    int processes = 5;
    QString folder;
    while (!args.isEmpty()) {
        // What is not a known option is taken as FOLDER, and the last such argument wins.
        const QString a = args.takeFirst();
        if (a == QLatin1String("--measure"))
            measuring = true;
        else if (a == QLatin1String("--processes") && !args.isEmpty())
            processes = args.takeFirst().toInt();
        else
            folder = a;
    }
    // Checked before anything is opened, so a mistyped folder ends with the usage text and exit
    // code 2.
    if (folder.isEmpty() || !QFileInfo(folder + QStringLiteral("/LtrBase.BKP")).isFile()) {
        std::fprintf(stderr, "usage: tessarin-bench-report [--processes K] FOLDER (an installation of the register bench)\n");
        return 2;
    }
    return measuring ? measure(folder) : run(folder, processes, QApplication::applicationFilePath());
}
