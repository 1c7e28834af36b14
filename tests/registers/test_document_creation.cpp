// "Создать" of both registers: the number prompt, the row with its string key and folder, the type's access list,
// the journal row, the repeat check inside the transaction, the dropped files attached, the rights of a press in
// code; and the dropped-file choice.

#include "register_fixture.h"

#include "app/document_tabs.h"
#include "cards/document_card.h"
#include "cards/number_dialogs.h"
#include "registers/create_documents.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// A register session with the file database open and the creation object at hand. Dialogs are
// answered by handlers queued beforehand, so a test queues them in the order the windows will open
// and then calls CreateDocument.
struct TestSession : RegisterSession {
    TestSession()
    {
        // Attachments live in a database of their own, and droppedFilesBecomeAttachments reads the
        // stored bytes back from it.
        p->openFileDb(QString(), inst.file(QStringLiteral("BASEFILE.FDB")));
        // Looked up by object name among the form's children. A renamed object gives null here,
        // and the tests use the pointer without checking it.
        creation = form().findChild<DocumentCreation*>(QStringLiteral("DocumentCreation"));
    }
    // The next number prompt gets the number and the type (none when typeKey is 0), then "Продолжить".
    void prompt(const QString& number, qint64 typeKey = 0, const QString& typeName = QString(),
                std::function<void()> after = {})
    {
        // The handler runs after prompt() has returned, inside a later CreateDocument, so the
        // arguments are captured by value. Only the session is held by pointer and has to outlive
        // the handler.
        p.dialogs->onModal([=, this](QDialog& d) {
            // The cast is unchecked: the number prompt must be the next window to open, so a
            // handler for the card has to be queued after this one.
            auto& n = static_cast<DocumentNumberDialog&>(d);
            // Read before the field is overwritten, so shownNumber keeps what the program proposed
            // and not what the test types.
            shownNumber = n.number->text();
            n.number->setText(number);
            n.typedoc->setText(typeName);
            n.setTypeKey(typeKey);
            n.ContinueClick();
            // Runs once the prompt has taken the number but before its handler returns, so a test
            // can change the database between the prompt's own check and the insert.
            if (after)
                after();
        });
    }
    // AUTONUM is 0, so these types bring no number of their own. The returned row code is the key
    // that prompt() expects as typeKey.
    qint64 addType(const QString& name, const QString& folder, int kind = 0)
    {
        db().exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [PAPKA], [TYPEDOC], [AUTONUM]) VALUES (?, ?, ?, 0)"),
                  {name, folder, kind});
        return db().lastInsertId();
    }
    // Kind 0 reads the internal register, any other kind the correspondence. Both queries put the
    // string key in column 0, so tests take it from there and compare the rest with mid(1).
    // Changing the column order breaks those comparisons.
    SqlRows row(int kind, qint64 code)
    {
        return kind == 0
            ? db().select(QStringLiteral("SELECT [NOM], [NOMER_DOC], [DATADOC], [TIPDOC], [PAPK], [ispoln_false], "
                                         "[USER_ADD], [USER_EDIT] FROM [DOC_V] WHERE [Код] = ?"),
                          {code})
            : db().select(QStringLiteral("SELECT [Nomer], [NOMER_DOC], [Data], [TIP], [PAPKA_LTR], [VIDS], [ISV], "
                                         "[USER_ADD] FROM [LTR] WHERE [Код] = ?"),
                          {code});
    }
    // A table name cannot be a bound parameter, so it goes into the text through sqlName.
    qint64 count(const QString& table)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlName(table))).toLongLong();
    }

    // Owned by the form, not by the session struct.
    DocumentCreation* creation = nullptr;
    QString shownNumber;
};

