// The question and input dialogs, help, the change journal writer, the type-list fillers and the file copy.

#include "core/input_dialog.h"
#include "core/message_dialog.h"
#include "core/shared_routines.h"
#include "fixtures/support.h"
#include "platform/text_files.h"
#include "platform_ui/help_viewer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// helpTopicNotFound expects this exact text, once, for a failed lookup.
const QString kNotFound = QStringLiteral("Данный раздел справки не найден!");
// Goes into install.ini and also encrypts nothing by itself here: createDatabase passes the same
// key to SqliteDb::open, while openMainDb gets just the path, so both places must use one value.
const QString kDbKey = QStringLiteral("test-key");

// A program over a temporary folder with the shared dialogs and the help viewer created.
struct Fixture {
    // install.ini has to be in the folder before TestProgram is constructed, since the program
    // reads its settings from there. The three windows are adopted up front because the tests look
    // them up with find and the routines under test show them.
    Fixture()
    {
        writeText1251(dir.filePath(QStringLiteral("install.ini")), {QStringLiteral("db_password=") + kDbKey});
        p = std::make_unique<TestProgram>(dir.path());
        Program& program = **p;
        program.windows().adopt(new MessageDialog);
        program.windows().adopt(new InputQueryDialog);
        program.windows().adopt(new HelpViewer);
    }
    // The first star unwraps the unique_ptr, the second is TestProgram's own operator, which gives
    // the Program.
    Program& program() { return **p; }
    ScriptedDialogs& dialogs() { return *p->dialogs; }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A main database with the journal and the document types in their installed layout.
    void createDatabase()
    {
        const QString file = path(QStringLiteral("LtrBase.BKP"));
        {
            // Lives in this inner block, so the creating handle is released before openMainDb
            // opens the same file.
            auto db = SqliteDb::open(file, kDbKey, SqliteDb::Mode::Create);
            db->execScript(QStringLiteral(
                "CREATE TABLE JurnalEdit (KOD INTEGER PRIMARY KEY AUTOINCREMENT, TYPE_DO TEXT COLLATE NOCASE,"
                "  VALUE_SPR TEXT COLLATE NOCASE, DATE_ADD DATETIMETEXT, USER_ADD TEXT COLLATE NOCASE);"
                "ALTER TABLE JurnalEdit ADD COLUMN KOD_OBJECT TEXT COLLATE NOCASE;"
                "ALTER TABLE JurnalEdit ADD COLUMN TYPE_OBJECT TEXT COLLATE NOCASE;"
                "CREATE TABLE Vid_ltr (Код INTEGER PRIMARY KEY AUTOINCREMENT, VID TEXT COLLATE NOCASE);"
                "ALTER TABLE Vid_ltr ADD COLUMN PAPKA TEXT COLLATE NOCASE;"
                "ALTER TABLE Vid_ltr ADD COLUMN TYPEDOC INTEGER;"
                "ALTER TABLE Vid_ltr ADD COLUMN prefDo TEXT COLLATE NOCASE;"
                "ALTER TABLE Vid_ltr ADD COLUMN prefPo TEXT COLLATE NOCASE;"
                "ALTER TABLE Vid_ltr ADD COLUMN lastNumber INTEGER;"
                "ALTER TABLE Vid_ltr ADD COLUMN AUTONUM INTEGER;"));
        }
        // Opened through the program, because the routines under test take a Program and reach the
        // database through it.
        program().openMainDb(file);
    }

    // help.ini of the program folder and the pages of help/.
    void writeHelp(const QStringList& iniLines, const QStringList& pages)
    {
        // help.ini lies in the program folder itself, while page names are relative to help/. The
        // folder of each page is created first, so a name like sub/page.htm gets its help/sub.
        writeText1251(path(QStringLiteral("help.ini")), iniLines);
        for (const QString& page : pages) {
            const QString file = path(QStringLiteral("help/") + page);
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<html><head><meta charset=\"utf-8\"><title>T</title></head><body>Раздел</body></html>");
        }
    }

    // Declared before p, as members are destroyed in reverse order: the program goes first and the
    // folder is removed after it.
    QTemporaryDir dir;
    std::unique_ptr<TestProgram> p;
};

// Collects the texts in index order, so one comparison with a list covers order, number of items
// and anything left over from before the filling.
QStringList comboItems(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

}  // namespace

