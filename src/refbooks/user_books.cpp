#include "refbooks/user_books.h"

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

namespace {

// The common body of the two windows: list, one field with its label, tool bar.
struct BookWindowParts {
    Grid* grid;
    QLineEdit* field;
    QToolButton* add;
    QToolButton* replace;
    QToolButton* remove;
    QToolButton* choose;
};

BookWindowParts buildBookWindow(Program& program, QDialog* window, const QString& prefix, const QString& field,
                                const QString& fieldCaption)
{
    window->resize(480, 440);
    auto* layout = new QVBoxLayout(window);
    BookWindowParts parts{};
    parts.grid = makeNameGrid(window, QStringLiteral("grid") + prefix + QStringLiteral("s"), QStringLiteral("KOD"),
                              QStringLiteral("col") + prefix, field, QStringLiteral("Наименование"), 400);
    layout->addWidget(parts.grid, 1);

    auto* row = new QHBoxLayout;
    parts.field = new QLineEdit(window);
    parts.field->setObjectName(QStringLiteral("edt") + prefix);
    auto* label = new QLabel(fieldCaption, window);
    label->setBuddy(parts.field);
    row->addWidget(label);
    row->addWidget(parts.field, 1);
    layout->addLayout(row);

    QFrame* bar = makeBar(window, QStringLiteral("toolBar") + prefix + QStringLiteral("s"));
    parts.add = barButton(bar, QStringLiteral("btn") + prefix + QStringLiteral("Add"), QStringLiteral("Добавить"));
    parts.replace =
        barButton(bar, QStringLiteral("btn") + prefix + QStringLiteral("Replace"), QStringLiteral("Заменить"));
    parts.remove = barButton(bar, QStringLiteral("btn") + prefix + QStringLiteral("Delete"), QStringLiteral("Удалить"));
    parts.choose = barButton(bar, QStringLiteral("btn") + prefix + QStringLiteral("Choose"), QStringLiteral("Выбрать"));
    helpBarButton(program, bar, QStringLiteral("btn") + prefix + QStringLiteral("Help"), "UserSpr");
    finishBar(bar);
    layout->addWidget(bar);
    return parts;
}

}  // namespace

// ---- TFormUserTypeSpr ----

TFormUserTypeSpr::TFormUserTypeSpr(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormUserTypeSpr"));
    setWindowTitle(QStringLiteral("Пользовательские справочники"));
    const BookWindowParts parts =
        buildBookWindow(program, this, QStringLiteral("Book"), QStringLiteral("NAME_SPR"),
                        QStringLiteral("Наименование справочника"));
    gridBooks = parts.grid;
    edtBookName = parts.field;
    btnAdd = parts.add;
    btnReplace = parts.replace;
    btnDelete = parts.remove;
    btnChoose = parts.choose;

    connect(btnAdd, &QToolButton::clicked, this, &TFormUserTypeSpr::AddClick);
    connect(btnReplace, &QToolButton::clicked, this, &TFormUserTypeSpr::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &TFormUserTypeSpr::DeleteClick);
    connect(btnChoose, &QToolButton::clicked, this, &TFormUserTypeSpr::ChooseClick);
    connect(gridBooks, &Grid::rowClicked, this, &TFormUserTypeSpr::rowToEditor);
    onKeyboardMove(gridBooks, [this] { rowToEditor(); });
}

void TFormUserTypeSpr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormUserTypeSpr::FormShow()
{
    ChosenBookKey = 0;
    ChosenBookName.clear();
    load();
}

void TFormUserTypeSpr::load(const QVariant& keepKey)
{
    loadNameList(program_, gridBooks, QStringLiteral("SELECT [KOD], [NAME_SPR] FROM [USER_SPR_TYPE] ORDER BY [KOD]"),
                 {}, keepKey);
}

void TFormUserTypeSpr::rowToEditor()
{
    const int row = gridBooks->currentRow();
    if (row >= 0)
        edtBookName->setText(gridBooks->value(row, QStringLiteral("NAME_SPR")).toString());
}

void TFormUserTypeSpr::AddClick()
{
    const QString name = edtBookName->text();
    if (name.isEmpty())
        return;
    qint64 key = 0;
    if (writeShown(program_, this, [&] {
            SqliteDb& db = program_.mainDb();
            db.exec(QStringLiteral("INSERT INTO [USER_SPR_TYPE] ([NAME_SPR]) VALUES (?)"), {name});
            key = db.lastInsertId();
        }))
        load(key);
}

void TFormUserTypeSpr::ReplaceClick()
{
    const int row = gridBooks->currentRow();
    const QString name = edtBookName->text();
    if (row < 0 || name.isEmpty())
        return;
    const QVariant key = gridBooks->key(row);
    if (writeShown(program_, this, [&] {
            program_.mainDb().exec(QStringLiteral("UPDATE [USER_SPR_TYPE] SET [NAME_SPR] = ? WHERE [KOD] = ?"),
                                   {name, key});
        }))
        load(key);
}

