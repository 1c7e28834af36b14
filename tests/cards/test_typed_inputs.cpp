// What is typed into a date field is what an action reads, though the field keeps the focus (tool buttons take
// none); a typed text that is no date is refused with a message and nothing is written. One table over the
// windows whose actions read a date field.

#include "app/journal_window.h"
#include "cards/document_card.h"
#include "cards/section_lines.h"
#include "cards/section_main.h"
#include "cards/time_field.h"
#include "core/program.h"
#include "fixtures/card_session.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/property_grid.h"
#include "registers/approval_lines.h"
#include "reminders/reminder_editor.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

const QString kDocKey = QStringLiteral("20240101000001");
const QString kLtrKey = QStringLiteral("20240101000002");

// Logs in and stores one internal document, one letter and one approval line for the document,
// each with a date of 2025 that differs from the dates typed later. Their codes are kept for
// opening cards and reading results.
struct TestSession : CardSession {
    TestSession()
    {
        login(admin);
        db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES (?, 'Д-12', '01.03.2025', 'Все')"),
                  {kDocKey});
        doc = db().lastInsertId();
        db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS) "
                                 "VALUES (?, 'Л-7', '02.03.2025', 'Все', '1')"),
                  {kLtrKey});
        ltr = db().lastInsertId();
        const LineTableInfo& i = LineTableInfo::doc();
        // Table and column names come from LineTableInfo, so the test uses the same names as the
        // section. The planned date is stored as text in the form dd.MM.yyyy.
        db().exec(QStringLiteral("INSERT INTO [%1] ([%2], [%3], [%4]) VALUES (?, 'Иванов И.И.', '10.03.2025')")
                      .arg(i.table, i.owner, i.person, i.planned),
                  {kDocKey});
        line = db().lastInsertId();
    }
    std::unique_ptr<DocumentCard> card(int kind)
    {
        // Unlike a card opened with the saved option, this one is opened with the fixture's
        // defaults.
        return CardSession::card(kind, kind == 0 ? doc : ltr, kind == 0 ? kDocKey : kLtrKey);
    }
    QVariant scalar(const QString& sql) { return db().scalar(sql); }

    qint64 doc = 0, ltr = 0, line = 0;
};

