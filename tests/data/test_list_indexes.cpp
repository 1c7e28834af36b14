// The register lists' indexes and search tables: made at the open, used by "contains" only once complete, kept in
// step through the queue of written keys that triggers any connection can run fill, and rebuilt when found missing,
// half built or out of step.

#include "data/list_indexes.h"
#include "data/program_version.h"
#include "data/schema_layout.h"
#include "data/schema_upgrade.h"
#include "data/search_index.h"
#include "fixtures/support.h"

#include <sqlite3.h>

#include <QProcess>

#include <functional>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kKey = QStringLiteral("test-key");

std::unique_ptr<SqliteDb> upgradedDb(const QString& path)
{
    return UpgradedTestDb(path, kKey);
}

const QStringList kTitles = {
    QStringLiteral("Договор поставки № 12"), QStringLiteral("ДОГОВОР аренды"), QStringLiteral("Приказ о премии"),
    QStringLiteral("Ёлка новогодняя"),        QStringLiteral("Акт «сверки» \"кавычки\""), QStringLiteral("contract draft"),
    QStringLiteral("Дог. поставки"),          QStringLiteral("договор_50%"), QString(),
};

void addTitles(SqliteDb& db)
{
    for (const QString& t : kTitles) {
        const QVariant v = t.isNull() ? QVariant() : QVariant(t);
        db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC], [NAMEDOC1]) VALUES ('n', ?, substr(?, 1, 254))"),
                {v, v});
        db.exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [Opis], [Opis1]) VALUES ('n', ?, substr(?, 1, 254))"), {v, v});
    }
}

// The keys a "contains" condition passes, and the keys a plain LIKE passes.
QList<qint64> keysOf(SqliteDb& db, const QString& table, const QString& column, const QString& text, bool* indexed = nullptr)
{
    const SearchCondition c = ContainsCondition(db, table, QStringLiteral("t"), column, text);
    if (indexed)
        *indexed = c.sql.contains(QStringLiteral("MATCH"));
    QList<qint64> out;
    for (const QVariantList& row :
         db.select(QStringLiteral("SELECT t.[Код] FROM %1 t WHERE %2 ORDER BY 1").arg(sqlName(table), c.sql), c.binds).rows)
        out << row.at(0).toLongLong();
    return out;
}

QList<qint64> likeKeys(SqliteDb& db, const QString& table, const QString& column, const QString& text)
{
    QList<qint64> out;
    for (const QVariantList& row : db.select(QStringLiteral("SELECT [Код] FROM %1 WHERE %2 LIKE ? ORDER BY 1")
                                                 .arg(sqlName(table), sqlName(column)),
                                             {QLatin1Char('%') + text + QLatin1Char('%')})
                                       .rows)
        out << row.at(0).toLongLong();
    return out;
}

