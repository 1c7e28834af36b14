// The export benchmark: the stored files of 1,000 documents (3,000 files of 100 KB, 300 MB in the embedded file
// database) written to folders through the export dialog, beside a bare loop that reads the same byte rows and
// writes them to files. Each figure is the median of fresh processes, with min and max.
//   ninja -C build-bench tessarin-bench-export
//   QT_QPA_PLATFORM=offscreen taskset -c 0,1 build-bench/bin/tessarin-bench-export FOLDER [RUNS]
// FOLDER keeps the installation and reuses it on the next run.

#include "../no_shell.h"
#include "cards/attachment_export.h"
#include "cards/attachment_store.h"
#include "core/program.h"
#include "data/new_installation.h"
#include "platform/file_database.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The program runs in two roles, chosen by its arguments. The parent prepares the installation,
// then starts its own executable with --child for each measurement, taking export, bare and
// commits in turn within every round so that a slow drift of the machine touches them alike. A
// child opens the prepared databases, times one way of writing the files and prints the seconds.
// The parent parses that number, drops failed runs and reduces the rest to medians. The target
// folder is emptied before each child starts.
const int kDocuments = 1000;
const int kFilesEach = 3;
const int kFileBytes = 100 * 1024;

// Used by the preparation and by each child. The user name is assigned directly, so no login takes
// place.
std::unique_ptr<Program> openProgram(const QString& inst)
{
    auto program = std::make_unique<Program>(inst, std::make_unique<BenchDialogs>(), std::make_unique<NoShell>());
    program->openMainDb(inst + QStringLiteral("/LtrBase.BKP"));
    program->CurrentUser.UserName = QStringLiteral("bench");
    program->openFileDb(QString(), inst + QStringLiteral("/BASEFILE.FDB"));
    return program;
}

// The marker file "ready" is created last, so a preparation that stopped halfway leaves none and
// the next run starts over. The result is false when the marker cannot be created.
bool prepare(const QString& inst)
{
    if (QFileInfo::exists(inst + QStringLiteral("/ready")))
        return true;
    // Without the marker the state of the folder is unknown, so whatever is there is removed
    // before creating the installation.
    QDir(inst).removeRecursively();
    NewInstallationOptions options;
    options.folder = inst;
    options.adminPassword = QStringLiteral("bench");
    CreateInstallation(options);
    auto program = openProgram(inst);
    SqliteDb& db = program->mainDb();
    const QString source = inst + QStringLiteral("/source.bin");
    AttachmentStore store(*program, Register::Internal);
    for (int d = 0; d < kDocuments; ++d) {
        const QString key = QStringLiteral("E%1").arg(d);
        db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [DATADOC], [PAPK]) VALUES (?, ?, ?, 'Все')"),
                {key, QStringLiteral("%1/2024").arg(d), QStringLiteral("01.02.2024")});
        for (int f = 0; f < kFilesEach; ++f) {
            QByteArray bytes(kFileBytes, Qt::Uninitialized);
            // The fill works in whole 32-bit words: 102,400 bytes are 25,600 words with no
            // remainder. A size not divisible by 4 would leave its last bytes uninitialized.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            QFile out(source);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            // Closing flushes the buffered bytes, which must be on file before the store is given
            // the path.
            out.close();
            store.store({key, source, QStringLiteral("bench"), QStringLiteral("файл %1.bin").arg(f)}, {});
        }
    }
    QFile::remove(source);
    QFile ready(inst + QStringLiteral("/ready"));
    return ready.open(QIODevice::WriteOnly);
}

// Child: the export of every document through the dialog; seconds on stdout.
double childExport(const QString& inst, const QString& target)
{
    auto program = openProgram(inst);
    AttachmentExportDialog dialog(*program);
    dialog.DocumentRegister = Register::Internal;
    // The list is read before the timer starts, so the figure covers only the export calls.
    const SqlRows docs = program->mainDb().select(QStringLiteral("SELECT [Код], [NOM] FROM [DOC_V] ORDER BY [Код]"));
    QElapsedTimer t;
    t.start();
    QStringList skipped;
    for (const QVariantList& r : docs.rows)
        dialog.ExportDocumentFiles(r.at(0).toLongLong(), r.at(1).toString(), target, &skipped);
    const double s = t.nsecsElapsed() / 1e9;
    // One skipped file voids the whole run. The -1 makes the parent leave it out, so a partial
    // export cannot lower the median.
    return skipped.isEmpty() ? s : -1;
}

