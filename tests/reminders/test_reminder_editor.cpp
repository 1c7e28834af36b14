/*
 * Drives the reminder editor through its modal window and then checks the rows left in the
 * database. Each test queues a handler with onModal() and afterwards calls RunNewReminder() or
 * RunExistingReminder(), which opens the editor and runs that handler inside it; a handler queued
 * within another serves the next window. Field changes wait for save(), while contacts, users and
 * notice dates are written at once, so cancelling treats a new reminder and an existing one
 * differently. The later tests open a second program on the same database file, or change rows
 * directly, to show what a save does when the reminder has changed underneath it.
 */
#include "reminder_fixture.h"

#include "data/document_keys.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/reference_books.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

class TestReminderEditor : public QObject {
    Q_OBJECT
private slots:
    void cancelledNewReminderLeavesNothing();
    void savedReminderStoresFieldsAndNoticeDay();
    void existingReminderKeepsListsNotFields();
    void prepareForCallers();
    void noticeDayCountsCalendarDays_data();
    void noticeDayCountsCalendarDays();
    void dateRanges_data();
    void dateRanges();
    void contactsAndUsersChosen();
    void saveOfVanishedReminderWritesNothing();
    void twoWorkstationsWriteOnlyWhatEachChanged();
    void noticeDatesAddedElsewhereStay();
    void listWritesUnderADeletedDocumentAreRefused();
};

namespace {

// Writes raw text into the inner editors, so a range can also be given an empty or impossible
// date, which a QDate could not carry.
void setRange(ReminderEditor& e, const QString& from, const QString& to)
{
    e.dateFrom->editor()->setText(from);
    e.dateTo->editor()->setText(to);
}

}  // namespace

// A new reminder gets its row before the window opens, because its lists are stored under its key.
// Leaving without saving must therefore delete that row and everything attached to it, whichever
// way the window is left.
void TestReminderEditor::cancelledNewReminderLeavesNothing()
{
    ReminderSession s;
    s.login(s.admin);
    const qint64 other = s.addUser(QStringLiteral("Пётр"));
    const qint64 person = s.addPerson(QStringLiteral("Иванов"), other);
    qint64 key = 0;
    // The handler is queued before the run because RunNewReminder() returns only after the window
    // is closed. The key is copied out for the checks made afterwards.
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = s.editor();
        key = e.ReminderKey;
        QCOMPARE(s.rowsOf(key).first(), 1);  // the caller's row exists while the editor is open
        AddReminderContact(s.db(), key, person, true, QString());
        setRange(e, QStringLiteral("01.03.2025"), QStringLiteral("02.03.2025"));
        e.addNoticeDates();
        e.cancel();  // "Отмена"
    });
    NewReminder r;
    r.date = QDate(2025, 3, 10);
    // Zero is the answer for a reminder that was not saved; a saved one returns its key.
    QCOMPARE(RunNewReminder(s.program(), nullptr, r), qint64(0));
    QVERIFY(key > 0);
    // The four counts are NAP_USER, ACTION_LIST, NAP_ACCESS and DATES_NAP, so no contact, user or
    // notice date may outlive the cancelled reminder.
    QCOMPARE(s.rowsOf(key), (QList<int>{0, 0, 0, 0}));

    // The close box does the same.
    s.p.dialogs->onModal([&](QDialog& d) {
        key = s.editor().ReminderKey;
        s.editor().addNoticeDates();
        d.close();
    });
    QCOMPARE(RunNewReminder(s.program(), nullptr, r), qint64(0));
    QCOMPARE(s.rowsOf(key), (QList<int>{0, 0, 0, 0}));
}

