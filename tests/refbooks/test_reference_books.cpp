/*
 * Drives the reference books window as a user does, with clicks, typed text and keys, and checks
 * the outcome in the widgets, the tables and the journal. Tests take a program from the shared
 * Books object and put the rows they need straight into the tables before the window loads its
 * lists. Modal windows are answered by a script given to dialogs ahead of the action that opens
 * them. Choices come back in the Picked members of the window. Later tests cover user
 * restrictions, the shared person routines and lists that fail to load.
 */
#include "app/main_window.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/departments_window.h"
#include "refbooks/edit_pattern.h"
#include "refbooks/event_types_window.h"
#include "refbooks/name_book_page.h"
#include "refbooks/organizations.h"
#include "refbooks/persons.h"
#include "refbooks/persons_page.h"
#include "refbooks/refbook_support.h"
#include "refbooks/reference_books.h"
#include "refbooks/statuses_window.h"
#include "users/user_rights.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace refbook_test;

namespace {

// Writes past the store, so there is neither an INN check nor a journal row. Every organization
// added here has INN 77, which the persons' list is later expected to show for a linked person.
qint64 addOrg(SqliteDb& db, const QString& name)
{
    db.exec(QStringLiteral("INSERT INTO [ORGS] ([NAME_ORG], [INN]) VALUES (?, ?)"), {name, QStringLiteral("77")});
    return db.lastInsertId();
}

// Positions and departments share the table DOLGNOST. DOP1 tells them apart: "1" marks a
// department, NULL a position.
qint64 addPosition(SqliteDb& db, const QString& name, bool department)
{
    db.exec(QStringLiteral("INSERT INTO [DOLGNOST] ([DOLG], [DOP1]) VALUES (?, ?)"),
            {name, department ? QVariant(QStringLiteral("1")) : QVariant()});
    return db.lastInsertId();
}

// Filled by position in braces, so the order of the members matters to every caller. Members left
// out mean no organization (key 0), empty texts and an invalid userId, which is not the same as
// user 0.
struct Person {
    QString name;
    QString org;
    qint64 orgKey = 0;
    QString dolg;
    QString department;
    QVariant userId;
};

// Inserts the person without a journal row and without touching ORGS or DOLGNOST. Nothing checks
// that p.org and p.orgKey belong together, so the caller has to pass a matching pair.
qint64 addPerson(SqliteDb& db, const Person& p)
{
    db.exec(QStringLiteral("INSERT INTO [AGENT] ([AG_NAME], [AG_ORG], [AG_ORG_ID], [AG_DOLG], [DOP1], [USER_ID]) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {p.name, p.org, p.orgKey, p.dolg, p.department, p.userId});
    return db.lastInsertId();
}

// A result that is NULL or not a number reads as 0.
qint64 count(SqliteDb& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toLongLong();
}

// The window shown as the main window's button shows it, but without waiting.
ReferenceBooksWindow& showBooks(TestProgram& p)
{
    ReferenceBooksWindow& f = *p->windows().find<ReferenceBooksWindow>();
    // The tab change handler is what loads the lists, so it is called by hand before the window
    // appears. Rows inserted after this point are not on screen until something loads again.
    f.PageControlChange();
    f.show();
    // Lets the pending show and layout events run, so that isVisible and the row clicks that
    // follow see the finished window.
    QApplication::processEvents();
    return f;
}

// The entries in the order the drop-down shows them, so comparisons check the sorting as well.
QStringList items(const QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// The same hint is expected on the persons page, on the contacts and in the three name books while
// a record is being added.
QString hintText()
{
    return QStringLiteral("Добавление новой записи. Введите необходимые значения и нажмите \"Сохранить\".");
}

}  // namespace

// Each test starts from a program of its own, so keys and journal rows of one test do not reach
// the next. Several tests rely on this by comparing the full journal.
class TestReferenceBooks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void personSaveLinksOrganizationAndBooks();
    void personReplaceAndDelete();
    void organizationAndUserFields();
    void contactsAndOtherData();
    void nameBooks_data();
    void nameBooks();
    void blankNamesAreNotStored();
    void departmentRename();
    void keyboardMoves();
    void choiceListsFollowTabChange();
    void choosePerson();
    void choosePersonsMultiple();
    void chooseDepartment();
    void filterRowFindsCyrillicInAnyCase();
    void apostrophes();
    void restrictions();
    void mainWindowOpensReferenceBooks();
    void sharedPersonRoutines();
    void failedListLoadsAreShown();

private:
    // Made once and shared. A test has to keep the object that program() returns for as long as it
    // uses the window, as the references p, db and f all lead into it.
    std::unique_ptr<Books> books_;
};

// Qt Test calls this slot before the first test, so books_ is set wherever it is used below.
void TestReferenceBooks::initTestCase()
{
    books_ = std::make_unique<Books>();
}

// Saves three new persons: one with an organization that exists, one with an unknown organization
// and one with none. After each it checks what was linked, what was created along the way and what
// was journalled.
void TestReferenceBooks::personSaveLinksOrganizationAndBooks()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    const qint64 romashka = addOrg(db, QStringLiteral("ООО Ромашка"));
    addPosition(db, QStringLiteral("Бухгалтерия"), true);
    ReferenceBooksWindow& f = showBooks(p);
    PersonsPage& pp = *f.Persons;
    QCOMPARE(f.windowTitle(), QStringLiteral("Справочник"));
    QCOMPARE(pp.lblAgentHeader->text(), QStringLiteral("Не выбран контрагент"));
    // With no person chosen there is nothing to edit, so the editors are locked until "Новый" or a
    // row click.
    QVERIFY(!pp.edtAgName->isEnabled());

    pp.btnAgentNew->click();
    QVERIFY(pp.edtAgName->isEnabled());
    QVERIFY(pp.btnAgentSave->isVisible());
    QVERIFY(pp.btnAgentCancel->isVisible());
    QVERIFY(!pp.btnAgentReplace->isVisible());
    QVERIFY(pp.btnAgentNew->isVisible());  // stays on this tab
    auto* hint = f.findChild<QLabel*>(QStringLiteral("lblAgentHint"));
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), hintText());

    // A typed organization that exists (letter case aside) is linked; a new position is added to its book,
    // a department that exists is not.
    typeText(pp.edtAgName, QStringLiteral("Иванов Иван"));
    typeText(pp.edtAgOrg, QStringLiteral("ооо ромашка"));
    typeText(pp.cbAgDepartment, QStringLiteral("бухгалтерия"));
    typeText(pp.cbAgPosition, QStringLiteral("Кассир"));
    typeText(pp.edtAgMail, QStringLiteral("iv@example.ru"));
    pp.btnAgentSave->click();
    SqlRows r = db.select(QStringLiteral("SELECT [Код], [AG_NAME], [AG_ORG], [AG_ORG_ID], [AG_DOLG], [DOP1], "
                                         "[MAIN_MAIL], [USER_NAME], [USER_ID] FROM [AGENT]"));
    QCOMPARE(r.size(), 1);
    const qint64 ivanov = r.value(0, 0).toLongLong();
    QCOMPARE(r.value(0, 1).toString(), QStringLiteral("Иванов Иван"));
    // The text is stored as typed, in small letters, while the next check shows the link going to
    // "ООО Ромашка". The name in AGENT can therefore differ from the name in ORGS.
    QCOMPARE(r.value(0, 2).toString(), QStringLiteral("ооо ромашка"));
    QCOMPARE(r.value(0, 3).toLongLong(), romashka);
    QCOMPARE(r.value(0, 4).toString(), QStringLiteral("Кассир"));
    QCOMPARE(r.value(0, 5).toString(), QStringLiteral("бухгалтерия"));
    QCOMPARE(r.value(0, 6).toString(), QStringLiteral("iv@example.ru"));
    // No user was chosen. A NULL would read as 0 here too.
    QCOMPARE(r.value(0, 8).toLongLong(), 0);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [ORGS]")), 1);
    // Puts the whole table into one string of "name/mark" pairs in key order.
    // "Бухгалтерия/1;Кассир/" is one department and one position; the inner SELECT fixes the order
    // in which the pairs are joined.
    const QString dolgnost = QStringLiteral("SELECT group_concat([DOLG] || '/' || COALESCE([DOP1], ''), ';') FROM "
                                            "(SELECT * FROM [DOLGNOST] ORDER BY [Код])");
    QCOMPARE(db.scalar(dolgnost).toString(), QStringLiteral("Бухгалтерия/1;Кассир/"));
    // One row for the whole save: the position "Кассир", added along with the person, gets none of
    // its own. Fields left empty still appear by name, as the user does here.
    QCOMPARE(journal(db),
             QStringList{QStringLiteral(
                             "Добавление отправителя или получателя в справочник | Добавление отправителя или "
                             "получателя в справочник : ФИО Иванов Иван ; Организация ооо ромашка ; Подразделение "
                             "бухгалтерия ; Должность Кассир ; Основной E-Mail iv@example.ru ; Привязан к "
                             "пользователю  | %1 | SPRCONTR | Администратор")
                             .arg(ivanov)});
    // The window is back in its viewing state, on the new person.
    QVERIFY(pp.edtAgName->text().isEmpty());
    QVERIFY(!pp.edtAgName->isEnabled());
    QVERIFY(!pp.btnAgentSave->isVisible());
    QVERIFY(!hint->isVisible());
    // The grid stands on the new person although the editors are empty and locked, so the current
    // row alone does not mean that a person is open for editing.
    QCOMPARE(pp.gridAgents->currentKey().toLongLong(), ivanov);

    // An organization not in ORGS becomes a new one with only its name; a position that is a department's
    // name adds nothing, and neither does an empty department.
    pp.btnAgentNew->click();
    typeText(pp.edtAgName, QStringLiteral("Петров Пётр"));
    typeText(pp.edtAgOrg, QStringLiteral("Новая организация"));
    typeText(pp.cbAgPosition, QStringLiteral("Бухгалтерия"));
    pp.btnAgentSave->click();
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [ORGS]")), 2);
    r = db.select(QStringLiteral("SELECT [Код], [INN] FROM [ORGS] WHERE [NAME_ORG] = 'Новая организация'"));
    QCOMPARE(r.size(), 1);
    // The organization made from a typed name has no INN, so its INN has to be NULL, not an
    // invented value.
    QVERIFY(r.value(0, 1).isNull());
    QCOMPARE(db.scalar(QStringLiteral("SELECT [AG_ORG_ID] FROM [AGENT] WHERE [AG_NAME] = 'Петров Пётр'")).toLongLong(),
             r.value(0, 0).toLongLong());
    // "Бухгалтерия" was typed as a position but is already in the shared table as a department. No
    // second row appears, and the department keeps its mark.
    QCOMPARE(db.scalar(dolgnost).toString(), QStringLiteral("Бухгалтерия/1;Кассир/"));

    // No organization at all links none and creates none.
    pp.btnAgentNew->click();
    typeText(pp.edtAgName, QStringLiteral("Сидоров"));
    pp.btnAgentSave->click();
    // Key 0 stands for no organization.
    QCOMPARE(db.scalar(QStringLiteral("SELECT [AG_ORG_ID] FROM [AGENT] WHERE [AG_NAME] = 'Сидоров'")).toLongLong(), 0);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [ORGS]")), 2);
    QCOMPARE(column(pp.gridAgents, QStringLiteral("AG_NAME")),
             (QStringList{QStringLiteral("Иванов Иван"), QStringLiteral("Петров Пётр"), QStringLiteral("Сидоров")}));
    // The INN comes from the linked organization: 77 for "ООО Ромашка", empty for the one created
    // without an INN and for the person without any.
    QCOMPARE(column(pp.gridAgents, QStringLiteral("INNSTR")), (QStringList{QStringLiteral("77"), QString(), QString()}));
    // One row for each saved person. The organization "Новая организация", created on the way, was
    // not journalled.
    QCOMPARE(journal(db).size(), 3);
}

