#pragma once
// RegistrationMessage "Документ зарегистрирован": the notice shown when a registered document is locked against changes
// for the current user, and the lock test the card's save and its section commands run before they write.

#include <QDialog>

class Program;
struct CardKind;
struct CurrentUserRecord;

class RegistrationMessage : public QDialog {
    Q_OBJECT
public:
    explicit RegistrationMessage(QWidget* parent = nullptr);
    QString text() const;
};

// Whether the user may not change a document whose CHECK_REG_NOEDIT is noEdit: the user's registration
// restriction (IS_REG_DOC / IS_REG_LTR) is "1" and the document is locked.
bool RegistrationLocked(const CurrentUserRecord& user, const CardKind& kind, bool noEdit);
// RegistrationLockedNow (cards/card_store.h) tests the row as stored now.
// Shows the program's RegistrationMessage modally.
void ShowMessageReg(Program& program);
