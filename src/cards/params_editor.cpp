/*
 * Shows a register's user parameters in a property grid and hands the edits to CardParamsStore.
 * load fills the rows together with read_, the baseline of values keyed by parameter. storeValues
 * sends baseline and present value side by side, so that the store can tell the user's change from
 * somebody else's. Once the save has committed, rememberStored moves the baseline forward.
 */
#include "cards/params_editor.h"

#include "cards/card_params_store.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/property_grid.h"
#include "refbooks/reference_books.h"
#include "refbooks/user_books.h"
#include "refbooks/user_params.h"

#include <QHash>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The type names are compared exactly, so "date" in small letters would give a text row.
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
    grid_->setObjectName(kind.info->isInternal() ? QStringLiteral("cxVerticalGrid2") : QStringLiteral("cxVerticalGrid1"));
    layout->addWidget(grid_);
    setMinimumWidth(240);
    connect(grid_, &PropertyGrid::buttonClicked, this, &CardParamsEditor::chooseParamValue);
    connect(grid_, &PropertyGrid::valueRefused, this, &CardParamsEditor::showRefusal);
}

void CardParamsEditor::load(const CardDocument& document)
{
    // Rows and baseline are emptied together before the read. If the read raises, both stay empty
    // and a later storeValues has no edits to pass on.
    grid_->clearRows();
    read_.clear();
    const SqlRows rows = CardParamsStore(program_, kind_).parameters(document.code);
    for (const QVariantList& r : rows.rows) {
        // Result columns by position: 0 parameter key, 1 caption, 2 type, 3 book key, 4 stored
        // value. The parameter key becomes the row's tag, which leads back to the baseline.
        const PropertyGrid::Kind kind = kindOfType(r.at(2).toString());
        const QString hint = kind == PropertyGrid::Kind::Chooser ? QString::number(r.at(3).toLongLong()) : QString();
        grid_->addRow(r.at(1).toString(), kind, r.at(4).toString(), r.at(0), hint);
        // The baseline is the text as the database gave it, not as the grid returns it.
        read_.insert(r.at(0).toLongLong(), r.at(4).toString());
    }
    // Applied again because the rows are new; setReadOnly may have been called before the load.
    grid_->setReadOnly(readOnly_);
}

// Must wait for the commit: after a rolled-back save the baseline would otherwise hold values the
// database never received.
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

// storeValues does not do this itself, so call it first or the text still being typed is not in
// the row's value.
void CardParamsEditor::commitPendingEdit()
{
    grid_->commitPendingEdit();
}

QString CardParamsEditor::storeValues(SqliteDb& db, const CardDocument& document)
{
    if (readOnly_)
        return QString();
    // An attached field wins even when empty, since its text may be newer than the loaded
    // document's number.
    const QString number = numberField_ ? numberField_->text() : document.text(QStringLiteral("NOMER_DOC"));
    QList<CardParamsStore::Edit> edits;
    // Every row is passed on, changed or not; the choice of what to write is left to the store.
    for (int row = 0; row < grid_->rowCount(); ++row) {
        CardParamsStore::Edit edit;
        edit.param = grid_->tag(row).toLongLong();
        edit.caption = grid_->caption(row);
        const auto read = read_.constFind(edit.param);
        // Keeps a parameter without a baseline apart from one that was read as empty.
        edit.wasRead = read != read_.constEnd();
        if (edit.wasRead)
            edit.read = *read;
        edit.value = grid_->value(row);
        edits << edit;
    }
    return CardParamsStore(program_, kind_).storeValues(db, document.code, document.stringKey, number, edits);
}

void CardParamsEditor::chooseParamValue(int row)
{
    if (readOnly_ || row < 0 || row >= grid_->rowCount())
        return;
    const QString chosen = program_.windows().find<UserBookValuesWindow>()->ChooseBookValue(grid_->hint(row).toLongLong());
    // An empty answer leaves the row as it was, so this path cannot clear a value.
    if (!chosen.isEmpty())
        grid_->setValue(row, chosen);
}

void CardParamsEditor::editDefinitions(const CardDocument& document)
{
    ReferenceBooksWindow* books = program_.windows().find<ReferenceBooksWindow>();
    if (!books)
        return;
    books->prepareParams();
    books->Params->setRegister(kind_.info->reg);
    program_.dialogs().execModal(*books);
    // The definitions may have changed while the modal window was open. A failed read is shown
    // here, as an exception must not escape into Qt's event handling.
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
    // Text and chooser rows end up here; length is the reason given for both.
    default: why = QStringLiteral("длиннее %1 символов").arg(PropertyGrid::MaxLength); break;
    }
    // Caption "Сумма" and typed "abc" in a money row read: Сумма: "abc" — не число.
    program_.dialogs().message(window(), grid_->caption(row) + QStringLiteral(": \"") + typed
                                             + QStringLiteral("\" — ") + why + QStringLiteral("."));
}
