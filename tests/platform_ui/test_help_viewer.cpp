// The help viewer on a laptop screen: a readable size, centred on the window that asked, the size the user gives
// it kept, back / forward and the index link.
#include "fixtures/laptop_screen.h"
#include "fixtures/support.h"
#include "platform_ui/help_viewer.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>

// Drives a real HelpViewer on a screen that must measure 1366 x 768, with small HTML pages written
// to a temporary folder. One test looks at window geometry: where the viewer appears relative to
// the active window, and whether its size survives hiding. The other follows navigation through
// the viewer's own buttons, found by object name, and compares currentPage() after each step.
class TestHelpViewer : public QObject {
    Q_OBJECT
private slots:
    void opensReadableAndCentred();
    void backForwardAndIndex();
};

namespace {

// The file name doubles as the page title, which is what lets the index test check windowTitle()
// against "index.htm".
QString page(QTemporaryDir& dir, const char* name, const QString& body)
{
    const QString file = dir.filePath(QString::fromLatin1(name));
    writeText1251(file, {QStringLiteral("<html><head><title>") + QString::fromLatin1(name) +
                         QStringLiteral("</title></head><body>") + body + QStringLiteral("</body></html>")});
    return file;
}

}  // namespace

void TestHelpViewer::opensReadableAndCentred()
{
    QTemporaryDir dir;
    const QString a = page(dir, "a.htm", QStringLiteral("Тема"));
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // The asker's coordinates below assume this size, so a different screen stops the test here.
    QCOMPARE(screen.size(), QSize(1366, 768));

    QWidget asker;
    asker.setGeometry(700, 300, 500, 300);
    asker.show();
    asker.activateWindow();
    // Activation arrives asynchronously. The viewer is handed no parent, so the asker must already
    // be the active window when showPage() runs.
    QTRY_COMPARE(QApplication::activeWindow(), &asker);

    HelpViewer viewer;
    viewer.showPage(a);
    QVERIFY(viewer.isVisible());
    QVERIFY(viewer.width() >= HelpViewer::kMinWidth && viewer.height() >= HelpViewer::kMinHeight);
    QVERIFY2(screen.contains(viewer.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(viewer.frameGeometry().x()).arg(viewer.frameGeometry().y())
                            .arg(viewer.frameGeometry().width()).arg(viewer.frameGeometry().height())));
    // Centred on the asker as far as the screen allows.
    QVERIFY(qAbs(viewer.geometry().center().y() - asker.frameGeometry().center().y()) <= 2);

    // A size the user gave is kept the next time.
    viewer.resize(900, 640);
    viewer.hide();
    viewer.showPage(a);
    QCOMPARE(viewer.size(), QSize(900, 640));
}

void TestHelpViewer::backForwardAndIndex()
{
    QTemporaryDir dir;
    const QString a = page(dir, "a.htm", QStringLiteral("<a href=\"b.htm\">дальше</a>"));
    const QString b = page(dir, "b.htm", QStringLiteral("Вторая"));
    // This path is never passed to the viewer; btnIndex has to reach it from the page on show.
    const QString index = page(dir, "index.htm", QStringLiteral("Содержание"));
    HelpViewer viewer;
    viewer.showPage(a);
    auto* back = viewer.findChild<QToolButton*>(QStringLiteral("btnBack"));
    auto* forward = viewer.findChild<QToolButton*>(QStringLiteral("btnForward"));
    auto* toIndex = viewer.findChild<QToolButton*>(QStringLiteral("btnIndex"));
    QVERIFY(back && forward && toIndex);
    QVERIFY(!back->isEnabled());

    auto* browser = viewer.findChild<QTextBrowser*>(QStringLiteral("browser"));
    // Setting the source enters b.htm in the browser's history as following the link would,
    // without needing a mouse position.
    browser->setSource(QUrl::fromLocalFile(b));
    QCOMPARE(viewer.currentPage(), b);
    QVERIFY(back->isEnabled());
    back->click();
    QCOMPARE(viewer.currentPage(), a);
    QVERIFY(forward->isEnabled());
    forward->click();
    QCOMPARE(viewer.currentPage(), b);
    toIndex->click();
    QCOMPARE(viewer.currentPage(), index);
    QCOMPARE(viewer.windowTitle(), QStringLiteral("index.htm"));
}

TESSARIN_LAPTOP_TEST_MAIN(TestHelpViewer)
#include "test_help_viewer.moc"
