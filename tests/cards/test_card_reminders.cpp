/*
 * Exercises the reminders section of a card: which reminders are listed for whom, and what adding,
 * changing and deleting leave in the reminder tables and the journal. Reminders are tied to a
 * document by its text key together with a register number, so the rows are prepared with both
 * before the card is opened. The tests call the section's handlers directly and drive the modal
 * editor from a handler registered beforehand. Results are then read back from the database.
 */
#include "cards/document_card.h"
#include "cards/section_main.h"
#include "cards/section_reminders.h"
#include "fixtures/card_session.h"
#include "platform_ui/grid/grid.h"
#include "reminders/reminder_editor.h"
#include "reminders/reminder_store.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// Does not log in by itself, since the tests differ in who must be logged in when the card opens.
struct TestSession : CardSession {
    // The key is chosen by the caller because reminders refer to it, whereas the journal refers to
    // the returned code.
    qint64 addDoc(int kind, const QString& number, const QString& key)
    {
        if (kind == 0)
            db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES (?, ?, '10.03.2025', 'Все')"),
                      {key, number});
        else
            db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS, ISV) "
                                     "VALUES (?, ?, '10.03.2025', 'Все', '1', '1')"),
                      {key, number});
        return db().lastInsertId();
    }
    // A user of 0 leaves the person without a linked account.
    qint64 addPerson(const QString& name, qint64 user = 0)
    {
        db().exec(QStringLiteral("INSERT INTO [AGENT] ([AG_NAME], [USER_ID]) VALUES (?, ?)"), {name, user});
        return db().lastInsertId();
    }
    // Here kind is the value of IS_DOC, 1 for internal documents and 2 for correspondence, and not
    // the card's 0 or 1. A reminder given no users is open to everyone.
    qint64 addReminder(int kind, const QString& key, const QList<qint64>& users, const QString& comment = QString())
    {
        db().exec(QStringLiteral("INSERT INTO [NAP_USER] ([KOD_DOC], [IS_DOC], [DATE_START], [COMMENT]) "
                                 "VALUES (?, ?, '2025-03-10', ?)"),
                  {key, kind, comment});
        const qint64 r = db().lastInsertId();
        for (qint64 u : users)
            AddReminderUser(db(), r, u);
        return r;
    }
    // The cast is unchecked, so it relies on the card returning a RemindersSection for this id.
    static RemindersSection& section(DocumentCard& c)
    {
        return *static_cast<RemindersSection*>(c.section(CardSectionId::Reminders));
    }
    // Reminder keys in the order the grid shows them, so a comparison covers order as well as
    // content.
    QList<qint64> listed(DocumentCard& c)
    {
        QList<qint64> out;
        Grid* g = section(c).grid();
        for (int i = 0; i < g->rowCount(); ++i)
            out << g->key(i).toLongLong();
        return out;
    }
    // The tag is "DOC" or "LTR", the register of the document the entry is about.
    int journalRows(const QString& tag)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM [JurnalEdit] WHERE [TYPE_OBJECT] = ?"), {tag}).toInt();
    }
};

}  // namespace

class TestCardReminders : public QObject {
    Q_OBJECT
private slots:
    void listShowsWhatTheUserMaySee();
    void addFromInternalCard();
    void addFromCorrespondenceCard();
    void deleteIsCompleteAndAtomic();
    void rightsAreCheckedInTheHandlers();
};

// The three reminders name the second user, the first user and nobody. The first user therefore
// sees r2 and r3, a user named in none sees r3, and the administrator sees all three.
void TestCardReminders::listShowsWhatTheUserMaySee()
{
    TestSession s;
    const qint64 u1 = s.addUser(QStringLiteral("Первый"));
    const qint64 u2 = s.addUser(QStringLiteral("Второй"));
    const qint64 blank = s.addUser(QStringLiteral("Без роли"), QString());
    const qint64 doc = s.addDoc(0, QStringLiteral("12"), QStringLiteral("D1"));
    const qint64 r1 = s.addReminder(1, QStringLiteral("D1"), {u2});
    const qint64 r2 = s.addReminder(1, QStringLiteral("D1"), {u1});
    const qint64 r3 = s.addReminder(1, QStringLiteral("D1"), {});
    // It names nobody, so only the register number keeps it out of the lists, even the
    // administrator's.
    s.addReminder(2, QStringLiteral("D1"), {});  // the same key in the other register
    const struct {
        qint64 user;
        QList<qint64> seen;
    } cases[] = {{u1, {r2, r3}}, {blank, {r3}}, {s.admin, {r1, r2, r3}}};
    // The card is opened anew after each login, so its list is read for the user who is logged in.
    for (const auto& c : cases) {
        s.login(c.user);
        auto card = s.card(0, doc, QStringLiteral("D1"));
        QCOMPARE(s.listed(*card), c.seen);
    }
}

