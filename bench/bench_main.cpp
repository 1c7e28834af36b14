// The register benchmark. Builds (or reuses) a main database per size, then times the register lists in fresh
// processes as a user meets them: logged in as a user who is not an administrator, with the main window and its
// lists. Each figure is the median of the processes, with min and max.
//
//   tessarin-bench-registers [--documents N[,N...]] [--letters N] [--users N] [--processes K] [--shell-only] [FOLDER]
//
// FOLDER keeps one installation per size (d<documents>-l<letters>-u<users>) and reuses it on the next run.
// Beside the lists: the same statement through the sqlite layer with nothing stored (the engine's share) and the
// sqlcipher shell running it into /dev/null. --processes 0 only writes the databases; --shell-only runs only the
// shell, K times, on the statement an earlier timed process left.
// Then the writes of a card: the repeat check of a new number, the save of an internal card with every field
// changed beside the bare transaction writing the same rows, and two connections taking numbers at once.

#include "bench_data.h"
#include "card_save.h"
#include "timed.h"
#include "no_shell.h"

#include "app/application.h"
#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "cards/document_card.h"
#include "cards/document_picker.h"
#include "cards/numbering.h"
#include "cards/section_main.h"
#include "core/program.h"
#include "data/list_indexes.h"
#include "data/new_installation.h"
#include "platform/shell.h"
#include "platform/sqlite_db.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/document_types.h"
#include "registers/folder_tree.h"
#include "registers/param_columns.h"
#include "registers/register_lists.h"


#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {



struct Options {
    std::vector<int> documents{200000};
    int letters = 100000;
    int users = 30;
    int processes = 5;
    QString root;
    bool measure = false;  // this process is one of the timed ones
    bool shellOnly = false;  // only the shell's runs of the statement the timed processes wrote
};

QString sizeFolder(const Options& o, int documents)
{
    return QStringLiteral("%1/d%2-l%3-u%4").arg(o.root).arg(documents).arg(o.letters).arg(o.users);
}

QString dbFile(const QString& folder)
{
    return folder + QStringLiteral("/LtrBase.BKP");
}


// The event loop runs until done() holds; answers the longest time between two turns of the loop.
double runLoopUntil(const std::function<bool()>& done)
{
    QElapsedTimer turn;
    turn.start();
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, MsSince(turn));
        turn.restart();
    });
    tick.start();
    while (!done()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, MsSince(turn));
        turn.restart();
    }
    return longest;
}

// Every value of every row read through the sqlite layer, nothing kept.
int readAll(SqliteDb& db, const QString& sql, const QVariantList& params)
{
    SqlQuery q = db.query(sql, params);
    const int n = q.columnCount();
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            const SqlCell c = q.cell(i);
            Q_UNUSED(c);
        }
        ++rows;
    }
    return rows;
}

// The statement with its values written in as SQL literals, for the shell. The shell lacks this program's
// functions: param_number and param_date become the engine's own CAST and the text itself.
QString shellStatement(SqliteDb& db, const SqlPart& st)
{
    QString sql = st.sql;
    for (const QVariant& v : st.params) {
        const QString literal = db.scalar(QStringLiteral("SELECT quote(?)"), {v}).toString();
        const int at = int(sql.indexOf(QLatin1Char('?')));
        sql.replace(at, 1, literal);
    }
    sql.replace(QStringLiteral("param_number("), QStringLiteral("CAST(("));
    sql.replace(QRegularExpression(QStringLiteral("CAST\\(\\(([^()]*)\\)")), QStringLiteral("CAST((\\1) AS REAL)"));
    sql.replace(QStringLiteral("param_date("), QStringLiteral("("));
    return sql;
}

