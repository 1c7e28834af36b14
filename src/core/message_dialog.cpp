/*
 * Shows a modal question with up to three buttons and reports the choice as a number. prepare()
 * stores the text and the kind, applyKind() derives the buttons from the kind, and a click passes
 * through finish(), which records the answer and ends the modal loop with it. The owner prepares
 * the dialog, runs it and then reads answer(), so one instance can serve many questions.
 */
#include "core/message_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

MessageDialog::MessageDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMessageDlgForm"));
    setWindowTitle(QStringLiteral("Tessarin"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // The layout fixes the window to its size hint, so the window grows with the wrapped text and
    // the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(14);

    // The question icon beside the text, as in the desktop's own question boxes.
    auto* message = new QHBoxLayout;
    message->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgQuestion"));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    message->addWidget(icon);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("lblText"));
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setMinimumWidth(320);
    label_->setMaximumWidth(480);
    message->addWidget(label_, 1);
    layout->addLayout(message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    yes_ = new QPushButton(QStringLiteral("Да"), this);
    yes_->setObjectName(QStringLiteral("btnYes"));
    no_ = new QPushButton(QStringLiteral("Нет"), this);
    no_->setObjectName(QStringLiteral("btnNo"));
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(yes_, &QPushButton::clicked, this, [this] { finish(1); });
    connect(no_, &QPushButton::clicked, this, [this] { finish(2); });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(0); });
}

void MessageDialog::prepare(const QString& text, int kind)
{
    label_->setText(text);
    kind_ = kind;
    applyKind();
}

QString MessageDialog::text() const
{
    return label_->text();
}

void MessageDialog::showEvent(QShowEvent* event)
{
    // Applied again here so that a showing without a fresh prepare() does not start with the
    // previous answer; the close box and Escape bypass finish() and rely on this 0.
    applyKind();
    yes_->setFocus();
    QDialog::showEvent(event);
}

void MessageDialog::applyKind()
{
    cancel_->setText(QStringLiteral("Отмена"));
    answer_ = 0;
    switch (kind_) {
    case 2:
        no_->setVisible(false);
        break;
    case 3:
        no_->setVisible(true);
        break;
    // Kind 4 offers two choices, and its "Нет" is the cancel button under another caption: it
    // answers 0, not the 2 of the real "Нет" button.
    case 4:
        no_->setVisible(false);
        cancel_->setText(QStringLiteral("Нет"));
        break;
    default:
        break;  // "Нет" stays as it was
    }
}

void MessageDialog::finish(int answer)
{
    answer_ = answer;
    done(answer);
}
