/*
 * Drives the approval and execution panels of the document cards, the main window's tabs and the
 * line state dialog, then reads the line tables and the journal back with SQL to see what was
 * written. Each test builds its own TestSession, logs a user in, opens a card and presses its
 * buttons. Answers to questions and modal dialogs are queued before the click that raises them, so
 * the order of queueing and clicking matters. Kind 0 means the internal register and 1
 * correspondence, and LineTableInfo supplies the table and column names, which lets one test body
 * cover both. The last test goes beyond the lines to the other writes of a card.
 */
#include "cards/document_card.h"
#include "cards/document_picker.h"
#include "cards/input_link_dialog.h"
#include "cards/params_editor.h"
#include "cards/section_access.h"
#include "cards/section_files.h"
#include "cards/section_links.h"
#include "cards/section_main.h"
#include "cards/section_other.h"
#include "cards/section_senders.h"
#include "cards/section_reminders.h"
#include "data/document_keys.h"
#include "cards/section_lines.h"
#include "cards/state_dialog.h"
#include "cards/time_field.h"
#include "core/program.h"
#include "fixtures/card_session.h"
#include "platform_ui/date_field.h"
#include "platform_ui/property_grid.h"
#include "platform_ui/grid/grid.h"
#include "registers/approval_lines.h"
#include "registers/approval_tabs.h"
#include "refbooks/reference_books.h"
#include "reminders/reminder_editor.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// These are the keys stored in the document row and in the owner column of its lines. They are
// distinct from the [Код] row ids held in doc and ltr; opening a card takes both.
const QString kDocKey = QStringLiteral("20240101000001");
const QString kLtrKey = QStringLiteral("20240101000002");

// One database with an internal document, an incoming or outgoing letter row, three users and five
// person keys that cover each way a person can relate to a user. Numbers and dates set here, such
// as Д-12, Л-7 and 02.03.2025, reappear in the expected journal and reminder texts, so changing
// them breaks those comparisons.
struct TestSession : CardSession {
    TestSession()
    {
        db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES (?, 'Д-12', '01.03.2025', 'Все')"),
                  {kDocKey});
        doc = db().lastInsertId();
        db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS) "
                                 "VALUES (?, 'Л-7', '02.03.2025', 'Все', '1')"),
                  {kLtrKey});
        ltr = db().lastInsertId();
        user = addUser(QStringLiteral("Петров"));
        other = addUser(QStringLiteral("Сидоров"));
        deletedUser = addUser(QStringLiteral("Ушедший"));
        // The user is removed before the person "gone" is created, so that person row points to a
        // user key with no row in USERS.
        db().exec(QStringLiteral("DELETE FROM USERS WHERE [Код] = ?"), {deletedUser});
        unlinked = person(QStringLiteral("Иванов И.И."), 0);
        self = person(QStringLiteral("Петров П.П."), user);
        another = person(QStringLiteral("Сидоров С.С."), other);
        gone = person(QStringLiteral("Уволен У.У."), deletedUser);
        missing = person(QStringLiteral("Удалён"), 0);
        // The row has to be inserted first to obtain a key; once it is deleted, a line can hold a
        // person key that no longer leads to any AGENT row.
        db().exec(QStringLiteral("DELETE FROM AGENT WHERE [Код] = ?"), {missing});
    }
    // A linkedUser of 0 stores a person who belongs to no user of the program.
    qint64 person(const QString& name, qint64 linkedUser)
    {
        db().exec(QStringLiteral("INSERT INTO AGENT (AG_NAME, USER_ID) VALUES (?, ?)"), {name, linkedUser});
        return db().lastInsertId();
    }
    // A line of the register (0 internal, 1 correspondence) with the person key (null: none).
    qint64 line(int kind, const QVariant& agent, const QString& state = QStringLiteral("0"), int tip = 0,
                const QString& name = QStringLiteral("Иванов И.И."))
    {
        const LineTableInfo& i = kind == 0 ? LineTableInfo::doc() : LineTableInfo::ltr();
        // Table and column names go in through arg() because they differ by register, while the
        // values are bound. The fixed values, ООО А, Кассир, Бух and 10.03.2025, are what the
        // tests later expect to find unchanged. TIP is 0 for an approval and 1 for an execution,
        // and the time is stored as a full timestamp on the day 1899-12-30.
        db().exec(QStringLiteral("INSERT INTO [%1] ([%2], [%3], [AGENT_ID], [%4], [%5], [%6], [%7], [%8], [TIP], "
                                 "[TIME_SOG]) VALUES (?, ?, ?, 'ООО А', 'Кассир', 'Бух', '10.03.2025', ?, ?, "
                                 "'1899-12-30 09:30:00')")
                      .arg(i.table, i.owner, i.person, i.org, i.position, i.department, i.planned, i.state),
                  {kind == 0 ? kDocKey : kLtrKey, name, agent, state, tip});
        return db().lastInsertId();
    }
    QString lineValue(int kind, qint64 key, const QString& column)
    {
        const LineTableInfo& i = kind == 0 ? LineTableInfo::doc() : LineTableInfo::ltr();
        return db().scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [Код] = ?").arg(column, i.table), {key}).toString();
    }
    std::unique_ptr<DocumentCard> card(int kind)
    {
        return CardSession::card(kind, kind == 0 ? doc : ltr, kind == 0 ? kDocKey : kLtrKey, {.saved = true});
    }
    QStringList journal()
    {
        QStringList out;
        // Rows come in the order of KOD, so the list can be compared with the sequence of actions
        // that caused them. A row becomes one string such as "heading | text | object key | object
        // type".
        for (const QVariantList& row :
             db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR, KOD_OBJECT, TYPE_OBJECT FROM JurnalEdit ORDER BY KOD")).rows)
            out << QStringList{row.at(0).toString(), row.at(1).toString(), row.at(2).toString(), row.at(3).toString()}
                       .join(QStringLiteral(" | "));
        return out;
    }
    // The state dialog is looked up among the program's windows, so repeated calls within a
    // session can work on the same form and see what an earlier use left in it.
    LineStateDialog& form4() { return *p->windows().find<LineStateDialog>(QStringLiteral("TForm4")); }
    // The next state dialog gets that radio and "Сохранить" (or "Отмена" when radio is empty).
    void stateDialog(const QString& radio, const QString& date = QString())
    {
        // The strings are captured by value because the handler runs later, when the dialog opens,
        // and the caller's temporaries are gone by then.
        p.dialogs->onModal([radio, date](QDialog& d) {
            // The cast is unchecked: the next modal dialog to open must be the line state dialog,
            // so queue this directly before the action that raises it.
            auto& f = static_cast<LineStateDialog&>(d);
            if (radio.isEmpty()) {
                f.cancelButton->click();
                return;
            }
            // A null date leaves the one the dialog proposes. An empty but non-null string would
            // be typed in and clear the field.
            if (!date.isNull())
                f.dateEdit->setText(date);
            // The radio argument is an object name: check0, check1 or check2, where the digit is
            // the state code that ends up in the line.
            f.findChild<QRadioButton*>(radio)->setChecked(true);
            f.saveButton->click();
        });
    }

    qint64 doc = 0, ltr = 0, user = 0, other = 0, deletedUser = 0;
    // Person keys: unlinked has no user, self belongs to user, another belongs to other, gone
    // points to a deleted user, and missing has no AGENT row any more.
    qint64 unlinked = 0, self = 0, another = 0, gone = 0, missing = 0;
};

