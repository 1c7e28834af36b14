/*
 * Exercises the SqliteDb wrapper and its text, date and cipher helpers against real encrypted
 * files. Tests that need a file work in a temporary directory of their own, mostly through makeDb,
 * which creates a file holding the table T. They then compare what SQL returns with a C++
 * reference, with the bytes on disk, or with what a second connection sees. The locking tests put
 * competing connections in threads and order them with semaphores and sleeps, so their timeouts
 * and pauses depend on one another. Lock time measurement is switched for the whole process, so
 * its test relies on no earlier test having turned it on.
 */
#include "platform/sqlite_db.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A missing or unreadable file gives the same empty array as a file of zero length, so a
// before/after comparison can't tell those apart. Where the difference matters, the caller checks
// QFile::exists as well.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The caller owns the connection, and with it any lock it holds. Used as a temporary, as in
// makeDb(path)->exec(...), the connection goes away at the end of that statement, and the file can
// then be inspected or opened anew.
std::unique_ptr<SqliteDb> makeDb(const QString& path, const QString& key = QStringLiteral("k1"))
{
    auto db = SqliteDb::open(path, key, SqliteDb::Mode::Create);
    // The declared types matter as much as the names: valuesRoundTrip expects DATETEXT and
    // DATETIMETEXT columns to come back as dates and moments. Both names contain TEXT, so SQLite
    // gives the columns text affinity and stores the values as text. NAME is NOCASE, which folds
    // Latin letters alone; the Cyrillic tests depend on that gap.
    db->execScript(QStringLiteral(
        "CREATE TABLE T (Код INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT COLLATE NOCASE, D DATETEXT, "
        "M DATETIMETEXT, B BLOB, N NUMERIC);"));
    return db;
}

}  // namespace

// Qt Test runs each private slot as a test, in the order of declaration. A slot ending in _data
// isn't a test itself: it fills the table of rows for the slot of the same name, which then runs
// once for each row.
class TestSqliteDb : public QObject {
    Q_OBJECT
private slots:
    void integersOfEveryWidthBindAsNumbers();
    void openingNeverCreatesAndRefusesBadFiles();
    void wrongKeyFailsWithoutTouchingTheFile();
    void textComparesWithoutLetterCase_data();
    void textComparesWithoutLetterCase();
    void noCaseFormsStayFew();
    void likeUpperLowerAndRuDate();
    void collationOrdersByFoldedLetters();
    void parameterValueFunctions();
    void valuesRoundTrip();
    void boundValuesAreNeverStatementText();
    void savepointsRollBackUnlessCommitted();
    void failedCommitEndsTheTransaction();
    void readThenWriteWaitsForAWriter();
    void writeWhileOwnListIsReadWaitsForAWriter_data();
    void writeWhileOwnListIsReadWaitsForAWriter();
    void openFailuresSayWhatHappened_data();
    void openFailuresSayWhatHappened();
    void likeTakesLinearTime();
    void likePatternsAsOneByOne();
    void tableAndColumnNames();
    void filesOfTheEarlierEngineOpen();
    void newFilesTakeTheCurrentFormat();
    void lockTimesMeasureReadHoldsAndWaits();
    void readersAreReadOnlyConnectionsOfTheirOwn();
};

// Covers the default open mode: a missing path has to throw without leaving a new file behind, and
// a file that is no database has to throw without being altered.
void TestSqliteDb::openingNeverCreatesAndRefusesBadFiles()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.BKP"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, SqliteDb::open(missing, QStringLiteral("k")));
    QVERIFY(!QFile::exists(missing));

    const QString foreign = dir.filePath(QStringLiteral("foreign.BKP"));
    QFile f(foreign);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 8192 bytes make two full 4096-byte pages, so the refusal has to come from the content and
    // not from the file being too short to hold a page.
    f.write(QByteArray(8192, 'x'));
    f.close();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, SqliteDb::open(foreign, QStringLiteral("k")));
    QCOMPARE(fileBytes(foreign), QByteArray(8192, 'x'));
}

void TestSqliteDb::wrongKeyFailsWithoutTouchingTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.BKP"));
    // The connection is a temporary and is gone once this statement ends, so the snapshot below is
    // taken from a file nobody is writing to.
    makeDb(path)->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {QStringLiteral("x")});
    const QByteArray before = fileBytes(path);
    // An unencrypted SQLite file begins with this text; in an encrypted one the same place holds
    // other bytes.
    QVERIFY(!before.startsWith("SQLite format 3"));  // encrypted on disk
    try {
        SqliteDb::open(path, QStringLiteral("wrong"));
        // QFAIL records the failure and returns from the test, so the comparisons after the try
        // block run only if the open threw.
        QFAIL("a wrong key opened the database");
    } catch (const DatabaseError& e) {
        QCOMPARE(QString::fromLatin1(e.className()), QStringLiteral("DatabaseError"));
    }
    QCOMPARE(fileBytes(path), before);
    // The refused attempt must leave the file usable: the right key still opens it and finds the
    // row.
    auto db = SqliteDb::open(path, QStringLiteral("k1"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT NAME FROM T")).toString(), QStringLiteral("x"));
}

// The last two rows guard against too loose a rule. A text that is merely a beginning of the other
// is not equal to it, and Е and Ё are different letters, not two cases of one.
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

// Takes each pair through four comparisons: the RU_NOCASE collation in SQL, compareNoCase in C++,
// the list of case forms combined with the collation, and the column's plain NOCASE. The first
// three have to agree; the last may find less.
void TestSqliteDb::textComparesWithoutLetterCase()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, equal);
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    db->exec(QStringLiteral("CREATE INDEX ixName ON T (NAME)"));
    db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {stored});
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM T WHERE NAME = ? COLLATE RU_NOCASE"), {typed}).toInt(),
             equal ? 1 : 0);
    QCOMPARE(compareNoCase(stored, typed) == 0, equal);
    // Through the column's index: the typed text's forms in every letter case, then the program's rule.
    const QStringList forms = NoCaseForms(typed, 256);
    QVERIFY(!forms.isEmpty());
    QVariantList binds(forms.begin(), forms.end());
    // The IN list compares by the column's own NOCASE, so the index on NAME can serve it, and the
    // collation then makes the decision. One placeholder is written for each form and the typed
    // text is bound after them, which matches the order of the question marks.
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM T WHERE NAME IN (%1) AND NAME = ? COLLATE RU_NOCASE")
                            .arg(QStringList(forms.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                        binds << typed)
                 .toInt(),
             equal ? 1 : 0);
    // SQLite's own NOCASE, by which the column's index is ordered, stays as every program of the engine has it:
    // Latin letters only.
    const bool latinOnly = stored.compare(typed, Qt::CaseInsensitive) == 0 && stored.toLatin1() == stored.toUtf8();
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM T WHERE NAME = ?"), {typed}).toInt(), latinOnly ? 1 : 0);
}

