// The document store without windows: moves to a folder, the deletion of a document with everything that hangs
// on it (and nothing of its neighbour), a failing document rolled back to what it was.

#include "cards/attachment_store.h"
#include "core/entry_points.h"
#include "core/program.h"
#include "fixtures/support.h"
#include "platform/file_database.h"
#include "registers/document_store.h"
#include "registers/register_sql.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The numbering's check of a number: the numbers listed are taken.
struct TakenNumbers : DocumentNumbering {
    // Answers an empty value and asks nobody. The tests put the number into NewDocument
    // themselves, so none of them depends on an answer from here.
    DocumentNumberAnswer AskDocumentNumber(const QString&, const QString&, qint64, const QString&) override { return {}; }
    void OpenNumberingSettings() override {}
    bool NumberTaken(const QString&, const QString& number) override { return taken.contains(number); }
    // Compared exactly, letter case included. The list starts empty, so every number is free until
    // a test adds one.
    QStringList taken;
};

// One test's own installation, with both databases and a small file to attach. Documents are put
// in with plain SQL, then the real DocumentStore works on them and the helpers count what is left.
// The int kind that runs through the helpers is an index into kRegisters: 0 for internal
// documents, 1 for correspondence.
struct StoreSession {
    StoreSession() : p(inst.folder())
    {
        // The program has to look at this very object, not at a snapshot of it:
        // numberTakenMeanwhileWritesNothing fills the taken list after the constructor has
        // finished.
        p->provide<DocumentNumbering>(numbering);
        p->openMainDb(inst.file(QStringLiteral("LtrBase.BKP")));
        p->openFileDb(QString(), inst.file(QStringLiteral("BASEFILE.FDB")));
        SetFirstUserAsAdministrator(*p);
        file = dir.filePath(QStringLiteral("f.txt"));
        // The local QFile closes when the constructor ends, so the bytes are on disk before fill()
        // hands the path to the attachment store.
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write("bytes");
    }
    SqliteDb& db() { return p->mainDb(); }
    static const RegisterInfo& reg(int kind) { return RegisterInfo::of(kRegisters[kind]); }

