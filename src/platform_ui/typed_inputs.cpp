/*
 * Checks typed fields one by one and stops at the first refusal, which gets the focus before its
 * message is shown. The caption and refusal helpers build the wording of such messages.
 */
#include "platform_ui/typed_inputs.h"

#include "platform_ui/dialogs.h"

#include <QLabel>
#include <QWidget>

namespace {

QString labelText(const QLabel* label)
{
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    // Trimmed before the colon test and again after it: "&Дата : " becomes "Дата".
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

bool refused(Dialogs& dialogs, QWidget* widget)
{
    // A cross-cast from QWidget to the unrelated TypedInput; a widget that is no TypedInput gives
    // null and refuses nothing.
    auto* input = dynamic_cast<TypedInput*>(widget);
    if (!input)
        return false;
    const QString refusal = input->typedRefusal();
    if (refusal.isEmpty())
        return false;
    input->focusRefusal();
    dialogs.message(widget->window(), refusal);
    return true;
}

}  // namespace

bool AcceptTypedInputs(Dialogs& dialogs, QWidget* scope)
{
    if (!scope)
        return true;
    if (refused(dialogs, scope))
        return false;
    // findChildren leaves out scope itself, hence the separate check before it.
    for (QWidget* w : scope->findChildren<QWidget*>())
        if (refused(dialogs, w))
            return false;
    return true;
}

bool AcceptTypedInputs(Dialogs& dialogs, std::initializer_list<QWidget*> scopes)
{
    for (QWidget* scope : scopes)
        if (!AcceptTypedInputs(dialogs, scope))
            return false;
    return true;
}

QString InputCaption(const QWidget* input)
{
    if (!input)
        return QString();
    if (!input->accessibleName().isEmpty())
        return input->accessibleName();
    const QWidget* window = input->window();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        const QWidget* buddy = label->buddy();
        // A composite input takes the caption of a label whose buddy is a part inside it.
        if (buddy && (buddy == input || input->isAncestorOf(buddy)))
            return labelText(label);
    }
    return QString();
}

QString RefusalText(const QString& caption, const QString& typed, const QString& why)
{
    const QString body = QStringLiteral("\"") + typed + QStringLiteral("\" — ") + why + QStringLiteral(".");
    return caption.isEmpty() ? body : caption + QStringLiteral(": ") + body;
}
