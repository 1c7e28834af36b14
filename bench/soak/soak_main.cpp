// The soak: several processes run the program's own writes against one main database at once, then every write
// a process reported as done is looked up. Not a test; its runs last minutes.
//
//   tessarin-soak writes FOLDER [--workers 4] [--seconds 600] [--reader]   writes, with a reader holding a
//                                                                           read for 6 s every 7 s when asked
//   tessarin-soak kills FOLDER [--workers 4] [--kills 100]                  writers killed (-9) at random moments
//   tessarin-soak names FOLDER [--workers 4] [--names 60]                   every worker makes the same folders
//   tessarin-soak upgrade FOLDER [--rounds 6]                               an earlier layout upgraded, alone and
//                                                                           while two processes write
//   tessarin-soak memory FOLDER NAME PASSWORD                               the program started on an installation
//                                                                           and logged in: its resident memory
//   tessarin-soak cards FOLDER [--workers 2] [--seconds 120]                workstations saving the cards of the
//                                                                           same documents: each its own field
//                                                                           and one field they all change
// FOLDER is made as a new installation when it holds none. The workers are this program started again
// ("worker", "reader"); each writes one line per write it was told is done, and one per failure it was shown.

#include "../no_shell.h"
#include "core/program.h"
#include "app/startup.h"
#include "cards/card_kind.h"
#include "cards/document_card.h"
#include "cards/section_main.h"
#include "cards/read_marks.h"
#include "data/new_installation.h"
#include "data/program_version.h"
#include "data/schema_layout.h"
#include "data/schema_upgrade.h"
#include "platform_ui/dialogs.h"
#include "platform/shell.h"
#include "platform/sqlite_db.h"
#include "platform/text_files.h"
#include "app/application.h"
#include "app/main_window.h"
#include "core/shared_routines.h"
#include "refbooks/persons.h"
#include "refbooks/small_books.h"
#include "registers/folder_tree.h"
#include "registers/register_lists.h"
#include "users/login_dialog.h"
#include "users/user_rights.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTreeView>

#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The input dialog gets the next name and "Да"; other modal windows close; messages are kept.
class SoakDialogs : public Dialogs {
public:
    // Text for the next input dialog; newFolder() sets it just before the call that opens the
    // dialog.
    QString answer;
    // Emptied before each write, so whatever is in it afterwards was shown during that write.
    QStringList messages;
    int execModal(QDialog& d) override
    {
        // The input dialog is known by the object name of its edit. click() runs the button's
        // handlers before it returns, so the result is settled without the dialog ever waiting in
        // an event loop.
        if (auto* edit = d.findChild<QLineEdit*>(QStringLiteral("edtValue"))) {
            edit->setText(answer);
            if (auto* yes = d.findChild<QAbstractButton*>(QStringLiteral("btnYes")))
                yes->click();
            return d.result();
        }
        return QDialog::Rejected;
    }
    void message(QWidget*, const QString& text) override { messages << text; }
    // The file and folder pickers answer with nothing, as when the user cancels them.
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(QWidget*, const QString&, const QString&) override { return {}; }
};

QString dbFile(const QString& folder)
{
    return folder + QStringLiteral("/LtrBase.BKP");
}

QString dbPassword(const QString& folder)
{
    return InstallSettings::load(folder + QStringLiteral("/install.ini")).dbPassword;
}

void makeInstallation(const QString& folder)
{
    // An existing database is kept, so rows from earlier soaks stay in it and repeated runs work
    // on a growing file.
    if (QFileInfo(dbFile(folder)).isFile())
        return;
    NewInstallationOptions options;
    options.folder = folder;
    options.adminPassword = QStringLiteral("soak");
    CreateInstallation(options);
}

// Documents whose cards the workers close (read marks).
constexpr int kMarkedDocuments = 20;

void addMarkedDocuments(const QString& folder)
{
    auto db = SqliteDb::open(dbFile(folder), dbPassword(folder));
    // One matching row is enough to skip: the documents are inserted in a single transaction, so
    // either none of them are there or all twenty.
    if (db->scalar(QStringLiteral("SELECT count(*) FROM [DOC_V] WHERE [NOM] LIKE 'soak-%'")).toInt() > 0)
        return;
    SqlTransaction tx(*db);
    for (int i = 0; i < kMarkedDocuments; ++i)
        db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK]) VALUES (?, 'Все')"),
                 {QStringLiteral("soak-%1").arg(i)});
    tx.commit();
}

// ---- a worker ----

struct Worker {
    // Opens the log before the database, so a worker that could not report its writes stops before
    // making any. The members are initialised in their declared order: id, log, then the program.
    Worker(const QString& folder, const QString& workerId, const QString& logPath)
        : id(workerId), log(logPath), p(folder, std::make_unique<SoakDialogs>(), std::make_unique<NoShell>())
    {
        // Unbuffered, so a finished line is already with the operating system when the process is
        // killed. The kills mode depends on this: a buffered line would vanish with its worker.
        if (!log.open(QIODevice::Append | QIODevice::Unbuffered))
            throw FileError(QStringLiteral("cannot write ") + logPath);
        // The cast holds because the constructor has just handed over a SoakDialogs. The program
        // owns it; this pointer is only for setting answers and reading messages.
        dialogs = static_cast<SoakDialogs*>(&p.dialogs());
        p.openMainDb(dbFile(folder));
        // Several processes write to one file, so a busy database has to be waited for rather than
        // reported as an error at once.
        p.mainDb().setBusyTimeout(SqliteDb::kDefaultBusyTimeoutMs);
    }

