/*
 * Drives the small reference-book windows for statuses, event types and departments through their
 * real buttons, and checks what the user sees against what the database holds. Each test takes its
 * own program from the shared books_ object, seeds tables with plain SQL, and only then shows the
 * window, since the lists are read on showing. A click that opens a dialog does not return until
 * the dialog closes, so the answer is prepared on the program's dialogs object before the click.
 * Selections are checked by running a window modally with a callback that plays the user. The last
 * test makes the database refuse writes and checks that nothing moves.
 */
#include "platform_ui/grid/grid.h"
#include "refbooks/departments_window.h"
#include "refbooks/event_types_window.h"
#include "refbooks/refbook_support.h"
#include "refbooks/reference_books.h"
#include "refbooks/statuses_window.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace refbook_test;

namespace {

// Turns each record into one string with its cells joined by "/", so a whole result compares
// against a literal list. NULL is spelled out because a null variant would otherwise print as an
// empty text: "Совещание/NULL" and "Планёрка/0" differ only in that cell.
QStringList rows(SqliteDb& db, const QString& sql)
{
    QStringList list;
    for (const QVariantList& row : db.select(sql).rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        list << cells.join(QLatin1Char('/'));
    }
    return list;
}

}  // namespace

// Qt Test runs initTestCase first and then the other slots in the order declared here. The tests
// share only books_, so none relies on rows left by another.
class TestSmallBooks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statuses();
    void statusChoice();
    void embeddedStatusBook();
    void eventTypes();
    void departmentsWindow();
    void failedWritesAreShown();

private:
    // Built once in initTestCase and kept until the test object goes; every test calls program()
    // on it for a program of its own.
    std::unique_ptr<Books> books_;
};

void TestSmallBooks::initTestCase()
{
    books_ = std::make_unique<Books>();
}