void TestReminderEditor::savedReminderStoresFieldsAndNoticeDay()
{
    ReminderSession s;
    s.login(s.admin);
    s.db().exec(QStringLiteral("INSERT INTO [TYPENAP] ([NAP_TYPE]) VALUES ('Срок')"));
    // Read directly after the insert, since lastInsertId() reports the latest insert of the
    // connection and starting the reminder adds rows of its own.
    const qint64 type = s.db().lastInsertId();
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = s.editor();
        // An event date is required. With the field empty save() only shows a message, writes
        // nothing and leaves the window open, so the same handler can go on and save properly.
        e.dateEvent->clear();
        e.save();  // no date: refused, the editor stays
        QCOMPARE(s.p.dialogs->messages.value(0), QStringLiteral("Не указана дата события"));
        QVERIFY(e.isVisible());
        e.dateEvent->setDate(QDate(2025, 3, 10));
        e.memoComment->setPlainText(QStringLiteral("Сдать отчёт"));
        e.checkClose->setChecked(true);
        e.checkNotSend->setChecked(true);
        // A start without an end stands for one day. It gives the reminder a notice date that the
        // later save has to remove because notices are switched off.
        setRange(e, QStringLiteral("05.03.2025"), QString());
        e.addNoticeDates();
        e.save();
    });
    // The date passed in is only a proposal: the editor replaces 1 January with 10 March, and the
    // stored row must hold the latter.
    NewReminder r;
    r.eventType = int(type);
    r.date = QDate(2025, 1, 1);
    const qint64 key = RunNewReminder(s.program(), nullptr, r);
    QVERIFY(key > 0);
    const SqlRows row = s.db().select(
        QStringLiteral("SELECT [DATE_START], [DAY_COUNT], [DATE_NAP], [COMMENT], [TYPE_NAP], [CHECK_CLOSE], [NOTSEND], "
                       "[SEND_TODATE], [SEND_TODATES], [IS_DOC], [KOD_DOC], [SEND_CHECK] FROM [NAP_USER] WHERE [KOD] = ?"),
        {key});
    QCOMPARE(row.value(0, 0).toDate(), QDate(2025, 3, 10));
    QCOMPARE(row.value(0, 1).toInt(), 1);
    // The notice day is the event date less DAY_COUNT: 10 March less 1 gives 9 March.
    QCOMPARE(row.value(0, 2).toDate(), QDate(2025, 3, 9));
    QCOMPARE(row.value(0, 3).toString(), QStringLiteral("Сдать отчёт"));
    QCOMPARE(row.value(0, 4).toLongLong(), type);
    // In order: CHECK_CLOSE, NOTSEND, SEND_TODATE, SEND_TODATES, IS_DOC and SEND_CHECK. The first
    // two were set in the editor, and the others are what a new reminder without a document
    // receives.
    QCOMPARE((QList<int>{row.value(0, 5).toInt(), row.value(0, 6).toInt(), row.value(0, 7).toInt(),
                         row.value(0, 8).toInt(), row.value(0, 9).toInt(), row.value(0, 11).toInt()}),
             (QList<int>{1, 1, 1, 0, 0, 0}));
    QCOMPARE(row.value(0, 10).toString(), QStringLiteral("0"));
    // "Не отправлять уведомления" removed the notice date; the current user sees the reminder.
    QCOMPARE(s.rowsOf(key), (QList<int>{1, 0, 1, 0}));
}

// Cancelling an existing reminder throws away the edited fields but keeps list changes, because
// addNoticeDates() has already written its row. The comment therefore stays the old one while one
// notice date remains.
void TestReminderEditor::existingReminderKeepsListsNotFields()
{
    ReminderSession s;
    s.login(s.admin);
    const qint64 key = s.addReminder(QStringLiteral("2025-04-01"), 0, QStringLiteral("0"), false, {}, QStringLiteral("старое"));
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = s.editor();
        QCOMPARE(e.dateEvent->text(), QStringLiteral("01.04.2025"));
        QCOMPARE(e.memoComment->toPlainText(), QStringLiteral("старое"));
        // The reminder has kind 0 and belongs to no document, so the document part of the window
        // is hidden.
        QVERIFY(!e.documentPanel->isVisible());
        e.memoComment->setPlainText(QStringLiteral("новое"));
        setRange(e, QStringLiteral("20.03.2025"), QString());
        e.addNoticeDates();
        e.cancel();
    });
    RunExistingReminder(s.program(), key);
    QCOMPARE(s.rowsOf(key), (QList<int>{1, 0, 0, 1}));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT [COMMENT] FROM [NAP_USER] WHERE [KOD] = ?"), {key}).toString(),
             QStringLiteral("старое"));
}

