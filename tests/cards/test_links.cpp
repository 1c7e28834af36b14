/*
 * Tests how linked documents are added, listed, removed and chosen, by driving document cards and
 * the picker without a user. Each test builds its own TestSession, fills its database with
 * documents, folders and access rows, then acts through a card's LinksSection, through
 * DocumentPicker, or through the link functions directly. Results are read from two places, the
 * grids and the link tables, because one link is stored as two rows that can exist independently.
 * Answers to modal dialogs must be queued before the click that opens them. Throughout, kind 0 is
 * an internal document and kind 1 is correspondence.
 */
#include "cards/document_card.h"
#include "cards/document_picker.h"
#include "cards/section_links.h"
#include "cards/section_main.h"
#include "core/program.h"
#include "fixtures/card_session.h"
#include "fixtures/hidden_documents.h"
#include "platform_ui/grid/grid.h"
#include "registers/document_links.h"
#include "registers/folder_tree.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>

namespace {

struct TestSession : CardSession {
    qint64 addDoc(const QString& number, const QString& folder = QStringLiteral("Все"))
    {
        // NOM is the number with "d" in front, so "Д-3" is stored as "dД-3". The access rows
        // inserted into DOPTAB2 by the tests name a document by that value, so the prefix must
        // stay the same in both places.
        db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, PAPK) VALUES (?, ?, ?)"),
                  {QStringLiteral("d") + number, number, folder});
        return db().lastInsertId();
    }
    qint64 addLtr(const QString& number, const QString& folder = QStringLiteral("Все"))
    {
        // Correspondence has its own table and key sequence, so its key can equal that of an
        // internal document. A key identifies a document only together with its kind.
        db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, PAPKA_LTR, VIDS) VALUES (?, ?, ?, '1')"),
                  {QStringLiteral("l") + number, number, folder});
        return db().lastInsertId();
    }
    // The caller owns the card. Tests declare the session first, so cards are destroyed before the
    // session they work on.
    std::unique_ptr<DocumentCard> card(int kind, qint64 code)
    {
        return CardSession::card(kind, code, storedKey(kind, code), {.show = false, .saved = true});
    }
    // Rows of a link table as "KOD_DOC OBJECT_TYPE PARENTDOC_KOD ISNOTDEL".
    QStringList rows(const char* table)
    {
        // A NULL in ISNOTDEL is shown as "-", which keeps it distinct from a stored 1. Sorting by
        // KOD gives the rows a fixed order, so tests can compare whole lists.
        QStringList out;
        for (const QVariantList& r :
             db().select(QStringLiteral("SELECT KOD_DOC, OBJECT_TYPE, PARENTDOC_KOD, IFNULL(ISNOTDEL, '-') FROM %1 "
                                        "ORDER BY KOD")
                             .arg(QString::fromLatin1(table)))
                 .rows)
            out << QStringLiteral("%1 %2 %3 %4").arg(r.at(0).toString(), r.at(1).toString(), r.at(2).toString(),
                                                     r.at(3).toString());
        return out;
    }
    // The next picker chooses the document with that key (0: closes without a choice).
    void pick(qint64 key)
    {
        // The handler is registered here and runs when the next modal dialog opens, so pick() has
        // to come before AddClick(). It searches the page the picker opened on, so the key must
        // belong to the register of the section's current page.
        p.dialogs->onModal([key](QDialog& d) {
            auto* picker = qobject_cast<DocumentPicker*>(&d);
            QVERIFY(picker);
            if (key == 0)
                return;
            QVERIFY(picker->grid[registerIndex(picker->page())]->setCurrentKey(key));
            picker->btnChoose[registerIndex(picker->page())]->click();
        });
    }
    QStringList journal()
    {
        QStringList out;
        for (const QVariantList& row :
             db().select(QStringLiteral("SELECT TYPE_DO, VALUE_SPR, TYPE_OBJECT FROM JurnalEdit ORDER BY KOD")).rows)
            out << row.at(0).toString() + QStringLiteral(" | ") + row.at(1).toString() + QStringLiteral(" | ")
                       + row.at(2).toString();
        return out;
    }
};

