/*
 * Runs the schema upgrade against real encrypted-key SQLite files in temporary directories and
 * checks the layout, the converted data and the version stamp it leaves. A test builds a database
 * with the tables as shipped, or one already upgraded and given a chosen stamp, plants rows or
 * structural changes in it, calls the upgrade and reads the result back through SQL. The stamp in
 * REG steers the flow: a matching one skips the main steps, so tests that need them to run again
 * use a differing stamp or pass another version. Tests that compare file bytes or reopen a file
 * close the connection first.
 */
#include "data/program_version.h"
#include "data/schema_layout.h"
#include "data/schema_upgrade.h"
#include "platform/passwords.h"
#include "data/statement_helpers.h"
#include "data/work_notice.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file closed and opened again within a test must get the key it was created with, so creation
// and reopening share this constant.
const QString kKey = QStringLiteral("test-key");

// A file that cannot be opened gives an empty array, the same as an empty file. Two failed reads
// would therefore compare equal, so a caller comparing contents has to rule out the empty case.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database with the shipped tables as they were before the upgrade; extra statements run after them.
std::unique_ptr<SqliteDb> shippedDb(const QString& path, const QStringList& extra = {}, bool regRow = true)
{
    auto db = SqliteDb::open(path, kKey, SqliteDb::Mode::Create);
    for (const QString& ddl : ShippedTablesDdl())
        db->exec(ddl);
    // With regRow false, REG exists but holds no row, which leaves the upgrade nothing to update
    // when it stamps the version.
    if (regRow)
        db->exec(QStringLiteral("INSERT INTO [REG] ([Код]) VALUES (1)"));
    // These run last, so they can fill, alter or drop the shipped tables; one test drops PAPKI
    // this way.
    for (const QString& sql : extra)
        db->exec(sql);
    return db;
}

// A database upgraded by this version and then stamped with another one.
std::unique_ptr<SqliteDb> upToDateDb(const QString& path, const QString& stamp = QStringLiteral("older"))
{
    auto db = shippedDb(path);
    // The upgrade has to come before the stamp is replaced, because the shipped REG has no
    // VERSIONS column. The default stamp differs from kProgramVersion, so the next upgrade goes
    // through its steps; passing kProgramVersion as the stamp gives a database that counts as
    // current.
    UpgradeSchema(*db, kProgramVersion);
    db->exec(QStringLiteral("UPDATE [REG] SET [VERSIONS] = ?"), {stamp});
    return db;
}

// SQLite lists the indexes it makes itself for constraints here too, so look for particular names
// in the result instead of comparing the whole list.
QStringList indexNames(SqliteDb& db)
{
    QStringList out;
    const SqlRows rows = db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    for (int i = 0; i < rows.size(); ++i)
        out << rows.value(i, 0).toString();
    return out;
}

// Reads one value as text, with NULL turned into a visible marker. Without it a NULL and an empty
// string would both come out as an empty QString and a test could not tell them apart.
QString text(SqliteDb& db, const QString& sql, const QVariantList& params = {})
{
    const QVariant v = db.scalar(sql, params);
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

}  // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot whose name ends in _data
// is not a test itself: it supplies the rows for the slot of the same name, which then runs once
// per row. The tests share no database, so their order does not matter.
class TestSchemaUpgrade : public QObject {
    Q_OBJECT
private slots:
    void stampedDatabaseStaysByteForByte();
    void shippedDatabaseReachesExactLayout_data();
    void shippedDatabaseReachesExactLayout();
    void upToDateDatabaseWithOtherStamp();
    void approvalWordsAndOldDescriptions();
    void earlierLayoutReachesTheCurrentOne();
    void failedUpgradeLeavesTheFileAsItWas();
    void failedStepIsNotStampedAndRunsAgain();
    void stampedDatabaseGetsOurIndexes();
    void lowerCaseTableNotCreatedTwice();
    void emptyAccessTypesMendedOnce();
    void svodkaEditDecidedByExactName_data();
    void svodkaEditDecidedByExactName();
    void addColumnIfMissingProbes();
    void plainPasswordsHashedOnce();
    void changeColumnType_data();
    void changeColumnType();
    void refillCutShortGoesOnWhereRowsAreLeft();
};