// Checks how the caller's data becomes contacts, users and an event type before the user touches
// anything. The handlers only look and save, so every row found afterwards comes from the
// preparation.
void TestReminderEditor::prepareForCallers()
{
    ReminderSession s;
    s.login(s.admin);
    const qint64 me = s.admin;
    const qint64 u2 = s.addUser(QStringLiteral("Согласующий"));
    const qint64 u3 = s.addUser(QStringLiteral("Отправляющий"));
    const qint64 approver = s.addPerson(QStringLiteral("Согласователь С"), u2);
    const qint64 sender = s.addPerson(QStringLiteral("Отправитель А"), u3);
    // The recipient's program user is also the one who creates the reminder. That user must appear
    // once in NAP_ACCESS, which is why three users are expected and not four.
    const qint64 recipient = s.addPerson(QStringLiteral("Получатель Б"), me);  // linked to the current user
    // Confirms that the type does not exist yet, so the single one counted after both rounds was
    // created by the first.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [TYPENAP] WHERE [NAP_TYPE] = 'Согласование'")).toInt(), 0);

    // A new correspondence line: "Согласование" created, the approver and every participant listed once.
    s.db().exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [NOMER_DOC], [VIDS]) VALUES ('777', 'В-1', '1')"));
    // The first round has to create the event type and the second to find it again. A preparation
    // that inserts without looking would leave two.
    for (int round = 0; round < 2; ++round) {
        s.p.dialogs->onModal([&](QDialog&) {
            ReminderEditor& e = s.editor();
            QCOMPARE(e.eventType->text(), QStringLiteral("Согласование"));
            QCOMPARE(e.memoComment->toPlainText(), QStringLiteral("Согласовать"));
            QCOMPARE(e.dateEvent->date(), QDate(2025, 5, 6));
            e.save();
        });
        NewReminder r;
        r.documentKey = QStringLiteral("777");
        r.reg = Register::Correspondence;
        // Zero asks for the "Согласование" type. The internal card further down leaves the field
        // at its default and gets no type.
        r.eventType = 0;
        r.hasParticipants = true;
        // The sender is given twice and the last entry has no person. With the approver that makes
        // five candidates, of which three are stored: approver, sender and recipient.
        r.participants = {{sender, QStringLiteral("Отправитель")}, {recipient, QStringLiteral("Получатель")},
                          {sender, QStringLiteral("Отправитель")}, {0, QStringLiteral("Получатель")}};
        r.comment = QStringLiteral("Согласовать");
        r.approver = approver;
        r.date = QDate(2025, 5, 6);
        const qint64 key = RunNewReminder(s.program(), nullptr, r);
        QVERIFY(key > 0);
        // Ordering by the row key gives the order of insertion, so this also checks that the
        // approver is stored ahead of the participants.
        const SqlRows contacts = s.db().select(
            QStringLiteral("SELECT [CON_KOD], [CON_TYPE], [SEND_CHECK] FROM [ACTION_LIST] WHERE [NAP_KOD] = ? ORDER BY [KOD]"),
            {key});
        QCOMPARE(contacts.size(), 3);
        QCOMPARE(contacts.value(0, 0).toLongLong(), approver);
        QCOMPARE(contacts.value(0, 1).toString(), QStringLiteral("Согласователь"));
        QCOMPARE(contacts.value(1, 1).toString(), QStringLiteral("Отправитель"));
        QCOMPARE(contacts.value(2, 1).toString(), QStringLiteral("Получатель"));
        // Contacts added by the preparation have their notice flag on from the start.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(contacts.value(i, 2).toInt(), 1);
        // The approver and the sender are linked to users, and those users gain access through
        // their contacts, without being added by hand.
        const SqlRows users = s.db().select(
            QStringLiteral("SELECT [USER_KOD] FROM [NAP_ACCESS] WHERE [NAP_KOD] = ? ORDER BY [USER_KOD]"), {key});
        QCOMPARE(users.size(), 3);
        QCOMPARE((QList<qint64>{users.value(0, 0).toLongLong(), users.value(1, 0).toLongLong(),
                                users.value(2, 0).toLongLong()}),
                 (QList<qint64>{me, u2, u3}));
        // Correspondence is stored as 2 in IS_DOC; the value 0 belongs to reminders without a
        // document.
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT [IS_DOC] FROM [NAP_USER] WHERE [KOD] = ?"), {key}).toInt(), 2);
    }
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [TYPENAP] WHERE [NAP_TYPE] = 'Согласование'")).toInt(), 1);

    // An internal card: initiator then executor; a missing person is skipped; no type for -1.
    s.p.dialogs->onModal([&](QDialog&) { s.editor().save(); });
    NewReminder r;
    r.reg = Register::Internal;
    r.initiator = sender;
    // No person has this key. The entry is skipped without failing the whole reminder, so only the
    // initiator remains as a contact.
    r.executor = 999999;
    r.date = QDate(2025, 5, 6);
    const qint64 key = RunNewReminder(s.program(), nullptr, r);
    QCOMPARE(s.editor().eventType->text(), QString());
    const SqlRows contacts = s.db().select(
        QStringLiteral("SELECT [CON_KOD], [CON_TYPE] FROM [ACTION_LIST] WHERE [NAP_KOD] = ?"), {key});
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.value(0, 1).toString(), QStringLiteral("Инициатор"));
}