// A load of a register list as the user starts it: first rows painted, whole list in, longest event-loop gap.
void timeLoad(Grid* grid, const char* name, const std::function<void()>& start)
{
    QElapsedTimer t;
    t.start();
    start();
    double gap = MsSince(t);  // the window does not answer while the load starts
    gap = std::max(gap, runLoopUntil([&] { return grid->rowCount() > 0 || !grid->isLoading(); }));
    grid->view()->viewport()->repaint();
    const double first = MsSince(t);
    gap = std::max(gap, runLoopUntil([&] { return !grid->isLoading(); }));
    grid->view()->viewport()->repaint();
    const double whole = MsSince(t);
    std::printf("  %s: %d rows\n", name, grid->totalRowCount());
    Figure((QByteArray(name) + ".first").constData(), first);
    Figure((QByteArray(name) + ".whole").constData(), whole);
    Figure((QByteArray(name) + ".gap").constData(), gap);
}

// One timed process: log in, the lists open, a click on "Все", filter-row keystrokes, the correspondence list.

// The best of a few runs of one call, in ms.
double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, MsSince(t));
    }
    return best;
}


// The repeat check of a new number with the switches on: the most used number of each register and one nobody
// has; the figures are the slowest register's. The plan of each statement is printed.
void measureNumberCheck(SqliteDb& db)
{
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM [AutoNumber]")).toInt() == 0)
        db.exec(QStringLiteral("INSERT INTO [AutoNumber] ([check_d]) VALUES (0)"));
    db.exec(QStringLiteral("UPDATE [AutoNumber] SET [Check_povtor_d] = 1, [Check_povtor_v] = 1, [Check_povtor_i] = 1"));
    double present = 0;
    double absent = 0;
    for (const char* l : {"d", "v", "i"}) {
        const QString letter = QString::fromLatin1(l);
        const QString table = letter == QLatin1String("d") ? QStringLiteral("DOC_V") : QStringLiteral("LTR");
        const QString used = db.scalar(QStringLiteral("SELECT [NOMER_DOC] FROM [%1] WHERE COALESCE([NOMER_DOC], '') <> '' "
                                                      "GROUP BY [NOMER_DOC] ORDER BY COUNT(*) DESC LIMIT 1")
                                           .arg(table))
                                 .toString();
        present = std::max(present, bestOf(5, [&] { NumberExists(db, letter, used, QDate::currentDate()); }));
        absent = std::max(absent, bestOf(5, [&] { NumberExists(db, letter, QStringLiteral("НЕТ-0"), QDate::currentDate()); }));
        QVariantList params{QStringLiteral("1"), QStringLiteral("1")};  // its one form, then the number
        if (RegisterIndex(letter) > 0)
            params << QStringLiteral("1");
        params << QStringLiteral("2026-01-01") << QStringLiteral("2026-12-31");
        const SqlRows plan = db.select(QStringLiteral("EXPLAIN QUERY PLAN ") + NumberExistsSql(RegisterIndex(letter)), params);
        for (int i = 0; i < plan.size(); ++i)
            std::printf("  number check plan (%s): %s\n", l, qPrintable(plan.value(i, QStringLiteral("detail")).toString()));
    }
    Figure("number.present", present);
    Figure("number.absent", absent);
}

// "Сохранить" of an internal card with every field changed, beside the bare transactions writing the same rows.
void measureCardSave(Program& p)
{
    const CardSaveTimes t = MeasureCardSave(p);
    if (t.refused)
        std::printf("  card save refused\n");
    std::printf("  card saves: %zu, journal rows written: %d\n", t.saves.size(), t.journaled);
    Figure("save.card", MedianOf(t.saves));
    Figure("save.bare", MedianOf(t.bare));
    Figure("save.bare_params", MedianOf(t.bareParams));
    Figure("save.ratio", MedianOf(t.saves) / std::max(0.001, MedianOf(t.bare)));
}