// Walks one status through its whole life: added, renamed, marked as deleted, then left behind by
// a switch to the other kind. Later steps rely on the current row left by earlier ones, so their
// order matters.
void TestSmallBooks::statuses()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    // One row per case: live, IS_DEL unset, deleted, and live of the other type. Only the first
    // may show in the list of type 2, so a NULL mark hides a status here, while the event types
    // treat NULL as live.
    db.exec(QStringLiteral("INSERT INTO [SPR_STATUS] ([STATUS_NAME], [STATUS_TYPE], [IS_DEL]) VALUES "
                           "('Действует', 2, 0), ('Без отметки', 2, NULL), ('Удалён', 2, 1), ('Внутренний', 1, 0)"));
    StatusesWindow& w = *p->windows().find<StatusesWindow>();
    QCOMPARE(w.windowTitle(), QStringLiteral("Справочник. Статус документа"));
    // The register is set before showing because the showing picks the radio button and the list
    // from it. The key 5 is a leftover from an imagined earlier choice; it has to be 0 once the
    // window is up.
    w.StatusRegister = Register::Correspondence;
    w.ChosenStatusKey = 5;
    w.show();
    QCOMPARE(w.ChosenStatusKey, 0);
    QVERIFY(w.rbExternal->isChecked());
    QVERIFY(!w.rbInternal->isChecked());
    QCOMPARE(column(w.gridStatuses, QStringLiteral("STATUS_NAME")), QStringList{QStringLiteral("Действует")});

    // Added with IS_DEL 0; an empty or cancelled input adds nothing.
    InputSeen seen;
    answerInput(*p.dialogs, QStringLiteral("Архив"), &seen);
    w.btnAdd->click();
    QCOMPARE(seen.caption, QStringLiteral("Добавление статуса"));
    answerInput(*p.dialogs, QString());
    w.btnAdd->click();
    answerInput(*p.dialogs, QStringLiteral(""));
    w.btnAdd->click();
    // The four seeded rows took keys 1 to 4, so KOD > 4 leaves just what the three clicks on
    // btnAdd wrote: one row, with type 2 taken from the list being shown.
    QCOMPARE(rows(db, QStringLiteral("SELECT [STATUS_NAME], [STATUS_TYPE], [IS_DEL] FROM [SPR_STATUS] WHERE [KOD] > 4")),
             QStringList{QStringLiteral("Архив/2/0")});
    QCOMPARE(column(w.gridStatuses, QStringLiteral("STATUS_NAME")),
             (QStringList{QStringLiteral("Действует"), QStringLiteral("Архив")}));
    // The cursor must land on the added row. The replace step below selects nothing itself and
    // renames whatever is current.
    QCOMPARE(w.gridStatuses->value(w.gridStatuses->currentRow(), QStringLiteral("STATUS_NAME")).toString(),
             QStringLiteral("Архив"));

    // Replaced with the current name offered.
    answerInput(*p.dialogs, QStringLiteral("Архивный"), &seen);
    w.btnReplace->click();
    QCOMPARE(seen.caption, QStringLiteral("Замена статуса"));
    QCOMPARE(seen.shown, QStringLiteral("Архив"));
    answerInput(*p.dialogs, QStringLiteral(""));
    w.btnReplace->click();
    QCOMPARE(column(w.gridStatuses, QStringLiteral("STATUS_NAME")),
             (QStringList{QStringLiteral("Действует"), QStringLiteral("Архивный")}));

    // Deleting keeps the row, marked.
    QString asked;
    answerQuestion(*p.dialogs, QStringLiteral("btnCancel"), &asked);
    w.btnDelete->click();
    QCOMPARE(asked, QStringLiteral("Удалить статус \"Архивный\"?"));
    QCOMPARE(w.gridStatuses->rowCount(), 2);
    // Row 1 is "Архивный", after "Действует" in row 0. It is selected again so that the deletion
    // does not depend on where the cancelled question left the cursor.
    w.gridStatuses->setCurrentRow(1);
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"));
    w.btnDelete->click();
    // The record survives with IS_DEL 1, and the list, which filters on that mark, drops it.
    QCOMPARE(rows(db, QStringLiteral("SELECT [STATUS_NAME], [IS_DEL] FROM [SPR_STATUS] WHERE [KOD] > 4")),
             QStringList{QStringLiteral("Архивный/1")});
    QCOMPARE(column(w.gridStatuses, QStringLiteral("STATUS_NAME")), QStringList{QStringLiteral("Действует")});

    // The kind buttons switch the list and forget a choice.
    w.ChosenStatusKey = 9;
    // The 9 set just above must fall back to 0: a key picked from one kind's list would not belong
    // to the list now shown.
    w.rbInternal->click();
    QCOMPARE(w.StatusRegister, Register::Internal);
    QCOMPARE(w.ChosenStatusKey, 0);
    QCOMPARE(column(w.gridStatuses, QStringLiteral("STATUS_NAME")), QStringList{QStringLiteral("Внутренний")});
    // Adding, renaming and deleting statuses write no journal rows, unlike the same changes to
    // departments.
    QVERIFY(journal(db).isEmpty());
    // No prepared answer may be left over; one that remained would mean that a dialog expected
    // above did not open.
    QVERIFY(!p.dialogs->pendingScript());
}

