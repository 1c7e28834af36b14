/*
 * Drives the sender and recipient section and the "Прочее" section of the document cards through
 * their buttons and handlers, then reads the results back from the database with SQL. Each test
 * builds its own TestSession, logs in, inserts the parent rows and then opens cards on them by row
 * code and text key. Answers and handlers for modal dialogs are registered before the click that
 * opens the dialog, because that click does not return until the dialog is closed. The tests about
 * concurrent use open a second TestProgram on the same database file, so both sides share the
 * stored rows but not their grids or editors.
 */
#include "cards/document_card.h"
#include "cards/section_main.h"
#include "cards/section_other.h"
#include "cards/section_senders.h"
#include "core/program.h"
#include "fixtures/card_session.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/edit_pattern.h"
#include "refbooks/organizations.h"
#include "refbooks/reference_books.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The child tables (SpisokAG, OTHES, DOC_P) refer to their parent by these text keys, while the
// cards and the LTR look-ups also need the numeric [Код]. Both values have to belong to the same
// row.
const QString kDocKey = QStringLiteral("20240101000001");
const QString kLtrKey = QStringLiteral("20240101000002");

// Adds row builders and readers to the card fixture. The add functions return the [Код] of the new
// row, which is what card() and ltr() expect as code.
struct TestSession : CardSession {
    qint64 addLtr()
    {
        // CON_p and ORG_o start with the text 'старое', so a recompute that skips a column shows
        // up as old text instead of passing as an empty value.
        db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, PAPKA_LTR, VIDS, CON_p, ORG_o) "
                                 "VALUES (?, 'Л-1', 'Все', '1', 'старое', 'старое')"),
                  {kLtrKey});
        return db().lastInsertId();
    }
    qint64 addDoc()
    {
        db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, PAPK) VALUES (?, 'Д-1', 'Все')"), {kDocKey});
        return db().lastInsertId();
    }
    qint64 addOrg(const QString& name, const QString& inn, const QString& fact = QString())
    {
        // Apart from the actual address, the address and index columns are empty strings. Columns
        // of the letter that are built from them therefore stay empty in these tests.
        db().exec(QStringLiteral("INSERT INTO ORGS (NAME_ORG, INN, ADRESS_FACT, ADRESS_UR, ADRESS_POCHT, INDEX_FACT, "
                                 "INDEX_UR, INDEX_LTR) VALUES (?, ?, ?, '', '', '', '', '')"),
                  {name, inn, fact});
        return db().lastInsertId();
    }
    // A second workstation on the same installation, logged in as a new user of that name.
    std::unique_ptr<TestProgram> workstation(const QString& name)
    {
        // The user row has to exist before AfterLogin is given its key. The caller owns the
        // returned program and must keep it alive longer than the cards opened on it; the tests
        // declare it before those cards, so it is destroyed after them.
        const qint64 user = addUser(name);
        auto second = std::make_unique<TestProgram>(inst.folder());
        (*second)->openMainDb(inst.file(QStringLiteral("LtrBase.BKP")));
        // The order matters: the database is opened first, then the windows are created on it,
        // then the login is completed.
        CreateWindows(**second);
        AfterLogin(**second, user, name);
        return second;
    }
    std::unique_ptr<DocumentCard> card(int kind, qint64 code)
    {
        // Kind 0 is the internal document (DOC_V) and any other kind the letter (LTR). The key is
        // picked to match, and the card opens already marked as saved.
        return CardSession::card(kind, code, kind == 0 ? kDocKey : kLtrKey, {.saved = true});
    }
    QString ltr(const QString& column, qint64 code)
    {
        // A column name cannot be a bound parameter, so it is put into the text through sqlName,
        // while the code is bound. toString turns NULL into an empty string, so a comparison with
        // QString() accepts both.
        return db().scalar(QStringLiteral("SELECT %1 FROM LTR WHERE [Код] = ?").arg(sqlName(column)), {code}).toString();
    }
    QStringList journal()
    {
        // One string per journal row, its three columns joined by " | ". Sorting by KOD keeps the
        // order of writing, which the checks with at(0), at(2) and last() rely on.
        QStringList out;
        for (const QVariantList& row :
             db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR, TYPE_OBJECT FROM JurnalEdit ORDER BY KOD")).rows)
            out << row.at(0).toString() + QStringLiteral(" | ") + row.at(1).toString() + QStringLiteral(" | ")
                       + row.at(2).toString();
        return out;
    }
};

SendersSection* senders(DocumentCard& card)
{
    // findChild gives null when the card has no such section, and the callers dereference the
    // result at once, so this is meant for cards of kind 1.
    return card.findChild<SendersSection*>();
}