    // Must run before any of the loops: they need the main window, the filled folder trees and,
    // for the read marks, a non-empty `marked`.
    void openWindows()
    {
        CreateWindows(p);
        ApplyUserRights(p, 1);
        p.CurrentUser.UserName = QStringLiteral("soak ") + id;
        RegisterLists& r = *MainForm(p.windows().main())->Registers;
        // newFolder() looks up "Все" in these trees by name, so they have to be filled first.
        r.docFolders->reload(p.mainDb());
        r.ltrFolders->reload(p.mainDb());
        // Sorted by code so that each worker holds the list in the same order and they meet on the
        // same documents.
        const SqlRows docs =
            p.mainDb().select(QStringLiteral("SELECT [Код], [NOM] FROM [DOC_V] WHERE [NOM] LIKE 'soak-%' ORDER BY [Код]"));
        for (const QVariantList& row : docs.rows)
            marked.push_back({row.at(0).toLongLong(), row.at(1).toString()});
    }

    // One line per write, with the moment it ended; written before the next write starts.
    void write(const QString& line)
    {
        // The time is the last tab-separated field of each line; verify() and runCards() both read
        // it from the end.
        log.write((line + QStringLiteral("\t%1\n").arg(QDateTime::currentMSecsSinceEpoch())).toUtf8());
    }

    // Runs one write; a line for it when it was reported done, a "fail" line when a failure was shown.
    void run(const QString& what, const std::function<QString()>& op)
    {
        // Messages left from an earlier write would turn this one into a failure.
        dialogs->messages.clear();
        try {
            const QString done = op();
            // The message is asked about first, because an operation such as newFolder() returns
            // its line even when the program showed an error. An empty result without a message
            // writes no line.
            if (!dialogs->messages.isEmpty())
                write(QStringLiteral("fail\t%1\tshown: %2").arg(what, dialogs->messages.join(QLatin1Char(' '))));
            else if (!done.isEmpty())
                write(done);
            // Looked at after success and after a shown failure alike: a transaction left open
            // would swallow the following writes and keep other processes waiting.
            if (p.mainDb().inTransaction())
                write(QStringLiteral("fail\t%1\tconnection left inside a transaction").arg(what));
        } catch (const std::exception& e) {
            write(QStringLiteral("fail\t%1\t%2").arg(what, describeError(e)));
        }
    }

    // Makes a folder the way a user does, through the tree and the input dialog. The returned line
    // says what was attempted; run() decides from the messages whether it goes into the log.
    QString newFolder(int kind, const QString& name)
    {
        FolderTree* tree = MainForm(p.windows().main())->Registers->folders(kRegisters[kind]);
        // Puts the selection back on "Все" each time, since it could still stand on a folder made
        // earlier.
        tree->view()->setCurrentIndex(tree->model()->indexOfName(QStringLiteral("Все")));
        dialogs->answer = name;
        MainForm(p.windows().main())->Registers->NewFolder(kRegisters[kind]);
        return QStringLiteral("folder\t%1\t%2").arg(kind).arg(name);
    }

    // Goes through five kinds of write in turn. Time is checked between writes, so one that has
    // begun is finished even if it overruns.
    void loop(qint64 seconds)
    {
        QElapsedTimer t;
        t.start();
        for (int n = 0; t.elapsed() < seconds * 1000; ++n) {
            // Worker id and turn number, such as "w1-7", keep names apart both between workers and
            // within one, so each can later be looked up on its own.
            const QString tag = QStringLiteral("%1-%2").arg(id).arg(n);
            switch (n % 5) {
            case 0:
                // This case comes at n = 0, 5, 10 ..., where n % 2 gives 0, 1, 0, so folders go to
                // the two registers alternately.
                run(QStringLiteral("folder"), [&] { return newFolder(n % 2, QStringLiteral("f") + tag); });
                break;
            case 1:
                run(QStringLiteral("person"), [&] {
                    PersonFields f;
                    f.name = QStringLiteral("p") + tag;
                    f.org = QStringLiteral("Организация ") + id;
                    f.position = QStringLiteral("Должность ") + id;
                    SavePerson(p, 0, f);
                    return QStringLiteral("person\t") + f.name;
                });
                break;
            case 2:
                run(QStringLiteral("department"), [&] {
                    // Without a new code there is nothing to look up later, so the empty string
                    // keeps the write out of the done lines.
                    return AddDepartment(p, QStringLiteral("d") + tag) > 0 ? QStringLiteral("department\td") + tag
                                                                          : QString();
                });
                break;
            case 3:
                run(QStringLiteral("journal"), [&] {
                    // The "SOAK" type sets these rows apart from the journal rows the other writes
                    // leave; found() asks for it.
                    WriteJournal(p, QStringLiteral("Проверка"), QStringLiteral("j") + tag, QString::number(n),
                                 QStringLiteral("SOAK"));
                    return QStringLiteral("journal\tj") + tag;
                });
                break;
            case 4:
                run(QStringLiteral("mark"), [&] {
                    // n is 4, 9, 14 ... here, so n / 5 counts 0, 1, 2 ... and returns to the first
                    // of twenty documents at n = 104. Workers go through the list in the same
                    // order, so they often add to one document's mark list at nearly the same
                    // time, and an overwritten list would show as a missing mark.
                    const auto& doc = marked.at(size_t(n / 5) % marked.size());
                    WriteReadMarks(p.mainDb(), CardKind::doc(), doc.first, doc.second, QStringLiteral("u") + tag);
                    return QStringLiteral("mark\t%1\tu%2").arg(doc.first).arg(tag);
                });
                break;
            }
        }
    }

