// The office benchmark: K workstations on one installation for S seconds, each a process of its own logged in as its
// own user who is not an administrator, driving the program's windows: folders and sorts of both register lists,
// cards opened and saved with changed fields, "Создать" and "Удалить"; a reader exports the internal list now and
// then. Then the same on a copy without the lists' indexes while one process builds them.
//
//   tessarin-bench-office [--documents N] [--workstations K] [--seconds S] [--pause MS] FOLDER
//
// FOLDER keeps the filled installation (d<documents>-l<letters>-u<users>, as the register benchmark keeps it); each
// run works on a copy of it (FOLDER/office-run). Each process writes a log line per action with its time, per write
// reported done and per failure shown; the parent reads them, looks every write up in the database and prints one
// line per action kind (count, median, p99, max in ms) and the totals. Read holds and lock waits are measured by
// the database layer (SqliteDb::measureLockTimes).

#include "../bench_data.h"
#include "../no_shell.h"
#include "../timed.h"

#include "app/application.h"
#include "app/load_main_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "cards/document_card.h"
#include "cards/document_fields.h"
#include "cards/section_main.h"
#include "core/list_index_builder.h"
#include "core/program.h"
#include "data/list_indexes.h"
#include "data/new_installation.h"
#include "platform/sqlite_db.h"
#include "platform_ui/grid/grid.h"
#include "registers/create_documents.h"
#include "registers/document_commands.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int kLoadLimitMs = 120000;  // the longest a list load is waited for

QString dbFile(const QString& folder)
{
    // No separator check is made: the folder is taken without a trailing slash, as `round` builds
    // it.
    return folder + QStringLiteral("/LtrBase.BKP");
}

// `collect` opens the database without a Program, so it reads the password from the installation's
// own install.ini.
QString dbPassword(const QString& folder)
{
    return InstallSettings::load(folder + QStringLiteral("/install.ini")).dbPassword;
}

// The same text is the login name looked up in USERS and the USER_ADD value by which a workstation
// finds its own documents, so both uses must go through here.
QString userName(int number)
{
    return QStringLiteral("Сотрудник %1").arg(number);
}

// Questions answered "Да"; every message shown is kept (a write that shows one has failed); the export's file name
// is given.
class OfficeDialogs : public AnsweringDialogs {
public:
    // `act` empties this before each action and reads it afterwards. Whatever is in it then
    // decides whether the action counts as passed, and actions add a text of their own to report a
    // quiet refusal.
    QStringList messages;
    QString exportFile;
    void message(QWidget*, const QString& text) override { messages << text; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return exportFile; }
};

