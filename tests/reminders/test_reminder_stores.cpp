// The reminder store without the editor: the people a new reminder starts with, the save that writes only what
// nobody changed meanwhile, and the writes of the editor's lists, all or nothing.

#include "platform/errors.h"
#include "reminders/reminder_fixture.h"
#include "reminders/reminder_store.h"

#include <QTest>

namespace {

// Checks the store's functions against a working database: each test opens its own
// ReminderSession, adds people or a reminder, calls the store and reads the result back. The
// helpers for contacts and users go through ReadReminderLists and keep its row order, so a
// comparison checks the order too. commentSave takes a snapshot of the row, and a test puts
// another connection's change between that snapshot and SaveReminder. rowsOf gives counts for one
// reminder: the first is the reminder's own row, the last its notice dates.
QStringList contacts(SqliteDb& db, qint64 reminder)
{
    QStringList out;
    const ReminderLists lists = ReadReminderLists(db, reminder);
    for (int r = 0; r < lists.contacts.size(); ++r)
        out << lists.contacts.value(r, QStringLiteral("FIO")).toString() + QLatin1Char('/')
                   + lists.contacts.value(r, QStringLiteral("CON_TYPE")).toString();
    return out;
}

// USER_KOD is the key that addUser returned; the key of the list row itself is KOD.
QList<qint64> users(SqliteDb& db, qint64 reminder)
{
    QList<qint64> out;
    const ReminderLists lists = ReadReminderLists(db, reminder);
    for (int r = 0; r < lists.users.size(); ++r)
        out << lists.users.value(r, QStringLiteral("USER_KOD")).toLongLong();
    return out;
}

// A save of the comment and the closed mark as the editor makes it after reading the row.
ReminderSave commentSave(SqliteDb& db, qint64 reminder, const QString& comment)
{
    // The row is read now, so a test must call this before the foreign change; called later, the
    // snapshot would already hold the new value and nothing would differ.
    const SqlRows row = ReadReminder(db, reminder);
    ReminderSave save;
    // Both columns go into read but only COMMENT goes into writes, so a foreign change of
    // CHECK_CLOSE must not count as a conflict.
    for (const QString& column : {QStringLiteral("COMMENT"), QStringLiteral("CHECK_CLOSE")})
        save.read.insert(column, row.value(0, column));
    // A write holds the column, the value it was read with and the new one, such as COMMENT,
    // "старое", "моё"; the middle value is what lets a foreign change be noticed.
    save.writes = {{QStringLiteral("COMMENT"), save.read.value(QStringLiteral("COMMENT")), comment}};
    // Takes the place of writes when read is empty. CHECK_CLOSE is set only here, which lets a
    // test tell the two ways of writing apart.
    save.whole = {{QStringLiteral("COMMENT"), comment}, {QStringLiteral("CHECK_CLOSE"), 1}};
    return save;
}

// Reads the column with plain SQL, so the check does not lean on ReadReminder, from which the save
// was built.
QString comment(SqliteDb& db, qint64 reminder)
{
    return db.scalar(QStringLiteral("SELECT [COMMENT] FROM [NAP_USER] WHERE [KOD] = ?"), {reminder}).toString();
}

}  // namespace

class TestReminderStores : public QObject {
    Q_OBJECT
private slots:
    void startingPeopleInOrderWithTheirUsers();
    void startingPeopleAllOrNothing();
    void saveWritesWhatNobodyChanged();
    void saveOfAReminderNotRead();
    void noticeDatesAllOrNothing();
    void listRowsToggleAndGo();
};