// A card is searched for its approval or its execution panel by the executions flag. The result is
// null when the card has no such panel, and the callers dereference it directly.
LinesSection* section(DocumentCard& card, bool executions)
{
    for (LinesSection* s : card.findChildren<LinesSection*>())
        if (s->executions() == executions)
            return s;
    return nullptr;
}

// Does what a mouse click does in two steps: moving the current row, then CellClick, which loads
// that row into the panel's editors. Moving the row alone does not load it, a difference that
// rightLineAfterKeyboardAndCancel depends on.
void clickLine(LinesSection& s, qint64 key)
{
    QVERIFY(s.grid()->setCurrentKey(key));
    s.CellClick();
}

}  // namespace

class TestLines : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with onBehalfRule by the _data suffix and runs that test once for each
    // row added here.
    void onBehalfRule_data();
    void onBehalfRule();
    void addingInEachState();
    void journalTexts();
    void stateDialog();
    void approvedLineGetsActualDateAndTime();
    void reminderOfANewLine();
    void noticeDateSpin();
    void rightLineAfterKeyboardAndCancel();
    void twoProgramsOnOneLine();
    void personChooserAndDelete();
    void writesUnderADeletedDocumentAreRefused();
};

// Two registers, two panels and seven person cases give 28 rows for an ordinary user, plus four
// administrator rows, 32 in all. The expected result does not depend on the register or the panel.
void TestLines::onBehalfRule_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("executions");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("agent");  // null, zero, unlinked, self, another, gone, missing
    QTest::addColumn<bool>("allowed");
    const char* agents[] = {"null", "zero", "unlinked", "self", "another", "gone", "missing"};
    // Runs parallel to agents, index by index. Only a person linked to a different user blocks the
    // action, and the link still counts when that user has been deleted ("gone"). A person key
    // without a row ("missing") blocks nothing.
    const bool userAllowed[] = {true, true, true, true, false, false, true};
    for (int kind : {0, 1})
        for (bool executions : {false, true})
            for (int a = 0; a < 7; ++a) {
                QTest::addRow("%s %s %s user", kind ? "ltr" : "doc", executions ? "isp" : "sog", agents[a])
                    << kind << executions << false << QString::fromLatin1(agents[a]) << userAllowed[a];
                // Index 4 is "another", the case an ordinary user is refused; an administrator is
                // expected to pass it.
                if (a == 4)
                    QTest::addRow("%s %s another admin", kind ? "ltr" : "doc", executions ? "isp" : "sog")
                        << kind << executions << true << QString::fromLatin1(agents[a]) << true;
            }
}

// "Заменить" and "Согласовать"/"Исполнить" on the card and the tab, and the dialog shown directly: allowed, or the
// panel's message with the line unchanged.
void TestLines::onBehalfRule()
{
    QFETCH(int, kind);
    QFETCH(bool, executions);
    QFETCH(bool, admin);
    QFETCH(QString, agent);
    QFETCH(bool, allowed);
    TestSession s;
    s.login(admin ? s.admin : s.user);
    // Built inside the test because the keys exist only once the session has inserted its persons.
    // "null" is an invalid QVariant, which is bound as SQL NULL and so differs from the stored 0
    // of "zero".
    const QHash<QString, QVariant> keys{{"null", QVariant()},         {"zero", 0},
                                        {"unlinked", s.unlinked},     {"self", s.self},
                                        {"another", s.another},       {"gone", s.gone},
                                        {"missing", s.missing}};
    const LineTableInfo& info = kind == 0 ? LineTableInfo::doc() : LineTableInfo::ltr();
    // The line is inserted before the card is opened, so the panel already lists it when it is
    // clicked.
    const qint64 key = s.line(kind, keys.value(agent), QStringLiteral("0"), executions ? 1 : 0);
    auto card = s.card(kind);
    LinesSection& sec = *section(*card, executions);

    // "Заменить".
    clickLine(sec, key);
    sec.editPosition->setText(QStringLiteral("Главный кассир"));
    s.p.dialogs->messages.clear();
    sec.btnReplace->click();
    // A refused replace has to leave both traces: the old position still in the table and exactly
    // one message, the panel's own refusal text.
    QCOMPARE(s.lineValue(kind, key, info.position), allowed ? QStringLiteral("Главный кассир") : QStringLiteral("Кассир"));
    QCOMPARE(s.p.dialogs->messages, allowed ? QStringList() : QStringList{sec.replaceRefusal()});

    // "Согласовать" / "Исполнить" on the card.
    clickLine(sec, key);
    s.p.dialogs->messages.clear();
    // A dialog is scripted only where one should open. When the user is refused, the message must
    // come instead of the dialog.
    if (allowed)
        s.stateDialog(QStringLiteral("check1"));
    sec.btnState->click();
    QCOMPARE(s.lineValue(kind, key, info.state), allowed ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(s.p.dialogs->messages, allowed ? QStringList() : QStringList{sec.stateRefusal()});
    // A script still waiting here would mean the state dialog never opened, even if the stored
    // value happened to match.
    QVERIFY(!s.p.dialogs->pendingScript());

    // The tab of the main window.
    s.db().exec(QStringLiteral("UPDATE [%1] SET [%2] = '0'").arg(info.table, info.state));
    ApprovalsTab& tab = executions ? *s.form().executionsTab : *s.form().approvalsTab;
    // The tab's pages run opposite to the kind numbers: page 0 lists correspondence and page 1
    // internal documents.
    tab.pageControl->setCurrentIndex(kind == 0 ? 1 : 0);
    // The state was reset by SQL behind the tab's back, so the list is read again before a row is
    // selected in it.
    tab.refresh();
    QVERIFY(tab.list(kind == 0 ? Register::Internal : Register::Correspondence)->setCurrentKey(key));
    s.p.dialogs->messages.clear();
    if (allowed)
        s.stateDialog(QStringLiteral("check2"));
    tab.setLineState();
    QCOMPARE(s.lineValue(kind, key, info.state), allowed ? QStringLiteral("2") : QStringLiteral("0"));
    QCOMPARE(s.p.dialogs->messages, allowed ? QStringList() : QStringList{sec.stateRefusal()});

    // The dialog shown directly checks again.
    LineStateDialog& f = s.form4();
    // The fields are filled by hand and FormShow is called directly, which leaves out the checks
    // the card and the tab make before opening the dialog. What remains is the check in saveState
    // itself: an allowed line goes from "2" to "1", a refused one stays at "0".
    f.LineKind = executions ? 1 : 0;
    f.LineRegister = kRegisters[kind];
    f.LineKey = key;
    f.FormShow();
    f.doneButton->setChecked(true);
    s.p.dialogs->messages.clear();
    f.saveState();
    QCOMPARE(s.lineValue(kind, key, info.state), allowed ? QStringLiteral("1") : QStringLiteral("0"));

    // Anyone deletes.
    clickLine(sec, key);
    // Deletion is expected to work in every data row, including those where replacing and setting
    // the state were refused. The table held only this line, so it must end up empty.
    s.answer(QStringLiteral("Да"));
    sec.btnDelete->click();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(info.table)).toInt(), 0);
}