// Plants things that an upgrade with a differing stamp would change: an approval word, a companion
// column that disagrees with its long text, and a missing index. With the stamp matching, none of
// them may be touched. IndexDOC_VNOM stays dropped here, unlike the later indexes that
// stampedDatabaseGetsOurIndexes expects back.
void TestSchemaUpgrade::stampedDatabaseStaysByteForByte()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LtrBase.BKP"));
    {
        // The block destroys the connection at its end, so the file is closed before its bytes are
        // read.
        auto db = shippedDb(path);
        UpgradeSchema(*db, kProgramVersion);
        db->exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop4]) VALUES ('Согласовано')"));
        db->exec(QStringLiteral("INSERT INTO [DOC_V] ([SODDOC], [SODDOC1]) VALUES ('long text', 'other')"));
        db->exec(QStringLiteral("DROP INDEX [IndexDOC_VNOM]"));
    }
    const QByteArray before = fileBytes(path);
    // Without this check, two unreadable files would pass the final comparison as equal.
    QVERIFY(!before.isEmpty());
    {
        auto db = SqliteDb::open(path, kKey);
        UpgradeSchema(*db, kProgramVersion);
        UpgradeSchema(*db, kProgramVersion);
    }
    QCOMPARE(fileBytes(path), before);
}

void TestSchemaUpgrade::shippedDatabaseReachesExactLayout_data()
{
    QTest::addColumn<bool>("regRow");
    QTest::newRow("REG with its row") << true;
    // An UPDATE of an empty REG changes no row and reports no error, so the stamp would be lost
    // silently unless the upgrade makes the row.
    QTest::newRow("empty REG") << false;
}

void TestSchemaUpgrade::shippedDatabaseReachesExactLayout()
{
    QFETCH(bool, regRow);
    QTemporaryDir dir;
    auto db = shippedDb(dir.filePath(QStringLiteral("db")), {}, regRow);
    // Shows that the journal table comes from the upgrade and not from the shipped tables, so the
    // layout check below really covers its creation.
    QVERIFY(!TableExists(*db, QStringLiteral("JurnalEdit")));

    UpgradeSchema(*db, kProgramVersion);

    QCOMPARE(VerifySchemaLayout(*db), QStringList());
    const SqlRows reg = db->select(QStringLiteral("SELECT [VERSIONS] FROM [REG]"));
    // Exactly one row is wanted in both cases: an empty REG gains one, and a REG that had its row
    // must not get a second.
    QCOMPARE(reg.size(), 1);
    QCOMPARE(reg.value(0, 0).toString(), kProgramVersion);
    // The system folders' counters were set by the unguarded step.
    db->exec(QStringLiteral("INSERT INTO [PAPKI] ([PAPKA]) VALUES ('x')"));
    // A version other than the stamp just written makes the steps run again, this time with a
    // folder row present. In SQL, joining with NULL gives NULL, so if either counter were left
    // unset the check below would read <null> instead of 0/0.
    UpgradeSchema(*db, QStringLiteral("next"));
    QCOMPARE(text(*db, QStringLiteral("SELECT [COUNTS] || '/' || [IMAGEINDEX] FROM [PAPKI]")), QStringLiteral("0/0"));
}

