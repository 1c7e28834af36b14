#pragma once
// Tab "Права доступа": the access list of the document (DOPTAB2). Users come from the user list as a picker,
// departments from the reference books' "Подразделения"; only the delete is journaled.

#include "cards/card_section.h"

#include <functional>

class CardAccessStore;
class QLineEdit;
struct CurrentUserRecord;

// Whether the user sees the tab: not restricted by IS_ACCESS, or the document's author, or (internal card) an
// administrator.
bool AccessTabAllowed(const CurrentUserRecord& user, const CardKind& kind, const CardDocument& document);

class AccessSection : public CardSection {
    Q_OBJECT
public:
    AccessSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;

    // The card's number field, read by the delete's journal text; not owned.
    void setNumberField(QLineEdit* field) { numberField_ = field; }
    // The card's registration lock test, run before every write; false stops the command. Unset: no lock.
    std::function<bool()> registrationLockTest;

    QToolButton* btnAddUser = nullptr;        // "Добавить пользователя"
    QToolButton* btnDelete = nullptr;         // "Удалить" / "Удалить из списка"
    QToolButton* btnAddDepartment = nullptr;  // "Добавить подразделение"
    QToolButton* btnAddAll = nullptr;         // "Добавить все подразделения"

    // Replaces the document's list with the defaults of the type (DOPTAB2_TYPEDOC) in one transaction, when the
    // user may change the list; answers whether it did. A type without defaults empties the list.
    bool replaceWithTypeDefaults(qint64 typeKey);

public slots:
    void AddUserClick();
    void AddDepartmentClick();
    void AddAllDepartmentsClick();
    void DeleteClick();

private:
    // The user may change the list: the tab is allowed, the register is not read-only, the lock is free.
    bool mayEdit() const;
    // Runs a write; a failure is shown and answers false.
    bool writeShown(const std::function<void(CardAccessStore&)>& write);
    void reload();

    CardDocument document_;
    QLineEdit* numberField_ = nullptr;
};
