// The reference books' stores without their windows: organisations with their journal rows and the INN rule, the
// organisation an INN look-up adds, the rows under a person, the user-defined books and the user parameters.

#include "platform/errors.h"
#include "refbooks/organization_store.h"
#include "refbooks/person_store.h"
#include "refbooks/user_book_store.h"
#include "refbooks/user_param_store.h"
#include "registers/register_fixture.h"

#include <QTest>

namespace {

// Only four fields are filled; the others keep the defaults of Organization. The address and
// postcode are the same for every organization built here, so a test that reads the columns back
// can compare them with known texts.
Organization org(const QString& name, const QString& inn)
{
    Organization o;
    o.name = name;
    o.inn = inn;
    o.address = QStringLiteral("Москва");
    o.postcode = QStringLiteral("101000");
    return o;
}

// Gives the whole list as "name/INN" in the order OrganizationRows yields it. An organization
// without an INN ends in a bare slash, such as "Без ИНН 2/", so a missing INN shows up in the
// comparison.
QStringList orgNames(SqliteDb& db)
{
    QStringList names;
    SqlQuery q = OrganizationRows(db);
    while (q.next())
        names << q.value(QStringLiteral("NAME_ORG")).toString() + QLatin1Char('/') + q.value(QStringLiteral("INN")).toString();
    return names;
}

// Joins columns 1 and 2 of each row as "value/second" and passes over column 0. The query is taken
// by value and read to its end, so a caller can hand in the result of PersonDetailRows directly.
QStringList texts(SqlQuery q)
{
    QStringList out;
    while (q.next())
        out << q.text(1) + QLatin1Char('/') + q.text(2);
    return out;
}

}  // namespace

// The tests call the store functions directly and open a RegisterSession of their own. Several
// compare the complete list of organizations or journal rows, so they count on a session that
// starts with none; a fixture that came with such rows would break them.
class TestRefbookStores : public QObject {
    Q_OBJECT
private slots:
    void organizationsKeepTheirInnUniqueAndJournal();
    void aFailedOrganizationWriteLeavesNoJournalRow();
    void organizationDeletedMeanwhile();
    void lookedUpOrganization_data();
    void lookedUpOrganization();
    void personDetailsStayWithTheirPersonAndTable_data();
    void personDetailsStayWithTheirPersonAndTable();
    void userBookValuesStayWithTheirBook();
    void userParamsKeepTheirRegister();
};

void TestRefbookStores::organizationsKeepTheirInnUniqueAndJournal()
{
    RegisterSession s;
    // This first organization holds INN 7701, and the later steps run into it.
    const OrganizationWrite a = AddOrganization(s.program(), org(QStringLiteral("Ромашка"), QStringLiteral("7701")));
    QVERIFY(!a.innTaken && a.key != 0);
    // An empty INN is outside the uniqueness rule: this organization and the next both lack one,
    // and both are stored.
    const OrganizationWrite empty = AddOrganization(s.program(), org(QStringLiteral("Без ИНН"), QString()));
    QVERIFY(!empty.innTaken);
    const OrganizationWrite empty2 = AddOrganization(s.program(), org(QStringLiteral("Без ИНН 2"), QString()));
    QVERIFY(!empty2.innTaken);
    // A refusal is reported in the result and not by an exception: innTaken is set and the key is
    // 0, so a caller has to look at innTaken before using the key.
    const OrganizationWrite taken = AddOrganization(s.program(), org(QStringLiteral("Лютик"), QStringLiteral("7701")));
    QVERIFY(taken.innTaken);
    QCOMPARE(taken.key, 0);

    // Replacing keeps its own INN; another's is refused.
    QVERIFY(!ReplaceOrganization(s.program(), a.key, org(QStringLiteral("Ромашка-2"), QStringLiteral("7701"))).innTaken);
    // The row without an INN tries to take 7701 from a.key. The refusal must leave the whole row
    // alone, its name included: the deletion is journalled below under "Без ИНН" and not under
    // "Лютик".
    QVERIFY(ReplaceOrganization(s.program(), empty.key, org(QStringLiteral("Лютик"), QStringLiteral("7701"))).innTaken);
    QVERIFY(DeleteOrganization(s.program(), empty.key));
    // The second deletion finds no row and returns false. It must not write a journal row either,
    // which the list below would show.
    QVERIFY(!DeleteOrganization(s.program(), empty.key));
    // The list is ordered by name and not by key: "Без ИНН 2" was added last and comes first.
    QCOMPARE(orgNames(s.db()), (QStringList{QStringLiteral("Без ИНН 2/"), QStringLiteral("Ромашка-2/7701")}));
    const QString a1 = QString::number(a.key);
    const QString e1 = QString::number(empty.key);
    // Five rows for eight calls, in the order of the calls. The refused addition, the refused
    // change and the repeated deletion are absent, and each row ends with the key of the
    // organization concerned.
    QCOMPARE(s.journal(QStringLiteral("SPRORG")),
             (QStringList{QStringLiteral("Добавление организации в справочник | Добавлена организация в справочник : Ромашка | ") + a1,
                          QStringLiteral("Добавление организации в справочник | Добавлена организация в справочник : Без ИНН | ") + e1,
                          QStringLiteral("Добавление организации в справочник | Добавлена организация в справочник : Без ИНН 2 | ")
                              + QString::number(empty2.key),
                          QStringLiteral("Изменение организации в справочнике | Изменена организация в справочнике с Ромашка на Ромашка-2 | ") + a1,
                          QStringLiteral("Удаление организации из справочника | Удалена организация из справочника : Без ИНН | ") + e1}));
}

