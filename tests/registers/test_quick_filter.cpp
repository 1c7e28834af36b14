// The quick filter bars of both registers: each search item, the parameter condition, "Сброс", "Обновить", the
// live apply, and the folder lists outside the tree (the bars, the open check and the folder access window).

#include "register_fixture.h"

#include "core/program.h"
#include "platform/sql_interrupt.h"
#include "platform/sqlite_db.h"
#include "platform_ui/date_field.h"
#include "registers/access_rules.h"
#include "registers/quick_filter.h"
#include "users/folder_rights.h"
#include "users/user_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <thread>

namespace {

// Finds the filter bars by object name under the main window. kind indexes kRegisters: 0 is the
// internal documents, 1 the correspondence. Returns null when the bars are not in the window tree,
// so a test that wants a clear failure checks the pointer first; shown() uses it unchecked.
QuickFilterBar* barOf(RegisterSession& s, int kind)
{
    auto* bars = s.p->windows().main()->findChild<QuickFilters*>(QStringLiteral("QuickFilters"));
    return bars ? bars->bar(kRegisters[kind]) : nullptr;
}

// The rows the list holds once the pending apply has run and the load is complete.
QStringList shown(RegisterSession& s, int kind)
{
    // The order matters: applyNow() starts the search without waiting for the delay of the live
    // apply, and finishLoad() then completes the load that search began. Reading the list earlier
    // could give rows of the previous search or only part of the new ones.
    barOf(s, kind)->applyNow();
    s.grid(kind)->finishLoad();
    return s.listed(kind);
}

// Changes one field of the document with the given key straight in the register's table. The list
// on screen is not told, so the new value counts from the next apply on.
void setColumn(RegisterSession& s, int kind, const QString& key, const QString& column, const QVariant& value)
{
    // Table and column names cannot be bound as statement parameters, so they are put into the
    // text through sqlName(), while the value and the key are bound. Quotes or percent signs in a
    // test value therefore need no escaping.
    const RegisterInfo& reg = RegisterInfo::of(kRegisters[kind]);
    s.db().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                    .arg(sqlName(reg.table), sqlName(column), sqlName(reg.keyColumn)),
                {value, key});
}

// Compared as a whole with the message CanOpen() shows, so a change of the wording in the program
// has to be repeated here.
const QString kNoFolderAccess = QStringLiteral("У Вас нет прав доступа к данной папке!");

}  // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the test of the same name. Every test builds its own RegisterSession, so no documents, rights or
// typed values pass from one test or row to the next.
class TestQuickFilter : public QObject {
    Q_OBJECT
private slots:
    void searchItems_data();
    void searchItems();
    void approverNamesAlongTheIndex_data();
    void approverNamesAlongTheIndex();
    void parameterCondition_data();
    void parameterCondition();
    void resetRefreshAndFolderClick_data();
    void resetRefreshAndFolderClick();
    void liveApplyTakesTheLatestValues();
    void failuresOfPressedAndLiveApply();
    void closedFolderStaysClosed_data();
    void closedFolderStaysClosed();
    void folderRightsWindow();
    void stoppedLoadEndsALongStep();
    void filterRowCellsOfTheLists_data();
    void filterRowCellsOfTheLists();
};

void TestQuickFilter::searchItems_data()
{
    // The other _data slots call this one, so a row added here runs in every test that depends on
    // the register. The tests pick names with "kind == 0 ? … : …", which means a third kind would
    // be treated as correspondence.
    QTest::addColumn<int>("kind");
    QTest::newRow("internal documents") << 0;
    QTest::newRow("correspondence") << 1;
}

