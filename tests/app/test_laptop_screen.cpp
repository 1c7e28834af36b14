// The built windows on a 1366x768 screen (a common office laptop): no window asks for more room than the screen
// has, and no button's caption is cut (a button is at least as wide as its caption needs), on every tab page.
#include "cards/card_openers.h"
#include "cards/document_card.h"
#include "fixtures/laptop_screen.h"
#include "fixtures/logged_in.h"
#include "refbooks/reference_books.h"
#include "users/login_dialog.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"

#include "platform_ui/window_finish.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

class TestLaptopScreen : public QObject {
    Q_OBJECT
private slots:
    void mainWindowWithTheQuickView();
    void everyWindowCreatedAtStartUp();
    void documentCards();
    void commandsCarryIcons();
    void inputsAndHelpButtonsHaveAccessibleNames();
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

namespace {

// The windows a logged-in user meets: the main window, the windows made at start-up, both cards.
QList<QWidget*> builtWindows(LoggedInSession& s, std::vector<std::unique_ptr<DocumentCard>>& cards)
{
    QList<QWidget*> windows = s.program().createdWindows();
    cards.emplace_back(new TDOC(s.program(), s.p->Form1));
    cards.emplace_back(new TForm2(s.program(), s.p->Form1));
    for (auto& c : cards)
        windows << c.get();
    return windows;
}

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

}  // namespace

void TestLaptopScreen::commandsCarryIcons()
{
    SetUpIconThemes();
    QVERIFY2(!CommandIcon(QStringLiteral("Создать")).isNull(), "the bundled icon theme is missing");
    LoggedInSession s;
    s.login(s.admin);
    std::vector<std::unique_ptr<DocumentCard>> cards;
    for (QWidget* window : builtWindows(s, cards))
        for (QToolButton* b : window->findChildren<QToolButton*>()) {
            // (Qt's own buttons of line edits and tab bars aside.)
            if (b->text().isEmpty() && !qobject_cast<QLineEdit*>(b->parentWidget()) &&
                !qobject_cast<QTabBar*>(b->parentWidget())) {
                // A button without a caption (help, for one) shows an icon.
                QVERIFY2(!b->icon().isNull() && b->toolButtonStyle() != Qt::ToolButtonTextOnly,
                         qPrintable(describe(*window) + QStringLiteral(": ") + b->objectName()));
                continue;
            }
            if (CommandIcon(b->text()).isNull())
                continue;
            QVERIFY2(!b->icon().isNull(), qPrintable(describe(*window) + QStringLiteral(": ") + b->text()));
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        }
}

void TestLaptopScreen::inputsAndHelpButtonsHaveAccessibleNames()
{
    LoggedInSession s;
    s.login(s.admin);
    std::vector<std::unique_ptr<DocumentCard>> cards;
    QStringList unnamed;
    for (QWidget* window : builtWindows(s, cards)) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
            if (input && (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
                continue;  // the line edit inside a combo or spin box: the box has the name
            if (!input && w->property("helpKey").isNull())
                continue;
            if (w->property("helpKey").isValid()) {
                QCOMPARE(w->toolTip(), QStringLiteral("Справка"));
                if (qobject_cast<QAbstractButton*>(w))
                    QCOMPARE(accessibleName(w), QStringLiteral("Справка"));
                continue;
            }
            // A caption whose text comes with each use (the input dialog's prompt) names the input then.
            const auto labels = window->findChildren<QLabel*>();
            const bool captioned = std::any_of(labels.begin(), labels.end(), [w](QLabel* l) { return l->buddy() == w; });
            if (accessibleName(w).isEmpty() && !captioned)
                unnamed << describe(*window) + QStringLiteral("/") + w->metaObject()->className() +
                               QStringLiteral(" ") + w->objectName();
        }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));

    // The inputs the login names after their own captions, not after the group around them.
    TForm7& login = *s.p->Form7;
    QCOMPARE(accessibleName(login.UserName), QStringLiteral("Пользователь"));
    QCOMPARE(accessibleName(login.Password), QStringLiteral("Пароль"));
    QCOMPARE(accessibleName(s.p->Form3->findChild<QLineEdit*>(QStringLiteral("edtAgName"))), QStringLiteral("ФИО"));
}

TESSARIN_LAPTOP_TEST_MAIN(TestLaptopScreen)
#include "test_laptop_screen.moc"