void TestSqliteDb::noCaseFormsStayFew()
{
    QCOMPARE(NoCaseForms(QStringLiteral("Ab-1")), QStringList{QStringLiteral("Ab-1")});  // NOCASE folds Latin itself
    // Two Cyrillic letters give 2 x 2 = 4 forms; the hyphen and the digit add none. The lists are
    // compared in order, so the text as typed has to come first.
    QCOMPARE(NoCaseForms(QStringLiteral("Пр-1")),
             (QStringList{QStringLiteral("Пр-1"), QStringLiteral("ПР-1"), QStringLiteral("пр-1"), QStringLiteral("пР-1")}));
    QCOMPARE(NoCaseForms(QStringLiteral("ёлка")).size(), 16);
    // The phrase has 16 Cyrillic letters, which would make 65536 forms. An empty list therefore
    // means "too many to list", and a caller must not read it as "nothing matches".
    QVERIFY(NoCaseForms(QStringLiteral("Служебная записка")).isEmpty());  // more than 64: the rule alone decides
    // Empty text has one form, itself. That keeps it distinct from the empty list above.
    QCOMPARE(NoCaseForms(QString()), QStringList{QString()});
}

void TestSqliteDb::likeUpperLowerAndRuDate()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    for (const char* n : {"Договор поставки", "ДОГОВОР аренды", "Письмо", "100% готово", "a_b"})
        db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {QString::fromUtf8(n)});
    // The condition is joined to the statement as it stands, while the values go in as bound
    // parameters.
    auto count = [&](const QString& where, const QVariantList& p) {
        return db->scalar(QStringLiteral("SELECT count(*) FROM T WHERE ") + where, p).toInt();
    };
    QCOMPARE(count(QStringLiteral("NAME LIKE ?"), {QStringLiteral("договор%")}), 2);
    QCOMPARE(count(QStringLiteral("NAME LIKE ?"), {QStringLiteral("%ПИСЬ%")}), 1);
    QCOMPARE(count(QStringLiteral("NAME LIKE ?"), {QStringLiteral("п_сьмо")}), 1);
    // The first percent sign is escaped and stands for itself, the second is the wildcard: "100",
    // a literal "%", then anything. Likewise the next pattern needs a real underscore between a
    // and b.
    QCOMPARE(count(QStringLiteral("NAME LIKE ? ESCAPE '\\'"), {QStringLiteral("100\\%%")}), 1);
    QCOMPARE(count(QStringLiteral("NAME LIKE ? ESCAPE '\\'"), {QStringLiteral("a\\_b")}), 1);
    QCOMPARE(db->scalar(QStringLiteral("SELECT upper(?)"), {QStringLiteral("ёлка")}).toString(), QStringLiteral("ЁЛКА"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT lower(?)"), {QStringLiteral("ЁЛКА")}).toString(), QStringLiteral("ёлка"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT ru_date('05.03.2024')")).toString(), QStringLiteral("2024-03-05"));
    // ru_date takes two digits, two digits and four digits with dots, and the day has to exist. 31
    // February, a date without leading zeros, one already in the stored form and plain words all
    // give NULL rather than an error.
    for (const char* bad : {"31.02.2024", "5.3.2024", "2024-03-05", "", "завтра"})
        QVERIFY2(db->scalar(QStringLiteral("SELECT ru_date(?)"), {QString::fromUtf8(bad)}).isNull(), bad);
    QVERIFY(db->scalar(QStringLiteral("SELECT ru_date(NULL)")).isNull());
    // Sorting follows the folded collation: Cyrillic letters in any case sort together.
    SqlRows rows = db->select(QStringLiteral("SELECT NAME FROM T WHERE NAME LIKE 'д%' ORDER BY NAME COLLATE RU_NOCASE"));
    QCOMPARE(rows.size(), 2);
    // Folded, both names begin with "договор " and part at the ninth character, where а comes
    // before п.
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("ДОГОВОР аренды"));
    QCOMPARE(rows.value(1, 0).toString(), QStringLiteral("Договор поставки"));
}