// The event loop runs until done() holds, at most `limitMs`.
void runLoopUntil(const std::function<bool()>& done, int limitMs = kLoadLimitMs)
{
    // done() is tested before the first pass, so a condition that already holds costs nothing. At
    // the limit the function simply returns; a caller that must know the outcome has to test the
    // condition again. processEvents does not wait for new events here, so the loop spins and
    // reacts to a finished load at once.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One process at the program's windows: a workstation, the reader or the builder.
class Station {
public:
    Station(const QString& folder, const QString& logPath)
        : p(folder, std::make_unique<OfficeDialogs>(), std::make_unique<NoShell>()), log_(logPath)
    {
        // Unbuffered, because the parent reads the log while this process still runs: `readyCount`
        // waits for the first line to appear in it.
        if (!log_.open(QIODevice::Append | QIODevice::Unbuffered))
            throw FileError(QStringLiteral("cannot write ") + logPath);
        // The Program keeps ownership. The cast holds because the constructor above handed it an
        // OfficeDialogs.
        dialogs = static_cast<OfficeDialogs*>(&p.dialogs());
        p.openMainDb(dbFile(folder));
    }

    // One record per line, its fields separated by tabs, the first one naming the kind that
    // `collect` switches on. Shown messages and SQL go through simplified() first, since a tab or
    // line break inside them would split the record.
    void write(const QString& line) { log_.write((line + QLatin1Char('\n')).toUtf8()); }

    // The process's read holds logged, its builder stopped, its windows closed.
    void finish()
    {
        // Taken first, so that stopping the builder and closing the windows do not add to the
        // figures. The log stays open afterwards; `runBuilder` still writes its result to it.
        const SqliteDb::LockTimes holds = SqliteDb::lockTimes();
        write(QStringLiteral("hold\t%1\t%2\t%3").arg(holds.readHolds).arg(holds.longestReadMs, 0, 'f', 3)
                  .arg(holds.longestReadSql.simplified()));
        StopListIndexBuilder();
        p.freeWindows();
    }

    void login(int user)
    {
        SqliteDb& db = p.mainDb();
        const QString name = userName(user);
        // A key of 0 stands for "no such user" and ends the process with an error before any
        // window is made.
        const qint64 key = db.scalar(QStringLiteral("SELECT [Код] FROM [USERS] WHERE [NAME_US] = ?"), {name}).toLongLong();
        if (key == 0)
            throw AppError(QStringLiteral("no user ") + name);
        CreateWindows(p);
        p.windows().main()->resize(1366, 768);
        p.windows().main()->show();
        QApplication::processEvents();
        // Both pointers are fetched before AfterLogin because the wait after it asks the lists
        // whether they are still loading.
        form = MainForm(p.windows().main());
        lists = form->Registers;
        AfterLogin(p, key, name);
        // The first loads end here, so their cost does not fall into the first timed action.
        runLoopUntil([&] { return !lists->internalList->isLoading() && !lists->correspondenceList->isLoading(); });
        creation = form->findChild<DocumentCreation*>(QStringLiteral("DocumentCreation"));
        commands = form->findChild<DocumentCommands*>(QStringLiteral("DocumentCommands"));
        // Index 0 holds the internal list's folders, index 1 those of the correspondence list. The
        // order by key matters: the delete action and the reader take entry 0 as the folder to
        // click.
        for (int reg = 0; reg < 2; ++reg) {
            const SqlRows rows = db.select(QStringLiteral("SELECT [PAPKA] FROM %1 ORDER BY [Код]")
                                               .arg(reg == 0 ? QStringLiteral("[PAPKIDOC]") : QStringLiteral("[PAPKI]")));
            for (const QVariantList& row : rows.rows)
                folders[reg] << row.at(0).toString();
        }
    }

    // One timed action: its time and, for a write, its lock wait; a failure shown or thrown is a "fail" line.
    // Answers whether it went through.
    bool act(const QString& kind, bool isWrite, const std::function<QString()>& work)
    {
        // Messages left from the untimed steps between actions must not be charged to this one.
        dialogs->messages.clear();
        // The counter runs on over the connection's life, so an action's wait is the difference
        // between two readings.
        const double waitedBefore = p.mainDb().lockWaitMs();
        QElapsedTimer t;
        t.start();
        QString done;
        try {
            // The returned text is the record that tells the parent what to look up, for example
            // "create", a tab and the new key. It is written only if the action went through.
            done = work();
        } catch (const std::exception& e) {
            // An action may set its part times and then throw; without the reset the next action
            // would be logged with them.
            partMs = partWaitMs = -1;
            write(QStringLiteral("%1\t%2\t%3").arg(isWrite ? QStringLiteral("fail") : QStringLiteral("error"), kind,
                                                   describeError(e)));
            return false;
        }
        double ms = MsSince(t);
        double waited = p.mainDb().lockWaitMs() - waitedBefore;
        // A value of 0 or more means the action timed a part of itself, and that part replaces the
        // whole. Both go back to -1, "not set", for the next action.
        if (partMs >= 0) {
            ms = partMs;
            waited = partWaitMs;
            partMs = partWaitMs = -1;
        }
        // For a write a message means failure. For a read it is only noted as "shown", but the
        // answer is still false, which makes `runWorkstation` drop the folder from its choices.
        if (!dialogs->messages.isEmpty()) {
            if (isWrite)
                write(QStringLiteral("fail\t%1\tshown: %2").arg(kind, dialogs->messages.join(QLatin1Char(' ')).simplified()));
            else
                write(QStringLiteral("shown\t%1\t%2").arg(kind, dialogs->messages.join(QLatin1Char(' ')).simplified()));
            return false;
        }
        // This line comes in addition to the time and the write's record below, so one action can
        // appear both as failed and as done.
        if (p.mainDb().inTransaction())
            write(QStringLiteral("fail\t%1\tconnection left inside a transaction").arg(kind));
        write(QStringLiteral("lat\t%1\t%2").arg(kind).arg(ms, 0, 'f', 3));
        if (isWrite) {
            write(QStringLiteral("wait\t%1\t%2").arg(kind).arg(waited, 0, 'f', 3));
            // An empty text means the action has nothing that could be looked up. Its time counts,
            // but the total of writes does not grow.
            if (!done.isEmpty())
                write(done);
        }
        return true;
    }

    void showTab(Register reg)
    {
        // The list's tab has to be in front, because Qt skips repaint() for a widget that is not
        // visible, and painting is part of what is timed.
        form->MainTabs->setCurrentWidget(form->findChild<QWidget*>(
            reg == Register::Internal ? QStringLiteral("cxTabSheet7") : QStringLiteral("cxTabSheet1")));
    }

    // A click on a folder of a register's tree: timed until the first rows are painted; the rest of the list comes
    // in before the next action.
    QString clickFolder(Register reg, const QString& name)
    {
        showTab(reg);
        FolderTree* tree = lists->folders(reg);
        Grid* grid = lists->grid(reg);
        const QModelIndex at = tree->model()->indexOfName(name);
        if (!at.isValid())
            return {};
        // Setting the index that is already current raises no change signal, so a second click on
        // the same folder has to ask for the reload itself.
        if (tree->view()->currentIndex() == at)
            reg == Register::Internal ? lists->RefreshDocList() : lists->RefreshLtrList();
        else
            tree->view()->setCurrentIndex(at);
        // The second half of the condition ends the wait for an empty folder, which never gets a
        // row.
        runLoopUntil([&] { return grid->rowCount() > 0 || !grid->isLoading(); });
        // repaint() paints before it returns, while update() would only queue the work and leave
        // it out of the measured time.
        grid->view()->viewport()->repaint();
        return {};
    }

    void finishLoads()
    {
        // Called between actions, outside their timing, so that rows still coming in do not slow
        // the next one.
        runLoopUntil([&] { return !lists->internalList->isLoading() && !lists->correspondenceList->isLoading(); });
    }

    // A click on a column's caption: sorted, timed until the first rows are painted.
    void sort(Register reg, int pick, Qt::SortOrder order)
    {
        showTab(reg);
        Grid* grid = lists->grid(reg);
        QList<GridColumn*> shown;
        for (GridColumn* c : grid->columns())
            if (c->isVisible())
                shown << c;
        if (shown.isEmpty())
            return;
        // The pick is folded into the first eight visible columns. With 5 visible, pick 7 gives 7
        // % 5 = 2, the third column; with 12 visible, the last four are never sorted.
        grid->sortBy(shown.at(pick % std::min<int>(8, int(shown.size()))), order);
        runLoopUntil([&] { return grid->rowCount() > 0 || !grid->isLoading(); });
        grid->view()->viewport()->repaint();
    }

    // Declared before the log, so it is built first and destroyed last.
    Program p;
    OfficeDialogs* dialogs = nullptr;
    // This pointer and the ones after it are set by `login` and not owned. They stay null in the
    // builder, which never logs in, and must not be used after `finish` has closed the windows.
    MainWindow* form = nullptr;
    RegisterLists* lists = nullptr;
    DocumentCreation* creation = nullptr;
    DocumentCommands* commands = nullptr;
    QStringList folders[2];
    // The time and lock wait of the part of an action that is timed, when not the whole (set by the action).
    double partMs = -1;
    double partWaitMs = -1;

private:
    QFile log_;
};

// The card of a document opened, every text field and long text changed, saved. Answers the "save" line of the
// first text field's value; the action's time and wait are those of "Сохранить" alone.
QString saveCard(Station& s, qint64 code, const QString& key, const QString& tag, double& openMs)
{
    QElapsedTimer t;
    t.start();
    // The card lives on the stack with the main window as its parent. It is destroyed on return,
    // before the parent could delete it.
    InternalDocumentCard card(s.p, s.p.windows().main());
    card.setDocument(code, key);
    card.FormShow();
    // Lets the card's pending events run, so that they count as opening and not as saving.
    QApplication::processEvents();
    openMs = MsSince(t);
    QString column;
    QString value;
    // A field without a control is passed over, since qobject_cast of a null pointer gives null;
    // read-only controls are left as they are.
    for (const MainField& f : MainFields(card.kind())) {
        QWidget* w = card.mainSection->control(QString::fromLatin1(f.column));
        if (f.control == FieldControl::Text) {
            if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->isReadOnly()) {
                // The tag is user and turn, so user 3 on turn 17 writes "знач 3-17". No two saves
                // write the same text, which lets the parent tell a stored value from an earlier
                // one.
                e->setText(QStringLiteral("знач ") + tag);
                // Only the first changed field is reported and later compared with the database;
                // the others just make the write larger.
                if (column.isEmpty()) {
                    column = QString::fromLatin1(f.column);
                    // Read back from the control, which may have shortened the text, so the
                    // comparison is with what was really there to save.
                    value = e->text();
                }
            }
        } else if (f.control == FieldControl::Memo) {
            if (auto* m = qobject_cast<QPlainTextEdit*>(w); m && !m->isReadOnly())
                m->setPlainText(QString(300, QChar(0x0430 + int(qHash(tag) % 20))) + QLatin1Char(' ') + tag);
        }
    }
    // The clock and the wait counter restart here. `act` takes these part values instead of the
    // whole, and the opening time goes out through `openMs`.
    const double waitedBefore = s.p.mainDb().lockWaitMs();
    t.restart();
    const bool saved = card.saveDocument();
    s.partMs = MsSince(t);
    s.partWaitMs = s.p.mainDb().lockWaitMs() - waitedBefore;
    card.savedFlag = true;
    card.close();
    // A save refused without a message would look like a success to `act`, so a message is put in
    // its place.
    if (!saved) {
        if (s.dialogs->messages.isEmpty())
            s.dialogs->messages << QStringLiteral("the card refused its save");
        return {};
    }
    return column.isEmpty() ? QString() : QStringLiteral("save\t%1\t%2\t%3").arg(code).arg(column, value);
}