// A non-administrator adds a line for anybody "В процессе"; born in another state for another user's person it is
// refused with the panel's message.
void TestLines::addingInEachState()
{
    // radio is the state code to choose, anotherPerson picks the person of the other user instead
    // of the user's own, and added says whether the line must be stored.
    struct Case {
        int kind;
        bool executions;
        const char* radio;
        bool anotherPerson;
        bool added;
    };
    // State "0" goes through for another user's person in both registers, while "1" and "2" do
    // not. The last case shows that "1" is accepted when the person is the user's own.
    const Case cases[] = {{0, false, "0", true, true},  {0, false, "1", true, false}, {0, true, "2", true, false},
                          {1, false, "1", true, false}, {1, true, "0", true, true},   {1, true, "1", false, true}};
    for (const Case& c : cases) {
        // A new session for each case keeps the line table empty at the start, so the count below
        // is exactly 1 or 0.
        TestSession s;
        s.login(s.user);
        auto card = s.card(c.kind);
        LinesSection& sec = *section(*card, c.executions);
        sec.btnNew->click();
        // The save button appears only while a line is being entered, so its visibility tells that
        // "Новый" really switched the panel to editing.
        QVERIFY(sec.btnSave->isVisibleTo(&sec));
        sec.editPerson->setText(QStringLiteral("Сидоров С.С."));
        const qint64 person = c.anotherPerson ? s.another : s.self;
        // The chooser keeps the key; here it is set as the chooser leaves it.
        s.p.dialogs->onModal([&](QDialog& d) {
            auto& books = static_cast<ReferenceBooksWindow&>(d);
            books.PickedPersonKey = person;
            books.PickedName = QStringLiteral("Персона");
        });
        sec.choosePerson();
        QCOMPARE(sec.personKey(), person);
        // The radio's object name is put together from panel and state: an execution with "2"
        // gives radioIspState2, an approval with "0" gives radioSogState0.
        sec.findChild<QRadioButton*>(QStringLiteral("radio%1State%2")
                                         .arg(c.executions ? QStringLiteral("Isp") : QStringLiteral("Sog"))
                                         .arg(QLatin1String(c.radio)))
            ->setChecked(true);
        s.p.dialogs->messages.clear();
        // A stored line is followed by the question about a reminder, which must be answered. A
        // refused line never gets that far, so no answer is queued for it.
        if (c.added)
            s.answer(QStringLiteral("Отмена"));
        sec.btnSave->click();
        const LineTableInfo& info = c.kind == 0 ? LineTableInfo::doc() : LineTableInfo::ltr();
        QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(info.table)).toInt(), c.added ? 1 : 0);
        QCOMPARE(s.p.dialogs->messages, c.added ? QStringList() : QStringList{sec.stateRefusal()});
    }
}