// The pointer from findChild is dereferenced at once, so the card must contain a LinksSection. The
// reference is valid only as long as the card lives.
LinksSection& links(DocumentCard& card)
{
    return *card.findChild<LinksSection*>();
}

// Keys come back in grid order, so comparing them with a list checks the sorting as well as the
// contents. Only rows present at the moment of the call are counted.
QList<qint64> keys(Grid* grid)
{
    QList<qint64> out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->key(r).toLongLong();
    return out;
}

}  // namespace

// QtTest runs the private slots as separate test functions. A slot ending in _data is not a test
// itself: it supplies the rows for the slot of the same name without the suffix.
class TestLinks : public QObject {
    Q_OBJECT
private slots:
    void fourWayRowsAndOneSidedRemoval();
    void listsFollowAccessAndTheDeletedFolder();
    void pickerShowsWhatTheRegisterShows();
    void pickerFolderClickedWhileTheListLoads();
    void deletedDocumentLosesTheRowsPointingAtIt();
    void listsLeaveOutWhatTheUserMayNotOpen_data();
    void listsLeaveOutWhatTheUserMayNotOpen();
};

void TestLinks::fourWayRowsAndOneSidedRemoval()
{
    TestSession s;
    s.login(s.admin);
    const qint64 d7 = s.addDoc(QStringLiteral("Д-7"));
    const qint64 d8 = s.addDoc(QStringLiteral("Д-8"));
    const qint64 l12 = s.addLtr(QStringLiteral("Л-12"));
    const qint64 l13 = s.addLtr(QStringLiteral("Л-13"));
    auto c7 = s.card(0, d7);
    // The card's field is set to a number other than the stored "Д-7". The journal lines checked
    // at the end contain "Н-7", which shows that they name the card by the text in this field.
    c7->mainSection->editNumber->setText(QStringLiteral("Н-7"));
    LinksSection& a = links(*c7);
    // Internal card: an internal document, then correspondence.
    s.pick(d8);
    a.AddClick();
    a.pages->setCurrentIndex(1);
    s.pick(l12);
    a.AddClick();
    // Correspondence card: correspondence, then an internal document.
    auto c13 = s.card(1, l13);
    c13->mainSection->editNumber->setText(QStringLiteral("Н-13"));
    LinksSection& b = links(*c13);
    b.pages->setCurrentIndex(1);
    s.pick(l12);
    b.AddClick();
    b.pages->setCurrentIndex(0);
    s.pick(d8);
    b.AddClick();
    const QString d7s = QString::number(d7), d8s = QString::number(d8), l12s = QString::number(l12),
                  l13s = QString::number(l13);
    // The owner's kind selects the table: LINK_DOC holds rows whose PARENTDOC_KOD is an internal
    // document, LINK_LTR those whose parent is correspondence. OBJECT_TYPE is the kind of the
    // document in KOD_DOC. Linking Л-12 to Д-7 therefore writes "l12 1 d7 1" to LINK_DOC and the
    // opposite half "d7 0 l12 -" to LINK_LTR.
    QCOMPARE(s.rows("LINK_DOC"), (QStringList{d8s + " 0 " + d7s + " 1", d7s + " 0 " + d8s + " -",
                                             l12s + " 1 " + d7s + " 1", l13s + " 1 " + d8s + " 1"}));
    QCOMPARE(s.rows("LINK_LTR"), (QStringList{d7s + " 0 " + l12s + " -", l12s + " 1 " + l13s + " -",
                                             l13s + " 1 " + l12s + " -", d8s + " 0 " + l13s + " -"}));
    QCOMPARE(keys(a.docGrid()), QList<qint64>{d8});
    QCOMPARE(keys(a.ltrGrid()), QList<qint64>{l12});
    QCOMPARE(a.ltrGrid()->currentKey().toLongLong(), l12);

    // The same pair again, from either side, and a link with itself write nothing.
    a.pages->setCurrentIndex(1);
    // Three attempts follow: Л-12 on card 7 again, Д-7 from card 12, and Л-12 on its own card.
    // Only the last one gives a message, so a repeated pair is passed over silently. The tables
    // still hold 8 rows, two for each of the four links made above.
    s.pick(l12);
    a.AddClick();
    auto c12 = s.card(1, l12);
    LinksSection& c = links(*c12);
    s.pick(d7);
    c.AddClick();
    c.pages->setCurrentIndex(1);
    s.pick(l12);
    c.AddClick();
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("Документ нельзя связать с самим собой.")});
    QCOMPARE(s.rows("LINK_DOC").size() + s.rows("LINK_LTR").size(), 8);

    // Removing on card 7 deletes only its own row; card 12 still lists document 7.
    QVERIFY(a.ltrGrid()->setCurrentKey(l12));
    // The answer is queued first because DeleteClick() asks for confirmation before it removes the
    // row.
    s.answer(QStringLiteral("Да"));
    a.DeleteClick();
    QCOMPARE(s.questions.last(), QStringLiteral("Удалить связь с документом?"));
    QVERIFY(keys(a.ltrGrid()).isEmpty());
    QVERIFY(!s.rows("LINK_DOC").contains(l12s + " 1 " + d7s + " 1"));
    // Card 12 was opened before the removal, so its list is reread before the check. Its entry
    // rests on the LINK_LTR row "d7 0 l12 -", which removing the link on card 7 leaves in place.
    c.RefreshClick();
    QCOMPARE(keys(c.docGrid()), QList<qint64>{d7});
    // Adding it again completes the half that was removed.
    s.pick(l12);
    a.AddClick();
    // Only the LINK_DOC half was missing. A count of 1 in both tables shows that it was written
    // back and that the surviving half was not doubled.
    QCOMPARE(s.rows("LINK_LTR").count(d7s + " 0 " + l12s + " -"), 1);
    QCOMPARE(s.rows("LINK_DOC").count(l12s + " 1 " + d7s + " 1"), 1);

    // "Удалить" on an empty list asks nothing.
    auto c8 = s.card(0, d8);
    links(*c8).pages->setCurrentIndex(1);
    links(*c8).DeleteClick();
    const QStringList journal = s.journal();
    // Each successful addition writes one entry, in order: 0 is Д-8 on card 7, 1 is Л-12 on card
    // 7, 2 is Л-12 on card 13. The last part, DOC or LTR, follows the kind of the card, not that
    // of the linked document. The wording differs between the two kinds and is compared letter for
    // letter.
    QCOMPARE(journal.at(0), QStringLiteral("Добавление связанного документа для внутреннего документа | Добавлен "
                                           "связанный документа для внутреннего документа Н-7 ; Номер документа Д-8 | DOC"));
    QCOMPARE(journal.at(2), QStringLiteral("Добавление связанного документа для корреспонденции | Добавлен связанный "
                                           "документ для корреспонденции Н-13 ; Номер документа Л-12 | LTR"));
    QVERIFY(journal.contains(QStringLiteral("Удаление связанного документа для внутреннего документа | Удален "
                                            "связанный документа для внутреннего документа Н-7 ; Номер документа "
                                            "Л-12 | DOC")));
}

