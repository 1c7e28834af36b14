/*
 * Drives the program's main window from the outside with Qt Test and checks what it shows, asks
 * and writes. A test first puts its settings files into a temporary folder, then builds the
 * program and its windows on that folder, because settings are read while the windows are created.
 * Answers to modal questions and doubles for other program parts are registered before the action
 * that needs them. Results are read back from widgets, from the dialog log kept by the test
 * program, and from the files left behind after closing.
 */
#include "app/about_dialog.h"
#include "app/document_tabs.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "cards/document_card.h"
#include "core/message_dialog.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "fixtures/support.h"
#include "platform/text_files.h"
#include "platform_ui/help_viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QSet>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// The same constant goes into install.ini and into the expected values of apiDataKey, so the two
// stay in step.
const QString kDefaultKey = QStringLiteral("00112233445566778899aabbccddeeff00112233");

// Writes the bytes unchanged, with no text mode, so "\n" and "\r\n" stay distinct for the byte
// comparisons. It has to return void because QVERIFY leaves with a bare return, and that return
// ends only this helper, not the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A program folder with install.ini (the default lookup key) and the windows created.
struct Frame {
    // Passing false leaves the folder without a default key, which the "no default, no file" row
    // of apiDataKey needs.
    explicit Frame(bool withInstallIni = true)
    {
        if (withInstallIni)
            writeText1251(dir.filePath(QStringLiteral("install.ini")), {QStringLiteral("lookup_key=") + kDefaultKey});
    }
    // Kept apart from the constructor so a test can write options.ini, apidata.ini or help files
    // into the folder first; files added after this call come too late for start-up. The frame
    // owns the returned program.
    TestProgram& create()
    {
        program = std::make_unique<TestProgram>(dir.path());
        // The first star unwraps the unique_ptr, the second goes through TestProgram to the
        // program itself.
        CreateWindows(**program);
        return *program;
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Declared before the program so that it is destroyed after it: members go in reverse order,
    // and the folder still exists while the program shuts down.
    QTemporaryDir dir;
    std::unique_ptr<TestProgram> program;
};

// Must be called before the action that opens the question, since a modal dialog holds up the
// caller until it is answered.
void answerQuestion(TestProgram& p, const char* button, QString* text = nullptr)
{
    // The handler keeps the raw pointer, so the caller's string has to live until the dialog
    // appears. The cast to MessageDialog is unchecked; pass a string only when the next modal
    // dialog is a message dialog.
    p.dialogs->onModal([button, text](QDialog& d) {
        if (text)
            *text = static_cast<MessageDialog&>(d).text();
        clickButton(d, QString::fromLatin1(button));
    });
}

QStringList tabCaptions(QTabWidget* tabs)
{
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    return captions;
}

// What dropped files do, scripted.
struct Dropped : DroppedFiles {
    // The default answer 0 picks no action; a test replaces the function to choose another answer
    // or to count the questions.
    std::function<int()> ask = [] { return 0; };
    int AskDroppedFileAction() override { return ask(); }
};

// Attaching, scripted: the correspondence card takes the first path only.
struct Attach : DocumentAttachments {
    // One entry per call: the card that was asked and the file list as it stood on entry.
    QList<QPair<QWidget*, QStringList>> attached;
    bool AttachFilesToDoc(const QString&, QStringList&) override { return false; }
    bool AttachFilesToLtr(const QString&, QStringList&) override { return false; }
    bool AttachFileToDoc(const QString&, const QString&) override { return false; }
    bool AttachFileToLtr(const QString&, const QString&) override { return false; }
    bool AttachFilesToDocCard(QWidget*, QStringList&) override { return false; }
    // The list is both input and output: what remains in it was not attached. With one file it
    // ends empty and the result is true; with two, the second stays and the result is false. An
    // empty list is not allowed, as removeFirst needs an element.
    bool AttachFilesToLtrCard(QWidget* card, QStringList& files) override
    {
        // Recorded before the removal, so the entry holds the full list.
        attached.append({card, files});
        files.removeFirst();
        return files.isEmpty();
    }
};

// Adds a page through the window's own AddCardPage but with a bare widget as the card, so no
// document has to exist. It returns the page; use MainWindow::cardOfPage to get from there to the
// card.
QWidget* cardPage(MainWindow& form, QTabWidget* pages, const QString& caption)
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("card ") + caption);
    return form.AddCardPage(pages, caption, 3, card);
}

}  // namespace

// Qt Test runs the private slots in the order declared here and uses a slot ending in _data to
// feed the slot of the same name. Every test builds its own program, so no slot relies on what an
// earlier one left behind.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void aMissingEntryPointIsNamed();
    void exitButtonClosesTheWindow();
    void everyHelpKeyHasAPage();
    void apiDataKey_data();
    void apiDataKey();
    void newDocDay_data();
    void newDocDay();
    void optionsRoundTripKeepsOtherLinesByteForByte();
    void missingOptionsIniIsCreatedAtClose();
    void exitQuestionOtherThanYesChangesNothing();
    void yesClosesAndClearsTheSessionToken();
    void closedCardPagesAreFreedByTheTimer();
    void cardsOpenInTabsOnlyWhenAllowed();
    void draggingTabs();
    void rightClickRemovesAPage();
    void windowClosedWithCardsInTabs();
    void droppedFilesOnTheList();
    void droppedFilesOnACardAskFirst();
    void f1PressesHelpOncePerKeyPress();
    void helpButtonsAndImagesCarryTheirKeys();
    void aboutBox();
    void settingsButtonsOpenTheirWindows();
};