// Every search of the list answers as a LIKE does; `indexed` says whether the search table was used.
void checkSearches(SqliteDb& db, bool expectIndexed)
{
    const QStringList texts = {QStringLiteral("договор"), QStringLiteral("ДОГОВОР"), QStringLiteral("дог%пост"),
                               QStringLiteral("д_говор"), QStringLiteral("ёлка"), QStringLiteral("ЁЛК"),
                               QStringLiteral("\"кавычки\""), QStringLiteral("CONTRACT"), QStringLiteral("ор"),
                               QStringLiteral("_50%"), QStringLiteral("нет такого"), QString()};
    for (const auto& [table, column] : {std::pair{QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC")},
                                        std::pair{QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC1")},
                                        std::pair{QStringLiteral("LTR"), QStringLiteral("Opis")},
                                        std::pair{QStringLiteral("LTR"), QStringLiteral("Opis1")}}) {
        for (const QString& text : texts) {
            bool indexed = false;
            const QList<qint64> got = keysOf(db, table, column, text, &indexed);
            QVERIFY2(got == likeKeys(db, table, column, text), qPrintable(table + QLatin1Char(' ') + column + QLatin1Char(' ') + text));
            const bool searchable = text.size() >= 3 && text != QStringLiteral("_50%");
            QVERIFY2(indexed == (expectIndexed && searchable), qPrintable(table + QLatin1Char(' ') + text));
        }
    }
}

// A connection as a shell opens it: the engine's own functions and collations only (and what `setUp` adds).
bool shellWrites(const QString& path, const char* sql, const std::function<bool(sqlite3*)>& setUp = {})
{
    sqlite3* raw = nullptr;
    const QByteArray file = path.toUtf8();
    const QByteArray key = kKey.toUtf8();
    bool ok = sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
              && sqlite3_key(raw, key.constData(), int(key.size())) == SQLITE_OK
              && sqlite3_exec(raw, "PRAGMA cipher_page_size = 4096;", nullptr, nullptr, nullptr) == SQLITE_OK
              && (!setUp || setUp(raw)) && sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(raw);
    return ok;
}


// The engine's own shell, built from the same sources, with SQLite's collations and functions only: what it prints
// (output and errors) for the statements on the file.
QString shellSays(const QString& path, const QString& sql)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(qEnvironmentVariable("TESSARIN_BIN") + QStringLiteral("/tessarin-sqlcipher"), {QStringLiteral("-batch"), path});
    if (!p.waitForStarted(10000))
        return QStringLiteral("the shell did not start");
    p.write(QStringLiteral("PRAGMA key = '%1';\nPRAGMA cipher_page_size = 4096;\n.output /dev/null\nSELECT count(*) FROM "
                           "sqlite_master;\n.output stdout\n%2\n")
                .arg(kKey, sql)
                .toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("the shell did not finish");
    }
    QStringList lines = QString::fromUtf8(p.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeAll(QStringLiteral("ok"));  // the key's answer
    return lines.join(QLatin1Char('\n'));
}

// Documents whose texts differ only in the letter case of Cyrillic and Latin letters: SQLite's NOCASE and the
// program's rule order them differently.
void addMixedCaseDocuments(SqliteDb& db, int count)
{
    const QStringList words = {QStringLiteral("Архив"), QStringLiteral("архив"), QStringLiteral("Яблоко"),
                               QStringLiteral("яблоко"), QStringLiteral("БОРИС"),  QStringLiteral("борис"),
                               QStringLiteral("Ёлка"),   QStringLiteral("ёж"),     QStringLiteral("Zebra"),
                               QStringLiteral("apple"),  QStringLiteral("Ромашка"), QStringLiteral("ПРОЕКТ")};
    SqlTransaction tx(db);
    for (int i = 0; i < count; ++i) {
        const QString a = words.at(i % words.size());
        const QString b = words.at((i * 7 + 3) % words.size());
        db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC], [NAMEDOC1], [PAPK], [TIPDOC], [USER_ADD], "
                               "[NOMER_DOC]) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {QString::number(i), a + QLatin1Char(' ') + b, a + QLatin1Char(' ') + b, b, a, b, a + QString::number(i)});
        db.exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [Opis], [Opis1], [PAPKA_LTR], [TIP], [ORG_o1], [USER_ADD], "
                               "[VIDS]) VALUES (?, ?, ?, ?, ?, ?, ?, '1')"),
                {QString::number(i), b, b, a, b, a, a});
        db.exec(QStringLiteral("INSERT INTO [AGENT] ([AG_NAME]) VALUES (?)"), {a + QString::number(i % 5)});
    }
    tx.commit();
}

int foldedCompare(void*, int na, const void* a, int nb, const void* b)
{
    return compareNoCaseUtf8(std::string_view(static_cast<const char*>(a), size_t(na)),
                             std::string_view(static_cast<const char*>(b), size_t(nb)));
}

// The file as an earlier version left it: every index rebuilt while the program's rule stood in for NOCASE, and no
// stamp of the rebuild.
bool orderIndexesAsEarlierVersion(const QString& path)
{
    return shellWrites(path, "REINDEX; DELETE FROM search_state WHERE name = 'nocase_order';", [](sqlite3* raw) {
        return sqlite3_create_collation_v2(raw, "NOCASE", SQLITE_UTF8, nullptr, foldedCompare, nullptr) == SQLITE_OK;
    });
}
}  // namespace

class TestListIndexes : public QObject {
    Q_OBJECT
private slots:
    void theOpenMakesThemBesideTheLayout();
    void shortDateSortKeyReadsAsRuDate();
    void containsAnswersAsLikeWhicheverPath();
    void triggersKeepTheSearchTablesInStep();
    void searchTablesOutOfStepAreBuiltAgain();
    void earlierTriggersGiveWayToTheQueue();
    void updatesQueueOnlyWhenTheTitleChanges();
    void buildingStepsReportProgressAndCanStop();
    void earlierKeyIndexGivesWayToTheMarks();
    void theEngineShellFindsTheFileSound();
    void foreignTriggersMarkTheTableOutOfStep();
    void aDamagedSearchTableFallsBackAndIsBuiltAgain();
};