// Runs the window modally, as a caller asking for a status would. The callback is registered first
// because execModal returns only after the window has closed; when the callback leaves it open,
// the result is Rejected.
void TestSmallBooks::statusChoice()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    StatusesWindow& w = *p->windows().find<StatusesWindow>();

    // An empty list: "Выбрать" does nothing.
    w.StatusRegister = Register::Internal;
    // Visibility has to be checked inside the callback, as the window is closed by the time
    // execModal returns. A QVERIFY failing in a lambda leaves only the lambda: the failure is
    // recorded, but the test goes on.
    p.dialogs->onModal([&](QDialog&) {
        w.btnChoose->click();
        QVERIFY(w.isVisible());
    });
    QCOMPARE(p.dialogs->execModal(w), int(QDialog::Rejected));
    QCOMPARE(w.ChosenStatusKey, 0);

    db.exec(QStringLiteral("INSERT INTO [SPR_STATUS] ([STATUS_NAME], [STATUS_TYPE], [IS_DEL]) VALUES ('Черновик', 1, 0), "
                           "('Подписан', 1, 0)"));
    // After a two-row INSERT, SQLite reports the key of the last row, which is "Подписан".
    const qint64 signedKey = db.lastInsertId();
    // The rows were inserted after the first, empty showing, so finding row 1 also proves that
    // each showing reads the list anew.
    p.dialogs->onModal([&](QDialog&) {
        clickRow(w.gridStatuses, 1);
        w.btnChoose->click();
    });
    QCOMPARE(p.dialogs->execModal(w), int(QDialog::Accepted));
    QCOMPARE(w.ChosenStatusKey, signedKey);
    QCOMPARE(w.ChosenStatusName, QStringLiteral("Подписан"));

    p.dialogs->onModal([&](QDialog&) { doubleClickRow(w.gridStatuses, 0); });
    QCOMPARE(p.dialogs->execModal(w), int(QDialog::Accepted));
    QCOMPARE(w.ChosenStatusName, QStringLiteral("Черновик"));

    // Shown again and closed: the key is reset.
    p.dialogs->onModal([](QDialog&) {});
    p.dialogs->execModal(w);
    QCOMPARE(w.ChosenStatusKey, 0);
}

// Checks the status book that lives on a tab of the reference-books window: a separate
// StatusesWindow object that must behave as part of its host and not as a dialog.
void TestSmallBooks::embeddedStatusBook()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    db.exec(QStringLiteral("INSERT INTO [SPR_STATUS] ([STATUS_NAME], [STATUS_TYPE], [IS_DEL]) VALUES ('Черновик', 1, 0)"));
    ReferenceBooksWindow& f = *p->windows().find<ReferenceBooksWindow>();
    QVERIFY(!f.StatusBook);
    f.PageControlChange();
    f.show();
    QApplication::processEvents();
    StatusesWindow* book = f.StatusBook;
    QVERIFY(book);
    // The standalone window is another object, so a register or key set there for choosing does
    // not reach the embedded book.
    QVERIFY(book != p->windows().find<StatusesWindow>());
    f.PageControl->setCurrentWidget(f.tabStatuses);
    QVERIFY(book->isVisible());
    // window() returns the top-level ancestor. Getting the host back shows that the book is an
    // ordinary child widget, although its class can also run as a dialog.
    QCOMPARE(book->window(), static_cast<QWidget*>(&f));
    QVERIFY(book->btnChoose->isHidden());
    QCOMPARE(column(book->gridStatuses, QStringLiteral("STATUS_NAME")), QStringList{QStringLiteral("Черновик")});

    // A double click chooses nothing there; Escape closes the reference-book window, not the book inside it.
    doubleClickRow(book->gridStatuses, 0);
    QCOMPARE(book->ChosenStatusKey, 0);
    QVERIFY(f.isVisible());
    // The key goes to the grid's view, deep inside the book, and travels up through the parents.
    // The book must let it pass: a dialog that handled Escape itself would vanish and leave an
    // empty tab.
    QTest::keyClick(book->gridStatuses->view(), Qt::Key_Escape);
    QVERIFY(!f.isVisible());
    // isHidden() asks whether the widget itself was hidden, not whether it can be seen. With the
    // host closed the book is invisible, yet it must not count as hidden, or it would stay away
    // when the host is shown again.
    QVERIFY(!book->isHidden());

    // Shown again later, the same book.
    f.show();
    QCOMPARE(f.StatusBook, book);
    QVERIFY(book->isVisible());
}