void TestLinks::listsFollowAccessAndTheDeletedFolder()
{
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Петров"));
    const qint64 other = s.addUser(QStringLiteral("Сидоров"));
    s.login(user);
    const qint64 d1 = s.addDoc(QStringLiteral("Д-1"));
    const qint64 gone = s.addDoc(QStringLiteral("Д-2"), QStringLiteral("Удалённые"));
    const qint64 closed = s.addDoc(QStringLiteral("Д-3"));
    const qint64 l1 = s.addLtr(QStringLiteral("Л-1"));
    const qint64 l2 = s.addLtr(QStringLiteral("Л-2"), QStringLiteral("Удалённые"));
    const qint64 l3 = s.addLtr(QStringLiteral("Л-3"), QStringLiteral("УДАЛЁННЫЕ"));  // the same folder, other case
    // Д-3 is listed for Сидоров only.
    s.db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT2, DOPT3, DOPT4) VALUES (?, '0', '1', 'dД-3')"),
                {QString::number(other)});
    // The links are written directly because the picker does not offer documents that are refused
    // to the user or lie in the deleted folder.
    for (qint64 k : {gone, closed})
        AddDocumentLink(s.db(), Register::Internal, d1, Register::Internal, k);
    for (qint64 k : {l1, l2, l3})
        AddDocumentLink(s.db(), Register::Internal, d1, Register::Correspondence, k);
    auto card = s.card(0, d1);
    // The two lists treat the deleted folder differently. The internal list keeps Д-2, which lies
    // there, and drops only Д-3, which is refused to this user. The correspondence list drops Л-2
    // and also Л-3, whose folder name differs only in letter case.
    QCOMPARE(keys(links(*card).docGrid()), QList<qint64>{gone});
    QCOMPARE(keys(links(*card).ltrGrid()), QList<qint64>{l1});
    // "MS Excel" writes the list of the page shown.
    const QString file = s.inst.file(QStringLiteral("links.xlsx"));
    // The file name is queued before the click, since the export asks for it in a save dialog.
    s.p.dialogs->answerFile(file);
    links(*card).pages->setCurrentIndex(1);
    links(*card).btnExcel->click();
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(s.p.dialogs->choosers.last().startsWith(QStringLiteral("save")));
    // A linked document deleted meanwhile opens nothing.
    s.db().exec(QStringLiteral("DELETE FROM DOC_V WHERE [Код] = ?"), {gone});
    links(*card).OpenClick();
    QVERIFY(s.p.dialogs->modals.isEmpty());
}