// "Новый", the editors typed by hand (keys 0), "Сохранить".
void addSender(SendersSection& s, const QString& name, const QString& role, const QString& org = QString())
{
    // "Новый" comes first because it puts the section into its adding state; the fields are filled
    // after that and "Сохранить" stores them as a new row.
    s.btnNew->click();
    s.editName->setText(name);
    // setEditText puts free text into an editable combo box without choosing a list item. The role
    // decides which summary columns the person goes into.
    s.editRole->setEditText(role);
    s.editOrg->setText(org);
    s.editDepartment->setText(QStringLiteral("Отдел"));
    s.editPosition->setText(QStringLiteral("Инженер"));
    s.btnSave->click();
}

}  // namespace

// Qt Test runs every private slot as a separate case. The class has no data members, so no state
// passes from one case to the next except through files or globals.
class TestSenders : public QObject {
    Q_OBJECT
private slots:
    void summaryFromTheStoredRows();
    void summaryIgnoresTheGridAndOtherPrograms();
    void journalTextsAndTheRowActedOn();
    void organizationChooserKeepsTheKey();
    void lockAndRightsRefuseInTheHandlers();
    void otherValuesOfBothCards();
    void otherValueChangedElsewhereIsNotOverwritten();
    void senderReplaceWritesOnlyWhatChanged();
    void deleteUnderAnotherWritersLockIsShown();
};

// Checks that the summary columns of the letter are rebuilt from the SpisokAG rows: role
// "Получатель" feeds the columns with _p, "Отправитель" those with _o, and "Копия" neither. Each
// value is followed by one space, so two recipients give "Альфа Бета ".
void TestSenders::summaryFromTheStoredRows()
{
    TestSession s;
    s.login(s.admin);
    const qint64 code = s.addLtr();
    const qint64 alpha = s.addOrg(QStringLiteral("Альфа"), QStringLiteral("111"), QStringLiteral("Москва"));
    const qint64 beta = s.addOrg(QStringLiteral("Бета"), QStringLiteral("222"));
    // Rows with organization keys, as the choosers leave them.
    s.db().exec(QStringLiteral("INSERT INTO SpisokAG (Nom_Ltr, NEME_AG, ORG_AG, ORG_AG_ID, ROL_AG) VALUES "
                               "(?, 'Иванов', 'Альфа', ?, 'Получатель'), (?, 'Петров', 'Бета', ?, 'Получатель'), "
                               "(?, 'Сидоров', 'Гамма', 0, 'Отправитель'), (?, 'Орлов', 'Дельта', 0, 'Копия')"),
                {kLtrKey, alpha, kLtrKey, beta, kLtrKey, kLtrKey});
    auto card = s.card(1, code);
    SendersSection& sec = *senders(*card);
    // A recipient without an organization adds to CON_p only.
    addSender(sec, QStringLiteral("Кузнецов"), QStringLiteral("Получатель"));
    QCOMPARE(s.ltr("CON_p", code), QStringLiteral("Иванов Петров Кузнецов "));
    QCOMPARE(s.ltr("ORG_p", code), QStringLiteral("Альфа Бета "));
    QCOMPARE(s.ltr("ORG_p_inn", code), QStringLiteral("111 222 "));
    // "Бета" has no actual address and is skipped, so the text has a single trailing space and no
    // gap for the missing value.
    QCOMPARE(s.ltr("ORG_p_fact", code), QStringLiteral("Москва "));
    QCOMPARE(s.ltr("ORG_p_fact1", code), QStringLiteral("Москва "));
    QCOMPARE(s.ltr("CON_o", code), QStringLiteral("Сидоров "));
    QCOMPARE(s.ltr("ORG_o", code), QStringLiteral("Гамма "));
    // "Гамма" has the organization key 0, so its name appears in ORG_o, but there is no ORGS row
    // to take a tax number from.
    QCOMPARE(s.ltr("ORG_o_inn", code), QString());
    // The recompute must leave the other columns of the letter alone, the document number among
    // them.
    QCOMPARE(s.ltr("NOMER_DOC", code), QStringLiteral("Л-1"));
    // The grid lists the organization look-ups.
    Grid* grid = sec.grid();
    // Four rows inserted by SQL plus the one saved through the section. "Орлов" is listed here
    // too, though his role puts him in no summary.
    QCOMPARE(grid->rowCount(), 5);
    QCOMPARE(grid->value(0, QStringLiteral("INN")).toString(), QStringLiteral("111"));
    QCOMPARE(grid->value(0, QStringLiteral("ORGN")).toString(), QStringLiteral("Альфа"));

    // 300 characters of names: the companion holds the first 254.
    s.db().exec(QStringLiteral("DELETE FROM SpisokAG WHERE ROL_AG = 'Получатель'"));
    // The three recipients were deleted by SQL behind the section's back, so this save has to
    // rebuild CON_p from the new row alone: 300 letters and the closing space make 301.
    addSender(sec, QString(300, QChar(u'Я')), QStringLiteral("Получатель"));
    QCOMPARE(s.ltr("CON_p", code).size(), 301);
    QCOMPARE(s.ltr("CON_p1", code), QString(254, QChar(u'Я')));

    // Deleting the last recipient empties every recipient column and its companion.
    grid->setCurrentRow(grid->rowCount() - 1);
    // Moving the current row does not load it into the editors; the click signal does, and
    // "Удалить" acts on the loaded row.
    emit grid->rowClicked(grid->currentRow());
    s.answer(QStringLiteral("Да"));
    sec.btnDelete->click();
    QCOMPARE(s.questions.last(), QStringLiteral("Удалить отправителя (получателя) мз списка?"));
    // With no recipient left, the old texts must be replaced by empty ones. A recompute that
    // skipped a role without rows would leave the 301 characters in CON_p.
    for (const char* column : {"CON_p", "CON_p1", "ORG_p", "ORG_p1", "ORG_p_inn", "ORG_p_fact", "ORG_p_INDEX_LTR"})
        QCOMPARE(s.ltr(QString::fromLatin1(column), code), QString());
    QCOMPARE(s.ltr("CON_o", code), QStringLiteral("Сидоров "));
}

