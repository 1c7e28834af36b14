#include "platform/sqlite_db.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::unique_ptr<SqliteDb> makeDb(const QString& path, const QString& key = QStringLiteral("k1"))
{
    auto db = SqliteDb::open(path, key, SqliteDb::Mode::Create);
    db->execScript(QStringLiteral(
        "CREATE TABLE T (Код INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT COLLATE NOCASE, D DATETEXT, "
        "M DATETIMETEXT, B BLOB, N NUMERIC);"));
    return db;
}

}  // namespace

class TestSqliteDb : public QObject {
    Q_OBJECT
private slots:
    void openingNeverCreatesAndRefusesBadFiles();
    void wrongKeyFailsWithoutTouchingTheFile();
    void textComparesWithoutLetterCase_data();
    void textComparesWithoutLetterCase();
    void likeUpperLowerAndRuDate();
    void valuesRoundTrip();
    void boundValuesAreNeverStatementText();
    void savepointsRollBackUnlessCommitted();
    void tableAndColumnNames();
};

void TestSqliteDb::openingNeverCreatesAndRefusesBadFiles()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.BKP"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, SqliteDb::open(missing, QStringLiteral("k")));
    QVERIFY(!QFile::exists(missing));

    const QString foreign = dir.filePath(QStringLiteral("foreign.BKP"));
    QFile f(foreign);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, SqliteDb::open(foreign, QStringLiteral("k")));
    QCOMPARE(fileBytes(foreign), QByteArray(8192, 'x'));
}

void TestSqliteDb::wrongKeyFailsWithoutTouchingTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.BKP"));
    makeDb(path)->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {QStringLiteral("x")});
    const QByteArray before = fileBytes(path);
    QVERIFY(!before.startsWith("SQLite format 3"));  // encrypted on disk
    try {
        SqliteDb::open(path, QStringLiteral("wrong"));
        QFAIL("a wrong key opened the database");
    } catch (const DatabaseError& e) {
        QCOMPARE(QString::fromLatin1(e.className()), QStringLiteral("DatabaseError"));
    }
    QCOMPARE(fileBytes(path), before);
    auto db = SqliteDb::open(path, QStringLiteral("k1"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT NAME FROM T")).toString(), QStringLiteral("x"));
}

void TestSqliteDb::textComparesWithoutLetterCase_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("equal");
    QTest::newRow("latin") << "Admin" << "aDMIN" << true;
    QTest::newRow("cyrillic") << "Иванов" << "иВАНОВ" << true;
    QTest::newRow("yo") << "Ёлкин" << "ёЛКИН" << true;
    QTest::newRow("mixed") << "Отдел IT" << "отдел it" << true;
    QTest::newRow("different") << "Иванов" << "Иванова" << false;
    QTest::newRow("e-yo differ") << "Елкин" << "Ёлкин" << false;
}

void TestSqliteDb::textComparesWithoutLetterCase()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, equal);
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    db->exec(QStringLiteral("CREATE INDEX ixName ON T (NAME)"));
    db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {stored});
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM T WHERE NAME = ?"), {typed}).toInt(), equal ? 1 : 0);
    QCOMPARE(compareNoCase(stored, typed) == 0, equal);
}

void TestSqliteDb::likeUpperLowerAndRuDate()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    for (const char* n : {"Договор поставки", "ДОГОВОР аренды", "Письмо", "100% готово", "a_b"})
        db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {QString::fromUtf8(n)});
    auto count = [&](const QString& where, const QVariantList& p) {
        return db->scalar(QStringLiteral("SELECT count(*) FROM T WHERE ") + where, p).toInt();
    };
    QCOMPARE(count(QStringLiteral("NAME LIKE ?"), {QStringLiteral("договор%")}), 2);
    QCOMPARE(count(QStringLiteral("NAME LIKE ?"), {QStringLiteral("%ПИСЬ%")}), 1);
    QCOMPARE(count(QStringLiteral("NAME LIKE ?"), {QStringLiteral("п_сьмо")}), 1);
    QCOMPARE(count(QStringLiteral("NAME LIKE ? ESCAPE '\\'"), {QStringLiteral("100\\%%")}), 1);
    QCOMPARE(count(QStringLiteral("NAME LIKE ? ESCAPE '\\'"), {QStringLiteral("a\\_b")}), 1);
    QCOMPARE(db->scalar(QStringLiteral("SELECT upper(?)"), {QStringLiteral("ёлка")}).toString(), QStringLiteral("ЁЛКА"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT lower(?)"), {QStringLiteral("ЁЛКА")}).toString(), QStringLiteral("ёлка"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT ru_date('05.03.2024')")).toString(), QStringLiteral("2024-03-05"));
    for (const char* bad : {"31.02.2024", "5.3.2024", "2024-03-05", "", "завтра"})
        QVERIFY2(db->scalar(QStringLiteral("SELECT ru_date(?)"), {QString::fromUtf8(bad)}).isNull(), bad);
    QVERIFY(db->scalar(QStringLiteral("SELECT ru_date(NULL)")).isNull());
    // Sorting follows the folded collation: Cyrillic letters in any case sort together.
    SqlRows rows = db->select(QStringLiteral("SELECT NAME FROM T WHERE NAME LIKE 'д%' ORDER BY NAME"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("ДОГОВОР аренды"));
    QCOMPARE(rows.value(1, 0).toString(), QStringLiteral("Договор поставки"));
}