void TestListIndexes::theOpenMakesThemBesideTheLayout()
{
    QTemporaryDir dir;
    auto db = upgradedDb(dir.filePath(QStringLiteral("main.BKP")));
    QCOMPARE(VerifySchemaLayout(*db).join(QLatin1Char('\n')), QString());
    QVERIFY(SearchTableComplete(*db, QStringLiteral("DOC_V")));
    QVERIFY(SearchTableComplete(*db, QStringLiteral("LTR")));
    auto plan = [&](const QString& sql) {
        QStringList steps;
        for (const QVariantList& row : db->select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql).rows)
            steps << row.last().toString();
        return steps.join(QLatin1Char('\n'));
    };
    // The first rows in the order of a shown column, or of a short date, come from an index in that order.
    QVERIFY(plan(QStringLiteral("SELECT [Код] FROM [DOC_V] ORDER BY %1 LIMIT 40").arg(TextSortKey(QStringLiteral("[NAMEDOC1]"))))
                .contains(QStringLiteral("ixl_DOC_V_NAMEDOC1_folded")));
    QVERIFY(plan(QStringLiteral("SELECT l.[Код] FROM [LTR] l ORDER BY %1 DESC LIMIT 40").arg(TextSortKey(QStringLiteral("l.[ORG_o1]"))))
                .contains(QStringLiteral("ixl_LTR_ORG_o1_folded")));
    QVERIFY(plan(QStringLiteral("SELECT d.[Код] FROM [DOC_V] d ORDER BY %1 LIMIT 40")
                     .arg(ShortDateSortKey(QStringLiteral("d"), QStringLiteral("DATADOC"))))
                .contains(QStringLiteral("ixl_DOC_V_DATADOC_day")));
    QVERIFY(plan(QStringLiteral("SELECT [Код] FROM [LTR] WHERE %1 BETWEEN '2024-01-01' AND '2024-12-31'")
                     .arg(ShortDateSortKey(QString(), QStringLiteral("Data"))))
                .contains(QStringLiteral("ixl_LTR_Data_day")));
    // A second open adds nothing.
    const qint64 objects = db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toLongLong();
    UpgradeSchema(*db, kProgramVersion);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toLongLong(), objects);
}

void TestListIndexes::shortDateSortKeyReadsAsRuDate()
{
    QTemporaryDir dir;
    auto db = SqliteDb::open(dir.filePath(QStringLiteral("d.BKP")), kKey, SqliteDb::Mode::Create);
    const QVariantList values = {QStringLiteral("01.02.2024"), QStringLiteral("31.12.1999"), QStringLiteral("29.02.2024"),
                                 QStringLiteral("29.02.2023"), QStringLiteral("31.04.2024"), QStringLiteral("00.01.2024"),
                                 QStringLiteral("01.13.2024"), QStringLiteral("01.00.2024"), QStringLiteral("01.01.0000"),
                                 QStringLiteral("1.01.2024"),  QStringLiteral(" 01.01.2024"), QStringLiteral("01.01.2024 "),
                                 QStringLiteral("01-01-2024"), QStringLiteral("2024-01-01"), QStringLiteral("аб.вг.деёж"),
                                 QString(""),                  QVariant(),                  20240101};
    db->exec(QStringLiteral("CREATE TABLE t (x)"));
    for (const QVariant& v : values)
        db->exec(QStringLiteral("INSERT INTO t (x) VALUES (?)"), {v});
    const SqlRows rows = db->select(QStringLiteral("SELECT x, %1, ru_date(x) FROM t").arg(ShortDateSortKey(QString(), QStringLiteral("x"))));
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(rows.value(i, 1) == rows.value(i, 2), qPrintable(rows.value(i, 0).toString()));
}

void TestListIndexes::containsAnswersAsLikeWhicheverPath()
{
    QTemporaryDir dir;
    auto db = upgradedDb(dir.filePath(QStringLiteral("main.BKP")));
    addTitles(*db);
    checkSearches(*db, true);
    // A column without a search table scans: the same rows.
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NOM"), QStringLiteral("N")),
             likeKeys(*db, QStringLiteral("DOC_V"), QStringLiteral("NOM"), QStringLiteral("N")));
    // Until a table is complete the search scans.
    db->exec(QStringLiteral("UPDATE search_state SET complete = 0"));
    checkSearches(*db, false);
}

