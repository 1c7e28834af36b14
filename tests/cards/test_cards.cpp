/*
 * Drives the document cards of both registers through a logged-in program with scripted dialogs,
 * then checks the widgets and the database rows they leave. A test logs a user in, inserts
 * documents and access rows through TestSession, and opens a card either by the main window's
 * commands or directly with card(). Kind 0 stands for internal documents and kind 1 for
 * correspondence throughout; it selects the table, the widget names and the register code in the
 * access rows. Dialog handlers and answers have to be queued before the click that needs them.
 * Setting savedFlag lets a card close without its question.
 */
#include "app/document_tabs.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "cards/card_openers.h"
#include "cards/document_card.h"
#include "cards/read_marks.h"
#include "cards/section_access.h"
#include "cards/section_main.h"
#include "cards/tab_settings.h"
#include "core/message_dialog.h"
#include "core/program.h"
#include "fixtures/card_session.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/name_book_page.h"
#include "refbooks/reference_books.h"
#include "registers/access_rules.h"
#include "registers/register_lists.h"
#include "users/current_user.h"
#include "users/user_list.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The DOPT6 value that makes an access row a department row. The access list shows the same word
// as the row's type, as in "Подразделение:Склад".
const QString kDept = QStringLiteral("Подразделение");

// The logged-in fixture with documents and access rows made to order.
struct TestSession : CardSession {
    // A document of the register (0 internal, 1 correspondence); answers its Код.
    qint64 addDoc(int kind, const QString& number, const QString& key, const QString& author = QString(),
                  const QString& vids = QStringLiteral("1"))
    {
        // The two registers name the same things differently: the string key is NOM in DOC_V and
        // Nomer in LTR. Access rows refer to a document by that key, not by the Код answered here.
        // For correspondence, vids fills both VIDS and ISV.
        if (kind == 0)
            db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK, USER_ADD, USER_ADD_DATE) "
                                     "VALUES (?, ?, '01.02.2024', 'Все', ?, '2024-02-01 09:05:03')"),
                      {key, number, author});
        else
            db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS, ISV, USER_ADD, "
                                     "USER_ADD_DATE) VALUES (?, ?, '01.02.2024', 'Все', ?, ?, ?, '2024-02-01 09:05:03')"),
                      {key, number, vids, vids, author});
        return db().lastInsertId();
    }
    // Puts a user on a document's access list. DOPT3 is the register as text, "1" for kind 0 and
    // "2" for kind 1, DOPT4 is the document's string key, and DOPT5 is "1" once the user has read
    // it. No type is given, which makes it a user row.
    void addUserRow(int kind, const QString& key, qint64 user, const QString& read = QString())
    {
        db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT3, DOPT4, DOPT5) VALUES (?, ?, ?, ?)"),
                  {QString::number(user), kind == 0 ? "1" : "2", key, read});
    }
    // A department row carries its type in DOPT6 and its name in DOPT7. The key ends with a comma,
    // the same form the card writes when a department is picked.
    void addDeptRow(int kind, const QString& key, const QString& dept)
    {
        db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT3, DOPT4, DOPT6, DOPT7) VALUES ('3,', ?, ?, ?, ?)"),
                  {kind == 0 ? "1" : "2", key, kDept, dept});
    }
    QVariant docValue(int kind, qint64 code, const char* column)
    {
        // Table and column names cannot be bound, so they are put into the text; callers pass
        // fixed names. The answer stays a QVariant so that a test can tell NULL from empty text.
        return db().scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [Код] = ?")
                               .arg(QString::fromLatin1(column), kind == 0 ? "DOC_V" : "LTR"),
                           {code});
    }
    // Joins the three read-mark columns as "listed users who have not read|departments|users who
    // closed it". For example, "5,||7," means user 5 is still to read, no department is listed and
    // user 7 has closed the card. NULL shows as an empty part.
    QString marks(int kind, qint64 code)
    {
        return QStringLiteral("%1|%2|%3")
            .arg(docValue(kind, code, "READ_CHEK").toString(), docValue(kind, code, "ACCESS_IS_GROUP").toString(),
                 docValue(kind, code, "READ_CHEK_GROUP").toString());
    }
    // The register list of every document of the register.
    void loadList(int kind)
    {
        // Ordering by Код makes row numbers follow the order of addDoc calls, so tests can say row
        // 1 for the second document.
        const SqlPart all{kind == 0 ? QStringLiteral("SELECT * FROM DOC_V ORDER BY [Код]")
                                    : QStringLiteral("SELECT * FROM LTR ORDER BY [Код]"),
                          {}};
        if (kind == 0)
            MainForm(p->windows().main())->Registers->OpenDocStatement(all);
        else
            MainForm(p->windows().main())->Registers->OpenLtrStatement(all);
    }
    CardOpeners* openers() { return p->windows().main()->findChild<CardOpeners*>(QStringLiteral("CardOpeners")); }

};

// A page that is not found counts as not shown. A negative check therefore also passes for a name
// the card does not have, while a positive one fails.
bool tabShown(DocumentCard& card, const QString& tabName)
{
    QWidget* page = card.pages->findChild<QWidget*>(tabName);
    return page && card.pages->isTabVisible(card.pages->indexOf(page));
}

QWidget* named(QWidget& w, const QString& name)
{
    return w.findChild<QWidget*>(name);
}

// Answers the first match, or -1 when no row holds the value; one test uses the -1 to show that a
// deleted document has left the list.
int rowOf(Grid* grid, const QString& field, const QString& value)
{
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->value(row, field).toString() == value)
            return row;
    return -1;
}

// The access list as shown: "Тип:Наименование" per row.
QStringList accessShown(AccessSection& a)
{
    // Rows are listed in the grid's order. A row whose user cannot be found still appears, with
    // nothing after the colon: "Пользователь:".
    QStringList shown;
    for (int row = 0; row < a.grid()->rowCount(); ++row)
        shown << a.grid()->value(row, QStringLiteral("DOPT6_STR")).toString() + QLatin1Char(':')
                     + a.grid()->value(row, QStringLiteral("USER_NAMES")).toString();
    return shown;
}

}  // namespace

// Each test builds its own session, some of them one per kind or case, so the tests depend neither
// on their order nor on rows another test left behind.
class TestCards : public QObject {
    Q_OBJECT
private slots:
    void opensModallyFromEitherList_data();
    void opensModallyFromEitherList();
    void opensInATabClosedByItsOwnCloseAndFreedByTheTimer();
    void quickViewFollowsTheClickedRowWithOneCard();
    void closingAsksUntilSaved();
    void aDocumentDeletedElsewhereIsSaidDeleted();
    void readMarks_data();
    void readMarks();
    void emptyTypeIsAUserRow_data();
    void emptyTypeIsAUserRow();
    void twoUsersClosingOneDocumentKeepBothMarks();
    void tabSettingsHideTabsPerUserAndKind();
    void rightsAndRestrictions();
    void accessTabRule_data();
    void accessTabRule();
    void correspondenceLabelsReadTheListCaptions();
    void journalTabAndExcelButtons();
    void databaseErrorsLeaveTheCardUsable();
    void accessListThroughThePickers_data();
    void accessListThroughThePickers();
    void accessCommandsCheckRights();
};

void TestCards::opensModallyFromEitherList_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("view");
    // The correspondence caption starts with a space, which the comparison includes.
    QTest::newRow("internal") << 0 << QStringLiteral("Документ №Д-7") << QStringLiteral("RzToolButton8");
    QTest::newRow("correspondence") << 1 << QStringLiteral(" Д-7") << QStringLiteral("RzToolButton2");
}

