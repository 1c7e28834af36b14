// The document commands on the benchmark database: one creation through "Создать", the deletion of many selected
// documents with their attachments, and the move of many selected rows to "Удалённые".
//
//   tessarin-bench-commands [--delete 1000] [--files 10] [--kb 100] [--move 10000] [--documents N] FOLDER
//
// FOLDER receives an installation filled with the benchmark's documents; it is removed at the end.

#include "../bench_data.h"
#include "../no_shell.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "app/load_main_window.h"
#include "core/program.h"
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
#include <QRandomGenerator>
#include <QTreeView>

#include <cstdio>

namespace {

// The number prompt goes on with its offer, questions are answered "Да", every other window closes.
class AnsweringDialogs : public Dialogs {
public:
    int execModal(QDialog& dialog) override
    {
        for (const char* name : {"btnContinue", "btnYes"})
            if (auto* b = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name))) {
                dialog.show();
                b->click();
                return dialog.result();
            }
        return QDialog::Rejected;
    }
    void message(QWidget*, const QString& text) override { std::printf("  message: %s\n", qPrintable(text)); }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(QWidget*, const QString&, const QString&) override { return {}; }
};

double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int deleteCount = 1000, files = 10, kb = 100, moveCount = 10000;
    BenchShape shape;
    QString folder;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        const auto number = [&] { return args.isEmpty() ? 0 : args.takeFirst().toInt(); };
        if (a == QLatin1String("--delete"))
            deleteCount = number();
        else if (a == QLatin1String("--files"))
            files = number();
        else if (a == QLatin1String("--kb"))
            kb = number();
        else if (a == QLatin1String("--move"))
            moveCount = number();
        else if (a == QLatin1String("--documents"))
            shape.documents = number();
        else
            folder = a;
    }
    if (folder.isEmpty()) {
        std::printf("usage: tessarin-bench-commands [--delete N] [--files N] [--kb N] [--move N] [--documents N] FOLDER\n");
        return 2;
    }
    const QString inst = folder + QStringLiteral("/installation");
    QDir(inst).removeRecursively();
    NewInstallationOptions options;
    options.folder = inst;
    options.adminPassword = QStringLiteral("bench");
    CreateInstallation(options);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder + QStringLiteral("/cache")));

    Program p(inst, std::make_unique<AnsweringDialogs>(), std::make_unique<NoShell>());
    p.openMainDb(inst + QStringLiteral("/LtrBase.BKP"));
    p.openFileDb(QString(), inst + QStringLiteral("/BASEFILE.FDB"));
    SqliteDb& db = p.mainDb();
    std::printf("filling the main database (%d documents)...\n", shape.documents);
    FillBenchDatabase(db, shape);
    const qint64 admin = db.scalar(QStringLiteral("SELECT [Код] FROM [USERS] WHERE [PRAVA_US] = 'Администратор' "
                                                  "ORDER BY [Код] LIMIT 1"))
                             .toLongLong();
    const QString adminName = db.scalar(QStringLiteral("SELECT [NAME_US] FROM [USERS] WHERE [Код] = ?"), {admin}).toString();

    // The documents to delete, each with its attachments, and the rows to move.
    std::printf("writing %d documents with %d attachments of %d KB, and %d rows to move...\n", deleteCount, files, kb,
                moveCount);
    QByteArray bytes(kb * 1024, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    FileDatabase& fdb = p.fileDb();
    {
        SqlTransaction tx(db);
        for (const char* name : {"Bench-delete", "Bench-move"})
            db.exec(QStringLiteral("INSERT INTO [PAPKIDOC] ([PAPKA], [DOP3], [COUNTS], [IMAGEINDEX]) VALUES (?, 0, 0, 0)"),
                    {QString::fromLatin1(name)});
        for (int i = 0; i < deleteCount; ++i) {
            const QString key = QStringLiteral("D%1").arg(i);
            db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [PAPK], [USER_ADD]) VALUES (?, ?, 'Bench-delete', ?)"),
                    {key, key, adminName});
            for (int f = 0; f < files; ++f) {
                db.exec(QStringLiteral("INSERT INTO [DOC_F] ([NOMF], [DOP1], [IS_LINK], [IS_CAT]) VALUES (?, 'f.bin', 0, 0)"),
                        {key});
                QBuffer source(&bytes);
                source.open(QIODevice::ReadOnly);
                fdb.assignBlob(FileDatabase::Table::Doc, db.lastInsertId(), fdb.writeBlob(source));
            }
        }
        for (int i = 0; i < moveCount; ++i)
            db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [PAPK], [USER_ADD]) VALUES (?, ?, 'Bench-move', ?)"),
                    {QStringLiteral("M%1").arg(i), QStringLiteral("M%1").arg(i), adminName});
        fdb.commit();
        tx.commit();
    }

    CreateWindows(p);
    p.windows().main()->resize(1366, 768);
    p.windows().main()->show();
    QApplication::processEvents();
    MainWindow& form = *MainForm(p.windows().main());
    RegisterLists& r = *form.Registers;
    AfterLogin(p, admin, adminName);
    r.internalList->finishLoad();
    auto* creation = form.findChild<DocumentCreation*>(QStringLiteral("DocumentCreation"));
    auto* commands = form.findChild<DocumentCommands*>(QStringLiteral("DocumentCommands"));
    Grid* grid = r.internalList;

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
    double create = 0;
    for (int i = 0; i < creations; ++i)
        create += secondsOf([&] { creation->CreateDocument(Register::Internal); });

    const int toDelete = selectAll(QStringLiteral("Bench-delete"));
    const double deleted = secondsOf([&] { commands->deleteSelected(Register::Internal); });
    const qint64 bytesLeft = fdb.hasFile(FileDatabase::Table::Doc, 1) ? 1 : 0;
    fdb.commit();

    const int toMove = selectAll(QStringLiteral("Bench-move"));
    const double moved = secondsOf([&] { commands->moveSelectedToDeleted(Register::Internal); });
    const double refresh = secondsOf([&] { r.RefreshFolderCounts(Register::Internal); });

    std::printf("creation (mean of %d)                     %.1f ms   target 100 ms\n", creations, create / creations * 1000);
    std::printf("delete %d selected, %d x %d KB each   %.2f s    target 3 s (with the tree refresh)%s\n", toDelete,
                files, kb, deleted, bytesLeft ? "  BYTES LEFT" : "");
    std::printf("move %d selected to the deleted folder   %.2f s    target 2 s before the refresh (refresh alone %.2f s)\n",
                toMove, moved - refresh, refresh);
    p.freeWindows();
    p.closeMainDb();
    fdb.close();
    QDir(inst).removeRecursively();
    return 0;
}