// The order of the program's RU_NOCASE: letter by letter, each folded, whatever bytes the texts share.
void TestSqliteDb::collationOrdersByFoldedLetters()
{
    // Deliberately plain: it walks both texts by whole code points, so that an emoji counts as one
    // letter and not as two UTF-16 halves. The first differing folded letter decides, and if there
    // is none, the shorter text comes first. It returns exactly -1, 0 or 1, and compareNoCase is
    // held to the same three values.
    auto reference = [](const QString& a, const QString& b) {
        const QList<uint> ua = a.toUcs4();
        const QList<uint> ub = b.toUcs4();
        for (qsizetype i = 0; i < ua.size() && i < ub.size(); ++i) {
            const uint fa = QChar::toCaseFolded(ua.at(i));
            const uint fb = QChar::toCaseFolded(ub.at(i));
            if (fa != fb)
                return fa < fb ? -1 : 1;
        }
        return ua.size() == ub.size() ? 0 : (ua.size() < ub.size() ? -1 : 1);
    };
    // The range 0x3F0 to 0x52F takes in the Cyrillic block and its supplement, with the end of the
    // Greek block before them. Each character has to equal its own folded form.
    for (char16_t c = 0x3F0; c < 0x530; ++c)
        QCOMPARE(compareNoCase(QString(QChar(c)), QString(QChar(QChar::toCaseFolded(c)))), 0);

    // The alphabet mixes UTF-8 lengths: one byte for Latin, digits and the space, two for
    // Cyrillic, three for €, four for the emoji. The entries are strings because the emoji doesn't
    // fit into one QChar.
    const QStringList letters = {QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("1"), QStringLiteral(" "),
                                 QStringLiteral("П"), QStringLiteral("п"), QStringLiteral("Я"), QStringLiteral("я"),
                                 QStringLiteral("Ё"), QStringLiteral("ё"), QStringLiteral("Ѐ"), QStringLiteral("Ω"),
                                 QStringLiteral("«"), QStringLiteral("€"), QStringLiteral("😀"), QStringLiteral("ǅ")};
    // A fixed seed makes each run produce the same words, so a failing pair can be reproduced.
    quint32 seed = 12345;
    auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of a generator of this kind repeat after short cycles, so the lowest eight
        // are dropped before the remainder is taken.
        return (seed >> 8) % n;
    };
    // Adds none to three random letters to the stem. With none added to either side, the two words
    // of a pair are equal or one is the beginning of the other, so those cases come up too.
    auto word = [&](const QString& stem) {
        QString w = stem;
        for (quint32 i = next(4); i > 0; --i)
            w += letters.at(int(next(quint32(letters.size()))));
        return w;
    };
    for (int i = 0; i < 4000; ++i) {
        const QString stem = word(QString());  // a shared beginning, often ending inside a two-byte letter
        const QString a = word(stem);
        const QString b = word(stem);
        QVERIFY2(compareNoCase(a, b) == reference(a, b), qPrintable(a + QStringLiteral(" / ") + b));
        // The RU_NOCASE keys and the bytes compare as the collation does.
        const QByteArray ua = a.toUtf8();
        const QByteArray ub = b.toUtf8();
        std::string ka;
        std::string kb;
        appendNoCaseKey(std::string_view(ua.constData(), size_t(ua.size())), ka);
        appendNoCaseKey(std::string_view(ub.constData(), size_t(ub.size())), kb);
        // std::string compares its bytes as unsigned values, so the keys have to sort correctly as
        // raw bytes, with no collation at hand.
        const int byKey = ka < kb ? -1 : (ka == kb ? 0 : 1);
        // Only the sign of this result is relied on. The expression (x > 0) - (x < 0) below brings
        // it down to -1, 0 or 1 before it meets the reference.
        const int byBytes = compareNoCaseUtf8(std::string_view(ua.constData(), size_t(ua.size())),
                                              std::string_view(ub.constData(), size_t(ub.size())));
        QVERIFY2(byKey == reference(a, b) && (byBytes > 0) - (byBytes < 0) == reference(a, b),
                 qPrintable(a + QStringLiteral(" / ") + b));
    }
}

void TestSqliteDb::parameterValueFunctions()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    // Numbers: the engine's own CAST over the cleaned text is the measure.
    const char* numbers[] = {"1 234,5", "-7.25", "много", "", " ", "12abc", "1\xc2\xa0" "000,25", "1e3", "1e", "2E-2x",
                             "+5", "-.5", ".", "-", "0x10", "inf", "00012", "1,2,3", "\t42", "99999999999999999999999"};
    for (const char* n : numbers) {
        const QString text = QString::fromUtf8(n);
        const QVariant mine = db->scalar(QStringLiteral("SELECT param_number(?)"), {text});
        // Spaces and no-break spaces are removed and commas become dots, then CAST reads the
        // longest numeric beginning. "1 234,5" gives 1234.5, "1,2,3" becomes "1.2.3" and gives
        // 1.2, and "много" gives 0.
        const QVariant engine = db->scalar(
            QStringLiteral("SELECT CAST(REPLACE(REPLACE(REPLACE(?, ' ', ''), char(160), ''), ',', '.') AS REAL)"), {text});
        // Text without a number still has to give a real value and not NULL; the NULL result is
        // kept for NULL input, as checked after the loop.
        QVERIFY2(mine.typeId() == QMetaType::Double, n);
        // qFuzzyCompare compares relative to the size of the values and is of no use around zero,
        // which many of these texts produce. Adding 1 to both sides turns 0 against 0 into 1
        // against 1.
        QVERIFY2(qFuzzyCompare(1 + mine.toDouble(), 1 + engine.toDouble()), n);
    }
    QVERIFY(db->scalar(QStringLiteral("SELECT param_number(NULL)")).isNull());

    // Unlike ru_date, param_date hands a valid date back in the same spelling. It checks the text
    // and doesn't convert it.
    QCOMPARE(db->scalar(QStringLiteral("SELECT param_date('05.01.2024')")).toString(), QStringLiteral("05.01.2024"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT param_date('29.02.2024')")).toString(), QStringLiteral("29.02.2024"));
    // The list adds cases to those of ru_date: 29 February in a year that isn't a leap year, the
    // year 0000, and a single trailing space.
    for (const char* bad : {"31.02.2024", "29.02.2023", "1.2.2024", "05.01.0000", "2024-01-05", "05.01.2024 ", "", "дата"})
        QVERIFY2(db->scalar(QStringLiteral("SELECT param_date(?)"), {QString::fromUtf8(bad)}).isNull(), bad);
    QVERIFY(db->scalar(QStringLiteral("SELECT param_date(NULL)")).isNull());
}

void TestSqliteDb::valuesRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.BKP"));
    // The length is given because the data starts with a zero byte; without it the array would end
    // before its first byte.
    const QByteArray blob("\x00\x01\xff binary", 10);
    {
        // The writing connection lives in a block of its own, so the values below are read from
        // the file by a new connection.
        auto db = makeDb(path);
        db->exec(QStringLiteral("INSERT INTO T (NAME, D, M, B, N) VALUES (?, ?, ?, ?, ?)"),
                 {QStringLiteral("Имя"), QDate(2024, 2, 29), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), blob, 12.5});
        QCOMPARE(db->lastInsertId(), 1);
        // An invalid QVariant and a null QDate both have to be stored as NULL, not as empty text;
        // the second row is checked for that below.
        db->exec(QStringLiteral("INSERT INTO T (NAME, D) VALUES (?, ?)"), {QVariant(), QDate()});
        // Texts not in the stored form stay texts.
        db->exec(QStringLiteral("INSERT INTO T (D, M) VALUES ('31.12.2024', '2024-01-02 25:00:00')"));
    }
    auto db = SqliteDb::open(path, QStringLiteral("k1"));
    SqlRows rows = db->select(QStringLiteral("SELECT NAME, D, M, B, N, typeof(D) FROM T ORDER BY [Код]"));
    QCOMPARE(rows.value(0, QStringLiteral("NAME")).toString(), QStringLiteral("Имя"));
    QCOMPARE(rows.value(0, QStringLiteral("D")).toDate(), QDate(2024, 2, 29));
    QCOMPARE(rows.value(0, QStringLiteral("M")).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(rows.value(0, QStringLiteral("B")).toByteArray(), blob);
    QCOMPARE(rows.value(0, QStringLiteral("N")).toDouble(), 12.5);
    // The date is stored as text, so turning it into a QDate is the work of the reading side,
    // guided by the column and not by the type of the stored value.
    QCOMPARE(rows.value(0, 5).toString(), QStringLiteral("text"));
    QVERIFY(rows.value(1, QStringLiteral("NAME")).isNull());
    QVERIFY(rows.value(1, QStringLiteral("D")).isNull());
    // The bound date has to be written exactly as the stored one, since SQLite compares the two as
    // text here.
    QCOMPARE(db->scalar(QStringLiteral("SELECT D FROM T WHERE D = ?"), {QDate(2024, 2, 29)}).toDate(), QDate(2024, 2, 29));
    // Neither value can be read as a stored date or moment: one has the day first, the other has
    // an hour of 25. They come back as the strings they were, so that nothing the file holds is
    // lost.
    QCOMPARE(rows.value(2, QStringLiteral("D")), QVariant(QStringLiteral("31.12.2024")));
    QCOMPARE(rows.value(2, QStringLiteral("M")), QVariant(QStringLiteral("2024-01-02 25:00:00")));
    // A moment is the local clock's reading, whatever the zone.
    const QDateTime summer(QDate(2024, 7, 1), QTime(23, 59, 59));
    QCOMPARE(momentToDateTime(dateTimeToMoment(summer)), summer);
    // The same instant given in UTC has to be turned to local time before its clock reading is
    // taken, or the result would be off by the zone's offset.
    QCOMPARE(momentToDateTime(dateTimeToMoment(summer.toUTC())), summer);
    // -1 is one millisecond before the start of 1970, so the split into day and time has to round
    // down. Rounding toward zero would leave the day at 1 January with a negative time.
    QCOMPARE(momentToDateTime(-1), QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999)));
}

