/*
 * Maintains the senders and recipients of a letter: a grid of persons with their contacts beneath,
 * and an entry panel to add, replace or delete one. Person and organization are each held as a
 * text plus a record key, and the key is 0 when the text was typed and not chosen, so every path
 * that changes the text has to settle the key as well. showRow fills both from a row and keeps the
 * values read, which Replace passes to the store to detect a change made elsewhere. load must run
 * first, since the write slots use its document_.
 */
#include "cards/section_senders.h"

#include "cards/card_senders_store.h"
#include "refbooks/persons.h"

#include "core/entry_points.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/edit_pattern.h"
#include "refbooks/organizations.h"
#include "refbooks/reference_books.h"
#include "refbooks/refbook_widgets.h"
#include "users/user_rights.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These two texts serve both as the choices of the role list and as the default role set in load,
// so the two places cannot drift apart.
const QString kRecipient = QStringLiteral("Получатель");
const QString kSender = QStringLiteral("Отправитель");

}  // namespace

// The three labels stay even when an address is empty, so the result always has three lines.
QString SenderAddressesText(const QString& fact, const QString& legal, const QString& postal)
{
    return QStringLiteral("Фактический адрес: ") + fact + QStringLiteral("\r\nЮридический адрес: ") + legal
           + QStringLiteral("\r\nПочтовый адрес: ") + postal;
}

