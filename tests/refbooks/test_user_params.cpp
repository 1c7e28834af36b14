/*
 * Checks the page where users define extra document parameters, together with the two windows that
 * keep the books such parameters can draw values from. A parameter is followed from the editors to
 * its USER_PARAMS row and on to the column it adds to one of the register lists. Most tests first
 * empty the tables involved, then open the page through its host window and work it by clicks. The
 * last test logs in under different restrictions and looks only at which controls stay enabled.
 */
#include "core/program.h"
#include "fixtures/logged_in.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/refbook_support.h"
#include "refbooks/reference_books.h"
#include "refbooks/user_books.h"
#include "refbooks/user_params.h"
#include "users/user_rights.h"

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

using namespace refbook_test;

namespace {

// Clears whatever the program starts with, so that the tests can compare complete lists. Table
// names are put in with arg() because SQL can bind values but not identifiers.
void emptyParams(SqliteDb& db)
{
    for (const char* table : {"USER_PARAMS", "USER_SPR_TYPE", "USER_SPR_VALUE", "DOC_PARAMS", "LTR_PARAMS"})
        db.exec(QStringLiteral("DELETE FROM [%1]").arg(QString::fromLatin1(table)));
}

// Opens the host window and returns its page. The page is reached through the window and is not
// the caller's to delete; prepareParams() runs before the showing. Tests that use this hide the
// window again at their end.
UserParamsPage& showParams(TestProgram& p)
{
    ReferenceBooksWindow& f = *p->windows().find<ReferenceBooksWindow>();
    f.prepareParams();
    f.show();
    QApplication::processEvents();
    return *f.Params;
}

// Inserts a book behind the windows' back and returns its key, the number a parameter keeps in
// IDSPR.
qint64 addBook(SqliteDb& db, const QString& name)
{
    db.exec(QStringLiteral("INSERT INTO USER_SPR_TYPE (NAME_SPR) VALUES (?)"), {name});
    return db.lastInsertId();
}

// KOD|IS_DOC|NAME_PARAM|TYPE_PARAM|IDSPR|POS of every parameter.
QStringList params(SqliteDb& db)
{
    QStringList out;
    // Ordering by key puts the newest parameter last, which lets tests check params(db).last()
    // right after an addition. One entry reads like "5|0|Срок|DATE|0|3".
    const SqlRows rows = db.select(QStringLiteral(
        "SELECT KOD, IS_DOC, NAME_PARAM, TYPE_PARAM, IDSPR, POS FROM USER_PARAMS ORDER BY KOD"));
    for (const QVariantList& r : rows.rows) {
        QStringList cells;
        for (const QVariant& v : r)
            cells << v.toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Finds the column a parameter has in a register list; kind 0 is the internal list and 1 the
// correspondence list. The result is null when there is no such column, and the tests use that as
// the answer. The prefix must match the grid's column names letter for letter, odd spelling
// included.
GridColumn* listColumn(TestProgram& p, int kind, qint64 param)
{
    return p->use<RegisterViews>().grid(kRegisters[kind])->column(QStringLiteral("ColumsMainTab") + QString::number(param));
}

}  // namespace

// Each slot works on its own program or session; books_ is the only thing they share.
class TestUserParams : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addReplaceDeleteAndTheListColumns();
    void rowLoadsTheEditors();
    void bookChooserAnswersTheRowsName();
    void bookWindows();
    void restrictions();

private:
    std::unique_ptr<Books> books_;
};

void TestUserParams::initTestCase()
{
    books_ = std::make_unique<Books>();
}

// Takes one parameter from creation to deletion and compares three places after each step: the
// stored row, the page's grid and the column in the register list. The key read after the addition
// serves all later steps.
void TestUserParams::addReplaceDeleteAndTheListColumns()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    emptyParams(db);
    UserParamsPage& page = showParams(p);

    // No name: refused for both commands.
    page.edtParamName->clear();
    page.btnParamAdd->click();
    QCOMPARE(p.dialogs->messages, QStringList{"Не указано наименование параметра!"});
    // The refusal must come before any write, so the table is still empty.
    QCOMPARE(params(db), QStringList{});