// The text form in which both registers are expected to hold the document's date.
const QString today()
{
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace

// The slots build a fresh TestSession for each run, so rows, rights and queued dialogs do not
// carry over from one test to the next.
class TestDocumentCreation : public QObject {
    Q_OBJECT
private slots:
    void internalWithTypeAccessListAndFolder_data();
    void internalWithTypeAccessListAndFolder();
    void cancelInsertsNothingAndEndsACopy();
    void outgoingItemTakesItsNumbering();
    void numberTakenMeanwhileIsRefused();
    void droppedFilesBecomeAttachments();
    void pressInCodeHonoursTheRights();
    void keysOfOneSecondDiffer();
    void droppedFileChoice();
    void cancelledDropIsNotKept_data();
    void cancelledDropIsNotKept();
    void scanWindowHandsOverItsValues();
    void copyProposesTheSourceType();
};

// The folder open in the list is "Проекты" in all four rows. The type's own folder is expected to
// win only when it is named, exists and is open to the user; otherwise the document lands in the
// open folder.
void TestDocumentCreation::internalWithTypeAccessListAndFolder_data()
{
    QTest::addColumn<QString>("typeFolder");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the type's folder") << QStringLiteral("Приказы") << false << QStringLiteral("Приказы");
    QTest::newRow("no folder on the type") << QString() << false << QStringLiteral("Проекты");
    QTest::newRow("the type's folder is gone") << QStringLiteral("Нет такой") << false << QStringLiteral("Проекты");
    QTest::newRow("the type's folder is closed to the user") << QStringLiteral("Приказы") << true
                                                              << QStringLiteral("Проекты");
}

// Follows one creation from start to end: the row, its folder, the access list copied from the
// type, the journal entry and the card.
void TestDocumentCreation::internalWithTypeAccessListAndFolder()
{
    QFETCH(QString, typeFolder);
    QFETCH(bool, closed);
    QFETCH(QString, expected);
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    s.addFolder(0, QStringLiteral("Проекты"));
    const qint64 orders = s.addFolder(0, QStringLiteral("Приказы"));
    // Granting the folder to another user is what closes it to the one who logs in below.
    if (closed)
        s.allowFolder(0, orders, other);
    const qint64 type = s.addType(QStringLiteral("Приказ"), typeFolder);
    // Two default access rows for the type, one with an empty DOPT6 and one with "Подразделение",
    // because the two are copied differently.
    for (const char* dept : {"", "Подразделение"})
        s.db().exec(QStringLiteral("INSERT INTO [DOPTAB2_TYPEDOC] ([DOPT1], [DOPT2], [DOPT4], [DOPT5], [DOPT6], [DOPT7], "
                                   "[DOPT8]) VALUES ('7', 'Петров', ?, '0', ?, 'Склад', 'x')"),
                    {QString::number(type), QString::fromUtf8(dept)});
    s.login(user);
    s.openFolder(0, QStringLiteral("Проекты"));

    s.prompt(QStringLiteral("15/2"), type, QStringLiteral("Приказ"));
    qint64 cardCode = 0;
    // Queued second because the card opens after the number prompt. The code is read while the
    // card is open.
    s.p.dialogs->onModal([&](QDialog& d) { cardCode = static_cast<DocumentCard&>(d).documentCode(); });
    const qint64 code = s.creation->CreateDocument(Register::Internal);
    QVERIFY(code > 0);
    QCOMPARE(s.p.dialogs->messages, QStringList());
    const SqlRows r = s.row(0, code);
    const QString key = r.value(0, 0).toString();
    // The key is text made of 13 or 14 digits. Its value differs from run to run, so only its
    // shape is checked.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{13,14}$")).match(key).hasMatch());
    // mid(1) drops the key checked above. The last two values show that the creator is written
    // both as the one who added and as the one who edited.
    QCOMPARE(r.rows.first().mid(1), (QVariantList{QStringLiteral("15/2"), today(), QStringLiteral("Приказ"), expected,
                                                  QStringLiteral("действующий"), QStringLiteral("Иванов"),
                                                  QStringLiteral("Иванов")}));
    // In the document's access list DOPT4 holds the string key of the document, not its numeric
    // code. Ordering by code keeps the rows in the order they were copied.
    const SqlRows access = s.db().select(
        QStringLiteral("SELECT [DOPT1], [DOPT2], [DOPT3], [DOPT5], [DOPT6], [DOPT7], [DOPT8] FROM [DOPTAB2] "
                       "WHERE [DOPT4] = ? ORDER BY [Код]"),
        {key});
    QCOMPARE(access.size(), 2);
    // A default user row written with an empty type arrives as a user row (type null).
    QCOMPARE(access.rows.at(0), (QVariantList{QStringLiteral("7"), QStringLiteral("Петров"), QStringLiteral("1"),
                                              QStringLiteral("0"), QVariant(), QStringLiteral("Склад"),
                                              QStringLiteral("x")}));
    QCOMPARE(access.rows.at(1), (QVariantList{QStringLiteral("7"), QStringLiteral("Петров"), QStringLiteral("1"),
                                              QStringLiteral("0"), QStringLiteral("Подразделение"),
                                              QStringLiteral("Склад"), QStringLiteral("x")}));
    // An entry joins the action, the text with the number and the numeric code of the row.
    QCOMPARE(s.journal(QStringLiteral("DOC")),
             QStringList{QStringLiteral("Добавление внутреннего документа | Добавлен документ 15/2 | ")
                         + QString::number(code)});
    // The card opens on the new document.
    QCOMPARE(s.p.dialogs->modals.mid(0, 2), (QStringList{QStringLiteral("TNomerDoc"), QStringLiteral("TDOC")}));
    QCOMPARE(cardCode, code);
}

// Cancelling must leave neither a row nor a journal entry, and must also end a copy that was under
// way; otherwise the next creation would still be treated as a copy.
void TestDocumentCreation::cancelInsertsNothingAndEndsACopy()
{
    TestSession s;
    s.login(s.admin);
    s.openFolder(0, AllFolderName());
    // The source is held in two fields, the string key and the numeric code. Their idle values are
    // "0" and 0, as checked after the cancel.
    s.creation->CopySourceKey = QStringLiteral("123");
    s.creation->CopySourceKod = 5;
    s.p.dialogs->onModal([](QDialog& d) { static_cast<DocumentNumberDialog&>(d).CancelClick(); });
    QCOMPARE(s.creation->CreateDocument(Register::Internal), 0);
    QCOMPARE(s.count(QStringLiteral("DOC_V")), 0);
    QCOMPARE(s.count(QStringLiteral("JurnalEdit")), 0);
    QCOMPARE(s.creation->CopySourceKey, QStringLiteral("0"));
    QCOMPARE(s.creation->CopySourceKod, 0);
    // The next one is a plain creation.
    s.prompt(QStringLiteral("1"));
    QVERIFY(s.creation->CreateDocument(Register::Internal) > 0);
    QCOMPARE(s.count(QStringLiteral("DOC_V")), 1);
}

// The correspondence register has separate counters for incoming and outgoing items. With value_i
// "ИСХ-" and count_i 4 the prompt must propose 4 + 1, that is "ИСХ-5". The incoming pair is filled
// with other values so that a mix-up would show.
void TestDocumentCreation::outgoingItemTakesItsNumbering()
{
    TestSession s;
    s.db().exec(QStringLiteral("DELETE FROM [AutoNumber]"));
    s.db().exec(QStringLiteral("INSERT INTO [AutoNumber] ([check_i], [value_i], [count_i], [check_v], [value_v], "
                               "[count_v]) VALUES (1, 'ИСХ-', 4, 1, 'ВХ-', 10)"));
    s.login(s.admin);
    // Set before the creation, since the chosen page decides which counter is used and what goes
    // into VIDS and ISV.
    s.r().correspondencePages->setCurrentIndex(1);  // "Исходящие"
    s.openFolder(1, AllFolderName());
    // prompt() is not used here because it would overwrite the proposed number, which has to reach
    // the row unchanged.
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& n = static_cast<DocumentNumberDialog&>(d);
        s.shownNumber = n.number->text();
        n.ContinueClick();
    });
    qint64 cardCode = 0;
    s.p.dialogs->onModal([&](QDialog& d) { cardCode = static_cast<DocumentCard&>(d).documentCode(); });
    const qint64 code = s.creation->CreateDocument(Register::Correspondence);
    QVERIFY(code > 0);
    QCOMPARE(s.shownNumber, QStringLiteral("ИСХ-5"));
    const SqlRows r = s.row(1, code);
    // No type was chosen, so TIP is empty, and both VIDS and ISV hold "2" for an outgoing item.
    QCOMPARE(r.rows.first().mid(1), (QVariantList{QStringLiteral("ИСХ-5"), today(), QString(), AllFolderName(),
                                                  QStringLiteral("2"), QStringLiteral("2"),
                                                  s.p->CurrentUser.UserName}));
    QCOMPARE(s.journal(QStringLiteral("LTR")),
             QStringList{QStringLiteral("Добавление корреспонденции | Добавлена корреспонденция ИСХ-5 | ")
                         + QString::number(code)});
    QCOMPARE(cardCode, code);
    QCOMPARE(s.p.dialogs->modals.value(1), QStringLiteral("TForm2"));
}