void TestListIndexes::triggersKeepTheSearchTablesInStep()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.BKP"));
    auto db = upgradedDb(path);
    addTitles(*db);
    db->exec(QStringLiteral("UPDATE [DOC_V] SET [NAMEDOC] = 'Служебная записка' WHERE [NAMEDOC] LIKE 'Приказ%'"));
    db->exec(QStringLiteral("DELETE FROM [LTR] WHERE [Opis] LIKE 'contract%'"));
    db->exec(QStringLiteral("UPDATE [LTR] SET [Opis] = NULL, [Opis1] = NULL WHERE [Opis] LIKE 'Ёлка%'"));
    // A connection without the program's functions writes the registers, and the search follows.
    QVERIFY(shellWrites(path, "INSERT INTO DOC_V (NOM, NAMEDOC, DATADOC) VALUES ('s', 'shell draft', '05.06.2024');"
                              "UPDATE DOC_V SET NAMEDOC = 'shell memo' WHERE NOM = 's';"
                              "INSERT INTO LTR (Nomer, Opis, Opis1, Data) VALUES ('s', 'shell letter', 'shell letter', "
                              "'07.08.2024');"));
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("приказ")), QList<qint64>());
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("записк")).size(), 1);
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("MEMO")).size(), 1);
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("shell draft")).size(), 0);
    QCOMPARE(keysOf(*db, QStringLiteral("LTR"), QStringLiteral("Opis"), QStringLiteral("letter")).size(), 1);
    checkSearches(*db, true);
    // The writes only queued their keys; the search read them from the queue. Applied, the queue empties and the
    // search table alone answers the same.
    const QString queued = QStringLiteral("SELECT (SELECT count(*) FROM search_DOC_V_queue) + (SELECT count(*) FROM search_LTR_queue)");
    QVERIFY(db->scalar(queued).toLongLong() > 0);
    QVERIFY(ApplySearchQueues(*db, 2));
    QCOMPARE(db->scalar(queued).toLongLong(), 0);
    QVERIFY(!ApplySearchQueues(*db));
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("MEMO")).size(), 1);
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("shell draft")).size(), 0);
    checkSearches(*db, true);
    // Written again and left queued: the open leaves the queue to the builder and does not take the table for
    // out of step.
    QVERIFY(shellWrites(path, "UPDATE DOC_V SET NAMEDOC = 'shell note' WHERE NOM = 's';"
                              "DELETE FROM LTR WHERE Nomer = 's';"));
    checkSearches(*db, true);
    UpgradeSchema(*db, kProgramVersion);
    QVERIFY(db->scalar(queued).toLongLong() > 0);
    checkSearches(*db, true);
    QVERIFY(SearchTableComplete(*db, QStringLiteral("DOC_V")));  // in step: nothing to build again
    QVERIFY(SearchTableComplete(*db, QStringLiteral("LTR")));
}

void TestListIndexes::searchTablesOutOfStepAreBuiltAgain()
{
    struct Case {
        const char* name;
        const char* damage;  // what happened while the program was away
    };
    const Case cases[] = {
        {"search table missing", "DROP TABLE search_DOC_V"},
        {"triggers missing, rows written without them",
         "DROP TRIGGER search_DOC_V_ins; DROP TRIGGER search_DOC_V_upd; DROP TRIGGER search_DOC_V_del;"
         "INSERT INTO DOC_V (NOM, NAMEDOC) VALUES ('x', 'договор без триггеров');"
         "UPDATE DOC_V SET NAMEDOC = 'распоряжение' WHERE NAMEDOC LIKE 'Приказ%';"
         "DELETE FROM DOC_V WHERE NAMEDOC = 'contract draft'"},
        {"rows missing from the search table", "DELETE FROM search_DOC_V WHERE rowid IN (SELECT min(Код) FROM DOC_V)"},
        {"state row missing", "DELETE FROM search_state"},
        {"half built", "UPDATE search_state SET complete = 0, built_to = 3"},
        {"queue missing, triggers kept", "DROP TABLE search_DOC_V_queue"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("main.BKP"));
        auto db = upgradedDb(path);
        addTitles(*db);
        ApplySearchQueues(*db);
        db->execScript(QString::fromUtf8(c.damage));
        // The next open finds it; on a large register it is built later, step by step, and the list scans meanwhile.
        EnsureListIndexes(*db, 0);
        QVERIFY2(!SearchTableComplete(*db, QStringLiteral("DOC_V")), c.name);
        for (const QString& text : {QStringLiteral("договор"), QStringLiteral("распоряж"), QStringLiteral("contract")}) {
            bool indexed = true;
            QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), text, &indexed),
                     likeKeys(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), text));
            QVERIFY(!indexed);
        }
        // Writes meanwhile reach the table being built.
        db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC]) VALUES ('y', 'договор во время сборки')"));
        QVERIFY(BuildListIndexes(*db, {}, 2));
        QVERIFY2(SearchTableComplete(*db, QStringLiteral("DOC_V")), c.name);
        checkSearches(*db, true);
        EnsureListIndexes(*db, 0);
        QVERIFY2(SearchTableComplete(*db, QStringLiteral("DOC_V")), c.name);
    }
}