void TestSchemaUpgrade::upToDateDatabaseWithOtherStamp()
{
    QTemporaryDir dir;
    auto db = upToDateDb(dir.filePath(QStringLiteral("db")));
    const QList<LayoutColumn> usersBefore = TableColumns(*db, QStringLiteral("USERS"));
    // This letter takes two bytes in UTF-8, so the text is 300 characters but 600 bytes. A cut at
    // 255 bytes would keep only 127 whole letters.
    const QString longText = QString(300, QChar(0x0416));  // Cyrillic, so substr must count characters
    db->execScript(QStringLiteral("DROP INDEX [IndexDOC_VNOM]; DROP INDEX [ixORGS_INN];"));
    // One row covers two states of a companion: SODDOC1 holds an outdated text and NAMEDOC1 is
    // NULL. Both have to be refilled.
    db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [SODDOC], [SODDOC1], [NAMEDOC], [NAMEDOC1]) "
                            "VALUES ('long', ?, 'old', 'title', NULL)"), {longText});
    db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [SODDOC], [SODDOC1]) VALUES ('empty', '', 'keep')"));
    db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [SODDOC], [SODDOC1]) VALUES ('null', NULL, 'keep')"));
    db->exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [Dop8], [ORG_o_pocht]) VALUES ('1', 'resolution', 'addr')"));
    // Only link 5 qualifies for moving: it has OBJECT_TYPE 1 and no ISNOTDEL. Link 6 differs from
    // it by its ISNOTDEL of 1, and link 8 by its OBJECT_TYPE of 0, so each shows one condition at
    // work. The row already in LINK_LTR shows that moved links are added to what is there.
    db->execScript(QStringLiteral(
        "INSERT INTO LINK_DOC (KOD_DOC, PARENTDOC_KOD, OBJECT_TYPE, ISNOTDEL) VALUES (5, 7, 1, NULL);"
        "INSERT INTO LINK_DOC (KOD_DOC, PARENTDOC_KOD, OBJECT_TYPE, ISNOTDEL) VALUES (6, 7, 1, 1);"
        "INSERT INTO LINK_DOC (KOD_DOC, PARENTDOC_KOD, OBJECT_TYPE, ISNOTDEL) VALUES (8, 7, 0, NULL);"
        "INSERT INTO LINK_LTR (KOD_DOC, PARENTDOC_KOD, OBJECT_TYPE) VALUES (1, 2, 0);"));

    UpgradeSchema(*db, kProgramVersion);

    // Nothing added twice, nothing missing: the ordered additions stopped at their first statement.
    QCOMPARE(VerifySchemaLayout(*db), QStringList());
    const QList<LayoutColumn> usersAfter = TableColumns(*db, QStringLiteral("USERS"));
    // SQLite cannot hold two columns of one name, so an unwanted repeat would show as an error or
    // as an extra column under another name; the count catches the latter.
    QCOMPARE(usersAfter.size(), usersBefore.size());
    QVERIFY(indexNames(*db).contains(QStringLiteral("IndexDOC_VNOM")));
    QVERIFY(indexNames(*db).contains(QStringLiteral("ixORGS_INN")));
    QCOMPARE(text(*db, QStringLiteral("SELECT [VERSIONS] FROM [REG]")), kProgramVersion);

    // Companions: a long value gives its first 255 characters; '' and NULL leave the companion alone.
    QCOMPARE(text(*db, QStringLiteral("SELECT [SODDOC1] FROM [DOC_V] WHERE [NOM] = 'long'")), longText.left(255));
    QCOMPARE(text(*db, QStringLiteral("SELECT [NAMEDOC1] FROM [DOC_V] WHERE [NOM] = 'long'")), QStringLiteral("title"));
    QCOMPARE(text(*db, QStringLiteral("SELECT [SODDOC1] FROM [DOC_V] WHERE [NOM] = 'empty'")), QStringLiteral("keep"));
    QCOMPARE(text(*db, QStringLiteral("SELECT [SODDOC1] FROM [DOC_V] WHERE [NOM] = 'null'")), QStringLiteral("keep"));
    QCOMPARE(text(*db, QStringLiteral("SELECT [Dop81] || '|' || [ORG_o_pocht1] FROM [LTR]")),
             QStringLiteral("resolution|addr"));

    // Links to correspondence of older versions moved; this version's (ISNOTDEL 1) and links to documents kept.
    const SqlRows doc = db->select(QStringLiteral("SELECT [KOD_DOC] FROM [LINK_DOC] ORDER BY [KOD_DOC]"));
    QCOMPARE(doc.size(), 2);
    QCOMPARE(doc.value(0, 0).toInt(), 6);
    QCOMPARE(doc.value(1, 0).toInt(), 8);
    const SqlRows ltr = db->select(QStringLiteral(
        "SELECT [KOD_DOC], [PARENTDOC_KOD], [OBJECT_TYPE], [ISNOTDEL] FROM [LINK_LTR] ORDER BY [KOD]"));
    QCOMPARE(ltr.size(), 2);
    // Row 0 is the link that was there before; the moved one got a later KOD and so sorts second.
    // Its fields must arrive unchanged, including the NULL in ISNOTDEL.
    QCOMPARE(ltr.value(1, 0).toInt(), 5);
    QCOMPARE(ltr.value(1, 1).toInt(), 7);
    QCOMPARE(ltr.value(1, 2).toInt(), 1);
    QVERIFY(ltr.value(1, 3).isNull());
}

