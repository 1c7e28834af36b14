/*
 * Exercises attachment handling from the stored bytes up to the card: the two-database store
 * protocol, the commands of a card's files section, the link dialog, drops and the main window's
 * attach routines. The tests build a fresh session with documents in a temporary folder, queue
 * answers for the dialogs, run a command and compare attachment rows, byte rows, journal lines and
 * what the recording shell was handed. Attachment rows and the journal sit in the main database
 * and the bytes in the file database, so the checks read both sides to catch one being changed
 * without the other. Dialog answers have to be queued before the command that asks for them,
 * because the command runs its dialogs to the end before it returns.
 */
#include "cards/attach_routines.h"
#include "cards/attachment_opening.h"
#include "cards/attachment_store.h"
#include "cards/document_card.h"
#include "cards/input_link_dialog.h"
#include "cards/section_files.h"
#include "fixtures/card_session.h"
#include "platform_ui/grid/grid.h"

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Makes repeatable content whose bytes depend on position and seed. With seed 1 it starts 7, 138,
// 13; since 131 is odd, the pattern runs through 256 different values before it repeats, so a
// shifted or lost block shows up in a comparison. Seeds that differ by a multiple of 256 give the
// same bytes.
QByteArray sample(int size, int seed = 1)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131 + seed * 7) & 0xff);
    return b;
}

// A type of its own lets the failure test catch just the injected stop. A real error from the
// store passes that handler and fails the test.
struct Failure : std::runtime_error {
    Failure() : std::runtime_error("injected") {}
};

// A logged-in administrator with the file database open and copies written into a folder of the test's own.
struct TestSession : CardSession {
    // The member work is constructed before this body runs, so its path can be used here. The
    // cache variable is set first, ahead of the code that works with cached copies, and the
    // administrator is logged in last, which leaves CurrentUser filled for addDoc.
    TestSession()
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(work.filePath(QStringLiteral("cache"))));
        p->openFileDb(QString(), inst.file(QStringLiteral("BASEFILE.FDB")));
        login(admin);
    }

    // Adds a document straight by SQL, without a card: kind 0 goes to DOC_V, another value to LTR.
    // The key is what attachment rows refer to as their owner, while the returned number is the
    // row's own code, which card() and the journal use. Call it after the login wanted for the
    // test, since USER_ADD takes the current user's name.
    qint64 addDoc(int kind, const QString& number, const QString& key)
    {
        if (kind == 0)
            db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK, USER_ADD) "
                                     "VALUES (?, ?, '01.02.2024', 'Все', ?)"),
                      {key, number, p->CurrentUser.UserName});
        else
            db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS, ISV, USER_ADD) "
                                     "VALUES (?, ?, '01.02.2024', 'Все', '1', '1', ?)"),
                      {key, number, p->CurrentUser.UserName});
        return db().lastInsertId();
    }
    // Builds the card without showing it, so the tests reach its sections and actions directly and
    // no window has to appear.
    std::unique_ptr<DocumentCard> card(int kind, qint64 code, const QString& key)
    {
        return CardSession::card(kind, code, key, {.show = false});
    }
    // The cast is unchecked: it relies on the section under CardSectionId::Files being a
    // FilesSection. The reference is good only while the card lives.
    static FilesSection& files(DocumentCard& c)
    {
        return *static_cast<FilesSection*>(c.section(CardSectionId::Files));
    }
    // Writes a source file below the work folder, creating subfolders for names such as
    // "a.b/report.final.pdf". A second call with the same name truncates and rewrites the file.
    // The QFile closes on return, so the bytes are flushed before the caller uses the path.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = work.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Every attachment row of a table as "Код|DOP1|description|owner|IS_LINK|IS_CAT".
    QStringList rows(bool internal)
    {
        // The order by Код makes first() and last() mean the oldest and newest attachment.
        // DATE_ADD follows as a seventh cell; tests that set no clock either compare it with
        // today's date or stop at the sixth cell with startsWith.
        QStringList out;
        const SqlRows r = db().select(internal ? QStringLiteral("SELECT [Код], DOP1, OPIS, NOMF, IS_LINK, IS_CAT, DATE_ADD FROM DOC_F ORDER BY [Код]")
                                               : QStringLiteral("SELECT [Код], DOP1, Opis, KOD_LTR, IS_LINK, IS_CAT, DATE_ADD FROM FILES ORDER BY [Код]"));
        for (const QVariantList& row : r.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList journal()
    {
        // Sorting by KOD gives the lines in the order they were written, so a whole sequence of
        // commands can be compared as one list. The four-argument arg() fills all places in one
        // pass, so a "%1" inside a value would stay as it is.
        QStringList out;
        const SqlRows r = db().select(
            QStringLiteral("SELECT TYPE_DO, VALUE_SPR, KOD_OBJECT, TYPE_OBJECT FROM JurnalEdit ORDER BY KOD"));
        for (const QVariantList& row : r.rows)
            out << QStringLiteral("%1 / %2 / %3 / %4").arg(row[0].toString(), row[1].toString(), row[2].toString(),
                                                          row[3].toString());
        return out;
    }
    // Tells a missing byte row (nullopt) from an empty one (an empty array); calling value() on a
    // missing row throws and so fails the test. The result is taken before the commit, which
    // leaves nothing of this check pending on the connection that the store under test also uses.
    std::optional<QByteArray> bytes(bool internal, qint64 code)
    {
        auto b = p->fileDb().readFile(internal ? FileDatabase::Table::Doc : FileDatabase::Table::Ltr, code);
        p->fileDb().commit();
        return b;
    }
    // The next link dialog gets the link and comment and "Да".
    void link(const QString& text, const QString& comment, QString* caption = nullptr)
    {
        // The handler runs later, inside the dialog's modal loop, so the texts are captured by
        // copy. The caption is captured as a pointer, and its string has to outlive the dialog.
        // isVisibleTo asks whether a widget would show within the dialog, whatever the state of
        // the dialog itself.
        p.dialogs->onModal([=](QDialog& d) {
            auto& w = static_cast<InputLinkDialog&>(d);
            if (caption)
                *caption = w.windowTitle() + (w.Label2->isVisibleTo(&w) ? " hint" : "") +
                           (w.chooseFileButton->isVisibleTo(&w) ? " browse" : "");
            w.value->setText(text);
            w.comment->setText(comment);
            clickButton(d, QStringLiteral("btnYes"));
        });
    }
    QTemporaryDir work;
};

}  // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of its
// _data partner. The tests keep their state in local sessions, so they can also be run one at a
// time.
class TestAttachments : public QObject {
    Q_OBJECT
private slots:
    void storedNames_data();
    void storedNames();
    void protocolStoresReplacesDeletesBytes();
    void protocolThroughTheServer();
    void failureAtEveryStepLeavesEachDatabaseOldOrNew_data();
    void failureAtEveryStepLeavesEachDatabaseOldOrNew();
    void onlyRegularFilesAndAReachableFileDatabase();
    void cardCommandsWriteRowsBytesAndJournal_data();
    void cardCommandsWriteRowsBytesAndJournal();
    void openAndPrintWritePrivateCopies();
    void printAndExcelNeedThePrintRight();
    void copyNames_data();
    void copyNames();
    void links_data();
    void links();
    void linkDialog();
    void dropsOnCardsFollowTheRights_data();
    void dropsOnCardsFollowTheRights();
    void attachRoutinesOfTheMainWindow();
};

