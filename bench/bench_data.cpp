/*
 * Writes a reproducible office database of a chosen size and brings its list indexes and search
 * tables up to date for the benchmarks. PrepareBenchInstallation either reuses an existing
 * database or creates one and has FillBenchDatabase fill it; afterwards it completes the list
 * structures and empties the search queues. Filling runs in one transaction: users come first,
 * then folders and parameters that refer to them, then documents and letters with their values and
 * access lists. The random values of the rows come from one seeded generator, so an added, removed
 * or moved draw changes what is generated after it. The benchmark's user and the large folders
 * follow fixed rules, which lets ReadBenchData find them again without the original shape.
 */
#include "bench_data.h"

#include "data/list_indexes.h"
#include "data/new_installation.h"
#include "platform/sqlite_db.h"
#include "platform/text_files.h"

#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// One prepared INSERT reused for every row: values are bound by position, then the row is written.
class Inserter {
public:
    // The order of the columns fixes the order in which a caller must bind the values, since
    // positions are all that links the two. Table and column names go through sqlName, while
    // values only ever travel as parameters.
    Inserter(SqliteDb& db, const QString& table, const QStringList& columns) : db_(db)
    {
        QStringList names;
        QStringList marks;
        for (const QString& c : columns) {
            names << sqlName(c);
            marks << QStringLiteral("?");
        }
        // The three-argument form of arg replaces all markers in one pass, so a percent sign
        // inside a name is not taken for a marker.
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(sqlName(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                                   .toUtf8();
        if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            db.fail(QString::fromUtf8(sql));
    }
    // The statement belongs to this object and copying is disabled, so it is finalized exactly
    // once. The database has to outlive the inserter.
    ~Inserter() { sqlite3_finalize(stmt_); }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    Inserter& text(const QString& v)
    {
        // A null string becomes SQL NULL, while an empty but non-null string is stored as empty
        // text. Callers use QString() when they mean no value.
        if (v.isNull()) {
            sqlite3_bind_null(stmt_, ++at_);
        } else {
            const QByteArray u = v.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the UTF-8 array dies at the
            // end of this block, long before write() runs the statement.
            sqlite3_bind_text(stmt_, ++at_, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    Inserter& integer(qint64 v)
    {
        // SQLite numbers parameters from 1, so the position, which starts at 0, is raised before
        // it is used.
        sqlite3_bind_int64(stmt_, ++at_, v);
        return *this;
    }
    Inserter& real(double v)
    {
        sqlite3_bind_double(stmt_, ++at_, v);
        return *this;
    }
    Inserter& null()
    {
        sqlite3_bind_null(stmt_, ++at_);
        return *this;
    }
    // Runs the insert with the values bound so far and answers the new row's rowid, which callers
    // use as its key. Afterwards the object is ready for the next row.
    qint64 write()
    {
        if (sqlite3_step(stmt_) != SQLITE_DONE)
            db_.fail(QStringLiteral("insert"));
        // The reset makes the statement reusable and leaves it inactive between rows. It does not
        // clear the bindings; the next call does, so a column left unbound in the following row is
        // NULL and not the previous row's value.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        at_ = 0;
        return sqlite3_last_insert_rowid(db_.handle());
    }

private:
    // Held by reference for the error report and the last rowid.
    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
    // The position bound last; 0 means that no value of the current row has been bound.
    int at_ = 0;
};

// A vocabulary of a few thousand words: the common words of office texts and generated ones.
QStringList makeVocabulary()
{
    // These words come first and count towards the 4,000, but they are picked no more often than
    // the generated ones.
    QStringList words = {
        QStringLiteral("договор"),      QStringLiteral("поставки"),      QStringLiteral("оборудования"),
        QStringLiteral("приказ"),       QStringLiteral("о"),             QStringLiteral("назначении"),
        QStringLiteral("ответственных"), QStringLiteral("лиц"),          QStringLiteral("за"),
        QStringLiteral("проведение"),   QStringLiteral("инвентаризации"), QStringLiteral("имущества"),
        QStringLiteral("организации"),  QStringLiteral("служебная"),     QStringLiteral("записка"),
        QStringLiteral("по"),           QStringLiteral("вопросу"),       QStringLiteral("согласования"),
        QStringLiteral("сметы"),        QStringLiteral("расходов"),      QStringLiteral("на"),
        QStringLiteral("ремонт"),       QStringLiteral("помещений"),     QStringLiteral("отдела"),
        QStringLiteral("кадров"),       QStringLiteral("акт"),           QStringLiteral("приёмки"),
        QStringLiteral("выполненных"),  QStringLiteral("работ"),         QStringLiteral("Протокол"),
        QStringLiteral("совещания"),    QStringLiteral("руководства"),   QStringLiteral("Москва"),
        QStringLiteral("ООО"),          QStringLiteral("«Северсталь»"),  QStringLiteral("2024"),
    };
    static const char* const onsets[] = {"б", "в", "г", "д", "ж", "з", "к", "л", "м", "н", "п", "р", "с", "т",
                                         "ф", "х", "ц", "ч", "ш", "щ", "бр", "вл", "гр", "др", "кр", "пр",
                                         "ст", "тр", "сп", "зн"};
    static const char* const vowels[] = {"а", "е", "и", "о", "у", "ы", "я", "ё", "ю", "э"};
    // The empty ending appears three times on purpose: 3 of 14 words, about one in five, end in
    // their last vowel.
    static const char* const codas[] = {"", "", "", "н", "р", "с", "т", "л", "й", "м", "к", "ств", "ни", "ция"};
    // Its own generator with a fixed seed keeps the vocabulary the same whatever seed the rows are
    // drawn with.
    QRandomGenerator g(7);
    QSet<QString> seen(words.begin(), words.end());
    while (words.size() < 4000) {
        QString w;
        // One to four syllables, each an onset and a vowel. The 30 onsets and 10 vowels give 300
        // different syllables, so 4,000 distinct words are reached easily.
        const int syllables = 1 + int(g.bounded(4));
        for (int i = 0; i < syllables; ++i)
            w += QString::fromUtf8(onsets[g.bounded(int(std::size(onsets)))])
                 + QString::fromUtf8(vowels[g.bounded(int(std::size(vowels)))]);
        w += QString::fromUtf8(codas[g.bounded(int(std::size(codas)))]);
        // Repeats are discarded and drawn again, so the list ends with exactly 4,000 different
        // words.
        if (!seen.contains(w)) {
            seen.insert(w);
            words << w;
        }
    }
    return words;
}

const QStringList& vocabulary()
{
    // Built on the first call and shared afterwards; the generation would be far too slow to
    // repeat for each word picked.
    static const QStringList words = makeVocabulary();
    return words;
}

const QStringList kTypes = {
    QStringLiteral("Приказ"),   QStringLiteral("Распоряжение"), QStringLiteral("Служебная записка"),
    QStringLiteral("Договор"),  QStringLiteral("Акт"),          QStringLiteral("Протокол"),
    QStringLiteral("Положение"), QStringLiteral("Инструкция"),
};

// writeAccess draws an index below 5 into this list, so it must keep at least five entries.
const QStringList kDepartments = {
    QStringLiteral("Бухгалтерия"), QStringLiteral("Канцелярия"), QStringLiteral("Юридический отдел"),
    QStringLiteral("Склад"),       QStringLiteral("Отдел кадров"),
};

const QStringList kSurnames = {
    QStringLiteral("Иванов"), QStringLiteral("Петрова"), QStringLiteral("Сидоров"), QStringLiteral("Кузнецова"),
    QStringLiteral("Смирнов"), QStringLiteral("Попова"), QStringLiteral("Васильев"), QStringLiteral("Соколова"),
};

// The source of the random values in the rows. One object is passed by reference through all the
// helpers, so they continue a single sequence.
class Random {
public:
    explicit Random(quint32 seed) : g_(seed) {}
    // Answers 0 to n - 1; n must be positive, so a list given to pick() may not be empty.
    int below(int n) { return int(g_.bounded(n)); }
    // generateDouble is at least 0 and below 1, so a share of 0 never hits and a share of 1 always
    // does.
    bool chance(double p) { return g_.generateDouble() < p; }
    const QString& pick(const QStringList& list) { return list.at(below(int(list.size()))); }
    QString words(int minChars, int maxChars)
    {
        // Both limits are inclusive: words(20, 250) aims at 20 + below(231), that is 20 to 250
        // characters.
        const int target = minChars + below(maxChars - minChars + 1);
        QString s;
        while (s.size() < target) {
            if (!s.isEmpty())
                s += QLatin1Char(' ');
            s += pick(vocabulary());
        }
        // The text is cut to the exact target, so the last word is often incomplete.
        return s.left(target);
    }
    QDate date(int fromYear, int toYear)
    {
        // Leap days are not counted, so the result cannot leave the last year. For 2015 to 2024
        // the largest offset is 3649 days, which is 28 December 2024.
        return QDate(fromYear, 1, 1).addDays(below(365 * (toYear - fromYear + 1)));
    }
    QString person() { return pick(kSurnames) + QStringLiteral(" И.П. ") + pick(kDepartments); }
    // A user other than the administrator (keys 2 and up).
    qint64 someUser() { return 2 + below(otherUsers); }
    // FillBenchDatabase replaces this default by the number of users it really writes.
    int otherUsers = 29;

private:
    QRandomGenerator g_;
};

// The user the benchmarks act for. FillBenchDatabase numbers its users from 1 to shape.users - 1,
// so the shape needs at least 8 users for this name to exist.
QString benchUserName()
{
    return QStringLiteral("Сотрудник 7");
}

// Finds the large folder by position: the sixth by key. It must agree with names.at(5) in
// makeFolders, or a reused database would be measured on a different folder from a new one.
QString largeFolder(SqliteDb& db, const QString& table)
{
    return db.scalar(QStringLiteral("SELECT [PAPKA] FROM %1 ORDER BY [Код] LIMIT 1 OFFSET 5").arg(sqlName(table)))
        .toString();
}

QString ruDate(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// Gives the shortened copy that is stored beside a long text. A null text stays null, so the long
// column and its companion are either both NULL or both filled.
QString companion(const QString& text)
{
    return text.isNull() ? QString() : text.left(254);
}

// Folders of one register: the two system folders exist; the rest are top folders with children. Answers the
// names in key order and the key of each.
struct Folders {
    QStringList names;
    // Runs parallel to names: keys[i] is the key of names.at(i).
    std::vector<qint64> keys;
    QString large;
};

// Fills one register's folder table up to count entries, including the system folders already
// there, and adds access rows for some of them. userKey must be final by then, so the users have
// to be written first.
Folders makeFolders(SqliteDb& db, const QString& table, int isDoc, int count, qint64 userKey, Random& rnd)
{
    Folders f;
    SqlRows system = db.select(QStringLiteral("SELECT [Код], [PAPKA] FROM %1 ORDER BY [Код]").arg(sqlName(table)));
    for (const QVariantList& row : system.rows) {
        f.keys.push_back(row.at(0).toLongLong());
        f.names << row.at(1).toString();
    }
    Inserter folder(db, table, {QStringLiteral("PAPKA"), QStringLiteral("DOP3"), QStringLiteral("DOP1"),
                                QStringLiteral("COUNTS"), QStringLiteral("IMAGEINDEX")});
    Inserter use(db, QStringLiteral("PAPK_USE"), {QStringLiteral("KOD_USER"), QStringLiteral("IS_DOC"),
                                                  QStringLiteral("ID_PAPKA"), QStringLiteral("USER_NAME"),
                                                  QStringLiteral("PAPKA")});
    const int top = 8;
    qint64 parent = 0;
    // The condition looks at the total number of names: with a count of 200 and two system
    // folders, 198 are added. The list needs at least six names for the large folder.
    for (int i = 0; f.names.size() < count; ++i) {
        // Spreads the top folders evenly. With a count of 200 every 25th is one: i = 0, 25, up to
        // 175, eight in all. The count must be at least 8, or the divisor would be 0. As i = 0 is
        // a top folder, parent is set before the first child needs it.
        const bool isTop = i % (count / top) == 0;
        const QString name = (isTop ? QStringLiteral("Раздел %1 «%2»") : QStringLiteral("Папка %1 «%2»"))
                                 .arg(i + 1)
                                 .arg(rnd.pick(kTypes));
        // A top folder stores 0 as its parent, a child the key of the latest top folder. The name
        // goes into two columns.
        const qint64 key = folder.text(name).integer(isTop ? 0 : parent).text(name).integer(0).integer(0).write();
        if (isTop)
            parent = key;
        f.keys.push_back(key);
        f.names << name;
        // Every seventh folder has an access list: every other one names the benchmark's user.
        if (i % 7 == 3) {
            for (int u = 0; u < 3; ++u) {
                // The first of three rows names the benchmark's user when i is 3, 17, 31 and so
                // on. The large folder, names.at(5) after two system folders, is i = 3 and
                // therefore one of them. The other rows are random and may repeat a user.
                const qint64 user = (i % 14 == 3 && u == 0) ? userKey : rnd.someUser();
                use.integer(user).integer(isDoc).integer(key).text(QStringLiteral("user")).text(name).write();
            }
        }
    }
    f.large = f.names.at(5);  // see largeFolder()
    return f;
}

// The folder of a document: "Все" and "Удалённые" a few, one large folder, the rest spread evenly.
QString folderOf(const Folders& f, Random& rnd)
{
    // One draw decides by ranges: 0 to 2 and 3 to 4 are the two system folders, 5 to 19 the large
    // folder with 15 percent, and the remaining 80 percent go to the others.
    const int r = rnd.below(100);
    if (r < 3)
        return f.names.at(0);
    if (r < 5)
        return f.names.at(1);
    if (r < 20)
        return f.large;
    // Skips the two system folders. The large one is still within this range, so it gets slightly
    // more than its 15 percent.
    return f.names.at(2 + rnd.below(int(f.names.size()) - 2));
}

struct Params {
    std::vector<qint64> keys;
    QStringList types;
};

// Defines the additional fields of one register, their types taken in turn, so eight parameters
// hold two of each type. Keys and types are kept side by side for writeParams.
Params makeParams(SqliteDb& db, int kind, int count)
{
    static const QStringList kinds = {QStringLiteral("TEXT"), QStringLiteral("FLOAT"), QStringLiteral("DATE"),
                                      QStringLiteral("SPR")};
    Inserter param(db, QStringLiteral("USER_PARAMS"), {QStringLiteral("IS_DOC"), QStringLiteral("NAME_PARAM"),
                                                       QStringLiteral("TYPE_PARAM"), QStringLiteral("IDSPR"),
                                                       QStringLiteral("POS")});
    Params p;
    for (int i = 0; i < count; ++i) {
        const QString type = kinds.at(i % kinds.size());
        p.keys.push_back(
            param.integer(kind).text(QStringLiteral("Параметр %1").arg(i + 1)).text(type).integer(0).integer(i).write());
        p.types << type;
    }
    return p;
}

// Makes a text that suits the parameter's type. Two percent of the dates and numbers are
// deliberately words, so that code which sorts or filters them also meets values it cannot
// convert. Numbers carry a decimal comma, as in 4711,5.
QString paramValue(const QString& type, Random& rnd)
{
    if (type == QLatin1String("DATE"))
        return rnd.chance(0.02) ? QStringLiteral("не дата") : ruDate(rnd.date(2018, 2024));
    if (type == QLatin1String("FLOAT"))
        return rnd.chance(0.02) ? QStringLiteral("много") : QStringLiteral("%1,%2").arg(rnd.below(100000)).arg(rnd.below(100));
    // Both TEXT and SPR parameters end here.
    return rnd.words(5, 40);
}

void writeParams(Inserter& values, qint64 doc, const Params& p, double fill, Random& rnd)
{
    // Each parameter is decided separately, so a record may have none or all of them. With 10
    // parameters and a fill of 0.5 about five rows are written.
    for (size_t i = 0; i < p.keys.size(); ++i)
        if (rnd.chance(fill))
            values.integer(doc).integer(p.keys[i]).text(paramValue(p.types.at(int(i)), rnd)).write();
}

// An access list: one to three user or department rows.
void writeAccess(Inserter& access, const QString& code, const QString& key, qint64 benchUser, Random& rnd)
{
    // The number of rows is drawn first, then each row decides for itself: 40 percent name a
    // department, the rest a user. Nothing prevents the same one from appearing twice in a list.
    const int rows = 1 + rnd.below(3);
    for (int i = 0; i < rows; ++i) {
        if (rnd.chance(0.4)) {
            const int dep = rnd.below(5);
            // A department is stored as its number followed by a comma, for example "3," for the
            // third entry of kDepartments, whereas a user row holds the bare key.
            access.text(QStringLiteral("%1,").arg(dep + 1)).text(QStringLiteral("0")).text(code).text(key)
                .text(QStringLiteral("0")).text(QStringLiteral("Подразделение")).text(kDepartments.at(dep)).write();
        } else {
            // One user row in ten is given to the benchmark's user, so that lists filtered by
            // access have something to show this user.
            const qint64 user = rnd.chance(0.1) ? benchUser : rnd.someUser();
            access.text(QString::number(user)).text(QStringLiteral("0")).text(code).text(key)
                .text(QStringLiteral("0")).null().null().write();
        }
    }
}

// The written tables' indexes are dropped before the rows go in and made again afterwards: one sort per index
// instead of a random insert per row and index, which at a million rows no page cache holds.
const QStringList kFilledTables = {QStringLiteral("DOC_V"), QStringLiteral("LTR"), QStringLiteral("DOC_PARAMS"),
                                   QStringLiteral("LTR_PARAMS"), QStringLiteral("DOPTAB2")};

// Answers the name and the CREATE statement of each dropped index; the caller must run them again,
// since the statement disappears from sqlite_master with the index.
std::vector<std::pair<QString, QString>> dropIndexes(SqliteDb& db)
{
    std::vector<std::pair<QString, QString>> dropped;
    QStringList marks;
    for (int i = 0; i < kFilledTables.size(); ++i)
        marks << QStringLiteral("?");
    // The table names are bound as values, one for each placeholder made above.
    QVariantList tables(kFilledTables.begin(), kFilledTables.end());
    // Indexes without SQL text are those SQLite makes itself for UNIQUE and PRIMARY KEY
    // constraints; they cannot be dropped and are left out. The order by rowid lets them be made
    // again in their original order.
    const SqlRows rows = db.select(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                                                  "NULL AND tbl_name IN (%1) ORDER BY rowid")
                                       .arg(marks.join(QLatin1Char(','))),
                                   tables);
    for (int i = 0; i < rows.size(); ++i) {
        dropped.emplace_back(rows.value(i, 0).toString(), rows.value(i, 1).toString());
        db.exec(QStringLiteral("DROP INDEX %1").arg(sqlName(dropped.back().first)));
    }
    return dropped;
}

// A negative count means that the step has no number to show. The flush makes the line visible at
// once even when the output goes to a file.
void progress(const QElapsedTimer& t, const char* what, qint64 done)
{
    if (done < 0)
        std::printf("  %.0f s: %s\n", double(t.elapsed()) / 1000, what);
    else
        std::printf("  %.0f s: %s %lld\n", double(t.elapsed()) / 1000, what, done);
    std::fflush(stdout);
}

}  // namespace

BenchData FillBenchDatabase(SqliteDb& db, const BenchShape& shape)
{
    // The fixed seed makes two databases of the same shape hold the same generated rows.
    Random rnd(20240601);
    rnd.otherUsers = shape.users - 1;
    BenchData out;
    QElapsedTimer clock;
    clock.start();
    db.setCacheLimit(1024 * 1024);  // 1 GB while writing: the tables' last pages and the index sorts
    // Dropping the indexes, writing the rows and making the indexes again form one transaction,
    // since schema changes in SQLite are transactional too. The database is therefore never
    // committed without its indexes.
    SqlTransaction tx(db);
    const std::vector<std::pair<QString, QString>> indexes = dropIndexes(db);

    Inserter dept(db, QStringLiteral("DOLGNOST"), {QStringLiteral("DOLG")});
    for (int i = 0; i < shape.departments; ++i)
        dept.text(kDepartments.at(i % kDepartments.size())).write();

    Inserter user(db, QStringLiteral("USERS"), {QStringLiteral("NAME_US"), QStringLiteral("PRAVA_US"),
                                                QStringLiteral("GRUP_USERS"), QStringLiteral("IS_LTR"),
                                                QStringLiteral("IS_DOC")});
    QStringList userNames;
    // One fewer than shape.users, because the administrator already exists in a new installation.
    for (int i = 0; i < shape.users - 1; ++i) {
        const QString name = QStringLiteral("Сотрудник %1").arg(i + 1);
        const qint64 key = user.text(name).text(QStringLiteral("Пользователь"))
                               .text(kDepartments.at(i % shape.departments)).text(QStringLiteral("Добавление"))
                               .text(QStringLiteral("Добавление")).write();
        userNames << name;
        // The key is remembered here because folders, authors and access lists all refer to this
        // user later.
        if (name == benchUserName()) {
            out.userName = name;
            out.userKey = key;
        }
    }

    Inserter status(db, QStringLiteral("SPR_STATUS"), {QStringLiteral("IS_DEL"), QStringLiteral("STATUS_NAME"),
                                                       QStringLiteral("STATUS_TYPE")});
    // Ten keys in the order written: 0 to 4 belong to type 1 and are used by documents, 5 to 9 to
    // type 2 and are used by letters.
    std::vector<qint64> statuses;
    for (int type = 1; type <= 2; ++type)
        for (const char* name : {"Новый", "На согласовании", "Согласован", "Отклонён", "В архиве"})
            statuses.push_back(status.integer(0).text(QString::fromUtf8(name)).integer(type).write());

    const Folders docFolders = makeFolders(db, QStringLiteral("PAPKIDOC"), 1, shape.folders, out.userKey, rnd);
    const Folders ltrFolders = makeFolders(db, QStringLiteral("PAPKI"), 2, shape.folders, out.userKey, rnd);
    out.largeDocFolder = docFolders.large;
    out.largeLtrFolder = ltrFolders.large;
    // Parameters number the registers 0 and 1, whereas the folder access rows and the access lists
    // use 1 and 2 for the same two.
    const Params docParams = makeParams(db, 0, shape.paramsPerRegister);
    const Params ltrParams = makeParams(db, 1, shape.paramsPerRegister);

    Inserter access(db, QStringLiteral("DOPTAB2"),
                    {QStringLiteral("DOPT1"), QStringLiteral("DOPT2"), QStringLiteral("DOPT3"), QStringLiteral("DOPT4"),
                     QStringLiteral("DOPT5"), QStringLiteral("DOPT6"), QStringLiteral("DOPT7")});

    // The 32 names must stay in step with the chain of bindings in the loop below. Nothing checks
    // this: a value added in one place only shifts all later ones into the wrong columns.
    const QStringList docColumns = {
        QStringLiteral("NOM"), QStringLiteral("DATADOC"), QStringLiteral("DNOM"), QStringLiteral("TIPDOC"),
        QStringLiteral("NAMEDOC"), QStringLiteral("SODDOC"), QStringLiteral("INI"), QStringLiteral("ISP"),
        QStringLiteral("DATAP"), QStringLiteral("DATAI"), QStringLiteral("PAPK"), QStringLiteral("SODDOC1"),
        QStringLiteral("svodka_edit1"), QStringLiteral("primechanie1"), QStringLiteral("komm_ispol1"),
        QStringLiteral("NAMEDOC1"), QStringLiteral("ID_STATUS"), QStringLiteral("CHECK_REG"),
        QStringLiteral("REG_DATE"), QStringLiteral("USER_ADD"), QStringLiteral("USER_ADD_DATE"),
        QStringLiteral("USER_EDIT"), QStringLiteral("USER_EDIT_DATE"), QStringLiteral("svodka_edit"),
        QStringLiteral("primechanie"), QStringLiteral("komm_ispol"), QStringLiteral("otmetka_ispol"),
        QStringLiteral("NOMER_DOC"), QStringLiteral("ispoln_false"), QStringLiteral("DOP5"),
        QStringLiteral("READ_CHEK"), QStringLiteral("ACCESS_IS_GROUP")};
    Inserter doc(db, QStringLiteral("DOC_V"), docColumns);
    Inserter docValues(db, QStringLiteral("DOC_PARAMS"),
                       {QStringLiteral("IDDOC"), QStringLiteral("IDPARAM"), QStringLiteral("VALUE_PARAM")});
    // The moment at which the first document was added; the later rows go back in time from here.
    // Document i is added i * 600 seconds earlier and edited i * 300 seconds earlier, so an edit
    // never precedes its adding.
    const QDateTime base(QDate(2024, 1, 1), QTime(9, 0));
    for (int i = 0; i < shape.documents; ++i) {
        // Shaped like a date and time but simply counted up, so it is unique without being a valid
        // time: i = 60 gives 20240101090060.
        const QString key = QString::number(20240101090000LL + i);
        // Every long text is filled; the lists show their companions (the first 254 characters).
        const QString name = rnd.words(20, 250);
        // Three in ten documents have no content; the null string then makes both the long column
        // and its companion NULL.
        const QString content = rnd.chance(0.7) ? rnd.words(100, 3000) : QString();
        const QString summary = rnd.words(50, 600);
        const QString remark = rnd.words(50, 600);
        const QString comment = rnd.words(50, 600);
        // Three percent go to the benchmark's user directly, on top of this user's ordinary share
        // among all the names.
        const QString author = rnd.chance(0.03) ? out.userName : userNames.at(rnd.below(int(userNames.size())));
        const QDate date = rnd.date(2015, 2024);
        // Drawn once and used three times, so that the two access columns of the row and the rows
        // in the access table agree on whether the document is restricted.
        const bool listed = rnd.chance(shape.accessListShare);
        // Binds the 32 values in the order of docColumns. Two in a thousand documents carry words
        // instead of a date, so the lists also meet a date that cannot be read.
        doc.text(key)
            .text(rnd.chance(0.002) ? QStringLiteral("без даты") : ruDate(date))
            .text(QStringLiteral("Д-%1").arg(rnd.below(10000)))
            .text(rnd.pick(kTypes))
            .text(name)
            .text(content)
            .text(rnd.person())
            .text(rnd.person())
            .text(isoDate(date.addDays(rnd.below(10))))
            .text(rnd.chance(0.7) ? isoDate(date.addDays(30 + rnd.below(60))) : QString())
            .text(folderOf(docFolders, rnd))
            .text(companion(content))
            .text(companion(summary))
            .text(companion(remark))
            .text(companion(comment))
            .text(companion(name))
            .integer(statuses[size_t(rnd.below(5))])
            .integer(rnd.chance(0.3) ? 1 : 0)
            .text(rnd.chance(0.3) ? isoDate(date) : QString())
            .text(author)
            .text(isoDateTime(base.addSecs(-qint64(i) * 600)))
            .text(author)
            .text(isoDateTime(base.addSecs(-qint64(i) * 300)))
            .text(summary)
            .text(remark)
            .text(comment)
            .text(rnd.chance(0.5) ? QStringLiteral("Выполнен") : QStringLiteral("Не выполнен"))
            .text(QStringLiteral("%1/%2").arg(i % 5000 + 1).arg(date.year()))
            .text(rnd.chance(0.6) ? QStringLiteral("действующий") : QStringLiteral("недействующий"))
            .integer(i + 1)
            .text(listed ? QStringLiteral("%1,%2,").arg(rnd.someUser()).arg(rnd.someUser()) : QString())
            .text(listed ? QStringLiteral("1") : QString());
        // Two different keys are in use from here: parameter values refer to the rowid, access
        // rows to the text key in NOM.
        const qint64 code = doc.write();
        writeParams(docValues, code, docParams, shape.paramFill, rnd);
        if (listed)
            writeAccess(access, QStringLiteral("1"), key, out.userKey, rnd);
        if ((i + 1) % 100000 == 0)
            progress(clock, "internal documents", i + 1);
    }

    // These 47 names must match the bindings below, which are split into several statements by the
    // two address loops.
    const QStringList ltrColumns = {
        QStringLiteral("Nomer"), QStringLiteral("Data"), QStringLiteral("TIP"), QStringLiteral("Opis"),
        QStringLiteral("PAPKA_LTR"), QStringLiteral("VIDS"), QStringLiteral("ISV"), QStringLiteral("Dop8"),
        QStringLiteral("DOP7"), QStringLiteral("dop9"), QStringLiteral("DOP5"), QStringLiteral("Opis1"),
        QStringLiteral("Dop81"), QStringLiteral("ORG_p1"), QStringLiteral("ORG_o1"), QStringLiteral("CON_p1"),
        QStringLiteral("CON_o1"), QStringLiteral("komm_ispol1"), QStringLiteral("ORG_p_fact1"),
        QStringLiteral("ORG_p_ur1"), QStringLiteral("ORG_p_pocht1"), QStringLiteral("ORG_o_fact1"),
        QStringLiteral("ORG_o_ur1"), QStringLiteral("ORG_o_pocht1"), QStringLiteral("ORG_p"), QStringLiteral("ORG_o"),
        QStringLiteral("CON_p"), QStringLiteral("CON_o"), QStringLiteral("komm_ispol"), QStringLiteral("ORG_p_fact"),
        QStringLiteral("ORG_p_ur"), QStringLiteral("ORG_p_pocht"), QStringLiteral("ORG_o_fact"),
        QStringLiteral("ORG_o_ur"), QStringLiteral("ORG_o_pocht"), QStringLiteral("ORG_p_inn"),
        QStringLiteral("ORG_o_inn"), QStringLiteral("ID_STATUS"), QStringLiteral("Kontrol"), QStringLiteral("USER_ADD"),
        QStringLiteral("USER_ADD_DATE"), QStringLiteral("USER_EDIT"), QStringLiteral("USER_EDIT_DATE"),
        QStringLiteral("NUM_OTP"), QStringLiteral("DATE_OTP"), QStringLiteral("NOMER_DOC"), QStringLiteral("SUMM_DOC")};
    Inserter ltr(db, QStringLiteral("LTR"), ltrColumns);
    Inserter ltrValues(db, QStringLiteral("LTR_PARAMS"),
                       {QStringLiteral("IDDOC"), QStringLiteral("IDPARAM"), QStringLiteral("VALUE_PARAM")});
    for (int i = 0; i < shape.letters; ++i) {
        // Starts 10,000,000,000 below the documents' keys, so the two registers cannot share a key
        // at any realistic size.
        const QString key = QString::number(20230101090000LL + i);
        const QString description = rnd.chance(0.7) ? rnd.words(100, 3000) : QString();
        const QString resolution = rnd.words(20, 400);
        const QString comment = rnd.words(50, 600);
        // One value for two columns, VIDS and ISV, which therefore always agree.
        const QString vids = rnd.chance(0.5) ? QStringLiteral("1") : QStringLiteral("2");
        const QString orgP = QStringLiteral("ООО «%1»").arg(rnd.words(8, 120));
        const QString orgO = QStringLiteral("АО «%1»").arg(rnd.words(8, 120));
        const QString conP = rnd.person();
        const QString conO = rnd.person();
        QString addresses[6];  // actual, legal and postal, of the recipient and of the sender
        for (QString& a : addresses)
            a = QStringLiteral("г. Москва, ул. %1, д. %2").arg(rnd.words(6, 150)).arg(rnd.below(200));
        const QString author = rnd.chance(0.03) ? out.userName : userNames.at(rnd.below(int(userNames.size())));
        const QDate date = rnd.date(2015, 2024);
        const bool listed = rnd.chance(shape.accessListShare);
        // The first 18 values, up to the companion of the comment. The statements after it go on
        // at the position where this one stops, so none of them may be moved.
        ltr.text(key)
            .text(ruDate(date))
            .text(rnd.pick(kTypes))
            .text(description)
            .text(folderOf(ltrFolders, rnd))
            .text(vids)
            .text(vids)
            .text(resolution)
            .text(rnd.chance(0.5) ? isoDate(date.addDays(20)) : QString())
            .text(rnd.chance(0.5) ? QStringLiteral("Да") : QStringLiteral("Нет"))
            .integer(i + 1)
            .text(companion(description))
            .text(companion(resolution))
            .text(companion(orgP))
            .text(companion(orgO))
            .text(companion(conP))
            .text(companion(conO))
            .text(companion(comment));
        // The six shortened addresses come between the other companions and the full texts; the
        // second loop writes the same six in full and in the same order.
        for (const QString& a : addresses)
            ltr.text(companion(a));
        ltr.text(orgP).text(orgO).text(conP).text(conO).text(comment);
        for (const QString& a : addresses)
            ltr.text(a);
        // The remaining 12 values. The status comes from the second five keys, and the sum is a
        // whole number of hundredths from 0.00 to 9999.99.
        ltr
            .text(QString::number(7700000000LL + rnd.below(1000000)))
            .text(QString::number(7800000000LL + rnd.below(1000000)))
            .integer(statuses[size_t(5 + rnd.below(5))])
            .text(rnd.chance(0.2) ? QStringLiteral("Да") : QStringLiteral("Нет"))
            .text(author)
            .text(isoDateTime(base.addSecs(-qint64(i) * 900)))
            .text(author)
            .text(isoDateTime(base.addSecs(-qint64(i) * 450)))
            .text(QStringLiteral("%1-исх").arg(rnd.below(9000)))
            .text(isoDate(date.addDays(-3)))
            .text(QStringLiteral("%1/%2").arg(i % 7000 + 1).arg(date.year()))
            .real(rnd.below(1000000) / 100.0);
        const qint64 code = ltr.write();
        writeParams(ltrValues, code, ltrParams, shape.paramFill, rnd);
        // The code "2" marks the list as belonging to a letter; documents use "1".
        if (listed)
            writeAccess(access, QStringLiteral("2"), key, out.userKey, rnd);
        if ((i + 1) % 100000 == 0)
            progress(clock, "correspondence items", i + 1);
    }
    // Runs only after both registers are complete, so each index is built by one sort over the
    // finished table.
    for (const auto& [name, sql] : indexes) {
        db.exec(sql);
        progress(clock, qPrintable(QStringLiteral("index %1 made").arg(name)), -1);
    }
    tx.commit();
    db.setCacheLimit(0);
    progress(clock, "committed", -1);
    return out;
}

// Gives the same answer as FillBenchDatabase for a database filled earlier, from the fixed user
// name and the position of the large folder.
BenchData ReadBenchData(SqliteDb& db)
{
    BenchData out;
    out.userName = benchUserName();
    out.userKey = db.scalar(QStringLiteral("SELECT [Код] FROM [USERS] WHERE [NAME_US] = ?"), {out.userName}).toLongLong();
    out.largeDocFolder = largeFolder(db, QStringLiteral("PAPKIDOC"));
    out.largeLtrFolder = largeFolder(db, QStringLiteral("PAPKI"));
    return out;
}

// Removes the indexes and triggers that IsListStructure recognises by name, so that their building
// can be measured again. With keepIndexes only the triggers go.
void DropListStructures(SqliteDb& db, bool keepIndexes)
{
    const SqlRows rows = db.select(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('index', 'trigger')"));
    for (int i = 0; i < rows.size(); ++i) {
        const QString type = rows.value(i, 0).toString();
        // The type can only be index or trigger because of the query above, so in upper case it
        // completes the DROP statement.
        if (IsListStructure(rows.value(i, 1).toString()) && !(keepIndexes && type == QLatin1String("index")))
            db.exec(QStringLiteral("DROP %1 %2").arg(type.toUpper(), sqlName(rows.value(i, 1).toString())));
    }
}

// A running total for this connection: the last argument 0 leaves the counter as it is, so the
// cost of one operation is the difference between two calls. SQLite keeps no highest value for
// this counter, so that result is ignored.
qint64 PagesWritten(SqliteDb& db)
{
    int current = 0;
    int highest = 0;
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0);
    return current;
}

// Copies the files directly inside the folder, not its subfolders, and stops at the first failure
// with the earlier files already in place. Files that exist only in the target stay there.
bool CopyInstallation(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        // QFile::copy refuses to overwrite, so the old file goes first. For the same reason the
        // two folders must not be the same one.
        QFile::remove(to + QLatin1Char('/') + name);
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

BenchData PrepareBenchInstallation(const QString& folder, const BenchShape& shape)
{
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/LtrBase.BKP");
    // An existing database is taken as it is and the shape is ignored; to get another size, the
    // folder has to be emptied first.
    const bool reuse = QFileInfo(file).isFile();
    if (!reuse) {
        NewInstallationOptions options;
        options.folder = folder;
        options.adminPassword = QStringLiteral("bench");
        CreateInstallation(options);
    }
    // The installation's settings file, read as the program reads it.
    const QString password = SettingsFile::load(folder + QStringLiteral("/install.ini")).value(QStringLiteral("db_password"));
    // Held until the end of the function, so filling, index building and queue processing all use
    // one connection.
    auto db = SqliteDb::open(file, password);
    BenchData data;
    if (reuse) {
        data = ReadBenchData(*db);
    } else {
        QElapsedTimer t;
        t.start();
        data = FillBenchDatabase(*db, shape);
        std::printf("database written in %.0f s\n", double(t.elapsed()) / 1000);
    }
    // The lists' indexes and search tables, as the builder leaves them after the first login.
    QElapsedTimer t;
    t.start();
    EnsureListIndexes(*db, 0);
    // The build is skipped when a reused database already has everything, which makes a second
    // start much shorter.
    if (!ListIndexesComplete(*db)) {
        BuildListIndexes(*db, {}, 20000);
        std::printf("list indexes and search tables built in %.0f s\n", double(t.elapsed()) / 1000);
    }
    // The keys the triggers queued while the rows were written, in larger steps than the builder's.
    t.restart();
    // Counts the calls of the lambda below; one line is printed for every ten steps, that is for
    // each 200,000 keys at most.
    int steps = 0;
    if (ApplySearchQueues(*db, 20000, [&] {
            if (++steps % 10 == 0) {
                std::printf("  search queues: %d steps of 20,000 keys in %.0f s\n", steps, double(t.elapsed()) / 1000);
                std::fflush(stdout);
            }
            // The lambda only reports progress and never asks to stop.
            return true;
        }))
        std::printf("search queues applied in %.0f s\n", double(t.elapsed()) / 1000);
    std::fflush(stdout);
    return data;
}