// Makes the database itself refuse the UPDATE and the DELETE, then checks that the store passes
// the error on and leaves table and journal as they were. A journal row that survived would report
// a change that never happened.
void TestRefbookStores::aFailedOrganizationWriteLeavesNoJournalRow()
{
    RegisterSession s;
    const OrganizationWrite a = AddOrganization(s.program(), org(QStringLiteral("Ромашка"), QStringLiteral("7701")));
    const QStringList journal = s.journal(QStringLiteral("SPRORG"));
    // TEMP triggers belong to this connection and not to the database file. RAISE(ABORT) undoes
    // the statement but leaves a surrounding transaction open, so the store has to roll back by
    // itself.
    s.db().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_update BEFORE UPDATE ON [ORGS] "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    s.db().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON [ORGS] "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // INN 7702 is free, so the INN rule does not stop the call and it gets as far as the UPDATE
    // that the trigger refuses.
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             ReplaceOrganization(s.program(), a.key, org(QStringLiteral("Лютик"), QStringLiteral("7702"))));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, DeleteOrganization(s.program(), a.key));
    // A transaction left open after the error would take in whatever is written next on this
    // connection.
    QVERIFY(!s.db().inTransaction());
    QCOMPARE(s.journal(QStringLiteral("SPRORG")), journal);
    QCOMPARE(orgNames(s.db()), QStringList{QStringLiteral("Ромашка/7701")});
}

// Plays two workstations on one database: the second removes the row while the first still holds
// its key and tries to replace it.
void TestRefbookStores::organizationDeletedMeanwhile()
{
    RegisterSession s;
    const OrganizationWrite a = AddOrganization(s.program(), org(QStringLiteral("Ромашка"), QStringLiteral("7701")));
    // A second program on the same folder opens the same file by its own connection. It deletes
    // with plain SQL, past DeleteOrganization, so the journal gets no row for it.
    TestProgram workstation(s.inst.folder());
    workstation->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    workstation->mainDb().exec(QStringLiteral("DELETE FROM [ORGS] WHERE [Код] = ?"), {a.key});
    const QStringList journal = s.journal(QStringLiteral("SPRORG"));
    try {
        // An UPDATE that matches no row is no error in SQLite, so the store has to notice the
        // missing row itself and raise AppError.
        ReplaceOrganization(s.program(), a.key, org(QStringLiteral("Лютик"), QStringLiteral("7702")));
        QFAIL("a replaced row that is gone");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), QStringLiteral("Организация удалена другим пользователем."));
    }
    // The failed change must not bring the row back under its new name.
    QVERIFY(orgNames(s.db()).isEmpty());
    QCOMPARE(s.journal(QStringLiteral("SPRORG")), journal);
}

// The cases are tried against two stored organizations, "Ромашка" with INN 7701 and "Без ИНН"
// without one. With an INN given, the INN alone decides whether the organization is listed;
// without one, the name does. So "Лютик" with 7701 is listed and "Ромашка" with 7702 is not.
void TestRefbookStores::lookedUpOrganization_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inn");
    QTest::addColumn<bool>("listed");
    QTest::newRow("same name and INN") << QStringLiteral("Ромашка") << QStringLiteral("7701") << true;
    QTest::newRow("same INN") << QStringLiteral("Лютик") << QStringLiteral("7701") << true;
    QTest::newRow("same name, other INN") << QStringLiteral("Ромашка") << QStringLiteral("7702") << false;
    QTest::newRow("same name without INN") << QStringLiteral("Без ИНН") << QString() << true;
    QTest::newRow("other name without INN") << QStringLiteral("Лютик") << QString() << false;
}

