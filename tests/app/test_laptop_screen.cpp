// The built windows on a 1366x768 screen (a common office laptop): no window asks for more room than the screen
// has, and no button's caption is cut (a button is at least as wide as its caption needs), on every tab page.
#include "cards/card_openers.h"
#include "cards/card_viewer.h"
#include "cards/document_card.h"
#include "fixtures/laptop_screen.h"
#include "fixtures/logged_in.h"
#include "refbooks/reference_books.h"
#include "registers/folder_tree.h"
#include "users/login_dialog.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/grid_exporter.h"
#include "platform_ui/report_preview.h"
#include "platform/report/report_template.h"

#include "platform_ui/window_finish.h"
#include "platform_ui/grid/grid_model.h"
#include "app/journal_window.h"
#include "refbooks/document_types_page.h"
#include "refbooks/organizations_import.h"
#include "reports/excel_import.h"
#include "reports/group_creation.h"

#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDebug>
#include <QAbstractItemView>
#include <QListView>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QFile>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QLayout>
#include <QTabBar>
#include <QTreeView>
#include <QHeaderView>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

// Each slot builds its own LoggedInSession and logs in as the administrator, so no slot depends on
// rows or windows left by another. Rows that a window should show from the start are inserted
// before login. The layout tests show real windows and measure them, while the icon and
// accessibility tests walk the widgets of the windows from builtWindows() without showing them.
class TestLaptopScreen : public QObject {
    Q_OBJECT
private slots:
    void mainWindowWithTheQuickView();
    void registerRowsAreOneLineHigh();
    void everyWindowCreatedAtStartUp();
    void documentCards();
    void commandsCarryIcons();
    void inputsAndHelpButtonsHaveAccessibleNames();
    void printPreviewsOpenAtAReadableSize();
    void everyInputAndListIsReadThroughTheAccessibilityTree();
    void textsUsersReadAreNotCut();
};

