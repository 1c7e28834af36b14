// The writes of a card on a register with and without the lists' indexes and search triggers (and with the indexes
// alone): 1,000 documents created, saved (every shown column changed; then again with the title as it was) and
// deleted, one transaction each as the cards do; the time and the database pages written per write; then what the
// builder spends applying the queued keys to the search table.
//
//   tessarin-bench-writes [--documents 20000] [--runs 5] FOLDER
//
// FOLDER receives writes.BKP (made on the first run, reused afterwards) and, while it runs, a copy per state.

#include "../bench_data.h"
#include "../timed.h"

#include "data/list_indexes.h"
#include "data/program_version.h"
#include "data/schema_layout.h"
#include "data/schema_upgrade.h"


#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {

const QString kKey = QStringLiteral("bench-key");

const QStringList kWords = QStringLiteral(
    "договор поставки приказ о премии служебная записка акт сверки письмо запрос ответ на обращение по вопросу "
    "согласования проекта сметы работ отдела кадров бухгалтерии склада материалов оборудования ремонта здания "
    "выполнения обязательств сторон дополнительное соглашение протокол совещания план мероприятий отчёт")
                                   .split(QLatin1Char(' '));

QString words(QRandomGenerator& r, int minLength, int maxLength)
{
    const int length = minLength + int(r.bounded(maxLength - minLength + 1));
    QString s;
    while (s.size() < length)
        s += kWords.at(int(r.bounded(kWords.size()))) + QLatin1Char(' ');
    return s.left(length).trimmed();
}

const char* const kTextColumns[] = {"NOMER_DOC", "DNOM", "TIPDOC", "INI", "ISP", "istok_public", "ispoln_false",
                                    "otmetka_ispol", "USER_ADD", "USER_EDIT", "REG_COMMENT", "PAPK"};

// One card's values: every shown column of DOC_V.
QVariantList cardValues(QRandomGenerator& r, int n)
{
    QVariantList v;
    const QString title = words(r, 20, 250);
    const QString content = words(r, 100, 1000);
    v << QStringLiteral("N%1").arg(n) << QStringLiteral("%1.%2.20%3").arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                                            .arg(1 + n % 12, 2, 10, QLatin1Char('0')).arg(10 + n % 15)
      << title << title.left(254) << content << content.left(254) << words(r, 10, 200) << words(r, 10, 200).left(254)
      << words(r, 10, 200).left(254) << words(r, 10, 200).left(254) << int(r.bounded(8)) << QStringLiteral("2024-05-06")
      << QStringLiteral("2024-05-07") << QStringLiteral("2024-05-08 10:11:12") << QStringLiteral("2024-05-09 10:11:12")
      << QStringLiteral("2024-05-10") << int(r.bounded(2)) << int(r.bounded(2)) << QStringLiteral("2024-05-11")
      << QStringLiteral("2024-05-12") << n;
    for (const char* c : kTextColumns)
        v << (QLatin1String(c) == QLatin1String("PAPK") ? QStringLiteral("Папка %1").arg(n % 20) : words(r, 5, 40));
    return v;
}

QString columnList()
{
    QStringList c = {"NOM", "DATADOC", "NAMEDOC", "NAMEDOC1", "SODDOC", "SODDOC1", "svodka_edit1", "primechanie1",
                     "komm_ispol1", "REG_COMMENT", "ID_STATUS", "DATAP", "DATAI", "USER_ADD_DATE", "USER_EDIT_DATE",
                     "DATE_MOVE", "CHECK_REG", "CHECK_REG_NOEDIT", "REG_DATE", "date_public", "DOP5"};
    c[9] = QStringLiteral("primechanie");
    for (const char* t : kTextColumns)
        c << QString::fromLatin1(t);
    for (QString& s : c)
        s = sqlName(s);
    return c.join(QStringLiteral(", "));
}

struct Times {
    std::vector<double> create, save, keep, remove;
    std::vector<double> createPages, savePages, keepPages, removePages;  // database pages written per write
};