void TestRefbookStores::lookedUpOrganization()
{
    QFETCH(QString, name);
    QFETCH(QString, inn);
    QFETCH(bool, listed);
    RegisterSession s;
    SqliteDb& db = s.db();
    QVERIFY(AddLookedUpOrganization(db, org(QStringLiteral("Ромашка"), QStringLiteral("7701")), false) != 0);
    QVERIFY(AddLookedUpOrganization(db, org(QStringLiteral("Без ИНН"), QString()), false) != 0);
    const int before = orgNames(db).size();
    // With false as its last argument the call adds nothing when the organization is already
    // listed and returns 0; otherwise it returns the new key, and the list grows by one.
    const qint64 first = AddLookedUpOrganization(db, org(name, inn), false);
    QCOMPARE(first == 0, listed);
    QCOMPARE(orgNames(db).size(), before + (listed ? 0 : 1));
    if (listed) {
        // Asked and confirmed: added anyway, each field in its column.
        Organization full = org(name, inn);
        // Eight different texts, one for each remaining field, so that two swapped columns cannot
        // go unnoticed.
        const QStringList fields{"kpp", "ogrn", "head", "post", "legal", "postal", "i-legal", "i-postal"};
        full.kpp = fields.at(0);
        full.ogrn = fields.at(1);
        full.headName = fields.at(2);
        full.headPost = fields.at(3);
        full.legalAddress = fields.at(4);
        full.postAddress = fields.at(5);
        full.legalPostcode = fields.at(6);
        full.postPostcode = fields.at(7);
        // With true the listed organization is stored a second time, even under an INN already in
        // use, which AddOrganization would refuse.
        const qint64 key = AddLookedUpOrganization(db, full, true);
        QVERIFY(key != 0);
        // The columns are named in the order of the expected list: name, INN, actual address and
        // postcode from org(), then the eight texts of fields.
        const SqlRows row = db.select(QStringLiteral("SELECT [NAME_ORG], [INN], [ADRESS_FACT], [INDEX_FACT], [KPP], "
                                                     "[OGRN], [FIODIR], [DOLJDIR], [ADRESS_UR], [ADRESS_POCHT], "
                                                     "[INDEX_UR], [INDEX_LTR] FROM [ORGS] WHERE [Код] = ?"),
                                      {key});
        QStringList stored;
        for (const QVariant& v : row.rows.at(0))
            stored << v.toString();
        QCOMPARE(stored, (QStringList{name, inn, QStringLiteral("Москва"), QStringLiteral("101000")} + fields));
    }
}

void TestRefbookStores::personDetailsStayWithTheirPersonAndTable_data()
{
    QTest::addColumn<int>("detail");
    QTest::addColumn<QString>("table");
    QTest::newRow("contacts") << int(PersonDetail::Contacts) << QStringLiteral("AG_CONT");
    QTest::newRow("other") << int(PersonDetail::Other) << QStringLiteral("AG_OTHE");
}

// Runs the same steps on both detail tables. Rows must stay apart by person within a table, and
// the two tables must stay apart from each other.
void TestRefbookStores::personDetailsStayWithTheirPersonAndTable()
{
    QFETCH(int, detail);
    QFETCH(QString, table);
    RegisterSession s;
    SqliteDb& db = s.db();
    const auto d = PersonDetail(detail);
    // No AGENT rows exist for 11 and 12; the store files the details under the number it is given.
    const qint64 a = 11, b = 12;
    // "b-value" goes in before "a-value", so the next comparison shows that rows come sorted by
    // value.
    const qint64 ab = AddPersonDetail(db, d, a, QStringLiteral("b-value"), QStringLiteral("second"));
    AddPersonDetail(db, d, a, QStringLiteral("a-value"), QStringLiteral("first"));
    AddPersonDetail(db, d, b, QStringLiteral("c-value"), QStringLiteral("other person"));
    QCOMPARE(texts(PersonDetailRows(db, d, a)),
             (QStringList{QStringLiteral("a-value/first"), QStringLiteral("b-value/second")}));
    ReplacePersonDetail(db, d, ab, a, QStringLiteral("z-value"), QStringLiteral("changed"));
    QCOMPARE(texts(PersonDetailRows(db, d, a)),
             (QStringList{QStringLiteral("a-value/first"), QStringLiteral("z-value/changed")}));
    DeletePersonDetail(db, d, ab);
    QCOMPARE(texts(PersonDetailRows(db, d, a)), QStringList{QStringLiteral("a-value/first")});
    QCOMPARE(texts(PersonDetailRows(db, d, b)), QStringList{QStringLiteral("c-value/other person")});
    // Three rows were added and one deleted, which leaves one for each person. Counting in the
    // named table proves that the detail kind was mapped to the right one.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlName(table))).toInt(), 2);
    const PersonDetail otherDetail = d == PersonDetail::Contacts ? PersonDetail::Other : PersonDetail::Contacts;
    QVERIFY(texts(PersonDetailRows(db, otherDetail, a)).isEmpty());
}

