#include "cards/params_editor.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/property_grid.h"
#include "refbooks/reference_books.h"
#include "refbooks/user_params.h"

#include <QHash>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

PropertyGrid::Kind kindOfType(const QString& type)
{
    if (type == QLatin1String("DATE"))
        return PropertyGrid::Kind::Date;
    if (type == QLatin1String("FLOAT"))
        return PropertyGrid::Kind::Money;
    if (type == QLatin1String("SPR"))
        return PropertyGrid::Kind::Chooser;
    return PropertyGrid::Kind::Text;
}

}  // namespace

CardParamsEditor::CardParamsEditor(Program& program, const CardKind& kind, QWidget* parent)
    : QWidget(parent), program_(program), kind_(kind)
{
    setObjectName(QStringLiteral("paramsEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    grid_->setObjectName(kind.internal ? QStringLiteral("cxVerticalGrid2") : QStringLiteral("cxVerticalGrid1"));
    layout->addWidget(grid_);
    setMinimumWidth(240);
    connect(grid_, &PropertyGrid::buttonClicked, this, &CardParamsEditor::ParamSprButtonClick);
    connect(grid_, &PropertyGrid::valueRefused, this, &CardParamsEditor::showRefusal);
}

void CardParamsEditor::load(const CardDocument& document)
{
    grid_->clearRows();
    read_.clear();
    const QString table = kind_.internal ? QStringLiteral("DOC_PARAMS") : QStringLiteral("LTR_PARAMS");
    const SqlRows rows = program_.mainDb().select(
        QStringLiteral("SELECT p.[KOD] AS [KOD], p.[NAME_PARAM] AS [NAME_PARAM], p.[TYPE_PARAM] AS [TYPE_PARAM], "
                       "p.[IDSPR] AS [IDSPR], "
                       "(SELECT v.[VALUE_PARAM] FROM [%1] v WHERE v.[IDDOC] = ? AND v.[IDPARAM] = p.[KOD] "
                       "ORDER BY v.[KOD] LIMIT 1) AS [VALUE_PARAM_STR] "
                       "FROM [USER_PARAMS] p WHERE p.[IS_DOC] = ? ORDER BY p.[POS], p.[KOD]")
            .arg(table),
        {document.code, kind_.internal ? 0 : 1});
    for (const QVariantList& r : rows.rows) {
        const PropertyGrid::Kind kind = kindOfType(r.at(2).toString());
        const QString hint = kind == PropertyGrid::Kind::Chooser ? QString::number(r.at(3).toLongLong()) : QString();
        grid_->addRow(r.at(1).toString(), kind, r.at(4).toString(), r.at(0), hint);
        read_.insert(r.at(0).toLongLong(), r.at(4).toString());
    }
    grid_->setReadOnly(readOnly_);
}

void CardParamsEditor::rememberStored()
{
    for (int row = 0; row < grid_->rowCount(); ++row)
        read_.insert(grid_->tag(row).toLongLong(), grid_->value(row));
}

void CardParamsEditor::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    grid_->setReadOnly(readOnly);
}

void CardParamsEditor::commitPendingEdit()
{
    grid_->commitPendingEdit();
}

QString CardParamsEditor::storeValues(SqliteDb& db, const CardDocument& document)
{
    if (readOnly_)
        return QString();
    const QString table = kind_.internal ? QStringLiteral("DOC_PARAMS") : QStringLiteral("LTR_PARAMS");
    const QString number = numberField_ ? numberField_->text() : document.text(QStringLiteral("NOMER_DOC"));
    const QString key = QString::number(document.code);
    const QString title = kind_.internal ? QStringLiteral("Изменение пользовательских параметров внутреннего документа")
                                         : QStringLiteral("Изменение пользовательских параметров корреспонденции");
    // The changed form names the document "внутреннего", the new form "внутренего": both as they have always
    // been written.
    const QString changedLead = kind_.internal ? QStringLiteral("Для внутреннего документа ")
                                               : QStringLiteral("Для корреспонденции ");
    const QString newLead = kind_.internal ? QStringLiteral("Для внутренего документа ")
                                           : QStringLiteral("Для корреспонденции ");

    SqlTransaction transaction(db);
    RequireDocument(db, kind_.internal, document.stringKey);
    struct Stored {
        qint64 kod;
        QString value;
    };
    QHash<qint64, Stored> stored;
    const SqlRows rows = db.select(
        QStringLiteral("SELECT [KOD], [IDPARAM], [VALUE_PARAM] FROM [%1] WHERE [IDDOC] = ? ORDER BY [KOD]").arg(table),
        {document.code});
    for (const QVariantList& r : rows.rows) {
        const qint64 param = r.at(1).toLongLong();
        if (!stored.contains(param))
            stored.insert(param, {r.at(0).toLongLong(), r.at(2).toString()});
    }

    // Only the rows changed here are written, and only when nobody changed their stored value since it was read.
    QList<int> changed;
    for (int row = 0; row < grid_->rowCount(); ++row) {
        const qint64 param = grid_->tag(row).toLongLong();
        const auto read = read_.constFind(param);
        if (read != read_.constEnd() && *read == grid_->value(row))
            continue;
        const auto found = stored.constFind(param);
        const QString now = found == stored.constEnd() ? QString() : found->value;
        if (read != read_.constEnd() && now != *read)
            return grid_->caption(row);
        changed << row;
    }

    for (int row : changed) {
        const qint64 param = grid_->tag(row).toLongLong();
        const QString caption = grid_->caption(row);
        const QString value = grid_->value(row);
        const auto found = stored.constFind(param);
        if (found != stored.constEnd()) {
            if (value.isEmpty()) {
                db.exec(QStringLiteral("DELETE FROM [%1] WHERE [KOD] = ?").arg(table), {found->kod});
                continue;
            }
            if (found->value == value)
                continue;
            WriteJournal(program_, title,
                         changedLead + number + QStringLiteral(" изменен параметр ") + caption + QStringLiteral(" c ")
                             + found->value + QStringLiteral(" на ") + value,
                         key, kind_.journalTag);
            db.exec(QStringLiteral("UPDATE [%1] SET [IDPARAM] = ?, [IDDOC] = ?, [VALUE_PARAM] = ? WHERE [KOD] = ?")
                        .arg(table),
                    {param, document.code, value, found->kod});
        } else if (!value.isEmpty()) {
            WriteJournal(program_, title,
                         newLead + number + QStringLiteral(" изменен параметр ") + caption + QStringLiteral(" на ")
                             + value,
                         key, kind_.journalTag);
            db.exec(QStringLiteral("INSERT INTO [%1] ([IDPARAM], [IDDOC], [VALUE_PARAM]) VALUES (?, ?, ?)").arg(table),
                    {param, document.code, value});
        }
    }
    transaction.commit();
    return QString();
}

void CardParamsEditor::ParamSprButtonClick(int row)
{
    if (readOnly_ || row < 0 || row >= grid_->rowCount())
        return;
    const QString chosen = program_.use<UserBookValues>().ChooseBookValue(grid_->hint(row).toLongLong());
    if (!chosen.isEmpty())
        grid_->setValue(row, chosen);
}

void CardParamsEditor::editDefinitions(const CardDocument& document)
{
    ReferenceBooksWindow* books = program_.Form3;
    if (!books)
        return;
    books->prepareParams();
    books->Params->setRegister(kind_.internal ? 0 : 1);
    program_.dialogs().execModal(*books);
    try {
        load(document);
    } catch (const std::exception& e) {
        program_.dialogs().showError(window(), e);
    }
}

void CardParamsEditor::showRefusal(int row, const QString& typed)
{
    QString why;
    switch (grid_->kind(row)) {
    case PropertyGrid::Kind::Date: why = QStringLiteral("не дата; введите её в виде дд.мм.гггг"); break;
    case PropertyGrid::Kind::Money: why = QStringLiteral("не число"); break;
    default: why = QStringLiteral("длиннее %1 символов").arg(PropertyGrid::MaxLength); break;
    }
    program_.dialogs().message(window(), grid_->caption(row) + QStringLiteral(": \"") + typed
                                             + QStringLiteral("\" — ") + why + QStringLiteral("."));
}