// The "-" marker keeps a file that is absent apart from one that is present but empty. File
// contents are given in UTF-8 and converted to code page 1251 by the test.
void TestMainWindow::apiDataKey_data()
{
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<QByteArray>("before");  // "-" = no file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");   // "-" = no file
    // The line the program is expected to write itself ends in a plain "\n".
    const QByteArray written = "DadataAPIKey=" + kDefaultKey.toLatin1() + "\n";
    QTest::newRow("missing file") << true << QByteArray("-") << kDefaultKey << written;
    QTest::newRow("empty key") << true << QByteArray("DadataAPIKey=\n") << kDefaultKey << written;
    // A key already in the file wins over the default, and the file keeps its bytes, including the
    // "\r\n" endings.
    QTest::newRow("own key kept") << true << QByteArray("x=1\r\nDadataAPIKey=abc\r\n") << QStringLiteral("abc")
                                  << QByteArray("x=1\r\nDadataAPIKey=abc\r\n");
    // A file without the key gains the line at its end, after what was there.
    QTest::newRow("other lines kept") << true << QByteArray("; ключ\n") << kDefaultKey
                                      << QByteArray("; ключ\n") + written;
    // With nothing to store, the key stays empty and no file is created.
    QTest::newRow("no default, no file") << false << QByteArray("-") << QString() << QByteArray("-");
}

void TestMainWindow::apiDataKey()
{
    QFETCH(bool, withDefault);
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    Frame f(withDefault);
    // Has to come before create(), where the key is looked up and the file filled in.
    if (before != "-")
        writeBytes(f.file("apidata.ini"), toCp1251(QString::fromUtf8(before)));
    TestProgram& p = f.create();
    QCOMPARE(p->LookupApiKey, key);
    if (after == "-")
        QVERIFY(!QFile::exists(f.file("apidata.ini")));
    else
        QCOMPARE(readBytes(f.file("apidata.ini")), toCp1251(QString::fromUtf8(after)));
}

// Text, a negative number and an absent key all have to end as an unchecked box with 0 days, the
// same as an explicit 0.
void TestMainWindow::newDocDay_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("days");
    QTest::newRow("7 days") << QStringLiteral("new_doc_day=7") << true << 7;
    QTest::newRow("0") << QStringLiteral("new_doc_day=0") << false << 0;
    QTest::newRow("not a number") << QStringLiteral("new_doc_day=неделя") << false << 0;
    QTest::newRow("negative") << QStringLiteral("new_doc_day=-3") << false << 0;
    // Another key takes the line's place, so the file exists but new_doc_day does not.
    QTest::newRow("missing") << QStringLiteral("sort_date=1") << false << 0;
}

// Checks the load for each row, then uses the same program to check one save.
void TestMainWindow::newDocDay()
{
    QFETCH(QString, line);
    QFETCH(bool, checked);
    QFETCH(int, days);
    Frame f;
    writeText1251(f.file("options.ini"), {QStringLiteral("checkColorDoc=1"), line, QStringLiteral("IS_LTRSH=x")});
    TestProgram& p = f.create();
    QCOMPARE(MainForm(p->windows().main())->markNewDocuments->isChecked(), checked);
    QCOMPARE(MainForm(p->windows().main())->newDocumentDays->value(), days);
    QVERIFY(MainForm(p->windows().main())->checkColorDoc->isChecked());  // the other keys do not matter

    // Checked with 0 days writes "0".
    MainForm(p->windows().main())->markNewDocuments->setChecked(true);
    // Box and number are set apart on purpose: with the box checked, the stored value still comes
    // from the number. In the "7 days" row the file goes from 7 to 0.
    MainForm(p->windows().main())->newDocumentDays->setValue(0);
    answerQuestion(p, "btnYes");
    p->windows().main()->close();
    QCOMPARE(SettingsFile::load(f.file("options.ini")).value(QStringLiteral("new_doc_day")), QStringLiteral("0"));
}

