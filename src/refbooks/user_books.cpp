/*
 * Two modal lists of user-defined books and their values run on one shared dialog body, which a
 * Book record configures with control names, captions, table and columns. Each show clears the
 * outputs and then reloads the list, so a result left from an earlier use cannot be taken for a
 * new one. Moving to a row copies its text into the field; add and replace write the field back,
 * and a successful write is followed by a reload. Choosing takes the current row, fills the
 * outputs and accepts the dialog, and the caller reads the outputs afterwards.
 */
#include "refbooks/user_books.h"

#include "refbooks/user_book_store.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/name_book_page.h"
#include "refbooks/refbook_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// The book parameter has been moved into book_ by the time the body runs, so the body must read
// book_ and not book.
UserBookWindow::UserBookWindow(Program& program, Book book, QWidget* parent)
    : QDialog(parent), program_(program), book_(std::move(book))
{
    setObjectName(QString::fromLatin1(book_.objectName));
    setWindowTitle(book_.title);
    resize(480, 440);
    // Control names are composed from the prefix: "Book" gives gridBooks, colBook, edtBook,
    // toolBarBooks and btnBookAdd. Changing a prefix therefore renames the whole set at once.
    const QString& prefix = book_.prefix;
    auto* layout = new QVBoxLayout(this);
    grid = makeNameGrid(this, QStringLiteral("grid") + prefix + QStringLiteral("s"), QStringLiteral("KOD"),
                        QStringLiteral("col") + prefix, book_.column, QStringLiteral("Наименование"), 400);
    layout->addWidget(grid, 1);

    auto* row = new QHBoxLayout;
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("edt") + prefix);
    auto* label = new QLabel(book_.fieldCaption, this);
    label->setBuddy(field);
    row->addWidget(label);
    row->addWidget(field, 1);
    layout->addLayout(row);

    QFrame* bar = makeBar(this, QStringLiteral("toolBar") + prefix + QStringLiteral("s"));
    btnAdd = toolBarButton(bar, QStringLiteral("btn") + prefix + QStringLiteral("Add"), QStringLiteral("Добавить"),
                           BarButtonLook::TextOnly);
    btnReplace = toolBarButton(bar, QStringLiteral("btn") + prefix + QStringLiteral("Replace"),
                               QStringLiteral("Заменить"), BarButtonLook::TextOnly);
    btnDelete = toolBarButton(bar, QStringLiteral("btn") + prefix + QStringLiteral("Delete"), QStringLiteral("Удалить"),
                              BarButtonLook::TextOnly);
    btnChoose = toolBarButton(bar, QStringLiteral("btn") + prefix + QStringLiteral("Choose"), QStringLiteral("Выбрать"),
                              BarButtonLook::TextOnly);
    helpBarButton(program, bar, QStringLiteral("btn") + prefix + QStringLiteral("Help"), "UserSpr");
    finishBar(bar);
    layout->addWidget(bar);

    connect(btnAdd, &QToolButton::clicked, this, &UserBookWindow::AddClick);
    connect(btnReplace, &QToolButton::clicked, this, &UserBookWindow::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &UserBookWindow::DeleteClick);
    connect(btnChoose, &QToolButton::clicked, this, &UserBookWindow::ChooseClick);
    // Clicks and keyboard moves are reported separately, so both must be tied to rowToEditor or
    // the field would keep the text of the row left behind.
    connect(grid, &Grid::rowClicked, this, &UserBookWindow::rowToEditor);
    onKeyboardMove(grid, [this] { rowToEditor(); });
}

// The reset and the load wait for the show because they call the virtual resetOutputs and owner,
// which the base constructor could not dispatch to the derived window.
void UserBookWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void UserBookWindow::FormShow()
{
    resetOutputs();
    load();
}

// The list and the three writes all take their table and columns from here, so they cannot address
// different tables.
UserBookTable UserBookWindow::storage() const
{
    return {book_.table, book_.column, book_.ownerColumn};
}

// The owner's key is bound only for a book with an owner column: USER_SPR_VALUE passes one value
// for IDSPR, USER_SPR_TYPE passes none. An invalid keepKey, the default, names no row to keep.
void UserBookWindow::load(const QVariant& keepKey)
{
    loadNameList(program_, grid,
                 UserBookListSql(storage()),
                 book_.ownerColumn.isEmpty() ? QVariantList() : QVariantList{owner()}, keepKey);
}

