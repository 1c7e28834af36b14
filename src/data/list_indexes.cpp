#include "data/list_indexes.h"

#include "platform/log.h"

#include <QSet>

namespace {

const QString kPrefixIndex = QStringLiteral("ixl_");
const QString kPrefixSearch = QStringLiteral("search_");
const QString kStateTable = QStringLiteral("search_state");
const QString kKey = QStringLiteral("Код");
// The state row that says the NOCASE indexes were rebuilt in SQLite's own order.
const QString kNoCaseStamp = QStringLiteral("nocase_order");

struct ListTable {
    const char* table;
    const char* tail;      // what the access and folder rules read, after the column
    const char* columns;   // the shown columns
    const char* dateText;  // the short-date text column
    const char* marks;     // the short columns the legend and the quick filter test, in the key's index after its tail
    const char* texts;     // the shown text columns, indexed on their letter-case sort key, then the value itself
    const char* titles;    // of them, the long titles: the key alone (key and value would often pass an index
                           // entry's room in a page, each such row then taking a page of its own)
};

// Sort keys users reach for most; every index costs each write of the register, so the others scan. The key's
// index gives a whole list in key order without a sort; it also holds the short marks the legend and the quick
// filter test (execution, control, read marks), so their counts read it instead of every row past its long texts.
// An entry keeps its place when a mark changes: a write costs no more pages for them.
const ListTable kListTables[] = {
    {"DOC_V", "PAPK, USER_ADD, NOM", "DOP5, TIPDOC, NAMEDOC1, ID_STATUS, USER_ADD, Код", "DATADOC",
     "ispoln_false, DATAI, otmetka_ispol, READ_CHEK", "TIPDOC, NAMEDOC1, USER_ADD", "NAMEDOC1"},
    {"LTR", "VIDS, PAPKA_LTR, USER_ADD, Nomer", "DOP5, TIP, Opis1, ORG_o1, ID_STATUS, USER_ADD, Код", "Data",
     "dop9, Kontrol, DOP7, otmetka_ispol, READ_CHEK", "TIP, Opis1, ORG_o1", "Opis1"},
};

// The approval and execution lines' person, then the document the line belongs to: the distinct persons (a few
// hundred in an office) are read along it, instead of every line, when a list is narrowed to a person's lines.
struct PersonIndex {
    const char* table;
    const char* person;
    const char* owner;
};
const PersonIndex kPersonIndexes[] = {{"DOPTAB1", "dop1", "dop5"}, {"SpisokSOG", "FIO_SOG", "LTR_NOM"}};

QString personIndexName(const PersonIndex& p)
{
    return kPrefixIndex + QString::fromUtf8(p.table) + QLatin1Char('_') + QString::fromUtf8(p.person);
}

// The key's index with the marks; it replaces the one without them, which the builder drops once it is made.
const QString kKeyIndexSuffix = QStringLiteral("_marks");

QString keyIndexName(const ListTable& t)
{
    return kPrefixIndex + QString::fromUtf8(t.table) + QLatin1Char('_') + kKey + kKeyIndexSuffix;
}

QString retiredKeyIndexName(const ListTable& t)
{
    return kPrefixIndex + QString::fromUtf8(t.table) + QLatin1Char('_') + kKey;
}

QStringList splitNames(const char* text)
{
    QStringList out = QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& s : out)
        s = s.trimmed();
    return out;
}

// A text column's index on its sort key replaces the one on the column itself (ordered by the column's NOCASE,
// which leaves Cyrillic case apart); the builder drops that one once this is made.
const QString kSortKeyIndexSuffix = QStringLiteral("_folded");

QString columnIndexName(const ListTable& t, const QString& column)
{
    return kPrefixIndex + QString::fromUtf8(t.table) + QLatin1Char('_') + column;
}