void TestListIndexes::earlierTriggersGiveWayToTheQueue()
{
    QTemporaryDir dir;
    auto db = upgradedDb(dir.filePath(QStringLiteral("main.BKP")));
    addTitles(*db);
    ApplySearchQueues(*db);
    // The triggers of the earlier version wrote the search table with every write, and it had no queue.
    db->execScript(QStringLiteral(
        "DROP TABLE search_DOC_V_queue;"
        "DROP TRIGGER search_DOC_V_ins; DROP TRIGGER search_DOC_V_upd; DROP TRIGGER search_DOC_V_del;"
        "CREATE TRIGGER search_DOC_V_ins AFTER INSERT ON DOC_V BEGIN DELETE FROM search_DOC_V WHERE rowid = new.Код; "
        "INSERT INTO search_DOC_V (rowid, NAMEDOC) VALUES (new.Код, new.NAMEDOC); END;"
        "CREATE TRIGGER search_DOC_V_upd AFTER UPDATE OF NAMEDOC, Код ON DOC_V BEGIN DELETE FROM search_DOC_V WHERE "
        "rowid IN (old.Код, new.Код); INSERT INTO search_DOC_V (rowid, NAMEDOC) VALUES (new.Код, new.NAMEDOC); END;"
        "CREATE TRIGGER search_DOC_V_del AFTER DELETE ON DOC_V BEGIN DELETE FROM search_DOC_V WHERE rowid = old.Код; END;"
        "INSERT INTO DOC_V (NOM, NAMEDOC) VALUES ('e', 'договор прежней версии');"));
    EnsureListIndexes(*db, 0);
    // In step, so not built again; the writes from now on go to the queue.
    QVERIFY(SearchTableComplete(*db, QStringLiteral("DOC_V")));
    db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC]) VALUES ('q', 'договор после')"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM search_DOC_V_queue")).toLongLong(), 1);
    QVERIFY(!db->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'search_DOC_V_upd'")).toString().contains(
        QStringLiteral("INSERT INTO search_DOC_V ")));
    checkSearches(*db, true);
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("прежней")).size(), 1);
}

void TestListIndexes::updatesQueueOnlyWhenTheTitleChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.BKP"));
    auto db = upgradedDb(path);
    db->exec(QStringLiteral("INSERT INTO [DOC_V] ([Код], [NOM], [NAMEDOC], [TIPDOC]) VALUES (10, 'n', 'draft', 'Приказ')"));
    ApplySearchQueues(*db);
    struct Case {
        const char* name;
        const char* write;
        QList<qint64> queued;
    };
    const Case cases[] = {
        {"title written as it was", "UPDATE DOC_V SET NAMEDOC = 'draft', TIPDOC = 'Письмо' WHERE Код = 10", {}},
        {"another column", "UPDATE DOC_V SET TIPDOC = 'Акт' WHERE Код = 10", {}},
        {"title changed", "UPDATE DOC_V SET NAMEDOC = 'memo' WHERE Код = 10", {10}},
        {"letter case only", "UPDATE DOC_V SET NAMEDOC = 'MEMO' WHERE Код = 10", {10}},
        {"title emptied", "UPDATE DOC_V SET NAMEDOC = NULL WHERE Код = 10", {10}},
        {"key changed", "UPDATE DOC_V SET Код = 11 WHERE Код = 10", {10, 11}},
    };
    for (const Case& c : cases) {
        // Written by a connection without the program's functions, as any workstation may.
        QVERIFY2(shellWrites(path, c.write), c.name);
        QList<qint64> queued;
        for (const QVariantList& row : db->select(QStringLiteral("SELECT id FROM search_DOC_V_queue ORDER BY id")).rows)
            queued << row.at(0).toLongLong();
        QVERIFY2(queued == c.queued, c.name);
        ApplySearchQueues(*db);
        checkSearches(*db, true);
    }
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("memo")), QList<qint64>());

    // The queue triggers of the version before are replaced at the open; the table stays in step, not built again.
    db->execScript(QStringLiteral(
        "DROP TRIGGER search_DOC_V_upd;"
        "CREATE TRIGGER search_DOC_V_upd AFTER UPDATE OF NAMEDOC, Код ON DOC_V BEGIN INSERT OR IGNORE INTO "
        "search_DOC_V_queue (id) VALUES (old.Код), (new.Код); END;"));
    EnsureListIndexes(*db, 0);
    QVERIFY(SearchTableComplete(*db, QStringLiteral("DOC_V")));
    QVERIFY(db->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'search_DOC_V_upd'")).toString().contains(
        QStringLiteral(" WHEN ")));
    QVERIFY(shellWrites(path, "UPDATE DOC_V SET NAMEDOC = 'note', TIPDOC = 'Акт' WHERE Код = 11;"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM search_DOC_V_queue")).toLongLong(), 1);
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("note")), QList<qint64>{11});
    // A second open writes nothing.
    const int changes = sqlite3_total_changes(db->handle());
    EnsureListIndexes(*db, 0);
    QCOMPARE(sqlite3_total_changes(db->handle()), changes);
}