// Two threads with their own connections each take 1,000 numbers of one self-numbering type and 1,000 of the
// internal register at once; every number must come out once.
void measureConcurrentNumbers(const QString& file, const QString& password)
{
    qint64 type = 0;
    {
        auto db = SqliteDb::open(file, password);
        if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM [AutoNumber]")).toInt() == 0)
            db->exec(QStringLiteral("INSERT INTO [AutoNumber] ([check_d]) VALUES (0)"));
        type = db->scalar(QStringLiteral("SELECT [Код] FROM [Vid_ltr] WHERE [VID] = 'bench-numbers'")).toLongLong();
        if (type == 0) {
            db->exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [TYPEDOC], [AUTONUM], [prefDo], [lastNumber]) "
                                    "VALUES ('bench-numbers', -1, 1, 'Б-', 0)"));
            type = db->lastInsertId();
        }
    }
    constexpr int kEach = 1000;
    std::vector<QString> taken[2];
    QString failure[2];
    auto work = [&](int t) {
        try {
            auto db = SqliteDb::open(file, password);
            for (int i = 0; i < kEach; ++i) {
                taken[t].push_back(QStringLiteral("type ") + TakeDocTypeNumber(*db, type).number);
                taken[t].push_back(QStringLiteral("register ") + QString::number(IncrementCounter(*db, QStringLiteral("d"))));
            }
        } catch (const std::exception& e) {
            failure[t] = QString::fromUtf8(e.what());
        }
    };
    QElapsedTimer t;
    t.start();
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    const double seconds = MsSince(t) / 1000;
    std::set<QString> distinct;
    for (const auto& list : taken)
        distinct.insert(list.begin(), list.end());
    const size_t total = taken[0].size() + taken[1].size();
    std::printf("  numbers from two connections: %zu taken, %zu distinct, %.1f s%s%s\n", total, distinct.size(),
                seconds, failure[0].isEmpty() ? "" : qPrintable(QStringLiteral("; first failed: ") + failure[0]),
                failure[1].isEmpty() ? "" : qPrintable(QStringLiteral("; second failed: ") + failure[1]));
    Figure("numbers.rate", total / std::max(seconds, 0.001));
    Figure("numbers.repeats", double(total - distinct.size()));
}

