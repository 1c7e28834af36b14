// The document commands on the benchmark database: one creation through "Создать", the deletion of many selected
// documents with their attachments, the move of many selected rows to "Удалённые" and the save of a card with every
// field changed; each in fresh processes, with the lists' indexes and search triggers and without them.
//
//   tessarin-bench-commands [--delete 1000] [--files 10] [--kb 100] [--move 10000] [--documents N] [--processes 5] FOLDER
//
// FOLDER keeps two filled installations (one without the lists' structures), made on the first run and reused;
// each timed process works on a copy of one of them.

#include "../bench_data.h"
#include "../card_save.h"
#include "../no_shell.h"
#include "../timed.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "app/load_main_window.h"
#include "core/list_index_builder.h"
#include "core/program.h"
#include "data/list_indexes.h"
#include "data/new_installation.h"
#include "platform/file_database.h"
#include "platform_ui/grid/grid.h"
#include "registers/create_documents.h"
#include "registers/document_commands.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e9;
}

// Serves both the parent and its timed processes. A timed process gets only the folder and the two
// flags; its counts stay at their defaults and are not read, because the amount of work is fixed
// by the rows in the prepared copy.
struct Options {
    int deleteCount = 1000;
    int files = 10;
    int kb = 100;
    int moveCount = 10000;
    int processes = 5;
    BenchShape shape;
    QString folder;
    bool measure = false;  // this process is a timed one, on `folder`
    bool bare = false;     // the timed process drops the lists' indexes and triggers first
};

// Also part of the template folder's name, so changing a word here makes the next run prepare new
// installations.
const char* stateName(bool bare)
{
    return bare ? "without" : "with";
}

// Each size that shapes the data is in the name, so a run with other sizes makes a new template
// instead of reusing one that does not fit. With the defaults the name ends in
// "-del1000x10x100-mv10000". The number of processes is absent because it does not change the
// data.
QString templateFolder(const Options& o, bool bare)
{
    return QStringLiteral("%1/commands-%2-d%3-l%4-u%5-del%6x%7x%8-mv%9")
        .arg(o.folder, QString::fromLatin1(stateName(bare)))
        .arg(o.shape.documents).arg(o.shape.letters).arg(o.shape.users)
        .arg(o.deleteCount).arg(o.files).arg(o.kb).arg(o.moveCount);
}

// An installation filled with the benchmark's documents, the documents to delete with their attachments and the
// rows to move; made once per state.
void prepare(const Options& o, bool bare)
{
    const QString inst = templateFolder(o, bare);
    // The marker is written at the very end, so a folder without it is at best half filled and is
    // removed before a new start.
    if (QFile::exists(inst + QStringLiteral("/.ready")))
        return;
    QDir(inst).removeRecursively();
    NewInstallationOptions options;
    options.folder = inst;
    options.adminPassword = QStringLiteral("bench");
    CreateInstallation(options);

    Program p(inst, std::make_unique<AnsweringDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(inst + QStringLiteral("/LtrBase.BKP"));
    p.openFileDb(QString(), inst + QStringLiteral("/BASEFILE.FDB"));
    SqliteDb& db = p.mainDb();
    // Dropped before the fill, so that the rows go in without the upkeep of indexes and triggers.
    if (bare)
        DropListStructures(db);
    std::printf("%s: filling the main database (%d documents)...\n", stateName(bare), o.shape.documents);
    std::fflush(stdout);
    FillBenchDatabase(db, o.shape);
    // The first administrator by key, the same one measure logs in as, so the documents to delete
    // and move are that user's own.
    const QString adminName = db.scalar(QStringLiteral("SELECT [NAME_US] FROM [USERS] WHERE [PRAVA_US] = 'Администратор' "
                                                       "ORDER BY [Код] LIMIT 1"))
                                  .toString();
    std::printf("%s: writing %d documents with %d attachments of %d KB, and %d rows to move...\n", stateName(bare),
                o.deleteCount, o.files, o.kb, o.moveCount);
    std::fflush(stdout);
    QByteArray bytes(o.kb * 1024, '\0');
    // Filled four bytes at a time; a whole number of kilobytes always divides evenly. 100 KB are
    // 102,400 bytes, or 25,600 numbers. All attachments share this content.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    FileDatabase& fdb = p.fileDb();
    {
        // The block ends the transaction object before the database is closed below.
        SqlTransaction tx(db);
        for (const char* name : {"Bench-delete", "Bench-move"})
            db.exec(QStringLiteral("INSERT INTO [PAPKIDOC] ([PAPKA], [DOP3], [COUNTS], [IMAGEINDEX]) VALUES (?, 0, 0, 0)"),
                    {QString::fromLatin1(name)});
        // The key stands in both [NOM] and [NOMER_DOC], and the attachment rows refer to it
        // through [NOMF]. The defaults give 1,000 documents with 10 files of 100 KB, close to 1 GB
        // in the file database.
        for (int i = 0; i < o.deleteCount; ++i) {
            const QString key = QStringLiteral("D%1").arg(i);
            db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [PAPK], [USER_ADD]) VALUES (?, ?, 'Bench-delete', ?)"),
                    {key, key, adminName});
            for (int f = 0; f < o.files; ++f) {
                db.exec(QStringLiteral("INSERT INTO [DOC_F] ([NOMF], [DOP1], [IS_LINK], [IS_CAT]) VALUES (?, 'f.bin', 0, 0)"),
                        {key});
                // A new buffer for each attachment, so that reading begins at the first byte
                // again.
                QBuffer source(&bytes);
                source.open(QIODevice::ReadOnly);
                // Ties the stored bytes to the [DOC_F] row inserted just above; no other insert
                // into the main database may come between, or lastInsertId would name a different
                // row.
                fdb.assignBlob(FileDatabase::Table::Doc, db.lastInsertId(), fdb.writeBlob(source));
            }
        }
        for (int i = 0; i < o.moveCount; ++i)
            db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [PAPK], [USER_ADD]) VALUES (?, ?, 'Bench-move', ?)"),
                    {QStringLiteral("M%1").arg(i), QStringLiteral("M%1").arg(i), adminName});
        // The bytes are committed before the rows that refer to them, so a stop between the two
        // leaves unused bytes and not rows without content.
        fdb.commit();
        tx.commit();
    }
    // Both databases are closed before the marker appears, because the timed runs copy this folder
    // file by file.
    p.closeMainDb();
    fdb.close();
    QFile ready(inst + QStringLiteral("/.ready"));
    ready.open(QIODevice::WriteOnly);
}