// The number is checked again at the insert, because the prompt's check may be out of date by
// then.
void TestDocumentCreation::numberTakenMeanwhileIsRefused()
{
    TestSession s;
    s.db().exec(QStringLiteral("DELETE FROM [AutoNumber]"));
    // Turns on the refusal of repeated numbers for the internal register.
    s.db().exec(QStringLiteral("INSERT INTO [AutoNumber] ([Check_povtor_d]) VALUES (1)"));
    s.login(s.admin);
    s.openFolder(0, AllFolderName());
    // Another workstation files "7" after the prompt let it through.
    s.prompt(QStringLiteral("7"), 0, QString(), [&] {
        // Adds the rival row first and then gives it the number, all while the prompt is still on
        // screen.
        s.addDoc(0, QStringLiteral("other"), AllFolderName(), QVariant(), today());
        s.db().exec(QStringLiteral("UPDATE [DOC_V] SET [NOMER_DOC] = '7' WHERE [NOM] = 'other'"));
    });
    QCOMPARE(s.creation->CreateDocument(Register::Internal), 0);
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Документ с номером 7 уже существует!")});
    // The one row is the other workstation's. The refused creation leaves nothing behind, in the
    // journal either.
    QCOMPARE(s.count(QStringLiteral("DOC_V")), 1);
    QCOMPARE(s.count(QStringLiteral("JurnalEdit")), 0);
}