// The twelve card texts and the two of the dialog.
void TestLines::journalTexts()
{
    TestSession s;
    s.login(s.admin);
    // Filled in step with the actions and compared with the whole journal once at the end. Four
    // panels with three actions each and two dialog saves make 14 rows, so a missing, extra or
    // misplaced row fails the test.
    QStringList expected;
    // The part shared by all card texts. The order is person, organization, department, position,
    // date, which is not the order in which the line columns are written.
    const QString fields = QStringLiteral(" ; ФИО Иванов И.И. ; Организация ООО А ; Подразделение Бух ; Должность Кассир ; "
                                          "Дата 10.03.2025 ; ");
    // In each pair the first string is the heading stored in TYPE_DO and the second the beginning
    // of VALUE_SPR, up to and including the document number.
    struct Panel {
        int kind;
        bool executions;
        const char* add[2];
        const char* change[2];
        const char* remove[2];
    };
    // The texts are compared letter by letter. Those of the internal register have a full stop
    // before the number, those of correspondence do not.
    const Panel panels[] = {
        {1, false,
         {"Добавление согласования для корреспонденции", "Добавлено согласование для корреспонденции Л-7"},
         {"Изменение согласования для корреспонденции", "Изменено согласование для корреспонденции Л-7"},
         {"Удаление согласования для корреспонденции", "Удалено согласование для корреспонденции Л-7"}},
        {1, true,
         {"Добавление исполнение для корреспонденции", "Добавлено исполнение для корреспонденции Л-7"},
         {"Изменение исполнения для корреспонденции", "Изменено исполнение для корреспонденции Л-7"},
         {"Удаление исполнения для корреспонденции", "Удалено исполнения для корреспонденции Л-7"}},
        {0, false,
         {"Добавление согласования для внутреннего документа", "Добавлено согласование для внутреннего документа. Д-12"},
         {"Изменение согласования для внутреннего документа", "Изменено согласование для внутреннего документа. Д-12"},
         {"Удаление согласования для внутреннего документа", "Удалено согласование для внутреннего документа. Д-12"}},
        {0, true,
         {"Добавление исполнения для внутреннего документа", "Добавлено исполнение для внутреннего документа. Д-12"},
         {"Изменение исполнения для внутреннего документа", "Изменено исполнение для внутреннего документа. Д-12"},
         {"Удаление исполнения для внутреннего документа", "Удалено исполнение для внутреннего документа. Д-12"}},
    };
    for (const Panel& pn : panels) {
        auto card = s.card(pn.kind);
        LinesSection& sec = *section(*card, pn.executions);
        // Rows written by the card carry the document's row id and DOC or LTR. Those written by
        // the state dialog, further down, carry the line's key with SOGDOC or SOG.
        const QString code = QString::number(pn.kind == 0 ? s.doc : s.ltr);
        const QString tag = pn.kind == 0 ? QStringLiteral("DOC") : QStringLiteral("LTR");
        const QString word = pn.kind == 0 ? QStringLiteral("Статус ") : QStringLiteral("Состояние ");
        sec.btnNew->click();
        sec.editPerson->setText(QStringLiteral("Иванов И.И."));
        sec.editOrg->setText(QStringLiteral("ООО А"));
        sec.editDepartment->setText(QStringLiteral("Бух"));
        sec.editPosition->setText(QStringLiteral("Кассир"));
        sec.editDate->setText(QStringLiteral("10.03.2025"));
        s.answer(QStringLiteral("Отмена"));
        sec.btnSave->click();
        // No state is chosen for the new line, so the text ends in the default "0", for example
        // "Статус 0" for an internal document.
        expected << QStringList{QString::fromUtf8(pn.add[0]), QString::fromUtf8(pn.add[1]) + fields + word + "0", code, tag}
                        .join(QStringLiteral(" | "));
        // Each panel removes its line before the next one begins, so the line just saved is the
        // only one and sits in row 0.
        const qint64 key = sec.grid()->key(0).toLongLong();
        clickLine(sec, key);
        // Changes only the state, from "0" to "2". The replace text and the later delete text must
        // both end in "2", which shows that they give the new value.
        sec.notDoneRadio->setChecked(true);
        sec.btnReplace->click();
        expected << QStringList{QString::fromUtf8(pn.change[0]), QString::fromUtf8(pn.change[1]) + fields + word + "2",
                                code, tag}
                        .join(QStringLiteral(" | "));
        clickLine(sec, key);
        s.answer(QStringLiteral("Да"));
        sec.btnDelete->click();
        expected << QStringList{QString::fromUtf8(pn.remove[0]), QString::fromUtf8(pn.remove[1]) + fields + word + "2",
                                code, tag}
                        .join(QStringLiteral(" | "));
    }
    // The dialog: the stem, a leading blank, the stored actual date (correspondence) or planned date (internal).
    const qint64 a = s.line(1, 0, QStringLiteral("0"), 0);
    // The stored actual date differs from the 11.03.2025 typed into the dialog below. The journal
    // is expected to show 09.03.2025, so its text comes from the line as it stood before the save.
    s.db().exec(QStringLiteral("UPDATE SpisokSOG SET DATA_FACT = '09.03.2025' WHERE [Код] = ?"), {a});
    const qint64 b = s.line(0, 0, QStringLiteral("0"), 1);
    s.stateDialog(QStringLiteral("check1"), QStringLiteral("11.03.2025"));
    s.form4().ShowLineState(0, Register::Correspondence, a);
    // No date is given, so the dialog keeps its proposal. The line's planned date, 10.03.2025, is
    // the one the internal text must show.
    s.stateDialog(QStringLiteral("check1"));
    s.form4().ShowLineState(1, Register::Internal, b);
    expected << QStringLiteral("Согласования для корреспонденции |  Согласование для корреспонденции Л-7 ; ФИО "
                               "Иванов И.И. ; Организация ООО А ; Подразделение Бух ; Должность Кассир ; Дата 09.03.2025 "
                               "; Состояние 1 | %1 | SOG")
                    .arg(a);
    expected << QStringLiteral("Исполнения для внутреннего документа |  Исполнение для внутреннего документа. Д-12 ; "
                               "ФИО Иванов И.И. ; Организация ООО А ; Подразделение Бух ; Должность Кассир ; Дата "
                               "10.03.2025 ; Статус 1 | %1 | SOGDOC")
                    .arg(b);
    QCOMPARE(s.journal(), expected);
}

void TestLines::stateDialog()
{
    TestSession s;
    s.login(s.admin);
    const qint64 a = s.line(0, 0);
    // Gives the line a stored time and comment, so that FormShow has values to display that differ
    // from the dialog's defaults.
    s.db().exec(QStringLiteral("UPDATE DOPTAB1 SET TIME_FACT = '1899-12-30 14:05:00', dop6 = 'старый' WHERE [Код] = ?"), {a});
    // The state "X" matches none of the codes 0, 1 and 2, and the time set next is not a time at
    // all. Both stay in the table until a save replaces them.
    const qint64 unknown = s.line(0, 0, QStringLiteral("X"));
    s.db().exec(QStringLiteral("UPDATE DOPTAB1 SET TIME_FACT = 'не время' WHERE [Код] = ?"), {unknown});
    LineStateDialog& f = s.form4();

    // The planned date proposed, the stored state, comment and time shown; captions by kind.
    f.LineKind = 1;
    f.LineRegister = Register::Internal;
    f.LineKey = a;
    f.FormShow();
    QCOMPARE(f.dateEdit->text(), QStringLiteral("10.03.2025"));
    QCOMPARE(f.commentEdit->toPlainText(), QStringLiteral("старый"));
    QCOMPARE(f.timeEdit->time(), QTime(14, 5));
    QCOMPARE(f.stateGroup->title(), QStringLiteral("Исполнение"));
    QCOMPARE(f.doneButton->text(), QStringLiteral("Исполнено"));
    // Leaves a choice in the form that the next FormShow has to undo; without it, a radio that was
    // never reset would go unnoticed.
    f.doneButton->setChecked(true);
    // An unknown code and an unreadable time show the defaults, not the previous line's.
    f.LineKind = 0;
    f.LineKey = unknown;
    f.FormShow();
    QVERIFY(f.inProgressButton->isChecked());
    QVERIFY(f.timeEdit->text().isEmpty());
    QCOMPARE(f.doneButton->text(), QStringLiteral("Согласовано"));

    // "0" and "2" write no journal row, "1" one each time, also on a line that is "1" already.
    for (const char* radio : {"check0", "check2", "check1", "check1"}) {
        s.stateDialog(QString::fromLatin1(radio));
        // The call returns the key of the line it was given after a save. The script has to be
        // queued before each call, because the call does not return until the dialog is closed.
        QCOMPARE(f.ShowLineState(0, Register::Internal, a), a);
    }
    QCOMPARE(s.lineValue(0, a, QStringLiteral("dop4")), QStringLiteral("1"));
    // dop9 receives the actual date. None of the scripts typed one, so it is the planned date the
    // dialog proposed.
    QCOMPARE(s.lineValue(0, a, QStringLiteral("dop9")), QStringLiteral("10.03.2025"));
    // Four saves with the states 0, 2, 1 and 1 leave two rows, one for each "1".
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM JurnalEdit WHERE TYPE_OBJECT = 'SOGDOC'")).toInt(), 2);
    // "Отмена" writes nothing; a missing line writes nothing and says so.
    s.stateDialog(QString());
    f.ShowLineState(0, Register::Internal, unknown);
    QCOMPARE(s.lineValue(0, unknown, QStringLiteral("dop4")), QStringLiteral("X"));
    s.p.dialogs->messages.clear();
    s.stateDialog(QStringLiteral("check1"));
    // No line has the key 9999. The count of 2 at the end shows that the save did not insert a
    // line in its place.
    f.ShowLineState(0, Register::Internal, 9999);
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Строка удалена другим пользователем.")});
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOPTAB1")).toInt(), 2);
}

