/*
 * Parameter definitions are edited here through one set of editors that serves both adding and
 * replacing. Moving to a row loads its stored codes into the editors; add and replace gather the
 * editors into a UserParam and write it. After a successful write the list is reloaded first and
 * the parameter columns of the register lists are then rebuilt from the keys in the database. The
 * chosen book lives in two places, its key in bookKey and its name in the read-only field, and the
 * two must change together.
 */
#include "refbooks/user_params.h"

#include "refbooks/user_param_store.h"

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

// Radio buttons exclude each other among siblings of one parent, so the parent passed here decides
// the group. The register and type buttons need separate boxes, or checking a type would uncheck
// the register.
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
    // The columns show captions such as IS_DOC_TEXT and TYPE_TEXT, while RowClick reads the codes
    // IS_DOC, TYPE_PARAM and IDSPR from the same row. Those fields must stay in the list's
    // statement although no column displays them.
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
    // A spin box is limited to 0 to 99 by default and clamps what it is given. A stored position
    // of 150 would then appear as 99, and the next replace would write 99 back.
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
    // A button is checked from the start in this group and in the type group, so the editors
    // describe a complete parameter before any row is clicked.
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
    // A typed name would have no key behind it; the text changes only together with bookKey, in
    // RowClick and chooseBook.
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
    connect(actParamBook, &QAction::triggered, this, &UserParamsPage::chooseBook);
    connect(gridParams, &Grid::rowClicked, this, &UserParamsPage::RowClick);
    // Keyboard moves need their own hook beside rowClicked, otherwise the editors would still hold
    // the previous row and a replace would write its values to the new one.
    onKeyboardMove(gridParams, [this] { RowClick(); });

    form_.attachPage(this);
}

void UserParamsPage::formShow()
{
    load();
}

// The statement has no placeholders, hence the empty parameter list. Add and replace pass the key
// of the row to keep; the first show and a delete pass none.
void UserParamsPage::load(const QVariant& keepKey)
{
    loadNameList(program_, gridParams, UserParamListSql(), {}, keepKey);
}

// Any register other than Internal checks rbLtr. Checking one button unchecks the other, so only
// one call is needed.
void UserParamsPage::setRegister(Register reg)
{
    (reg == Register::Internal ? rbInternal : rbLtr)->setChecked(true);
}

// Reading rbInternal alone is enough, as the group has just two buttons and one of them is
// checked.
Register UserParamsPage::chosenRegister() const
{
    return rbInternal->isChecked() ? Register::Internal : Register::Correspondence;
}

// Replaces whatever was typed in the editors with the stored row; without a current row they are
// left alone.
void UserParamsPage::RowClick()
{
    const int row = gridParams->currentRow();
    if (row < 0)
        return;
    auto value = [&](const char* field) { return gridParams->value(row, QString::fromLatin1(field)); };
    setRegister(RegisterInfo::ofParamCode(value("IS_DOC").toInt()));
    edtParamName->setText(value("NAME_PARAM").toString());
    // The book is cleared before the type is examined, so a row of another type does not inherit
    // it. After an SPR row with IDSPR 7, moving to a DATE row leaves bookKey at 0 and the name
    // empty.
    edtParamBook->clear();
    bookKey = 0;
    // The comparison uses the stored code and not the caption. An empty or unknown code falls
    // through to the text button.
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

// Borrows the shared books window, found by its object name, and does nothing if it is not there.
// The type button is not touched, so a chosen book takes effect only while rbSpr is checked.
void UserParamsPage::chooseBook()
{
    auto* books = program_.windows().find<UserBooksWindow>(QStringLiteral("TFormUserTypeSpr"));
    if (!books)
        return;
    program_.dialogs().execModal(*books);
    // The window sets its key to 0 on each show, so 0 here means it was closed without a choice,
    // and the book selected earlier stays.
    if (books->ChosenBookKey == 0)
        return;
    bookKey = books->ChosenBookKey;
    edtParamBook->setText(books->ChosenBookName);
}

// These strings are stored in TYPE_PARAM and compared again in RowClick and in the list's CASE, so
// a new type has to be added in all three places. TEXT is the answer when none of the other three
// is checked.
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

UserParam UserParamsPage::editedParam() const
{
    UserParam param;
    param.name = edtParamName->text();
    param.type = checkedType();
    // The remembered book is stored only for SPR. With bookKey 7 and the date button checked the
    // row gets 0, yet bookKey itself stays 7, so switching back to rbSpr before saving uses the
    // book again.
    param.book = param.type == QLatin1String("SPR") ? bookKey : 0;
    param.position = edtParamPos->value();
    return param;
}

// The current row plays no part: the editors may still show an existing parameter, and adding then
// stores a further one with those values.
void UserParamsPage::AddClick()
{
    const QString name = edtParamName->text();
    if (name.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("Не указано наименование параметра!"));
        return;
    }
    const UserParam param = editedParam();
    qint64 key = 0;
    // A failed write leaves at once, so the list, the editors and the register columns stay as
    // they were. On success the lambda has set key, which the reload uses to keep the new row.
    if (!WriteShown(program_, this,
                    [&] { key = AddUserParam(program_.mainDb(), chosenRegister(), param); }))
        return;
    load(key);
    rebuildColumns();
}