// The rows cross the ends of a month, a leap February, a year and both changes of the clock. On 30
// March 2025 the day in Berlin has 23 hours: taking 24 hours from midnight of the 31st would land
// on the 29th, whereas counting calendar days gives the 30th.
void TestReminderEditor::noticeDayCountsCalendarDays_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("notice");
    QTest::newRow("day") << QDate(2025, 3, 10) << 1 << QDate(2025, 3, 9);
    QTest::newRow("month") << QDate(2025, 3, 1) << 1 << QDate(2025, 2, 28);
    QTest::newRow("leap") << QDate(2024, 3, 1) << 1 << QDate(2024, 2, 29);
    QTest::newRow("year") << QDate(2025, 1, 1) << 1 << QDate(2024, 12, 31);
    QTest::newRow("dst spring") << QDate(2025, 3, 31) << 1 << QDate(2025, 3, 30);
    QTest::newRow("dst autumn") << QDate(2025, 10, 27) << 2 << QDate(2025, 10, 25);
}

void TestReminderEditor::noticeDayCountsCalendarDays()
{
    QFETCH(QDate, start);
    QFETCH(int, days);
    QFETCH(QDate, notice);
    // The function is checked on its own first; the same numbers then pass through the editor and
    // the database, where a conversion to local time could shift the day.
    QCOMPARE(ReminderNoticeDate(start, days), notice);
    // Through the editor, in a zone with summer time.
    qputenv("TZ", "Europe/Berlin");
    ReminderSession s;
    s.login(s.admin);
    const qint64 key = s.addReminder(QStringLiteral("2000-01-01"));
    // addReminder() stores a day count of 1, so the wanted count is written over it. The editor
    // must take it from the row, as the handler sets only the event date.
    s.db().exec(QStringLiteral("UPDATE [NAP_USER] SET [DAY_COUNT] = ? WHERE [KOD] = ?"), {days, key});
    s.p.dialogs->onModal([&](QDialog&) {
        s.editor().dateEvent->setDate(start);
        s.editor().save();
    });
    RunExistingReminder(s.program(), key);
    // The text itself is compared, so a stored time of day or another date format would fail too.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT [DATE_NAP] FROM [NAP_USER] WHERE [KOD] = ?"), {key}).toString(),
             isoDate(notice));
    qunsetenv("TZ");
}

// Both ends belong to the range, so 1 to 3 March gives three days. One end alone stands for a
// single day. A reversed range, two empty fields or an impossible date add nothing and show
// nothing, and an impossible start is not treated as an empty one. A range of two centuries is
// refused with a message.
void TestReminderEditor::dateRanges_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("added");
    QTest::addColumn<bool>("message");
    QTest::newRow("three days") << "01.03.2025" << "03.03.2025" << 3 << false;
    QTest::newRow("reversed") << "03.03.2025" << "01.03.2025" << 0 << false;
    QTest::newRow("start alone") << "01.03.2025" << "" << 1 << false;
    QTest::newRow("end alone") << "" << "01.03.2025" << 1 << false;
    QTest::newRow("neither") << "" << "" << 0 << false;
    QTest::newRow("not a date") << "32.13.2025" << "03.03.2025" << 0 << false;
    QTest::newRow("two centuries") << "01.03.2025" << "01.03.2225" << 0 << true;
}