// One set of functions serves both tables. A UserBookTable names the table, its text column and
// the column of its owner; the last is empty for the books themselves, which have no owner and are
// added with an invalid QVariant.
void TestRefbookStores::userBookValuesStayWithTheirBook()
{
    RegisterSession s;
    SqliteDb& db = s.db();
    const UserBookTable books{QStringLiteral("USER_SPR_TYPE"), QStringLiteral("NAME_SPR"), QString()};
    const UserBookTable values{QStringLiteral("USER_SPR_VALUE"), QStringLiteral("SPR_VALUE"), QStringLiteral("IDSPR")};
    const qint64 colours = AddUserBookEntry(db, books, QVariant(), QStringLiteral("Цвета"));
    const qint64 sizes = AddUserBookEntry(db, books, QVariant(), QStringLiteral("Размеры"));
    const qint64 red = AddUserBookEntry(db, values, colours, QStringLiteral("красный"));
    AddUserBookEntry(db, values, sizes, QStringLiteral("большой"));
    // The owner list has to match the placeholders in the SQL: empty for the books, one key for
    // the values of a book. Column 1 holds the text.
    auto list = [&](const UserBookTable& book, const QVariantList& owner) {
        QStringList out;
        for (const QVariantList& row : db.select(UserBookListSql(book), owner).rows)
            out << row.at(1).toString();
        return out;
    };
    // Books come in the order they were added; sorted by name, "Размеры" would be first.
    QCOMPARE(list(books, {}), (QStringList{QStringLiteral("Цвета"), QStringLiteral("Размеры")}));
    QCOMPARE(list(values, {colours}), QStringList{QStringLiteral("красный")});
    ReplaceUserBookEntry(db, values, red, QStringLiteral("синий"));
    QCOMPARE(list(values, {colours}), QStringList{QStringLiteral("синий")});
    DeleteUserBookEntry(db, values, red);
    QVERIFY(list(values, {colours}).isEmpty());
    QCOMPARE(list(values, {sizes}), QStringList{QStringLiteral("большой")});
}

// ReplaceUserParam is given no register, so a changed parameter must stay in the one it was added
// to. The first parameter keeps IS_DOC 1 while its name, type and position change.
void TestRefbookStores::userParamsKeepTheirRegister()
{
    RegisterSession s;
    SqliteDb& db = s.db();
    const qint64 text = AddUserParam(db, Register::Correspondence, {QStringLiteral("Цвет"), QStringLiteral("TEXT"), 0, 3});
    const qint64 book = AddUserParam(db, Register::Internal, {QStringLiteral("Размер"), QStringLiteral("SPR"), 7, 1});
    ReplaceUserParam(db, text, {QStringLiteral("Оттенок"), QStringLiteral("FLOAT"), 0, 5});
    const SqlRows rows = db.select(UserParamListSql());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.value(0, QStringLiteral("IS_DOC")).toInt(), 1);
    QCOMPARE(rows.value(0, QStringLiteral("NAME_PARAM")).toString(), QStringLiteral("Оттенок"));
    // TYPE_TEXT is the wording of the stored type: "FLOAT" reads "Число".
    QCOMPARE(rows.value(0, QStringLiteral("TYPE_TEXT")).toString(), QStringLiteral("Число"));
    QCOMPARE(rows.value(0, QStringLiteral("POS")).toInt(), 5);
    QCOMPARE(rows.value(1, QStringLiteral("IS_DOC_TEXT")).toString(), QStringLiteral("Внутренних документов"));
    // The parameter at position 5 comes before the one at position 1, so position alone does not
    // decide the order of the keys.
    QCOMPARE(UserParamKeys(db), (QList<qint64>{text, book}));
    DeleteUserParam(db, text);
    QCOMPARE(UserParamKeys(db), QList<qint64>{book});
}

// The class with Q_OBJECT stands in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestRefbookStores)
#include "test_refbook_stores.moc"