// Follows the same path as the statuses, with other rules for IS_DEL: an unset mark counts as
// live, a new row is stored with NULL, and a rename writes 0 over it.
void TestSmallBooks::eventTypes()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    db.exec(QStringLiteral("INSERT INTO [TYPENAP] ([NAP_TYPE], [IS_DEL]) VALUES ('Звонок', NULL), ('Встреча', 0), "
                           "('Старый', 1)"));
    EventTypesWindow& w = *p->windows().find<EventTypesWindow>();
    QCOMPARE(w.windowTitle(), QStringLiteral("Типы событий"));
    w.ChosenEventTypeKey = 4;
    w.show();
    QCOMPARE(w.ChosenEventTypeKey, 0);
    QCOMPARE(column(w.gridEventTypes, QStringLiteral("NAP_TYPE")),
             (QStringList{QStringLiteral("Звонок"), QStringLiteral("Встреча")}));

    InputSeen seen;
    answerInput(*p.dialogs, QStringLiteral("Совещание"), &seen);
    w.btnAdd->click();
    QCOMPARE(seen.caption, QStringLiteral("Добавление типа события"));
    answerInput(*p.dialogs, QStringLiteral(""));
    w.btnAdd->click();
    // The seeded rows hold keys 1 to 3, so KOD > 3 picks the added one.
    QCOMPARE(rows(db, QStringLiteral("SELECT [NAP_TYPE], [IS_DEL] FROM [TYPENAP] WHERE [KOD] > 3")),
             QStringList{QStringLiteral("Совещание/NULL")});
    // The new type comes last and is current, which the rename below relies on: it offers
    // "Совещание" without any row being clicked.
    QCOMPARE(column(w.gridEventTypes, QStringLiteral("NAP_TYPE")).last(), QStringLiteral("Совещание"));

    answerInput(*p.dialogs, QStringLiteral("Планёрка"), &seen);
    w.btnReplace->click();
    QCOMPARE(seen.caption, QStringLiteral("Замена типа события"));
    QCOMPARE(seen.shown, QStringLiteral("Совещание"));
    QCOMPARE(rows(db, QStringLiteral("SELECT [NAP_TYPE], [IS_DEL] FROM [TYPENAP] WHERE [KOD] > 3")),
             QStringList{QStringLiteral("Планёрка/0")});

    QString asked;
    w.gridEventTypes->setCurrentRow(0);
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"), &asked);
    w.btnDelete->click();
    QCOMPARE(asked, QStringLiteral("Удалить тип события \"Звонок\"?"));
    QCOMPARE(rows(db, QStringLiteral("SELECT [IS_DEL] FROM [TYPENAP] WHERE [NAP_TYPE] = 'Звонок'")),
             QStringList{QStringLiteral("1")});
    QCOMPARE(column(w.gridEventTypes, QStringLiteral("NAP_TYPE")),
             (QStringList{QStringLiteral("Встреча"), QStringLiteral("Планёрка")}));
    // The window is still open from the steps above. Hiding it lets execModal start a showing of
    // its own, which resets the key.
    w.hide();

    // Chosen by "Выбрать" or a double click; the caller reads the name from the current row.
    const qint64 meeting = db.scalar(QStringLiteral("SELECT [KOD] FROM [TYPENAP] WHERE [NAP_TYPE] = 'Встреча'")).toLongLong();
    p.dialogs->onModal([&](QDialog&) { doubleClickRow(w.gridEventTypes, 0); });
    QCOMPARE(p.dialogs->execModal(w), int(QDialog::Accepted));
    QCOMPARE(w.ChosenEventTypeKey, meeting);
    // The window has closed by now, but its grid must keep the current row, since the name is read
    // from there. The status window instead leaves the name in ChosenStatusName.
    QCOMPARE(w.currentEventTypeName(), QStringLiteral("Встреча"));
    p.dialogs->onModal([&](QDialog&) {
        clickRow(w.gridEventTypes, 1);
        w.btnChoose->click();
    });
    p.dialogs->execModal(w);
    QCOMPARE(w.currentEventTypeName(), QStringLiteral("Планёрка"));
    p.dialogs->onModal([](QDialog&) {});
    p.dialogs->execModal(w);
    QCOMPARE(w.ChosenEventTypeKey, 0);
    QVERIFY(journal(db).isEmpty());
}