void TestReminderEditor::dateRanges()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, added);
    QFETCH(bool, message);
    ReminderSession s;
    s.login(s.admin);
    const qint64 key = s.addReminder(QStringLiteral("2025-03-10"));
    s.p.dialogs->onModal([&](QDialog&) {
        setRange(s.editor(), from, to);
        s.editor().addNoticeDates();
        // The grid must show the new rows immediately. The count in the table is compared after
        // the run, and as save() is not called it proves that adding the dates wrote them.
        QCOMPARE(s.editor().gridDates->rowCount(), added);
    });
    RunExistingReminder(s.program(), key);
    QCOMPARE(s.rowsOf(key).at(3), added);
    QCOMPARE(!s.p.dialogs->messages.isEmpty(), message);
}

// Goes through the contact and user lists of one open editor. The checks build on each other: the
// row numbers used later depend on what was added before.
void TestReminderEditor::contactsAndUsersChosen()
{
    ReminderSession s;
    s.login(s.admin);
    const qint64 p1 = s.addPerson(QStringLiteral("Первый"));
    const qint64 p2 = s.addPerson(QStringLiteral("Второй"));
    const qint64 p3 = s.addPerson(QStringLiteral("Третий"));
    const qint64 u = s.addUser(QStringLiteral("Коллега"));
    const qint64 key = s.addReminder(QStringLiteral("2025-03-10"));
    // This person is listed beforehand with the notice flag off. That makes the second pick a
    // duplicate and gives the double click a flag to switch on.
    AddReminderContact(s.db(), key, p2, false, QStringLiteral("Исполнитель"));
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = s.editor();
        // P1, P2 (listed), P3: P1 is added, then the message, P3 is not.
        s.p.dialogs->onModal([&](QDialog&) {
            ReferenceBooksWindow& f = *s.program().windows().find<ReferenceBooksWindow>();
            f.PickedPersonKey = p1;
            f.SogMem = {SogMemRow{p1, 0, QStringLiteral("Первый")}, SogMemRow{p2, 0, QStringLiteral("Второй")},
                        SogMemRow{p3, 0, QStringLiteral("Третий")}};
        });
        // The picked people are taken in order and the first duplicate ends the work. What was
        // added before it stays, so the list has two rows: the second person and the first.
        e.addContacts();
        QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Контакт уже есть в списке!")});
        QCOMPARE(e.contactGrid->rowCount(), 2);
        // A double click switches the notice flag.
        e.contactGrid->setCurrentRow(0);
        e.toggleContactSend();
        QCOMPARE(e.contactGrid->value(0, QStringLiteral("SEND_CHECK")).toInt(), 1);
        // Users: added once, then refused.
        for (int i = 0; i < 2; ++i) {
            // The user picker is answered through dynamic properties, which the editor reads once
            // the dialog is hidden. The handler is queued again for each pass because every call
            // opens the picker anew.
            s.p.dialogs->onModal([&](QDialog& d) {
                d.setProperty("ChosenUserKey", u);
                d.setProperty("ChosenUserName", QStringLiteral("Коллега"));
                d.hide();
            });
            e.addUser();
        }
        QCOMPARE(s.p.dialogs->messages.last(), QStringLiteral("Пользователь уже есть в списке!"));
        // The refused second attempt must not leave another row behind its message.
        QCOMPARE(e.userGrid->rowCount(), 1);
        // Delete asks with the name.
        e.contactGrid->setCurrentRow(1);
        s.answer(QStringLiteral("Да"));
        // Row 1 holds the person added during this test, and the answer has to be prepared before
        // the call because the question is asked within it.
        e.removeCurrentContact();
        QCOMPARE(s.questions.last(), QStringLiteral("Удалить контактное лицо \"Первый\" из списка?"));
        e.cancel();
    });
    RunExistingReminder(s.program(), key);
    const SqlRows contacts =
        s.db().select(QStringLiteral("SELECT [CON_KOD] FROM [ACTION_LIST] WHERE [NAP_KOD] = ?"), {key});
    // The removal outlives e.cancel(), as does the added user counted below: list changes do not
    // wait for a save.
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.value(0, 0).toLongLong(), p2);
    QCOMPARE(s.rowsOf(key).at(2), 1);
}