// Takes one person through selection, "Новый", cancelling, a change and a deletion, and checks at
// each step what the editors and the remembered organization key hold.
void TestReferenceBooks::personReplaceAndDelete()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    const qint64 orgA = addOrg(db, QStringLiteral("ООО А"));
    const qint64 key = addPerson(db, {QStringLiteral("Иванов"), QStringLiteral("ООО А"), orgA, QStringLiteral("Кассир"),
                                      QStringLiteral("Бух")});
    addPerson(db, {QStringLiteral("Яковлев")});
    // A contact and another detail are filed under the person's key, to see below what a deletion
    // does to them.
    db.exec(QStringLiteral("INSERT INTO [AG_CONT] ([CONT_AG], [AG_COUNT], [VID_AG_CONT]) VALUES ('111', 'Тел', ?)"), {key});
    db.exec(QStringLiteral("INSERT INTO [AG_OTHE] ([PARAM], [OPISANIE], [AG_N]) VALUES ('x', 'y', ?)"), {key});
    ReferenceBooksWindow& f = showBooks(p);
    PersonsPage& pp = *f.Persons;
    QVERIFY(!pp.btnAgentReplace->isEnabled());

    clickRow(pp.gridAgents, rowWith(pp.gridAgents, QStringLiteral("AG_NAME"), QStringLiteral("Иванов")));
    // The window keeps the key of the chosen person as text.
    QCOMPARE(f.CurrentAgentKey, QString::number(key));
    // The header is the organization followed by the name.
    QCOMPARE(pp.lblAgentHeader->text(), QStringLiteral("ООО А Иванов"));
    QCOMPARE(pp.edtAgOrg->text(), QStringLiteral("ООО А"));
    QCOMPARE(pp.orgKey(), orgA);
    QCOMPARE(pp.cbAgPosition->currentText(), QStringLiteral("Кассир"));
    QVERIFY(pp.edtAgName->isEnabled());
    QVERIFY(pp.btnAgentReplace->isEnabled());
    QVERIFY(pp.btnAgentDelete->isEnabled());

    // "Новый" after a click keeps the department and empties the rest.
    pp.btnAgentNew->click();
    QCOMPARE(pp.cbAgDepartment->currentText(), QStringLiteral("Бух"));
    QVERIFY(pp.edtAgName->text().isEmpty());
    QVERIFY(pp.edtAgOrg->text().isEmpty());
    // The organization key has to go together with its text. Kept, it could tie the new person to
    // the organization of the one clicked before.
    QCOMPARE(pp.orgKey(), 0);
    pp.btnAgentCancel->click();
    QVERIFY(!pp.btnAgentCancel->isVisible());
    // Cancelling clears the department too, although "Новый" had carried it over.
    QVERIFY(pp.cbAgDepartment->currentText().isEmpty());
    QVERIFY(!pp.cbAgDepartment->isEnabled());

    clickRow(pp.gridAgents, rowWith(pp.gridAgents, QStringLiteral("AG_NAME"), QStringLiteral("Иванов")));
    // The name alone is retyped. The change writes the other editors back as they were loaded, so
    // the organization key and the department have to come through unchanged.
    retype(pp.edtAgName, QStringLiteral("Иванов И.И."));
    pp.btnAgentReplace->click();
    SqlRows r = db.select(QStringLiteral("SELECT [AG_NAME], [AG_ORG_ID], [DOP1] FROM [AGENT] WHERE [Код] = ?"), {key});
    QCOMPARE(r.value(0, 0).toString(), QStringLiteral("Иванов И.И."));
    QCOMPARE(r.value(0, 1).toLongLong(), orgA);
    // The journal text of a change holds the new values; the former name is not mentioned.
    QCOMPARE(journal(db).last(),
             QStringLiteral("Изменение отправителя или получателя в справочнике | Изменен отправитель или получатель в "
                            "справочнике : ФИО Иванов И.И. ; Организация ООО А ; Подразделение Бух ; Должность Кассир "
                            "; Основной E-Mail  ; Привязан к пользователю  | %1 | SPRCONTR | Администратор")
                 .arg(key));
    // After a change the page returns to its viewing state, so the row has to be clicked again
    // before the next change or deletion.
    QVERIFY(!pp.btnAgentReplace->isEnabled());
    QVERIFY(pp.edtAgName->text().isEmpty());
    QCOMPARE(pp.orgKey(), 0);

    // "Удалить" asks nothing and leaves the person's contacts and other data.
    clickRow(pp.gridAgents, rowWith(pp.gridAgents, QStringLiteral("AG_NAME"), QStringLiteral("Иванов И.И.")));
    pp.btnAgentDelete->click();
    // No window was opened to confirm, unlike the deletion of contacts and name book entries.
    QVERIFY(p.dialogs->modals.isEmpty());
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [AGENT] WHERE [Код] = ?"), {key}), 0);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [AG_CONT]")), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [AG_OTHE]")), 1);
    // The text of a deletion ends with the position; the mail and the user, named when a person is
    // added or changed, are left out.
    QCOMPARE(journal(db).last(),
             QStringLiteral("Удаление отправителя или получателя из справочника | Удален отправитель или получатель "
                            "из справочника : ФИО Иванов И.И. ; Организация ООО А ; Подразделение Бух ; Должность "
                            "Кассир | %1 | SPRCONTR | Администратор")
                 .arg(key));
    QCOMPARE(column(pp.gridAgents, QStringLiteral("AG_NAME")), QStringList{QStringLiteral("Яковлев")});
    QVERIFY(!pp.btnAgentDelete->isEnabled());
}