namespace {

QString describe(const QWidget& w)
{
    return w.metaObject()->className() + QStringLiteral(" ") + w.objectName();
}

// Checks the window as shown, then again with every page of every tab control made current.
void checkFits(QWidget& window)
{
    // The available geometry leaves out task bars and panels, so a window has to fit in what the
    // desktop really gives it.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // The larger of the layout's minimum and the explicitly set minimum, taken separately for
    // width and height: a hint of 900x500 with a set minimum of 800x600 gives 900x600.
    const QSize min = window.minimumSizeHint().expandedTo(window.minimumSize());
    QVERIFY2(min.width() <= screen.width() && min.height() <= screen.height(),
             qPrintable(describe(window) + QStringLiteral(" needs %1x%2").arg(min.width()).arg(min.height())));
    // The first check is about how small the window can get, this one about the size it has now,
    // with its title bar and borders counted in.
    QVERIFY2(window.frameGeometry().width() <= screen.width() && window.frameGeometry().height() <= screen.height(),
             qPrintable(describe(window)));
    // Events are processed first, because a page change or a resize only posts layout requests and
    // the buttons would otherwise be measured at their old widths. Check boxes and radio buttons
    // are left out of the measurement.
    const auto buttonsFit = [&] {
        QCoreApplication::processEvents();
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
            // Hidden ones, and those moved into a row's "»" menu, are not on screen.
            if (!b->isVisible() || b->width() == 0 || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                continue;
            if (qobject_cast<QTabBar*>(b->parentWidget()) || qobject_cast<QLineEdit*>(b->parentWidget()))
                continue;  // Qt's own: the tab bar's scroll buttons, a line edit's action buttons
            // The size hint covers the caption together with the icon and the style's margins, so
            // a button narrower than its hint has no room for its whole content.
            QVERIFY2(b->width() >= b->sizeHint().width(),
                     qPrintable(describe(window) + QStringLiteral(": \"") + b->text() + QStringLiteral("\" (") +
                                b->objectName() + QStringLiteral(") %1 < %2").arg(b->width()).arg(b->sizeHint().width())));
        }
    };
    buttonsFit();
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        // The page is put back afterwards, so the caller finds the window on the tab it had
        // chosen.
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
    // One internal document and one letter are inserted before login, so each register has a row 0
    // to select.
    LoggedInSession s;
    s.db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK], [NOMER_DOC]) VALUES ('20240101000001', 'Все', 'Д-1')"));
    s.db().exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [PAPKA_LTR], [NOMER_DOC], [VIDS], [ISV]) "
                               "VALUES ('20240101000002', 'Все', 'К-1', '1', '1')"));
    s.login(s.admin);
    MainWindow& form = s.form();
    form.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    checkFits(form);
    // Kind 0 is on tab 1 and kind 1 on tab 0, so the tab index is the reverse of the kind. The row
    // is selected before the button is clicked, as a user would do it, and the tab has to be
    // current first because the button is looked up on the current page.
    for (int kind : {0, 1}) {
        form.MainTabs->setCurrentIndex(kind == 0 ? 1 : 0);
        form.Registers->grid(kRegisters[kind])->setCurrentRow(0);  // the row the user clicked
        QCoreApplication::processEvents();
        // On the register's own page: a card shown in the quick view has buttons of those names too.
        QVERIFY(clickButton(*form.MainTabs->currentWidget(), QString::fromLatin1(kind == 0 ? "RzToolButton35" : "RzToolButton37")));
        QCoreApplication::processEvents();
    }
    CardOpeners* openers = form.findChild<CardOpeners*>(QStringLiteral("CardOpeners"));
    QVERIFY(openers && openers->QuickViewDoc && openers->QuickViewLtr);
    // isHidden() is asked rather than isVisible(): only one register tab is current, and a panel
    // on the other tab is not visible although nobody has hidden it.
    QVERIFY(!openers->panelFastDoc->isHidden() && !openers->panelFastLtr->isHidden());
    // The quick view shows its card: 1000 px, or at least half of the room beside the folders on this screen.
    for (QWidget* panel : {openers->panelFastDoc, openers->panelFastLtr}) {
        // The panel has to be a direct child of the splitter, since its place in the splitter is
        // used to find its size and its neighbour's.
        auto* split = qobject_cast<QSplitter*>(panel->parentWidget());
        QVERIFY(split);
        const QList<int> sizes = split->sizes();
        // The room is the panel plus the pane just before it, which leaves the folder pane out.
        // With 1100 px of room the panel needs min(1000, 550) - 2 = 548 px; with 2400 px it needs
        // min(1000, 1200) - 2 = 998 px. The 2 px allow for rounding in the splitter.
        const int room = sizes.value(split->indexOf(panel) - 1) + sizes.value(split->indexOf(panel));
        QVERIFY2(sizes.value(split->indexOf(panel)) >= qMin(1000, room / 2) - 2,
                 qPrintable(panel->objectName() + QStringLiteral(" %1 of %2").arg(sizes.value(split->indexOf(panel))).arg(room)));
    }
    // The folder trees show whole names (the tree's name column as wide as the longest name needs).
    s.db().exec(QStringLiteral("INSERT INTO [PAPKIDOC] ([PAPKA], [DOP3], [COUNTS], [IMAGEINDEX]) "
                               "VALUES ('Договоры поставщиков 2026', 0, 0, 0)"));
    // The folder was inserted after login, so the tree has to be read again before its long name
    // can be measured.
    form.Registers->folders(Register::Internal)->reload(s.db());
    QCoreApplication::processEvents();
    for (int kind : {0, 1}) {
        form.MainTabs->setCurrentIndex(kind == 0 ? 1 : 0);
        QCoreApplication::processEvents();
        QTreeView* tree = form.Registers->folders(kRegisters[kind])->view();
        const QFontMetrics fm(tree->font());
        QAbstractItemModel* m = tree->model();
        // Only the top-level folders are measured; rows below them are not visited.
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, 0);
            const QString name = i.data().toString();
            // The visual rectangle starts after the tree's indentation, so its width is what is
            // left for the folder's icon and name. The 16 px added to the name's width keep room
            // for what is drawn beside the text.
            const QRect cell = tree->visualRect(i);
            QVERIFY2(cell.width() >= fm.horizontalAdvance(name) + 16,
                     qPrintable(name + QStringLiteral(": %1 px").arg(cell.width())));
        }
    }
    checkFits(form);
    // The register tool rows that do not fit offer their last buttons in the "»" menu.
    form.resize(1024, 700);
    // The smaller window forces buttons out of the tool rows. Those that went into the menu are
    // passed over by checkFits() as hidden or of zero width, and the ones still in the row must
    // keep their full width.
    checkFits(form);
}

// Long titles do not wrap a register row over several lines: a screen of the list shows many documents.
void TestLaptopScreen::registerRowsAreOneLineHigh()
{
    LoggedInSession s;
    // The title is long enough to take several lines if it were wrapped, and the first name field
    // gets it twice over.
    const QString title = QStringLiteral("О проведении ежегодной инвентаризации основных средств и товарно-материальных "
                                         "ценностей в структурных подразделениях организации ");
    // The number is padded to four digits, so i = 7 gives 20240101000007 and every row has a
    // 14-digit number of its own.
    for (int i = 0; i < 40; ++i)
        s.db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK], [NOMER_DOC], [NAMEDOC], [NAMEDOC1], [SODDOC1]) "
                                   "VALUES (?, 'Все', ?, ?, ?, ?)"),
                    {QStringLiteral("2024010100%1").arg(i, 4, 10, QLatin1Char('0')), QString::number(i), title + title,
                     title, title});
    s.login(s.admin);
    MainWindow& form = s.form();
    form.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MainTabs->setCurrentIndex(1);
    Grid* grid = form.Registers->grid(Register::Internal);
    grid->finishLoad();
    QTest::qWait(100);  // the row heights are fitted after the paint
    QTableView* view = grid->view();
    const int line = view->fontMetrics().height();
    // Less than two text lines leaves room for padding but not for a second line: with a 16 px
    // font a row of 24 px passes and one of 32 px fails.
    QVERIFY2(view->rowHeight(0) < 2 * line, qPrintable(QStringLiteral("%1 px a row").arg(view->rowHeight(0))));
    // Integer division counts whole rows only, so a viewport of 300 px with rows of 24 px gives
    // 12. The figure assumes that the other rows are as high as row 0.
    const int rowsShown = view->viewport()->height() / view->rowHeight(0);
    QVERIFY2(rowsShown >= 10, qPrintable(QStringLiteral("%1 rows shown").arg(rowsShown)));
}

