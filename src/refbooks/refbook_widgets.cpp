/*
 * Builds the shared widgets of the reference-book pages (tab pages, button bars, edits with a
 * button, free-text combos) and hooks the mouse and keyboard of a list to callbacks. Widgets get a
 * Qt parent that owns them, so callers keep plain pointers and delete nothing. A bar is made with
 * makeBar, filled with buttons or buttonGroup containers, and closed by finishBar as the last
 * step. The two event filters are children of the editor or grid they serve and go away with it.
 */
#include "refbooks/refbook_widgets.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform_ui/dialogs.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/standard_icons.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Compares the typed text, not the key code, so the filter works whichever key of the keyboard
// layout yields the apostrophe.
class ApostropheFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the event here, before the editor can insert the character.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QLatin1String("'"))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

// Waits for the release because the view moves its current row on the press, so the handler
// already finds the new row. It also runs when the row could not move, for example Up on the first
// row.
class KeyMoveFilter : public QObject {
public:
    KeyMoveFilter(QObject* parent, std::function<void()> handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                handler_();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
};

}  // namespace

QWidget* addTabPage(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    tabs->addTab(page, caption);
    return page;
}

QFrame* makeBar(QWidget* parent, const QString& name)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(name);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    return bar;
}

// Call it after the last button: a widget added later would land behind the stretch, at the right
// edge. The cast relies on the horizontal layout that makeBar sets.
void finishBar(QFrame* bar)
{
    static_cast<QHBoxLayout*>(bar->layout())->addStretch(1);
}

// The bar needs a layout already. The group gets one of its own, so groups can be nested, and its
// zero margins keep nested buttons in line.
QWidget* buttonGroup(QWidget* bar, const QString& name)
{
    auto* group = new QWidget(bar);
    group->setObjectName(name);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    bar->layout()->addWidget(group);
    return group;
}

QToolButton* helpBarButton(Program& program, QWidget* parent, const QString& name, const char* key)
{
    QToolButton* button = toolBarButton(parent, name, QString(), BarButtonLook::TextOnly);
    button->setIcon(StandardIcon(QStyle::SP_MessageBoxQuestion));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(QString::fromLatin1(key));
    button->setProperty("helpKey", QString::fromLatin1(key));
    // The button is the connection's context, so the connection ends with it, while program is
    // held by reference and must outlive it. Exceptions are caught here because Qt does not
    // support them leaving a slot.
    QObject::connect(button, &QToolButton::clicked, button, [&program, button] {
        try {
            ShowHelpFor(program, button);
        } catch (const std::exception& e) {
            program.dialogs().showError(button->window(), e);
        }
    });
    return button;
}

QLineEdit* buttonEdit(QWidget* parent, const QString& name, const QString& actionName, QAction** action)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    QAction* a = edit->addAction(StandardIcon(QStyle::SP_FileDialogContentsView),
                                 QLineEdit::TrailingPosition);
    a->setObjectName(actionName);
    a->setText(QStringLiteral("..."));
    if (action)
        *action = a;
    return edit;
}

QComboBox* freeCombo(QWidget* parent, const QString& name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    // Without NoInsert, pressing Enter would add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// The text is saved first because clear() wipes it and addItems() selects the first item of an
// emptied combo. The blocker keeps these steps from reaching the combo's listeners as changes. A
// fixed list that no longer holds the text gets index -1 from findText, so nothing is selected; an
// editable one keeps the text even when the list lacks it.
void setComboTexts(QComboBox* combo, const QStringList& texts)
{
    const QSignalBlocker blocker(combo);
    const QString shown = combo->currentText();
    combo->clear();
    combo->addItems(texts);
    if (combo->isEditable())
        combo->setEditText(shown);
    else
        combo->setCurrentIndex(combo->findText(shown));
}

// An editable combo takes its typing in an inner line edit, so the filter must sit there. Make the
// combo editable before this call, or the filter goes on the combo itself.
void DropApostrophe(QWidget* editor)
{
    QWidget* target = editor;
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        target = combo->lineEdit();
    target->installEventFilter(new ApostropheFilter(target));
}

void onKeyboardMove(Grid* grid, std::function<void()> handler)
{
    grid->view()->installEventFilter(new KeyMoveFilter(grid, std::move(handler)));
}

void onDoubleClick(Grid* grid, std::function<void()> handler)
{
    QObject::connect(grid->view(), &QAbstractItemView::doubleClicked, grid,
                     [handler = std::move(handler)](const QModelIndex&) { handler(); });
}

QString FilterPercentHint()
{
    return QStringLiteral("Для поиска по части текста в фильтре по столбцам, сначала введите знак процента %, далее без "
                          "пробела укажите необходимый фрагмент для поиска.");
}

void ShowListLoadFailure(Program& program, QWidget* parent, const char* where, const std::exception& e)
{
    logCaught(where, e);
    program.dialogs().message(parent, QStringLiteral("Не удалось загрузить список: ") + describeError(e));
}