// The summary must come from the database and not from a card's list, which may be filtered or out
// of date. Three recipients come from three different cards and the fourth from the first card
// again; the summary has to hold all of them.
void TestSenders::summaryIgnoresTheGridAndOtherPrograms()
{
    TestSession s;
    s.login(s.admin);
    const qint64 code = s.addLtr();
    auto first = s.card(1, code);
    auto second = s.card(1, code);
    SendersSection& a = *senders(*first);
    // The filter row hides every row of the first card's list.
    a.grid()->setFilterText(a.grid()->column(QStringLiteral("gridSendersNEME_AG")), QStringLiteral("Нет такого"));
    addSender(a, QStringLiteral("Иванов"), QStringLiteral("Получатель"));
    // The second card's list is stale: it never saw Иванов.
    addSender(*senders(*second), QStringLiteral("Петров"), QStringLiteral("Получатель"));
    QCOMPARE(s.ltr("CON_p", code), QStringLiteral("Иванов Петров "));

    // Another program on the same file adds a recipient; the first card's next change keeps it.
    TestProgram other(s.inst.folder());
    other->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(*other);
    AfterLogin(*other, s.admin, QStringLiteral("Администратор"));
    {
        auto card = std::make_unique<CorrespondenceCard>(*other, other->windows().main());
        // The card is opened by hand here: the document is set first, FormShow then fills the
        // sections, and savedFlag is raised last, as the fixture's saved option would have it.
        card->setDocument(code, kLtrKey);
        card->FormShow();
        card->savedFlag = true;
        addSender(*card->findChild<SendersSection*>(), QStringLiteral("Сидоров"), QStringLiteral("Получатель"));
    }
    // The first card has seen neither "Петров" nor "Сидоров" being added. Names come out in the
    // order in which the rows were stored.
    addSender(a, QStringLiteral("Орлов"), QStringLiteral("Получатель"));
    QCOMPARE(s.ltr("CON_p", code), QStringLiteral("Иванов Петров Сидоров Орлов "));
    // The main save recomputes too, without re-posting the summary it read.
    s.db().exec(QStringLiteral("UPDATE LTR SET CON_p = 'испорчено' WHERE [Код] = ?"), {code});
    // The card was opened as saved; the flag is lowered so that the main save has a card with
    // pending changes to work on.
    first->savedFlag = false;
    QVERIFY(first->saveDocument());
    QCOMPARE(s.ltr("CON_p", code), QStringLiteral("Иванов Петров Сидоров Орлов "));
}

