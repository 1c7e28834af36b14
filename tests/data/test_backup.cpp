// Backup archives: what they hold, and restores that replace the current files only with checked ones.

#include "core/program.h"
#include "data/backup.h"
#include "fixtures/support.h"
#include "platform/errors.h"
#include "platform/file_database.h"
#include "platform/sqlite_db.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every file under the folder with a hash of its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // Keys are paths relative to the folder and QMap keeps them sorted, so two snapshots compare
    // equal exactly when the same files hold the same bytes. Hidden files are listed too, so a
    // leftover such as .restore-* shows as a difference; an empty folder does not.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path),
                     QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256));
    }
    return files;
}

// One entry to put into a hand-made archive. With link set, data is the path the link points to,
// not file content.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool link = false;
};

// Names go in exactly as given and in list order, with no check for repeats, which is what lets a
// test build archives holding "../" paths, absolute paths or the same name twice.
void writeZip(const QString& path, const QList<ZipEntry>& entries)
{
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    for (const ZipEntry& e : entries) {
        QuaZipNewInfo info(e.name);
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes. Octal 0120777
        // is a symbolic link with all permissions, hence the shift by 16.
        if (e.link)
            info.externalAttr = quint32(0120777) << 16;
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::WriteOnly, info));
        f.write(e.data);
        f.close();
    }
    zip.close();
}

// An installation with its key, the current files and a place for archives.
struct Frame {
    Frame() : p(inst.folder())
    {
        key = p->Install.dbPassword;
        main = inst.file(QStringLiteral("LtrBase.BKP"));
        files = inst.file(QStringLiteral("BASEFILE.FDB"));
        // Plain bytes are enough here: the tests using this file compare it byte for byte and do
        // not open it as a database themselves.
        if (!QFileInfo::exists(files)) {
            QFile f(files);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("file database bytes");
        }
    }
    // Archives lie outside the installation folder, so writing one never shows in a snapshot of
    // that folder.
    QString archive(const QString& name) const { return out.filePath(name); }
    // Marks are rows a test can look for later to tell one state of the main database from
    // another. The connection is opened per call and given up on return, so the test holds none
    // while a backup or restore runs.
    void addMark(const QString& mark)
    {
        auto db = SqliteDb::open(main, key);
        db->exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO]) VALUES (?)"), {mark});
    }
    // Takes the path as an argument so that it can also look into the files set aside in OLDBASE.
    bool hasMark(const QString& file, const QString& mark)
    {
        auto db = SqliteDb::open(file, key, SqliteDb::Mode::ReadOnly);
        return db->scalar(QStringLiteral("SELECT count(*) FROM [JurnalEdit] WHERE [TYPE_DO] = ?"), {mark}).toInt() > 0;
    }

    // Must stay declared before p: members are built in declaration order and p is constructed
    // from inst.folder(). On destruction p goes first, while the folder still exists.
    TestInstallation inst;
    TestProgram p;
    QString key, main, files;
    QTemporaryDir out;
};

// The backup state bits of a Firebird database's header page (0: normal, 0x400: copied under the backup lock).
int backupState(const QByteArray& header)
{
    // The field is little-endian and the mask keeps bits 10 and 11. Bytes 0x00 and 0x04 at offsets
    // 42 and 43 give 0x0400, the locked state. The header passed in needs at least 44 bytes;
    // callers cut 64.
    return (uchar(header.at(42)) | uchar(header.at(43)) << 8) & 0x0C00;
}

// Returns an empty array when the archive does not open, the name is not in it or the entry cannot
// be read, so the result does not tell these from an entry that is empty.
QByteArray zipEntry(const QString& archive, const QString& name)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name))
        return {};
    QuaZipFile f(&zip);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file database on the Firebird server the test command starts.