// Each search item: a document that matches (in a folder of its own: the search covers every folder but
// "Удалённые"), one that does not; an empty value and a one-ended date range add nothing.
void TestQuickFilter::searchItems()
{
    QFETCH(int, kind);
    RegisterSession s;
    // These two types are there before the login, and the type box is expected to offer exactly
    // two entries afterwards.
    s.db().exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID]) VALUES ('Договор'), ('Акт')"));
    s.addFolder(kind, QStringLiteral("Архив"));
    s.addDoc(kind, QStringLiteral("hit"), QStringLiteral("Архив"), {}, QStringLiteral("01.03.2020"));
    s.addDoc(kind, QStringLiteral("miss"), QStringLiteral("Все"), {}, QStringLiteral("01.03.2020"));
    s.login(s.admin);
    QuickFilterBar* bar = barOf(s, kind);
    QVERIFY(bar);
    // The numbers follow from the cases below: six items common to both registers, plus seven for
    // the internal documents (13) or four for the correspondence (10).
    QCOMPARE(bar->searchType->count(), kind == 0 ? 13 : 10);
    QCOMPARE(bar->typeName->count(), 2);

    // One search item with the stored value that must be found, the one that must not, and what is
    // entered in the bar. hit and miss are variants because the status is stored as a number and
    // the rest as text.
    struct Case {
        QString item;
        QString column;  // empty: approval lines
        QVariant hit, miss;
        QString value;   // typed, chosen or "dd.MM.yyyy"
    };
    // Used as both ends of the range, so it asks for a single day. The registration date stored
    // with 17:30:00 must still match, which means the upper end covers the whole day and not just
    // its midnight.
    const QString date = QStringLiteral("01.02.2020");
    // The misses show how each item compares. Text ignores letter case, Cyrillic included:
    // "ПРИКАЗ" finds "Приказ-12". The type matches in part, as "Договор" finds "Договор поставки",
    // while the execution mark must be equal, as "Выполнен" must not find "Выполнен частично".
    QList<Case> cases = {
        {QStringLiteral("Номер документа"), QStringLiteral("NOMER_DOC"), QStringLiteral("Приказ-12"), QStringLiteral("распоряжение"), QStringLiteral("ПРИКАЗ")},
        {QStringLiteral("Согласователь"), QString(), QStringLiteral("Сидоров И.И."), QStringLiteral("Петров П.П."), QStringLiteral("сидоров")},
        {QStringLiteral("Дата регистрации"), QStringLiteral("REG_DATE"), QStringLiteral("2020-02-01 17:30:00"), QStringLiteral("2020-01-02"), date},
        {QStringLiteral("Статус"), QStringLiteral("ID_STATUS"), 4, 5, QStringLiteral("4")},
        {QStringLiteral("Тип"), kind == 0 ? QStringLiteral("TIPDOC") : QStringLiteral("TIP"), QStringLiteral("Договор поставки"), QStringLiteral("Акт"), QStringLiteral("Договор")},
        {QStringLiteral("Статус выполнения"), QStringLiteral("otmetka_ispol"), QStringLiteral("Выполнен"), QStringLiteral("Выполнен частично"), QStringLiteral("Выполнен")},
    };
    // Typed text works as a pattern. In "Д-1%5" the percent sign stands for any run of characters,
    // even an empty one, so it finds "д-15" but not "д-16", which has no 5 after the 1. The item
    // for the contents also carries an apostrophe and double quotes, which must reach the
    // statement unharmed.
    if (kind == 0)
        cases += QList<Case>{
            {QStringLiteral("Доп. номер"), QStringLiteral("DNOM"), QStringLiteral("д-15"), QStringLiteral("д-16"), QStringLiteral("Д-1%5")},
            {QStringLiteral("Наименование"), QStringLiteral("NAMEDOC"), QStringLiteral("О ёлках"), QStringLiteral("О елях"), QStringLiteral("ЁЛК")},
            {QStringLiteral("Инициатор"), QStringLiteral("INI"), QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("иванов")},
            {QStringLiteral("Исполнитель"), QStringLiteral("ISP"), QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("Иван")},
            {QStringLiteral("Дата получения"), QStringLiteral("DATAP"), QStringLiteral("2020-02-01"), QStringLiteral("2020-02-02"), date},
            {QStringLiteral("Дата исполнения"), QStringLiteral("DATAI"), QStringLiteral("2020-02-01"), QStringLiteral("2020-01-31"), date},
            {QStringLiteral("Содержание"), QStringLiteral("SODDOC"), QStringLiteral("it's 100% \"done\""), QStringLiteral("нет"), QStringLiteral("'s 100% \"")},
        };
    else
        cases += QList<Case>{
            {QStringLiteral("Дата получателя"), QStringLiteral("POL_DATE"), QStringLiteral("2020-02-01"), QStringLiteral("2020-02-02"), date},
            {QStringLiteral("Дата отправителя"), QStringLiteral("DATE_OTP"), QStringLiteral("2020-02-01"), QStringLiteral("2020-02-02"), date},
            {QStringLiteral("Дата исполнения"), QStringLiteral("DOP7"), QStringLiteral("2020-02-01"), QStringLiteral("2020-02-02"), date},
            {QStringLiteral("Описание"), QStringLiteral("Opis"), QStringLiteral("Письмо_о ЗАКУПКЕ"), QStringLiteral("Письмо-о"), QStringLiteral("о_о закупке")},
        };
    // Fails when a search item is added to the bar without a case here, or the other way round.
    QCOMPARE(cases.size(), bar->searchType->count());

    const QStringList all = {QStringLiteral("hit"), QStringLiteral("miss")};
    for (const Case& c : cases) {
        const QByteArray label = c.item.toUtf8();
        const int index = bar->searchType->findText(c.item);
        QVERIFY2(index >= 0, label);
        // Clears what the previous case entered before the item is switched, so that each case
        // starts from empty fields.
        bar->reset();
        bar->searchType->setCurrentIndex(index);
        // Approvers are kept as lines in a table of their own, linked to the document by its key.
        // The lines of an earlier run are deleted first so that each document has exactly one
        // approver.
        if (c.column.isEmpty()) {
            const QString table = kind == 0 ? QStringLiteral("DOPTAB1") : QStringLiteral("SpisokSOG");
            const QString nom = kind == 0 ? QStringLiteral("dop5") : QStringLiteral("LTR_NOM");
            const QString who = kind == 0 ? QStringLiteral("dop1") : QStringLiteral("FIO_SOG");
            s.db().exec(QStringLiteral("DELETE FROM %1").arg(table));
            s.db().exec(QStringLiteral("INSERT INTO %1 (%2, %3, [TIP]) VALUES ('hit', ?, 2), ('miss', ?, 1)")
                            .arg(table, nom, who),
                        {c.hit, c.miss});
        } else {
            // Values written by earlier cases stay in the two documents. That does no harm, since
            // only the item chosen in the bar is searched.
            setColumn(s, kind, QStringLiteral("hit"), c.column, c.hit);
            setColumn(s, kind, QStringLiteral("miss"), c.column, c.miss);
        }
        // Empty: every document.
        bar->applyButton->click();
        QVERIFY2(shown(s, kind) == all, label);
        // The chosen item decides which page of input fields is showing, and several items share a
        // page: all date items use page 2, for example. The page number is therefore read from the
        // bar instead of being listed in each case.
        const int page = bar->pages->currentIndex();
        switch (page) {
        case 0: bar->searchText->setText(c.value); break;
        case 1: bar->person->setText(c.value); break;
        case 2:
            // With only the start filled in, the range must not narrow the list yet. The condition
            // begins to count when the second end is set.
            bar->fromDate->setText(c.value);
            QVERIFY2(shown(s, kind) == all, label);  // one end only
            bar->toDate->setText(c.value);
            break;
        case 3:
            // The status is searched by the key held in the "tag" property, not by the visible
            // text, so the text is deliberately unrelated. The tag is set first so that it is
            // already in place when the change of text is noticed.
            bar->status->setProperty("tag", c.value.toLongLong());
            bar->status->setText(QStringLiteral("текст не решает"));
            break;
        case 4: bar->typeName->setCurrentText(c.value); break;
        case 5: bar->mark->setCurrentText(c.value); break;
        }
        QVERIFY2(shown(s, kind) == QStringList{QStringLiteral("hit")}, label + " " + shown(s, kind).join(',').toUtf8());
    }

    // A value of another page counts for nothing; a reversed range finds nothing.
    bar->reset();
    // The name typed next belongs to the approver page, which is not the one showing. If it
    // counted, nobody would match and the list would be empty.
    bar->searchType->setCurrentIndex(bar->searchType->findText(QStringLiteral("Номер документа")));
    bar->person->setText(QStringLiteral("никто"));
    QCOMPARE(shown(s, kind), all);
    bar->searchType->setCurrentIndex(bar->searchType->findText(QStringLiteral("Дата регистрации")));
    // "hit" is still registered on 01.02.2020 at 17:30. Were the two ends swapped into order, the
    // range 01.02 to 02.02 would find it, so the empty list proves that they are taken as typed.
    bar->fromDate->setText(QStringLiteral("02.02.2020"));
    bar->toDate->setText(QStringLiteral("01.02.2020"));
    QCOMPARE(shown(s, kind), QStringList());

    // The register date range, one end at a time (the folder list would need both).
    bar->reset();
    // Puts the two documents on either side of 10.03.2020: "hit" keeps 01.03 and "miss" moves to
    // 15.03. A start of 10.03 must then leave only "miss", and an end of 10.03 only "hit".
    setColumn(s, kind, QStringLiteral("miss"), RegisterInfo::of(kRegisters[kind]).dateColumn, QStringLiteral("15.03.2020"));
    (kind == 0 ? s.r().internalDateFrom : s.r().correspondenceDateFrom)->setText(QStringLiteral("10.03.2020"));
    // A lone percent sign matches any text, so the date range alone decides the result. The second
    // check types two signs because a field set to the text it already holds reports no change.
    bar->searchText->setText(QStringLiteral("%"));
    QCOMPARE(shown(s, kind), QStringList{QStringLiteral("miss")});
    (kind == 0 ? s.r().internalDateFrom : s.r().correspondenceDateFrom)->clear();
    (kind == 0 ? s.r().internalDateTo : s.r().correspondenceDateTo)->setText(QStringLiteral("10.03.2020"));
    bar->searchText->setText(QStringLiteral("%%"));
    QCOMPARE(shown(s, kind), QStringList{QStringLiteral("hit")});
}