bool named(const char* names, const QString& column)
{
    for (const QString& c : splitNames(names))
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isIndexedText(const ListTable& t, const QString& column)
{
    return named(t.texts, column);
}

struct IndexDef {
    QString name;
    QString table;
    QString keys;  // the key list as written in CREATE INDEX
};

const QList<IndexDef>& indexDefs()
{
    static const QList<IndexDef> defs = [] {
        QList<IndexDef> out;
        for (const ListTable& t : kListTables) {
            const QString table = QString::fromUtf8(t.table);
            const QStringList tail = splitNames(t.tail);
            auto keysAfter = [&](const QString& first, const QString& column) {
                QStringList keys{first};
                for (const QString& c : tail)
                    if (c.compare(column, Qt::CaseInsensitive) != 0)
                        keys << sqlName(c);
                return keys.join(QStringLiteral(", "));
            };
            for (const QString& column : splitNames(t.columns)) {
                if (column == kKey) {
                    QStringList keys{keysAfter(sqlName(column), column)};
                    for (const QString& c : splitNames(t.marks))
                        keys << sqlName(c);
                    out << IndexDef{keyIndexName(t), table, keys.join(QStringLiteral(", "))};
                    continue;
                }
                if (isIndexedText(t, column)) {
                    // The value after its key: the group reader reads the values along the index. The keys of a
                    // sort read the index alone either way (the column only inside the key).
                    const QString key = TextSortKey(sqlName(column));
                    out << IndexDef{columnIndexName(t, column) + kSortKeyIndexSuffix, table,
                                    keysAfter(named(t.titles, column) ? key : key + QStringLiteral(", ") + sqlName(column),
                                              column)};
                    continue;
                }
                out << IndexDef{columnIndexName(t, column), table, keysAfter(sqlName(column), column)};
            }
            const QString date = QString::fromUtf8(t.dateText);
            out << IndexDef{kPrefixIndex + table + QLatin1Char('_') + date + QStringLiteral("_day"), table,
                            keysAfter(QLatin1Char('(') + ShortDateSortKey(QString(), date) + QLatin1Char(')'), QString())};
        }
        for (const PersonIndex& p : kPersonIndexes)
            out << IndexDef{personIndexName(p), QString::fromUtf8(p.table),
                            sqlName(QString::fromUtf8(p.person)) + QStringLiteral(", ") + sqlName(QString::fromUtf8(p.owner))};
        return out;
    }();
    return defs;
}

QSet<QString> schemaNames(SqliteDb& db, const char* type)
{
    QSet<QString> out;
    SqlQuery q = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ?"), {QString::fromLatin1(type)});
    while (q.next())
        out << q.text(0).toLower();
    return out;
}

// A step that may fail on a database busy elsewhere or opened read-only: the lists scan meanwhile, the next
// open tries again.
template <typename F>
void swallowing(F&& f)
{
    try {
        f();
    } catch (const AppError& e) {
        logCaught("Keeping the list indexes and search tables", e);
    }
}

QStringList triggerNames(const SearchTableInfo& s)
{
    return {s.name + QStringLiteral("_ins"), s.name + QStringLiteral("_upd"), s.name + QStringLiteral("_del")};
}

// The keys written since the search table last took them: the triggers only note the key here (one small page per
// write), and the builder applies the queue to the search table in short transactions.
QString queueName(const SearchTableInfo& s)
{
    return s.queue;
}

// The names the triggers' statements use, quoted.
struct TriggerParts {
    QString table, fts, queue, key, text;
    QStringList names;
};

TriggerParts triggerParts(const SearchTableInfo& s)
{
    QStringList names;
    for (const QString& n : triggerNames(s))
        names << sqlName(n);
    return {sqlName(s.table), sqlName(s.name), sqlName(queueName(s)), sqlName(kKey), sqlName(s.column), names};
}

// The triggers' statements (built-in statements only, any connection can run them). A write queues a key once,
// and an update only when the title or the key changed: saves that leave the title as it was queue nothing.
QStringList triggerStatements(const SearchTableInfo& s)
{
    const auto [table, fts, queue, key, text, names] = triggerParts(s);
    return {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN INSERT OR IGNORE INTO %3 (id) VALUES (new.%4); END")
            .arg(names[0], table, queue, key),
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %5, %4 ON %2 WHEN old.%5 IS NOT new.%5 COLLATE BINARY OR "
                       "old.%4 IS NOT new.%4 BEGIN INSERT OR IGNORE INTO %3 (id) SELECT new.%4 UNION ALL SELECT old.%4 "
                       "WHERE old.%4 IS NOT new.%4; END")
            .arg(names[1], table, queue, key, text),
        QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN INSERT OR IGNORE INTO %3 (id) VALUES (old.%4); END")
            .arg(names[2], table, queue, key),
    };
}

