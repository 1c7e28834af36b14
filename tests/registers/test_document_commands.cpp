// The commands on the selected documents: copy, delete with its cascade over both databases, the move to
// "Удалённые" and to another folder (picker or drop), the access rule over every selected row.

#include "register_fixture.h"

#include "fixtures/hidden_documents.h"

#include "cards/attachment_export.h"
#include "cards/attachment_store.h"
#include "cards/number_dialogs.h"
#include "registers/create_documents.h"
#include "registers/document_commands.h"

#include <QApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// A file of a few bytes to attach.
bool writeSmallFile(const QString& path)
{
    // The file is closed, and so flushed, when f goes out of scope, so its content is on disk once
    // this returns. The same five bytes are expected back when deleteStoppedAtEveryStep() reads
    // the stored attachment.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("bytes") == 5;
}

// Compared letter for letter wherever a command refuses, also as the reason given after a
// document's number.
const QString kRefused = QStringLiteral("У Вас нет прав доступа для редактирования данного документа!");

// A register session with the attachment database opened as well, so that the tests can follow a
// document's rows and its file bytes together. It sits in an unnamed namespace, so a type of the
// same name elsewhere does not clash.
struct TestSession : RegisterSession {
    TestSession()
    {
        // Attachment bytes live in a database of their own, which has to be open before
        // fillDocument() stores a file.
        p->openFileDb(QString(), inst.file(QStringLiteral("BASEFILE.FDB")));
        commands = form().findChild<DocumentCommands*>(QStringLiteral("DocumentCommands"));
    }
    // Shows every folder's documents and selects these rows (the first focused).
    void select(int kind, const QVariantList& codes)
    {
        openFolder(kind, AllFolderName());
        kind == 0 ? r().RefreshDocList() : r().RefreshLtrList();
        Grid* g = grid(kind);
        // Rows are collected in list order, not in the order of codes, so the focused one is the
        // topmost chosen row.
        QList<int> rows;
        for (int row = 0; row < g->rowCount(); ++row)
            if (codes.contains(g->key(row)))
                rows << row;
        // Catches a code that is not listed, before first() is called on what may be an empty
        // list. QCOMPARE in a helper leaves only the helper, so the test itself would go on after
        // the failure.
        QCOMPARE(rows.size(), codes.size());
        g->setCurrentRow(rows.first());
        g->selectRows(rows);
    }
    // The text goes straight after FROM, so it can be a bare table name or a table with a WHERE
    // clause whose question marks are filled from values.
    qint64 count(const QString& sql, const QVariantList& values = {})
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql, values).toLongLong();
    }
    // Table and folder column come from the register's description, which lets one helper read
    // both registers by Код.
    QString folderOf(int kind, qint64 code)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE [Код] = ?")
                               .arg(sqlName(reg(kind).folderColumn), sqlName(reg(kind).table)),
                           {code})
            .toString();
    }
    // Prepares the answer to the number dialog and must be called before the command that opens
    // it. The text is captured by value because the handler runs after this function has returned.
    void number(const QString& text)
    {
        p.dialogs->onModal([text](QDialog& d) {
            auto& n = static_cast<DocumentNumberDialog&>(d);
            n.number->setText(text);
            n.ContinueClick();
        });
    }
    // Found among the form's children and owned by the form, so it is never deleted here.
    DocumentCommands* commands = nullptr;
};

// Every dependent row of a document, in both databases; answers the Код of its stored attachment.
qint64 fillDocument(TestSession& s, int kind, const QString& key, qint64 code, const QString& file)
{
    // Rows hang on a document in two ways: most by its string key, links and parameter values by
    // its Код. The delete tests depend on the difference, because documents can share a key but
    // not a Код.
    SqliteDb& db = s.db();
    if (kind == 0) {
        db.exec(QStringLiteral("INSERT INTO [DOC_P] ([NOMP], [VALUES], [OPISAN]) VALUES (?, 'v', 'o')"), {key});
        db.exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop5], [dop1], [dop4], [TIP]) VALUES (?, 'Петров', '1', NULL)"), {key});
        db.exec(QStringLiteral("INSERT INTO [LINK_DOC] ([KOD_DOC], [PARENTDOC_KOD]) VALUES (1, ?)"), {code});
    } else {
        db.exec(QStringLiteral("INSERT INTO [SpisokAG] ([Nom_Ltr], [NEME_AG]) VALUES (?, 'a')"), {key});
        db.exec(QStringLiteral("INSERT INTO [SpisokSOG] ([LTR_NOM], [FIO_SOG]) VALUES (?, 'b')"), {key});
        db.exec(QStringLiteral("INSERT INTO [OTHES] ([LTR_KOD], [PARAM]) VALUES (?, 'c')"), {key});
        db.exec(QStringLiteral("INSERT INTO [LINK_LTR] ([KOD_DOC], [PARENTDOC_KOD]) VALUES (1, ?)"), {code});
    }
    // Adds an access list row for the key, one of the rows leftRows() counts.
    s.allowUser(kind, key, s.admin);
    // The key is part of the parameter's name, so documents filled one after another get
    // parameters of their own.
    const qint64 param = s.addParam(kind, QStringLiteral("p") + key, QStringLiteral("TEXT"));
    s.setParam(kind, code, param, QStringLiteral("x"));
    // Both registers keep their reminders in this table. IS_DOC tells them apart, 1 for internal
    // documents and 2 for correspondence.
    db.exec(QStringLiteral("INSERT INTO [NAP_USER] ([KOD_DOC], [IS_DOC]) VALUES (?, ?)"), {key, kind == 0 ? 1 : 2});
    // Read at once, because the next INSERT would replace the last id.
    const qint64 reminder = db.lastInsertId();
    // These three tables refer to the reminder's id and not to the document. leftRows() cannot see
    // them, so deleteCascade() counts them separately.
    for (const char* t : {"NAP_ACCESS", "ACTION_LIST", "DATES_NAP"})
        db.exec(QStringLiteral("INSERT INTO [%1] ([NAP_KOD]) VALUES (?)").arg(QLatin1String(t)), {reminder});
    AttachmentStore store(s.program(), kRegisters[kind]);
    return store.store({key, file, QStringLiteral("f"), QStringLiteral("f.txt")}, {});
}