    // Cards of the shared documents opened, changed and saved: this worker's own field (DNOM, SODDOC, ... by its
    // number) every time, the shared NAMEDOC every fourth time. One line per saved column; a save refused because
    // another workstation changed a field since the card read it is a "conflict" line.
    void cardLoop(qint64 seconds, int number)
    {
        // Six fields, chosen by number modulo six: worker 0 changes DNOM, worker 1 SODDOC, and a
        // seventh worker would share DNOM with the first.
        static const char* const ownFields[] = {"DNOM", "SODDOC", "primechanie", "svodka_edit", "istok_public",
                                                "komm_ispol"};
        const QString own = QString::fromLatin1(ownFields[size_t(number) % std::size(ownFields)]);
        const SqlRows docs = p.mainDb().select(
            QStringLiteral("SELECT [Код], [NOM] FROM [DOC_V] WHERE [NOM] LIKE 'soakcard-%' ORDER BY [Код]"));
        auto* random = QRandomGenerator::global();
        QElapsedTimer t;
        t.start();
        for (int n = 0; t.elapsed() < seconds * 1000; ++n) {
            // With only a few documents to pick from at random, workstations often hold the same
            // card open together.
            const int d = random->bounded(int(docs.size()));
            const qint64 code = docs.value(d, 0).toLongLong();
            dialogs->messages.clear();
            try {
                // A new card for each turn, so it starts from what is stored now. The smart
                // pointer deletes it at the end of the turn although the main window is its
                // parent; Qt takes a deleted child off its parent's list.
                std::unique_ptr<DocumentCard> card(new InternalDocumentCard(p, p.windows().main()));
                card->setDocument(code, docs.value(d, 1).toString());
                card->FormShow();
                QStringList columns{own};
                if (n % 4 == 0)
                    columns << QStringLiteral("NAMEDOC");
                // A moment of editing, during which the other workstations save.
                std::this_thread::sleep_for(std::chrono::milliseconds(random->bounded(0, 30)));
                QStringList values;
                for (const QString& column : columns) {
                    // Worker, turn and column, as in "c1-8-NAMEDOC", make each value unique, so a
                    // stored value tells which save it came from.
                    const QString value = QStringLiteral("%1-%2-%3").arg(id).arg(n).arg(column);
                    // The column's control may be a single-line or a multi-line edit, and each is
                    // filled by its own call.
                    QWidget* w = card->mainSection->control(column);
                    if (auto* e = qobject_cast<QLineEdit*>(w))
                        e->setText(value);
                    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
                        m->setPlainText(value);
                    values << value;
                }
                // Three outcomes: true is a save, false without a message is a refusal because of
                // another workstation's change, false with a message is a failure.
                const bool saved = card->saveDocument();
                if (saved) {
                    for (int i = 0; i < columns.size(); ++i)
                        write(QStringLiteral("card\t%1\t%2\t%3").arg(code).arg(columns.at(i), values.at(i)));
                } else if (dialogs->messages.isEmpty()) {
                    write(QStringLiteral("conflict\t%1").arg(code));
                } else {
                    write(QStringLiteral("fail\tcard\tshown: %1").arg(dialogs->messages.join(QLatin1Char(' '))));
                }
                // Raised after a refused save too; the values typed are given up and the next turn
                // reads its document afresh.
                card->savedFlag = true;
                card->close();
                // Checked after the card has closed, so a transaction left by saving or by closing
                // would both be noticed.
                if (p.mainDb().inTransaction())
                    write(QStringLiteral("fail\tcard\tconnection left inside a transaction"));
            } catch (const std::exception& e) {
                write(QStringLiteral("fail\tcard\t%1").arg(describeError(e)));
            }
        }
    }

    // Each worker tries the same list, common-1, common-2 and so on, so that they race for each
    // name. A refusal shown to a worker becomes a "fail" line.
    void sameNames(int names)
    {
        for (int i = 1; i <= names; ++i) {
            const QString name = QStringLiteral("common-%1").arg(i);
            run(QStringLiteral("folder"), [&] { return newFolder(0, name); });
        }
    }

    QString id;
    QFile log;
    Program p;
    // Points into `p`, which owns the object.
    SoakDialogs* dialogs = nullptr;
    // Code and number of the documents that receive read marks, filled by openWindows().
    std::vector<std::pair<qint64, QString>> marked;
};

}  // namespace

