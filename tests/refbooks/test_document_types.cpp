/*
 * Drives the document-type chooser and the document-type page of the reference-book window by
 * scripted dialogs and real clicks, then checks the outcome in [Vid_ltr], in the default access
 * table and in the journal. Each test takes a fresh program from the shared installation, but
 * [Vid_ltr] is not among the tables emptied there, so the tests that list or count types delete
 * its rows themselves. Rows go in before the page is shown. A dialog script has to be queued
 * before the click or call that opens the dialog, because that call returns only once the dialog
 * has closed.
 */
#include "core/program.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/departments_window.h"
#include "refbooks/document_types.h"
#include "refbooks/document_types_page.h"
#include "refbooks/refbook_support.h"
#include "refbooks/reference_books.h"
#include "refbooks/type_chooser.h"
#include "users/user_list.h"
#include "users/user_rights.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <thread>

using namespace refbook_test;

namespace {

// One row for addType, filled by brace lists in this order. Members left out keep their defaults:
// {name, kind} gives a NULL counter, no prefix, no self-numbering and no folder.
struct TypeRow {
    QString name;
    QVariant kind;  // null: an older row without a kind
    // Stands in front of the number. The part behind it is fixed to "/К" by addType, so "ВХ-" and
    // 42 give "ВХ-42/К".
    QString prefDo;
    // The number given out last; the next one is this plus one. Null means none was taken yet, so
    // the first is 1.
    QVariant lastNumber;
    // With 1 a taken number is written back to the counter; with 0 it is only offered and the
    // counter stays.
    int autoNum = 0;
    QString folder;
};

// Writes the row by SQL and not through the page, so the journal stays empty and tests can build
// rows in the older form, without a kind.
qint64 addType(SqliteDb& db, const TypeRow& t)
{
    db.exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [TYPEDOC], [prefDo], [prefPo], [lastNumber], [AUTONUM], "
                           "[PAPKA]) VALUES (?, ?, ?, '/К', ?, ?, ?)"),
            {t.name, t.kind, t.prefDo, t.lastNumber, t.autoNum, t.folder});
    // Belongs to the insert just made on this connection; another insert in between would replace
    // it.
    return db.lastInsertId();
}

// Reads the counter from the table and not from the page, which may still show an older number.
QVariant lastNumber(SqliteDb& db, qint64 key)
{
    return db.scalar(QStringLiteral("SELECT [lastNumber] FROM [Vid_ltr] WHERE [Код] = ?"), {key});
}

// The page belongs to a window of p, so the reference must not be used once the program is
// destroyed. The grid lists the rows that were in the table at the time of the call.
DocTypesPage& showTypes(TestProgram& p)
{
    ReferenceBooksWindow& f = *p->windows().find<ReferenceBooksWindow>();
    f.prepareTypes();
    f.show();
    // Lets the pending show and layout events run; before that, isVisible() and the row rectangles
    // that clickRow aims at may not match the finished window.
    QApplication::processEvents();
    return *f.Types;
}

}  // namespace

// Qt Test runs the slots in the order declared here, and calls a test once for each row of the
// slot that has its name with "_data" added.
class TestDocumentTypes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void takeNumber_data();
    void takeNumber();
    void chooserListsAndResults();
    void findOrAdd_data();
    void findOrAdd();
    void twoConnectionsTakeDistinctNumbers();
    void tabAddReplaceDelete();
    void replaceKeepsNumberTakenMeanwhile();
    void failedWriteIsShown();
    void defaultAccessThroughPickers();
    void restrictions();

private:
    // Filled in initTestCase and kept for the whole run, so what one test leaves in a table that
    // program() does not empty is still there for the next.
    std::unique_ptr<Books> books_;
};

void TestDocumentTypes::initTestCase()
{
    books_ = std::make_unique<Books>();
}