SendersSection::SendersSection(Program& program, const CardKind& kind, QWidget* parent)
    : PatternSection(program, kind, *kind.section(CardSectionId::Senders), parent)
{
    addPatternButtons(QStringLiteral("Sender"));
    addExcelButton();
    grid_ = addGrid(QStringLiteral("gridSenders"));
    struct Col {
        const char* name;
        const char* field;
        const char* caption;
    };
    // Object name, data column and caption of each grid column, in display order. The captions are
    // Cyrillic narrow literals, hence the conversion with fromUtf8 below.
    const Col cols[] = {{"gridSendersNEME_AG", "NEME_AG", "ФИО"},
                        {"gridSendersROL_AG", "ROL_AG", "Роль"},
                        {"gridSendersDOP1", "DOP1", "Подразделение"},
                        {"gridSendersDOLG_AG", "DOLG_AG", "Должность"},
                        {"gridSendersORG_AG", "ORG_AG", "Организация"},
                        {"gridSendersINN", "INN", "Код (ИНН)"},
                        {"gridSendersADRESS_FACT", "ADRESS_FACT", "Фактический адрес"},
                        {"gridSendersINDEX_FACT", "INDEX_FACT", "Индекс факт."},
                        {"gridSendersADRESS_UR", "ADRESS_UR", "Юридический адрес"},
                        {"gridSendersINDEX_UR", "INDEX_UR", "Индекс юр."},
                        {"gridSendersADRESS_POCHT", "ADRESS_POCHT", "Почтовый адрес"},
                        {"gridSendersINDEX_LTR", "INDEX_LTR", "Индекс почт."}};
    for (const Col& c : cols)
        grid_->addColumn(QString::fromUtf8(c.name), QString::fromUtf8(c.field), QString::fromUtf8(c.caption));
    // The contacts are a second grid below the person rows, with columns and rows of its own; load
    // fills it separately.
    contacts_ = grid_->addDetailLevel(QStringLiteral("Контакты"), QStringLiteral("VID_AG_CONT"),
                                           QStringLiteral("AGENT_ID"));
    contacts_->setObjectName(QStringLiteral("gridSenderContacts"));
    contacts_->addColumn(QStringLiteral("gridSenderContactsCONT_AG"), QStringLiteral("CONT_AG"),
                        QStringLiteral("Контакт"));
    contacts_->addColumn(QStringLiteral("gridSenderContactsAG_COUNT"), QStringLiteral("AG_COUNT"),
                        QStringLiteral("Тип контакта"));

    addHint(QStringLiteral("lblSenderHint"));
    QWidget* panel = addEntryPanel();
    auto* form = static_cast<QFormLayout*>(panel->layout());
    auto row = [&](const QString& caption, QWidget* editor) {
        auto* label = new QLabel(caption, panel);
        label->setBuddy(editor);
        form->addRow(label, editor);
    };
    QAction* personAction = nullptr;
    QAction* orgAction = nullptr;
    editName = buttonEdit(panel, QStringLiteral("editSenderName"), QStringLiteral("actSenderName"), &personAction);
    row(QStringLiteral("ФИО"), editName);
    editRole = new QComboBox(panel);
    editRole->setObjectName(QStringLiteral("editSenderRole"));
    // The role is free text with two suggestions, so a stored role outside the list can still be
    // shown. Index -1 starts the field blank instead of on the first item.
    editRole->setEditable(true);
    editRole->addItems({kRecipient, kSender});
    editRole->setCurrentIndex(-1);
    row(QStringLiteral("Роль"), editRole);
    editOrg = buttonEdit(panel, QStringLiteral("editSenderOrg"), QStringLiteral("actSenderOrg"), &orgAction);
    row(QStringLiteral("Организация"), editOrg);
    editPosition = new QLineEdit(panel);
    editPosition->setObjectName(QStringLiteral("editSenderPosition"));
    row(QStringLiteral("Должность"), editPosition);
    editDepartment = new QLineEdit(panel);
    editDepartment->setObjectName(QStringLiteral("editSenderDepartment"));
    row(QStringLiteral("Подразделение"), editDepartment);
    editInn = new QLineEdit(panel);
    editInn->setObjectName(QStringLiteral("editSenderInn"));
    // The code and the addresses are display only: they come from the loaded row or the chosen
    // organization and are not part of entry().
    editInn->setReadOnly(true);
    row(QStringLiteral("Код (ИНН)"), editInn);
    editAddresses = new QPlainTextEdit(panel);
    editAddresses->setObjectName(QStringLiteral("editSenderAddresses"));
    editAddresses->setReadOnly(true);
    editAddresses->setMaximumHeight(60);
    row(QStringLiteral("Адреса"), editAddresses);

    makePattern();
    // Clearing the name must drop the key with it, otherwise a new entry could carry the key of
    // the person shown before.
    pattern->addEditor(editName, [this] { editName->clear(); personKey_ = 0; });
    pattern->addEditor(editRole, true);
    // The organization is cleared as a unit: text, key, origin flag, code and addresses describe
    // one record and must not be mixed with another's.
    pattern->addEditor(editOrg, [this] {
        editOrg->clear();
        orgKey_ = 0;
        orgFromPerson_ = false;
        editInn->clear();
        editAddresses->clear();
    });
    pattern->addEditor(editPosition);
    pattern->addEditor(editDepartment, true);
    pattern->addEditor(editInn, true);
    pattern->addEditor(editAddresses, true);

    // A name typed by hand is no chosen record.
    connect(editName, &QLineEdit::textEdited, this, [this] { personKey_ = 0; });
    // textEdited fires for typing but not for setText, so filling the field from a row or a
    // chooser keeps the key. With textChanged those fills would run this handler too and wipe the
    // code and addresses.
    connect(editOrg, &QLineEdit::textEdited, this, [this] {
        orgKey_ = 0;
        orgFromPerson_ = false;
        editInn->clear();
        editAddresses->clear();
    });
    connect(personAction, &QAction::triggered, this, &SendersSection::ChoosePersonClick);
    connect(orgAction, &QAction::triggered, this, &SendersSection::ChooseOrgClick);
    onKeyboardMove(grid_, [this] { loadRow(false); });
    pattern->viewing();
}

void SendersSection::load(const CardDocument& document)
{
    document_ = document;
    CardSendersStore store(program());
    // The person rows are read first because the contacts query is built from them.
    const SqlRows rows = store.rows(document.stringKey);
    // Contacts of the listed persons only.
    contacts_->setRows(store.contacts(rows));
    grid_->setRows(rows);
    // VIDS equal to "1" makes new entries senders by default; any other value, an empty one
    // included, makes them recipients.
    defaultRole_ = document.text(QStringLiteral("VIDS")) == QLatin1String("1") ? kSender : kRecipient;
}