void TestLinks::pickerShowsWhatTheRegisterShows()
{
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Петров"));
    const qint64 other = s.addUser(QStringLiteral("Сидоров"));
    s.db().exec(QStringLiteral("INSERT INTO PAPKIDOC (PAPKA) VALUES ('Закрытая')"));
    const qint64 closedFolder = s.db().lastInsertId();
    // A PAPK_USE row naming another user is what closes the folder to the one logged in here.
    s.db().exec(QStringLiteral("INSERT INTO PAPK_USE (ID_PAPKA, IS_DOC, KOD_USER) VALUES (?, 1, ?)"),
                {closedFolder, QString::number(other)});
    s.login(user);
    const qint64 owner = s.addDoc(QStringLiteral("Д-0"));
    const qint64 open = s.addDoc(QStringLiteral("Д-1"));
    const qint64 hidden = s.addDoc(QStringLiteral("Д-2"), QStringLiteral("Закрытая"));
    const qint64 denied = s.addDoc(QStringLiteral("Д-3"));
    s.addDoc(QStringLiteral("Д-4"), QStringLiteral("Удалённые"));
    s.db().exec(QStringLiteral("INSERT INTO DOPTAB2 (DOPT1, DOPT2, DOPT3, DOPT4) VALUES (?, '0', '1', 'dД-3')"),
                {QString::number(other)});
    QVERIFY(hidden > 0 && denied > 0);

    DocumentPicker picker(*s.p, s.p->windows().main());
    picker.setPage(Register::Internal);
    picker.show();
    // Of the five documents two remain. Д-2 lies in the closed folder, Д-3 is refused by its
    // access row and Д-4 is in the deleted folder.
    QCOMPARE(keys(picker.grid[0]), (QList<qint64>{owner, open}));
    QVERIFY(!picker.grid[0]->columns().isEmpty());
    // The closed folder refuses and keeps the list.
    FolderTree* tree = picker.tree[0];
    // Making the folder current in the tree stands for the user's click and triggers the access
    // check.
    tree->view()->setCurrentIndex(tree->model()->indexOfKey(closedFolder));
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("У Вас нет прав доступа к данной папке!")});
    QCOMPARE(keys(picker.grid[0]), (QList<qint64>{owner, open}));
    // The picker's own folder name moves to the refused folder although the list does not change.
    // The register behind it must not take that name over: choosing a folder in the picker has to
    // leave the register's state alone.
    QCOMPARE(picker.folderName[0], QStringLiteral("Закрытая"));
    QVERIFY(s.r().loadedFolderName(Register::Internal) != QStringLiteral("Закрытая"));
    // An empty list (no correspondence): "Выбрать" leaves the picker open without a choice.
    DocumentPicker empty(*s.p, s.p->windows().main());
    empty.setPage(Register::Correspondence);
    empty.show();
    QCOMPARE(empty.grid[1]->rowCount(), 0);
    empty.btnChoose[1]->click();
    QVERIFY(empty.isVisible());
    // ChosenKey stays 0, the value that means nothing was chosen.
    QCOMPARE(empty.ChosenKey, 0);
}