void TestSqliteDb::boundValuesAreNeverStatementText()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    const QString evil = QStringLiteral("x'); DROP TABLE T; --");
    db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {evil});
    QCOMPARE(db->scalar(QStringLiteral("SELECT NAME FROM T")).toString(), evil);
    // One placeholder and no values is an error; the wrapper must not quietly store a NULL in its
    // place.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {}));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db->exec(QStringLiteral("SELEC nonsense")));
    // A closing bracket would end the quoted name early, so sqlName drops it and "a]b" becomes
    // [ab].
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
            // A SqlTransaction opened inside another one undoes just its own part when it goes out
            // of scope without commit(). The row "kept" written before it has to survive, and the
            // outer transaction can still be committed.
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
    // The uncommitted transaction above must be closed as well as undone, or later statements
    // would silently join it.
    QVERIFY(!db->inTransaction());
}

void TestSqliteDb::failedCommitEndsTheTransaction()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.BKP"));
    auto writer = makeDb(path);
    // The timeout is short because the commit below is meant to use it up; the elapsed time is
    // checked against the same 200 ms.
    writer->setBusyTimeout(200);
    auto reader = SqliteDb::open(path, QStringLiteral("k1"));
    reader->execScript(QStringLiteral("BEGIN"));
    // BEGIN alone takes no lock. The first read does, and inside the transaction that lock stays
    // after the statement is finished, up to COMMIT.
    reader->scalar(QStringLiteral("SELECT count(*) FROM T"));  // a read held past the timeout

    QElapsedTimer waited;
    waited.start();
    {
        SqlTransaction tx(*writer);
        // The insert goes through beside the open read. It is the commit that needs the readers
        // gone, so that is where the wait and the failure come.
        writer->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('lost?')"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, tx.commit());
        // SQLite leaves a transaction open when its COMMIT finds the file busy. The wrapper
        // therefore has to roll back itself; otherwise the next write would join the old
        // transaction and the lost row could still reach the file.
        QVERIFY(!writer->inTransaction());
    }
    QVERIFY(waited.elapsed() >= 200);
    // Checked again once tx is destroyed: its destructor has to cope with a transaction that has
    // already ended.
    QVERIFY(!writer->inTransaction());
    reader->execScript(QStringLiteral("COMMIT"));

    // The row is not there, and the next write on the connection is committed on its own.
    QCOMPARE(reader->scalar(QStringLiteral("SELECT count(*) FROM T")).toInt(), 0);
    {
        SqlTransaction tx(*writer);
        writer->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('kept')"));
        tx.commit();
    }
    QCOMPARE(reader->scalar(QStringLiteral("SELECT group_concat(NAME) FROM T")).toString(), QStringLiteral("kept"));
}

void TestSqliteDb::readThenWriteWaitsForAWriter()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.BKP"));
    makeDb(path)->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('first')"));
    // The 3000 ms timeout has to stay well above the 300 ms for which the other connection keeps
    // its lock.
    auto db = SqliteDb::open(path, QStringLiteral("k1"), SqliteDb::Mode::ReadWrite, 3000);

    // Another workstation writes and holds its lock for a while.
    QSemaphore locked;
    std::thread other([&] {
        auto w = SqliteDb::open(path, QStringLiteral("k1"));
        SqlTransaction tx(*w);
        w->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('other')"));
        // Released only after the insert, so the write lock is surely held when the main thread
        // goes on.
        locked.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tx.commit();
    });
    locked.acquire();
    try {
        // The wait has to happen here, before the read. A transaction that read first and asked
        // for the write lock later could be refused at once, because two connections waiting for
        // each other would never finish, and its count would be out of date.
        SqlTransaction tx(*db);
        const int rows = db->scalar(QStringLiteral("SELECT count(*) FROM T")).toInt();
        db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {QString::number(rows)});
        tx.commit();
    } catch (const DatabaseError& e) {
        // QFAIL returns from the function, and destroying a thread that hasn't been joined ends
        // the whole program. Hence the join on this path too.
        other.join();
        QFAIL(qPrintable(e.message()));
    }
    other.join();
    // The read came after the other write: it counted it.
    QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(NAME) FROM T")).toString(), QStringLiteral("first,other,2"));
}