    // Inserts directly instead of calling createDocument, so the journal holds no entry about the
    // document and a test can count the entries of the step it checks. The key also serves as the
    // NOMER_DOC value, which lets a test look for "A" in journal texts and in skipped entries
    // alike. Answers the numeric code, the value of [Код].
    qint64 addDoc(int kind, const QString& key)
    {
        if (kind == 0)
            db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK], [NOMER_DOC]) VALUES (?, ?, ?)"),
                      {key, AllFolderName(), key});
        else
            db().exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [PAPKA_LTR], [NOMER_DOC], [VIDS], [ISV]) "
                                     "VALUES (?, ?, ?, '1', '1')"),
                      {key, AllFolderName(), key});
        return db().lastInsertId();
    }
    // Every kind of row that hangs on a document, its stored file's bytes included; answers the bytes' key.
    qint64 fill(int kind, const QString& key, qint64 code)
    {
        // These tables refer to the document by its string key. Each entry carries its column list
        // as well, so the loop only appends the values: "INSERT INTO [DOC_P] ([NOMP]) VALUES (?)".
        const QStringList byKey = kind == 0
            ? QStringList{QStringLiteral("[DOC_P] ([NOMP])"), QStringLiteral("[DOPTAB1] ([dop5])")}
            : QStringList{QStringLiteral("[SpisokAG] ([Nom_Ltr])"), QStringLiteral("[SpisokSOG] ([LTR_NOM])"),
                          QStringLiteral("[OTHES] ([LTR_KOD])")};
        for (const QString& t : byKey)
            db().exec(QStringLiteral("INSERT INTO ") + t + QStringLiteral(" VALUES (?)"), {key});
        // Both registers put rows into this one table, so the register's access code is stored
        // next to the key. Two documents with the same key in different registers can be told
        // apart by it.
        db().exec(QStringLiteral("INSERT INTO [DOPTAB2] ([DOPT1], [DOPT3], [DOPT4]) VALUES ('1', ?, ?)"),
                  {reg(kind).accessCode, key});
        // From here two kinds of reference mix: parameter and link rows hold the numeric code,
        // while reminders hold the string key again. A deletion therefore needs both identifiers
        // of a document.
        db().exec(QStringLiteral("INSERT INTO %1 ([IDDOC], [IDPARAM], [VALUE_PARAM]) VALUES (?, 1, 'x')")
                      .arg(sqlName(reg(kind).paramTable)),
                  {code});
        // The document stands on the parent side of this link; 999 is just a code that no test
        // document has. Links with the document on the other side are added by the deletion test
        // itself.
        db().exec(QStringLiteral("INSERT INTO %1 ([KOD_DOC], [PARENTDOC_KOD], [OBJECT_TYPE]) VALUES (999, ?, 0)")
                      .arg(linkTable(kind)),
                  {code});
        db().exec(QStringLiteral("INSERT INTO [NAP_USER] ([KOD_DOC], [IS_DOC]) VALUES (?, ?)"), {key, kind == 0 ? 1 : 2});
        // Must be read before the loop below, because its inserts replace the last insert id. The
        // three tables refer to the reminder, not to the document.
        const qint64 reminder = db().lastInsertId();
        for (const char* t : {"NAP_ACCESS", "ACTION_LIST", "DATES_NAP"})
            db().exec(QStringLiteral("INSERT INTO [%1] ([NAP_KOD]) VALUES (?)").arg(QLatin1String(t)), {reminder});
        AttachmentStore store(*p, kRegisters[kind]);
        return store.store({key, file, QStringLiteral("f"), QStringLiteral("f.txt")}, {});
    }
    static QString linkTable(int kind) { return kind == 0 ? QStringLiteral("[LINK_DOC]") : QStringLiteral("[LINK_LTR]"); }
    qint64 count(const QString& from, const QVariantList& values)
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + from, values).toLongLong();
    }
    // The rows of a document: its own row and what hangs on it, reminders with their rows.
    qint64 rowsOf(int kind, const QString& key, qint64 code)
    {
        // Mirrors addDoc() and fill(): a table filled there has to be counted here too, otherwise
        // a row left behind by a deletion would go unnoticed. Each entry is a table with its
        // condition, ready to follow "SELECT COUNT(*) FROM".
        const QStringList byKey = kind == 0
            ? QStringList{QStringLiteral("[DOC_F] WHERE [NOMF] = ?"), QStringLiteral("[DOC_P] WHERE [NOMP] = ?"),
                          QStringLiteral("[DOPTAB1] WHERE [dop5] = ?"), QStringLiteral("[DOPTAB2] WHERE [DOPT4] = ?")}
            : QStringList{QStringLiteral("[FILES] WHERE [KOD_LTR] = ?"), QStringLiteral("[SpisokAG] WHERE [Nom_Ltr] = ?"),
                          QStringLiteral("[SpisokSOG] WHERE [LTR_NOM] = ?"), QStringLiteral("[OTHES] WHERE [LTR_KOD] = ?"),
                          QStringLiteral("[DOPTAB2] WHERE [DOPT4] = ?")};
        qint64 n = 0;
        for (const QString& t : byKey)
            n += count(t, {key});
        // IS_DOC is not part of the condition. That is enough here because a test fills documents
        // of one register only, so a key cannot belong to two of them.
        n += count(QStringLiteral("[NAP_USER] WHERE [KOD_DOC] = ?"), {key});
        for (const char* t : {"NAP_ACCESS", "ACTION_LIST", "DATES_NAP"})
            n += count(QStringLiteral("[%1] WHERE [NAP_KOD] IN (SELECT [KOD] FROM [NAP_USER] WHERE [KOD_DOC] = ?)")
                           .arg(QLatin1String(t)),
                       {key});
        n += count(sqlName(reg(kind).table) + QStringLiteral(" WHERE [Код] = ?"), {code});
        n += count(sqlName(reg(kind).paramTable) + QStringLiteral(" WHERE [IDDOC] = ?"), {code});
        // Counts the links in which the document is the parent. Those that name it in KOD_DOC
        // belong to the other document's count, which is why the deletion test checks them
        // separately.
        n += count(linkTable(kind) + QStringLiteral(" WHERE [PARENTDOC_KOD] = ?"), {code});
        return n;
    }
    bool hasBytes(int kind, qint64 id)
    {
        // The bytes live in the file database, apart from the rows that rowsOf() counts, so a test
        // has to ask for both to know that a document is whole or gone.
        const bool has = p->fileDb().hasFile(kind == 0 ? FileDatabase::Table::Doc : FileDatabase::Table::Ltr, id);
        p->fileDb().commit();
        return has;
    }
    QString folderOf(int kind, qint64 code)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?")
                               .arg(sqlName(reg(kind).folderColumn), sqlName(reg(kind).table)),
                           {code})
            .toString();
    }
    // The whole text has to match, so a change to the wording of a journal entry in the program
    // must be made in the tests as well.
    qint64 journalRows(const QString& text)
    {
        return count(QStringLiteral("[JurnalEdit] WHERE [VALUE_SPR] = ?"), {text});
    }

    // The order of these members matters. The program is built from inst.folder() and is given
    // numbering, so both must be constructed before it, and they are destroyed after it.
    TakenNumbers numbering;
    TestInstallation inst;
    TestProgram p;
    QTemporaryDir dir;
    QString file;
};

void kinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("internal documents") << 0;
    QTest::newRow("correspondence") << 1;
}

}  // namespace

// Each test builds its own StoreSession, and a test with a _data partner runs once per row with a
// new one, so nothing carries over from one run to the next.
class TestDocumentStore : public QObject {
    Q_OBJECT
private slots:
    void createsInTheTypesFolderWhenOpen_data();
    void createsInTheTypesFolderWhenOpen();
    void createCopiesTheSourcesContent();
    void numberTakenMeanwhileWritesNothing();
    void movesToAFolder_data();
    void movesToAFolder();
    void deleteTakesAllThatHangsOnTheDocumentAndNothingElse_data() { kinds(); }
    void deleteTakesAllThatHangsOnTheDocumentAndNothingElse();
    void failingDocumentIsRolledBackWhole_data() { kinds(); }
    void failingDocumentIsRolledBackWhole();
    void failureAfterTheRowsKeepsEverything();
};

// The type's folder wins when it exists, otherwise the focused folder is taken. "Архив" is
// inserted by the test and "Нет такой" is not, so the third row falls back to "Входящие" just as
// the first one does with no type folder at all.
void TestDocumentStore::createsInTheTypesFolderWhenOpen_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeFolder");
    QTest::addColumn<QString>("folder");  // where the document goes
    QTest::newRow("internal, no type folder") << 0 << QString() << QStringLiteral("Входящие");
    QTest::newRow("internal, the type's folder") << 0 << QStringLiteral("Архив") << QStringLiteral("Архив");
    QTest::newRow("correspondence, the type's folder gone") << 1 << QStringLiteral("Нет такой") << QStringLiteral("Входящие");
    QTest::newRow("correspondence, the type's folder") << 1 << QStringLiteral("Архив") << QStringLiteral("Архив");
}