// Types into the field the way a user does: it gets the focus, its text is replaced key by key, and the focus
// stays there.
void typeInto(QLineEdit* edit, const QString& text)
{
    // Key events need an active window and a focused field. The focus is left there on purpose:
    // the actions under test must read the text without the field being left first.
    QApplication::setActiveWindow(edit->window());
    edit->setFocus();
    edit->selectAll();
    // Deleting the selection also covers an empty new text, which would otherwise leave the old
    // one in place.
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar ch : text) {
        // keyClick takes a plain char, so other letters are sent as an event carrying their text.
        // In "П-9" the "П" goes the second way, "-" and "9" the first.
        if (ch.unicode() < 0x80)
            QTest::keyClick(edit, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// One window: opens it, types the date (and whatever goes with it), clicks the real button; then tells what was
// stored or shown, and what was before.
struct Window {
    QString stored;      // what the action stored or showed, read afterwards
    QString before;      // the same before the action
    QStringList shown;   // messages of the action
    QString wrong;       // what else the action got wrong
};

using Run = std::function<Window(TestSession&, const QString& typed)>;

QString isoOf(const QVariant& v)
{
    // Ten characters are the date part: "2026-12-29T00:00:00" becomes "2026-12-29". NULL gets a
    // mark of its own, so it cannot be mistaken for an empty string.
    return v.isNull() ? QStringLiteral("<null>") : v.toString().left(10);
}

// Types a date into a field of the card's main section and clicks save and close. For a letter it
// also types a number, to check that a refused date stops the whole save.
Window cardField(TestSession& s, int kind, const char* column, const QString& typed)
{
    Window w;
    const QString table = kind == 0 ? QStringLiteral("DOC_V") : QStringLiteral("LTR");
    const qint64 code = kind == 0 ? s.doc : s.ltr;
    const auto read = [&] {
        return isoOf(s.db().scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [Код] = ?").arg(QLatin1String(column), table),
                                   {code}));
    };
    w.before = read();
    auto card = s.card(kind);
    if (kind == 1)
        typeInto(qobject_cast<QLineEdit*>(card->mainSection->control(QStringLiteral("POL_NOMER"))), QStringLiteral("П-9"));
    auto* date = qobject_cast<DateField*>(card->mainSection->control(QString::fromLatin1(column)));
    typeInto(date->editor(), typed);
    // Registered before the click; if no question comes, the answer is simply not used.
    s.answer(QStringLiteral("Да"));  // a close question, should one come
    card->saveAndClose->click();
    w.stored = read();
    w.shown = s.p.dialogs->messages;
    const QString number = s.scalar(QStringLiteral("SELECT [POL_NOMER] FROM [LTR]")).toString();
    // Date and number must be stored together or not at all. A changed date without "П-9", or
    // "П-9" beside an unchanged date, counts as wrong.
    if (kind == 1 && (w.stored != w.before) != (number == QStringLiteral("П-9")))
        w.wrong = QStringLiteral("the number beside the date: ") + number;
    // After a refusal the card still holds unsaved input; it is marked as saved before it goes out
    // of scope.
    card->savedFlag = true;
    return w;
}

Window approvalLine(TestSession& s, const QString& typed)
{
    Window w;
    const LineTableInfo& i = LineTableInfo::doc();
    const auto read = [&] {
        return s.scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [Код] = %3").arg(i.planned, i.table).arg(s.line))
            .toString();
    };
    w.before = read();
    auto card = s.card(0);
    card->savedFlag = true;
    LinesSection* lines = nullptr;
    // The card has more than one section of this class; the one wanted is that whose executions()
    // is false.
    for (LinesSection* l : card->findChildren<LinesSection*>())
        if (!l->executions())
            lines = l;
    // On this early return w.stored stays null while w.before holds "10.03.2025", so the caller's
    // comparison fails both for a date and for a refusal.
    if (!lines || !lines->grid()->setCurrentKey(s.line))
        return w;
    // Making the row current does not fill the editors; the cell click loads it, so the date typed
    // next replaces the loaded one.
    lines->CellClick();
    typeInto(lines->editDate->editor(), typed);
    lines->btnReplace->click();
    w.stored = read();
    w.shown = s.p.dialogs->messages;
    const QString journal =
        s.scalar(QStringLiteral("SELECT group_concat(VALUE_SPR, '|') FROM JurnalEdit")).toString();
    // When the date was written, the journal must tell the same date as typed. All entries are
    // joined into one text, so the position of the entry does not matter.
    if (w.stored != w.before && !journal.contains(QStringLiteral("Дата ") + typed))
        w.wrong = QStringLiteral("journal: ") + journal;
    return w;
}

// Creates a reminder through its modal editor. RunNewReminder blocks until the editor closes, so
// the typing and clicking happen in the handler registered before it.
Window newReminder(TestSession& s, const QString& typed)
{
    Window w;
    w.before = QStringLiteral("<none>");
    w.stored = w.before;
    s.p.dialogs->onModal([&](QDialog&) {
        ReminderEditor& e = *s.p->windows().find<ReminderEditor>();
        typeInto(e.dateEvent->editor(), typed);
        e.btnSave->click();
        w.shown = s.p.dialogs->messages;
        // A refused date leaves the editor open, and it has to be cancelled or the modal call
        // would not return. After a successful save it is already hidden.
        if (e.isVisible())
            e.btnCancel->click();
    });
    NewReminder r;
    r.date = QDate(2025, 1, 1);
    const qint64 key = RunNewReminder(s.program(), nullptr, r);
    if (key > 0)
        w.stored = isoOf(s.db().scalar(QStringLiteral("SELECT [DATE_START] FROM [NAP_USER] WHERE [KOD] = ?"), {key}));
    return w;
}

// This window writes nothing, so the listed days stand for the result. The period 1 to 31 December
// shows "28.12 29.12 30.12"; with 29.12.2026 typed as its start, "29.12 30.12" remains.
Window changeJournal(TestSession& s, const QString& typed)
{
    Window w;
    // Entries already in the journal are removed, so the list can hold only the three rows added
    // here.
    s.db().exec(QStringLiteral("DELETE FROM [JurnalEdit]"));
    for (const QDate& day : {QDate(2026, 12, 28), QDate(2026, 12, 29), QDate(2026, 12, 30)})
        s.db().exec(QStringLiteral("INSERT INTO [JurnalEdit] ([TYPE_DO], [VALUE_SPR], [DATE_ADD], [USER_ADD]) "
                                   "VALUES (?, 'v', ?, 'u')"),
                    {day.toString(QStringLiteral("dd.MM")), QDateTime(day, QTime(12, 0))});
    auto& j = *s.p->windows().find<JournalWindow>(QStringLiteral("TFormEditJurnal"));
    j.dateFrom->setDate(QDate(2026, 12, 1));
    j.dateTo->setDate(QDate(2026, 12, 31));
    j.show();
    const auto shown = [&] {
        // Loading has to be finished before rowCount is used, or the list could be read while
        // incomplete.
        j.journalGrid->finishLoad();
        QStringList titles;
        for (int row = 0; row < j.journalGrid->rowCount(); ++row)
            titles << j.journalGrid->value(row, QStringLiteral("TYPE_DO")).toString();
        // Sorted so that the comparison does not depend on the grid's own order.
        titles.sort();
        return titles.join(QLatin1Char(' '));
    };
    j.btnRefresh->click();
    w.before = shown();
    typeInto(j.dateFrom->editor(), typed);
    j.btnRefresh->click();
    w.stored = shown();
    w.shown = s.p.dialogs->messages;
    j.hide();
    return w;
}

}  // namespace

class TestTypedInputs : public QObject {
    Q_OBJECT
private slots:
    void typedDateIsReadByTheToolButton_data();
    void typedDateIsReadByTheToolButton();
    void propertyGridAndTimeField();
};