namespace {

// Defaults for the modes. main() lowers workers and seconds for the cards mode unless they were
// given on the command line.
struct Options {
    QString mode;
    QString folder;
    int workers = 4;
    int seconds = 600;
    bool reader = false;
    int kills = 100;
    int names = 60;
    int rounds = 6;
};

QString logFolder(const QString& folder)
{
    return folder + QStringLiteral("/soak-logs");
}

// Starts this same program in another role. Its output goes straight to the parent's console, and
// the call returns once the process has started.
std::unique_ptr<QProcess> start(const QStringList& args)
{
    auto proc = std::make_unique<QProcess>();
    proc->setProcessChannelMode(QProcess::ForwardedChannels);
    proc->start(QCoreApplication::applicationFilePath(), args);
    proc->waitForStarted(-1);
    return proc;
}

// The positions here must match those runWorker() reads: folder, id, seconds, log, then the task
// and its count. The count travels with any task, but only "names" uses it.
std::unique_ptr<QProcess> startWorker(const Options& o, const QString& id, int seconds, const QString& task = {})
{
    QStringList args{QStringLiteral("worker"), o.folder, id, QString::number(seconds),
                     logFolder(o.folder) + QLatin1Char('/') + id + QStringLiteral(".log")};
    if (!task.isEmpty())
        args << task << QString::number(o.names);
    return start(args);
}

// Holds a read for 6 s every 7 s.
int runReader(const QString& folder, int seconds)
{
    auto db = SqliteDb::open(dbFile(folder), dbPassword(folder));
    QElapsedTimer t;
    t.start();
    int reads = 0;
    while (t.elapsed() < seconds * 1000) {
        try {
            // In SQLite a plain BEGIN takes no lock yet; the SELECT below starts the read, which
            // then stays open until COMMIT. Without the SELECT the reader would hold nothing for
            // its six seconds.
            db->execScript(QStringLiteral("BEGIN"));
            db->scalar(QStringLiteral("SELECT count(*) FROM [JurnalEdit]"));
            ++reads;
            std::this_thread::sleep_for(std::chrono::seconds(6));
            db->execScript(QStringLiteral("COMMIT"));
        } catch (const AppError&) {
            // BEGIN itself may be what failed, and ROLLBACK outside a transaction is an error of
            // its own.
            if (db->inTransaction())
                db->execScript(QStringLiteral("ROLLBACK"));
        }
        // The free second of each seven, in which no read is held.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::printf("reader: %d reads of 6 s held\n", reads);
    return 0;
}

// What the logs claim set against what the database holds. The three maps count by kind of write,
// such as "folder" or "mark".
struct Check {
    std::map<QString, int> done;
    std::map<QString, int> failed;
    std::map<QString, int> lost;
    QStringList failureSamples;
    QStringList lostSamples;
    // The longest time between two successive done lines in one log, a measure of how long a
    // worker was kept waiting.
    qint64 longestGapMs = 0;
    QString integrity;
    int personsWithoutJournal = 0;
    int departmentsWithoutJournal = 0;
};

// Looks up one done line, its time already removed; field 0 is the kind. Folders, persons,
// departments and journal rows must be there exactly once, so a doubled row fails as well as a
// missing one.
bool found(SqliteDb& db, const QStringList& f)
{
    const QString& kind = f.at(0);
    if (kind == QLatin1String("folder"))
        return db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE [PAPKA] = ?")
                             .arg(f.at(1) == QLatin1String("0") ? QStringLiteral("[PAPKIDOC]") : QStringLiteral("[PAPKI]")),
                         {f.at(2)})
                   .toInt()
               == 1;
    if (kind == QLatin1String("person"))
        return db.scalar(QStringLiteral("SELECT count(*) FROM [AGENT] WHERE [AG_NAME] = ?"), {f.at(1)}).toInt() == 1;
    if (kind == QLatin1String("department"))
        return db.scalar(QStringLiteral("SELECT count(*) FROM [DOLGNOST] WHERE [DOLG] = ? AND [DOP1] = '1'"), {f.at(1)})
                   .toInt()
               == 1;
    if (kind == QLatin1String("journal"))
        return db.scalar(QStringLiteral("SELECT count(*) FROM [JurnalEdit] WHERE [VALUE_SPR] = ? AND [TYPE_OBJECT] = 'SOAK'"),
                         {f.at(1)})
                   .toInt()
               == 1;
    // The marks are one comma-separated text. It is split and compared item by item, because a
    // plain search for "uw1-4" would also succeed inside "uw1-44".
    if (kind == QLatin1String("mark"))
        return db.scalar(QStringLiteral("SELECT [READ_CHEK_GROUP] FROM [DOC_V] WHERE [Код] = ?"), {f.at(1).toLongLong()})
            .toString()
            .split(QLatin1Char(','))
            .contains(f.at(2));
    // A kind not listed above counts as lost, so a new kind of write needs its own lookup here.
    return false;
}

// Run after the writers have ended. It reads each log line by line, looks up the writes reported
// as done, then checks the database as a whole.
Check verify(const QString& folder)
{
    Check c;
    auto db = SqliteDb::open(dbFile(folder), dbPassword(folder));
    c.integrity = db->scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    for (const QFileInfo& file : QDir(logFolder(folder)).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(file.filePath());
        f.open(QIODevice::ReadOnly);
        // Starts again for each file, so a gap is measured within one worker and not from one
        // worker to the next.
        qint64 last = 0;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            if (raw.isEmpty())
                continue;
            QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            // Takes the time off the end, which leaves the fields as found() expects them.
            const qint64 at = fields.takeLast().toLongLong();
            if (fields.at(0) == QLatin1String("fail")) {
                // Failures are counted by kind, with the first six kept as samples. They do not
                // touch `last`: with done at 1000, a failure at 4000 and done at 9000 the gap is
                // 8000 ms.
                ++c.failed[fields.at(1)];
                if (c.failureSamples.size() < 6)
                    c.failureSamples << fields.mid(1).join(QLatin1Char(' '));
                continue;
            }
            ++c.done[fields.at(0)];
            if (last > 0)
                c.longestGapMs = std::max(c.longestGapMs, at - last);
            last = at;
            if (!found(*db, fields)) {
                ++c.lost[fields.at(0)];
                if (c.lostSamples.size() < 6)
                    c.lostSamples << fields.join(QLatin1Char(' '));
            }
        }
    }
    // Whole or absent: a person and a department are written with their journal row in one transaction.
    c.personsWithoutJournal = db->scalar(QStringLiteral(
        "SELECT count(*) FROM [AGENT] a WHERE a.[AG_NAME] LIKE 'p%' AND NOT EXISTS (SELECT 1 FROM [JurnalEdit] j "
        "WHERE j.[KOD_OBJECT] = CAST(a.[Код] AS TEXT) AND j.[TYPE_DO] = 'Добавление отправителя или получателя в справочник')")).toInt();
    // The journal keeps the object's code as text, hence the cast. The name pattern picks the
    // workers' departments, "d" and a tag; those of the upgrade writers begin with "old-" and are
    // not counted, since they write no journal row.
    c.departmentsWithoutJournal = db->scalar(QStringLiteral(
        "SELECT count(*) FROM [DOLGNOST] d WHERE d.[DOP1] = '1' AND d.[DOLG] LIKE 'd%' AND NOT EXISTS (SELECT 1 FROM "
        "[JurnalEdit] j WHERE j.[KOD_OBJECT] = CAST(d.[Код] AS TEXT) AND j.[TYPE_DO] = 'Добавление подразделения в справочник')")).toInt();
    return c;
}

