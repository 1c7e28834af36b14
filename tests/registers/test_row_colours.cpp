// Row colouring of both register lists, the legend entries as filters, and their hover colours.

#include "register_fixture.h"

#include "registers/legend.h"
#include "registers/row_colours.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

namespace {

// The registers compare dates with the program clock, so the day is pinned: DATAI offsets and
// daysAgo() count from it, and the expected colours do not depend on the day the tests run.
const QDate kToday(2026, 5, 20);
const QString kFolder = QStringLiteral("Общая");

// A register session with the clock pinned to noon of kToday and one common folder in both
// registers, kind 0 internal and kind 1 correspondence. The user belongs to "Склад", which the
// group rows of the tests rely on. The second user exists to be given folders the first may not
// see.
struct ColourSession : RegisterSession {
    ColourSession()
    {
        program().setClock(QDateTime(kToday, QTime(12, 0)));
        user = addUser(QStringLiteral("Иванов"), QStringLiteral("Пользователь"), QStringLiteral("Склад"));
        other = addUser(QStringLiteral("Петров"));
        me = QString::number(user);
        // With a user key of 2 this is "21": a plain substring search for the user would find it,
        // a comparison of whole entries does not.
        longer = me + QStringLiteral("1");  // an entry that begins with the user's key
        for (int kind : {0, 1})
            addFolder(kind, kFolder);
    }
    // A document of the folder with the given columns.
    void add(int kind, const QString& key, const QVariantMap& fields, const QString& folder = kFolder,
             const QString& vids = QStringLiteral("1"))
    {
        // The document is created first and its extra columns are then written one UPDATE at a
        // time. Column names cannot be bound as parameters, so they go through sqlName(), while
        // the values are bound. The returned code picks out exactly this row.
        const qint64 code = addDoc(kind, key, folder, QVariant(), QString(), vids);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            db().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE [Код] = ?")
                          .arg(sqlName(reg(kind).table), sqlName(it.key())),
                      {it.value(), code});
    }
    // Three outcomes are kept apart: the brush colour of the row, an invalid QColor for a row
    // without a brush, and magenta for a key that is not in the list. A document missing from the
    // list therefore cannot pass for an uncoloured one.
    QColor colour(int kind, const QString& key)
    {
        Grid* g = grid(kind);
        // Rows arrive in portions, so the load is completed before the search; otherwise a key
        // further down would be reported as not listed.
        g->finishLoad();
        for (int row = 0; row < g->rowCount(); ++row)
            if (g->value(row, reg(kind).keyColumn).toString() == key) {
                const QVariant brush = g->model()->data(g->model()->index(row, 0), Qt::BackgroundRole);
                return brush.isValid() ? brush.value<QBrush>().color() : QColor();
            }
        return QColor(Qt::magenta);  // not listed
    }
    void setNewDays(int days)
    {
        // A negative count means the marking is off: -1 stores 0 days and clears the box, while 0
        // keeps the box checked. The number is set before the box, so switching the marking on
        // already finds the wanted count.
        form().newDocumentDays->setValue(qMax(days, 0));
        form().markNewDocuments->setChecked(days >= 0);
    }
    QStringList listedKeys(int kind)
    {
        grid(kind)->finishLoad();
        return listed(kind);
    }
    RegisterLegend& legend() { return *form().findChild<RegisterLegend*>(); }

    qint64 user = 0, other = 0;
    QString me, longer;
};

// Default constructed and so invalid, which is what colour() returns for a row without a brush. It
// is not the same as white or black.
const QColor kNone;

// Nine in the morning lies before the pinned noon, so even daysAgo(0) is a moment in the past.
QDateTime daysAgo(int days) { return QDateTime(kToday.addDays(-days), QTime(9, 0)); }

}  // namespace