void TestCards::opensModallyFromEitherList()
{
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QString, view);
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Петров"));
    s.login(user);
    s.addDoc(kind, QStringLiteral("Д-6"), QStringLiteral("20240101000006"), QStringLiteral("ivanov"));
    const qint64 code = s.addDoc(kind, QStringLiteral("Д-7"), QStringLiteral("20240101000007"), QStringLiteral("ivanov"));
    s.loadList(kind);
    Grid* list = MainForm(s.p->windows().main())->Registers->grid(kRegisters[kind]);
    // The second row is chosen because a card that ignored the current row and took the first
    // would open Д-6 and be caught.
    list->setCurrentRow(1);

    QString shownCaption, added, edited;
    bool closeShown = false;
    // Runs while the card is open. The card is gone once the command returns, so what the test
    // wants to compare later is copied into locals here.
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& card = static_cast<DocumentCard&>(d);
        shownCaption = card.windowTitle();
        added = card.mainSection->labelUserAdd->text();
        edited = card.mainSection->labelUserEdit->text();
        closeShown = !card.closeButton->isHidden() && !card.saveAndClose->isHidden();
        QCOMPARE(card.documentCode(), code);
        card.closeButton->click();  // "Закрыть" asks "Закрыть документ?"
    });
    // Queued before the click: clickButton comes back only after the modal card has closed, and by
    // then the question has been asked and answered.
    s.answer(QStringLiteral("Да"));
    QVERIFY(clickButton(*s.p->windows().main(), view));
    QCOMPARE(s.p.dialogs->modals.first(), kind == 0 ? QStringLiteral("TDOC") : QStringLiteral("TForm2"));
    QCOMPARE(shownCaption, caption);
    // The stored "2024-02-01 09:05:03" is shown day first and with the hour's leading zero
    // dropped: "01.02.2024 9:05:03".
    QCOMPARE(added, QStringLiteral("Добавлен пользователем : ivanov 01.02.2024 9:05:03"));
    QCOMPARE(edited, QStringLiteral("Изменен пользователем :"));
    QVERIFY(closeShown);
    QCOMPARE(s.questions, QStringList{QStringLiteral("Закрыть документ?")});
    // The card is freed after it closes; its close wrote the read marks.
    QVERIFY(s.p->windows().main()->findChildren<DocumentCard*>().isEmpty());
    // The document has no access rows, so the first two parts stay empty and the closing user is
    // recorded as a reader, with the comma that ends each key.
    QCOMPARE(s.marks(kind, code), QStringLiteral("||%1,").arg(user));

    // A refused access check opens nothing; the menu entry runs the same command.
    s.addUserRow(kind, QStringLiteral("20240101000007"), s.admin);
    // With no access rows the document was open to this user; now that the list names the
    // administrator alone, it is refused. The count is taken after the first card, so an equal
    // count later means that no second card opened.
    const int modals = s.p.dialogs->modals.size();
    QAction* menu = s.p->windows().main()->findChild<QAction*>(kind == 0 ? QStringLiteral("editDocBtn") : QStringLiteral("editLtrBtn"));
    QVERIFY(menu);
    menu->trigger();
    QCOMPARE(s.p.dialogs->modals.size(), modals);
    QCOMPARE(s.p.dialogs->messages.last(), QStringLiteral("У Вас нет прав доступа для редактирования данного документа!"));
}

void TestCards::opensInATabClosedByItsOwnCloseAndFreedByTheTimer()
{
    for (int kind : {0, 1}) {
        TestSession s;
        s.login(s.admin);
        const qint64 code = s.addDoc(kind, QStringLiteral("Н-1"), QStringLiteral("20240101000001"), QString(),
                                     QStringLiteral("2"));
        s.loadList(kind);
        // MainPageDoc and MainPageLtr are cast to a common base because both branches of the
        // conditional must have one type.
        QTabWidget* pages = kind == 0 ? static_cast<QTabWidget*>(MainForm(s.p->windows().main())->MainPageDoc)
                                      : static_cast<QTabWidget*>(MainForm(s.p->windows().main())->MainPageLtr);
        s.p->windows().main()->findChild<QAction*>(kind == 0 ? QStringLiteral("editDocTab") : QStringLiteral("editLtrTab"))->trigger();
        QCOMPARE(pages->count(), 2);
        // Page 0 is the register's list, so the card's page comes second.
        QWidget* page = pages->widget(1);
        QCOMPARE(pages->currentIndex(), 1);
        QCOMPARE(pages->tabText(1), QStringLiteral("Н-1"));
        // The tag follows the card's life: 1 while it is open, 0 once it has closed. The page
        // itself outlives the close until the timer removes it.
        QCOMPARE(page->property("tag").toInt(), 1);
        QCOMPARE(page->property("imageIndex").toInt(), kind == 0 ? 3 : 5);
        // A guarded pointer, because the timer deletes the card later. It turns null at that
        // moment, which is what the test waits for; a plain pointer would dangle.
        QPointer<DocumentCard> card = page->findChild<DocumentCard*>();
        QVERIFY(card);
        QCOMPARE(card->mode(), DocumentCard::Mode::TabPage);
        QCOMPARE(card->documentCode(), code);
        QVERIFY(!card->isWindow());

        // Closing without a save asks; "Отмена" keeps the card.
        s.answer(QStringLiteral("Отмена"));
        // The two ways of closing ask different questions: close() warns about closing without a
        // save, while askAndClose() asks whether to close the document. The list of questions
        // below fixes both the texts and their order.
        card->close();
        QVERIFY(card && !card->isHidden());
        QCOMPARE(page->property("tag").toInt(), 1);

        s.answer(QStringLiteral("Да"));
        card->askAndClose();
        QCOMPARE(s.questions, (QStringList{QStringLiteral("Закрыть без сохранения?"), QStringLiteral("Закрыть документ?")}));
        QCOMPARE(page->property("tag").toInt(), 0);
        // The close marks the page and leaves the deletion to a timer, so the event loop has to
        // run. The wait ends as soon as the card is gone and fails after two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(card.isNull(), 2000);
        QCOMPARE(pages->count(), 1);
    }
}

void TestCards::quickViewFollowsTheClickedRowWithOneCard()
{
    for (int kind : {0, 1}) {
        TestSession s;
        s.login(s.admin);
        CardOpeners* openers = s.openers();
        QVERIFY(openers);
        // On an empty list the panel opens empty; a click does nothing until the card exists.
        s.loadList(kind);
        QVERIFY(clickButton(*s.p->windows().main(), kind == 0 ? QStringLiteral("RzToolButton35") : QStringLiteral("RzToolButton37")));
        QWidget* panel = kind == 0 ? openers->panelFastDoc : openers->panelFastLtr;
        QVERIFY(!panel->isHidden());
        // With no row to show, the panel appears but no card is made. The cast gives both branches
        // of the conditional a common type.
        QVERIFY(!(kind == 0 ? static_cast<QObject*>(openers->QuickViewDoc) : openers->QuickViewLtr));
        // The button toggles the panel. Hidden by hand here, it is opened by the next click; left
        // visible, it would be closed instead.
        panel->hide();

        const qint64 first = s.addDoc(kind, QStringLiteral("Б-1"), QStringLiteral("20240101000001"));
        const qint64 second = s.addDoc(kind, QStringLiteral("Б-2"), QStringLiteral("20240101000002"));
        s.loadList(kind);
        Grid* list = MainForm(s.p->windows().main())->Registers->grid(kRegisters[kind]);
        clickButton(*s.p->windows().main(), kind == 0 ? QStringLiteral("RzToolButton35") : QStringLiteral("RzToolButton37"));
        DocumentCard* card = kind == 0 ? static_cast<DocumentCard*>(openers->QuickViewDoc.data())
                                       : openers->QuickViewLtr.data();
        QVERIFY(card);
        QCOMPARE(card->mode(), DocumentCard::Mode::QuickView);
        QVERIFY(panel->isAncestorOf(card));
        // Opened without a click on a row, the quick view shows the first row of the freshly
        // loaded list.
        QCOMPARE(card->documentCode(), first);
        QVERIFY(card->closeButton->isHidden());
        QVERIFY(card->saveAndClose->isHidden());

        // Going back and forth several times shows that the one card is loaded again with the
        // other document. A card made per click would raise the count checked after the loop.
        for (int round = 0; round < 3; ++round) {
            emit list->rowClicked(1);
            QCOMPARE(card->documentCode(), second);
            QCOMPARE(card->mainSection->editNumber->text(), QStringLiteral("Б-2"));
            emit list->rowClicked(0);
            QCOMPARE(card->documentCode(), first);
        }
        QCOMPARE(s.p->windows().main()->findChildren<DocumentCard*>().size(), 1);

        // The button closes the panel; the card stays and a click no longer re-targets it.
        clickButton(*s.p->windows().main(), kind == 0 ? QStringLiteral("RzToolButton35") : QStringLiteral("RzToolButton37"));
        QVERIFY(panel->isHidden());
        // Row 1 would bring the second document into an open panel. With the panel hidden the card
        // must keep the first.
        emit list->rowClicked(1);
        QCOMPARE(card->documentCode(), first);
        QCOMPARE(s.p->windows().main()->findChildren<DocumentCard*>().size(), 1);
    }
}