// Both kinds of slash separate folders, even mixed in one path, and the cut is at the last of
// them. The dotted folder row guards against cutting at a dot: "/x/a.b/report.final.pdf" has to
// give "report.final.pdf".
void TestAttachments::storedNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("backslashes") << "C:\\a\\b\\x.pdf" << "x.pdf";
    QTest::newRow("slashes") << "/home/u/y.txt" << "y.txt";
    QTest::newRow("mixed") << "C:\\a/b\\z.doc" << "z.doc";
    QTest::newRow("dotted folder") << "/x/a.b/report.final.pdf" << "report.final.pdf";
    QTest::newRow("bare") << "name" << "name";
}

void TestAttachments::storedNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(StoredFileName(path), name);
}

// Runs one cycle of store, replace, remove and cancel for both registers in the same session. The
// tables differ, so the second pass also starts with an empty list of attachments.
void TestAttachments::protocolStoresReplacesDeletesBytes()
{
    TestSession s;
    s.addDoc(0, QStringLiteral("1"), QStringLiteral("K1"));
    s.addDoc(1, QStringLiteral("1"), QStringLiteral("K1"));
    for (bool internal : {true, false}) {
        AttachmentStore store(*s.p, internal ? Register::Internal : Register::Correspondence);
        // The sizes are one byte over 64 KiB and 17 bytes over 3 MiB, so neither is a round number
        // of blocks and a lost tail would be noticed. The second seed shifts each byte by 7, so
        // old content left behind after the replace would differ as well.
        const QString a = s.file(QStringLiteral("a.bin"), sample(65537));
        const QString b = s.file(QStringLiteral("b.bin"), sample(3 * 1024 * 1024 + 17, 2));
        // The first group is owner key, source path, description and stored name; the second is
        // the journal entry. Of the calls in this loop only this one passes a filled journal
        // entry.
        const qint64 code = store.store({QStringLiteral("K1"), a, QStringLiteral("desc"), QStringLiteral("a.bin")},
                                        {QStringLiteral("T"), QStringLiteral("text"), QStringLiteral("9")});
        QCOMPARE(s.bytes(internal, code).value(), sample(65537));
        // The attachment keeps its Код; its byte row takes the new bytes.
        const qint64 replaced =
            store.replace(code, {QStringLiteral("K1"), b, QStringLiteral("new"), QStringLiteral("1.bin")}, {});
        QCOMPARE(replaced, code);
        // The new content is far longer than the old, so this also proves that the byte row is not
        // cut at its former length.
        QCOMPARE(s.bytes(internal, replaced).value(), sample(3 * 1024 * 1024 + 17, 2));
        QCOMPARE(s.rows(internal).size(), 1);
        QVERIFY(s.rows(internal).last().startsWith(QString::number(replaced) + QStringLiteral("|1.bin|new|K1|0|0")));
        // An empty file is an empty byte row, not a missing one.
        const qint64 empty = store.store({QStringLiteral("K1"), s.file(QStringLiteral("e"), {}), {}, QStringLiteral("e")}, {});
        QCOMPARE(s.bytes(internal, empty).value(), QByteArray());
        // Removing both attachments brings the table back to empty, which the cancel check below
        // needs in order to prove that nothing was added.
        store.remove(replaced, {});
        store.remove(empty, {});
        QVERIFY(!s.bytes(internal, replaced).has_value());
        QVERIFY(s.rows(internal).isEmpty());
        // Cancelling the stream writes nothing.
        store.setProgress([](qint64 done, qint64) { return done < 100000; });
        QVERIFY_THROWS_EXCEPTION(FileDatabaseCancelled, store.store({QStringLiteral("K1"), b, {}, QStringLiteral("b")}, {}));
        QVERIFY(s.rows(internal).isEmpty());
    }
    // One journalled store per register makes two lines. The replace, the removals and the
    // cancelled store add none, as an empty journal entry writes no line.
    QCOMPARE(s.journal().size(), 2);
}

// Repeats the protocol against a running Firebird server instead of the file opened by the
// session, and skips itself when the environment names no server.
void TestAttachments::protocolThroughTheServer()
{
    const QString server = qEnvironmentVariable("TESSARIN_FB_SERVER");
    if (server.isEmpty())
        QSKIP("TESSARIN_FB_SERVER is not set (the test command starts a Firebird server and sets it)");
    TestSession s;
    s.addDoc(1, QStringLiteral("1"), QStringLiteral("K"));
    QTemporaryDir shared;
    // QTemporaryDir gives access to its owner alone, while the server process creates and opens
    // the database file itself and may run under another account. The value is in Qt's hexadecimal
    // permission layout and means read, write and enter for everybody.
    QFile::setPermissions(shared.path(), QFile::Permissions(0x7777));
    const QString path = shared.filePath(QStringLiteral("BASEFILE.FDB"));
    FileDatabase::create(server, path, qEnvironmentVariable("TESSARIN_FB_USER"), qEnvironmentVariable("TESSARIN_FB_PASSWORD"));
    // openFileDb receives just the server and the path, so the user and password have to be in
    // Install before the call. From then on the session works with the server's database in place
    // of the one opened in its constructor.
    s.p->Install.fbUser = qEnvironmentVariable("TESSARIN_FB_USER");
    s.p->Install.fbPassword = qEnvironmentVariable("TESSARIN_FB_PASSWORD");
    s.p->openFileDb(server, path);
    AttachmentStore store(*s.p, Register::Correspondence);
    QList<qint64> codes;
    // The list covers an empty file, a single byte, the sizes just below, at and just above 64
    // KiB, and one of several megabytes.
    const QList<int> sizes{0, 1, 65535, 65536, 65537, 3 * 1024 * 1024 + 17};
    // The size is also the seed, so the files of 65535, 65536 and 65537 bytes begin with 249, 0
    // and 7. Rows mixed up between keys would therefore differ in content and not just in length.
    for (int size : sizes)
        codes << store.store({QStringLiteral("K"), s.file(QString::number(size), sample(size, size)), {}, QStringLiteral("f")}, {});
    // Reading starts after all files are stored, so a later store that disturbed an earlier byte
    // row would be noticed. An empty attachment has to be read successfully too: read returns true
    // and leaves the buffer empty.
    for (int i = 0; i < sizes.size(); ++i) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QVERIFY(store.read(codes[i], out));
        QCOMPARE(out.data(), sample(sizes[i], sizes[i]));
    }
    // codes[0] is the empty file, so this replace makes an empty byte row grow to three bytes
    // under the same key.
    const qint64 replaced =
        store.replace(codes[0], {QStringLiteral("K"), s.file(QStringLiteral("r"), "new"), {}, QStringLiteral("r")}, {});
    QCOMPARE(replaced, codes[0]);
    QCOMPARE(s.bytes(false, replaced).value(), QByteArray("new"));
    store.remove(codes[1], {});
    QVERIFY(!s.bytes(false, codes[1]).has_value());
    // Six were stored, the replace added no row and one was removed, which leaves five.
    QCOMPARE(s.rows(false).size(), sizes.size() - 1);
}