void TestQuickFilter::approverNamesAlongTheIndex_data()
{
    // Both registers keep approval lines, each in its own table, so the same two rows apply.
    searchItems_data();
}

// The approver's search reads the distinct names along the lines' person index; it finds the documents the
// lines read one by one find, whatever the letter case, wildcards or empty names.
void TestQuickFilter::approverNamesAlongTheIndex()
{
    QFETCH(int, kind);
    RegisterSession s;
    const QStringList docs = {QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3"), QStringLiteral("d4"),
                              QStringLiteral("d5")};
    for (const QString& d : docs)
        s.addDoc(kind, d, QStringLiteral("Все"), {}, QStringLiteral("01.03.2020"));
    const QString table = kind == 0 ? QStringLiteral("DOPTAB1") : QStringLiteral("SpisokSOG");
    const QString nom = kind == 0 ? QStringLiteral("dop5") : QStringLiteral("LTR_NOM");
    const QString who = kind == 0 ? QStringLiteral("dop1") : QStringLiteral("FIO_SOG");
    // Has to be the name the database gives this index, such as ixl_DOPTAB1_dop1, because a plain
    // DROP INDEX fails on a name that does not exist.
    const QString index = QStringLiteral("ixl_%1_%2").arg(table, who);
    // The lines cover one name in two letter cases, a document with two approvers, a missing and
    // an empty name, and a name containing both wildcard characters. The line of "nobody" has no
    // document behind it, so it must not add a row to any result.
    const QList<QPair<const char*, QVariant>> lines = {
        {"d1", QStringLiteral("Сидоров И.И.")}, {"d2", QStringLiteral("СИДОРОВ И.И.")}, {"d2", QStringLiteral("Петров П.П.")},
        {"d3", QStringLiteral("Ivanov_100%")},   {"d3", QVariant()},                   {"d4", QString()},
        {"d4", QStringLiteral("ivanov 1")},      {"d5", QStringLiteral("Ёлкин")},     {"nobody", QStringLiteral("Сидоров")},
    };
    for (const auto& l : lines)
        s.db().exec(QStringLiteral("INSERT INTO %1 (%2, %3, [TIP]) VALUES (?, ?, 1)").arg(table, nom, who),
                    {QString::fromUtf8(l.first), l.second});
    s.login(s.admin);
    QuickFilterBar* bar = barOf(s, kind);
    bar->searchType->setCurrentIndex(bar->searchType->findText(QStringLiteral("Согласователь")));
    // Besides whole and partial names, these try the wildcards "_" and "%" inside and alone,
    // "елкин" against the stored "Ёлкин", and a name that is not there.
    const QStringList typed = {QStringLiteral("сидоров"), QStringLiteral("СИДОРОВ И.И."), QStringLiteral("ов"),
                               QStringLiteral("IVANOV"),  QStringLiteral("_100"),        QStringLiteral("100%"),
                               QStringLiteral("%"),       QStringLiteral("елкин"),       QStringLiteral("нет такого")};
    // Results while the index exists. They serve as the expected values for the second pass.
    QList<QStringList> along;
    for (const QString& t : typed) {
        bar->person->setText(t);
        along << shown(s, kind);
    }
    // Pins one answer to a known value. Without it two equally wrong passes, for instance both
    // empty, would agree and the test would pass.
    QVERIFY(along.at(0) == (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));
    // With the index gone the same searches must get their names another way. Only the speed may
    // change, so each result is compared with the one collected above.
    s.db().exec(QStringLiteral("DROP INDEX %1").arg(index));
    for (int i = 0; i < typed.size(); ++i) {
        bar->person->setText(typed.at(i));
        QVERIFY2(shown(s, kind) == along.at(i), qPrintable(typed.at(i) + QLatin1String(": ") + along.at(i).join(u',')));
    }
}

