/*
 * Checks how a user's role and the settings stored with that user change what the windows offer. A
 * data table pairs a role and USERS column values with the controls expected to be disabled or
 * hidden. The test body stores such a user, logs in through the login dialog and compares the main
 * window with the row. The names to compare come from RightEffects(), so a control that a row
 * leaves out must be enabled and visible. Two further tests look at the main window before a login
 * and at effects applied straight to other windows.
 */
#include "app/document_tabs.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "core/program.h"
#include "fixtures/support.h"
#include "platform/passwords.h"
#include "refbooks/reference_books.h"
#include "refbooks/statuses_window.h"
#include "users/login_dialog.h"
#include "users/user_rights.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

using Values = QMap<QString, QString>;

// A QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
// grandparent, not its parent. Gives null for a widget that is not a tab page; hidden() relies on
// that to tell the two apart.
QTabWidget* tabsOf(QWidget* page)
{
    QWidget* stack = page->parentWidget();
    return qobject_cast<QStackedWidget*>(stack) ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

// An action is not a widget, so it is tried first; the static_cast then requires anything else to
// be a QWidget. For a widget isEnabled() also turns false when an ancestor is disabled, so
// children of a disabled group count as disabled.
bool enabled(QObject* o)
{
    if (auto* a = qobject_cast<QAction*>(o))
        return a->isEnabled();
    return static_cast<QWidget*>(o)->isEnabled();
}

bool hidden(QObject* o)
{
    if (auto* a = qobject_cast<QAction*>(o))
        return !a->isVisible();
    // A tab widget hides its pages other than the current one, so isHidden() would report a page
    // as hidden merely because another is open. For a page the visibility of its tab is asked
    // instead.
    auto* w = static_cast<QWidget*>(o);
    if (QTabWidget* tabs = tabsOf(w))
        return !tabs->isTabVisible(tabs->indexOf(w));
    // isHidden() tells whether the widget itself was hidden, so the answer does not depend on the
    // window being on screen, as isVisible() would.
    return w->isHidden();
}

// Every control of the main window that some effect names.
QStringList mainWindowControls()
{
    // Several effects may name the same control; it is kept once, at its first place, so each
    // control is checked once per row.
    QStringList names;
    for (const RightEffect& e : RightEffects())
        if (e.window == QLatin1String("TForm1") && !names.contains(e.control))
            names << e.control;
    return names;
}

QStringList visibleMainTabs(MainWindow& w)
{
    QStringList names;
    for (int i = 0; i < w.MainTabs->count(); ++i)
        if (w.MainTabs->isTabVisible(i))
            names << w.MainTabs->widget(i)->objectName();
    return names;
}

// Object names in the order the tabs stand, which is not the order of their numbers. The
// comparison is by position: mainTabs() finds cxTabSheet7 second, under the caption for internal
// documents, and cxTabSheet4 last, under the reference books.
const QStringList kAllTabs = {"cxTabSheet1", "cxTabSheet7", "cxTabSheet2", "cxTabSheet26",
                              "cxTabSheet10", "cxTabSheet3", "cxTabSheet25", "cxTabSheet4"};

}  // namespace

class TestUserRights : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mainTabs();
    void controlsAfterLogin_data();
    void controlsAfterLogin();
    void effectsOnLaterWindows();

private:
    // One installation serves the whole run, so users stored by one row can still be there for the
    // next.
    std::unique_ptr<TestInstallation> inst_;
    // Counted up before use, so the rows log in as "Пользователь 1", "Пользователь 2" and so on,
    // and a look-up by name cannot meet the user of an earlier row.
    int users_ = 0;
};

// Qt Test calls this slot once before the first test, so the tests can use inst_ without checking
// it.
void TestUserRights::initTestCase()
{
    inst_ = std::make_unique<TestInstallation>();
}

// Looks at the main window as CreateWindows leaves it, with no login and no effects applied, which
// gives the starting state that the login rows depart from.
void TestUserRights::mainTabs()
{
    TestProgram p(inst_->folder());
    CreateWindows(*p);
    MainWindow& w = *MainForm(p->windows().main());
    QStringList captions;
    for (int i = 0; i < w.MainTabs->count(); ++i)
        captions << w.MainTabs->tabText(i);
    // The trailing spaces in two of the captions are part of the expected text.
    QCOMPARE(captions, (QStringList{QStringLiteral("Внешние документы и корреспонденция"),
                                    QStringLiteral("Внутренние документы "), QStringLiteral("Согласования"),
                                    QStringLiteral("Исполнения"), QStringLiteral("Напоминания / Календарь "),
                                    QStringLiteral("Отчеты"), QStringLiteral("Поиск по файлам"),
                                    QStringLiteral("Справочники и настройки")}));
    QCOMPARE(visibleMainTabs(w), kAllTabs);
    QCOMPARE(w.MainPageDoc->tabText(0), QStringLiteral("Все"));
    QCOMPARE(w.MainPageLtr->tabText(0), QStringLiteral("Все"));
    // A missing property would read as 0, so the 1 also proves that the tag was set.
    QCOMPARE(w.MainPageDoc->widget(0)->property("tag").toInt(), 1);
    // Every main-window control an effect names exists.
    for (const QString& name : mainWindowControls())
        QVERIFY2(w.findChild<QObject*>(name), qPrintable(name));
}