// Builds 15 rows: six steps each for store and replace, three for remove. The step travels as an
// int, which a test column takes without registering the enum, and is cast back in the test.
void TestAttachments::failureAtEveryStepLeavesEachDatabaseOldOrNew_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("step");
    using S = AttachmentStore::Step;
    for (const char* op : {"store", "replace", "remove"})
        for (S step : {S::Streamed, S::RowWritten, S::JournalWritten, S::BytesAssigned, S::FileDbCommitted,
                       S::MainCommitted}) {
            // A remove streams and assigns no bytes, and it reports no commit of the file
            // database. With one of those steps the checkpoint would not throw, and the test would
            // end in its QFAIL.
            if (QByteArray(op) == "remove" && step != S::RowWritten && step != S::JournalWritten
                && step != S::MainCommitted)
                continue;
            QTest::addRow("%s after step %d", op, int(step)) << QString::fromLatin1(op) << int(step);
        }
}

// Stops one operation at one step, then checks what both databases hold and whether the next call
// copes with it. Where the stop leaves old data or new depends on the operation, because store
// commits the file database before the main one, while replace and remove commit the main one
// first.
void TestAttachments::failureAtEveryStepLeavesEachDatabaseOldOrNew()
{
    QFETCH(QString, op);
    QFETCH(int, step);
    TestSession s;
    s.addDoc(0, QStringLiteral("1"), QStringLiteral("K"));
    AttachmentStore store(*s.p, Register::Internal);
    // The starting attachment is stored before the checkpoint is set, so it is complete. Its 70000
    // bytes and the 140000 of the new file differ in length and seed, which tells old content from
    // new beyond doubt.
    const qint64 code = store.store({QStringLiteral("K"), s.file(QStringLiteral("old"), sample(70000)), QStringLiteral("old"),
                                     QStringLiteral("old")}, {QStringLiteral("T"), QStringLiteral("add"), QStringLiteral("1")});
    const QStringList rowsBefore = s.rows(true);
    const QStringList journalBefore = s.journal();
    const QString newFile = s.file(QStringLiteral("new"), sample(140000, 3));
    const auto failing = AttachmentStore::Step(step);
    // The store calls this after each step with the step just done. Throwing here leaves the
    // operation at that point, and the exception has to come out of the call unchanged to be
    // caught as Failure below.
    store.setCheckpoint([failing](AttachmentStore::Step at) {
        if (at == failing)
            throw Failure();
    });
    const AttachmentStore::Journal j{QStringLiteral("T"), op, QStringLiteral("1")};
    // A stopped store returns no key, so the key is predicted as the one after code: with code 1
    // the new attachment would be 2.
    qint64 storedKey = code + 1;
    try {
        if (op == QLatin1String("store"))
            store.store({QStringLiteral("K"), newFile, QStringLiteral("new"), QStringLiteral("new")}, j);
        else if (op == QLatin1String("replace"))
            store.replace(code, {QStringLiteral("K"), newFile, QStringLiteral("new"), QStringLiteral("new")}, j);
        else
            store.remove(code, j);
        QFAIL("the failure did not reach the caller");
    } catch (const Failure&) {
    }
    // The checkpoint has to go before the follow-up calls, or they would stop at the same step.
    store.setCheckpoint({});
    // A replaced file keeps its Код: the file database commits after the main one, whose row gets its old values
    // back when the stop comes between the commits; a stop after both leaves the new attachment whole.
    if (op == QLatin1String("replace")) {
        // For replace this is the last step, with both commits done, so the new row, the new bytes
        // and one more journal line are expected.
        if (failing == AttachmentStore::Step::FileDbCommitted) {
            QCOMPARE(s.journal().size(), journalBefore.size() + 1);
            QCOMPARE(s.rows(true).size(), 1);
            QVERIFY(s.rows(true).last().startsWith(QString::number(code) + QStringLiteral("|new|new|K|0|0|")));
            QCOMPARE(s.bytes(true, code).value(), sample(140000, 3));
        } else {
            // The other five steps all end here, MainCommitted included. The row and the journal
            // have to equal their earlier lists exactly, so a journal line that stayed after the
            // row went back would fail the test.
            QCOMPARE(s.rows(true), rowsBefore);
            QCOMPARE(s.journal(), journalBefore);
            QCOMPARE(s.bytes(true, code).value(), sample(70000));
        }
        // Whichever way the stop ended, the attachment has to accept another replace under the
        // same key, and five bytes have to take the place of 70000 or 140000.
        const qint64 replaced = store.replace(code, {QStringLiteral("K"), s.file(QStringLiteral("third"), sample(5, 9)),
                                                     QStringLiteral("third"), QStringLiteral("third")}, {});
        QCOMPARE(replaced, code);
        QCOMPARE(s.bytes(true, code).value(), sample(5, 9));
        return;
    }
    // A stop models a killed program: what was committed stays, nothing after the step runs.
    if (failing == AttachmentStore::Step::MainCommitted) {
        QCOMPARE(s.journal().size(), journalBefore.size() + 1);
        // The text ends with a separator and leaves the date cell out of the comparison. It is
        // used for store alone.
        const QString newRow = QString::number(storedKey) + QStringLiteral("|new|new|K|0|0|");
        if (op == QLatin1String("store")) {
            QCOMPARE(s.rows(true).size(), 2);
            QVERIFY(s.rows(true).last().startsWith(newRow));
        } else {
            QVERIFY(s.rows(true).isEmpty());
        }
        // For store the file database was committed earlier, so the new row never exists without
        // its bytes.
        if (op != QLatin1String("remove"))
            QCOMPARE(s.bytes(true, storedKey).value(), sample(140000, 3));
        // The old bytes stay until dropped (after a replace or delete under a key no row has any more).
        QCOMPARE(s.bytes(true, code).value(), sample(70000));
        const qint64 next = store.store({QStringLiteral("K"), s.file(QStringLiteral("third"), sample(5, 9)), {},
                                         QStringLiteral("third")}, {});
        // After a remove the table is empty, yet the key must not start again at the deleted one,
        // because the byte row under that key is still there.
        QVERIFY(next > code);
        if (op != QLatin1String("remove"))
            QVERIFY(next > storedKey);
        return;
    }
    // The main database is the old one: the stop comes before its commit.
    QCOMPARE(s.rows(true), rowsBefore);
    // The journal line shares the transaction of the row, so a stop after JournalWritten takes
    // both back.
    QCOMPARE(s.journal(), journalBefore);
    const bool fileDbCommitted = failing == AttachmentStore::Step::FileDbCommitted;
    if (op == QLatin1String("store")) {
        QCOMPARE(s.bytes(true, code).value(), sample(70000));
        // The byte row of the new key exists only when the file database had already committed;
        // after the four earlier steps there is none.
        QCOMPARE(s.bytes(true, storedKey).has_value(), fileDbCommitted);
        // A byte row left by a stop between the commits belongs to the key handed out next: the next store
        // replaces it.
        const qint64 next = store.store({QStringLiteral("K"), s.file(QStringLiteral("third"), sample(5, 9)), {},
                                         QStringLiteral("third")}, {});
        // The main database never kept the new row, so the same key is given out again. The five
        // bytes must then replace the 140000 that may lie under it, and not fail on a duplicate
        // key or leave a mixture.
        QCOMPARE(next, storedKey);
        QCOMPARE(s.bytes(true, next).value(), sample(5, 9));
    } else {
        // The old attachment whole.
        QCOMPARE(s.bytes(true, code).value(), sample(70000));
        // The stopped remove changed nothing that lasts, so repeating it has to work as if it were
        // the first attempt and take both the row and the bytes.
        store.remove(code, {});
        QVERIFY(s.rows(true).isEmpty());
        QVERIFY(!s.bytes(true, code).has_value());
    }
}