// Covers the department list, its editor and its journal. A department is tied to its users by
// name, not by key, so a rename has to reach two tables.
void TestSmallBooks::departmentsWindow()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    // DOP1 '1' is what puts a DOLGNOST row on this list. "Кассир", inserted below without it, must
    // not appear.
    for (const char* name : {"Бухгалтерия", "Склад"})
        db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG], [DOP1]) VALUES (?, '1')"), {QString::fromUtf8(name)});
    db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG]) VALUES ('Кассир')"));
    db.exec(QStringLiteral("INSERT INTO [USERS] ([NAME_US], [GRUP_USERS]) VALUES ('Кладовщик', 'Склад')"));
    DepartmentsWindow& w = *p->windows().find<DepartmentsWindow>();
    QCOMPARE(w.windowTitle(), QStringLiteral("Подразделения"));
    w.ChosenDepartment = QStringLiteral("старое");
    w.show();
    QApplication::processEvents();
    QVERIFY(w.ChosenDepartment.isEmpty());
    QVERIFY(w.btnChoose->isHidden());
    QVERIFY(!w.btnAdd->isHidden());
    QCOMPARE(column(w.gridDepartments, QStringLiteral("DOLG")),
             (QStringList{QStringLiteral("Бухгалтерия"), QStringLiteral("Склад")}));
    QVERIFY(!w.edtDepartment->isEnabled());
    QVERIFY(!w.btnReplace->isEnabled());

    // The keyboard loads the name only; a click also enables the editor and the changes.
    keyDown(w.gridDepartments);
    // Moving down from row 0 reaches "Склад" in row 1.
    QCOMPARE(w.edtDepartment->text(), QStringLiteral("Склад"));
    QVERIFY(!w.edtDepartment->isEnabled());
    clickRow(w.gridDepartments, 1);
    QVERIFY(w.edtDepartment->isEnabled());
    QVERIFY(w.btnReplace->isEnabled());
    QVERIFY(w.btnDelete->isEnabled());

    // A rename to a name in use is refused; another renames the users of the department too.
    retype(w.edtDepartment, QStringLiteral("БУХГАЛТЕРИЯ"));
    w.btnReplace->click();
    // "БУХГАЛТЕРИЯ" differs from the stored name in case alone, so the comparison must fold
    // Cyrillic letters. SQLite's built-in case folding covers ASCII only and would let the
    // duplicate through.
    QCOMPARE(p.dialogs->messages, QStringList{QStringLiteral("Подразделение с данным наименованием уже существует!")});
    retype(w.edtDepartment, QStringLiteral("Логистика"));
    w.btnReplace->click();
    QCOMPARE(rows(db, QStringLiteral("SELECT [GRUP_USERS] FROM [USERS] WHERE [NAME_US] = 'Кладовщик'")),
             QStringList{QStringLiteral("Логистика")});
    QCOMPARE(column(w.gridDepartments, QStringLiteral("DOLG")),
             (QStringList{QStringLiteral("Бухгалтерия"), QStringLiteral("Логистика")}));

    // "Добавить" takes the editor's text; a blank one adds nothing.
    clickRow(w.gridDepartments, 0);
    retype(w.edtDepartment, QStringLiteral(" "));
    w.btnAdd->click();
    QCOMPARE(w.gridDepartments->rowCount(), 2);
    retype(w.edtDepartment, QStringLiteral("Архив"));
    w.btnAdd->click();
    // "Архив" was inserted last yet stands first: the list is ordered by name. The row numbers
    // used below follow from this.
    QCOMPARE(column(w.gridDepartments, QStringLiteral("DOLG")),
             (QStringList{QStringLiteral("Архив"), QStringLiteral("Бухгалтерия"), QStringLiteral("Логистика")}));
    // The key is read now, while the row exists, because both journal texts need it after the
    // deletion. Asking for DOP1 '1' also proves that the added row carries the mark of this list.
    const qint64 archive =
        db.scalar(QStringLiteral("SELECT [Код] FROM [DOLGNOST] WHERE [DOLG] = 'Архив' AND [DOP1] = '1'")).toLongLong();

    QString asked;
    clickRow(w.gridDepartments, 0);
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"), &asked);
    w.btnDelete->click();
    QCOMPARE(asked, QStringLiteral("Удалить подразделение?"));
    QCOMPARE(w.gridDepartments->rowCount(), 2);
    // Three rows in the order of the work: rename, addition, deletion. The refused rename and the
    // blank addition left none.
    const QStringList written = journal(db);
    QCOMPARE(written.size(), 3);
    // Only the beginning is compared; what follows the new name is left open. The two spaces
    // before "с" belong to the stored text.
    QVERIFY(written.at(0).startsWith(
        QStringLiteral("Изменение подразделения в справочнике | Изменено подразделение в справочнике  с Склад на "
                       "Логистика | ")));
    QCOMPARE(written.at(1), QStringLiteral("Добавление подразделения в справочник | Добавлено подразделение в "
                                           "справочник : Архив | %1 | SPRPODRAZ | Администратор")
                                .arg(archive));
    QCOMPARE(written.at(2), QStringLiteral("Удаление подразделения из справочника | Удалено подразделение из "
                                           "справочника : Архив | %1 | SPRPODRAZ | Администратор")
                                .arg(archive));
    w.hide();

    // A double click chooses; the key is the current row's.
    p.dialogs->onModal([&](QDialog&) { doubleClickRow(w.gridDepartments, 1); });
    // With "Архив" gone, row 1 is "Логистика".
    QCOMPARE(p.dialogs->execModal(w), int(QDialog::Accepted));
    QCOMPARE(w.ChosenDepartment, QStringLiteral("Логистика"));
    QCOMPARE(w.currentDepartmentKey().toLongLong(),
             db.scalar(QStringLiteral("SELECT [Код] FROM [DOLGNOST] WHERE [DOLG] = 'Логистика'")).toLongLong());
    p.dialogs->onModal([](QDialog&) {});
    QCOMPARE(p.dialogs->execModal(w), int(QDialog::Rejected));
    QVERIFY(w.ChosenDepartment.isEmpty());
}

