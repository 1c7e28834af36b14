#include "registers/list_templates.h"

#include "core/entry_points.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "platform_ui/window_finish.h"
#include "refbooks/refbook_widgets.h"
#include "registers/grid_layouts.h"

#include <QBoxLayout>
#include <climits>
#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Widths and positions outside these are not a layout of ours.
constexpr int kWidestColumn = 10000;

int numberOf(const QVariant& value, int lowest, int highest, bool* ok)
{
    bool isNumber = false;
    const int n = value.toString().trimmed().toInt(&isNumber);
    *ok = isNumber && n >= lowest && n <= highest;
    return n;
}

}  // namespace

void ApplyListTemplate(Program& program, const QString& name, const QString& code)
{
    if (code != QLatin1String("1") && code != QLatin1String("2"))
        return;
    const int kind = code == QLatin1String("1") ? 0 : 1;
    auto& views = program.use<RegisterViews>();
    Grid* grid = views.grid(kind);
    if (!grid)
        return;
    const SqlRows rows = program.mainDb().select(
        QStringLiteral("SELECT [NAME_CONTROL], [VISIBL], [WHITH], [INDEX_CONTROL], [MEM_FILTER] FROM [DOCSH] "
                       "WHERE [IS_DOC] = ? AND [NAME_SH] = ? ORDER BY [KOD]"),
        {code.toInt(), name});
    if (rows.isEmpty())
        return;
    QVariant filter;
    for (const QVariantList& row : rows.rows) {
        if (filter.isNull() && !row.at(4).isNull())
            filter = row.at(4);
        GridColumn* column = grid->column(row.at(0).toString());
        if (!column)
            continue;
        bool ok = false;
        const int visible = numberOf(row.at(1), INT_MIN, INT_MAX, &ok);
        if (ok)
            column->setVisible(visible != 0);
        const int width = numberOf(row.at(2), 1, kWidestColumn, &ok);
        if (ok)
            column->setWidth(width);
        const int position = numberOf(row.at(3), 0, int(grid->columns().size()) - 1, &ok);
        if (ok)
            grid->moveColumn(column, position);
    }
    KeepDesignedColumns(grid, kind, views.areas().systemNumberShown);
    if (!filter.isNull())
        grid->restoreFilter(filter.toByteArray());  // a stream not of ours changes nothing
}

bool StoreListTemplate(Program& program, const Grid& grid, int tag, const QString& name)
{
    SqliteDb& db = program.mainDb();
    SqlTransaction transaction(db);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM [DOCSH] WHERE [IS_DOC] = ? AND [NAME_SH] = ?"), {tag, name})
            .toLongLong()
        > 0)
        return false;
    const QByteArray filter = grid.saveFilter();
    for (GridColumn* c : grid.columns()) {
        if (c->caption().isEmpty())
            continue;  // the hidden columns the colouring reads
        db.exec(QStringLiteral("INSERT INTO [DOCSH] ([NAME_SH], [IS_DOC], [NAME_CONTROL], [VISIBL], [WHITH], "
                               "[INDEX_CONTROL], [MEM_FILTER]) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {name, tag, c->objectName(), c->isVisible() ? QStringLiteral("-1") : QStringLiteral("0"),
                 QString::number(c->width()), QString::number(c->visualIndex()), filter});
    }
    transaction.commit();
    return true;
}