// Checks the refusals that come from outside the protocol: sources that are not regular files, and
// a file database that is closed. In both cases the main database has to stay as it was.
void TestAttachments::onlyRegularFilesAndAReachableFileDatabase()
{
    TestSession s;
    s.addDoc(1, QStringLiteral("1"), QStringLiteral("K"));
    AttachmentStore store(*s.p, Register::Correspondence);
    const QString fifo = s.work.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end. The store
    // has to turn them down by file type before reading; otherwise this test would hang instead of
    // failing.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(s.work.filePath(QStringLiteral("folder")));
    for (const QString& path : {fifo, s.work.filePath(QStringLiteral("folder")), QStringLiteral("/dev/zero"),
                                s.work.filePath(QStringLiteral("gone"))})
        QVERIFY_THROWS_EXCEPTION(FileError, store.store({QStringLiteral("K"), path, {}, QStringLiteral("x")}, {}));
    QVERIFY(s.rows(false).isEmpty());

    // One complete attachment gives the remove below a real target and the comparison at the end
    // something to lose.
    const qint64 code = store.store({QStringLiteral("K"), s.file(QStringLiteral("a"), "a"), {}, QStringLiteral("a")}, {});
    const QStringList before = s.rows(false);
    s.p->fileDb().close();
    // Written out as try and catch because the text of the error is checked as well as its type.
    // The class name is 17 characters long, which is the length compared.
    try {
        store.store({QStringLiteral("K"), s.file(QStringLiteral("b"), "b"), {}, QStringLiteral("b")}, {});
        QFAIL("stored without a file database");
    } catch (const FileDatabaseError& e) {
        QCOMPARE(describeError(e).left(17), QStringLiteral("FileDatabaseError"));
    }
    // A remove commits the main database first, so this proves that the closed file database is
    // noticed before that. It passes a journal entry so that a line written too early would show
    // in the last check.
    QVERIFY_THROWS_EXCEPTION(FileDatabaseError, store.remove(code, {QStringLiteral("T"), QStringLiteral("x"), QStringLiteral("1")}));
    QCOMPARE(s.rows(false), before);
    QVERIFY(s.journal().isEmpty());
}

// Each list is the exact journal of the one command sequence below, in order: add file, add link,
// open file, replace link, replace file, delete file. %1 is the document's code, known only once
// the document exists. The wording differs between the registers, and the delete line for
// correspondence carries the document's key where the others carry its number.
void TestAttachments::cardCommandsWriteRowsBytesAndJournal_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("journal");
    QTest::newRow("internal") << 0 << QStringList{
        "Добавление файла для внутреннего документа / Добавлен файл для внутреннего документа Д-7 ; Имя файла report.final.pdf / %1 / DOC",
        "Добавление ссылка на файл для внутреннего документа / Добавлена ссылка на файл для внутреннего документа Д-7 ; Ссылка https://example.ru/a / %1 / DOC",
        "Открытие файла для внутреннего документа / Открыт файл для внутреннего документа Д-7 ; Имя файла report.final.pdf / %1 / DOC",
        "Замена ссылка на файл для внутреннего документа / Заменена ссылка на файл для внутреннего документа Д-7 ; Ссылка https://example.ru/b / %1 / DOC",
        "Замена файла для внутреннего документа / Заменен файл для внутреннего документа Д-7 ; Имя файла noextension / %1 / DOC",
        "Удаление файла для внутреннего документа / Удален файл для внутреннего документа Д-7 ; Имя файла noextension / %1 / DOC",
    };
    QTest::newRow("correspondence") << 1 << QStringList{
        "Добавление файла для корреспонденции / Добавлен файл для корреспонденции Д-7 ; Имя файла report.final.pdf / %1 / LTR",
        "Добавление ссылки на файла для корреспонденции / Добавлена ссылка на файл для корреспонденции Д-7 ; Ссылка https://example.ru/a / %1 / LTR",
        "Открытие файла для корреспонденции / Открыт файл для корреспонденции Д-7 ; Имя файла report.final.pdf / %1 / LTR",
        "Изменение ссылки на файла для корреспонденции / Изменена ссылка на файл для корреспонденции Д-7 ; Ссылка https://example.ru/b / %1 / LTR",
        "Замена файла для корреспонденции / ЗАменен файл для корреспонденции Д-7 ; Имя файла noextension / %1 / LTR",
        "Удаление файла для корреспонденции / Удален файл для корреспонденции KEY7 ; Имя файла noextension / %1 / LTR",
    };
}