// The three buttons go through one loop, so adding, renaming and deleting are held to the same
// behaviour on a database error.
void TestSmallBooks::failedWritesAreShown()
{
    // Every change of DOLGNOST is refused by the database: each button shows the error, and the list, the
    // editor and the journal stay as they were.
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    // The seed row has to go in before the triggers exist, or it would be refused as well.
    db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG], [DOP1]) VALUES ('Склад', '1')"));
    // A SQLite trigger serves a single operation, hence three of them. RAISE(ABORT) undoes the
    // statement and passes on its text, which returns in the message expected below.
    for (const char* op : {"INSERT", "UPDATE", "DELETE"})
        db.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON [DOLGNOST] BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(QString::fromLatin1(op)));
    const QStringList journalBefore = journal(db);
    DepartmentsWindow& w = *p->windows().find<DepartmentsWindow>();
    w.show();
    QApplication::processEvents();
    // Replacing is enabled by a click on a row; without it the clicks in the loop could do nothing
    // and show no error.
    clickRow(w.gridDepartments, 0);
    for (QToolButton* button : {w.btnAdd, w.btnReplace, w.btnDelete}) {
        // Cleared on each pass, so the comparison demands exactly one message from this button.
        p.dialogs->messages.clear();
        // This matters to the deletion, which asks before it touches the database.
        answerQuestion(*p.dialogs, QStringLiteral("btnYes"));
        retype(w.edtDepartment, QStringLiteral("Архив"));
        button->click();
        QCOMPARE(p.dialogs->messages, QStringList{QStringLiteral("DatabaseError: refused")});
        QCOMPARE(column(w.gridDepartments, QStringLiteral("DOLG")), QStringList{QStringLiteral("Склад")});
        // The typed name must survive the failure, so that the user can try again without typing
        // it anew.
        QCOMPARE(w.edtDepartment->text(), QStringLiteral("Архив"));
    }
    QCOMPARE(journal(db), journalBefore);
    // A refused write must also end its transaction. SQLite does not nest transactions, so one
    // left open would make the next BEGIN fail.
    QVERIFY(!db.inTransaction());
    w.hide();
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestSmallBooks)
#include "test_small_books.moc"