// The triggers and the queue they write.
void createTriggers(SqliteDb& db, const SearchTableInfo& s)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY)").arg(sqlName(queueName(s))));
    for (const QString& trigger : triggerNames(s))
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(sqlName(trigger)));
    for (const QString& sql : triggerStatements(s))
        db.exec(sql);
}

// The search table, its triggers, its queue and its state row, all new: to be built from the start.
void createSearchTable(SqliteDb& db, const SearchTableInfo& s, bool tableExists)
{
    const QString fts = sqlName(s.name);
    SqlTransaction tx(db);
    if (!tableExists)
        db.exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram', content = '', "
                               "contentless_delete = 1)")
                    .arg(fts, sqlName(s.column)));
    createTriggers(db, s);
    db.exec(QStringLiteral("DELETE FROM %1").arg(sqlName(queueName(s))));  // the build reads every row anyway
    db.exec(QStringLiteral("INSERT OR REPLACE INTO %1 (name, complete, built_to) VALUES (?, 0, 0)").arg(sqlName(kStateTable)),
            {s.name});
    tx.commit();
}

// The first `limit` queued keys applied to the search table, in the caller's transaction; false when the queue
// was empty.
bool applyQueue(SqliteDb& db, const SearchTableInfo& s, int limit)
{
    const QString queue = sqlName(queueName(s));
    const QVariant bound =
        db.scalar(QStringLiteral("SELECT max(id) FROM (SELECT id FROM %1 ORDER BY id LIMIT ?)").arg(queue), {limit});
    if (bound.isNull())
        return false;
    const QString fts = sqlName(s.name);
    const QString key = sqlName(kKey);
    const QString queued = QStringLiteral("(SELECT id FROM %1 WHERE id <= ?)").arg(queue);
    db.exec(QStringLiteral("DELETE FROM %1 WHERE rowid IN %2").arg(fts, queued), {bound});
    db.exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %2 FROM %4 WHERE %3 IN %5")
                .arg(fts, sqlName(s.column), key, sqlName(s.table), queued),
            {bound});
    db.exec(QStringLiteral("DELETE FROM %1 WHERE id <= ?").arg(queue), {bound});
    return true;
}

qint64 queueLength(SqliteDb& db, const SearchTableInfo& s, qint64 upTo)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 LIMIT ?)").arg(sqlName(queueName(s))), {upTo})
        .toLongLong();
}

// The next queued keys applied in a transaction of their own; false when the queue was empty (then no write
// transaction was begun: the builder looks every few seconds, and other workstations' writes do not wait for it).
bool applyQueueStep(SqliteDb& db, const SearchTableInfo& s, int limit)
{
    if (queueLength(db, s, 1) == 0)
        return false;
    SqlTransaction tx(db);
    const bool any = applyQueue(db, s, limit);
    tx.commit();
    return any;
}

// The rows of the register against those of its search table: count and highest key.
bool rowsMatch(SqliteDb& db, const SearchTableInfo& s)
{
    const SqlRows reg = db.select(QStringLiteral("SELECT count(*), max(%1) FROM %2").arg(sqlName(kKey), sqlName(s.table)));
    const SqlRows fts = db.select(QStringLiteral("SELECT count(*), max(id) FROM %1").arg(sqlName(s.name + QStringLiteral("_docsize"))));
    return reg.value(0, 0).toLongLong() == fts.value(0, 0).toLongLong()
           && reg.value(0, 1).toLongLong() == fts.value(0, 1).toLongLong();
}