void TestUserRights::controlsAfterLogin_data()
{
    QTest::addColumn<QString>("role");
    // Keys are column names of USERS and the values are the text written there. Columns that a row
    // does not mention keep what the INSERT left in them.
    QTest::addColumn<Values>("values");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QStringList>("hiddenControls");
    QTest::addColumn<QString>("currentTab");
    QTest::addColumn<Values>("current");  // tab widget -> current page, and CurrentUser values

    const QString admin = QStringLiteral("Администратор");
    const QString user = QStringLiteral("Пользователь");
    const QString none = QStringLiteral("Нет доступа");
    const QString view = QStringLiteral("Только просмотр");

    QTest::newRow("administrator") << admin << Values{} << QStringList{} << QStringList{}
                                   << "cxTabSheet1" << Values{{"IS_MAIN_PARAM", ""}};
    // Compared with the administrator row, the hidden cxGroupBox2 follows from the role; the guest
    // row, which sets no values, hides it too.
    QTest::newRow("user") << user << Values{{"IS_LTR", "Добавление"}} << QStringList{} << QStringList{"cxGroupBox2"}
                          << "cxTabSheet1" << Values{};
    QTest::newRow("guest") << QStringLiteral("Гость") << Values{}
                           << QStringList{"RzToolButton7", "RzToolButton14", "addDoc", "delToPapk", "delDoc",
                                          "RzToolButton19", "RzToolButton25", "RzToolButton28", "RzToolButton1",
                                          "RzToolButton3", "addLtr", "delLtrPapk", "delLtr", "RzToolButton4",
                                          "RzToolButton5", "RzToolButton6", "RzToolButton22", "cxGroupBox1",
                                          "cxButton29",  // inside the disabled group
                                          "N27", "N28"}
                           << QStringList{"cxGroupBox2"} << "cxTabSheet1" << Values{};
    // Hiding the open tab moves the current page on: with cxTabSheet1 gone cxTabSheet7 is
    // expected, and inside cxPageControlSog the page cxTabSheet9 takes over from cxTabSheet8.
    QTest::newRow("no correspondence") << admin << Values{{"IS_LTR", none}} << QStringList{}
                                       << QStringList{"cxTabSheet1", "cxTabSheet8"} << "cxTabSheet7"
                                       << Values{{"cxPageControlSog", "cxTabSheet9"}};
    QTest::newRow("no internal documents") << admin << Values{{"IS_DOC", none}} << QStringList{}
                                           << QStringList{"cxTabSheet7", "cxTabSheet9"} << "cxTabSheet1"
                                           << Values{{"cxPageControlSog", "cxTabSheet8"}};
    // Four main tabs stay: cxTabSheet26, cxTabSheet10, cxTabSheet25 and cxTabSheet4. The last of
    // them is expected to be open, not the first one left.
    QTest::newRow("no register at all")
        << user << Values{{"IS_LTR", none}, {"IS_DOC", none}} << QStringList{}
        << QStringList{"cxGroupBox2", "cxTabSheet1", "cxTabSheet8", "cxTabSheet7", "cxTabSheet9", "cxTabSheet2",
                       "cxTabSheet3"}
        << "cxTabSheet4" << Values{};
    // The *_PARAM values are not among the row's settings; they are derived from the access level
    // in IS_LTR. The empty IS_DOC_PARAM shows that the other register is not touched.
    QTest::newRow("correspondence view only")
        << admin << Values{{"IS_LTR", view}}
        << QStringList{"RzToolButton1", "addLtr", "addLtrGroup", "RzToolButton30", "btnCopyLtr", "RzToolButton3",
                       "VIDSCHECK", "delLtr", "delLtrPapk", "N28"}
        << QStringList{} << "cxTabSheet1" << Values{{"IS_MAIN_PARAM", "1"}, {"IS_LTR_PARAM", "1"}, {"IS_DOC_PARAM", ""}};
    // Editing disables just the first five controls of the view-only row and leaves deletion open.
    // IS_MAIN_PARAM is still set, but IS_LTR_PARAM stays empty.
    QTest::newRow("correspondence editing")
        << admin << Values{{"IS_LTR", "Редактирование"}}
        << QStringList{"RzToolButton1", "addLtr", "addLtrGroup", "RzToolButton30", "btnCopyLtr"} << QStringList{}
        << "cxTabSheet1" << Values{{"IS_MAIN_PARAM", "1"}, {"IS_LTR_PARAM", ""}};
    QTest::newRow("internal view only")
        << admin << Values{{"IS_DOC", view}}
        << QStringList{"RzToolButton7", "addDoc", "addGroupDoc", "RzToolButton27", "btnCopyDoc", "RzToolButton14",
                       "delDoc", "delToPapk", "N27"}
        << QStringList{} << "cxTabSheet1" << Values{{"IS_MAIN_PARAM", "1"}, {"IS_DOC_PARAM", "1"}, {"IS_LTR_PARAM", ""}};
    QTest::newRow("approvals of correspondence not shown")
        << admin << Values{{"VIES_SOG", "1"}} << QStringList{} << QStringList{"cxTabSheet8"} << "cxTabSheet1"
        << Values{{"cxPageControlSog", "cxTabSheet9"}};
    // VIES_SOG alone, in the row above, hides one inner page. Adding DOC_VIEW_SOG hides the second
    // as well, and with no inner page left the outer tab cxTabSheet2 goes too.
    QTest::newRow("no approvals at all") << admin << Values{{"VIES_SOG", "1"}, {"DOC_VIEW_SOG", "1"}} << QStringList{}
                                         << QStringList{"cxTabSheet8", "cxTabSheet9", "cxTabSheet2"} << "cxTabSheet1"
                                         << Values{};
    QTest::newRow("executions") << admin << Values{{"DOC_VIEW_ISP", "1"}, {"LTR_ISP", "1"}}
                                << QStringList{"RzToolButton21"} << QStringList{"cxTabSheet28"} << "cxTabSheet1"
                                << Values{{"cxPageControlIsp", "cxTabSheet27"}};
    // cxTabSheet3 is disabled here but not hidden, so it still counts among the visible tabs.
    QTest::newRow("folders, printing, numbering")
        << admin
        << Values{{"IS_FOLDER", "1"}, {"IS_PRINT", "1"}, {"EDIT_SET_NUM", "1"}, {"IS_REPORT", "1"}, {"IS_DOC_DEL", "1"}}
        << QStringList{"RzToolButton4", "RzToolButton5", "RzToolButton6", "RzToolButton54", "RzToolButton34",
                       "RzToolButton15", "RzToolButton36", "RzToolButton17", "N25", "N26", "btnExportSog",
                       "RzToolButton72", "RzToolButton24", "RzToolButton57", "BtnPrint", "cxButton29", "cxTabSheet3", "RzToolButton14", "delToPapk", "delDoc"}
        << QStringList{} << "cxTabSheet1" << Values{{"dxDBTreeView1", "drag"}, {"dxDBTreeView2", "no drag"}};
    // RzToolButton22 stands in both lists, so its disabled state is checked although it is hidden.
    // RzToolButton21 is listed as hidden only, so its enabled state is left unchecked.
    QTest::newRow("approve and execute buttons")
        << admin << Values{{"IS_LTR_SOG", "1"}, {"IS_DOC_SOG", "1"}, {"DOC_ISP", "1"}}
        << QStringList{"RzToolButton22"} << QStringList{"RzToolButton22", "RzToolButton21"} << "cxTabSheet1" << Values{};
    QTest::newRow("tabs switched off")
        << admin
        << Values{{"checkFINDFILE", "1"}, {"checkNAPPAGE", "1"}, {"checkSOGPAGE", "1"}, {"ISPPAGE", "1"},
                  {"checkGroupLtr", "1"}, {"checkGroupDoc", "1"}, {"IS_FOLDER_DOC", "1"}}
        << QStringList{"RzToolButton19", "RzToolButton25", "RzToolButton28", "RzToolButton53"}
        << QStringList{"cxTabSheet25", "cxTabSheet10", "cxTabSheet2", "cxTabSheet26", "addLtrGroup", "addGroupDoc"}
        << "cxTabSheet1" << Values{{"dxDBTreeView1", "no drag"}, {"dxDBTreeView2", "drag"}};
}

