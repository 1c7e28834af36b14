/*
 * Drives one database class through writing, reading, deleting, commit and rollback against
 * Firebird files in temporary folders, and through the failures it has to report. An empty server
 * string selects the engine inside this process; the server tests take host, user and password
 * from the environment and skip when no server is named. Both kinds share exercise(), which keeps
 * a writing and a reading connection side by side, so that what one commits can be told from what
 * it merely wrote. put() is the common write path: it streams bytes into a blob, then ties the
 * blob to a table's key, and the caller decides whether to commit. The lock tests change the
 * process environment, which ScopedEnvironment puts back when the test returns.
 */
#include "platform/file_database.h"

#include "fixtures/support.h"
#include "platform/private_folder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QProcess>
#include <QDir>
#include <QTemporaryFile>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets (or with a null value removes) environment variables for the life of the object.
class ScopedEnvironment {
public:
    // Notes the present state before changing it. A null value removes the variable, while an
    // empty value that is not null sets it to empty. The name is kept as a pointer, so it must
    // outlive this object; string literals do.
    void set(const char* name, const QByteArray& value)
    {
        saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // Undone in reverse, so that a variable set twice ends with its first value: with X=1, set
        // to 2 and then 3, the notes hold 1 and 2, and the walk back restores 2, then 1.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->was)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        // Tells a variable that was unset from one that was set to an empty text.
        bool was;
        QByteArray value;
    };
    QList<Saved> saved_;
};

// Ends every other user attachment of the database, as an administrator's "kill" or a server restart does to a
// workstation.
void endOtherAttachments(const QString& path)
{
    // The parameter block is a version byte, then a tag, a length byte and the bytes themselves.
    // For this user that is 1 + 1 + 1 + 6 = 9 bytes, the length passed to the attach call.
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    const QByteArray user("SYSDBA");
    dpb.append(char(isc_dpb_user_name)).append(char(user.size())).append(user);
    const QByteArray file = QFile::encodeName(path);
    ISC_STATUS_ARRAY status{};
    // The client library wants both handles zero before it fills them.
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // These calls answer nonzero on failure. A failed QVERIFY leaves this helper but not its
    // caller, which runs on with the test already marked as failed.
    QVERIFY(!isc_attach_database(status, 0, file.constData(), &db, short(dpb.size()), dpb.constData()));
    QVERIFY(!isc_start_transaction(status, &tr, 1, &db, 0, nullptr));
    // CURRENT_CONNECTION spares the attachment that runs the statement, and the system flag spares
    // the engine's own ones.
    QVERIFY(!isc_dsql_execute_immediate(status, &db, &tr, 0,
                                        "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                        "AND MON$SYSTEM_FLAG = 0",
                                        SQL_DIALECT_V6, nullptr));
    // The transaction has to end first: an attachment with an active one cannot be detached.
    QVERIFY(!isc_commit_transaction(status, &tr));
    isc_detach_database(status, &db);
}

// Byte i is (31 * i + 7) mod 256: 7, 38, 69 and so on up to 255, then 30. Neighbouring bytes
// differ, so a dropped or doubled byte shows in the comparison, which a run of equal bytes would
// hide.
QByteArray sampleBytes(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + 7) & 0xff);
    return b;
}

// Leaves the write uncommitted. The blob written first and the row it is assigned to belong to the
// same open transaction, so a rollback by the caller takes back both.
void put(FileDatabase& db, FileDatabase::Table table, qint64 id, const QByteArray& bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    db.assignBlob(table, id, db.writeBlob(source));
}