// The dependent rows left of a string key and a Код.
qint64 leftRows(TestSession& s, int kind, const QString& key, qint64 code)
{
    // The tables tied to the string key. Access and reminder rows are counted by key alone,
    // whichever register they belong to, so a result of 0 also needs the other register to have
    // none under that key.
    const QStringList byKey = kind == 0
        ? QStringList{QStringLiteral("[DOC_F] WHERE [NOMF] = ?"), QStringLiteral("[DOC_P] WHERE [NOMP] = ?"),
                      QStringLiteral("[DOPTAB1] WHERE [dop5] = ?"), QStringLiteral("[DOPTAB2] WHERE [DOPT4] = ?"),
                      QStringLiteral("[NAP_USER] WHERE [KOD_DOC] = ?")}
        : QStringList{QStringLiteral("[FILES] WHERE [KOD_LTR] = ?"), QStringLiteral("[SpisokAG] WHERE [Nom_Ltr] = ?"),
                      QStringLiteral("[SpisokSOG] WHERE [LTR_NOM] = ?"), QStringLiteral("[OTHES] WHERE [LTR_KOD] = ?"),
                      QStringLiteral("[DOPTAB2] WHERE [DOPT4] = ?"), QStringLiteral("[NAP_USER] WHERE [KOD_DOC] = ?")};
    qint64 n = 0;
    for (const QString& t : byKey)
        n += s.count(t, {key});
    const QString links = kind == 0 ? QStringLiteral("[LINK_DOC]") : QStringLiteral("[LINK_LTR]");
    // Links and parameter values are looked up by Код. They are the two rows that go with a
    // deleted document even when a twin keeps its string key.
    n += s.count(links + QStringLiteral(" WHERE [PARENTDOC_KOD] = ?"), {code});
    n += s.count(sqlName(s.reg(kind).paramTable) + QStringLiteral(" WHERE [IDDOC] = ?"), {code});
    return n;
}

// The first line of each question (the lines after it name the documents).
QStringList firstLines(const QStringList& questions)
{
    // Takes the part before the first line break; a question of a single line is returned whole.
    QStringList out;
    for (const QString& q : questions)
        out << q.section(QLatin1Char('\n'), 0, 0);
    return out;
}

// Data shared by the tests that run once for each register. The column kind is the index into
// kRegisters and also the first argument of most session helpers.
void kinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("internal documents") << 0;
    QTest::newRow("correspondence") << 1;
}

}  // namespace

// Each test builds its own session, so no rows carry over from one to the next. The usual order is
// to seed, log in, select rows, prepare the answer with answer() or onModal(), and run the
// command. After that the questions, messages, journal and tables are compared.
class TestDocumentCommands : public QObject {
    Q_OBJECT
private slots:
    void copyInternal();
    void copyCorrespondence();
    // Qt Test finds the data of a test by the suffix _data, so each test that runs for both
    // registers needs such a slot of its own, even if it only forwards to kinds().
    void deleteCascade_data() { kinds(); }
    void deleteCascade();
    void deleteStoppedAtEveryStep_data();
    void deleteStoppedAtEveryStep();
    void failingDocumentIsSkippedAndNamed();
    void failingRowOfAMoveIsSkippedAndNamed();
    void everySelectedRowPassesTheRule_data() { kinds(); }
    void everySelectedRowPassesTheRule();
    void dropOnDeletedTakesTheRule();
    void forgedDropMovesOnlyWhatTheUserMayOpen();
    void moveChecksTheDocumentsInItsTransaction_data() { kinds(); }
    void moveChecksTheDocumentsInItsTransaction();
    void pickerOffersOpenFoldersAndMoves();
    void rowsDraggedOntoATreeNode();
    void exportOpensTheRowsRegister_data() { kinds(); }
    void rowsDeletedOnAnotherWorkstation_data() { kinds(); }
    void rowsDeletedOnAnotherWorkstation();
    void exportOpensTheRowsRegister();
};

// Copies an internal document that has values in its fields, parameters, lines, DOC_P and DOC_F,
// then checks which of these the copy takes over, which it resets and which it leaves behind.
void TestDocumentCommands::copyInternal()
{
    TestSession s;
    s.login(s.admin);
    s.addFolder(0, QStringLiteral("Дела"));
    const qint64 src = s.addDoc(0, QStringLiteral("SRC"), QStringLiteral("Дела"), s.p->CurrentUser.UserName);
    s.db().exec(QStringLiteral("UPDATE [DOC_V] SET [NAMEDOC] = 'Договор', [NAMEDOC1] = 'Договор', [komm_ispol] = 'к', "
                               "[komm_ispol1] = 'к', [SODDOC] = 'с' WHERE [Код] = ?"),
                {src});
    const qint64 param = s.addParam(0, QStringLiteral("Сумма"), QStringLiteral("TEXT"));
    s.setParam(0, src, param, QStringLiteral("100"));
    // One line with state 1 and a null TIP and one with state 2 and TIP 1, so that both the reset
    // of the states and the keeping of TIP can be seen in the copy.
    s.db().exec(QStringLiteral("INSERT INTO [DOPTAB1] ([dop5], [dop1], [dop4], [TIP]) VALUES ('SRC', 'Петров', '1', NULL), "
                               "('SRC', 'Сидоров', '2', 1)"));
    s.db().exec(QStringLiteral("INSERT INTO [DOC_P] ([NOMP], [VALUES], [OPISAN]) VALUES ('SRC', 'v', 'o')"));
    s.db().exec(QStringLiteral("INSERT INTO [DOC_F] ([NOMF], [DOP1]) VALUES ('SRC', 'a.txt')"));
    s.select(0, {src});
    // The copy asks for a number in a dialog, so the answer has to be in place before
    // copySelected() runs.
    s.number(QStringLiteral("К-1"));
    s.commands->copySelected(Register::Internal);

    // The test adds only one document, so the row with another Код is the copy.
    const SqlRows copy = s.db().select(QStringLiteral("SELECT [Код], [NOM], [NAMEDOC], [komm_ispol], [komm_ispol1], "
                                                      "[SODDOC], [PAPK], [NOMER_DOC] FROM [DOC_V] WHERE [Код] <> ?"),
                                       {src});
    QCOMPARE(copy.size(), 1);
    const qint64 code = copy.value(0, 0).toLongLong();
    const QString key = copy.value(0, 1).toString();
    // The first two columns are the copy's own Код and key and differ from the source, so the
    // comparison starts at the third. The number is the one typed in the dialog.
    QCOMPARE(copy.rows.first().mid(2), (QVariantList{QStringLiteral("Договор"), QStringLiteral("к"), QStringLiteral("к"),
                                                     QStringLiteral("с"), QStringLiteral("Дела"), QStringLiteral("К-1")}));
    // Parameter values hang on the Код, so they are looked for under the copy's new one.
    QCOMPARE(s.db().scalar(QStringLiteral("SELECT [VALUE_PARAM] FROM [DOC_PARAMS] WHERE [IDDOC] = ?"), {code}).toString(),
             QStringLiteral("100"));
    const SqlRows lines = s.db().select(
        QStringLiteral("SELECT [dop1], [dop4], [TIP] FROM [DOPTAB1] WHERE [dop5] = ? ORDER BY [Код]"), {key});
    QCOMPARE(lines.size(), 2);
    // States 1 and 2 both become 0 in the copy of an internal document, while TIP stays as it was,
    // including null.
    QCOMPARE(lines.rows.at(0), (QVariantList{QStringLiteral("Петров"), QStringLiteral("0"), QVariant()}));
    QCOMPARE(lines.rows.at(1), (QVariantList{QStringLiteral("Сидоров"), QStringLiteral("0"), 1}));
    QCOMPARE(s.count(QStringLiteral("[DOC_P] WHERE [NOMP] = ?"), {key}), 1);
    // The attachment row is not copied, unlike the DOC_P row checked just before.
    QCOMPARE(s.count(QStringLiteral("[DOC_F] WHERE [NOMF] = ?"), {key}), 0);
    auto* creation = s.form().findChild<DocumentCreation*>(QStringLiteral("DocumentCreation"));
    // The creation object outlives the command, so the key it holds for copying must be back at
    // "0" when the copy is done.
    QCOMPARE(creation->CopySourceKey, QStringLiteral("0"));
}