void TestReminderStores::startingPeopleInOrderWithTheirUsers()
{
    ReminderSession s;
    SqliteDb& db = s.db();
    const qint64 petrov = s.addUser(QStringLiteral("Петров"));
    const qint64 sidorov = s.addUser(QStringLiteral("Сидоров"));
    const qint64 initiator = s.addPerson(QStringLiteral("Инициатор А"), petrov);
    const qint64 executor = s.addPerson(QStringLiteral("Исполнитель Б"), s.admin);  // the current user: not listed
    const qint64 approver = s.addPerson(QStringLiteral("Согласователь В"));
    const qint64 other = s.addPerson(QStringLiteral("Участник Г"), sidorov);
    const qint64 reminder = InsertReminder(db, QStringLiteral("0"), std::nullopt);
    ReminderStartingPeople people;
    people.initiator = initiator;
    people.executor = executor;
    people.user = s.admin;
    people.approver = approver;
    // Of the six people named, four become contacts: 999999 is the key of nobody added here, and
    // the initiator is already listed, so the second role must neither replace the first nor add a
    // row.
    people.others = {{other, QStringLiteral("Наблюдатель")}, {999999, QStringLiteral("Нет такого")},
                     {initiator, QStringLiteral("Второй раз")}};
    AddReminderPeople(db, reminder, s.admin, people);
    QCOMPARE(contacts(db, reminder),
             (QStringList{QStringLiteral("Инициатор А/Инициатор"), QStringLiteral("Исполнитель Б/Исполнитель"),
                          QStringLiteral("Согласователь В/Согласователь"), QStringLiteral("Участник Г/Наблюдатель")}));
    // The users come in the order of their contacts: petrov, the administrator, sidorov. The
    // approver has no user and adds nothing, and the repeated initiator adds no second petrov.
    QCOMPARE(users(db, reminder), (QList<qint64>{petrov, s.admin, sidorov}));
}

void TestReminderStores::startingPeopleAllOrNothing()
{
    ReminderSession s;
    SqliteDb& db = s.db();
    const qint64 petrov = s.addUser(QStringLiteral("Петров"));
    // The initiator has no user, so the refusal comes only at the approver, when a contact has
    // already gone in.
    const qint64 initiator = s.addPerson(QStringLiteral("Инициатор А"));
    const qint64 approver = s.addPerson(QStringLiteral("Согласователь В"), petrov);
    const qint64 reminder = InsertReminder(db, QStringLiteral("0"), std::nullopt);
    // The approver's user cannot be written: the contacts written before go as well.
    db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_user BEFORE INSERT ON [NAP_ACCESS] "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ReminderStartingPeople people;
    people.initiator = initiator;
    people.approver = approver;
    // RAISE(ABORT) undoes just the refused statement and leaves an open transaction open, so the
    // earlier contacts go only if AddReminderPeople rolls back before it passes the error on.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, AddReminderPeople(db, reminder, s.admin, people));
    QVERIFY(!db.inTransaction());
    // InsertReminder ran before the failed call and is no part of it, so the reminder's own row
    // stays while its lists are empty.
    QCOMPARE(s.rowsOf(reminder), (QList<int>{1, 0, 0, 0}));
}