int total(const std::map<QString, int>& m)
{
    int n = 0;
    for (const auto& [k, v] : m)
        n += v;
    return n;
}

// A std::map is sorted by key, so the kinds come out in alphabetical order, as in "folder 12,
// journal 12".
QString perKind(const std::map<QString, int>& m)
{
    QStringList parts;
    for (const auto& [k, v] : m)
        parts << QStringLiteral("%1 %2").arg(k).arg(v);
    return parts.join(QStringLiteral(", "));
}

void report(const Check& c)
{
    std::printf("writes reported done: %d (%s)\n", total(c.done), qPrintable(perKind(c.done)));
    std::printf("failures shown:       %d (%s)\n", total(c.failed), qPrintable(perKind(c.failed)));
    for (const QString& s : c.failureSamples)
        std::printf("    %s\n", qPrintable(s));
    std::printf("reported done, lost: %d (%s)\n", total(c.lost), qPrintable(perKind(c.lost)));
    for (const QString& s : c.lostSamples)
        std::printf("    %s\n", qPrintable(s));
    std::printf("longest wait between two writes of one worker: %.1f s\n", double(c.longestGapMs) / 1000);
    std::printf("persons without their journal row: %d; departments without theirs: %d\n", c.personsWithoutJournal,
                c.departmentsWithoutJournal);
    std::printf("integrity_check: %s\n", qPrintable(c.integrity));
}

// The checks read each log in the folder and workers append to theirs, so logs of an earlier run
// would be counted with the new ones.
void freshLogs(const Options& o)
{
    QDir(logFolder(o.folder)).removeRecursively();
    QDir().mkpath(logFolder(o.folder));
}

// The plain endurance run: start the workers, add the reader if asked, wait for them all, then
// verify.
int runWrites(const Options& o)
{
    freshLogs(o);
    std::printf("%d workers x %d s%s\n", o.workers, o.seconds, o.reader ? ", a reader holding 6 s of every 7" : "");
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < o.workers; ++i)
        procs.push_back(startWorker(o, QStringLiteral("w%1").arg(i + 1), o.seconds));
    if (o.reader) {
        std::this_thread::sleep_for(std::chrono::seconds(5));  // the workers have started
        // Started five seconds late, so it is given five seconds less and stops at about the same
        // time as the workers.
        procs.push_back(start({QStringLiteral("reader"), o.folder, QString::number(o.seconds - 5)}));
    }
    for (auto& p : procs)
        p->waitForFinished(-1);
    report(verify(o.folder));
    return 0;
}

// Documents whose cards the card workers save.
constexpr int kCardDocuments = 5;

void addCardDocuments(const QString& folder)
{
    auto db = SqliteDb::open(dbFile(folder), dbPassword(folder));
    // The prefix differs from "soak-", and LIKE 'soak-%' does not match "soakcard-0", so the card
    // documents and the read-mark documents stay apart.
    if (db->scalar(QStringLiteral("SELECT count(*) FROM [DOC_V] WHERE [NOM] LIKE 'soakcard-%'")).toInt() > 0)
        return;
    SqlTransaction tx(*db);
    for (int i = 0; i < kCardDocuments; ++i)
        db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [PAPK], [NAMEDOC]) VALUES (?, ?, 'Все', '')"),
                 {QStringLiteral("soakcard-%1").arg(i), QStringLiteral("К-%1").arg(i)});
    tx.commit();
}

// Every column a worker was told is saved holds, at the end, the last value saved into it (by the moment the
// save ended); a column no save wrote after a worker's is never rolled back to an older value.
int runCards(const Options& o)
{
    freshLogs(o);
    addCardDocuments(o.folder);
    std::printf("%d workstations x %d s saving the cards of %d documents\n", o.workers, o.seconds, kCardDocuments);
    std::vector<std::unique_ptr<QProcess>> procs;
    // The number in the id picks the worker's own field: runWorker() turns "c1" into 0 and "c2"
    // into 1.
    for (int i = 0; i < o.workers; ++i)
        procs.push_back(startWorker(o, QStringLiteral("c%1").arg(i + 1), o.seconds, QStringLiteral("cards")));
    for (auto& p : procs)
        p->waitForFinished(-1);

    auto db = SqliteDb::open(dbFile(o.folder), dbPassword(o.folder));
    // The newest save seen so far for one column of one document.
    struct Last {
        qint64 at = 0;
        QString value;
    };
    std::map<QString, Last> last;  // "code column" -> the last value saved
    int saves = 0, conflicts = 0, failures = 0;
    QStringList failureSamples;
    for (const QFileInfo& file : QDir(logFolder(o.folder)).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(file.filePath());
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& raw : f.readAll().split('\n')) {
            if (raw.isEmpty())
                continue;
            const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            // A card line has five fields: "card", code, column, value and time. The time is read
            // from the end because the other kinds of line have fewer.
            const qint64 at = fields.last().toLongLong();
            if (fields.at(0) == QLatin1String("conflict")) {
                ++conflicts;
            } else if (fields.at(0) == QLatin1String("fail")) {
                ++failures;
                // Leaves out the leading "fail" and the closing time: of four fields the middle
                // two remain.
                if (failureSamples.size() < 6)
                    failureSamples << fields.mid(1, fields.size() - 2).join(QLatin1Char(' '));
            } else if (fields.at(0) == QLatin1String("card")) {
                ++saves;
                // A key seen for the first time starts with time 0, so the first save always takes
                // its place.
                Last& l = last[fields.at(1) + QLatin1Char(' ') + fields.at(2)];
                // The logs are read one after another, not in order of time, so the later moment
                // decides. Saves ending at 100 and 250 leave the value of 250, whichever log comes
                // first; at equal times the line read last stays.
                if (at >= l.at)
                    l = {at, fields.at(3)};
            }
        }
    }
    int lost = 0;
    QStringList lostSamples;
    for (const auto& [what, l] : last) {
        // Splitting at the space is unambiguous: the code is a number and the column names hold no
        // spaces.
        const QStringList parts = what.split(QLatin1Char(' '));
        // A column name cannot be a bound parameter, so it goes into the statement text through
        // sqlName(); the code is bound.
        const QString now = db->scalar(QStringLiteral("SELECT %1 FROM [DOC_V] WHERE [Код] = ?").arg(sqlName(parts.at(1))),
                                       {parts.at(0).toLongLong()})
                                .toString();
        if (now != l.value) {
            ++lost;
            if (lostSamples.size() < 6)
                lostSamples << QStringLiteral("%1: stored %2, last saved %3").arg(what, now, l.value);
        }
    }
    std::printf("column saves reported done: %d; saves refused as changed by another workstation: %d\n", saves,
                conflicts);
    std::printf("failures shown: %d\n", failures);
    for (const QString& f : failureSamples)
        std::printf("    %s\n", qPrintable(f));
    // Counted per pair of document and column that was saved at least once, not per save.
    std::printf("columns not holding their last saved value: %d of %d\n", lost, int(last.size()));
    for (const QString& l : lostSamples)
        std::printf("    %s\n", qPrintable(l));
    std::printf("integrity_check: %s\n", qPrintable(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString()));
    return 0;
}