void SendersSection::showRow(int r)
{
    auto t = [&](const char* f) { return grid_->value(r, QString::fromLatin1(f)).toString(); };
    editName->setText(t("NEME_AG"));
    personKey_ = grid_->value(r, QStringLiteral("AGENT_ID")).toLongLong();
    editRole->setEditText(t("ROL_AG"));
    editOrg->setText(t("ORG_AG"));
    orgKey_ = grid_->value(r, QStringLiteral("ORG_AG_ID")).toLongLong();
    // An organization loaded from a row counts as set in its own right, so choosing another person
    // will not replace it.
    orgFromPerson_ = false;
    editPosition->setText(t("DOLG_AG"));
    editDepartment->setText(t("DOP1"));
    editInn->setText(t("INN"));
    editAddresses->setPlainText(SenderAddressesText(t("ADRESS_FACT"), t("ADRESS_UR"), t("ADRESS_POCHT")));
    // Rebuilt for every row, so no value of the previous one survives. It covers exactly the
    // columns the store names as entry columns, and Replace compares the stored row with it.
    read_.clear();
    for (const QString& column : CardSendersStore::entryColumns())
        read_.insert(column, grid_->value(r, column));
}

// The conditions are a real document, no guest role, no view-only right for correspondence and no
// toolbar-hiding mark. An empty hideToolbar means the section has no such mark, and a missing lock
// hook counts as permission.
bool SendersSection::mayEdit()
{
    const CurrentUserRecord& user = program().CurrentUser;
    if (document_.code == 0 || RightStepHolds(RightStep::RoleGuest, user) || RightStepHolds(RightStep::LtrView, user))
        return false;
    if (!info().hideToolbar.isEmpty() && user.isOn(info().hideToolbar))
        return false;
    return !hooks.registrationLockTest || hooks.registrationLockTest();
}

void SendersSection::NewClick()
{
    if (!mayEdit())
        return;
    pattern->startAdding();
    // The default goes in only when the field is blank, so a role still standing there after
    // startAdding is kept.
    if (editRole->currentText().isEmpty())
        editRole->setEditText(defaultRole_);
}

void SendersSection::CancelClick()
{
    pattern->viewing();
}

// A snapshot of the editors and the two keys; the order must match the members of
// CardSendersStore::Entry. A name typed by hand goes out with key 0, a chosen one with its
// record's key.
CardSendersStore::Entry SendersSection::entry() const
{
    return {editName->text(), personKey_, editOrg->text(), orgKey_, editPosition->text(), editDepartment->text(),
            editRole->currentText()};
}

// Prefers the number as shown on the card, which may not be saved yet, to the one in the document
// row.
QString SendersSection::number() const
{
    return hooks.numberField ? hooks.numberField->text() : document_.text(QStringLiteral("NOMER_DOC"));
}

// Built from the live editors, so it has to be called while they still hold the entry. The verb
// brings its own trailing space, as in "Добавлен ".
QString SendersSection::journalText(const QString& verb) const
{
    return SenderJournalText(verb, number(), editRole->currentText(), editName->text(), editOrg->text(),
                             editDepartment->text(), editPosition->text());
}

void SendersSection::SaveClick()
{
    if (!pattern->isAdding() || !mayEdit())
        return;
    qint64 added = 0;
    // The entry and its journal text go to the store in one call, both taken before viewing()
    // changes the panel. On failure the method returns still in adding mode.
    if (!WriteShown(program(), this, [&] {
            added = CardSendersStore(program()).add(document_.code, document_.stringKey, entry(),
                                                    journalText(QStringLiteral("Добавлен ")));
        }))
        return;
    pattern->viewing();
    reload(added);
    emit resetRequested();
}

void SendersSection::ReplaceClick()
{
    const QVariant key = pattern->loadedKey();
    if (!key.isValid() || !mayEdit())
        return;
    // The store receives the values as read and as entered, and reports one of three results
    // handled below: written, gone, or a column that someone else changed.
    RowUpdate update;
    if (!WriteShown(program(), this, [&] {
            update = CardSendersStore(program()).replace(document_.code, document_.stringKey, number(),
                                                         key.toLongLong(), read_, entry());
        }))
        return;
    if (update.outcome == RowUpdate::Outcome::Written) {
        reload(key);
        emit resetRequested();
        return;
    }
    // A changed Nom_Ltr means the row now belongs to another letter, so it is treated like a
    // deleted one.
    if (update.outcome == RowUpdate::Outcome::Gone || update.changedColumn == QLatin1String("Nom_Ltr")) {
        program().dialogs().message(this, QStringLiteral("Строка удалена другим пользователем."));
        pattern->viewing();
        reload(QVariant());
        return;
    }
    // Text and key columns share a caption because the user sees one field for both: a change in
    // AGENT_ID is reported as "ФИО", just like one in NEME_AG. A column missing here is shown
    // under its own name.
    static const QHash<QString, QString> captions{
        {QStringLiteral("NEME_AG"), QStringLiteral("ФИО")},          {QStringLiteral("AGENT_ID"), QStringLiteral("ФИО")},
        {QStringLiteral("ORG_AG"), QStringLiteral("Организация")},   {QStringLiteral("ORG_AG_ID"), QStringLiteral("Организация")},
        {QStringLiteral("DOLG_AG"), QStringLiteral("Должность")},    {QStringLiteral("DOP1"), QStringLiteral("Подразделение")},
        {QStringLiteral("ROL_AG"), QStringLiteral("Роль")}};
    if (!askRereadChangedRow(document_.code, captions.value(update.changedColumn, update.changedColumn),
                             {QStringLiteral("Изменение отправителя или получателя для корреспонденции")}))
        return;
    // Once the user agrees, the typed changes are dropped and the stored row is loaded, which also
    // refreshes read_. Without that the next Replace would meet the same difference again.
    pattern->viewing();
    reload(key);
    loadRow(true);
}