// Both ways of writing have to wait: the explicit transaction and the single statement that SQLite
// commits on its own.
void TestSqliteDb::writeWhileOwnListIsReadWaitsForAWriter_data()
{
    QTest::addColumn<bool>("transaction");
    QTest::newRow("write transaction") << true;
    QTest::newRow("single statement") << false;
}

// A list of this connection still being read in another thread (on its reader) holds a read lock; another
// workstation holds the write lock and waits for that read to end before it commits. The write of this connection
// waits as well, and goes through once the list is read and the other commit is done.
void TestSqliteDb::writeWhileOwnListIsReadWaitsForAWriter()
{
    QFETCH(bool, transaction);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.BKP"));
    {
        auto init = makeDb(path);
        SqlTransaction tx(*init);
        // These rows take the keys 1 to 200, so the condition Код > 200 at the end picks out just
        // the two rows written during the contest.
        for (int i = 0; i < 200; ++i)
            init->exec(QStringLiteral("INSERT INTO T (NAME) VALUES (?)"), {QString::number(i)});
        tx.commit();
    }
    auto db = SqliteDb::open(path, QStringLiteral("k1"), SqliteDb::Mode::ReadWrite, 3000);

    QSemaphore reading, locked;
    std::thread list([&] {
        SqlQuery q = db->readerQuery(QStringLiteral("SELECT NAME FROM T ORDER BY Код"));
        q.next();
        // Signalled after the first step, when the read lock is really held. The pause then keeps
        // the statement open, and stepping to the end lets the lock go.
        reading.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        while (q.next()) {
        }
    });
    reading.acquire();
    std::thread other([&] {
        auto w = SqliteDb::open(path, QStringLiteral("k1"));
        SqlTransaction tx(*w);
        w->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('other')"));
        // Signalled before the commit, because the commit can't finish while the list is open.
        // Releasing after it would bring the main thread in too late for the contest.
        locked.release();
        tx.commit();
    });
    locked.acquire();

    QElapsedTimer waited;
    waited.start();
    // The error is kept and judged after both joins; a failing check here would return with the
    // threads still running.
    QString failure;
    try {
        if (transaction) {
            SqlTransaction tx(*db);
            db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('mine')"));
            tx.commit();
        } else {
            db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('mine')"));
        }
    } catch (const DatabaseError& e) {
        failure = e.message();
    }
    list.join();
    other.join();
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("after %1 ms: %2").arg(waited.elapsed()).arg(failure)));
    // Written after the other workstation's row: it waited for that commit.
    QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(NAME) FROM T WHERE Код > 200")).toString(),
             QStringLiteral("other,mine"));
}

// The first column chooses how the file is prepared, the second is the beginning of the message
// the user has to get for it.
void TestSqliteDb::openFailuresSayWhatHappened_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "missing" << "Файл базы данных не найден";
    QTest::newRow("empty") << "empty" << "Файл базы данных пуст";
    QTest::newRow("not a database") << "foreign" << "Файл не является базой данных";
    QTest::newRow("wrong password") << "wrong key" << "Неверный пароль базы данных";
    QTest::newRow("busy") << "busy" << "База данных занята другим рабочим местом";
}

void TestSqliteDb::openFailuresSayWhatHappened()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LtrBase.BKP"));
    // Declared outside the branches so that it lives to the end of the test: in the "busy" row
    // this connection has to keep its exclusive lock while the open below is tried.
    std::unique_ptr<SqliteDb> holder;
    QString key = QStringLiteral("k1");
    if (file == QLatin1String("empty") || file == QLatin1String("foreign")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file == QLatin1String("empty") ? QByteArray() : QByteArray("no database, just some text\n"));
    } else if (file != QLatin1String("missing")) {
        holder = makeDb(path);
        if (file == QLatin1String("wrong key"))
            key = QStringLiteral("wrong");
        else
            holder->execScript(QStringLiteral("BEGIN EXCLUSIVE"));  // another workstation in the middle of a write
    }
    const QByteArray before = fileBytes(path);
    try {
        // The short timeout keeps the "busy" row from waiting long.
        SqliteDb::open(path, key, SqliteDb::Mode::ReadWrite, 100);
        QFAIL("the file opened");
    } catch (const DatabaseError& e) {
        QCOMPARE(QString::fromLatin1(e.className()), QStringLiteral("DatabaseError"));
        // Only the beginning is compared, which leaves the message free to go on with details.
        QVERIFY2(e.message().startsWith(text), qPrintable(e.message()));
    }
    // Needed beside the byte comparison: for a missing file fileBytes gives an empty array, and so
    // it would for an empty file created by mistake.
    QCOMPARE(QFile::exists(path), file != QLatin1String("missing"));
    QCOMPARE(fileBytes(path), before);  // nothing written into it
}

void TestSqliteDb::likeTakesLinearTime()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    const QString text(1000, QLatin1Char('a'));
    QElapsedTimer t;
    t.start();
    // Nothing in the text matches the final b, so a matcher that tries every placement of the
    // three a's among 1000 letters goes through about 166 million of them. One that remembers just
    // the latest percent sign stays far below the limit of one second.
    QCOMPARE(db->scalar(QStringLiteral("SELECT ? LIKE '%a%a%a%b'"), {text}).toInt(), 0);
    QCOMPARE(db->scalar(QStringLiteral("SELECT ? LIKE '%A%a%_%a'"), {text}).toInt(), 1);
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
}

