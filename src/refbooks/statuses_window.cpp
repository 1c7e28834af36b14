/*
 * Turns the general name-book window into a list of document statuses for one register. The setup
 * built here supplies the list, the captions and the callbacks, which read StatusRegister whenever
 * they run, so one window serves both registers. The radio buttons switch the register and reload
 * the list. The same class works as a modal chooser or, after embed(), as part of another window's
 * page.
 */
#include "refbooks/statuses_window.h"

#include "core/program.h"
#include "refbooks/name_book_store.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs before the StatusesWindow members are initialised, as its result goes to the base
// constructor. The callbacks therefore only keep the pointer here and must not be called until
// construction has finished.
NameBookWindowSetup statusesBook(Program& program, StatusesWindow* window)
{
    NameBookWindowSetup s;
    s.frame = {"TSPR_STATUS", "Справочник. Статус документа", {480, 420}, "toolBarStatuses", "status_doc_spr"};
    s.list = {"gridStatuses", "KOD", "colStatusName", "STATUS_NAME", "Наименование", 400, StatusListSql()};
    s.listParams = [window] { return QVariantList{RegisterInfo::of(window->StatusRegister).storedCode}; };
    s.addCaption = QStringLiteral("Добавление статуса");
    s.replaceCaption = QStringLiteral("Замена статуса");
    s.deleteQuestion = QStringLiteral("Удалить статус \"%1\"?");
    s.doubleClickNeedsChoose = true;
    s.writes.add = [&program, window](const QString& name) {
        return AddStatus(program.mainDb(), RegisterInfo::of(window->StatusRegister).storedCode, name);
    };
    s.writes.replace = [&program](qint64 key, const QString& name) {
        ReplaceStatus(program.mainDb(), key, name);
        return true;
    };
    s.writes.remove = [&program](qint64 key) { DeleteStatus(program.mainDb(), key); };
    s.showing = [window] {
        window->ChosenStatusKey = 0;
        // setChecked() does not emit clicked, so KindClick() is not triggered from here.
        // ChosenStatusName keeps its earlier text, which is why the key has to be tested first.
        window->rbInternal->setChecked(window->StatusRegister == Register::Internal);
        window->rbExternal->setChecked(window->StatusRegister == Register::Correspondence);
    };
    s.choose = [window](qint64 key, const QString& name) {
        window->ChosenStatusKey = key;
        window->ChosenStatusName = name;
    };
    return s;
}

}  // namespace

StatusesWindow::StatusesWindow(Program& program, QWidget* parent)
    : NameBookWindow(program, statusesBook(program, this), parent)
{
    auto* kinds = new QHBoxLayout;
    rbInternal = new QRadioButton(QStringLiteral("Внутренние документы"), this);
    rbInternal->setObjectName(QStringLiteral("rbInternal"));
    rbExternal = new QRadioButton(QStringLiteral("Внешние документы"), this);
    rbExternal->setObjectName(QStringLiteral("rbExternal"));
    kinds->addWidget(rbInternal);
    kinds->addWidget(rbExternal);
    kinds->addStretch(1);
    layout_->insertLayout(1, kinds);  // between the tool bar and the list

    connect(rbInternal, &QRadioButton::clicked, this, [this] { KindClick(Register::Internal); });
    connect(rbExternal, &QRadioButton::clicked, this, [this] { KindClick(Register::Correspondence); });
}

// The page must already have a layout. setParent() hides the widget, so show() has to follow it,
// and the register is set before that because showing ticks the matching radio button.
void StatusesWindow::embed(QWidget* page)
{
    embedded_ = true;
    setParent(page, Qt::Widget);
    page->layout()->addWidget(this);
    btnChoose->hide();
    StatusRegister = Register::Internal;
    show();
}

void StatusesWindow::keyPressEvent(QKeyEvent* event)
{
    // Inside another window, Escape and Enter belong to that window.
    if (embedded_) {
        // QWidget leaves the key to the parent widget, whereas QDialog would answer Escape with
        // reject() and hide the embedded book.
        QWidget::keyPressEvent(event);
        return;
    }
    QDialog::keyPressEvent(event);
}

void StatusesWindow::KindClick(Register reg)
{
    // Set before loadList(), because the list's parameter is taken from it.
    StatusRegister = reg;
    ChosenStatusKey = 0;
    loadList();
}