// Three rows start from 41 and vary the two switches, self-numbering and number dialog; the last
// one starts from a NULL counter. "after" is the counter expected in the table, not the number
// offered.
void TestDocumentTypes::takeNumber_data()
{
    QTest::addColumn<int>("autoNum");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("numberDialog");
    QTest::addColumn<QString>("number");  // ChosenNumber; empty when the choice sets only key and name
    QTest::addColumn<QVariant>("after");
    QTest::newRow("self-numbering, number dialog") << 1 << QVariant(41) << true << "ВХ-42/К" << QVariant(42);
    // The number offered is still 41 + 1, but the counter stays at 41, so the next choice would
    // offer 42 again.
    QTest::newRow("not numbering, number dialog") << 0 << QVariant(41) << true << "ВХ-42/К" << QVariant(41);
    // Without the number dialog nobody uses a number, so none is taken even though the type
    // numbers itself.
    QTest::newRow("self-numbering, no number dialog") << 1 << QVariant(41) << false << "" << QVariant(41);
    // NULL counts as 0: 0 + 1 gives "ВХ-1/К", and 1 is stored.
    QTest::newRow("empty counter") << 1 << QVariant() << true << "ВХ-1/К" << QVariant(1);
}

void TestDocumentTypes::takeNumber()
{
    QFETCH(int, autoNum);
    QFETCH(QVariant, stored);
    QFETCH(bool, numberDialog);
    QFETCH(QString, number);
    QFETCH(QVariant, after);
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    db.exec(QStringLiteral("DELETE FROM [Vid_ltr]"));
    const qint64 key = addType(db, {QStringLiteral("Входящее"), 1, QStringLiteral("ВХ-"), stored, autoNum});

    TypeChooser& s = *p->windows().find<TypeChooser>();
    // An empty start lets the row without a number dialog show that the choice puts no number in.
    s.ChosenNumber.clear();
    s.setNumberDialogShown(numberDialog);
    // The row has to be clicked before the button: with nothing selected the button only shows a
    // message, as chooserListsAndResults checks.
    p.dialogs->onModal([](QDialog& d) {
        auto* grid = d.findChild<Grid*>(QStringLiteral("gridSelectTypes"));
        clickRow(grid, 0);
        clickButton(d, QStringLiteral("btnChoose"));
    });
    // The argument is the kind to list, and the row was added with kind 1, so it is the only one
    // in the grid.
    const ChosenDocType chosen = s.SelectType(1);
    QCOMPARE(chosen.key, key);
    QCOMPARE(chosen.name, QStringLiteral("Входящее"));
    QCOMPARE(chosen.number, number);
    if (numberDialog)
        QCOMPARE(chosen.autoNum, autoNum);
    // The number dialog cancelled afterwards gives nothing back.
    QCOMPARE(lastNumber(db, key).toLongLong(), after.toLongLong());

    // A vanished key: "1", nothing consumed.
    const ChosenDocType gone = s.TakeDocTypeNumber(key + 100);
    // The table holds a single row, so key + 100 matches nothing. The key of the earlier choice is
    // reset to 0 as well; otherwise a caller could go on with a type that was not found.
    QCOMPARE(gone.key, 0);
    QCOMPARE(gone.number, QStringLiteral("1"));
    QCOMPARE(s.ChosenTypeKey, 0);
    QCOMPARE(lastNumber(db, key).toLongLong(), after.toLongLong());
}

void TestDocumentTypes::chooserListsAndResults()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    db.exec(QStringLiteral("DELETE FROM [Vid_ltr]"));
    TypeChooser& s = *p->windows().find<TypeChooser>();

    // An empty list: the message, the window stays open.
    p.dialogs->onModal([](QDialog& d) {
        clickButton(d, QStringLiteral("btnChoose"));
        // Runs inside the dialog's script, where a failed check leaves only the lambda and not the
        // test.
        QVERIFY(d.isVisible());
    });
    // The script ends with the dialog still open and SelectType returns all the same, with key 0
    // for "nothing chosen".
    QCOMPARE(s.SelectType(1).key, 0);
    QCOMPARE(p.dialogs->messages, QStringList{QStringLiteral("Не выбран тип документа!")});

    // One type for each kind of value the column can hold. isNull() is false for the variant made
    // from QString(), so that type is named "Тип " and can be told from "Тип null" in the list.
    for (const QVariant& kind : {QVariant(0), QVariant(1), QVariant(2), QVariant(-1), QVariant(), QVariant(QString())})
        addType(db, {QStringLiteral("Тип ") + (kind.isNull() ? QStringLiteral("null") : kind.toString()), kind,
                     QString(), 0, 0, QStringLiteral("Входящие")});
    QStringList listed;
    QStringList kinds;
    // Only reads the grid and clicks nothing, so the dialog ends without a choice.
    p.dialogs->onModal([&](QDialog& d) {
        auto* grid = d.findChild<Grid*>(QStringLiteral("gridSelectTypes"));
        listed = column(grid, QStringLiteral("VID"));
        kinds = column(grid, QStringLiteral("VID_TEXT"));
    });
    // The close box: no choice, whatever was chosen before.
    s.ChosenTypeKey = 99;
    QCOMPARE(s.SelectType(1).key, 0);
    // Asked for kind 1, the list keeps 1, the -1 that fits every kind and both rows without a
    // kind; 0 and 2 are left out. The order is that of insertion.
    QCOMPARE(listed, (QStringList{QStringLiteral("Тип 1"), QStringLiteral("Тип -1"), QStringLiteral("Тип null"),
                                  QStringLiteral("Тип ")}));
    // The text is derived from the stored kind; a row without one is listed with an empty text
    // instead of being given a default kind.
    QCOMPARE(kinds, (QStringList{QStringLiteral("Внешние (входящие)"), QStringLiteral("Все"), QString(), QString()}));

    // A double click chooses; the folder comes with a number taken.
    s.setNumberDialogShown(true);
    // Row 1 counts from 0 in the filtered list: kind 0 is not shown, so the rows are "Тип 1", then
    // "Тип -1".
    p.dialogs->onModal([](QDialog& d) { doubleClickRow(d.findChild<Grid*>(QStringLiteral("gridSelectTypes")), 1); });
    const ChosenDocType chosen = s.SelectType(1);
    s.setNumberDialogShown(false);
    QCOMPARE(chosen.name, QStringLiteral("Тип -1"));
    QCOMPARE(chosen.folder, QStringLiteral("Входящие"));
    QCOMPARE(s.ChosenFolder, QStringLiteral("Входящие"));
}