// A row of a list not yet reloaded whose document another workstation deleted: no empty card, a word, and the
// list loaded again without it; from the list's "Просмотр" and its "На новой вкладке".
void TestCards::aDocumentDeletedElsewhereIsSaidDeleted()
{
    const QString gone = QStringLiteral("Документ удалён другим пользователем. Список документов обновлён.");
    for (int kind : {0, 1}) {
        TestSession s;
        s.login(s.admin);
        const Register reg = kRegisters[kind];
        s.addDoc(kind, QStringLiteral("Ж-1"), QStringLiteral("20240101000001"));
        const qint64 deleted = s.addDoc(kind, QStringLiteral("Ж-2"), QStringLiteral("20240101000002"));
        RegisterLists& lists = *MainForm(s.p->windows().main())->Registers;
        Grid* list = lists.grid(reg);
        // Reloads the register and finishes the load at once, so that the row count is complete
        // when the test reads it.
        const auto reload = [&] {
            if (kind == 0)
                lists.RefreshDocList();
            else
                lists.RefreshLtrList();
            list->finishLoad();
        };
        // The order matters: the list is loaded while the document exists and the row is deleted
        // afterwards. The list then still shows Ж-2 as its current row although the table no
        // longer has it.
        const auto focusDeleted = [&] {
            reload();
            QCOMPARE(list->rowCount(), 2);
            list->setCurrentRow(rowOf(list, QStringLiteral("NOMER_DOC"), QStringLiteral("Ж-2")));
            s.db().exec(kind == 0 ? QStringLiteral("DELETE FROM DOC_V WHERE [Код] = ?")
                                  : QStringLiteral("DELETE FROM LTR WHERE [Код] = ?"),
                        {deleted});
        };
        QTabWidget* pages = kind == 0 ? static_cast<QTabWidget*>(MainForm(s.p->windows().main())->MainPageDoc)
                                      : static_cast<QTabWidget*>(MainForm(s.p->windows().main())->MainPageLtr);

        focusDeleted();
        QVERIFY(clickButton(*s.p->windows().main(), kind == 0 ? QStringLiteral("RzToolButton8") : QStringLiteral("RzToolButton2")));
        QCOMPARE(s.p.dialogs->modals, QStringList());
        QCOMPARE(s.p.dialogs->messages, QStringList{gone});
        // No reload is asked for here. The command has started one itself after finding the
        // document gone, and the test just lets it finish; two rows become one.
        list->finishLoad();
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(rowOf(list, QStringLiteral("NOMER_DOC"), QStringLiteral("Ж-2")), -1);

        // Puts the document back under its old Код, so that focusDeleted finds two rows again and
        // its DELETE by the same code works for the second command.
        s.db().exec(kind == 0 ? QStringLiteral("INSERT INTO DOC_V ([Код], NOM, NOMER_DOC, PAPK) VALUES (?, '20240101000002', 'Ж-2', 'Все')")
                              : QStringLiteral("INSERT INTO LTR ([Код], Nomer, NOMER_DOC, PAPKA_LTR, VIDS, ISV) VALUES (?, '20240101000002', 'Ж-2', 'Все', '1', '1')"),
                    {deleted});
        focusDeleted();
        s.p->windows().main()->findChild<QAction*>(kind == 0 ? QStringLiteral("editDocTab") : QStringLiteral("editLtrTab"))->trigger();
        // The list's own page is the only one left, so the failed command has not left an empty
        // tab behind.
        QCOMPARE(pages->count(), 1);
        QCOMPARE(s.p.dialogs->messages, (QStringList{gone, gone}));
        list->finishLoad();
        QCOMPARE(list->rowCount(), 1);
        QVERIFY(s.p->windows().main()->findChildren<DocumentCard*>().isEmpty());
    }
}

void TestCards::closingAsksUntilSaved()
{
    TestSession s;
    s.login(s.admin);
    const qint64 code = s.addDoc(0, QStringLiteral("З-1"), QStringLiteral("20240101000001"));
    auto card = s.card(0, code, QStringLiteral("20240101000001"));
    s.answer(QStringLiteral("Отмена"));
    // close() answers false when the user cancels. The card must then stay visible and must not
    // have recorded a reader.
    QVERIFY(!card->close());
    QVERIFY(card->isVisible());
    QVERIFY(s.docValue(0, code, "READ_CHEK_GROUP").isNull());  // nothing written while the card stays

    // After a save closing asks nothing, even when fields changed since.
    card->markSaved();
    // Edits after the save are made on purpose: the close goes by the saved mark and does not
    // compare the fields, so this text is dropped without a question.
    card->mainSection->editNumber->setText(QStringLiteral("изменено"));
    card->mainSection->rbDone->setChecked(true);
    QVERIFY(card->close());
    QCOMPARE(s.questions, QStringList{QStringLiteral("Закрыть без сохранения?")});
    // Closing also clears what belongs to the shown document: the chosen state, the access tab and
    // the author flag. Otherwise they could show through when the same card is opened again.
    QVERIFY(!card->mainSection->rbDone->isChecked());
    QVERIFY(!tabShown(*card, QStringLiteral("cxTabSheet9")));
    QVERIFY(!card->authorFlag);

    // A reopened card starts unsaved again; Escape goes through the question.
    card->FormShow();
    card->show();
    s.answer(QStringLiteral("Да"));
    // Escape must take the same path as close(). A dialog's plain reject would hide the card
    // without a question and leave the count at one.
    QTest::keyClick(card.get(), Qt::Key_Escape);
    QVERIFY(!card->isVisible());
    QCOMPARE(s.questions.size(), 2);
}

void TestCards::readMarks_data()
{
    // Access list: user A (not read), user B (read), the department "Бухгалтерия" (or as the row says).
    QTest::addColumn<int>("kind");
    // "A" is the listed user; "member" and "stranger" both stand for a third user C, with and
    // without the listed department.
    QTest::addColumn<QString>("closer");  // "A", "member", "stranger"
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<QString>("expected");  // with A, B, C standing for the users' keys
    QTest::addColumn<QString>("ownRowRead");
    QTest::addColumn<bool>("listedTwice");  // user A has two rows

    for (int kind : {0, 1}) {
        const QByteArray k = kind == 0 ? "internal " : "correspondence ";
        // A starts among those still to read and moves to the readers on closing. B already has a
        // read row, so B is in neither part. The department stays listed.
        QTest::newRow(k + "listed user") << kind << "A" << false << "|Бухгалтерия,|A," << "1" << false;
        QTest::newRow(k + "listed twice") << kind << "A" << false << "|Бухгалтерия,|A," << "1" << true;
        // C belongs to the department but has no row of their own. C becomes a reader, A remains
        // unread, and the department is not struck off because one member has read the document.
        QTest::newRow(k + "department member") << kind << "member" << false << "A,|Бухгалтерия,|C," << "" << false;
        QTest::newRow(k + "unlisted user") << kind << "stranger" << false << "A,|Бухгалтерия,|C," << "" << false;
        QTest::newRow(k + "empty list") << kind << "stranger" << true << "||C," << "" << false;
    }
}