void TestSchemaUpgrade::approvalWordsAndOldDescriptions()
{
    QTemporaryDir dir;
    // The rows are written before the upgrade runs, as data left by the old program. They cover
    // both approval words, a value that is already a code, and NULL.
    auto db = shippedDb(dir.filePath(QStringLiteral("db")), {
        QStringLiteral("INSERT INTO DOPTAB1 (dop1, dop4) VALUES ('a', 'Согласовано'), ('b', 'Не согласовано'), "
                       "('c', '0'), ('d', NULL)"),
        QStringLiteral("INSERT INTO SpisokSOG (FIO_SOG, SOG_CHEK) VALUES ('a', 'Согласовано'), "
                       "('b', 'Не согласовано'), ('c', '0')"),
        QStringLiteral("INSERT INTO DOC_F (NOMF, NAMES) VALUES ('1', 'старое описание'), ('2', NULL)"),
    });

    UpgradeSchema(*db, kProgramVersion);

    // The words become codes: 'Согласовано' gives 1 and 'Не согласовано' gives 2, while 0 and NULL
    // stay. group_concat skips NULL, so without coalesce row d would vanish and the result would
    // be 1,2,0 with no sign of it. The inner query fixes the order of the rows.
    QCOMPARE(text(*db, QStringLiteral("SELECT group_concat(coalesce(dop4, '-'), ',') FROM "
                                      "(SELECT dop4 FROM DOPTAB1 ORDER BY dop1)")),
             QStringLiteral("1,2,0,-"));
    QCOMPARE(text(*db, QStringLiteral("SELECT group_concat(SOG_CHEK, ',') FROM "
                                      "(SELECT SOG_CHEK FROM SpisokSOG ORDER BY FIO_SOG)")),
             QStringLiteral("1,2,0"));
    QCOMPARE(text(*db, QStringLiteral("SELECT OPIS FROM DOC_F WHERE NOMF = '1'")), QStringLiteral("старое описание"));
    // With no old name to copy, the description stays NULL and does not become an empty string.
    QCOMPARE(text(*db, QStringLiteral("SELECT OPIS FROM DOC_F WHERE NOMF = '2'")), QStringLiteral("<null>"));

    // A description that exists is not overwritten by a later run.
    db->exec(QStringLiteral("INSERT INTO DOC_F (NOMF, NAMES, OPIS) VALUES ('3', 'old', 'new')"));
    // Calling with kProgramVersion again would find a matching stamp and prove nothing about the
    // copying step, hence the other version.
    UpgradeSchema(*db, QStringLiteral("next"));
    QCOMPARE(text(*db, QStringLiteral("SELECT OPIS FROM DOC_F WHERE NOMF = '3'")), QStringLiteral("new"));
}

void TestSchemaUpgrade::earlierLayoutReachesTheCurrentOne()
{
    // An earlier version made some of the ordered additions (the first, and some later ones): each missing one
    // is added, those present are skipped, and the whole layout is reached.
    QTemporaryDir dir;
    auto db = shippedDb(dir.filePath(QStringLiteral("db")), {
        QStringLiteral("ALTER TABLE USERS ADD COLUMN DOC_VIEW_ISP TEXT COLLATE NOCASE"),
        QStringLiteral("ALTER TABLE ORGS ADD COLUMN KPP TEXT COLLATE NOCASE"),
        QStringLiteral("ALTER TABLE LTR ADD COLUMN NOMER_DOC TEXT COLLATE NOCASE"),
    });

    UpgradeSchema(*db, kProgramVersion);

    // Every column of the layout is there; the columns made earlier keep their places.
    for (const LayoutTable& table : ExpectedTables())
        for (const LayoutColumn& column : table.columns)
            QVERIFY2(db->columnNames(table.name).contains(column.name, Qt::CaseInsensitive),
                     qPrintable(table.name + QLatin1Char('.') + column.name));
    QCOMPARE(text(*db, QStringLiteral("SELECT [VERSIONS] FROM [REG]")), kProgramVersion);
}

void TestSchemaUpgrade::failedUpgradeLeavesTheFileAsItWas()
{
    // Without PAPKI its additions cannot be made and the folder counters fail: the upgrade fails, says why, and changes nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    // The returned pointer is not kept, so the connection closes at the end of this statement,
    // before the bytes are read.
    shippedDb(path, {QStringLiteral("DROP TABLE PAPKI")});
    const QByteArray before = fileBytes(path);
    auto db = SqliteDb::open(path, kKey);
    try {
        UpgradeSchema(*db, kProgramVersion);
        // Reached only if no exception came; it records the failure and leaves the test.
        QFAIL("the upgrade did not fail");
    } catch (const DatabaseError& e) {
        // COUNTS is a column of the dropped table, so finding it in the message shows that the
        // error names what could not be done.
        QVERIFY2(e.message().contains(QStringLiteral("COUNTS")), qPrintable(e.message()));
    }
    // A transaction left open would mean that the failed upgrade had not undone its work on this
    // connection.
    QVERIFY(!db->inTransaction());
    // Closes the connection first, so that the file is compared in its final state.
    db.reset();
    QCOMPARE(fileBytes(path), before);
}

