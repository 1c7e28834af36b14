/*
 * Builds the notice that a registered document can't be changed, decides whether the lock applies
 * to a user, and shows the program's one instance of the notice when asked.
 */
#include "cards/message_reg.h"

#include "cards/card_kind.h"
#include "core/program.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kText = QStringLiteral("Для изменения необходимо снять документ с регистрации. \n\n"
                                     "Снять документ с регистрации можно на вкладке "
                                     "\"Основные \\ Регистрация документа\"  ");

}  // namespace

RegistrationMessage::RegistrationMessage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMessageReg"));
    setWindowTitle(QStringLiteral("Документ зарегистрирован"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Документ зарегистрирован"), this);
    heading->setObjectName(QStringLiteral("labelHeading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* text = new QLabel(kText, this);
    text->setObjectName(QStringLiteral("labelText"));
    text->setWordWrap(true);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(close, 0, Qt::AlignRight);
    // The window can't be resized: it is at least 420 pixels wide, wider if the layout asks for
    // it, and as high as the layout's size hint.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

QString RegistrationMessage::text() const
{
    return kText;
}

// Both conditions are needed: a locked document stays editable for a user without the restriction,
// and a restricted user may still change a document that is not locked. The card kind supplies
// which restriction is looked up.
bool RegistrationLocked(const CurrentUserRecord& user, const CardKind& kind, bool noEdit)
{
    return noEdit && user.isOn(kind.regRestriction);
}

void ShowMessageReg(Program& program)
{
    // The window is looked up by its object name; when it is not found the call does nothing.
    if (auto* w = program.windows().find<RegistrationMessage>(QStringLiteral("TMessageReg")))
        program.dialogs().execModal(*w);
}