// The triggers earlier versions made, each in its slot (insert, update, delete): the first wrote the search table
// itself, the next queued every update naming the title. The table and its queue were kept in step by them.
QList<QStringList> earlierTriggerStatements(const SearchTableInfo& s)
{
    const auto [table, fts, queue, key, text, names] = triggerParts(s);
    return {
        {QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN DELETE FROM %3 WHERE rowid = new.%4; "
                        "INSERT INTO %3 (rowid, %5) VALUES (new.%4, new.%5); END")
             .arg(names[0], table, fts, key, text),
         QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %5, %4 ON %2 BEGIN DELETE FROM %3 WHERE rowid IN "
                        "(old.%4, new.%4); INSERT INTO %3 (rowid, %5) VALUES (new.%4, new.%5); END")
             .arg(names[1], table, fts, key, text),
         QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN DELETE FROM %3 WHERE rowid = old.%4; END")
             .arg(names[2], table, fts, key)},
        {triggerStatements(s).at(0),
         QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %5, %4 ON %2 BEGIN INSERT OR IGNORE INTO %3 (id) VALUES "
                        "(old.%4), (new.%4); END")
             .arg(names[1], table, queue, key, text),
         triggerStatements(s).at(2)},
    };
}

// A trigger's statement as compared: brackets, letter case and runs of blanks do not count.
QString comparable(const QString& sql)
{
    QString out = sql;
    out.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return out.simplified().toLower();
}

enum class TriggerState { Current, Earlier, Foreign };

// Whether the triggers of the search table are this version's, an earlier version's (each one of them), or not the
// program's at all (one replaced by another of the same name, which may leave the table out of step).
TriggerState triggerState(SqliteDb& db, const SearchTableInfo& s)
{
    const QStringList names = triggerNames(s);
    const QStringList current = triggerStatements(s);
    const QList<QStringList> earlier = earlierTriggerStatements(s);
    TriggerState state = TriggerState::Current;
    for (int i = 0; i < names.size(); ++i) {
        const QString sql = comparable(
            db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"), {names[i]}).toString());
        if (sql == comparable(current[i]))
            continue;
        bool known = false;
        for (const QStringList& version : earlier)
            known = known || sql == comparable(version[i]);
        if (!known)
            return TriggerState::Foreign;
        state = TriggerState::Earlier;
    }
    return state;
}

void ensureSearchTable(SqliteDb& db, const SearchTableInfo& s, const QSet<QString>& tables, const QSet<QString>& triggers)
{
    const bool exists = tables.contains(s.name.toLower());
    bool triggersPresent = true;
    for (const QString& t : triggerNames(s))
        triggersPresent = triggersPresent && triggers.contains(t.toLower());
    const TriggerState state = exists && triggersPresent ? triggerState(db, s) : TriggerState::Foreign;
    const bool queued = tables.contains(queueName(s).toLower());
    if (!exists || !triggersPresent || state == TriggerState::Foreign || (state == TriggerState::Current && !queued)) {
        // Missing, or kept by triggers that are not the program's (the writes since may have passed it by): made
        // again from the start, the list scans meanwhile.
        if (exists && triggersPresent && state == TriggerState::Foreign)
            qCWarning(lcTessarin, "The triggers of %s are not the program's: the search table is built again",
                      qUtf8Printable(s.name));
        createSearchTable(db, s, exists);
        return;
    }
    if (state == TriggerState::Earlier) {
        // An earlier version's triggers, which kept the table in step: only the triggers change (the queue is
        // made where there was none).
        SqlTransaction tx(db);
        createTriggers(db, s);
        tx.commit();
    }
    const QVariant complete =
        db.scalar(QStringLiteral("SELECT complete FROM %1 WHERE name = ?").arg(sqlName(kStateTable)), {s.name});
    if (!complete.isValid()) {
        db.exec(QStringLiteral("INSERT INTO %1 (name, complete, built_to) VALUES (?, 0, 0)").arg(sqlName(kStateTable)),
                {s.name});
        return;
    }
    if (complete.toLongLong() == 0)
        return;
    // Rows written without the triggers (an older program, a table rebuilt): built again, the list scans meanwhile.
    // Compared only when nothing is queued (the open writes nothing then); queued keys are the builder's.
    if (queueLength(db, s, 1) == 0 && !rowsMatch(db, s))
        db.exec(QStringLiteral("UPDATE %1 SET complete = 0, built_to = 0 WHERE name = ?").arg(sqlName(kStateTable)),
                {s.name});
}

// The earlier indexes whose replacement is made: to be dropped.
QStringList retiredIndexes(const QSet<QString>& present)
{
    QStringList out;
    for (const ListTable& t : kListTables) {
        if (present.contains(retiredKeyIndexName(t).toLower()) && present.contains(keyIndexName(t).toLower()))
            out << retiredKeyIndexName(t);
        for (const QString& c : splitNames(t.texts))
            if (present.contains(columnIndexName(t, c).toLower())
                && present.contains((columnIndexName(t, c) + kSortKeyIndexSuffix).toLower()))
                out << columnIndexName(t, c);
    }
    return out;
}

// The indexes to make, and the earlier ones to drop.
int missingIndexes(SqliteDb& db)
{
    const QSet<QString> present = schemaNames(db, "index");
    const QSet<QString> tables = schemaNames(db, "table");
    int missing = int(retiredIndexes(present).size());
    for (const IndexDef& d : indexDefs())
        if (!present.contains(d.name.toLower()) && tables.contains(d.table.toLower()))
            ++missing;
    return missing;
}

bool createIndex(SqliteDb& db, const IndexDef& d)
{
    try {
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(sqlName(d.name), sqlName(d.table), d.keys));
        return true;
    } catch (const AppError& e) {
        logCaught("Making a list index (tried again later)", e);  // busy elsewhere, or a column the database lacks
        return false;
    }
}

