// Documents from files on disk: one per folder or per file, numbered by the type or the register, files that
// cannot be read skipped and named.

#include "fixtures/logged_in.h"
#include "platform_ui/grid/grid.h"
#include "registers/folder_tree.h"
#include "reports/group_creation.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>

namespace {

// Creates the file or replaces its contents. The QFile closes when the function returns, so the
// bytes are written out before a folder is listed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Logs in, selects the folder "Все" in the internal register and prepares two folders on disk: A
// with two text files, B with one and a named pipe. The disk folder is a member, so it exists
// before the constructor body fills it and is deleted with the Frame.
struct Frame {
    Frame()
    {
        s.login(s.admin);
        s.p->openFileDb(QString(), s.inst.file(QStringLiteral("BASEFILE.FDB")));
        FolderTree* tree = s.r().folders(Register::Internal);
        // Reloaded before the selection, so that the index of "Все" is looked up in the current
        // tree. The created documents are later expected in this folder.
        tree->reload(s.db(), tree->focusedKey());
        tree->view()->setCurrentIndex(tree->model()->indexOfName(QStringLiteral("Все")));
        w = s.p->windows().find<GroupCreationWindow>(QStringLiteral("TFormAddGroupDoc"));
        QDir(disk.path()).mkpath(QStringLiteral("A"));
        QDir(disk.path()).mkpath(QStringLiteral("B"));
        writeFile(disk.filePath(QStringLiteral("A/1.txt")), "one");
        writeFile(disk.filePath(QStringLiteral("A/2.txt")), "two");
        writeFile(disk.filePath(QStringLiteral("B/3.txt")), "three");
        ::mkfifo(QFile::encodeName(disk.filePath(QStringLiteral("B/pipe"))).constData(), 0600);
    }
    // Opens the window for internal documents and lists B, then A.
    void list(const std::function<void()>& whileOpen)
    {
        // The handler has to be registered before open(), because it does its work while the
        // window is open. It keeps its own copy of whileOpen, and the checks that follow list()
        // rely on it having run.
        s.p.dialogs->onModal([this, whileOpen](QDialog&) {
            w->setCurrentFolder(disk.filePath(QStringLiteral("B")));
            w->addFolderFiles();
            w->setCurrentFolder(disk.filePath(QStringLiteral("A")));
            w->addFolderFiles();
            whileOpen();
        });
        w->open(0);
    }
    int count(const QString& sql) { return s.db().scalar(sql).toInt(); }
    LoggedInSession s;
    GroupCreationWindow* w = nullptr;
    QTemporaryDir disk;
};

}  // namespace

class TestGroupCreation : public QObject {
    Q_OBJECT
private slots:
    void oneDocumentPerFolder();
    void oneDocumentPerFileNumberedByType();
};

void TestGroupCreation::oneDocumentPerFolder()
{
    Frame f;
    const int before = f.count(QStringLiteral("SELECT COUNT(*) FROM DOC_V"));
    f.list([&] {
        // A/1.txt, A/2.txt and B/3.txt. Opening a named pipe for reading would wait until
        // something wrote to it, so the listing must leave it out.
        QCOMPARE(f.w->rows().size(), size_t(3));  // no pipe
        // B was added first, so A at the front shows that the rows are ordered by folder and not
        // by the order of adding.
        QCOMPARE(f.w->rows().front().dirname, QDir::cleanPath(f.disk.filePath(QStringLiteral("A"))));  // sorted
        QCOMPARE(f.w->UpdateGroupCount(), 2);
        // The row for 3.txt is already in the list, so the loss comes to light only when the
        // documents are created.
        QFile::remove(f.disk.filePath(QStringLiteral("B/3.txt")));  // vanished before creation
        f.w->createDocuments();
    });
    // The success message comes first and the one naming the skipped file second. value() gives an
    // empty string when a message is absent, so the comparison fails instead of reading past the
    // end.
    QCOMPARE(f.s.p.dialogs->messages.value(0), QStringLiteral("Документы добавлены!"));
    QVERIFY(f.s.p.dialogs->messages.value(1).contains(QStringLiteral("3.txt")));
    // B's only file vanished: one document, with A's two files.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM DOC_V")), before + 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM DOC_F f JOIN DOC_V v ON v.NOM = f.NOMF WHERE v.PAPK = 'Все'")),
             2);
}

void TestGroupCreation::oneDocumentPerFileNumberedByType()
{
    Frame f;
    // The counter stands at 4, so three documents take А-5, А-6 and А-7 and leave it at 7.
    f.s.db().exec(QStringLiteral("INSERT INTO Vid_ltr (VID, TYPEDOC, AUTONUM, prefDo, lastNumber) VALUES ('Акт', -1, 1, 'А-', 4)"));
    f.list([&] {
        // click() acts as the user would and emits clicked(), which setChecked() does not. One
        // document per file makes three.
        f.w->rbFiles->click();
        QCOMPARE(f.w->lblCount->text(), QStringLiteral("Будет создано документов: 3"));
        f.w->comboType->setEditText(QStringLiteral("Акт"));
        f.w->createDocuments();
    });
    // The whole list is compared: with no file skipped there must be no second message.
    QCOMPARE(f.s.p.dialogs->messages, QStringList{QStringLiteral("Документы добавлены!")});
    QStringList numbers;
    for (const QVariantList& row :
         f.s.db().select(QStringLiteral("SELECT NOMER_DOC FROM DOC_V WHERE TIPDOC = 'Акт' ORDER BY [Код]")).rows)
        numbers << row.at(0).toString();
    QCOMPARE(numbers, (QStringList{QStringLiteral("А-5"), QStringLiteral("А-6"), QStringLiteral("А-7")}));
    QCOMPARE(f.count(QStringLiteral("SELECT lastNumber FROM Vid_ltr WHERE VID = 'Акт'")), 7);
    // Each document must have a key of its own, or the files of one would show up under another.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(DISTINCT NOM) FROM DOC_V WHERE TIPDOC = 'Акт'")), 3);
}

QTEST_MAIN(TestGroupCreation)
#include "test_group_creation.moc"
