// The built windows on a 1366x768 screen (a common office laptop): no window asks for more room than the screen
// has, and no button's caption is cut (a button is at least as wide as its caption needs), on every tab page.
#include "cards/card_openers.h"
#include "cards/document_card.h"
#include "fixtures/laptop_screen.h"
#include "fixtures/logged_in.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

class TestLaptopScreen : public QObject {
    Q_OBJECT
private slots:
    void mainWindowWithTheQuickView();
    void everyWindowCreatedAtStartUp();
    void documentCards();
};

namespace {

QString describe(const QWidget& w)
{
    return w.metaObject()->className() + QStringLiteral(" ") + w.objectName();
}

// Checks the window as shown, then again with every page of every tab control made current.
void checkFits(QWidget& window)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    const QSize min = window.minimumSizeHint().expandedTo(window.minimumSize());
    QVERIFY2(min.width() <= screen.width() && min.height() <= screen.height(),
             qPrintable(describe(window) + QStringLiteral(" needs %1x%2").arg(min.width()).arg(min.height())));
    QVERIFY2(window.frameGeometry().width() <= screen.width() && window.frameGeometry().height() <= screen.height(),
             qPrintable(describe(window)));
    const auto buttonsFit = [&] {
        QCoreApplication::processEvents();
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
            // Hidden ones, and those moved into a row's "»" menu, are not on screen.
            if (!b->isVisible() || b->width() == 0 || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                continue;
            if (qobject_cast<QTabBar*>(b->parentWidget()) || qobject_cast<QLineEdit*>(b->parentWidget()))
                continue;  // Qt's own: the tab bar's scroll buttons, a line edit's action buttons
            QVERIFY2(b->width() >= b->sizeHint().width(),
                     qPrintable(describe(window) + QStringLiteral(": \"") + b->text() + QStringLiteral("\" (") +
                                b->objectName() + QStringLiteral(") %1 < %2").arg(b->width()).arg(b->sizeHint().width())));
        }
    };
    buttonsFit();
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            buttonsFit();
        }
        tabs->setCurrentIndex(was);
    }
}

}  // namespace

void TestLaptopScreen::mainWindowWithTheQuickView()
{
    LoggedInSession s;
    s.db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK], [NOMER_DOC]) VALUES ('20240101000001', 'Все', 'Д-1')"));
    s.db().exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [PAPKA_LTR], [NOMER_DOC], [VIDS], [ISV]) "
                               "VALUES ('20240101000002', 'Все', 'К-1', '1', '1')"));
    s.login(s.admin);
    TForm1& form = s.form();
    form.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    checkFits(form);
    for (int kind : {0, 1}) {
        form.MainTabs->setCurrentIndex(kind == 0 ? 1 : 0);
        form.Registers->grid(kind)->setCurrentRow(0);  // the row the user clicked
        QCoreApplication::processEvents();
        // On the register's own page: a card shown in the quick view has buttons of those names too.
        QVERIFY(clickButton(*form.MainTabs->currentWidget(), QString::fromLatin1(kind == 0 ? "RzToolButton35" : "RzToolButton37")));
        QCoreApplication::processEvents();
    }
    CardOpeners* openers = form.findChild<CardOpeners*>(QStringLiteral("CardOpeners"));
    QVERIFY(openers && openers->QuickViewDoc && openers->QuickViewLtr);
    QVERIFY(!openers->panelFastDoc->isHidden() && !openers->panelFastLtr->isHidden());
    checkFits(form);
    // The register tool rows that do not fit offer their last buttons in the "»" menu.
    form.resize(1024, 700);
    checkFits(form);
}

void TestLaptopScreen::everyWindowCreatedAtStartUp()
{
    LoggedInSession s;
    s.login(s.admin);
    int checked = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == s.p->Form1 || w->objectName().isEmpty() || !w->inherits("QDialog"))
            continue;
        placeCentred(*w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        checkFits(*w);
        w->hide();
        ++checked;
    }
    QVERIFY(checked >= 10);
}

void TestLaptopScreen::documentCards()
{
    LoggedInSession s;
    s.db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK], [NOMER_DOC]) VALUES ('20240101000001', 'Все', 'Д-1')"));
    const qint64 doc = s.db().lastInsertId();
    s.db().exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [PAPKA_LTR], [NOMER_DOC], [VIDS], [ISV]) "
                               "VALUES ('20240101000002', 'Все', 'К-1', '1', '1')"));
    const qint64 ltr = s.db().lastInsertId();
    s.login(s.admin);
    TDOC internal(s.program(), s.p->Form1);
    internal.setDocument(doc, QStringLiteral("20240101000001"));
    TForm2 correspondence(s.program(), s.p->Form1);
    correspondence.setDocument(ltr, QStringLiteral("20240101000002"));
    for (DocumentCard* card : {static_cast<DocumentCard*>(&internal), static_cast<DocumentCard*>(&correspondence)}) {
        card->FormShow();
        placeCentred(*card);
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(card));
        checkFits(*card);
        card->hide();
    }
}

TESSARIN_LAPTOP_TEST_MAIN(TestLaptopScreen)
#include "test_laptop_screen.moc"