// Streams in and out at the segment edges, replaces, deletes, rolls back; a second connection sees what the
// first committed and nothing else.
void exercise(const QString& server, const QString& path, const QString& user, const QString& password)
{
    // Creating does not connect db; the open that follows does.
    FileDatabase::create(server, path, user, password);
    FileDatabase db;
    db.open(server, path, user, password);
    QVERIFY(db.isOpen());
    QCOMPARE(db.databaseName(), FileDatabase::databaseName(server, path));
    // Nothing, one byte, the three sizes around 65536 (65535 is the most a 16-bit length can hold)
    // and 3145745 bytes, which need many segments. Keys are index + 1, so key 2 holds one byte and
    // key 5 holds 65537.
    const QList<int> sizes{0, 1, 65535, 65536, 65537, 3 * 1024 * 1024 + 17};
    for (int i = 0; i < sizes.size(); ++i)
        put(db, FileDatabase::Table::Doc, i + 1, sampleBytes(sizes[i]));
    // The same key as a document's: the two tables number their rows independently.
    put(db, FileDatabase::Table::Ltr, 1, QByteArray("letter"));
    db.commit();

    FileDatabase other;
    other.open(server, path, user, password);
    for (int i = 0; i < sizes.size(); ++i) {
        QTemporaryFile out;
        QVERIFY(out.open());
        // A value no size can have, so a callback that was never called fails the comparison
        // below.
        qint64 told = -2;
        // Answering true lets the reading go on.
        QVERIFY(other.readFile(FileDatabase::Table::Doc, i + 1, out, [&](qint64, qint64 total) {
            told = total;
            return true;
        }));
        // An empty blob is left out of this check, since its reading need not report any progress.
        if (sizes[i] > 0)
            QCOMPARE(told, qint64(sizes[i]));  // the whole size is known while reading
        // The bytes are read back through the file's name, so they must have left this object's
        // buffer first.
        out.flush();
        QCOMPARE(out.size(), qint64(sizes[i]));
        QCOMPARE(readBytes(out.fileName()), sampleBytes(sizes[i]));
    }
    QCOMPARE(other.readFile(FileDatabase::Table::Ltr, 1).value(), QByteArray("letter"));
    // A missing key is an empty optional, not an exception.
    QVERIFY(!other.readFile(FileDatabase::Table::Ltr, 2).has_value());
    other.commit();

    // Assigning to an existing key replaces its bytes; a rollback leaves the committed ones.
    put(db, FileDatabase::Table::Ltr, 1, QByteArray("changed"));
    // The answer tells whether a row was there: key 2 was stored above, key 99 never.
    QVERIFY(db.deleteFile(FileDatabase::Table::Doc, 2));
    QVERIFY(!db.deleteFile(FileDatabase::Table::Doc, 99));
    // The writer sees its own uncommitted bytes while the other connection still reads the
    // committed ones.
    QCOMPARE(db.readFile(FileDatabase::Table::Ltr, 1).value(), QByteArray("changed"));
    QCOMPARE(other.readFile(FileDatabase::Table::Ltr, 1).value(), QByteArray("letter"));
    other.commit();
    // Takes back the replaced letter and the deletion together; the next two checks look at one
    // each.
    db.rollback();
    QCOMPARE(db.readFile(FileDatabase::Table::Ltr, 1).value(), QByteArray("letter"));
    QVERIFY(db.hasFile(FileDatabase::Table::Doc, 2));
    put(db, FileDatabase::Table::Ltr, 1, QByteArray("changed"));
    QVERIFY(db.deleteFile(FileDatabase::Table::Doc, 2));
    db.commit();
    QCOMPARE(other.readFile(FileDatabase::Table::Ltr, 1).value(), QByteArray("changed"));
    QVERIFY(!other.hasFile(FileDatabase::Table::Doc, 2));
    other.commit();

    // Cancelling a stream throws and leaves nothing behind.
    QBuffer source;
    source.setData(sampleBytes(200000));
    source.open(QIODevice::ReadOnly);
    // The callback answers false once 100000 of the 200000 bytes are reported, which stops the
    // stream midway. It also answers false for a wrong total.
    QVERIFY_THROWS_EXCEPTION(FileDatabaseCancelled, db.writeBlob(source, [](qint64 done, qint64 total) { return total == 200000 && done < 100000; }));
    db.rollback();

    other.close();
    db.close();
    QVERIFY(!db.isOpen());
    // Key 5 is stored and committed, so the exception comes from the closed connection; a missing
    // key would not throw.
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, db.readFile(FileDatabase::Table::Doc, 5));
}

}  // namespace

// The slots share no database: each makes its own temporary folder, and a skip ends just the slot
// that asks for it.
class TestFileDatabase : public QObject {
    Q_OBJECT
private slots:
    void embeddedEngine();
    void missingFileIsNotCreated();
    void throughTheServer();
    void serverRefusesWrongPasswordAndUnreachableHost();
    void lostConnectionIsOpenedAgain();
    void lockFolderIsTheUsersOwn();
    void heldEngineLockIsNamedInsteadOfWaited();
};

void TestFileDatabase::embeddedEngine()
{
    QTemporaryDir dir;
    exercise(QString(), dir.filePath(QStringLiteral("BASEFILE.FDB")), QStringLiteral("SYSDBA"), QStringLiteral("pw"));
}

