#include "refbooks/event_types_window.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/refbook_widgets.h"

#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

TFormActionEdit::TFormActionEdit(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormActionEdit"));
    setWindowTitle(QStringLiteral("Типы событий"));
    resize(420, 400);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, "toolBarEventTypes");
    btnChoose = barButton(bar, "btnChoose", QStringLiteral("Выбрать"));
    btnAdd = barButton(bar, "btnAdd", QStringLiteral("Добавить"));
    btnReplace = barButton(bar, "btnReplace", QStringLiteral("Заменить"));
    btnDelete = barButton(bar, "btnDelete", QStringLiteral("Удалить"));
    helpBarButton(program_, bar, "btnHelp", "reminder");
    finishBar(bar);
    layout->addWidget(bar);

    gridEventTypes = new Grid(this);
    gridEventTypes->setObjectName(QStringLiteral("gridEventTypes"));
    gridEventTypes->setKeyField(QStringLiteral("KOD"));
    gridEventTypes->setFilterRowVisible(false);
    gridEventTypes->addColumn(QStringLiteral("colNapType"), QStringLiteral("NAP_TYPE"), QStringLiteral("Наименование"),
                              GridColumn::Kind::Text, 360);
    layout->addWidget(gridEventTypes, 1);

    connect(btnChoose, &QToolButton::clicked, this, &TFormActionEdit::ChooseClick);
    connect(btnAdd, &QToolButton::clicked, this, &TFormActionEdit::AddClick);
    connect(btnReplace, &QToolButton::clicked, this, &TFormActionEdit::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &TFormActionEdit::DeleteClick);
    onDoubleClick(gridEventTypes, [this] { ChooseClick(); });
}

void TFormActionEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormActionEdit::FormShow()
{
    ChosenEventTypeKey = 0;
    loadList();
}

void TFormActionEdit::loadList(const QVariant& keepKey)
{
    try {
        SqlQuery q = program_.mainDb().query(QStringLiteral(
            "SELECT [KOD], [NAP_TYPE] FROM [TYPENAP] WHERE [IS_DEL] IS NULL OR [IS_DEL] <> 1 ORDER BY [KOD]"));
        gridEventTypes->load(q);
    } catch (const AppError&) {
        return;
    }
    if (keepKey.isValid())
        gridEventTypes->setCurrentKey(keepKey);
}

bool TFormActionEdit::current(qint64& key, QString& name) const
{
    const int row = gridEventTypes->currentRow();
    if (row < 0)
        return false;
    key = gridEventTypes->key(row).toLongLong();
    name = gridEventTypes->value(row, QStringLiteral("NAP_TYPE")).toString();
    return true;
}

QString TFormActionEdit::currentEventTypeName() const
{
    qint64 key = 0;
    QString name;
    current(key, name);
    return name;
}

void TFormActionEdit::AddClick()
{
    QString name;
    if (!InputValue(program_, QStringLiteral("Добавление типа события"), QStringLiteral("Введите наименование"), name)
        || name.isEmpty())
        return;
    try {
        SqliteDb& db = program_.mainDb();
        db.exec(QStringLiteral("INSERT INTO [TYPENAP] ([NAP_TYPE]) VALUES (?)"), {name});
        loadList(db.lastInsertId());
    } catch (const AppError& e) {
        program_.dialogs().message(this, describeError(e));
    }
}

void TFormActionEdit::ReplaceClick()
{
    qint64 key = 0;
    QString name;
    if (!current(key, name))
        return;
    if (!InputValue(program_, QStringLiteral("Замена типа события"), QStringLiteral("Введите наименование"), name)
        || name.isEmpty())
        return;
    try {
        program_.mainDb().exec(QStringLiteral("UPDATE [TYPENAP] SET [NAP_TYPE] = ?, [IS_DEL] = 0 WHERE [KOD] = ?"),
                               {name, key});
        loadList(key);
    } catch (const AppError& e) {
        program_.dialogs().message(this, describeError(e));
    }
}

void TFormActionEdit::DeleteClick()
{
    qint64 key = 0;
    QString name;
    if (!current(key, name))
        return;
    if (AskQuestion(program_, QStringLiteral("Удалить тип события \"") + name + QStringLiteral("\"?"),
                    QuestionYesCancel)
        != 1)
        return;
    try {
        program_.mainDb().exec(QStringLiteral("UPDATE [TYPENAP] SET [IS_DEL] = 1 WHERE [KOD] = ?"), {key});
    } catch (const AppError& e) {
        program_.dialogs().message(this, describeError(e));
        return;
    }
    loadList();
}

void TFormActionEdit::ChooseClick()
{
    qint64 key = 0;
    QString name;
    if (!current(key, name))
        return;
    ChosenEventTypeKey = key;
    accept();
}
