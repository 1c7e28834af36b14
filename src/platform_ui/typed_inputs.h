#pragma once
// Inputs whose text is read as a value of a kind (a date, a time, a number). What an action reads from such an
// input is what is typed in it now, whether or not the field has lost the focus, whichever button, menu item or
// shortcut started the action. A text that is no value of the kind is refused before anything is read:
//
//   if (!AcceptTypedInputs(program.dialogs(), panel))   // the inputs under panel
//       return;                                         // the refusal was shown; nothing is written

#include <QString>

#include <initializer_list>

class Dialogs;
class QWidget;

class TypedInput {
public:
    virtual ~TypedInput() = default;
    // Why the text typed now is refused ("Дата: "31.02.2026" — не дата; …"); empty when it is a value.
    virtual QString typedRefusal() const = 0;
    // Puts the focus where the refused text is.
    virtual void focusRefusal() = 0;
};

// The first input under scope (scope itself included) whose typed text is refused gets the focus and its refusal
// is shown; false then. True when every typed text is a value.
bool AcceptTypedInputs(Dialogs& dialogs, QWidget* scope);
// The same for several scopes, in order.
bool AcceptTypedInputs(Dialogs& dialogs, std::initializer_list<QWidget*> scopes);

// The caption a message names an input by: its accessible name, else the text of the label that names it as its
// buddy (without "&" and a closing ":"), else empty.
QString InputCaption(const QWidget* input);
// "<caption>: "<typed>" — <why>." (without the caption part when there is none).
QString RefusalText(const QString& caption, const QString& typed, const QString& why);
