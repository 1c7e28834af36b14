// The register benchmark. Builds (or reuses) a main database with 200,000 internal documents and 100,000
// correspondence items, logs in as a user who is not an administrator and times the register lists as the
// main window loads them, each next to the bare SELECT of the same rows through the sqlite layer.
//
//   tessarin-bench-registers [folder]   a folder that already holds the benchmark's installation is reused

#include "bench_data.h"

#include "app/main_window.h"
#include "app/program.h"
#include "app/startup.h"
#include "data/new_installation.h"
#include "platform/dialogs.h"
#include "platform/grid/grid.h"
#include "platform/shell.h"
#include "platform/sqlite_db.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "users/user_rights.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Modal windows close at once; messages are printed.
class BenchDialogs : public Dialogs {
public:
    int execModal(QDialog&) override { return QDialog::Rejected; }
    void message(QWidget*, const QString& text) override { std::printf("  message: %s\n", qPrintable(text)); }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(QWidget*, const QString&, const QString&) override { return {}; }
};

class NoShell : public Shell {
public:
    bool openPath(const QString&) override { return true; }
    bool openUrl(const QString&) override { return true; }
    bool printFile(const QString&) override { return true; }
    bool explore(const QString&) override { return true; }
    bool startProgram(const QString&, const QStringList&) override { return true; }
    bool copyFile(const QString&, const QString&) override { return true; }
};

int runs()
{
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS");
    return n > 0 ? n : 3;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Best of n runs, in milliseconds.
double best(int n, const std::function<void()>& run)
{
    double result = 1e300;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        result = std::min(result, msSince(t));
    }
    return result;
}

// The bare SELECT: every value of every row read through the sqlite layer.
int readAll(SqliteDb& db, const QString& sql, const QVariantList& params)
{
    SqlQuery q = db.query(sql, params);
    const int n = q.columnCount();
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            Q_UNUSED(v);
        }
        ++rows;
    }
    return rows;
}

// The engine alone: the statement stepped through without reading values.
int stepOnly(SqliteDb& db, const QString& sql, const QVariantList& params)
{
    SqlQuery q = db.query(sql, params);
    int rows = 0;
    while (q.next())
        ++rows;
    return rows;
}