// The next rows of the search table after its built_to, in one transaction; true when the table is complete.
bool buildRows(SqliteDb& db, const SearchTableInfo& s, int rows)
{
    const QString fts = sqlName(s.name);
    const QString key = sqlName(kKey);
    SqlTransaction tx(db);
    const qint64 from =
        db.scalar(QStringLiteral("SELECT built_to FROM %1 WHERE name = ?").arg(sqlName(kStateTable)), {s.name}).toLongLong();
    const QVariant to = db.scalar(QStringLiteral("SELECT max(k) FROM (SELECT %1 AS k FROM %2 WHERE %1 > ? ORDER BY %1 LIMIT ?)")
                                      .arg(key, sqlName(s.table)),
                                  {from, rows});
    const QString stale = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT id FROM %2 WHERE id > ?%3)")
                              .arg(fts, sqlName(s.name + QStringLiteral("_docsize")));
    if (to.isNull()) {
        // Past the register's last row: entries of keys no longer in the register go.
        db.exec(stale.arg(QString()), {from});
        db.exec(QStringLiteral("UPDATE %1 SET complete = 1 WHERE name = ?").arg(sqlName(kStateTable)), {s.name});
        tx.commit();
        return true;
    }
    const qint64 upto = to.toLongLong();
    db.exec(stale.arg(QStringLiteral(" AND id <= ?")), {from, upto});
    db.exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %2 FROM %4 WHERE %3 > ? AND %3 <= ?")
                .arg(fts, sqlName(s.column), key, sqlName(s.table)),
            {from, upto});
    db.exec(QStringLiteral("UPDATE %1 SET built_to = ? WHERE name = ?").arg(sqlName(kStateTable)), {upto, s.name});
    tx.commit();
    return false;
}

// A step on a search table (its answer); a table the engine reports damaged is made again instead (true then: the
// builder fills it in its next steps), or, when that fails too, is noted in `failed` and left for the next call.
// Other errors reach the caller.
template <typename F>
bool damageMended(SqliteDb& db, const SearchTableInfo& s, QSet<QString>& failed, F&& step)
{
    try {
        return step();
    } catch (const AppError& e) {
        if (!IsDamageError(e))
            throw;
        if (!RebuildDamagedSearchTable(db, s.table, e))
            failed << s.name;
        return true;
    }
}

ListIndexProgress progressOf(SqliteDb& db)
{
    ListIndexProgress p;
    p.indexesMissing = missingIndexes(db);
    for (const SearchTableInfo& s : SearchTables()) {
        swallowing([&] {
            const SqlRows state = db.select(
                QStringLiteral("SELECT complete, built_to FROM %1 WHERE name = ?").arg(sqlName(kStateTable)), {s.name});
            const qint64 total = db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(sqlName(s.table))).toLongLong();
            p.rowsTotal += total;
            if (state.isEmpty())
                return;
            if (state.value(0, 0).toLongLong() != 0) {
                p.rowsDone += total;
                return;
            }
            const qint64 built = db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 <= ?")
                                               .arg(sqlName(s.table), sqlName(kKey)),
                                           {state.value(0, 1)})
                                     .toLongLong();
            p.rowsDone += qMin(built, qMax<qint64>(total - 1, 0));  // the closing step still to come
        });
    }
    return p;
}

