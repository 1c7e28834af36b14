/*
 * Asks for one line of text in a modal dialog that can be shown repeatedly. prepare() loads the
 * texts and the starting value, showing the dialog puts that value back into the field, and the
 * two outcome slots set value_ and accepted_ before they close it. The caller reads value() and
 * result() once the modal loop has ended, so prepare() comes before each showing that needs fresh
 * texts.
 */
#include "core/input_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

InputQueryDialog::InputQueryDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TInputQueryForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    prompt_ = new QLabel(this);
    prompt_->setObjectName(QStringLiteral("lblPrompt"));
    prompt_->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt_);

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("edtValue"));
    edit_->setMinimumWidth(360);
    prompt_->setBuddy(edit_);
    layout->addWidget(edit_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    yes_ = new QPushButton(QStringLiteral("Да"), this);
    yes_->setObjectName(QStringLiteral("btnYes"));
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    // Enter in the field is "Да" (wired below); the buttons themselves take no default role.
    yes_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    buttons->addWidget(yes_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(yes_, &QPushButton::clicked, this, &InputQueryDialog::acceptValue);
    connect(cancel_, &QPushButton::clicked, this, &InputQueryDialog::cancelInput);
    connect(edit_, &QLineEdit::returnPressed, this, &InputQueryDialog::acceptValue);
}

void InputQueryDialog::prepare(const QString& caption, const QString& prompt, const QString& value, bool secret)
{
    setWindowTitle(caption);
    edit_->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    prompt_->setText(prompt);
    value_ = value;
    edit_->setText(value);
    accepted_ = false;
}

QString InputQueryDialog::prompt() const
{
    return prompt_->text();
}

void InputQueryDialog::showEvent(QShowEvent* event)
{
    // Refilling from value_ drops whatever was typed in an earlier showing and not accepted.
    edit_->setText(value_);
    accepted_ = false;
    QDialog::showEvent(event);
    edit_->setFocus();
    edit_->selectAll();
}

void InputQueryDialog::acceptValue()
{
    value_ = edit_->text();
    accepted_ = true;
    accept();
}

// The close box and Escape go to QDialog::reject() directly and skip this slot: accepted_ stays
// false, but value_ keeps the prepared text instead of becoming empty.
void InputQueryDialog::cancelInput()
{
    value_.clear();
    accepted_ = false;
    reject();
}