class TestRowColours : public QObject {
    Q_OBJECT
private slots:
    void commaListEntriesMatchExactly();
    void internalRows();
    void correspondenceRows();
    void legendBoxRepaintsWithoutReload();
    void legendEntriesFilterTheirList();
    void legendLabelsHoverAndHint();
};

// Entries are compared whole, and the last one counts with or without a closing comma: "11,1"
// holds "1", but "11," does not. An empty list holds nothing, and an empty entry is not found even
// in ",,".
void TestRowColours::commaListEntriesMatchExactly()
{
    QVERIFY(CommaListHas(QStringLiteral("1,11,"), QStringLiteral("1")));
    QVERIFY(CommaListHas(QStringLiteral("11,1"), QStringLiteral("1")));
    QVERIFY(!CommaListHas(QStringLiteral("11,"), QStringLiteral("1")));
    QVERIFY(!CommaListHas(QStringLiteral("Склад,"), QStringLiteral("Скл")));
    QVERIFY(CommaListHas(QStringLiteral("Бухгалтерия,Склад,"), QStringLiteral("Склад")));
    QVERIFY(!CommaListHas(QString(), QStringLiteral("1")));
    QVERIFY(!CommaListHas(QStringLiteral(",,"), QString()));
}

void TestRowColours::internalRows()
{
    ColourSession s;
    const QString inForce = QStringLiteral("действующий");
    // This word contains "действующий", so the state has to be compared as a whole. A substring
    // test would colour "old-off" as not executed.
    const QString notInForce = QStringLiteral("недействующий");
    struct Row {
        const char* key;
        QVariantMap fields;
        QColor expected;
    };
    // The mixed rows fix the precedence for internal documents: new wins over overdue, and unread
    // wins over overdue. A due date of today already counts as overdue, and a missing one leaves
    // the document merely not executed. The two reading lists work in opposite ways: READ_CHEK
    // names those who still have to read, whereas READ_CHEK_GROUP names group members who have
    // read. An empty READ_CHEK_GROUP colours nothing.
    const QList<Row> rows = {
        {"old-off", {{"ispoln_false", notInForce}, {"USER_EDIT_DATE", daysAgo(10)}}, kNone},
        {"new-off", {{"ispoln_false", notInForce}, {"USER_EDIT_DATE", daysAgo(1)}}, RowColour::New},
        {"no-due", {{"ispoln_false", inForce}}, RowColour::NotExecuted},
        {"due-tomorrow", {{"ispoln_false", inForce}, {"DATAI", kToday.addDays(1)}}, RowColour::NotExecuted},
        {"due-yesterday", {{"ispoln_false", inForce}, {"DATAI", kToday.addDays(-1)}}, RowColour::Overdue},
        {"due-today", {{"ispoln_false", inForce}, {"DATAI", kToday}}, RowColour::Overdue},
        {"new-over-due", {{"ispoln_false", inForce}, {"DATAI", kToday.addDays(-1)}, {"USER_EDIT_DATE", daysAgo(1)}},
         RowColour::New},
        {"unread-over-due", {{"ispoln_false", inForce}, {"DATAI", kToday.addDays(-5)}, {"READ_CHEK", s.me + ","}},
         RowColour::Unread},
        {"unread-among", {{"READ_CHEK", s.longer + "," + s.me + ","}}, RowColour::Unread},
        {"other-entry", {{"ispoln_false", inForce}, {"READ_CHEK", s.longer + ","}}, RowColour::NotExecuted},
        {"group-unread", {{"ACCESS_IS_GROUP", "Бухгалтерия,Склад,"}, {"READ_CHEK_GROUP", s.longer + ","}},
         RowColour::Unread},
        {"group-read", {{"ACCESS_IS_GROUP", "Склад,"}, {"READ_CHEK_GROUP", s.longer + "," + s.me + ","}}, kNone},
        {"group-unset", {{"ACCESS_IS_GROUP", "Склад,"}}, kNone},
        {"group-longer", {{"ACCESS_IS_GROUP", "Складской,"}, {"READ_CHEK_GROUP", s.longer + ","}}, kNone},
    };
    for (const Row& r : rows)
        s.add(0, QString::fromLatin1(r.key), r.fields);
    s.login(s.user);
    // With a window of three days, a change made one day ago counts as new and one made ten days
    // ago does not, which separates "new-off" from "old-off".
    s.setNewDays(3);
    s.openFolder(0, kFolder);
    for (const Row& r : rows)
        QVERIFY2(s.colour(0, QString::fromLatin1(r.key)) == r.expected, r.key);

    // Without "Выделять новые документы" the changed document is not coloured.
    s.setNewDays(-1);
    // With the new mark gone the next rule decides: "new-off" has none left and loses its colour,
    // while "new-over-due" falls back to overdue.
    QCOMPARE(s.colour(0, QStringLiteral("new-off")), kNone);
    QCOMPARE(s.colour(0, QStringLiteral("new-over-due")), RowColour::Overdue);
}

