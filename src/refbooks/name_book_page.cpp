/*
 * Builds and runs a tab for a simple book of names: a grid, one line editor and a tool bar, all
 * described by a setup with captions, SQL and write functions. A row's name goes from the grid to
 * the editor in loadRow(), which also gives its key to the edit pattern. Replacing and deleting
 * act on that key, adding takes only the editor's text. After a successful write the list is read
 * again and the form is put back into its viewing state.
 */
#include "refbooks/name_book_page.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/edit_pattern.h"
#include "refbooks/refbook_widgets.h"
#include "refbooks/reference_books.h"
#include "refbooks/small_books.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Object names are built around the setup's prefix: "Unit" would give gridUnits, colUnit,
// panelUnitEdit and btnUnitNew.
QString name(const QString& a, const QString& p, const QString& b = QString())
{
    return a + p + b;
}

}  // namespace

// The functions keep a reference to the program and the window's pointer, so both must outlive the
// returned set.
NameBookWrites DepartmentWrites(Program& program, QWidget* window)
{
    NameBookWrites w;
    w.add = [&program](const QString& name) { return AddDepartment(program, name); };
    w.replace = [&program, window](qint64 key, const QString& name) {
        const RenameResult result = RenameDepartment(program, key, name);
        // A duplicate name is reported here and returned as false, so the caller does not treat it
        // as a finished replacement.
        if (result == RenameResult::Duplicate)
            program.dialogs().message(window, DuplicateDepartmentText());
        return result == RenameResult::Renamed;
    };
    w.remove = [&program](qint64 key) { DeleteDepartment(program, key); };
    return w;
}

Grid* makeNameGrid(QWidget* parent, const QString& objectName, const QString& keyField, const QString& columnName,
                   const QString& nameField, const QString& caption, int width)
{
    auto* grid = new Grid(parent);
    grid->setObjectName(objectName);
    grid->setKeyField(keyField);
    grid->setFilterRowVisible(false);
    grid->addColumn(columnName, nameField, caption, GridColumn::Kind::Text, width);
    return grid;
}

void loadNameList(Program& program, Grid* grid, const QString& sql, const QVariantList& params, const QVariant& keepKey)
{
    try {
        SqlQuery q = program.mainDb().query(sql, params);
        grid->load(q);
    } catch (const AppError& e) {
        // After a failed load there is no attempt to restore the current row. Only AppError is
        // handled here; other exceptions pass to the caller.
        ShowListLoadFailure(program, grid, "Loading a reference book's list", e);
        return;
    }
    // An invalid key means that the caller has no row to return to.
    if (keepKey.isValid())
        grid->setCurrentKey(keepKey);
}