// Loads a file mixing known keys, foreign keys, a comment and a section line, changes some
// settings, closes, and compares the whole file. Known keys must be replaced in place and new ones
// added at the end.
void TestMainWindow::optionsRoundTripKeepsOtherLinesByteForByte()
{
    Frame f;
    // Two keys, IS_LTRSH and checkColorDoc, are left out so that both their defaults and their
    // later addition can be seen.
    const QByteArray before = toCp1251(QStringLiteral(
        "; настройки пользователя\r\n"
        "user_list_select=Иванов\r\n"
        "new_doc_day=7\r\n"
        "Шаблон печати=Карточка № 1\r\n"
        "sort_date=1\r\n"
        "system_nomer=1\r\n"
        "IS_DOCSH=Мой шаблон\r\n"
        "checkColorLtr=1\r\n"
        "[прочее]\r\n"));
    writeBytes(f.file("options.ini"), before);
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    QVERIFY(w.markNewDocuments->isChecked());
    QCOMPARE(w.newDocumentDays->value(), 7);
    QVERIFY(w.checkSortDate->isChecked());
    QVERIFY(w.systemNumberShown());
    QCOMPARE(p->DefaultDocListTemplate, QStringLiteral("Мой шаблон"));
    // A key missing from the file loads as an empty template, and likewise as an unchecked box in
    // the next check.
    QVERIFY(p->DefaultLtrListTemplate.isEmpty());
    QVERIFY(!w.checkColorDoc->isChecked());
    QVERIFY(w.checkColorLtr->isChecked());

    // The four changes cover different cases: a number (7 to 12), a flag turned off (1 to 0), and
    // two settings that have no line yet.
    w.newDocumentDays->setValue(12);
    w.checkSortDate->setChecked(false);
    w.checkColorDoc->setChecked(true);
    p->DefaultLtrListTemplate = QStringLiteral("Письма");
    answerQuestion(p, "btnYes");
    w.close();
    // new_doc_day and sort_date change on their own lines, while the order, the "\r\n" endings and
    // the other lines stay. The two new keys follow the section line, IS_LTRSH before
    // checkColorDoc, whatever order they were set in.
    const QByteArray after = toCp1251(QStringLiteral(
        "; настройки пользователя\r\n"
        "user_list_select=Иванов\r\n"
        "new_doc_day=12\r\n"
        "Шаблон печати=Карточка № 1\r\n"
        "sort_date=0\r\n"
        "system_nomer=1\r\n"
        "IS_DOCSH=Мой шаблон\r\n"
        "checkColorLtr=1\r\n"
        "[прочее]\r\n"
        "IS_LTRSH=Письма\r\n"
        "checkColorDoc=1\r\n"));
    QCOMPARE(readBytes(f.file("options.ini")), after);
}

void TestMainWindow::missingOptionsIniIsCreatedAtClose()
{
    Frame f;
    TestProgram& p = f.create();
    QVERIFY(!MainForm(p->windows().main())->markNewDocuments->isChecked());
    QVERIFY(!MainForm(p->windows().main())->systemNumberShown());
    answerQuestion(p, "btnYes");
    p->windows().main()->close();
    // The absent file must not be reported to the user, neither on loading nor on saving.
    QVERIFY(p.dialogs->messages.isEmpty());
    // Four keys are written even at their default 0. The system number setting and the two list
    // templates, unset here, get no line.
    QCOMPARE(readLines1251(f.file("options.ini")),
             (QStringList{QStringLiteral("new_doc_day=0"), QStringLiteral("sort_date=0"),
                          QStringLiteral("checkColorDoc=0"), QStringLiteral("checkColorLtr=0")}));
}

// Builds the program without Frame::create() in order to look at it before the windows exist. The
// document cards become available with CreateWindows and are withdrawn again by freeWindows.
void TestMainWindow::aMissingEntryPointIsNamed()
{
    Frame f;
    TestProgram p(f.dir.path());
    QVERIFY(!p->provides<DocumentCards>());
    QString error;
    // The exception is turned into text for the comparison; if nothing is thrown, the text stays
    // empty and the comparison fails.
    try {
        p->use<DocumentCards>();
    } catch (const AppError& e) {
        error = describeError(e);
    }
    QCOMPARE(error, QStringLiteral("ProgramError: Не подключена часть программы: DocumentCards"));
    CreateWindows(*p);
    QVERIFY(p->provides<DocumentCards>());
    p->freeWindows();
    QVERIFY(!p->provides<DocumentCards>());
}

void TestMainWindow::exitButtonClosesTheWindow()
{
    Frame f;
    TestProgram& p = f.create();
    p->windows().main()->show();
    QString asked;
    // The string starts empty, so comparing it later also proves that the question was really
    // shown.
    answerQuestion(p, "btnCancel", &asked);
    QVERIFY(clickButton(*p->windows().main(), QStringLiteral("Выход")));
    QCOMPARE(asked, QStringLiteral("Завершить работу с программой?"));
    // A cancelled exit leaves the window open, which lets the same window take the second click.
    QVERIFY(p->windows().main()->isVisible());
    answerQuestion(p, "btnYes");
    clickButton(*p->windows().main(), QStringLiteral("btnExit"));
    QVERIFY(!p->windows().main()->isVisible());
}

void TestMainWindow::exitQuestionOtherThanYesChangesNothing()
{
    Frame f;
    // The file says 3 while the box is unchecked below. Saving would change the line, so identical
    // bytes at the end prove that nothing was written.
    const QByteArray options = "new_doc_day=3\nx=y\n";
    writeBytes(f.file("options.ini"), options);
    TestProgram& p = f.create();
    p->windows().main()->show();
    MainForm(p->windows().main())->markNewDocuments->setChecked(false);

    QString asked;
    answerQuestion(p, "btnCancel", &asked);
    p->windows().main()->close();
    QCOMPARE(asked, QStringLiteral("Завершить работу с программой?"));
    // The handler presses no button, so the dialog ends without an answer; that must count as a
    // refusal too.
    p.dialogs->onModal([](QDialog&) {});  // closed by its close box
    p->windows().main()->close();
    // Two entries, one for each attempt to close: the second attempt asks again.
    QCOMPARE(p.dialogs->modals, (QStringList{QStringLiteral("TMessageDlgForm"), QStringLiteral("TMessageDlgForm")}));
    QVERIFY(p->windows().main()->isVisible());
    QVERIFY(!QFileInfo::exists(f.file("optiontable.ini")));  // the grid layouts are not saved
    QCOMPARE(readBytes(f.file("options.ini")), options);
}

