/*
 * Drives the main window the way a user does, opening a card from a register list and closing it
 * again many times, and compares live objects and heap use before and after. The register is
 * filled with a single row, so each round opens the same card and any growth comes from opening
 * and closing, not from data. Both readings are taken after a warm-up, with pending deletions
 * already carried out by the round before.
 */
#include "app/main_window.h"
#include "cards/document_card.h"
#include "core/program.h"
#include "fixtures/logged_in.h"
#include "platform_ui/grid/grid.h"
#include "registers/register_lists.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <malloc.h>

namespace {

// Heap in use, in bytes.
qint64 heapInUse()
{
    // The fields of mallinfo2 are size_t, so a heap above 2 GB does not wrap.
    return qint64(mallinfo2().uordblks);
}

// Counts the top-level widgets and everything below them. An object with no top-level widget above
// it is not counted and can show up only in the heap figure.
int objectsAlive()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += 1 + int(w->findChildren<QObject*>().size());
    return n;
}

}  // namespace

class TestCardMemory : public QObject {
    Q_OBJECT
private slots:
    void openingAndClosingCardsKeepsNothing_data();
    void openingAndClosingCardsKeepsNothing();
};

void TestCardMemory::openingAndClosingCardsKeepsNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("internal") << 0;
    QTest::newRow("correspondence") << 1;
}

// Cards opened from the list with "Просмотр" and closed with "Закрыть", 250 of each register: after the first
// ones nothing is kept per card, neither objects nor heap (the icons of a card once filled the pixmap cache with
// copies of the same pictures).
void TestCardMemory::openingAndClosingCardsKeepsNothing()
{
    QFETCH(int, kind);
    LoggedInSession s;
    s.login(s.admin);
    if (kind == 0)
        s.db().exec(QStringLiteral("INSERT INTO DOC_V (NOM, NOMER_DOC, DATADOC, PAPK, NAMEDOC) "
                                   "VALUES ('20240101000001', 'Д-1', '01.02.2024', 'Все', 'Приказ')"));
    else
        s.db().exec(QStringLiteral("INSERT INTO LTR (Nomer, NOMER_DOC, Data, PAPKA_LTR, VIDS, ISV) "
                                   "VALUES ('20240101000001', 'Л-1', '01.02.2024', 'Все', '1', '1')"));
    const QString nom = QStringLiteral("20240101000001");
    s.db().exec(kind == 0 ? QStringLiteral("INSERT INTO DOC_P (NOMP, [VALUES], OPISAN) VALUES (?, 'з', 'о')")
                          : QStringLiteral("INSERT INTO OTHES (LTR_KOD, PARAM, OPISAN) VALUES (?, 'з', 'о')"),
                {nom});
    const SqlPart all{kind == 0 ? QStringLiteral("SELECT * FROM DOC_V ORDER BY [Код]")
                                  : QStringLiteral("SELECT * FROM LTR ORDER BY [Код]"),
                      {}};
    RegisterLists& lists = *MainForm(s.p->windows().main())->Registers;
    if (kind == 0)
        lists.OpenDocStatement(all);
    else
        lists.OpenLtrStatement(all);
    lists.grid(kRegisters[kind])->setCurrentRow(0);
    const QString view = kind == 0 ? QStringLiteral("RzToolButton8") : QStringLiteral("RzToolButton2");

    // The dialog handler and the answer are set up before the click, because the card runs modally
    // inside it. Deferred deletions are sent explicitly, otherwise closed cards could still be
    // counted. The fixture's own records are emptied so that they do not grow with the rounds;
    // messages are kept and must be empty at the end.
    auto openAndClose = [&] {
        s.p.dialogs->onModal([](QDialog& d) { static_cast<DocumentCard&>(d).closeButton->click(); });
        s.answer(QStringLiteral("Да"));
        QVERIFY(clickButton(*s.p->windows().main(), view));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        s.p.dialogs->modals.clear();
        s.p.dialogs->unanswered.clear();
        s.questions.clear();
    };

    for (int i = 0; i < 50; ++i)
        openAndClose();
    malloc_trim(0);
    const int objectsBefore = objectsAlive();
    const qint64 heapBefore = heapInUse();
    // The heap limit follows from this: 200 cards at 1024 bytes each allow less than 204800 bytes,
    // or 200 KB, of growth.
    constexpr int kMeasured = 200;
    for (int i = 0; i < kMeasured; ++i)
        openAndClose();
    malloc_trim(0);
    const int objectsAfter = objectsAlive();
    const qint64 heapAfter = heapInUse();
    QCOMPARE(s.p.dialogs->messages, QStringList());
    QVERIFY2(objectsAfter <= objectsBefore,
             qPrintable(QStringLiteral("objects alive: %1 after 50 cards, %2 after 250").arg(objectsBefore).arg(objectsAfter)));
    // Some heap may move (caches of fonts and statements), but not a share per card.
    QVERIFY2(heapAfter - heapBefore < kMeasured * 1024,
             qPrintable(QStringLiteral("heap in use: %1 KB after 50 cards, %2 KB after 250")
                            .arg(heapBefore / 1024)
                            .arg(heapAfter / 1024)));
}

QTEST_MAIN(TestCardMemory)
#include "test_card_memory.moc"