void TestRowColours::correspondenceRows()
{
    ColourSession s;
    struct Row {
        const char* key;
        QVariantMap fields;
        QColor expected;
    };
    // The order differs from the internal list: here not executed wins over new, on control wins
    // over not executed, and unread wins over on control. Only an explicit "Нет" in dop9 colours a
    // row as not executed; an absent or empty mark leaves it plain.
    const QList<Row> rows = {
        {"plain", {}, kNone},
        {"done", {{"dop9", "Да"}}, kNone},
        {"empty-mark", {{"dop9", ""}}, kNone},
        {"not-done", {{"dop9", "Нет"}}, RowColour::NotExecuted},
        {"control", {{"dop9", "Нет"}, {"Kontrol", "Да"}}, RowColour::OnControl},
        {"new", {{"USER_EDIT_DATE", daysAgo(0)}}, RowColour::New},
        {"new-not-done", {{"USER_EDIT_DATE", daysAgo(0)}, {"dop9", "Нет"}}, RowColour::NotExecuted},
        {"unread-control", {{"Kontrol", "Да"}, {"READ_CHEK", s.me + ","}}, RowColour::Unread},
        {"other-entry", {{"Kontrol", "Да"}, {"READ_CHEK", s.longer + ","}}, RowColour::OnControl},
        {"group-unread", {{"ACCESS_IS_GROUP", "Склад,"}, {"READ_CHEK_GROUP", s.longer + ","}}, RowColour::Unread},
        {"group-longer", {{"ACCESS_IS_GROUP", "Складской,"}, {"READ_CHEK_GROUP", s.longer + ","}}, kNone},
    };
    for (const Row& r : rows)
        s.add(1, QString::fromLatin1(r.key), r.fields);
    s.login(s.user);
    // Documents changed on the pinned day itself fall inside this window, so "new-not-done" really
    // tests precedence and not an expired mark.
    s.setNewDays(2);
    s.openFolder(1, kFolder);
    for (const Row& r : rows)
        QVERIFY2(s.colour(1, QString::fromLatin1(r.key)) == r.expected, r.key);
}

void TestRowColours::legendBoxRepaintsWithoutReload()
{
    ColourSession s;
    s.add(0, QStringLiteral("d"), {{"ispoln_false", "действующий"}});
    s.add(1, QStringLiteral("l"), {{"Kontrol", "Да"}});
    s.login(s.user);
    s.openFolder(0, kFolder);
    s.openFolder(1, kFolder);
    // Besides checking the starting colour, this call completes the load, so the row is held by
    // the grid before its table is emptied. If a later step read the table again, the row would
    // vanish and colour() would return magenta.
    QCOMPARE(s.colour(0, QStringLiteral("d")), RowColour::NotExecuted);

    // The rows stay loaded; only the paint changes, and only for that list.
    s.db().exec(QStringLiteral("DELETE FROM [DOC_V]"));
    // A checked box switches the colours off. Each box belongs to one list, so the correspondence
    // row must keep its colour after this one.
    s.form().checkColorDoc->setChecked(true);
    QCOMPARE(s.colour(0, QStringLiteral("d")), kNone);
    QCOMPARE(s.colour(1, QStringLiteral("l")), RowColour::OnControl);
    s.form().checkColorLtr->setChecked(true);
    QCOMPARE(s.colour(1, QStringLiteral("l")), kNone);
    // The colour comes back although DOC_V is empty by now, so it is worked out from the values
    // the grid already holds.
    s.form().checkColorDoc->setChecked(false);
    QCOMPARE(s.colour(0, QStringLiteral("d")), RowColour::NotExecuted);
}