// Writes the editors over the current row. Each check leaves before the database is touched, and
// the editors keep their content so the user can correct it.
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
    // ReplaceUserParam does not write IS_DOC, so a changed register switch would be dropped
    // without notice. The row's stored register is compared with the switch instead: an internal
    // parameter with rbLtr checked is refused with a message.
    const Register rowRegister = RegisterInfo::ofParamCode(gridParams->value(row, QStringLiteral("IS_DOC")).toInt());
    if (rowRegister != chosenRegister()) {
        program_.dialogs().message(this, QStringLiteral("Нельзя изменить принадлежность параметра к виду документа!"));
        return;
    }
    // Key and values are both captured before the write, and the key serves again to find the row
    // after the reload.
    const QVariant key = gridParams->key(row);
    const UserParam param = editedParam();
    if (!WriteShown(program_, this, [&] { ReplaceUserParam(program_.mainDb(), key.toLongLong(), param); }))
        return;
    load(key);
    rebuildColumns();
}

// The key is read before the question, and only the answer 1 goes on to delete. The reload passes
// no key because the row is gone.
void UserParamsPage::DeleteClick()
{
    const int row = gridParams->currentRow();
    if (row < 0)
        return;
    const QVariant key = gridParams->key(row);
    if (AskQuestion(program_, QStringLiteral("Удалить параметр?"), QuestionYesCancel) != 1)
        return;
    if (!WriteShown(program_, this, [&] { DeleteUserParam(program_.mainDb(), key.toLongLong()); }))
        return;
    load();
    rebuildColumns();
}

// Called only after a successful write, since it takes the surviving parameters from the database
// and not from the grid.
void UserParamsPage::rebuildColumns()
{
    // Without register views there are no columns to rebuild, and the parameter change already
    // written stands.
    if (!program_.provides<RegisterViews>())
        return;
    WriteShown(program_, this, [this] {
        RegisterViews& views = program_.use<RegisterViews>();
        // The columns of deleted parameters go; the others are updated or added.
        QSet<QString> kept;
        // The set holds full column names: KOD 12 gives "ColumsMainTab12". Comparing whole names
        // keeps parameter 1 distinct from 12, and the prefix test below spares the columns that do
        // not belong to parameters.
        for (const qint64 param : UserParamKeys(program_.mainDb()))
            kept << kParamColumnPrefix + QString::number(param);
        // A register whose grid does not exist is skipped here.
        for (Register reg : kRegisters)
            if (Grid* grid = views.grid(reg))
                for (GridColumn* column : grid->columns())
                    if (column->objectName().startsWith(kParamColumnPrefix) && !kept.contains(column->objectName()))
                        delete column;
        // Stale columns are removed before this step, and both registers are processed whichever
        // one the changed parameter belongs to.
        views.AddParamColumns(Register::Internal);
        views.AddParamColumns(Register::Correspondence);
        program_.DocParamColumns = views.BuildParamColumns(Register::Internal);
        program_.LtrParamColumns = views.BuildParamColumns(Register::Correspondence);
    });
}