void TestSqliteDb::valuesRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.BKP"));
    const QByteArray blob("\x00\x01\xff binary", 10);
    {
        auto db = makeDb(path);
        db->exec(QStringLiteral("INSERT INTO T (NAME, D, M, B, N) VALUES (?, ?, ?, ?, ?)"),
                 {QStringLiteral("Имя"), QDate(2024, 2, 29), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), blob, 12.5});
        QCOMPARE(db->lastInsertId(), 1);
        db->exec(QStringLiteral("INSERT INTO T (NAME, D) VALUES (?, ?)"), {QVariant(), QDate()});
    }
    auto db = SqliteDb::open(path, QStringLiteral("k1"));
    SqlRows rows = db->select(QStringLiteral("SELECT NAME, D, M, B, N, typeof(D) FROM T ORDER BY [Код]"));
    QCOMPARE(rows.value(0, QStringLiteral("NAME")).toString(), QStringLiteral("Имя"));
    QCOMPARE(rows.value(0, QStringLiteral("D")).toDate(), QDate(2024, 2, 29));
    QCOMPARE(rows.value(0, QStringLiteral("M")).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(rows.value(0, QStringLiteral("B")).toByteArray(), blob);
    QCOMPARE(rows.value(0, QStringLiteral("N")).toDouble(), 12.5);
    QCOMPARE(rows.value(0, 5).toString(), QStringLiteral("text"));
    QVERIFY(rows.value(1, QStringLiteral("NAME")).isNull());
    QVERIFY(rows.value(1, QStringLiteral("D")).isNull());
    QCOMPARE(db->scalar(QStringLiteral("SELECT D FROM T WHERE D = ?"), {QDate(2024, 2, 29)}).toDate(), QDate(2024, 2, 29));
}

void TestSqliteDb::boundValuesAreNeverStatementText()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    const QString evil = QStringLiteral("x'); DROP TABLE T; --");
    db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {evil});
    QCOMPARE(db->scalar(QStringLiteral("SELECT NAME FROM T")).toString(), evil);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {}));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db->exec(QStringLiteral("SELEC nonsense")));
    QCOMPARE(sqlName(QStringLiteral("a]b")), QStringLiteral("[ab]"));
}

void TestSqliteDb::savepointsRollBackUnlessCommitted()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    {
        SqlTransaction outer(*db);
        db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('kept')"));
        {
            SqlTransaction inner(*db);
            db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('dropped')"));
        }
        outer.commit();
    }
    {
        SqlTransaction t(*db);
        db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('dropped too')"));
    }
    QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(NAME) FROM T")).toString(), QStringLiteral("kept"));
    QVERIFY(!db->inTransaction());
}

void TestSqliteDb::tableAndColumnNames()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    db->exec(QStringLiteral("CREATE TABLE jurnaledit (KOD INTEGER PRIMARY KEY AUTOINCREMENT, svodka_edit TEXT)"));
    QCOMPARE(db->tableNames(), (QStringList{QStringLiteral("T"), QStringLiteral("jurnaledit")}));
    QCOMPARE(db->columnNames(QStringLiteral("JurnalEdit")), (QStringList{QStringLiteral("KOD"), QStringLiteral("svodka_edit")}));
    QCOMPARE(db->columnDeclaration(QStringLiteral("T"), QStringLiteral("d")), QStringLiteral("DATETEXT"));
}

QTEST_MAIN(TestSqliteDb)
#include "test_sqlite_db.moc"
