#include "refbooks/departments_window.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/refbook_widgets.h"
#include "refbooks/reference_books.h"
#include "refbooks/small_books.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TSPR_PODR::TSPR_PODR(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TSPR_PODR"));
    setWindowTitle(QStringLiteral("Подразделения"));
    resize(440, 440);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, "toolBarPodr");
    btnChoose = barButton(bar, "btnChoose", QStringLiteral("Выбрать"));
    btnChoose->hide();
    btnAdd = barButton(bar, "btnAdd", QStringLiteral("Добавить"));
    btnReplace = barButton(bar, "btnReplace", QStringLiteral("Заменить"));
    btnDelete = barButton(bar, "btnDelete", QStringLiteral("Удалить"));
    helpBarButton(program_, bar, "btnHelp", "PodrazdelSpr");
    finishBar(bar);
    layout->addWidget(bar);

    auto* editor = new QHBoxLayout;
    editor->addWidget(new QLabel(QStringLiteral("Подразделение"), this));
    edtDepartment = new QLineEdit(this);
    edtDepartment->setObjectName(QStringLiteral("edtDepartment"));
    editor->addWidget(edtDepartment, 1);
    layout->addLayout(editor);

    gridDepartments = new Grid(this);
    gridDepartments->setObjectName(QStringLiteral("gridDepartments"));
    gridDepartments->setKeyField(QStringLiteral("Код"));
    gridDepartments->setFilterRowVisible(false);
    gridDepartments->addColumn(QStringLiteral("colDepartment"), QStringLiteral("DOLG"), QStringLiteral("Подразделение"),
                               GridColumn::Kind::Text, 380);
    layout->addWidget(gridDepartments, 1);

    connect(btnChoose, &QToolButton::clicked, this, &TSPR_PODR::ChooseClick);
    connect(btnAdd, &QToolButton::clicked, this, &TSPR_PODR::AddClick);
    connect(btnReplace, &QToolButton::clicked, this, &TSPR_PODR::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &TSPR_PODR::DeleteClick);
    connect(gridDepartments, &Grid::rowClicked, this, &TSPR_PODR::RowClick);
    onKeyboardMove(gridDepartments, [this] { loadRow(false); });
    onDoubleClick(gridDepartments, [this] { ChooseClick(); });
}

void TSPR_PODR::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TSPR_PODR::FormShow()
{
    // The restriction that disables the departments toolbar of the reference-book window applies here too.
    const QWidget* books = program_.Form3 ? program_.Form3->findChild<QWidget*>(QStringLiteral("toolBarDepartments"))
                                          : nullptr;
    if (books && !books->isEnabled()) {
        btnAdd->hide();
        btnReplace->hide();
        btnDelete->hide();
    }
    resetEditor();
    loadList();
    ChosenDepartment.clear();
}

void TSPR_PODR::loadList(const QVariant& keepKey)
{
    try {
        SqlQuery q = program_.mainDb().query(DepartmentListSql());
        gridDepartments->load(q);
    } catch (const AppError&) {
        return;
    }
    if (keepKey.isValid())
        gridDepartments->setCurrentKey(keepKey);
}

QVariant TSPR_PODR::currentDepartmentKey() const
{
    return gridDepartments->currentKey();
}

void TSPR_PODR::resetEditor()
{
    loadedKey_ = QVariant();
    edtDepartment->clear();
    edtDepartment->setEnabled(false);
    btnReplace->setEnabled(false);
    btnDelete->setEnabled(false);
}

void TSPR_PODR::loadRow(bool enable)
{
    const int row = gridDepartments->currentRow();
    if (row < 0)
        return;
    loadedKey_ = gridDepartments->key(row);
    edtDepartment->setText(gridDepartments->value(row, QStringLiteral("DOLG")).toString());
    if (!enable)
        return;
    edtDepartment->setEnabled(true);
    btnReplace->setEnabled(true);
    btnDelete->setEnabled(true);
}

void TSPR_PODR::RowClick()
{
    loadRow(true);
}

void TSPR_PODR::AddClick()
{
    try {
        const qint64 key = AddDepartment(program_, edtDepartment->text());
        if (key == 0)
            return;
        resetEditor();
        loadList(key);
    } catch (const AppError& e) {
        program_.dialogs().message(this, describeError(e));
    }
}

void TSPR_PODR::ReplaceClick()
{
    if (gridDepartments->rowCount() == 0 || !loadedKey_.isValid())
        return;
    const qint64 key = loadedKey_.toLongLong();
    try {
        const RenameResult result = RenameDepartment(program_, key, edtDepartment->text());
        if (result == RenameResult::Duplicate) {
            program_.dialogs().message(this, DuplicateDepartmentText());
            return;
        }
        if (result != RenameResult::Renamed)
            return;
        resetEditor();
        loadList(key);
    } catch (const AppError& e) {
        program_.dialogs().message(this, describeError(e));
    }
}

void TSPR_PODR::DeleteClick()
{
    if (gridDepartments->rowCount() == 0 || !loadedKey_.isValid())
        return;
    if (AskQuestion(program_, QStringLiteral("Удалить подразделение?"), QuestionYesCancel) != 1)
        return;
    try {
        DeleteDepartment(program_, loadedKey_.toLongLong());
    } catch (const AppError& e) {
        program_.dialogs().message(this, describeError(e));
        return;
    }
    resetEditor();
    loadList();
}

void TSPR_PODR::ChooseClick()
{
    const int row = gridDepartments->currentRow();
    if (row < 0)
        return;
    ChosenDepartment = gridDepartments->value(row, QStringLiteral("DOLG")).toString();
    accept();
}