void TestCards::readMarks()
{
    QFETCH(int, kind);
    QFETCH(QString, closer);
    QFETCH(bool, emptyList);
    QFETCH(QString, expected);
    QFETCH(QString, ownRowRead);
    QFETCH(bool, listedTwice);
    TestSession s;
    const QString key = QStringLiteral("20240101000001");
    const qint64 a = s.addUser(QStringLiteral("Алексеев"));
    const qint64 b = s.addUser(QStringLiteral("Борисов"));
    // C differs between the cases in the department alone, so a different outcome could come only
    // from the membership.
    const qint64 c = closer == QLatin1String("member") ? s.addUser(QStringLiteral("Сидоров"), QStringLiteral("Пользователь"),
                                                                  QStringLiteral("Бухгалтерия"))
                                                       : s.addUser(QStringLiteral("Сидоров"));
    const qint64 code = s.addDoc(kind, QStringLiteral("Р-1"), key);
    // The other register's rows with the same string key are not read.
    s.addUserRow(kind == 0 ? 1 : 0, key, a);
    if (!emptyList) {
        s.addUserRow(kind, key, a);
        s.addUserRow(kind, key, b, QStringLiteral("1"));
        s.addDeptRow(kind, key, QStringLiteral("Бухгалтерия"));
        if (listedTwice)
            s.addUserRow(kind, key, a);  // every row of the user is marked, or the user stays unread
    }
    const qint64 user = closer == QLatin1String("A") ? a : c;
    s.login(user);
    // The second pass opens and closes the same document again. The user is already among the
    // readers, and adding the key twice would give "A,A,".
    for (int close = 0; close < 2; ++close) {
        auto card = s.card(kind, code, key);
        card->savedFlag = true;
        QVERIFY(card->close());
        QString want = expected;
        // The placeholders are Latin letters while the department name is Cyrillic, so the
        // replacement cannot touch the name.
        want.replace(QLatin1Char('A'), QString::number(a)).replace(QLatin1Char('C'), QString::number(c));
        QCOMPARE(s.marks(kind, code), want);  // the second close changes nothing
    }
    if (!emptyList) {
        // The row marks are checked beside the document's columns: with A closing they become "1",
        // in both rows when A is listed twice. With C closing, A's row stays empty.
        const SqlRows own = s.db().select(QStringLiteral("SELECT DOPT5 FROM DOPTAB2 WHERE DOPT3 = ? AND DOPT1 = ?"),
                                          {kind == 0 ? "1" : "2", QString::number(a)});
        QCOMPARE(own.size(), listedTwice ? 2 : 1);
        for (int i = 0; i < own.size(); ++i)
            QCOMPARE(own.value(i, 0).toString(), ownRowRead);
        // The same user and string key in the other register must still be unread, which shows
        // that the update filters by DOPT3 as well as by the key.
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT DOPT5 FROM DOPTAB2 WHERE DOPT3 = ? AND DOPT1 = ?"),
                               {kind == 0 ? "2" : "1", QString::number(a)}).toString(),
                 QString());
    }
}

void TestCards::emptyTypeIsAUserRow_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("internal") << 0;
    QTest::newRow("correspondence") << 1;
}

// A user row written with an empty type (as a type's defaults once stored it) is a user row for every rule:
// the open check, the access tab and the read marks of the close.
void TestCards::emptyTypeIsAUserRow()
{
    QFETCH(int, kind);
    TestSession s;
    const QString key = QStringLiteral("20240101000021");
    const qint64 a = s.addUser(QStringLiteral("Алексеев"));
    const qint64 b = s.addUser(QStringLiteral("Борисов"));
    const qint64 code = s.addDoc(kind, QStringLiteral("Р-21"), key, QStringLiteral("Сидоров"));
    // Both type and name are empty strings here, not NULL as in rows written without a type. A
    // rule that tested for NULL alone would miss these rows.
    for (qint64 user : {a, b})
        s.db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT3, DOPT4, DOPT6, DOPT7) VALUES (?, ?, ?, '', '')"),
                    {QString::number(user), kind == 0 ? "1" : "2", key});
    s.login(a);
    // The document's author is a third person, and the list is not empty, so the user gets in
    // through this row. A refusal would also leave a message, which the next check excludes.
    QVERIFY(CanOpen(*s.p, RegisterInfo::of(kRegisters[kind]), key));
    QCOMPARE(s.p.dialogs->messages, QStringList());
    auto card = s.card(kind, code, key);
    auto* access = card->findChild<AccessSection*>();
    QVERIFY(access);
    QCOMPARE(accessShown(*access), (QStringList{"Пользователь:Алексеев", "Пользователь:Борисов"}));
    card->savedFlag = true;
    QVERIFY(card->close());
    // A has become a reader and B is still to read. The empty middle part shows that neither row
    // was taken for a department.
    QCOMPARE(s.marks(kind, code), QStringLiteral("%1,||%2,").arg(b).arg(a));
}

void TestCards::twoUsersClosingOneDocumentKeepBothMarks()
{
    TestSession s;
    const QString key = QStringLiteral("20240101000001");
    const qint64 a = s.addUser(QStringLiteral("Алексеев"));
    const qint64 b = s.addUser(QStringLiteral("Борисов"));
    const qint64 code = s.addDoc(1, QStringLiteral("Р-1"), key);
    s.addUserRow(1, key, a);
    s.addUserRow(1, key, b);

    // Both open the document before either closes it.
    s.login(a);
    auto first = s.card(1, code, key);
    s.login(b);
    // The second card has loaded the document while nobody had read it yet. Whatever it remembers
    // of the marks is out of date once the first card closes.
    auto second = s.card(1, code, key);

    // Closing records the user logged in at that moment, so the login is switched back before each
    // card closes.
    s.login(a);
    first->savedFlag = true;
    QVERIFY(first->close());
    s.login(b);
    second->savedFlag = true;
    QVERIFY(second->close());
    // Both keys must remain, in closing order. If the second close wrote back what its card had
    // loaded, the first reader would be lost and the result would be "||B,".
    QCOMPARE(s.marks(1, code), QStringLiteral("||%1,%2,").arg(a).arg(b));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOPTAB2 WHERE DOPT5 = '1'")).toInt(), 2);
    // Keys are compared whole: "1" is part of "12" but is not in the list, so it is appended. "5"
    // is there already, and the list stays as it was.
    QCOMPARE(AddReader(QStringLiteral("12,5,"), QStringLiteral("1")), QStringLiteral("12,5,1,"));
    QCOMPARE(AddReader(QStringLiteral("12,5,"), QStringLiteral("5")), QStringLiteral("12,5,"));
}