void TestDocumentStore::createsInTheTypesFolderWhenOpen()
{
    QFETCH(int, kind);
    QFETCH(QString, typeFolder);
    QFETCH(QString, folder);
    StoreSession s;
    s.db().exec(QStringLiteral("INSERT INTO %1 ([PAPKA], [DOP3], [COUNTS], [IMAGEINDEX]) VALUES ('Архив', 0, 0, 0)")
                    .arg(sqlName(s.reg(kind).folderTable)));
    DocumentStore::NewDocument document;
    document.typeKind = kind;
    document.number = QStringLiteral("N-1");
    document.typeName = QStringLiteral("Приказ");
    document.focusedFolder = QStringLiteral("Входящие");
    document.typeFolder = typeFolder;
    const DocumentStore::Created created = DocumentStore(*s.p, kRegisters[kind]).createDocument(document);
    QVERIFY(created.code > 0);
    QVERIFY(!created.stringKey.isEmpty());
    QCOMPARE(s.folderOf(kind, created.code), folder);
    // The string key handed back must be the one stored in the row, since the rows that hang on a
    // document are tied to it by that key. A caller working with a different key would attach them
    // to nothing.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?")
                               .arg(sqlName(s.reg(kind).keyColumn), sqlName(s.reg(kind).table)),
                           {created.code})
                 .toString(),
             created.stringKey);
    QCOMPARE(s.journalRows(kind == 0 ? QStringLiteral("Добавлен документ N-1") : QStringLiteral("Добавлена корреспонденция N-1")),
             1);
}

void TestDocumentStore::createCopiesTheSourcesContent()
{
    StoreSession s;
    const qint64 source = s.addDoc(0, QStringLiteral("S"));
    s.db().exec(QStringLiteral("UPDATE [DOC_V] SET [NAMEDOC] = 'Имя' WHERE [Код] = ?"), {source});
    s.db().exec(QStringLiteral("INSERT INTO [DOC_P] ([NOMP], [VALUES]) VALUES ('S', 'v')"));
    DocumentStore::NewDocument document;
    document.number = QStringLiteral("N-2");
    document.focusedFolder = AllFolderName();
    document.copying = true;
    // The source is named twice: its DOC_P rows are found by the string key, its own row by the
    // code.
    document.copyKey = QStringLiteral("S");
    document.copyCode = source;
    const DocumentStore::Created created = DocumentStore(*s.p, Register::Internal).createDocument(document);
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT [NAMEDOC] FROM [DOC_V] WHERE [Код] = ?"), {created.code}).toString(),
             QStringLiteral("Имя"));
    // The copied row must carry the new document's key. Under the old key "S" it would still
    // belong to the source.
    QCOMPARE(s.count(QStringLiteral("[DOC_P] WHERE [NOMP] = ? AND [VALUES] = 'v'"), {created.stringKey}), 1);

    // A source deleted on another workstation meanwhile: nothing is made, journal included.
    s.db().exec(QStringLiteral("DELETE FROM [DOC_V] WHERE [Код] = ?"), {source});
    // Counted after the source is deleted, so the baseline is the copy N-2 alone. The DOC_P row of
    // "S" is still there, which means the refusal has to come from the missing document row.
    const qint64 rows = s.count(QStringLiteral("[DOC_V]"), {});
    const qint64 journal = s.count(QStringLiteral("[JurnalEdit]"), {});
    document.number = QStringLiteral("N-3");
    const DocumentStore::Created gone = DocumentStore(*s.p, Register::Internal).createDocument(document);
    QCOMPARE(gone.code, 0);
    // Code 0 says that nothing was made; this flag gives the reason, and tells the case apart from
    // a taken number, which answers 0 as well.
    QVERIFY(gone.sourceGone);
    QCOMPARE(s.count(QStringLiteral("[DOC_V]"), {}), rows);
    QCOMPARE(s.count(QStringLiteral("[JurnalEdit]"), {}), journal);
}

void TestDocumentStore::numberTakenMeanwhileWritesNothing()
{
    StoreSession s;
    s.numbering.taken << QStringLiteral("N-3");
    DocumentStore::NewDocument document;
    document.number = QStringLiteral("N-3");
    document.focusedFolder = AllFolderName();
    QCOMPARE(DocumentStore(*s.p, Register::Internal).createDocument(document).code, 0);
    // The database is new and the test adds no document, so plain zeros prove that neither the row
    // nor its journal entry was written.
    QCOMPARE(s.count(QStringLiteral("[DOC_V]"), {}), 0);
    QCOMPARE(s.count(QStringLiteral("[JurnalEdit]"), {}), 0);
}