// Every row is sought with kind 2. A stored type matches when its name is equal regardless of
// case, Cyrillic included, and its kind is 2, -1 or NULL.
void TestDocumentTypes::findOrAdd_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("storedKind");
    QTest::addColumn<QString>("sought");
    QTest::addColumn<bool>("found");
    QTest::newRow("all kinds") << "Акт" << QVariant(-1) << "акт" << true;
    QTest::newRow("same kind") << "Акт" << QVariant(2) << "АКТ" << true;
    QTest::newRow("no kind") << "Акт" << QVariant() << "акт" << true;
    // The names differ only in case, but kind 0 is not 2, so a second type is added beside the
    // first.
    QTest::newRow("other kind") << "АКТ" << QVariant(0) << "акт" << false;
    QTest::newRow("quotes and percent") << "Акт \"50%\"" << QVariant(2) << "акт \"50%\"" << true;
    // As a LIKE pattern "Акт %" would match "Акт 50"; the name has to be compared as plain text.
    QTest::newRow("percent is no wildcard") << "Акт 50" << QVariant(2) << "Акт %" << false;
    // A name of blanks only is neither sought nor stored; the result is key 0.
    QTest::newRow("blank") << "Акт" << QVariant(2) << "  " << false;
}

void TestDocumentTypes::findOrAdd()
{
    QFETCH(QString, stored);
    QFETCH(QVariant, storedKind);
    QFETCH(QString, sought);
    QFETCH(bool, found);
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    db.exec(QStringLiteral("DELETE FROM [Vid_ltr]"));
    const qint64 existing = addType(db, {stored, storedKind});

    const qint64 key = p->windows().find<TypeChooser>()->FindOrAddDocType(2, sought);
    // Counted after the call: 1 means nothing was added, which a matching key alone would not
    // prove.
    const qint64 rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM [Vid_ltr]")).toLongLong();
    if (found) {
        QCOMPARE(key, existing);
        QCOMPARE(rows, 1);
    } else if (sought.trimmed().isEmpty()) {
        QCOMPARE(key, 0);
        QCOMPARE(rows, 1);
    } else {
        // A new key above the old one proves that a row was added and not the other kind's row
        // returned.
        QVERIFY(key > existing);
        const SqlRows r = db.select(
            QStringLiteral("SELECT [VID], [TYPEDOC], [PAPKA], [AUTONUM] FROM [Vid_ltr] WHERE [Код] = ?"), {key});
        // The new type keeps the letter case of the sought text and gets the kind that was asked
        // for.
        QCOMPARE(r.value(0, 0).toString(), sought);
        QCOMPARE(r.value(0, 1).toInt(), 2);
        // NULL and an empty string both pass, because toString() gives an empty text for either.
        QCOMPARE(r.value(0, 2).toString(), QString());
        QCOMPARE(r.value(0, 3).toInt(), 0);
    }
}

