// Writing a document's stored files into folders: the folder names, files that never replace one already there,
// names from the database kept inside the chosen folder, links and missing bytes.

#include "cards/attachment_export.h"
#include "cards/attachment_store.h"
#include "fixtures/logged_in.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The common setting of the export tests: an administrator's session with the file database open,
// the export dialog, a folder for source files and a target folder. The dialog is found among the
// program's windows and is not owned here.
struct Frame {
    Frame()
    {
        s.login(s.admin);
        s.p->openFileDb(QString(), s.inst.file(QStringLiteral("BASEFILE.FDB")));
        dialog = s.p->windows().find<AttachmentExportDialog>(QStringLiteral("TDogExportFolder"));
    }
    // Returns the row id. The export needs it together with the string key, which is stored in NOM
    // and links the document to its attachments.
    qint64 addDoc(const QString& key, const QString& number, const QString& date)
    {
        s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK) VALUES (?, ?, ?, 'Все')"),
                    {key, number, date});
        return s.db().lastInsertId();
    }
    // Stores the bytes through the same AttachmentStore the program uses and returns the id of the
    // stored file. Every call reuses one source file, which WriteOnly empties first; the
    // attachment's name comes from row.name, so names that are no valid file names can be tested.
    qint64 attach(const QString& key, const QString& name, const QByteArray& bytes)
    {
        const QString source = sources.filePath(QStringLiteral("src"));
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // Closing flushes the buffered bytes to disk, so that the store reads the complete file.
        f.close();
        AttachmentStore store(*s.p, Register::Internal);
        AttachmentStore::Row row;
        row.owner = key;
        row.path = source;
        row.name = name;
        return store.store(row, {});
    }
    // Runs one export into the out folder and returns only the messages of that run. Current is an
    // index into the list, so 0 means its first document.
    QStringList exportTo(const QList<QPair<qint64, QString>>& docs, int allRows)
    {
        dialog->Documents = docs;
        dialog->Current = 0;
        dialog->DocumentRegister = Register::Internal;
        dialog->AllRows = allRows;
        // QVERIFY cannot be used in a function that returns a value. Stopping here also keeps a
        // wrong selection from writing files into some other folder.
        dialog->selectFolder(out.path());
        if (dialog->selectedFolder() != out.path())
            qFatal("the folder was not selected");
        s.p.dialogs->messages.clear();
        dialog->exportAttachments();
        return s.p.dialogs->messages;
    }
    // Builds the expected folder name from label, document date and today's date: "15_2024" and
    // "01.02.2024" give "15_2024 от 01.02.2024 " followed by today. The label is passed as it
    // should look on disk, with replacements already made.
    QString folderOf(const QString& label, const QString& date) const
    {
        return out.filePath(label + QStringLiteral(" от ") + date + QLatin1Char(' ')
                            + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    }
    LoggedInSession s;
    AttachmentExportDialog* dialog = nullptr;
    QTemporaryDir sources;
    QTemporaryDir out{QDir::homePath() + QStringLiteral("/export-test-XXXXXX")};  // under the tree's root
};

// The marker text tells a file that cannot be opened from one that is empty.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

class TestAttachmentExport : public QObject {
    Q_OBJECT
private slots:
    void oneDocument();
    void wholeList();
    void writesAfterStop();
    void reachesFoldersOutsideTheHomeFolder();
};