void TestReminderStores::saveWritesWhatNobodyChanged()
{
    ReminderSession s;
    SqliteDb& db = s.db();
    const qint64 reminder = s.addReminder(QStringLiteral("2024-05-01"), 0, QStringLiteral("0"), false, {},
                                          QStringLiteral("старое"));
    s.addNoticeDate(reminder, QStringLiteral("2024-04-30"));
    // The removal of dates depends on this mark as it is stored at the time of the save; the third
    // case below takes it off.
    db.exec(QStringLiteral("UPDATE [NAP_USER] SET [NOTSEND] = 1 WHERE [KOD] = ?"), {reminder});

    // Another workstation changes the comment after this one read it: nothing is written, not even the removal
    // of the notice dates.
    ReminderSave save = commentSave(db, reminder, QStringLiteral("моё"));
    save.removeNoticeDates = true;
    // A second program on the same folder gives a second connection to the same file, so its
    // writes reach the table without passing through db.
    TestProgram workstation(s.inst.folder());
    workstation->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    workstation->mainDb().exec(QStringLiteral("UPDATE [NAP_USER] SET [COMMENT] = 'чужое' WHERE [KOD] = ?"), {reminder});
    // The save still carries "старое" while the table holds "чужое", so the comparison fails and
    // names the column.
    RowUpdate update = SaveReminder(db, reminder, save);
    QCOMPARE(update.outcome, RowUpdate::Outcome::Changed);
    QCOMPARE(update.changedColumn, QStringLiteral("COMMENT"));
    QCOMPARE(comment(db, reminder), QStringLiteral("чужое"));
    QCOMPARE(s.rowsOf(reminder).at(3), 1);

    // A change of a column this save does not write is kept.
    save = commentSave(db, reminder, QStringLiteral("моё"));
    // The new snapshot replaced the whole save, so the request to remove the dates has to be made
    // again.
    save.removeNoticeDates = true;
    workstation->mainDb().exec(QStringLiteral("UPDATE [NAP_USER] SET [CHECK_CLOSE] = 1 WHERE [KOD] = ?"), {reminder});
    QCOMPARE(SaveReminder(db, reminder, save).outcome, RowUpdate::Outcome::Written);
    QCOMPARE(comment(db, reminder), QStringLiteral("моё"));
    QCOMPARE(ReadReminder(db, reminder).value(0, QStringLiteral("CHECK_CLOSE")).toInt(), 1);
    // NOTSEND is still 1, so this time the date goes along with the write of the comment.
    QCOMPARE(s.rowsOf(reminder).at(3), 0);

    // "Не отправлять уведомления" taken off meanwhile: the dates added since stay.
    workstation->mainDb().exec(QStringLiteral("UPDATE [NAP_USER] SET [NOTSEND] = 0 WHERE [KOD] = ?"), {reminder});
    s.addNoticeDate(reminder, QStringLiteral("2024-04-29"));
    save = commentSave(db, reminder, QStringLiteral("моё!"));
    save.removeNoticeDates = true;
    // The comment is written and the outcome is Written all the same; just the removal is passed
    // over, because NOTSEND is now 0.
    QCOMPARE(SaveReminder(db, reminder, save).outcome, RowUpdate::Outcome::Written);
    QCOMPARE(s.rowsOf(reminder).at(3), 1);

    // Deleted meanwhile.
    save = commentSave(db, reminder, QStringLiteral("ещё"));
    workstation->mainDb().exec(QStringLiteral("DELETE FROM [NAP_USER] WHERE [KOD] = ?"), {reminder});
    // A missing row has an outcome of its own, so the caller can tell it from a changed one.
    QCOMPARE(SaveReminder(db, reminder, save).outcome, RowUpdate::Outcome::Gone);
    QVERIFY(!ReminderExists(db, reminder));
    // A transaction left open by the refused save or by the one on the deleted row would still
    // show here.
    QVERIFY(!db.inTransaction());
}

void TestReminderStores::saveOfAReminderNotRead()
{
    ReminderSession s;
    SqliteDb& db = s.db();
    const qint64 reminder = s.addReminder(QStringLiteral("2024-05-01"), 0, QStringLiteral("0"), false, {},
                                          QStringLiteral("старое"));
    ReminderSave save = commentSave(db, reminder, QStringLiteral("новое"));
    save.read.clear();  // not read when shown: written whole, compared with nothing
    QCOMPARE(SaveReminder(db, reminder, save).outcome, RowUpdate::Outcome::Written);
    QCOMPARE(comment(db, reminder), QStringLiteral("новое"));
    // The mark is in whole and not in writes, so this checks that the full list of columns was
    // written.
    QCOMPARE(ReadReminder(db, reminder).value(0, QStringLiteral("CHECK_CLOSE")).toInt(), 1);
}