// Two threads take numbers of one type at the same time. If reading the counter and writing it
// back were separate steps, both could read 7 and both hand out 8.
void TestDocumentTypes::twoConnectionsTakeDistinctNumbers()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    // The table is not emptied here; the test looks only at this type's key, so other rows do not
    // matter.
    const qint64 key = addType(db, {QStringLiteral("Счёт"), -1, QStringLiteral("С-"), QVariant(), 1});
    const QString file = db.path();
    const QString password = p->Install.dbPassword;

    constexpr int kEach = 500;
    // One slot for each worker, so the threads never write to the same element and need no lock.
    // The slots are read only after both joins.
    QStringList taken[2];
    QString failure[2];
    auto worker = [&](int i) {
        // An exception that leaves a thread function ends the whole program, so its text is kept
        // and compared in the main thread.
        try {
            // Each worker opens its own connection, as two workstations would; over a shared one
            // the database's own locking would not be tested.
            auto conn = SqliteDb::open(file, password, SqliteDb::Mode::ReadWrite, 30000);
            for (int n = 0; n < kEach; ++n)
                taken[i] << TakeDocTypeNumber(*conn, key).number;
        } catch (const std::exception& e) {
            failure[i] = QString::fromUtf8(e.what());
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    a.join();
    b.join();
    QCOMPARE(failure[0], QString());
    QCOMPARE(failure[1], QString());
    // A set drops duplicates, so 1000 entries mean 1000 different numbers. The counter at 1000
    // then shows that no write was lost, and the two ends show that the numbers run from 1 to
    // 1000.
    QSet<QString> all;
    for (const QStringList& list : taken)
        for (const QString& n : list)
            all.insert(n);
    QCOMPARE(all.size(), 2 * kEach);
    QCOMPARE(lastNumber(db, key).toLongLong(), 2 * kEach);
    QVERIFY(all.contains(QStringLiteral("С-1/К")));
    QVERIFY(all.contains(QStringLiteral("С-1000/К")));
}

// One continuous story: each step works on the rows the step before has left, and the journal
// check near the end expects exactly these changes in this order.
void TestDocumentTypes::tabAddReplaceDelete()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    db.exec(QStringLiteral("DELETE FROM [Vid_ltr]"));
    // Has to exist before the page is shown, because the folder tree is searched for it further
    // down.
    db.exec(QStringLiteral("INSERT INTO [PAPKI] ([PAPKA]) VALUES ('Договоры')"));
    const qint64 older = addType(db, {QStringLiteral("Акт"), QVariant(), QStringLiteral("А-"), 7, 1});
    DocTypesPage& t = showTypes(p);
    QCOMPARE(column(t.gridTypes, QStringLiteral("VID")), QStringList{QStringLiteral("Акт")});
    QVERIFY(t.panelTypeEdit->isVisible());
    QVERIFY(!t.boxTypeAccess->isVisible());
    // Nothing is selected yet, so there is no row the typed name could belong to.
    QVERIFY(!t.edtTypeName->isEnabled());

    // A row without a kind checks "Внутренние документы"; the row's values load.
    clickRow(t.gridTypes, 0);
    QVERIFY(t.rbInternal->isChecked());
    QCOMPARE(t.edtPrefDo->text(), QStringLiteral("А-"));
    QCOMPARE(t.edtLastNumber->value(), 7);
    QVERIFY(t.chkAutoNum->isChecked());
    QVERIFY(t.boxTypeAccess->isVisible());

    // "Новый" keeps prefixes and number; the name starts empty; the kind is "Все"; the autonumbering of the
    // row shown before is not taken over.
    t.btnTypeNew->click();
    QVERIFY(t.edtTypeName->text().isEmpty());
    QVERIFY(t.rbAll->isChecked());
    QCOMPARE(t.edtPrefDo->text(), QStringLiteral("А-"));
    QVERIFY(!t.chkAutoNum->isChecked());
    QVERIFY(!t.boxTypeAccess->isVisible());
    QVERIFY(t.hint->isVisible());
    retype(t.edtTypeName, QStringLiteral("Договор"));
    // Gives kind 2, as the saved row shows. It comes before the search in the tree because the
    // kind decides which folders are offered.
    t.rbOutgoing->click();  // the correspondence folders
    t.chkFolder->click();
    // value(0) is a null pointer when the folder is not found; the tree then has no current item
    // and the check of the saved folder fails without a crash.
    t.treeFolders->setCurrentItem(
        t.treeFolders->findItems(QStringLiteral("Договоры"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
    t.btnTypeSave->click();
    const SqlRows added = db.select(QStringLiteral("SELECT [Код], [TYPEDOC], [prefDo], [lastNumber], [AUTONUM], "
                                                   "[PAPKA] FROM [Vid_ltr] WHERE [VID] = 'Договор'"));
    QCOMPARE(added.size(), 1);
    const qint64 key = added.value(0, 0).toLongLong();
    // mid(1) leaves out the key, checked on its own. The prefix and the 7 come from the row shown
    // before, which "Новый" keeps.
    QCOMPARE(added.rows.at(0).mid(1), (QVariantList{2, QStringLiteral("А-"), 7, 0, QStringLiteral("Договоры")}));
    QVERIFY(!t.btnTypeSave->isVisible());

    // "Заменить" of the row without a kind stores 0.
    clickRow(t.gridTypes, rowWith(t.gridTypes, QStringLiteral("VID"), QStringLiteral("Акт")));
    // Must follow the row click, since loading the row overwrites the editor's fields.
    retype(t.edtTypeName, QStringLiteral("Акт сверки"));
    t.btnTypeReplace->click();
    // The untouched choice "Внутренние документы" is written back, so NULL becomes 0 even though
    // only the name was changed.
    QCOMPARE(db.scalar(QStringLiteral("SELECT [TYPEDOC] FROM [Vid_ltr] WHERE [Код] = ?"), {older}).toInt(), 0);

    // "Удалить": only "Да" deletes; the default access rows stay.
    db.exec(QStringLiteral("INSERT INTO [DOPTAB2_TYPEDOC] ([DOPT1], [DOPT4]) VALUES ('1', ?)"), {QString::number(key)});
    clickRow(t.gridTypes, rowWith(t.gridTypes, QStringLiteral("VID"), QStringLiteral("Договор")));
    QString question;
    answerQuestion(*p.dialogs, QStringLiteral("btnCancel"), &question);
    t.btnTypeDelete->click();
    QCOMPARE(question, QStringLiteral("Удалить тип корреспонденции?"));
    QCOMPARE(t.gridTypes->rowCount(), 2);
    // Selected again so that the second deletion does not depend on what the cancelled one left
    // selected.
    clickRow(t.gridTypes, rowWith(t.gridTypes, QStringLiteral("VID"), QStringLiteral("Договор")));
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"));
    t.btnTypeDelete->click();
    QCOMPARE(column(t.gridTypes, QStringLiteral("VID")), QStringList{QStringLiteral("Акт сверки")});
    // This is the access row added above for the deleted type's key.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [DOPTAB2_TYPEDOC]")).toInt(), 1);

    const QString admin = p->CurrentUser.UserName;
    // The cancelled deletion has left no row. In each text the first arg() fills in the type's key
    // and the second the user, and the change names both the old and the new name.
    QCOMPARE(journal(db),
             (QStringList{
                 QStringLiteral("Добавление типа документа в справочник | Добавлен тип документа в справочник : "
                                "Договор | %1 | SPRDOCTYPE | %2").arg(key).arg(admin),
                 QStringLiteral("Изменение типа документа в справочнике | Изменен тип документа в справочнике с Акт "
                                "на Акт сверки | %1 | SPRDOCTYPE | %2").arg(older).arg(admin),
                 QStringLiteral("Удаление типа документа из справочника | Удален тип документа из справочника : "
                                "Договор | %1 | SPRDOCTYPE | %2").arg(key).arg(admin)}));

    // A type added after the highest one was deleted gets a new key and no inherited access rows.
    t.btnTypeNew->click();
    retype(t.edtTypeName, QStringLiteral("Приказ"));
    t.btnTypeSave->click();
    const qint64 next = db.scalar(QStringLiteral("SELECT [Код] FROM [Vid_ltr] WHERE [VID] = 'Приказ'")).toLongLong();
    // The deleted type had the highest key, and SQLite by default gives a new row the highest key
    // plus one, which could be that same key. The access row still stored under it would then
    // apply to the new type.
    QVERIFY(next > key);
}

// The page has loaded 10 when the counter moves on to 11. Writing the 10 back with the other
// fields would make the next document get 11 a second time.
void TestDocumentTypes::replaceKeepsNumberTakenMeanwhile()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    db.exec(QStringLiteral("DELETE FROM [Vid_ltr]"));
    const qint64 key = addType(db, {QStringLiteral("Письмо"), 1, QStringLiteral("П-"), 10, 1});
    DocTypesPage& t = showTypes(p);
    clickRow(t.gridTypes, 0);
    // Another workstation takes a number while the row is open.
    TakeDocTypeNumber(db, key);
    retype(t.edtPrefDo, QStringLiteral("ПИС-"));
    t.btnTypeReplace->click();
    // Only the prefix was edited, so the counter keeps the 11 from the table and not the 10 from
    // the field.
    QCOMPARE(lastNumber(db, key).toInt(), 11);
    // A number the user changed is written.
    clickRow(t.gridTypes, 0);
    // Differs from the number loaded with the row, which marks it as the user's own change.
    t.edtLastNumber->setValue(50);
    t.btnTypeReplace->click();
    QCOMPARE(lastNumber(db, key).toInt(), 50);
}

void TestDocumentTypes::failedWriteIsShown()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    db.exec(QStringLiteral("DELETE FROM [Vid_ltr]"));
    addType(db, {QStringLiteral("Акт"), 0});
    // A temporary trigger exists only on this connection, the one the page writes through.
    // RAISE(ABORT) makes the update fail with the given text while reading still works.
    db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON [Vid_ltr] "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    DocTypesPage& t = showTypes(p);
    clickRow(t.gridTypes, 0);
    retype(t.edtTypeName, QStringLiteral("Акт 2"));
    t.btnTypeReplace->click();
    // Removed before the checks, because a failed QCOMPARE leaves the test at once.
    db.exec(QStringLiteral("DROP TRIGGER refuse"));
    QCOMPARE(p.dialogs->messages.size(), 1);
    QVERIFY(p.dialogs->messages.at(0).contains(QStringLiteral("DatabaseError")));
    QVERIFY(p.dialogs->messages.at(0).contains(QStringLiteral("disk full")));
    // No journal row for a change that did not happen; the editor keeps the text.
    QVERIFY(journal(db).isEmpty());
    // Needs no WHERE, as the table holds one row.
    QCOMPARE(db.scalar(QStringLiteral("SELECT [VID] FROM [Vid_ltr]")).toString(), QStringLiteral("Акт"));
    QCOMPARE(t.edtTypeName->text(), QStringLiteral("Акт 2"));
}

void TestDocumentTypes::defaultAccessThroughPickers()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    db.exec(QStringLiteral("DELETE FROM [Vid_ltr]"));
    const qint64 type = addType(db, {QStringLiteral("Акт"), 0});
    db.exec(QStringLiteral("INSERT INTO [USERS] ([NAME_US], [PRAVA_US]) VALUES ('Петров', 'Пользователь')"));
    // Read before the next insert, which would replace it with the department's key.
    const qint64 user = db.lastInsertId();
    db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG], [DOP1]) VALUES ('Бухгалтерия', '1')"));
    const qint64 department = db.lastInsertId();
    DocTypesPage& t = showTypes(p);
    clickRow(t.gridTypes, 0);

    // A user chosen in the user list, with its group column hidden.
    bool groupHidden = false;
    // Recorded in the script and checked after it, since a QVERIFY inside the lambda would not
    // stop the test.
    p.dialogs->onModal([&](QDialog& d) {
        auto* grid = d.findChild<Grid*>(QStringLiteral("cxGrid1DBTableView1"));
        groupHidden = !grid->column(QStringLiteral("cxGrid1DBTableView1GRUP_USERS"))->isVisible();
        clickRow(grid, rowWith(grid, QStringLiteral("NAME_US"), QStringLiteral("Петров")));
        clickButton(d, QStringLiteral("RzToolButton1"));
    });
    t.btnAccessUser->click();
    QVERIFY(groupHidden);
    // The user list closed without a choice adds nothing.
    p.dialogs->onModal([](QDialog&) {});
    t.btnAccessUser->click();
    // A department chosen by a double click.
    p.dialogs->onModal([](QDialog& d) {
        auto* grid = d.findChild<Grid*>(QStringLiteral("gridDepartments"));
        doubleClickRow(grid, rowWith(grid, QStringLiteral("DOLG"), QStringLiteral("Бухгалтерия")));
    });
    t.btnAccessDepartment->click();

    const QString typeText = QString::number(type);
    const SqlRows rows = db.select(QStringLiteral("SELECT [DOPT1], [DOPT2], [DOPT3], [DOPT4], [DOPT5], [DOPT6], "
                                                  "[DOPT7], [DOPT8] FROM [DOPTAB2_TYPEDOC] ORDER BY [Код]"));
    QCOMPARE(rows.size(), 2);
    // A user is stored by the bare key, as text, with the name and the word for the row's sort
    // left NULL.
    QCOMPARE(rows.rows.at(0), (QVariantList{QString::number(user), QStringLiteral("0"), QStringLiteral("0"), typeText,
                                            QVariant(), QVariant(), QVariant(), QVariant()}));
    // A department has a comma after its key and also stores its sort and name: key 3 becomes
    // "3,", "Подразделение", "Бухгалтерия".
    QCOMPARE(rows.rows.at(1),
             (QVariantList{QString::number(department) + QLatin1Char(','), QStringLiteral("0"), QStringLiteral("0"),
                           typeText, QVariant(), QStringLiteral("Подразделение"), QStringLiteral("Бухгалтерия"),
                           QVariant()}));
    QCOMPARE(column(t.gridTypeAccess, QStringLiteral("TIP")),
             (QStringList{QStringLiteral("Пользователь"), QStringLiteral("Подразделение")}));
    QCOMPARE(column(t.gridTypeAccess, QStringLiteral("NAIM")),
             (QStringList{QStringLiteral("Петров"), QStringLiteral("Бухгалтерия")}));

    // A deleted user shows an empty name; the delete asks with the row's name.
    db.exec(QStringLiteral("DELETE FROM [USERS] WHERE [Код] = ?"), {user});
    // The click loads the access grid again. The user's name is not in the access row, so it has
    // to be looked up and is empty once the user is gone.
    clickRow(t.gridTypes, 0);
    QCOMPARE(column(t.gridTypeAccess, QStringLiteral("NAIM")), (QStringList{QString(), QStringLiteral("Бухгалтерия")}));
    t.gridTypeAccess->setCurrentRow(1);
    QString question;
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"), &question);
    t.btnAccessDelete->click();
    QCOMPARE(question, QStringLiteral("Удалить \"Бухгалтерия\" из прав доступа?"));
    QCOMPARE(t.gridTypeAccess->rowCount(), 1);
    // Every queued script was used, so each of the buttons really opened its dialog.
    QVERIFY(!p.dialogs->pendingScript());
}