// Drives a card's file commands one after another on the same two attachments, so later steps
// depend on the rows, codes and current row left by earlier ones. Inserting a step in the middle
// changes the journal list expected at the end.
void TestAttachments::cardCommandsWriteRowsBytesAndJournal()
{
    QFETCH(int, kind);
    QFETCH(QStringList, journal);
    TestSession s;
    const bool internal = kind == 0;
    const qint64 code = s.addDoc(kind, QStringLiteral("Д-7"), QStringLiteral("KEY7"));
    auto card = s.card(kind, code, QStringLiteral("KEY7"));
    FilesSection& f = TestSession::files(*card);
    // A fixed clock gives DATE_ADD the known value 2024-03-05, so whole rows can be compared
    // instead of their beginnings.
    f.setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
    auto* tabs = card->pages;
    QCOMPARE(tabs->tabText(tabs->indexOf(&f)), QStringLiteral("Файлы (0)"));
    QCOMPARE(f.labelWarning->text(), QStringLiteral("Перед сохранением файла в карточке документа, проверьте чтобы он был закрыт. "));

    // "Файл" with an empty description: the full path is the description, the bare name the stored name.
    const QString path = s.file(QStringLiteral("a.b/report.final.pdf"), sample(1000));
    // The file chooser's answer and the typed description are both queued before the action is
    // triggered, as it asks for them one after the other.
    s.p.dialogs->answerFile(path);
    s.type(QString(""));
    f.actFile->trigger();
    QCOMPARE(s.rows(internal), QStringList{QStringLiteral("1|report.final.pdf|%1|KEY7|0|0|2024-03-05").arg(path)});
    QCOMPARE(s.bytes(internal, 1).value(), sample(1000));
    QCOMPARE(tabs->tabText(tabs->indexOf(&f)), QStringLiteral("Файлы (1)"));

    // A web link: hint shown, browse hidden; no byte row.
    QString caption;
    s.link(QStringLiteral("https://example.ru/a"), QStringLiteral("сайт"), &caption);
    f.actLinkSite->trigger();
    QCOMPARE(caption, QStringLiteral("Добавление ссылки на сайт (облако) hint"));
    QCOMPARE(s.rows(internal).last(), QStringLiteral("2|https://example.ru/a|сайт|KEY7|1|0|2024-03-05"));
    QVERIFY(!s.bytes(internal, 2).has_value());
    // The test calls no reload here: the command itself has to bring the new row into the grid.
    QCOMPARE(f.grid()->rowCount(), 2);

    // Open: the stored file is written out and opened; a link goes to the shell; only the file is journaled.
    f.grid()->setCurrentRow(0);
    f.OpenAttachment();
    QCOMPARE(s.p.shell->opened.size(), 1);
    // What the shell receives is a path to a written copy, so the test reads that file back and
    // compares its content with the stored bytes.
    QCOMPARE(readBytes(s.p.shell->opened.first()), sample(1000));
    f.grid()->setCurrentRow(1);
    f.OpenAttachment();
    QCOMPARE(s.p.shell->urls, QStringList{QStringLiteral("https://example.ru/a")});

    // Replace the link (IS_CAT and Код kept), then the stored file: it keeps its Код and place, takes the new
    // bytes and the name of the file that replaced it.
    s.link(QStringLiteral("https://example.ru/b"), QStringLiteral("другой"));
    f.ReplaceAttachment();
    QCOMPARE(s.rows(internal).last(), QStringLiteral("2|https://example.ru/b|другой|KEY7|1|0|2024-03-05"));
    f.grid()->setCurrentRow(0);
    // The name without an extension shows that the stored name comes from the new file and that
    // nothing of "report.final.pdf" is carried over.
    s.p.dialogs->answerFile(s.file(QStringLiteral("noextension"), sample(77, 4)));
    s.type(QStringLiteral("описание"));
    f.ReplaceAttachment();
    QCOMPARE(s.rows(internal), (QStringList{QStringLiteral("1|noextension|описание|KEY7|0|0|2024-03-05"),
                                            QStringLiteral("2|https://example.ru/b|другой|KEY7|1|0|2024-03-05")}));
    QCOMPARE(s.bytes(internal, 1).value(), sample(77, 4));
    // The grid has to show the new name in the same row without a reload by the test.
    QCOMPARE(f.grid()->value(0, QStringLiteral("DOP1")).toString(), QStringLiteral("noextension"));

    // Delete: "Отмена" keeps it; "Да" removes row and bytes.
    QVERIFY(f.grid()->setCurrentKey(1));
    // The first run is answered with "Отмена" and the second with "Да" on the same current row, so
    // a cancelled delete also has to keep the selection.
    s.answer(QStringLiteral("Отмена"));
    f.DeleteAttachment();
    QCOMPARE(s.rows(internal).size(), 2);
    s.answer(QStringLiteral("Да"));
    f.DeleteAttachment();
    // The question was asked both times, with wording that depends on the register.
    QCOMPARE(s.questions, (QStringList(2, internal ? QStringLiteral("Удалить значение из списка?") : QStringLiteral("Удалить файл?"))));
    QCOMPARE(s.rows(internal).size(), 1);
    QVERIFY(!s.bytes(internal, 1).has_value());
    QCOMPARE(tabs->tabText(tabs->indexOf(&f)), QStringLiteral("Файлы (1)"));
    // The link is still in the list, but after a delete the button stays off.
    QVERIFY(!f.btnFileDelete->isEnabled());

    // Puts the document's code into the templates. Opening the link and cancelling the delete have
    // no line in them, so the exact comparison also proves that these two write nothing.
    for (QString& line : journal)
        line = line.arg(code);
    QCOMPARE(s.journal(), journal);
    // No prepared answer may be left over, which proves that each expected dialog really came up.
    QVERIFY(!s.p.dialogs->pendingScript());
    QVERIFY(s.p.dialogs->messages.isEmpty());
}