    retype(page.edtParamName, QStringLiteral("Срок"));
    // These choices give IS_DOC 0, TYPE_PARAM "DATE" and POS 3. No book is involved, so IDSPR is
    // stored as 0.
    page.rbInternal->setChecked(true);
    page.rbDate->setChecked(true);
    page.edtParamPos->setValue(3);
    page.btnParamAdd->click();
    const qint64 key = db.scalar(QStringLiteral("SELECT MAX(KOD) FROM USER_PARAMS")).toLongLong();
    QCOMPARE(params(db), QStringList{QString::number(key) + "|0|Срок|DATE|0|3"});
    QCOMPARE(page.gridParams->rowCount(), 1);
    QCOMPARE(page.gridParams->value(0, "IS_DOC_TEXT").toString(), QStringLiteral("Внутренних документов"));
    QCOMPARE(page.gridParams->value(0, "TYPE_TEXT").toString(), QStringLiteral("Дата"));
    // The internal list has the column at once, the correspondence list none; no journal rows.
    QVERIFY(p->DocParamColumns.contains(QStringLiteral("val_%1").arg(key)));
    QVERIFY(!p->LtrParamColumns.contains(QStringLiteral("val_%1").arg(key)));
    QVERIFY(listColumn(p, 0, key));
    QCOMPARE(listColumn(p, 0, key)->caption(), QStringLiteral("Срок"));
    QVERIFY(!listColumn(p, 1, key));
    QCOMPARE(journal(db), QStringList{});

    // Another type keeps the stored values; the name reaches the column.
    db.exec(QStringLiteral("INSERT INTO DOC_PARAMS (IDDOC, IDPARAM, VALUE_PARAM) VALUES (7, ?, 'abc')"), {key});
    // The click loads the row into the editors. Only type and name are changed after that, so the
    // key, the register and position 3 must come back unaltered.
    clickRow(page.gridParams, 0);
    page.rbText->setChecked(true);
    retype(page.edtParamName, QStringLiteral("Срок сдачи"));
    page.btnParamReplace->click();
    QCOMPARE(params(db), QStringList{QString::number(key) + "|0|Срок сдачи|TEXT|0|3"});
    // Changing DATE to TEXT neither converts nor removes what documents already hold: 'abc' is
    // still there.
    QCOMPARE(db.scalar(QStringLiteral("SELECT VALUE_PARAM FROM DOC_PARAMS")).toString(), QStringLiteral("abc"));
    QCOMPARE(listColumn(p, 0, key)->caption(), QStringLiteral("Срок сдачи"));

    // The other register, or no name: refused, nothing changed.
    p.dialogs->messages.clear();
    clickRow(page.gridParams, 0);
    page.rbLtr->setChecked(true);
    page.btnParamReplace->click();
    // The register is put back before the name is emptied, so each attempt breaks one rule and
    // each message can be tied to its cause.
    page.rbInternal->setChecked(true);
    page.edtParamName->clear();
    page.btnParamReplace->click();
    QCOMPARE(p.dialogs->messages, (QStringList{"Нельзя изменить принадлежность параметра к виду документа!",
                                               "Не указано наименование параметра!"}));
    QCOMPARE(params(db), QStringList{QString::number(key) + "|0|Срок сдачи|TEXT|0|3"});

    // Delete: only on "Да"; the stored values stay, the column goes.
    QString question;
    // The cancelled question must leave the parameter in place; the same click is then repeated
    // with "btnYes".
    answerQuestion(*p.dialogs, QStringLiteral("btnCancel"), &question);
    page.btnParamDelete->click();
    QCOMPARE(question, QStringLiteral("Удалить параметр?"));
    QCOMPARE(params(db).size(), 1);
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"));
    page.btnParamDelete->click();
    QCOMPARE(params(db), QStringList{});
    QCOMPARE(page.gridParams->rowCount(), 0);
    // The value of document 7 outlives its parameter and still carries the old key.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_PARAMS")).toInt(), 1);
    QVERIFY(!listColumn(p, 0, key));
    QVERIFY(!p->DocParamColumns.contains(QStringLiteral("val_%1").arg(key)));