// The list statement without its computed columns.
QString bareOf(const QString& statement)
{
    const int star = int(statement.indexOf(QStringLiteral(".* FROM ")));
    const int table = int(statement.lastIndexOf(QLatin1Char('['), star));
    return QStringLiteral("SELECT ") + statement.mid(table);
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Figure {
    QString what;
    double ms;
    double bareMs;  // 0: no bare query
    double target;  // 0: none
};

QList<Figure> figures;

void report(const QString& what, double ms, double bareMs = 0, double target = 0)
{
    figures.append({what, ms, bareMs, target});
    QString line = QStringLiteral("%1  %2 ms").arg(what, -58).arg(ms, 8, 'f', 1);
    if (bareMs > 0)
        line += QStringLiteral("   bare %1 ms   ratio %2").arg(bareMs, 7, 'f', 1).arg(ms / bareMs, 4, 'f', 2);
    if (target > 0)
        line += QStringLiteral("   target %1 ms %2").arg(target, 0, 'f', 0).arg(ms <= target ? "ok" : "MISSED");
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Loads a list through the main window and times it: the statement and the model filled, then the rows shown.
void timeList(Program& p, int kind, const QString& label, const std::function<void()>& load, double target)
{
    RegisterLists& r = *p.Form1->Registers;
    Grid* grid = r.grid(kind);
    if (qEnvironmentVariableIsSet("BENCH_PLAN")) {
        FolderTree* tree = r.folders(kind);
        const SqlPart st = r.listStatement(kind, tree->focusedKey(), tree->focusedName());
        const SqlRows plan = p.mainDb().select(QStringLiteral("EXPLAIN QUERY PLAN ") + st.sql, st.params);
        for (const QVariantList& row : plan.rows)
            std::printf("  plan: %s\n", qPrintable(row.last().toString()));
        if (qEnvironmentVariable("BENCH_PLAN") == QLatin1String("only"))
            return;
    }
    // Best of a few loads: the machine's other work disturbs single figures.
    double filled = 1e300;
    double shown = 1e300;
    for (int run = 0; run < runs(); ++run) {
        QElapsedTimer t;
        t.start();
        try {
            load();
        } catch (const std::exception& e) {
            std::printf("%s failed: %s\n%s\n", qPrintable(label), e.what(),
                        qPrintable((kind == 0 ? r.docStatement() : r.ltrStatement()).sql));
            throw;
        }
        filled = std::min(filled, msSince(t));
        grid->view()->viewport()->repaint();
        QApplication::processEvents();
        shown = std::min(shown, msSince(t));
    }

    const SqlPart& st = kind == 0 ? r.docStatement() : r.ltrStatement();
    SqliteDb& db = p.mainDb();

    int rows = 0;
    const double bare = best(runs(), [&] { rows = readAll(db, bareOf(st.sql), st.params); });
    const double engine = best(runs(), [&] { stepOnly(db, st.sql, st.params); });
    std::printf("%s: %d rows (bare %d rows)\n", qPrintable(label), grid->totalRowCount(), rows);
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        const QString bare = bareOf(st.sql);
        const int access = int(bare.indexOf(QStringLiteral(" AND ([")));
        QVariantList params = st.params;
        while (params.size() > bare.left(access).count(QLatin1Char('?')))
            params.removeLast();
        const QString noAccess = bare.left(access);
        std::printf("  step: bare without access %.1f, bare %.1f, full %.1f; read: bare without access %.1f\n",
                    best(runs(), [&] { stepOnly(db, noAccess, params); }),
                    best(runs(), [&] { stepOnly(db, bare, st.params); }),
                    best(runs(), [&] { stepOnly(db, st.sql, st.params); }),
                    best(runs(), [&] { readAll(db, noAccess, params); }));
    }
    report(label + QStringLiteral(": query and model filled"), filled);
    report(label + QStringLiteral(": filled list with first rows shown"), shown, bare, target);
    report(label + QStringLiteral(": the statement stepped only (engine)"), engine);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessarin-bench-registers"));

    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path() + QStringLiteral("/inst");
    BenchData data;
    const bool reuse = QFileInfo(folder + QStringLiteral("/LtrBase.BKP")).isFile();
    {
        const BenchShape shape;
        if (!reuse) {
            NewInstallationOptions options;
            options.folder = folder;
            options.adminPassword = QStringLiteral("bench");
            CreateInstallation(options);
        }
        const InstallSettings install = InstallSettings::load(folder + QStringLiteral("/install.ini"));
        auto db = SqliteDb::open(folder + QStringLiteral("/LtrBase.BKP"), install.dbPassword);
        if (!reuse) {
            QElapsedTimer t;
            t.start();
            data = FillBenchDatabase(*db, shape);
            std::printf("database written in %.1f s\n", msSince(t) / 1000);
        } else {
            data = ReadBenchData(*db);
        }
        std::printf("shape: %d documents, %d correspondence items, %d folders per register, %d users in %d "
                    "departments, %d parameters per register (%.0f%% filled), access lists on %.0f%%\n",
                    shape.documents, shape.letters, shape.folders, shape.users, shape.departments,
                    shape.paramsPerRegister, shape.paramFill * 100, shape.accessListShare * 100);
        const SqlRows sizes = db->select(QStringLiteral(
            "SELECT AVG(LENGTH(NAMEDOC)), AVG(IFNULL(LENGTH(SODDOC), 0)), "
            "AVG(IFNULL(LENGTH(svodka_edit), 0) + IFNULL(LENGTH(primechanie), 0) + IFNULL(LENGTH(komm_ispol), 0)) "
            "FROM DOC_V"));
        std::printf("main database: %.0f MB; internal documents: title %.0f, content %.0f, other long texts %.0f "
                    "characters on average (each long text also in its 254-character companion)\n",
                    double(QFileInfo(folder + QStringLiteral("/LtrBase.BKP")).size()) / 1048576.0,
                    sizes.value(0, 0).toDouble(), sizes.value(0, 1).toDouble(), sizes.value(0, 2).toDouble());
    }
    std::printf("timings as user \"%s\" (not an administrator), best of runs where stated\n\n",
                qPrintable(data.userName));

    Program p(folder, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(folder + QStringLiteral("/LtrBase.BKP"));
    if (qEnvironmentVariableIsSet("BENCH_SQL"))
        p.mainDb().execScript(qEnvironmentVariable("BENCH_SQL"));
    if (qEnvironmentVariableIsSet("BENCH_QUERIES")) {
        QFile f(qEnvironmentVariable("BENCH_QUERIES"));
        f.open(QIODevice::ReadOnly);
        for (const QString& block : QString::fromUtf8(f.readAll()).split(QStringLiteral("\n---\n"), Qt::SkipEmptyParts)) {
            QStringList lines = block.split(QLatin1Char('\n'));
            const QString title = lines.takeFirst();
            const QString sql = lines.join(QLatin1Char('\n'));
            int rows = 0;
            if (qEnvironmentVariableIsSet("BENCH_SHOW")) {
                const SqlRows out = p.mainDb().select(sql);
                for (const QVariantList& row : out.rows) {
                    QStringList cells;
                    for (const QVariant& v : row)
                        cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
                    std::printf("%s\n", qPrintable(cells.join(QStringLiteral(" | "))));
                }
                continue;
            }
            const double step = best(runs(), [&] { rows = stepOnly(p.mainDb(), sql, {}); });
            std::printf("%-40s step %8.1f ms  %d rows\n", qPrintable(title), step, rows);
        }
        return 0;
    }
    CreateWindows(p);
    p.Form1->resize(1400, 900);
    p.Form1->show();
    QApplication::processEvents();

    // The login's part: rights, parameter select lists and columns, the folder trees.
    ApplyUserRights(p, data.userKey);
    QElapsedTimer t;
    t.start();
    p.DocParamColumns = p.hooks.BuildParamColumns(0);
    p.LtrParamColumns = p.hooks.BuildParamColumns(1);
    p.hooks.AddParamColumns(0);
    p.hooks.AddParamColumns(1);
    report(QStringLiteral("parameter select lists and columns"), msSince(t));
    RegisterLists& r = *p.Form1->Registers;
    if (qEnvironmentVariableIsSet("BENCH_NOFIT")) {
        r.cxGrid7DBTableView1->setFitRowHeights(false);
        r.cxGrid1DBTableView1->setFitRowHeights(false);
    }
    r.docFolders->reload(p.mainDb());
    r.ltrFolders->reload(p.mainDb());

    timeList(p, 0, QStringLiteral("internal \"Все\""), [&] { r.RefreshDocList(); }, 1500);

    // A keystroke in the filter row of the internal "Все" list: the column's texts are folded on the first one.
    Grid* docGrid = r.cxGrid7DBTableView1;
    GridColumn* name = docGrid->column(docGrid->objectName() + QStringLiteral("NAMEDOC1"));
    const QStringList keys = {QStringLiteral("%д"), QStringLiteral("%до"), QStringLiteral("%дог"),
                              QStringLiteral("%дого"), QStringLiteral("%догов")};
    for (int i = 0; i < keys.size(); ++i) {
        QElapsedTimer k;
        k.start();
        docGrid->setFilterText(name, keys.at(i));
        docGrid->view()->viewport()->repaint();
        QApplication::processEvents();
        report(QStringLiteral("filter row keystroke %1 \"%2\" (%3 rows shown)")
                   .arg(i + 1)
                   .arg(keys.at(i))
                   .arg(docGrid->rowCount()),
               msSince(k), 0, 150);
    }
    docGrid->clearFilter();

    r.docFolders->focusName(data.largeDocFolder);
    timeList(p, 0, QStringLiteral("internal large folder"), [&] { r.RefreshDocList(); }, 0);

    r.ltrFolders->focusFirst();
    timeList(p, 1, QStringLiteral("correspondence \"Все\", incoming"), [&] { r.RefreshLtrList(); }, 0);
    r.ltrFolders->focusName(data.largeLtrFolder);
    timeList(p, 1, QStringLiteral("correspondence large folder, incoming"), [&] { r.RefreshLtrList(); }, 0);

    report(QStringLiteral("folder counts, internal (50 folders)"), best(runs(), [&] { r.StoreFolderCounts(0); }));
    report(QStringLiteral("folder counts, correspondence incoming"), best(runs(), [&] { r.StoreFolderCounts(1); }));
    report(QStringLiteral("folder captions, internal"), best(runs(), [&] { r.RefreshFolderCaptions(0); }));

    std::printf("\npeak memory (resident): %.0f MB (target 600 MB) %s\n", peakMb(), peakMb() <= 600 ? "ok" : "MISSED");
    p.freeWindows();
    return 0;
}