void TestSchemaUpgrade::failedStepIsNotStampedAndRunsAgain()
{
    // The legacy links cannot be moved this time (the delete is refused): the other steps are kept, the failure
    // is logged, and the version is not stamped, so the next opening moves them.
    QTemporaryDir dir;
    auto db = upToDateDb(dir.filePath(QStringLiteral("db")));
    // The trigger makes every DELETE on LINK_DOC fail with the text 'refused', which breaks the
    // step that moves links. The approval word is there to show that another step still takes
    // effect in the same run.
    db->execScript(QStringLiteral(
        "INSERT INTO DOPTAB1 (dop1, dop4) VALUES ('a', 'Согласовано');"
        "INSERT INTO LINK_DOC (KOD_DOC, PARENTDOC_KOD, OBJECT_TYPE, ISNOTDEL) VALUES (5, 7, 1, NULL);"
        "CREATE TRIGGER refuse BEFORE DELETE ON LINK_DOC BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // The expected warning has to be announced before the upgrade logs it. Qt Test fails the test
    // if the message never arrives, so this also checks that the failure is logged with the step's
    // name and its cause.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Schema upgrade: links to correspondence failed: .*refused")));
    UpgradeSchema(*db, kProgramVersion);
    QCOMPARE(text(*db, QStringLiteral("SELECT [VERSIONS] FROM [REG]")), QStringLiteral("older"));
    QCOMPARE(text(*db, QStringLiteral("SELECT dop4 FROM DOPTAB1")), QStringLiteral("1"));
    QCOMPARE(VerifySchemaLayout(*db), QStringList());
    // The link is still in LINK_DOC and no copy is in LINK_LTR. Copying and deleting stand or fall
    // together; otherwise each repeated run could add another copy of the same link.
    QCOMPARE(text(*db, QStringLiteral("SELECT count(*) FROM LINK_DOC")), QStringLiteral("1"));
    QCOMPARE(text(*db, QStringLiteral("SELECT count(*) FROM LINK_LTR")), QStringLiteral("0"));

    db->exec(QStringLiteral("DROP TRIGGER refuse"));
    // The same version does the work this time because the stamp still reads 'older'. Had the
    // failed run stamped the file, this call would have skipped the links.
    UpgradeSchema(*db, kProgramVersion);
    QCOMPARE(text(*db, QStringLiteral("SELECT [VERSIONS] FROM [REG]")), kProgramVersion);
    QCOMPARE(text(*db, QStringLiteral("SELECT count(*) FROM LINK_DOC")), QStringLiteral("0"));
    QCOMPARE(text(*db, QStringLiteral("SELECT [KOD_DOC] FROM LINK_LTR")), QStringLiteral("5"));
}

void TestSchemaUpgrade::stampedDatabaseGetsOurIndexes()
{
    // Stamped by a version whose list ended with the older thirteen.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    {
        // The stamp already matches, so the indexes dropped next can only come back through work
        // that the upgrade does in spite of a matching stamp.
        auto db = upToDateDb(path, kProgramVersion);
        // mid(13) skips the first thirteen entries and gives the rest, so the order of
        // ExpectedIndexes matters here: a new index belongs at the end of that list.
        for (const LayoutIndex& index : ExpectedIndexes().mid(13))
            db->exec(QStringLiteral("DROP INDEX %1").arg(sqlName(index.name)));
    }
    auto db = SqliteDb::open(path, kKey);
    UpgradeSchema(*db, kProgramVersion);
    const QStringList present = indexNames(*db);
    for (const LayoutIndex& index : ExpectedIndexes())
        QVERIFY2(present.contains(index.name), qPrintable(index.name));
}

void TestSchemaUpgrade::emptyAccessTypesMendedOnce()
{
    // User rows stored with an empty type by an earlier build of this version become null; others stay.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    {
        auto db = upToDateDb(path, kProgramVersion);
        // The three rows are an empty type, a type already NULL and a real one. Both tables get
        // the same rows since they share these columns, and the database carries the current
        // stamp, so the mending cannot depend on a differing one.
        for (const char* table : {"DOPTAB2", "DOPTAB2_TYPEDOC"})
            db->exec(QStringLiteral("INSERT INTO %1 (DOPT1, DOPT6, DOPT7) VALUES ('1', '', ''), ('2', NULL, NULL), "
                                    "('3,', 'Подразделение', 'Склад')")
                         .arg(QString::fromLatin1(table)));
    }
    auto db = SqliteDb::open(path, kKey);
    UpgradeSchema(*db, kProgramVersion);
    for (const char* table : {"DOPTAB2", "DOPTAB2_TYPEDOC"}) {
        const SqlRows rows = db->select(
            QStringLiteral("SELECT IFNULL(DOPT6, '<null>') FROM %1 ORDER BY DOPT1").arg(QString::fromLatin1(table)));
        // The row count shows that empty types are changed in place and their rows are not
        // deleted. Sorting by DOPT1 keeps the rows in the order they were inserted.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("<null>"));
        QCOMPARE(rows.value(1, 0).toString(), QStringLiteral("<null>"));
        QCOMPARE(rows.value(2, 0).toString(), QStringLiteral("Подразделение"));
    }
}