void TestCardReminders::addFromInternalCard()
{
    TestSession s;
    s.login(s.admin);
    // The clock is set to a day after the document's date and close to midnight, so the start date
    // checked below can come only from the program's clock and not from the document.
    s.program().setClock(QDateTime(QDate(2025, 3, 11), QTime(23, 59, 30)));
    const qint64 linked = s.addUser(QStringLiteral("Связанный"));
    // Only the initiator has a linked account, which matters for the access rows checked later.
    const qint64 a = s.addPerson(QStringLiteral("Инициатор А"), linked);
    const qint64 b = s.addPerson(QStringLiteral("Исполнитель Б"));
    const qint64 doc = s.addDoc(0, QStringLiteral("12"), QStringLiteral("D1"));
    // The two persons become the document's initiator and executor; the editor is expected to take
    // its contacts from them.
    s.db().exec(QStringLiteral("UPDATE DOC_V SET INI_ID = ?, ISP_ID = ? WHERE [Код] = ?"), {a, b, doc});
    auto card = s.card(0, doc, QStringLiteral("D1"));
    RemindersSection& section = TestSession::section(*card);

    // Registered first, because addReminder does not return until the editor has closed.
    s.p.dialogs->onModal([&](QDialog&) { s.program().windows().find<ReminderEditor>()->save(); });
    section.addReminder();
    // This is the only reminder in the table, so the highest key is the new one.
    const qint64 key = s.db().scalar(QStringLiteral("SELECT MAX(KOD) FROM NAP_USER")).toLongLong();
    QCOMPARE(s.listed(*card), QList<qint64>{key});
    // After the save the list is read again and the cursor stands on the new row.
    QCOMPARE(section.grid()->currentKey().toLongLong(), key);
    const SqlRows row = s.db().select(
        QStringLiteral("SELECT KOD_DOC, IS_DOC, SEND_CHECK, COMMENT, DATE_START FROM NAP_USER WHERE KOD = ?"), {key});
    QCOMPARE(row.value(0, 0).toString(), QStringLiteral("D1"));
    // The card of kind 0 writes 1 here.
    QCOMPARE(row.value(0, 1).toInt(), 1);
    QCOMPARE(row.value(0, 2).toInt(), 0);
    QCOMPARE(row.value(0, 3).toString(), QStringLiteral("Документ № 12 от 10.03.2025"));
    QCOMPARE(row.value(0, 4).toDate(), QDate(2025, 3, 11));
    const SqlRows contacts = s.db().select(
        QStringLiteral("SELECT CON_KOD, CON_TYPE FROM ACTION_LIST WHERE NAP_KOD = ? ORDER BY KOD"), {key});
    // The contacts are stored in the order initiator, executor.
    QCOMPARE(contacts.size(), 2);
    QCOMPARE(contacts.value(0, 0).toLongLong(), a);
    QCOMPARE(contacts.value(0, 1).toString(), QStringLiteral("Инициатор"));
    QCOMPARE(contacts.value(1, 1).toString(), QStringLiteral("Исполнитель"));
    // Access goes to the user who created the reminder and to the account linked to the initiator.
    // The executor has no account and adds nothing.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM NAP_ACCESS WHERE NAP_KOD = ? AND USER_KOD IN (?, ?)"),
                           {key, s.admin, linked}).toInt(), 2);
    const SqlRows journal = s.db().select(
        QStringLiteral("SELECT TYPE_DO, VALUE_SPR, KOD_OBJECT FROM JurnalEdit WHERE TYPE_OBJECT = 'DOC'"));
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.value(0, 0).toString(), QStringLiteral("Добавление напоминания для внутреннего документа"));
    QCOMPARE(journal.value(0, 1).toString(), QStringLiteral("Добавлено напоминание для внутреннего документа 12"));
    // The journal refers to the document's code, not to its text key.
    QCOMPARE(journal.value(0, 2).toString(), QString::number(doc));

    // A cancelled addition leaves no row and no journal row, a cancelled change no journal row; a saved change is
    // journaled with the number the card shows.
    s.p.dialogs->onModal([&](QDialog&) { s.program().windows().find<ReminderEditor>()->cancel(); });
    // The count stays at the one reminder saved before, whatever the editor did while it was open.
    section.addReminder();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM NAP_USER")).toInt(), 1);
    QCOMPARE(s.journalRows(QStringLiteral("DOC")), 1);
    s.p.dialogs->onModal([&](QDialog&) { s.program().windows().find<ReminderEditor>()->cancel(); });
    // Emitting the signal stands for activating the row with mouse or keyboard, which opens the
    // editor on the existing reminder.
    emit section.grid()->rowActivated(section.grid()->currentRow());
    QCOMPARE(s.journalRows(QStringLiteral("DOC")), 1);
    // The number is changed in the field only and not saved. The journal text must show "12-а"
    // although the database still holds "12".
    card->mainSection->editNumber->setText(QStringLiteral("12-а"));
    s.p.dialogs->onModal([&](QDialog&) { s.program().windows().find<ReminderEditor>()->save(); });
    emit section.grid()->rowActivated(section.grid()->currentRow());
    QCOMPARE(s.journalRows(QStringLiteral("DOC")), 2);
    // The highest KOD is the latest entry, the one made by the change.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT TYPE_DO || ' | ' || VALUE_SPR || ' | ' || KOD_OBJECT FROM JurnalEdit "
                                          "ORDER BY KOD DESC LIMIT 1")).toString(),
             QStringLiteral("Замена напоминания для внутреннего документа | Заменено напоминание для внутреннего "
                            "документа 12-а | ") + QString::number(doc));
}