int runWorkstation(const QString& folder, int user, int seconds, int pauseMs, const QString& logPath, bool quietBuilder)
{
    // Switched on before the Station opens the database, so that the reads of the login are
    // measured too.
    SqliteDb::measureLockTimes(true);
    Station s(folder, logPath);
    s.login(user);
    if (quietBuilder)
        StopListIndexBuilder();  // one process builds the indexes
    // Must be the first line of the log: `readyCount` tests how the file begins. Nothing before
    // this point writes to it.
    s.write(QStringLiteral("ready"));
    SqliteDb& db = s.p.mainDb();
    // Up to 200 of the user's newest documents, read once. A workstation saves only documents its
    // own user added, and those created below are not among them, so no document is both saved and
    // deleted in a run.
    const SqlRows own = db.select(QStringLiteral("SELECT [Код], [NOM] FROM [DOC_V] WHERE [USER_ADD] = ? ORDER BY [Код] DESC "
                                                 "LIMIT 200"),
                                  {userName(user)});
    std::vector<qint64> created;
    // Seeded by the user's number, so a workstation draws from the same sequence in both rounds
    // while different users get different ones.
    QRandomGenerator random(quint32(user) * 7919u);
    QElapsedTimer clock;
    clock.start();
    // Time is checked only between actions; one that has begun is finished even if it runs past
    // the end.
    for (int n = 0; clock.elapsed() < qint64(seconds) * 1000 && n < 10000000; ++n) {
        // Out of 100 turns about 20 click an internal folder, 12 a correspondence folder, 8 and 6
        // sort the two lists, 30 save a card, 12 create and 12 delete. A user without documents of
        // their own creates instead of saving, and a delete turn creates while nothing made in
        // this run is left.
        const int roll = random.bounded(100);
        const QString tag = QStringLiteral("%1-%2").arg(user).arg(n);
        if (roll < 32) {
            // A folder of either list; one the user may not open is not clicked again.
            const int reg = roll < 20 ? 0 : 1;
            QStringList& names = s.folders[reg];
            if (names.isEmpty())
                continue;
            const int at = random.bounded(int(names.size()));
            if (!s.act(reg == 0 ? QStringLiteral("folder.internal") : QStringLiteral("folder.correspondence"), false, [&] {
                    return s.clickFolder(reg == 0 ? Register::Internal : Register::Correspondence, names.at(at));
                }))
                names.removeAt(at);
        } else if (roll < 40) {
            s.act(QStringLiteral("sort.internal"), false, [&] {
                s.sort(Register::Internal, random.bounded(8), random.bounded(2) ? Qt::AscendingOrder : Qt::DescendingOrder);
                return QString();
            });
        } else if (roll < 46) {
            s.act(QStringLiteral("sort.correspondence"), false, [&] {
                s.sort(Register::Correspondence, random.bounded(8), random.bounded(2) ? Qt::AscendingOrder : Qt::DescendingOrder);
                return QString();
            });
        } else if (roll < 76 && own.size() > 0) {
            const int d = random.bounded(own.size());
            double openMs = 0;
            QString saved;
            if (s.act(QStringLiteral("card.save"), true, [&] {
                    return saved = saveCard(s, own.value(d, 0).toLongLong(), own.value(d, 1).toString(), tag, openMs);
                }))
                s.write(QStringLiteral("lat\tcard.open\t%1").arg(openMs, 0, 'f', 3));
        } else if (roll < 88 || created.empty()) {
            // Done outside `act`, so switching the tab is not part of the time.
            s.showTab(Register::Internal);
            qint64 code = 0;
            if (s.act(QStringLiteral("create"), true, [&] {
                    code = s.creation->CreateDocument(Register::Internal);
                    // A key of 0 without a message becomes a failure here; otherwise 0 would be
                    // logged as a created document and put among those to delete.
                    if (code == 0 && s.dialogs->messages.isEmpty())
                        s.dialogs->messages << QStringLiteral("no document created");
                    return QStringLiteral("create\t%1").arg(code);
                }))
                created.push_back(code);
        } else {
            // "Удалить" on a document this workstation made: "Все" clicked, its row focused.
            const size_t at = size_t(random.bounded(int(created.size())));
            const qint64 code = created[at];
            // Opening the folder is preparation and stays untimed. The whole list must be in
            // before the row is looked for, since a click returns after the first rows.
            s.clickFolder(Register::Internal, s.folders[0].value(0));
            s.finishLoads();
            // If the row cannot be focused nothing may be deleted, because the command works on
            // the selected row. The document stays in `created` and can be drawn again.
            if (!s.lists->internalList->setCurrentKey(code)) {
                s.write(QStringLiteral("note\tdelete\tthe created row %1 is not in \"%2\"").arg(code).arg(s.folders[0].value(0)));
                continue;
            }
            if (s.act(QStringLiteral("delete"), true, [&] {
                    s.commands->deleteSelected(Register::Internal);
                    return QStringLiteral("delete\t%1").arg(code);
                }))
                created.erase(created.begin() + qsizetype(at));
        }
        s.finishLoads();
        QApplication::processEvents();
        // Evenly spread from 0 to twice the pause: 200 gives 0 to 400 ms, 200 on average. The
        // added 1 makes the upper end reachable and keeps the bound above zero for a pause of 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(pauseMs * 2 + 1)));
    }
    s.finish();
    return 0;
}