// Tests that a write reported as done survives the sudden death of its process. A write stored
// just before the kill but not yet logged does not count either way, since verify() starts from
// the log lines.
int runKills(const Options& o)
{
    freshLogs(o);
    std::printf("%d workers, %d of them killed (-9) at random moments and started again\n", o.workers, o.kills);
    std::vector<std::unique_ptr<QProcess>> procs;
    int started = 0;
    // The limit of 100,000 s is never meant to be reached: 100 kills at under 2.5 s each take
    // about four minutes, so workers end by being killed. The running counter gives each a new id.
    for (int i = 0; i < o.workers; ++i)
        procs.push_back(startWorker(o, QStringLiteral("k%1").arg(++started), 100000));
    auto* random = QRandomGenerator::global();
    for (int k = 0; k < o.kills; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random->bounded(400, 2500)));
        // A reference to the slot in the list, so the worker started below takes the place of the
        // one killed.
        auto& victim = procs.at(random->bounded(int(procs.size())));
        victim->kill();  // SIGKILL
        // Waits until the process is really gone before its replacement starts, so the number of
        // writers stays as asked.
        victim->waitForFinished(-1);
        // A fresh id means a fresh log and fresh names. A restarted worker counts its turns from 0
        // again, and under the old id it would repeat names already written.
        victim = startWorker(o, QStringLiteral("k%1").arg(++started), 100000);
    }
    // The remaining workers are stopped the same way, so the check below reads a database nobody
    // is writing to.
    for (auto& p : procs) {
        p->kill();
        p->waitForFinished(-1);
    }
    report(verify(o.folder));
    return 0;
}

int runNames(const Options& o)
{
    freshLogs(o);
    std::vector<std::unique_ptr<QProcess>> procs;
    // The 0 seconds only fill the position; the "names" task runs by count, not by time.
    for (int i = 0; i < o.workers; ++i)
        procs.push_back(startWorker(o, QStringLiteral("n%1").arg(i + 1), 0, QStringLiteral("names")));
    for (auto& p : procs)
        p->waitForFinished(-1);
    auto db = SqliteDb::open(dbFile(o.folder), dbPassword(o.folder));
    // Rows and distinct names are counted separately to show doubles: 60 of each means one folder
    // per name, while 75 rows with 60 names would mean 15 extra folders.
    const int rows = db->scalar(QStringLiteral("SELECT count(*) FROM [PAPKIDOC] WHERE [PAPKA] LIKE 'common-%'")).toInt();
    const int distinct =
        db->scalar(QStringLiteral("SELECT count(DISTINCT [PAPKA]) FROM [PAPKIDOC] WHERE [PAPKA] LIKE 'common-%'")).toInt();
    std::printf("%d workers made the same %d folder names: %d folder rows, %d distinct names\n", o.workers, o.names, rows,
                distinct);
    report(verify(o.folder));
    return 0;
}

// ---- upgrade ----

// A database as an earlier version left it: the shipped tables, some of the later additions, an older stamp.
void makeEarlierLayout(const QString& file, const QString& password)
{
    // Removed first so that the tables are created in an empty file.
    QFile::remove(file);
    auto db = SqliteDb::open(file, password, SqliteDb::Mode::Create);
    SqlTransaction tx(*db);
    for (const QString& ddl : ShippedTablesDdl())
        db->exec(ddl);
    // The version stamp is a column of this row; without a row the UPDATE below would change
    // nothing and the database would carry no stamp.
    db->exec(QStringLiteral("INSERT INTO [REG] ([Код]) VALUES (1)"));
    // The order counts at the end: VERSIONS has to be added before the last statement can fill it.
    for (const char* sql : {"ALTER TABLE USERS ADD COLUMN DOC_VIEW_ISP TEXT COLLATE NOCASE",
                            "ALTER TABLE ORGS ADD COLUMN KPP TEXT COLLATE NOCASE",
                            "ALTER TABLE LTR ADD COLUMN NOMER_DOC TEXT COLLATE NOCASE",
                            "ALTER TABLE PAPKI ADD COLUMN COUNTS INTEGER", "ALTER TABLE REG ADD COLUMN VERSIONS TEXT",
                            "UPDATE REG SET VERSIONS = '80_2019'"})
        db->exec(QString::fromLatin1(sql));
    // 2,000 rows with 300 characters each give the upgrade existing data to carry over, not just
    // empty tables.
    for (int i = 0; i < 2000; ++i)
        db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [SODDOC]) VALUES (?, ?)"),
                 {QStringLiteral("old-%1").arg(i), QString(300, QLatin1Char('x'))});
    tx.commit();
}