void TestQuickFilter::parameterCondition_data()
{
    searchItems_data();
}

// Three documents take part: "a" has a proper value for each parameter, "b" an empty, unreadable
// or shorter one, and "none" has no value at all. Each parameter type is chosen in turn and must
// tell these three apart.
void TestQuickFilter::parameterCondition()
{
    QFETCH(int, kind);
    RegisterSession s;
    const qint64 text = s.addParam(kind, QStringLiteral("Текст"), QStringLiteral("TEXT"));
    const qint64 amount = s.addParam(kind, QStringLiteral("Сумма"), QStringLiteral("FLOAT"));
    const qint64 day = s.addParam(kind, QStringLiteral("День"), QStringLiteral("DATE"));
    const qint64 book = s.addParam(kind, QStringLiteral("Книга"), QStringLiteral("SPR"));
    // Ties the parameter to reference book 7. The input field for it must carry this number in its
    // tag once the parameter is chosen.
    s.db().exec(QStringLiteral("UPDATE [USER_PARAMS] SET [IDSPR] = 7 WHERE [KOD] = ?"), {book});
    const qint64 a = s.addDoc(kind, QStringLiteral("a"), QStringLiteral("Все"));
    const qint64 b = s.addDoc(kind, QStringLiteral("b"), QStringLiteral("Все"));
    s.addDoc(kind, QStringLiteral("none"), QStringLiteral("Все"));
    s.setParam(kind, a, text, QStringLiteral("Красный"));
    s.setParam(kind, b, text, QString());
    // Stored the way a person types it, with a space between the thousands and a decimal comma.
    // The comparisons below need it read as 1500.5.
    s.setParam(kind, a, amount, QStringLiteral("1 500,50"));
    s.setParam(kind, b, amount, QStringLiteral("много"));
    // Fixes the program's idea of today before the date fields are filled, so that their default
    // can be checked as 06.05.2024 on whatever day the test runs.
    s.p->setClock(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
    s.setParam(kind, a, day, QStringLiteral("06.05.2024"));
    // February has no 31st day. Such a value must neither break the search nor turn up for
    // 06.05.2024.
    s.setParam(kind, b, day, QStringLiteral("31.02.2024"));
    s.setParam(kind, a, book, QStringLiteral("Склад"));
    s.setParam(kind, b, book, QStringLiteral("Скл"));
    s.login(s.admin);
    QuickFilterBar* bar = barOf(s, kind);
    const QStringList all = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("none")};

    // Checked with no parameter chosen: no condition.
    bar->paramSwitch->click();
    QCOMPARE(bar->paramChoice->count(), 4);
    QCOMPARE(shown(s, kind), all);

    // Chooses by the key kept as item data, so the test depends neither on the order of the box
    // nor on its captions.
    const auto choose = [&](qint64 key) { bar->paramChoice->setCurrentIndex(bar->paramChoice->findData(key)); };
    choose(text);
    QVERIFY(bar->textPanel->isVisibleTo(bar) && !bar->floatPanel->isVisibleTo(bar));
    QCOMPARE(shown(s, kind), QStringList({QStringLiteral("a"), QStringLiteral("b")}));  // empty text: has a value
    // Capitals find "Красный". The empty value of "b", enough while the field was empty, no longer
    // matches.
    bar->textParam->setText(QStringLiteral("КРАС"));
    QCOMPARE(shown(s, kind), QStringList{QStringLiteral("a")});

    choose(amount);
    // The defaults already form a condition, "greater than 0". It holds for 1500.5 and fails for
    // the documents that count as 0.
    QCOMPARE(bar->floatParam->value(), 0.0);
    QCOMPARE(bar->floatOperator->currentText(), QStringLiteral(">"));
    QCOMPARE(shown(s, kind), QStringList{QStringLiteral("a")});  // "много" and no value count as 0
    bar->floatOperator->setCurrentText(QStringLiteral("<"));
    // The bound equals the value of "a", so "<" must leave it out while the two zeros pass. 1500.5
    // has an exact binary form, so the "=" that follows is not upset by rounding.
    bar->floatParam->setValue(1500.5);
    QCOMPARE(shown(s, kind), QStringList({QStringLiteral("b"), QStringLiteral("none")}));
    bar->floatOperator->setCurrentText(QStringLiteral("="));
    QCOMPARE(shown(s, kind), QStringList{QStringLiteral("a")});

    choose(day);  // today at both ends
    QCOMPARE(bar->dateParamFrom->date(), QDate(2024, 5, 6));
    QCOMPARE(bar->dateParamTo->date(), QDate(2024, 5, 6));
    QCOMPARE(shown(s, kind), QStringList{QStringLiteral("a")});
    // The start stays at 06.05, so the range is now reversed and finds nothing, as with the search
    // dates.
    bar->dateParamTo->setText(QStringLiteral("05.05.2024"));
    QCOMPARE(shown(s, kind), QStringList());

    choose(book);
    QCOMPARE(bar->paramSpr->property("tag").toLongLong(), 7);
    // "b" holds "Скл", the beginning of what is typed. It must not match, because the stored value
    // has to contain the typed one and not the reverse.
    bar->paramSpr->setText(QStringLiteral("Склад"));
    QCOMPARE(shown(s, kind), QStringList{QStringLiteral("a")});

    // Unchecked: the parameter counts no more; a parameter deleted while chosen adds nothing.
    bar->paramSwitch->click();
    QCOMPARE(shown(s, kind), all);
    // The definition is removed directly in the table while the switch is off, so nobody tells the
    // bar. Turning the switch on again must then give the full list rather than an error or an
    // empty one.
    s.db().exec(QStringLiteral("DELETE FROM [USER_PARAMS] WHERE [KOD] = ?"), {book});
    bar->paramSwitch->click();
    QCOMPARE(shown(s, kind), all);
}