// A line entered as approved at once takes its planned date and time as the actual ones, in both
// registers.
void TestLines::approvedLineGetsActualDateAndTime()
{
    for (int kind : {0, 1}) {
        TestSession s;
        s.login(s.admin);
        auto card = s.card(kind);
        LinesSection& sec = *section(*card, false);
        sec.btnNew->click();
        // The name is typed and not taken from the chooser, so no person key is set and AGENT_ID
        // is read as 0 below.
        sec.editPerson->setText(QStringLiteral("Иванов И.И."));
        sec.editDate->setText(QStringLiteral("10.03.2025"));
        // Entered without a leading zero; both stored times must still read back as 09:30.
        sec.editTime->setText(QStringLiteral("9:30"));
        sec.doneRadio->setChecked(true);
        s.answer(QStringLiteral("Отмена"));
        sec.btnSave->click();
        const LineTableInfo& i = kind == 0 ? LineTableInfo::doc() : LineTableInfo::ltr();
        // The result columns are actual date, actual time, planned time, state, type and person
        // key, numbered 0 to 5 in the checks that follow.
        const SqlRows row = s.db().select(QStringLiteral("SELECT [%1], [TIME_FACT], [TIME_SOG], [%2], [TIP], [AGENT_ID] "
                                                         "FROM [%3]")
                                              .arg(i.actual, i.state, i.table));
        QCOMPARE(row.size(), 1);
        QCOMPARE(row.value(0, 0).toString(), QStringLiteral("10.03.2025"));
        QCOMPARE(LineTime(row.value(0, 1)), QTime(9, 30));
        QCOMPARE(LineTime(row.value(0, 2)), QTime(9, 30));
        QCOMPARE(row.value(0, 3).toString(), QStringLiteral("1"));
        QCOMPARE(row.value(0, 4).toInt(), 0);
        QCOMPARE(row.value(0, 5).toInt(), 0);
        // The grid is refreshed by the save itself: the new row shows the state as a word without
        // the test loading the panel again.
        QCOMPARE(sec.grid()->value(0, QStringLiteral("STATE_WORD")).toString(), QStringLiteral("Согласовано"));
        QVERIFY(!sec.btnSave->isVisibleTo(&sec));
    }
}

void TestLines::reminderOfANewLine()
{
    TestSession s;
    s.login(s.admin);
    // A sender of the letter, linked to a person, who must turn up among the participants of the
    // reminder prepared below.
    s.db().exec(QStringLiteral("INSERT INTO SpisokAG (Nom_Ltr, NEME_AG, AGENT_ID, ROL_AG) VALUES (?, 'Сидоров', ?, "
                               "'Отправитель')"),
                {kLtrKey, s.another});
    auto card = s.card(1);
    LinesSection& sec = *section(*card, true);
    // Enters the same line for both halves of the test. The chooser is scripted before
    // choosePerson because that call opens it, and it supplies the person key as well as
    // organization, position and department.
    auto fill = [&] {
        sec.btnNew->click();
        sec.editPerson->setText(QStringLiteral("Иванов И.И."));
        s.p.dialogs->onModal([&](QDialog& d) {
            auto& books = static_cast<ReferenceBooksWindow&>(d);
            books.PickedPersonKey = s.unlinked;
            books.PickedName = QStringLiteral("Иванов И.И.");
            books.PickedOrg = QStringLiteral("ООО А");
            books.PickedPosition = QStringLiteral("Кассир");
            books.PickedDepartment = QStringLiteral("Бух");
        });
        sec.choosePerson();
        sec.editDate->setText(QStringLiteral("10.03.2025"));
        sec.editComment->setPlainText(QStringLiteral("ok"));
    };
    // "Отмена" to the question: no reminder.
    fill();
    s.answer(QStringLiteral("Отмена"));
    sec.btnSave->click();
    QCOMPARE(s.questions.last(), QStringLiteral("Создать напоминание?"));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM NAP_USER")).toInt(), 0);

    // "Да": the editor prepared with "Согласование", the person as approver and the participants; closed unsaved,
    // nothing stays.
    fill();
    // The text is read before saving, while the panel still holds the entry. For a correspondence
    // execution the values follow person, organization, department, position.
    QCOMPARE(sec.reminderText(), QStringLiteral("Документ № Л-7 от 02.03.2025\r\nДата исполнения: 10.03.2025\r\n"
                                                "Исполнитель: Иванов И.И./ООО А/Бух/Кассир\r\nКомментарий: ok"));
    // Two things follow the save: the question, answered here, and then the reminder editor,
    // handled by the script below.
    s.answer(QStringLiteral("Да"));
    QStringList seen;
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& editor = static_cast<ReminderEditor&>(d);
        seen << editor.eventType->text() << editor.memoComment->toPlainText();
        // The participants are read while the editor is still open. They exist in ACTION_LIST only
        // for that time, since closing the editor unsaved must leave the table empty.
        for (const QVariantList& row :
             s.db().select(QStringLiteral("SELECT CON_KOD, CON_TYPE FROM ACTION_LIST ORDER BY KOD")).rows)
            seen << row.at(0).toString() + QLatin1Char(' ') + row.at(1).toString();
    });
    sec.btnSave->click();
    // The memo shows the text's CR LF as line breaks.
    QCOMPARE(seen, (QStringList{QStringLiteral("Согласование"),
                                QStringLiteral("Документ № Л-7 от 02.03.2025\nДата исполнения: 10.03.2025\n"
                                               "Исполнитель: Иванов И.И./ООО А/Бух/Кассир\nКомментарий: ok"),
                                QStringLiteral("%1 Согласователь").arg(s.unlinked),
                                QStringLiteral("%1 Отправитель").arg(s.another)}));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM NAP_USER")).toInt(), 0);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ACTION_LIST")).toInt(), 0);
    // Both lines are stored: neither declining the reminder nor closing its editor unsaved takes
    // back the line.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokSOG")).toInt(), 2);

    // The internal card's approvals order the person's values person/position/department/organization.
    auto doc = s.card(0);
    LinesSection& internal = *section(*doc, false);
    internal.btnNew->click();
    // One distinct letter per field makes the order visible in the result. The line is not saved,
    // because reminderText works from what the editors hold.
    internal.editPerson->setText(QStringLiteral("П"));
    internal.editOrg->setText(QStringLiteral("О"));
    internal.editDepartment->setText(QStringLiteral("Д"));
    internal.editPosition->setText(QStringLiteral("Р"));
    QVERIFY(internal.reminderText().contains(QStringLiteral("\r\nСогласователь: П/Р/Д/О\r\n")));
}