void TestReminderEditor::saveOfVanishedReminderWritesNothing()
{
    ReminderSession s;
    s.login(s.admin);
    const qint64 key = s.addReminder(QStringLiteral("2025-03-10"));
    s.p.dialogs->onModal([&](QDialog&) {
        // The row is deleted after the editor has read it and before it saves. Saving must notice
        // that nothing is left to update and must not insert the reminder afresh.
        DeleteReminder(s.db(), key);  // another workstation
        s.editor().save();
    });
    RunExistingReminder(s.program(), key);
    QCOMPARE(s.rowsOf(key), (QList<int>{0, 0, 0, 0}));
    // Counting the whole table also catches a reminder written back under a new key.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [NAP_USER]")).toInt(), 0);
    QCOMPARE(s.p.dialogs->messages,
             QStringList{QStringLiteral("Напоминание удалено другим пользователем. Изменения не сохранены.")});
}

// The same reminder edited on two workstations: each "Сохранить" writes the fields its user changed; a field the
// other changed since the editor read it is not overwritten and the user is told.
void TestReminderEditor::twoWorkstationsWriteOnlyWhatEachChanged()
{
    ReminderSession s;
    s.login(s.admin);
    const qint64 key = s.addReminder(QStringLiteral("2025-03-10"), 0, QStringLiteral("0"), false, {},
                                     QStringLiteral("описание"));
    const qint64 petrov = s.addUser(QStringLiteral("Петров"));
    // A complete second program with its own connection and windows, opened on the same database
    // file and logged in as another user. Nothing is shared with the first except the file, as on
    // two workstations.
    TestProgram second(s.inst.folder());
    second->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(*second);
    AfterLogin(*second, petrov, QStringLiteral("Петров"));
    // Reads the stored value through the first program's connection. The column name is put
    // straight into the SQL, which suits only the fixed names used in this test.
    auto stored = [&](const char* column) {
        return s.db().scalar(QStringLiteral("SELECT %1 FROM NAP_USER WHERE KOD = ?").arg(QLatin1String(column)), {key});
    };
    // The second workstation, while the first one's editor is open: the description typed into, "Сохранить".
    auto secondTypes = [&](const QString& text) {
        second.dialogs->onModal([&, text](QDialog&) {
            ReminderEditor& e = *second->windows().find<ReminderEditor>();
            // Keys are typed where the cursor stands, at the start of the text, so "второе "
            // before "описание" becomes "второе описание". Real key presses and a real click are
            // used so that the editor sees a change made by its user.
            typeKeys(e.memoComment, text);
            QTest::mouseClick(e.btnSave, Qt::LeftButton);
        });
        RunExistingReminder(*second, key);
    };

    // The first closes the reminder, the second changed the description meanwhile: both are kept.
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = s.editor();
        // The whole edit of the second program runs here, while the first editor still holds the
        // values it read earlier. Its copy of the description is out of date from this point.
        secondTypes(QStringLiteral("второе "));
        e.checkClose->click();
        QTest::mouseClick(e.btnSave, Qt::LeftButton);
    });
    RunExistingReminder(s.program(), key);
    // The first editor's stale description must not be written back. It changed only the mark, so
    // only the mark may be stored.
    QCOMPARE(stored("COMMENT").toString(), QStringLiteral("второе описание"));
    QCOMPARE(stored("CHECK_CLOSE").toInt(), 1);

    // Both change the description: the later save writes nothing and says which field.
    QString question;
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = s.editor();
        // The stored description is now "третье второе описание", while the first editor goes on
        // from "второе описание".
        secondTypes(QStringLiteral("третье "));
        typeKeys(e.memoComment, QStringLiteral("первое "));
        // The answer is prepared before the click because the question is asked during the save.
        // Declining keeps the window open with nothing written, so the typed text is not lost.
        s.answer(QStringLiteral("Отмена"));
        QTest::mouseClick(e.btnSave, Qt::LeftButton);
        QVERIFY(e.isVisible());
        // "Да" reads the reminder again; then the change goes through.
        s.answer(QStringLiteral("Да"));
        QTest::mouseClick(e.btnSave, Qt::LeftButton);
        // Reading again replaces the user's own "первое " with the stored text.
        QCOMPARE(e.memoComment->toPlainText(), QStringLiteral("третье второе описание"));
        // After the reload the cursor is no longer where the test needs it, so it is moved to the
        // end to append the exclamation mark.
        e.memoComment->moveCursor(QTextCursor::End);
        typeKeys(e.memoComment, QStringLiteral("!"));
        QTest::mouseClick(e.btnSave, Qt::LeftButton);
    });
    RunExistingReminder(s.program(), key);
    // Two refused saves, two questions. The last save starts from freshly read values, meets no
    // conflict and asks nothing.
    QCOMPARE(s.questions.size(), 2);
    QVERIFY2(s.questions.first().contains(QStringLiteral("\"Описание события\" изменено другим пользователем")),
             qPrintable(s.questions.first()));
    // The other user is named: every saved change is journaled, one of no document under the reminder itself;
    // the refused save journaled nothing.
    QVERIFY2(s.questions.first().contains(QStringLiteral("Петров")), qPrintable(s.questions.first()));
    const SqlRows journal = s.db().select(
        QStringLiteral("SELECT TYPE_DO, VALUE_SPR, USER_ADD FROM JurnalEdit WHERE KOD_OBJECT = ? AND TYPE_OBJECT = 'NAP' "
                       "ORDER BY KOD"),
        {QString::number(key)});
    // Four successful saves in order: the second user's "второе", the first user's closing, the
    // second user's "третье" and the first user's final edit.
    QCOMPARE(journal.size(), 4);
    // Entry 1 is the save that only closed the reminder. Its text nevertheless carries the
    // description as stored at that moment, including the other user's change.
    QCOMPARE(journal.value(1, 0).toString(), QStringLiteral("Замена напоминания"));
    QCOMPARE(journal.value(1, 1).toString(), QStringLiteral("Заменено напоминание ; Значение второе описание"));
    QCOMPARE(journal.value(2, 2).toString(), QStringLiteral("Петров"));
    QCOMPARE(stored("COMMENT").toString(), QStringLiteral("третье второе описание!"));
    QCOMPARE(stored("CHECK_CLOSE").toInt(), 1);
}