// Looks at the copies made for printing and opening: their name, folder and permissions, and the
// cases where no copy may be made.
void TestAttachments::openAndPrintWritePrivateCopies()
{
    TestSession s;
    const qint64 code = s.addDoc(0, QStringLiteral("1"), QStringLiteral("K"));
    auto card = s.card(0, code, QStringLiteral("K"));
    FilesSection& f = TestSession::files(*card);
    AttachmentStore& store = f.store();
    // The rows go in through the store, so the name "../x.sh" reaches the table as it is, without
    // being cut to a bare name first. The section knows nothing of these rows until reload.
    store.store({QStringLiteral("K"), s.file(QStringLiteral("x.sh"), "#!/bin/sh\n"), {}, QStringLiteral("../x.sh")}, {});
    store.store({QStringLiteral("K"), s.file(QStringLiteral("l"), "l"), {}, QStringLiteral("https://e.ru")}, {});
    f.reload();
    f.grid()->setCurrentRow(0);
    f.PrintAttachment();
    QCOMPARE(s.p.shell->printed.size(), 1);
    const QString copy = s.p.shell->printed.first();
    const QFileInfo info(copy);
    // The slash became an underscore, so the copy stays in the copy folder whatever path the
    // stored name contains.
    QCOMPARE(info.fileName(), s.p->CurrentUser.UserName + QStringLiteral(".._x.sh"));
    QCOMPARE(info.absolutePath(), AttachmentCopyFolder());
    // Qt reports the owner's rights and the current user's rights separately, so a private file of
    // one's own shows both pairs. No execute bit is allowed, even though the content is a script.
    QCOMPARE(int(info.permissions() & 0x7777), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));
    struct stat st {};
    ::stat(QFile::encodeName(info.absolutePath()).constData(), &st);
    // The folder is checked with the system call, and the mask drops the file type bits. Mode 0700
    // keeps other accounts from listing the copies or reaching them.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QVERIFY(s.journal().isEmpty());  // printing is not journaled

    // A stored row whose bytes are missing: open and print do nothing and journal nothing.
    s.db().exec(QStringLiteral("INSERT INTO DOC_F (NOMF, DOP1) VALUES ('K', 'lost.txt')"));
    f.reload();
    f.grid()->setCurrentRow(2);
    f.OpenAttachment();
    f.PrintAttachment();
    // The count is still the one from the first print, so neither call on the row without bytes
    // reached the shell.
    QCOMPARE(s.p.shell->printed.size(), 1);
    QVERIFY(s.p.shell->opened.isEmpty());
    QVERIFY(s.journal().isEmpty());
    QVERIFY(s.p.dialogs->messages.isEmpty());
    // A link is never printed; an empty list does nothing.
    s.db().exec(QStringLiteral("UPDATE DOC_F SET IS_LINK = 1 WHERE DOP1 = 'https://e.ru'"));
    // The second attachment was stored as a file and has bytes. Only the changed flag makes it a
    // link, so the flag decides here and not a lack of content.
    f.reload();
    f.grid()->setCurrentRow(1);
    f.PrintAttachment();
    QCOMPARE(s.p.shell->printed.size(), 1);
}

// "Запретить печать и экспорт": a click on a row leaves "Печать" of the files and "MS Excel" off, and the
// commands themselves print and export nothing.
void TestAttachments::printAndExcelNeedThePrintRight()
{
    TestSession s;
    const qint64 clerk = s.addUser(QStringLiteral("Клерк"));
    // The restriction is entered before the clerk logs in, so it is in place when the session of
    // that user begins.
    s.setRestriction(clerk, QStringLiteral("IS_PRINT"));
    s.login(clerk);
    const qint64 code = s.addDoc(0, QStringLiteral("1"), QStringLiteral("K"));
    // Gives the other section one row, so that its export would have something to write if it were
    // let through.
    s.db().exec(QStringLiteral("INSERT INTO DOC_P (NOMP, [VALUES], OPISAN) VALUES ('K', 'v', 'o')"));
    auto card = s.card(0, code, QStringLiteral("K"));
    FilesSection& f = TestSession::files(*card);
    f.store().store({QStringLiteral("K"), s.file(QStringLiteral("a.txt"), "a"), {}, QStringLiteral("a.txt")}, {});
    f.reload();
    QCOMPARE(f.grid()->rowCount(), 1);
    f.grid()->setCurrentRow(0);
    // The signal is sent by hand to run the click handling, which is where the buttons are
    // switched according to the row and the user's rights.
    emit f.grid()->rowClicked(0);
    QVERIFY(!f.btnFilePrint->isEnabled());
    // Called directly, past the disabled button, to prove that the command checks the right
    // itself.
    f.PrintAttachment();
    QVERIFY(s.p.shell->printed.isEmpty());

    CardSection* other = card->section(CardSectionId::Other);
    QVERIFY(other && other->excelButton() && other->grid());
    QCOMPARE(other->grid()->rowCount(), 1);
    emit other->grid()->rowClicked(0);
    QVERIFY(!other->excelButton()->isEnabled());
    s.p.dialogs->answerFile(s.work.filePath(QStringLiteral("other.xlsx")));
    // A disabled button ignores click(), so it is forced on to reach the handler. The chooser's
    // answer is already queued: an export that went ahead would create the file, and the two
    // checks below would see the chooser and the file.
    other->excelButton()->setEnabled(true);
    other->excelButton()->click();
    QCOMPARE(s.p.dialogs->choosers, QStringList());
    QVERIFY(!QFileInfo::exists(s.work.filePath(QStringLiteral("other.xlsx"))));
}

// The copy's name is the user's name directly followed by the stored name. Separators and
// characters that file shares reject become underscores one for one, control characters vanish,
// and blanks and dots at the end are cut. A name that is only "." or ".." gives "_", since it
// would otherwise mean a folder.
void TestAttachments::copyNames_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");
    QTest::newRow("glued") << "Иванов" << "отчёт 1.pdf" << "Ивановотчёт 1.pdf";
    QTest::newRow("separators") << "a/b" << "..\\..\\x" << "a_b.._.._x";
    QTest::newRow("control") << "u" << "a\nb\tc" << "uabc";
    QTest::newRow("share characters") << "u" << "a:b*c?\"<d>|.txt" << "ua_b_c___d__.txt";
    QTest::newRow("dot") << "" << "." << "_";
    QTest::newRow("dots") << "" << ".." << "_";
    QTest::newRow("trailing dots and blanks") << "" << " name. . " << "name";
    QTest::newRow("leading dash") << "" << "-rf" << "-rf";
    // The limit counts UTF-8 bytes and the extension survives the cut: 1 for "u", 124 letters of 2
    // bytes and 5 for ".docx" make 254. One more letter would make 256.
    const QString longStem(300, QChar(0x0436));  // two bytes each
    QTest::newRow("long") << "u" << longStem + ".docx" << QStringLiteral("u") + QString(124, QChar(0x0436)) + ".docx";
}

void TestAttachments::copyNames()
{
    QFETCH(QString, user);
    QFETCH(QString, stored);
    QFETCH(QString, name);
    const QString got = AttachmentCopyName(user, stored);
    QCOMPARE(got, name);
    // 255 bytes is the usual limit for one file name on Linux. Counting characters would not do:
    // the long row has 130 of them but 254 bytes.
    QVERIFY(got.toUtf8().size() <= 255);
}