// AskQuestion and InputValue return only when the dialog has ended, so a test registers its
// onModal callback before the call; the callback then reads the shown dialog and ends it. What it
// saw is kept in locals of the test and compared after the call. Except for the shipped help, the
// slots build their own Fixture and share no state.
class TestSharedDialogs : public QObject {
    Q_OBJECT
private slots:
    void askQuestion_data();
    void askQuestion();
    void askQuestionResetsOnEveryShowing();
    void inputValue_data();
    void inputValue();
    void inputValueShowingAfterYesStartsAfresh();
    void helpTopicShown();
    void helpTopicNotFound_data();
    void helpTopicNotFound();
    void helpWithoutHelpIni();
    void shippedHelpKeysHavePages();
    void writeJournalRow();
    void writeJournalErrorReachesCaller();
    void fillTypeCombos_data();
    void fillTypeCombos();
    void fillTypeComboKeepsShownText();
    void copyFileReplacesTarget();
};

// How a showing of a dialog ends: a button's objectName, or "close" for the close box.
void TestSharedDialogs::askQuestion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("noShown");
    QTest::addColumn<QString>("thirdCaption");

    const QString cancel = QStringLiteral("Отмена");
    const QString no = QStringLiteral("Нет");
    // With kind 2 the close box and "Отмена" give the same answer 0, so a caller cannot tell them
    // apart.
    QTest::newRow("2 Да") << 2 << "btnYes" << 1 << false << cancel;
    QTest::newRow("2 Отмена") << 2 << "btnCancel" << 0 << false << cancel;
    QTest::newRow("2 close box") << 2 << "close" << 0 << false << cancel;
    // Kind 3 is the one with the middle button, and its "Нет" has an answer of its own, 2.
    QTest::newRow("3 Да") << 3 << "btnYes" << 1 << true << cancel;
    QTest::newRow("3 Нет") << 3 << "btnNo" << 2 << true << cancel;
    QTest::newRow("3 Отмена") << 3 << "btnCancel" << 0 << true << cancel;
    QTest::newRow("3 close box") << 3 << "close" << 0 << true << cancel;
    // Kind 4 has two buttons and captions the third one "Нет". Pressing it still counts as
    // btnCancel and gives 0, not the 2 that btnNo gives in kind 3.
    QTest::newRow("4 Да") << 4 << "btnYes" << 1 << false << no;
    QTest::newRow("4 third button Нет") << 4 << "btnCancel" << 0 << false << no;
    QTest::newRow("4 close box") << 4 << "close" << 0 << false << no;
}

void TestSharedDialogs::askQuestion()
{
    QFETCH(int, kind);
    QFETCH(QString, press);
    QFETCH(int, answer);
    QFETCH(bool, noShown);
    QFETCH(QString, thirdCaption);

    Fixture f;
    QString title, text, yesCaption, noCaption, shownThird;
    // Starts as the opposite of what the row expects, and inOrder starts false, so the test cannot
    // pass if the callback never ran.
    bool noVisible = !noShown;
    bool inOrder = false;
    // Visibility and positions are read here because they mean something only while the dialog is
    // on the screen. The press comes last, as it ends the showing.
    f.dialogs().onModal([&](QDialog& d) {
        title = d.windowTitle();
        text = child<QLabel>(d, QStringLiteral("lblText"))->text();
        auto* yes = child<QPushButton>(d, QStringLiteral("btnYes"));
        auto* no = child<QPushButton>(d, QStringLiteral("btnNo"));
        auto* third = child<QPushButton>(d, QStringLiteral("btnCancel"));
        yesCaption = yes->text();
        noCaption = no->text();
        shownThird = third->text();
        noVisible = no->isVisible();
        // btnNo takes part in the comparison only when visible. For kind 3 the order from the left
        // must be btnYes, btnNo, btnCancel; for kinds 2 and 4 it is btnYes, btnCancel.
        inOrder = yes->x() < third->x() && (!no->isVisible() || (yes->x() < no->x() && no->x() < third->x()));
        if (press == QLatin1String("close"))
            d.close();
        else
            clickButton(d, press);
    });

    QCOMPARE(AskQuestion(f.program(), QStringLiteral("Удалить документ?"), kind), answer);
    QCOMPARE(f.dialogs().modals, QStringList{QStringLiteral("TMessageDlgForm")});
    QCOMPARE(title, QStringLiteral("Tessarin"));
    QCOMPARE(text, QStringLiteral("Удалить документ?"));
    QCOMPARE(yesCaption, QStringLiteral("Да"));
    // Compared in the rows where the button is hidden as well: its caption does not depend on the
    // kind.
    QCOMPARE(noCaption, QStringLiteral("Нет"));
    QCOMPARE(noVisible, noShown);
    QCOMPARE(shownThird, thirdCaption);
    QVERIFY(inOrder);
}