void TestSchemaUpgrade::lowerCaseTableNotCreatedTwice()
{
    QTemporaryDir dir;
    auto db = shippedDb(dir.filePath(QStringLiteral("db")), {
        QStringLiteral("CREATE TABLE jurnaledit (KOD INTEGER PRIMARY KEY AUTOINCREMENT, TYPE_DO TEXT COLLATE NOCASE, "
                       "VALUE_SPR TEXT COLLATE NOCASE, DATE_ADD DATETIMETEXT, USER_ADD TEXT COLLATE NOCASE)"),
        QStringLiteral("INSERT INTO jurnaledit (TYPE_DO) VALUES ('old row')"),
    });

    UpgradeSchema(*db, kProgramVersion);

    // Counts the tables whose names match when letter case is ignored. The check after it compares
    // exactly, so the table must also keep its lower-case spelling.
    int journals = 0;
    for (const QString& t : db->tableNames())
        if (compareNoCase(t, QStringLiteral("JurnalEdit")) == 0)
            ++journals;
    QCOMPARE(journals, 1);
    QVERIFY(db->tableNames().contains(QStringLiteral("jurnaledit")));
    // SQLite finds the table under either spelling, so this reads the original one; the old row
    // shows that it was not dropped and made anew.
    QCOMPARE(text(*db, QStringLiteral("SELECT TYPE_DO FROM JurnalEdit")), QStringLiteral("old row"));
    // The additions ran on through it.
    QVERIFY(db->columnNames(QStringLiteral("jurnaledit")).contains(QStringLiteral("TYPE_OBJECT")));
    QVERIFY(db->columnNames(QStringLiteral("DOC_V")).contains(QStringLiteral("DOP5")));
}

void TestSchemaUpgrade::svodkaEditDecidedByExactName_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("runsOn");
    QTest::newRow("same name: changed, the additions go on") << "svodka_edit" << true;
    QTest::newRow("other letter case: present, skipped, the additions go on") << "SVODKA_EDIT" << true;
}

// Starts from a DOC_V that already has the column, spelled as the data row gives it. SQLite
// refuses a second column that differs only in letter case, so adding svodka_edit beside
// SVODKA_EDIT would raise an error. The columns primechanie and DOP5 serve as the sign that the
// additions went on after this point.
void TestSchemaUpgrade::svodkaEditDecidedByExactName()
{
    QFETCH(QString, existing);
    QFETCH(bool, runsOn);
    QTemporaryDir dir;
    auto db = shippedDb(dir.filePath(QStringLiteral("db")),
                        {QStringLiteral("ALTER TABLE DOC_V ADD COLUMN %1 TEXT COLLATE NOCASE").arg(existing)});

    UpgradeSchema(*db, kProgramVersion);

    QCOMPARE(db->columnNames(QStringLiteral("DOC_V")).contains(QStringLiteral("primechanie")), runsOn);
    QCOMPARE(db->columnNames(QStringLiteral("DOC_V")).contains(QStringLiteral("DOP5")), runsOn);
}

// Four users cover the cases: a plain password, an empty one, NULL, and a value that is already a
// hash. The first two must end up as something PasswordMatches accepts for the same password, and
// the other two must stay as they are.
void TestSchemaUpgrade::plainPasswordsHashedOnce()
{
    QTemporaryDir dir;
    const QString hash = HashPassword(QStringLiteral("x"));
    auto db = shippedDb(dir.filePath(QStringLiteral("db")),
                        {QStringLiteral("INSERT INTO [USERS] ([Код], [PAROL_US]) VALUES (1, 'секрет'), (2, ''), (3, NULL), "
                                        "(4, '%1')")
                             .arg(hash)});
    UpgradeSchema(*db, kProgramVersion);
    const auto stored = [&](int key) { return db->scalar(QStringLiteral("SELECT [PAROL_US] FROM [USERS] WHERE [Код] = ?"), {key}); };
    QVERIFY(IsPasswordHash(stored(1).toString()));
    QVERIFY(PasswordMatches(stored(1).toString(), QStringLiteral("секрет")));
    QVERIFY(PasswordMatches(stored(2).toString(), QString()));
    QVERIFY(stored(3).isNull());
    // Hashing a hash would lock the user out, since the password would then be checked against the
    // hash of a hash. The stored text must therefore be identical.
    QCOMPARE(stored(4).toString(), hash);
    QCOMPARE(VerifySchemaLayout(*db), QStringList());

    // Afterwards a plain value is not taken for a password, whatever upgrade runs.
    db->exec(QStringLiteral("INSERT INTO [USERS] ([Код], [PAROL_US]) VALUES (5, 'вставлен')"));
    // The version differs from the stamp, so the steps do run; the plain value has to survive
    // because the hashing is done once per database and not once per version.
    UpgradeSchema(*db, QStringLiteral("next"));
    QCOMPARE(stored(5).toString(), QStringLiteral("вставлен"));
    QVERIFY(!PasswordMatches(stored(5).toString(), QStringLiteral("вставлен")));
}