void TestQuickFilter::resetRefreshAndFolderClick_data()
{
    searchItems_data();
}

void TestQuickFilter::resetRefreshAndFolderClick()
{
    QFETCH(int, kind);
    RegisterSession s;
    // The documents are spread over an ordinary folder, "Удалённые" and "Все". "out" differs from
    // the others in its last argument, which keeps it off the correspondence list but not off the
    // internal one.
    s.addFolder(kind, QStringLiteral("Папка"));
    s.addDoc(kind, QStringLiteral("x1"), QStringLiteral("Папка"));
    s.addDoc(kind, QStringLiteral("x2"), QStringLiteral("Удалённые"));
    s.addDoc(kind, QStringLiteral("x3"), QStringLiteral("Все"));
    s.addDoc(kind, QStringLiteral("y"), QStringLiteral("Все"));
    s.addDoc(kind, QStringLiteral("out"), QStringLiteral("Все"), {}, {}, QStringLiteral("2"));
    s.login(s.admin);
    QuickFilterBar* bar = barOf(s, kind);

    // "Применить" with nothing typed: what "Все" shows ("Удалённые" stays out).
    bar->applyButton->click();
    QStringList all = {QStringLiteral("x1"), QStringLiteral("x3"), QStringLiteral("y")};
    // Put in front because the expected lists are in the order of the keys, and "out" sorts before
    // "x1".
    if (kind == 0)
        all.prepend(QStringLiteral("out"));
    QCOMPARE(shown(s, kind), all);
    s.openFolder(kind, AllFolderName());
    QCOMPARE(s.listed(kind), all);

    bar->searchText->setText(QStringLiteral("X"));
    QCOMPARE(shown(s, kind), QStringList({QStringLiteral("x1"), QStringLiteral("x3")}));

    // "Обновить" keeps the statement and the focused row.
    Grid* g = s.grid(kind);
    // Row 1 is the second row, "x3". A refresh that lost the focus and fell back to the first row
    // would be noticed.
    g->setCurrentKey(g->value(1, QStringLiteral("Код")));
    const QVariant focused = g->currentKey();
    // Taken before the refresh so that the statement text can be compared afterwards. The rows
    // alone would not show a statement that was rebuilt differently but happened to find the same
    // documents.
    const SqlPart before = kind == 0 ? s.r().docStatement() : s.r().ltrStatement();
    s.form().findChild<QToolButton*>(kind == 0 ? QStringLiteral("RzToolButton51") : QStringLiteral("RefreshLtr"))->click();
    g->finishLoad();
    QCOMPARE(s.listed(kind), QStringList({QStringLiteral("x1"), QStringLiteral("x3")}));
    QCOMPARE(g->currentKey(), focused);
    QCOMPARE((kind == 0 ? s.r().docStatement() : s.r().ltrStatement()).sql, before.sql);

    // A folder click drops the filter; the bar keeps its value.
    s.openFolder(kind, QStringLiteral("Папка"));
    // Only "x1" lies in this folder, although the "X" still in the bar would match "x3" too. The
    // folder replaces the search instead of being combined with it.
    g->finishLoad();
    QCOMPARE(s.listed(kind), QStringList{QStringLiteral("x1")});
    QCOMPARE(bar->searchText->text(), QStringLiteral("X"));

    // "Сброс" with a value: the cleared field applies again (every folder but "Удалённые"); the range, the switch
    // and the parameter stay.
    bar->paramSwitch->click();
    (kind == 0 ? s.r().internalDateFrom : s.r().correspondenceDateFrom)->setText(QStringLiteral("01.01.1990"));
    QCOMPARE(shown(s, kind).size(), 0);  // the stored dates are empty
    (kind == 0 ? s.r().internalDateFrom : s.r().correspondenceDateFrom)->clear();
    // The folder "Папка" is still open at this point, so the full list expected below also shows
    // that the reset leaves the folder.
    bar->resetButton->click();
    QVERIFY(bar->searchText->text().isEmpty() && bar->person->text().isEmpty() && bar->status->text().isEmpty());
    // An index below zero means that nothing is selected in the box, which differs from having its
    // first entry chosen.
    QVERIFY(bar->fromDate->text().isEmpty() && bar->typeName->currentIndex() < 0 && bar->mark->currentIndex() < 0);
    QVERIFY(bar->paramSwitch->isChecked());
    QCOMPARE(shown(s, kind), all);

    // "Сброс" with every field empty: all folders but "Удалённые" (of the page showing, for the correspondence).
    bar->resetButton->click();
    // No field changes this time, so the button itself has to start the search and cannot rely on
    // a change of text to do so.
    QCOMPARE(shown(s, kind), all);
}