// Runs on a test installation with a real database, because the token lives in the USERS table.
void TestMainWindow::yesClosesAndClearsTheSessionToken()
{
    TestInstallation inst;
    TestProgram p(inst.folder());
    p->openMainDb(inst.file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(*p);
    // Sets up a logged-in state by hand: a token in the row with code 1, and that same code as the
    // current user's key, which links the session to the row.
    p->mainDb().exec(QStringLiteral("UPDATE USERS SET VHOD = '4242' WHERE [Код] = 1"));
    p->CurrentUser.UserKey = QStringLiteral("1");
    p->windows().main()->show();
    p->windows().find<AboutDialog>()->show();
    answerQuestion(p, "btnYes");
    p->windows().main()->close();
    QVERIFY(!p->windows().main()->isVisible());
    // Closing the main window has to take the other open windows with it, even though they are not
    // modal.
    QVERIFY(!p->windows().find<AboutDialog>()->isVisible());
    QVERIFY(QFileInfo(inst.file(QStringLiteral("optiontable.ini"))).size() > 0);  // the grid layouts
    // The column must become NULL, not an empty string or 0.
    QVERIFY(p->mainDb().scalar(QStringLiteral("SELECT VHOD FROM USERS WHERE [Код] = 1")).isNull());

    // Nobody logged in and no database: nothing to clear, nothing shown.
    QTemporaryDir dir;
    TestProgram q(dir.path());
    CreateWindows(*q);
    answerQuestion(q, "btnYes");
    q->windows().main()->close();
    QVERIFY(q.dialogs->messages.isEmpty());
}

// Card pages are not deleted at the moment they are closed. A page is marked with tag 0, and the
// timer's routine removes the marked ones later. The test calls that routine directly, so it does
// not depend on the clock.
void TestMainWindow::closedCardPagesAreFreedByTheTimer()
{
    Frame f;
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    QCOMPARE(w.closedPagesTimer->interval(), 300);
    QVERIFY(w.closedPagesTimer->isActive());
    QWidget* first = cardPage(w, w.MainPageDoc, QStringLiteral("Д-1"));
    QWidget* second = cardPage(w, w.MainPageDoc, QStringLiteral("Д-2"));
    // A QPointer turns null when its widget is destroyed, which shows that the card went with its
    // page and was not merely taken off the tabs.
    QPointer<QWidget> card1 = MainWindow::cardOfPage(first);
    QPointer<QWidget> card2 = MainWindow::cardOfPage(second);
    QWidget* ltr = cardPage(w, w.MainPageLtr, QStringLiteral("П-1"));

    // Both cards close in a row: their pages go at the next ticks, with the cards.
    card1->parentWidget()->setProperty("tag", 0);
    w.freeClosedCardPages();
    // The mark belongs to the page, which is the card's parent; setting it on the card itself
    // would not close anything.
    card2->parentWidget()->setProperty("tag", 0);
    ltr->setProperty("tag", 0);
    w.MainPageDoc->widget(0)->setProperty("tag", 0);  // even so, the first page stays
    w.freeClosedCardPages();
    // The result is checked only after this further pass, so the test does not demand that one
    // pass clears all marked pages.
    w.freeClosedCardPages();
    QCOMPARE(tabCaptions(w.MainPageDoc), QStringList{QStringLiteral("Все")});
    QCOMPARE(tabCaptions(w.MainPageLtr), QStringList{QStringLiteral("Все")});
    QVERIFY(card1.isNull());
    QVERIFY(card2.isNull());
}

// Replaces the access check and the card factory with doubles, to show that permission is asked
// before a page or card is made and that the right code and key reach the card.
void TestMainWindow::cardsOpenInTabsOnlyWhenAllowed()
{
    Frame f;
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    QStringList created;
    bool allowed = false;
    // Holds references to the test's own variables, so changing the flag later changes the answer
    // without registering the double again.
    struct Doubles : DocumentAccess, DocumentCards {
        bool& allowed;
        QStringList& created;
        Doubles(bool& a, QStringList& c) : allowed(a), created(c) {}
        bool CanOpenDocument(const QString&) override { return allowed; }
        bool CanOpenLtr(const QString&) override { return allowed; }
        QWidget* CreateDocCard(QWidget* page, qint64 code, const QString& key) override { return card(page, code, key); }
        QWidget* CreateLtrCard(QWidget* page, qint64 code, const QString& key) override { return card(page, code, key); }
        void OpenCardModal(Register, qint64, const QString&) override {}
        // Records code and key as one string, for example "5 20240101120000", and makes the page
        // the card's parent, so the page owns it.
        QWidget* card(QWidget* page, qint64 code, const QString& key)
        {
            created << QString::number(code) + QLatin1Char(' ') + key;
            return new QWidget(page);
        }
    } doubles(allowed, created);
    // Registered after create(), because CreateWindows provides its own DocumentCards, which this
    // one has to replace.
    p->provide<DocumentAccess>(doubles);
    p->provide<DocumentCards>(doubles);

    // A refusal gives a null page and leaves only the first tab, with no card created.
    QVERIFY(!w.OpenDocInTab(5, QStringLiteral("20240101120000"), QStringLiteral("Д-5")));
    QCOMPARE(w.MainPageDoc->count(), 1);
    QVERIFY(created.isEmpty());

    allowed = true;
    QWidget* doc = w.OpenDocInTab(5, QStringLiteral("20240101120000"), QStringLiteral("Д-5"));
    // The last argument separates the two kinds of correspondence: "1" must lead to image 4 and
    // "2" to image 5, while a document has image 3.
    QWidget* in = w.OpenLtrInTab(7, QStringLiteral("20240101120001"), QStringLiteral("Вх-7"), QStringLiteral("1"));
    QWidget* out = w.OpenLtrInTab(8, QStringLiteral("20240101120002"), QStringLiteral("Исх-8"), QStringLiteral("2"));
    QCOMPARE(created, (QStringList{QStringLiteral("5 20240101120000"), QStringLiteral("7 20240101120001"),
                                   QStringLiteral("8 20240101120002")}));
    QCOMPARE(w.MainPageDoc->currentWidget(), doc);
    QCOMPARE(w.MainPageDoc->tabText(1), QStringLiteral("Д-5"));
    QCOMPARE(tabCaptions(w.MainPageLtr), (QStringList{QStringLiteral("Все"), QStringLiteral("Вх-7"), QStringLiteral("Исх-8")}));
    // Tag 1 marks an open page; the timer's routine looks for 0.
    QCOMPARE(doc->property("tag").toInt(), 1);
    QCOMPARE(doc->property("imageIndex").toInt(), 3);
    QCOMPARE(in->property("imageIndex").toInt(), 4);
    QCOMPARE(out->property("imageIndex").toInt(), 5);
    QVERIFY(MainWindow::cardOfPage(doc)->parentWidget() == doc);
    // The card has to be embedded in the page rather than float as a window of its own.
    QVERIFY(!MainWindow::cardOfPage(doc)->isWindow());
}

void TestMainWindow::draggingTabs()
{
    Frame f;
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    // The mouse positions below come from the tab rectangles, so the sheet must be in front and
    // the window shown and exposed first.
    w.MainTabs->setCurrentWidget(w.MainTabs->findChild<QWidget*>(QStringLiteral("cxTabSheet1")));
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const char* n : {"A", "B", "C"})
        cardPage(w, w.MainPageLtr, QString::fromLatin1(n));
    QTabBar* bar = w.MainPageLtr->tabBar();
    // Presses on the centre of the tab, moves once and releases at the target. The target is
    // worked out before the press, from the layout as it was before the drag.
    auto drag = [bar](int from, const QPoint& to) {
        QTest::mousePress(bar, Qt::LeftButton, {}, bar->tabRect(from).center());
        QTest::mouseMove(bar, to);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    };
    auto order = [&] { return tabCaptions(w.MainPageLtr).join(QLatin1Char(',')); };

    // Past the last tab: last among the correspondence tabs.
    drag(1, QPoint(bar->tabRect(3).right() + 40, bar->tabRect(3).center().y()));
    // "A" was at index 1; released 40 pixels past the last tab, it goes behind "C".
    QCOMPARE(order(), QStringLiteral("Все,B,C,A"));
    // Onto the first tab: position 1.
    drag(3, bar->tabRect(0).center());
    // "A" is now at index 3. Position 0 is reserved for the first page, so a drop on it gives
    // position 1.
    QCOMPARE(order(), QStringLiteral("Все,A,B,C"));
    // Onto another tab: that tab's position.
    drag(1, bar->tabRect(2).center());
    // "A" at index 1 is dropped on "B" at index 2 and takes that position, so "B" moves to 1.
    QCOMPARE(order(), QStringLiteral("Все,B,A,C"));
    // The first page does not move.
    drag(0, bar->tabRect(3).center());
    QCOMPARE(order(), QStringLiteral("Все,B,A,C"));
    // Off the strip: nothing.
    drag(2, QPoint(bar->tabRect(2).center().x(), bar->height() + 100));
    QCOMPARE(order(), QStringLiteral("Все,B,A,C"));
}

