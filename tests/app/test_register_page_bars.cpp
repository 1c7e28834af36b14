// The register pages' tool bars and list menus once every window is created: their entries in order, with
// captions, whatever order the subsystems that wire them were created in.
#include "app/startup.h"
#include "core/program.h"
#include "fixtures/support.h"

#include <QAction>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Reads the main window's tool bars and list menus back as lists of text and compares each with an
// expected list, one data row per bar or menu. barEntries and menuEntries look a widget up by
// object name and pass what they find through describe, so a single comparison covers order,
// names, captions, visibility and enabled state.
QString describe(const QString& name, const QString& caption, bool hidden, bool disabled)
{
    // The space is added even when the caption is empty, which is why an expected entry such as
    // "RzToolButton58 " ends in one.
    QString line = name + QLatin1Char(' ') + caption;
    // The marks are independent, and an entry with both reads "name caption (hidden) (disabled)".
    // The expected lists contain neither mark, so a listed entry that becomes hidden or disabled
    // fails its row.
    if (hidden)
        line += QStringLiteral(" (hidden)");
    if (disabled)
        line += QStringLiteral(" (disabled)");
    return line;
}

// The bar's widgets in layout order; the stretch as "|".
QStringList barEntries(QWidget& window, const char* name)
{
    auto* bar = window.findChild<QFrame*>(QString::fromLatin1(name));
    // A missing bar, or one without a layout, yields a one-entry list, so the failed comparison
    // names the bar instead of the test dereferencing null.
    if (!bar || !bar->layout())
        return {QStringLiteral("no bar ") + QString::fromLatin1(name)};
    QStringList entries;
    QLayout* row = bar->layout();
    // Walking the layout gives the order on screen; the order of child objects would follow their
    // creation instead.
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        // widget() is null for a layout item that holds no widget, such as a stretch. It still
        // gets an entry, so its position between the buttons is compared too.
        if (!w) {
            entries << QStringLiteral("|");
            continue;
        }
        // A widget that is no QToolButton is still listed, with an empty caption, so a stray one
        // shows up as a difference.
        const auto* button = qobject_cast<QToolButton*>(w);
        // isHidden() tells whether the widget itself was hidden. The test never shows the window,
        // and !isVisible() would also be true for the children of a window not yet shown.
        entries << describe(w->objectName(), button ? button->text() : QString(), w->isHidden(), !w->isEnabled());
    }
    return entries;
}

// Works as barEntries does, but takes the menu's actions in their menu order. An action's
// isVisible() is its own property, so the menu need not be open. A separator would also produce an
// entry.
QStringList menuEntries(QWidget& window, const char* name)
{
    auto* menu = window.findChild<QMenu*>(QString::fromLatin1(name));
    if (!menu)
        return {QStringLiteral("no menu ") + QString::fromLatin1(name)};
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << describe(a->objectName(), a->text(), !a->isVisible(), !a->isEnabled());
    return entries;
}

}  // namespace

class TestRegisterPageBars : public QObject {
    Q_OBJECT
private slots:
    void barsAndListMenusInOrder_data();
    void barsAndListMenusInOrder();
};