    // An empty list: nothing to delete; a new parameter never takes the old key.
    page.btnParamDelete->click();
    retype(page.edtParamName, QStringLiteral("Новый"));
    page.btnParamAdd->click();
    // Since old values stay behind, reusing the key would attach 'abc' to the new parameter. A
    // plain SQLite rowid would restart at 1 once the table is empty, so the key has to come from a
    // counter that remembers.
    QVERIFY(db.scalar(QStringLiteral("SELECT KOD FROM USER_PARAMS")).toLongLong() > key);
    // No dialog was left without an answer, so the delete click on the empty list asked nothing.
    QVERIFY(p.dialogs->unanswered.isEmpty());
    p->windows().find<ReferenceBooksWindow>()->hide();
}

// Checks how a stored row is translated into the editors, including values the page itself would
// not offer.
void TestUserParams::rowLoadsTheEditors()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    emptyParams(db);
    const qint64 book = addBook(db, QStringLiteral("Города"));
    // The three rows are a plain internal parameter, one that draws on a book, and one with
    // register 5 and a type the page does not know.
    db.exec(QStringLiteral("INSERT INTO USER_PARAMS (IS_DOC, NAME_PARAM, TYPE_PARAM, IDSPR, POS) VALUES "
                           "(0, 'Сумма', 'FLOAT', 0, 1), (1, 'Город', 'SPR', ?, 2), (5, 'Старое', 'ЧТО-ТО', 0, 3)"),
                {book});
    UserParamsPage& page = showParams(p);
    // The book's name is looked up through IDSPR; key 0 matches no book and gives an empty cell.
    // In the next check register 5 likewise has no text of its own.
    QCOMPARE(column(page.gridParams, "NAME_SPR"), (QStringList{"", "Города", ""}));
    QCOMPARE(column(page.gridParams, "IS_DOC_TEXT"), (QStringList{"Внутренних документов", "Внешних документов", ""}));

    clickRow(page.gridParams, 0);
    QVERIFY(page.rbInternal->isChecked() && page.rbFloat->isChecked());
    QCOMPARE(page.edtParamPos->value(), 1);
    // Moving with the keyboard loads all the editors, just as a click does. In the departments
    // window the keyboard brings the name alone.
    keyDown(page.gridParams);
    QVERIFY(page.rbLtr->isChecked() && page.rbSpr->isChecked());
    QCOMPARE(page.edtParamName->text(), QStringLiteral("Город"));
    QCOMPARE(page.edtParamBook->text(), QStringLiteral("Города"));
    // The page keeps the key beside the visible name, because the name alone would not identify
    // the book to be stored.
    QCOMPARE(page.bookKey, book);
    keyDown(page.gridParams);
    // Any register other than 0 is correspondence; an unknown type reads as text; the book is forgotten.
    QVERIFY(page.rbLtr->isChecked() && page.rbText->isChecked());
    QCOMPARE(page.edtParamBook->text(), QString());
    QCOMPARE(page.bookKey, 0);
    // The editors are never disabled on this tab.
    p->windows().find<ReferenceBooksWindow>()->PageControlChange();
    // PageControlChange() is called on the host to show that a tab change neither locks the
    // editors nor clears the text in them.
    QVERIFY(page.edtParamName->isEnabled());
    QCOMPARE(page.edtParamName->text(), QStringLiteral("Старое"));
    p->windows().find<ReferenceBooksWindow>()->hide();
}

