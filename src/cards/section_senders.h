#pragma once
// Tab "Отправитель и Получатель" of the correspondence card: senders and recipients of the item, and the summary
// columns of the LTR row computed from them.

#include "cards/card_senders_store.h"
#include "cards/pattern_section.h"

#include <QHash>
#include <QVariant>

#include <functional>

class EditPattern;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The hooks a card gives its list sections: the registration lock test (shows RegistrationMessage; false stops the
// command) and the number field read by the journal texts.
struct CardSectionHooks {
    std::function<bool()> registrationLockTest;
    QLineEdit* numberField = nullptr;
};

class SendersSection : public PatternSection {
    Q_OBJECT
public:
    SendersSection(Program& program, const CardKind& kind, QWidget* parent = nullptr);
    void load(const CardDocument& document) override;
    // The role a new entry starts with: "Отправитель" for an incoming item, else "Получатель".
    QString defaultRole() const { return defaultRole_; }

    CardSectionHooks hooks;

    QLineEdit* editName = nullptr;        // "ФИО": the person chooser
    QComboBox* editRole = nullptr;        // "Роль"
    QLineEdit* editOrg = nullptr;         // "Организация": the organization chooser
    QLineEdit* editPosition = nullptr;    // "Должность"
    QLineEdit* editDepartment = nullptr;  // "Подразделение"
    QLineEdit* editInn = nullptr;         // "Код (ИНН)", shown only
    QPlainTextEdit* editAddresses = nullptr;  // "Адреса", shown only
    qint64 personKey() const { return personKey_; }
    qint64 orgKey() const { return orgKey_; }

signals:
    // The card's section editors are to be reset.
    void resetRequested();

public slots:
    void NewClick() override;
    void CancelClick() override;
    void SaveClick() override;
    void ReplaceClick() override;
    void DeleteClick() override;
    void ChoosePersonClick();
    void ChooseOrgClick();

protected:
    void showRow(int row) override;

private:
    bool mayEdit();
    void reload(const QVariant& focusKey);
    QString number() const;
    QString journalText(const QString& verb) const;
    CardSendersStore::Entry entry() const;

    CardDocument document_;
    Grid* contacts_ = nullptr;
    QString defaultRole_;
    qint64 personKey_ = 0;
    qint64 orgKey_ = 0;
    bool orgFromPerson_ = false;  // the organization came with the chosen person
    QHash<QString, QVariant> read_;  // the row's columns as the editors were filled from it
};

// "Адреса" of the senders panel: the three addresses, one a line.
QString SenderAddressesText(const QString& fact, const QString& legal, const QString& postal);