// Of four dropped paths two are plain files, one is a folder and one does not exist. The two files
// are attached in the order of the list and the other two stay in it.
void TestDocumentCreation::droppedFilesBecomeAttachments()
{
    TestSession s;
    s.login(s.admin);
    s.openFolder(0, AllFolderName());
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("акт №1.pdf"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    for (const QString& f : {a, b}) {
        QFile file(f);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file contains its own path, so swapped contents would be noticed when the second
        // one is read back.
        file.write(f.toUtf8());
    }
    const QString gone = dir.filePath(QStringLiteral("gone.doc"));
    // The folder stands between the two files, so an entry that cannot be attached must not stop
    // those after it.
    s.form().setDragFiles({a, dir.path(), b, gone});
    s.prompt(QStringLiteral("1"));
    const qint64 code = s.creation->CreateDocument(Register::Internal);
    QVERIFY(code > 0);
    const QString key = s.row(0, code).value(0, 0).toString();
    const SqlRows files = s.db().select(QStringLiteral("SELECT [Код], [DOP1] FROM [DOC_F] WHERE [NOMF] = ? ORDER BY [Код]"), {key});
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.value(0, 1).toString(), QStringLiteral("акт №1.pdf"));
    QCOMPARE(files.value(1, 1).toString(), QStringLiteral("b.txt"));
    QCOMPARE(s.p->fileDb().readFile(FileDatabase::Table::Doc, files.value(1, 0).toLongLong()).value(), b.toUtf8());
    s.p->fileDb().commit();
    // The folder and the vanished file wait in the list, named.
    QCOMPARE(s.form().dragFiles(), (QStringList{dir.path(), gone}));
    // One message for the whole drop, and it names the missing file.
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    QVERIFY(s.p.dialogs->messages.first().contains(gone));
    // Row and journal were committed before the attachments.
    QCOMPARE(s.journal(QStringLiteral("DOC")).size(), 1);
}

// A call from code passes by any disabled button, so CreateDocument has to check the rights
// itself. A guest is refused without any restriction, and a user is refused with view-only as well
// as with "Редактирование".
void TestDocumentCreation::pressInCodeHonoursTheRights()
{
    for (const auto& [role, word] : {std::pair{QStringLiteral("Гость"), QString()},
                                     std::pair{QStringLiteral("Пользователь"), QStringLiteral("Только просмотр")},
                                     std::pair{QStringLiteral("Пользователь"), QStringLiteral("Редактирование")}}) {
        // Both registers are tried, and each has its own restriction column, IS_DOC or IS_LTR.
        for (int kind : {0, 1}) {
            TestSession s;
            const qint64 user = s.addUser(QStringLiteral("u"), role);
            if (!word.isEmpty())
                s.setRestriction(user, kind == 0 ? QStringLiteral("IS_DOC") : QStringLiteral("IS_LTR"), word);
            s.login(user);
            QCOMPARE(s.creation->CreateDocument(kRegisters[kind]), 0);
            // No window at all: the refusal comes before the number prompt opens.
            QCOMPARE(s.p.dialogs->modals, QStringList());
            QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("У Вас нет прав на создание документов!")});
        }
    }
}

// Three documents made in quick succession must still get three different keys, since access rows
// and attachments are tied to a document by its key.
void TestDocumentCreation::keysOfOneSecondDiffer()
{
    TestSession s;
    s.login(s.admin);
    s.openFolder(0, AllFolderName());
    QSet<QString> keys;
    for (int i = 0; i < 3; ++i) {
        s.prompt(QString::number(i));
        // Repeated keys would collapse in the set and leave it smaller than three.
        keys << s.row(0, s.creation->CreateDocument(Register::Internal)).value(0, 0).toString();
    }
    QCOMPARE(keys.size(), 3);
}