void TestLaptopScreen::everyWindowCreatedAtStartUp()
{
    LoggedInSession s;
    s.login(s.admin);
    int checked = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The main window has a test of its own. Top-level widgets without an object name, and
        // those that are not dialogs, are passed over.
        if (w == s.p->windows().main() || w->objectName().isEmpty() || !w->inherits("QDialog"))
            continue;
        placeCentred(*w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        checkFits(*w);
        // Hidden again so that the next window is shown and measured without this one on the
        // screen.
        w->hide();
        ++checked;
    }
    // Without a lower bound the test would pass even if the filter above had let no window
    // through.
    QVERIFY(checked >= 10);
}

void TestLaptopScreen::documentCards()
{
    LoggedInSession s;
    s.db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK], [NOMER_DOC]) VALUES ('20240101000001', 'Все', 'Д-1')"));
    // Read before the next insert, which would replace the last id with that of the letter.
    const qint64 doc = s.db().lastInsertId();
    s.db().exec(QStringLiteral("INSERT INTO [LTR] ([Nomer], [PAPKA_LTR], [NOMER_DOC], [VIDS], [ISV]) "
                               "VALUES ('20240101000002', 'Все', 'К-1', '1', '1')"));
    const qint64 ltr = s.db().lastInsertId();
    s.login(s.admin);
    // The cards are locals declared after the session, so they are destroyed before it and before
    // the main window that is their parent.
    InternalDocumentCard internal(s.program(), s.p->windows().main());
    internal.setDocument(doc, QStringLiteral("20240101000001"));
    CorrespondenceCard correspondence(s.program(), s.p->windows().main());
    correspondence.setDocument(ltr, QStringLiteral("20240101000002"));
    // The casts give the initializer list one element type; the two card classes alone would not
    // let it be deduced.
    for (DocumentCard* card : {static_cast<DocumentCard*>(&internal), static_cast<DocumentCard*>(&correspondence)}) {
        // FormShow() is called directly, after the document is set and before the window is shown,
        // so the card is measured with its document in place.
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
    // The list holds bare pointers. The two cards belong to the caller's vector, which must
    // outlive every use of the list and must be declared after the session: destroyed first, each
    // card takes itself off its parent, whereas a parent going first would delete the card and
    // leave the vector with a dangling pointer.
    QList<QWidget*> windows = s.program().windows().all();
    cards.emplace_back(new InternalDocumentCard(s.program(), s.p->windows().main()));
    cards.emplace_back(new CorrespondenceCard(s.program(), s.p->windows().main()));
    for (auto& c : cards)
        windows << c.get();
    return windows;
}

QString accessibleName(QWidget* w)
{
    // A widget without an accessibility interface gives an empty string, so callers treat it the
    // same as a widget without a name.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

}  // namespace

void TestLaptopScreen::commandsCarryIcons()
{
    SetUpIconThemes();
    // This has to be settled first: if the theme were missing, CommandIcon() would find nothing
    // for any caption and the loop below would skip the captioned buttons instead of testing them.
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
            // A caption that has no command icon may stay without one. Only captions the icon
            // lookup knows are held to the rule below.
            if (CommandIcon(b->text()).isNull())
                continue;
            // The icon has to be set and also drawn: a button that has one but shows its text only
            // would fail the style comparison on the next line.
            QVERIFY2(!b->icon().isNull(), qPrintable(describe(*window) + QStringLiteral(": ") + b->text()));
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        }
}