// Child: the same byte rows read by the file database alone and written to files; perFile commits after each
// file as the attachments' read does (the part of the difference that is the file database's commits).
double childBare(const QString& inst, const QString& target, bool perFile)
{
    auto program = openProgram(inst);
    const SqlRows files = program->mainDb().select(QStringLiteral("SELECT [Код] FROM [DOC_F] ORDER BY [Код]"));
    QElapsedTimer t;
    t.start();
    for (const QVariantList& r : files.rows) {
        // The row key as file name keeps names unique. The file is closed at the end of each pass,
        // so flushing it counts in the time.
        QFile out(target + QStringLiteral("/%1.bin").arg(r.at(0).toLongLong()));
        out.open(QIODevice::WriteOnly);
        if (!program->fileDb().readFile(FileDatabase::Table::Doc, r.at(0).toLongLong(), out))
            return -1;
        if (perFile)
            program->fileDb().commit();
    }
    // Without perFile this is the single commit for the whole loop, and it is inside the measured
    // time.
    program->fileDb().commit();
    return t.nsecsElapsed() / 1e9;
}

// Seconds; all zero when no run succeeded.
struct Figure {
    double median = 0, min = 0, max = 0;
};

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper middle
// value: of six samples, the fourth smallest.
Figure figure(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? Figure{} : Figure{v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--child")) {
        const QString kind = args.at(2);
        // A kind other than "export" goes to the bare loop, and only "commits" turns on the commit
        // after each file.
        const double v = kind == QLatin1String("export") ? childExport(args.at(3), args.at(4))
                                                         : childBare(args.at(3), args.at(4), kind == QLatin1String("commits"));
        std::printf("%.4f\n", v);
        return v > 0 ? 0 : 1;
    }
    if (args.size() < 2) {
        std::printf("usage: tessarin-bench-export FOLDER [RUNS]\n");
        return 2;
    }
    const QString folder = args.at(1);
    // At least five rounds: 3 becomes 5, and so does text that is not a number, since it converts
    // to 0.
    const int runs = args.size() > 2 ? std::max(5, args.at(2).toInt()) : 5;
    const QString inst = folder + QStringLiteral("/installation");
    QElapsedTimer prep;
    prep.start();
    if (!prepare(inst))
        return 1;
    std::printf("export: %d documents, %d files of %d KB; data ready in %.0f s\n", kDocuments,
                kDocuments * kFilesEach, kFileBytes / 1024, prep.nsecsElapsed() / 1e9);

    std::vector<double> exported, bare, commits;
    const QString target = folder + QStringLiteral("/out");
    for (int i = 0; i < runs; ++i) {
        for (const char* kind : {"export", "bare", "commits"}) {
            QDir(target).removeRecursively();
            QDir().mkpath(target);
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), QString::fromLatin1(kind), inst, target});
            // -1 waits without limit; the default of 30 seconds could end the wait before a slow
            // export does.
            child.waitForFinished(-1);
            // Only the last line counts, so earlier output does no harm. Trimming comes first,
            // because the final newline would make the last section empty. Empty or unreadable
            // output converts to 0 and is reported as a failure.
            const double v = QString::fromLatin1(child.readAllStandardOutput()).trimmed().section('\n', -1).toDouble();
            if (v <= 0)
                std::printf("  %s run failed: %s\n", kind, child.readAllStandardError().constData());
            else
                (qstrcmp(kind, "export") == 0 ? exported : qstrcmp(kind, "bare") == 0 ? bare : commits).push_back(v);
        }
    }
    QDir(target).removeRecursively();
    const Figure e = figure(exported), b = figure(bare);
    std::printf("export through the dialog, s: median %.2f (min %.2f, max %.2f)\n", e.median, e.min, e.max);
    std::printf("bare read of the byte rows + write, s: median %.2f (min %.2f, max %.2f)\n", b.median, b.min, b.max);
    const Figure c = figure(commits);
    std::printf("the same with a commit after each file, s: median %.2f (min %.2f, max %.2f)\n", c.median, c.min,
                c.max);
    // The median is zero when no bare run succeeded, and then there is no ratio to print.
    if (b.median > 0)
        std::printf("ratio %.2f; target <= 1.3\n", e.median / b.median);
    return 0;
}