struct ServerFiles {
    ServerFiles()
    {
        // QTemporaryDir makes a folder for its owner alone. The server may run under another
        // account and must still create the database here, and the .delta file beside it during a
        // backup.
        QFile::setPermissions(dir.path(), QFile::Permissions(0x7777));
        held = {qEnvironmentVariable("TESSARIN_FB_SERVER"), dir.filePath(QStringLiteral("BASEFILE.FDB")),
                qEnvironmentVariable("TESSARIN_FB_USER"), qEnvironmentVariable("TESSARIN_FB_PASSWORD")};
        FileDatabase::create(held.server, held.path, held.user, held.password);
    }
    // The array is taken by value because QBuffer needs a modifiable one that outlives it. The
    // connection ends on return, which matters because a backup is refused while another one is
    // attached.
    void put(qint64 id, QByteArray bytes) const
    {
        FileDatabase db;
        db.open(held.server, held.path, held.user, held.password);
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        // The blob is written first and its result then tied to the row; both belong to the
        // transaction that the commit below ends.
        db.assignBlob(FileDatabase::Table::Doc, id, db.writeBlob(source));
        db.commit();
    }
    QTemporaryDir dir;
    FileDbServer held;
};

}  // namespace

// Tests that touch files each build their own Frame, so none relies on what another left behind.
// The slots ending in _data supply the rows for the slot of the same name.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void archiveName_data();
    void archiveName();
    void backupHoldsBothFiles();
    void backupLeavesOutMissingFiles();
    void backupStoppedKeepsOldArchive();
    void restoreRoundTrip();
    void hostileArchivesChangeNothing_data();
    void hostileArchivesChangeNothing();
    void failedRenamePutsFilesBack();
    void serverHeldFileDatabase();
};

void TestBackup::archiveName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("archive");
    QTest::newRow("typed") << "/t/bak" << "/t/bak.RCB";
    QTest::newRow("chosen upper") << "/t/bak.RCB" << "/t/bak.RCB";
    QTest::newRow("chosen lower") << "/t/bak.rcb" << "/t/bak.rcb";
    // Another extension is kept and the archive's own is added after it, while .RCB in either
    // letter case is taken as it stands.
    QTest::newRow("other extension") << "/t/bak.zip" << "/t/bak.zip.RCB";
}

void TestBackup::archiveName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, archive);
    QCOMPARE(BackupArchiveName(chosen), archive);
}

void TestBackup::backupHoldsBothFiles()
{
    Frame f;
    const QString archive = f.archive(QStringLiteral("copy.RCB"));
    const BackupResult r = WriteBackup(archive, {f.main, f.key, f.files});
    QCOMPARE(r.written, (QStringList{kMainEntry, kFileEntry}));
    QVERIFY(r.missing.isEmpty());
    // Hidden files are listed as well, so a temporary file left beside the archive would fail
    // this.
    QCOMPARE(QDir(f.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("copy.RCB")});

    // Any zip reader lists exactly the two entries, deflated, with the files' bytes.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile, hashlib\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "for i in z.infolist():\n"
                                 "    print(i.filename, i.compress_type, hashlib.sha256(z.read(i)).hexdigest())\n"),
                  archive});
    // Also false when python3 cannot be started, so the test needs it on the path.
    QVERIFY(python.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto hash = [](const QString& file) {
        return QString::fromLatin1(QCryptographicHash::hash(readBytes(file), QCryptographicHash::Sha256).toHex());
    };
    // 8 is zip's number for deflate. The lines come in the archive's own order, so this also fixes
    // that the main database is the first entry, and it pins both entry names as literal text.
    QCOMPARE(lines, (QStringList{QStringLiteral("LtrBase.BKP 8 ") + hash(f.main),
                                 QStringLiteral("BASEFILE.FDB 8 ") + hash(f.files)}));
}

void TestBackup::backupLeavesOutMissingFiles()
{
    Frame f;
    // One missing source is reported in the result and does not fail the backup; the next case
    // shows that losing both does.
    QVERIFY(QFile::remove(f.files));
    const BackupResult r = WriteBackup(f.archive(QStringLiteral("a.RCB")), {f.main, f.key, f.files});
    QCOMPARE(r.written, QStringList{kMainEntry});
    QCOMPARE(r.missing, QStringList{kFileEntry});

    // Neither file: no archive and an error.
    QVERIFY_THROWS_EXCEPTION(ArchiveError,
                             WriteBackup(f.archive(QStringLiteral("b.RCB")), {f.inst.file("none.BKP"), f.key, f.files}));
    // The failed call must not leave an empty or partial archive under the chosen name.
    QVERIFY(!QFileInfo::exists(f.archive(QStringLiteral("b.RCB"))));

    // A target that cannot be written.
    QVERIFY_THROWS_EXCEPTION(ArchiveError, WriteBackup(f.archive(QStringLiteral("no/such/folder/c.RCB")),
                                                       {f.main, f.key, f.files}));
}

