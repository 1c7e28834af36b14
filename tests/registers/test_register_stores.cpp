// The registers' stores without their windows: list templates, the condition on a parameter's values, the
// reminders a user sees, and the one folder condition the register list and the document picker share.

#include "cards/document_picker.h"
#include "registers/folder_lists.h"
#include "registers/list_template_store.h"
#include "registers/quick_filter_store.h"
#include "registers/register_fixture.h"
#include "registers/reminder_list_store.h"
#include "reminders/reminder_store.h"

#include <QTest>

namespace {

// The names keep the order in which the query yields them, and the test compares whole lists, so
// order counts: "Мой" is expected before "Второй", which is the order of insertion, not of the
// alphabet.
QStringList templateNames(SqliteDb& db, Register reg)
{
    QStringList names;
    SqlQuery q = ListTemplateNames(db, reg);
    while (q.next())
        names << q.text(0);
    return names;
}

// The keys of the register's documents that pass the condition.
QStringList passing(RegisterSession& s, int kind, const SqlPart& condition)
{
    // kind is an index into kRegisters, not a Register value.
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    QStringList keys;
    // The condition's text goes straight after WHERE, so it must not be empty. Its params are the
    // statement's sole bound values and have to match its placeholders in order. Sorting by the
    // key lets the tests write their expected lists in key order, whatever order the documents
    // were added in.
    for (const QVariantList& row :
         s.db().select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY 1")
                           .arg(sqlName(reg.keyColumn), sqlName(reg.table), condition.sql),
                       condition.params)
             .rows)
        keys << row.at(0).toString();
    return keys;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table instead, and the
// slot it is named after runs once per row of it. Every test opens its own RegisterSession, so the
// tests share no rows and can run alone or in any order.
class TestRegisterStores : public QObject {
    Q_OBJECT
private slots:
    void listTemplatesByRegisterAndName();
    void paramValueCondition_data();
    void paramValueCondition();
    void remindersTheUserSees();
    void registerFolderCondition_data();
    void registerFolderCondition();
};

void TestRegisterStores::listTemplatesByRegisterAndName()
{
    RegisterSession s;
    SqliteDb& db = s.db();
    // The two columns differ in every field, so a value read back from the wrong column or the
    // wrong field shows up in the comparisons below.
    const QList<ListTemplateColumn> columns{{QStringLiteral("colA"), true, 120, 0}, {QStringLiteral("colB"), false, 80, 1}};
    QVERIFY(InsertListTemplate(db, Register::Internal, QStringLiteral("Мой"), columns, QByteArray("filter")));
    // The same name is free again in another register.
    QVERIFY(InsertListTemplate(db, Register::Correspondence, QStringLiteral("Мой"), columns.mid(0, 1), QByteArray()));
    // The name is taken in its register, whatever the letter case: nothing is written.
    QVERIFY(!InsertListTemplate(db, Register::Internal, QStringLiteral("МОЙ"), columns, QByteArray()));
    // A refused insert must also close the transaction it may have begun, or the writes that
    // follow would land inside it.
    QVERIFY(!db.inTransaction());
    // A template is read back as one row per column, so two columns give two rows.
    const SqlRows rows = ReadListTemplate(db, Register::Internal, QStringLiteral("Мой"));
    QCOMPARE(rows.size(), 2);
    // The flag true comes back as "-1" and false as "0", and the width and position come back as
    // text. The filter's bytes travel with the row unchanged.
    QCOMPARE(rows.rows.at(0), (QVariantList{QStringLiteral("colA"), QStringLiteral("-1"), QStringLiteral("120"),
                                            QStringLiteral("0"), QByteArray("filter")}));
    QCOMPARE(rows.value(1, 1).toString(), QStringLiteral("0"));
    QVERIFY(InsertListTemplate(db, Register::Internal, QStringLiteral("Второй"), columns, QByteArray()));
    QCOMPARE(templateNames(db, Register::Internal), (QStringList{QStringLiteral("Мой"), QStringLiteral("Второй")}));
    // The delete goes by register and name together: the template called "Мой" in the other
    // register has to survive it.
    DeleteListTemplate(db, Register::Internal, QStringLiteral("Мой"));
    QCOMPARE(templateNames(db, Register::Internal), QStringList{QStringLiteral("Второй")});
    QCOMPARE(templateNames(db, Register::Correspondence), QStringList{QStringLiteral("Мой")});
}

void TestRegisterStores::paramValueCondition_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("op");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("passing");
    // The documents and their values by type (see valuesOf); d has none.
    const QDate none;
    // 5 and 10.5 are above 4, -2 is not. The comparison has to be numeric: as text, "10.5" sorts
    // before "4" and c would be lost.
    QTest::newRow("float >") << "FLOAT" << ">" << 4.0 << QString() << none << none << QStringList{"a", "c"};
    // A document without a value counts as 0, so d passes along with b: 0 < 1 and -2 < 1.
    QTest::newRow("float < takes those without a value") << "FLOAT" << "<" << 1.0 << QString() << none << none
                                                        << QStringList{"b", "d"};
    // No stored value is 0, so d passes purely through its missing value.
    QTest::newRow("float = 0 takes those without a value") << "FLOAT" << "=" << 0.0 << QString() << none << none
                                                          << QStringList{"d"};
    // The limit itself belongs to the result: a holds exactly 5.
    QTest::newRow("float >= ") << "FLOAT" << ">=" << 5.0 << QString() << none << none << QStringList{"a", "c"};
    // A string that is no known operator gives the same result as > does, so it cannot have become
    // part of the statement.
    QTest::newRow("float: unknown operator is >") << "FLOAT" << "; DROP" << 4.0 << QString() << none << none
                                                  << QStringList{"a", "c"};
    // SQLite's own LIKE ignores case for ASCII letters alone, so finding "Альфа" by "альфа" needs
    // a comparison that also folds Cyrillic.
    QTest::newRow("text contains, letter case ignored") << "TEXT" << QString() << 0.0 << "альфа" << none << none
                                                        << QStringList{"a", "c"};
    QTest::newRow("book value contains") << "SPR" << QString() << 0.0 << "бет" << none << none << QStringList{"b"};
    // The first day is included, as a holds 01.02.2024 itself. b, on 15 March, is past the end.
    QTest::newRow("date range") << "DATE" << QString() << 0.0 << QString() << QDate(2024, 2, 1) << QDate(2024, 2, 29)
                                << QStringList{"a"};
    // An invalid date leaves that end open. From 2 February on, a is one day too early and b
    // passes; c, whose text is no date, and d, without a value, stay out.
    QTest::newRow("date open end") << "DATE" << QString() << 0.0 << QString() << QDate(2024, 2, 2) << none
                                   << QStringList{"b"};
    // With no lower limit a text that is no date could slip through as "earlier"; neither c nor d
    // may.
    QTest::newRow("date open start") << "DATE" << QString() << 0.0 << QString() << none << QDate(2024, 3, 1)
                                     << QStringList{"a"};
    // A type the condition does not know gives no condition at all, which the empty list stands
    // for here.
    QTest::newRow("unknown type") << "BLOB" << QString() << 0.0 << QString() << none << none << QStringList();
}