// The indexes ordered by NOCASE (a key of a column that declares it, or one that names it) were ordered by the
// program's own rule while an earlier version registered it under that name; SQLite's NOCASE, which every other
// program of the engine uses, orders them otherwise. Once per database, each is built again: the lists' own are
// dropped (the builder makes them again in short steps, the lists scan meanwhile), the layout's are rebuilt one a
// transaction. Until then a write that reaches an entry out of place fails as a damaged file. A failure (busy
// elsewhere) leaves the stamp unwritten: the next open goes on.
void rebuildNoCaseIndexesOnce(SqliteDb& db)
{
    if (db.scalar(QStringLiteral("SELECT complete FROM %1 WHERE name = ?").arg(sqlName(kStateTable)), {kNoCaseStamp})
            .toLongLong()
        != 0)
        return;
    QStringList indexes;
    SqlQuery q = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
    while (q.next())
        indexes << q.text(0);
    q.finalize();
    bool complete = true;
    for (const QString& name : indexes) {
        try {
            bool byNoCase = false;
            SqlQuery keys = db.query(QStringLiteral("SELECT coll FROM pragma_index_xinfo(?) WHERE key = 1"), {name});
            while (keys.next())
                byNoCase = byNoCase || keys.text(0).compare(QStringLiteral("NOCASE"), Qt::CaseInsensitive) == 0;
            keys.finalize();
            if (!byNoCase)
                continue;
            if (IsListStructure(name))
                db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(sqlName(name)));
            else
                db.exec(QStringLiteral("REINDEX %1").arg(sqlName(name)));
            qCInfo(lcTessarin, "Index %s rebuilt in SQLite's NOCASE order", qUtf8Printable(name));
        } catch (const AppError& e) {
            logCaught("Rebuilding an index in SQLite's NOCASE order", e);
            complete = false;
        }
    }
    if (complete)
        db.exec(QStringLiteral("INSERT OR REPLACE INTO %1 (name, complete, built_to) VALUES (?, 1, 0)").arg(sqlName(kStateTable)),
                {kNoCaseStamp});
}

}  // namespace

QString ShortDateSortKey(const QString& alias, const QString& column)
{
    const QString c = (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) + sqlName(column);
    const QString iso = QStringLiteral("substr(%1, 7, 4) || '-' || substr(%1, 4, 2) || '-' || substr(%1, 1, 2)").arg(c);
    return QStringLiteral("CASE WHEN %1 GLOB '[0-9][0-9].[0-9][0-9].[0-9][0-9][0-9][0-9]' AND substr(%1, 7, 4) <> '0000' "
                          "AND date(%2) = %2 THEN %2 END")
        .arg(c, iso);
}

QString TextSortKey(const QString& column)
{
    // Each Cyrillic capital to its small letter, the way RU_NOCASE folds them; NOCASE folds the Latin ones and
    // compares the rest by code point, as RU_NOCASE does. Other letters with a case (accented Latin, Greek) keep
    // it here while RU_NOCASE folds them: such values may sort apart from RU_NOCASE's order, and the readers that
    // rely on the order (the group reader) take values out of order as they come.
    QString out = column;
    for (char16_t c = 0x400; c < 0x430; ++c)
        out = QStringLiteral("replace(%1, '%2', '%3')").arg(out, QString(QChar(c)), QString(QChar(c < 0x410 ? c + 0x50 : c + 0x20)));
    return out + QStringLiteral(" COLLATE NOCASE");
}

bool TextSortKeyIndexed(const QString& table, const QString& column)
{
    for (const ListTable& t : kListTables)
        if (table.compare(QString::fromUtf8(t.table), Qt::CaseInsensitive) == 0)
            return isIndexedText(t, column);
    return false;
}