void TestListIndexes::buildingStepsReportProgressAndCanStop()
{
    QTemporaryDir dir;
    auto db = upgradedDb(dir.filePath(QStringLiteral("main.BKP")));
    addTitles(*db);
    addTitles(*db);
    db->execScript(QStringLiteral("DROP INDEX ixl_DOC_V_NAMEDOC1_folded; DROP INDEX ixl_LTR_Data_day; DROP TABLE search_LTR;"));
    EnsureListIndexes(*db, 0);
    QList<ListIndexProgress> seen;
    QVERIFY(!BuildListIndexes(*db, [&](const ListIndexProgress& p) { seen << p; return seen.size() < 2; }, 3));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).indexesMissing, 1);  // one index a step
    QCOMPARE(seen.at(1).indexesMissing, 0);
    QVERIFY(!SearchTableComplete(*db, QStringLiteral("LTR")));
    bool forward = true;
    QVERIFY(BuildListIndexes(*db, [&](const ListIndexProgress& p) -> bool {
        forward = forward && p.rowsDone >= seen.last().rowsDone;
        seen << p;
        return true;
    }, 3));
    QVERIFY(forward);
    QVERIFY(seen.last().complete());
    QVERIFY(seen.size() > 4);  // rows in several short transactions
    QVERIFY(SearchTableComplete(*db, QStringLiteral("LTR")));
    QCOMPARE(VerifySchemaLayout(*db).join(QLatin1Char('\n')), QString());
}

void TestListIndexes::earlierKeyIndexGivesWayToTheMarks()
{
    QTemporaryDir dir;
    auto db = upgradedDb(dir.filePath(QStringLiteral("main.BKP")));
    addTitles(*db);
    db->execScript(QStringLiteral("DROP INDEX ixl_DOC_V_Код_marks; CREATE INDEX ixl_DOC_V_Код ON DOC_V (Код, PAPK, USER_ADD, NOM);"
                                  "DROP INDEX ixl_LTR_TIP_folded; CREATE INDEX ixl_LTR_TIP ON LTR (TIP, VIDS, PAPKA_LTR, "
                                  "USER_ADD, Nomer);"));
    QVERIFY(KeyOrderIndexed(*db, QStringLiteral("DOC_V")));  // the earlier index still serves meanwhile
    QVERIFY(!ListIndexesComplete(*db));
    QVERIFY(BuildListIndexes(*db));
    QVERIFY(ListIndexesComplete(*db));
    QVERIFY(KeyOrderIndexed(*db, QStringLiteral("DOC_V")));
    const auto indexNamed = [&](const char* name) {
        return db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                          {QString::fromUtf8(name)}).toLongLong();
    };
    QCOMPARE(indexNamed("ixl_DOC_V_Код"), 0);
    QCOMPARE(indexNamed("ixl_DOC_V_Код_marks"), 1);
    // A text column's index on the column itself gives way to the one on its sort key.
    QCOMPARE(indexNamed("ixl_LTR_TIP"), 0);
    QCOMPARE(indexNamed("ixl_LTR_TIP_folded"), 1);

    // The marks the legend and the quick filter test are counted along the key's index, never row by row.
    const struct {
        const char* table;
        const char* condition;
    } counts[] = {
        {"DOC_V", "+PAPK <> 'x' AND ispoln_false = 'действующий' AND DATAI < '2024-01-01'"},
        {"DOC_V", "+PAPK <> 'x' AND +USER_ADD <> 'u' AND instr(',' || READ_CHEK || ',', ',8,') > 0"},
        {"DOC_V", "+PAPK <> 'x' AND otmetka_ispol = 'Выполнен'"},
        {"LTR", "+PAPKA_LTR <> 'x' AND VIDS = '1' AND +Nomer IS NOT NULL AND dop9 <> 'Да'"},
        {"LTR", "+PAPKA_LTR <> 'x' AND VIDS = '1' AND Kontrol = 'Да' AND otmetka_ispol = 'Выполнен'"},
    };
    for (const auto& c : counts) {
        QString plan;
        for (const QVariantList& row :
             db->select(QStringLiteral("EXPLAIN QUERY PLAN SELECT [Код] FROM %1 WHERE %2 ORDER BY [Код]")
                            .arg(QString::fromUtf8(c.table), QString::fromUtf8(c.condition))).rows)
            plan += row.last().toString() + QLatin1Char('\n');
        QVERIFY2(plan.contains(QStringLiteral("COVERING INDEX ixl_%1_Код_marks").arg(QString::fromUtf8(c.table))),
                 qPrintable(plan));
    }
}