void TestDocumentStore::movesToAFolder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("journal");  // the journal text of the moved document, empty when none
    QTest::newRow("internal to a folder") << 0 << QStringLiteral("Архив") << QString();
    QTest::newRow("internal to the deleted")
        << 0 << DeletedFolderName() << QStringLiteral("Внутрений документ A помещен в удаленные");
    QTest::newRow("correspondence to the deleted")
        << 1 << DeletedFolderName() << QStringLiteral("Корреспонденция A помещена в удаленные");
}

void TestDocumentStore::movesToAFolder()
{
    QFETCH(int, kind);
    QFETCH(QString, folder);
    QFETCH(QString, journal);
    StoreSession s;
    const qint64 a = s.addDoc(kind, QStringLiteral("A"));
    const qint64 b = s.addDoc(kind, QStringLiteral("B"));
    // The answer lists the documents that could not be moved, so an empty list means success.
    QCOMPARE(DocumentStore(*s.p, kRegisters[kind]).moveToFolder({a}, folder), QStringList());
    QCOMPARE(s.folderOf(kind, a), folder);
    QCOMPARE(s.folderOf(kind, b), AllFolderName());
    if (!journal.isEmpty())
        QCOMPARE(s.journalRows(journal), 1);
    // The key is a Latin B, which the Cyrillic letters of the journal texts cannot match, so a hit
    // could only be an entry about the neighbour.
    QCOMPARE(s.count(QStringLiteral("[JurnalEdit] WHERE [VALUE_SPR] LIKE '%B%'"), {}), 0);
}

void TestDocumentStore::deleteTakesAllThatHangsOnTheDocumentAndNothingElse()
{
    QFETCH(int, kind);
    StoreSession s;
    const qint64 a = s.addDoc(kind, QStringLiteral("A"));
    const qint64 b = s.addDoc(kind, QStringLiteral("B"));
    const qint64 aBytes = s.fill(kind, QStringLiteral("A"), a);
    const qint64 bBytes = s.fill(kind, QStringLiteral("B"), b);
    // B links to A, and a document of the other register too: those links go with A.
    s.db().exec(QStringLiteral("INSERT INTO %1 ([KOD_DOC], [PARENTDOC_KOD], [OBJECT_TYPE]) VALUES (?, ?, ?)")
                    .arg(StoreSession::linkTable(kind)),
                {a, b, kind});
    // OBJECT_TYPE tells which register KOD_DOC belongs to, and the table tells the parent's. Codes
    // are counted per register and may coincide, so a deletion has to match the type along with
    // the code, and in both link tables.
    s.db().exec(QStringLiteral("INSERT INTO %1 ([KOD_DOC], [PARENTDOC_KOD], [OBJECT_TYPE]) VALUES (?, 1, ?)")
                    .arg(StoreSession::linkTable(1 - kind)),
                {a, kind});
    // Taken after the links are added, so B's link to A is included: two links with B as parent,
    // of which one must remain.
    const qint64 bRows = s.rowsOf(kind, QStringLiteral("B"), b);
    // Guards against an empty start, which would make the zero below meaningless. For an internal
    // document the plain inserts alone give 10: its own row, DOC_P, DOPTAB1, DOPTAB2, the
    // parameter, the link, the reminder and its three rows.
    QVERIFY(s.rowsOf(kind, QStringLiteral("A"), a) >= 10);

    QCOMPARE(DocumentStore(*s.p, kRegisters[kind]).deleteDocuments({a}), QStringList());

    QCOMPARE(s.rowsOf(kind, QStringLiteral("A"), a), 0);
    QCOMPARE(s.count(QStringLiteral("[LINK_DOC] WHERE [KOD_DOC] = ? AND [OBJECT_TYPE] = ?"), {a, kind}), 0);
    QCOMPARE(s.count(QStringLiteral("[LINK_LTR] WHERE [KOD_DOC] = ? AND [OBJECT_TYPE] = ?"), {a, kind}), 0);
    QCOMPARE(s.rowsOf(kind, QStringLiteral("B"), b), bRows - 1);  // its link to A
    QVERIFY(!s.hasBytes(kind, aBytes));
    QVERIFY(s.hasBytes(kind, bBytes));
    QCOMPARE(s.journalRows(kind == 0 ? QStringLiteral("Удален внутренний документ A")
                                     : QStringLiteral("Удалена корреспондениця A")),
             1);
}