// Fills the organization and the user from their chooser windows and by typing. The rule under
// test is that a stored key belongs to the text beside it: a choice sets both, closing a chooser
// changes neither, and typing over the text drops the old key.
void TestReferenceBooks::organizationAndUserFields()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    const qint64 orgB = addOrg(db, QStringLiteral("ООО Б"));
    auto* orgs = p->windows().find<OrganizationsWindow>(QStringLiteral("TORGS"));
    QVERIFY(orgs);
    // The organization window answers with the row chosen, or nothing when closed.
    auto chooseOrg = [&](qint64 key) {
        // Captures by value, because the script runs when the window opens, after chooseOrg has
        // returned and its parameter is gone.
        p.dialogs->onModal([=](QDialog& d) {
            QCOMPARE(&d, static_cast<QDialog*>(orgs));
            // Key 0 stands for a user who closes the window: the script ends without pressing
            // "Выбрать".
            if (key == 0)
                return;
            QVERIFY(orgs->gridOrgs->setCurrentKey(key));
            orgs->btnChoose->click();
        });
    };
    auto* users = p->windows().find<QDialog>(QStringLiteral("TSelectUser"));
    // This chooser is known here as a plain QDialog. It hands its answer back in two dynamic
    // properties, so the script sets them by name and accepts in place of a user.
    auto answer = [&](QDialog* chooser, const char* keyName, qint64 key, const char* nameName, const QString& name) {
        p.dialogs->onModal([=](QDialog& d) {
            QCOMPARE(&d, chooser);
            d.setProperty(keyName, key);
            d.setProperty(nameName, name);
            d.accept();
        });
    };
    ReferenceBooksWindow& f = showBooks(p);
    PersonsPage& pp = *f.Persons;

    // The choosers fill the fields and their keys.
    pp.btnAgentNew->click();
    typeText(pp.edtAgName, QStringLiteral("Кузнецов"));
    // The script has to be in place before the action is triggered, since the action opens the
    // modal window at once.
    chooseOrg(orgB);
    pp.actChooseOrg->trigger();
    answer(users, "ChosenUserKey", 7, "ChosenUserName", QStringLiteral("Петров"));
    pp.actChooseUser->trigger();
    QCOMPARE(pp.edtAgOrg->text(), QStringLiteral("ООО Б"));
    QCOMPARE(pp.edtAgUser->text(), QStringLiteral("Петров"));
    pp.btnAgentSave->click();
    // One string "organization/key/user/key". USER_NAME is wrapped in COALESCE because joining a
    // NULL in SQL makes the whole result NULL.
    const QString row = QStringLiteral("SELECT [AG_ORG] || '/' || [AG_ORG_ID] || '/' || COALESCE([USER_NAME], '') || '/' "
                                       "|| [USER_ID] FROM [AGENT]");
    QCOMPARE(db.scalar(row).toString(), QStringLiteral("ООО Б/%1/Петров/7").arg(orgB));
    // A chosen organization is linked by its key, so saving adds no second one to ORGS.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [ORGS]")), 1);

    // A chooser closed without a choice changes nothing.
    clickRow(pp.gridAgents, 0);
    chooseOrg(0);
    pp.actChooseOrg->trigger();
    // The window is accepted, but with user key 0. That counts as no choice, so the name "Другой"
    // must not reach the field.
    answer(users, "ChosenUserKey", 0, "ChosenUserName", QStringLiteral("Другой"));
    pp.actChooseUser->trigger();
    QCOMPARE(pp.edtAgOrg->text(), QStringLiteral("ООО Б"));
    QCOMPARE(pp.edtAgUser->text(), QStringLiteral("Петров"));
    // Saving afterwards proves that the keys survived as well as the texts on screen.
    pp.btnAgentReplace->click();
    QCOMPARE(db.scalar(row).toString(), QStringLiteral("ООО Б/%1/Петров/7").arg(orgB));

    // A text typed over a chosen one does not keep the other organization's or user's key.
    clickRow(pp.gridAgents, 0);
    retype(pp.edtAgOrg, QStringLiteral("ООО В"));
    retype(pp.edtAgUser, QStringLiteral("Сидоров"));
    pp.btnAgentReplace->click();
    const qint64 orgV =
        db.scalar(QStringLiteral("SELECT [Код] FROM [ORGS] WHERE [NAME_ORG] = 'ООО В'")).toLongLong();
    // The typed organization was new, so it got a row of its own, with a key above that of "ООО
    // Б".
    QVERIFY(orgV > orgB);
    // The two fields differ here: an unknown organization is created and linked, whereas a typed
    // user name is stored as text with user key 0.
    QCOMPARE(db.scalar(row).toString(), QStringLiteral("ООО В/%1/Сидоров/0").arg(orgV));
    // Every modal window that opened had a script waiting for it.
    QVERIFY(p.dialogs->unanswered.isEmpty());
}

// Goes through the two inner tabs that hang on a person, contacts and other data. Both are
// PairBookPage, one with a drop-down and the other with a line editor as its second field; they
// need a chosen person before they can be opened.
void TestReferenceBooks::contactsAndOtherData()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    const qint64 key = addPerson(db, {QStringLiteral("Иванов")});
    db.exec(QStringLiteral("INSERT INTO [VID_CONTACT] ([VID_CON]) VALUES ('Телефон')"));
    ReferenceBooksWindow& f = showBooks(p);
    PersonsPage& pp = *f.Persons;
    PairBookPage& contacts = *pp.contacts;

    // Without a person the inner tabs go back to "Основные".
    pp.pages->setCurrentIndex(1);
    QCOMPARE(pp.pages->currentIndex(), 0);
    // Going back comes with an explanation, and nothing else was reported so far.
    QCOMPARE(p.dialogs->messages,
             QStringList{QStringLiteral("Данные можно добавить для определённого отправителя (получателя). Выберите "
                                        "или создайте отправителя (получателя) на вкладке \"Основные\"")});

    // The click makes the person the owner of what is added on the inner tabs.
    clickRow(pp.gridAgents, 0);
    pp.pages->setCurrentIndex(1);
    QCOMPARE(pp.pages->currentIndex(), 1);
    QVERIFY(!pp.edtAgName->isEnabled());  // switching the inner tab is a viewing state
    QCOMPARE(items(contacts.secondCombo), QStringList{QStringLiteral("Телефон")});
    contacts.btnNew->click();
    QVERIFY(!contacts.btnNew->isVisible());
    QVERIFY(contacts.btnSave->isVisible());
    QCOMPARE(f.findChild<QLabel*>(QStringLiteral("lblContactHint"))->text(), hintText());
    typeText(contacts.valueEditor, QStringLiteral("+7 900 000-00-00"));
    // "Мобильный" is not among the contact kinds; the drop-down takes free text and the contact
    // stores it as typed.
    typeText(contacts.secondCombo, QStringLiteral("Мобильный"));
    contacts.btnSave->click();
    // The column names mislead: CONT_AG holds the contact itself, AG_COUNT its kind and
    // VID_AG_CONT the key of the person.
    QCOMPARE(db.scalar(QStringLiteral("SELECT [CONT_AG] || '/' || [AG_COUNT] || '/' || [VID_AG_CONT] FROM [AG_CONT]"))
                 .toString(),
             QStringLiteral("+7 900 000-00-00/Мобильный/%1").arg(key));
    QVERIFY(contacts.btnNew->isVisible());
    QCOMPARE(contacts.grid->rowCount(), 1);

    clickRow(contacts.grid, 0);
    QCOMPARE(contacts.secondCombo->currentText(), QStringLiteral("Мобильный"));
    retype(contacts.valueEditor, QStringLiteral("8 800"));
    contacts.btnReplace->click();
    QCOMPARE(db.scalar(QStringLiteral("SELECT [CONT_AG] FROM [AG_CONT]")).toString(), QStringLiteral("8 800"));

    QString question;
    clickRow(contacts.grid, 0);
    // The answer is scripted before the click that raises the question, and the wording is kept in
    // question for the check below.
    answerQuestion(*p.dialogs, QStringLiteral("btnCancel"), &question);
    contacts.btnDelete->click();
    QCOMPARE(question, QStringLiteral("Удалить контакт?"));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [AG_CONT]")), 1);
    // Even a refused deletion ends the selection, so the row is clicked again before the second
    // attempt.
    QVERIFY(!contacts.btnDelete->isEnabled());
    clickRow(contacts.grid, 0);
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"));
    contacts.btnDelete->click();
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [AG_CONT]")), 0);
    QCOMPARE(contacts.grid->rowCount(), 0);

    // "Прочее".
    PairBookPage& other = *pp.other;
    // Switching to the inner tab comes first, so that the buttons clicked next are on the page
    // being shown.
    pp.pages->setCurrentIndex(2);
    other.btnNew->click();
    typeText(other.valueEditor, QStringLiteral("ИНН"));
    typeText(other.secondEditor, QStringLiteral("7701"));
    other.btnSave->click();
    // PARAM holds the name, OPISANIE the text and AG_N the key of the person.
    QCOMPARE(db.scalar(QStringLiteral("SELECT [PARAM] || '/' || [OPISANIE] || '/' || [AG_N] FROM [AG_OTHE]")).toString(),
             QStringLiteral("ИНН/7701/%1").arg(key));
    clickRow(other.grid, 0);
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"), &question);
    other.btnDelete->click();
    QCOMPARE(question, QStringLiteral("Удалить запись?"));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [AG_OTHE]")), 0);

    // Contacts and other data write no journal rows.
    QVERIFY(journal(db).isEmpty());
}

