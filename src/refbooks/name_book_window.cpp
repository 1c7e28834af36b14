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

NameBookWindow::NameBookWindow(Program& program, NameBookWindowSetup book, QWidget* parent)
    : QDialog(parent), program_(program), spec_(std::move(book))
{
    setObjectName(spec_.frame.objectName);
    setWindowTitle(spec_.frame.title);
    resize(spec_.frame.size);

    layout_ = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, spec_.frame.barName);
    btnChoose = toolBarButton(bar, QStringLiteral("btnChoose"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    if (spec_.chooseHidden)
        btnChoose->hide();
    btnAdd = toolBarButton(bar, QStringLiteral("btnAdd"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    btnReplace = toolBarButton(bar, QStringLiteral("btnReplace"), QStringLiteral("Заменить"), BarButtonLook::TextOnly);
    btnDelete = toolBarButton(bar, QStringLiteral("btnDelete"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    helpBarButton(program_, bar, QStringLiteral("btnHelp"), spec_.frame.helpKey);
    finishBar(bar);
    layout_->addWidget(bar);

    if (!spec_.editorName.isEmpty()) {
        auto* field = new QHBoxLayout;
        field->addWidget(new QLabel(spec_.editorCaption, this));
        editor = new QLineEdit(this);
        editor->setObjectName(spec_.editorName);
        field->addWidget(editor, 1);
        layout_->addLayout(field);
    }

    const NameBookWindowSetup::List& list = spec_.list;
    grid = makeNameGrid(this, list.gridName, list.keyField, list.columnName, list.nameField, list.caption, list.width);
    layout_->addWidget(grid, 1);

    connect(btnChoose, &QToolButton::clicked, this, &NameBookWindow::ChooseClick);
    connect(btnAdd, &QToolButton::clicked, this, &NameBookWindow::AddClick);
    connect(btnReplace, &QToolButton::clicked, this, &NameBookWindow::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &NameBookWindow::DeleteClick);
    if (editor) {
        connect(grid, &Grid::rowClicked, this, &NameBookWindow::RowClick);
        onKeyboardMove(grid, [this] { loadRow(false); });
    }
    onDoubleClick(grid, [this] {
        if (!spec_.doubleClickNeedsChoose || !btnChoose->isHidden())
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
    if (spec_.showing)
        spec_.showing();
    restart();
}

void NameBookWindow::loadList(const QVariant& keepKey)
{
    loadNameList(program_, grid, spec_.list.sql, spec_.listParams ? spec_.listParams() : QVariantList(), keepKey);
}

void NameBookWindow::resetEditor()
{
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
    loadedKey_ = grid->key(row);
    editor->setText(grid->value(row, spec_.list.nameField).toString());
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
        name = editor->text();
        return true;
    }
    const int row = grid->currentRow();
    if (row < 0)
        return false;
    key = grid->key(row).toLongLong();
    name = grid->value(row, spec_.list.nameField).toString();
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
    else if (!askName(spec_.addCaption, name))
        return;
    qint64 key = 0;
    if (!WriteShown(program_, this, [&] { key = spec_.writes.add(name); }) || key == 0)
        return;
    restart(key);
}

void NameBookWindow::ReplaceClick()
{
    qint64 key = 0;
    QString name;
    if (!target(key, name))
        return;
    if (!editor && !askName(spec_.replaceCaption, name))
        return;
    bool changed = false;
    if (!WriteShown(program_, this, [&] { changed = spec_.writes.replace(key, name); }) || !changed)
        return;
    restart(key);
}

void NameBookWindow::DeleteClick()
{
    qint64 key = 0;
    QString name;
    if (!target(key, name))
        return;
    const QString question = QString(spec_.deleteQuestion).replace(QStringLiteral("%1"), name);
    if (AskQuestion(program_, question, QuestionYesCancel) != 1)
        return;
    if (!WriteShown(program_, this, [&] { spec_.writes.remove(key); }))
        return;
    restart();
}

void NameBookWindow::ChooseClick()
{
    const int row = grid->currentRow();
    if (row < 0)
        return;
    spec_.choose(grid->key(row).toLongLong(), grid->value(row, spec_.list.nameField).toString());
    accept();
}