// A pattern is made ready once and kept beside its statement: rows whose pattern changes from row to row, and
// patterns bound one after another, answer as a reference matcher does.
void TestSqliteDb::likePatternsAsOneByOne()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    const QStringList texts = {QStringLiteral("Ёлка"), QStringLiteral("aab"),  QStringLiteral("aaab"),
                               QStringLiteral("100% готово"), QStringLiteral("a_b"), QStringLiteral("ДОГОВОР аренды"),
                               QString(), QStringLiteral("ab"), QStringLiteral("б")};
    // Some patterns are there for the search inside the text: "%aab%" against "aaab" fails at the
    // first a and has to start again one letter further on. Others cover the empty pattern,
    // escaped wildcards and mixed letter cases.
    const QStringList patterns = {QStringLiteral("%ёЛ%"), QStringLiteral("%ab%"), QStringLiteral("%aab%"),
                                  QStringLiteral("%а_е%"), QStringLiteral("%%"),   QStringLiteral("%"),
                                  QStringLiteral("%0\\%%"), QStringLiteral("a\\_b"), QStringLiteral("%договор%"),
                                  QStringLiteral("_"), QStringLiteral("%b"), QStringLiteral("a%"), QString()};
    // The reference: "%" any run, "_" one letter, "\" makes the next one literal; letters compared in lower case.
    std::function<bool(const QString&, int, const QString&, int)> like = [&](const QString& p, int i, const QString& t, int j) {
        // The end of the pattern is a match only at the end of the text, so the empty pattern
        // matches just the empty text.
        if (i == p.size())
            return j == t.size();
        // A percent sign either stands for nothing, and the pattern moves on, or takes one letter
        // and stays. This check comes before the one for the end of the text because a trailing
        // percent sign has to match there too.
        if (p[i] == QLatin1Char('%'))
            return like(p, i + 1, t, j) || (j < t.size() && like(p, i, t, j + 1));
        if (j == t.size())
            return false;
        // The escaped letter uses up two places of the pattern and one of the text. A backslash at
        // the very end has nothing to escape and is compared as itself.
        if (p[i] == QLatin1Char('\\') && i + 1 < p.size())
            return p[i + 1].toLower() == t[j].toLower() && like(p, i + 2, t, j + 1);
        return (p[i] == QLatin1Char('_') || p[i].toLower() == t[j].toLower()) && like(p, i + 1, t, j + 1);
    };
    db->exec(QStringLiteral("CREATE TABLE P (t TEXT, p TEXT)"));
    for (const QString& t : texts)
        for (const QString& p : patterns)
            db->exec(QStringLiteral("INSERT INTO P (t, p) VALUES (?, ?)"), {t, p});
    // The pattern comes from a column, so it changes with each row of a single statement: 9 texts
    // by 13 patterns, 117 rows. A matcher kept from the row before would show up as a wrong
    // answer.
    const SqlRows rows = db->select(QStringLiteral("SELECT t, p, t LIKE p ESCAPE '\\' FROM P ORDER BY rowid"));
    QCOMPARE(rows.size(), int(texts.size() * patterns.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QString t = rows.value(r, 0).toString();
        const QString p = rows.value(r, 1).toString();
        QVERIFY2(rows.value(r, 2).toInt() == (like(p, 0, t, 0) ? 1 : 0), qPrintable(t + QLatin1String(" LIKE ") + p));
    }
    for (const QString& p : patterns) {
        QStringList expected;
        for (const QString& t : texts)
            if (like(p, 0, t, 0))
                expected << t;
        QStringList found;
        // The rows were inserted text by text, so ordering by rowid returns the matches in the
        // order of the texts list, the order in which expected was filled.
        for (const QVariantList& row :
             db->select(QStringLiteral("SELECT DISTINCT t FROM P WHERE t LIKE ? ESCAPE '\\' ORDER BY rowid"), {p}).rows)
            found << row.value(0).toString();
        QVERIFY2(found == expected, qPrintable(p + QLatin1String(": ") + found.join(u',')));
    }
}

namespace {

// A raw connection with the given cipher settings; true when the file reads with them.
bool readsWith(const QString& path, const QByteArray& key, int compatibility, const char* script = nullptr)
{
    // SQLite can hand out a handle even when opening fails, so the close at the end runs on every
    // path; closing a null handle does nothing. The chain of && stops at the first failure, so no
    // later call uses a connection that didn't open.
    sqlite3* raw = nullptr;
    const QByteArray file = path.toUtf8();
    bool ok = sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK
              && sqlite3_key(raw, key.constData(), int(key.size())) == SQLITE_OK;
    // The order is fixed: the key first, then the compatibility level, which brings its own page
    // size, and then the page size that overrides it. All of it has to come before the first
    // statement that reads the file.
    const QByteArray pragmas = "PRAGMA cipher_compatibility = " + QByteArray::number(compatibility)
                               + "; PRAGMA cipher_page_size = 4096;";
    ok = ok && sqlite3_exec(raw, pragmas.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok && script)
        ok = sqlite3_exec(raw, script, nullptr, nullptr, nullptr) == SQLITE_OK;
    // sqlite3_key succeeds with a wrong key too. Reading the schema makes the engine decrypt the
    // first page, and there a wrong key or wrong settings come to light.
    ok = ok && sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(raw);
    return ok;
}

}  // namespace