void TestLaptopScreen::inputsAndHelpButtonsHaveAccessibleNames()
{
    LoggedInSession s;
    s.login(s.admin);
    std::vector<std::unique_ptr<DocumentCard>> cards;
    // Names are collected rather than failing at the first, so one run reports all the inputs that
    // need a name.
    QStringList unnamed;
    for (QWidget* window : builtWindows(s, cards)) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
            if (input && (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
                continue;  // the line edit inside a combo or spin box: the box has the name
            // A widget that is neither an input nor marked with a help key has nothing to check
            // here.
            if (!input && w->property("helpKey").isNull())
                continue;
            // Help widgets all need the tooltip, but the accessible name is asked of buttons only.
            // An input that carries the property is checked as a help widget and not as an input.
            if (w->property("helpKey").isValid()) {
                QCOMPARE(w->toolTip(), QStringLiteral("Справка"));
                if (qobject_cast<QAbstractButton*>(w))
                    QCOMPARE(accessibleName(w), QStringLiteral("Справка"));
                continue;
            }
            // A caption whose text comes with each use (the input dialog's prompt) names the input then.
            const auto labels = window->findChildren<QLabel*>();
            // A label whose buddy is the input counts as its caption even while its text is still
            // empty, and it is then accepted without an accessible name.
            const bool captioned = std::any_of(labels.begin(), labels.end(), [w](QLabel* l) { return l->buddy() == w; });
            if (accessibleName(w).isEmpty() && !captioned)
                unnamed << describe(*window) + QStringLiteral("/") + w->metaObject()->className() +
                               QStringLiteral(" ") + w->objectName();
        }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));

    // The inputs the login names after their own captions, not after the group around them.
    LoginDialog& login = *s.p->windows().find<LoginDialog>();
    QCOMPARE(accessibleName(login.UserName), QStringLiteral("Пользователь"));
    QCOMPARE(accessibleName(login.Password), QStringLiteral("Пароль"));
    QCOMPARE(accessibleName(s.p->windows().find<ReferenceBooksWindow>()->findChild<QLineEdit*>(QStringLiteral("edtAgName"))), QStringLiteral("ФИО"));
}

// Every print preview (a prepared report, a grid's print, the card viewer's) opens at two thirds of the screen with
// the page fitted to its width; the size the user leaves a preview at is the size of the next one.
void TestLaptopScreen::printPreviewsOpenAtAReadableSize()
{
    // Test mode moves the standard writable locations to separate test folders, so it is switched
    // on before the path of the size file is first asked for.
    QStandardPaths::setTestModeEnabled(true);
    // A size kept from an earlier run would make the first preview open at that size and not at
    // two thirds of the screen.
    QFile::remove(previewSizeFile());
    LoggedInSession s;
    s.login(s.admin);
    s.form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.form()));

    ReportDocument report;
    report.setPlainText(QStringLiteral("Карточка документа"));
    report.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 15, 15, 15),
                                     QPageLayout::Millimeter));
    QStandardItemModel rows(2, 2);
    rows.setItem(0, 0, new QStandardItem(QStringLiteral("17.12.2026 9:30:05")));
    auto* viewer = s.p->windows().find<CardViewer>(QStringLiteral("Tfm_doc_card"));
    QVERIFY(viewer);
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    // The entries capture the report, the rows and the viewer by reference, and nothing opens
    // until the loop below calls them. The names are the ones the dialogs are recorded under.
    const QList<Case> previews = {
        {"ReportPreview", [&] { ShowReportPreview(*s.p.dialogs, &s.form(), report); }},
        {"GridPrintPreview", [&] { GridExporter(rows).print(*s.p.dialogs, &s.form(), QStringLiteral("Журнал")); }},
        {"CardPrintPreview", [&] { viewer->PrintClick(); }},
    };
    const QSize screen = QApplication::primaryScreen()->availableGeometry().size();
    // On a free area of 1366x768 this is 911x512, as dividing a QSize rounds to the nearest pixel.
    QSize expected = screen * 2 / 3;
    // In the first round each preview is enlarged by 40x30 and the next must open at that size:
    // 911x512, 951x542, 991x572. In the second round nothing is resized, so all three open at
    // 1031x602, which shows that the kept size is shared between the kinds of preview and survives
    // a close without a change.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : previews) {
            QSize size;
            // The starting values are ones the checks below reject, so a preview whose callback
            // never ran cannot pass.
            QPrintPreviewWidget::ZoomMode mode = QPrintPreviewWidget::CustomZoom;
            double zoom = 0;
            // Registered before the preview is opened, because the dialog can only be examined
            // while it is up. The callback writes to this pass's locals, and the comparisons are
            // made after open() has returned.
            s.p.dialogs->onModal([&](QDialog& d) {
                auto* widget = d.findChild<QPrintPreviewWidget*>();
                QVERIFY(widget);
                // The fitted zoom depends on the width the preview has after layout, so pending
                // events are handled before it is read.
                QCoreApplication::processEvents();
                size = d.size();
                mode = widget->zoomMode();
                zoom = widget->zoomFactor();
                if (round == 0)
                    d.resize(size + QSize(40, 30));  // the user's own size, kept for the next preview
            });
            c.open();
            QCOMPARE(s.p.dialogs->modals.last(), QString::fromLatin1(c.name));
            QVERIFY2(size == expected, qPrintable(QStringLiteral("%1: %2x%3").arg(QString::fromLatin1(c.name)).arg(size.width()).arg(size.height())));
            QCOMPARE(mode, QPrintPreviewWidget::FitToWidth);
            // Fit-to-width alone would also hold for a page shrunk to a thumbnail, so the zoom
            // needs a lower limit as well.
            QVERIFY2(zoom > 0.3, qPrintable(QString::fromLatin1(c.name) + QStringLiteral(" zoom %1").arg(zoom)));
            if (round == 0)
                expected += QSize(40, 30);
        }
    // The enlarged size is not left behind for whatever opens a preview next.
    QFile::remove(previewSizeFile());
}

