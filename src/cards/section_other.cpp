/*
 * Keeps a document's value and description pairs in a grid and lets the user add, replace and
 * delete them through an entry panel. load stores the document and fills the grid; loading a row
 * goes through showRow, which fills the editors and remembers what was read. Replace hands those
 * remembered values to CardOtherStore together with the new ones, so that a row changed in the
 * meantime is noticed. The write slots work on the stored document_, so load has to run before
 * them, and after a successful write they read the grid again.
 */
#include "cards/section_other.h"

#include "cards/card_other_store.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "data/row_update.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/edit_pattern.h"
#include "refbooks/refbook_widgets.h"
#include "users/user_rights.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

OtherSection::OtherSection(Program& program, const CardKind& kind, QWidget* parent)
    : PatternSection(program, kind, *kind.section(CardSectionId::Other), parent)
{
    addPatternButtons(QStringLiteral("Other"));
    addExcelButton();
    grid_ = addGrid(QStringLiteral("gridOther"));
    grid_->addColumn(QStringLiteral("gridOtherValue"), valueColumn(), QStringLiteral("Значение"));
    grid_->addColumn(QStringLiteral("gridOtherOPISAN"), QStringLiteral("OPISAN"), QStringLiteral("Описание"));
    addHint(QStringLiteral("lblOtherHint"));
    QWidget* panel = addEntryPanel();
    // The cast is unchecked and relies on addEntryPanel giving its panel a QFormLayout.
    auto* form = static_cast<QFormLayout*>(panel->layout());
    editValue = new QLineEdit(panel);
    editValue->setObjectName(QStringLiteral("editOtherValue"));
    editDescription = new QLineEdit(panel);
    editDescription->setObjectName(QStringLiteral("editOtherDescription"));
    for (auto [caption, editor] : {std::pair{QStringLiteral("Значение"), editValue},
                                   std::pair{QStringLiteral("Описание"), editDescription}}) {
        auto* label = new QLabel(caption, panel);
        label->setBuddy(editor);
        form->addRow(label, editor);
    }
    // The editors can be registered only after makePattern, and viewing() comes last so that it
    // covers both of them.
    makePattern();
    pattern->addEditor(editValue);
    pattern->addEditor(editDescription);
    // The correspondence card also fills the editors on a key release.
    if (!kind.info->isInternal())
        onKeyboardMove(grid_, [this] { loadRow(false); });
    pattern->viewing();
}

// The column that ties a row to its document. ReplaceClick compares the changed column with it to
// recognise a row that no longer belongs here.
QString OtherSection::owner() const { return CardOtherStore(program(), kind()).owner(); }
QString OtherSection::valueColumn() const { return CardOtherStore(program(), kind()).valueColumn(); }

void OtherSection::load(const CardDocument& document)
{
    document_ = document;
    grid_->setRows(CardOtherStore(program(), kind()).rows(document.stringKey));
}

// The raw variants are kept beside the editors because text alone loses information: a null and an
// empty string look the same in a line edit. Replace compares against these, not against the shown
// text.
void OtherSection::showRow(int r)
{
    readValue_ = grid_->value(r, valueColumn());
    readDescription_ = grid_->value(r, QStringLiteral("OPISAN"));
    editValue->setText(readValue_.toString());
    editDescription->setText(readDescription_.toString());
}

// Editing needs a document (a code other than 0), a user who is neither a guest nor limited to
// viewing this kind of card, and no toolbar-hiding mark on that user. The registration lock is
// tested last, so it is not consulted once an earlier rule has refused; with no hook set it
// refuses nothing.
bool OtherSection::mayEdit()
{
    const CurrentUserRecord& user = program().CurrentUser;
    if (document_.code == 0 || RightStepHolds(RightStep::RoleGuest, user)
        || RightStepHolds(kind().info->isInternal() ? RightStep::DocView : RightStep::LtrView, user))
        return false;
    if (!info().hideToolbar.isEmpty() && user.isOn(info().hideToolbar))
        return false;
    return !hooks.registrationLockTest || hooks.registrationLockTest();
}

