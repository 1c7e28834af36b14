/*
 * Shows one approval or execution line and writes back the state the user picks for it.
 * ShowLineState stores the inputs and runs the dialog modally, which leads through showEvent to
 * FormShow, where the widgets are reset and filled from LineStateStore. The values read are kept
 * in loaded_ and handed back on saving, so the store can compare them with the line. One dialog
 * object serves line after line, so the inputs must be set before it is shown.
 */
#include "cards/state_dialog.h"

#include "cards/card_lines_store.h"
#include "cards/time_field.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/date_field.h"
#include "refbooks/persons.h"
#include "registers/approval_lines.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

LineStateDialog::LineStateDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("Согласование"));
    auto* layout = new QVBoxLayout(this);
    stateGroup = new QGroupBox(QStringLiteral("Согласование"), this);
    stateGroup->setObjectName(QStringLiteral("cxGroupBox1"));
    auto* form = new QFormLayout(stateGroup);
    // The buddy is passed separately because the input of the date row sits inside DateField,
    // while the other editors take the focus themselves.
    auto row = [&](const QString& caption, QWidget* editor, QWidget* buddy) {
        auto* label = new QLabel(caption, stateGroup);
        label->setBuddy(buddy);
        form->addRow(label, editor);
    };
    dateEdit = new DateField(stateGroup);
    dateEdit->setObjectName(QStringLiteral("cxDateEdit1"));
    row(QStringLiteral("Дата"), dateEdit, dateEdit->editor());
    timeEdit = new TimeField(stateGroup);
    timeEdit->setObjectName(QStringLiteral("cxTimeEdit1"));
    row(QStringLiteral("Время"), timeEdit, timeEdit);
    commentEdit = new QPlainTextEdit(stateGroup);
    commentEdit->setObjectName(QStringLiteral("cxMemo1"));
    commentEdit->setMaximumHeight(90);
    row(QStringLiteral("Коментарий"), commentEdit, commentEdit);
    inProgressButton = new QRadioButton(QStringLiteral("В процессе"), stateGroup);
    inProgressButton->setObjectName(QStringLiteral("check0"));
    inProgressButton->setChecked(true);
    doneButton = new QRadioButton(QStringLiteral("Согласовано"), stateGroup);
    doneButton->setObjectName(QStringLiteral("check1"));
    notDoneButton = new QRadioButton(QStringLiteral("Не согласовано"), stateGroup);
    notDoneButton->setObjectName(QStringLiteral("check2"));
    // The three buttons share the parent stateGroup, so Qt keeps them exclusive: checking one
    // unchecks the others.
    for (QRadioButton* r : {inProgressButton, doneButton, notDoneButton})
        form->addRow(r);
    layout->addWidget(stateGroup);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton->setObjectName(QStringLiteral("cxButton1"));
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("cxButton2"));
    // Without autoDefault, Enter typed in a field does not press a button and so does not save or
    // close by accident.
    saveButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(saveButton, &QPushButton::clicked, this, &LineStateDialog::saveState);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The inputs go first because FormShow reads them while execModal runs. The key comes back the
// same after saving and after cancelling, so it does not tell the caller which happened.
qint64 LineStateDialog::ShowLineState(int lineKind, Register reg, qint64 lineKey)
{
    LineKind = lineKind;
    LineRegister = reg;
    LineKey = lineKey;
    program_.dialogs().execModal(*this);
    return LineKey;
}

QString LineStateDialog::stem() const
{
    return LineKind == 1 ? QStringLiteral("Исполнени") : QStringLiteral("Согласовани");
}

QString LineStateDialog::refusal() const
{
    return LineKind == 1 ? QStringLiteral("Вы не можете исполнить за другого пользователя!")
                         : QStringLiteral("Вы не можете согласовать за другого пользователя!");
}

void LineStateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; reloading then would discard what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void LineStateDialog::FormShow()
{
    const bool executions = LineKind == 1;
    stateGroup->setTitle(executions ? QStringLiteral("Исполнение") : QStringLiteral("Согласование"));
    setWindowTitle(stateGroup->title());
    doneButton->setText(executions ? QStringLiteral("Исполнено") : QStringLiteral("Согласовано"));
    notDoneButton->setText(executions ? QStringLiteral("Не исполнено") : QStringLiteral("Не согласовано"));
    // Nothing of the line shown before stays: an unknown code or an unreadable time shows the defaults.
    inProgressButton->setChecked(true);
    timeEdit->clear();
    dateEdit->clear();
    commentEdit->clear();
    loaded_.clear();
    WriteShown(program_, this, [&] {
        const LineStateStore::State read = LineStateStore(program_, LineRegister, LineKind).read(LineKey);
        loaded_ = read.loaded;
        if (!read.found)
            return;
        dateEdit->setText(read.planned);
        // Any other code, such as "0", leaves the in-progress button checked; checkedState maps
        // the buttons back to the same codes.
        if (read.state == QLatin1String("1"))
            doneButton->setChecked(true);
        else if (read.state == QLatin1String("2"))
            notDoneButton->setChecked(true);
        commentEdit->setPlainText(read.comment);
        timeEdit->setTime(read.time);
    });
}

QString LineStateDialog::checkedState() const
{
    return doneButton->isChecked() ? QStringLiteral("1") : notDoneButton->isChecked() ? QStringLiteral("2") : QStringLiteral("0");
}

// Typed text is checked first, because time() turns an unfinished entry such as "12:" into an
// invalid time, the same result as for an empty field.
void LineStateDialog::saveState()
{
    if (!AcceptTypedInputs(program_.dialogs(), {dateEdit, timeEdit}))
        return;
    using Outcome = LineStateStore::Outcome;
    Outcome outcome = Outcome::Saved;
    const bool written = WriteShown(program_, this, [&] {
        outcome = LineStateStore(program_, LineRegister, LineKind)
                      .save(LineKey, loaded_, checkedState(), dateEdit->text(), commentEdit->toPlainText(),
                            timeEdit->time());
    });
    // outcome starts as Saved, so a write that did not complete must return here, or the switch
    // could accept the dialog. It stays open with the entries kept.
    if (!written)
        return;
    switch (outcome) {
    case Outcome::Saved: accept(); return;
    case Outcome::Gone:
        program_.dialogs().message(this, QStringLiteral("Строка удалена другим пользователем."));
        break;
    case Outcome::Changed:
        program_.dialogs().message(this, QStringLiteral("Строка изменена другим пользователем. Откройте её снова."));
        break;
    case Outcome::Refused: program_.dialogs().message(this, refusal()); break;
    }
    // After any outcome but Saved the dialog closes, since loaded_ may no longer match the line;
    // showing it again reads fresh values.
    reject();
}