// A connection ended under the program is opened again on the next use; work of a transaction open on it fails
// with a message and is gone after the rollback; an explicit close is not undone.
void TestFileDatabase::lostConnectionIsOpenedAgain()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BASEFILE.FDB"));
    FileDatabase::create(QString(), path, QStringLiteral("SYSDBA"), QStringLiteral("pw"));
    FileDatabase db;
    db.open(QString(), path, QStringLiteral("SYSDBA"), QStringLiteral("pw"));
    put(db, FileDatabase::Table::Doc, 1, QByteArray("one"));
    db.commit();

    // Between transactions: the next use works at once.
    endOtherAttachments(path);
    // The first use after the loss must succeed by itself, with no open() or rollback() by the
    // caller.
    QCOMPARE(db.readFile(FileDatabase::Table::Doc, 1).value(), QByteArray("one"));
    db.commit();
    put(db, FileDatabase::Table::Doc, 2, QByteArray("two"));
    db.commit();

    // Within a transaction: its statement fails and says why; after the rollback every use works again.
    put(db, FileDatabase::Table::Doc, 3, QByteArray("three"));
    // Key 3 is written but not committed here, so it is lost with the connection.
    endOtherAttachments(path);
    try {
        // The commit stands in the try block too, so the loss may surface at either call. QFAIL
        // returns from the slot without throwing, so the handler cannot swallow it.
        put(db, FileDatabase::Table::Doc, 4, QByteArray("four"));
        db.commit();
        QFAIL("written on an ended connection");
    } catch (const FileDatabaseError& e) {
        QVERIFY(!e.message().isEmpty());
    }
    // Needed before further use: it gives up the transaction that died with the connection.
    db.rollback();
    QVERIFY(db.isOpen());
    put(db, FileDatabase::Table::Doc, 5, QByteArray("five"));
    QVERIFY(db.deleteFile(FileDatabase::Table::Doc, 2));
    db.commit();
    QCOMPARE(db.readFile(FileDatabase::Table::Doc, 5).value(), QByteArray("five"));
    QVERIFY(!db.hasFile(FileDatabase::Table::Doc, 2));
    // Neither key 3, written before the loss, nor key 4, refused after it, may have come back with
    // the new connection.
    QVERIFY(!db.hasFile(FileDatabase::Table::Doc, 3));
    QVERIFY(!db.hasFile(FileDatabase::Table::Doc, 4));
    db.commit();

    db.close();
    QVERIFY(!db.isOpen());
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, db.readFile(FileDatabase::Table::Doc, 1));
}