// Checks the exact journal texts, and that "Заменить" and "Удалить" act on the row loaded by a
// click, even when the grid's current row is another one.
void TestSenders::journalTextsAndTheRowActedOn()
{
    TestSession s;
    s.login(s.admin);
    const qint64 code = s.addLtr();
    auto card = s.card(1, code);
    // The number is typed but not saved: the stored one is still "Л-1". The journal texts below
    // say "Н-5", so they take the number from the editor.
    card->mainSection->editNumber->setText(QStringLiteral("Н-5"));
    SendersSection& sec = *senders(*card);
    // Quotes in the name and the organization must reach both the table and the journal unchanged.
    addSender(sec, QStringLiteral("Иванов \"И\""), QStringLiteral("Отправитель"), QStringLiteral("ООО \"А\""));
    addSender(sec, QStringLiteral("Петров"), QStringLiteral("Получатель"));
    // Text typed by hand has no reference book entry behind it. Both keys must be stored as 0 and
    // not as NULL, since a comparison with 0 would not count NULL.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokAG WHERE AGENT_ID = 0 AND ORG_AG_ID = 0")).toInt(),
             2);
    // The first row is loaded; the focus moves on (a filter or the keyboard), "Заменить" still acts on it.
    Grid* grid = sec.grid();
    grid->setCurrentRow(0);
    emit grid->rowClicked(0);
    // No click signal follows, so the editors still hold "Иванов" while the current row is
    // "Петров". The two checks after the replace tell which row was written.
    grid->setCurrentRow(1);
    sec.editPosition->setText(QStringLiteral("Директор"));
    sec.btnReplace->click();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT DOLG_AG FROM SpisokAG WHERE NEME_AG = 'Иванов \"И\"'")).toString(),
             QStringLiteral("Директор"));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT DOLG_AG FROM SpisokAG WHERE NEME_AG = 'Петров'")).toString(),
             QStringLiteral("Инженер"));
    const QStringList journal = s.journal();
    QCOMPARE(journal.at(0), QStringLiteral("Добавление отправителя или получателя для корреспонденции | Добавлен "
                                           "Отправитель для корреспонденции Н-5 ; ФИО Иванов \"И\" ; Организация "
                                           "ООО \"А\" ; Подразделение Отдел ; Должность Инженер | LTR"));
    // Entries 0 and 1 are the two additions, so the replacement is entry 2. It carries the new
    // position "Директор" together with the unchanged fields.
    QCOMPARE(journal.at(2), QStringLiteral("Изменение отправителя или получателя для корреспонденции | Изменен "
                                           "Отправитель для корреспонденции Н-5 ; ФИО Иванов \"И\" ; Организация "
                                           "ООО \"А\" ; Подразделение Отдел ; Должность Директор | LTR"));
    // "Нет" keeps the row; "Да" removes it with its journal row.
    grid->setCurrentRow(1);
    emit grid->rowClicked(1);
    s.answer(QStringLiteral("Нет"));
    sec.btnDelete->click();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokAG")).toInt(), 2);
    // The row is loaded again before the second attempt, so that the delete has a row to act on
    // whatever the refused one left in the editors.
    emit grid->rowClicked(1);
    s.answer(QStringLiteral("Да"));
    sec.btnDelete->click();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokAG")).toInt(), 1);
    // "Петров" was saved without an organization. Its label stays in the text with nothing after
    // it, which gives two spaces before the semicolon.
    QCOMPARE(s.journal().last(), QStringLiteral("Удаление отправителя или получателя для корреспонденции | Удален "
                                                "Получатель для корреспонденции Н-5 ; ФИО Петров ; Организация  ; "
                                                "Подразделение Отдел ; Должность Инженер | LTR"));
    // After a delete no row is loaded: the editors are empty and "Заменить" is disabled, so the
    // removed row cannot be written to.
    QVERIFY(sec.editName->text().isEmpty());
    QVERIFY(!sec.btnReplace->isEnabled());
}

