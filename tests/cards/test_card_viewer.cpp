// The viewer of printed cards: the page read as code page 1251 with nothing loaded from outside, and its copy.

#include "cards/card_viewer.h"
#include "fixtures/logged_in.h"
#include "platform/text_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

class TestCardViewer : public QObject {
    Q_OBJECT
private slots:
    void showAndSave();
};

void TestCardViewer::showAndSave()
{
    LoggedInSession s;
    s.login(s.admin);
    auto* viewer = s.p->windows().find<CardViewer>(QStringLiteral("Tfm_doc_card"));
    QVERIFY(viewer);
    const QString page = s.inst.file(QStringLiteral("KAR.htm"));
    writeText1251(page, {QStringLiteral("<html><body><p>Карточка №1</p><a href=\"https://example.ru\">ссылка</a>"),
                         QStringLiteral("<img src=\"file:///etc/hostname\"></body></html>")},
                  "\r\n");
    QString shown;
    bool printEnabled = false;
    s.p.dialogs->onModal([&](QDialog&) {
        shown = viewer->web->toPlainText();
        printEnabled = viewer->btnPrint->isEnabled();
    });
    viewer->showFile(page);
    QVERIFY2(shown.contains(QStringLiteral("Карточка №1")), qPrintable(shown));
    QVERIFY(printEnabled);

    QTemporaryDir out;
    // The copy is the file the dialog named (the one it asked about replacing), ".htm" added only when missing.
    const struct {
        const char* chosen;
        const char* written;
    } names[] = {{"report", "report.htm"}, {"saved.htm", "saved.htm"}, {"UPPER.HTM", "UPPER.HTM"},
                 {"card.html", "card.html.htm"}};
    for (const auto& n : names) {
        s.p.dialogs->answerFile(out.filePath(QString::fromLatin1(n.chosen)));
        viewer->btnSave->click();
        QCOMPARE(readBytes(out.filePath(QString::fromLatin1(n.written))), readBytes(page));
    }
    s.p.dialogs->answerFile(QString());  // cancelled: nothing copied
    viewer->btnSave->click();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 4);

    // A user with the print restriction can neither print nor save a copy.
    const qint64 clerk = s.addUser(QStringLiteral("Клерк"));
    s.setRestriction(clerk, QStringLiteral("IS_PRINT"));
    s.login(clerk);
    bool saveEnabled = true;
    s.p.dialogs->onModal([&](QDialog&) {
        printEnabled = viewer->btnPrint->isEnabled();
        saveEnabled = viewer->btnSave->isEnabled();
    });
    viewer->showFile(page);
    QVERIFY(!printEnabled);
    QVERIFY(!saveEnabled);
    viewer->PrintClick();
    QVERIFY(!s.p.dialogs->modals.contains(QStringLiteral("CardPrintPreview")));
    const int asked = s.p.dialogs->choosers.size();
    s.p.dialogs->answerFile(out.filePath(QStringLiteral("refused")));
    viewer->SaveClick();
    QCOMPARE(s.p.dialogs->choosers.size(), asked);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 4);
}

QTEST_MAIN(TestCardViewer)
#include "test_card_viewer.moc"