void TestSharedDialogs::askQuestionResetsOnEveryShowing()
{
    Fixture f;
    Program& p = f.program();
    // One adopted dialog serves every showing, so these pointers stay valid throughout the test,
    // and whatever a showing does not set again carries over from the one before.
    auto* no = child<QPushButton>(*p.windows().find<MessageDialog>(), QStringLiteral("btnNo"));
    auto* third = child<QPushButton>(*p.windows().find<MessageDialog>(), QStringLiteral("btnCancel"));
    QString thirdShown;
    bool noShown = false;
    // Notes the state while the dialog is visible, then closes it as the close box would, which
    // makes the answer 0.
    auto look = [&](QDialog& d) {
        thirdShown = third->text();
        noShown = no->isVisible();
        d.close();
    };

    // A "Да" of one showing is not the answer of the next one closed by its close box.
    f.dialogs().clickInNextModal(QStringLiteral("btnYes"));
    QCOMPARE(AskQuestion(p, QStringLiteral("a"), 4), 1);
    f.dialogs().onModal(look);
    QCOMPARE(AskQuestion(p, QStringLiteral("b"), 2), 0);
    // The kind 4 showing before had "Нет" on this button, so kind 2 must have set the caption
    // back.
    QCOMPARE(thirdShown, QStringLiteral("Отмена"));

    // Another kind leaves "Нет" as the previous showing left it.
    f.dialogs().onModal(look);
    AskQuestion(p, QStringLiteral("c"), 3);
    f.dialogs().onModal(look);
    // Kind 7 is none of the kinds 2 to 4. It follows kind 3, so btnNo is still visible, while the
    // third caption is the usual "Отмена".
    QCOMPARE(AskQuestion(p, QStringLiteral("d"), 7), 0);
    QVERIFY(noShown);
    QCOMPARE(thirdShown, QStringLiteral("Отмена"));
    f.dialogs().onModal(look);
    AskQuestion(p, QStringLiteral("e"), 2);
    f.dialogs().onModal(look);
    AskQuestion(p, QStringLiteral("f"), 1);
    // The same in the other direction: kind 2 hid btnNo and kind 1 leaves it hidden. Together with
    // kind 7 this shows that the state is carried over rather than set to a fixed default.
    QVERIFY(!noShown);
}

void TestSharedDialogs::inputValue_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("press");  // a button's objectName, "enter" or "close"
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("result");

    // An empty text is a valid answer. Here and after "Отмена" the value is empty, so only the
    // returned bool tells the two apart.
    QTest::newRow("Да with an empty text") << "" << "btnYes" << "" << true;
    QTest::newRow("Да") << "Новая папка" << "btnYes" << "Новая папка" << true;
    QTest::newRow("Enter in the field") << "Через Enter" << "enter" << "Через Enter" << true;
    // Both ways of giving up return false but treat the caller's string differently: "Отмена"
    // empties it, the close box leaves "Старое имя". Code that needs the old text after false must
    // keep its own copy.
    QTest::newRow("Отмена empties the value") << "Новая папка" << "btnCancel" << "" << false;
    QTest::newRow("close box keeps the given value") << "Новая папка" << "close" << "Старое имя" << false;
}