// The reader: every 10 s "Все" of the internal list clicked and the whole list exported to a workbook.
int runReader(const QString& folder, int user, int seconds, const QString& logPath, bool quietBuilder)
{
    SqliteDb::measureLockTimes(true);
    Station s(folder, logPath);
    s.login(user);
    if (quietBuilder)
        StopListIndexBuilder();
    s.write(QStringLiteral("ready"));
    // The user's number keeps the file name apart from any other process working in the same
    // folder.
    s.dialogs->exportFile = folder + QStringLiteral("/export-%1.xlsx").arg(user);
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; clock.elapsed() < qint64(seconds) * 1000 && n < 100000; ++n) {
        // The click is not timed; only the export below is.
        s.clickFolder(Register::Internal, s.folders[0].value(0));
        s.act(QStringLiteral("export"), false, [&] {
            s.form->ExportRegisterList(Register::Internal);
            return QString();
        });
        QFile::remove(s.dialogs->exportFile);
        // A hundred steps of 100 ms make the 10 s, with events handled in between, and the wait
        // breaks off when the run's time is over.
        for (int i = 0; i < 100 && clock.elapsed() < qint64(seconds) * 1000; ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    s.finish();
    return 0;
}

// The builder: the lists' indexes dropped from the shared copy, then the program's builder started on it, waited
// for until complete or `seconds` have passed.
int runBuilder(const QString& folder, int seconds, const QString& logPath)
{
    SqliteDb::measureLockTimes(true);
    Station s(folder, logPath);
    SqliteDb& db = s.p.mainDb();
    // Stopped before the drops, so that this process does not rebuild an index while others are
    // still being removed.
    StopListIndexBuilder();
    // All names are fetched before the first drop, because dropping an index changes the very
    // table they are read from.
    const SqlRows indexes = db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    int dropped = 0;
    for (int i = 0; i < indexes.size(); ++i)
        if (IsListStructure(indexes.value(i, 0).toString())) {
            db.exec(QStringLiteral("DROP INDEX %1").arg(sqlName(indexes.value(i, 0).toString())));
            ++dropped;
        }
    QElapsedTimer t;
    t.start();
    StartListIndexBuilder(s.p);
    bool complete = false;
    // Completion is polled every 250 ms, so the reported time can be that much too long. It is
    // also read after `finish`, which includes stopping the builder.
    while (!complete && t.elapsed() < qint64(seconds) * 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        complete = ListIndexesComplete(db);
    }
    s.finish();
    s.write(complete ? QStringLiteral("built\t%1\t%2").arg(dropped).arg(t.elapsed())
                     : QStringLiteral("unfinished\t%1\t%2").arg(dropped).arg(t.elapsed()));
    return 0;
}

// ---- the parent ----

struct Options {
    int documents = 200000;
    int workstations = 8;
    int seconds = 120;
    int pauseMs = 200;
    // `main` allows at most 28 workstations, and the reader logs in as the next number, 29 at
    // most, so 30 users are enough.
    int users = 30;
    QString folder;
};

// What all logs of one round add up to. `done` counts the creates, deletes and saves reported as
// done; `lost` counts the final states among them that the database does not show.
struct Results {
    std::map<QString, std::vector<double>> latencies;
    int done = 0;
    int failed = 0;
    int lost = 0;
    int readErrors = 0;  // reads that raised an error (not writes: not among the failed)
    double longestWait = 0;
    double longestHold = 0;
    qint64 holds = 0;
    QString longestHoldSql;
    QString longestWaitKind;
    QStringList samples;  // failures and losses, a few
    QString builder;
};

// Takes a copy because it sorts. The index is share times count, rounded down and held to the last
// element: the median of 4 values is the third, and p99 of 50 values is index 49, the largest.
double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(share * double(v.size())))];
}

