/*
 * Carries column layouts and filters between the register grids and the stored templates, and runs
 * the window that manages them. A button under a list creates the dialog, gives it the register
 * and runs it modally; showing it loads the template names. The dialog's own grid holds just those
 * names, while storing and applying work on the register's grid in the main lists. Storing and
 * deleting reload the names and leave the window open, whereas applying closes it.
 */
#include "registers/list_templates.h"

#include "core/entry_points.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/window_finish.h"
#include "refbooks/refbook_widgets.h"
#include "registers/grid_layouts.h"
#include "registers/list_template_store.h"
#include "registers/register_lists.h"

#include <QBoxLayout>
#include <climits>
#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Widths and positions outside these are not a layout of ours.
constexpr int kWidestColumn = 10000;

// Parses a stored text; the result counts only when ok is set, since toInt gives 0 for text that
// is no number. With the limits 1 and 10000, " 120 " gives 120 and ok, while "0" also gives a
// number but leaves ok false.
int numberOf(const QVariant& value, int lowest, int highest, bool* ok)
{
    bool isNumber = false;
    const int n = value.toString().trimmed().toInt(&isNumber);
    *ok = isNumber && n >= lowest && n <= highest;
    return n;
}

}  // namespace

void ApplyListTemplate(Program& program, const QString& name, Register reg)
{
    RegisterLists* lists = MainRegisterLists(program);
    Grid* grid = lists ? lists->grid(reg) : nullptr;
    if (!grid)
        return;
    const SqlRows rows = ReadListTemplate(program.mainDb(), reg, name);
    if (rows.isEmpty())
        return;
    QVariant filter;
    for (const QVariantList& row : rows.rows) {
        // Taken before the column is looked up, so a row naming a column the grid lacks can still
        // supply the filter.
        if (filter.isNull() && !row.at(4).isNull())
            filter = row.at(4);
        GridColumn* column = grid->column(row.at(0).toString());
        if (!column)
            continue;
        bool ok = false;
        // The whole int range is allowed because anything but 0 means visible; InsertListTemplate
        // writes -1 for a visible column.
        const int visible = numberOf(row.at(1), INT_MIN, INT_MAX, &ok);
        if (ok)
            column->setVisible(visible != 0);
        const int width = numberOf(row.at(2), 1, kWidestColumn, &ok);
        if (ok)
            column->setWidth(width);
        // The upper limit is the last index of the grid as it is now: with 30 columns, 0 to 29 are
        // accepted, and a position stored from a wider grid is skipped while the visibility and
        // width of that row still apply.
        const int position = numberOf(row.at(3), 0, int(grid->columns().size()) - 1, &ok);
        if (ok)
            grid->moveColumn(column, position);
    }
    // Has to follow the loop, because the rows may just have changed the visibility of columns
    // whose state is not the template's to decide.
    KeepDesignedColumns(grid, reg, lists->areas().systemNumberShown);
    if (!filter.isNull())
        grid->restoreFilter(filter.toByteArray());  // a stream not of ours changes nothing
}

bool StoreListTemplate(Program& program, const Grid& grid, Register reg, const QString& name)
{
    QList<ListTemplateColumn> columns;
    for (GridColumn* c : grid.columns()) {
        if (c->caption().isEmpty())
            continue;  // the hidden columns the colouring reads
        // The object name is what ApplyListTemplate later looks the column up by, so renaming a
        // grid column detaches it from templates already stored.
        columns.append({c->objectName(), c->isVisible(), c->width(), c->visualIndex()});
    }
    return InsertListTemplate(program.mainDb(), reg, name, columns, grid.saveFilter());
}

