#include "platform/file_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray sampleBytes(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + 7) & 0xff);
    return b;
}

// Writes, reads back, replaces and deletes bytes; a second connection sees what the first committed.
void exercise(const QString& server, const QString& path, const QString& user, const QString& password)
{
    FileDatabase::create(server, path, user, password);
    FileDatabase db;
    db.open(server, path, user, password);
    QVERIFY(db.isOpen());
    QCOMPARE(db.databaseName(), FileDatabase::databaseName(server, path));
    const QByteArray big = sampleBytes(3 * 1024 * 1024 + 17);
    db.insertFile(FileDatabase::Table::Doc, 5, big);
    db.insertFile(FileDatabase::Table::Ltr, 5, QByteArray("letter"));
    db.insertFile(FileDatabase::Table::Doc, 6, QByteArray());
    QCOMPARE(db.readFile(FileDatabase::Table::Doc, 5).value(), big);
    QCOMPARE(db.readFile(FileDatabase::Table::Ltr, 5).value(), QByteArray("letter"));
    QVERIFY(!db.readFile(FileDatabase::Table::Ltr, 6).has_value());
    // The primary key refuses a second byte row for one attachment; the connection stays usable.
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, db.insertFile(FileDatabase::Table::Doc, 5, QByteArray("again")));
    db.updateFile(FileDatabase::Table::Ltr, 5, QByteArray("changed"));
    db.deleteFile(FileDatabase::Table::Doc, 6);

    FileDatabase other;
    other.open(server, path, user, password);
    QCOMPARE(other.readFile(FileDatabase::Table::Doc, 5).value(), big);
    QCOMPARE(other.readFile(FileDatabase::Table::Ltr, 5).value(), QByteArray("changed"));
    QVERIFY(!other.readFile(FileDatabase::Table::Doc, 6).has_value());
    other.close();
    db.close();
    QVERIFY(!db.isOpen());
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, db.readFile(FileDatabase::Table::Doc, 5));
}

}  // namespace

class TestFileDatabase : public QObject {
    Q_OBJECT
private slots:
    void embeddedEngine();
    void missingFileIsNotCreated();
    void throughTheServer();
    void serverRefusesWrongPasswordAndUnreachableHost();
};

void TestFileDatabase::embeddedEngine()
{
    QTemporaryDir dir;
    exercise(QString(), dir.filePath(QStringLiteral("BASEFILE.FDB")), QStringLiteral("SYSDBA"), QStringLiteral("pw"));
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
    QVERIFY(!QFile::exists(path));
}

void TestFileDatabase::throughTheServer()
{
    const QString server = qEnvironmentVariable("TESSARIN_FB_SERVER");
    if (server.isEmpty())
        QSKIP("TESSARIN_FB_SERVER is not set (the test command starts a Firebird server and sets it)");
    QTemporaryDir dir;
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
    FileDatabase::create(server, path, user, qEnvironmentVariable("TESSARIN_FB_PASSWORD"));
    FileDatabase db;
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, db.open(server, path, user, QStringLiteral("not-the-password")));
    QVERIFY(!db.isOpen());
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, db.open(QStringLiteral("127.0.0.1/1"), path, user, QStringLiteral("x")));
}

QTEST_MAIN(TestFileDatabase)
#include "test_file_database.moc"