// The same for correspondence, where the rules differ: the lines keep their states and come out in
// a new order, and CON_p is left empty.
void TestDocumentCommands::copyCorrespondence()
{
    TestSession s;
    s.login(s.admin);
    const qint64 src = s.addDoc(1, QStringLiteral("SRC"), AllFolderName(), s.p->CurrentUser.UserName);
    s.db().exec(QStringLiteral("UPDATE [LTR] SET [Opis] = 'о', [Opis1] = 'о', [Kontrol] = 'Да', [CON_p] = 'x' "
                               "WHERE [Код] = ?"),
                {src});
    // The TIP = 1 line is inserted first on purpose, so that the copy's order, TIP = 0 first,
    // cannot come from the order in the source.
    s.db().exec(QStringLiteral("INSERT INTO [SpisokSOG] ([LTR_NOM], [FIO_SOG], [SOG_CHEK], [TIP]) VALUES "
                               "('SRC', 'Исп', '1', 1), ('SRC', 'Согл', '2', 0)"));
    s.db().exec(QStringLiteral("INSERT INTO [SpisokAG] ([Nom_Ltr], [NEME_AG], [ROL_AG]) VALUES ('SRC', 'Орг', 'Получатель')"));
    s.db().exec(QStringLiteral("INSERT INTO [OTHES] ([LTR_KOD], [PARAM], [OPISAN]) VALUES ('SRC', 'p', 'o')"));
    s.select(1, {src});
    s.number(QStringLiteral("К-2"));
    s.commands->copySelected(Register::Correspondence);
    const SqlRows copy = s.db().select(
        QStringLiteral("SELECT [Nomer], [Opis], [Kontrol], [CON_p] FROM [LTR] WHERE [Код] <> ?"), {src});
    QCOMPARE(copy.size(), 1);
    const QString key = copy.value(0, 0).toString();
    // The key in the first column is new and is skipped. The last value is null because the
    // source's "x" in CON_p is not carried over.
    QCOMPARE(copy.rows.first().mid(1), (QVariantList{QStringLiteral("о"), QStringLiteral("Да"), QVariant()}));
    // Approval lines first, their states kept.
    const SqlRows lines = s.db().select(
        QStringLiteral("SELECT [FIO_SOG], [SOG_CHEK] FROM [SpisokSOG] WHERE [LTR_NOM] = ? ORDER BY [Код]"), {key});
    QCOMPARE(lines.rows, (QList<QVariantList>{{QStringLiteral("Согл"), QStringLiteral("2")},
                                              {QStringLiteral("Исп"), QStringLiteral("1")}}));
    QCOMPARE(s.count(QStringLiteral("[SpisokAG] WHERE [Nom_Ltr] = ?"), {key}), 1);
    QCOMPARE(s.count(QStringLiteral("[OTHES] WHERE [LTR_KOD] = ?"), {key}), 1);
}