// The three name books go through the same test; the rows differ in the page, the SQL that reads
// the names back, the question and the journal texts. Those texts are compared to the letter, with
// their double blanks and their differences in wording from book to book.
void TestReferenceBooks::nameBooks_data()
{
    QTest::addColumn<int>("book");  // 0 contact kinds, 1 positions, 2 departments
    QTest::addColumn<QString>("rowsSql");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("journalRows");  // add, change, delete: title | text | tag (key added below)

    QTest::newRow("contact kinds")
        << 0 << QStringLiteral("SELECT [VID_CON] FROM [VID_CONTACT]") << QStringLiteral("Удалить вид контакта?")
        << QStringList{
               QStringLiteral("Добавление Вида контакта в справочник | Добавлен Вида контакта в справочник : Вида "
                              "контакта  Склад | SPRCONTACT"),
               QStringLiteral("Изменение Вида контакта в справочнике | Изменен Вид контакта в справочнике с Склад на "
                              "Логистика | SPRCONTACT"),
               QStringLiteral("Удаление Вида контакта из справочника | Удален Вид контакта из справочника Логистика | "
                              "SPRCONTACT")};
    // A position may have NULL or an empty text in DOP1. COALESCE takes in both and keeps the
    // departments out.
    QTest::newRow("positions")
        << 1 << QStringLiteral("SELECT [DOLG] FROM [DOLGNOST] WHERE COALESCE([DOP1], '') = ''")
        << QStringLiteral("Удалить должность?")
        << QStringList{
               QStringLiteral("Добавление должности в справочник | Добавлена должность в справочник : Склад | SPRDOLJN"),
               QStringLiteral("Изменение должности в справочнике | Изменена должность в справочнике  с Склад на "
                              "Логистика | SPRDOLJN"),
               QStringLiteral("Удаление должности из справочника | Удалена должность из справочника : Логистика | "
                              "SPRDOLJN")};
    QTest::newRow("departments")
        << 2 << QStringLiteral("SELECT [DOLG] FROM [DOLGNOST] WHERE [DOP1] = '1'")
        << QStringLiteral("Удалить подразделение?")
        << QStringList{
               QStringLiteral("Добавление подразделения в справочник | Добавлено подразделение в справочник : Склад | "
                              "SPRPODRAZ"),
               QStringLiteral("Изменение подразделения в справочнике | Изменено подразделение в справочнике  с Склад "
                              "на Логистика | SPRPODRAZ"),
               QStringLiteral("Удаление подразделения из справочника | Удалено подразделение из справочника : "
                              "Логистика | SPRPODRAZ")};
}

// Adds "Склад", renames it to "Логистика" and deletes it, first refusing the question and then
// agreeing. After each step it compares the table and the journal, and the key has to stay the
// same throughout.
void TestReferenceBooks::nameBooks()
{
    QFETCH(int, book);
    QFETCH(QString, rowsSql);
    QFETCH(QString, question);
    QFETCH(QStringList, journalRows);

    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    ReferenceBooksWindow& f = showBooks(p);
    // The order has to match the book numbers of the data function: 0 contact kinds, 1 positions,
    // 2 departments.
    NameBookPage* pages[] = {f.ContactKinds, f.Positions, f.Departments};
    NameBookPage& page = *pages[book];
    // The page sits inside its tab, so its parent is the widget to make current. On a tab that is
    // not current, isVisible would be false for every button.
    f.PageControl->setCurrentWidget(page.parentWidget());
    auto names = [&] {
        QStringList list;
        for (const QVariantList& row : db.select(rowsSql).rows)
            list << row.at(0).toString();
        return list;
    };
    // The expected journal rows up to the n-th, for the entry's key.
    auto expected = [&](int n, qint64 key) {
        QStringList rows;
        for (int i = 0; i < n; ++i) {
            // Cuts "title | text | tag" into three and puts the key between text and tag. With key
            // 5 the first positions row ends in "Склад | 5 | SPRDOLJN | Администратор".
            const QStringList parts = journalRows.at(i).split(QStringLiteral(" | "));
            rows << QStringList{parts[0], parts[1], QString::number(key), parts[2], QStringLiteral("Администратор")}
                        .join(QStringLiteral(" | "));
        }
        return rows;
    };
    page.btnNew->click();
    QVERIFY(!page.btnNew->isVisible());
    QVERIFY(page.btnCancel->isVisible());
    QVERIFY(page.hint->isVisible());
    QCOMPARE(page.hint->text(), hintText());
    QVERIFY(page.editor->isEnabled());
    typeText(page.editor, QStringLiteral("Склад"));
    page.btnSave->click();
    QCOMPARE(names(), QStringList{QStringLiteral("Склад")});
    // The name field is called differently from book to book, so it is taken from the first column
    // of the grid.
    QCOMPARE(column(page.grid, page.grid->columns().at(0)->field()), QStringList{QStringLiteral("Склад")});
    QVERIFY(page.btnNew->isVisible());
    QVERIFY(!page.btnSave->isVisible());
    QVERIFY(!page.editor->isEnabled());
    const qint64 key = page.grid->key(0).toLongLong();
    // After saving, the grid stands on the new entry.
    QCOMPARE(page.grid->currentKey().toLongLong(), key);
    QCOMPARE(journal(db), expected(1, key));

    clickRow(page.grid, 0);
    QCOMPARE(page.editor->text(), QStringLiteral("Склад"));
    QVERIFY(page.editor->isEnabled());
    QVERIFY(page.btnReplace->isEnabled());
    retype(page.editor, QStringLiteral("Логистика"));
    page.btnReplace->click();
    QCOMPARE(names(), QStringList{QStringLiteral("Логистика")});
    // A change ends the selection: the next step needs a new row click.
    QVERIFY(!page.btnReplace->isEnabled());
    QCOMPARE(journal(db), expected(2, key));

    QString asked;
    clickRow(page.grid, 0);
    answerQuestion(*p.dialogs, QStringLiteral("btnCancel"), &asked);
    page.btnDelete->click();
    QCOMPARE(asked, question);
    QCOMPARE(names().size(), 1);
    // A refused question leaves the journal alone, so there are still two rows.
    QCOMPARE(journal(db), expected(2, key));
    clickRow(page.grid, 0);
    answerQuestion(*p.dialogs, QStringLiteral("btnYes"));
    page.btnDelete->click();
    QVERIFY(names().isEmpty());
    QCOMPARE(page.grid->rowCount(), 0);
    QCOMPARE(journal(db), expected(3, key));
}

// Tries to save two blanks and then to replace a name by nothing, in all three books of one
// program. Both attempts have to end without a row, a change or a journal entry.
void TestReferenceBooks::blankNamesAreNotStored()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    ReferenceBooksWindow& f = showBooks(p);
    for (NameBookPage* page : {f.ContactKinds, f.Positions, f.Departments}) {
        f.PageControl->setCurrentWidget(page->parentWidget());
        page->btnNew->click();
        typeText(page->editor, QStringLiteral("  "));
        page->btnSave->click();
        QVERIFY(page->btnSave->isVisible());  // still adding
        QCOMPARE(page->grid->rowCount(), 0);
        // The page is still adding, so the name can be corrected and saved without pressing
        // "Новый" again.
        retype(page->editor, QStringLiteral("Имя"));
        page->btnSave->click();
        clickRow(page->grid, 0);
        retype(page->editor, QString());
        page->btnReplace->click();
        // The emptied editor did not overwrite the stored name.
        QCOMPARE(page->grid->value(0, page->grid->columns().at(0)->field()).toString(), QStringLiteral("Имя"));
        // Leaves the editing state before the loop goes on to the next book.
        page->btnCancel->click();
    }
    // "Имя" stands in the shared table twice, once as a position and once as a department, so the
    // same name is allowed across the two books.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [DOLGNOST]")), 2);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [VID_CONTACT]")), 1);
    // Three additions and nothing for the blank attempts.
    QCOMPARE(journal(db).size(), 3);
}