void TestAttachments::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("handed");  // "url:…", "open:…", "explore:…" or "refused"
    QTest::newRow("https") << "https://example.ru/x?a=1" << "url:https://example.ru/x?a=1";
    QTest::newRow("http") << "http://example.ru" << "url:http://example.ru";
    QTest::newRow("ftp") << "ftp://files.example.ru/a" << "url:ftp://files.example.ru/a";
    QTest::newRow("mailto") << "mailto:a@example.ru" << "url:mailto:a@example.ru";
    QTest::newRow("javascript") << "javascript:alert(1)" << "refused";
    QTest::newRow("smb") << "smb://server/share" << "refused";
    QTest::newRow("windows path") << "C:\\Docs\\a.doc" << "refused";
    QTest::newRow("unc path") << "\\\\server\\share" << "refused";
    QTest::newRow("empty") << "" << "refused";
    QTest::newRow("relative") << "docs/a.txt" << "refused";
    QTest::newRow("missing file") << "/no/such/file" << "refused";
    QTest::newRow("file") << "@/doc.txt" << "open:@/doc.txt";
    QTest::newRow("file url") << "file://@/doc.txt" << "open:@/doc.txt";
    QTest::newRow("folder") << "@/dir" << "explore:@/dir";
    // An executable file is not opened, as that could run it; the folder that holds it is shown
    // instead.
    QTest::newRow("executable") << "@/dir/run" << "explore:@/dir";
}

// Builds a small folder with a document and an executable, hands the link to a recording shell and
// checks the one way it was passed on.
void TestAttachments::links()
{
    QFETCH(QString, link);
    QFETCH(QString, handed);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("dir"));
    QFile doc(dir.filePath(QStringLiteral("doc.txt")));
    doc.open(QIODevice::WriteOnly);
    QFile run(dir.filePath(QStringLiteral("dir/run")));
    run.open(QIODevice::WriteOnly);
    // The execute bit alone makes this file differ in kind from doc.txt; both are empty.
    run.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    link.replace(QLatin1Char('@'), dir.path());
    handed.replace(QLatin1Char('@'), dir.path());
    RecordingShell shell;
    // The return value is the reason for a refusal and is empty when the link was handed over.
    const QString refused = OpenAttachmentLink(shell, link);
    // The three kinds of hand-over go into one list with a prefix, so a link passed on twice or in
    // the wrong way fails the same comparison.
    QStringList got;
    for (const QString& u : shell.urls)
        got << QStringLiteral("url:") + u;
    for (const QString& u : shell.opened)
        got << QStringLiteral("open:") + u;
    for (const QString& u : shell.explored)
        got << QStringLiteral("explore:") + u;
    // Holds for all rows: no link may start a program.
    QVERIFY(shell.started.isEmpty());
    if (handed == QLatin1String("refused")) {
        QVERIFY(got.isEmpty());
        QVERIFY(!refused.isEmpty());
    } else {
        QCOMPARE(got, QStringList{handed});
        QVERIFY(refused.isEmpty());
    }
}

// The dialog is one shared window of the program, used again and again here, so it also matters
// that a run leaves nothing behind for the next one.
void TestAttachments::linkDialog()
{
    TestSession s;
    InputLinkDialog& d = *s.p->windows().find<InputLinkDialog>();
    const QList<QWidget*> windows = s.p->windows().all();
    QCOMPARE(windows.indexOf(&d), 1);  // right after the main window
    // "Да" with an empty link says so and stays; the folder kind browses with the folder chooser.
    s.p.dialogs->onModal([&](QDialog& w) {
        // A QVERIFY that fails in this handler leaves only the handler, not the test function. The
        // folder kind shows the browse button and hides the hint, the reverse of the site kind.
        QVERIFY(d.chooseFileButton->isVisibleTo(&d));
        QVERIFY(!d.Label2->isVisibleTo(&d));
        d.comment->setText(QStringLiteral("c"));
        clickButton(w, QStringLiteral("btnYes"));
        QVERIFY(w.isVisible());
        QCOMPARE(d.comment->text(), QStringLiteral("c"));
        s.p.dialogs->answerFolder(QStringLiteral("/srv/docs"));
        d.chooseFileButton->click();
        QCOMPARE(d.value->text(), QStringLiteral("/srv/docs"));
        clickButton(w, QStringLiteral("btnYes"));
    });
    // The kind is chosen before the dialog is run, and the handler above is already waiting when
    // execModal starts.
    d.prepare(InputLinkDialog::FolderCaption);
    s.p.dialogs->execModal(d);
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Не указанна ссылка!")});
    // The results are read from flag, link and commentText. The input field is already cleared by
    // then, so a caller cannot take the link from the widget.
    QCOMPARE(d.flag, 1);
    QCOMPARE(d.link, QStringLiteral("/srv/docs"));
    QCOMPARE(d.commentText, QStringLiteral("c"));
    QVERIFY(d.value->text().isEmpty());
    QVERIFY(s.p.dialogs->choosers.last().startsWith(QStringLiteral("folder: Выберите папку:")));
    // "Отмена" leaves the flag 0.
    s.p.dialogs->clickInNextModal(QStringLiteral("btnCancel"));
    s.p.dialogs->execModal(d);
    // The previous run ended with 1, so this also proves that an old acceptance does not survive a
    // cancel.
    QCOMPARE(d.flag, 0);

    // A link no card could open is refused when typed, not when opened: the dialog says so and stays.
    const struct {
        const char* link;
        // True when "Да" closes the dialog with flag 1, false when it has to stay open with a
        // message.
        bool taken;
    } links[] = {{"javascript:alert(1)", false}, {"JavaScript:alert(1)", false}, {"data:text/html,x", false},
                 {"vbscript:msgbox", false},     {"C:\\Docs\\a.pdf", false},  {"https://example.ru/a", true},
                 {"mailto:office@example.ru", true}, {"/srv/docs/a.pdf", true}, {"file:///srv/docs", true}};
    // The differently written "JavaScript:" shows that the scheme is compared without regard to
    // case. The paths below /srv are accepted although the test creates nothing there: typing a
    // link checks its form, while opening it also needs the target to exist.
    for (const auto& c : links) {
        const QString link = QString::fromUtf8(c.link);
        // Messages pile up across the runs, so they are cleared to make the count below belong to
        // this link alone.
        s.p.dialogs->messages.clear();
        bool stayed = false;
        s.p.dialogs->onModal([&](QDialog& w) {
            d.value->setText(link);
            clickButton(w, QStringLiteral("btnYes"));
            // A refused link leaves the dialog open, and it then has to be cancelled here, or
            // execModal would not return. An accepted one has already closed it.
            stayed = w.isVisible();
            if (stayed)
                clickButton(w, QStringLiteral("btnCancel"));
        });
        d.prepare(InputLinkDialog::SiteCaption);
        s.p.dialogs->execModal(d);
        QVERIFY2(stayed == !c.taken, c.link);
        QCOMPARE(d.flag, c.taken ? 1 : 0);
        QCOMPARE(s.p.dialogs->messages.size(), c.taken ? 0 : 1);
        if (!c.taken)
            QVERIFY2(s.p.dialogs->messages.first().startsWith(QStringLiteral("Такую ссылку открыть нельзя: ") + link), c.link);
    }
}