// Deletes two documents, one of which shares its string key with a third that stays. It checks
// that what belongs to the deleted ones goes from both databases, and that rows which only look
// alike remain.
void TestDocumentCommands::deleteCascade()
{
    QFETCH(int, kind);
    TestSession s;
    s.login(s.admin);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.txt"));
    QVERIFY(writeSmallFile(file));
    const QString user = s.p->CurrentUser.UserName;
    const qint64 a = s.addDoc(kind, QStringLiteral("A"), AllFolderName(), user);
    const qint64 b = s.addDoc(kind, QStringLiteral("B"), AllFolderName(), user);
    const qint64 twin = s.addDoc(kind, QStringLiteral("B"), AllFolderName(), user);  // legacy: same string key
    // A document of the other register with the same string key A. A delete that went by the key
    // without regard to the register would take it too.
    const qint64 other = s.addDoc(1 - kind, QStringLiteral("A"), AllFolderName(), user);
    // The answered attachment key is kept, because once the document is gone nothing else leads to
    // its bytes in the file database.
    const qint64 bytesA = fillDocument(s, kind, QStringLiteral("A"), a, file);
    fillDocument(s, kind, QStringLiteral("B"), b, file);
    // A link of the other register whose parent has the same Код stays.
    s.db().exec(QStringLiteral("INSERT INTO %1 ([KOD_DOC], [PARENTDOC_KOD]) VALUES (9, ?)")
                    .arg(kind == 0 ? QStringLiteral("[LINK_LTR]") : QStringLiteral("[LINK_DOC]")),
                {a});

    // Another document's link to A goes with A; a link to the other register's document with A's Код stays.
    s.db().exec(QStringLiteral("INSERT INTO [LINK_DOC] ([KOD_DOC], [PARENTDOC_KOD], [OBJECT_TYPE]) VALUES (?, 77, ?)"),
                {a, kind});
    // OBJECT_TYPE tells which register KOD_DOC belongs to, so it decides whether a link to A's Код
    // really means A. The table the link is in does not matter, and for either kind the LINK_DOC
    // row goes while this LINK_LTR row stays.
    s.db().exec(QStringLiteral("INSERT INTO [LINK_LTR] ([KOD_DOC], [PARENTDOC_KOD], [OBJECT_TYPE]) VALUES (?, 78, ?)"),
                {a, 1 - kind});

    // "Отмена" deletes nothing.
    s.select(kind, {a, b});
    s.answer(QStringLiteral("Отмена"));
    s.commands->deleteSelected(kRegisters[kind]);
    // Still three rows: a, b and the twin.
    QCOMPARE(s.count(sqlName(s.reg(kind).table)), 3);

    // Counted after the cancelled attempt, so the later comparison measures the real delete only.
    const qint64 beforeB = leftRows(s, kind, QStringLiteral("B"), b);
    s.select(kind, {a, b});
    s.answer(QStringLiteral("Да"));
    s.commands->deleteSelected(kRegisters[kind]);
    // One question for each run of the command, the cancelled and the confirmed one, and not one
    // for each document.
    QCOMPARE(firstLines(s.questions), (QStringList{QStringLiteral("Удалить документ?"), QStringLiteral("Удалить документ?")}));
    QCOMPARE(s.p.dialogs->messages, QStringList());
    QCOMPARE(s.count(sqlName(s.reg(kind).table) + QStringLiteral(" WHERE [Код] IN (?, ?)"), {a, b}), 0);
    // No other document of this register has the key A, so nothing may be left under the key or
    // under the Код.
    QCOMPARE(leftRows(s, kind, QStringLiteral("A"), a), 0);
    // Both reminders had one row in each of the three tables, six in all. A's three are gone.
    QCOMPARE(s.count(QStringLiteral("[NAP_ACCESS]")) + s.count(QStringLiteral("[ACTION_LIST]"))
                 + s.count(QStringLiteral("[DATES_NAP]")),
             3);  // B's reminder stays with its twin
    // The bytes are in the other database, so their removal has to be checked apart from the rows.
    QVERIFY(!s.p->fileDb().hasFile(kind == 0 ? FileDatabase::Table::Doc : FileDatabase::Table::Ltr, bytesA));
    s.p->fileDb().commit();
    // The twin keeps the rows of the shared key; B's own Код rows are gone.
    const qint64 paramsAndLinks = 2;
    QCOMPARE(leftRows(s, kind, QStringLiteral("B"), b), beforeB - paramsAndLinks);
    QCOMPARE(s.count(sqlName(s.reg(kind).table) + QStringLiteral(" WHERE [Код] = ?"), {twin}), 1);
    QCOMPARE(s.count(sqlName(s.reg(1 - kind).table) + QStringLiteral(" WHERE [Код] = ?"), {other}), 1);
    QCOMPARE(s.count(QStringLiteral("%1 WHERE [PARENTDOC_KOD] = ?")
                         .arg(kind == 0 ? QStringLiteral("[LINK_LTR]") : QStringLiteral("[LINK_DOC]")),
                     {a}),
             1);
    // The link pointed at A through its OBJECT_TYPE, so it went although its own parent, 77, was
    // not deleted.
    QCOMPARE(s.count(QStringLiteral("[LINK_DOC] WHERE [PARENTDOC_KOD] = 77")), 0);
    QCOMPARE(s.count(QStringLiteral("[LINK_LTR] WHERE [PARENTDOC_KOD] = 78")), 1);
    const QString tag = kind == 0 ? QStringLiteral("DOC") : QStringLiteral("LTR");
    const QString title = kind == 0 ? QStringLiteral("Удаление внутреннего документа | Удален внутренний документ ")
                                    : QStringLiteral("Удаление корреспонденции | Удалена корреспондениця ");
    // One journal row for each deleted document, in the order of the selection, ending in the Код.
    // The texts are compared letter for letter.
    QCOMPARE(s.journal(tag), (QStringList{title + QStringLiteral("A | ") + QString::number(a),
                                          title + QStringLiteral("B | ") + QString::number(b)}));
}

void TestDocumentCommands::deleteStoppedAtEveryStep_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("step");
    using S = DocumentCommands::DeleteStep;
    // Two registers times three steps make six runs. The step is passed as an int and turned back
    // into the enumeration in the test.
    for (int kind : {0, 1})
        for (S step : {S::RowsDeleted, S::MainCommitted, S::BytesDropped})
            QTest::addRow("%s, stopped after step %d", kind == 0 ? "internal" : "correspondence", int(step))
                << kind << int(step);
}

// A stop at any step of "Удалить" (what was committed stays, nothing else runs) leaves the document whole with
// its attachment's bytes, or gone.
void TestDocumentCommands::deleteStoppedAtEveryStep()
{
    QFETCH(int, kind);
    QFETCH(int, step);
    TestSession s;
    s.login(s.admin);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.txt"));
    QVERIFY(writeSmallFile(file));
    const qint64 code = s.addDoc(kind, QStringLiteral("A"), AllFolderName(), s.p->CurrentUser.UserName);
    const qint64 bytes = fillDocument(s, kind, QStringLiteral("A"), code, file);
    // The row count before the command, which must be found unchanged if the stop comes before the
    // main database is committed.
    const qint64 before = leftRows(s, kind, QStringLiteral("A"), code);
    const auto stop = DocumentCommands::DeleteStep(step);
    // The checkpoint is called as the delete passes each step, and throwing from it imitates a
    // stop at the chosen one. The exception must not leave deleteSelected(), since the checks that
    // follow rely on the command returning.
    s.commands->setDeleteCheckpoint([stop](DocumentCommands::DeleteStep at) {
        if (at == stop)
            throw std::runtime_error("stopped");
    });
    s.select(kind, {code});
    s.answer(QStringLiteral("Да"));
    s.commands->deleteSelected(kRegisters[kind]);
    s.commands->setDeleteCheckpoint({});
    FileDatabase& files = s.p->fileDb();
    const auto table = kind == 0 ? FileDatabase::Table::Doc : FileDatabase::Table::Ltr;
    // An empty optional means that the bytes are gone, which is different from an attachment that
    // exists with no content.
    const std::optional<QByteArray> stored = files.readFile(table, bytes);
    files.commit();
    // Stopped before the commit: the deletion of the rows is undone, so the document, all its
    // dependent rows and the bytes are as before.
    if (stop == DocumentCommands::DeleteStep::RowsDeleted) {
        QCOMPARE(s.count(sqlName(s.reg(kind).table) + QStringLiteral(" WHERE [Код] = ?"), {code}), 1);
        QCOMPARE(leftRows(s, kind, QStringLiteral("A"), code), before);
        // value_or() puts a readable word into the failure output when nothing is stored.
        QCOMPARE(stored.value_or(QByteArray("<none>")), QByteArray("bytes"));
    } else {
        QCOMPARE(s.count(sqlName(s.reg(kind).table) + QStringLiteral(" WHERE [Код] = ?"), {code}), 0);
        QCOMPARE(leftRows(s, kind, QStringLiteral("A"), code), 0);
        // Bytes left by a stop before they were dropped belong to no row, and no row gets that key again.
        QCOMPARE(stored.has_value(), stop == DocumentCommands::DeleteStep::MainCommitted);
        // A new document with a new attachment follows. The earlier attachment row has been
        // deleted, so a key counted from the remaining rows could repeat the old one and meet the
        // bytes left behind; it has to be higher.
        s.addDoc(kind, QStringLiteral("B"), AllFolderName(), s.p->CurrentUser.UserName);
        AttachmentStore store(s.program(), kRegisters[kind]);
        QVERIFY(store.store({QStringLiteral("B"), file, QStringLiteral("f"), QStringLiteral("f.txt")}, {}) > bytes);
    }
}