void TestSharedDialogs::inputValue()
{
    QFETCH(QString, typed);
    QFETCH(QString, press);
    QFETCH(QString, value);
    QFETCH(bool, result);

    Fixture f;
    QString caption, prompt, shownValue;
    bool fieldFocused = false;
    f.dialogs().onModal([&](QDialog& d) {
        auto* edit = child<QLineEdit>(d, QStringLiteral("edtValue"));
        caption = d.windowTitle();
        prompt = child<QLabel>(d, QStringLiteral("lblPrompt"))->text();
        // Has to be read before setText replaces it, as it shows what InputValue itself put into
        // the field.
        shownValue = edit->text();
        // QWidget::focusWidget gives the dialog's focus child even when the window is not the
        // active one, so the check does not depend on the desktop.
        fieldFocused = d.focusWidget() == edit;
        edit->setText(typed);
        if (press == QLatin1String("close"))
            d.close();
        else if (press == QLatin1String("enter"))
            QTest::keyClick(edit, Qt::Key_Return);
        else
            clickButton(d, press);
    });

    // Passed by reference and used both ways: it fills the field at first and receives the
    // outcome.
    QString v = QStringLiteral("Старое имя");
    QCOMPARE(InputValue(f.program(), QStringLiteral("Папка"), QStringLiteral("Наименование папки"), v), result);
    QCOMPARE(v, value);
    QCOMPARE(f.dialogs().modals, QStringList{QStringLiteral("TInputQueryForm")});
    QCOMPARE(caption, QStringLiteral("Папка"));
    QCOMPARE(prompt, QStringLiteral("Наименование папки"));
    QCOMPARE(shownValue, QStringLiteral("Старое имя"));
    QVERIFY(fieldFocused);
}

void TestSharedDialogs::inputValueShowingAfterYesStartsAfresh()
{
    Fixture f;
    QString v = QStringLiteral("один");
    f.dialogs().onModal([](QDialog& d) {
        child<QLineEdit>(d, QStringLiteral("edtValue"))->setText(QStringLiteral("два"));
        clickButton(d, QStringLiteral("btnYes"));
    });
    QVERIFY(InputValue(f.program(), QStringLiteral("c"), QStringLiteral("p"), v));
    QCOMPARE(v, QStringLiteral("два"));

    QString shown;
    // This callback reads the field and presses nothing. The result must be false and w unchanged,
    // although the same dialog was last accepted with "два".
    f.dialogs().onModal([&](QDialog& d) { shown = child<QLineEdit>(d, QStringLiteral("edtValue"))->text(); });
    QString w = QStringLiteral("три");
    QVERIFY(!InputValue(f.program(), QStringLiteral("c"), QStringLiteral("p"), w));
    QCOMPARE(shown, QStringLiteral("три"));
    QCOMPARE(w, QStringLiteral("три"));
}

void TestSharedDialogs::helpTopicShown()
{
    Fixture f;
    f.writeHelp({QStringLiteral("SelectBD=selectbd"), QStringLiteral("Tip=tips")},
                {QStringLiteral("selectbd.htm"), QStringLiteral("tips.htm")});
    Program& p = f.program();

    // Keys are found without regard to letter case, as in every settings file.
    ShowHelpTopic(p, QStringLiteral("selectbd"));
    // The key finds the entry SelectBD=selectbd, and the value becomes the page help/selectbd.htm:
    // the folder and the extension are added to it.
    QCOMPARE(p.windows().find<HelpViewer>()->currentPage(), f.path(QStringLiteral("help/selectbd.htm")));
    QVERIFY(p.windows().find<HelpViewer>()->isVisible());

    // A control's help key is its helpKey property, else its tool tip.
    QLabel image;
    // Has both sources of a key, pointing to different pages, so the page opened later shows that
    // helpKey wins over the tool tip.
    image.setToolTip(QStringLiteral("Tip"));
    image.setProperty("helpKey", QStringLiteral("SelectBD"));
    QToolButton button;
    button.setToolTip(QStringLiteral("Tip"));
    // The button goes first to move the viewer from selectbd.htm to tips.htm. Otherwise the
    // image's page would already be the current one and its check would prove nothing.
    ShowHelpFor(p, &button);
    QCOMPARE(p.windows().find<HelpViewer>()->currentPage(), f.path(QStringLiteral("help/tips.htm")));
    ShowHelpFor(p, &image);
    QCOMPARE(p.windows().find<HelpViewer>()->currentPage(), f.path(QStringLiteral("help/selectbd.htm")));
    QVERIFY(f.dialogs().messages.isEmpty());
}

void TestSharedDialogs::helpTopicNotFound_data()
{
    QTest::addColumn<QString>("key");
    // Apart from "Unknown" and the empty key, the keys here match the entries helpTopicNotFound
    // writes to help.ini; a new row with a value needs its entry there.
    QTest::newRow("key missing") << "Unknown";
    QTest::newRow("empty value") << "Empty";
    QTest::newRow("no such page") << "Gone";
    QTest::newRow("parent folder") << "Up";
    QTest::newRow("sub folder") << "Sub";
    QTest::newRow("backslash") << "Back";
    QTest::newRow("no key") << "";
}