// The choice returns 1 for "create" and 0 when the window is closed. The same dialog object is
// asked twice, so the second result also shows that the earlier choice is not remembered.
void TestDocumentCreation::droppedFileChoice()
{
    TestSession s;
    s.login(s.admin);
    auto* choice = s.p->windows().find<FileDropActionDialog>(QStringLiteral("TactionDoc"));
    QVERIFY(choice);
    s.p.dialogs->clickInNextModal(QStringLiteral("btnCreate"));
    QCOMPARE(choice->AskDroppedFileAction(), 1);
    QVERIFY(choice->btnScan->isEnabled());  // the scan window is there
    QCOMPARE(choice->AskDroppedFileAction(), 0);  // closed without a choice
}

// The drop can be abandoned at two points: in the prompt, after "create" was chosen, or earlier,
// in the choice itself.
void TestDocumentCreation::cancelledDropIsNotKept_data()
{
    QTest::addColumn<QString>("end");  // how the drop's handling ends
    QTest::newRow("number prompt cancelled") << QStringLiteral("cancel");
    QTest::newRow("choice closed") << QStringLiteral("close");
}

// A.txt dropped on the internal list, the creation it asked for cancelled: a later plain "Создать" takes nothing.
void TestDocumentCreation::cancelledDropIsNotKept()
{
    QFETCH(QString, end);
    TestSession s;
    s.login(s.admin);
    s.openFolder(0, AllFolderName());
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    {
        // The inner block closes the file before it is dropped, so its contents are on disk.
        QFile file(a);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a");
    }
    MainWindow& w = s.form();
    // The drop goes to the register on screen, so the internal list is brought up first.
    w.MainTabs->setCurrentWidget(w.MainTabs->findChild<QWidget*>(QStringLiteral("cxTabSheet7")));
    w.MainPageDoc->setCurrentIndex(0);
    // Cancelling takes two windows, the choice and then the number prompt. Closing the choice
    // takes one.
    if (end == QLatin1String("cancel")) {
        s.p.dialogs->clickInNextModal(QStringLiteral("btnCreate"));
        s.p.dialogs->onModal([](QDialog& d) { static_cast<DocumentNumberDialog&>(d).btnCancel->click(); });
    } else {
        s.p.dialogs->onModal([](QDialog& d) { d.reject(); });
    }
    w.takeDroppedFiles({a});
    // Nothing left in the queue proves that the expected windows really opened. Without this the
    // empty table below could merely mean that the drop was ignored.
    QVERIFY(!s.p.dialogs->pendingScript());
    QCOMPARE(s.count(QStringLiteral("DOC_V")), 0);
    QVERIFY(w.dragFiles().isEmpty());

    // The second creation goes through the real buttons, as a user would press them. It must make
    // a document with no attachment.
    s.p.dialogs->onModal([](QDialog& d) {
        auto& n = static_cast<DocumentNumberDialog&>(d);
        n.number->setText(QStringLiteral("7"));
        n.btnContinue->click();
    });
    w.findChild<QToolButton*>(QStringLiteral("RzToolButton7"))->click();
    QCOMPARE(s.count(QStringLiteral("DOC_V")), 1);
    QCOMPARE(s.count(QStringLiteral("DOC_F")), 0);
}

namespace {

// A scan window that presses "Создать" of its register while it is shown.
struct FakeScan : ScanWindow, ScanWindows {
    FakeScan(DocumentCreation& c) : creation(c) {}
    int exec() override
    {
        // Called from inside exec, so the creation runs while the scan window is open and can ask
        // it for the number and type.
        created = creation.CreateDocument(Register::Internal);
        return 0;
    }
    QString ScanNumber() const override { return number; }
    QString ScanTypeName() const override { return typeName; }
    // Collects the codes in a list, so a repeated call would show as well as a missing one.
    void ApplyToDocument(qint64 code) override { applied << code; }
    // The caller owns and deletes the window it receives, while the FakeScan sits on the test's
    // stack and is inspected afterwards. So a small forwarding object is handed out, and the
    // FakeScan must outlive it.
    std::unique_ptr<ScanWindow> CreateScanWindow(Register) override
    {
        struct Handle : ScanWindow {
            FakeScan& f;
            explicit Handle(FakeScan& scan) : f(scan) {}
            int exec() override { return f.exec(); }
            QString ScanNumber() const override { return f.ScanNumber(); }
            QString ScanTypeName() const override { return f.ScanTypeName(); }
            void ApplyToDocument(qint64 code) override { f.ApplyToDocument(code); }
        };
        return std::make_unique<Handle>(*this);
    }
    DocumentCreation& creation;
    QString number;
    QString typeName;
    qint64 created = 0;
    QList<qint64> applied;
};

}  // namespace