// The same path for the other register, where the contacts come from a separate table of
// participants with roles instead of two columns of the document.
void TestCardReminders::addFromCorrespondenceCard()
{
    TestSession s;
    s.login(s.admin);
    const qint64 a = s.addPerson(QStringLiteral("Отправитель А"));
    const qint64 b = s.addPerson(QStringLiteral("Получатель Б"));
    const qint64 ltr = s.addDoc(1, QStringLiteral("7"), QStringLiteral("L1"));
    // Participants are tied to the letter by its key L1 and inserted before the card opens; the
    // contact types expected below are these role names.
    for (const auto& [person, role] : {std::pair{a, "Отправитель"}, std::pair{b, "Получатель"}})
        s.db().exec(QStringLiteral("INSERT INTO SpisokAG (Nom_Ltr, AGENT_ID, ROL_AG) VALUES ('L1', ?, ?)"),
                    {person, QString::fromUtf8(role)});
    auto card = s.card(1, ltr, QStringLiteral("L1"));
    s.p.dialogs->onModal([&](QDialog&) { s.program().windows().find<ReminderEditor>()->save(); });
    TestSession::section(*card).addReminder();
    const qint64 key = s.db().scalar(QStringLiteral("SELECT MAX(KOD) FROM NAP_USER")).toLongLong();
    // The correspondence register is number 2 in the reminder table.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT IS_DOC FROM NAP_USER WHERE KOD = ?"), {key}).toInt(), 2);
    const SqlRows contacts = s.db().select(
        QStringLiteral("SELECT CON_KOD, CON_TYPE FROM ACTION_LIST WHERE NAP_KOD = ? ORDER BY KOD"), {key});
    QCOMPARE(contacts.size(), 2);
    QCOMPARE(contacts.value(0, 1).toString(), QStringLiteral("Отправитель"));
    QCOMPARE(contacts.value(1, 1).toString(), QStringLiteral("Получатель"));
    const SqlRows journal =
        s.db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR FROM JurnalEdit WHERE TYPE_OBJECT = 'LTR'"));
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.value(0, 0).toString(), QStringLiteral("Добавление напоминания для корреспонденции"));
    QCOMPARE(journal.value(0, 1).toString(), QStringLiteral("Добавлено напоминание для корреспонденции 7"));
}