// A timed process on a copy of a prepared installation.
int measure(const Options& o)
{
    const QString inst = o.folder;
    // The cache lies inside the run's copy, which the parent removes before each process, so no
    // process profits from the cache of the one before. It is set before the Program is made.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(inst + QStringLiteral("/cache")));
    Program p(inst, std::make_unique<AnsweringDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(inst + QStringLiteral("/LtrBase.BKP"));
    p.openFileDb(QString(), inst + QStringLiteral("/BASEFILE.FDB"));
    SqliteDb& db = p.mainDb();
    const qint64 admin = db.scalar(QStringLiteral("SELECT [Код] FROM [USERS] WHERE [PRAVA_US] = 'Администратор' "
                                                  "ORDER BY [Код] LIMIT 1"))
                             .toLongLong();
    const QString adminName = db.scalar(QStringLiteral("SELECT [NAME_US] FROM [USERS] WHERE [Код] = ?"), {admin}).toString();
    FileDatabase& fdb = p.fileDb();

    CreateWindows(p);
    p.windows().main()->resize(1366, 768);
    p.windows().main()->show();
    QApplication::processEvents();
    MainWindow& form = *MainForm(p.windows().main());
    RegisterLists& r = *form.Registers;
    AfterLogin(p, admin, adminName);
    // The first load ends here, so that it does not slow the creations timed below.
    r.internalList->finishLoad();
    if (o.bare) {
        // The program's open put the triggers back and its builder would make the indexes again: stopped first.
        StopListIndexBuilder();
        DropListStructures(db);
    }
    auto* creation = form.findChild<DocumentCreation*>(QStringLiteral("DocumentCreation"));
    auto* commands = form.findChild<DocumentCommands*>(QStringLiteral("DocumentCommands"));
    Grid* grid = r.internalList;

    // Opens a folder in the tree and selects all its rows. finishLoad must come before the count,
    // or only the rows loaded so far would be selected. The current row is set before the
    // selection because moving it afterwards can replace the selection. The result is the number
    // of rows, by which the page figures are divided.
    const auto selectAll = [&](const QString& name) {
        r.docFolders->view()->setCurrentIndex(r.docFolders->model()->indexOfName(name));
        grid->finishLoad();
        QList<int> rows;
        for (int row = 0; row < grid->rowCount(); ++row)
            rows << row;
        grid->setCurrentRow(0);
        grid->selectRows(rows);
        return int(rows.size());
    };

    // One creation: prompt, row, journal, list and card (closed at once).
    const int creations = 10;
    qint64 pages = PagesWritten(db);
    // Pages written since the baseline, per write, after which the baseline moves on. From 5,000
    // to 5,400 over 10 creations gives 40. The maximum keeps an empty selection from dividing by
    // zero.
    const auto pagesSince = [&](int writes) {
        const qint64 now = PagesWritten(db);
        const double perWrite = double(now - pages) / std::max(1, writes);
        pages = now;
        return perWrite;
    };
    double create = 0;
    for (int i = 0; i < creations; ++i)
        create += secondsOf([&] { creation->CreateDocument(Register::Internal); });
    // The sum is in seconds: 0.8 s for the ten creations is a mean of 80 ms.
    Figure("create.ms", create / creations * 1000);
    Figure("create.pages", pagesSince(creations));

    const int toDelete = selectAll(QStringLiteral("Bench-delete"));
    // Read again after the selection, so pages written while the folder opened are not charged to
    // the deletion. The move and the saves below do the same.
    pages = PagesWritten(db);
    const double deleted = secondsOf([&] { commands->deleteSelected(Register::Internal); });
    Figure("delete.s", deleted);
    Figure("delete.pages", pagesSince(toDelete));
    Figure("delete.count", toDelete);
    // A flag and not a size: 1 if the file database still has content for key 1, otherwise 0.
    Figure("delete.bytes_left", fdb.hasFile(FileDatabase::Table::Doc, 1) ? 1 : 0);
    fdb.commit();

    const int toMove = selectAll(QStringLiteral("Bench-move"));
    pages = PagesWritten(db);
    const double moved = secondsOf([&] { commands->moveSelectedToDeleted(Register::Internal); });
    const double refresh = secondsOf([&] { r.RefreshFolderCounts(Register::Internal); });
    // The time of one recount of the folders, run by itself, is taken off: a move of 1.9 s and a
    // recount of 0.3 s give 1.6. The page figure below still covers both.
    Figure("move.s", moved - refresh);
    Figure("move.pages", pagesSince(toMove));
    Figure("move.count", toMove);

    pages = PagesWritten(db);
    const CardSaveTimes saves = MeasureCardSave(p);
    if (saves.refused)
        std::printf("  card save refused\n");
    // An average over all three kinds of save: 15 rounds of each are 45 writes. The saves with
    // parameters appear only in this figure.
    Figure("save.pages", pagesSince(int(saves.saves.size() + saves.bare.size() + saves.bareParams.size())));
    Figure("save.card", MedianOf(saves.saves));
    Figure("save.bare", MedianOf(saves.bare));
    // The windows work on the databases, so they go first.
    p.freeWindows();
    p.closeMainDb();
    fdb.close();
    return 0;
}

// One line of the result table. The name must equal the one passed to Figure in measure, or the
// cells show "-". The target is printed as it stands and compared with nothing.
struct Row {
    const char* name;
    const char* text;
    const char* target;
};

}  // namespace

