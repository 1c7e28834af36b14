#include "refbooks/user_params.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/name_book_page.h"
#include "refbooks/refbook_widgets.h"
#include "refbooks/user_books.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// The register lists name a parameter's column by this prefix and the parameter's KOD.
const QString kParamColumnPrefix = QStringLiteral("ColumsMainTab");

const QString& paramListSql()
{
    static const QString sql = QStringLiteral(
        "SELECT p.[KOD] AS [KOD], p.[IS_DOC] AS [IS_DOC], p.[NAME_PARAM] AS [NAME_PARAM], "
        "p.[TYPE_PARAM] AS [TYPE_PARAM], p.[IDSPR] AS [IDSPR], p.[POS] AS [POS], "
        "CASE p.[IS_DOC] WHEN 0 THEN 'Внутренних документов' WHEN 1 THEN 'Внешних документов' END AS [IS_DOC_TEXT], "
        "CASE p.[TYPE_PARAM] WHEN 'TEXT' THEN 'Текст' WHEN 'FLOAT' THEN 'Число' WHEN 'DATE' THEN 'Дата' "
        "WHEN 'SPR' THEN 'Справочник' END AS [TYPE_TEXT], t.[NAME_SPR] AS [NAME_SPR] "
        "FROM [USER_PARAMS] p LEFT JOIN [USER_SPR_TYPE] t ON t.[KOD] = p.[IDSPR] ORDER BY p.[KOD]");
    return sql;
}

QRadioButton* radio(QWidget* parent, QVBoxLayout* layout, const char* name, const QString& caption)
{
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    return b;
}

}  // namespace