void SendersSection::DeleteClick()
{
    const QVariant key = pattern->loadedKey();
    if (!key.isValid() || !mayEdit())
        return;
    // Any answer other than 1 leaves the row alone.
    if (AskQuestion(program(), QStringLiteral("Удалить отправителя (получателя) мз списка?"), QuestionYesNoCancel) != 1)
        return;
    try {
        CardSendersStore(program()).remove(document_.code, document_.stringKey, number(), key.toLongLong());
    } catch (const std::exception& e) {
        // Nothing was deleted (a write lock held elsewhere, say): the user is told.
        program().dialogs().showError(this, e);
    }
    // These steps follow a failed deletion as well: the grid shows the stored rows, and the panel
    // leaves the row it was working on.
    reload(QVariant());
    emit resetRequested();
    pattern->viewing();
}

// Repeats load for the kept document. When the read fails the cursor is left alone; an invalid key
// means there is no row to return to.
void SendersSection::reload(const QVariant& focusKey)
{
    if (!WriteShown(program(), this, [&] {
            load(document_);
        }))
        return;
    if (focusKey.isValid())
        grid_->setCurrentKey(focusKey);
}

void SendersSection::ChoosePersonClick()
{
    // The chooser needs the reference books window to exist and the name field to be enabled, so
    // it does nothing while the panel is not open for entry.
    if (!program().windows().find<ReferenceBooksWindow>() || !editName->isEnabled())
        return;
    ReferenceBooksWindow& books = *program().windows().find<ReferenceBooksWindow>();
    books.preparePersons();
    program().dialogs().execModal(books);
    // A key of 0 means nobody was picked, and the fields keep their contents.
    if (books.PickedPersonKey == 0)
        return;
    editName->setText(books.PickedName);
    personKey_ = books.PickedPersonKey;
    // An organization chosen or typed stays with its code and addresses; one that came with a person follows
    // the person.
    if ((editOrg->text().isEmpty() && orgKey_ == 0) || orgFromPerson_) {
        // With the organization blank, picking a person fills it and sets the flag, so picking a
        // second person replaces it again. After ChooseOrgClick or typing the flag is false and
        // the organization stays. The code and addresses are cleared because the ones shown
        // belonged to the previous organization.
        editOrg->setText(books.PickedOrg);
        orgKey_ = books.PickedOrgKey;
        editInn->clear();
        editAddresses->clear();
        orgFromPerson_ = true;
    }
    // Position and department follow the person even when the organization is kept.
    editPosition->setText(books.PickedPosition);
    editDepartment->setText(books.PickedDepartment);
}

void SendersSection::ChooseOrgClick()
{
    OrganizationsWindow* orgs = program().windows().find<OrganizationsWindow>();
    if (!orgs || !editOrg->isEnabled())
        return;
    const ChosenOrganization org = orgs->ChooseOrganization();
    // A key of 0 means no organization was chosen, so the current one stays.
    if (org.key == 0)
        return;
    orgKey_ = org.key;
    // Chosen directly, so a person picked later must not overwrite it.
    orgFromPerson_ = false;
    editOrg->setText(org.name);
    editInn->setText(org.inn);
    editAddresses->setPlainText(SenderAddressesText(org.address, org.legalAddress, org.postAddress));
}