void TestAttachmentExport::oneDocument()
{
    Frame f;
    // The slash in the number cannot be part of a folder name; the export is expected to turn
    // "15/2024" into "15_2024".
    const qint64 doc = f.addDoc(QStringLiteral("K1"), QStringLiteral("15/2024"), QStringLiteral("01.02.2024"));
    f.attach(QStringLiteral("K1"), QStringLiteral("a.txt"), "first");
    f.attach(QStringLiteral("K1"), QStringLiteral("../evil.txt"), "evil");
    const qint64 gone = f.attach(QStringLiteral("K1"), QStringLiteral("gone.txt"), "gone");
    // Only the bytes are removed and the attachment's row stays, which gives a listed file with
    // nothing to write. The export must name it and still write the others.
    f.s.p->fileDb().deleteFile(FileDatabase::Table::Doc, gone);
    f.s.p->fileDb().commit();
    // A link has an address but no stored bytes, so it is entered directly and must produce no
    // file.
    f.s.db().exec(QStringLiteral("INSERT INTO DOC_F (NOMF, DOP1, IS_LINK) VALUES ('K1', 'https://example.ru', 1)"));

    const QStringList messages = f.exportTo({{doc, QStringLiteral("K1")}}, 0);
    QCOMPARE(messages.value(0), QStringLiteral("Выгрузка завершена!"));
    QVERIFY(messages.value(1).contains(QStringLiteral("gone.txt")));
    const QString folder = f.folderOf(QStringLiteral("15_2024"), QStringLiteral("01.02.2024"));
    QCOMPARE(bytesOf(folder + QStringLiteral("/a.txt")), QByteArray("first"));
    QCOMPARE(bytesOf(folder + QStringLiteral("/.._evil.txt")), QByteArray("evil"));
    // Four attachments leave two files. The Hidden flag is needed to count ".._evil.txt", because
    // names starting with a dot are hidden on Unix.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no link, no temporary file
    // This is where "../evil.txt" would land if the name were used unchanged: one level above the
    // document's folder.
    QVERIFY(!QFileInfo::exists(f.out.filePath(QStringLiteral("evil.txt"))));

    // The same day again: the first copies stay, the second ones get a random prefix.
    QFile first(folder + QStringLiteral("/a.txt"));
    // Changed content makes an overwrite visible; with the original bytes a replaced file would
    // look the same as a kept one.
    first.open(QIODevice::WriteOnly);
    first.write("edited by the user");
    first.close();
    f.exportTo({{doc, QStringLiteral("K1")}}, 0);
    QCOMPARE(bytesOf(folder + QStringLiteral("/a.txt")), QByteArray("edited by the user"));
    const QStringList copies = QDir(folder).entryList({QStringLiteral("*_ a.txt")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(bytesOf(folder + QLatin1Char('/') + copies.first()), QByteArray("first"));
}

void TestAttachmentExport::wholeList()
{
    Frame f;
    const qint64 a = f.addDoc(QStringLiteral("KA"), QStringLiteral("1"), QStringLiteral("02.03.2024"));
    const qint64 b = f.addDoc(QStringLiteral("KB"), QString(), QStringLiteral("03.03.2024"));
    // Both documents hold a file of the same name. Each goes into its own folder, so neither gets
    // a prefix.
    f.attach(QStringLiteral("KA"), QStringLiteral("x.pdf"), "A");
    f.attach(QStringLiteral("KB"), QStringLiteral("x.pdf"), "B");
    const QList<QPair<qint64, QString>> list{{a, QStringLiteral("KA")}, {b, QStringLiteral("KB")}};
    QCOMPARE(f.exportTo(list, 1), QStringList{QStringLiteral("Выгрузка завершена!")});
    QCOMPARE(bytesOf(f.folderOf(QStringLiteral("1"), QStringLiteral("02.03.2024")) + QStringLiteral("/x.pdf")),
             QByteArray("A"));
    // No number: the string key names the folder.
    QCOMPARE(bytesOf(f.folderOf(QStringLiteral("KB"), QStringLiteral("03.03.2024")) + QStringLiteral("/x.pdf")),
             QByteArray("B"));

    // Only the current document without the all-rows flag.
    QTemporaryDir other(QDir::homePath() + QStringLiteral("/export-test-XXXXXX"));
    // exportTo is not used here, since it sets Current to 0 and exports to the shared folder.
    // Current 1 with AllRows 0 must give one folder, that of the second document.
    f.dialog->Documents = list;
    f.dialog->Current = 1;
    f.dialog->AllRows = 0;
    f.dialog->selectFolder(other.path());
    f.dialog->exportAttachments();
    QCOMPARE(QDir(other.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void TestAttachmentExport::writesAfterStop()
{
    // The files are read in one read-only transaction of the file database: stopped after the first file, the
    // export must leave none open, or the next write of the bytes fails in it.
    Frame f;
    const qint64 doc = f.addDoc(QStringLiteral("KS"), QStringLiteral("7"), QStringLiteral("04.03.2024"));
    f.attach(QStringLiteral("KS"), QStringLiteral("one.txt"), "1");
    f.attach(QStringLiteral("KS"), QStringLiteral("two.txt"), "2");
    // The slot runs directly inside exportAttachments when the bar reaches 1, so the stop arrives
    // after the first of two files and before the second.
    QObject::connect(f.dialog->barFiles, &QProgressBar::valueChanged, f.dialog, [&f](int value) {
        if (value == 1)
            f.dialog->cancelOrClose();
    });
    // A stopped export gives no message, not even the one about completion.
    QCOMPARE(f.exportTo({{doc, QStringLiteral("KS")}}, 0), QStringList());
    const QString folder = f.folderOf(QStringLiteral("7"), QStringLiteral("04.03.2024"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("one.txt")});

    // This write is the real check: it needs the file database free of the export's read-only
    // transaction, and the bytes are then read back.
    const qint64 added = f.attach(QStringLiteral("KS"), QStringLiteral("three.txt"), "3");
    QCOMPARE(f.s.p->fileDb().readFile(FileDatabase::Table::Doc, added), std::optional<QByteArray>("3"));
    f.s.p->fileDb().commit();
}

// The tree starts at the home folder but reaches every folder of the disk: the user opens the folders down to one
// outside the home folder (here under the temporary folder, as a stick under /media), picks it and exports there.
void TestAttachmentExport::reachesFoldersOutsideTheHomeFolder()
{
    Frame f;
    QTemporaryDir outside(QDir::tempPath() + QStringLiteral("/stick-XXXXXX"));
    // The test proves nothing unless the folder lies outside home. The added slash compares whole
    // folder names, so "/home/u2" does not count as inside "/home/u".
    QVERIFY(!outside.path().startsWith(QDir::homePath() + QLatin1Char('/')));
    const qint64 doc = f.addDoc(QStringLiteral("K7"), QStringLiteral("7"), QStringLiteral("05.05.2024"));
    f.attach(QStringLiteral("K7"), QStringLiteral("b.txt"), "bytes");
    f.dialog->Documents = {{doc, QStringLiteral("K7")}};
    f.dialog->Current = 0;
    f.dialog->DocumentRegister = Register::Internal;
    f.dialog->AllRows = 0;
    f.dialog->resize(560, 520);
    f.dialog->show();
    // The mouse clicks below need real row positions, which exist only once the window is shown
    // and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(f.dialog));
    QTreeView* tree = f.dialog->folderTree;
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    QVERIFY(model);
    QCOMPARE(f.dialog->selectedFolder(), QDir::homePath());

    // Open each folder of the path from the top of the tree, as by clicks on their arrows, then click the last.
    QStringList parts = QDir::cleanPath(outside.path()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QModelIndex at;
    // The root folder is looked up by path among the top rows, because its position there is not
    // assumed. If it is missing, the index stays invalid and the next check stops the test.
    for (int i = 0; i < tree->model()->rowCount(tree->rootIndex()); ++i)
        if (model->filePath(tree->model()->index(i, 0, tree->rootIndex())) == QDir::rootPath())
            at = tree->model()->index(i, 0, tree->rootIndex());
    QVERIFY2(at.isValid(), "the root folder is not in the tree");
    // QFileSystemModel reads folders in the background, so the children of an expanded row appear
    // later. Each level is polled for up to 5 seconds until its name turns up: "/tmp/stick-ab" is
    // followed as "tmp", then "stick-ab".
    for (const QString& part : parts) {
        tree->expand(at);
        QModelIndex next;
        QTRY_VERIFY_WITH_TIMEOUT((next = [&] {
                                     for (int i = 0; i < model->rowCount(at); ++i)
                                         if (model->fileName(model->index(i, 0, at)) == part)
                                             return model->index(i, 0, at);
                                     return QModelIndex();
                                 }())
                                     .isValid(),
                                 5000);
        at = next;
    }
    // The click uses viewport coordinates, so the row has to be scrolled into view first or the
    // click would miss it.
    tree->scrollTo(at);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at).center());
    QCOMPARE(f.dialog->selectedFolder(), outside.path());
    f.s.p.dialogs->messages.clear();
    // The real button is clicked here, so its connection to the export is tested along with the
    // folder choice.
    QTest::mouseClick(f.dialog->btnExport, Qt::LeftButton);
    QCOMPARE(f.s.p.dialogs->messages.value(0), QStringLiteral("Выгрузка завершена!"));
    const QString folder = outside.filePath(QStringLiteral("7 от 05.05.2024 ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(bytesOf(folder + QStringLiteral("/b.txt")), QByteArray("bytes"));
    f.dialog->hide();
}

QTEST_MAIN(TestAttachmentExport)
#include "test_attachment_export.moc"