// A folder clicked before the list's keys are in: a refused one leaves the whole list, an open one shows its own.
void TestLinks::pickerFolderClickedWhileTheListLoads()
{
    TestSession s;
    const qint64 user = s.addUser(QStringLiteral("Петров"));
    const qint64 other = s.addUser(QStringLiteral("Сидоров"));
    // Creates a folder with a single PAPK_USE row, which opens it to the given user and closes it
    // to others. The same helper thus makes both the refused and the permitted folder.
    const auto folderFor = [&](const QString& name, qint64 openTo) {
        s.db().exec(QStringLiteral("INSERT INTO PAPKIDOC (PAPKA) VALUES (?)"), {name});
        const qint64 key = s.db().lastInsertId();
        s.db().exec(QStringLiteral("INSERT INTO PAPK_USE (ID_PAPKA, IS_DOC, KOD_USER) VALUES (?, 1, ?)"),
                    {key, QString::number(openTo)});
        return key;
    };
    const qint64 closed = folderFor(QStringLiteral("Закрытая"), other);
    const qint64 mineOnly = folderFor(QStringLiteral("Своя"), user);
    s.login(user);
    QList<qint64> all, own;
    // There are enough documents for the list to be still loading after show(), which the test
    // depends on. Every third one goes to "Своя", giving 100 keys in own and all 300 in all. З-1
    // is added to neither list because its folder is closed to the user.
    for (int i = 0; i < 300; ++i) {
        const bool mine = i % 3 == 0;
        all << s.addDoc(QStringLiteral("Д-%1").arg(i), mine ? QStringLiteral("Своя") : QStringLiteral("Все"));
        if (mine)
            own << all.last();
    }
    s.addDoc(QStringLiteral("З-1"), QStringLiteral("Закрытая"));

    DocumentPicker picker(*s.p, s.p->windows().main());
    picker.setPage(Register::Internal);
    picker.show();
    Grid* list = picker.grid[0];
    // Guards the premise: if loading had already ended, the click below would no longer fall in
    // the middle of it.
    QVERIFY(list->isLoading());
    // The spy has to exist before the event loop runs again, or the end of the first load could be
    // missed.
    QSignalSpy finished(list, &Grid::loadFinished);
    FolderTree* tree = picker.tree[0];
    tree->view()->setCurrentIndex(tree->model()->indexOfKey(closed));
    QCOMPARE(s.p.dialogs->messages, QStringList{QStringLiteral("У Вас нет прав доступа к данной папке!")});
    QVERIFY(finished.wait(10000));
    QCOMPARE(keys(list), all);
    QCOMPARE(list->totalRowCount(), all.size());

    picker.FormShow();  // "Все" again
    QVERIFY(list->isLoading());
    tree->view()->setCurrentIndex(tree->model()->indexOfKey(mineOnly));
    // wait() needs a new signal, so it is called only while loading is still going on. If the
    // folder's list were already complete, waiting would run into the timeout and fail.
    QVERIFY(list->isLoading() ? finished.wait(10000) : true);
    QCOMPARE(keys(list), own);
    // Lets the event loop run a little longer, so that rows arriving late from the abandoned load
    // of "Все" would show up in the second comparison.
    QTest::qWait(50);
    QCOMPARE(keys(list), own);
    QCOMPARE(s.p.dialogs->messages.size(), 1);
}