// Runs once per row. The user must be complete in the database before the dialog opens, because
// the login is what brings the stored role and settings into the program.
void TestUserRights::controlsAfterLogin()
{
    QFETCH(QString, role);
    QFETCH(Values, values);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, hiddenControls);
    QFETCH(QString, currentTab);
    QFETCH(Values, current);

    TestProgram p(inst_->folder());
    p->openMainDb(inst_->file(QStringLiteral("LtrBase.BKP")));
    CreateWindows(*p);
    SqliteDb& db = p->mainDb();
    const QString name = QStringLiteral("Пользователь %1").arg(++users_);
    db.exec(QStringLiteral("INSERT INTO USERS (NAME_US, PAROL_US, PRAVA_US) VALUES (?, ?, ?)"),
            {name, HashPassword(QStringLiteral("pw")), role});
    const qint64 key = db.lastInsertId();
    // A column name cannot be a bound parameter, so it is put into the statement text, while the
    // value and the key are bound.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        db.exec(QStringLiteral("UPDATE USERS SET [%1] = ? WHERE [Код] = ?").arg(it.key()), {it.value(), key});

    // The handler has to be in place before execModal() below, since that call gives back control
    // only with the dialog's result.
    p.dialogs->onModal([&](QDialog& d) {
        auto& form = static_cast<LoginDialog&>(d);
        form.UserName->setEditText(name);
        form.Password->setText(QStringLiteral("pw"));
        clickButton(d, QStringLiteral("Вход"));
    });
    QCOMPARE(p.dialogs->execModal(*p->windows().find<LoginDialog>()), int(QDialog::Accepted));
    MainWindow& w = *MainForm(p->windows().main());

    for (const QString& control : mainWindowControls()) {
        QObject* o = w.findChild<QObject*>(control);
        QVERIFY2(o, qPrintable(control));
        // A hidden action also counts as disabled.
        if (!hiddenControls.contains(control) || disabled.contains(control))
            QVERIFY2(enabled(o) == !disabled.contains(control), qPrintable(control + QStringLiteral(" enabled")));
        QVERIFY2(hidden(o) == hiddenControls.contains(control), qPrintable(control + QStringLiteral(" hidden")));
    }
    // The expected tabs follow from the hidden list. Names of inner pages such as cxTabSheet8 are
    // not in kAllTabs, and removing them changes nothing.
    QStringList tabs = kAllTabs;
    for (const QString& h : hiddenControls)
        tabs.removeAll(h);
    QCOMPARE(visibleMainTabs(w), tabs);
    QCOMPARE(w.MainTabs->currentWidget()->objectName(), currentTab);

    // The key itself decides what is compared: a tab widget's current page, a tree's drag setting
    // or, when no such widget is found, a restriction of the current user.
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (auto* pages = w.findChild<QTabWidget*>(it.key())) {
            QCOMPARE(pages->currentWidget()->objectName(), it.value());
        } else if (auto* tree = w.findChild<QAbstractItemView*>(it.key())) {
            QCOMPARE(tree->dragEnabled(), it.value() == QLatin1String("drag"));
        } else {
            QCOMPARE(p->CurrentUser.restriction(it.key()), it.value());
        }
    }
}