// Follows the organization key from the chooser to the stored row. Choosing a person afterwards
// may fill the name and position, but must not replace an organization already chosen.
void TestSenders::organizationChooserKeepsTheKey()
{
    TestSession s;
    s.login(s.admin);
    const qint64 code = s.addLtr();
    const qint64 alpha = s.addOrg(QStringLiteral("Альфа"), QStringLiteral("111"), QStringLiteral("Москва"));
    auto card = s.card(1, code);
    SendersSection& sec = *senders(*card);
    sec.btnNew->click();
    sec.editName->setText(QStringLiteral("Иванов"));
    // The handler runs while ChooseOrgClick waits in the dialog, so it has to be registered first.
    // The cast relies on the next modal dialog being the organizations window.
    s.p.dialogs->onModal([alpha](QDialog& d) {
        auto& orgs = static_cast<OrganizationsWindow&>(d);
        // QVERIFY inside a lambda returns from the lambda, not from the test; the comparisons
        // after ChooseOrgClick then fail as well.
        QVERIFY(orgs.gridOrgs->setCurrentKey(alpha));
        orgs.btnChoose->click();
    });
    sec.ChooseOrgClick();
    QCOMPARE(sec.editOrg->text(), QStringLiteral("Альфа"));
    QCOMPARE(sec.editInn->text(), QStringLiteral("111"));
    const QString addresses = SenderAddressesText(QStringLiteral("Москва"), QString(), QString());
    // Missing addresses keep their labels, so the text has three lines for any organization.
    QCOMPARE(addresses, QStringLiteral("Фактический адрес: Москва\r\nЮридический адрес: \r\nПочтовый адрес: "));
    // The memo shows the line breaks as its own.
    QCOMPARE(sec.editAddresses->toPlainText(), QString(addresses).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // A chooser closed without a choice keeps the organization.
    s.p.dialogs->onModal([](QDialog&) {});
    sec.ChooseOrgClick();
    QCOMPARE(sec.orgKey(), alpha);
    // The person chosen after it keeps the organization with its code and addresses.
    const qint64 beta = s.addOrg(QStringLiteral("Бета"), QStringLiteral("222"));
    // Fills in the window's Picked fields directly instead of choosing from its lists. The
    // person's organization is "Бета" while the card has "Альфа", so an unwanted overwrite would
    // show in the name, the key and the tax number.
    auto pickPerson = [&](const QString& name, const QString& org, qint64 orgKey) {
        s.p.dialogs->onModal([=](QDialog& d) {
            auto& books = static_cast<ReferenceBooksWindow&>(d);
            books.PickedPersonKey = 7;
            books.PickedName = name;
            books.PickedOrg = org;
            books.PickedOrgKey = orgKey;
            books.PickedPosition = QStringLiteral("Бухгалтер");
        });
        sec.ChoosePersonClick();
    };
    pickPerson(QStringLiteral("Петров"), QStringLiteral("Бета"), beta);
    QCOMPARE(sec.editName->text(), QStringLiteral("Петров"));
    QCOMPARE(sec.editPosition->text(), QStringLiteral("Бухгалтер"));
    QCOMPARE(sec.editOrg->text(), QStringLiteral("Альфа"));
    QCOMPARE(sec.orgKey(), alpha);
    QCOMPARE(sec.editInn->text(), QStringLiteral("111"));
    QVERIFY(sec.editAddresses->toPlainText().contains(QStringLiteral("Москва")));
    sec.btnSave->click();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT ORG_AG_ID FROM SpisokAG")).toLongLong(), alpha);
    // No role was entered in this test, and the organization lands in the columns with _o: a new
    // row counts as a sender unless another role is given.
    QCOMPARE(s.ltr("ORG_o_inn", code), QStringLiteral("111 "));
    QCOMPARE(s.ltr("ORG_o_fact", code), QStringLiteral("Москва "));
}

// Restrictions must be enforced inside the handlers, not just by hidden or disabled buttons. Each
// case calls "Новый", "Заменить" and "Удалить" of both sections directly and expects the stored
// rows and the journal to stay as they were.
void TestSenders::lockAndRightsRefuseInTheHandlers()
{
    struct Case {
        QString column;
        QString value;
        bool locked;
        // Whether the refusals are expected to be announced with the registration notice.
        bool notice;
    };
    // The first three cases restrict the user and refuse without the notice. The last one combines
    // a user setting with a mark on the letter itself and shows the notice.
    const QList<Case> cases{
        {"PRAVA_US", "Гость", false, false},
        {"IS_LTR", "Только просмотр", false, false},
        {"EDIT_SENDER", "1", false, false},
        {"IS_REG_LTR", "1", true, true},
    };
    for (const Case& c : cases) {
        const QString what = c.column + c.value;
        // A new session for each case, so rows, journal entries and the dialog count start from
        // nothing.
        TestSession s;
        const qint64 user = s.addUser(QStringLiteral("Петров"));
        // The restriction is stored before the login, so the session starts with it in force.
        s.setRestriction(user, c.column, c.value);
        s.login(user);
        const qint64 code = s.addLtr();
        s.db().exec(QStringLiteral("INSERT INTO SpisokAG (Nom_Ltr, NEME_AG, ROL_AG) VALUES (?, 'Иванов', 'Получатель')"),
                    {kLtrKey});
        s.db().exec(QStringLiteral("INSERT INTO OTHES (LTR_KOD, PARAM) VALUES (?, 'з')"), {kLtrKey});
        // The update needs no WHERE, because the session holds a single letter. It must come
        // before the card is opened.
        if (c.locked)
            s.db().exec(QStringLiteral("UPDATE LTR SET CHECK_REG_NOEDIT = 1"));
        auto card = s.card(1, code);
        SendersSection& sec = *senders(*card);
        OtherSection& other = *card->findChild<OtherSection*>();
        // The handlers run even where the buttons are hidden or disabled.
        sec.NewClick();
        QVERIFY2(!sec.pattern->isAdding(), qPrintable(what));
        // The row is loaded first; without it "Заменить" and "Удалить" would have nothing to act
        // on and an unchanged table would prove nothing.
        emit sec.grid()->rowClicked(0);
        sec.editName->setText(QStringLiteral("Другой"));
        sec.ReplaceClick();
        // A "Да" is ready in case the handler gets as far as asking, so the row survives because
        // of the refusal and not for lack of an answer.
        s.answer(QStringLiteral("Да"));
        sec.DeleteClick();
        emit other.grid()->rowClicked(0);
        other.NewClick();
        other.editValue->setText(QStringLiteral("другое"));
        other.ReplaceClick();
        other.DeleteClick();
        QVERIFY2(s.db().scalar(QStringLiteral("SELECT NEME_AG FROM SpisokAG")).toString() == QStringLiteral("Иванов"),
                 qPrintable(what));
        QVERIFY2(s.db().scalar(QStringLiteral("SELECT PARAM FROM OTHES")).toString() == QStringLiteral("з"),
                 qPrintable(what));
        QVERIFY2(s.journal().isEmpty(), qPrintable(what));
        // Six is one notice for each handler call: three in the sender section and three in
        // "Прочее".
        QVERIFY2((s.p.dialogs->modals.count(QStringLiteral("TMessageReg")) == 6) == c.notice,
                 qPrintable(what + QString::number(s.p.dialogs->modals.count(QStringLiteral("TMessageReg")))));
    }
}

// Runs add, replace and delete in "Прочее" for both kinds of card. They share one section class
// but differ in table, question and journal wording, and the journal is compared as a whole at the
// end.
void TestSenders::otherValuesOfBothCards()
{
    TestSession s;
    s.login(s.admin);
    const qint64 doc = s.addDoc();
    const qint64 ltr = s.addLtr();
    for (int kind : {0, 1}) {
        auto card = s.card(kind, kind == 0 ? doc : ltr);
        card->mainSection->editNumber->setText(QStringLiteral("Н-1"));
        OtherSection& sec = *card->findChild<OtherSection*>();
        sec.btnNew->click();
        sec.editValue->setText(QStringLiteral("синий"));
        sec.editDescription->setText(QStringLiteral("цвет"));
        sec.btnSave->click();
        QCOMPARE(sec.grid()->rowCount(), 1);
        // The row is loaded again after every change, because the next button works on the loaded
        // row.
        emit sec.grid()->rowClicked(0);
        sec.editValue->setText(QStringLiteral("красный"));
        sec.btnReplace->click();
        emit sec.grid()->rowClicked(0);
        s.answer(QStringLiteral("Да"));
        sec.btnDelete->click();
        QCOMPARE(s.questions.last(), kind == 0 ? QStringLiteral("Удалить значение из списка?")
                                               : QStringLiteral("Удалить значение?"));
        QCOMPARE(sec.grid()->rowCount(), 0);
    }
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOC_P")).toInt(), 0);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM OTHES")).toInt(), 0);
    // Three entries per card, the internal document first, as in the loop. Replacing a value there
    // also records the previous one ("красный" after "синий"), while the letter's entry gives just
    // the new value.
    QCOMPARE(s.journal(),
             (QStringList{
                 "Добавление параметра в прочее для внутреннего документа | Добавление параметра в прочее для "
                 "внутреннего документа Н-1 ; Значение синий | DOC",
                 "Изменение параметра в прочее для внутреннего документа | Изменение параметра в прочее для "
                 "внутреннего документа Н-1 ; Значение красный ; Предыдущее значение синий | DOC",
                 "Удаление параметра в прочее для внутреннего документа | Удаление параметра в прочее для "
                 "внутреннего документа Н-1 ; Значение красный | DOC",
                 "Добавление параметра в прочее для корреспонденции | Добавлен параметр в прочее для корреспонденции "
                 "Н-1 ; Значение синий | LTR",
                 "Изменение параметра в прочее для корреспонденции | Изменен параметр в прочее для корреспонденции "
                 "Н-1 ; Значение красный | LTR",
                 "Удаление параметра в прочее для корреспонденции | Удаление параметра в прочее для корреспонденции "
                 "Н-1 ; Значение красный | LTR",
             }));
}

