// The attachments benchmark: one large file stored, opened, replaced and deleted through the storage protocol,
// beside a bare streaming loop over the same file database and a copy of the file with fsync on the same disk.
//
//   tessarin-bench-files [--mb 1024] [--server 127.0.0.1/3050 --user SYSDBA --password ...] FOLDER
//
// FOLDER receives an installation, the random source file and the copies; the source is removed at the end.

#include "cards/attachment_opening.h"
#include "cards/attachment_store.h"
#include "platform/sqlite_db.h"
#include "core/program.h"
#include "data/new_installation.h"
#include "platform/file_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

QTextStream out(stdout);

qint64 statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Runs the work; answers seconds and the resident peak above the resident size before, in MB.
std::pair<double, double> measure(const std::function<void()>& work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");  // resets the peak
    clear.close();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    work();
    const double seconds = t.nsecsElapsed() / 1e9;
    return {seconds, (statusKb("VmHWM:") - before) / 1024.0};
}

void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

double copyWithFsync(const QString& from, const QString& to)
{
    return measure([&] {
               QFile::remove(to);
               QFile::copy(from, to);
               syncFile(to);
           })
        .first;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int mb = 1024;
    QString server, user = QStringLiteral("SYSDBA"), password;
    QString folder;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--mb") && !args.isEmpty())
            mb = args.takeFirst().toInt();
        else if (a == QLatin1String("--server") && !args.isEmpty())
            server = args.takeFirst();
        else if (a == QLatin1String("--user") && !args.isEmpty())
            user = args.takeFirst();
        else if (a == QLatin1String("--password") && !args.isEmpty())
            password = args.takeFirst();
        else
            folder = a;
    }
    if (folder.isEmpty()) {
        out << "usage: tessarin-bench-files [--mb N] [--server host/port --user U --password P] FOLDER\n";
        return 2;
    }
    const QString inst = folder + QStringLiteral("/installation");
    QDir(inst).removeRecursively();
    NewInstallationOptions options;
    options.folder = inst;
    options.adminPassword = QStringLiteral("bench");
    CreateInstallation(options);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder + QStringLiteral("/cache")));

    const QString source = folder + QStringLiteral("/source.bin");
    {
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < mb; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            f.write(chunk);
        }
    }
    syncFile(source);

    Program program(inst, nullptr, nullptr);
    program.openMainDb(inst + QStringLiteral("/LtrBase.BKP"));
    program.CurrentUser.UserName = QStringLiteral("bench");
    // The document the attachments belong to: the store refuses files of a document that does not exist.
    program.mainDb().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NOMER_DOC], [USER_ADD]) VALUES (?, ?, ?)"),
                          {QStringLiteral("B1"), QStringLiteral("B1"), QStringLiteral("bench")});
    if (server.isEmpty()) {
        program.openFileDb(QString(), inst + QStringLiteral("/BASEFILE.FDB"));
    } else {
        // The server's file: in a folder the server can write.
        const QString path = folder + QStringLiteral("/server/BASEFILE.FDB");
        QDir().mkpath(folder + QStringLiteral("/server"));
        QFile::setPermissions(folder + QStringLiteral("/server"), QFile::Permissions(0x7777));
        QFile::remove(path);
        FileDatabase::create(server, path, user, password);
        program.Install.fbUser = user;
        program.Install.fbPassword = password;
        program.openFileDb(server, path);
    }
    FileDatabase& fdb = program.fileDb();

    const double cp = copyWithFsync(source, folder + QStringLiteral("/copy.bin"));
    QFile::remove(folder + QStringLiteral("/copy.bin"));

    // Bare loops: the file streamed into a byte row and out again through the file database alone. A first,
    // untimed round grows the database file by two copies (a replacement holds the old and the new bytes until
    // it commits), so every timed round writes into pages the file already has.
    auto collect = [&](qint64 id) {
        fdb.deleteFile(FileDatabase::Table::Doc, id);
        fdb.commit();
        fdb.hasFile(FileDatabase::Table::Doc, id);  // the engine frees the deleted row's pages on this visit
        fdb.commit();
    };
    for (qint64 id : {900001, 900002}) {
        QFile f(source);
        f.open(QIODevice::ReadOnly);
        fdb.assignBlob(FileDatabase::Table::Doc, id, fdb.writeBlob(f));
        fdb.commit();
    }
    collect(900001);
    collect(900002);
    const auto bareStore = measure([&] {
        QFile f(source);
        f.open(QIODevice::ReadOnly);
        fdb.assignBlob(FileDatabase::Table::Doc, 900000, fdb.writeBlob(f));
        fdb.commit();
    });
    const auto bareRead = measure([&] {
        QFile f(folder + QStringLiteral("/bare-out.bin"));
        f.open(QIODevice::WriteOnly);
        fdb.readFile(FileDatabase::Table::Doc, 900000, f);
        fdb.commit();
        f.close();
        syncFile(f.fileName());
    });
    QFile::remove(folder + QStringLiteral("/bare-out.bin"));
    collect(900000);

    AttachmentStore store(program, Register::Internal);
    qint64 code = 0;
    const auto stored = measure([&] {
        code = store.store({QStringLiteral("B1"), source, QStringLiteral("bench"), QStringLiteral("source.bin")},
                           {QStringLiteral("Добавление файла"), QStringLiteral("bench"), QStringLiteral("1")});
    });
    QString copy;
    const auto opened = measure([&] {
        copy = WriteOutAttachment(store, code, AttachmentCopyFolder(), QStringLiteral("bench"),
                                  QStringLiteral("source.bin"));
        syncFile(copy);
    });
    const bool same = QFile(copy).size() == QFile(source).size();
    QFile::remove(copy);
    qint64 current = code;  // a replaced file's row has a new Код
    const auto replaced = measure([&] {
        current = store.replace(code, {QStringLiteral("B1"), source, QStringLiteral("bench"), QStringLiteral("1.bin")}, {});
    });
    const auto removed = measure([&] { store.remove(current, {}); });

    out << "file " << mb << " MB, " << (server.isEmpty() ? QStringLiteral("embedded") : QStringLiteral("server ") + server)
        << (same ? "" : "  (COPY SIZE DIFFERS)") << "\n";
    out << QStringLiteral("cp + fsync            %1 s\n").arg(cp, 0, 'f', 2);
    out << QStringLiteral("bare store loop       %1 s\n").arg(bareStore.first, 0, 'f', 2);
    out << QStringLiteral("bare read loop+fsync  %1 s\n").arg(bareRead.first, 0, 'f', 2);
    auto row = [&](const char* name, std::pair<double, double> m, double bare) {
        out << QStringLiteral("%1 %2 s  peak +%3 MB  %4x bare  %5x cp\n")
                   .arg(QString::fromLatin1(name), -20)
                   .arg(m.first, 0, 'f', 2)
                   .arg(m.second, 0, 'f', 1)
                   .arg(bare > 0 ? m.first / bare : 0, 0, 'f', 2)
                   .arg(cp > 0 ? m.first / cp : 0, 0, 'f', 2);
    };
    row("store", stored, bareStore.first);
    row("open (+fsync)", opened, bareRead.first);
    row("replace", replaced, bareStore.first);
    row("delete", removed, 0);
    out.flush();
    QFile::remove(source);
    program.closeMainDb();
    fdb.close();
    QDir(inst).removeRecursively();
    QDir(folder + QStringLiteral("/server")).removeRecursively();
    return 0;
}