void TestQuickFilter::liveApplyTakesTheLatestValues()
{
    RegisterSession s;
    // The keys are nested on purpose: "a" finds three documents, "a12" two and "a123" one, so the
    // result tells which of the typed values was really used.
    for (const char* key : {"a1", "a12", "a123", "b"})
        s.addDoc(0, QString::fromLatin1(key), QStringLiteral("Все"));
    s.login(s.admin);
    QuickFilterBar* bar = barOf(s, 0);

    // A burst of changes runs once, with the last value.
    int loads = 0;
    // Connected after the login so that resets made while logging in are not counted.
    connect(s.grid(Register::Internal)->model(), &QAbstractItemModel::modelReset, this, [&] { ++loads; });
    for (const char* text : {"a", "a1", "a12", "a123"})
        bar->searchText->setText(QString::fromLatin1(text));
    // No events have been processed since the changes, so the apply must still be waiting. The
    // next line lets the event loop run until it has fired.
    QVERIFY(bar->applyPending());
    QTRY_VERIFY(!bar->applyPending());
    s.grid(Register::Internal)->finishLoad();
    QCOMPARE(loads, 2);  // one apply: the running load cleared, the new one
    QCOMPARE(s.listed(0), QStringList{QStringLiteral("a123")});

    // A folder click after the change comes last: the pending apply is dropped.
    bar->searchText->setText(QStringLiteral("b"));
    // If the search for "b" still ran after the click, "b" would appear in place of the empty
    // folder.
    s.openFolder(0, QStringLiteral("Удалённые"));
    QTRY_VERIFY(!bar->applyPending());
    s.grid(Register::Internal)->finishLoad();
    QCOMPARE(s.listed(0), QStringList());
    // "Применить" pressed runs at once and takes up the pending change.
    bar->searchText->setText(QStringLiteral("a12"));
    bar->applyButton->click();
    QVERIFY(!bar->applyPending());
    s.grid(Register::Internal)->finishLoad();
    QCOMPARE(s.listed(0), QStringList({QStringLiteral("a12"), QStringLiteral("a123")}));
}

// The same broken search is run in both ways. An error while typing must stay silent, as a window
// popping up would interrupt the user, while an error after pressing the button must be shown.
void TestQuickFilter::failuresOfPressedAndLiveApply()
{
    RegisterSession s;
    const qint64 param = s.addParam(0, QStringLiteral("Текст"), QStringLiteral("TEXT"));
    s.setParam(0, s.addDoc(0, QStringLiteral("a"), QStringLiteral("Все")), param, QStringLiteral("xyz"));
    s.login(s.admin);
    QuickFilterBar* bar = barOf(s, 0);
    bar->paramSwitch->click();
    bar->paramChoice->setCurrentIndex(bar->paramChoice->findData(param));
    // Shows that the search works before the table is taken away, so the failures below come from
    // the renaming alone.
    QCOMPARE(shown(s, 0), QStringList{QStringLiteral("a")});
    // Any statement that reads the parameter values now fails, while the documents themselves stay
    // readable.
    s.db().exec(QStringLiteral("ALTER TABLE [DOC_PARAMS] RENAME TO [DOC_PARAMS_GONE]"));
    s.p.dialogs->messages.clear();
    bar->textParam->setText(QStringLiteral("x"));
    bar->applyNow();  // live: dropped, the list empty
    QVERIFY(s.p.dialogs->messages.isEmpty());
    QCOMPARE(s.grid(Register::Internal)->rowCount(), 0);
    bar->applyButton->click();  // pressed: shown with the class name
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    QVERIFY(s.p.dialogs->messages.first().contains(QStringLiteral("DOC_PARAMS")));
    QCOMPARE(s.grid(Register::Internal)->rowCount(), 0);
    s.db().exec(QStringLiteral("ALTER TABLE [DOC_PARAMS_GONE] RENAME TO [DOC_PARAMS]"));
    // Switches the parameter condition off. The document coming back shows that the earlier
    // failures have not left the bar unusable.
    bar->paramSwitch->click();
    QCOMPARE(shown(s, 0), QStringList{QStringLiteral("a")});
}

void TestQuickFilter::closedFolderStaysClosed_data()
{
    searchItems_data();
}