void TestSharedDialogs::helpTopicNotFound()
{
    QFETCH(QString, key);
    Fixture f;
    // Pages exist for the unsafe values too: a value can only name a page of help/ itself.
    f.writeHelp({QStringLiteral("Empty="), QStringLiteral("Gone=gone"), QStringLiteral("Up=../secret"),
                 QStringLiteral("Sub=sub/page"), QStringLiteral("Back=sub\\page")},
                {QStringLiteral("sub/page.htm"), QStringLiteral("sub\\page.htm")});
    // From help/ the value ../secret leads to this very file. As it exists, the refusal must come
    // from the form of the value and not from a missing page.
    QFile secret(f.path(QStringLiteral("secret.htm")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("<html><body>secret</body></html>");
    secret.close();

    ShowHelpTopic(f.program(), key);
    QCOMPARE(f.dialogs().messages, QStringList{kNotFound});
    // A failed lookup must not touch the viewer: it gets no page and stays hidden behind the
    // message.
    QVERIFY(f.program().windows().find<HelpViewer>()->currentPage().isEmpty());
    QVERIFY(!f.program().windows().find<HelpViewer>()->isVisible());
}

void TestSharedDialogs::helpWithoutHelpIni()
{
    Fixture f;
    // Fixture writes install.ini but no help.ini. That counts as an error of the settings, thrown
    // to the caller, and not as an unknown topic with its message.
    QVERIFY_THROWS_EXCEPTION(SettingsError, ShowHelpTopic(f.program(), QStringLiteral("SelectBD")));
    QVERIFY(f.dialogs().messages.isEmpty());
}

// Every key of the shipped help.ini opens a page that is there, and the index page is there.
void TestSharedDialogs::shippedHelpKeysHavePages()
{
    // The source folder as the build gives it: __FILE__ may be relative to the build folder.
    const QString source = QStringLiteral(TESSARIN_SOURCE_DIR "/help");
    QTemporaryDir dir;
    TestProgram p(dir.path());
    QDir().mkpath(dir.filePath(QStringLiteral("help")));
    const QStringList files = QDir(source).entryList(QDir::Files);
    QVERIFY(files.contains(QStringLiteral("index.htm")));
    QVERIFY(files.contains(QStringLiteral("help.ini")));
    for (const QString& name : files)
        QVERIFY(QFile::copy(QDir(source).filePath(name), dir.filePath(QStringLiteral("help/") + name)));
    // Needed a second time beside help/, because the program looks for help.ini in its own folder.
    QVERIFY(QFile::copy(QDir(source).filePath(QStringLiteral("help.ini")), dir.filePath(QStringLiteral("help.ini"))));
    // This test does without Fixture, so it has to adopt the viewer itself before the first topic
    // is shown.
    p->windows().adopt(new HelpViewer);

    const SettingsFile ini = SettingsFile::load(dir.filePath(QStringLiteral("help.ini")));
    // A key known to exist guards the loop below: with no lines read it would run zero times and
    // pass.
    QVERIFY(ini.contains(QStringLiteral("SelectBD")));
    for (const QString& line : ini.lines()) {
        // The part before the first equals sign, so SelectBD=selectbd gives SelectBD.
        const QString key = line.section(QLatin1Char('='), 0, 0);
        ShowHelpTopic(*p, key);
        // Messages are never cleared in the loop, so it stops at the first key without a page, and
        // the failure names that key.
        QVERIFY2(p.dialogs->messages.isEmpty(), qPrintable(key));
        // An empty message list alone could hide a viewer still on the previous page, hence the
        // comparison with the page of this key.
        QCOMPARE(p->windows().find<HelpViewer>()->currentPage(),
                 dir.filePath(QStringLiteral("help/") + ini.value(key) + QStringLiteral(".htm")));
    }
}

void TestSharedDialogs::writeJournalRow()
{
    Fixture f;
    f.createDatabase();
    Program& p = f.program();
    // The user name is not an argument of WriteJournal; it is taken from CurrentUser and must end
    // up in USER_ADD.
    p.CurrentUser.UserName = QStringLiteral("Иванова");

    // One second of slack, in case the stored moment is cut to whole seconds: a row written at
    // 12:00:00.700 and stored as 12:00:00 still lies after 11:59:59.700.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    WriteJournal(p, QStringLiteral("Добавление внутреннего документа"), QStringLiteral("Добавлен документ 15/2"),
                 QStringLiteral("42"), QStringLiteral("DOC"));
    const QDateTime after = QDateTime::currentDateTime();

    // DATE_ADD is read twice. The plain column comes back as a QDateTime, while the cast gives the
    // text as stored, so its format can be checked too.
    SqlRows rows = p.mainDb().select(QStringLiteral(
        "SELECT TYPE_DO, VALUE_SPR, USER_ADD, KOD_OBJECT, TYPE_OBJECT, DATE_ADD, CAST(DATE_ADD AS TEXT) AS RAW "
        "FROM JurnalEdit"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.value(0, QStringLiteral("TYPE_DO")).toString(), QStringLiteral("Добавление внутреннего документа"));
    QCOMPARE(rows.value(0, QStringLiteral("VALUE_SPR")).toString(), QStringLiteral("Добавлен документ 15/2"));
    QCOMPARE(rows.value(0, QStringLiteral("USER_ADD")).toString(), QStringLiteral("Иванова"));
    QCOMPARE(rows.value(0, QStringLiteral("KOD_OBJECT")).toString(), QStringLiteral("42"));
    QCOMPARE(rows.value(0, QStringLiteral("TYPE_OBJECT")).toString(), QStringLiteral("DOC"));
    const QVariant moment = rows.value(0, QStringLiteral("DATE_ADD"));
    QCOMPARE(moment.typeId(), int(QMetaType::QDateTime));
    QVERIFY(moment.toDateTime() >= before && moment.toDateTime() <= after);
    QCOMPARE(rows.value(0, QStringLiteral("RAW")).toString(), isoDateTime(moment.toDateTime()));

    // An empty description is accepted, and the second call adds a row instead of replacing the
    // first.
    WriteJournal(p, QStringLiteral("Удаление папки"), QString(), QStringLiteral("7"), QStringLiteral("DOCPAPKA"));
    QCOMPARE(p.mainDb().scalar(QStringLiteral("SELECT count(*) FROM JurnalEdit")).toInt(), 2);
}

void TestSharedDialogs::writeJournalErrorReachesCaller()
{
    Fixture f;
    // No database open.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, WriteJournal(f.program(), QStringLiteral("t"), QStringLiteral("v"),
                                                         QStringLiteral("1"), QStringLiteral("DOC")));
    f.createDatabase();
    // Now the database is open and the insert itself fails, a different path from having no
    // database, with the same exception type for the caller.
    f.program().mainDb().exec(QStringLiteral("DROP TABLE JurnalEdit"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, WriteJournal(f.program(), QStringLiteral("t"), QStringLiteral("v"),
                                                         QStringLiteral("1"), QStringLiteral("DOC")));
}

void TestSharedDialogs::fillTypeCombos_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("names");

    // Types in key order: 0 "Без типа" (empty), 1 "Приказ" (0), 2 "Акт" (empty), 3 "Входящее письмо" (1),
    // 4 "Договор" (-1), 5 "Исходящее письмо" (2), 6 "Служебная записка" (0), 7 "бланк" (0).
    QTest::newRow("internal") << false << 0
                              << QStringList{"Без типа", "Приказ", "Акт", "Договор", "Служебная записка", "бланк"};
    // Unsorted filling takes the types of the asked kind and also those whose TYPEDOC is empty or
    // -1. For kind 1 that is "Входящее письмо" plus "Без типа", "Акт" and "Договор", in key order.
    QTest::newRow("incoming") << false << 1 << QStringList{"Без типа", "Акт", "Входящее письмо", "Договор"};
    QTest::newRow("outgoing") << false << 2 << QStringList{"Без типа", "Акт", "Договор", "Исходящее письмо"};
    QTest::newRow("no kind") << false << -1 << QStringList{"Без типа", "Акт", "Договор"};
    // "Без типа" with key 0 is left out of the sorted list. The lower-case "бланк" stands between
    // "Акт" and "Входящее письмо", so case is ignored for Cyrillic as well, which SQLite's
    // built-in NOCASE, folding ASCII letters alone, would not do.
    const QStringList allSorted{"Акт", "бланк", "Входящее письмо", "Договор", "Исходящее письмо", "Приказ",
                                "Служебная записка"};
    QTest::newRow("sorted, every kind") << true << -1 << allSorted;
    QTest::newRow("sorted, kind 0 is every kind") << true << 0 << allSorted;
    // Unlike the unsorted filling, -1 does not belong to every kind here: "Акт" with an empty
    // TYPEDOC is listed, "Договор" with -1 is not.
    QTest::newRow("sorted, incoming") << true << 1 << QStringList{"Акт", "Входящее письмо"};
    QTest::newRow("sorted, outgoing") << true << 2 << QStringList{"Акт", "Исходящее письмо"};
}

