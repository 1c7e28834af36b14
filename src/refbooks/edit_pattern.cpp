/*
 * Moves a set of buttons and editors between viewing, adding and editing. The owner registers its
 * editors, each with a way to empty it, then calls viewing(), startAdding() or rowLoaded() as the
 * user acts. The key of the row loaded last is kept here, and both viewing() and startAdding()
 * forget it. A button that was not given is null and is skipped.
 */
#include "refbooks/edit_pattern.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

void setShown(QWidget* w, bool shown)
{
    if (w)
        w->setVisible(shown);
}

void setOn(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

// An editor of another kind gets a function that does nothing, because clearEditors() calls every
// clear without a test and an empty std::function would throw.
std::function<void()> defaultClear(QWidget* editor)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return [line] { line->clear(); };
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return [combo] {
            if (combo->isEditable())
                combo->setEditText(QString());
            else
                combo->setCurrentIndex(-1);
        };
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor))
        return [text] { text->clear(); };
    return [] {};
}

}  // namespace

EditPattern::EditPattern(const Buttons& buttons, QObject* parent) : QObject(parent), b_(buttons)
{
    if (b_.hint)
        b_.hint->setText(hintText());
}

QString EditPattern::hintText()
{
    return QStringLiteral("Добавление новой записи. Введите необходимые значения и нажмите \"Сохранить\".");
}

void EditPattern::addEditor(QWidget* editor, bool keptByNew)
{
    addEditor(editor, defaultClear(editor), keptByNew);
}

void EditPattern::addEditor(QWidget* editor, std::function<void()> clear, bool keptByNew)
{
    editors_.push_back({editor, std::move(clear), keptByNew});
}

void EditPattern::clearEditors(bool exceptKept)
{
    for (const Editor& e : editors_)
        if (!(exceptKept && e.keptByNew))
            e.clear();
}

void EditPattern::setEditorsEnabled(bool enabled)
{
    for (const Editor& e : editors_)
        e.widget->setEnabled(enabled);
}

void EditPattern::startAdding()
{
    state_ = State::Adding;
    loadedKey_ = QVariant();
    setShown(b_.cancel, true);
    setShown(b_.save, true);
    setShown(b_.replace, false);
    if (newHidesItself_)
        setShown(b_.add, false);
    setShown(b_.hint, true);
    // Runs after the key is forgotten; editors registered with keptByNew keep their text as a
    // start for the new record.
    clearEditors(true);
    setEditorsEnabled(true);
}

void EditPattern::viewing()
{
    state_ = State::Viewing;
    loadedKey_ = QVariant();
    setShown(b_.add, true);
    setShown(b_.replace, true);
    setShown(b_.cancel, false);
    setShown(b_.save, false);
    setShown(b_.hint, false);
    clearEditors();
    setEditorsEnabled(false);
    setOn(b_.replace, false);
    setOn(b_.remove, false);
}

void EditPattern::rowLoaded(const QVariant& key, bool enable)
{
    // The key is taken even without enable, so it follows the row whose values the owner put into
    // the editors.
    loadedKey_ = key;
    if (!enable)
        return;
    // A row loaded while adding leaves the state at Adding.
    if (state_ == State::Viewing)
        state_ = State::Editing;
    setEditorsEnabled(true);
    setOn(b_.replace, true);
    setOn(b_.remove, true);
}