// Departments are referred to by name in other tables, so a rename has to reach some of them. The
// test fixes which ones follow and which keep the old text, and that a name already in use is
// refused.
void TestReferenceBooks::departmentRename()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    const qint64 buh = addPosition(db, QStringLiteral("Бухгалтерия"), true);
    addPosition(db, QStringLiteral("Склад"), true);
    db.exec(QStringLiteral("INSERT INTO [USERS] ([NAME_US], [GRUP_USERS]) VALUES ('Кассир', 'Бухгалтерия')"));
    db.exec(QStringLiteral("INSERT INTO [USERS] ([NAME_US], [GRUP_USERS]) VALUES ('Кладовщик', 'Склад')"));
    // This row refers to the department twice: by key in DOPT1, written with a comma after it
    // ("5," for key 5), and by name in DOPT7. It is expected to follow the rename.
    db.exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT6], [DOPT7]) VALUES (?, 'Подразделение', "
                           "'Бухгалтерия')"),
            {QString::number(buh) + QLatin1Char(',')});
    // The same text without a key column filled. This row, the one in DOPTAB1 and the person below
    // are the ones expected to keep the old name.
    db.exec(QStringLiteral("INSERT INTO [DOPTAB2_TYPEDOC] ([DOPT6], [DOPT7]) VALUES ('Подразделение', 'Бухгалтерия')"));
    db.exec(QStringLiteral("INSERT INTO [DOPTAB1] ([DOP15]) VALUES ('Бухгалтерия')"));
    addPerson(db, {QStringLiteral("Иванов"), {}, 0, {}, QStringLiteral("Бухгалтерия")});
    ReferenceBooksWindow& f = showBooks(p);
    NameBookPage& page = *f.Departments;
    f.PageControl->setCurrentWidget(f.tabDepartments);
    // Looked up once: the refused attempts store nothing, so the row keeps its place in the list.
    const int row = rowWith(page.grid, QStringLiteral("DOLG"), QStringLiteral("Бухгалтерия"));

    // Its own name, another letter case of it, or another department's name is refused.
    for (const QString& name : {QStringLiteral("Бухгалтерия"), QStringLiteral("бухгалтерия"), QStringLiteral("СКЛАД")}) {
        // Cleared in each round so that the comparison sees the message of this attempt alone.
        p.dialogs->messages.clear();
        clickRow(page.grid, row);
        retype(page.editor, name);
        page.btnReplace->click();
        QCOMPARE(p.dialogs->messages, QStringList{QStringLiteral("Подразделение с данным наименованием уже существует!")});
        QCOMPARE(page.editor->text(), name);  // the window stays as it was
        page.btnCancel->click();
    }
    // The three refused attempts wrote nothing.
    QVERIFY(journal(db).isEmpty());

    clickRow(page.grid, row);
    retype(page.editor, QStringLiteral("Финансы"));
    page.btnReplace->click();
    auto values = [&](const QString& sql) {
        QStringList list;
        for (const QVariantList& r : db.select(sql).rows)
            list << r.at(0).toString();
        return list;
    };
    // User 1 is left out because the two users inserted above are the ones that matter. The one in
    // "Бухгалтерия" moves to "Финансы"; the one in "Склад" is untouched.
    QCOMPARE(values(QStringLiteral("SELECT [GRUP_USERS] FROM [USERS] WHERE [Код] <> 1 ORDER BY [Код]")),
             (QStringList{QStringLiteral("Финансы"), QStringLiteral("Склад")}));
    QCOMPARE(values(QStringLiteral("SELECT [DOPT7] FROM [DOPTAB2]")), QStringList{QStringLiteral("Финансы")});
    QCOMPARE(values(QStringLiteral("SELECT [DOPT7] FROM [DOPTAB2_TYPEDOC]")), QStringList{QStringLiteral("Бухгалтерия")});
    QCOMPARE(values(QStringLiteral("SELECT [DOP15] FROM [DOPTAB1]")), QStringList{QStringLiteral("Бухгалтерия")});
    QCOMPARE(values(QStringLiteral("SELECT [DOP1] FROM [AGENT]")), QStringList{QStringLiteral("Бухгалтерия")});
    // The department keeps its key and its mark "1"; a lost mark would turn it into a position.
    QCOMPARE(values(QStringLiteral("SELECT [DOLG] || '/' || [DOP1] FROM [DOLGNOST] WHERE [Код] = %1").arg(buh)),
             QStringList{QStringLiteral("Финансы/1")});
    // One journal row covers the rename; the users and the DOPTAB2 row changed with it are not
    // journalled separately.
    QCOMPARE(journal(db),
             QStringList{QStringLiteral("Изменение подразделения в справочнике | Изменено подразделение в справочнике  "
                                        "с Бухгалтерия на Финансы | %1 | SPRPODRAZ | Администратор")
                             .arg(buh)});
}

// Fixes how the pages differ when a row is reached by the arrow key and not by a click: a person
// is loaded and editable, a position is loaded but locked, a contact kind is not loaded at all.
void TestReferenceBooks::keyboardMoves()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    addPerson(db, {QStringLiteral("Антонов")});
    // This person has an organization, so the header check below shows both parts.
    const qint64 second = addPerson(db, {QStringLiteral("Борисов"), QStringLiteral("ООО Б")});
    for (const char* name : {"Бухгалтер", "Кассир"})
        addPosition(db, QString::fromUtf8(name), false);
    for (const char* name : {"Email", "Телефон"})
        db.exec(QStringLiteral("INSERT INTO [VID_CONTACT] ([VID_CON]) VALUES (?)"), {QString::fromUtf8(name)});
    ReferenceBooksWindow& f = showBooks(p);

    // Persons: the row reached is loaded and may be changed at once.
    PersonsPage& pp = *f.Persons;
    // One press takes the grid from its first row to its second.
    keyDown(pp.gridAgents);
    QCOMPARE(f.CurrentAgentKey, QString::number(second));
    QCOMPARE(pp.edtAgName->text(), QStringLiteral("Борисов"));
    QCOMPARE(pp.lblAgentHeader->text(), QStringLiteral("ООО Б Борисов"));
    QVERIFY(pp.edtAgName->isEnabled());
    QVERIFY(pp.btnAgentReplace->isEnabled());

    // Positions: loaded, nothing enabled.
    f.PageControl->setCurrentWidget(f.tabPositions);
    keyDown(f.Positions->grid);
    QCOMPARE(f.Positions->editor->text(), QStringLiteral("Кассир"));
    QVERIFY(!f.Positions->editor->isEnabled());
    QVERIFY(!f.Positions->btnReplace->isEnabled());

    // Contact kinds do not react to the keyboard.
    f.PageControl->setCurrentWidget(f.tabContactKinds);
    keyDown(f.ContactKinds->grid);
    // The grid itself did move, so the empty editor means that the page ignored the key and not
    // that the key was lost.
    QCOMPARE(f.ContactKinds->grid->currentRow(), 1);
    QVERIFY(f.ContactKinds->editor->text().isEmpty());
}

// The drop-downs of the persons page are filled from the other books. They are refreshed on a
// change of tab, not at the moment a book is saved.
void TestReferenceBooks::choiceListsFollowTabChange()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    addPosition(db, QStringLiteral("Кассир"), false);
    addPosition(db, QStringLiteral("Склад"), true);
    db.exec(QStringLiteral("INSERT INTO [VID_CONTACT] ([VID_CON]) VALUES ('Email')"));
    ReferenceBooksWindow& f = showBooks(p);
    PersonsPage& pp = *f.Persons;
    // Positions and departments come from one table and must not mix: each drop-down shows one
    // entry.
    QCOMPARE(items(pp.cbAgPosition), QStringList{QStringLiteral("Кассир")});
    QCOMPARE(items(pp.cbAgDepartment), QStringList{QStringLiteral("Склад")});
    QCOMPARE(items(pp.contacts->secondCombo), QStringList{QStringLiteral("Email")});

    f.PageControl->setCurrentWidget(f.tabPositions);
    f.Positions->btnNew->click();
    typeText(f.Positions->editor, QStringLiteral("Бухгалтер"));
    f.Positions->btnSave->click();
    // The position is already stored, but the persons page still offers the old list.
    QCOMPARE(items(pp.cbAgPosition), QStringList{QStringLiteral("Кассир")});
    f.PageControl->setCurrentWidget(f.tabPersons);
    // Returning to the tab loads the list again, sorted by name.
    QCOMPARE(items(pp.cbAgPosition), (QStringList{QStringLiteral("Бухгалтер"), QStringLiteral("Кассир")}));
}