// Each row picks the reader through "menu" (false for barEntries, true for menuEntries), the
// object name to look up, and the exact entries in order. Adding, moving or renaming an entry in
// the program needs the same change here.
void TestRegisterPageBars::barsAndListMenusInOrder_data()
{
    QTest::addColumn<bool>("menu");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("internal bar") << false << QStringLiteral("docToolBar")
                                  << QStringList{QStringLiteral("RzToolButton7 Создать"),
                                                 QStringLiteral("RzToolButton8 Просмотр"),
                                                 QStringLiteral("RzToolButton35 Быстрый просмотр"),
                                                 QStringLiteral("RzToolButton51 Обновить"),
                                                 QStringLiteral("RzToolButton27 Копировать"),
                                                 QStringLiteral("RzToolButton14 Удалить"),
                                                 QStringLiteral("RzToolButton31 Распознавание скана"),
                                                 QStringLiteral("RzToolButton57 Печатать несколько карточек"),
                                                 QStringLiteral("RzToolButton15 Выгрузки"),
                                                 QStringLiteral("RzToolButton34 Экспорт/Импорт"),
                                                 QStringLiteral("|"),
                                                 QStringLiteral("RzToolButton58 ")};
    // Same layout as the internal bar: ten captioned buttons, the stretch, then one button without
    // a caption, under this bar's own object names.
    QTest::newRow("correspondence bar") << false << QStringLiteral("ltrToolBar")
                                        << QStringList{QStringLiteral("RzToolButton1 Создать"),
                                                       QStringLiteral("RzToolButton2 Просмотр"),
                                                       QStringLiteral("RzToolButton37 Быстрый просмотр"),
                                                       QStringLiteral("RefreshLtr Обновить"),
                                                       QStringLiteral("RzToolButton30 Копировать"),
                                                       QStringLiteral("RzToolButton3 Удалить"),
                                                       QStringLiteral("RzToolButton33 Распознавание скана"),
                                                       QStringLiteral("BtnPrint Печатать несколько карточек"),
                                                       QStringLiteral("RzToolButton17 Выгрузки"),
                                                       QStringLiteral("RzToolButton36 Экспорт/Импорт"),
                                                       QStringLiteral("|"),
                                                       QStringLiteral("RzToolButton60 ")};
    QTest::newRow("internal list menu") << true << QStringLiteral("PopupDoc")
                                        << QStringList{QStringLiteral("editDocBtn Просмотр"),
                                                       QStringLiteral("editDocTab На новой вкладке"),
                                                       QStringLiteral("addDoc Создать"),
                                                       QStringLiteral("addGroupDoc Создать группу"),
                                                       QStringLiteral("btnCopyDoc Копировать"),
                                                       QStringLiteral("delToPapk Поместить в папку удаленные"),
                                                       QStringLiteral("N27 Поместить в другую папку"),
                                                       QStringLiteral("delDoc Удалить"),
                                                       QStringLiteral("N25 Выгрузка файлов документа"),
                                                       QStringLiteral("N20 Шаблоны документов")};
    // Has eleven entries where the internal menu has ten: VIDSCHECK stands between copying and
    // moving to the deleted folder. Captions are compared exactly, so "удалённые" here and
    // "удаленные" in the internal menu are not interchangeable.
    QTest::newRow("correspondence list menu") << true << QStringLiteral("PopupLtr")
                                              << QStringList{QStringLiteral("editLtrBtn Просмотр"),
                                                             QStringLiteral("editLtrTab На новой вкладке"),
                                                             QStringLiteral("addLtr Создать"),
                                                             QStringLiteral("addLtrGroup Создать группу"),
                                                             QStringLiteral("btnCopyLtr Копировать"),
                                                             QStringLiteral("VIDSCHECK Переместить в"),
                                                             QStringLiteral("delLtrPapk Поместить в папку удалённые"),
                                                             QStringLiteral("N28 Поместить в другую папку"),
                                                             QStringLiteral("delLtr Удалить"),
                                                             QStringLiteral("N26 Выгрузка файлов документа"),
                                                             QStringLiteral("N19 Шаблоны конвертов")};
}

void TestRegisterPageBars::barsAndListMenusInOrder()
{
    // QFETCH finds a column by the variable's name and checks its type, so these three must match
    // the addColumn calls.
    QFETCH(bool, menu);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    // Declared before the program so that it is destroyed after it; the folder is removed only
    // once the program using it is gone.
    QTemporaryDir dir;
    TestProgram p(dir.path());
    // Must come before the entries are read, since the test is about the bars and menus as they
    // stand after window creation.
    CreateWindows(*p);
    // Kept in a named variable because constData() points into it; the pointer stays valid through
    // the comparison.
    const QByteArray n = name.toLatin1();
    // Both readers return a QStringList, so one comparison serves bars and menus; on a mismatch Qt
    // Test reports the first differing index or the differing sizes.
    QCOMPARE(menu ? menuEntries(*p->windows().main(), n.constData()) : barEntries(*p->windows().main(), n.constData()), expected);
}

QTEST_MAIN(TestRegisterPageBars)
#include "test_register_page_bars.moc"