// A reminder with "Не отправлять уведомления" on, open on one workstation; the other takes the mark off, saves and
// adds two notice dates; the first changes only the description: the dates stay, and so does the mark.
void TestReminderEditor::noticeDatesAddedElsewhereStay()
{
    ReminderSession s;
    s.login(s.admin);
    const qint64 key = s.addReminder(QStringLiteral("2025-03-10"), 0, QStringLiteral("0"), false, {},
                                     QStringLiteral("описание"));
    // Set directly because addReminder() has no argument for this mark. It has to be on before the
    // first editor reads the reminder.
    s.db().exec(QStringLiteral("UPDATE NAP_USER SET NOTSEND = 1 WHERE KOD = ?"), {key});
    const qint64 petrov = s.addUser(QStringLiteral("Петров"));
    TestProgram second(s.inst.folder());
    second->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(*second);
    AfterLogin(*second, petrov, QStringLiteral("Петров"));
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = s.editor();
        QVERIFY(e.checkNotSend->isChecked());
        second.dialogs->onModal([&](QDialog&) {
            ReminderEditor& other = *second->windows().find<ReminderEditor>();
            other.checkNotSend->click();
            QTest::mouseClick(other.btnSave, Qt::LeftButton);
        });
        RunExistingReminder(*second, key);
        // Added after the second user's save, so that save cannot have removed them. The first
        // editor still shows the mark as on, which is the stale state being tested.
        AddNoticeDates(second->mainDb(), key, {QDate(2025, 3, 5), QDate(2025, 3, 6)});
        typeKeys(e.memoComment, QStringLiteral("новое "));
        QTest::mouseClick(e.btnSave, Qt::LeftButton);
    });
    RunExistingReminder(s.program(), key);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COMMENT FROM NAP_USER WHERE KOD = ?"), {key}).toString(),
             QStringLiteral("новое описание"));
    // Saving the description must neither put the old mark back nor act on it: the stored mark
    // remains off and both dates survive.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT NOTSEND FROM NAP_USER WHERE KOD = ?"), {key}).toInt(), 0);
    QCOMPARE(s.rowsOf(key).value(3), 2);

    // Its own save with the mark on still removes the dates.
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = s.editor();
        // The editor has read the mark as off by now, so one click turns it on. This time the mark
        // is the user's own change, and saving it clears both dates.
        e.checkNotSend->click();
        QTest::mouseClick(e.btnSave, Qt::LeftButton);
    });
    RunExistingReminder(s.program(), key);
    QCOMPARE(s.rowsOf(key).value(3), 0);
}

