/*
 * Creates a tool button, sets its look from the chosen style and places it in a layout; the
 * shorter overload passes the bar's own layout.
 */
#include "platform_ui/tool_bar_button.h"

#include <QBoxLayout>
#include <QToolButton>

QToolButton* toolBarButton(QWidget* parent, QLayout* bar, const QString& name, const QString& caption,
                           BarButtonLook look, int at)
{
    // The parent owns the button, so it has an owner even when bar is null.
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    switch (look) {
    case BarButtonLook::TextBesideIcon:
        button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        break;
    case BarButtonLook::TextOnly:
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        break;
    case BarButtonLook::FramedTextOnly:
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    }
    // Only a box layout takes a position; otherwise, or when at is negative, the button goes at
    // the end.
    auto* box = qobject_cast<QBoxLayout*>(bar);
    if (box && at >= 0)
        box->insertWidget(at, button);
    else if (bar)
        bar->addWidget(button);
    return button;
}

QToolButton* toolBarButton(QWidget* bar, const QString& name, const QString& caption, BarButtonLook look)
{
    return toolBarButton(bar, bar->layout(), name, caption, look);
}