UserParamsPage::UserParamsPage(Program& program, ReferenceBooksWindow& form, QWidget* parent)
    : QWidget(parent), program_(program), form_(form)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    gridParams = new Grid(this);
    gridParams->setObjectName(QStringLiteral("gridParams"));
    gridParams->setKeyField(QStringLiteral("KOD"));
    gridParams->setFilterRowVisible(false);
    gridParams->addColumn(QStringLiteral("colParamName"), QStringLiteral("NAME_PARAM"), QStringLiteral("Наименование"),
                          GridColumn::Kind::Text, 220);
    gridParams->addColumn(QStringLiteral("colParamFor"), QStringLiteral("IS_DOC_TEXT"), QStringLiteral("Для"),
                          GridColumn::Kind::Text, 170);
    gridParams->addColumn(QStringLiteral("colParamType"), QStringLiteral("TYPE_TEXT"), QStringLiteral("Тип"),
                          GridColumn::Kind::Text, 100);
    gridParams->addColumn(QStringLiteral("colParamBook"), QStringLiteral("NAME_SPR"), QStringLiteral("Справочник"),
                          GridColumn::Kind::Text, 180);
    gridParams->addColumn(QStringLiteral("colParamPos"), QStringLiteral("POS"), QStringLiteral("Позиция"),
                          GridColumn::Kind::Text, 80);
    layout->addWidget(gridParams, 1);

    auto* editors = new QHBoxLayout;
    auto* fields = new QFormLayout;
    edtParamName = new QLineEdit(this);
    edtParamName->setObjectName(QStringLiteral("edtParamName"));
    auto* nameLabel = new QLabel(QStringLiteral("Наименование"), this);
    nameLabel->setBuddy(edtParamName);
    fields->addRow(nameLabel, edtParamName);
    edtParamPos = new QSpinBox(this);
    edtParamPos->setObjectName(QStringLiteral("edtParamPos"));
    edtParamPos->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    auto* posLabel = new QLabel(QStringLiteral("Позиция"), this);
    posLabel->setBuddy(edtParamPos);
    fields->addRow(posLabel, edtParamPos);
    editors->addLayout(fields, 2);

    auto* forBox = new QGroupBox(QStringLiteral("Для"), this);
    forBox->setObjectName(QStringLiteral("boxParamFor"));
    auto* forLayout = new QVBoxLayout(forBox);
    rbInternal = radio(forBox, forLayout, "rbParamInternal", QStringLiteral("Внутренних документов"));
    rbLtr = radio(forBox, forLayout, "rbParamLtr", QStringLiteral("Внешних документов и корреспонденции"));
    rbInternal->setChecked(true);
    editors->addWidget(forBox, 2);

    auto* typeBox = new QGroupBox(QStringLiteral("Тип"), this);
    typeBox->setObjectName(QStringLiteral("boxParamType"));
    auto* typeLayout = new QVBoxLayout(typeBox);
    rbText = radio(typeBox, typeLayout, "rbParamText", QStringLiteral("Текст"));
    rbFloat = radio(typeBox, typeLayout, "rbParamFloat", QStringLiteral("Число"));
    rbDate = radio(typeBox, typeLayout, "rbParamDate", QStringLiteral("Дата"));
    rbSpr = radio(typeBox, typeLayout, "rbParamSpr", QStringLiteral("Справочник"));
    rbText->setChecked(true);
    edtParamBook = buttonEdit(typeBox, QStringLiteral("edtParamBook"), QStringLiteral("actParamBook"), &actParamBook);
    edtParamBook->setReadOnly(true);
    edtParamBook->setAccessibleName(QStringLiteral("Справочник"));
    typeLayout->addWidget(edtParamBook);
    editors->addWidget(typeBox, 2);
    layout->addLayout(editors);

    QFrame* bar = makeBar(this, QStringLiteral("toolBarParams"));
    btnParamAdd =
        toolBarButton(bar, QStringLiteral("btnParamAdd"), QStringLiteral("Добавить"), BarButtonLook::TextOnly);
    btnParamReplace =
        toolBarButton(bar, QStringLiteral("btnParamReplace"), QStringLiteral("Заменить"), BarButtonLook::TextOnly);
    btnParamDelete =
        toolBarButton(bar, QStringLiteral("btnParamDelete"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    helpBarButton(program_, bar, QStringLiteral("btnParamHelp"), "ParamSpr");
    finishBar(bar);
    layout->addWidget(bar);

    connect(btnParamAdd, &QToolButton::clicked, this, &UserParamsPage::AddClick);
    connect(btnParamReplace, &QToolButton::clicked, this, &UserParamsPage::ReplaceClick);
    connect(btnParamDelete, &QToolButton::clicked, this, &UserParamsPage::DeleteClick);
    connect(actParamBook, &QAction::triggered, this, &UserParamsPage::BookButtonClick);
    connect(gridParams, &Grid::rowClicked, this, &UserParamsPage::RowClick);
    onKeyboardMove(gridParams, [this] { RowClick(); });

    form_.attachPage(this);
}

void UserParamsPage::formShow()
{
    load();
}

void UserParamsPage::load(const QVariant& keepKey)
{
    loadNameList(program_, gridParams, paramListSql(), {}, keepKey);
}

void UserParamsPage::setRegister(int isDoc)
{
    (isDoc == 0 ? rbInternal : rbLtr)->setChecked(true);
}

void UserParamsPage::RowClick()
{
    const int row = gridParams->currentRow();
    if (row < 0)
        return;
    auto value = [&](const char* field) { return gridParams->value(row, QString::fromLatin1(field)); };
    setRegister(value("IS_DOC").toInt() == 0 ? 0 : 1);
    edtParamName->setText(value("NAME_PARAM").toString());
    edtParamBook->clear();
    bookKey = 0;
    const QString type = value("TYPE_PARAM").toString();
    if (type == QLatin1String("FLOAT"))
        rbFloat->setChecked(true);
    else if (type == QLatin1String("DATE"))
        rbDate->setChecked(true);
    else if (type == QLatin1String("SPR")) {
        rbSpr->setChecked(true);
        bookKey = value("IDSPR").toLongLong();
        edtParamBook->setText(value("NAME_SPR").toString());
    } else
        rbText->setChecked(true);
    edtParamPos->setValue(value("POS").toInt());
}

void UserParamsPage::BookButtonClick()
{
    auto* books = qobject_cast<UserBooksWindow*>(program_.findWindow(QStringLiteral("TFormUserTypeSpr")));
    if (!books)
        return;
    program_.dialogs().execModal(*books);
    if (books->ChosenBookKey == 0)
        return;
    bookKey = books->ChosenBookKey;
    edtParamBook->setText(books->ChosenBookName);
}

QString UserParamsPage::checkedType() const
{
    if (rbFloat->isChecked())
        return QStringLiteral("FLOAT");
    if (rbDate->isChecked())
        return QStringLiteral("DATE");
    if (rbSpr->isChecked())
        return QStringLiteral("SPR");
    return QStringLiteral("TEXT");
}

void UserParamsPage::AddClick()
{
    const QString name = edtParamName->text();
    if (name.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не указано наименование параметра!"));
        return;
    }
    const QString type = checkedType();
    const qint64 book = type == QLatin1String("SPR") ? bookKey : 0;
    qint64 key = 0;
    if (!WriteShown(program_, this, [&] {
            SqliteDb& db = program_.mainDb();
            db.exec(QStringLiteral("INSERT INTO [USER_PARAMS] ([IS_DOC], [NAME_PARAM], [TYPE_PARAM], [IDSPR], [POS]) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {rbInternal->isChecked() ? 0 : 1, name, type, book, edtParamPos->value()});
            key = db.lastInsertId();
        }))
        return;
    load(key);
    rebuildColumns();
}

void UserParamsPage::ReplaceClick()
{
    const int row = gridParams->currentRow();
    if (row < 0)
        return;
    const QString name = edtParamName->text();
    if (name.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не указано наименование параметра!"));
        return;
    }
    const int rowRegister = gridParams->value(row, QStringLiteral("IS_DOC")).toInt() == 0 ? 0 : 1;
    if (rowRegister != (rbInternal->isChecked() ? 0 : 1)) {
        program_.dialogs().message(this, QStringLiteral("Нельзя изменить принадлежность параметра к виду документа!"));
        return;
    }
    const QVariant key = gridParams->key(row);
    const QString type = checkedType();
    const qint64 book = type == QLatin1String("SPR") ? bookKey : 0;
    if (!WriteShown(program_, this, [&] {
            program_.mainDb().exec(QStringLiteral("UPDATE [USER_PARAMS] SET [NAME_PARAM] = ?, [TYPE_PARAM] = ?, "
                                                  "[IDSPR] = ?, [POS] = ? WHERE [KOD] = ?"),
                                   {name, type, book, edtParamPos->value(), key});
        }))
        return;
    load(key);
    rebuildColumns();
}

void UserParamsPage::DeleteClick()
{
    const int row = gridParams->currentRow();
    if (row < 0)
        return;
    const QVariant key = gridParams->key(row);
    if (AskQuestion(program_, QStringLiteral("Удалить параметр?"), QuestionYesCancel) != 1)
        return;
    if (!WriteShown(program_, this, [&] {
            program_.mainDb().exec(QStringLiteral("DELETE FROM [USER_PARAMS] WHERE [KOD] = ?"), {key});
        }))
        return;
    load();
    rebuildColumns();
}

void UserParamsPage::rebuildColumns()
{
    if (!program_.provides<RegisterViews>())
        return;
    WriteShown(program_, this, [this] {
        RegisterViews& views = program_.use<RegisterViews>();
        // The columns of deleted parameters go; the others are updated or added.
        QSet<QString> kept;
        const SqlRows params = program_.mainDb().select(QStringLiteral("SELECT [KOD] FROM [USER_PARAMS]"));
        for (const QVariantList& r : params.rows)
            kept << kParamColumnPrefix + r.at(0).toString();
        for (int kind : {0, 1})
            if (Grid* grid = views.grid(kind))
                for (GridColumn* column : grid->columns())
                    if (column->objectName().startsWith(kParamColumnPrefix) && !kept.contains(column->objectName()))
                        delete column;
        views.AddParamColumns(0);
        views.AddParamColumns(1);
        program_.DocParamColumns = views.BuildParamColumns(0);
        program_.LtrParamColumns = views.BuildParamColumns(1);
    });
}
