#pragma once
// The buttons of the windows' tool bars.

#include <QString>

class QLayout;
class QToolButton;
class QWidget;

// How a tool-bar button shows: its caption beside its icon (an empty caption shows the icon alone) or its caption
// only; flat until hovered, or framed.
enum class BarButtonLook { TextBesideIcon, TextOnly, FramedTextOnly };

// A tool button named name with the caption, added to bar when one is given: at the end, or at position at of a
// box layout.
QToolButton* toolBarButton(QWidget* parent, QLayout* bar, const QString& name, const QString& caption,
                           BarButtonLook look = BarButtonLook::TextBesideIcon, int at = -1);
// The same button added at the end of bar's own layout.
QToolButton* toolBarButton(QWidget* bar, const QString& name, const QString& caption,
                           BarButtonLook look = BarButtonLook::TextBesideIcon);