// The statement and the column to look for are passed separately. That lets a test pair a probe
// with a statement that gives itself away if run: invalid SQL for a column that exists, and a
// table that does not exist for a column that is missing.
void TestSchemaUpgrade::addColumnIfMissingProbes()
{
    QTemporaryDir dir;
    auto db = shippedDb(dir.filePath(QStringLiteral("db")));
    // Present: the statement is not run (it would fail).
    AddColumnIfMissing(*db, QStringLiteral("not a statement"), QStringLiteral("DOC_F"), QStringLiteral("NAMES"));
    // Missing: added.
    AddColumnIfMissing(*db, QStringLiteral("ALTER TABLE [REG] ADD COLUMN [VERSIONS] TEXT COLLATE NOCASE"),
                       QStringLiteral("REG"), QStringLiteral("VERSIONS"));
    QCOMPARE(ColumnDefinition(*db, QStringLiteral("REG"), QStringLiteral("VERSIONS")),
             QStringLiteral("TEXT COLLATE NOCASE"));
    // Missing, and the statement fails: the error reaches the caller.
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             AddColumnIfMissing(*db, QStringLiteral("ALTER TABLE [NO_SUCH] ADD COLUMN [X] INTEGER"),
                                                QStringLiteral("REG"), QStringLiteral("X")));
}

void TestSchemaUpgrade::changeColumnType_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<QString>("outcome");  // fails, same, rebuilt

    QTest::newRow("missing column") << "NO_SUCH" << "INTEGER" << "fails";
    QTest::newRow("same declaration") << "PAPKA" << "TEXT COLLATE NOCASE" << "same";
    // The column name differs in letter case, and the declaration in case and in a doubled space.
    // Neither counts as a change, so no rebuild may follow.
    QTest::newRow("same declaration, other spelling") << "papka" << "text  collate nocase" << "same";
    QTest::newRow("text to integer") << "DOP3" << "INTEGER" << "rebuilt";
}