void TestSharedDialogs::fillTypeCombos()
{
    QFETCH(bool, sorted);
    QFETCH(int, kind);
    QFETCH(QStringList, names);

    Fixture f;
    f.createDatabase();
    SqliteDb& db = f.program().mainDb();
    // Inserted first with an explicit key 0, so the automatic keys of the types below run from 1
    // to 7 in list order. The expected lists rely on that.
    db.exec(QStringLiteral("INSERT INTO Vid_ltr ([Код], VID, TYPEDOC) VALUES (0, 'Без типа', NULL)"));
    // QVariant() is stored as NULL, which the fillers treat differently from 0, the kind of
    // internal documents.
    const QList<QPair<QString, QVariant>> types{
        {QStringLiteral("Приказ"), 0},           {QStringLiteral("Акт"), QVariant()},
        {QStringLiteral("Входящее письмо"), 1},  {QStringLiteral("Договор"), -1},
        {QStringLiteral("Исходящее письмо"), 2}, {QStringLiteral("Служебная записка"), 0},
        {QStringLiteral("бланк"), 0}};
    for (const auto& [name, typeKind] : types)
        db.exec(QStringLiteral("INSERT INTO Vid_ltr (VID, TYPEDOC) VALUES (?, ?)"), {name, typeKind});

    QComboBox combo;
    // Absent from every expected list, so the comparison fails if filling only appends.
    combo.addItem(QStringLiteral("старый пункт"));
    if (sorted)
        FillTypeComboSorted(f.program(), kind, &combo);
    else
        FillTypeCombo(f.program(), kind, &combo);
    QCOMPARE(comboItems(combo), names);
}