// The parent prepares both templates, starts this same program once per round and state on a new
// copy, and prints the medians of what the processes report.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Options o;
    while (!args.isEmpty()) {
        // An argument that matches no option is the folder, and the last one given counts.
        const QString a = args.takeFirst();
        // A missing or unreadable number becomes 0. For the processes the clamp turns that into 1,
        // and 200 into 50.
        const auto number = [&] { return args.isEmpty() ? 0 : args.takeFirst().toInt(); };
        if (a == QLatin1String("--delete"))
            o.deleteCount = number();
        else if (a == QLatin1String("--files"))
            o.files = number();
        else if (a == QLatin1String("--kb"))
            o.kb = number();
        else if (a == QLatin1String("--move"))
            o.moveCount = number();
        else if (a == QLatin1String("--documents"))
            o.shape.documents = number();
        else if (a == QLatin1String("--processes"))
            o.processes = std::clamp(number(), 1, 50);
        else if (a == QLatin1String("--measure"))
            o.measure = true;
        else if (a == QLatin1String("--bare"))
            o.bare = true;
        else
            o.folder = a;
    }
    if (o.folder.isEmpty()) {
        std::printf("usage: tessarin-bench-commands [--delete N] [--files N] [--kb N] [--move N] [--documents N] "
                    "[--processes K] FOLDER\n");
        return 2;
    }
    // Must come before the preparation: a timed process works on the copy it is given and makes no
    // templates.
    if (o.measure)
        return measure(o);

    for (const bool bare : {false, true})
        prepare(o, bare);
    const QString run = o.folder + QStringLiteral("/run");
    // Indexed by the bare flag: 0 holds the figures with the lists' structures, 1 those without.
    std::map<QString, std::vector<double>> figures[2];
    // The two states in turn, each round starting with the other, so that the machine's load falls on both alike.
    for (int i = 0; i < o.processes; ++i) {
        for (int j = 0; j < 2; ++j) {
            // Round 0 runs "with" and then "without", round 1 the other way round.
            const bool bare = (i + j) % 2 == 1;
            QDir(run).removeRecursively();  // nothing of the last process's run is left
            // Each process needs its own copy, because it deletes and moves the very documents it
            // measures; a second one on the same copy would find the two folders emptied.
            if (!CopyInstallation(templateFolder(o, bare), run)) {
                std::printf("could not copy the installation into %s\n", qPrintable(run));
                return 1;
            }
            QStringList childArgs{QStringLiteral("--measure"), run};
            if (bare)
                childArgs << QStringLiteral("--bare");
            const int exitCode = RunTimedProcess(
                QCoreApplication::applicationFilePath(), childArgs,
                [&](const QString& name, double v) { figures[bare][name].push_back(v); },
                [](const QString& line) { return line.startsWith(QLatin1String("  message")); });
            // A failure is reported and the rounds go on, so the medians may then rest on fewer
            // values than the heading says.
            if (exitCode != 0)
                std::printf("timed process %d (%s) failed (exit %d)\n", i + 1, stateName(bare), exitCode);
        }
    }
    QDir(run).removeRecursively();

    const auto cell = [&](bool bare, const char* name) {
        const std::vector<double>& v = figures[bare][QString::fromLatin1(name)];
        // Looking up an unknown name creates an empty list, for which there is no smallest or
        // largest value. Times of 70, 80 and 95 print as "80.00 (70.00-95.00)".
        if (v.empty())
            return QStringLiteral("-");
        return QStringLiteral("%1 (%2-%3)")
            .arg(MedianOf(v), 0, 'f', 2)
            .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 2)
            .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 2);
    };
    std::printf("\n%d documents; medians of %d fresh processes (min-max)\n", o.shape.documents, o.processes);
    // Padded by characters: the Cyrillic texts are two bytes a letter.
    const auto line = [](const QString& text, const QString& with, const QString& without, const QString& ratio,
                         const QString& target) {
        std::printf("%s\n", qPrintable(text.leftJustified(52) + QLatin1Char(' ') + with.leftJustified(22) + QLatin1Char(' ')
                                       + without.leftJustified(22) + QLatin1Char(' ') + ratio.leftJustified(6)
                                       + QLatin1Char(' ') + target));
    };
    line(QString(), QStringLiteral("with the lists' indexes"), QStringLiteral("without"), QStringLiteral("ratio"),
         QStringLiteral("target"));
    const Row rows[] = {
        {"create.ms", "creation through \"Создать\" (mean of 10), ms", "100 ms"},
        {"delete.s", "delete the selected documents with attachments, s", "3 s"},
        {"save.card", "internal card save, every field changed, ms", "80 ms"},
        {"save.bare", "   the bare transaction, same rows, ms", ""},
        {"move.s", "move the selected rows to \"Удалённые\", s", "2 s"},
        {"create.pages", "pages written per creation", ""},
        {"delete.pages", "pages written per deleted document", ""},
        {"save.pages", "pages written per card save (card and bare)", ""},
        {"move.pages", "pages written per moved row", ""},
    };
    for (const Row& row : rows) {
        // The ratio is the median with the structures over the one without: 120 ms against 80 ms
        // gives 1.50, so a value above 1 is what they cost. Without a positive divisor a dash is
        // printed.
        const double with = MedianOf(figures[0][QString::fromLatin1(row.name)]);
        const double without = MedianOf(figures[1][QString::fromLatin1(row.name)]);
        line(QString::fromUtf8(row.text), cell(false, row.name), cell(true, row.name),
             without > 0 ? QString::number(with / without, 'f', 2) : QStringLiteral("-"), QString::fromUtf8(row.target));
    }
    // These counts come from the processes with the structures only.
    std::printf("deleted per process: %s; move: %s rows; bytes left after the deletion: %s\n",
                qPrintable(cell(false, "delete.count")), qPrintable(cell(false, "move.count")),
                qPrintable(cell(false, "delete.bytes_left")));
    return 0;
}