// Three documents in one delete: one goes, one fails halfway and one has already disappeared. The
// failure of one must neither stop the others nor leave itself half deleted.
void TestDocumentCommands::failingDocumentIsSkippedAndNamed()
{
    TestSession s;
    s.login(s.admin);
    const QString user = s.p->CurrentUser.UserName;
    const qint64 good = s.addDoc(0, QStringLiteral("good"), AllFolderName(), user);
    const qint64 bad = s.addDoc(0, QStringLiteral("bad"), AllFolderName(), user);
    const qint64 gone = s.addDoc(0, QStringLiteral("gone"), AllFolderName(), user);
    // This row is deleted along with the document, so finding it at the end shows that the failed
    // attempt was rolled back.
    s.db().exec(QStringLiteral("INSERT INTO [DOC_P] ([NOMP], [VALUES]) VALUES ('bad', 'v')"));
    // The bad document's row refuses to go, after its other rows went.
    s.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON [LINK_DOC] WHEN old.[PARENTDOC_KOD] = %1 "
                               "BEGIN SELECT RAISE(ABORT, 'locked'); END")
                    .arg(bad));
    // The trigger fires only for a link whose parent is the bad document, so this link is what
    // makes the delete fail.
    s.db().exec(QStringLiteral("INSERT INTO [LINK_DOC] ([KOD_DOC], [PARENTDOC_KOD]) VALUES (1, ?)"), {bad});
    // All three are selected while they still exist; the row of the last one is then removed
    // behind the list's back.
    s.select(0, {good, bad, gone});
    // Deleted elsewhere meanwhile: skipped without a word.
    s.db().exec(QStringLiteral("DELETE FROM [DOC_V] WHERE [Код] = ?"), {gone});
    s.answer(QStringLiteral("Да"));
    s.commands->deleteSelected(Register::Internal);
    // A single message that names the failed document with the database's reason. The one that had
    // already gone is not mentioned.
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    QVERIFY(s.p.dialogs->messages.first().startsWith(QStringLiteral("Не удалены документы:\nbad: ")));
    QVERIFY(s.p.dialogs->messages.first().contains(QStringLiteral("locked")));
    // Only the failed document is left: "good" was deleted by the command and "gone" by the
    // statement above.
    QCOMPARE(s.count(QStringLiteral("[DOC_V]")), 1);
    // The dependent row is back, so each document is deleted as a whole or not at all.
    QCOMPARE(s.count(QStringLiteral("[DOC_P] WHERE [NOMP] = 'bad'")), 1);
    // The journal holds only what was really deleted, with no row for the failed or the vanished
    // document.
    QCOMPARE(s.journal(QStringLiteral("DOC")),
             QStringList{QStringLiteral("Удаление внутреннего документа | Удален внутренний документ good | ")
                         + QString::number(good)});
}

// The counterpart for moves: a trigger rejects the update of one row, and the other row still has
// to reach "Удалённые".
void TestDocumentCommands::failingRowOfAMoveIsSkippedAndNamed()
{
    TestSession s;
    s.login(s.admin);
    const QString user = s.p->CurrentUser.UserName;
    const qint64 good = s.addDoc(1, QStringLiteral("good"), AllFolderName(), user);
    const qint64 bad = s.addDoc(1, QStringLiteral("bad"), AllFolderName(), user);
    s.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON [LTR] WHEN old.[Nomer] = 'bad' "
                               "BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    s.select(1, {good, bad});
    s.answer(QStringLiteral("Да"));
    s.commands->moveSelectedToDeleted(Register::Correspondence);
    QCOMPARE(s.folderOf(1, good), DeletedFolderName());
    // The rejected document stays in its old folder and is named in the message with its number.
    QCOMPARE(s.folderOf(1, bad), AllFolderName());
    QCOMPARE(s.p.dialogs->messages.size(), 1);
    QVERIFY(s.p.dialogs->messages.first().startsWith(QStringLiteral("Не перемещены документы:\nbad: ")));
    // Only the completed move is recorded in the journal.
    QCOMPARE(s.journal(QStringLiteral("LTR")),
             QStringList{QStringLiteral("Поместить в папку \"Удалённые\" корреспонденцию | Корреспонденция good "
                                        "помещена в удаленные | ")
                         + QString::number(good)});
}

// Moving to "Удалённые" needs the right to change every selected document. The user can have it as
// the author, through a department in the access list or by being in the list himself.
void TestDocumentCommands::everySelectedRowPassesTheRule()
{
    QFETCH(int, kind);
    TestSession s;
    // The department "Склад" matters here: it is what lets this user change the document "listed".
    const qint64 user = s.addUser(QStringLiteral("Иванов"), QStringLiteral("Пользователь"), QStringLiteral("Склад"));
    const qint64 own = s.addDoc(kind, QStringLiteral("own"), AllFolderName(), QStringLiteral("Иванов"));
    const qint64 listed = s.addDoc(kind, QStringLiteral("listed"), AllFolderName(), QStringLiteral("Петров"));
    s.allowDepartment(kind, QStringLiteral("listed"), QStringLiteral("Склад"));
    const qint64 byUser = s.addDoc(kind, QStringLiteral("byUser"), AllFolderName(), QStringLiteral("Петров"));
    s.allowUser(kind, QStringLiteral("byUser"), user);
    const qint64 open = s.addDoc(kind, QStringLiteral("open"), AllFolderName(), QStringLiteral("Петров"));
    s.login(user);

    // An open document (empty access list) of another author fails the rule: nothing moves.
    s.select(kind, {own, open});
    s.commands->moveSelectedToDeleted(kRegisters[kind]);
    // The refusal comes before any question, and one failing row is enough to refuse the whole
    // selection.
    QCOMPARE(s.p.dialogs->messages, QStringList{kRefused});
    QCOMPARE(s.questions, QStringList());
    // "own" would have passed alone but stays where it is, so nothing is moved in part.
    QCOMPARE(s.folderOf(kind, own), AllFolderName());

    s.select(kind, {own, listed, byUser});
    s.answer(QStringLiteral("Да"));
    s.commands->moveSelectedToDeleted(kRegisters[kind]);
    // Three documents are confirmed by one question.
    QCOMPARE(firstLines(s.questions), QStringList{QStringLiteral("Поместить в папку \"Удалённые\"?")});
    for (qint64 code : {own, listed, byUser})
        QCOMPARE(s.folderOf(kind, code), DeletedFolderName());
    const QStringList j = s.journal(kind == 0 ? QStringLiteral("DOC") : QStringLiteral("LTR"));
    // One journal row for each moved document, the first of them for "own".
    QCOMPARE(j.size(), 3);
    QCOMPARE(j.first(), kind == 0 ? QStringLiteral("Поместить в папку \"Удалённые\" внутренний документ | "
                                                   "Внутрений документ own помещен в удаленные | ")
                                            + QString::number(own)
                                  : QStringLiteral("Поместить в папку \"Удалённые\" корреспонденцию | "
                                                   "Корреспонденция own помещена в удаленные | ")
                                            + QString::number(own));
}

