// The row colours, legend entries and the senders rebuild on the benchmark database, as a non-administrator.
//
//   tessarin-bench-colours SOURCE WORK
//
// SOURCE is a benchmark installation (left as it is); WORK receives a copy once, with read marks on half the rows,
// access lists on 10 folders of each register and 250,000 SpisokAG rows, and is reused by later runs.
// Each run prints one line per figure: the seconds of one action in a fresh process.

#include "../bench_data.h"
#include "../no_shell.h"

#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "core/program.h"
#include "platform_ui/grid/grid.h"
#include "registers/legend.h"
#include "registers/register_lists.h"
#include "registers/senders_rebuild.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Wall-clock time of one call. Work that the call leaves to the event loop is not in it, so
// callers repaint or finish a load inside the call when that should count.
double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e9;
}

// Brings a new copy into the measured state. userKey must be the user who logs in later, or the
// marks and access lists would concern somebody else.
void prepare(SqliteDb& db, qint64 userKey)
{
    // The lists hold keys that each end in a comma: user 12 becomes "12,". Rows with an even [Код]
    // carry this mark, and odd ones carry only other keys.
    const QString mark = QString::number(userKey) + QLatin1Char(',');
    // One transaction for everything; otherwise each of the many thousand inserts would be a
    // transaction of its own.
    SqlTransaction tx(db);
    for (const char* table : {"DOC_V", "LTR"}) {
        db.exec(QStringLiteral("UPDATE [%1] SET [READ_CHEK] = CASE WHEN [Код] % 2 = 0 THEN ? ELSE '7,77,' END, "
                               "[ACCESS_IS_GROUP] = 'Отдел 1,', [READ_CHEK_GROUP] = '7,'")
                    .arg(QString::fromLatin1(table)),
                {mark});
    }
    // Access lists on 10 folders of each register, the bench user on half of them.
    for (const auto& [folders, kind] : {std::pair{"PAPKIDOC", 1}, std::pair{"PAPKI", 2}}) {
        const SqlRows rows = db.select(
            QStringLiteral("SELECT [Код] FROM [%1] WHERE [Код] <> 0 AND [PAPKA] NOT IN ('Все', 'Удалённые') "
                           "ORDER BY [Код] LIMIT 10")
                .arg(QString::fromLatin1(folders)));
        // The old entries go first, so each chosen folder ends with exactly one. Of ten folders,
        // those at 0, 2, 4, 6 and 8 get the bench user and the other five get the next key.
        for (int i = 0; i < rows.size(); ++i) {
            const qint64 folder = rows.value(i, 0).toLongLong();
            db.exec(QStringLiteral("DELETE FROM [PAPK_USE] WHERE [ID_PAPKA] = ? AND [IS_DOC] = ?"), {folder, kind});
            db.exec(QStringLiteral("INSERT INTO [PAPK_USE] ([KOD_USER], [IS_DOC], [ID_PAPKA], [USER_NAME]) "
                                   "VALUES (?, ?, ?, 'x')"),
                    {i % 2 == 0 ? userKey : userKey + 1, kind, folder});
        }
    }
    // 250,000 senders and recipients over the items.
    const qint64 have = db.scalar(QStringLiteral("SELECT COUNT(*) FROM [SpisokAG]")).toLongLong();
    const SqlRows items = db.select(QStringLiteral("SELECT [Nomer] FROM [LTR] ORDER BY [Код]"));
    // Starts at the number of rows already there, so the table is filled up to 250,000 and not by
    // 250,000. The isEmpty test also protects the modulo. The rows go round the items in turn:
    // with 100,000 items each gets two or three. Every third row is a sender, and 5,000
    // organisation names repeat.
    for (qint64 i = have; i < 250000 && !items.isEmpty(); ++i) {
        const QString item = items.value(int(i % items.size()), 0).toString();
        db.exec(QStringLiteral("INSERT INTO [SpisokAG] ([Nom_Ltr], [NEME_AG], [ORG_AG], [ROL_AG]) VALUES (?, ?, ?, ?)"),
                {item, QStringLiteral("Сотрудник %1").arg(i), QStringLiteral("ООО Организация %1").arg(i % 5000),
                 i % 3 == 0 ? QStringLiteral("Отправитель") : QStringLiteral("Получатель")});
    }
    tx.commit();
}

}  // namespace