namespace {

// The objects reached from the interface down, as a screen reader walks a window. A table's cells are texts, not
// widgets: the walk does not go into them.
void walk(QAccessibleInterface* at, QSet<QObject*>& reached, int depth = 0)
{
    // The limits on depth and on the number of objects make the walk end even if an interface
    // leads back to itself or a tree is huge.
    if (!at || depth > 60 || reached.size() > 50000)
        return;
    // Some interfaces stand for items that are not objects. They add nothing to the set, but their
    // children are still visited.
    if (at->object())
        reached.insert(at->object());
    // Tested after the insert, so the table itself counts as reached although its cells are not
    // entered.
    if (at->tableInterface())
        return;
    for (int i = 0; i < at->childCount(); ++i)
        walk(at->child(i), reached, depth + 1);
}

// The rows a list shows and the rows a reader finds in it: "" when they agree.
QString rowsDisagree(QAbstractItemView* view)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
    if (!a || !a->tableInterface())
        return QStringLiteral("no table interface");
    const QAbstractItemModel* model = view->model();
    // Rows are counted under the view's root index, not the model's: a file list shows one folder
    // out of a larger tree.
    const int rows = model ? model->rowCount(view->rootIndex()) : 0;
    if (a->tableInterface()->rowCount() != rows)
        return QStringLiteral("%1 rows shown, %2 read").arg(rows).arg(a->tableInterface()->rowCount());
    for (int r = 0; r < rows; ++r) {
        // Only column 0 is compared. A row whose text there is empty is accepted whatever the
        // reader gets.
        const QString shown = model->index(r, 0, view->rootIndex()).data().toString();
        QAccessibleInterface* cell = a->tableInterface()->cellAt(r, 0);
        const QString read = cell ? cell->text(QAccessible::Name) : QString();
        // Both texts go into one arg() call, so a percent sign with a digit in the shown text is
        // not taken for the next placeholder.
        if (!shown.isEmpty() && read != shown)
            return QStringLiteral("row %1 shows \"%2\", reads \"%3\"").arg(r).arg(shown, read);
    }
    return {};
}

}  // namespace

// Every input of every window, as a screen reader or a desktop test tool finds it: in the window's accessibility
// tree, with a name and a role; every list (list views, tables, a drop-down's list) gives its rows to the reader.
void TestLaptopScreen::everyInputAndListIsReadThroughTheAccessibilityTree()
{
    LoggedInSession s;
    s.login(s.admin);
    // A folder of files in the group creation window, so that its file list has rows to read.
    QTemporaryDir folder;
    for (const char* name : {"a.txt", "b.pdf", "c.odt"}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto* group = s.p->windows().find<GroupCreationWindow>(QStringLiteral("TFormAddGroupDoc"));
    QVERIFY(group);
    group->setCurrentFolder(folder.path());
    // The file list may fill after the folder is set, so the test waits up to 5 seconds for the
    // three rows.
    QTRY_COMPARE_WITH_TIMEOUT(group->files->model()->rowCount(group->files->rootIndex()), 3, 5000);

    std::vector<std::unique_ptr<DocumentCard>> cards;
    QStringList faults;
    int inputs = 0;
    int lists = 0;
    for (QWidget* window : builtWindows(s, cards)) {
        // A fresh set for each window: an input has to be reachable from the window it sits in,
        // not from some other one.
        QSet<QObject*> reached;
        walk(QAccessible::queryAccessibleInterface(window), reached);
        const auto labels = window->findChildren<QLabel*>();
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // The windows are not shown here, so the question is whether the widget would be
            // visible if its window were. Widgets on tab pages that are not current are left out
            // by this.
            if (!w->isVisibleTo(window))
                continue;
            const QString where = describe(*window) + QStringLiteral("/") + w->metaObject()->className() +
                                  QStringLiteral(" ") + w->objectName();
            // A read-only text edit only displays text, so it is not counted as an input.
            const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                               (qobject_cast<QTextEdit*>(w) && !static_cast<QTextEdit*>(w)->isReadOnly());
            if (input && !(qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()))) {
                ++inputs;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                const bool captioned =
                    std::any_of(labels.begin(), labels.end(), [w](QLabel* l) { return l->buddy() == w; });
                // The chain reports the first fault only, from the most basic one on: a widget
                // missing from the tree is not also reported for its role or name.
                if (!reached.contains(w))
                    faults << where + QStringLiteral(": not in the tree");
                else if (!a || a->role() == QAccessible::NoRole)
                    faults << where + QStringLiteral(": no role");
                else if (a->text(QAccessible::Name).isEmpty() && !captioned)
                    faults << where + QStringLiteral(": no name");
            }
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                ++lists;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(combo);
                // A combo box offers its drop-down list as its first accessible child, and that
                // list must have as many rows as the combo has entries. Row texts are not compared
                // here.
                QAccessibleInterface* popup = a && a->childCount() > 0 ? a->child(0) : nullptr;
                if (!popup || !popup->tableInterface() || popup->tableInterface()->rowCount() != combo->count())
                    faults << where + QStringLiteral(": the drop-down's rows cannot be read");
            }
            auto* view = qobject_cast<QAbstractItemView*>(w);
            // Other views, such as trees, are not tested for rows. Comparing the view's own window
            // keeps out lists that live in a separate top-level window, as a combo box's drop-down
            // does, and views marked with the property are left out too.
            if (view && (qobject_cast<QListView*>(view) || qobject_cast<QTableView*>(view)) &&
                !view->property("exposeCellInputs").toBool() && !qobject_cast<QComboBox*>(view->parentWidget()) &&
                view->window() == window) {
                ++lists;
                if (!reached.contains(view))
                    faults << where + QStringLiteral(": not in the tree");
                else if (const QString d = rowsDisagree(view); !d.isEmpty())
                    faults << where + QStringLiteral(": ") + d;
            }
        }
    }
    // The final message gives only the number of faults, so each one is written to the log first.
    for (const QString& fault : faults)
        qWarning().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 inputs or lists a reader cannot read").arg(faults.size())));
    // Lower bounds on what was examined, so that a walk which found hardly any widgets cannot pass
    // as faultless.
    QVERIFY(inputs > 100 && lists > 20);

    // The group creation window's file list reads every file by its name.
    QAccessibleInterface* files = QAccessible::queryAccessibleInterface(group->files);
    QVERIFY(files && files->tableInterface());
    QStringList read;
    for (int r = 0; r < files->tableInterface()->rowCount(); ++r)
        read << files->tableInterface()->cellAt(r, 0)->text(QAccessible::Name);
    // Sorted because the test is about the names being read and not about the order the list shows
    // them in.
    read.sort();
    QCOMPARE(read, QStringList({QStringLiteral("a.txt"), QStringLiteral("b.pdf"), QStringLiteral("c.odt")}));
}