void TestLines::noticeDateSpin()
{
    TestSession s;
    s.login(s.admin);
    for (int kind : {0, 1}) {
        auto card = s.card(kind);
        // Pairs internal with the execution panel and correspondence with the approval panel. Only
        // the first is expected to fill the notice date from the number of days.
        LinesSection& sec = *section(*card, kind == 0);
        sec.btnNew->click();
        sec.editDate->setText(QStringLiteral("10.03.2025"));
        // Three days before 10.03.2025 is 07.03.2025, which the internal execution panel must
        // show; the correspondence approval panel leaves the field empty.
        sec.spinDays->setValue(3);
        QCOMPARE(sec.editNotice->text(), kind == 0 ? QStringLiteral("07.03.2025") : QString());
        // An empty planned date gives an empty notice date.
        sec.editDate->clear();
        // A different number is needed: a spin box reports no change when it is set to the value
        // it already has, so repeating 3 would not trigger the calculation.
        sec.spinDays->setValue(4);
        QCOMPARE(sec.editNotice->text(), QString());
    }
}

// "Заменить" writes the line loaded, not one the keyboard focused since; after "Отмена" it writes nothing.
void TestLines::rightLineAfterKeyboardAndCancel()
{
    TestSession s;
    s.login(s.admin);
    const qint64 a = s.line(0, 0, QStringLiteral("0"), 0, QStringLiteral("Первый"));
    const qint64 b = s.line(0, 0, QStringLiteral("0"), 0, QStringLiteral("Второй"));
    auto card = s.card(0);
    LinesSection& sec = *section(*card, false);
    clickLine(sec, a);
    sec.grid()->setCurrentKey(b);  // moved with the keyboard
    sec.editComment->setPlainText(QStringLiteral("новый"));
    sec.btnReplace->click();
    // dop6 holds the comment and dop1 the person. Line a gets the new comment, while line b,
    // though current in the grid, keeps its own name and an empty comment.
    QCOMPARE(s.lineValue(0, a, QStringLiteral("dop6")), QStringLiteral("новый"));
    QCOMPARE(s.lineValue(0, b, QStringLiteral("dop1")), QStringLiteral("Второй"));
    QCOMPARE(s.lineValue(0, b, QStringLiteral("dop6")), QString());
    // A stored planned date the editor cannot show is kept, not blanked.
    s.db().exec(QStringLiteral("UPDATE DOPTAB1 SET dop11 = '31.02.2025' WHERE [Код] = ?"), {b});
    // The date was changed by SQL, so the panel reads its lines again before the click.
    sec.load(card->document());
    clickLine(sec, b);
    QCOMPARE(sec.editDate->text(), QString());
    sec.editComment->setPlainText(QStringLiteral("второй"));
    sec.btnReplace->click();
    QCOMPARE(s.lineValue(0, b, QStringLiteral("dop6")), QStringLiteral("второй"));
    QCOMPARE(s.lineValue(0, b, QStringLiteral("dop11")), QStringLiteral("31.02.2025"));

    auto ltr = s.card(1);
    LinesSection& l = *section(*ltr, false);
    const qint64 c = s.line(1, 0);
    // The line was inserted after this card was opened and appears in its panel only after a load.
    l.load(ltr->document());
    clickLine(l, c);
    l.btnCancel->click();
    // After a cancel the panel stands on "done" with no line loaded. If "Заменить" still wrote to
    // the line, its state would become "1", so the two checks below would catch it.
    QVERIFY(l.doneRadio->isChecked());
    l.btnReplace->click();
    QCOMPARE(s.lineValue(1, c, QStringLiteral("FIO_SOG")), QStringLiteral("Иванов И.И."));
    QCOMPARE(s.lineValue(1, c, QStringLiteral("SOG_CHEK")), QStringLiteral("0"));
}