void TestLinks::deletedDocumentLosesTheRowsPointingAtIt()
{
    TestSession s;
    s.login(s.admin);
    const qint64 d = s.addDoc(QStringLiteral("Д-1"));
    const qint64 d2 = s.addDoc(QStringLiteral("Д-2"));
    // A correspondence item with the same Код as the internal document.
    qint64 l = 0;
    // Adds items until one receives the key d. This relies on LTR keys starting no higher than d
    // and rising one at a time.
    while (l != d)
        l = s.addLtr(QStringLiteral("Л"));
    const qint64 l2 = s.addLtr(QStringLiteral("Л-2"));
    AddDocumentLink(s.db(), Register::Internal, d2, Register::Internal, d);
    AddDocumentLink(s.db(), Register::Correspondence, l2, Register::Internal, d);
    AddDocumentLink(s.db(), Register::Correspondence, l2, Register::Correspondence, l);
    AddDocumentLink(s.db(), Register::Internal, d2, Register::Correspondence, l);
    // Both d and l now have links from d2 and l2 under the same key, so only OBJECT_TYPE tells
    // them apart. A deletion by KOD_DOC alone would also remove the links to l, which the cards
    // opened below still expect.
    DeleteLinksTo(s.db(), Register::Internal, d);
    // Both tables are checked because a row pointing at d lies in the table of its owner: LINK_DOC
    // for d2, LINK_LTR for l2.
    for (const char* table : {"LINK_DOC", "LINK_LTR"})
        QCOMPARE(s.db()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE KOD_DOC = ? AND OBJECT_TYPE = 0")
                                 .arg(QString::fromLatin1(table)),
                             {d})
                     .toInt(),
                 0);
    // The item with the same Код keeps its links.
    auto card = s.card(1, l2);
    QCOMPARE(keys(links(*card).ltrGrid()), QList<qint64>{l});
    auto card2 = s.card(0, d2);
    QCOMPARE(keys(links(*card2).ltrGrid()), QList<qint64>{l});
    QVERIFY(keys(links(*card2).docGrid()).isEmpty());
}

QTEST_MAIN(TestLinks)
void TestLinks::listsLeaveOutWhatTheUserMayNotOpen_data()
{
    QTest::addColumn<int>("cardKind");
    QTest::addColumn<int>("linkedKind");
    // The four rows cover every pairing of card kind and linked kind, since the owner's kind
    // decides the link table and the linked kind decides which grid shows the document.
    QTest::newRow("internal card, internal documents") << 0 << 0;
    QTest::newRow("internal card, correspondence") << 0 << 1;
    QTest::newRow("correspondence card, internal documents") << 1 << 0;
    QTest::newRow("correspondence card, correspondence") << 1 << 1;
}

// "Связанные документы" lists only linked documents the user may open: not those refused by their access list,
// lying in a folder closed to him or sharing their key with a document there.
void TestLinks::listsLeaveOutWhatTheUserMayNotOpen()
{
    QFETCH(int, cardKind);
    QFETCH(int, linkedKind);
    TestSession s;
    const HiddenDocuments h(s.db(), linkedKind);
    const qint64 owner = cardKind == 0 ? s.addDoc(QStringLiteral("OWNER")) : s.addLtr(QStringLiteral("OWNER"));
    // Every prepared document is linked, including those the user may not open, so anything absent
    // from the grid was left out by the list itself and not by a missing link.
    for (const QString& number : h.numbers())
        AddDocumentLink(s.db(), kRegisters[cardKind], owner, kRegisters[linkedKind], h.code.value(number));
    s.login(h.user);
    auto card = s.card(cardKind, owner);
    Grid* grid = linkedKind == 0 ? links(*card).docGrid() : links(*card).ltrGrid();
    QStringList listed;
    for (int r = 0; r < grid->rowCount(); ++r)
        listed << grid->value(r, QStringLiteral("NOMER_DOC")).toString();
    // Grid order does not matter here. The numbers are sorted before the comparison, so h.mayOpen
    // has to be in the same ascending order.
    listed.sort();
    QCOMPARE(listed, h.mayOpen);
}

#include "test_links.moc"