// Calls the drop handler directly, without mouse events, and shows that the target decides:
// "Удалённые" follows the rule for changing a document and writes the journal, another folder does
// neither.
void TestDocumentCommands::dropOnDeletedTakesTheRule()
{
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 own = s.addDoc(0, QStringLiteral("own"), AllFolderName(), QStringLiteral("Иванов"));
    const qint64 foreign = s.addDoc(0, QStringLiteral("foreign"), AllFolderName(), QStringLiteral("Петров"));
    s.addFolder(0, QStringLiteral("Архив"));
    s.login(user);
    s.commands->DropRowsOnFolder(Register::Internal, {foreign}, DeletedFolderName());
    QCOMPARE(s.p.dialogs->messages, QStringList{kRefused});
    QCOMPARE(s.folderOf(0, foreign), AllFolderName());

    s.answer(QStringLiteral("Да"));
    s.commands->DropRowsOnFolder(Register::Internal, {own}, DeletedFolderName());
    // For a single document the first line names it instead of giving a count, and the list of
    // documents still follows.
    QCOMPARE(s.questions, QStringList{QStringLiteral("Переместить документ №own в папку \"Удалённые\"\n№ own")});
    QCOMPARE(s.folderOf(0, own), DeletedFolderName());
    QCOMPARE(s.journal(QStringLiteral("DOC")).size(), 1);

    // Another folder: no rule, no journal row; "Все" is no target.
    s.answer(QStringLiteral("Да"));
    // Moves "own" out of "Удалённые" together with a document of another author, which the same
    // user was refused above.
    s.commands->DropRowsOnFolder(Register::Internal, {own, foreign}, QStringLiteral("Архив"));
    QCOMPARE(firstLines(s.questions).last(), QStringLiteral("Переместить 2 в папку \"Архив\""));
    QCOMPARE(s.folderOf(0, foreign), QStringLiteral("Архив"));
    // Still the one row written by the move to "Удалённые".
    QCOMPARE(s.journal(QStringLiteral("DOC")).size(), 1);
    s.commands->DropRowsOnFolder(Register::Internal, {own}, AllFolderName());
    // Two questions so far, one for each accepted drop. The drop on "Все" has added none.
    QCOMPARE(s.questions.size(), 2);

    // A user without deletions reaches "Удалённые" by no way.
    s.setRestriction(user, QStringLiteral("IS_DOC_DEL"));
    // Logs in again so that the session starts with the restriction in place.
    s.login(user);
    s.commands->DropRowsOnFolder(Register::Internal, {own}, DeletedFolderName());
    // Being the author no longer helps: the restriction on deletions comes before authorship.
    QCOMPARE(s.p.dialogs->messages.last(), kRefused);
    QCOMPARE(s.folderOf(0, own), QStringLiteral("Архив"));
}

// Rows another program drops on a folder (its drag names any keys, in the list's format): only the documents the
// user may open move, and a drop of hidden ones alone asks nothing.
void TestDocumentCommands::forgedDropMovesOnlyWhatTheUserMayOpen()
{
    TestSession s;
    const HiddenDocuments h(s.db(), 0);
    s.addFolder(0, QStringLiteral("Архив"));
    s.login(h.user);
    s.openFolder(0, AllFolderName());
    // visualRect() gives a usable position only when the tree is laid out, so the form is shown
    // before the node is looked up.
    s.form().show();
    QTreeView* tree = s.form().docFolderTree;
    const QModelIndex node = s.r().docFolders->model()->indexOfName(QStringLiteral("Архив"));
    tree->scrollTo(node);
    const QPoint at = tree->visualRect(node).center();
    // Builds the bytes a grid would put into a drag. The values must be written in the order and
    // types the receiving side reads, and the stream version is fixed because the encoding depends
    // on it.
    const auto forged = [&](const QStringList& numbers) {
        QVariantList keys;
        for (const QString& number : numbers)
            keys << h.code.value(number);
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint16(1) << s.grid(0)->objectName() << keys;
        auto* mime = new QMimeData;
        mime->setData(Grid::dragMimeType(), payload);
        // The pointer is handed over to the caller, who has to keep it alive through the drop,
        // since the events only refer to the data.
        return std::unique_ptr<QMimeData>(mime);
    };
    // Plays the enter and the drop as two events. They go to the viewport, because that is where
    // item views receive drags.
    const auto drop = [&](const QMimeData* mime) {
        QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(at), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
        QCoreApplication::processEvents();  // the drop answers after the drag has ended
    };
    const std::unique_ptr<QMimeData> hidden = forged({QStringLiteral("SECRET-1")});
    drop(hidden.get());
    // With nothing left that the user may open there is nothing to confirm, so the drop ends in
    // silence and the document stays in its folder.
    QVERIFY(s.questions.isEmpty());
    QCOMPARE(s.folderOf(0, h.code.value(QStringLiteral("SECRET-1"))), AllFolderName());

    s.answer(QStringLiteral("Да"));
    // Hidden and open documents in one drop, so the filtering has to happen document by document.
    const std::unique_ptr<QMimeData> all = forged(h.refused + h.mayOpen);
    drop(all.get());
    // The move happens some time after the drop event, so the check is repeated until it succeeds
    // or times out.
    QTRY_COMPARE(s.folderOf(0, h.code.value(QStringLiteral("OPEN-1"))), QStringLiteral("Архив"));
    // The count is 2, OPEN-1 and CASE-1, although the drag named more. The number in the question
    // must not reveal that there were others.
    QCOMPARE(firstLines(s.questions), QStringList{QStringLiteral("Переместить 2 в папку \"Архив\"")});
    QCOMPARE(s.folderOf(0, h.code.value(QStringLiteral("CASE-1"))), QStringLiteral("Архив"));
    for (const QString& number : h.refused) {
        QVERIFY2(s.folderOf(0, h.code.value(number)) != QStringLiteral("Архив"), qPrintable(number));
        QVERIFY2(!s.questions.constFirst().contains(number), qPrintable(number));  // the question names none of them
    }
}