void TestRegisterStores::paramValueCondition()
{
    QFETCH(QString, type);
    QFETCH(QString, op);
    QFETCH(double, number);
    QFETCH(QString, text);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, passing);
    RegisterSession s;
    const qint64 param = s.addParam(0, QStringLiteral("Значение"), type);
    // Values are stored as text whatever the type, dates as day.month.year. TEXT, SPR and the
    // unknown type share the last list. The third DATE value is deliberately unreadable as a date.
    const QStringList values = type == QLatin1String("FLOAT")  ? QStringList{"5", "-2", "10.5"}
                               : type == QLatin1String("DATE") ? QStringList{"01.02.2024", "15.03.2024", "не дата"}
                                                               : QStringList{"Альфа", "бета", "альфа-2"};
    const QStringList keys{"a", "b", "c", "d"};
    // There are four keys but three values, so d is added without a value row. That is what
    // separates "no value" from a stored value in the rows above.
    for (int i = 0; i < keys.size(); ++i) {
        const qint64 doc = s.addDoc(0, keys.at(i), QStringLiteral("Все"));
        if (i < values.size())
            s.setParam(0, doc, param, values.at(i));
    }
    ParamValueTest test;
    test.numberOperator = op;
    test.number = number;
    test.text = text;
    test.from = from;
    test.to = to;
    // Read from the list of passing value rows, or tested by each document: the same documents.
    for (const int fewRows : {1, 1000}) {
        const SqlPart condition = ParamValueCondition(s.db(), RegisterInfo::doc(), param, type, test, fewRows);
        // An empty expected list means "no condition", not "no document passes". The test has to
        // return before the query, because an empty text after WHERE would not be valid SQL.
        if (passing.isEmpty()) {
            QVERIFY(condition.isEmpty());
            return;
        }
        // The leading :: is needed because the fetched list hides the helper of the same name.
        QCOMPARE(::passing(s, 0, condition), passing);
    }
}