void TestSqliteDb::filesOfTheEarlierEngineOpen()
{
    QTemporaryDir dir;
    // A file written by Debian's SQLCipher 3.4.1 (key "old-engine-key", 4096-byte pages), and one written by this
    // engine with the settings of version 3.
    const QString real = dir.filePath(QStringLiteral("real.BKP"));
    QVERIFY(QFile::copy(QStringLiteral(TESSARIN_SOURCE_DIR "/tests/fixtures/engine/old_engine.db"), real));
    // The copy takes over the permissions of its source, and the test writes to it, so write
    // permission is set explicitly.
    QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString made = dir.filePath(QStringLiteral("made.BKP"));
    // The file doesn't exist yet; the open flags let readsWith create it, and the script then
    // fills it under the settings of version 3.
    QVERIFY(readsWith(made, "k3", 3, "CREATE TABLE DOC_V (Код INTEGER PRIMARY KEY, NOM TEXT, NAMEDOC TEXT);"
                                     "INSERT INTO DOC_V (NOM, NAMEDOC) VALUES ('0001', 'Договор поставки');"));

    for (const auto& [path, key] : {std::pair{real, QStringLiteral("old-engine-key")}, std::pair{made, QStringLiteral("k3")}}) {
        auto db = SqliteDb::open(path, key);
        // The caller names no format. Opening has to find out by itself that the file is in format
        // 3, and the reader connection has to arrive at the same one.
        QCOMPARE(db->cipherFormat(), 3);
        QCOMPARE(db->reader()->cipherFormat(), 3);
        // The column count has to be known before the first step.
        QCOMPARE(db->readerQuery(QStringLiteral("SELECT count(*) FROM [DOC_V]")).columnCount(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT [NAMEDOC] FROM [DOC_V] WHERE [NOM] = '0001'")).toString(),
                 QStringLiteral("Договор поставки"));
        // Writing must work in the earlier format as well as reading; the row is read back through
        // the subquery below.
        db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC]) VALUES ('0003', 'Акт')"));
        // A column of a named subquery is called by its own name.
        const SqlRows rows = db->select(QStringLiteral("SELECT d.[NOM] FROM (SELECT * FROM [DOC_V]) d ORDER BY 1"));
        QCOMPARE(rows.columns, QStringList{QStringLiteral("NOM")});
        QCOMPARE(rows.value(rows.size() - 1, QStringLiteral("NOM")).toString(), QStringLiteral("0003"));
        // Closes the file before the raw connections examine it.
        db.reset();
        // The file stays in the earlier format: workstations still on it keep reading it.
        QVERIFY(readsWith(path, key.toUtf8(), 3));
        QVERIFY(!readsWith(path, key.toUtf8(), 4));
        // A wrong key is still told as such after both settings failed.
        try {
            SqliteDb::open(path, QStringLiteral("wrong"));
            QFAIL("a wrong key opened the file");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Неверный пароль")), qPrintable(e.message()));
        }
    }
}

void TestSqliteDb::newFilesTakeTheCurrentFormat()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.BKP"));
    {
        auto db = makeDb(path);
        QCOMPARE(db->cipherFormat(), 4);
        // The engine searches with trigrams.
        db->execScript(QStringLiteral("CREATE VIRTUAL TABLE s USING fts5(t, tokenize = 'trigram');"
                                      "INSERT INTO s (t) VALUES ('Договор поставки');"));
        // The inner quotes make the word a phrase for FTS5. It is split into ДОГ, ОГО and ГОВ, and
        // the capitals still find "Договор" because the trigram tokenizer ignores letter case by
        // default.
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM s WHERE s MATCH ?"), {QStringLiteral("\"ДОГОВ\"")}).toInt(), 1);
    }
    QVERIFY(readsWith(path, "k1", 4));
    // The counterpart of the check above: a new file must not be readable with the earlier
    // settings, which shows that the reported format is the one on disk.
    QVERIFY(!readsWith(path, "k1", 3));
    auto again = SqliteDb::open(path, QStringLiteral("k1"));
    QCOMPARE(again->cipherFormat(), 4);
}

void TestSqliteDb::tableAndColumnNames()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    db->exec(QStringLiteral("CREATE TABLE jurnaledit (KOD INTEGER PRIMARY KEY AUTOINCREMENT, svodka_edit TEXT)"));
    // AUTOINCREMENT makes SQLite keep a sqlite_sequence table in the file; such internal tables
    // must not appear in the list.
    QCOMPARE(db->tableNames(), (QStringList{QStringLiteral("T"), QStringLiteral("jurnaledit")}));
    // A table is found in whatever letter case it is asked for, while the column names come back
    // as they were declared. The same goes for the column "d" below.
    QCOMPARE(db->columnNames(QStringLiteral("JurnalEdit")), (QStringList{QStringLiteral("KOD"), QStringLiteral("svodka_edit")}));
    QCOMPARE(db->columnDeclaration(QStringLiteral("T"), QStringLiteral("d")), QStringLiteral("DATETEXT"));
}

void TestSqliteDb::integersOfEveryWidthBindAsNumbers()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("n.db")));
    // SQLite integers are signed and 64 bits wide. 9000000000000000000 still fits below 2^63 and
    // stays an integer; 18446744073709551615 doesn't, so it has to be bound as a real and loses
    // its last digits.
    const struct {
        QVariant value;
        const char* type;
        const char* text;
    } cases[] = {
        {QVariant(int(-5)), "integer", "-5"},
        {QVariant(uint(4000000000u)), "integer", "4000000000"},
        {QVariant(qlonglong(-9000000000000000000LL)), "integer", "-9000000000000000000"},
        {QVariant(qulonglong(9000000000000000000ULL)), "integer", "9000000000000000000"},
        {QVariant(short(-7)), "integer", "-7"},
        {QVariant(qulonglong(18446744073709551615ULL)), "real", "1.84467440737096e+19"},  // not wrapped to -1
        {QVariant(2.5), "real", "2.5"},
        {QVariant(true), "integer", "1"},
    };
    for (const auto& c : cases) {
        // ?1 stands twice for one bound value, so the type and the text are those of the same
        // binding.
        const SqlRows r = db->select(QStringLiteral("SELECT typeof(?1), CAST(?1 AS TEXT)"), {c.value});
        QCOMPARE(r.value(0, 0).toString(), QString::fromLatin1(c.type));
        QCOMPARE(r.value(0, 1).toString(), QString::fromLatin1(c.text));
    }
}