void TestSharedDialogs::fillTypeComboKeepsShownText()
{
    Fixture f;
    f.createDatabase();
    SqliteDb& db = f.program().mainDb();
    db.exec(QStringLiteral("INSERT INTO Vid_ltr (VID, TYPEDOC) VALUES ('Акт', NULL), ('Приказ', 0)"));

    QComboBox editable;
    editable.setEditable(true);
    // Matches no type in the table, so the text can survive only if the filling puts it back and
    // does not look it up among the items.
    editable.setEditText(QStringLiteral("Своё название"));
    FillTypeCombo(f.program(), 0, &editable);
    QCOMPARE(editable.currentText(), QStringLiteral("Своё название"));

    QComboBox list;
    list.addItems({QStringLiteral("Акт"), QStringLiteral("Приказ")});
    // The second item on purpose: a list that is not editable selects its first item when refilled
    // from empty, so "Акт" would prove nothing.
    list.setCurrentIndex(1);
    FillTypeComboSorted(f.program(), -1, &list);
    QCOMPARE(list.currentText(), QStringLiteral("Приказ"));
}

void TestSharedDialogs::copyFileReplacesTarget()
{
    Fixture f;
    const QString source = f.path(QStringLiteral("KAR.htm"));
    const QString target = f.path(QStringLiteral("copy.htm"));
    writeText1251(source, {QStringLiteral("новое")});
    // Longer than the source text, so a copy that wrote over the old bytes without cutting the
    // file would leave a tail and fail the comparison.
    writeText1251(target, {QStringLiteral("старое содержимое")});
    QVERIFY(CopyFileTo(f.program(), source, target));
    QCOMPARE(readBytes(target), readBytes(source));
    // A missing source is reported by the return value, not by an exception.
    QVERIFY(!CopyFileTo(f.program(), f.path(QStringLiteral("missing.htm")), target));
}

QTEST_MAIN(TestSharedDialogs)
#include "test_shared_dialogs.moc"