// Prepares or reuses the copy, opens the program on it as the bench user, and then measures the
// legend entries, the legend box and the rebuild in that order, in one process.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // removeAll takes the flags out wherever they stand, so exactly the two folders must remain.
    const bool rebuildOnly = args.removeAll(QStringLiteral("--rebuild-only")) > 0;
    const bool legendOnly = args.removeAll(QStringLiteral("--legend-only")) > 0;
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tessarin-bench-colours [--rebuild-only|--legend-only] SOURCE WORK\n");
        return 2;
    }
    const QString work = QDir(args.at(1)).absolutePath();
    const QString ready = work + QStringLiteral("/colours-prepared");
    // The marker is created after prepare has returned, so a run stopped earlier is copied and
    // prepared again next time.
    const bool fresh = !QFile::exists(ready);
    if (fresh && !CopyInstallation(args.at(0), work)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(args.at(0)));
        return 1;
    }
    // Set before the Program exists, so that cache paths looked up from then on lie inside WORK
    // and not in the user's own cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work + QStringLiteral("/cache")));

    Program p(work, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(work + QStringLiteral("/LtrBase.BKP"));
    p.openFileDb(QString(), work + QStringLiteral("/BASEFILE.FDB"));
    SqliteDb& db = p.mainDb();
    const BenchData data = ReadBenchData(db);
    if (fresh) {
        std::printf("preparing the copy...\n");
        prepare(db, data.userKey);
        QFile mark(ready);
        mark.open(QIODevice::WriteOnly);
    }

    CreateWindows(p);
    p.windows().main()->resize(1366, 768);
    p.windows().main()->show();
    QApplication::processEvents();
    MainWindow& form = *MainForm(p.windows().main());
    RegisterLists& r = *form.Registers;
    AfterLogin(p, data.userKey, data.userName);
    // Both lists are loaded to the end before any timing, or the rest of the load would fall into
    // the first figure.
    r.internalList->finishLoad();
    r.correspondenceList->finishLoad();
    auto& legend = *form.findChild<RegisterLegend*>();

    // Shown: the first screen of rows is in and painted; all: every row is in.
    const auto entry = [&](const char* name, void (RegisterLegend::*click)(), Grid* grid) {
        if (rebuildOnly)
            return;
        QElapsedTimer t;
        t.start();
        (legend.*click)();
        // repaint paints at once, where update would only queue it, so the time read next includes
        // the painting. The second time runs from the same start and therefore contains the first.
        grid->view()->viewport()->repaint();
        const double shown = t.nsecsElapsed() / 1e9;
        grid->finishLoad();
        std::printf("legend %-8s shown %8.3f s  all %8.3f s  %d rows\n", name, shown, t.nsecsElapsed() / 1e9,
                    grid->rowCount());
    };
    // The entries run one after another on two grids, so after the first on a grid each starts
    // from the rows the previous one left.
    entry("Label35", &RegisterLegend::openDocNotExecuted, r.internalList);
    entry("Label36", &RegisterLegend::openDocOverdue, r.internalList);
    entry("Label41", &RegisterLegend::openDocUnread, r.internalList);
    entry("Label43", &RegisterLegend::openLtrNotExecuted, r.correspondenceList);
    entry("Label42", &RegisterLegend::openLtrUnread, r.correspondenceList);
    entry("Label44", &RegisterLegend::openLtrOnControl, r.correspondenceList);

    // The legend box: every row painted again from the rows in memory.
    for (bool off : {true, false}) {
        if (rebuildOnly)
            break;
        Grid* grid = r.internalList;
        const int rows = grid->rowCount();
        const double s = secondsOf([&] {
            form.checkColorDoc->setChecked(off);
            grid->view()->viewport()->repaint();
        });
        // Guards the meaning of the figure: a load in progress or another row count shows that
        // more than a repaint took place.
        std::printf("legend box %-5s %8.3f s  reloaded: %s\n", off ? "on" : "off", s,
                    grid->isLoading() || grid->rowCount() != rows ? "yes" : "no");
    }

    if (legendOnly) {
        p.freeWindows();
        return 0;
    }
    // The rebuild, with the longest gap between two turns of the event loop.
    qint64 longestGap = 0;
    QElapsedTimer since;
    // The timer can fire only when the event loop gets a turn, so the time between two ticks shows
    // how long the window was blocked. Unblocked it stays near 5 ms; a step that holds the loop
    // for 80 ms gives a gap of about 80.
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, since.restart());
    });
    const int items = db.scalar(QStringLiteral("SELECT COUNT(*) FROM [LTR]")).toInt();
    const int parties = db.scalar(QStringLiteral("SELECT COUNT(*) FROM [SpisokAG]")).toInt();
    tick.start();
    QApplication::processEvents();
    // Started last, so that time spent before the rebuild is not taken for a gap.
    since.start();
    bool done = false;
    const double rebuild = secondsOf([&] {
        done = RebuildSenders(p, &form, form.sendersRebuildProgress, form.findChild<QPushButton*>(QStringLiteral("cxButton20")));
    });
    // Adds the stretch after the last tick, which no tick has recorded.
    longestGap = std::max(longestGap, since.elapsed());
    tick.stop();
    std::printf("rebuild %d items, %d parties %8.3f s  longest gap %lld ms  %s\n", items, parties, rebuild,
                longestGap, done ? "done" : "FAILED");

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process, so a first run
    // includes the preparation.
    std::printf("peak memory %ld MB\n", usage.ru_maxrss / 1024);
    p.freeWindows();
    return 0;
}