QString IndexedShortDateColumn(const QString& table)
{
    for (const ListTable& t : kListTables)
        if (table.compare(QString::fromUtf8(t.table), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(t.dateText);
    return {};
}

bool KeyOrderIndexed(SqliteDb& db, const QString& table)
{
    for (const ListTable& t : kListTables)
        if (table.compare(QString::fromUtf8(t.table), Qt::CaseInsensitive) == 0)
            return db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name IN (?, ?)"),
                             {keyIndexName(t), retiredKeyIndexName(t)})
                .isValid();
    return false;
}

QString PersonsLike(SqliteDb& db, const QString& table, const QString& person)
{
    for (const PersonIndex& p : kPersonIndexes) {
        if (table.compare(QString::fromUtf8(p.table), Qt::CaseInsensitive) != 0
            || person.compare(QString::fromUtf8(p.person), Qt::CaseInsensitive) != 0)
            continue;
        if (!db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"), {personIndexName(p)})
                 .isValid())
            return {};
        // One value a step: the least one after the last, along the index (the column's NOCASE order).
        const QString t = sqlName(table);
        const QString c = sqlName(person);
        return QStringLiteral("WITH RECURSIVE persons(name) AS (SELECT min(l.%2) FROM %1 l UNION ALL SELECT "
                              "(SELECT min(l.%2) FROM %1 l WHERE l.%2 > persons.name) FROM persons WHERE persons.name "
                              "IS NOT NULL) SELECT name FROM persons WHERE name LIKE ?")
            .arg(t, c);
    }
    return {};
}

const QList<SearchTableInfo>& SearchTables()
{
    static const QList<SearchTableInfo> tables = {
        {QStringLiteral("DOC_V"), QStringLiteral("search_DOC_V"), QStringLiteral("NAMEDOC"),
         {QStringLiteral("NAMEDOC"), QStringLiteral("NAMEDOC1")}, QStringLiteral("search_DOC_V_queue")},
        {QStringLiteral("LTR"), QStringLiteral("search_LTR"), QStringLiteral("Opis"),
         {QStringLiteral("Opis"), QStringLiteral("Opis1")}, QStringLiteral("search_LTR_queue")},
    };
    return tables;
}

void EnsureListIndexes(SqliteDb& db, qint64 smallRows)
{
    swallowing([&] {
        const QSet<QString> tables = schemaNames(db, "table");
        const QSet<QString> triggers = schemaNames(db, "trigger");
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY, complete INTEGER NOT NULL "
                               "DEFAULT 0, built_to INTEGER NOT NULL DEFAULT 0)")
                    .arg(sqlName(kStateTable)));
        rebuildNoCaseIndexesOnce(db);
        for (const SearchTableInfo& s : SearchTables()) {
            if (!tables.contains(s.table.toLower()))
                continue;
            swallowing([&] { ensureSearchTable(db, s, tables, triggers); });
        }
        // Small registers are built at once; larger ones step by step by the caller's builder.
        qint64 rows = 0;  // the highest keys: no count at every open
        for (const ListTable& t : kListTables)
            if (tables.contains(QString::fromUtf8(t.table).toLower()))
                rows += db.scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(sqlName(kKey), sqlName(QString::fromUtf8(t.table))))
                            .toLongLong();
        if (rows < smallRows && !ListIndexesComplete(db))
            BuildListIndexes(db, {}, 100000);
    });
}