// Every log read; every write reported done looked up in the database.
Results collect(const QString& run)
{
    Results r;
    auto db = SqliteDb::open(dbFile(run), dbPassword(run));
    // Logs are read one file after another, not by time. "Last" still holds, because a document is
    // created and deleted by one process only and its lines stand in order within one log.
    std::map<qint64, bool> present;  // created (true) or deleted (false), last state per document
    // Keyed by document and column. A later save replaces the earlier value, so only the final one
    // is compared.
    std::map<std::pair<qint64, QString>, QString> saved;
    for (const QFileInfo& file : QDir(run + QStringLiteral("/logs")).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(file.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QStringList x = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            // Splitting gives at least one field even for the empty text after the last line
            // break, so at(0) is valid. Such a line, like "ready", matches no kind and is passed
            // over.
            const QString& kind = x.at(0);
            if (kind == QLatin1String("lat") && x.size() >= 3) {
                r.latencies[x.at(1)].push_back(x.at(2).toDouble());
            } else if (kind == QLatin1String("wait") && x.size() >= 3) {
                // Starts from 0 and needs a longer wait to change, so if no write waited the kind
                // stays empty and `print` leaves its line out.
                if (x.at(2).toDouble() > r.longestWait) {
                    r.longestWait = x.at(2).toDouble();
                    r.longestWaitKind = x.at(1);
                }
            } else if (kind == QLatin1String("fail")) {
                ++r.failed;
                // Failures, notes and losses share these eight places; the counters go on after
                // they are full.
                if (r.samples.size() < 8)
                    r.samples << QStringLiteral("failed: ") + x.mid(1).join(QLatin1Char(' '));
            } else if (kind == QLatin1String("shown") || kind == QLatin1String("note") || kind == QLatin1String("error")) {
                // The comparison adds 1 for "error" and 0 for the other two kinds.
                r.readErrors += kind == QLatin1String("error");
                if (r.samples.size() < 8)
                    r.samples << kind + QStringLiteral(": ") + x.mid(1).join(QLatin1Char(' '));
            } else if (kind == QLatin1String("create") && x.size() >= 2) {
                ++r.done;
                present[x.at(1).toLongLong()] = true;
            } else if (kind == QLatin1String("delete") && x.size() >= 2) {
                ++r.done;
                present[x.at(1).toLongLong()] = false;
            } else if (kind == QLatin1String("save") && x.size() >= 4) {
                ++r.done;
                saved[{x.at(1).toLongLong(), x.at(2)}] = x.at(3);
            } else if (kind == QLatin1String("hold") && x.size() >= 3) {
                r.holds += x.at(1).toLongLong();
                if (x.at(2).toDouble() > r.longestHold) {
                    r.longestHold = x.at(2).toDouble();
                    r.longestHoldSql = x.value(3).left(160);
                }
            } else if (kind == QLatin1String("built") || kind == QLatin1String("unfinished")) {
                // For example 12 dropped and 8400 ms give "12 list indexes dropped; the builder
                // finished in 8.4 s".
                r.builder = QStringLiteral("%1 list indexes dropped; the builder %2 in %3 s")
                                .arg(x.value(1), kind == QLatin1String("built") ? QStringLiteral("finished")
                                                                                : QStringLiteral("had not finished"))
                                .arg(x.value(2).toDouble() / 1000, 0, 'f', 1);
            }
        }
    }
    const auto lose = [&](const QString& what) {
        ++r.lost;
        if (r.samples.size() < 8)
            r.samples << QStringLiteral("lost: ") + what;
    };
    for (const auto& [code, exists] : present) {
        // A created document must be found once and a deleted one not at all; either mismatch is a
        // lost write.
        const bool found = db->scalar(QStringLiteral("SELECT COUNT(*) FROM [DOC_V] WHERE [Код] = ?"), {code}).toInt() == 1;
        if (found != exists)
            lose(QStringLiteral("document %1 %2").arg(code).arg(exists ? QStringLiteral("created, absent")
                                                                       : QStringLiteral("deleted, present")));
    }
    for (const auto& [what, value] : saved) {
        // A column name cannot be bound as a parameter, so it goes into the statement through
        // sqlName, while the key is bound.
        const QString now =
            db->scalar(QStringLiteral("SELECT %1 FROM [DOC_V] WHERE [Код] = ?").arg(sqlName(what.second)), {what.first})
                .toString();
        if (now != value)
            lose(QStringLiteral("document %1 %2: stored \"%3\", saved \"%4\"").arg(what.first).arg(what.second, now, value));
    }
    return r;
}