void TestCards::tabSettingsHideTabsPerUserAndKind()
{
    TestSession s;
    const qint64 a = s.addUser(QStringLiteral("Алексеев"));
    const qint64 b = s.addUser(QStringLiteral("Борисов"));
    s.setRestriction(a, QStringLiteral("DOC_VIEW_NAP"));
    s.login(a);
    const qint64 code = s.addDoc(0, QStringLiteral("Т-1"), QStringLiteral("20240101000001"));
    auto card = s.card(0, code, QStringLiteral("20240101000001"));
    // Taken before any setting exists, so the files tab is visible and the reminders tab is hidden
    // by the user's restriction alone.
    QVERIFY(tabShown(*card, QStringLiteral("cxTabSheet2")));
    QVERIFY(!tabShown(*card, QStringLiteral("cxTabSheet12")));  // restriction
    QVERIFY(!tabShown(*card, QStringLiteral("cxTabSheet13")));  // "Польз. параметры" is never shown

    // The settings list every tab but "Основные" and "Польз. параметры", ticked when hidden now.
    QStringList captions;
    QStringList ticked;
    // The handler works as the user would inside the open dialog: it notes the rows, changes two
    // ticks and saves. VIS is 1 for a hidden tab, so ticking hides and unticking shows.
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& w = static_cast<TabSettingsDialog&>(d);
        QCOMPARE(w.windowTitle(), QStringLiteral("Настройка интерфейса"));
        Grid* g = w.gridTabs;
        for (int row = 0; row < g->rowCount(); ++row) {
            captions << g->value(row, QStringLiteral("TAB_CAPTION")).toString();
            if (g->value(row, QStringLiteral("VIS")).toInt())
                ticked << g->value(row, QStringLiteral("TAB_NAME")).toString();
            // Hide "Файлы", show "Напоминания".
            const QString name = g->value(row, QStringLiteral("TAB_NAME")).toString();
            if (name == QLatin1String("cxTabSheet2"))
                g->setValue(row, QStringLiteral("VIS"), 1);
            if (name == QLatin1String("cxTabSheet12"))
                g->setValue(row, QStringLiteral("VIS"), 0);
        }
        clickButton(d, QStringLiteral("Сохранить"));
    });
    card->tabSettingsButton->click();
    QCOMPARE(captions, (QStringList{QStringLiteral("Согласования"), QStringLiteral("Исполнения"), QStringLiteral("Файлы (0)"),
                                    QStringLiteral("Прочее"), QStringLiteral("Права доступа"),
                                    QStringLiteral("Связанные документы"), QStringLiteral("Напоминания"),
                                    QStringLiteral("Журнал изменений")}));
    QCOMPARE(ticked, QStringList{QStringLiteral("cxTabSheet12")});
    // One row is stored per hidden tab: the user, the tab's name and 1 for internal cards. The
    // unticked reminders tab leaves no row, although the restriction still hides it.
    QCOMPARE(s.db().select(QStringLiteral("SELECT USER_ID, TAB_NAME, DOC_IS FROM SETING_TAB_DOC")).rows,
             (QList<QVariantList>{{a, QStringLiteral("cxTabSheet2"), 1}}));
    QVERIFY(!tabShown(*card, QStringLiteral("cxTabSheet2")));
    QVERIFY(!tabShown(*card, QStringLiteral("cxTabSheet12")));  // unticked, yet the restriction holds

    // Every internal card of this user hides it; the user's correspondence cards and other users do not.
    auto again = s.card(0, code, QStringLiteral("20240101000001"));
    // A newly made card reads the stored setting. The tab on the first card could have been hidden
    // by the dialog alone.
    QVERIFY(!tabShown(*again, QStringLiteral("cxTabSheet2")));
    const qint64 ltr = s.addDoc(1, QStringLiteral("Т-2"), QStringLiteral("20240101000002"));
    auto letter = s.card(1, ltr, QStringLiteral("20240101000002"));
    QVERIFY(tabShown(*letter, QStringLiteral("cxTabSheet6")));
    QVERIFY(tabShown(*letter, QStringLiteral("cxTabSheet2")));
    s.login(b);
    // The same document under another login, so the difference can come from the user only:
    // neither the setting nor the restriction of the first user applies.
    auto other = s.card(0, code, QStringLiteral("20240101000001"));
    QVERIFY(tabShown(*other, QStringLiteral("cxTabSheet2")));
    QVERIFY(tabShown(*other, QStringLiteral("cxTabSheet12")));

    // "Отмена" writes nothing; the card applies its settings all the same.
    s.login(a);
    s.p.dialogs->clickInNextModal(QStringLiteral("Отмена"));
    card->tabSettingsButton->click();
    // The count stays at the one row saved earlier.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SETING_TAB_DOC")).toInt(), 1);
    QVERIFY(!tabShown(*card, QStringLiteral("cxTabSheet2")));
    for (auto* c : {card.get(), again.get(), letter.get(), other.get()})
        c->savedFlag = true;
}

