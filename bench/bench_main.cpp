// The register benchmark. Builds (or reuses) a main database with 200,000 internal documents and 100,000
// correspondence items, logs in as a user who is not an administrator and times the register lists as the main
// window loads them, each next to the bare SELECT of the same rows through the sqlite layer; then the number check
// of new documents.
//
//   tessarin-bench-registers [folder]   a folder that already holds the benchmark's installation is reused
//
// Environment: BENCH_RUNS (default 3) loads per figure, the best one counts; BENCH_PLAN=1 prints the query plans.

#include "bench_data.h"
#include "no_shell.h"

#include "app/application.h"
#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "cards/numbering.h"
#include "core/program.h"
#include "data/new_installation.h"
#include "platform/shell.h"
#include "platform/sqlite_db.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "users/user_rights.h"

#include <sys/resource.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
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

int runs()
{
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS");
    return n > 0 ? n : 3;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Best of the runs, in milliseconds.
double best(const std::function<void()>& run)
{
    double result = 1e300;
    for (int i = 0; i < runs(); ++i) {
        QElapsedTimer t;
        t.start();
        run();
        result = std::min(result, msSince(t));
    }
    return result;
}

// Every value of every row read through the sqlite layer.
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

// The engine alone: the statement stepped through, no value read.
int stepOnly(SqliteDb& db, const QString& sql, const QVariantList& params)
{
    SqlQuery q = db.query(sql, params);
    int rows = 0;
    while (q.next())
        ++rows;
    return rows;
}

// The list statement without its computed columns: the bare SELECT of the same rows.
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

void report(const QString& what, double ms, double bareMs = 0, double target = 0)
{
    QString line = QStringLiteral("%1 %2 ms").arg(what, -56).arg(ms, 8, 'f', 1);
    if (bareMs > 0)
        line += QStringLiteral("   bare %1 ms, ratio %2").arg(bareMs, 7, 'f', 1).arg(ms / bareMs, 4, 'f', 2);
    if (target > 0)
        line += QStringLiteral("   (target %1 ms: %2)").arg(target, 0, 'f', 0).arg(ms <= target ? "met" : "MISSED");
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Loads a list as the main window does: the statement and the model filled, then the first rows painted. Next to
// it: the bare SELECT of the same rows read through the sqlite layer, and the two statements stepped by the
// engine alone (no value read).
void timeList(Program& p, int kind, const QString& label, const std::function<void()>& load, double target)
{
    RegisterLists& r = *MainForm(p.Form1)->Registers;
    Grid* grid = r.grid(kind);
    if (qEnvironmentVariableIsSet("BENCH_PLAN")) {
        FolderTree* tree = r.folders(kind);
        const SqlPart st = r.listStatement(kind, tree->focusedKey(), tree->focusedName());
        std::printf("  statement: %s\n", qPrintable(st.sql));
        for (const QVariant& v : st.params)
            std::printf("  value: %s\n", qPrintable(v.toString()));
        const SqlRows plan = p.mainDb().select(QStringLiteral("EXPLAIN QUERY PLAN ") + st.sql, st.params);
        for (const QVariantList& row : plan.rows)
            std::printf("  plan: %s\n", qPrintable(row.last().toString()));
    }
    double filled = 1e300;
    double shown = 1e300;
    double first = 0;
    for (int run = 0; run < runs(); ++run) {
        QElapsedTimer t;
        t.start();
        load();
        filled = std::min(filled, msSince(t));
        grid->view()->viewport()->repaint();
        QApplication::processEvents();
        shown = std::min(shown, msSince(t));
        if (run == 0)
            first = msSince(t);
    }
    const SqlPart& st = kind == 0 ? r.docStatement() : r.ltrStatement();
    SqliteDb& db = p.mainDb();
    const QString bare = bareOf(st.sql);
    int rows = 0;
    const double bareMs = best([&] { rows = readAll(db, bare, st.params); });
    const double bareEngine = best([&] { stepOnly(db, bare, st.params); });
    const double engine = best([&] { stepOnly(db, st.sql, st.params); });
    std::printf("%s: %d rows, %d columns\n", qPrintable(label), grid->totalRowCount(),
                int(grid->model()->store().fieldCount()));
    report(label + QStringLiteral(": statement and model filled"), filled);
    report(label + QStringLiteral(": filled list, first rows shown"), shown, bareMs, target);
    report(QStringLiteral("   the same, first load only"), first);
    report(QStringLiteral("   the list statement, engine only"), engine);
    report(QStringLiteral("   the bare SELECT, engine only"), bareEngine);
    if (rows != grid->totalRowCount())
        std::printf("   (the bare SELECT read %d rows)\n", rows);
}

}  // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessarin-bench-registers"));

    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path() + QStringLiteral("/inst");
    const QString file = folder + QStringLiteral("/LtrBase.BKP");
    const BenchShape shape;
    BenchData data;
    {
        const bool reuse = QFileInfo(file).isFile();
        if (!reuse) {
            NewInstallationOptions options;
            options.folder = folder;
            options.adminPassword = QStringLiteral("bench");
            CreateInstallation(options);
        }
        const InstallSettings install = InstallSettings::load(folder + QStringLiteral("/install.ini"));
        auto db = SqliteDb::open(file, install.dbPassword);
        if (reuse) {
            data = ReadBenchData(*db);
        } else {
            QElapsedTimer t;
            t.start();
            data = FillBenchDatabase(*db, shape);
            std::printf("database written in %.0f s\n", msSince(t) / 1000);
        }
        const SqlRows sizes = db->select(QStringLiteral(
            "SELECT AVG(LENGTH(NAMEDOC)), AVG(IFNULL(LENGTH(SODDOC), 0)), "
            "AVG(IFNULL(LENGTH(svodka_edit), 0) + IFNULL(LENGTH(primechanie), 0) + IFNULL(LENGTH(komm_ispol), 0)) "
            "FROM DOC_V"));
        std::printf("%d internal documents, %d correspondence items, %d folders per register, %d users in %d "
                    "departments, %d user parameters per register (a value for %.0f%% of documents and parameters), "
                    "access lists on %.0f%% of the documents\n",
                    shape.documents, shape.letters, shape.folders, shape.users, shape.departments,
                    shape.paramsPerRegister, shape.paramFill * 100, shape.accessListShare * 100);
        std::printf("main database %.0f MB (SQLite %s, page cache %s KiB); internal documents: title %.0f, content "
                    "%.0f, other long texts %.0f characters on average, each also in its companion column\n",
                    double(QFileInfo(file).size()) / 1048576.0, qPrintable(db->scalar(QStringLiteral("SELECT sqlite_version()")).toString()),
                    qPrintable(QString::number(-db->scalar(QStringLiteral("PRAGMA cache_size")).toLongLong())),
                    sizes.value(0, 0).toDouble(), sizes.value(0, 1).toDouble(), sizes.value(0, 2).toDouble());
    }
    std::printf("user \"%s\" (not an administrator); TZ %s; best of %d runs per figure\n\n", qPrintable(data.userName),
                qEnvironmentVariableIsSet("TZ") ? qPrintable(qEnvironmentVariable("TZ")) : "unset", runs());

    Program p(folder, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(file);
    CreateWindows(p);
    p.Form1->resize(1400, 900);
    p.Form1->show();
    QApplication::processEvents();

    // What follows the login: rights, the parameter select lists and columns, the folder trees and the lists
    // of their first folders.
    QElapsedTimer t;
    t.start();
    AfterLogin(p, data.userKey, data.userName);
    report(QStringLiteral("after-login set-up (rights, parameter columns, folder trees)"), msSince(t));
    RegisterLists& r = *MainForm(p.Form1)->Registers;

    // The internal list is on the second main tab: show it, as the user does.
    MainForm(p.Form1)->MainTabs->setCurrentWidget(p.Form1->findChild<QWidget*>(QStringLiteral("cxTabSheet7")));
    QApplication::processEvents();
    timeList(p, 0, QStringLiteral("internal \"Все\""), [&] { r.RefreshDocList(); }, 1500);

    // Keystrokes in the filter row of that list; the first one in a column folds the column's texts once.
    Grid* docGrid = r.cxGrid7DBTableView1;
    GridColumn* title = docGrid->column(docGrid->objectName() + QStringLiteral("NAMEDOC1"));
    const QStringList keys = {QStringLiteral("%д"), QStringLiteral("%до"), QStringLiteral("%дог"),
                              QStringLiteral("%дого"), QStringLiteral("%догов")};
    for (int i = 0; i < keys.size(); ++i) {
        QElapsedTimer k;
        k.start();
        docGrid->setFilterText(title, keys.at(i));
        docGrid->view()->viewport()->repaint();
        QApplication::processEvents();
        report(QStringLiteral("filter row, keystroke %1 \"%2\" (%3 rows left)").arg(i + 1).arg(keys.at(i)).arg(docGrid->rowCount()),
               msSince(k), 0, 150);
    }
    docGrid->clearFilter();

    r.docFolders->focusName(data.largeDocFolder);
    timeList(p, 0, QStringLiteral("internal, largest folder"), [&] { r.RefreshDocList(); }, 0);

    MainForm(p.Form1)->MainTabs->setCurrentWidget(p.Form1->findChild<QWidget*>(QStringLiteral("cxTabSheet1")));
    QApplication::processEvents();
    r.ltrFolders->focusFirst();
    timeList(p, 1, QStringLiteral("correspondence \"Все\", incoming"), [&] { r.RefreshLtrList(); }, 0);
    r.ltrFolders->focusName(data.largeLtrFolder);
    timeList(p, 1, QStringLiteral("correspondence, largest folder, incoming"), [&] { r.RefreshLtrList(); }, 0);

    report(QStringLiteral("folder counts, internal (all 50 folders)"), best([&] { r.StoreFolderCounts(0); }));
    report(QStringLiteral("folder counts, correspondence, incoming"), best([&] { r.StoreFolderCounts(1); }));
    report(QStringLiteral("folder captions, internal"), best([&] { r.RefreshFolderCaptions(0); }));

    // The repeat check of the number prompt, its switches on: a number in use (the most frequent one of each
    // register) and a number nobody has.
    {
        SqliteDb& db = p.mainDb();
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM [AutoNumber]")).toInt() == 0)
            db.exec(QStringLiteral("INSERT INTO [AutoNumber] ([check_d]) VALUES (0)"));
        db.exec(QStringLiteral("UPDATE [AutoNumber] SET [Check_povtor_d] = 1, [Check_povtor_v] = 1, [Check_povtor_i] = 1"));
        const struct {
            const char* letter;
            const char* table;
        } registers[] = {{"d", "DOC_V"}, {"v", "LTR"}, {"i", "LTR"}};
        for (const auto& reg : registers) {
            const QString letter = QString::fromLatin1(reg.letter);
            const QString used = db.scalar(QStringLiteral("SELECT [NOMER_DOC] FROM [%1] WHERE COALESCE([NOMER_DOC], '') <> '' "
                                                          "GROUP BY [NOMER_DOC] ORDER BY COUNT(*) DESC LIMIT 1")
                                               .arg(QLatin1String(reg.table)))
                                     .toString();
            for (const QString& number : {used, QStringLiteral("НЕТ-0")})
                report(QStringLiteral("number check \"%1\", \"%2\"").arg(letter, number),
                       best([&] { NumberExists(db, letter, number); }), 0, 2);
            if (qEnvironmentVariableIntValue("BENCH_PLAN")) {
                QVariantList params{QStringLiteral("1")};
                if (RegisterIndex(letter) > 0)
                    params << QStringLiteral("1");
                params << QStringLiteral("2026-01-01") << QStringLiteral("2026-12-31");
                const SqlRows plan =
                    db.select(QStringLiteral("EXPLAIN QUERY PLAN ") + NumberExistsSql(RegisterIndex(letter)), params);
                for (int i = 0; i < plan.size(); ++i)
                    std::printf("    plan: %s\n", qPrintable(plan.value(i, QStringLiteral("detail")).toString()));
            }
        }
    }

    std::printf("\npeak memory (resident): %.0f MB (target 600 MB: %s)\n", peakMb(), peakMb() <= 600 ? "met" : "MISSED");
    p.freeWindows();
    return 0;
}