// Uses the window as a chooser of one person. preparePersons has to come before each showing, as
// it undoes what the last use left behind, and the answer is read from the Picked members
// afterwards.
void TestReferenceBooks::choosePerson()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    const qint64 orgA = addOrg(db, QStringLiteral("ООО А"));
    const qint64 ivanov = addPerson(db, {QStringLiteral("Иванов"), QStringLiteral("ООО А"), orgA,
                                         QStringLiteral("Кассир"), QStringLiteral("Бух")});
    const qint64 petrov = addPerson(db, {QStringLiteral("Петров")});
    db.exec(QStringLiteral("INSERT INTO [VID_CONTACT] ([VID_CON]) VALUES ('Email')"));
    ReferenceBooksWindow& f = *p->windows().find<ReferenceBooksWindow>();

    // Left on another inner tab, with the window in the middle of adding elsewhere.
    showBooks(p);
    // The row click matters: without a chosen person the inner tab would jump back to the first
    // one.
    clickRow(f.Persons->gridAgents, 0);
    f.Persons->pages->setCurrentIndex(1);
    f.PageControl->setCurrentWidget(f.tabPositions);
    f.Positions->btnNew->click();
    f.hide();

    // Has to bring back the persons tab, its first inner tab and the viewing state of the
    // positions page, and also fill the choice lists.
    f.preparePersons();
    QCOMPARE(f.PageControl->currentWidget(), f.tabPersons);
    QCOMPARE(f.Persons->pages->currentIndex(), 0);
    // isHidden and not isVisible, because the whole window is hidden at this moment and nothing in
    // it is visible.
    QVERIFY(f.Positions->btnSave->isHidden());
    QCOMPARE(items(f.Persons->contacts->secondCombo), QStringList{QStringLiteral("Email")});
    p.dialogs->onModal([&](QDialog&) {
        QVERIFY(!f.Persons->lblMultiHint->isVisible());
        clickRow(f.Persons->gridAgents, rowWith(f.Persons->gridAgents, QStringLiteral("AG_NAME"), QStringLiteral("Иванов")));
        f.Persons->btnAgentChoose->click();
    });
    // execModal runs the script and comes back with the result of the window, so the Picked
    // members can be read next.
    QCOMPARE(p.dialogs->execModal(f), int(QDialog::Accepted));
    QCOMPARE(f.PickedPersonKey, ivanov);
    QCOMPARE(f.PickedOrgKey, orgA);
    QCOMPARE(f.PickedName, QStringLiteral("Иванов"));
    QCOMPARE(f.PickedOrg, QStringLiteral("ООО А"));
    QCOMPARE(f.PickedPosition, QStringLiteral("Кассир"));
    QCOMPARE(f.PickedDepartment, QStringLiteral("Бух"));

    // A double click chooses.
    f.preparePersons();
    p.dialogs->onModal([&](QDialog&) {
        doubleClickRow(f.Persons->gridAgents,
                       rowWith(f.Persons->gridAgents, QStringLiteral("AG_NAME"), QStringLiteral("Петров")));
    });
    QCOMPARE(p.dialogs->execModal(f), int(QDialog::Accepted));
    QCOMPARE(f.PickedPersonKey, petrov);
    QCOMPARE(f.PickedName, QStringLiteral("Петров"));

    // Closed without a choice: every output is reset, the organization key too.
    f.preparePersons();
    // A script that does nothing stands for a user who closes the window. Without the reset, the
    // caller would take Петров from the previous choice.
    p.dialogs->onModal([](QDialog&) {});
    p.dialogs->execModal(f);
    QCOMPARE(f.PickedPersonKey, 0);
    QCOMPARE(f.PickedOrgKey, 0);
    QVERIFY(f.PickedName.isEmpty());
    QVERIFY(f.PickedOrg.isEmpty());
    QVERIFY(f.PickedPosition.isEmpty());
    QVERIFY(f.PickedDepartment.isEmpty());
    // Choosing, and the adding that was broken off, leave no trace in the journal.
    QVERIFY(journal(db).isEmpty());
}

// Covers the choice of several persons: all selected rows go to SogMem, while the Picked members
// describe the focused row alone. It ends by checking that single selection is back in force.
void TestReferenceBooks::choosePersonsMultiple()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    const qint64 orgA = addOrg(db, QStringLiteral("ООО А"));
    QList<qint64> keys;
    // The names are in alphabetical order, so grid row n is the person with keys[n] throughout
    // this test.
    keys << addPerson(db, {QStringLiteral("Андреев"), QStringLiteral("ООО А"), orgA, QStringLiteral("Кассир"),
                           QStringLiteral("Бух")});
    keys << addPerson(db, {QStringLiteral("Борисов"), {}, 0, QStringLiteral("Директор")});
    keys << addPerson(db, {QStringLiteral("Васильев")});
    keys << addPerson(db, {QStringLiteral("Григорьев")});
    ReferenceBooksWindow& f = *p->windows().find<ReferenceBooksWindow>();

    // The mode is set by the caller before the window is prepared and switched off by the caller
    // after the choice.
    f.setPersonsMultiSelect(true);
    f.preparePersons();
    p.dialogs->onModal([&](QDialog&) {
        QVERIFY(f.Persons->lblMultiHint->isVisible());
        QCOMPARE(f.Persons->lblMultiHint->text(),
                 QStringLiteral("Для выделения более одного сотрудника, держите нажатой кнопку CTRL на клавиатуре"));
        Grid* g = f.Persons->gridAgents;
        // The rows are clicked as 0, 2, 1 so that the order of clicking differs from the order on
        // screen.
        clickRow(g, 0);
        clickRow(g, 2, Qt::ControlModifier);
        clickRow(g, 1, Qt::ControlModifier);  // the focused row
        f.Persons->btnAgentChoose->click();
    });
    QCOMPARE(p.dialogs->execModal(f), int(QDialog::Accepted));
    f.setPersonsMultiSelect(false);
    QCOMPARE(int(f.SogMem.size()), 3);
    QStringList rows;
    for (const SogMemRow& m : f.SogMem)
        rows << QStringList{QString::number(m.AG_KOD), QString::number(m.AG_ORG_KOD), m.AG_NAME, m.AG_ORG, m.AG_DOLG,
                            m.AG_PODRADEL}
                    .join(QLatin1Char('/'));
    // The memory follows the order on screen, not the clicks. A person without an organization has
    // 0 as its organization key and empty texts.
    QCOMPARE(rows, (QStringList{QStringLiteral("%1/%2/Андреев/ООО А/Кассир/Бух").arg(keys[0]).arg(orgA),
                                QStringLiteral("%1/0/Борисов//Директор/").arg(keys[1]),
                                QStringLiteral("%1/0/Васильев///").arg(keys[2])}));
    // Борисов was clicked last and has the focus, so the Picked members take row 1 and not the
    // first of the three.
    QCOMPARE(f.PickedPersonKey, keys[1]);
    QCOMPARE(f.PickedName, QStringLiteral("Борисов"));
    QCOMPARE(f.PickedPosition, QStringLiteral("Директор"));
    QVERIFY(!f.personsMultiSelect());

    // The next multiple choice starts from an empty memory.
    f.setPersonsMultiSelect(true);
    f.preparePersons();
    p.dialogs->onModal([&](QDialog&) {
        clickRow(f.Persons->gridAgents, 3);
        f.Persons->btnAgentChoose->click();
    });
    p.dialogs->execModal(f);
    f.setPersonsMultiSelect(false);
    // With the earlier three left in the memory this would be 4.
    QCOMPARE(int(f.SogMem.size()), 1);
    QCOMPARE(f.SogMem.front().AG_KOD, keys[3]);

    // In single selection a Ctrl click selects one row only.
    f.preparePersons();
    p.dialogs->onModal([&](QDialog&) {
        // A click on row 0 and a Ctrl click on row 2 would give two rows in the multiple mode;
        // here one remains.
        clickRow(f.Persons->gridAgents, 0);
        clickRow(f.Persons->gridAgents, 2, Qt::ControlModifier);
        QCOMPARE(f.Persons->gridAgents->selectedRows().size(), 1);
        QVERIFY(!f.Persons->lblMultiHint->isVisible());
    });
    p.dialogs->execModal(f);
}

// Uses the window as a chooser of one department, with and without its "Выбрать" button.
void TestReferenceBooks::chooseDepartment()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    const qint64 buh = addPosition(db, QStringLiteral("Бухгалтерия"), true);
    const qint64 sklad = addPosition(db, QStringLiteral("Склад"), true);
    addPosition(db, QStringLiteral("Кассир"), false);
    ReferenceBooksWindow& f = *p->windows().find<ReferenceBooksWindow>();
    NameBookPage& page = *f.Departments;

    // The argument decides whether "Выбрать" is shown for this use.
    f.prepareDepartments(true);
    QCOMPARE(f.PageControl->currentWidget(), f.tabDepartments);
    p.dialogs->onModal([&](QDialog&) {
        QVERIFY(page.btnChoose->isVisible());
        // The position "Кассир" must not be offered among the departments.
        QCOMPARE(column(page.grid, QStringLiteral("DOLG")),
                 (QStringList{QStringLiteral("Бухгалтерия"), QStringLiteral("Склад")}));
        clickRow(page.grid, 1);
        page.btnChoose->click();
    });
    QCOMPARE(p.dialogs->execModal(f), int(QDialog::Accepted));
    // The name of the chosen department comes back in PickedPosition, the member that also carries
    // a person's position; its key is asked for separately.
    QCOMPARE(f.PickedPosition, QStringLiteral("Склад"));
    QCOMPARE(f.currentDepartmentKey().toLongLong(), sklad);
    // The button was shown for this use alone and is hidden again once the window closes.
    QVERIFY(page.btnChoose->isHidden());

    // With "Выбрать" hidden a double click still chooses.
    f.prepareDepartments(false);
    p.dialogs->onModal([&](QDialog&) {
        QVERIFY(!page.btnChoose->isVisible());
        doubleClickRow(page.grid, 0);
    });
    QCOMPARE(p.dialogs->execModal(f), int(QDialog::Accepted));
    QCOMPARE(f.PickedPosition, QStringLiteral("Бухгалтерия"));
    QCOMPARE(f.currentDepartmentKey().toLongLong(), buh);

    f.prepareDepartments(true);
    p.dialogs->onModal([](QDialog&) {});
    // Closing without a choice is Rejected, and PickedPosition no longer holds the department
    // chosen before.
    QCOMPARE(p.dialogs->execModal(f), int(QDialog::Rejected));
    QVERIFY(f.PickedPosition.isEmpty());
    QVERIFY(page.btnChoose->isHidden());
}