ListTemplatesDialog::ListTemplatesDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormSH"));
    setWindowTitle(QStringLiteral("Шаблоны списка"));
    resize(420, 380);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, QStringLiteral("RzToolbar1"));
    btnDelete =
        toolBarButton(bar, QStringLiteral("RzToolButton3"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    btnAddCurrent = toolBarButton(bar, QStringLiteral("RzToolButton54"), QStringLiteral("Добавить текущий"),
                                  BarButtonLook::TextOnly);
    btnApply =
        toolBarButton(bar, QStringLiteral("RzToolButton1"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    btnApplyAsDefault = toolBarButton(bar, QStringLiteral("RzToolButton2"), QStringLiteral("Выбрать по умолчанию"),
                                      BarButtonLook::TextOnly);
    btnHelp = helpBarButton(program_, bar, QStringLiteral("RzToolButton4"), "ShList");
    finishBar(bar);
    layout->addWidget(bar);

    templateGrid = new Grid(this);
    templateGrid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    // With the name as key, addCurrentLayout can select the new template through setCurrentKey.
    templateGrid->setKeyField(QStringLiteral("NAME_SH"));
    templateGrid->addColumn(QStringLiteral("cxGrid1DBTableView1NAME_SH"), QStringLiteral("NAME_SH"),
                                   QStringLiteral("Наименование шаблона"), GridColumn::Kind::Text, 360);
    layout->addWidget(templateGrid, 1);

    connect(btnDelete, &QToolButton::clicked, this, &ListTemplatesDialog::deleteSelected);
    connect(btnAddCurrent, &QToolButton::clicked, this, &ListTemplatesDialog::addCurrentLayout);
    connect(btnApply, &QToolButton::clicked, this, &ListTemplatesDialog::applySelected);
    connect(btnApplyAsDefault, &QToolButton::clicked, this, &ListTemplatesDialog::applySelectedAsDefault);
    connect(templateGrid, &Grid::rowActivated, this, &ListTemplatesDialog::applySelected);
    FinishWindow(this);
}

// The names are loaded here and not in the constructor because setRegister is called between the
// two; in the constructor reg_ would still be Internal.
void ListTemplatesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void ListTemplatesDialog::FormShow()
{
    try {
        SqlQuery q = ListTemplateNames(program_.mainDb(), reg_);
        templateGrid->load(q);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

// Gives an empty string when no row is current, which the callers take as nothing to act on.
QString ListTemplatesDialog::selectedName() const
{
    const int row = templateGrid->currentRow();
    return row < 0 ? QString() : templateGrid->value(row, QStringLiteral("NAME_SH")).toString();
}

void ListTemplatesDialog::addCurrentLayout()
{
    QString name;
    InputValue(program_, QStringLiteral("Создание шаблона списка"), QStringLiteral("Введите наименование шаблона"), name);
    if (name.isEmpty())
        return;
    Grid* grid = RegisterListGrid(program_, reg_);
    if (!grid)
        return;
    // There are two separate outcomes: a false from WriteShown ends the method at once, while
    // stored turning false means the name is taken and leads to the message below.
    bool stored = true;
    if (!WriteShown(program_, this, [&] { stored = StoreListTemplate(program_, *grid, reg_, name); }))
        return;
    if (!stored) {
        program_.dialogs().message(this, QStringLiteral("Шаблон с таким наименованием уже существует!"));
        return;
    }
    // The reload comes first, since the new name is not a row of the grid until then and could not
    // be made current.
    FormShow();
    templateGrid->setCurrentKey(name);
}

void ListTemplatesDialog::applySelected()
{
    const QString name = selectedName();
    if (!name.isEmpty()) {
        try {
            ApplyListTemplate(program_, name, reg_);
        } catch (const std::exception& e) {
            program_.dialogs().showError(this, e);
        }
    }
    // Closes the window in every case, also when no template was selected or when applying failed
    // and the error has been shown.
    accept();
}

void ListTemplatesDialog::deleteSelected()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    if (!WriteShown(program_, this, [&] {
            DeleteListTemplate(program_.mainDb(), reg_, name);
        }))
        return;
    FormShow();
}

// The default is set before the template is applied, so it stays set even if applying fails. With
// no selection the default keeps its value and applySelected merely closes the window.
void ListTemplatesDialog::applySelectedAsDefault()
{
    const QString name = selectedName();
    if (!name.isEmpty())
        (reg_ == Register::Correspondence ? program_.DefaultLtrListTemplate : program_.DefaultDocListTemplate) = name;
    applySelected();
}

void AddListTemplateButtons(Program& program, const RegisterAreas& areas, QObject* owner)
{
    for (Register reg : kRegisters) {
        QBoxLayout* row = areas.legend[registerIndex(reg)];
        if (!row)
            continue;
        auto* button = new QToolButton(row->parentWidget());
        button->setObjectName(reg == Register::Internal ? QStringLiteral("RzToolButton55") : QStringLiteral("RzToolButton56"));
        button->setText(QStringLiteral("Шаблон списка"));
        button->setAutoRaise(true);
        // Places the button before the last item of the row: with 5 items it goes to index 4. For
        // an empty row the count gives -1, which qMax raises to 0.
        row->insertWidget(qMax(0, row->count() - 1), button);
        Program* p = &program;
        QWidget* parent = areas.window;
        // The pointers and the register are captured by value, as the click comes after this
        // function has returned and its locals are gone. The register must be set before
        // execModal, because showing the dialog reads the names for it.
        QObject::connect(button, &QToolButton::clicked, owner, [p, parent, reg] {
            ListTemplatesDialog form(*p, parent);
            form.setRegister(reg);
            p->dialogs().execModal(form);
        });
    }
}