void TestBackup::backupStoppedKeepsOldArchive()
{
    Frame f;
    const QString archive = f.archive(QStringLiteral("old.RCB"));
    {
        QFile old(archive);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older archive");
    }
    // The progress callback answers false at its first call, which stops the backup and surfaces
    // as ArchiveError.
    QVERIFY_THROWS_EXCEPTION(ArchiveError,
                             WriteBackup(archive, {f.main, f.key, f.files}, [](qint64, qint64) { return false; }));
    // The old archive may be replaced only by a finished one, so a stopped backup leaves its bytes
    // as they were.
    QCOMPARE(readBytes(archive), QByteArray("an older archive"));
    QCOMPARE(QDir(f.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.RCB")});
}

void TestBackup::restoreRoundTrip()
{
    Frame f;
    f.addMark(QStringLiteral("in the copy"));
    const QString archive = f.archive(QStringLiteral("copy.RCB"));
    WriteBackup(archive, {f.main, f.key, f.files});
    f.addMark(QStringLiteral("after the copy"));
    // Marks go to the main database alone, so the file database still has the bytes that were
    // archived.
    const QByteArray currentFiles = readBytes(f.files);

    // The second round meets an OLDBASE that already holds a replaced file, which must not be
    // overwritten.
    for (int round = 0; round < 2; ++round) {
        RestoredBackup r = PrepareRestore(archive, f.inst.folder(), f.key);
        CompleteRestore(r, f.main, f.files);
    }
    QVERIFY(f.hasMark(f.main, QStringLiteral("in the copy")));
    QVERIFY(!f.hasMark(f.main, QStringLiteral("after the copy")));
    QCOMPARE(readBytes(f.files), currentFiles);  // the copy's file database is that one

    // The file replaced first stays in OLDBASE beside the one replaced second.
    const QDir old(f.inst.file(QStringLiteral("OLDBASE")));
    QStringList mains = old.entryList({QStringLiteral("LtrBase.BKP*")}, QDir::Files);
    QCOMPARE(mains.size(), 2);
    QVERIFY(mains.contains(QStringLiteral("LtrBase.BKP")));
    // The mark is looked for under the remaining, longer name: the plain name belongs to the file
    // replaced last, and the one replaced first was given another name.
    mains.removeAll(QStringLiteral("LtrBase.BKP"));
    QVERIFY(f.hasMark(old.filePath(mains.first()), QStringLiteral("after the copy")));
    // The working files of both restores must be gone from the installation folder.
    QCOMPARE(QDir(f.inst.folder()).entryList({QStringLiteral(".restore-*")}, QDir::Files | QDir::Hidden), QStringList());
}

void TestBackup::hostileArchivesChangeNothing_data()
{
    // The number picks the case in the test's switch, so a new row needs a matching case there.
    QTest::addColumn<int>("kind");
    QTest::newRow("not a zip") << 0;
    QTest::newRow("only ../LtrBase.BKP") << 1;
    QTest::newRow("absolute name beside a bad database") << 2;
    QTest::newRow("linked entry") << 3;
    QTest::newRow("entry twice") << 4;
    QTest::newRow("corrupt database") << 5;
    QTest::newRow("database with another key") << 6;
}

void TestBackup::hostileArchivesChangeNothing()
{
    QFETCH(int, kind);
    Frame f;
    const QString archive = f.archive(QStringLiteral("x.RCB"));
    // A good database under the right key. Kinds 1 and 4 archive it unchanged, so what must get
    // them refused is the entry's path or its repetition, not its content.
    const QByteArray database = readBytes(f.main);
    // Lies apart from the installation, so the foreign database made in it does not enter the
    // snapshots.
    QTemporaryDir otherInstallation;
    switch (kind) {
    case 0: {
        QFile text(archive);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is no archive");
        break;
    }
    case 1: writeZip(archive, {{QStringLiteral("../LtrBase.BKP"), database}}); break;
    case 2: writeZip(archive, {{QStringLiteral("/tmp/evil"), "x"}, {kMainEntry, "not a database"}}); break;
    case 3: writeZip(archive, {{kMainEntry, "/etc/passwd", true}}); break;
    case 4: writeZip(archive, {{kMainEntry, database}, {kMainEntry, database}}); break;
    // The first half is genuine and the tail is filler, so the file starts like a proper database
    // and the damage comes later. A database of 100,000 bytes would become 50,000 good bytes and
    // 8,192 of filler.
    case 5: writeZip(archive, {{kMainEntry, database.left(database.size() / 2) + QByteArray(8192, '\xAB')}}); break;
    case 6: {
        const QString other = otherInstallation.filePath(QStringLiteral("other.BKP"));
        // Well formed under its own key, so the key is what sets it apart. The connection is a
        // temporary that ends with this statement, before the file is read back.
        SqliteDb::open(other, QStringLiteral("another key"), SqliteDb::Mode::Create)
            ->exec(QStringLiteral("CREATE TABLE REG (Код INTEGER PRIMARY KEY)"));
        writeZip(archive, {{kMainEntry, readBytes(other)}});
        break;
    }
    }
    // Taken after the fixture is complete and right before the restore, so a difference can come
    // only from PrepareRestore.
    const auto before = snapshot(f.inst.folder());
    try {
        RestoredBackup r = PrepareRestore(archive, f.inst.folder(), f.key);
        // Reached only if PrepareRestore did not throw. Any AppError counts as a refusal; which
        // kind it is does not matter here.
        QFAIL("the archive was taken");
    } catch (const AppError&) {
    }
    QCOMPARE(snapshot(f.inst.folder()), before);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil")));
    // This path is beside the installation folder, where the snapshot does not look.
    QVERIFY(!QFileInfo::exists(f.inst.file(QStringLiteral("../LtrBase.BKP"))));
}

void TestBackup::failedRenamePutsFilesBack()
{
    Frame f;
    const QString archive = f.archive(QStringLiteral("copy.RCB"));
    WriteBackup(archive, {f.main, f.key, f.files});
    // Added after the backup, so the current main database differs from the archived one and the
    // test can tell which of them is in place at the end.
    f.addMark(QStringLiteral("current"));
    const auto before = snapshot(f.inst.folder());

    RestoredBackup r = PrepareRestore(archive, f.inst.folder(), f.key);
    // The file database's place cannot take the file: the main database moved aside comes back.
    QVERIFY_THROWS_EXCEPTION(FileError, CompleteRestore(r, f.main, f.inst.file(QStringLiteral("gone/BASEFILE.FDB"))));
    QVERIFY(f.hasMark(f.main, QStringLiteral("current")));
    auto after = snapshot(f.inst.folder());
    // The filter matches anywhere in the relative path, so a main database still lying in OLDBASE
    // would appear as an extra name. Other files are not compared, since the prepared restore is
    // still alive here.
    QCOMPARE(after.keys().filter(QStringLiteral("LtrBase")), before.keys().filter(QStringLiteral("LtrBase")));
    QCOMPARE(after.value(QStringLiteral("LtrBase.BKP")), before.value(QStringLiteral("LtrBase.BKP")));
}

void TestBackup::serverHeldFileDatabase()
{
    if (qEnvironmentVariableIsEmpty("TESSARIN_FB_SERVER"))
        QSKIP("TESSARIN_FB_SERVER is not set (the test command starts a Firebird server and sets it)");
    Frame f;
    ServerFiles s;
    // 2 << 20 is 2,097,152 bytes, which makes the file database large enough to be still copying
    // when the progress callbacks below act.
    s.put(1, QByteArray(2 << 20, 'a'));
    const QString archive = f.archive(QStringLiteral("copy.RCB"));
    // Progress counts the bytes of both files together with the main database first, so a value
    // above this size means the file database is being copied.
    const qint64 mainSize = QFileInfo(f.main).size();
    const BackupSources sources{f.main, f.key, s.held.path, s.held};

    // Another user attached: refused, nothing written, the database not left under the backup lock.
    {
        // The scope matters: this connection has to be gone before the checks after the block,
        // which expect the database to be free.
        FileDatabase other;
        other.open(s.held.server, s.held.path, s.held.user, s.held.password);
        QVERIFY_THROWS_EXCEPTION(FileDatabaseError, WriteBackup(archive, sources));
        QVERIFY_THROWS_EXCEPTION(FileDatabaseError, RefuseWhileFileDbInUse(s.held));
    }
    QVERIFY(!QFileInfo::exists(archive));
    // No longer throws once the other connection is closed; an exception here would fail the test.
    RefuseWhileFileDbInUse(s.held);

    // Stopped while the file database is copied: the lock is ended all the same.
    QVERIFY_THROWS_EXCEPTION(ArchiveError, WriteBackup(archive, sources, [&](qint64 done, qint64) {
                                 // With a main database of 100,000 bytes the calls up to 100,000
                                 // let the copy go on, and the first one above it stops the backup
                                 // inside the file database.
                                 return done <= mainSize;
                             }));
    QCOMPARE(backupState(readBytes(s.held.path).left(64)), 0);
    // Firebird collects changes in the .delta file while the backup lock is held and merges them
    // back when it ends, so a remaining file would mean the lock was not properly ended.
    QVERIFY(!QFileInfo::exists(s.held.path + QStringLiteral(".delta")));

    // A row written while the copy runs goes to the live database, not into the copy.
    bool written = false;
    WriteBackup(archive, sources, [&](qint64 done, qint64) {
        // The callback runs many times; the flag keeps the row from being written more than once.
        if (done > mainSize && !written) {
            s.put(2, "written meanwhile");
            written = true;
        }
        return true;
    });
    // Without this the later checks on row 2 could pass or fail for the wrong reason, because the
    // write might never have happened during the copy.
    QVERIFY(written);
    QCOMPARE(backupState(readBytes(s.held.path).left(64)), 0);
    QVERIFY(!QFileInfo::exists(s.held.path + QStringLiteral(".delta")));
    // The archived bytes were taken under the lock and still say so in their header, unlike the
    // live file, which is back to 0.
    QCOMPARE(backupState(zipEntry(archive, kFileEntry).left(64)), 0x400);
    {
        FileDatabase live;
        live.open(s.held.server, s.held.path, s.held.user, s.held.password);
        QVERIFY(live.hasFile(FileDatabase::Table::Doc, 1));
        QVERIFY(live.hasFile(FileDatabase::Table::Doc, 2));
    }

    // The restore fixes the copy up; it opens with the row of before the copy only.
    RestoredBackup r = PrepareRestore(archive, f.inst.folder(), f.key, [&](const QString& file) {
        FileDatabase check;
        check.open(QString(), file, s.held.user, s.held.password);
    });
    {
        // An attached user must block the replacement even after the restore is prepared. The
        // scope ends this connection before CompleteRestore moves the file.
        FileDatabase other;
        other.open(s.held.server, s.held.path, s.held.user, s.held.password);
        QVERIFY_THROWS_EXCEPTION(FileDatabaseError, RefuseWhileFileDbInUse(s.held));
    }
    RefuseWhileFileDbInUse(s.held);
    CompleteRestore(r, f.main, s.held.path);
    FileDatabase restored;
    restored.open(s.held.server, s.held.path, s.held.user, s.held.password);
    QCOMPARE(restored.readFile(FileDatabase::Table::Doc, 1), std::optional<QByteArray>(QByteArray(2 << 20, 'a')));
    // Row 2 was in the live database just before, so its absence shows that the file was really
    // replaced by the copy.
    QVERIFY(!restored.hasFile(FileDatabase::Table::Doc, 2));
    // The replaced file goes to the installation's OLDBASE although the live database lay in a
    // different folder.
    QVERIFY(QFileInfo::exists(f.inst.file(QStringLiteral("OLDBASE/BASEFILE.FDB"))));
}

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