// SQLite has no statement that changes a column's type, so the table has to be rebuilt. The checks
// go through what a rebuild can lose: the other columns' declarations and order, the rows, the
// index and the key counter.
void TestSchemaUpgrade::changeColumnType()
{
    QFETCH(QString, column);
    QFETCH(QString, declaration);
    QFETCH(QString, outcome);

    QTemporaryDir dir;
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("db")), kKey, SqliteDb::Mode::Create);
    // The third row is inserted and deleted on purpose. It leaves keys 1 and 2 in the table while
    // the AUTOINCREMENT counter stands at 3.
    db->execScript(QStringLiteral(
        "CREATE TABLE PAPKI (Код INTEGER PRIMARY KEY AUTOINCREMENT, PAPKA TEXT COLLATE NOCASE, "
        "DOP3 TEXT COLLATE NOCASE, COUNTS INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX ixPAPKA ON PAPKI (PAPKA, DOP3);"
        "INSERT INTO PAPKI (PAPKA, DOP3) VALUES ('Все', '0'), ('Письма', '5'), ('gone', '1');"
        "DELETE FROM PAPKI WHERE PAPKA = 'gone';"));
    // SQLite keeps the text of the CREATE statement, so an unchanged text shows that the table was
    // left alone, both after a failure and when there was nothing to do.
    const QString tableSql = text(*db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'PAPKI'"));

    if (outcome == QLatin1String("fails")) {
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 ChangeColumnType(*db, QStringLiteral("PAPKI"), column, declaration));
        QCOMPARE(text(*db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'PAPKI'")), tableSql);
        return;
    }
    ChangeColumnType(*db, QStringLiteral("PAPKI"), column, declaration);
    if (outcome == QLatin1String("same")) {
        QCOMPARE(text(*db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'PAPKI'")), tableSql);
        return;
    }

    const QList<LayoutColumn> columns = TableColumns(*db, QStringLiteral("PAPKI"));
    QCOMPARE(columns.size(), 4);
    QCOMPARE(columns.at(0).name, QStringLiteral("Код"));
    QCOMPARE(columns.at(0).declaration, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
    QCOMPARE(columns.at(1).declaration, QStringLiteral("TEXT COLLATE NOCASE"));
    QCOMPARE(columns.at(2).name, QStringLiteral("DOP3"));
    QCOMPARE(columns.at(2).declaration, QStringLiteral("INTEGER"));
    QCOMPARE(columns.at(3).declaration, QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    // typeof shows that the values themselves were converted and not just the declaration: the
    // text '5' must read integer5, where an unconverted one would read text5.
    QCOMPARE(text(*db, QStringLiteral("SELECT group_concat([Код] || ':' || PAPKA || ':' || typeof(DOP3) || DOP3, ',') "
                                      "FROM PAPKI")),
             QStringLiteral("1:Все:integer0,2:Письма:integer5"));
    QCOMPARE(text(*db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'ixPAPKA'")),
             QStringLiteral("CREATE INDEX ixPAPKA ON PAPKI (PAPKA, DOP3)"));
    // The key counter survives: a deleted key is not handed out again.
    db->exec(QStringLiteral("INSERT INTO PAPKI (PAPKA) VALUES ('new')"));
    // The highest key left is 2 but the counter stood at 3, so the next key is 4. If the rebuild
    // lost the counter, this row would get 3, the key of the deleted row.
    QCOMPARE(db->lastInsertId(), qint64(4));
    // No working table from the rebuild may remain. The sqlite_sequence table that AUTOINCREMENT
    // brings is not expected in this list.
    QCOMPARE(db->tableNames(), QStringList{QStringLiteral("PAPKI")});
}

// Fills 50 rows whose short companions are empty, interrupts the filling after one range, then
// lets a normal upgrade finish it. Progress has to be readable from the rows themselves, since a
// row already filled must not be written again.
void TestSchemaUpgrade::refillCutShortGoesOnWhereRowsAreLeft()
{
    QTemporaryDir dir;
    auto db = upToDateDb(dir.filePath(QStringLiteral("LtrBase.BKP")));
    {
        SqlTransaction tx(*db);
        for (int i = 0; i < 50; ++i)
            db->exec(QStringLiteral("INSERT INTO [DOC_V] ([SODDOC], [SODDOC1], [NAMEDOC]) VALUES (?, NULL, ?)"),
                     {QStringLiteral("Содержание %1").arg(i), QStringLiteral("Название %1").arg(i)});
        tx.commit();
    }
    const auto left = [&] {
        // IS NOT treats NULL as an ordinary value, so a companion still NULL counts as left; with
        // <> such a row would drop out. BINARY makes a difference in letter case count too. The
        // texts are far shorter than 255 characters, so a filled companion equals its source.
        return db->scalar(QStringLiteral("SELECT count(*) FROM [DOC_V] WHERE [SODDOC1] IS NOT [SODDOC] COLLATE BINARY "
                                         "OR [NAMEDOC1] IS NOT [NAMEDOC] COLLATE BINARY")).toLongLong();
    };
    // Cut short after its first range of 20 rows (the program ended): those rows are written, the rest is left,
    // and the version is not stamped.
    int ranges = 0;
    // The callback runs after a range has been written, so an exception from it stands for the
    // program ending between two ranges. FillShortColumns turns the DatabaseError into a false
    // result instead of passing it on.
    QVERIFY(!FillShortColumns(*db, [&](qint64 done, qint64 total) {
        QCOMPARE(total, 50);
        QCOMPARE(done, 20);
        ++ranges;
        throw DatabaseError(QStringLiteral("cut short"));
    }, 20));
    QCOMPARE(ranges, 1);
    // 50 rows less the range of 20 leaves 30: the error did not undo the range reported just
    // before it.
    QCOMPARE(left(), 30);

    // The next run writes only the rows left, in ranges, and stamps.
    QList<int> seen;
    // The difference between two readings of this counter gives the number of rows written in
    // between.
    const qint64 changes = db->totalChanges();
    UpgradeSchema(*db, kProgramVersion, [&](int percent) { seen << percent; });
    QCOMPARE(left(), 0);
    const qint64 written = db->totalChanges() - changes;
    // The 30 rows left need at least 30 changes, and the margin up to 50 allows for other writes
    // such as the stamp. Writing both companions of a row in separate updates would make 60 and
    // fail, just as refilling all 50 rows would.
    QVERIFY2(written >= 30 && written < 50, qPrintable(QString::number(written)));  // not the 20 written before
    QVERIFY(!SchemaUpgradeNeeded(*db, kProgramVersion));
    QCOMPARE(seen.first(), 0);
    QCOMPARE(seen.last(), 100);
    // Percentages may repeat but must not go back.
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // The upgrade has to remove its notice by the time it returns.
    QVERIFY(!QFileInfo::exists(WorkNoticePath(db->path())));
}

// Generates the main function that runs the class. The moc output is included below because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestSchemaUpgrade)
#include "test_schema_upgrade.moc"