void TestCards::rightsAndRestrictions()
{
    // One right or restriction and what it must take away. An empty role means an ordinary user
    // and an empty column means that no restriction is set, so the guest cases test the role by
    // itself.
    struct Case {
        int kind;
        QString column;
        QString value;
        QString role;
        QStringList disabled;
        QStringList hiddenTabs;
        QStringList hiddenWidgets;
    };
    // A restriction has its own column and widget names in each register. The view-only right, for
    // example, is IS_DOC for internal documents and IS_LTR for correspondence, and it disables
    // RzToolButton37 in one card and RzToolButton43 in the other.
    const QList<Case> cases{
        {0, {}, {}, QStringLiteral("Гость"),
         {"cxButton1", "RzToolButton37", "cxButtonEdit3", "btnFileAdd", "btnFileReplace", "btnFileDelete",
          "cxTabSheet3ToolBar"}, {}, {}},
        {1, {}, {}, QStringLiteral("Гость"),
         {"cxButton1", "RzToolButton43", "cxButtonEdit3", "cxTabSheet2ToolBar", "cxTabSheet4ToolBar",
          "cxTabSheet5ToolBar", "btnFileAdd"},
         {}, {}},
        {0, "IS_DOC", "Только просмотр", {},
         {"cxButton1", "RzToolButton37", "cxTabSheet4ToolBar", "cxTabSheet2ToolBar", "cxTabSheet3ToolBar",
          "cxTabSheet9ToolBar", "cxTabSheet11ToolBar", "cxTabSheet12ToolBar"}, {}, {}},
        {1, "IS_LTR", "Только просмотр", {},
         {"cxButton1", "RzToolButton43", "cxTabSheet2ToolBar", "cxTabSheet4ToolBar", "cxTabSheet6ToolBar",
          "cxTabSheet3ToolBar"}, {}, {}},
        {0, "IS_PRINT", "1", {},
         {"RzToolButton21", "RzToolButton54", "RzToolButton20", "RzToolButton22", "btnFileExport", "btn_doc_card",
          "btnFilePrint"}, {}, {}},
        {1, "IS_PRINT", "1", {},
         {"RzToolButton28", "RzToolButton29", "RzToolButton61", "RzToolButton30", "RzToolButton31", "btn_doc_card",
          "btnFilePrint"}, {}, {}},
        {1, "VIEW_SENDER", "1", {}, {}, {"cxTabSheet2"}, {}},
        {0, "DOC_VIEW_SOG", "1", {}, {}, {"cxTabSheet4"}, {}},
        {1, "VIES_ISP", "1", {}, {}, {"cxTabSheet15"}, {}},
        {0, "DOC_VIEW_LINK", "1", {}, {}, {"cxTabSheet11"}, {}},
        {1, "IS_LTR_FILES", "1", {}, {}, {}, {"cxTabSheet6ToolBar"}},
        {0, "checkDocLinks", "1", {}, {}, {}, {"cxTabSheet11ToolBar"}},
        {1, "EDIT_SENDER", "1", {}, {}, {}, {"cxTabSheet2ToolBar"}},
        {0, "IS_REG_DOC", "1", {}, {"panelRegistration"}, {}, {}},
    };
    for (const Case& c : cases) {
        TestSession s;
        const qint64 user = s.addUser(QStringLiteral("Петров"), c.role.isEmpty() ? QStringLiteral("Пользователь") : c.role);
        if (!c.column.isEmpty())
            s.setRestriction(user, c.column, c.value);
        s.login(user);
        const qint64 code = s.addDoc(c.kind, QStringLiteral("П-1"), QStringLiteral("20240101000001"));
        // One row for the "Прочее" tab, inserted before the card is opened so that it is loaded
        // and can be clicked below. The two registers keep these rows in different tables.
        s.db().exec(c.kind == 0 ? QStringLiteral("INSERT INTO DOC_P (NOMP, [VALUES], OPISAN) VALUES (?, 'v', 'o')")
                                : QStringLiteral("INSERT INTO OTHES (LTR_KOD, PARAM, OPISAN) VALUES (?, 'v', 'o')"),
                    {QStringLiteral("20240101000001")});
        auto card = s.card(c.kind, code, QStringLiteral("20240101000001"));
        // Names the failing case in the message, as "IS_PRINT0" for the print restriction on
        // internal documents.
        const QString what = c.column + c.role + QString::number(c.kind);
        for (const QString& name : c.disabled) {
            QWidget* w = named(*card, name);
            // The pointer is tested too, so a widget name the card does not have fails the case
            // with that name in the message.
            QVERIFY2(w && !w->isEnabled(), qPrintable(what + QLatin1Char(' ') + name));
        }
        for (const QString& name : c.hiddenTabs)
            QVERIFY2(!tabShown(*card, name), qPrintable(what + QLatin1Char(' ') + name));
        for (const QString& name : c.hiddenWidgets)
            QVERIFY2(named(*card, name)->isHidden(), qPrintable(what + QLatin1Char(' ') + name));
        // A user who may not change the document sees the fields without input.
        const bool viewOnly = c.role == QStringLiteral("Гость") || c.value == QStringLiteral("Только просмотр");
        // The number field is made read-only and not disabled, whereas the date, folder and status
        // controls are disabled. The checks differ accordingly.
        QVERIFY2(card->mainSection->editNumber->isReadOnly() == viewOnly, qPrintable(what));
        QVERIFY2(card->mainSection->editDate->isEnabled() == !viewOnly, qPrintable(what));
        QVERIFY2(card->mainSection->comboFolder->isEnabled() == !viewOnly, qPrintable(what));
        QVERIFY2(card->mainSection->statusButton->isEnabled() == !viewOnly, qPrintable(what));
        // A row of "Прочее" clicked: its entry fields take input only when its tool bar is there for the user.
        CardSection* other = card->section(CardSectionId::Other);
        other->grid()->setCurrentRow(0);
        // Setting the current row does not stand for a mouse click, so the signal that fills and
        // enables the entry fields is sent by hand.
        emit other->grid()->rowClicked(0);
        auto* value = other->findChild<QLineEdit*>(QStringLiteral("editOtherValue"));
        QVERIFY2(value && value->text() == QStringLiteral("v") && value->isEnabled() == !viewOnly, qPrintable(what));

        // The same card for an unrestricted user: everything back.
        const qint64 free = s.addUser(QStringLiteral("Свободный"));
        s.login(free);
        // The same card object is shown again for another user. FormShow must therefore switch
        // widgets and tabs back on as well as off; if it only took rights away, the first user's
        // limits would stick.
        card->FormShow();
        QVERIFY(!card->mainSection->editNumber->isReadOnly() && card->mainSection->editDate->isEnabled());
        for (const QString& name : c.disabled + c.hiddenWidgets) {
            QWidget* w = named(*card, name);
            QVERIFY2(w->isEnabled() && !w->isHidden(), qPrintable(what + QStringLiteral(" again ") + name));
        }
        for (const QString& name : c.hiddenTabs)
            QVERIFY2(tabShown(*card, name), qPrintable(what + QStringLiteral(" again ") + name));
        card->savedFlag = true;
    }
}

void TestCards::accessTabRule_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<bool>("author");
    QTest::addColumn<bool>("shown");
    for (int kind : {0, 1}) {
        const QByteArray k = kind == 0 ? "internal " : "correspondence ";
        QTest::newRow(k + "unrestricted") << kind << "Пользователь" << false << false << true;
        QTest::newRow(k + "restricted") << kind << "Пользователь" << true << false << false;
        QTest::newRow(k + "restricted author") << kind << "Пользователь" << true << true << true;
        // The administrator role lifts the restriction for internal documents but not for
        // correspondence, so the expected value depends on the kind.
        QTest::newRow(k + "restricted administrator") << kind << "Администратор" << true << false << (kind == 0);
    }
}

void TestCards::accessTabRule()
{
    QFETCH(int, kind);
    QFETCH(QString, role);
    QFETCH(bool, restricted);
    QFETCH(bool, author);
    QFETCH(bool, shown);
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Петров"), role);
    if (restricted)
        s.setRestriction(user, QStringLiteral("IS_ACCESS"));
    s.login(user);
    // Authorship is decided by name: USER_ADD holds "Петров", the same as the user's name, or
    // another name. No user id is stored with the document.
    const qint64 code = s.addDoc(kind, QStringLiteral("А-1"), QStringLiteral("20240101000001"),
                                 author ? QStringLiteral("Петров") : QStringLiteral("Иванов"));
    auto card = s.card(kind, code, QStringLiteral("20240101000001"));
    QCOMPARE(card->authorFlag, author);
    // The access tab has a different object name in each register's card.
    QCOMPARE(tabShown(*card, kind == 0 ? QStringLiteral("cxTabSheet9") : QStringLiteral("cxTabSheet3")), shown);
    card->savedFlag = true;
}

void TestCards::correspondenceLabelsReadTheListCaptions()
{
    TestSession s;
    s.login(s.admin);
    Grid* list = MainForm(s.p->windows().main())->Registers->grid(Register::Correspondence);
    GridColumn* number = nullptr;
    for (GridColumn* c : list->columns())
        if (c->field() == QLatin1String("NOMER_DOC"))
            number = c;
    QVERIFY(number);
    // Renamed before the card is made, so the card's label must come from the list's current
    // caption. A fixed text in the card would fail here, while the untouched "Data" column shows
    // its usual "Дата".
    number->setCaption(QStringLiteral("Рег. №"));
    const qint64 code = s.addDoc(1, QStringLiteral("Л-1"), QStringLiteral("20240101000001"));
    auto card = s.card(1, code, QStringLiteral("20240101000001"));
    QCOMPARE(card->mainSection->fieldLabel(QStringLiteral("NOMER_DOC"))->text(), QStringLiteral("Рег. №"));
    QCOMPARE(card->mainSection->fieldLabel(QStringLiteral("Data"))->text(), QStringLiteral("Дата"));
    QCOMPARE(card->windowTitle(), QStringLiteral(" Л-1"));
    QCOMPARE(card->pages->currentIndex(), 0);
    // The linked-document lists carry the register's columns.
    Grid* linked = card->findChild<Grid*>(QStringLiteral("gridLinkLtr"));
    QCOMPARE(linked->columns().size(), list->columns().size());
    // Names of copied columns count from 1, so the column at index 0 ends in 1.
    QCOMPARE(linked->columns().at(0)->objectName(), QStringLiteral("gridLinkLtrColum1"));
    card->savedFlag = true;
}