// Two programs on one file: a replace or a dialog save over a line changed or deleted meanwhile writes nothing.
void TestLines::twoProgramsOnOneLine()
{
    TestSession s;
    s.login(s.admin);
    // A second program in the same process with its own connection to the same database file,
    // logged in as Сидоров. It plays the other workstation.
    TestProgram second(s.inst.folder());
    second->openMainDb(s.inst.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(*second);
    AfterLogin(*second, s.other, QStringLiteral("Сидоров"));
    const qint64 a = s.line(1, 0);
    auto card = s.card(1);
    LinesSection& sec = *section(*card, false);
    clickLine(sec, a);
    // Another workstation changes the comment; this panel, the position: both are kept.
    second->mainDb().exec(QStringLiteral("UPDATE SpisokSOG SET COMENT = 'другой' WHERE [Код] = ?"), {a});
    sec.editPosition->setText(QStringLiteral("Мой"));
    s.p.dialogs->messages.clear();
    sec.btnReplace->click();
    // The replace writes the field edited here without putting back the old comment the panel had
    // read, so changes to different fields of one line do not collide.
    QCOMPARE(s.lineValue(1, a, QStringLiteral("DOLG_SOG")), QStringLiteral("Мой"));
    QCOMPARE(s.lineValue(1, a, QStringLiteral("COMENT")), QStringLiteral("другой"));
    QVERIFY(s.p.dialogs->messages.isEmpty());

    // The other user changes the position in his card; this panel, still holding the position it read, is
    // refused with the field and that user named, and writes nothing.
    clickLine(sec, a);
    auto otherCard = OpenCard(*second, 1, s.ltr, kLtrKey, {.saved = true});
    LinesSection& otherSec = *section(*otherCard, false);
    clickLine(otherSec, a);
    otherSec.editPosition->setText(QStringLiteral("Его"));
    otherSec.btnReplace->click();
    QCOMPARE(s.lineValue(1, a, QStringLiteral("DOLG_SOG")), QStringLiteral("Его"));
    // Counted after the other user's replace, so any further row could come only from the replace
    // that must be refused.
    const int journal = s.journal().size();
    sec.editPosition->setText(QStringLiteral("Снова мой"));
    s.answer(QStringLiteral("Отмена"));
    sec.btnReplace->click();
    // The conflict is raised as a question and not as a message. It is the first one in this
    // session, as replacing a line asks nothing when there is no conflict.
    QCOMPARE(s.questions.size(), 1);
    QVERIFY2(s.questions.first().contains(QStringLiteral("\"Должность\""))
                 && s.questions.first().contains(QStringLiteral("Сидоров")),
             qPrintable(s.questions.first()));
    QCOMPARE(s.lineValue(1, a, QStringLiteral("DOLG_SOG")), QStringLiteral("Его"));
    QCOMPARE(s.journal().size(), journal);
    // "Да" reads the line again into the panel.
    s.answer(QStringLiteral("Да"));
    sec.btnReplace->click();
    QCOMPARE(sec.editPosition->text(), QStringLiteral("Его"));

    LineStateDialog& f = s.form4();
    f.LineKind = 0;
    f.LineRegister = Register::Correspondence;
    f.LineKey = a;
    // FormShow reads the line, and saveState later relies on that reading. The change made in
    // between is what must stop the save.
    f.FormShow();
    second->mainDb().exec(QStringLiteral("UPDATE SpisokSOG SET SOG_CHEK = '2' WHERE [Код] = ?"), {a});
    f.doneButton->setChecked(true);
    f.saveState();
    QCOMPARE(s.lineValue(1, a, QStringLiteral("SOG_CHEK")), QStringLiteral("2"));
    // Reads the line again, now with "2", so the save that follows is held back by the deletion
    // alone and not by the earlier change.
    f.FormShow();
    second->mainDb().exec(QStringLiteral("DELETE FROM SpisokSOG WHERE [Код] = ?"), {a});
    f.saveState();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokSOG")).toInt(), 0);

    // A line deleted meanwhile is not written back by "Заменить" either.
    const qint64 b = s.line(1, 0);
    // Line b was inserted after the card was opened, so the panel has to be loaded before it can
    // be clicked.
    sec.load(card->document());
    clickLine(sec, b);
    second->mainDb().exec(QStringLiteral("DELETE FROM SpisokSOG WHERE [Код] = ?"), {b});
    sec.btnReplace->click();
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokSOG")).toInt(), 0);
}

void TestLines::personChooserAndDelete()
{
    TestSession s;
    s.login(s.admin);
    const qint64 a = s.line(1, s.unlinked);
    auto card = s.card(1);
    LinesSection& sec = *section(*card, false);
    clickLine(sec, a);
    QCOMPARE(sec.personKey(), s.unlinked);
    // Closed without a choice: person, key, organization, position and department emptied.
    sec.choosePerson();
    QCOMPARE(sec.editPerson->text(), QString());
    QCOMPARE(sec.personKey(), 0);
    QCOMPARE(sec.editOrg->text(), QString());
    QCOMPARE(sec.editPosition->text(), QString());
    QCOMPARE(sec.editDepartment->text(), QString());
    // The delete question of the panel; anything but "Да" keeps the line.
    clickLine(sec, a);
    s.answer(QStringLiteral("Отмена"));
    sec.btnDelete->click();
    QCOMPARE(s.questions.last(), QStringLiteral("Удалить согласование из списка?"));
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM SpisokSOG")).toInt(), 1);
    // Internal "Новый" on a locked document shows the registration notice and stays in view mode.
    s.db().exec(QStringLiteral("UPDATE DOC_V SET CHECK_REG_NOEDIT = 1"));
    auto doc = s.card(0);
    LinesSection& internal = *section(*doc, false);
    internal.btnNew->click();
    // The notice is a modal form, so it is recorded by its name among the modals and not among the
    // messages.
    QCOMPARE(s.p.dialogs->modals.last(), QStringLiteral("TMessageReg"));
    QVERIFY(!internal.btnSave->isVisibleTo(&internal));
}

// A card open on a document another workstation deleted writes nothing under it (lines, reminders, access rows,
// attachments and their bytes, links, senders, other values, parameter values): each write checks in its
// transaction that the document is there and says why it wrote nothing.
void TestLines::writesUnderADeletedDocumentAreRefused()
{
    // The directory is removed with this object, so it stays in scope for the whole test; the file
    // write below reads from it in each register.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString source = work.filePath(QStringLiteral("scan.pdf"));
    {
        // The inner block closes the file before any card tries to read it.
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(70000, 'x'));
    }
    // Each write of the card under its document, as the user starts it, and the rows it must not leave.
    struct Write {
        const char* name;
        std::function<void(TestSession&, DocumentCard&)> run;
        QStringList tables;  // per kind (internal, correspondence); empty: the card has no such write
    };
    // Queues the handler for the link dialog; it has to be called before the action that opens
    // that dialog.
    const auto linkDialog = [](TestSession& s, const QString& link) {
        s.p.dialogs->onModal([link](QDialog& d) {
            auto& w = static_cast<InputLinkDialog&>(d);
            w.value->setText(link);
            clickButton(d, QStringLiteral("btnYes"));
        });
    };
    const QList<Write> writes{
        {"approval line",
         [](TestSession&, DocumentCard& card) {
             LinesSection& lines = *section(card, false);
             lines.btnNew->click();
             QTest::keyClicks(lines.editPerson, QStringLiteral("Ivanov"));
             lines.btnSave->click();
         },
         {LineTableInfo::doc().table, LineTableInfo::ltr().table}},
        {"reminder",
         [](TestSession&, DocumentCard& card) { card.findChild<RemindersSection*>()->addButton->click(); },
         {QStringLiteral("NAP_USER"), QStringLiteral("NAP_USER")}},
        {"access rows",
         [](TestSession& s, DocumentCard& card) {
             // Puts an entry in the list that "add all" draws on, so that the button has something
             // to write and the refusal can be seen.
             s.db().exec(QStringLiteral("INSERT INTO DOLGNOST (DOLG, DOP1) VALUES ('Склад', '1')"));
             card.findChild<AccessSection*>()->btnAddAll->click();
         },
         {QStringLiteral("DOPTAB2"), QStringLiteral("DOPTAB2")}},
        {"stored file",
         [&](TestSession& s, DocumentCard& card) {
             // The file choice and the text entry are both queued before the action is triggered,
             // because the action asks for them while it runs.
             s.p.dialogs->answerFile(source);
             s.type(QString(""));
             card.findChild<FilesSection*>()->actFile->trigger();
         },
         {QStringLiteral("DOC_F"), QStringLiteral("FILES")}},
        {"link",
         [&](TestSession& s, DocumentCard& card) {
             linkDialog(s, QStringLiteral("https://example.ru/a"));
             card.findChild<FilesSection*>()->actLinkSite->trigger();
         },
         {QStringLiteral("DOC_F"), QStringLiteral("FILES")}},
        {"linked document",
         [](TestSession& s, DocumentCard& card) {
             // The other register's document, which is still there.
             LinksSection& links = *card.findChild<LinksSection*>();
             // A failed cast to the correspondence card means the card is internal. The page and
             // the key are then those of the other register, whose table the test does not empty.
             const bool internal = qobject_cast<CorrespondenceCard*>(&card) == nullptr;
             links.pages->setCurrentIndex(internal ? 1 : 0);
             const qint64 other = internal ? s.ltr : s.doc;
             s.p.dialogs->onModal([other](QDialog& d) {
                 auto* picker = qobject_cast<DocumentPicker*>(&d);
                 QVERIFY(picker);
                 // The picker keeps one grid and one choose button per register, so both are
                 // indexed by the page that is open.
                 QVERIFY(picker->grid[registerIndex(picker->page())]->setCurrentKey(other));
                 picker->btnChoose[registerIndex(picker->page())]->click();
             });
             links.btnAdd->click();
         },
         {QStringLiteral("LINK_DOC"), QStringLiteral("LINK_LTR")}},
        {"sender",
         [](TestSession&, DocumentCard& card) {
             auto* senders = card.findChild<SendersSection*>();
             QVERIFY(senders);
             senders->btnNew->click();
             senders->editName->setText(QStringLiteral("Иванов"));
             senders->btnSave->click();
         },
         {QString(), QStringLiteral("SpisokAG")}},
        {"other value",
         [](TestSession&, DocumentCard& card) {
             OtherSection& other = *card.findChild<OtherSection*>();
             other.btnNew->click();
             other.editValue->setText(QStringLiteral("синий"));
             other.btnSave->click();
         },
         {QStringLiteral("DOC_P"), QStringLiteral("OTHES")}},
        {"parameter value",
         [](TestSession& s, DocumentCard& card) {
             CardParamsEditor& params = *card.mainSection->paramsEditor;
             // The single row comes from the USER_PARAMS entry that the loop inserts before it
             // opens the card.
             QCOMPARE(params.grid()->rowCount(), 1);
             params.grid()->setValue(0, QStringLiteral("синий"));
             // Inside a transaction of its own, as a write of it other than the card's save would run.
             try {
                 SqlTransaction t(s.db());
                 params.storeValues(s.db(), card.document());
                 t.commit();
             } catch (const std::exception& e) {
                 s.p.dialogs->message(nullptr, QString::fromUtf8(e.what()));
             }
         },
         {QStringLiteral("DOC_PARAMS"), QStringLiteral("LTR_PARAMS")}},
    };

    // Nine writes in two registers, less the sender that internal cards lack, make 17 runs, each
    // in a session of its own.
    for (int kind : {0, 1}) {
        for (const Write& w : writes) {
            if (w.tables.at(kind).isEmpty())
                continue;
            const QByteArray row = QByteArray(kind ? "ltr " : "doc ") + w.name;
            TestSession s;
            // Opened before the card because attachments are kept in a database file separate from
            // the main one.
            s.p->openFileDb(QString(), s.inst.file(QStringLiteral("BASEFILE.FDB")));
            s.db().exec(QStringLiteral("INSERT INTO USER_PARAMS (IS_DOC, NAME_PARAM, TYPE_PARAM, IDSPR, POS) "
                                       "VALUES (?, 'Цвет', 'TEXT', 0, 1)"),
                        {kind});
            s.login(s.admin);
            // The card is opened while the document still exists and the row is deleted only
            // afterwards. In the opposite order the test would check the opening of a card and not
            // its writes.
            auto card = s.card(kind);
            s.db().exec(kind == 0 ? QStringLiteral("DELETE FROM DOC_V") : QStringLiteral("DELETE FROM LTR"));
            s.p.dialogs->messages.clear();
            // Some writes show their refusal themselves and others let a DatabaseError through.
            // Both end up in messages, so a single check covers them.
            try {
                w.run(s, *card);
            } catch (const DatabaseError& e) {
                s.p.dialogs->messages << e.message();
            }
            const QStringList& shown = s.p.dialogs->messages;
            // Exactly one message is allowed: none would mean a silent failure, and two would mean
            // the same refusal was reported twice.
            QVERIFY2(shown.size() == 1 && shown.first().contains(kDocumentGone),
                     (row + ": " + shown.join(QLatin1Char('|')).toUtf8()).constData());
            const QString table = w.tables.at(kind);
            QVERIFY2(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table)).toInt() == 0, row.constData());
            // A refusal must also end its transaction; one left open would hold up whatever is
            // written next on this connection.
            QVERIFY2(!s.db().inTransaction(), row.constData());
            // A script still queued would mean the action stopped before it opened its dialog, and
            // so never reached the write under test.
            QVERIFY2(!s.p.dialogs->pendingScript(), row.constData());
        }
    }
}

// Creates the application object that the widgets need and runs the slots. The moc file is
// included after it because a class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestLines)
#include "test_lines.moc"