// A folder closed to U: no bar, "Сброс" or list shows its documents to U, and the open check refuses them.
void TestQuickFilter::closedFolderStaysClosed()
{
    QFETCH(int, kind);
    RegisterSession s;
    const qint64 u = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    // Once a folder has a row of rights it is closed to users without one. "Закрытая" therefore
    // admits only the other user and "Своя" only this one, while "Все" gets no rows and stays
    // open.
    s.allowFolder(kind, s.addFolder(kind, QStringLiteral("Закрытая")), other);
    s.allowFolder(kind, s.addFolder(kind, QStringLiteral("Своя")), u);
    // The fourth argument puts this user's own name on the document. Even so, the rights of the
    // folder must win.
    s.addDoc(kind, QStringLiteral("closed"), QStringLiteral("Закрытая"), QStringLiteral("Иванов"));
    s.addDoc(kind, QStringLiteral("own"), QStringLiteral("Своя"));
    s.addDoc(kind, QStringLiteral("all"), QStringLiteral("Все"));
    s.login(u);
    QuickFilterBar* bar = barOf(s, kind);
    const QStringList open = {QStringLiteral("all"), QStringLiteral("own")};

    bar->applyButton->click();
    QCOMPARE(shown(s, kind), open);
    bar->resetButton->click();
    QCOMPARE(shown(s, kind), open);
    // "closed" is the only key with a "c", so the empty result means it was found by the text but
    // held back by the folder.
    bar->searchText->setText(QStringLiteral("c"));
    QCOMPARE(shown(s, kind), QStringList());

    s.p.dialogs->messages.clear();
    QVERIFY(!CanOpen(*s.p, RegisterInfo::of(kRegisters[kind]), QStringLiteral("closed")));  // his own document even
    QCOMPARE(s.p.dialogs->messages, QStringList{kNoFolderAccess});
    QVERIFY(CanOpen(*s.p, RegisterInfo::of(kRegisters[kind]), QStringLiteral("own")));

    // The folder opened to him through the access window: found and opened.
    s.allowFolder(kind, s.folderKey(kind, QStringLiteral("Закрытая")), u);
    // The right was added while the user was logged in, and the search must see it without a new
    // login. The text goes from "c" to "cl" so that it counts as a change.
    bar->searchText->setText(QStringLiteral("cl"));
    QCOMPARE(shown(s, kind), QStringList{QStringLiteral("closed")});
    QVERIFY(CanOpen(*s.p, RegisterInfo::of(kRegisters[kind]), QStringLiteral("closed")));

}

// Adding and deleting rows of a folder's list, for a second user; the opener's register and folder hold.
void TestQuickFilter::folderRightsWindow()
{
    RegisterSession s;
    // Two users are needed: one who gives himself the folder and one who is shut out by that.
    const qint64 first = s.addUser(QStringLiteral("Иванов"));
    const qint64 second = s.addUser(QStringLiteral("Петров"));
    const qint64 folder = s.addFolder(1, QStringLiteral("Письма"));
    // A folder of the same name in the other register. Rights written for the wrong register would
    // go unnoticed if the name were unique.
    s.addFolder(0, QStringLiteral("Письма"));
    s.addDoc(1, QStringLiteral("letter"), QStringLiteral("Письма"));
    auto* prava = s.p->windows().find<FolderRightsDialog>(QStringLiteral("TFormPrava"));
    QVERIFY(prava);

    s.login(first);
    s.openFolder(1, QStringLiteral("Письма"));
    // The user picker answers with the chosen user.
    const auto pick = [&](qint64 user) {
        // Has to be called before the click that opens the picker, because that click does not
        // return until the window is closed. The user is captured by value since the handler runs
        // after pick() has returned.
        s.p.dialogs->onModal([user](QDialog& d) {
            auto* list = qobject_cast<UserListWindow*>(&d);
            QVERIFY(list);
            list->userGrid->setCurrentKey(user);
            list->UserPicked = true;
        });
    };
    // A failed check inside the handler leaves only the handler, and a window that did not open
    // would run no checks at all. Reaching 1 proves that the whole handler was carried out.
    int step = 0;
    s.p.dialogs->onModal([&](QDialog& d) {
        QCOMPARE(&d, static_cast<QDialog*>(prava));
        QCOMPARE(prava->shownRegister(), Register::Correspondence);
        QCOMPARE(prava->folderKey(), folder);
        QVERIFY(!prava->btnAddCorrespondence->isHidden());
        prava->btnRemove->click();  // empty list: nothing
        pick(first);
        prava->btnAddCorrespondence->click();
        pick(first);
        prava->btnAddCorrespondence->click();  // twice: two rows
        QCOMPARE(prava->userGrid->rowCount(), 2);
        // No answer for the picker is prepared here, and the total counted in the table afterwards
        // must still be two.
        prava->btnAddInternal->click();  // the other register's button does nothing here
        step = 1;
    });
    // The window is modal, so everything in the handler above has happened by the time this call
    // returns.
    s.r().FolderRights(Register::Correspondence);
    QCOMPARE(step, 1);
    QVERIFY(prava->btnAddCorrespondence->isHidden());
    // Rights are stored with both the keys and the names of folder and user, and 2 in [IS_DOC]
    // marks the correspondence. Checking all of them finds a row saved for the right name but the
    // wrong register.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [PAPK_USE] WHERE [IS_DOC] = 2 AND [ID_PAPKA] = ? AND "
                                          "[KOD_USER] = ? AND [PAPKA] = 'Письма' AND [USER_NAME] = 'Иванов'"),
                           {folder, first})
                 .toInt(),
             2);
    // Counts the whole table, so a stray row for another folder or register would also fail the
    // test.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [PAPK_USE]")).toInt(), 2);

    // The second user no longer finds the letter, nor opens it.
    s.login(second);
    QuickFilterBar* bar = barOf(s, 1);
    bar->applyButton->click();
    QCOMPARE(shown(s, 1), QStringList());
    QVERIFY(!CanOpen(*s.p, RegisterInfo::ltr(), QStringLiteral("letter")));

    // Back as the first user: one row deleted leaves him allowed, the second deletion opens the folder to all.
    s.login(first);
    s.openFolder(1, QStringLiteral("Письма"));
    // The two rows are for the same user. Each press must remove one of them and not every row of
    // that user, so the count goes from 2 to 1 and then to 0.
    s.p.dialogs->onModal([&](QDialog&) {
        prava->btnRemove->click();
        QCOMPARE(prava->userGrid->rowCount(), 1);
        prava->btnRemove->click();
        QCOMPARE(prava->userGrid->rowCount(), 0);
    });
    s.r().FolderRights(Register::Correspondence);
    // The list and the open check are tried as the second user again, since the first one had
    // access all along and would show no difference.
    s.login(second);
    barOf(s, 1)->applyButton->click();
    QCOMPARE(shown(s, 1), QStringList{QStringLiteral("letter")});
    QVERIFY(CanOpen(*s.p, RegisterInfo::ltr(), QStringLiteral("letter")));
}