// Follows the book from the chooser window into the page and on into the stored parameter. What
// comes back must be the name of the chosen row, not the text standing in the chooser's editor.
void TestUserParams::bookChooserAnswersTheRowsName()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    emptyParams(db);
    addBook(db, QStringLiteral("Города"));
    const qint64 streets = addBook(db, QStringLiteral("Улицы"));
    UserParamsPage& page = showParams(p);

    // "Справочник" without a book: IDSPR 0.
    retype(page.edtParamName, QStringLiteral("Без книги"));
    page.rbSpr->setChecked(true);
    page.btnParamAdd->click();
    // The tail reads type, book, position: a parameter of type SPR may be saved without a book.
    QVERIFY(params(db).last().endsWith(QStringLiteral("|SPR|0|0")));

    // The book chosen with the keyboard only, its name edited before "Выбрать": the row's name comes back.
    p.dialogs->onModal([](QDialog& d) {
        // The cast is unchecked and holds because the action triggered below opens the book
        // chooser and no other dialog.
        auto& w = static_cast<UserBooksWindow&>(d);
        keyDown(w.gridBooks);
        QCOMPARE(w.edtBookName->text(), QStringLiteral("Улицы"));
        // The text is changed without pressing the replace button, so neither the row nor the
        // database may take it over.
        w.edtBookName->setText(QStringLiteral("исправлено"));
        w.btnChoose->click();
    });
    // trigger() returns only after the chooser has closed, so the callback above had to be
    // registered first.
    page.actParamBook->trigger();
    QCOMPARE(page.edtParamBook->text(), QStringLiteral("Улицы"));
    QCOMPARE(page.bookKey, streets);
    // Closed without a choice: the remembered book stays.
    p.dialogs->onModal([](QDialog&) {});
    page.actParamBook->trigger();
    QCOMPARE(page.bookKey, streets);
    // Choosing must not save the edited text: the book is still called "Улицы" in its table.
    QCOMPARE(db.scalar(QStringLiteral("SELECT NAME_SPR FROM USER_SPR_TYPE WHERE KOD = ?"), {streets}).toString(),
             QStringLiteral("Улицы"));

    retype(page.edtParamName, QStringLiteral("Улица"));
    // The type is still SPR and the page still remembers the book, so the new row ends in "|SPR|",
    // the key of "Улицы" and "|0".
    page.btnParamAdd->click();
    QVERIFY(params(db).last().endsWith(QStringLiteral("|SPR|%1|0").arg(streets)));
    // A deleted book leaves its parameters with an empty book column.
    db.exec(QStringLiteral("DELETE FROM USER_SPR_TYPE WHERE KOD = ?"), {streets});
    // The book was removed with SQL, which the page cannot notice, so it is told to read again.
    // Both parameters must stay listed: a query that demanded a matching book would lose them.
    page.load();
    QCOMPARE(column(page.gridParams, "NAME_SPR"), (QStringList{"", ""}));
    p->windows().find<ReferenceBooksWindow>()->hide();
}

// Works the list of books and the list of one book's values, each in its own window. The values
// window shows a single book at a time, chosen by a key that its caller sets.
void TestUserParams::bookWindows()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    emptyParams(db);
    auto& books = *p->windows().find<UserBooksWindow>(QStringLiteral("TFormUserTypeSpr"));
    auto& values = *p->windows().find<UserBookValuesWindow>(QStringLiteral("TFormUserSPR"));

    books.show();
    QApplication::processEvents();
    books.edtBookName->clear();
    books.btnAdd->click();  // an empty name adds nothing
    retype(books.edtBookName, QStringLiteral("Города"));
    books.btnAdd->click();
    retype(books.edtBookName, QStringLiteral("Улицы"));
    books.btnAdd->click();
    QCOMPARE(column(books.gridBooks, "NAME_SPR"), (QStringList{"Города", "Улицы"}));
    clickRow(books.gridBooks, 0);
    retype(books.edtBookName, QStringLiteral("Города России"));
    books.btnReplace->click();
    QCOMPARE(column(books.gridBooks, "NAME_SPR"), (QStringList{"Города России", "Улицы"}));
    // The keys are taken from the grid while the rows are at hand; the values window and the last
    // count need them once this window is hidden.
    const qint64 cities = books.gridBooks->key(0).toLongLong();
    const qint64 streets = books.gridBooks->key(1).toLongLong();
    books.hide();

    // A value of the other book. It must stay out of the first list below and be the only one in
    // the second.
    db.exec(QStringLiteral("INSERT INTO USER_SPR_VALUE (IDSPR, SPR_VALUE) VALUES (?, 'Ленина')"), {streets});
    // Set before show(), because the showing loads the list for this key.
    values.ValueBookKey = cities;
    values.show();
    QApplication::processEvents();
    retype(values.edtBookValue, QStringLiteral("Тверь"));
    values.btnAdd->click();
    retype(values.edtBookValue, QStringLiteral("Омск"));
    values.btnAdd->click();
    QCOMPARE(column(values.gridValues, "SPR_VALUE"), (QStringList{"Тверь", "Омск"}));
    // A double click chooses nothing; "Выбрать" does.
    doubleClickRow(values.gridValues, 1);
    QCOMPARE(values.ChosenBookValue, QString());
    QVERIFY(values.isVisible());
    // The double click did not choose, but it did make row 1 current, so the button answers
    // "Омск".
    values.btnChoose->click();
    QCOMPARE(values.ChosenBookValue, QStringLiteral("Омск"));
    // The next showing starts empty.
    values.ValueBookKey = streets;
    values.show();
    QApplication::processEvents();
    // The earlier choice and the text in the editor are both dropped, so a caller cannot take the
    // last answer for a new one.
    QCOMPARE(values.ChosenBookValue, QString());
    QCOMPARE(values.edtBookValue->text(), QString());
    QCOMPARE(column(values.gridValues, "SPR_VALUE"), QStringList{"Ленина"});
    QString question;
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"), &question);
    // No row was clicked since the showing: the only row is already current and can be deleted at
    // once.
    values.btnDelete->click();
    QCOMPARE(question, QStringLiteral("Удалить значение?"));
    QCOMPARE(values.gridValues->rowCount(), 0);
    values.hide();

    // Deleting a book asks, and leaves its values.
    books.show();
    QApplication::processEvents();
    answerQuestion(*p.dialogs, QStringLiteral("btnCancel"), &question);
    books.btnDelete->click();
    QCOMPARE(question, QStringLiteral("Удалить справочник?"));
    QCOMPARE(books.gridBooks->rowCount(), 2);
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"));
    books.btnDelete->click();
    QCOMPARE(books.gridBooks->rowCount(), 1);
    // "Тверь" and "Омск" are still stored: deleting from the list of books does not clear
    // USER_SPR_VALUE.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM USER_SPR_VALUE WHERE IDSPR = ?"), {cities}).toInt(), 2);
    books.hide();
    // Nothing done to books or their values is written to the journal.
    QCOMPARE(journal(db), QStringList{});
}