// The move itself leaves out, in its transaction, the documents the user may not open, and into "Удалённые" those
// he may not change; a hidden document is counted, not named.
void TestDocumentCommands::moveChecksTheDocumentsInItsTransaction()
{
    QFETCH(int, kind);
    TestSession s;
    const HiddenDocuments h(s.db(), kind);
    s.addFolder(kind, QStringLiteral("Архив"));
    s.login(h.user);
    QVariantList codes;
    for (const QString& number : h.numbers())
        codes << h.code.value(number);
    // The store is called directly, without the commands' checks and questions, so that only its
    // own checks can keep a document back.
    DocumentStore store(s.program(), kRegisters[kind]);
    // The answer lists what was not moved. The four hidden documents share one entry with their
    // count and no numbers.
    QCOMPARE(store.moveToFolder(codes, QStringLiteral("Архив")), QStringList{QStringLiteral("Недоступные Вам документы: 4")});
    // Compares two truth values for each document: it is in "Архив" exactly when the user may open
    // it.
    for (const QString& number : h.numbers())
        QVERIFY2((s.folderOf(kind, h.code.value(number)) == QStringLiteral("Архив")) == h.mayOpen.contains(number),
                 qPrintable(number));

    // OPEN-1 opens to all but changes only for its author or a listed user.
    QCOMPARE(store.moveToFolder(codes, DeletedFolderName()),
             (QStringList{QStringLiteral("Недоступные Вам документы: 4"), QStringLiteral("OPEN-1: ") + kRefused}));
    // CASE-1 names the user as its author in another letter case, which is enough for the right to
    // change it.
    QCOMPARE(s.folderOf(kind, h.code.value(QStringLiteral("CASE-1"))), DeletedFolderName());
    QCOMPARE(s.folderOf(kind, h.code.value(QStringLiteral("OPEN-1"))), QStringLiteral("Архив"));
    // Only CASE-1 reached "Удалённые"; the two earlier moves into "Архив" wrote nothing to the
    // journal.
    QCOMPARE(s.journal(s.reg(kind).cardJournalTag).size(), 1);
}

// Checks which folders the picker offers, then moves two documents through it, and finally that a
// guest is refused.
void TestDocumentCommands::pickerOffersOpenFoldersAndMoves()
{
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Иванов"));
    const qint64 other = s.addUser(QStringLiteral("Петров"));
    const qint64 guest = s.addUser(QStringLiteral("Гость1"), QStringLiteral("Гость"));
    const qint64 archive = s.addFolder(0, QStringLiteral("Архив"));
    s.addFolder(0, QStringLiteral("2024"), archive);
    const qint64 closed = s.addFolder(0, QStringLiteral("Закрытая"));
    // Giving the folder an access list with another user in it closes it to the one who logs in.
    s.allowFolder(0, closed, other);
    s.addFolder(0, QStringLiteral("Внутри закрытой"), closed);
    const qint64 a = s.addDoc(0, QStringLiteral("a"), AllFolderName(), QStringLiteral("Петров"));
    const qint64 b = s.addDoc(0, QStringLiteral("b"), AllFolderName(), QStringLiteral("Петров"));
    s.login(user);
    s.select(0, {a, b});
    QStringList shown;
    // The handler plays the user: it notes down the whole tree, puts the focus on "2024" and
    // confirms. The names are collected by reference for the check after the command.
    s.p.dialogs->onModal([&](QDialog& d) {
        auto& picker = static_cast<FolderChooser&>(d);
        const auto* model = static_cast<QStandardItemModel*>(picker.tree->model());
        // Held in a std::function because the lambda has to call itself. Each name is prefixed
        // with the path to it, which records where in the tree the folder is.
        std::function<void(const QModelIndex&, const QString&)> walk = [&](const QModelIndex& parent, const QString& path) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex i = model->index(r, 0, parent);
                shown << path + i.data().toString();
                walk(i, path + i.data().toString() + QLatin1Char('/'));
            }
        };
        walk({}, QString());
        // The search goes below the top level, since "2024" lies inside "Архив". Without a hit,
        // value(0) gives an invalid index and not an access past the end.
        picker.tree->setCurrentIndex(model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("2024"), 1,
                                                  Qt::MatchRecursive)
                                         .value(0));
        picker.chooseFocusedFolder();
    });
    s.answer(QStringLiteral("Да"));
    s.commands->moveSelectedToOtherFolder(Register::Internal);
    // Sorted so that the comparison covers the folders and their places but not the order of the
    // branches.
    shown.sort();
    // The closed folder is missing, while the open one inside it is offered at the top level, as
    // the lack of a path shows.
    QCOMPARE(shown, (QStringList{QStringLiteral("Архив"), QStringLiteral("Архив/2024"), QStringLiteral("Внутри закрытой"),
                                 AllFolderName(), DeletedFolderName()}));
    QCOMPARE(firstLines(s.questions), QStringList{QStringLiteral("Переместить 2 в папку \"2024\"")});
    // Both documents were written by another user, yet an ordinary folder accepts them without the
    // author rule.
    QCOMPARE(s.folderOf(0, a), QStringLiteral("2024"));
    QCOMPARE(s.folderOf(0, b), QStringLiteral("2024"));

    // A guest moves nothing.
    s.login(guest);
    s.select(0, {a});
    s.commands->moveSelectedToOtherFolder(Register::Internal);
    QCOMPARE(s.p.dialogs->messages.last(), kRefused);
    QCOMPARE(s.folderOf(0, a), QStringLiteral("2024"));
}

// Takes the drag data from the grid itself, so it shows that what a list puts into a drag is
// accepted by the tree and ends in a move.
void TestDocumentCommands::rowsDraggedOntoATreeNode()
{
    TestSession s;
    s.login(s.admin);
    s.addFolder(0, QStringLiteral("Архив"));
    const qint64 a = s.addDoc(0, QStringLiteral("a"), AllFolderName(), s.p->CurrentUser.UserName);
    // The drag data is made from the selected rows, so the selection has to come first.
    s.select(0, {a});
    s.form().show();
    QTreeView* tree = s.form().docFolderTree;
    const QModelIndex node = s.r().docFolders->model()->indexOfName(QStringLiteral("Архив"));
    tree->scrollTo(node);
    const QPoint at = tree->visualRect(node).center();
    // The test owns the data and keeps it to the end, since both events hold only a pointer to it.
    std::unique_ptr<QMimeData> mime(s.grid(Register::Internal)->dragData());
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    s.answer(QStringLiteral("Да"));
    QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    // Waits, because the question and the move come after the drop event has been handled.
    QTRY_COMPARE(s.folderOf(0, a), QStringLiteral("Архив"));
    QCOMPARE(firstLines(s.questions), QStringList{QStringLiteral("Переместить документ №a в папку \"Архив\"")});
}