void TestRegisterStores::remindersTheUserSees()
{
    RegisterSession s;
    SqliteDb& db = s.db();
    const qint64 ivanov = s.addUser(QStringLiteral("Иванов"));
    const qint64 petrov = s.addUser(QStringLiteral("Петров"));
    // With an empty user list the reminder belongs to nobody in particular, and everyone sees it.
    auto add = [&](const QString& day, const QString& comment, const QList<qint64>& users, bool closed = false) {
        db.exec(QStringLiteral("INSERT INTO [NAP_USER] ([KOD_DOC], [IS_DOC], [DATE_START], [CHECK_CLOSE], [COMMENT]) "
                               "VALUES ('0', 0, ?, ?, ?)"),
                {day, closed ? 1 : 0, comment});
        // The key is read before users are attached, since a further insert on this connection
        // would replace the last inserted id.
        const qint64 key = db.lastInsertId();
        for (qint64 u : users)
            AddReminderUser(db, key, u);
        return key;
    };
    add(QStringLiteral("2024-05-02"), QStringLiteral("мой"), {ivanov});
    add(QStringLiteral("2024-05-01"), QStringLiteral("общий"), {});
    add(QStringLiteral("2024-05-01"), QStringLiteral("чужой"), {petrov});
    add(QStringLiteral("2024-05-03"), QStringLiteral("закрытый"), {ivanov}, true);
    add(QStringLiteral("2024-06-01"), QStringLiteral("позже"), {ivanov});
    const ReminderKindTexts kinds{QStringLiteral("Внутр."), QStringLiteral("Корр."), QStringLiteral("-")};
    int countsOff = 0;  // lists whose count the caption's count does not match
    // Reads the list and the count with one filter and returns the comments in list order. A
    // mismatch is tallied instead of compared on the spot, because QCOMPARE leaves the function
    // with a plain return, which a lambda that returns a list cannot do.
    auto shown = [&](ReminderStatus status, bool onlyMine) {
        const ReminderFilter filter{status, onlyMine, QDate(2024, 5, 1), QDate(2024, 5, 31)};
        const SqlRows rows = ReminderListRows(db, s.program().CurrentUser, filter, kinds);
        QStringList out;
        for (int r = 0; r < rows.size(); ++r)
            out << rows.value(r, QStringLiteral("COMMENT")).toString();
        if (ReminderCount(db, s.program().CurrentUser, filter) != int(out.size()))
            ++countsOff;
        return out;
    };
    s.login(ivanov);
    // Sorted by date: 1, 2 and 3 May. Петров's reminder is hidden from Иванов, and the one of 1
    // June lies past the period.
    QCOMPARE(shown(ReminderStatus::All, false),
             (QStringList{QStringLiteral("общий"), QStringLiteral("мой"), QStringLiteral("закрытый")}));
    // "Only mine" drops the shared reminder as well, and the open status drops the closed one.
    QCOMPARE(shown(ReminderStatus::Open, true), QStringList{QStringLiteral("мой")});
    QCOMPARE(shown(ReminderStatus::Closed, false), QStringList{QStringLiteral("закрытый")});
    // The period now reaches into June, so 1 June appears. 1 May is missing because its reminders
    // are the shared one and Петров's; closed reminders still mark their day.
    const QSet<QDate> days = ReminderDays(
        db, s.program().CurrentUser, ReminderFilter{ReminderStatus::All, true, QDate(2024, 5, 1), QDate(2024, 6, 30)});
    QCOMPARE(days, (QSet<QDate>{QDate(2024, 5, 2), QDate(2024, 5, 3), QDate(2024, 6, 1)}));
    // The administrator also sees Петров's reminder, which makes four in May.
    s.login(s.admin);
    QCOMPARE(shown(ReminderStatus::All, false).size(), 4);
    QCOMPARE(countsOff, 0);
    // A key without a reminder gives an invalid value, not a kind of 0, which is a real kind.
    QVERIFY(!ReminderKind(db, 999999).isValid());
}