// Two workstations on one file replace the same "Прочее" row: each writes what its user typed; a value changed
// by the other since the row was read is not overwritten, and the user is told by whom.
void TestSenders::otherValueChangedElsewhereIsNotOverwritten()
{
    TestSession s;
    s.login(s.admin);
    // The name under which the first workstation's changes are recorded; the message to the second
    // user must contain it.
    const QString first = s.p->CurrentUser.UserName;
    const qint64 doc = s.addDoc();
    const qint64 ltr = s.addLtr();
    auto workstation = s.workstation(QStringLiteral("Петров"));
    TestProgram& second = *workstation;
    for (int kind : {0, 1}) {
        const QString table = kind == 0 ? QStringLiteral("DOC_P") : QStringLiteral("OTHES");
        // VALUES is an SQL keyword, so as a column name it needs the brackets.
        const QString valueColumn = kind == 0 ? QStringLiteral("[VALUES]") : QStringLiteral("PARAM");
        s.db().exec(QStringLiteral("INSERT INTO %1 (%2, %3, OPISAN) VALUES (?, 'синий', 'цвет')")
                        .arg(table, kind == 0 ? QStringLiteral("NOMP") : QStringLiteral("LTR_KOD"), valueColumn),
                    {kind == 0 ? kDocKey : kLtrKey});
        const qint64 row = s.db().lastInsertId();
        // Reads one column of the row under test straight from the table, so the checks do not
        // depend on what either card shows.
        auto stored = [&](const QString& column) {
            return s.db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?").arg(column, table), {row}).toString();
        };
        auto a = s.card(kind, kind == 0 ? doc : ltr);
        auto b = OpenCard(*second, kind, kind == 0 ? doc : ltr, kind == 0 ? kDocKey : kLtrKey, {.saved = true});
        OtherSection& secA = *a->findChild<OtherSection*>();
        OtherSection& secB = *b->findChild<OtherSection*>();
        emit secA.grid()->rowClicked(0);
        emit secB.grid()->rowClicked(0);

        // The second changes the description; the first, the value: both are kept.
        typeKeys(secB.editDescription, QStringLiteral(" неба"));
        QTest::mouseClick(secB.btnReplace, Qt::LeftButton);
        typeKeys(secA.editValue, QStringLiteral("-голубой"));
        // The first card still holds the old description "цвет". Had it written all its fields,
        // the second user's "цвет неба" would be lost.
        QTest::mouseClick(secA.btnReplace, Qt::LeftButton);
        QCOMPARE(stored(valueColumn), QStringLiteral("синий-голубой"));
        QCOMPARE(stored(QStringLiteral("OPISAN")), QStringLiteral("цвет неба"));

        // Both read the row again; the first changes the value, then the second, still holding the value it read,
        // changes it too: nothing is written, and the first one is named.
        emit secA.grid()->rowClicked(0);
        emit secB.grid()->rowClicked(0);
        typeKeys(secA.editValue, QStringLiteral("-светлый"));
        QTest::mouseClick(secA.btnReplace, Qt::LeftButton);
        QCOMPARE(stored(valueColumn), QStringLiteral("синий-голубой-светлый"));
        // Counted after the first user's replacement, so a refused one must leave the number
        // unchanged.
        const int journal = s.journal().size();
        typeKeys(secB.editValue, QStringLiteral("-серый"));
        // The second program has its own dialogs, so its message is collected by hand into the
        // session's list, and "Отмена" gives up the change.
        second.dialogs->onModal([&](QDialog& d) {
            if (auto* m = qobject_cast<MessageDialog*>(&d))
                s.questions << m->text();
            clickButton(d, QStringLiteral("Отмена"));
        });
        s.questions.clear();
        QTest::mouseClick(secB.btnReplace, Qt::LeftButton);
        QCOMPARE(s.questions.size(), 1);
        // The message has to name both the field in conflict and the user who changed it. The
        // second user's text "синий-голубой-серый" must not reach the table.
        QVERIFY2(s.questions.first().contains(QStringLiteral("\"Значение\"")) && s.questions.first().contains(first),
                 qPrintable(s.questions.first()));
        QCOMPARE(stored(valueColumn), QStringLiteral("синий-голубой-светлый"));
        QCOMPARE(stored(QStringLiteral("OPISAN")), QStringLiteral("цвет неба"));
        QCOMPARE(s.journal().size(), journal);
    }
}