void TestRowColours::legendEntriesFilterTheirList()
{
    ColourSession s;
    const QString inForce = QStringLiteral("действующий");
    // A folder allowed to another user is closed to everyone not listed, here to s.user. The
    // documents put into it satisfy the entries' own conditions, so only the folder terms can keep
    // them out of the results.
    const qint64 closed = s.addFolder(0, QStringLiteral("Закрытая"));
    s.allowFolder(0, closed, s.other);
    const qint64 closedLtr = s.addFolder(1, QStringLiteral("Закрытая"));
    s.allowFolder(1, closedLtr, s.other);

    // Each document stands for one reason to be listed or left out. "due" and "open" differ in the
    // due date alone, "all" lies in the common folder, "eleven" has only the longer key among its
    // readers, and "deleted" and "closed" are excluded by their folders.
    s.add(0, QStringLiteral("due"), {{"ispoln_false", inForce}, {"DATAI", kToday.addDays(-1)}});
    s.add(0, QStringLiteral("open"), {{"ispoln_false", inForce}, {"DATAI", kToday.addDays(2)}});
    s.add(0, QStringLiteral("all"), {{"ispoln_false", inForce}}, AllFolderName());
    s.add(0, QStringLiteral("off"), {{"ispoln_false", "недействующий"}, {"READ_CHEK", s.me + ","}});
    s.add(0, QStringLiteral("eleven"), {{"READ_CHEK", s.longer + ","}});
    s.add(0, QStringLiteral("deleted"), {{"ispoln_false", inForce}}, DeletedFolderName());
    s.add(0, QStringLiteral("closed"), {{"ispoln_false", inForce}, {"READ_CHEK", s.me + ","}},
          QStringLiteral("Закрытая"));

    // The prefixes follow VIDS: "in-" documents have 1 and appear on page 0, "out-" documents have
    // 2 and appear on page 1.
    s.add(1, QStringLiteral("in-no"), {{"dop9", "Нет"}, {"Kontrol", "Да"}});
    s.add(1, QStringLiteral("in-empty"), {{"dop9", ""}});
    s.add(1, QStringLiteral("in-unmarked"), {});
    // The user's key comes last and has no closing comma, so the SQL condition must accept the
    // same endings as CommaListHas().
    s.add(1, QStringLiteral("in-read"), {{"READ_CHEK", s.longer + "," + s.me}});
    s.add(1, QStringLiteral("out-no"), {{"dop9", "Нет"}}, kFolder, QStringLiteral("2"));
    s.add(1, QStringLiteral("out-yes"), {{"dop9", "Да"}, {"Kontrol", "Да"}}, kFolder, QStringLiteral("2"));
    s.add(1, QStringLiteral("out-closed"), {{"dop9", "Нет"}, {"Kontrol", "Да"}}, QStringLiteral("Закрытая"),
          QStringLiteral("2"));
    s.login(s.user);

    RegisterLegend& legend = s.legend();
    struct Click {
        const char* entry;  // the legend's slot for the label clicked
        int page;  // correspondence page, -1 internal
        QStringList expected;
    };
    // The correspondence filter is wider than its colour: "in-empty" is listed as not executed
    // although an empty mark is not coloured, while "in-unmarked", which has no value at all,
    // stays out. "off" is listed as unread although it is not in force, since that entry looks
    // only at the reading marks.
    const QList<Click> clicks = {
        {"openDocNotExecuted", -1, {"all", "due", "open"}},
        {"openDocOverdue", -1, {"due"}},
        {"openDocUnread", -1, {"off"}},
        {"openLtrNotExecuted", 0, {"in-empty", "in-no"}},
        {"openLtrNotExecuted", 1, {"out-no"}},
        {"openLtrOnControl", 0, {"in-no"}},
        {"openLtrOnControl", 1, {"out-yes"}},
        {"openLtrUnread", 0, {"in-read"}},
    };
    for (const Click& c : clicks) {
        const int kind = c.page < 0 ? 0 : 1;
        // The correspondence entries work on the current page, so it is chosen before the click:
        // the same entry gives "in-empty" and "in-no" on page 0 but "out-no" on page 1.
        if (c.page >= 0)
            s.r().correspondencePages->setCurrentIndex(c.page);
        // The slot is called by name, which lets the table hold plain strings. invokeMethod()
        // returns false for an unknown name, so a renamed slot fails here and not with a puzzling
        // list.
        QVERIFY(QMetaObject::invokeMethod(&legend, c.entry));
        QVERIFY2(s.listedKeys(kind) == c.expected, c.entry);
    }
    // Nearly every row passes the folder terms: the first screen reads the register in key order, never every row
    // of the visible folders through the folder index and a sort; every key (the count) comes from the key's index
    // alone, which holds the marks, never from the rows past their long texts.
    for (const LegendEntry entry : {LegendEntry::DocNotExecuted, LegendEntry::DocOverdue, LegendEntry::DocUnread,
                                    LegendEntry::LtrNotExecuted, LegendEntry::LtrOnControl, LegendEntry::LtrUnread}) {
        const SqlPart statement = LegendStatement(*s.p, s.r(), entry);
        // Statistics of an office's register: 200,000 rows, about 2,000 to a folder.
        s.db().exec(QStringLiteral("ANALYZE"));
        // SQLite plans by the figures in sqlite_stat1, and those of a handful of test rows would
        // say nothing about a large register. The measured figures of every index on the two
        // tables are therefore replaced with invented ones.
        for (const QVariantList& index :
             s.db().select(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' "
                                          "AND tbl_name IN ('DOC_V', 'LTR')")).rows) {
            const int columns = int(s.db().select(QStringLiteral("PRAGMA index_info(%1)").arg(sqlName(index.value(0).toString()))).rows.size());
            // The first number is the row count, and each further one is the average number of
            // rows sharing that many leading columns. An index of three columns gets "200000 2000
            // 1 1".
            QString stat = QStringLiteral("200000");
            for (int c = 0; c < columns; ++c)
                stat += c == 0 ? QStringLiteral(" 2000") : QStringLiteral(" 1");
            // The old line is deleted first because sqlite_stat1 has no unique key, and an insert
            // alone could leave two lines for one index.
            s.db().exec(QStringLiteral("DELETE FROM sqlite_stat1 WHERE idx = ?"), {index.value(0)});
            s.db().exec(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)"),
                        {index.value(1), index.value(0), stat});
        }
        // Makes the connection read the edited statistics. Without it the planner would go on
        // using the figures it loaded before.
        s.db().exec(QStringLiteral("ANALYZE sqlite_schema"));
        // Asks SQLite for its plan without running the statement. The filter becomes a subquery
        // ordered by the key, and the fourth column of each plan row holds the readable text,
        // joined here into one string for searching.
        const auto planOf = [&](const QString& select, const QString& tail) {
            QString plan;
            for (const QVariantList& row :
                 s.db().select(QStringLiteral("EXPLAIN QUERY PLAN SELECT ") + select + QStringLiteral(" FROM (")
                                   + statement.sql + QStringLiteral(") AS g ORDER BY g.[Код]") + tail,
                               statement.params)
                     .rows)
                plan += row.value(3).toString() + QLatin1Char('\n');
            return plan;
        };
        // "MULTI-INDEX OR" would mean rows collected folder by folder, and "TEMP B-TREE FOR ORDER
        // BY" a sort of the whole result before the first 64 rows can be shown.
        const QString plan = planOf(QStringLiteral("*"), QStringLiteral(" LIMIT 64"));
        QVERIFY2(!plan.contains(QStringLiteral("MULTI-INDEX OR")) && !plan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY")),
                 qPrintable(plan));
        // Without a LIMIT every key is visited, so the statement has to be answered from the index
        // alone. A covering index means the table rows are not read.
        const QString keysPlan = planOf(QStringLiteral("g.[Код]"), QString());
        const QString table = entry == LegendEntry::DocNotExecuted || entry == LegendEntry::DocOverdue
                                      || entry == LegendEntry::DocUnread
                                  ? QStringLiteral("DOC_V")
                                  : QStringLiteral("LTR");
        QVERIFY2(keysPlan.contains(QStringLiteral("USING COVERING INDEX ixl_%1_Код_marks").arg(table)),
                 qPrintable(keysPlan));
    }

    // The administrator passes the folder lists; the internal entries still take only folder names and "Все".
    ColourSession a;
    a.add(0, QStringLiteral("closed"), {{"ispoln_false", inForce}}, QStringLiteral("Закрытая"));
    a.add(0, QStringLiteral("nowhere"), {{"ispoln_false", inForce}}, QStringLiteral("Нет такой"));
    const qint64 closedA = a.addFolder(0, QStringLiteral("Закрытая"));
    a.allowFolder(0, closedA, a.other);
    a.login(a.admin);
    a.legend().openDocNotExecuted();
    // "nowhere" names a folder that does not exist, so it stays out even for the administrator,
    // while "closed" is listed although its folder is allowed only to the other user.
    QCOMPARE(a.listedKeys(0), QStringList{QStringLiteral("closed")});
}

