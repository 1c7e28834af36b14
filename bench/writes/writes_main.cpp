// The writes of a card on a register with and without the lists' indexes and search triggers (and with the indexes
// alone): 1,000 documents created, saved and deleted, one transaction each as the cards do, every shown column
// written; then what the builder spends applying the queued keys to the search table.
//
//   tessarin-bench-writes [--documents 20000] [--runs 5] FOLDER
//
// FOLDER receives writes.BKP (made on the first run, reused afterwards).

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Times {
    std::vector<double> create, save, remove;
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
    clock.start();
    for (int i = 0; i < 1000; ++i) {
        SqlTransaction tx(db);
        db.exec(QStringLiteral("INSERT INTO [DOC_V] (%1) VALUES (%2)").arg(columns, marks.join(QStringLiteral(", "))),
                cardValues(r, 900000 + i));
        keys << db.lastInsertId();
        tx.commit();
    }
    t.create.push_back(clock.elapsed());
    QStringList sets;
    for (const QString& c : columns.split(QStringLiteral(", ")))
        sets << c + QStringLiteral(" = ?");
    clock.restart();
    for (int i = 0; i < keys.size(); ++i) {
        SqlTransaction tx(db);
        QVariantList values = cardValues(r, 800000 + i);
        values << keys.at(i);
        db.exec(QStringLiteral("UPDATE [DOC_V] SET %1 WHERE [Код] = ?").arg(sets.join(QStringLiteral(", "))), values);
        tx.commit();
    }
    t.save.push_back(clock.elapsed());
    clock.restart();
    for (const qint64 key : keys) {
        SqlTransaction tx(db);
        db.exec(QStringLiteral("DELETE FROM [DOC_V] WHERE [Код] = ?"), {key});
        tx.commit();
    }
    t.remove.push_back(clock.elapsed());
}

// The lists' indexes and triggers of these types dropped.
void dropListStructures(SqliteDb& db, const QString& types = QStringLiteral("'index', 'trigger'"))
{
    const SqlRows rows = db.select(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN (%1)").arg(types));
    for (int i = 0; i < rows.size(); ++i)
        if (IsListStructure(rows.value(i, 1).toString()))
            db.exec(QStringLiteral("DROP %1 %2").arg(rows.value(i, 0).toString().toUpper(), sqlName(rows.value(i, 1).toString())));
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
    auto db = SqliteDb::open(path, kKey);
    UpgradeSchema(*db, kProgramVersion);
    BuildListIndexes(*db);
    std::printf("%lld documents, %.0f MB\n", db->scalar(QStringLiteral("SELECT count(*) FROM [DOC_V]")).toLongLong(),
                double(QFileInfo(path).size()) / 1048576.0);
    Times with, indexesOnly, without;
    std::vector<double> applied;
    // The three states in turn, each run starting with another, so that the file's growth, the state just left and
    // the machine's load fall on all alike.
    enum State { Everything, IndexesOnly, Nothing };
    auto enter = [&](State s) {
        EnsureListIndexes(*db, 0);
        BuildListIndexes(*db);
        ApplySearchQueues(*db);
        if (s == IndexesOnly)
            dropListStructures(*db, QStringLiteral("'trigger'"));
        else if (s == Nothing)
            dropListStructures(*db);
    };
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < 3; ++i) {
            const State s = State((run + i) % 3);
            enter(s);
            oneRun(*db, r, s == Everything ? with : s == IndexesOnly ? indexesOnly : without);
            if (s == Everything) {
                // What the builder does afterwards, off the cards' path: the queued keys into the search tables.
                QElapsedTimer clock;
                clock.start();
                ApplySearchQueues(*db);
                applied.push_back(clock.elapsed());
            }
        }
    }
    std::printf("1,000 documents, ms (median of %d)   without   indexes   with   ratio (indexes, with)\n", runs);
    for (const auto& [name, a, i, b] : {std::tuple{"created", &without.create, &indexesOnly.create, &with.create},
                                        std::tuple{"saved (every shown column)", &without.save, &indexesOnly.save, &with.save},
                                        std::tuple{"deleted", &without.remove, &indexesOnly.remove, &with.remove}})
        std::printf("  %-28s %8.0f %8.0f %8.0f   %.2f %.2f\n", name, median(*a), median(*i), median(*b),
                    median(*i) / median(*a), median(*b) / median(*a));
    std::printf("  the queued keys of a run (1,000, their rows deleted) applied afterwards (builder): %.0f ms\n", median(applied));
    return 0;
}