// A document whose rows cannot all go keeps all of them and its bytes; the others are deleted.
void TestDocumentStore::failingDocumentIsRolledBackWhole()
{
    QFETCH(int, kind);
    StoreSession s;
    const qint64 a = s.addDoc(kind, QStringLiteral("A"));
    const qint64 b = s.addDoc(kind, QStringLiteral("B"));
    const qint64 aBytes = s.fill(kind, QStringLiteral("A"), a);
    s.fill(kind, QStringLiteral("B"), b);
    const qint64 aRows = s.rowsOf(kind, QStringLiteral("A"), a);
    // The parameter rows go last but one: the rows before them were deleted when the refusal comes.
    s.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON %1 WHEN old.[IDDOC] = %2 "
                               "BEGIN SELECT RAISE(ABORT, 'locked'); END")
                    .arg(sqlName(s.reg(kind).paramTable))
                    .arg(a));

    // A goes first on purpose: B can be deleted only if the loop carries on after a refusal.
    const QStringList skipped = DocumentStore(*s.p, kRegisters[kind]).deleteDocuments({a, b});

    QCOMPARE(skipped.size(), 1);
    QVERIFY2(skipped.first().startsWith(QStringLiteral("A: ")), qPrintable(skipped.first()));
    // RAISE(ABORT) undoes just the statement that set off the trigger and leaves the transaction
    // open. The rows deleted by the earlier statements come back only if the store rolls them back
    // itself.
    QCOMPARE(s.rowsOf(kind, QStringLiteral("A"), a), aRows);
    QVERIFY(s.hasBytes(kind, aBytes));
    QCOMPARE(s.rowsOf(kind, QStringLiteral("B"), b), 0);
    // The journal entry has to share the fate of the rows: no entry may claim a deletion that was
    // taken back.
    QCOMPARE(s.journalRows(kind == 0 ? QStringLiteral("Удален внутренний документ A")
                                     : QStringLiteral("Удалена корреспондениця A")),
             0);
}

// A failure before the commit takes the whole deletion back and reaches the caller.
void TestDocumentStore::failureAfterTheRowsKeepsEverything()
{
    StoreSession s;
    const qint64 a = s.addDoc(0, QStringLiteral("A"));
    const qint64 aBytes = s.fill(0, QStringLiteral("A"), a);
    const qint64 aRows = s.rowsOf(0, QStringLiteral("A"), a);
    DocumentStore store(*s.p, Register::Internal);
    // The callback stops at one step, when the rows are deleted but not yet committed, and lets
    // any other step pass.
    store.setDeleteCheckpoint([](DocumentStore::DeleteStep step) {
        if (step == DocumentStore::DeleteStep::RowsDeleted)
            throw std::runtime_error("stopped");
    });
    // Unlike a refusal by the database, which ends up in the list of skipped documents, this
    // exception must leave deleteDocuments unchanged in type.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.deleteDocuments({a}));
    QCOMPARE(s.rowsOf(0, QStringLiteral("A"), a), aRows);
    QVERIFY(s.hasBytes(0, aBytes));
}

QTEST_MAIN(TestDocumentStore)
#include "test_document_store.moc"