// Covers who supplies the number when several could: first the scan, then a self-numbering type,
// ahead of the register's own counter.
void TestDocumentCreation::scanWindowHandsOverItsValues()
{
    TestSession s;
    s.db().exec(QStringLiteral("DELETE FROM [AutoNumber]"));
    s.db().exec(QStringLiteral("INSERT INTO [AutoNumber] ([check_d], [value_d], [count_d]) VALUES (1, 'ВН-', 1)"));
    // AUTONUM 1 makes the type number itself, with the prefix "С-" and a last number of 4.
    s.db().exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [TYPEDOC], [AUTONUM], [prefDo], [prefPo], [lastNumber]) "
                               "VALUES ('Счёт', 0, 1, 'С-', '', 4)"));
    s.login(s.admin);
    s.openFolder(0, AllFolderName());
    FakeScan scan(*s.creation);
    // From here on scan() gets its window from this fake, so it must be set before the first call.
    s.p->provide<ScanWindows>(scan);

    // The scan's number wins over the register's and the type's numbers.
    scan.number = QStringLiteral("77");
    // Written in lower case on purpose: the type is found regardless of case, and the prompt shows
    // the spelling of the type's own row.
    scan.typeName = QStringLiteral("счёт");
    QString shownType;
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& n = static_cast<DocumentNumberDialog&>(d);
        s.shownNumber = n.number->text();
        shownType = n.typedoc->text();
        n.ContinueClick();
    });
    // The calls nest: scan shows the window, its exec calls CreateDocument, and that opens the
    // prompt answered above.
    s.creation->scan(Register::Internal);
    QVERIFY(scan.created > 0);
    QCOMPARE(s.shownNumber, QStringLiteral("77"));
    QCOMPARE(shownType, QStringLiteral("Счёт"));
    // The new document was handed back to the scan window exactly once.
    QCOMPARE(scan.applied, QList<qint64>{scan.created});
    // The pointer to the open scan window is cleared once scan() is done, so later creations do
    // not take values from it.
    QVERIFY(!s.creation->scanWindow);

    // Without a number from the scan, the self-numbering type gives it.
    scan.number.clear();
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& n = static_cast<DocumentNumberDialog&>(d);
        s.shownNumber = n.number->text();
        n.ContinueClick();
    });
    s.creation->scan(Register::Internal);
    // The type started at 4, and the first round used up 5 even though its document was filed as
    // "77", so the next proposal is "С-6".
    QCOMPARE(s.shownNumber, QStringLiteral("С-6"));
}

// A copy opens the prompt with the type of its source already chosen.
void TestDocumentCreation::copyProposesTheSourceType()
{
    TestSession s;
    s.login(s.admin);
    s.openFolder(0, AllFolderName());
    const qint64 type = s.addType(QStringLiteral("Письмо"), QString());
    const qint64 src = s.addDoc(0, QStringLiteral("SRC"), AllFolderName(), s.p->CurrentUser.UserName);
    // The source row stores the type by name, while the prompt works with the type's key, so the
    // key has to be found from the name.
    s.db().exec(QStringLiteral("UPDATE [DOC_V] SET [TIPDOC] = 'Письмо' WHERE [Код] = ?"), {src});
    s.creation->CopySourceKey = QStringLiteral("SRC");
    s.creation->CopySourceKod = src;
    qint64 shownKey = 0;
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& n = static_cast<DocumentNumberDialog&>(d);
        shownKey = n.typeKey();
        // Only the number is changed here, so the type in the new row can come only from the
        // proposal.
        n.number->setText(QStringLiteral("2"));
        n.ContinueClick();
    });
    const qint64 code = s.creation->CreateDocument(Register::Internal);
    QCOMPARE(shownKey, type);
    // Column 3 of the internal row is TIPDOC.
    QCOMPARE(s.row(0, code).value(0, 3).toString(), QStringLiteral("Письмо"));
}

// Supplies main() with an application object, which the windows need. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDocumentCreation)
#include "test_document_creation.moc"