ListTemplatesDialog::ListTemplatesDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormSH"));
    setWindowTitle(QStringLiteral("Шаблоны списка"));
    setTag(1);
    resize(420, 380);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, QStringLiteral("RzToolbar1"));
    RzToolButton3 =
        toolBarButton(bar, QStringLiteral("RzToolButton3"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    RzToolButton54 = toolBarButton(bar, QStringLiteral("RzToolButton54"), QStringLiteral("Добавить текущий"),
                                   BarButtonLook::TextOnly);
    RzToolButton1 =
        toolBarButton(bar, QStringLiteral("RzToolButton1"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    RzToolButton2 = toolBarButton(bar, QStringLiteral("RzToolButton2"), QStringLiteral("Выбрать по умолчанию"),
                                  BarButtonLook::TextOnly);
    RzToolButton4 = helpBarButton(program_, bar, QStringLiteral("RzToolButton4"), "ShList");
    finishBar(bar);
    layout->addWidget(bar);

    cxGrid1DBTableView1 = new Grid(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setKeyField(QStringLiteral("NAME_SH"));
    cxGrid1DBTableView1->addColumn(QStringLiteral("cxGrid1DBTableView1NAME_SH"), QStringLiteral("NAME_SH"),
                                   QStringLiteral("Наименование шаблона"), GridColumn::Kind::Text, 360);
    layout->addWidget(cxGrid1DBTableView1, 1);

    connect(RzToolButton3, &QToolButton::clicked, this, &ListTemplatesDialog::RzToolButton3Click);
    connect(RzToolButton54, &QToolButton::clicked, this, &ListTemplatesDialog::RzToolButton54Click);
    connect(RzToolButton1, &QToolButton::clicked, this, &ListTemplatesDialog::RzToolButton1Click);
    connect(RzToolButton2, &QToolButton::clicked, this, &ListTemplatesDialog::RzToolButton2Click);
    connect(cxGrid1DBTableView1, &Grid::rowActivated, this, &ListTemplatesDialog::RzToolButton1Click);
    FinishWindow(this);
}

void ListTemplatesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void ListTemplatesDialog::FormShow()
{
    try {
        SqlQuery q = program_.mainDb().query(
            QStringLiteral("SELECT [NAME_SH] FROM [DOCSH] WHERE [IS_DOC] = ? GROUP BY [NAME_SH] ORDER BY MIN([KOD])"),
            {tag()});
        cxGrid1DBTableView1->load(q);
    } catch (const std::exception& e) {
        program_.dialogs().showError(this, e);
    }
}

QString ListTemplatesDialog::selectedName() const
{
    const int row = cxGrid1DBTableView1->currentRow();
    return row < 0 ? QString() : cxGrid1DBTableView1->value(row, QStringLiteral("NAME_SH")).toString();
}

void ListTemplatesDialog::RzToolButton54Click()
{
    QString name;
    InputValue(program_, QStringLiteral("Создание шаблона списка"), QStringLiteral("Введите наименование шаблона"), name);
    if (name.isEmpty())
        return;
    Grid* grid = program_.use<RegisterViews>().grid(tag() == 2 ? 1 : 0);
    if (!grid)
        return;
    bool stored = true;
    if (!WriteShown(program_, this, [&] { stored = StoreListTemplate(program_, *grid, tag(), name); }))
        return;
    if (!stored) {
        program_.dialogs().message(this, QStringLiteral("Шаблон с таким наименованием уже существует!"));
        return;
    }
    FormShow();
    cxGrid1DBTableView1->setCurrentKey(name);
}

void ListTemplatesDialog::RzToolButton1Click()
{
    const QString name = selectedName();
    if (!name.isEmpty()) {
        try {
            ApplyListTemplate(program_, name, code());
        } catch (const std::exception& e) {
            program_.dialogs().showError(this, e);
        }
    }
    accept();
}

void ListTemplatesDialog::RzToolButton3Click()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    if (!WriteShown(program_, this, [&] {
            program_.mainDb().exec(QStringLiteral("DELETE FROM [DOCSH] WHERE [IS_DOC] = ? AND [NAME_SH] = ?"),
                                   {tag(), name});
        }))
        return;
    FormShow();
}

void ListTemplatesDialog::RzToolButton2Click()
{
    const QString name = selectedName();
    if (!name.isEmpty())
        (tag() == 2 ? program_.DefaultLtrListTemplate : program_.DefaultDocListTemplate) = name;
    RzToolButton1Click();
}

void AddListTemplateButtons(Program& program, const RegisterAreas& areas, QObject* owner)
{
    for (int kind : {0, 1}) {
        QBoxLayout* row = areas.legend[kind];
        if (!row)
            continue;
        auto* button = new QToolButton(row->parentWidget());
        button->setObjectName(kind == 0 ? QStringLiteral("RzToolButton55") : QStringLiteral("RzToolButton56"));
        button->setText(QStringLiteral("Шаблон списка"));
        button->setAutoRaise(true);
        row->insertWidget(qMax(0, row->count() - 1), button);
        Program* p = &program;
        QWidget* parent = areas.window;
        QObject::connect(button, &QToolButton::clicked, owner, [p, parent, kind] {
            // RzToolButton55Click / RzToolButton56Click
            ListTemplatesDialog form(*p, parent);
            form.setTag(kind == 0 ? 1 : 2);
            p->dialogs().execModal(form);
        });
    }
}