void TestMainWindow::rightClickRemovesAPage()
{
    Frame f;
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    w.MainTabs->setCurrentWidget(w.MainTabs->findChild<QWidget*>(QStringLiteral("cxTabSheet7")));
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    cardPage(w, w.MainPageDoc, QStringLiteral("A"));
    // "A" gets index 1 and "B" index 2, behind the first page.
    QPointer<QWidget> card = MainWindow::cardOfPage(cardPage(w, w.MainPageDoc, QStringLiteral("B")));
    QTabBar* bar = w.MainPageDoc->tabBar();

    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(2).center());
    QCOMPARE(tabCaptions(w.MainPageDoc), (QStringList{QStringLiteral("Все"), QStringLiteral("A")}));
    // The card is gone as soon as the click returns, without waiting for the timer.
    QVERIFY(card.isNull());
    QCOMPARE(w.MainPageDoc->currentIndex(), 0);

    // On the first tab and beside every tab: the first page is shown, nothing removed.
    w.MainPageDoc->setCurrentIndex(1);
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(0).center());
    QCOMPARE(w.MainPageDoc->count(), 2);
    QCOMPARE(w.MainPageDoc->currentIndex(), 0);
    w.MainPageDoc->setCurrentIndex(1);
    // The point lies 50 pixels past the last tab and is clicked on the tab widget, not on the bar,
    // so it has to be converted to the tab widget's coordinates.
    const QPoint beside = bar->mapTo(w.MainPageDoc, QPoint(bar->tabRect(1).right() + 50, bar->height() / 2));
    QTest::mouseClick(w.MainPageDoc, Qt::RightButton, {}, beside);
    QCOMPARE(w.MainPageDoc->count(), 2);
    QCOMPARE(w.MainPageDoc->currentIndex(), 0);
}