void TestReminderStores::noticeDatesAllOrNothing()
{
    ReminderSession s;
    SqliteDb& db = s.db();
    const qint64 reminder = s.addReminder(QStringLiteral("2024-05-01"));
    AddNoticeDates(db, reminder, {QDate(2024, 4, 28), QDate(2024, 4, 29)});
    const ReminderLists lists = ReadReminderLists(db, reminder);
    QCOMPARE(lists.dates.size(), 2);
    // The earlier date comes back as row 0, and the day is stored as ISO text.
    QCOMPARE(lists.dates.value(0, QStringLiteral("NAP_DATE")).toString(), QStringLiteral("2024-04-28"));
    db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_day BEFORE INSERT ON [DATES_NAP] WHEN NEW.[NAP_DATE] = '2024-04-27' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The 26th is accepted before the 27th is refused, so the count stays at 2 only if the 26th is
    // taken back as well.
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             AddNoticeDates(db, reminder, {QDate(2024, 4, 26), QDate(2024, 4, 27), QDate(2024, 4, 30)}));
    QCOMPARE(s.rowsOf(reminder).at(3), 2);
    // The key comes from the list read before the failed call, which left that row alone. With the
    // 28th gone, the 29th moves up to row 0.
    RemoveNoticeDate(db, reminder, lists.dates.value(0, QStringLiteral("KOD")).toLongLong());
    QCOMPARE(ReadReminderLists(db, reminder).dates.value(0, QStringLiteral("NAP_DATE")).toString(),
             QStringLiteral("2024-04-29"));
}

void TestReminderStores::listRowsToggleAndGo()
{
    ReminderSession s;
    SqliteDb& db = s.db();
    const qint64 petrov = s.addUser(QStringLiteral("Петров"));
    const qint64 reminder = s.addReminder(QStringLiteral("2024-05-01"), 0, QStringLiteral("0"), false, {petrov});
    const qint64 person = s.addPerson(QStringLiteral("Иванов"));
    QVERIFY(AddReminderContact(db, reminder, person, true, QString()));
    // Rereads the lists on each call and gives the contact's mark first, then the user's, so one
    // comparison shows that a toggle changed its own list and not the other.
    auto sendMarks = [&] {
        const ReminderLists l = ReadReminderLists(db, reminder);
        return QList<int>{l.contacts.value(0, QStringLiteral("SEND_CHECK")).toInt(),
                          l.users.value(0, QStringLiteral("SEND_CHECK")).toInt()};
    };
    QCOMPARE(sendMarks(), (QList<int>{1, 1}));
    const ReminderLists lists = ReadReminderLists(db, reminder);
    // Toggle and remove take the key of the list row, not the key of the person or user it points
    // to.
    const qint64 contactRow = lists.contacts.value(0, QStringLiteral("KOD")).toLongLong();
    const qint64 userRow = lists.users.value(0, QStringLiteral("KOD")).toLongLong();
    ToggleReminderContactSend(db, reminder, contactRow);
    QCOMPARE(sendMarks(), (QList<int>{0, 1}));
    ToggleReminderUserSend(db, reminder, userRow);
    ToggleReminderContactSend(db, reminder, contactRow);
    // The contact was switched twice, 1 to 0 to 1, and the user once, 1 to 0.
    QCOMPARE(sendMarks(), (QList<int>{1, 0}));
    RemoveReminderContact(db, reminder, contactRow);
    RemoveReminderUser(db, reminder, userRow);
    QCOMPARE(s.rowsOf(reminder), (QList<int>{1, 0, 0, 0}));

    // Both lists are empty by now: marking as sent needs only the reminder's own row.
    MarkReminderSent(db, reminder, QDate(2024, 4, 30));
    QCOMPARE(db.scalar(QStringLiteral("SELECT [SEND_DATE] FROM [NAP_USER] WHERE [KOD] = ?"), {reminder}).toString(),
             QStringLiteral("2024-04-30"));
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestReminderStores)
#include "test_reminder_stores.moc"