namespace {

// Makes the pages holding the widget the current ones, so that it is on screen.
void reveal(QWidget* w)
{
    // Climbs from the widget to the window with child always one step below parent, so at every
    // stacked widget child is the page that holds the target. Nested tabs are therefore all
    // switched in one pass, from the innermost outwards.
    for (QWidget* child = w, *parent = w->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(parent);
        if (!stack || stack->indexOf(child) < 0)
            continue;
        // A tab widget keeps its pages in an inner stacked widget. Changing the page through the
        // tab widget keeps its tab bar in step with the page shown.
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(child);
        else
            stack->setCurrentWidget(child);
    }
}

// A failed wait returns from this helper only and leaves the test marked as failed, which the loop
// over the cases picks up after each check.
void showWindow(QWidget& w)
{
    placeCentred(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// The width a column needs to show the text whole (a text wider than a third of the screen may wrap or be cut).
// Faults go to the list as "where: text have < need".
void columnShows(QStringList& faults, const QString& where, QTableView* view, int column, const QString& text,
                 bool caption)
{
    // A hidden column or an empty text has nothing that could be cut.
    if (text.isEmpty() || view->isColumnHidden(column))
        return;
    QStyle* style = view->style();
    const QFontMetrics fm(caption ? view->horizontalHeader()->font() : view->font());
    // The style's margin counts on both sides of the text. Cells get one pixel more per side, so a
    // focus margin of 2 gives 2 * (2 + 1) = 6 px.
    const int margin = caption ? 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view->horizontalHeader())
                               : 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const int cap = QApplication::primaryScreen()->availableGeometry().width() / 3;
    // On a screen 1366 px wide the cap is 455 px. A cell text of 120 px with a margin of 6 needs
    // 126, so a column of 110 is reported as 110 < 126, while a text of 700 px needs only the 455.
    const int need = qMin(cap, fm.horizontalAdvance(text) + margin);
    const int have = view->columnWidth(column);
    if (have < need)
        faults << where + QStringLiteral(": \"") + text + QStringLiteral("\" %1 < %2").arg(have).arg(need);
}

// Every caption of the view's shown columns.
void captionsShown(QStringList& faults, const QString& where, QTableView* view)
{
    // The view must be on screen, as its column widths are judged as the user would see them.
    // Callers reveal and settle it first.
    QVERIFY2(view->isVisible(), qPrintable(where));
    for (int c = 0; c < view->model()->columnCount(); ++c)
        columnShows(faults, where, view, c, view->model()->headerData(c, Qt::Horizontal).toString(), true);
}

// The texts of a grid column's rows, as shown.
void cellsShown(QStringList& faults, const QString& where, Grid& grid, const QString& column)
{
    // The grid's column is found by name, and its index then serves for both the model and the
    // view.
    GridColumn* col = grid.column(column);
    QVERIFY2(col, qPrintable(where + QStringLiteral(": ") + column));
    QVERIFY2(grid.view()->isVisible(), qPrintable(where));
    QAbstractItemModel* m = grid.view()->model();
    // With no rows the loop would compare nothing and the check would pass unnoticed.
    QVERIFY2(m->rowCount() > 0, qPrintable(where));
    // The text comes from TextRole, so a date is measured as the string the grid shows and not as
    // a raw value.
    for (int r = 0; r < m->rowCount(); ++r)
        columnShows(faults, where, grid.view(), col->index(), m->index(r, col->index()).data(GridModel::TextRole).toString(),
                    false);
}

// Rows of realistic long values for a grid: the key first, then the fields given.
void fill(Grid& grid, const QStringList& fields, const QList<QVariantList>& rows)
{
    // Each row gets its number, counted from 1, as the key in front: the values {a, b} in the
    // first row become {1, a, b}. The values must follow the order of the field names, because the
    // key's name is put in front of those in the same way.
    QList<QVariantList> keyed;
    for (int i = 0; i < rows.size(); ++i)
        keyed << (QVariantList{qlonglong(i + 1)} + rows.at(i));
    grid.setRows(QStringList{grid.keyField().isEmpty() ? QStringLiteral("Код") : grid.keyField()} + fields, keyed);
}

// Layout and column fitting can post further events or start short timers, so one pass is not
// enough. Five passes with 10 ms between them let such follow-up work finish.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

}  // namespace

// The captions and texts a user must read, in the windows where they were cut on this screen: each column as wide
// as its caption and its texts need (up to a third of the screen), a person field showing the name's start.
void TestLaptopScreen::textsUsersReadAreNotCut()
{
    LoggedInSession s;
    const QString person = QStringLiteral("Кузнецова Екатерина Сергеевна");
    const QString department = QStringLiteral("Отдел материально-технического снабжения и капитального строительства");
    // The two person fields join name and department differently, one with a comma and one with
    // brackets, but both begin with the name, which is the part that has to stay readable.
    s.db().exec(QStringLiteral("INSERT INTO [DOC_V] ([NOM], [PAPK], [NOMER_DOC], [INI], [ISP]) "
                               "VALUES ('20240101000001', 'Все', 'Д-1', ?, ?)"),
                {person + QStringLiteral(", ") + department, person + QStringLiteral(" (") + department + QStringLiteral(")")});
    const qint64 doc = s.db().lastInsertId();
    // Gives the list of document types at least one row, which the case for that page needs.
    s.db().exec(QStringLiteral("INSERT INTO [Vid_ltr] ([VID], [TYPEDOC], [AUTONUM]) "
                               "VALUES ('Служебная записка о командировании', '0', 1)"));
    s.login(s.admin);
    // The time has single-digit parts and seconds, so a date column must have room for more than
    // the date.
    const QDateTime when(QDate(2026, 12, 17), QTime(9, 30, 5));

    struct Case {
        const char* name;
        std::function<void(QStringList&)> check;
    };
    // The checks capture this function's locals by reference and run before it returns. Each opens
    // its own window, fills the grids, lets the layout settle, measures, and hides the window
    // again for the next case.
    const QList<Case> cases = {
        {"card: files and access grids, initiator and executor",
         [&](QStringList& faults) {
             InternalDocumentCard card(s.program(), s.p->windows().main());
             card.setDocument(doc, QStringLiteral("20240101000001"));
             card.FormShow();
             showWindow(card);
             for (const char* name : {"cxButtonEdit1", "cxButtonEdit2"}) {
                 auto* field = card.findChild<QLineEdit*>(QString::fromLatin1(name));
                 QVERIFY2(field, name);
                 reveal(field);
                 settle();
                 const int room = field->width() - 32;  // the frame and the chooser's button aside
                 // A line edit scrolls to keep its cursor in view, so position 0 means the text is
                 // shown from its start. Only the name has to fit in the room; the department
                 // after it may run out of sight.
                 if (field->cursorPosition() != 0 || field->fontMetrics().horizontalAdvance(person) > room)
                     faults << QString::fromLatin1(name) + QStringLiteral(": \"") + field->text() +
                                   QStringLiteral("\" from %1 in %2 px").arg(field->cursorPosition()).arg(room);
             }
             auto* files = card.findChild<Grid*>(QStringLiteral("gridFiles"));
             QVERIFY(files);
             reveal(files);
             // The description column's field name is read from the grid itself, while the other
             // fields are given by name. The row holds five values in the same order as the
             // fields.
             fill(*files, {QStringLiteral("DOP1"), files->column(QStringLiteral("gridFilesOPIS"))->field(),
                           QStringLiteral("DATE_ADD"), QStringLiteral("IS_LINK"), QStringLiteral("IS_CAT")},
                  {{QStringLiteral("Договор поставки 125.pdf"), QStringLiteral("Подписанный экземпляр с приложениями"),
                    when, qlonglong(0), qlonglong(0)}});
             settle();
             captionsShown(faults, QStringLiteral("gridFiles"), files->view());
             auto* access = card.findChild<Grid*>(QStringLiteral("gridAccess"));
             QVERIFY(access);
             // The access grid may be on another page than the files, so it is brought forward
             // before it is filled and measured.
             reveal(access);
             fill(*access, {QStringLiteral("DOPT6_STR"), QStringLiteral("USER_NAMES")},
                  {{QStringLiteral("Подразделение"), department}, {QStringLiteral("Пользователь"), person}});
             settle();
             captionsShown(faults, QStringLiteral("gridAccess"), access->view());
             cellsShown(faults, QStringLiteral("gridAccess"), *access, QStringLiteral("gridAccessDOPT6_STR"));
             card.hide();
         }},
        {"journal: the date column shows the time",
         [&](QStringList& faults) {
             auto* journal = s.p->windows().find<JournalWindow>(QStringLiteral("TFormEditJurnal"));
             QVERIFY(journal);
             showWindow(*journal);
             auto* grid = journal->findChild<Grid*>(QStringLiteral("cxGrid1"));
             QVERIFY(grid);
             // The grid gets this row after the window is shown, so the widths are measured on
             // known long values instead of the journal's own records.
             fill(*grid, {QStringLiteral("TYPE_DO"), QStringLiteral("VALUE_SPR"), QStringLiteral("DATE_ADD"),
                          QStringLiteral("USER_ADD")},
                  {{QStringLiteral("Изменение справочника"), department, when, person}});
             settle();
             captionsShown(faults, QStringLiteral("journal"), grid->view());
             cellsShown(faults, QStringLiteral("journal"), *grid, QStringLiteral("cxGrid1DATE_ADD"));
             journal->hide();
         }},
        {"document types: the type list and its access grid",
         [&](QStringList& faults) {
             QWidget& books = *s.p->windows().find<ReferenceBooksWindow>();
             DocTypesPage* page = books.findChild<DocTypesPage*>();
             QVERIFY(page);
             // The page is made current before the window is shown, so its grids are visible when
             // they are measured.
             reveal(page);
             showWindow(books);
             settle();
             QVERIFY(page->gridTypes->rowCount() > 0);
             page->gridTypes->setCurrentRow(0);
             page->RowClick();  // shows the type's access grid
             // Filled only after RowClick() has brought the grid up, since the checks below need
             // it visible.
             fill(*page->gridTypeAccess, {QStringLiteral("TIP"), QStringLiteral("NAIM")},
                  {{QStringLiteral("Подразделение"), department}});
             settle();
             captionsShown(faults, QStringLiteral("gridTypes"), page->gridTypes->view());
             cellsShown(faults, QStringLiteral("gridTypeAccess"), *page->gridTypeAccess, QStringLiteral("colTypeAccessKind"));
             captionsShown(faults, QStringLiteral("gridTypeAccess"), page->gridTypeAccess->view());
             books.hide();
         }},
        {"Excel import: the mapping's captions",
         [&](QStringList& faults) {
             for (const char* name : {"TImportExcel", "TImportExcelLTR"}) {
                 auto* w = s.p->windows().find<ExcelImportWindow>(QString::fromLatin1(name));
                 QVERIFY2(w, name);
                 showWindow(*w);
                 settle();
                 // The captions here are cells of the table's first column and not its header, so
                 // they are measured with the cell font and margin.
                 QTableWidget* mapping = w->mappingTable;
                 for (int r = 0; r < mapping->rowCount(); ++r)
                     columnShows(faults, QString::fromLatin1(name), mapping, 0, mapping->item(r, 0)->text(), false);
                 w->hide();
             }
         }},
        {"organization import: the preview's headers",
         [&](QStringList& faults) {
             auto* w = s.p->windows().find<OrganizationsImportWindow>(QStringLiteral("TORGS_IMPORT"));
             QVERIFY(w);
             // Only the headers are measured below. The long name and address are there to put
             // pressure on the column widths.
             w->preview->setRows({OrgPreviewRow{0, QStringLiteral("7701234567"),
                                                QStringLiteral("ООО \"Торговый дом Северо-Западной промышленной группы\""),
                                                QStringLiteral("г. Санкт-Петербург, Большой Сампсониевский пр., д. 68"),
                                                true, true, false, false, false}});
             showWindow(*w);
             settle();
             captionsShown(faults, QStringLiteral("gridPreview"), w->gridPreview);
             w->hide();
         }},
    };
    QStringList faults;
    for (const Case& c : cases) {
        // Each case has its own list, so that its faults can be prefixed with the case's name when
        // they are merged.
        QStringList found;
        c.check(found);
        // A failed check inside a case returns from that lambda or helper only. Without this test
        // the loop would run on to the next case, and the log would not say which one broke.
        if (QTest::currentTestFailed())
            QFAIL(c.name);
        for (const QString& f : found)
            faults << QString::fromLatin1(c.name) + QStringLiteral(" / ") + f;
    }
    // Cut texts do not stop the loop: they are gathered over all the cases, logged one by one and
    // failed together at the end.
    for (const QString& fault : faults)
        qWarning().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 texts cut").arg(faults.size())));
}

// The generated meta-object code is included after this line because the test class, with its
// Q_OBJECT macro, is declared in a source file and not in a header.
TESSARIN_LAPTOP_TEST_MAIN(TestLaptopScreen)
#include "test_laptop_screen.moc"