// Closing the window must remove open card pages of both kinds at once, and the steps that may
// follow, a timer pass and the freeing of the windows, must work on what is left.
void TestMainWindow::windowClosedWithCardsInTabs()
{
    Frame f;
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    w.show();
    QPointer<QWidget> card = MainWindow::cardOfPage(cardPage(w, w.MainPageDoc, QStringLiteral("A")));
    cardPage(w, w.MainPageLtr, QStringLiteral("B"));
    answerQuestion(p, "btnYes");
    w.close();
    QVERIFY(card.isNull());
    QCOMPARE(w.MainPageDoc->count(), 1);
    QCOMPARE(w.MainPageLtr->count(), 1);
    w.freeClosedCardPages();
    p->freeWindows();
    // The window has been destroyed here, so the test asks the program again instead of using its
    // old reference.
    QVERIFY(!p->windows().main());
}

void TestMainWindow::droppedFilesOnTheList()
{
    Frame f;
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    int action = 1;
    int asked = 0;
    Dropped dropped;
    // Captures by reference, so each later change of the action takes effect at the next drop.
    dropped.ask = [&] { ++asked; return action; };
    p->provide<DroppedFiles>(dropped);
    // The chosen action shows only as a click on a toolbar button. On the internal list, 1 presses
    // RzToolButton7 and 2 presses RzToolButton31; on the correspondence list, 1 presses
    // RzToolButton1.
    QSignalSpy create(w.findChild<QToolButton*>(QStringLiteral("RzToolButton7")), &QToolButton::clicked);
    QSignalSpy scan(w.findChild<QToolButton*>(QStringLiteral("RzToolButton31")), &QToolButton::clicked);
    // What waits in the list while the chosen button runs; the drop ends with it.
    QStringList waiting;
    QObject::connect(w.findChild<QToolButton*>(QStringLiteral("RzToolButton7")), &QToolButton::clicked, &w,
                     [&] { waiting = w.dragFiles(); });
    QSignalSpy createLtr(w.findChild<QToolButton*>(QStringLiteral("RzToolButton1")), &QToolButton::clicked);

    // Dropped through the platform's drop event while the internal list shows.
    w.MainTabs->setCurrentWidget(w.MainTabs->findChild<QWidget*>(QStringLiteral("cxTabSheet7")));
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.pdf")), QUrl::fromLocalFile(QStringLiteral("/tmp/а.txt"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    // The events only point to the data and do not own it, so it may be deleted only after both
    // have been delivered. sendEvent delivers before it returns.
    delete mime;
    // The files keep the order in which they were dropped; they are not sorted.
    QCOMPARE(waiting, (QStringList{QStringLiteral("/tmp/b.pdf"), QStringLiteral("/tmp/а.txt")}));
    QVERIFY(w.dragFiles().isEmpty());
    QCOMPARE(create.count(), 1);
    QCOMPARE(scan.count(), 0);

    action = 2;
    w.takeDroppedFiles({QStringLiteral("/tmp/scan.png")});
    QCOMPARE(scan.count(), 1);
    // The scan window took the dropped files from the list.
    QVERIFY(w.dragFiles().isEmpty());
    action = 0;
    w.takeDroppedFiles({QStringLiteral("/tmp/x")});
    // The total is still one creation and one scan: answer 0 presses neither button.
    QCOMPARE(create.count() + scan.count(), 2);

    action = 1;
    w.MainTabs->setCurrentWidget(w.MainTabs->findChild<QWidget*>(QStringLiteral("cxTabSheet1")));
    w.takeDroppedFiles({QStringLiteral("/tmp/y")});
    QCOMPARE(createLtr.count(), 1);

    // Another main tab: nothing is asked, and the drop ends there.
    w.MainTabs->setCurrentWidget(w.MainTabs->findChild<QWidget*>(QStringLiteral("cxTabSheet4")));
    w.takeDroppedFiles({QStringLiteral("/tmp/z")});
    // Four questions came from the platform drop, scan.png, x and y; the drop of z adds none.
    QCOMPARE(asked, 4);
    QVERIFY(w.dragFiles().isEmpty());
}