void TFormUserTypeSpr::DeleteClick()
{
    const int row = gridBooks->currentRow();
    if (row < 0)
        return;
    const QVariant key = gridBooks->key(row);
    if (AskQuestion(program_, QStringLiteral("Удалить справочник?"), QuestionYesCancel) != 1)
        return;
    if (writeShown(program_, this, [&] {
            program_.mainDb().exec(QStringLiteral("DELETE FROM [USER_SPR_TYPE] WHERE [KOD] = ?"), {key});
        }))
        load();
}

void TFormUserTypeSpr::ChooseClick()
{
    const int row = gridBooks->currentRow();
    if (row < 0)
        return;
    ChosenBookKey = gridBooks->key(row).toLongLong();
    // The row's own name: the field may hold an edit not saved.
    ChosenBookName = gridBooks->value(row, QStringLiteral("NAME_SPR")).toString();
    edtBookName->setText(ChosenBookName);
    accept();
}

// ---- TFormUserSPR ----

TFormUserSPR::TFormUserSPR(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormUserSPR"));
    setWindowTitle(QStringLiteral("Справочник"));
    const BookWindowParts parts = buildBookWindow(program, this, QStringLiteral("BookValue"),
                                                  QStringLiteral("SPR_VALUE"), QStringLiteral("Значение"));
    gridValues = parts.grid;
    edtBookValue = parts.field;
    btnAdd = parts.add;
    btnReplace = parts.replace;
    btnDelete = parts.remove;
    btnChoose = parts.choose;
    // A value is stored into a parameter of at most 255 characters.
    edtBookValue->setMaxLength(255);

    connect(btnAdd, &QToolButton::clicked, this, &TFormUserSPR::AddClick);
    connect(btnReplace, &QToolButton::clicked, this, &TFormUserSPR::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &TFormUserSPR::DeleteClick);
    connect(btnChoose, &QToolButton::clicked, this, &TFormUserSPR::ChooseClick);
    connect(gridValues, &Grid::rowClicked, this, &TFormUserSPR::rowToEditor);
    onKeyboardMove(gridValues, [this] { rowToEditor(); });
}

QString TFormUserSPR::ChooseBookValue(qint64 bookKey)
{
    ValueBookKey = bookKey;
    program_.dialogs().execModal(*this);
    return ChosenBookValue;
}

void TFormUserSPR::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormUserSPR::FormShow()
{
    edtBookValue->clear();
    ChosenBookValue.clear();
    load();
}

void TFormUserSPR::load(const QVariant& keepKey)
{
    loadNameList(program_, gridValues,
                 QStringLiteral("SELECT [KOD], [SPR_VALUE] FROM [USER_SPR_VALUE] WHERE [IDSPR] = ? ORDER BY [KOD]"),
                 {ValueBookKey}, keepKey);
}

void TFormUserSPR::rowToEditor()
{
    const int row = gridValues->currentRow();
    if (row >= 0)
        edtBookValue->setText(gridValues->value(row, QStringLiteral("SPR_VALUE")).toString());
}

void TFormUserSPR::AddClick()
{
    const QString value = edtBookValue->text();
    if (value.isEmpty())
        return;
    qint64 key = 0;
    if (writeShown(program_, this, [&] {
            SqliteDb& db = program_.mainDb();
            db.exec(QStringLiteral("INSERT INTO [USER_SPR_VALUE] ([IDSPR], [SPR_VALUE]) VALUES (?, ?)"),
                    {ValueBookKey, value});
            key = db.lastInsertId();
        }))
        load(key);
}

void TFormUserSPR::ReplaceClick()
{
    const int row = gridValues->currentRow();
    const QString value = edtBookValue->text();
    if (row < 0 || value.isEmpty())
        return;
    const QVariant key = gridValues->key(row);
    if (writeShown(program_, this, [&] {
            program_.mainDb().exec(QStringLiteral("UPDATE [USER_SPR_VALUE] SET [SPR_VALUE] = ? WHERE [KOD] = ?"),
                                   {value, key});
        }))
        load(key);
}

void TFormUserSPR::DeleteClick()
{
    const int row = gridValues->currentRow();
    if (row < 0)
        return;
    const QVariant key = gridValues->key(row);
    if (AskQuestion(program_, QStringLiteral("Удалить значение?"), QuestionYesCancel) != 1)
        return;
    if (writeShown(program_, this, [&] {
            program_.mainDb().exec(QStringLiteral("DELETE FROM [USER_SPR_VALUE] WHERE [KOD] = ?"), {key});
        }))
        load();
}

void TFormUserSPR::ChooseClick()
{
    const int row = gridValues->currentRow();
    if (row < 0)
        return;
    ChosenBookValue = gridValues->value(row, QStringLiteral("SPR_VALUE")).toString();
    accept();
}