// "Заменить" of two workstations holding one row: each writes only the fields it changed; a field changed
// meanwhile by the other is named with its user and nothing is written; a row deleted meanwhile takes nothing and
// journals nothing.
void TestSenders::senderReplaceWritesOnlyWhatChanged()
{
    TestSession s;
    s.login(s.admin);
    const QString first = s.p->CurrentUser.UserName;
    const qint64 ltr = s.addLtr();
    auto workstation = s.workstation(QStringLiteral("Петров"));
    TestProgram& second = *workstation;
    s.db().exec(QStringLiteral("INSERT INTO SpisokAG (Nom_Ltr, NEME_AG, AGENT_ID, ORG_AG, ORG_AG_ID, DOLG_AG, DOP1, "
                               "ROL_AG) VALUES (?, 'Иванов', 0, 'Альфа', 0, 'Инженер', 'Отдел', 'Отправитель')"),
                {kLtrKey});
    const qint64 row = s.db().lastInsertId();
    // Reads a column of the one sender row by its [Код]; once that row is deleted the result is an
    // empty string.
    auto stored = [&](const char* column) {
        return s.db().scalar(QStringLiteral("SELECT %1 FROM SpisokAG WHERE [Код] = ?").arg(QLatin1String(column)), {row})
            .toString();
    };
    auto a = s.card(1, ltr);
    auto b = OpenCard(*second, 1, ltr, kLtrKey, {.saved = true});
    SendersSection& secA = *senders(*a);
    SendersSection& secB = *senders(*b);
    emit secA.grid()->rowClicked(0);
    emit secB.grid()->rowClicked(0);

    // A changes the position, B (who read the row before) the name: both are kept.
    secA.editPosition->setText(QStringLiteral("Директор"));
    secA.btnReplace->click();
    secB.editName->setText(QStringLiteral("Петров П."));
    // The second card still shows the position "Инженер". It changed the name alone, so
    // "Директор", written a moment earlier, has to survive.
    secB.btnReplace->click();
    QCOMPARE(stored("NEME_AG"), QStringLiteral("Петров П."));
    QCOMPARE(stored("DOLG_AG"), QStringLiteral("Директор"));
    QCOMPARE(s.ltr(QStringLiteral("CON_o"), ltr), QStringLiteral("Петров П. "));
    // The journal tells the row as written.
    QCOMPARE(s.journal().last(), QStringLiteral("Изменение отправителя или получателя для корреспонденции | Изменен "
                                                "Отправитель для корреспонденции Л-1 ; ФИО Петров П. ; Организация "
                                                "Альфа ; Подразделение Отдел ; Должность Директор | LTR"));

    // Both read it again; A changes the name, then B, still holding the name it read: nothing is written and A
    // is named.
    secA.load(a->document());
    emit secA.grid()->rowClicked(0);
    emit secB.grid()->rowClicked(0);
    secA.editName->setText(QStringLiteral("Сидоров"));
    secA.btnReplace->click();
    const int journal = s.journal().size();
    secB.editName->setText(QStringLiteral("Кузнецов"));
    QStringList asked;
    // The same conflict as in "Прочее": the handler keeps the text and answers "Отмена". It must
    // be in place before "Заменить" is clicked.
    second.dialogs->onModal([&](QDialog& d) {
        if (auto* m = qobject_cast<MessageDialog*>(&d))
            asked << m->text();
        clickButton(d, QStringLiteral("Отмена"));
    });
    secB.btnReplace->click();
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(QStringLiteral("\"ФИО\"")) && asked.first().contains(first),
             qPrintable(asked.first()));
    QCOMPARE(stored("NEME_AG"), QStringLiteral("Сидоров"));
    QCOMPARE(s.journal().size(), journal);

    // A deletes the row; B's "Заменить" is told so, writes nothing and journals nothing.
    emit secA.grid()->rowClicked(0);
    s.answer(QStringLiteral("Да"));
    secA.btnDelete->click();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokAG")).toInt(), 0);
    const int afterDelete = s.journal().size();
    // Cleared so that the exact comparison below sees the messages of this replacement alone.
    second.dialogs->messages.clear();
    // The second card has not been told about the delete and still has the row loaded; the missing
    // row has to be noticed while writing.
    secB.editPosition->setText(QStringLiteral("Кассир"));
    secB.btnReplace->click();
    QCOMPARE(second.dialogs->messages, QStringList{QStringLiteral("Строка удалена другим пользователем.")});
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokAG")).toInt(), 0);
    QCOMPARE(s.journal().size(), afterDelete);
}