void TestFileDatabase::lockFolderIsTheUsersOwn()
{
    // Without XDG_RUNTIME_DIR the engine's locks go to tessarin-$USER in the temporary folder.
    QTemporaryDir tmp;
    const QByteArray user = "h4user";
    const QString base = tmp.filePath(QStringLiteral("tessarin-h4user"));
    const QString file = tmp.filePath(QStringLiteral("BASEFILE.FDB"));
    // Declared after the folder, so the variables are restored before the folder is removed.
    ScopedEnvironment env;
    // A null array removes the variable; a set one would take the place of the folder under test.
    env.set("XDG_RUNTIME_DIR", QByteArray());
    env.set("FIREBIRD_LOCK", QByteArray());
    env.set("TMPDIR", QFile::encodeName(tmp.path()));
    env.set("USER", user);

    // Made by another user: refused, named, nothing written into it.
    QVERIFY(QDir().mkdir(base));
    // Only root can give a folder away. For root a failed chown fails the test; for others the
    // result is ignored and the next step skips the rest.
    QVERIFY(::chown(QFile::encodeName(base).constData(), 4242, 4242) == 0 || ::getuid() != 0);
    if (::getuid() != 0)
        QSKIP("giving a folder to another user needs root");
    try {
        FileDatabase::create(QString(), file, QStringLiteral("SYSDBA"), QStringLiteral("pw"));
        QFAIL("a lock folder of another user was used");
    } catch (const FileDatabaseError& e) {
        QVERIFY2(e.message().contains(base) && e.message().contains(QStringLiteral("другому пользователю")),
                 qPrintable(e.message()));
    }
    // The refusal must come before any effect: no lock file in the folder, no database file, and
    // no lock folder left in the environment.
    QVERIFY(QDir(base).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    QVERIFY(!QFile::exists(file));
    QVERIFY(qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"));

    // A symbolic link in its place is refused as well.
    QVERIFY(QDir(base).removeRecursively());
    // The link leads to a folder the user does own, so checking the target's owner alone would
    // accept it.
    QVERIFY(QFile::link(tmp.path(), base));
    QVERIFY_THROWS_EXCEPTION(FileError, UserRuntimeFolder());
    QVERIFY(QFile::remove(base));

    // Missing: made 0700 (whatever the umask), and its lock folder too.
    const mode_t saved = ::umask(0);
    // With a umask of 0 a plain mkdir would give 0777, so the 0700 checked below has to be set by
    // the function itself.
    const QString made = UserRuntimeFolder();
    ::umask(saved);
    QCOMPARE(made, base);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(base).constData(), &st) == 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(st.st_uid, ::getuid());
}

void TestFileDatabase::heldEngineLockIsNamedInsteadOfWaited()
{
    // A program stopped halfway through the engine's shutdown keeps the engine's start-up lock.
    QTemporaryDir locks;
    QProcess holder;
    // An empty answer means the helper process now holds the lock; otherwise it is the reason it
    // does not.
    const QString failed = holdEngineLock(holder, locks.path());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    ScopedEnvironment env;
    // Points the engine at the folder whose lock is held.
    env.set("FIREBIRD_LOCK", QFile::encodeName(locks.path()));
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    try {
        FileDatabase::create(QString(), dir.filePath(QStringLiteral("BASEFILE.FDB")), QStringLiteral("SYSDBA"),
                             QStringLiteral("pw"));
        QFAIL("the engine started under a held lock");
    } catch (const FileDatabaseEngineLocked& e) {
        // The message has to name the holder's process number and the lock file, so that the user
        // can find and end that process.
        QVERIFY2(e.message().contains(QStringLiteral("процессом %1").arg(holder.processId()))
                     && e.message().contains(locks.filePath(QStringLiteral("fb_init"))),
                 qPrintable(e.message()));
    }
    // The holder lives until the kill below, so an engine that simply waited for the lock would
    // not come back within this bound.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    holder.kill();
    QVERIFY(holder.waitForFinished(5000));
}

void TestFileDatabase::missingFileIsNotCreated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BASEFILE.FDB"));
    FileDatabase db;
    try {
        db.open(QString(), path, QStringLiteral("SYSDBA"), QStringLiteral("pw"));
        QFAIL("a missing file database opened");
    } catch (const FileDatabaseError& e) {
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY(!db.isOpen());
    // A failed open must not leave a new, empty database where the real one was expected.
    QVERIFY(!QFile::exists(path));
}

void TestFileDatabase::throughTheServer()
{
    const QString server = qEnvironmentVariable("TESSARIN_FB_SERVER");
    if (server.isEmpty())
        QSKIP("TESSARIN_FB_SERVER is not set (the test command starts a Firebird server and sets it)");
    QTemporaryDir dir;
    // QTemporaryDir admits its owner alone, but the server process creates the file and may run
    // under another account. The hex digits are Qt's owner, user, group and other sets, 7 being
    // read, write and execute.
    QFile::setPermissions(dir.path(), QFile::Permissions(0x7777));
    exercise(server, dir.filePath(QStringLiteral("BASEFILE.FDB")), qEnvironmentVariable("TESSARIN_FB_USER"),
             qEnvironmentVariable("TESSARIN_FB_PASSWORD"));
}

void TestFileDatabase::serverRefusesWrongPasswordAndUnreachableHost()
{
    const QString server = qEnvironmentVariable("TESSARIN_FB_SERVER");
    if (server.isEmpty())
        QSKIP("TESSARIN_FB_SERVER is not set");
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::Permissions(0x7777));
    const QString path = dir.filePath(QStringLiteral("BASEFILE.FDB"));
    const QString user = qEnvironmentVariable("TESSARIN_FB_USER");
    // The database exists and opens with the right password, so the refusal below is about the
    // password and not about a missing file.
    FileDatabase::create(server, path, user, qEnvironmentVariable("TESSARIN_FB_PASSWORD"));
    FileDatabase db;
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, db.open(server, path, user, QStringLiteral("not-the-password")));
    QVERIFY(!db.isOpen());
    // The part after the slash is the port; port 1 is one where no Firebird server is expected.
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, db.open(QStringLiteral("127.0.0.1/1"), path, user, QStringLiteral("x")));
}

QTEST_MAIN(TestFileDatabase)
#include "test_file_database.moc"