void TestRowColours::legendLabelsHoverAndHint()
{
    ColourSession s;
    s.login(s.user);
    const struct {
        const char* name;
        const char* text;
    } labels[] = {
        {"Label35", "-неисполненные документы"}, {"Label36", "-просроченные документы"},
        {"Label41", " - непрочитанный документ"}, {"Label43", "-неисполненные документы"},
        {"Label42", " - непрочитанный документ"}, {"Label44", "- находится на контроле"},
    };
    // Enter and Leave are sent directly, so the check needs no real pointer. sendEvent() returns
    // after the label has handled the event, and the palette can be read at once.
    for (const auto& l : labels) {
        auto* label = s.form().findChild<QLabel*>(QString::fromLatin1(l.name));
        QVERIFY2(label, l.name);
        QCOMPARE(label->text(), QString::fromUtf8(l.text));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(label, &enter);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(240, 155, 20));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(label, &leave);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    // A click on the label runs its entry.
    s.add(0, QStringLiteral("d"), {{"ispoln_false", "действующий"}});
    // No folder has been opened in this session, so the list can only have been filled by the
    // click itself.
    auto* label = s.form().findChild<QLabel*>(QStringLiteral("Label35"));
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(s.listedKeys(0), QStringList{QStringLiteral("d")});

    const QString hint = QStringLiteral("Для поиска по части текста в фильтре по столбцам, сначала введите знак процента %, "
                                        "далее без пробела укажите необходимый фрагмент для поиска.");
    for (const char* name : {"docFilterHint", "ltrFilterHint"})
        QCOMPARE(s.form().findChild<QLabel*>(QString::fromLatin1(name))->text(), hint);
}

QTEST_MAIN(TestRowColours)
#include "test_row_colours.moc"
