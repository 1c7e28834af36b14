// Long work on the shared main database and the other workstations: the list index builder goes on after a failed
// step, a write that finds another workstation's build holding the database waits and says for what, and the
// schema upgrade refills the companion columns in short transactions behind a progress window.

#include "app/schema_upgrade_window.h"
#include "core/list_index_builder.h"
#include "core/work_wait.h"
#include "data/list_indexes.h"
#include "data/program_version.h"
#include "data/schema_layout.h"
#include "data/schema_upgrade.h"
#include "data/work_notice.h"
#include "fixtures/support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

const QString kKey = QStringLiteral("test-key");

std::unique_ptr<SqliteDb> upgradedDb(const QString& path)
{
    return UpgradedTestDb(path, kKey);
}

void addDocuments(SqliteDb& db, int count)
{
    SqlTransaction tx(db);
    for (int i = 0; i < count; ++i) {
        const QString title = QStringLiteral("Договор поставки № %1").arg(i);
        db.exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC], [NAMEDOC1]) VALUES ('n', ?, ?)"), {title, title});
        db.exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [Opis], [Opis1]) VALUES ('n', ?, ?)"), {title, title});
    }
    tx.commit();
}

QProgressDialog* visibleDialog(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return qobject_cast<QProgressDialog*>(w);
    return nullptr;
}

QString labelOf(QProgressDialog* dialog)
{
    const QLabel* label = dialog ? dialog->findChild<QLabel*>() : nullptr;
    return label ? label->text() : QString();
}

}  // namespace

class TestSharedDatabaseWork : public QObject {
    Q_OBJECT
private slots:
    void builderGoesOnAfterAFailedStep();
    void saveWaitsForAnotherWorkstationsBuild();
    void upgradeRefillsInShortStepsBehindAWindow();
};

void TestSharedDatabaseWork::builderGoesOnAfterAFailedStep()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.BKP"));
    auto db = upgradedDb(path);
    addDocuments(*db, 50);
    db->execScript(QStringLiteral("DROP INDEX ixl_DOC_V_NAMEDOC1_folded; DROP TABLE search_LTR;"));
    EnsureListIndexes(*db, 0);
    QVERIFY(!ListIndexesComplete(*db));

    // Another workstation holds the write lock: every step of the builder fails while it does.
    auto holder = SqliteDb::open(path, kKey);
    auto held = std::make_unique<SqlTransaction>(*holder);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> rounds{0};
    std::unique_ptr<SqliteDb> builderDb;
    ListIndexBuilderHooks hooks;
    hooks.goOn = [&] { return !stop.load(); };
    hooks.pause = [&](std::chrono::milliseconds wait) {
        ++rounds;
        std::this_thread::sleep_for(qMin(wait, std::chrono::milliseconds(40)));
    };
    hooks.failed = [&](const std::exception&) { ++failures; };
    hooks.connect = [&] {
        if (!builderDb)
            builderDb = SqliteDb::open(path, kKey, SqliteDb::Mode::ReadWrite, 50);
        return builderDb.get();
    };
    hooks.roundPause = std::chrono::milliseconds(5);
    hooks.longestBackOff = std::chrono::milliseconds(20);
    std::thread builder([&] { RunListIndexBuilder(hooks); });

    QElapsedTimer waited;
    waited.start();
    while (failures < 2 && waited.elapsed() < 20000)
        QTest::qWait(20);
    const int failedWhileHeld = failures;
    held->commit();
    held.reset();

    bool complete = false;
    while (!complete && waited.elapsed() < 40000) {
        QTest::qWait(50);
        complete = ListIndexesComplete(*holder);
    }
    stop = true;
    builder.join();
    QVERIFY2(failedWhileHeld >= 2, "the steps failed while the lock was held");
    QVERIFY2(complete, "the builder went on and completed once the lock was free");
    QVERIFY(SearchTableComplete(*holder, QStringLiteral("LTR")));
    QCOMPARE(VerifySchemaLayout(*holder).join(QLatin1Char('\n')), QString());
}