NameBookPage::NameBookPage(Program& program, ReferenceBooksWindow& form, NameBookPageSetup desc, QWidget* parent)
    : QWidget(parent), program_(program), form_(form), setup_(std::move(desc))
{
    // Read from setup_, since desc has been moved from by now.
    const QString& p = setup_.prefix;
    auto* layout = new QVBoxLayout(this);

    // The grid's key is the column "Код", so the setup's SQL must return it along with the name
    // field.
    grid = makeNameGrid(this, name(QStringLiteral("grid"), p, QStringLiteral("s")), QStringLiteral("Код"),
                        name(QStringLiteral("col"), p), setup_.nameField, setup_.listCaption, 360);
    layout->addWidget(grid, 1);

    panel = new QWidget(this);
    panel->setObjectName(name(QStringLiteral("panel"), p, QStringLiteral("Edit")));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* field = new QHBoxLayout;
    field->addWidget(new QLabel(setup_.editorCaption, panel));
    editor = new QLineEdit(panel);
    editor->setObjectName(name(QStringLiteral("edt"), p));
    DropApostrophe(editor);
    field->addWidget(editor, 1);
    panelLayout->addLayout(field);

    bar = makeBar(panel, setup_.barName);
    if (setup_.chooseButton) {
        btnChoose = toolBarButton(bar, name(QStringLiteral("btn"), p, QStringLiteral("Choose")),
                                  QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
        btnChoose->hide();
        connect(btnChoose, &QToolButton::clicked, this, &NameBookPage::chosen);
    }
    btnNew = toolBarButton(bar, name(QStringLiteral("btn"), p, QStringLiteral("New")), QStringLiteral("Новый"),
                           BarButtonLook::TextOnly);
    btnCancel = toolBarButton(bar, name(QStringLiteral("btn"), p, QStringLiteral("Cancel")), QStringLiteral("Отмена"),
                              BarButtonLook::TextOnly);
    btnSave = toolBarButton(bar, name(QStringLiteral("btn"), p, QStringLiteral("Save")), QStringLiteral("Сохранить"),
                            BarButtonLook::TextOnly);
    // The two buttons that change an existing row share a container of their own, so a restriction
    // can disable the container while the pattern switches the buttons inside it.
    QWidget* change = buttonGroup(bar, name(QStringLiteral("panel"), p, QStringLiteral("Change")));
    btnReplace = toolBarButton(change, name(QStringLiteral("btn"), p, QStringLiteral("Replace")),
                               QStringLiteral("Заменить"), BarButtonLook::TextOnly);
    btnDelete = toolBarButton(change, name(QStringLiteral("btn"), p, QStringLiteral("Delete")),
                              QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    helpBarButton(program_, bar, name(QStringLiteral("btn"), p, QStringLiteral("Help")), setup_.helpKey);
    finishBar(bar);
    panelLayout->addWidget(bar);
    hint = new QLabel(panel);
    hint->setObjectName(name(QStringLiteral("lbl"), p, QStringLiteral("Hint")));
    panelLayout->addWidget(hint);
    layout->addWidget(panel);

    // The buttons are matched by position: add, cancel, save, replace, remove, hint. Swapping two
    // would compile and switch the wrong ones.
    pattern = new EditPattern({btnNew, btnCancel, btnSave, btnReplace, btnDelete, hint}, this);
    pattern->setNewHidesItself(true);
    pattern->addEditor(editor);

    connect(btnNew, &QToolButton::clicked, this, &NameBookPage::NewClick);
    connect(btnCancel, &QToolButton::clicked, this, &NameBookPage::CancelClick);
    connect(btnSave, &QToolButton::clicked, this, &NameBookPage::SaveClick);
    connect(btnReplace, &QToolButton::clicked, this, &NameBookPage::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &NameBookPage::DeleteClick);
    connect(grid, &Grid::rowClicked, this, &NameBookPage::RowClick);
    // Moving by keyboard puts the name into the editor and updates the loaded key, but unlike a
    // click it does not enable the editor, "Заменить" or "Удалить".
    if (setup_.keyboardLoads)
        onKeyboardMove(grid, [this] { loadRow(false); });
    if (setup_.chooseButton)
        onDoubleClick(grid, [this] { emit chosen(); });
    // Comes last because it needs the buttons and the editor already registered with the pattern.
    pattern->viewing();
}

void NameBookPage::load(const QVariant& keepKey)
{
    loadNameList(program_, grid, setup_.listSql, {}, keepKey);
}

void NameBookPage::viewing()
{
    pattern->viewing();
}

QVariant NameBookPage::currentKey() const
{
    return grid->currentKey();
}

QString NameBookPage::currentName() const
{
    const int row = grid->currentRow();
    return row < 0 ? QString() : grid->value(row, setup_.nameField).toString();
}

void NameBookPage::loadRow(bool enable)
{
    const int row = grid->currentRow();
    if (row < 0)
        return;
    editor->setText(grid->value(row, setup_.nameField).toString());
    // The key is taken from the same row as the text, so a later replacement writes to the row the
    // user saw in the editor.
    pattern->rowLoaded(grid->key(row), enable);
}

void NameBookPage::RowClick()
{
    loadRow(true);
}

void NameBookPage::NewClick()
{
    pattern->startAdding();
}

void NameBookPage::CancelClick()
{
    // Goes through the form rather than this page's viewing(), so the whole window returns to its
    // viewing state.
    form_.ViewingState();
}

void NameBookPage::SaveClick()
{
    qint64 key = 0;
    // Key 0 means that nothing was added. Then, as after a failed write, the page stays in adding
    // with the typed name intact.
    if (!WriteShown(program_, this, [&] { key = setup_.writes.add(editor->text()); }) || key == 0)
        return;
    // The new key makes the added row current once the list is read again.
    load(key);
    form_.ViewingState();
}

void NameBookPage::ReplaceClick()
{
    // The loaded key is used, not the grid's current row, which may have changed since the editor
    // was filled.
    const QVariant key = pattern->loadedKey();
    if (!key.isValid())
        return;
    bool changed = false;
    // A refused replacement, such as a duplicate department, leaves the editor as it is so the
    // name can be corrected.
    if (!WriteShown(program_, this, [&] { changed = setup_.writes.replace(key.toLongLong(), editor->text()); })
        || !changed)
        return;
    load(key);
    form_.ViewingState();
}

void NameBookPage::DeleteClick()
{
    const QVariant key = pattern->loadedKey();
    if (key.isValid() && AskQuestion(program_, setup_.deleteQuestion, QuestionYesCancel) == 1) {
        // A failed deletion returns early and keeps the row loaded.
        if (!WriteShown(program_, this, [&] { setup_.writes.remove(key.toLongLong()); }))
            return;
        load();
    }
    // Also reached when no row was loaded or the question was declined, so both end the editing.
    form_.ViewingState();
}