int measure(const QString& folder)
{
    const QString file = dbFile(folder);
    const InstallSettings install = InstallSettings::load(folder + QStringLiteral("/install.ini"));
    BenchData data;
    {
        auto db = SqliteDb::open(file, install.dbPassword);
        data = ReadBenchData(*db);
    }
    Program p(folder, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(file);
    CreateWindows(p);
    p.windows().main()->resize(1366, 768);
    p.windows().main()->show();
    QApplication::processEvents();
    RegisterLists& r = *MainForm(p.windows().main())->Registers;
    Grid* docGrid = r.internalList;
    Grid* ltrGrid = r.correspondenceList;

    // The login: rights, parameter columns, folder trees and the lists of their first folders ("Все").
    MainForm(p.windows().main())->MainTabs->setCurrentWidget(p.windows().main()->findChild<QWidget*>(QStringLiteral("cxTabSheet7")));
    timeLoad(docGrid, "login.internal", [&] { AfterLogin(p, data.userKey, data.userName); });
    runLoopUntil([&] { return !ltrGrid->isLoading(); });

    // A click on "Все" of the internal list.
    r.docFolders->focusFirst();
    timeLoad(docGrid, "internal", [&] { r.RefreshDocList(); });

    // The document picker of a link: "Все" of the internal documents, then the largest folder.
    {
        DocumentPicker picker(p, p.windows().main());
        picker.setPage(Register::Internal);
        QElapsedTimer k;
        k.start();
        picker.show();
        QApplication::processEvents();
        Figure("picker.all", MsSince(k));
        picker.tree[0]->focusName(data.largeDocFolder);
        QElapsedTimer f;
        f.start();
        picker.FolderClick(Register::Internal);
        QApplication::processEvents();
        Figure("picker.folder", MsSince(f));
        picker.hide();
    }

    // A click on another folder during a load: the load stops, the other folder's list comes in. The tree's
    // current row is set as a click sets it (focusName is quiet and would load nothing).
    r.RefreshDocList();
    QElapsedTimer c;
    c.start();
    r.docFolders->view()->setCurrentIndex(r.docFolders->model()->indexOfName(data.largeDocFolder));
    runLoopUntil([&] { return !docGrid->isLoading(); });
    Figure("internal.cancelled_by_folder", MsSince(c));
    std::printf("  folder clicked during a load: %d rows of %s\n", docGrid->totalRowCount(),
                qPrintable(r.loadedFolderName(Register::Internal)));
    r.docFolders->focusFirst();
    r.RefreshDocList();
    runLoopUntil([&] { return !docGrid->isLoading(); });

    // Keystrokes in the filter row of that list.
    GridColumn* title = docGrid->column(docGrid->objectName() + QStringLiteral("NAMEDOC1"));
    const QStringList keys = {QStringLiteral("%д"), QStringLiteral("%до"), QStringLiteral("%дог"),
                              QStringLiteral("%дого")};
    for (int i = 0; i < keys.size(); ++i) {
        QElapsedTimer k;
        k.start();
        docGrid->setFilterText(title, keys.at(i));
        docGrid->view()->viewport()->repaint();
        QApplication::processEvents();
        Figure(i == 0 ? "filter.first" : "filter.later", MsSince(k));
    }
    docGrid->clearFilter();
    runLoopUntil([&] { return !docGrid->isLoading(); });

    // Through the database: a sort by a shown column, the groups of a column, the end of the list.
    {
        GridColumn* number = docGrid->column(docGrid->objectName() + QStringLiteral("NOMER_DOC"));
        timeLoad(docGrid, "sort", [&] { docGrid->sortBy(title ? title : number, Qt::AscendingOrder); });
        QElapsedTimer e;
        e.start();
        docGrid->setCurrentRow(docGrid->rowCount() - 1);
        docGrid->view()->viewport()->repaint();
        Figure("end", MsSince(e));
        // Grouped by a column until the groups are painted, then ungrouped.
        const auto timeGroup = [&](const char* name, GridColumn* column) {
            QElapsedTimer g;
            g.start();
            docGrid->setGroupColumn(column);
            docGrid->view()->viewport()->repaint();
            Figure(name, MsSince(g));
            docGrid->setGroupColumn(nullptr);
        };
        if (GridColumn* type = docGrid->column(docGrid->objectName() + QStringLiteral("TIPDOC")))
            timeGroup("group", type);
        docGrid->clearSort();
        runLoopUntil([&] { return !docGrid->isLoading(); });

        // Computed columns: the first text parameter and the status, sorted from their values; the parameter's groups.
        GridColumn* param = nullptr;
        for (GridColumn* column : docGrid->columns())
            if (!param && IsParamColumnName(column->objectName()) && column->kind() == GridColumn::Kind::Text
                && column->isVisible())
                param = column;
        GridColumn* status = docGrid->column(docGrid->objectName() + QStringLiteral("STATUS_NAME"));
        if (param) {
            timeLoad(docGrid, "sort.param", [&] { docGrid->sortBy(param, Qt::AscendingOrder); });
            docGrid->clearSort();
            runLoopUntil([&] { return !docGrid->isLoading(); });
            timeGroup("group.param", param);
            runLoopUntil([&] { return !docGrid->isLoading(); });
            timeLoad(docGrid, "filter.param", [&] { docGrid->setFilterText(param, QStringLiteral("%до")); });
            docGrid->clearFilter();
            runLoopUntil([&] { return !docGrid->isLoading(); });
        }
        if (status) {
            timeLoad(docGrid, "sort.status", [&] { docGrid->sortBy(status, Qt::DescendingOrder); });
            docGrid->clearSort();
            runLoopUntil([&] { return !docGrid->isLoading(); });
        }
    }

    // The engine's share: the same statement through the sqlite layer, nothing stored.
    {
        const SqlPart& st = r.docStatement();
        QElapsedTimer e;
        e.start();
        readAll(p.mainDb(), st.sql, st.params);
        Figure("internal.engine", MsSince(e));
        QFile out(folder + QStringLiteral("/list-statement.sql"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(shellStatement(p.mainDb(), st).toUtf8() + ";\n");
    }

    MainForm(p.windows().main())->MainTabs->setCurrentWidget(p.windows().main()->findChild<QWidget*>(QStringLiteral("cxTabSheet1")));
    QApplication::processEvents();
    r.ltrFolders->focusFirst();
    timeLoad(ltrGrid, "correspondence", [&] { r.RefreshLtrList(); });

    Figure("memory", PeakMb());

    measureNumberCheck(p.mainDb());
    measureCardSave(p);
    measureConcurrentNumbers(file, install.dbPassword);
    p.freeWindows();
    return 0;
}

// Medians with min and max of the figures the timed processes printed.
struct Figures {
    std::map<QString, std::vector<double>> values;
    void add(const QString& name, double v) { values[name].push_back(v); }
    bool has(const QString& name) const { return values.count(name) > 0; }
    double median(const QString& name) const
    {
        std::vector<double> v = values.at(name);
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    QString line(const QString& name, const char* unit = "ms") const
    {
        if (!has(name))
            return QStringLiteral("-");
        const std::vector<double>& v = values.at(name);
        // Small figures (the number check, the ratio) keep two decimals.
        const int decimals = median(name) < 10 ? 2 : 0;
        return QStringLiteral("%1 %2 (%3 - %4)")
            .arg(median(name), 0, 'f', decimals)
            .arg(QLatin1String(unit))
            .arg(*std::min_element(v.begin(), v.end()), 0, 'f', decimals)
            .arg(*std::max_element(v.begin(), v.end()), 0, 'f', decimals);
    }
};

BenchData prepare(const Options& o, int documents, const QString& folder)
{
    BenchShape shape;
    shape.documents = documents;
    shape.letters = o.letters;
    shape.users = o.users;
    const BenchData data = PrepareBenchInstallation(folder, shape);
    const QString file = dbFile(folder);
    auto db = SqliteDb::open(file, InstallSettings::load(folder + QStringLiteral("/install.ini")).dbPassword);
    const SqlRows sizes = db->select(QStringLiteral(
        "SELECT COUNT(*), AVG(LENGTH(NAMEDOC)), AVG(IFNULL(LENGTH(SODDOC), 0)), AVG(SODDOC IS NOT NULL), "
        "AVG(IFNULL(LENGTH(svodka_edit), 0) + IFNULL(LENGTH(primechanie), 0) + IFNULL(LENGTH(komm_ispol), 0)) "
        "FROM DOC_V"));
    std::printf("%d internal documents (title %.0f characters on average, content on %.0f%% with %.0f on average, "
                "other long texts %.0f), %d correspondence items, %d users; main database %.0f MB\n",
                sizes.value(0, 0).toInt(), sizes.value(0, 1).toDouble(), sizes.value(0, 3).toDouble() * 100,
                sizes.value(0, 2).toDouble() / std::max(0.01, sizes.value(0, 3).toDouble()),
                sizes.value(0, 4).toDouble(), o.letters, o.users, double(QFileInfo(file).size()) / 1048576.0);
    std::fflush(stdout);
    return data;
}

// The engine's shell (tessarin-sqlcipher, the same engine) running the list statement into /dev/null; the time, in
// ms, between the engine's clock read just before and just after it (the shell's timer writes where the rows go).
double shellRun(const QString& folder, const QString& key)
{
    QFile f(folder + QStringLiteral("/list-statement.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QByteArray script = "PRAGMA key = " + QByteArray("'") + key.toUtf8().replace('\'', "''") + "';\n"
                        "PRAGMA cipher_page_size = 4096;\n"
                        "SELECT count(*) FROM sqlite_master;\n"
                        "SELECT 'start', unixepoch('subsec');\n"
                        ".output /dev/null\n"
                        + f.readAll().trimmed() + "\n"
                        ".output stdout\n"
                        "SELECT 'end', unixepoch('subsec');\n";
    QProcess shell;
    shell.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tessarin-sqlcipher"), {dbFile(folder)});
    if (!shell.waitForStarted())
        return -1;
    shell.write(script);
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    const QRegularExpressionMatch a = QRegularExpression(QStringLiteral("start\\|([0-9.]+)")).match(out);
    const QRegularExpressionMatch b = QRegularExpression(QStringLiteral("end\\|([0-9.]+)")).match(out);
    if (!a.hasMatch() || !b.hasMatch()) {
        std::fprintf(stderr, "shell: %s\n", qPrintable(QString::fromUtf8(shell.readAllStandardError()).left(300)));
        return -1;
    }
    return (b.captured(1).toDouble() - a.captured(1).toDouble()) * 1000;
}

struct SizeResult {
    int documents;
    Figures f;
};

void printTable(const std::vector<SizeResult>& results, int processes)
{
    struct Row {
        const char* label;
        const char* name;
        const char* target;
        const char* unit;
    };
    const Row rows[] = {
        {"internal \"Все\" after login: first rows painted", "login.internal.first", "", "ms"},
        {"internal \"Все\" after login: whole list loaded", "login.internal.whole", "", "ms"},
        {"internal \"Все\" click: first rows painted", "internal.first", "<= 50 ms", "ms"},
        {"internal \"Все\" click: every key in, footer count final", "internal.whole", "<= 1 s (200k), <= 3 s (1M)", "ms"},
        {"   the engine alone (sqlite layer, nothing stored)", "internal.engine", "", "ms"},
        {"   the sqlcipher shell, into /dev/null", "shell", ">= the list", "ms"},
        {"longest event-loop gap during the click's load", "internal.gap", "<= 100 ms", "ms"},
        {"document picker \"Все\" (internal): first screen", "picker.all", "<= 100 ms", "ms"},
        {"document picker, largest folder clicked", "picker.folder", "<= 100 ms", "ms"},
        {"folder clicked during a load: other list loaded", "internal.cancelled_by_folder", "", "ms"},
        {"filter row, first keystroke (contains)", "filter.first", "<= 300 ms (200k), <= 1 s (1M)", "ms"},
        {"filter row, later keystrokes (contains)", "filter.later", "<= 300 ms (200k), <= 1 s (1M)", "ms"},
        {"sort by a shown column: first screen", "sort.first", "<= 300 ms (200k), <= 1 s (1M)", "ms"},
        {"sort by a shown column: every key in", "sort.whole", "", "ms"},
        {"group by a column (\"Тип\")", "group", "<= 300 ms (200k), <= 1 s (1M)", "ms"},
        {"sort by a text parameter: every key in", "sort.param.whole", "<= 300 ms (200k), <= 1 s (1M)", "ms"},
        {"group by a text parameter", "group.param", "<= 300 ms (200k), <= 1 s (1M)", "ms"},
        {"filter row on a text parameter (contains): first screen", "filter.param.first", "<= 300 ms (200k), <= 1 s (1M)", "ms"},
        {"filter row on a text parameter: every key in", "filter.param.whole", "", "ms"},
        {"sort by \"Статус\", descending: every key in", "sort.status.whole", "<= 300 ms (200k), <= 1 s (1M)", "ms"},
        {"Ctrl+End: the last rows painted", "end", "<= 50 ms", "ms"},
        {"correspondence \"Все\", incoming: first screen", "correspondence.first", "<= 50 ms", "ms"},
        {"correspondence \"Все\", incoming: every key in", "correspondence.whole", "", "ms"},
        {"resident memory, peak", "memory", "<= 200 MB (200k), <= 300 MB (1M)", "MB"},
        {"number check, number in use", "number.present", "<= 2 ms", "ms"},
        {"number check, number nobody has", "number.absent", "<= 2 ms", "ms"},
        {"internal card save, every field changed", "save.card", "<= 80 ms", "ms"},
        {"   the bare transaction, same rows", "save.bare", "", "ms"},
        {"   card save / bare transaction", "save.ratio", "<= 1.5", "x"},
        {"   the bare transaction with 10 parameter rows", "save.bare_params", "", "ms"},
        {"numbers, two connections, 2 x 2,000", "numbers.rate", "rate", "/s"},
        {"   numbers taken twice", "numbers.repeats", "0", ""},
    };
    std::printf("\nmedians of %d fresh processes (min - max)\n", processes);
    for (const Row& row : rows) {
        std::printf("%s", qPrintable(QString::fromUtf8(row.label).leftJustified(52)));
        for (const SizeResult& s : results)
            std::printf(" | %7dk: %-24s", s.documents / 1000, qPrintable(s.f.line(QString::fromLatin1(row.name), row.unit)));
        std::printf(" | %s\n", row.target);
    }
    if (results.size() > 1) {
        std::printf("\ngrowth against the smallest size (documents x%.1f ... x%.1f):\n",
                    double(results[1].documents) / results[0].documents,
                    double(results.back().documents) / results[0].documents);
        for (const char* name : {"internal.whole", "memory"}) {
            std::printf("  %-20s", name);
            for (const SizeResult& s : results)
                std::printf(" x%.2f", s.f.median(QString::fromLatin1(name)) / results[0].f.median(QString::fromLatin1(name)));
            std::printf("\n");
        }
    }
}

int run(const Options& o, const QString& self)
{
    std::vector<SizeResult> results;
    for (int documents : o.documents) {
        const QString folder = sizeFolder(o, documents);
        QDir().mkpath(folder);
        prepare(o, documents, folder);
        if (o.processes <= 0)
            continue;
        SizeResult result{documents, {}};
        if (o.shellOnly) {
            const InstallSettings install = InstallSettings::load(folder + QStringLiteral("/install.ini"));
            for (int i = 0; i < o.processes; ++i)
                if (const double ms = shellRun(folder, install.dbPassword); ms >= 0)
                    result.f.add(QStringLiteral("shell"), ms);
            std::printf("%dk: the shell into /dev/null: %s\n", documents / 1000, qPrintable(result.f.line(QStringLiteral("shell"))));
            continue;
        }
        for (int i = 0; i < o.processes; ++i) {
            const int exitCode = RunTimedProcess(
                self, {QStringLiteral("--measure"), folder}, [&](const QString& name, double v) { result.f.add(name, v); },
                [&](const QString& line) { return i == 0 && !line.isEmpty(); });
            if (exitCode != 0)
                std::printf("timed process %d failed (exit %d)\n", i + 1, exitCode);
        }
        const InstallSettings install = InstallSettings::load(folder + QStringLiteral("/install.ini"));
        for (int i = 0; i < o.processes; ++i)
            if (const double ms = shellRun(folder, install.dbPassword); ms >= 0)
                result.f.add(QStringLiteral("shell"), ms);
        results.push_back(std::move(result));
        printTable(results, o.processes);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessarin-bench-registers"));

    Options o;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const QString next = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (a == QLatin1String("--measure")) {
            o.measure = true;
        } else if (a == QLatin1String("--shell-only")) {
            o.shellOnly = true;
        } else if (a == QLatin1String("--documents")) {
            o.documents.clear();
            for (const QString& n : next.split(QLatin1Char(','), Qt::SkipEmptyParts))
                o.documents.push_back(n.toInt());
            ++i;
        } else if (a == QLatin1String("--letters")) {
            o.letters = next.toInt();
            ++i;
        } else if (a == QLatin1String("--users")) {
            o.users = std::max(8, next.toInt());
            ++i;
        } else if (a == QLatin1String("--processes")) {
            o.processes = next.toInt();
            ++i;
        } else if (a.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(a));
            return 2;
        } else {
            o.root = a;
        }
    }
    if (o.measure)
        return measure(o.root);
    if (o.root.isEmpty())
        o.root = QDir::tempPath() + QStringLiteral("/tessarin-bench");
    return run(o, QApplication::applicationFilePath());
}