// An earlier version's workstation: short write transactions on the old layout.
int runOldWriter(const QString& folder, int seconds, const QString& logPath)
{
    // Writes the same kind of log as a worker, so verify() can check it with found() like any
    // department line.
    QFile log(logPath);
    log.open(QIODevice::Append | QIODevice::Unbuffered);
    auto db = SqliteDb::open(dbFile(folder), dbPassword(folder));
    QElapsedTimer t;
    t.start();
    for (int n = 0; t.elapsed() < seconds * 1000; ++n) {
        // The log's base name goes into the value, as in "old-old1-0", which keeps the two
        // writers' rows apart.
        const QString name = QStringLiteral("old-%1-%2").arg(QFileInfo(logPath).baseName()).arg(n);
        try {
            // Declared inside the try block, so on an exception the transaction object is gone
            // before the handler writes its line and the next turn begins.
            SqlTransaction tx(*db);
            db->exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG], [DOP1]) VALUES (?, '1')"), {name});
            tx.commit();
            // Written after the commit, so a done line stands for a row that has been stored.
            log.write(QStringLiteral("department\t%1\t%2\n").arg(name).arg(QDateTime::currentMSecsSinceEpoch()).toUtf8());
        } catch (const std::exception& e) {
            log.write(QStringLiteral("fail\told-writer\t%1\t%2\n").arg(describeError(e)).arg(QDateTime::currentMSecsSinceEpoch()).toUtf8());
        }
        // A short pause between transactions leaves room for the upgrade and the other writer to
        // get the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// Each round builds an old database, upgrades it and compares the result with the layout the
// program expects. The first round runs alone, the others against two writers.
int runUpgrade(const Options& o)
{
    QDir().mkpath(o.folder);
    // The base installation is made for its install.ini: each round copies that file, and the old
    // database is created with the password it holds.
    makeInstallation(o.folder + QStringLiteral("/base"));
    const QString password = dbPassword(o.folder + QStringLiteral("/base"));
    int good = 0;
    for (int round = 0; round < o.rounds; ++round) {
        const bool alone = round == 0;
        const QString folder = o.folder + QStringLiteral("/round%1").arg(round + 1);
        // Each round starts from an empty folder. Creating the log folder afterwards also creates
        // the round's folder above it, which the copy needs.
        QDir(folder).removeRecursively();
        QDir().mkpath(logFolder(folder));
        QFile::copy(o.folder + QStringLiteral("/base/install.ini"), folder + QStringLiteral("/install.ini"));
        makeEarlierLayout(dbFile(folder), password);
        std::vector<std::unique_ptr<QProcess>> writers;
        if (!alone)
            for (int w = 0; w < 2; ++w)
                writers.push_back(start({QStringLiteral("old-writer"), folder, QStringLiteral("6"),
                                         logFolder(folder) + QStringLiteral("/old%1.log").arg(w + 1)}));
        // The writers run for six seconds; after one second they are at work and the upgrade
        // begins in their midst.
        if (!alone)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        QString outcome;
        QElapsedTimer t;
        t.start();
        try {
            // The connection belongs to the try block, so it is closed before the checks open
            // their own.
            auto db = SqliteDb::open(dbFile(folder), password);
            UpgradeSchema(*db, kProgramVersion);
            outcome = QStringLiteral("upgraded in %1 ms").arg(t.elapsed());
        } catch (const std::exception& e) {
            outcome = QStringLiteral("FAILED after %1 ms: %2").arg(t.elapsed()).arg(describeError(e));
        }
        // The writers have to finish first, or rows and log lines could still be changing during
        // the check.
        for (auto& w : writers)
            w->waitForFinished(-1);
        auto db = SqliteDb::open(dbFile(folder), password);
        QStringList missing;
        // Compares column by column and ignores case, as SQLite does with names. Columns beyond
        // the expected ones are not reported.
        for (const LayoutTable& table : ExpectedTables()) {
            const QStringList present = db->columnNames(table.name);
            for (const LayoutColumn& column : table.columns)
                if (!present.contains(column.name, Qt::CaseInsensitive))
                    missing << table.name + QLatin1Char('.') + column.name;
        }
        const QString stamp = db->scalar(QStringLiteral("SELECT [VERSIONS] FROM [REG]")).toString();
        const Check c = verify(folder);
        // A round counts as good when no expected column is missing, the stamp is current, no
        // reported row is lost, the integrity check says "ok" and the upgrade raised no error.
        // Failures shown to the writers are printed but do not spoil it.
        const bool ok = missing.isEmpty() && stamp == kProgramVersion && total(c.lost) == 0
                        && c.integrity == QLatin1String("ok") && outcome.startsWith(QLatin1String("upgraded"));
        good += ok;
        std::printf("round %d (%s): %s; columns missing %lld; stamp %s; writers' rows %d done, %d failed shown, %d "
                    "lost; integrity %s\n",
                    round + 1, alone ? "alone" : "while two processes write", qPrintable(outcome),
                    qlonglong(missing.size()), qPrintable(stamp), total(c.done), total(c.failed), total(c.lost),
                    qPrintable(c.integrity));
    }
    std::printf("%d of %d upgrades reached the current layout with the stamp\n", good, o.rounds);
    return 0;
}