// Goes through a refused, a failed and a successful deletion of one reminder that has exactly one
// row in each of four tables.
void TestCardReminders::deleteIsCompleteAndAtomic()
{
    TestSession s;
    s.login(s.admin);
    const qint64 u = s.addUser(QStringLiteral("Коллега"));
    const qint64 person = s.addPerson(QStringLiteral("Контакт"));
    const qint64 ltr = s.addDoc(1, QStringLiteral("7"), QStringLiteral("L1"));
    // With one user here, and one contact and one date below, the counts have to go from 1 to 0
    // together.
    const qint64 r = s.addReminder(2, QStringLiteral("L1"), {u}, QStringLiteral("Позвонить"));
    AddReminderContact(s.db(), r, person, true, QString());
    s.db().exec(QStringLiteral("INSERT INTO DATES_NAP (NAP_KOD, NAP_DATE) VALUES (?, '2025-03-01')"), {r});
    auto card = s.card(1, ltr, QStringLiteral("L1"));
    RemindersSection& section = TestSession::section(*card);
    // The table name is put into the text directly, so only fixed names are passed.
    auto count = [&](const char* table) {
        return s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    };

    // Declining the question must leave the reminder in place.
    s.answer(QStringLiteral("Отмена"));
    section.deleteReminder();
    QCOMPARE(count("NAP_USER"), 1);

    // A delete that fails half-way changes nothing: the reminder keeps its users and no journal row is left.
    s.db().exec(QStringLiteral("CREATE TRIGGER stop_delete BEFORE DELETE ON NAP_USER BEGIN "
                               "SELECT RAISE(ABORT, 'занято'); END"));
    s.answer(QStringLiteral("Да"));
    // The handler does not let the failure escape: it returns normally and reports the database's
    // text in a message, which is checked below.
    section.deleteReminder();
    QCOMPARE(s.questions.last(), QStringLiteral("Удалить значение?"));
    // The last figure is the journal. Wherever in the sequence the trigger stops the deletion, the
    // dependent rows must still be there and no entry may remain.
    QCOMPARE((QList<int>{count("NAP_USER"), count("NAP_ACCESS"), count("ACTION_LIST"), count("DATES_NAP"),
                         s.journalRows(QStringLiteral("LTR"))}),
             (QList<int>{1, 1, 1, 1, 0}));
    QVERIFY(s.p.dialogs->messages.last().contains(QStringLiteral("занято")));

    s.db().exec(QStringLiteral("DROP TRIGGER stop_delete"));
    s.answer(QStringLiteral("Да"));
    // The same section object deletes successfully once the trigger is gone, so the failure left
    // nothing behind that blocks a second try.
    section.deleteReminder();
    QCOMPARE((QList<int>{count("NAP_USER"), count("NAP_ACCESS"), count("ACTION_LIST"), count("DATES_NAP")}),
             (QList<int>{0, 0, 0, 0}));
    QVERIFY(s.listed(*card).isEmpty());
    const SqlRows journal = s.db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR FROM JurnalEdit WHERE TYPE_OBJECT = 'LTR'"));
    QCOMPARE(journal.value(0, 0).toString(), QStringLiteral("Удаление напоминания для корреспонденции"));
    // The entry ends with the reminder's comment, so the text remains readable after the row is
    // gone.
    QCOMPARE(journal.value(0, 1).toString(), QStringLiteral("Удаление напоминания корреспонденции 7 ; Значение Позвонить"));
}

// Calls the handlers directly, past any disabled button, so the restriction has to be enforced
// inside them.
void TestCardReminders::rightsAreCheckedInTheHandlers()
{
    TestSession s;
    const qint64 ltr = s.addDoc(1, QStringLiteral("7"), QStringLiteral("L1"));
    const qint64 doc = s.addDoc(0, QStringLiteral("8"), QStringLiteral("D1"));
    // Two ways to lose the right in each register: a restriction on reminders alone, or view-only
    // access to the whole register.
    const struct {
        int kind;
        QString column;
        QString value;
    } cases[] = {{1, QStringLiteral("EDIT_NAP"), QStringLiteral("1")},
                 {0, QStringLiteral("DOC_EDIT_NAP"), QStringLiteral("1")},
                 {0, QStringLiteral("IS_DOC"), QStringLiteral("Только просмотр")},
                 {1, QStringLiteral("IS_LTR"), QStringLiteral("Только просмотр")}};
    for (const auto& c : cases) {
        const qint64 u = s.addUser(QStringLiteral("Пользователь ") + c.column);
        s.setRestriction(u, c.column, c.value);
        s.login(u);
        const QString key = c.kind == 0 ? QStringLiteral("D1") : QStringLiteral("L1");
        // Without named users the reminder is visible to this user, so an unchanged row comes from
        // the missing right and not from an empty list.
        const qint64 r = s.addReminder(c.kind == 0 ? 1 : 2, key, {});
        auto card = s.card(c.kind, c.kind == 0 ? doc : ltr, key);
        RemindersSection& section = TestSession::section(*card);
        section.addReminder();
        section.editReminder();
        // The answer is ready in case the question is asked, so a handler without the check would
        // go on and delete the row.
        s.answer(QStringLiteral("Да"));
        section.deleteReminder();
        // No editor may have opened, neither for the addition nor for the change.
        QVERIFY2(s.p.dialogs->modals.isEmpty(), qPrintable(c.column));
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM NAP_USER WHERE KOD = ?"), {r}).toInt(), 1);
        s.p.dialogs->modals.clear();
        // The session is shared by the cases, so the reminder is removed before the next user's
        // card lists its own.
        s.db().exec(QStringLiteral("DELETE FROM NAP_USER"));
    }
}

QTEST_MAIN(TestCardReminders)
#include "test_card_reminders.moc"