// "Удалить" in "Отправитель и Получатель" and "Прочее" while another workstation holds the write lock: nothing is
// deleted or journaled, and the user is told.
void TestSenders::deleteUnderAnotherWritersLockIsShown()
{
    TestSession s;
    s.login(s.admin);
    const qint64 ltr = s.addLtr();
    s.db().exec(QStringLiteral("INSERT INTO SpisokAG (Nom_Ltr, NEME_AG, ROL_AG) VALUES (?, 'Иванов', 'Отправитель')"),
                {kLtrKey});
    s.db().exec(QStringLiteral("INSERT INTO OTHES (LTR_KOD, PARAM, OPISAN) VALUES (?, 'синий', 'цвет')"), {kLtrKey});
    auto card = s.card(1, ltr);
    // No windows or login are needed here: an open connection to the same file is enough to hold
    // the write lock.
    TestProgram other(s.inst.folder());
    other->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    // A short wait for the lock, so that the blocked delete fails quickly instead of holding up
    // the test.
    s.db().setBusyTimeout(200);
    const int journal = s.journal().size();
    for (const QString& table : {QStringLiteral("SpisokAG"), QStringLiteral("OTHES")}) {
        // The cast gives both branches one common type, so the loop can work with either section
        // through PatternSection.
        PatternSection* sec = table == QLatin1String("SpisokAG") ? static_cast<PatternSection*>(senders(*card))
                                                                 : card->findChild<OtherSection*>();
        emit sec->grid()->rowClicked(0);
        // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
        // first write. The row is loaded and the journal counted before that.
        other->mainDb().execScript(QStringLiteral("BEGIN IMMEDIATE"));
        s.p.dialogs->messages.clear();
        s.answer(QStringLiteral("Да"));
        sec->btnDelete->click();
        // Nothing was written in this transaction; ending it frees the file for the checks below
        // and for the next table.
        other->mainDb().execScript(QStringLiteral("ROLLBACK"));
        QCOMPARE(s.p.dialogs->messages.size(), 1);
        QVERIFY2(s.p.dialogs->messages.first().startsWith(QStringLiteral("DatabaseError")),
                 qPrintable(s.p.dialogs->messages.first()));
        // One row in the table and an unchanged journal show that the failed delete left no half
        // of its work behind.
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 1);
        QCOMPARE(s.journal().size(), journal);
    }
}

// QTEST_MAIN supplies the main function and the application object that widgets need. The moc file
// is included because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestSenders)
#include "test_senders.moc"