// SQLite by itself ignores letter case for ASCII only, so names in Cyrillic show whether the
// filter does its own comparison. "Ё" is tried on purpose: it lies outside the block of the other
// Russian letters in Unicode.
void TestReferenceBooks::filterRowFindsCyrillicInAnyCase()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    for (const char* name : {"Иванов Иван", "ИВАНОВА Анна", "Петров Пётр", "Сергеев Иванович", "ёлкин Ёжик"})
        addPerson(db, {QString::fromUtf8(name)});
    ReferenceBooksWindow& f = showBooks(p);
    Grid* g = f.Persons->gridAgents;
    QLineEdit* filter = g->filterEditor(g->column(QStringLiteral("colAgName")));
    QVERIFY(filter && filter->isVisible());
    QCOMPARE(f.findChild<QLabel*>(QStringLiteral("lblFilterHint"))->text(),
             QStringLiteral("Для поиска по части текста в фильтре по столбцам, сначала введите знак процента %, далее "
                            "без пробела укажите необходимый фрагмент для поиска."));
    // Without a leading % the text must stand at the start of the name: "иван" finds Иванов and
    // ИВАНОВА but not Сергеев Иванович. With % it may stand anywhere, so "%иванович" finds that
    // one.
    const struct {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"иван", {QStringLiteral("Иванов Иван"), QStringLiteral("ИВАНОВА Анна")}},
        {"ИВАНОВ", {QStringLiteral("Иванов Иван"), QStringLiteral("ИВАНОВА Анна")}},
        {"%иванович", {QStringLiteral("Сергеев Иванович")}},
        {"%ПЁТР", {QStringLiteral("Петров Пётр")}},
        {"Ё", {QStringLiteral("ёлкин Ёжик")}},
        {"%анна", {QStringLiteral("ИВАНОВА Анна")}},
    };
    for (const auto& c : cases) {
        // retype replaces the former filter, so the cases do not add up.
        retype(filter, QString::fromUtf8(c.typed));
        QCOMPARE(column(g, QStringLiteral("AG_NAME")), c.found);
    }
    // The filter stays when the list is loaded again.
    f.Persons->loadPersons();
    // "%анна" from the last case is still in force, so one of the five persons is shown after
    // loading.
    QCOMPARE(column(g, QStringLiteral("AG_NAME")), QStringList{QStringLiteral("ИВАНОВА Анна")});
}

// Types an apostrophe into the editors of the window and checks which of them drop it.
void TestReferenceBooks::apostrophes()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    addPerson(p->mainDb(), {QStringLiteral("Иванов")});
    ReferenceBooksWindow& f = showBooks(p);
    PersonsPage& pp = *f.Persons;
    // true marks an editor that drops the apostrophe. The organization and the user fields are the
    // two that keep it.
    const QList<QPair<QWidget*, bool>> fields = {
        {pp.edtAgName, true},       {pp.cbAgDepartment, true},  {pp.cbAgPosition, true},
        {pp.edtAgMail, true},       {pp.edtAgOrg, false},       {pp.edtAgUser, false},
        {pp.contacts->valueEditor, true}, {pp.contacts->secondCombo, true}, {pp.other->valueEditor, true},
        {pp.other->secondEditor, true},  {f.ContactKinds->editor, true}, {f.Positions->editor, true},
        {f.Departments->editor, true},
    };
    for (const auto& [field, drops] : fields) {
        field->setEnabled(true);  // as "Новый" or a row click leaves it on its own tab
        // "О'Нил" becomes "ОНил" where the apostrophe is dropped and stays whole in the other two.
        retype(field, QStringLiteral("О'Нил"));
        // The list holds combo boxes and line editors and nothing else; the second cast relies on
        // that, so another kind of widget would need a branch of its own.
        const QString shown = qobject_cast<QComboBox*>(field) ? static_cast<QComboBox*>(field)->currentText()
                                                              : static_cast<QLineEdit*>(field)->text();
        QCOMPARE(shown, drops ? QStringLiteral("ОНил") : QStringLiteral("О'Нил"));
    }
}

// Checks what each restriction disables or hides, and also that it does not reach further than
// that. Page code enables and shows buttons by itself while it runs, so the effects are checked
// after a row click or a return to the viewing state.
void TestReferenceBooks::restrictions()
{
    // Each restriction on a fresh program, applied as the login applies it, then the window used.
    auto restricted = [this](const char* column) {
        // The program is returned to the caller, which has to hold it while it uses the window.
        auto tp = books_->program();
        TestProgram& p = *tp;
        SqliteDb& db = p->mainDb();
        addPerson(db, {QStringLiteral("Иванов")});
        addPosition(db, QStringLiteral("Кассир"), false);
        addPosition(db, QStringLiteral("Склад"), true);
        db.exec(QStringLiteral("INSERT INTO [VID_CONTACT] ([VID_CON]) VALUES ('Email')"));
        // The user has to be filled in before ApplyRightEffects, which works from the current
        // user.
        p->CurrentUser.Role = QStringLiteral("Пользователь");
        p->CurrentUser.restrictions.insert(QString::fromLatin1(column), QStringLiteral("1"));
        ApplyRightEffects(*p);
        showBooks(p);
        return tp;
    };
    // Not hidden itself nor by a container up to its tab page.
    auto shown = [](QWidget* w) {
        // Climbs from the widget to its tab page and stops there. A page that is not current is
        // hidden by the tab widget, so isVisible would give false for widgets that no restriction
        // has touched.
        for (; w && !qobject_cast<QStackedWidget*>(w->parentWidget()); w = w->parentWidget())
            if (w->isHidden())
                return false;
        return true;
    };

    {
        // IS_SPR: the change buttons stay disabled whatever a row click enables; the adding of persons stays.
        auto tp = restricted("IS_SPR");
        TestProgram& p = *tp;
        ReferenceBooksWindow& f = *p->windows().find<ReferenceBooksWindow>();
        PersonsPage& pp = *f.Persons;
        clickRow(pp.gridAgents, 0);
        // The click does open the person for editing; what stays locked are the buttons that would
        // store a change.
        QVERIFY(pp.edtAgName->isEnabled());
        QVERIFY(!pp.btnAgentReplace->isEnabled());
        QVERIFY(!pp.btnAgentDelete->isEnabled());
        QVERIFY(pp.btnAgentNew->isEnabled());
        QVERIFY(pp.btnAgentChoose->isEnabled());
        pp.pages->setCurrentIndex(1);
        QVERIFY(!pp.contacts->btnNew->isEnabled());
        QVERIFY(!pp.other->btnNew->isEnabled());
        // The same holds on these pages: the editor opens on a click, the three change buttons do
        // not.
        for (NameBookPage* page : {f.ContactKinds, f.Positions}) {
            f.PageControl->setCurrentWidget(page->parentWidget());
            clickRow(page->grid, 0);
            QVERIFY(page->editor->isEnabled());
            QVERIFY(!page->btnNew->isEnabled());
            QVERIFY(!page->btnReplace->isEnabled());
            QVERIFY(!page->btnDelete->isEnabled());
        }
        f.PageControl->setCurrentWidget(f.tabDepartments);
        clickRow(f.Departments->grid, 0);
        for (QToolButton* b : {f.Departments->btnNew, f.Departments->btnReplace, f.Departments->btnDelete})
            QVERIFY(!b->isEnabled());
        // The departments window follows the departments toolbar.
        p.dialogs->onModal([](QDialog& d) {
            // The cast holds because execModal below is called with the departments window itself.
            auto& podr = static_cast<DepartmentsWindow&>(d);
            QVERIFY(podr.btnAdd->isHidden());
            QVERIFY(podr.btnReplace->isHidden());
            QVERIFY(podr.btnDelete->isHidden());
        });
        // The script above runs inside this call, so its checks on the hidden buttons happen while
        // the window is open.
        p.dialogs->execModal(*p->windows().find<DepartmentsWindow>());
    }
    {
        // SPRFIZ: the persons' adding and change buttons and the editing panels of contacts and other data are
        // hidden, also after the viewing state shows "Новый" and "Заменить".
        auto tp = restricted("SPRFIZ");
        ReferenceBooksWindow& f = *(*tp)->windows().find<ReferenceBooksWindow>();
        PersonsPage& pp = *f.Persons;
        clickRow(pp.gridAgents, 0);
        // Called once more because the viewing state shows buttons by itself and might bring back
        // the ones the restriction has hidden.
        f.ViewingState();
        for (QToolButton* b : {pp.btnAgentNew, pp.btnAgentSave, pp.btnAgentReplace, pp.btnAgentDelete})
            QVERIFY(!shown(b));
        // Choosing a person is still possible, and the positions panel below shows that other
        // books are not affected.
        QVERIFY(shown(pp.btnAgentChoose));
        QVERIFY(!shown(pp.contacts->panel));
        QVERIFY(!shown(pp.other->panel));
        QVERIFY(shown(f.Positions->panel));
    }
    // One restriction for each name book. The number is the index into pages below, in the same
    // order as there.
    const struct {
        const char* column;
        int book;  // its editing panel is hidden: 0 contact kinds, 1 positions, 2 departments
    } panels[] = {{"VIDCON", 0}, {"DOLJN", 1}, {"POD", 2}};
    for (const auto& c : panels) {
        auto tp = restricted(c.column);
        ReferenceBooksWindow& f = *(*tp)->windows().find<ReferenceBooksWindow>();
        NameBookPage* pages[] = {f.ContactKinds, f.Positions, f.Departments};
        // Of the three panels, the one with the restricted index has to be hidden and the other
        // two shown; the column name is printed if a check fails.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(shown(pages[i]->panel) == (i != c.book), c.column);
        QVERIFY(shown(f.Persons->btnAgentNew));
    }
    {
        // STATUSDOC and TYPEACTION hide the changes of the statuses and event types windows.
        auto tp = restricted("STATUSDOC");
        TestProgram& p = *tp;
        // Adds a second restriction for the same user and applies the effects again; those of the
        // first have to stay in force.
        p->CurrentUser.restrictions.insert(QStringLiteral("TYPEACTION"), QStringLiteral("1"));
        ApplyRightEffects(*p);
        for (QToolButton* b : {p->windows().find<StatusesWindow>()->btnAdd, p->windows().find<StatusesWindow>()->btnReplace, p->windows().find<StatusesWindow>()->btnDelete,
                               p->windows().find<EventTypesWindow>()->btnAdd, p->windows().find<EventTypesWindow>()->btnReplace, p->windows().find<EventTypesWindow>()->btnDelete})
            QVERIFY(b->isHidden());
        // Choosing a status is no change, so its button stays.
        QVERIFY(!p->windows().find<StatusesWindow>()->btnChoose->isHidden());
        // The status page inside the reference books window is a separate object from
        // StatusesWindow, and its buttons do not follow STATUSDOC.
        QVERIFY(!p->windows().find<ReferenceBooksWindow>()->StatusBook->btnAdd->isHidden());
    }
}