void TestSharedDatabaseWork::saveWaitsForAnotherWorkstationsBuild()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.BKP"));
    upgradedDb(path);

    // The saving workstation: a short busy timeout, the wait for others' long work as the program sets it.
    auto saver = SqliteDb::open(path, kKey, SqliteDb::Mode::ReadWrite, 300);
    saver->setLongWait(MakeWorkWait(path));
    auto builder = SqliteDb::open(path, kKey);

    const auto save = [&](const QString& title) {
        SqlTransaction tx(*saver);
        saver->exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [NAMEDOC]) VALUES ('n', ?)"), {title});
        tx.commit();
    };

    // Without a note of long work the save fails as busy after its timeout, as before.
    {
        SqlTransaction held(*builder);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, save(QStringLiteral("без объявления")));
    }

    // Another workstation builds an index for a second and a half, five times the save's timeout, beating its
    // note: the save waits, shows whom and what it waits for, and completes.
    QString shown;
    std::atomic<bool> released{false};
    std::thread build([&] {
        WorkNoticeWriter notice(path, QStringLiteral("строит индексы списков: осталось 3"), 200);
        SqlTransaction held(*builder);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        held.commit();
        released = true;
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QProgressDialog* d = visibleDialog("WorkWaitDialog"))
            shown = labelOf(d);
    });
    watch.start(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the build holds the lock first
    QElapsedTimer waited;
    waited.start();
    save(QStringLiteral("сохранено во время построения"));
    const qint64 waitMs = waited.elapsed();
    watch.stop();
    build.join();
    QVERIFY(released);
    QVERIFY2(waitMs >= 1000, qPrintable(QString::number(waitMs)));
    QVERIFY2(shown.startsWith(QStringLiteral("Рабочее место %1 строит индексы списков: осталось 3").arg(ThisWorkstation())),
             qPrintable(shown));
    QVERIFY(!visibleDialog("WorkWaitDialog"));  // gone once the save went through
    QCOMPARE(saver->scalar(QStringLiteral("SELECT count(*) FROM [DOC_V] WHERE [NAMEDOC] = ?"),
                           {QStringLiteral("сохранено во время построения")}).toLongLong(), 1);
    QVERIFY(!QFileInfo::exists(WorkNoticePath(path)));  // the build's note is gone with it

    // A note nobody beats any more (its workstation stopped) is not waited on for long.
    {
        QFile stale(WorkNoticePath(path));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("ws\nстроит индексы списков: осталось 1\n7\n");
    }
    auto shortWait = SqliteDb::open(path, kKey, SqliteDb::Mode::ReadWrite, 300);
    shortWait->setLongWait(MakeWorkWait(path));
    {
        SqlTransaction held(*builder);
        waited.restart();
        bool failed = false;
        try {
            SqlTransaction tx(*shortWait);
        } catch (const DatabaseError&) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY2(waited.elapsed() < 15000, qPrintable(QString::number(waited.elapsed())));
    }
}

void TestSharedDatabaseWork::upgradeRefillsInShortStepsBehindAWindow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.BKP"));
    auto db = upgradedDb(path);
    addDocuments(*db, 5000);
    const QString longTitle = QString(300, QChar(0x0416));  // longer than a companion
    db->exec(QStringLiteral("UPDATE [DOC_V] SET [NAMEDOC] = ?, [NAMEDOC1] = 'старое' WHERE [Код] = 10"), {longTitle});
    db->exec(QStringLiteral("UPDATE [DOC_V] SET [NAMEDOC1] = 'ДОГОВОР ПОСТАВКИ № 11' WHERE [Код] = 12"));  // case only
    db->exec(QStringLiteral("UPDATE [DOC_V] SET [NAMEDOC] = '', [NAMEDOC1] = 'оставлено' WHERE [Код] = 20"));
    db->exec(QStringLiteral("UPDATE [DOC_V] SET [NAMEDOC] = NULL, [NAMEDOC1] = 'тоже' WHERE [Код] = 21"));
    db->exec(QStringLiteral("UPDATE [LTR] SET [Opis1] = NULL, [ORG_o] = 'ООО Ромашка', [ORG_o1] = NULL"));
    db->exec(QStringLiteral("UPDATE [REG] SET [VERSIONS] = 'older'"));

    // Another workstation writes while the window shows; each of its writes gets through at once.
    auto other = SqliteDb::open(path, kKey, SqliteDb::Mode::ReadWrite, 1);
    int shownAtFirst = -1;
    int writes = 0;
    int refused = 0;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        QProgressDialog* d = visibleDialog("SchemaUpgradeDialog");
        if (!d)
            return;
        if (shownAtFirst < 0)
            shownAtFirst = d->value();
        try {
            SqlTransaction tx(*other);
            other->exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO]) VALUES ('между шагами')"));
            tx.commit();
            ++writes;
        } catch (const DatabaseError&) {
            ++refused;
        }
    });
    poke.start(0);
    UpgradeSchemaShowingProgress(*db, kProgramVersion);
    poke.stop();

    QCOMPARE(shownAtFirst, 0);  // the window was there before any work
    QVERIFY2(writes >= 3, qPrintable(QString::number(writes)));
    QCOMPARE(refused, 0);
    QVERIFY(!visibleDialog("SchemaUpgradeDialog"));
    QVERIFY(!SchemaUpgradeNeeded(*db, kProgramVersion));

    const auto companion = [&](const char* table, const char* column, int key) {
        return db->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?").arg(QString::fromUtf8(column),
                                                                                  QString::fromUtf8(table)),
                          {key}).toString();
    };
    QCOMPARE(companion("DOC_V", "NAMEDOC1", 10), longTitle.left(255));
    QCOMPARE(companion("DOC_V", "NAMEDOC1", 12), QStringLiteral("Договор поставки № 11"));
    QCOMPARE(companion("DOC_V", "NAMEDOC1", 20), QStringLiteral("оставлено"));
    QCOMPARE(companion("DOC_V", "NAMEDOC1", 21), QStringLiteral("тоже"));
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM [LTR] WHERE [Opis1] IS NOT [Opis] COLLATE BINARY "
                                       "OR [ORG_o1] IS NOT 'ООО Ромашка'")).toLongLong(), 0);
    QVERIFY(!QFileInfo::exists(WorkNoticePath(path)));

    // Stamped: nothing is shown and nothing written.
    const int changes = db->totalChanges();
    QTimer::singleShot(0, [&] { QVERIFY(!visibleDialog("SchemaUpgradeDialog")); });
    UpgradeSchemaShowingProgress(*db, kProgramVersion);
    QCOMPARE(db->totalChanges(), changes);
}

QTEST_MAIN(TestSharedDatabaseWork)
#include "test_shared_database_work.moc"
