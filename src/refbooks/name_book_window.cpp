/*
 * Runs a modal chooser over a list of names whose statements, captions and choice handler all come
 * from the setup. Showing the window empties the field and loads the list; a click on a change
 * button then finds its row through target(), runs the setup's write inside WriteShown and calls
 * restart() to show what is stored. Whether the name field exists decides where names come from
 * and which row is changed: loadedKey_ with the field, the grid's current row without it.
 */
#include "refbooks/name_book_window.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/refbook_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// book is moved into setup_, so the body has to read setup_ only.
NameBookWindow::NameBookWindow(Program& program, NameBookWindowSetup book, QWidget* parent)
    : QDialog(parent), program_(program), setup_(std::move(book))
{
    setObjectName(setup_.frame.objectName);
    setWindowTitle(setup_.frame.title);
    resize(setup_.frame.size);

    layout_ = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, setup_.frame.barName);
    btnChoose = toolBarButton(bar, QStringLiteral("btnChoose"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    if (setup_.chooseHidden)
        btnChoose->hide();
    btnAdd = toolBarButton(bar, QStringLiteral("btnAdd"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    btnReplace = toolBarButton(bar, QStringLiteral("btnReplace"), QStringLiteral("Заменить"), BarButtonLook::TextOnly);
    btnDelete = toolBarButton(bar, QStringLiteral("btnDelete"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    helpBarButton(program_, bar, QStringLiteral("btnHelp"), setup_.frame.helpKey);
    finishBar(bar);
    layout_->addWidget(bar);

    if (!setup_.editorName.isEmpty()) {
        auto* field = new QHBoxLayout;
        field->addWidget(new QLabel(setup_.editorCaption, this));
        editor = new QLineEdit(this);
        editor->setObjectName(setup_.editorName);
        field->addWidget(editor, 1);
        layout_->addLayout(field);
    }

    const NameBookWindowSetup::List& list = setup_.list;
    grid = makeNameGrid(this, list.gridName, list.keyField, list.columnName, list.nameField, list.caption, list.width);
    layout_->addWidget(grid, 1);

    connect(btnChoose, &QToolButton::clicked, this, &NameBookWindow::ChooseClick);
    connect(btnAdd, &QToolButton::clicked, this, &NameBookWindow::AddClick);
    connect(btnReplace, &QToolButton::clicked, this, &NameBookWindow::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &NameBookWindow::DeleteClick);
    // loadRow() and resetEditor() use editor without a null test, so these signals are connected
    // only when the field exists. Without it "Заменить" and "Удалить" are not disabled here and
    // rely on target() to refuse when no row is current.
    if (editor) {
        connect(grid, &Grid::rowClicked, this, &NameBookWindow::RowClick);
        onKeyboardMove(grid, [this] { loadRow(false); });
    }
    onDoubleClick(grid, [this] {
        if (!setup_.doubleClickNeedsChoose || !btnChoose->isHidden())
            ChooseClick();
    });
}

void NameBookWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void NameBookWindow::FormShow()
{
    // Runs before restart(), so the list's parameters can depend on what this hook sets.
    if (setup_.showing)
        setup_.showing();
    restart();
}

void NameBookWindow::loadList(const QVariant& keepKey)
{
    loadNameList(program_, grid, setup_.list.sql, setup_.listParams ? setup_.listParams() : QVariantList(), keepKey);
}

void NameBookWindow::resetEditor()
{
    // With no loaded key target() answers false, so no change can reach a row loaded before the
    // reset.
    loadedKey_ = QVariant();
    editor->clear();
    editor->setEnabled(false);
    btnReplace->setEnabled(false);
    btnDelete->setEnabled(false);
}

void NameBookWindow::loadRow(bool enable)
{
    const int row = grid->currentRow();
    if (row < 0)
        return;
    // The key moves even when enable is false. After a click on row A, an arrow key to row B
    // leaves the buttons enabled and makes B the row they change.
    loadedKey_ = grid->key(row);
    editor->setText(grid->value(row, setup_.list.nameField).toString());
    if (!enable)
        return;
    editor->setEnabled(true);
    btnReplace->setEnabled(true);
    btnDelete->setEnabled(true);
}

void NameBookWindow::RowClick()
{
    loadRow(true);
}

bool NameBookWindow::target(qint64& key, QString& name) const
{
    if (editor) {
        if (grid->rowCount() == 0 || !loadedKey_.isValid())
            return false;
        key = loadedKey_.toLongLong();
        // The field's present text, edits included: ReplaceClick stores it as the new name.
        name = editor->text();
        return true;
    }
    const int row = grid->currentRow();
    if (row < 0)
        return false;
    key = grid->key(row).toLongLong();
    name = grid->value(row, setup_.list.nameField).toString();
    return true;
}

void NameBookWindow::restart(const QVariant& keepKey)
{
    if (editor)
        resetEditor();
    loadList(keepKey);
}

bool NameBookWindow::askName(const QString& caption, QString& name)
{
    return InputValue(program_, caption, QStringLiteral("Введите наименование"), name) && !name.isEmpty();
}

void NameBookWindow::AddClick()
{
    QString name;
    if (editor)
        name = editor->text();
    else if (!askName(setup_.addCaption, name))
        return;
    qint64 key = 0;
    // When the write fails or answers 0 the field and the list stay as they are, so the typed name
    // is not lost.
    if (!WriteShown(program_, this, [&] { key = setup_.writes.add(name); }) || key == 0)
        return;
    restart(key);
}

void NameBookWindow::ReplaceClick()
{
    qint64 key = 0;
    QString name;
    if (!target(key, name))
        return;
    // target() has put the stored name into name, so the input dialog starts from it.
    if (!editor && !askName(setup_.replaceCaption, name))
        return;
    bool changed = false;
    if (!WriteShown(program_, this, [&] { changed = setup_.writes.replace(key, name); }) || !changed)
        return;
    restart(key);
}

void NameBookWindow::DeleteClick()
{
    qint64 key = 0;
    QString name;
    if (!target(key, name))
        return;
    // A plain replace leaves a question without "%1" unchanged.
    const QString question = QString(setup_.deleteQuestion).replace(QStringLiteral("%1"), name);
    if (AskQuestion(program_, question, QuestionYesCancel) != 1)
        return;
    if (!WriteShown(program_, this, [&] { setup_.writes.remove(key); }))
        return;
    restart();
}

void NameBookWindow::ChooseClick()
{
    const int row = grid->currentRow();
    if (row < 0)
        return;
    // choose gets the row while the window is still open; with no current row the window neither
    // calls it nor closes.
    setup_.choose(grid->key(row).toLongLong(), grid->value(row, setup_.list.nameField).toString());
    accept();
}