// A reader is a read-only connection of its own to the same file, with the same key; its errors are its own.
// Given back it serves the next read; it is closed with the main connection, one still held goes on to its end.
void TestSqliteDb::readersAreReadOnlyConnectionsOfTheirOwn()
{
    QTemporaryDir dir;
    auto db = makeDb(dir.filePath(QStringLiteral("db.BKP")));
    db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('a'), ('b')"));
    // Kept for comparing identities only: it shows whether a later reader is the same connection
    // given back, and nothing is called through it.
    sqlite3* first = nullptr;
    {
        std::shared_ptr<SqliteDb> r = db->reader();
        first = r->handle();
        QVERIFY(first != db->handle());
        QCOMPARE(r->cipherFormat(), 4);
        QCOMPARE(r->scalar(QStringLiteral("SELECT group_concat(NAME) FROM T")).toString(), QStringLiteral("a,b"));
        // An error is provoked on the main connection just before the reader fails, so that a
        // mixed-up message would be noticed: the reader's own has to speak of "readonly".
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->exec(QStringLiteral("SELECT * FROM missing")));
        try {
            r->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('c')"));
            QFAIL("a reader wrote");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("readonly")), qPrintable(e.message()));
        }
    }
    {
        // Two readers held at once can't share a connection. The first gets the one given back
        // above, the second a new one.
        std::shared_ptr<SqliteDb> again = db->reader();
        std::shared_ptr<SqliteDb> second = db->reader();
        QCOMPARE(again->handle(), first);
        QVERIFY(second->handle() != first);
    }
    // A statement on a reader steps in another thread while the main connection writes.
    SqlQuery list = db->readerQuery(QStringLiteral("SELECT NAME FROM T ORDER BY Код"));
    QVERIFY(list.next());
    std::thread other([&] {
        while (list.next()) {
        }
    });
    // The join comes before the insert, so by then the list has been read to its end and holds no
    // lock that the insert's commit would have to wait for.
    other.join();
    db->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('c')"));
    SqlQuery held = db->readerQuery(QStringLiteral("SELECT NAME FROM T ORDER BY Код"));
    QVERIFY(held.next());
    const std::weak_ptr<const void> alive = db->lifetime();
    // The main connection goes while the held statement is between rows. Its lifetime token has to
    // expire at once, and the statement must still deliver the remaining rows, b and c.
    db.reset();
    QVERIFY(alive.expired());
    QStringList rest;
    while (held.next())
        rest << held.text(0);
    QCOMPARE(rest, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

// Off, nothing is measured; on, a read is measured from its first step until its statement ends (or COMMIT), a
// write transaction is no read hold, and a commit waiting for a reader counts as the writer's lock wait.
void TestSqliteDb::lockTimesMeasureReadHoldsAndWaits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.BKP"));
    auto unmeasured = makeDb(path);
    unmeasured->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('a'), ('b'), ('c')"));
    QCOMPARE(unmeasured->scalar(QStringLiteral("SELECT count(*) FROM T")).toInt(), 3);
    QCOMPARE(SqliteDb::lockTimes().readHolds, 0);
    QCOMPARE(unmeasured->lockWaitMs(), 0.0);

    // The switch counts at the moment a connection is opened. It is turned off again right after
    // these two, yet both go on being measured below, while the connection opened earlier stays at
    // zero.
    SqliteDb::measureLockTimes(true);
    auto reader = SqliteDb::open(path, QStringLiteral("k1"));
    auto writer = SqliteDb::open(path, QStringLiteral("k1"));
    SqliteDb::measureLockTimes(false);
    const auto sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    // A result read part way and left open holds the file until it is finalized.
    {
        SqlQuery q = reader->query(QStringLiteral("SELECT NAME FROM T ORDER BY NAME"));
        QVERIFY(q.next());
        // The block keeps the statement open with one row read; its end finalizes the statement,
        // and that ends the hold.
        sleep(60);
    }
    QCOMPARE(reader->scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    SqliteDb::LockTimes t = SqliteDb::lockTimes();
    // The lower bound is the sleep itself. The upper one is wide enough for a slow machine and
    // still catches a hold that was never ended or a wrong unit of time.
    QVERIFY2(t.longestReadMs >= 60 && t.longestReadMs < 1000, qPrintable(QString::number(t.longestReadMs)));
    QVERIFY(t.longestReadSql.startsWith(QStringLiteral("SELECT NAME FROM T")));
    QVERIFY(t.readHolds >= 2);

    // BEGIN to COMMIT.
    reader->execScript(QStringLiteral("BEGIN"));
    reader->scalar(QStringLiteral("SELECT count(*) FROM T"));
    // Longer than the 60 ms before, so this hold has to take over as the longest.
    sleep(120);
    reader->execScript(QStringLiteral("COMMIT"));
    t = SqliteDb::lockTimes();
    QVERIFY2(t.longestReadMs >= 120 && t.longestReadMs < 1000, qPrintable(QString::number(t.longestReadMs)));
    // The hold is named after the statement that opened the transaction and not after the SELECT
    // that ran inside it.
    QCOMPARE(t.longestReadSql, QStringLiteral("BEGIN"));

    // A write transaction is not a read hold, however long.
    {
        SqlTransaction tx(*writer);
        writer->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('d')"));
        // Longer than the longest read so far, so if the write transaction were counted as a read,
        // the check for less than 300 ms would fail.
        sleep(300);
        tx.commit();
    }
    writer->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('e')"));
    QVERIFY(SqliteDb::lockTimes().longestReadMs < 300);
    // Nobody held the file during these two writes, so no wait at all may have been counted.
    QCOMPARE(writer->lockWaitMs(), 0.0);

    // The writer's commit waits for the reader's read to end.
    reader->execScript(QStringLiteral("BEGIN"));
    reader->scalar(QStringLiteral("SELECT count(*) FROM T"));
    // From here until the join the reader connection belongs to this thread alone; the main thread
    // uses it again only afterwards.
    std::thread ending([&] {
        sleep(150);
        reader->execScript(QStringLiteral("COMMIT"));
    });
    {
        SqlTransaction tx(*writer);
        writer->exec(QStringLiteral("INSERT INTO T (NAME) VALUES ('f')"));
        tx.commit();
    }
    ending.join();
    // The reader lets go after about 150 ms, but the writer reaches its commit a little after that
    // clock has started, so 100 ms is asked for.
    QVERIFY2(writer->lockWaitMs() >= 100 && writer->lockWaitMs() < 2000, qPrintable(QString::number(writer->lockWaitMs())));
    QCOMPARE(unmeasured->lockWaitMs(), 0.0);
    // The three first rows and d, e and f: the writer's commits all went through.
    QCOMPARE(reader->scalar(QStringLiteral("SELECT count(*) FROM T")).toInt(), 6);
}

// The Q_OBJECT class is defined in this source file, so the code moc generates for it has to be
// included here, after the class.
QTEST_MAIN(TestSqliteDb)
#include "test_sqlite_db.moc"