// A load stopped in the middle of a long step ends at once instead of running to its end.
void TestQuickFilter::stoppedLoadEndsALongStep()
{
    RegisterSession s;
    // Written by the test's thread and read on behalf of the worker, hence atomic. It is declared
    // before the thread and outlives it because of the join.
    std::atomic<bool> stop{false};
    QElapsedTimer t;
    // Started before the thread, so the measured time includes the 50 ms wait below.
    t.start();
    std::thread worker([&] {
        // Ties the flag to the statements this thread runs while the scope exists, so it is
        // created before the query.
        SqlInterruptScope scope(stop);
        try {
            // Counts up to 300 million, but the outer condition accepts only negative numbers. No
            // row is ever ready, so the first step has to work through the whole count, and a
            // check made merely between rows would never get its turn.
            SqlQuery q = s.db().query(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000000) "
                "SELECT i FROM n WHERE i < 0"));
            // The stopped step may end in an exception. It is caught in the worker because one
            // that leaves a thread's function ends the whole program.
            q.next();
        } catch (const std::exception&) {
        }
    });
    // Gives the worker time to get into the long step, so that the flag is raised in the middle of
    // it.
    QTest::qWait(50);
    stop = true;
    // The session's connection is used again below, so the worker must have finished with it
    // first.
    worker.join();
    QVERIFY2(t.elapsed() < 2000, QByteArray::number(t.elapsed()));
    // The connection answers afterwards.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT 1")).toInt(), 1);
}

void TestQuickFilter::filterRowCellsOfTheLists_data()
{
    searchItems_data();
}

// Typing in a filter-row cell (a parameter column's, added after the window was built, among them): Enter applies
// the filter and stays in the cell, never opening the focused document; in the correspondence list a key also
// focuses the cell's column.
void TestQuickFilter::filterRowCellsOfTheLists()
{
    QFETCH(int, kind);
    RegisterSession s;
    // The session and its window already exist here, so the column for this parameter has to be
    // added to a finished list.
    const qint64 param = s.addParam(kind, QStringLiteral("Цвет"), QStringLiteral("TEXT"));
    const qint64 a = s.addDoc(kind, QStringLiteral("a"), QStringLiteral("Все"));
    const qint64 b = s.addDoc(kind, QStringLiteral("b"), QStringLiteral("Все"));
    s.setParam(kind, a, param, QStringLiteral("red"));
    s.setParam(kind, b, param, QStringLiteral("blue"));
    s.login(s.admin);
    // The tabs stand in the opposite order to kind: the correspondence is tab 0 and the internal
    // documents tab 1.
    s.form().MainTabs->setCurrentIndex(kind == 0 ? 1 : 0);
    s.form().show();
    s.form().activateWindow();
    // Keyboard focus is given only within an active window, and the focus check at the end would
    // be meaningless without it.
    QVERIFY(QTest::qWaitForWindowActive(&s.form()));
    Grid* g = s.grid(kind);
    g->finishLoad();
    QCOMPARE(g->rowCount(), 2);
    // The column is found by an object name made from the parameter's key. The check on its grid
    // makes sure it belongs to this register's list.
    GridColumn* column = s.form().findChild<GridColumn*>(QStringLiteral("ColumsMainTab%1").arg(param));
    QVERIFY(column && column->grid() == g);
    QLineEdit* cell = g->filterEditor(column);
    QVERIFY(cell && cell->isVisible());
    // Records a row being activated, and the number of modal windows taken next catches a document
    // window opened by any other route. Both must be unchanged after Enter.
    QSignalSpy activated(g, &Grid::rowActivated);
    const int modals = int(s.p.dialogs->modals.size());
    // "b" stays visible under the filter, so a focused document is there for Enter to open by
    // mistake. With "a" focused the row would vanish and the test would prove less.
    QVERIFY(g->setCurrentKey(b));  // the row that stays shown
    cell->setFocus();
    QTest::keyClicks(cell, QStringLiteral("blu"));
    // The list is already down to one row before Enter is pressed, so the typing itself filters.
    QCOMPARE(g->rowCount(), 1);
    QCOMPARE(g->value(0, QStringLiteral("val_%1").arg(param)).toString(), QStringLiteral("blue"));
    if (kind == 1)
        QCOMPARE(g->view()->currentIndex().column(), column->index());
    // The main Enter key and the one on the number pad have different key codes, so both are
    // tried.
    QTest::keyClick(cell, Qt::Key_Return);
    QTest::keyClick(cell, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(activated.count(), 0);
    QCOMPARE(int(s.p.dialogs->modals.size()), modals);
    // Focus, text and filter must all survive the two presses, so that the user can go on typing
    // in the same cell.
    QCOMPARE(QApplication::focusWidget(), cell);
    QCOMPARE(cell->text(), QStringLiteral("blu"));
    QCOMPARE(g->rowCount(), 1);
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestQuickFilter)
#include "test_quick_filter.moc"