void print(const Results& r)
{
    std::printf("%-24s %7s %10s %10s %10s\n", "action", "count", "median", "p99", "max");
    // A kind enters the map only together with its first time, so no vector here is empty and
    // max_element always points at a value.
    for (const auto& [kind, v] : r.latencies)
        std::printf("%-24s %7zu %10.1f %10.1f %10.1f\n", qPrintable(kind), v.size(), percentile(v, 0.5),
                    percentile(v, 0.99), *std::max_element(v.begin(), v.end()));
    for (const QString& s : r.samples)
        std::printf("  %s\n", qPrintable(s));
    if (!r.builder.isEmpty())
        std::printf("  %s\n", qPrintable(r.builder));
    std::printf("  read holds measured: %lld; the longest began with: %s\n", r.holds, qPrintable(r.longestHoldSql));
    std::printf("  reads that raised an error: %d\n", r.readErrors);
    if (!r.longestWaitKind.isEmpty())
        std::printf("  the longest write wait was a %s\n", qPrintable(r.longestWaitKind));
    std::printf("writes=%d failed=%d lost=%d longest_write_wait_ms=%.0f longest_read_hold_ms=%.0f\n", r.done, r.failed,
                r.lost, r.longestWait, r.longestHold);
    // The children write to the same output directly, so buffered text has to go out before the
    // next round starts them.
    std::fflush(stdout);
}