void TestCards::journalTabAndExcelButtons()
{
    TestSession s;
    s.login(s.admin);
    const qint64 code = s.addDoc(0, QStringLiteral("Ж-1"), QStringLiteral("20240101000001"));
    // TIP decides the tab: the row with 1 belongs to the executions and the row with NULL to the
    // approvals. Each list must end up with one row, so neither takes the other's.
    s.db().exec(QStringLiteral("INSERT INTO DOPTAB1 (dop1, dop5, TIP) VALUES ('Исполнитель', '20240101000001', 1)"));
    s.db().exec(QStringLiteral("INSERT INTO DOPTAB1 (dop1, dop5, TIP) VALUES ('Согласующий', '20240101000001', NULL)"));
    auto card = s.card(0, code, QStringLiteral("20240101000001"));
    // Inserted after the card was opened, so the rows can appear only if the journal is read when
    // its tab is chosen. Both carry the same object code, and TYPE_OBJECT alone keeps the LTR row
    // out.
    s.db().exec(QStringLiteral("INSERT INTO JurnalEdit (TYPE_DO, VALUE_SPR, USER_ADD, KOD_OBJECT, TYPE_OBJECT) "
                               "VALUES ('Изменение', 'текст', 'admin', ?, 'DOC'), ('Чужое', '', '', ?, 'LTR')"),
                {QString::number(code), QString::number(code)});
    card->pages->setCurrentWidget(card->tab(CardSectionId::Journal));
    Grid* journal = card->findChild<Grid*>(QStringLiteral("gridJournal"));
    QCOMPARE(journal->rowCount(), 1);
    QCOMPARE(journal->value(0, QStringLiteral("TYPE_DO")).toString(), QStringLiteral("Изменение"));
    QStringList captions;
    for (GridColumn* c : journal->columns())
        captions << c->caption();
    QCOMPARE(captions, (QStringList{QStringLiteral("Тип действия"), QStringLiteral("Значение"), QStringLiteral("Дата "),
                                    QStringLiteral("Пользователь")}));

    // The executions' "MS Excel" exports the executions list.
    const QString file = s.inst.file(QStringLiteral("isp.xlsx"));
    // The file name is queued first because the export asks for it during the click.
    s.p.dialogs->answerFile(file);
    card->pages->setCurrentWidget(card->tab(CardSectionId::Executions));
    Grid* executions = card->findChild<Grid*>(QStringLiteral("cxGridDBTableView4"));
    QCOMPARE(executions->rowCount(), 1);
    executions->setCurrentRow(0);
    emit executions->rowClicked(0);
    auto* excel = card->findChild<QToolButton*>(QStringLiteral("RzToolButton54"));
    QVERIFY(excel->isEnabled());
    excel->click();
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(card->findChild<Grid*>(QStringLiteral("cxGridDBTableView1"))->rowCount(), 1);

    // A change of tab empties and disables the approvals' editors until a row is clicked.
    auto* person = card->findChild<QLineEdit*>(QStringLiteral("cxButtonEdit5"));
    emit card->findChild<Grid*>(QStringLiteral("cxGridDBTableView1"))->rowClicked(0);
    // Some text is needed in the editor, otherwise finding it empty after the change of tab would
    // prove nothing. The click on the row above is what enabled it.
    person->setText(QStringLiteral("x"));
    QVERIFY(person->isEnabled());
    card->pages->setCurrentIndex(0);
    QVERIFY(person->text().isEmpty());
    QVERIFY(!person->isEnabled());
    QVERIFY(!card->findChild<QToolButton*>(QStringLiteral("RzToolButton11"))->isEnabled());
    QVERIFY(!card->findChild<QToolButton*>(QStringLiteral("RzToolButton21"))->isEnabled());
    card->savedFlag = true;
}

void TestCards::databaseErrorsLeaveTheCardUsable()
{
    TestSession s;
    s.login(s.admin);
    const qint64 code = s.addDoc(0, QStringLiteral("Е-1"), QStringLiteral("20240101000001"));
    // Takes away one table the card reads, before the card opens. The failure must cost one
    // message and no more: the window still gets its caption.
    s.db().exec(QStringLiteral("ALTER TABLE DOC_P RENAME TO DOC_P_away"));
    auto card = s.card(0, code, QStringLiteral("20240101000001"));
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    QVERIFY(s.p.dialogs->messages.first().contains(QStringLiteral("DatabaseError")));
    QCOMPARE(card->windowTitle(), QStringLiteral("Документ №Е-1"));

    // A failed close leaves the card open; once the database answers it closes.
    s.db().exec(QStringLiteral("ALTER TABLE DOPTAB2 RENAME TO DOPTAB2_away"));
    // With the saved mark set no question can stop the close, so the false answer below comes from
    // the failed write of the read marks.
    card->savedFlag = true;
    QVERIFY(!card->close());
    QVERIFY(card->isVisible());
    QCOMPARE(s.p.dialogs->messages.size(), 2);
    s.db().exec(QStringLiteral("ALTER TABLE DOPTAB2_away RENAME TO DOPTAB2"));
    // The saved mark survived the failure, so the retry closes at once, and the marks are written
    // this time.
    QVERIFY(card->close());
    QCOMPARE(s.marks(0, code), QStringLiteral("||%1,").arg(s.admin));
}

void TestCards::accessListThroughThePickers_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("internal") << 0;
    QTest::newRow("correspondence") << 1;
}