// Opens the window by its button in the main window, the way showBooks only imitates, and looks at
// it from inside the modal call.
void TestReferenceBooks::mainWindowOpensReferenceBooks()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    addPosition(p->mainDb(), QStringLiteral("Кассир"), false);
    ReferenceBooksWindow& f = *p->windows().find<ReferenceBooksWindow>();
    // Leaves the window on the positions tab in the middle of adding, a state the opening has to
    // clean up without changing the tab.
    f.PageControl->setCurrentWidget(f.tabPositions);
    f.Positions->btnNew->click();
    p.dialogs->onModal([&](QDialog& d) {
        QCOMPARE(&d, static_cast<QDialog*>(&f));
        QCOMPARE(f.PageControl->currentWidget(), f.tabPositions);  // the tab that was current
        QVERIFY(f.Positions->btnSave->isHidden());                // the change handler ran first
        QCOMPARE(items(f.Persons->cbAgPosition), QStringList{QStringLiteral("Кассир")});
        QCOMPARE(f.Positions->grid->rowCount(), 1);
        QVERIFY(f.StatusBook);
        // The status page is embedded in the last tab. It has no "Выбрать" button there, and it
        // starts with the internal documents.
        QCOMPARE(f.StatusBook->parentWidget(), f.tabStatuses);
        QVERIFY(f.StatusBook->btnChoose->isHidden());
        QCOMPARE(f.StatusBook->StatusRegister, Register::Internal);
    });
    QVERIFY(clickButton(*p->windows().main(), QStringLiteral("Редактировать справочники")));
    // One modal window was opened, known by the name TForm3.
    QCOMPARE(p.dialogs->modals, QStringList{QStringLiteral("TForm3")});
    // The script was used up, so the checks inside it did run.
    QVERIFY(!p.dialogs->pendingScript());
    QStringList captions;
    for (int i = 0; i < f.PageControl->count(); ++i)
        captions << f.PageControl->tabText(i);
    // Fixes the captions and their order from left to right.
    QCOMPARE(captions, (QStringList{QStringLiteral("Физические лица"), QStringLiteral("Виды контактов"),
                                    QStringLiteral("Должности"), QStringLiteral("Тип документа"),
                                    QStringLiteral("Подразделения"), QStringLiteral("Пользовательские параметры"),
                                    QStringLiteral("Статус документа")}));
}

// Tests two routines other parts of the program call without the window: GetAgentUserId, which
// gives the user of a person, and FindOrAddAgent, which gives the key of a person by name and adds
// the person if there is none.
void TestReferenceBooks::sharedPersonRoutines()
{
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    // Three persons cover the three states of USER_ID: a user key, 0 and unset.
    const qint64 linked = addPerson(db, {QStringLiteral("Иванов И.И."), {}, 0, {}, {}, 7});
    const qint64 zero = addPerson(db, {QStringLiteral("Петров"), {}, 0, {}, {}, 0});
    const qint64 empty = addPerson(db, {QStringLiteral("Сидоров")});
    // The fallback: user key 3 is what GetAgentUserId returns when a person has no user.
    p->CurrentUser.UserKey = QStringLiteral("3");
    QCOMPARE(GetAgentUserId(*p, linked), 7);
    QCOMPARE(GetAgentUserId(*p, zero), 3);
    QCOMPARE(GetAgentUserId(*p, empty), 3);
    // An unknown person is treated like one without a user: the current user's key comes back and
    // not an error.
    QCOMPARE(GetAgentUserId(*p, 999), 3);

    // Names match whatever their letter case, Cyrillic included, so no duplicate is added for a
    // different spelling in capitals.
    QCOMPARE(FindOrAddAgent(*p, QStringLiteral("иванов и.и.")), linked);
    QCOMPARE(FindOrAddAgent(*p, QStringLiteral("ПЕТРОВ")), zero);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM [AGENT]")), 3);
    const qint64 added = FindOrAddAgent(*p, QStringLiteral("Ёжиков"));
    QVERIFY(added > empty);
    const SqlRows r = db.select(QStringLiteral("SELECT * FROM [AGENT] WHERE [Код] = ?"), {added});
    // A person added by name alone has every other column NULL, not 0 or an empty text. The column
    // name is printed if one is filled.
    for (int c = 0; c < r.columns.size(); ++c)
        if (r.columns.at(c) != QStringLiteral("Код") && r.columns.at(c) != QStringLiteral("AG_NAME"))
            QVERIFY2(r.value(0, c).isNull(), qPrintable(r.columns.at(c)));
    // The second call finds the person added by the first, again in another letter case.
    QCOMPARE(FindOrAddAgent(*p, QStringLiteral("ёжиков")), added);
    // Unlike a save in the window, adding a person this way writes no journal row.
    QVERIFY(journal(db).isEmpty());
}

void TestReferenceBooks::failedListLoadsAreShown()
{
    // Lists the database cannot give: the window says so, with the error, instead of an empty list without a word.
    auto tp = books_->program();
    TestProgram& p = *tp;
    SqliteDb& db = p->mainDb();
    addPerson(db, {QStringLiteral("Иванов")});
    // With the tables renamed, the queries for persons, positions and departments all fail, while
    // the rows themselves are kept for the second half of the test.
    db.exec(QStringLiteral("ALTER TABLE [AGENT] RENAME TO [AGENT_away]"));
    db.exec(QStringLiteral("ALTER TABLE [DOLGNOST] RENAME TO [DOLGNOST_away]"));
    p.dialogs->messages.clear();
    ReferenceBooksWindow& f = showBooks(p);
    // Collected before the tables get their names back, while the checks on it come after. A
    // failed check leaves the function at once, and the tables would then keep the wrong names.
    const QStringList failures = p.dialogs->messages.filter(QStringLiteral("Не удалось загрузить список: DatabaseError: "));
    db.exec(QStringLiteral("ALTER TABLE [AGENT_away] RENAME TO [AGENT]"));
    db.exec(QStringLiteral("ALTER TABLE [DOLGNOST_away] RENAME TO [DOLGNOST]"));
    QVERIFY2(!failures.filter(QStringLiteral("AGENT")).isEmpty(), qPrintable(p.dialogs->messages.join(QLatin1Char('\n'))));
    QCOMPARE(failures.filter(QStringLiteral("DOLGNOST")).size(), 2);  // positions and departments
    QCOMPARE(f.Persons->gridAgents->rowCount(), 0);
    // Once the database gives them again, the lists load without a word.
    p.dialogs->messages.clear();
    // Hidden and shown again, so that the lists are loaded anew from the restored tables.
    f.hide();
    showBooks(p);
    // No message at all this time, and the person inserted at the start is in the list.
    QCOMPARE(p.dialogs->messages, QStringList());
    QCOMPARE(f.Persons->gridAgents->rowCount(), 1);
    f.hide();
}

// As the test class is defined in this .cpp, the moc output is included below it.
QTEST_MAIN(TestReferenceBooks)
#include "test_reference_books.moc"