std::unique_ptr<QProcess> startChild(const QStringList& args)
{
    auto child = std::make_unique<QProcess>();
    // What a child prints, such as its error text, appears in the parent's own output.
    child->setProcessChannelMode(QProcess::ForwardedChannels);
    // The same program is started again; `main` tells the roles apart by the first argument.
    child->start(QCoreApplication::applicationFilePath(), args);
    child->waitForStarted(-1);
    return child;
}

int readyCount(const QString& logs)
{
    int n = 0;
    for (const QFileInfo& file : QDir(logs).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(file.filePath());
        if (f.open(QIODevice::ReadOnly) && f.readAll().startsWith("ready\n"))
            ++n;
    }
    return n;
}

// One round on a fresh copy of the installation; `building`: the lists' indexes are dropped once every
// workstation has logged in, and one process builds them meanwhile.
Results round(const Options& o, const QString& installation, bool building)
{
    const QString run = o.folder + QStringLiteral("/office-run");
    // Clears what an interrupted run may have left. Old logs would otherwise be appended to and
    // counted again.
    QDir(run).removeRecursively();
    if (!CopyInstallation(installation, run))
        throw FileError(QStringLiteral("could not copy the installation into ") + run);
    const QString logs = run + QStringLiteral("/logs");
    QDir().mkpath(logs);
    // Set in the parent's environment, which the processes started below inherit.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(run + QStringLiteral("/cache")));  // the children's, not the user's
    std::vector<std::unique_ptr<QProcess>> children;
    const QString seconds = QString::number(o.seconds);
    // The number is both the user to log in as and the name of the log. With 8 workstations, 1 to
    // 8 are workstations and 9 is the reader.
    for (int i = 1; i <= o.workstations + 1; ++i) {
        // `main` reads these by position: folder, number, seconds, pause, log. The reader gets the
        // pause as well, only to keep the positions equal, and does not use it.
        QStringList args{i <= o.workstations ? QStringLiteral("--workstation") : QStringLiteral("--reader"), run,
                         QString::number(i), seconds, QString::number(o.pauseMs),
                         logs + QStringLiteral("/%1.log").arg(i)};
        if (building)
            args << QStringLiteral("--quiet-builder");
        children.push_back(startChild(args));
    }
    if (building) {
        QElapsedTimer wait;
        wait.start();
        // Limited to five minutes, since a child that ended during its login never becomes ready;
        // the builder is then started all the same.
        while (readyCount(logs) < o.workstations + 1 && wait.elapsed() < 300000)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        children.push_back(startChild({QStringLiteral("--builder"), run, seconds, logs + QStringLiteral("/builder.log")}));
    }
    for (auto& child : children) {
        // Every child has to end before `collect` runs, so that the logs are complete and no write
        // is still under way.
        child->waitForFinished(-1);
        // A child that ended badly is reported, but the round is still evaluated from what the
        // logs hold.
        if (child->exitStatus() != QProcess::NormalExit || child->exitCode() != 0)
            std::printf("a process ended with exit code %d\n", child->exitCode());
    }
    return collect(run);
}