// The card's number field wins over the row, so a number typed but not yet saved is the one passed
// to the store.
QString OtherSection::number() const
{
    return hooks.numberField ? hooks.numberField->text() : document_.text(QStringLiteral("NOMER_DOC"));
}

void OtherSection::NewClick()
{
    if (!mayEdit())
        return;
    pattern->startAdding();
}

void OtherSection::CancelClick()
{
    pattern->viewing();
}

// Acts only between NewClick and the return to viewing. If the write fails the method leaves
// early, still in adding mode, so the typed text is not given up.
void OtherSection::SaveClick()
{
    if (!pattern->isAdding() || !mayEdit())
        return;
    qint64 added = 0;
    if (!WriteShown(program(), this, [&] {
            added = CardOtherStore(program(), kind())
                        .add(document_.code, document_.stringKey, number(), editValue->text(), editDescription->text());
        }))
        return;
    pattern->viewing();
    reload(added);
    // After an addition only the internal card asks for a reset; replacing and deleting ask for it
    // on both kinds.
    if (kind().info->isInternal())
        emit resetRequested();
}

// Works on the row loaded into the editors, whose key may differ from the grid's current row. An
// invalid key means no row is loaded.
void OtherSection::ReplaceClick()
{
    const QVariant key = pattern->loadedKey();
    if (!key.isValid() || !mayEdit())
        return;
    RowUpdate update;
    if (!WriteShown(program(), this, [&] {
            update = CardOtherStore(program(), kind())
                         .replace(document_.code, document_.stringKey, number(), key.toLongLong(), readValue_,
                                  editValue->text(), readDescription_, editDescription->text());
        }))
        return;
    if (update.outcome == RowUpdate::Outcome::Written) {
        reload(key);
        emit resetRequested();
        return;
    }
    // A changed owner column means the row now hangs on another document, so for this card it is
    // as lost as a deleted one.
    const bool gone = update.outcome == RowUpdate::Outcome::Gone || update.changedColumn == owner();
    if (gone) {
        program().dialogs().message(this, QStringLiteral("Строка удалена другим пользователем."));
        pattern->viewing();
        reload(QVariant());
        return;
    }
    const QString what = update.changedColumn == valueColumn() ? QStringLiteral("Значение") : QStringLiteral("Описание");
    if (!askRereadChangedRow(document_.code, what,
                             {QStringLiteral("Изменение параметра в прочее для внутреннего документа"),
                              QStringLiteral("Изменение параметра в прочее для корреспонденции")}))
        return;
    // The user agreed to read the row again: typed text gives way to the stored values, and
    // showRow's fresh copies let the next Replace compare against the current row.
    pattern->viewing();
    reload(key);
    loadRow(true);
}

void OtherSection::DeleteClick()
{
    const QVariant key = pattern->loadedKey();
    if (!key.isValid() || !mayEdit())
        return;
    const QString question = kind().info->isInternal() ? QStringLiteral("Удалить значение из списка?")
                                             : QStringLiteral("Удалить значение?");
    if (AskQuestion(program(), question, QuestionYesNoCancel) != 1)
        return;
    try {
        CardOtherStore(program(), kind()).remove(document_.code, document_.stringKey, number(), key.toLongLong());
    } catch (const std::exception& e) {
        // Nothing was deleted (a write lock held elsewhere, say): the user is told.
        program().dialogs().showError(this, e);
    }
    // Runs after a failed deletion too, so the grid shows what is really stored.
    reload(QVariant());
    emit resetRequested();
}

// Reads the grid again for the same document. The cursor moves only after a successful read and
// with a valid key, so callers pass QVariant() when the row is gone.
void OtherSection::reload(const QVariant& focusKey)
{
    if (!WriteShown(program(), this, [&] {
            load(document_);
        }))
        return;
    if (focusKey.isValid())
        grid_->setCurrentKey(focusKey);
}