// With the editor open, another workstation deletes the reminder's document (and with it the reminder): every write
// of the editor's lists is refused and shown, and writes nothing.
void TestReminderEditor::listWritesUnderADeletedDocumentAreRefused()
{
    ReminderSession s;
    s.login(s.admin);
    s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, PAPK) VALUES ('D1', '12', 'Все')"));
    const qint64 doc = s.db().lastInsertId();
    // Kind 1 with key "D1" ties the reminder to the internal document through its NOM column.
    const qint64 key = s.addReminder(QStringLiteral("2025-03-10"), 1, QStringLiteral("D1"));
    const qint64 person = s.addPerson(QStringLiteral("Иванов"));
    AddReminderContact(s.db(), key, person, true, QString());
    // The first pass removes only the document and leaves the reminder in place, so the second
    // pass can open the same reminder again and then remove both.
    for (const bool reminderToo : {false, true}) {
        s.p.dialogs->messages.clear();
        s.p.dialogs->onModal([&](QDialog&) {
            ReminderEditor& e = s.editor();
            // Another workstation deletes the document (and, the second time, its reminder).
            s.db().exec(QStringLiteral("DELETE FROM DOC_V WHERE [Код] = ?"), {doc});
            if (reminderToo)
                s.db().exec(QStringLiteral("DELETE FROM NAP_USER WHERE KOD = ?"), {key});
            setRange(e, QStringLiteral("01.03.2025"), QStringLiteral("02.03.2025"));
            e.addNoticeDates();
            s.p.dialogs->onModal([&](QDialog& d) {
                // The cast relies on the next modal window being the reference books, which is
                // what addContacts() opens.
                auto& books = static_cast<ReferenceBooksWindow&>(d);
                books.PickedPersonKey = person;
                // A person created on the spot is certainly not in the list yet, so the refusal
                // cannot come from the check for duplicates.
                books.SogMem = {SogMemRow{s.addPerson(QStringLiteral("Петров"))}};
            });
            e.addContacts();
            e.contactGrid->setCurrentRow(0);
            e.toggleContactSend();
            e.cancel();
        });
        RunExistingReminder(s.program(), key);
        // When the reminder itself is gone that is what the user is told, even though its document
        // is gone as well.
        const QString gone = reminderToo ? kReminderGone : kDocumentGone;
        // One error for each of the three attempts: adding dates, adding a contact and switching
        // the notice flag. A refused write does not stop the later ones from being tried.
        QCOMPARE(s.p.dialogs->messages, QStringList(3, QStringLiteral("DatabaseError: ") + gone));
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DATES_NAP")).toInt(), 0);
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ACTION_LIST WHERE NAP_KOD = ?"), {key}).toInt(), 1);
        // The flag was on before the double click and must still be on, so the refused switch
        // changed nothing in the table.
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT SEND_CHECK FROM ACTION_LIST WHERE NAP_KOD = ?"), {key}).toInt(), 1);
        // Put back under its old code so that the next pass, which deletes by that code, finds the
        // document and the reminder can be opened with it.
        s.db().exec(QStringLiteral("INSERT INTO DOC_V ([Код], NOM, NOMER_DOC, PAPK) VALUES (?, 'D1', '12', 'Все')"), {doc});
    }
}

QTEST_MAIN(TestReminderEditor)
#include "test_reminder_editor.moc"