void oneRun(SqliteDb& db, QRandomGenerator& r, Times& t)
{
    const QString columns = columnList();
    const int count = int(columns.count(QLatin1Char(','))) + 1;
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    QList<qint64> keys;
    QElapsedTimer clock;
    qint64 pages = PagesWritten(db);
    auto pagesPerWrite = [&] {
        const qint64 now = PagesWritten(db);
        const double perWrite = double(now - pages) / 1000.0;
        pages = now;
        return perWrite;
    };
    clock.start();
    for (int i = 0; i < 1000; ++i) {
        SqlTransaction tx(db);
        db.exec(QStringLiteral("INSERT INTO [DOC_V] (%1) VALUES (%2)").arg(columns, marks.join(QStringLiteral(", "))),
                cardValues(r, 900000 + i));
        keys << db.lastInsertId();
        tx.commit();
    }
    t.create.push_back(clock.elapsed());
    t.createPages.push_back(pagesPerWrite());
    // Between the phases the builder takes the queued keys, as it does every few seconds (untimed).
    auto builderStep = [&] {
        ApplySearchQueues(db);
        pages = PagesWritten(db);
    };
    builderStep();
    QStringList sets;
    for (const QString& c : columns.split(QStringLiteral(", ")))
        sets << c + QStringLiteral(" = ?");
    clock.restart();
    QStringList titles;
    for (int i = 0; i < keys.size(); ++i) {
        SqlTransaction tx(db);
        QVariantList values = cardValues(r, 800000 + i);
        titles << values.at(2).toString();
        values << keys.at(i);
        db.exec(QStringLiteral("UPDATE [DOC_V] SET %1 WHERE [Код] = ?").arg(sets.join(QStringLiteral(", "))), values);
        tx.commit();
    }
    t.save.push_back(clock.elapsed());
    t.savePages.push_back(pagesPerWrite());
    builderStep();
    // Saved again, every other column changed and the title written as it was (a writer that sets every column).
    clock.restart();
    for (int i = 0; i < keys.size(); ++i) {
        SqlTransaction tx(db);
        QVariantList values = cardValues(r, 700000 + i);
        values[2] = titles.at(i);
        values[3] = titles.at(i).left(254);
        values << keys.at(i);
        db.exec(QStringLiteral("UPDATE [DOC_V] SET %1 WHERE [Код] = ?").arg(sets.join(QStringLiteral(", "))), values);
        tx.commit();
    }
    t.keep.push_back(clock.elapsed());
    t.keepPages.push_back(pagesPerWrite());
    builderStep();
    clock.restart();
    for (const qint64 key : keys) {
        SqlTransaction tx(db);
        db.exec(QStringLiteral("DELETE FROM [DOC_V] WHERE [Код] = ?"), {key});
        tx.commit();
    }
    t.remove.push_back(clock.elapsed());
    t.removePages.push_back(pagesPerWrite());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int documents = 20000;
    int runs = 5;
    QString folder;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--documents") && i + 1 < args.size())
            documents = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::clamp(args[++i].toInt(), 1, 50);
        else
            folder = args[i];
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: tessarin-bench-writes [--documents N] [--runs N] FOLDER\n");
        return 2;
    }
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/writes.BKP");
    QRandomGenerator r(7);
    if (!QFileInfo::exists(path)) {
        auto db = SqliteDb::open(path, kKey, SqliteDb::Mode::Create);
        for (const QString& ddl : ShippedTablesDdl())
            db->exec(ddl);
        db->exec(QStringLiteral("INSERT INTO [REG] ([Код]) VALUES (1)"));
        UpgradeSchema(*db, kProgramVersion);
        const QString columns = columnList();
        QStringList marks;
        for (int i = 0; i <= columns.count(QLatin1Char(',')); ++i)
            marks << QStringLiteral("?");
        SqlTransaction tx(*db);
        for (int i = 0; i < documents; ++i)
            db->exec(QStringLiteral("INSERT INTO [DOC_V] (%1) VALUES (%2)").arg(columns, marks.join(QStringLiteral(", "))),
                     cardValues(r, i));
        tx.commit();
    }
    {
        // What the lists' structures add to the file: a copy without them, vacuumed, against one with them.
        const QString copy = folder + QStringLiteral("/sizes.BKP");
        QFile::remove(copy);
        QFile::copy(path, copy);
        auto c = SqliteDb::open(copy, kKey);
        UpgradeSchema(*c, kProgramVersion);
        BuildListIndexes(*c);
        c->execScript(QStringLiteral("VACUUM;"));
        const double with = double(QFileInfo(copy).size()) / 1048576.0;
        auto vacuumedSize = [&] {
            c->execScript(QStringLiteral("VACUUM;"));
            return double(QFileInfo(copy).size()) / 1048576.0;
        };
        auto dropAll = [&](const char* type, const QString& prefix) {
            const SqlRows rows = c->select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ?"), {QString::fromLatin1(type)});
            for (int i = 0; i < rows.size(); ++i)
                if (rows.value(i, 0).toString().startsWith(prefix))
                    c->exec(QStringLiteral("DROP %1 %2").arg(QString::fromLatin1(type).toUpper(), sqlName(rows.value(i, 0).toString())));
        };
        dropAll("trigger", QStringLiteral("search_"));
        for (const SearchTableInfo& t : SearchTables())
            c->exec(QStringLiteral("DROP TABLE %1").arg(sqlName(t.name)));
        const double noSearch = vacuumedSize();
        dropAll("index", QStringLiteral("ixl_"));
        const double none = vacuumedSize();
        std::printf("file: %.1f MB with the lists' structures; search tables %.1f MB, narrow and date indexes %.1f MB\n",
                    with, with - noSearch, noSearch - none);
        c.reset();
        QFile::remove(copy);
    }
    {
        auto db = SqliteDb::open(path, kKey);
        UpgradeSchema(*db, kProgramVersion);
        BuildListIndexes(*db);
        ApplySearchQueues(*db);
        std::printf("%lld documents, %.0f MB\n", db->scalar(QStringLiteral("SELECT count(*) FROM [DOC_V]")).toLongLong(),
                    double(QFileInfo(path).size()) / 1048576.0);
    }
    Times with, indexesOnly, without, warmUp;
    std::vector<double> applied;
    // One copy of the file per state, each keeping its own structures from run to run: an index built again packs
    // its pages full, and the writes after it would pay for splitting them. A first untimed run brings each copy's
    // indexes to the fill that writes keep them at.
    enum State { Everything, IndexesOnly, Nothing };
    std::unique_ptr<SqliteDb> dbs[3];
    for (const State s : {Everything, IndexesOnly, Nothing}) {
        const QString copy = folder + QStringLiteral("/writes-%1.BKP").arg(int(s));
        QFile::remove(copy);
        QFile::copy(path, copy);
        dbs[s] = SqliteDb::open(copy, kKey);
        if (s == IndexesOnly)
            DropListStructures(*dbs[s], true);
        else if (s == Nothing)
            DropListStructures(*dbs[s]);
        oneRun(*dbs[s], r, warmUp);
        ApplySearchQueues(*dbs[s]);
    }
    // The three states in turn, each run starting with another, so that the machine's load falls on all alike.
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < 3; ++i) {
            const State s = State((run + i) % 3);
            oneRun(*dbs[s], r, s == Everything ? with : s == IndexesOnly ? indexesOnly : without);
            if (s == Everything) {
                // What the builder does after the deletions: their keys out of the search tables.
                QElapsedTimer clock;
                clock.start();
                ApplySearchQueues(*dbs[s]);
                applied.push_back(clock.elapsed());
            }
        }
    }
    std::printf("1,000 documents, ms (median of %d)   without   indexes   with   ratio (indexes, with)\n", runs);
    for (const auto& [name, a, i, b] : {std::tuple{"created", &without.create, &indexesOnly.create, &with.create},
                                        std::tuple{"saved (every shown column)", &without.save, &indexesOnly.save, &with.save},
                                        std::tuple{"saved, the title as it was", &without.keep, &indexesOnly.keep, &with.keep},
                                        std::tuple{"deleted", &without.remove, &indexesOnly.remove, &with.remove}})
        std::printf("  %-28s %8.0f %8.0f %8.0f   %.2f %.2f\n", name, MedianOf(*a), MedianOf(*i), MedianOf(*b),
                    MedianOf(*i) / MedianOf(*a), MedianOf(*b) / MedianOf(*a));
    std::printf("pages written per write (median)      without   indexes   with   ratio (indexes, with)\n");
    for (const auto& [name, a, i, b] :
         {std::tuple{"created", &without.createPages, &indexesOnly.createPages, &with.createPages},
          std::tuple{"saved (every shown column)", &without.savePages, &indexesOnly.savePages, &with.savePages},
          std::tuple{"saved, the title as it was", &without.keepPages, &indexesOnly.keepPages, &with.keepPages},
          std::tuple{"deleted", &without.removePages, &indexesOnly.removePages, &with.removePages}})
        std::printf("  %-28s %8.1f %8.1f %8.1f   %.2f %.2f\n", name, MedianOf(*a), MedianOf(*i), MedianOf(*b),
                    MedianOf(*i) / MedianOf(*a), MedianOf(*b) / MedianOf(*a));
    std::printf("  the keys of 1,000 deleted rows applied afterwards (builder): %.0f ms\n", MedianOf(applied));
    for (auto& db : dbs) {
        const QString copy = db->path();
        db.reset();
        QFile::remove(copy);
    }
    return 0;
}