int run(const Options& o)
{
    BenchShape shape;
    shape.documents = o.documents;
    // Half as many letters as documents, but at least 1000: 200000 gives 100000, and 1500 gives
    // 1000 instead of 750.
    shape.letters = std::max(1000, o.documents / 2);
    shape.users = o.users;
    // The folder's name carries the whole shape, for example d200000-l100000-u30, so runs of
    // different sizes keep separate installations.
    const QString installation =
        QStringLiteral("%1/d%2-l%3-u%4").arg(o.folder).arg(shape.documents).arg(shape.letters).arg(shape.users);
    PrepareBenchInstallation(installation, shape);
    QFile load(QStringLiteral("/proc/loadavg"));
    // Where this Linux file cannot be opened, a question mark is printed instead.
    const QByteArray loadAverage = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
    std::printf("\n%d documents, %d correspondence items; %d workstations and a reader for %d s (load average at the "
                "start: %s)\n",
                shape.documents, shape.letters, o.workstations, o.seconds, loadAverage.constData());
    std::fflush(stdout);
    print(round(o, installation, false));
    std::printf("\nthe same on a copy without the lists' indexes, one process building them\n");
    std::fflush(stdout);
    print(round(o, installation, true));
    // Reached only when both rounds went through; after an exception the run's folder stays until
    // the next round clears it.
    QDir(o.folder + QStringLiteral("/office-run")).removeRecursively();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QApplication app(argc, argv);
    QStringList a = QApplication::arguments().mid(1);
    try {
        // The roles of the child processes are tried before the options, because their arguments
        // are positional and would not pass the option loop.
        if (a.value(0) == QLatin1String("--workstation") || a.value(0) == QLatin1String("--reader")) {
            const bool quiet = a.contains(QStringLiteral("--quiet-builder"));
            if (a.value(0) == QLatin1String("--reader"))
                return runReader(a.value(1), a.value(2).toInt(), a.value(3).toInt(), a.value(5), quiet);
            return runWorkstation(a.value(1), a.value(2).toInt(), a.value(3).toInt(), a.value(4).toInt(), a.value(5), quiet);
        }
        if (a.value(0) == QLatin1String("--builder"))
            return runBuilder(a.value(1), a.value(2).toInt(), a.value(3));
    } catch (const std::exception& e) {
        // The exit code 1 is what the parent's `round` notices and prints.
        std::fprintf(stderr, "%s\n", qPrintable(describeError(e)));
        return 1;
    }
    Options o;
    while (!a.isEmpty()) {
        const QString arg = a.takeFirst();
        // An absent or unreadable number becomes 0, which the limits below turn into the lowest
        // allowed value: "--seconds" at the end of the line means 1 second.
        const auto number = [&] { return a.isEmpty() ? 0 : a.takeFirst().toInt(); };
        if (arg == QLatin1String("--documents"))
            o.documents = std::max(1000, number());
        else if (arg == QLatin1String("--workstations"))
            o.workstations = std::clamp(number(), 1, 28);
        else if (arg == QLatin1String("--seconds"))
            o.seconds = std::clamp(number(), 1, 3600);
        else if (arg == QLatin1String("--pause"))
            o.pauseMs = std::clamp(number(), 0, 10000);
        else if (arg.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(arg));
            return 2;
        } else
            o.folder = arg;
    }
    if (o.folder.isEmpty()) {
        std::printf("usage: tessarin-bench-office [--documents N] [--workstations K] [--seconds S] [--pause MS] FOLDER\n");
        // Code 2 stands for a wrong command line, 1 for a run that failed.
        return 2;
    }
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(describeError(e)));
        return 1;
    }
}