bool BuildListIndexes(SqliteDb& db, const std::function<bool(const ListIndexProgress&)>& progress, int rows)
{
    // Bounded: every step creates or drops an index or moves a table's mark forward; an index that cannot be made is
    // tried once per call.
    QSet<QString> failed;
    for (int step = 0; step < 1000000; ++step) {
        bool stepped = false;
        const QSet<QString> present = schemaNames(db, "index");
        const QSet<QString> tables = schemaNames(db, "table");
        for (const IndexDef& d : indexDefs()) {
            if (present.contains(d.name.toLower()) || failed.contains(d.name) || !tables.contains(d.table.toLower()))
                continue;
            if (!createIndex(db, d))
                failed << d.name;
            stepped = true;
            break;
        }
        if (!stepped) {
            for (const QString& name : retiredIndexes(present)) {
                if (failed.contains(name))
                    continue;
                try {
                    db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(sqlName(name)));
                } catch (const AppError& e) {
                    logCaught("Dropping an earlier list index", e);  // busy elsewhere: the next call tries again
                    failed << name;
                }
                stepped = true;
                break;
            }
        }
        if (!stepped) {
            for (const SearchTableInfo& s : SearchTables()) {
                if (!tables.contains(s.name.toLower()) || !tables.contains(queueName(s).toLower()) || failed.contains(s.name))
                    continue;
                stepped = damageMended(db, s, failed, [&] { return applyQueueStep(db, s, rows); });
                if (stepped)
                    break;
            }
        }
        if (!stepped) {
            for (const SearchTableInfo& s : SearchTables()) {
                if (!tables.contains(s.name.toLower()) || SearchTableComplete(db, s.table) || failed.contains(s.name))
                    continue;
                damageMended(db, s, failed, [&] { return buildRows(db, s, rows); });
                stepped = true;
                break;
            }
        }
        if (!stepped)
            return failed.isEmpty();
        if (progress) {
            ListIndexProgress p = progressOf(db);
            p.indexesMissing -= int(failed.size());
            if (!progress(p))
                return false;
        }
    }
    return false;
}

bool ApplySearchQueues(SqliteDb& db, int rows, const std::function<bool()>& goOn)
{
    bool applied = false;
    swallowing([&] {
        const QSet<QString> tables = schemaNames(db, "table");
        for (const SearchTableInfo& s : SearchTables()) {
            if (!tables.contains(s.name.toLower()) || !tables.contains(queueName(s).toLower()))
                continue;
            QSet<QString> failed;
            for (int step = 0; step < 100000 && (!goOn || goOn()); ++step) {
                if (!damageMended(db, s, failed, [&] { return applyQueueStep(db, s, rows); }) || !failed.isEmpty())
                    break;
                applied = true;
            }
        }
    });
    return applied;
}

bool IsDamageError(const std::exception& e)
{
    const QString text = QString::fromUtf8(e.what());
    return text.contains(QStringLiteral("malformed"), Qt::CaseInsensitive)
           || text.contains(QStringLiteral("corrupt"), Qt::CaseInsensitive);
}

bool RebuildDamagedSearchTable(SqliteDb& db, const QString& table, const std::exception& why)
{
    for (const SearchTableInfo& s : SearchTables()) {
        if (s.table.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        qCWarning(lcTessarin, "The search table %s is damaged (%s): the lists scan, and it is built again",
                  qUtf8Printable(s.name), why.what());
        try {
            SqlTransaction tx(db);
            db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(sqlName(s.name)));
            createSearchTable(db, s, false);
            tx.commit();
            return true;
        } catch (const AppError& e) {
            logCaught("Making a damaged search table again", e);
        }
        swallowing([&] {
            db.exec(QStringLiteral("UPDATE %1 SET complete = 0, built_to = 0 WHERE name = ?").arg(sqlName(kStateTable)),
                    {s.name});
        });
        return false;
    }
    return false;
}

bool SearchTableComplete(SqliteDb& db, const QString& table)
{
    for (const SearchTableInfo& s : SearchTables()) {
        if (s.table.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        try {
            return db.scalar(QStringLiteral("SELECT complete FROM %1 WHERE name = ?").arg(sqlName(kStateTable)), {s.name})
                       .toLongLong()
                   != 0;
        } catch (const AppError& e) {
            logCaught("Reading a search table's state", e);  // the list scans
            return false;
        }
    }
    return false;
}

bool IsListStructure(const QString& name)
{
    return name.startsWith(kPrefixIndex, Qt::CaseInsensitive) || name.startsWith(kPrefixSearch, Qt::CaseInsensitive);
}

bool ListIndexesComplete(SqliteDb& db)
{
    try {
        if (missingIndexes(db) > 0)
            return false;
        const QSet<QString> tables = schemaNames(db, "table");
        for (const SearchTableInfo& s : SearchTables())
            if (tables.contains(s.table.toLower()) && !SearchTableComplete(db, s.table))
                return false;
        return true;
    } catch (const AppError& e) {
        logCaught("Reading what the list indexes lack", e);
        return true;  // nothing a builder could do either
    }
}