// An allowed user is set against three ways of losing the right: the role itself, a restriction on
// the files of documents, and a register that may only be viewed.
void TestAttachments::dropsOnCardsFollowTheRights_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("restriction");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("user") << "Пользователь" << "" << "" << true;
    QTest::newRow("guest") << "Гость" << "" << "" << false;
    QTest::newRow("files restricted") << "Пользователь" << "IS_DOC_FILES" << "1" << false;
    QTest::newRow("read-only register") << "Пользователь" << "IS_DOC" << "Только просмотр" << false;
}

void TestAttachments::dropsOnCardsFollowTheRights()
{
    QFETCH(QString, role);
    QFETCH(QString, restriction);
    QFETCH(QString, value);
    QFETCH(bool, allowed);
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Пётр"), role);
    if (!restriction.isEmpty())
        s.setRestriction(user, restriction, value);
    // The role and the restriction are stored first and the user logs in afterwards, and the
    // document is added last so that it belongs to this user. A refusal below therefore comes from
    // the rights and not from a foreign owner.
    s.login(user);
    const qint64 code = s.addDoc(0, QStringLiteral("1"), QStringLiteral("K"));
    auto card = s.card(0, code, QStringLiteral("K"));
    FilesSection& f = TestSession::files(*card);
    // The path in the middle is never created. Its place between two good files shows that the
    // drop goes on after a file it cannot read.
    const QStringList dropped{s.file(QStringLiteral("a.txt"), "a"), s.work.filePath(QStringLiteral("gone.txt")),
                              s.file(QStringLiteral("b.txt"), "bb")};
    if (!allowed) {
        f.DroppedFiles(dropped);
        QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Нет прав на изменение файлов документа")});
        QVERIFY(s.rows(true).isEmpty());
        // The main window's drop on the card's page is refused the same way.
        QStringList files = dropped;
        // The routine takes its list by reference and may change it, so it gets a copy. It returns
        // false when the drop is refused.
        QVERIFY(!s.p->use<DocumentAttachments>().AttachFilesToDocCard(card.get(), files));
        QVERIFY(s.rows(true).isEmpty());
        return;
    }
    s.answer(QStringLiteral("Отмена"));
    f.DroppedFiles(dropped);
    QVERIFY(s.rows(true).isEmpty());
    QVERIFY(s.p->use<DragFileList>().dragFiles().isEmpty());  // a cancelled drop keeps nothing
    s.answer(QStringLiteral("Да"));
    f.DroppedFiles(dropped);
    QCOMPARE(s.questions.last(), QStringLiteral("Добавить файлы?\nФайлы отразятся в разделе \"файлы\""));
    // The absent file uses up no code: the rows are 1 and 2. Files dropped together are described
    // by their bare names, and the date is today's because no clock is set here.
    QCOMPARE(s.rows(true), (QStringList{QStringLiteral("1|a.txt|a.txt|K|0|0|") + isoDate(QDate::currentDate()),
                                        QStringLiteral("2|b.txt|b.txt|K|0|0|") + isoDate(QDate::currentDate())}));
    QCOMPARE(s.bytes(true, 2).value(), QByteArray("bb"));
    QCOMPARE(f.grid()->rowCount(), 2);
    // The file that was gone is named, not kept for a later creation; nothing is journaled.
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    QVERIFY(s.p.dialogs->messages.first().contains(dropped[1]));
    QVERIFY(s.p->use<DragFileList>().dragFiles().isEmpty());
    QVERIFY(s.journal().isEmpty());
}

// Covers the attach routines without an open card: an empty list, several files, a single path and
// a closed file database.
void TestAttachments::attachRoutinesOfTheMainWindow()
{
    TestSession s;
    s.addDoc(1, QStringLiteral("1"), QStringLiteral("L"));
    s.addDoc(0, QStringLiteral("1"), QStringLiteral("D"));
    DocumentAttachments& a = s.p->use<DocumentAttachments>();
    QStringList none;
    // Nothing to attach counts as success and writes nothing.
    QVERIFY(a.AttachFilesToLtr(QStringLiteral("L"), none));
    QVERIFY(s.rows(false).isEmpty());
    QStringList three{s.file(QStringLiteral("1.txt"), "1"), s.file(QStringLiteral("2.txt"), "22"),
                      s.file(QStringLiteral("3.txt"), "333")};
    QVERIFY(a.AttachFilesToLtr(QStringLiteral("L"), three));
    // The routine empties the caller's list as it attaches, so a non-empty list afterwards means
    // that files are still waiting.
    QVERIFY(three.isEmpty());
    const QString today = isoDate(QDate::currentDate());
    QCOMPARE(s.rows(false), (QStringList{"1|1.txt|1.txt|L|0|0|" + today, "2|2.txt|2.txt|L|0|0|" + today,
                                         "3|3.txt|3.txt|L|0|0|" + today}));
    QCOMPARE(s.bytes(false, 3).value(), QByteArray("333"));
    // One path: described by its full path; a missing one or a folder is skipped without a message.
    const QString one = s.file(QStringLiteral("one.pdf"), "p");
    QVERIFY(a.AttachFileToDoc(QStringLiteral("D"), one));
    QVERIFY(!a.AttachFileToDoc(QStringLiteral("D"), s.work.filePath(QStringLiteral("missing"))));
    QVERIFY(!a.AttachFileToDoc(QStringLiteral("D"), s.work.path()));
    QCOMPARE(s.rows(true), QStringList{"1|one.pdf|" + one + "|D|0|0|" + today});
    QVERIFY(s.p.dialogs->messages.isEmpty());
    // An unreachable file database: the error with its class name, the paths stay.
    s.p->fileDb().close();
    QStringList waiting{one};
    // The failed call returns false and keeps the path in the list, so the caller can try again
    // without asking the user for the files a second time.
    QVERIFY(!a.AttachFilesToDoc(QStringLiteral("D"), waiting));
    QCOMPARE(waiting, QStringList{one});
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    QVERIFY(s.p.dialogs->messages.first().startsWith(QStringLiteral("FileDatabaseError")));
    // Only the earlier one.pdf row is there: the failed attempt left no row in the main database.
    QCOMPARE(s.rows(true).size(), 1);
}

// With Qt Widgets in use this main creates a QApplication, which the cards and dialogs need. The
// .moc file is included because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_MAIN(TestAttachments)
#include "test_attachments.moc"