// Without a current row the field keeps its text.
void UserBookWindow::rowToEditor()
{
    const int row = grid->currentRow();
    if (row >= 0)
        field->setText(grid->value(row, book_.column).toString());
}

// Returns false without touching key or text when there is no current row, so callers must test
// the result before using them.
bool UserBookWindow::currentRow(qint64* key, QString* text) const
{
    const int row = grid->currentRow();
    if (row < 0)
        return false;
    *key = grid->key(row).toLongLong();
    *text = grid->value(row, book_.column).toString();
    return true;
}

void UserBookWindow::AddClick()
{
    const QString text = field->text();
    if (text.isEmpty())
        return;
    // The lambda fills key by reference during the write; the reload uses it only after success,
    // to keep the new row current.
    qint64 key = 0;
    if (WriteShown(program_, this, [&] {
            key = AddUserBookEntry(program_.mainDb(), storage(), owner(), text);
        }))
        load(key);
}

void UserBookWindow::ReplaceClick()
{
    const int row = grid->currentRow();
    const QString text = field->text();
    if (row < 0 || text.isEmpty())
        return;
    // The key is taken before the write, since the same row has to be found again in the reloaded
    // list.
    const QVariant key = grid->key(row);
    if (WriteShown(program_, this, [&] {
            ReplaceUserBookEntry(program_.mainDb(), storage(), key.toLongLong(), text);
        }))
        load(key);
}

void UserBookWindow::DeleteClick()
{
    const int row = grid->currentRow();
    if (row < 0)
        return;
    // The key is fixed before the question is asked, so the row deleted is the one that was
    // current at the click.
    const QVariant key = grid->key(row);
    // Only the answer 1 deletes; any other result leaves the table alone.
    if (AskQuestion(program_, book_.deleteQuestion, QuestionYesCancel) != 1)
        return;
    if (WriteShown(program_, this, [&] {
            DeleteUserBookEntry(program_.mainDb(), storage(), key.toLongLong());
        }))
        load();
}

// ---- UserBooksWindow ----

UserBooksWindow::UserBooksWindow(Program& program, QWidget* parent)
    : UserBookWindow(program,
                     {"TFormUserTypeSpr", QStringLiteral("Пользовательские справочники"), QStringLiteral("Book"),
                      QStringLiteral("USER_SPR_TYPE"), QStringLiteral("NAME_SPR"),
                      QStringLiteral("Наименование справочника"), QString(), QStringLiteral("Удалить справочник?")},
                     parent)
{
}

// The name field is left as it was; only the outputs are cleared, and a key of 0 is what callers
// test for "nothing chosen".
void UserBooksWindow::resetOutputs()
{
    ChosenBookKey = 0;
    ChosenBookName.clear();
}

// With no current row the dialog stays open and the outputs keep their reset values.
void UserBooksWindow::ChooseClick()
{
    qint64 key = 0;
    QString name;
    if (!currentRow(&key, &name))
        return;
    // The row's own name: the field may hold an edit not saved.
    ChosenBookKey = key;
    ChosenBookName = name;
    edtBookName->setText(name);
    accept();
}

// ---- UserBookValuesWindow ----

UserBookValuesWindow::UserBookValuesWindow(Program& program, QWidget* parent)
    : UserBookWindow(program,
                     {"TFormUserSPR", QStringLiteral("Справочник"), QStringLiteral("BookValue"),
                      QStringLiteral("USER_SPR_VALUE"), QStringLiteral("SPR_VALUE"), QStringLiteral("Значение"),
                      QStringLiteral("IDSPR"), QStringLiteral("Удалить значение?")},
                     parent)
{
    // A value is stored into a parameter of at most 255 characters.
    edtBookValue->setMaxLength(255);
}

// ValueBookKey must be set before the dialog runs, because showing it loads the list through
// owner(). The dialog's result is not needed: the show clears ChosenBookValue and only ChooseClick
// fills it, so closing without a choice returns an empty string.
QString UserBookValuesWindow::ChooseBookValue(qint64 bookKey)
{
    ValueBookKey = bookKey;
    program_.dialogs().execModal(*this);
    return ChosenBookValue;
}

// The field is cleared too, since its text may belong to a value of the book shown before.
void UserBookValuesWindow::resetOutputs()
{
    edtBookValue->clear();
    ChosenBookValue.clear();
}

void UserBookValuesWindow::ChooseClick()
{
    qint64 key = 0;
    QString value;
    if (currentRow(&key, &value)) {
        ChosenBookValue = value;
        accept();
    }
}