void TestMainWindow::droppedFilesOnACardAskFirst()
{
    Frame f;
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    Attach attach;
    const auto& attached = attach.attached;
    p->provide<DocumentAttachments>(attach);
    w.MainTabs->setCurrentWidget(w.MainTabs->findChild<QWidget*>(QStringLiteral("cxTabSheet1")));
    // With a card page open on this sheet, a drop is about attaching to that card, not about
    // creating a document.
    QWidget* page = cardPage(w, w.MainPageLtr, QStringLiteral("Вх-1"));

    QString asked;
    answerQuestion(p, "btnCancel", &asked);
    w.takeDroppedFiles({QStringLiteral("/tmp/a.pdf")});
    QCOMPARE(asked, QStringLiteral("Добавить файлы к документу?"));
    QVERIFY(attached.isEmpty());
    QVERIFY(w.dragFiles().isEmpty());  // a cancelled drop keeps nothing for a later creation

    answerQuestion(p, "btnYes");
    w.takeDroppedFiles({QStringLiteral("/tmp/a.pdf"), QStringLiteral("/tmp/b.pdf")});
    // Both files arrive in a single call. The double takes only a.pdf and leaves b.pdf in the
    // list, which is what the last check relies on.
    QCOMPARE(attached.size(), 1);
    QCOMPARE(attached.first().first, MainWindow::cardOfPage(page));
    QCOMPARE(attached.first().second, (QStringList{QStringLiteral("/tmp/a.pdf"), QStringLiteral("/tmp/b.pdf")}));
    QVERIFY(w.dragFiles().isEmpty());  // what was not attached is not kept either
}

void TestMainWindow::f1PressesHelpOncePerKeyPress()
{
    Frame f;
    QDir().mkpath(f.file("help"));
    // Has to exist before the key press, as the viewer's current page is checked afterwards.
    writeBytes(f.file("help/index.htm"), "<html><body>index</body></html>");
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    QSignalSpy help(w.findChild<QToolButton*>(QStringLiteral("btnHelp")), &QToolButton::clicked);
    // The last constructor argument marks the event as an auto-repeat, as sent while a key is held
    // down.
    auto press = [](QWidget* target, bool repeat) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &key);
    };
    // A field inside the window, to show that the key also works when the focus is not on the
    // window itself.
    QWidget* inside = w.newDocumentDays;
    press(inside, false);
    press(inside, true);
    press(inside, true);
    press(&w, true);
    // One real press followed by three repeats counts as one click; the next real press makes two.
    QCOMPARE(help.count(), 1);
    press(&w, false);
    QCOMPARE(help.count(), 2);
    QVERIFY(p->windows().find<HelpViewer>()->currentPage().endsWith(QStringLiteral("help/index.htm")));

    // A key of another window is not the main window's.
    press(p->windows().find<AboutDialog>(), false);
    QCOMPARE(help.count(), 2);
}

void TestMainWindow::helpButtonsAndImagesCarryTheirKeys()
{
    Frame f;
    QDir().mkpath(f.file("help"));
    // help.ini maps a key to a page name without folder or extension: DocFolder=docfolder leads to
    // help/docfolder.htm.
    writeText1251(f.file("help.ini"), {QStringLiteral("DocFolder=docfolder"), QStringLiteral("UsersMain=users")});
    writeBytes(f.file("help/docfolder.htm"), "<html><body>folders</body></html>");
    writeBytes(f.file("help/users.htm"), "<html><body>users</body></html>");
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    const QList<QPair<const char*, const char*>> keys = {
        {"RzToolButton58", "DocMain"},     {"RzToolButton59", "DocFolder"}, {"RzToolButton60", "LtrMain"},
        {"RzToolButton61", "LtrFolder"},   {"RzToolButton63", "LtrListSogMain"}, {"RzToolButton23", "isp"},
        {"RzToolButton66", "ReportMain"},  {"Image1", "SprMain"},       {"Image3", "AutoNumMain"},
        {"Image4", "ShMain"},              {"Image5", "UsersMain"}};
    for (const auto& [name, key] : keys) {
        QWidget* control = w.findChild<QWidget*>(QString::fromLatin1(name));
        // Names the control in the failure message, since a loop would otherwise not tell which
        // one is missing.
        QVERIFY2(control, name);
        // The key stays in the control's property; the hint a user reads is "Справка".
        QCOMPARE(control->property("helpKey").toString(), QString::fromLatin1(key));
        QCOMPARE(control->toolTip(), QStringLiteral("Справка"));
    }

    clickButton(w, QStringLiteral("RzToolButton59"));
    QVERIFY(p->windows().find<HelpViewer>()->currentPage().endsWith(QStringLiteral("help/docfolder.htm")));
    // The image is a label and has no click of its own, so a release of the left button is sent to
    // it directly.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w.findChild<QLabel*>(QStringLiteral("Image5")), &release);
    QVERIFY(p->windows().find<HelpViewer>()->currentPage().endsWith(QStringLiteral("help/users.htm")));
    // A key the index does not know.
    clickButton(w, QStringLiteral("RzToolButton23"));
    // This button carries the key "isp", which help.ini lacks. A single message in the list also
    // shows that the two earlier topics opened without one.
    QCOMPARE(p.dialogs->messages, QStringList{QStringLiteral("Данный раздел справки не найден!")});
}