// Sets the role and restrictions directly instead of logging in, then applies the effects once to
// windows prepared beforehand.
void TestUserRights::effectsOnLaterWindows()
{
    TestProgram p(inst_->folder());
    CreateWindows(*p);
    // The statuses window is it; the status book on a tab of the reference-book window (made at its first
    // showing) is not.
    p->windows().find<ReferenceBooksWindow>()->FormShow();
    StatusesWindow* inner = p->windows().find<ReferenceBooksWindow>()->StatusBook;
    QVERIFY(inner);
    QList<QToolButton*> own, embedded;
    for (StatusesWindow* w : {p->windows().find<StatusesWindow>(), inner}) {
        // The same class serves both windows, so they are told apart by pointer. The order of the
        // buttons matters below: indexes 0 to 2 are add, replace and delete, which get hidden, and
        // 3 is choose, which stays.
        QList<QToolButton*>& list = w == inner ? embedded : own;
        list << w->btnAdd << w->btnReplace << w->btnDelete << w->btnChoose;
    }
    // A tab built later, with the control its row names.
    auto* params = new QWidget(p->windows().find<ReferenceBooksWindow>());
    // The object name is what links this plain widget to its effect. Its parent owns it, so it is
    // not deleted here.
    params->setObjectName(QStringLiteral("toolBarParams"));

    p->CurrentUser.Role = QStringLiteral("Администратор");
    p->CurrentUser.restrictions.insert(QStringLiteral("STATUSDOC"), QStringLiteral("1"));
    p->CurrentUser.restrictions.insert(QStringLiteral("IS_DOC"), QStringLiteral("Редактирование"));
    ApplyRightEffects(*p);  // the windows that do not exist (DocumentTemplatesDialog, CardViewer, ...) are skipped
    for (int i = 0; i < 3; ++i) {
        QVERIFY(own.at(i)->isHidden());
        QVERIFY(!embedded.at(i)->isHidden());
    }
    QVERIFY(!own.at(3)->isHidden());
    QVERIFY(!params->isEnabled());  // IS_MAIN_PARAM set by the access level, then applied
}

// Supplies main() with the application object that the widgets need.
QTEST_MAIN(TestUserRights)
#include "test_user_rights.moc"