void TestRegisterStores::registerFolderCondition_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("internal") << 0;
    QTest::newRow("correspondence") << 1;
}

void TestRegisterStores::registerFolderCondition()
{
    QFETCH(int, kind);
    RegisterSession s;
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    const qint64 closed = s.addFolder(kind, QStringLiteral("Чужая"));
    // Naming one permitted user closes the folder to the others. The folder below gets no such
    // entry and so stays open to all.
    s.allowFolder(kind, closed, other);
    const qint64 open = s.addFolder(kind, QStringLiteral("Открытая"));
    const qint64 inner = s.addFolder(kind, QStringLiteral("Внутри"), open);
    s.addDoc(kind, QStringLiteral("in-all"), QStringLiteral("Все"));
    s.addDoc(kind, QStringLiteral("in-closed"), QStringLiteral("Чужая"));
    s.addDoc(kind, QStringLiteral("in-open"), QStringLiteral("Открытая"));
    s.addDoc(kind, QStringLiteral("in-inner"), QStringLiteral("Внутри"));
    // This document is expected in none of the lists below, not even the administrator's.
    s.addDoc(kind, QStringLiteral("in-deleted"), QStringLiteral("Удалённые"));
    const qint64 all = s.folderKey(kind, QStringLiteral("Все"));
    // The condition is built anew at each call for whoever is logged in at that moment, so the
    // login has to come first.
    auto keys = [&](qint64 folder, const QString& name) {
        return passing(s, kind, RegisterFolderCondition(s.program(), reg, folder, name));
    };
    s.login(user);
    // The root folder gathers documents from the folders below it, minus those the user may not
    // enter.
    QCOMPARE(keys(all, QStringLiteral("Все")),
             (QStringList{QStringLiteral("in-all"), QStringLiteral("in-inner"), QStringLiteral("in-open")}));
    // A folder brings the documents of its subfolders with it.
    QCOMPARE(keys(open, QStringLiteral("Открытая")), (QStringList{QStringLiteral("in-inner"), QStringLiteral("in-open")}));
    QCOMPARE(keys(inner, QStringLiteral("Внутри")), QStringList{QStringLiteral("in-inner")});
    s.login(s.admin);
    // The closed folder opens up for the administrator, while the deleted document stays out.
    QCOMPARE(keys(all, QStringLiteral("Все")), (QStringList{QStringLiteral("in-all"), QStringLiteral("in-closed"),
                                                             QStringLiteral("in-inner"), QStringLiteral("in-open")}));
    QCOMPARE(keys(closed, QStringLiteral("Чужая")), QStringList{QStringLiteral("in-closed")});
}

QTEST_MAIN(TestRegisterStores)
#include "test_register_stores.moc"