void TestTypedInputs::typedDateIsReadByTheToolButton_data()
{
    // Two rows for each window: a real date that must be stored, and 31.02.2026, which has the
    // right form but does not exist and must be refused.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // null: refused, nothing changes
    QTest::addColumn<QString>("caption");
    const QStringList windows{"correspondence card", "internal card", "approval line", "new reminder",
                              "change journal"};
    // Matched by position with windows and captions, so a new window needs an entry in all three
    // lists. The formats differ because the approval line stores dd.MM.yyyy text and the journal
    // row lists days.
    const QStringList stored{"2026-12-29", "2026-12-29", "29.12.2026", "2026-12-29", "29.12 30.12"};
    const QStringList captions{"Дата получателя", "Дата введения в действие", "Дата", "Дата события", "Период с"};
    for (int i = 0; i < windows.size(); ++i) {
        QTest::addRow("%s, a date", qPrintable(windows[i])) << windows[i] << "29.12.2026" << stored[i] << captions[i];
        // The null string marks the refusal. The test asks isNull, so an empty but non-null string
        // would be taken for an expected value.
        QTest::addRow("%s, no date", qPrintable(windows[i])) << windows[i] << "31.02.2026" << QString() << captions[i];
    }
}

void TestTypedInputs::typedDateIsReadByTheToolButton()
{
    QFETCH(QString, window);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, caption);
    TestSession s;
    Window w;
    if (window == QLatin1String("correspondence card"))
        w = cardField(s, 1, "POL_DATE", typed);
    else if (window == QLatin1String("internal card"))
        w = cardField(s, 0, "DATE_MOVE", typed);
    else if (window == QLatin1String("approval line"))
        w = approvalLine(s, typed);
    else if (window == QLatin1String("new reminder"))
        w = newReminder(s, typed);
    else
        w = changeJournal(s, typed);
    QVERIFY2(w.wrong.isEmpty(), qPrintable(w.wrong));
    // A refusal must leave the stored value as it was and show a message that starts with the
    // caption of the field and quotes the typed text. An accepted date must show no message at
    // all.
    if (stored.isNull()) {
        QCOMPARE(w.stored, w.before);
        QVERIFY2(!w.shown.isEmpty(), "no message");
        QVERIFY2(w.shown.first().startsWith(caption + QStringLiteral(": \"31.02.2026\" — не дата")),
                 qPrintable(w.shown.first()));
    } else {
        QCOMPARE(w.stored, stored);
        QVERIFY2(w.shown.isEmpty(), qPrintable(w.shown.join(QLatin1Char('\n'))));
    }
}

void TestTypedInputs::propertyGridAndTimeField()
{
    // A parameter cell and a time field read what is typed while they keep the focus; a refused text is named.
    QWidget window;
    // The window owns both fields and is declared first, so they are deleted with it and need no
    // delete of their own.
    auto* grid = new PropertyGrid(&window);
    const int date = grid->addRow(QStringLiteral("Срок"), PropertyGrid::Kind::Date, QStringLiteral("01.01.2026"));
    const int money = grid->addRow(QStringLiteral("Сумма"), PropertyGrid::Kind::Money, QStringLiteral("1,00"));
    auto* time = new TimeField(&window);
    time->setAccessibleName(QStringLiteral("Время"));
    window.show();

    // The value is read while the editor still has the focus, and it comes out in full form:
    // "5.3.2026" as "05.03.2026", and below it "1 234,5" as "1234,50".
    typeInto(grid->editor(date), QStringLiteral("5.3.2026"));
    QCOMPARE(grid->value(date), QStringLiteral("05.03.2026"));
    typeInto(grid->editor(money), QStringLiteral("1 234,5"));
    QCOMPARE(grid->value(money), QStringLiteral("1234,50"));
    // An hour alone is a complete time: "9" reads as 9:00. The unfinished "12:" further down is
    // refused.
    typeInto(time, QStringLiteral("9"));
    QCOMPARE(time->time(), QTime(9, 0));
    QVERIFY(grid->typedRefusal().isEmpty() && time->typedRefusal().isEmpty());

    // Text that is not a number does not replace the value. The cell keeps the last accepted
    // amount, and typedRefusal names the row and quotes what was typed.
    typeInto(grid->editor(money), QStringLiteral("12р"));
    QCOMPARE(grid->value(money), QStringLiteral("1234,50"));  // taken when the field was left
    QCOMPARE(grid->typedRefusal(), QStringLiteral("Сумма: \"12р\" — не число."));
    // Typing here takes the focus from the money cell. The message uses the accessible name set
    // above, as the time field has no row caption.
    typeInto(time, QStringLiteral("12:"));
    QCOMPARE(time->typedRefusal(), QStringLiteral("Время: \"12:\" — не время; введите его в виде ч:мм."));
}

// Creates the application object for the widgets and runs the slots; the data slot with the suffix
// _data is called by Qt Test to supply the rows of its test.
QTEST_MAIN(TestTypedInputs)
#include "test_typed_inputs.moc"