// Logs in once per restriction and compares the state of the page's toolbar. Each case needs a new
// session, because the rights of one login must not carry over into the next.
void TestUserParams::restrictions()
{
    // toolBar is the expected enabled state of the toolbar for a user who has value stored in the
    // given restriction column.
    struct Case {
        QString column;
        QString value;
        bool toolBar;
    };
    // The first three lock the toolbar: the parameter right itself, and a restriction on either
    // kind of document, even one that reads "Редактирование". Restrictions on the books or the
    // document types leave it usable.
    const QList<Case> cases{
        {QStringLiteral("IS_MAIN_PARAM"), QStringLiteral("1"), false},
        {QStringLiteral("IS_DOC"), QStringLiteral("Редактирование"), false},
        {QStringLiteral("IS_LTR"), QStringLiteral("Только просмотр"), false},
        {QStringLiteral("IS_SPR"), QStringLiteral("1"), true},
        {QStringLiteral("TYPEDOC"), QStringLiteral("1"), true},
    };
    for (const Case& c : cases) {
        LoggedInSession s;
        const qint64 user = s.addUser(QStringLiteral("Петров"));
        // Stored before login(), so that the session starts with the restriction in place.
        s.setRestriction(user, c.column, c.value);
        s.login(user);
        // The window is not shown here. isEnabled() does not depend on visibility, so the page can
        // be checked as the login left it.
        UserParamsPage& page = *s.p->windows().find<ReferenceBooksWindow>()->Params;
        auto* bar = s.p->windows().find<ReferenceBooksWindow>()->findChild<QWidget*>(QStringLiteral("toolBarParams"));
        // Found by object name, so a renamed toolbar gives null; this check stops the test before
        // the pointer is used.
        QVERIFY(bar);
        // Names the column on failure, as the loop would otherwise hide which case broke. A
        // failure leaves the function, so later cases are not run.
        QVERIFY2(bar->isEnabled() == c.toolBar, qPrintable(c.column));
        // The editors and the book button stay usable.
        QVERIFY(page.edtParamName->isEnabled());
        QVERIFY(page.actParamBook->isEnabled());
    }
}

QTEST_MAIN(TestUserParams)
#include "test_user_params.moc"