void TestCards::accessListThroughThePickers()
{
    QFETCH(int, kind);
    const bool internal = kind == 0;
    const QString reg = internal ? QStringLiteral("1") : QStringLiteral("2");
    const QString key = QStringLiteral("20240101000015");
    TestSession s;
    s.login(s.admin);
    const qint64 ivanov = s.addUser(QStringLiteral("Иванов"));
    // DOP1 tells departments from other entries of this table: the two rows with '1' are
    // departments and the NULL one is not.
    s.db().exec(QStringLiteral("INSERT INTO DOLGNOST (DOLG, DOP1) VALUES ('Склад', '1'), ('Бухгалтерия', '1'), "
                               "('Водитель', NULL)"));
    const qint64 code = s.addDoc(kind, QStringLiteral("15"), key);
    // A deleted user, a user key written with a leading zero, and the same document in the other register.
    s.addUserRow(kind, key, 999);
    // User keys are compared as text: for a user with key 5 this row holds "05", which matches
    // nobody. It is listed without a name, like the row of user 999.
    s.db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT3, DOPT4) VALUES (?, ?, ?)"),
                {QStringLiteral("0") + QString::number(ivanov), reg, key});
    s.addUserRow(1 - kind, key, ivanov);
    auto card = s.card(kind, code, key);
    auto* access = card->findChild<AccessSection*>();
    QVERIFY(access);
    // The same object name means different commands in the two cards: RzToolButton19 deletes an
    // entry for internal documents and adds a user for correspondence. Code that looks a button up
    // by name must know the kind.
    QCOMPARE(access->btnAddUser->objectName(), internal ? QStringLiteral("RzToolButton17") : QStringLiteral("RzToolButton19"));
    QCOMPARE(access->btnDelete->objectName(), internal ? QStringLiteral("RzToolButton19") : QStringLiteral("RzToolButton20"));
    QCOMPARE(access->btnAddDepartment->objectName(), internal ? QStringLiteral("RzToolButton14") : QStringLiteral("RzToolButton21"));
    QCOMPARE(access->btnAddAll->objectName(), internal ? QStringLiteral("RzToolButton18") : QStringLiteral("RzToolButton22"));
    QCOMPARE(accessShown(*access), (QStringList{"Пользователь:", "Пользователь:"}));

    // The user list as a picker, its group column hidden; the same user twice gives two rows.
    for (int i = 0; i < 2; ++i) {
        // Two identical passes, because adding a user does not look for an existing row. This
        // gives the test two equal rows, which the delete below needs.
        bool groupHidden = false;
        s.p.dialogs->onModal([&](QDialog& d) {
            auto& list = static_cast<UserListWindow&>(d);
            groupHidden = !list.userGrid->column(QStringLiteral("cxGrid1DBTableView1GRUP_USERS"))->isVisible();
            list.userGrid->setCurrentRow(rowOf(list.userGrid, QStringLiteral("NAME_US"),
                                                          QStringLiteral("Иванов")));
            list.btnPick->click();
        });
        access->btnAddUser->click();
        QVERIFY(groupHidden);
    }
    // The list closed without a choice adds nothing.
    s.p.dialogs->onModal([](QDialog& d) { d.reject(); });
    access->btnAddUser->click();

    // A department from the reference books, "Выбрать" shown only while this add is open.
    bool chooseShown = false;
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& books = static_cast<ReferenceBooksWindow&>(d);
        // The books must open on the departments page already; the user is not left to find it.
        QCOMPARE(books.PageControl->currentWidget(), books.tabDepartments);
        chooseShown = !books.Departments->btnChoose->isHidden();
        books.Departments->grid->setCurrentRow(rowOf(books.Departments->grid, QStringLiteral("DOLG"),
                                                     QStringLiteral("Бухгалтерия")));
        books.Departments->btnChoose->click();
    });
    access->btnAddDepartment->click();
    QVERIFY(chooseShown);
    // The window stays in the program after closing and can be opened for other purposes, so the
    // choose button must be hidden again once the add is over.
    QVERIFY(s.p->windows().find<ReferenceBooksWindow>()->Departments->btnChoose->isHidden());
    s.p.dialogs->onModal([](QDialog& d) { d.reject(); });
    access->btnAddDepartment->click();

    const qint64 accounts =
        s.db().scalar(QStringLiteral("SELECT [Код] FROM DOLGNOST WHERE DOLG = 'Бухгалтерия'")).toLongLong();
    // DOPT2 = '0' picks out the rows the card wrote, since the rows inserted by hand leave that
    // column out. IFNULL turns a NULL type into the word "null", which keeps it apart from an
    // empty string.
    const SqlRows rows = s.db().select(
        QStringLiteral("SELECT DOPT1, DOPT2, DOPT3, DOPT4, IFNULL(DOPT6, 'null'), DOPT7 FROM DOPTAB2 WHERE DOPT3 = ? "
                       "AND DOPT2 = '0' ORDER BY [Код]"),
        {reg});
    // Two users and one department; the two cancelled pickers added nothing.
    QCOMPARE(rows.size(), 3);
    const QString user = QString::number(ivanov);
    QCOMPARE(rows.rows.at(0), (QVariantList{user, "0", reg, key, "null", QVariant()}));
    // A department's key is stored with a trailing comma and its name is copied into DOPT7, while
    // a user row keeps neither a type nor a name.
    QCOMPARE(rows.rows.at(2), (QVariantList{QString::number(accounts) + ",", "0", reg, key, kDept, "Бухгалтерия"}));

    // All departments: only the missing ones, in name order; "Водитель" is no department.
    access->btnAddAll->click();
    // The repeat must add nothing. "Бухгалтерия" was picked before, so the first call adds just
    // "Склад": four user rows and two departments make six.
    access->btnAddAll->click();
    QCOMPARE(accessShown(*access),
             (QStringList{"Пользователь:", "Пользователь:", "Пользователь:Иванов", "Пользователь:Иванов",
                          "Подразделение:Бухгалтерия", "Подразделение:Склад"}));

    // Delete asks with the name; "Отмена" keeps the row, "Да" journals with the number field's text and removes
    // only the current row.
    card->mainSection->editNumber->setText(QStringLiteral("15"));
    // Rows 2 and 3 are the two equal rows of Иванов; the first of them is made current.
    access->grid()->setCurrentRow(2);
    s.answer(QStringLiteral("Отмена"));
    access->btnDelete->click();
    s.answer(QStringLiteral("Да"));
    access->btnDelete->click();
    const QString question = internal ? QStringLiteral("Удалить \"Иванов\" из прав доступа?")
                                      : QStringLiteral("Удалить из прав \"Иванов\" доступа?");
    QCOMPARE(s.questions, (QStringList{question, question}));
    // One of the two equal rows is left, so the delete goes by the row and not by the user's key,
    // which would have removed both.
    QCOMPARE(accessShown(*access),
             (QStringList{"Пользователь:", "Пользователь:", "Пользователь:Иванов", "Подразделение:Бухгалтерия",
                          "Подразделение:Склад"}));
    const SqlRows journal = s.db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR, KOD_OBJECT, TYPE_OBJECT FROM JurnalEdit"));
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.rows.at(0), (QVariantList{"Удаление из прав доступа", "Из прав доступа к документу 15 удалено Иванов",
                                               QString::number(code), internal ? "DOC" : "LTR"}));
    // The other register's row of the same key is untouched.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOPTAB2 WHERE DOPT3 <> ?"), {reg}).toInt(), 1);

    // A failed delete is shown and leaves the row and the journal as they were.
    s.db().exec(QStringLiteral("ALTER TABLE JurnalEdit RENAME TO JurnalEdit_away"));
    access->grid()->setCurrentRow(0);
    s.answer(QStringLiteral("Да"));
    // The journal row cannot be written now, and the access row has to stay with it: the two
    // changes succeed or fail together. Five rows before the attempt, five after.
    access->btnDelete->click();
    QVERIFY(s.p.dialogs->messages.last().contains(QStringLiteral("DatabaseError")));
    QCOMPARE(access->grid()->rowCount(), 5);
    card->savedFlag = true;
}

void TestCards::accessCommandsCheckRights()
{
    // A restriction and whether the access commands may still run under it. The author flag sets
    // the name stored as the document's author.
    struct Case {
        int kind;
        QString column;
        QString value;
        bool author;
        bool allowed;
    };
    // The author may change the access list despite IS_ACCESS. In the last case the view-only
    // right concerns correspondence, so it must not affect an internal document.
    const QList<Case> cases{
        {0, "IS_DOC", "Только просмотр", false, false},
        {1, "IS_LTR", "Только просмотр", false, false},
        {0, "IS_ACCESS", "1", false, false},
        {1, "IS_ACCESS", "1", false, false},
        {1, "IS_ACCESS", "1", true, true},
        {0, "IS_LTR", "Только просмотр", false, true},
    };
    for (const Case& c : cases) {
        TestSession s;
        const qint64 user = s.addUser(QStringLiteral("Петров"));
        s.setRestriction(user, c.column, c.value);
        s.login(user);
        // A single department, so that adding all departments inserts exactly one row when the
        // commands are allowed.
        s.db().exec(QStringLiteral("INSERT INTO DOLGNOST (DOLG, DOP1) VALUES ('Склад', '1')"));
        const QString key = QStringLiteral("20240101000001");
        const qint64 code = s.addDoc(c.kind, QStringLiteral("П-1"), key,
                                     c.author ? QStringLiteral("Петров") : QStringLiteral("Иванов"));
        s.addUserRow(c.kind, key, s.admin);
        auto card = s.card(c.kind, code, key);
        auto* access = card->findChild<AccessSection*>();
        // The commands run directly, as a caller past the disabled or hidden tool bar would.
        const int modals = s.p.dialogs->modals.size();
        // No picker is given a choice to make, so the first two commands can add nothing even when
        // allowed. Adding all departments needs no picker and makes the difference between the
        // cases.
        access->AddUserClick();
        access->AddDepartmentClick();
        access->AddAllDepartmentsClick();
        const QString what = c.column + QString::number(c.kind);
        if (!c.allowed) {
            access->grid()->setCurrentRow(0);
            access->DeleteClick();
            // A refusal has to come before a picker opens, and the delete must not take the one
            // row present.
            QVERIFY2(s.p.dialogs->modals.size() == modals, qPrintable(what));
            QVERIFY2(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOPTAB2")).toInt() == 1, qPrintable(what));
        } else {
            // The row inserted at the start plus the one department make two.
            QVERIFY2(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOPTAB2")).toInt() == 2, qPrintable(what));
        }
        card->savedFlag = true;
    }
}

QTEST_MAIN(TestCards)
#include "test_cards.moc"