// The program as main() starts it, the login window answered with the name and the password.
class LoginDialogs : public WidgetDialogs {
public:
    LoginDialogs(QString name, QString password) : name_(std::move(name)), password_(std::move(password)) {}
    int execModal(QDialog& d) override
    {
        // Only the login window is answered. Any other is named on the console and rejected, so
        // start-up cannot hang on a window nobody sees.
        auto* login = qobject_cast<LoginDialog*>(&d);
        if (!login) {
            std::printf("a window other than the login: %s\n", qPrintable(d.windowTitle()));
            return QDialog::Rejected;
        }
        // Fills in the two fields and calls the login directly; the caller gets the dialog's
        // result as though a user had closed it.
        login->UserName->setEditText(name_);
        login->Password->setText(password_);
        login->logIn();
        return login->result();
    }
    void message(QWidget*, const QString& text) override { std::printf("message: %s\n", qPrintable(text)); }

private:
    QString name_;
    QString password_;
};

// Reads the resident size Linux reports for this process. From "VmRSS:   123456 kB" the label is
// cut off and the first word kept, 123456, which the caller prints as 120.6 MB. Without such a
// line the result is 0.
qint64 residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

int runMemory(const QStringList& a)
{
    PinLocalTimeZone();
    InitApplication();
    Program program(QDir(a.at(1)).absolutePath(), std::make_unique<LoginDialogs>(a.at(2), a.at(3)),
                    std::make_unique<NoShell>());
    std::printf("before start-up: %.1f MB resident\n", double(residentKiB()) / 1024);
    if (!StartUp(program)) {
        std::printf("not logged in\n");
        return 1;
    }
    // Three seconds of event handling let work queued by start-up run before the second reading,
    // so that it shows a settled program.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 100);
    std::printf("logged in as %s, main window shown: %.1f MB resident\n", qPrintable(program.CurrentUser.UserName),
                double(residentKiB()) / 1024);
    return 0;
}

// The child's side of startWorker(). The windows are opened first because each of the three loops
// needs them.
int runWorker(const QStringList& a)
{
    // worker FOLDER ID SECONDS LOG [names N]
    Worker w(a.at(1), a.at(2), a.at(4));
    w.openWindows();
    // "names" needs its count as a seventh argument. For "cards" the worker's number comes from
    // its id: "c2" without the letter is 2, less one gives 1. With no task the mixed writes run.
    if (a.size() > 6 && a.at(5) == QLatin1String("names"))
        w.sameNames(a.at(6).toInt());
    else if (a.size() > 5 && a.at(5) == QLatin1String("cards"))
        w.cardLoop(a.at(3).toLongLong(), a.at(2).mid(1).toInt() - 1);
    else
        w.loop(a.at(3).toLongLong());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is made, which chooses the platform then. The child
    // processes inherit it, so they need no display either.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QStringList a = QCoreApplication::arguments().mid(1);
    if (a.size() < 2) {
        std::fprintf(stderr, "usage: tessarin-soak writes|kills|names|upgrade|cards FOLDER [options]\n");
        return 2;
    }
    try {
        // The roles the soak starts for itself, and the memory mode, are handled before the
        // options are read: their arguments go by position and they use an installation that is
        // already there.
        if (a.at(0) == QLatin1String("worker"))
            return runWorker(a);
        if (a.at(0) == QLatin1String("reader"))
            return runReader(a.at(1), a.at(2).toInt());
        if (a.at(0) == QLatin1String("memory") && a.size() >= 4)
            return runMemory(a);
        if (a.at(0) == QLatin1String("old-writer"))
            return runOldWriter(a.at(1), a.at(2).toInt(), a.at(3));

        Options o;
        o.mode = a.at(0);
        // Made absolute because the children receive this path as an argument and build the log
        // paths from it.
        o.folder = QDir(a.at(1)).absolutePath();
        for (int i = 2; i < a.size(); ++i) {
            const QString& k = a.at(i);
            // Takes the option's value and moves `i` past it, so the value is not read as an
            // option. An option at the end without a value gives 0, and so does a word that is no
            // number.
            auto next = [&] { return i + 1 < a.size() ? a.at(++i).toInt() : 0; };
            if (k == QLatin1String("--workers")) o.workers = next();
            else if (k == QLatin1String("--seconds")) o.seconds = next();
            else if (k == QLatin1String("--kills")) o.kills = next();
            else if (k == QLatin1String("--names")) o.names = next();
            else if (k == QLatin1String("--rounds")) o.rounds = next();
            else if (k == QLatin1String("--reader")) o.reader = true;
        }
        // Branches off before the installation is made, because the upgrade builds its own
        // databases in subfolders of FOLDER.
        if (o.mode == QLatin1String("upgrade"))
            return runUpgrade(o);
        // Done here in the parent, before any child starts, so that the workers find a finished
        // database and do not race to create it.
        makeInstallation(o.folder);
        addMarkedDocuments(o.folder);
        if (o.mode == QLatin1String("writes"))
            return runWrites(o);
        if (o.mode == QLatin1String("kills"))
            return runKills(o);
        if (o.mode == QLatin1String("names"))
            return runNames(o);
        if (o.mode == QLatin1String("cards")) {
            // Cards run with 2 workers and 120 seconds by default. The arguments are searched as
            // well, so an explicit "--workers 4" stays 4 although it equals the general default.
            if (o.workers == 4 && !a.contains(QStringLiteral("--workers")))
                o.workers = 2;
            if (o.seconds == 600 && !a.contains(QStringLiteral("--seconds")))
                o.seconds = 120;
            return runCards(o);
        }
    } catch (const std::exception& e) {
        // Errors from any role end up here, including a child's, whose text reaches the parent's
        // console through the forwarded output.
        std::fprintf(stderr, "%s\n", qPrintable(describeError(e)));
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(a.at(0)));
    return 2;
}
