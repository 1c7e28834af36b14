#include "refbooks/statuses_window.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/refbook_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TSPR_STATUS::TSPR_STATUS(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TSPR_STATUS"));
    setWindowTitle(QStringLiteral("Справочник. Статус документа"));
    resize(480, 420);

    auto* layout = new QVBoxLayout(this);
    QFrame* bar = makeBar(this, "toolBarStatuses");
    btnChoose = barButton(bar, "btnChoose", QStringLiteral("Выбрать"));
    btnAdd = barButton(bar, "btnAdd", QStringLiteral("Добавить"));
    btnReplace = barButton(bar, "btnReplace", QStringLiteral("Заменить"));
    btnDelete = barButton(bar, "btnDelete", QStringLiteral("Удалить"));
    helpBarButton(program_, bar, "btnHelp", "status_doc_spr");
    finishBar(bar);
    layout->addWidget(bar);

    auto* kinds = new QHBoxLayout;
    rbInternal = new QRadioButton(QStringLiteral("Внутренние документы"), this);
    rbInternal->setObjectName(QStringLiteral("rbInternal"));
    rbExternal = new QRadioButton(QStringLiteral("Внешние документы"), this);
    rbExternal->setObjectName(QStringLiteral("rbExternal"));
    kinds->addWidget(rbInternal);
    kinds->addWidget(rbExternal);
    kinds->addStretch(1);
    layout->addLayout(kinds);

    gridStatuses = new Grid(this);
    gridStatuses->setObjectName(QStringLiteral("gridStatuses"));
    gridStatuses->setKeyField(QStringLiteral("KOD"));
    gridStatuses->setFilterRowVisible(false);
    gridStatuses->addColumn(QStringLiteral("colStatusName"), QStringLiteral("STATUS_NAME"),
                            QStringLiteral("Наименование"), GridColumn::Kind::Text, 400);
    layout->addWidget(gridStatuses, 1);

    connect(btnChoose, &QToolButton::clicked, this, &TSPR_STATUS::ChooseClick);
    connect(btnAdd, &QToolButton::clicked, this, &TSPR_STATUS::AddClick);
    connect(btnReplace, &QToolButton::clicked, this, &TSPR_STATUS::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &TSPR_STATUS::DeleteClick);
    connect(rbInternal, &QRadioButton::clicked, this, [this] { KindClick(1); });
    connect(rbExternal, &QRadioButton::clicked, this, [this] { KindClick(2); });
    onDoubleClick(gridStatuses, [this] {
        if (!btnChoose->isHidden())
            ChooseClick();
    });
}

void TSPR_STATUS::embed(QWidget* page)
{
    embedded_ = true;
    setParent(page, Qt::Widget);
    page->layout()->addWidget(this);
    btnChoose->hide();
    StatusKind = 1;
    show();
}

void TSPR_STATUS::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TSPR_STATUS::keyPressEvent(QKeyEvent* event)
{
    // Inside another window, Escape and Enter belong to that window.
    if (embedded_) {
        QWidget::keyPressEvent(event);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSPR_STATUS::FormShow()
{
    ChosenStatusKey = 0;
    rbInternal->setChecked(StatusKind == 1);
    rbExternal->setChecked(StatusKind == 2);
    loadList();
}

void TSPR_STATUS::loadList(const QVariant& keepKey)
{
    try {
        SqlQuery q = program_.mainDb().query(
            QStringLiteral("SELECT [KOD], [STATUS_NAME] FROM [SPR_STATUS] WHERE [IS_DEL] <> 1 AND [STATUS_TYPE] = ? "
                           "ORDER BY [KOD]"),
            {StatusKind});
        gridStatuses->load(q);
    } catch (const AppError&) {
        return;
    }
    if (keepKey.isValid())
        gridStatuses->setCurrentKey(keepKey);
}

bool TSPR_STATUS::current(qint64& key, QString& name) const
{
    const int row = gridStatuses->currentRow();
    if (row < 0)
        return false;
    key = gridStatuses->key(row).toLongLong();
    name = gridStatuses->value(row, QStringLiteral("STATUS_NAME")).toString();
    return true;
}

void TSPR_STATUS::KindClick(int kind)
{
    StatusKind = kind;
    ChosenStatusKey = 0;
    loadList();
}

void TSPR_STATUS::AddClick()
{
    QString name;
    if (!InputValue(program_, QStringLiteral("Добавление статуса"), QStringLiteral("Введите наименование"), name)
        || name.isEmpty())
        return;
    try {
        SqliteDb& db = program_.mainDb();
        db.exec(QStringLiteral("INSERT INTO [SPR_STATUS] ([STATUS_TYPE], [STATUS_NAME], [IS_DEL]) VALUES (?, ?, 0)"),
                {StatusKind, name});
        loadList(db.lastInsertId());
    } catch (const AppError& e) {
        program_.dialogs().message(this, describeError(e));
    }
}

void TSPR_STATUS::ReplaceClick()
{
    qint64 key = 0;
    QString name;
    if (!current(key, name))
        return;
    if (!InputValue(program_, QStringLiteral("Замена статуса"), QStringLiteral("Введите наименование"), name)
        || name.isEmpty())
        return;
    try {
        program_.mainDb().exec(QStringLiteral("UPDATE [SPR_STATUS] SET [STATUS_NAME] = ? WHERE [KOD] = ?"), {name, key});
        loadList(key);
    } catch (const AppError& e) {
        program_.dialogs().message(this, describeError(e));
    }
}

void TSPR_STATUS::DeleteClick()
{
    qint64 key = 0;
    QString name;
    if (!current(key, name))
        return;
    if (AskQuestion(program_, QStringLiteral("Удалить статус \"") + name + QStringLiteral("\"?"), QuestionYesCancel)
        != 1)
        return;
    try {
        program_.mainDb().exec(QStringLiteral("UPDATE [SPR_STATUS] SET [IS_DEL] = 1 WHERE [KOD] = ?"), {key});
    } catch (const AppError& e) {
        program_.dialogs().message(this, describeError(e));
        return;
    }
    loadList();
}

void TSPR_STATUS::ChooseClick()
{
    qint64 key = 0;
    QString name;
    if (!current(key, name))
        return;
    ChosenStatusKey = key;
    ChosenStatusName = name;
    accept();
}