void TestMainWindow::aboutBox()
{
    Frame f;
    TestProgram& p = f.create();
    p->windows().main()->show();
    clickButton(*p->windows().main(), QStringLiteral("О программе"));
    // The window already exists from start-up; the button only shows it, so it is looked up here
    // rather than created.
    AboutDialog& about = *p->windows().find<AboutDialog>();
    QVERIFY(about.isVisible());
    QVERIFY(!about.isModal());
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QStringList texts;
    for (QLabel* l : about.findChildren<QLabel*>())
        texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("Версия:")));
    QVERIFY(texts.contains(QStringLiteral("9.5")));
    // The test program logs modal dialogs, so an empty log confirms that this window opened
    // without blocking the main one.
    QVERIFY(p.dialogs->modals.isEmpty());
    clickButton(about, QStringLiteral("Закрыть"));
    QVERIFY(!about.isVisible());
    QVERIFY(p->windows().main()->isVisible());
}

void TestMainWindow::settingsButtonsOpenTheirWindows()
{
    Frame f;
    TestProgram& p = f.create();
    MainWindow& w = *MainForm(p->windows().main());
    QStringList opened;
    // Stands in for both window openers and records only which was called, in order.
    struct Windows : ReferenceBookWindows, UserWindows {
        QStringList& opened;
        explicit Windows(QStringList& o) : opened(o) {}
        void OpenReferenceBooks() override { opened << QStringLiteral("TForm3"); }
        void OpenUsers() override { opened << QStringLiteral("TUSERSET"); }
    } windows(opened);
    p->provide<ReferenceBookWindows>(windows);
    p->provide<UserWindows>(windows);
    clickButton(w, QStringLiteral("Редактировать справочники"));
    clickButton(w, QStringLiteral("btnUsers"));
    QCOMPARE(opened, (QStringList{QStringLiteral("TForm3"), QStringLiteral("TUSERSET")}));

    // The administrator's windows open for an administrator only.
    clickButton(w, QStringLiteral("Работа с базой данных"));
    clickButton(w, QStringLiteral("Журнал изменений"));
    // No role has been set yet, so neither click may open anything.
    QVERIFY(p.dialogs->modals.isEmpty());
    // Changed after the windows were created: the role has to be read at the time of the click.
    p->CurrentUser.Role = QStringLiteral("Администратор");
    clickButton(w, QStringLiteral("Работа с базой данных"));
    QCOMPARE(p.dialogs->modals, QStringList{QStringLiteral("TForm9")});
}

// Collects the help keys carried by the widgets and opens each topic, so that a key without an
// entry or page is found here.
void TestMainWindow::everyHelpKeyHasAPage()
{
    // The help files shipped with the program, read through the program's own help routine.
    Frame f;
    // The source folder is a string literal defined by the build and is joined with "/help" at
    // compile time.
    const QDir shipped(QStringLiteral(TESSARIN_SOURCE_DIR "/help"));
    // The files are copied before create() so the program finds them in its own folder, as in a
    // real installation.
    QVERIFY(QFile::copy(shipped.filePath(QStringLiteral("help.ini")), f.file("help.ini")));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("help")));
    for (const QString& page : shipped.entryList({QStringLiteral("*.htm")}, QDir::Files))
        QVERIFY(QFile::copy(shipped.filePath(page), f.dir.filePath(QStringLiteral("help/") + page)));
    TestProgram& p = f.create();

    // Every window created at start-up and both document cards.
    QList<QWidget*> windows;
    // allWidgets also returns child widgets; only top-level windows are kept, and their children
    // are searched further down.
    for (QWidget* w : QApplication::allWidgets())
        if (w->isWindow())
            windows << w;
    // The cards are not among the windows made at start-up, so both are built here and added by
    // hand. They live on the stack and are destroyed before the frame's program.
    InternalDocumentCard doc(*p, p->windows().main());
    CorrespondenceCard ltr(*p, p->windows().main());
    windows << &doc << &ltr;

    // A set, because several controls may carry the same key and each topic needs opening only
    // once.
    QSet<QString> keys;
    for (QWidget* window : windows)
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->property("helpKey").isValid())
                keys << w->property("helpKey").toString();
    // Guards against an empty pass: if the property were no longer found, the loop below would
    // check nothing and still succeed.
    QVERIFY(keys.size() > 20);
    for (const QString& key : keys) {
        ShowHelpTopic(*p, key);
        // An unknown topic produces a message, so the list must stay empty; the first key that
        // fails is named in the output.
        QVERIFY2(p.dialogs->messages.isEmpty(), qPrintable(key));
    }
}

// Supplies main() with a QApplication, which widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a source file rather than in a header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