// SQLite's NOCASE is never replaced: the engine's shell finds a file the program wrote sound, and writes it without
// damage; a file whose indexes an earlier version ordered by the program's rule is rebuilt once at the open. The
// program's own rule still compares and sorts Cyrillic without regard to letter case where statements ask for it.
void TestListIndexes::theEngineShellFindsTheFileSound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.BKP"));
    {
        auto db = upgradedDb(path);
        addMixedCaseDocuments(*db, 300);
        QVERIFY(BuildListIndexes(*db));
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM [DOC_V] WHERE [PAPK] = ? COLLATE RU_NOCASE"),
                            {QStringLiteral("аРхИв")}).toInt(), 50);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM [DOC_V] WHERE [PAPK] = ?"), {QStringLiteral("аРхИв")}).toInt(), 0);
        const SqlRows sorted = db->select(QStringLiteral("SELECT DISTINCT [TIPDOC] COLLATE RU_NOCASE FROM [DOC_V] "
                                                         "ORDER BY [TIPDOC] COLLATE RU_NOCASE"));
        QStringList order;
        for (const QVariantList& row : sorted.rows)
            order << row.at(0).toString().toLower();
        QCOMPARE(order, (QStringList{QStringLiteral("apple"), QStringLiteral("zebra"), QStringLiteral("архив"),
                                     QStringLiteral("борис"), QStringLiteral("проект"), QStringLiteral("ромашка"),
                                     QStringLiteral("яблоко"), QStringLiteral("ёж"), QStringLiteral("ёлка")}));
    }
    // The text columns' indexes on their sort keys are there (built-in functions only).
    QCOMPARE(shellSays(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name GLOB "
                                            "'ixl_*_folded';")),
             QStringLiteral("6"));
    QCOMPARE(shellSays(path, QStringLiteral("PRAGMA integrity_check;")), QString());
    QCOMPARE(shellSays(path, QStringLiteral("UPDATE DOC_V SET PAPK = 'Проект', NAMEDOC1 = 'ЯБЛОКО ' || NOM, "
                                            "USER_ADD = 'Ёжиков', TIPDOC = 'ЂАК' WHERE NOM + 0 % 3 = 0; UPDATE LTR SET "
                                            "Opis1 = 'архив', TIP = 'Ёлка', ORG_o1 = 'ООО Zebra';"
                                            "INSERT INTO LTR (Nomer, TIP, Opis1, ORG_o1) VALUES ('s', 'ЯБЛОКО', 'apple', NULL);"
                                            "DELETE FROM AGENT WHERE Код % 4 = 0;")),
             QString());
    QCOMPARE(shellSays(path, QStringLiteral("PRAGMA integrity_check;")), QString());
    {
        auto db = SqliteDb::open(path, kKey);
        db->exec(QStringLiteral("UPDATE [DOC_V] SET [PAPK] = 'архив' WHERE [NOM] + 0 < 100"));
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // A file an earlier version wrote: the shell sees its indexes as damaged until the program's open rebuilds them.
    QVERIFY(orderIndexesAsEarlierVersion(path));
    QVERIFY(shellSays(path, QStringLiteral("PRAGMA integrity_check;")).contains(QStringLiteral("missing from index")));
    {
        auto db = SqliteDb::open(path, kKey);
        UpgradeSchema(*db, kProgramVersion);
        QVERIFY(BuildListIndexes(*db));
        QVERIFY(ListIndexesComplete(*db));
        QCOMPARE(db->scalar(QStringLiteral("SELECT complete FROM search_state WHERE name = 'nocase_order'")).toInt(), 1);
    }
    QCOMPARE(shellSays(path, QStringLiteral("PRAGMA integrity_check;")), QString());
    QCOMPARE(shellSays(path, QStringLiteral("UPDATE DOC_V SET PAPK = 'ПРОЕКТ', TIPDOC = 'борис';")), QString());
    QCOMPARE(shellSays(path, QStringLiteral("PRAGMA integrity_check;")), QString());
}