void TestDocumentTypes::restrictions()
{
    // Returns the program so that its windows outlive the lambda. The restriction is entered
    // before ApplyRightEffects, which reads the current user, and the page is shown after that.
    auto restricted = [this](const char* column) {
        auto tp = books_->program();
        TestProgram& p = *tp;
        p->mainDb().exec(QStringLiteral("DELETE FROM [Vid_ltr]"));
        addType(p->mainDb(), {QStringLiteral("Акт"), 0});
        // The program starts with the administrator logged in; the role is changed so that the
        // restriction is tested on an ordinary user.
        p->CurrentUser.Role = QStringLiteral("Пользователь");
        p->CurrentUser.restrictions.insert(QString::fromLatin1(column), QStringLiteral("1"));
        ApplyRightEffects(*p);
        showTypes(p);
        return tp;
    };
    {
        // TYPEDOC: the editing panel with the access box is hidden; choosing stays.
        auto tp = restricted("TYPEDOC");
        DocTypesPage& t = *(*tp)->windows().find<ReferenceBooksWindow>()->Types;
        QVERIFY(!t.panelTypeEdit->isVisible());
        QVERIFY(t.btnTypeChoose->isVisible());
    }
    {
        // IS_SPR: a row click leaves "Заменить", "Удалить" and the access box disabled.
        auto tp = restricted("IS_SPR");
        DocTypesPage& t = *(*tp)->windows().find<ReferenceBooksWindow>()->Types;
        // A click on a row is what loads it and shows the access box, so this is the moment when
        // the buttons could wrongly become enabled.
        clickRow(t.gridTypes, 0);
        QVERIFY(t.boxTypeAccess->isVisible());
        QVERIFY(!t.btnTypeReplace->isEnabled());
        QVERIFY(!t.btnTypeDelete->isEnabled());
        QVERIFY(!t.btnAccessUser->isEnabled());
        QVERIFY(!t.btnAccessDepartment->isEnabled());
    }
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDocumentTypes)
#include "test_document_types.moc"