// "Выгрузка файлов документа" of a list opens the export for the focused document of that list's register only.
void TestDocumentCommands::exportOpensTheRowsRegister()
{
    QFETCH(int, kind);
    TestSession s;
    s.login(s.admin);
    // A second document in the list, so that exporting the wrong row would show up in the result.
    s.addDoc(kind, QStringLiteral("OTHER"), QStringLiteral("Все"));
    const qint64 code = s.addDoc(kind, QStringLiteral("DOC"), QStringLiteral("Все"));
    s.select(kind, {code});
    // Starts with the wrong answer, as allRows does with -1. If the handler never ran, the
    // comparisons below would fail instead of passing by chance.
    bool internal = kind != 0;
    QList<QPair<qint64, QString>> documents;
    int allRows = -1;
    // The values are copied out while the dialog is open, because it may no longer exist once the
    // command has returned.
    s.p.dialogs->onModal([&](QDialog& d) {
        auto* dialog = qobject_cast<AttachmentExportDialog*>(&d);
        QVERIFY(dialog);
        internal = dialog->DocumentRegister == Register::Internal;
        documents = dialog->Documents;
        allRows = dialog->AllRows;
    });
    // Forgets the dialogs opened so far, so that the list compared below holds only the one from
    // the export.
    s.p.dialogs->modals.clear();
    s.commands->exportSelectedFiles(kRegisters[kind]);
    QCOMPARE(s.p.dialogs->modals, QStringList{QStringLiteral("TDogExportFolder")});
    QCOMPARE(internal, kind == 0);
    // Only the selected document, as its Код together with its string key.
    QCOMPARE(documents, (QList<QPair<qint64, QString>>{{code, QStringLiteral("DOC")}}));
    QCOMPARE(allRows, 0);
}

// Rows another workstation deleted: "Обновить" keeps only the chosen rows still there (none when none is), the
// questions name what they act on and what is gone, and no command falls back on a row nobody chose.
void TestDocumentCommands::rowsDeletedOnAnotherWorkstation()
{
    QFETCH(int, kind);
    TestSession s;
    const RegisterInfo& info = s.reg(kind);
    // Never chosen by the test. As the row a careless fallback would land on, it has to survive
    // every command below.
    const qint64 first = s.addDoc(kind, QStringLiteral("0first"), AllFolderName());
    const qint64 a = s.addDoc(kind, QStringLiteral("a"), AllFolderName());
    const qint64 b = s.addDoc(kind, QStringLiteral("b"), AllFolderName());
    const qint64 c = s.addDoc(kind, QStringLiteral("c"), AllFolderName());
    // Only b gets a name, so the question must show the name for b and just the number for c.
    s.db().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE [Код] = ?")
                    .arg(sqlName(info.table), kind == 0 ? QStringLiteral("[NAMEDOC1]") : QStringLiteral("[Opis1]")),
                {QStringLiteral("Договор поставки"), b});
    s.login(s.admin);
    // Deletes the row directly in the table without telling the list, which is how a delete on
    // another workstation looks from here.
    const auto gone = [&](qint64 code) {
        s.db().exec(QStringLiteral("DELETE FROM %1 WHERE [Код] = ?").arg(sqlName(info.table)), {code});
    };
    // Presses the register's real refresh button, then waits for the rows, because the selection
    // can be judged only when they are loaded.
    const auto refresh = [&] {
        s.form().findChild<QToolButton*>(kind == 0 ? QStringLiteral("RzToolButton51") : QStringLiteral("RefreshLtr"))
            ->click();
        s.grid(kind)->finishLoad();
    };
    Grid* g = s.grid(kind);

    // Three chosen, the focused one deleted elsewhere: the question names the two left and the one gone.
    s.select(kind, {a, b, c});
    gone(a);
    s.answer(QStringLiteral("Отмена"));
    s.commands->deleteSelected(kRegisters[kind]);
    // The count 2 covers the documents still there. The vanished one appears only in the last
    // line, as a number without a name.
    QCOMPARE(s.questions, QStringList{QStringLiteral("Удалить документ?\nДокументов: 2\n№ b «Договор поставки»\n№ c\n"
                                                     "Удалены на другом рабочем месте (не затрагиваются): 1")});

    // "Обновить": the two left stay chosen, the focus on the first of them, not on the list's first row.
    refresh();
    QCOMPARE(g->selectedKeys(), (QVariantList{b, c}));
    QCOMPARE(g->currentKey(), QVariant(b));

    // None of the chosen left: nothing is chosen, and "Удалить" asks nothing and deletes nothing.
    gone(b);
    gone(c);
    refresh();
    QCOMPARE(g->selectedKeys(), QVariantList());
    s.questions.clear();
    // Three commands with nothing chosen. None may ask a question or turn to the first row, which
    // is the only one left.
    s.commands->deleteSelected(kRegisters[kind]);
    s.commands->moveSelectedToDeleted(kRegisters[kind]);
    s.commands->copySelected(kRegisters[kind]);
    QCOMPARE(s.questions, QStringList());
    // The one remaining row is "0first", so nothing was deleted and no copy was added.
    QCOMPARE(s.count(sqlName(info.table)), 1);
    QCOMPARE(s.folderOf(kind, first), AllFolderName());

    // Without "Обновить": a command on rows deleted elsewhere says so and does nothing.
    const qint64 d = s.addDoc(kind, QStringLiteral("d"), AllFolderName());
    // Selected while it still exists and deleted right after, so the list goes on showing a row
    // that the table no longer has.
    s.select(kind, {d});
    gone(d);
    s.p.dialogs->messages.clear();
    s.commands->copySelected(kRegisters[kind]);
    s.commands->deleteSelected(kRegisters[kind]);
    // One message from each of the two commands, and no question before it.
    QCOMPARE(s.p.dialogs->messages, (QStringList{QStringLiteral("Документ удалён на другом рабочем месте."),
                                                 QStringLiteral("Документ удалён на другом рабочем месте.")}));
    QCOMPARE(s.questions, QStringList());
    // Again just "0first": the copy command has not created a document from the vanished row.
    QCOMPARE(s.count(sqlName(info.table)), 1);
}

// Supplies main() with a QApplication, which the form and its widgets need. The moc include that
// follows is required because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestDocumentCommands)
#include "test_document_commands.moc"