// A trigger replaced by one of the same name that is not the program's (here one that does nothing) may have let
// writes pass the table by: the open builds the table again, and "contains" scans until it is complete.
void TestListIndexes::foreignTriggersMarkTheTableOutOfStep()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.BKP"));
    auto db = upgradedDb(path);
    addTitles(*db);
    ApplySearchQueues(*db);
    db->execScript(QStringLiteral("DROP TRIGGER search_DOC_V_upd; CREATE TRIGGER search_DOC_V_upd AFTER UPDATE OF "
                                  "NAMEDOC ON DOC_V BEGIN SELECT 1; END;"));
    QVERIFY(shellWrites(path, "UPDATE DOC_V SET NAMEDOC = 'изменённое название ' || Код, NAMEDOC1 = 'изменённое название ' "
                              "|| Код WHERE NAMEDOC IS NOT NULL;"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM search_DOC_V_queue")).toLongLong(), 0);
    const qint64 changed = db->scalar(QStringLiteral("SELECT count(*) FROM DOC_V WHERE NAMEDOC LIKE 'изменённое%'")).toLongLong();
    QCOMPARE(changed, qint64(kTitles.size() - 1));

    EnsureListIndexes(*db, 0);
    QVERIFY(!SearchTableComplete(*db, QStringLiteral("DOC_V")));
    QVERIFY(SearchTableComplete(*db, QStringLiteral("LTR")));
    bool indexed = true;
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("ИЗМЕНЁННОЕ"), &indexed).size(),
             changed);
    QVERIFY(!indexed);
    QVERIFY(db->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'search_DOC_V_upd'")).toString().contains(
        QStringLiteral("search_DOC_V_queue")));

    QVERIFY(BuildListIndexes(*db));
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("изменённое"), &indexed).size(),
             changed);
    QVERIFY(indexed);
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("поставки")), QList<qint64>());
    checkSearches(*db, true);
}

// Bytes of no meaning in a search table's data: "contains" answers at once by scanning (the same rows as the LIKE),
// and the table is made again and built by the builder.
void TestListIndexes::aDamagedSearchTableFallsBackAndIsBuiltAgain()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.BKP"));
    auto db = upgradedDb(path);
    addTitles(*db);
    ApplySearchQueues(*db);
    QVERIFY(SearchTableComplete(*db, QStringLiteral("DOC_V")));
    db->exec(QStringLiteral("UPDATE search_DOC_V_data SET block = unhex(replace(hex(zeroblob(length(block))), '00', 'A7')) "
                            "WHERE length(block) > 0"));

    for (const QString& text : {QStringLiteral("договор"), QStringLiteral("ЁЛКА"), QStringLiteral("contract")}) {
        bool indexed = true;
        QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), text, &indexed),
                 likeKeys(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), text));
        QVERIFY(!indexed);
    }
    QVERIFY(!likeKeys(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("договор")).isEmpty());
    QVERIFY(!SearchTableComplete(*db, QStringLiteral("DOC_V")));
    QVERIFY(SearchTableComplete(*db, QStringLiteral("LTR")));

    QVERIFY(BuildListIndexes(*db));
    checkSearches(*db, true);
    db->exec(QStringLiteral("INSERT INTO search_DOC_V(search_DOC_V) VALUES ('integrity-check')"));

    // The builder meets the damage first, applying the queued keys: it makes the table again as well.
    db->exec(QStringLiteral("UPDATE search_DOC_V_data SET block = unhex(replace(hex(zeroblob(length(block))), '00', 'A7')) "
                            "WHERE length(block) > 0"));
    db->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC]) VALUES ('d', 'договор после порчи')"));
    {
        auto builder = SqliteDb::open(path, kKey);
        ApplySearchQueues(*builder);
        QVERIFY(!SearchTableComplete(*builder, QStringLiteral("DOC_V")));
        QVERIFY(BuildListIndexes(*builder));
    }
    checkSearches(*db, true);
    QCOMPARE(keysOf(*db, QStringLiteral("DOC_V"), QStringLiteral("NAMEDOC"), QStringLiteral("порчи")).size(), 1);
}

QTEST_MAIN(TestListIndexes)
#include "test_list_indexes.moc"
