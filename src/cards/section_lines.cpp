/*
 * Lists the approval or execution lines of one document and lets the user add, replace, delete or
 * change the state of a line through an entry panel. load() fills the grid, loadRow() copies the
 * current row into the editors and keeps its raw values in loaded_, and ReplaceClick() hands those
 * values to the store as the basis for detecting a concurrent change. The edit pattern holds the
 * panel's mode and the key of the loaded line, which the commands test before they write. After a
 * write the list is read again through reload(), and loaded_ has to be cleared or refilled
 * whenever the panel changes its line.
 */
#include "cards/section_lines.h"

#include "cards/card_lines_store.h"
#include "cards/card_senders_store.h"
#include "cards/state_dialog.h"
#include "cards/time_field.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/date_field.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/edit_pattern.h"
#include "refbooks/organizations.h"
#include "refbooks/persons.h"
#include "refbooks/reference_books.h"
#include "refbooks/refbook_widgets.h"
#include "registers/approval_lines.h"
#include "reminders/reminder_editor.h"
#include "cards/message_reg.h"
#include "users/user_rights.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// By registerIndex, then approvals, executions.
const LinePanelNames kNames[2][2] = {
    {{"RzToolButton16", "RzToolButton10", "RzToolButton11", "RzToolButton12", "RzToolButton13", "RzToolButton15",
      "cxGridDBTableView1", "cxButtonEdit5", "cxTextEditOrgSog", "cxSpinEdit2"},
     {"RzToolButton53", "RzToolButton41", "RzToolButton43", "RzToolButton46", "RzToolButton48", "RzToolButton51",
      "cxGridDBTableView4", "cxButtonEdit7", "cxTextEditOrgIsp", "cxSpinEdit2"}},
    {{"RzToolButton16", "RzToolButton4", "RzToolButton5", "RzToolButton6", "RzToolButton7", "RzToolButton15",
      "cxGrid2DBTableView1", "cxButtonEdit1", "cxTextEdit5", "cxSpinEdit1"},
     {"RzToolButton60", "RzToolButton53", "RzToolButton56", "RzToolButton57", "RzToolButton58", "RzToolButton59",
      "cxGridDBTableView3", "cxButtonEdit6", "cxButtonEdit7", "cxSpinEdit1"}},
};

// A free function with the flag as a parameter because the base class constructor needs the result
// before executions_ is initialized. The pointer from section() is dereferenced unchecked, so a
// card kind used here must have both sections.
const CardSectionInfo& infoOf(const CardKind& reg, bool executions)
{
    return *reg.section(executions ? CardSectionId::Executions : CardSectionId::Approvals);
}

}  // namespace

const LinePanelNames& LinePanelNamesOf(Register reg, bool executions)
{
    // The table is indexed by position, and the strings inside an entry follow the field order of
    // LinePanelNames. Moving a field there without moving the strings here would give controls
    // each other's names.
    return kNames[registerIndex(reg)][executions ? 1 : 0];
}

LinesSection::LinesSection(Program& program, const CardKind& reg, bool executions, QWidget* parent)
    : CardSection(program, reg, infoOf(reg, executions), parent), executions_(executions)
{
    const LinePanelNames& n = LinePanelNamesOf(reg.info->reg, executions);
    const QString p = executions ? QStringLiteral("Isp") : QStringLiteral("Sog");
    auto name = [](const char* s) { return QString::fromLatin1(s); };
    btnSave = addToolButton(name(n.btnSave), QStringLiteral("Сохранить"));
    btnReplace = addToolButton(name(n.btnReplace), QStringLiteral("Заменить"));
    btnDelete = addToolButton(name(n.btnDelete), QStringLiteral("Удалить"));
    btnState = addToolButton(name(n.btnState), executions ? QStringLiteral("Исполнить") : QStringLiteral("Согласовать"));
    btnCancel = addToolButton(name(n.btnCancel), QStringLiteral("Отмена"));
    btnNew = addToolButton(name(n.btnNew), QStringLiteral("Новый"));
    addExcelButton();
    // Approvals hand the state button to the rows as well; on the executions panel it stays in the
    // toolbar only.
    if (!executions)
        addRowButton(btnState);

    grid_ = addGrid(name(n.grid));
    // Takes field names that are fixed in this code, while col below takes those that
    // LineTableInfo supplies for the register. Both build the column's object name from grid name
    // and field: cxGridDBTableView1 with STATE_WORD gives cxGridDBTableView1STATE_WORD.
    auto column = [&](const char* field, const QString& caption, int width = 100) {
        grid_->addColumn(name(n.grid) + QLatin1String(field), QLatin1String(field), caption, GridColumn::Kind::Text,
                         width);
    };
    const LineTableInfo& l = lines();
    auto col = [&](const QString& field, const QString& caption, int width = 100) {
        grid_->addColumn(name(n.grid) + field, field, caption, GridColumn::Kind::Text, width);
    };
    col(l.org, QStringLiteral("Организация"), 140);
    col(l.person, QStringLiteral("ФИО"), 160);
    col(l.department, QStringLiteral("Подразделение"), 120);
    col(l.position, QStringLiteral("Должность"), 120);
    col(l.planned, QStringLiteral("Дата"), 80);
    column("TIME_SOG_TEXT", QStringLiteral("Время"), 60);
    col(l.actual, QStringLiteral("Факт. дата"), 80);
    column("TIME_FACT_TEXT", QStringLiteral("Время факт."), 70);
    column("STATE_WORD", executions ? QStringLiteral("Исполнено") : QStringLiteral("Согласовано"), 110);
    contacts_ = grid_->addDetailLevel(QStringLiteral("Контакты"), QStringLiteral("VID_AG_CONT"),
                                      QStringLiteral("AGENT_ID"));
    contacts_->setObjectName(name(n.grid) + QStringLiteral("Contacts"));
    contacts_->addColumn(contacts_->objectName() + QStringLiteral("CONT_AG"), QStringLiteral("CONT_AG"),
                         QStringLiteral("Контакт"));
    contacts_->addColumn(contacts_->objectName() + QStringLiteral("AG_COUNT"), QStringLiteral("AG_COUNT"),
                         QStringLiteral("Тип контакта"));

    hint = new QLabel(EditPattern::hintText(), this);
    hint->setObjectName(QStringLiteral("lbl%1Hint").arg(p));
    hint->setWordWrap(true);
    pageLayout()->addWidget(hint);

    QWidget* panel = addEntryPanel();
    // The cast is unchecked, so it holds only as long as addEntryPanel() returns a panel laid out
    // by a QFormLayout.
    auto* form = static_cast<QFormLayout*>(panel->layout());
    // The buddy argument is for rows whose editor is a container of several widgets: the label
    // then leads to the date editor inside it instead of to the container.
    auto row = [&](const QString& caption, QWidget* editor, QWidget* buddy = nullptr) {
        auto* label = new QLabel(caption, panel);
        label->setBuddy(buddy ? buddy : editor);
        form->addRow(label, editor);
    };
    QAction* personAction = nullptr;
    editPerson = buttonEdit(panel, name(n.person), name(n.person) + QStringLiteral("Button"), &personAction);
    row(QStringLiteral("ФИО"), editPerson);
    QAction* orgAction = nullptr;
    // The internal card gets a plain text field without a chooser, so orgAction stays null there
    // and the connection to chooseOrganization() further down is skipped.
    if (reg.info->isInternal()) {
        editOrg = new QLineEdit(panel);
        editOrg->setObjectName(name(n.org));
    } else {
        editOrg = buttonEdit(panel, name(n.org), name(n.org) + QStringLiteral("Button"), &orgAction);
    }
    row(QStringLiteral("Организация"), editOrg);
    editPosition = new QLineEdit(panel);
    editPosition->setObjectName(QStringLiteral("edit%1Position").arg(p));
    row(QStringLiteral("Должность"), editPosition);
    editDepartment = new QLineEdit(panel);
    editDepartment->setObjectName(QStringLiteral("edit%1Department").arg(p));
    row(QStringLiteral("Подразделение"), editDepartment);
    auto* when = new QWidget(panel);
    auto* whenLayout = new QHBoxLayout(when);
    whenLayout->setContentsMargins(0, 0, 0, 0);
    editDate = new DateField(when);
    editDate->setObjectName(QStringLiteral("edit%1Date").arg(p));
    editTime = new TimeField(when);
    editTime->setObjectName(QStringLiteral("edit%1Time").arg(p));
    auto* timeLabel = new QLabel(QStringLiteral("Время "), when);
    timeLabel->setBuddy(editTime);
    whenLayout->addWidget(editDate);
    whenLayout->addWidget(timeLabel);
    whenLayout->addWidget(editTime);
    whenLayout->addStretch(1);
    row(QStringLiteral("Дата"), when, editDate->editor());
    editComment = new QPlainTextEdit(panel);
    editComment->setObjectName(QStringLiteral("edit%1Comment").arg(p));
    editComment->setMaximumHeight(50);
    row(reg.info->isInternal() ? QStringLiteral("Комментарий") : QStringLiteral("Коментарий"), editComment);
    auto* notice = new QWidget(panel);
    auto* noticeLayout = new QHBoxLayout(notice);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    editNotice = new DateField(notice);
    editNotice->setObjectName(QStringLiteral("edit%1Notice").arg(p));
    spinDays = new QSpinBox(notice);
    spinDays->setObjectName(name(n.spin));
    // With no negative values allowed, the notice date that SpinChange() derives can't fall after
    // the planned date.
    spinDays->setRange(0, 3650);
    auto* before = new QLabel(QStringLiteral("уведомить за"), notice);
    before->setBuddy(spinDays);
    noticeLayout->addWidget(editNotice);
    noticeLayout->addWidget(before);
    noticeLayout->addWidget(spinDays);
    noticeLayout->addWidget(new QLabel(QStringLiteral("дней"), notice));
    noticeLayout->addStretch(1);
    row(QStringLiteral("Дата уведомления"), notice, editNotice->editor());
    auto* states = new QGroupBox(panel);
    states->setObjectName(QStringLiteral("group%1State").arg(p));
    auto* statesLayout = new QHBoxLayout(states);
    statesLayout->setContentsMargins(4, 0, 4, 0);
    // The three buttons share one parent, which makes them mutually exclusive in Qt.
    // checkedState() relies on that when it tests only two of them.
    inProcessRadio = new QRadioButton(QStringLiteral("В процессе"), states);
    doneRadio = new QRadioButton(executions ? QStringLiteral("Исполнено") : QStringLiteral("Согласовано"), states);
    notDoneRadio = new QRadioButton(executions ? QStringLiteral("Не исполнено") : QStringLiteral("Не согласовано"),
                                    states);
    inProcessRadio->setObjectName(QStringLiteral("radio%1State0").arg(p));
    doneRadio->setObjectName(QStringLiteral("radio%1State1").arg(p));
    notDoneRadio->setObjectName(QStringLiteral("radio%1State2").arg(p));
    for (QRadioButton* r : {inProcessRadio, doneRadio, notDoneRadio})
        statesLayout->addWidget(r);
    inProcessRadio->setChecked(true);
    form->addRow(states);

    // Each editor registered below may bring its own way of being emptied. A new editor has to be
    // registered here too, or the pattern knows nothing of it.
    pattern = new EditPattern({btnNew, btnCancel, btnSave, btnReplace, btnDelete, hint}, this);
    pattern->setNewHidesItself(true);
    // Name and key are emptied together; a key left behind would tie the next typed name to the
    // previous person.
    pattern->addEditor(editPerson, [this] {
        editPerson->clear();
        personKey_ = 0;
    });
    pattern->addEditor(editOrg);
    pattern->addEditor(editPosition);
    pattern->addEditor(editDepartment);
    pattern->addEditor(editDate, [this] { editDate->clear(); });
    pattern->addEditor(editTime, [this] { editTime->clear(); });
    pattern->addEditor(editComment);
    pattern->addEditor(editNotice, [this] { editNotice->clear(); });
    // Without the blocker, going back to 0 would run SpinChange(), which on the internal card
    // rewrites the notice date from the planned date.
    pattern->addEditor(spinDays, [this] {
        const QSignalBlocker blocker(spinDays);
        spinDays->setValue(0);
    });
    pattern->addEditor(states, [this] { inProcessRadio->setChecked(true); });

    connect(btnNew, &QToolButton::clicked, this, &LinesSection::NewClick);
    connect(btnSave, &QToolButton::clicked, this, &LinesSection::SaveClick);
    connect(btnReplace, &QToolButton::clicked, this, &LinesSection::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &LinesSection::DeleteClick);
    connect(btnState, &QToolButton::clicked, this, &LinesSection::StateClick);
    connect(btnCancel, &QToolButton::clicked, this, &LinesSection::CancelClick);
    connect(personAction, &QAction::triggered, this, &LinesSection::choosePerson);
    if (orgAction)
        connect(orgAction, &QAction::triggered, this, &LinesSection::chooseOrganization);
    connect(spinDays, &QSpinBox::valueChanged, this, &LinesSection::SpinChange);
    // A name typed by hand is no chosen person.
    connect(editPerson, &QLineEdit::textEdited, this, [this] { personKey_ = 0; });
    // Only the correspondence card gets this hook for loading a line while the user moves through
    // the grid with the keyboard. KeyUp() ends in the same loadRow() as a click.
    if (!reg.info->isInternal())
        onKeyboardMove(grid_, [this] { KeyUp(); });
    pattern->viewing();
}

const LineTableInfo& LinesSection::lines() const
{
    return LineTableInfo::of(kind().info->reg);
}

QString LinesSection::replaceRefusal() const
{
    if (executions_)
        return QStringLiteral("Вы не можете изменить исполнение за другого пользователя!");
    return kind().info->isInternal() ? QStringLiteral("Вы не можете изменить согласование за другого пользователя!")
                           : QStringLiteral("Вы не можете  изменить согласование за другого пользователя!");
}

QString LinesSection::stateRefusal() const
{
    return executions_ ? QStringLiteral("Вы не можете исполнить за другого пользователя!")
                       : QStringLiteral("Вы не можете согласовать за другого пользователя!");
}

QString LinesSection::deleteQuestion() const
{
    // Only the approvals of the correspondence card have their own question; the other three
    // panels share the general one.
    return !kind().info->isInternal() && !executions_ ? QStringLiteral("Удалить согласование из списка?")
                                            : QStringLiteral("Удалить значение из списка?");
}

// Also called by reload() with document_ itself to read the lines again. Both queries finish
// before either grid is touched, so if one throws, the grids keep their former rows, although
// document_ is already the new one.
void LinesSection::load(const CardDocument& document)
{
    document_ = document;
    CardLinesStore store(program(), kind(), executions_);
    const SqlRows rows = store.rows(document.stringKey);
    // Contacts of the listed persons only.
    contacts_->setRows(store.contacts(rows));
    grid_->setRows(rows);
}

// Because of the early return for executions, a caller that must empty either kind of panel, as
// DeleteClick() does, has to call viewing() and clear loaded_ itself.
void LinesSection::ChangeEditState()
{
    // Only the approvals' panel is reset; the executions keep theirs.
    if (executions_)
        return;
    CardSection::ChangeEditState();
    pattern->viewing();
    loaded_.clear();
}

// Gate for every writing command of the panel. A document without a string key, a guest, or a user
// holding the view-only step of this register is turned away first. The last test concerns the
// user flag named by hideToolbar: if it is on, editing is refused, and an empty name means that no
// such flag applies.
bool LinesSection::mayEdit() const
{
    const CurrentUserRecord& user = program().CurrentUser;
    if (document_.stringKey.isEmpty() || RightStepHolds(RightStep::RoleGuest, user))
        return false;
    if (RightStepHolds(kind().info->isInternal() ? RightStep::DocView : RightStep::LtrView, user))
        return false;
    return info().hideToolbar.isEmpty() || !user.isOn(info().hideToolbar);
}

// Inverse of checkState(): "1" is done, "2" is not done, "0" is in process. Keep the two in step,
// since the code goes into the stored line and into the journal values.
QString LinesSection::checkedState() const
{
    return doneRadio->isChecked()      ? QStringLiteral("1")
           : notDoneRadio->isChecked() ? QStringLiteral("2")
                                       : QStringLiteral("0");
}

// Any other code, an empty one included, selects "in process". A line stored with an empty state
// therefore leaves the panel as "0" when it is replaced.
void LinesSection::checkState(const QString& code)
{
    if (code == QLatin1String("1"))
        doneRadio->setChecked(true);
    else if (code == QLatin1String("2"))
        notDoneRadio->setChecked(true);
    else
        inProcessRadio->setChecked(true);
}

// Prefers the card's own field, so a number edited but not yet saved is the one used. The loaded
// document serves until setCardFields() has supplied a field.
QString LinesSection::number() const
{
    return numberField_ ? numberField_->text() : document_.text(QStringLiteral("NOMER_DOC"));
}

// These become the journal values of the line, so their order matters: person, organization,
// department, position, planned date, state. The date comes from plannedText() so that the journal
// names the same text that "Заменить" stores.
QStringList LinesSection::editorValues() const
{
    return {editPerson->text(), editOrg->text(), editDepartment->text(), editPosition->text(), plannedText(),
            checkedState()};
}

// The person part has a fixed number of places: an empty field still leaves its slash, so a line
// with only a name X yields "X///". Correspondence executions put the organization second, the
// other panels put it last.
QString LinesSection::reminderText() const
{
    const QString date = dateField_ ? dateField_->text() : document_.text(kind().info->dateColumn);
    QStringList who;
    if (!kind().info->isInternal() && executions_)
        who = {editPerson->text(), editOrg->text(), editDepartment->text(), editPosition->text()};
    else
        who = {editPerson->text(), editPosition->text(), editDepartment->text(), editOrg->text()};
    return QStringList{QStringLiteral("Документ № ") + number() + QStringLiteral(" от ") + date,
                       (executions_ ? QStringLiteral("Дата исполнения: ") : QStringLiteral("Дата согласования: "))
                           + editDate->text(),
                       (executions_ ? QStringLiteral("Исполнитель: ") : QStringLiteral("Согласователь: "))
                           + who.join(QLatin1Char('/')),
                       QStringLiteral("Комментарий: ") + editComment->toPlainText()}
        .join(QStringLiteral("\r\n"));
}

// On the internal card a locked registration blocks new lines and brings up the registration
// message instead. The lock is asked for at the click, not kept from loading, and a failed query
// ends the command like a lock does.
void LinesSection::NewClick()
{
    if (!mayEdit())
        return;
    if (kind().info->isInternal()) {
        bool locked = false;
        // The result of WriteShown() tells only whether the lambda got through, so what the store
        // answers is carried out in a captured local. The other commands use the same scheme.
        if (!WriteShown(program(), this, [&] {
                locked = CardLinesStore(program(), kind(), executions_).registrationLocked(document_.code);
            }))
            return;
        if (locked) {
            ShowMessageReg(program());
            return;
        }
    }
    pattern->startAdding();
    // A new line has no stored values. If the old ones stayed, plannedText() could put the
    // undisplayable date text of the previously loaded line into the new one.
    loaded_.clear();
    inProcessRadio->setChecked(true);
}

void LinesSection::CancelClick()
{
    pattern->viewing();
    loaded_.clear();
    // The correspondence approvals show "Согласовано" then; nothing is written from an empty panel.
    if (!kind().info->isInternal() && !executions_)
        doneRadio->setChecked(true);
}

void LinesSection::SaveClick()
{
    // The order of the tests matters: typed input is checked, possibly with a message to the user,
    // only once it is clear that a line is being added and the user may edit.
    if (!pattern->isAdding() || !mayEdit() || !AcceptTypedInputs(program().dialogs(), this))
        return;
    const CardLinesStore::Line line = enteredLine(editDate->text());
    bool refused = false;
    qint64 added = 0;
    if (!WriteShown(program(), this, [&] {
            refused = CardLinesStore(program(), kind(), executions_)
                          .add(document_.code, document_.stringKey, number(), line, &added)
                      == CardLinesStore::Outcome::Refused;
        }))
        return;
    // A refusal keeps the panel in adding mode with everything the user typed.
    if (refused) {
        program().dialogs().message(this, stateRefusal());
        return;
    }
    // Asked while the panel is still filled, because createReminder() takes its text, date and
    // person from the editors and personKey_. The line has already been added by then, so
    // declining the reminder does not take it back.
    if (AskQuestion(program(), QStringLiteral("Создать напоминание?"), QuestionYesCancel) == 1)
        createReminder();
    pattern->viewing();
    loaded_.clear();
    // The store has put the new line's key into added, and the list is read again with the focus
    // on that line.
    reload(added);
    if (kind().info->isInternal())
        emit resetRequested();
}

// Must run before the panel is reset, since it reads the editors. For a name typed by hand the
// approver key is 0.
void LinesSection::createReminder()
{
    NewReminder r;
    r.documentKey = document_.stringKey;
    r.reg = kind().info->reg;
    r.eventType = 0;
    r.comment = reminderText();
    r.approver = personKey_;
    r.document = document_.code;
    r.date = editDate->date();
    if (!kind().info->isInternal()) {
        r.hasParticipants = true;
        // Only correspondence reminders carry participants. Each row must have the key in its
        // first column and the name in its second. If the list can't be read, no reminder is
        // created at all, rather than one without participants.
        if (!WriteShown(program(), this, [&] {
                const SqlRows rows = CardSendersStore(program()).participants(document_.stringKey);
                for (const QVariantList& row : rows.rows)
                    r.participants << ReminderParticipant{row.at(0).toLongLong(), row.at(1).toString()};
            }))
            return;
    }
    RunNewReminder(program(), this, r);
}

// Works only on a line loaded into the panel; a row that is merely current in the grid is not
// enough, because loaded_ would hold no values to compare with.
void LinesSection::ReplaceClick()
{
    const QVariant key = pattern->loadedKey();
    if (!key.isValid() || pattern->isAdding() || !mayEdit() || !AcceptTypedInputs(program().dialogs(), this))
        return;
    using Outcome = CardLinesStore::Outcome;
    Outcome outcome = Outcome::Written;
    // plannedText() and noticeText() are used here because enteredLine() by itself would take an
    // empty notice editor at face value and so drop a stored text that the editor could not show.
    CardLinesStore::Line line = enteredLine(plannedText());
    line.notice = noticeText();
    QString changedColumn;
    if (!WriteShown(program(), this, [&] {
            outcome = CardLinesStore(program(), kind(), executions_)
                          .replace(document_.code, document_.stringKey, number(), key.toLongLong(), loaded_, line,
                                   &changedColumn);
        }))
        return;
    // A refusal leaves the panel as it is for another attempt. A vanished line empties the panel
    // and reloads without a focus, as there is no row left to return to.
    switch (outcome) {
    case Outcome::Refused: program().dialogs().message(this, replaceRefusal()); return;
    case Outcome::Gone:
        program().dialogs().message(this, QStringLiteral("Строка удалена другим пользователем."));
        pattern->viewing();
        loaded_.clear();
        reload(QVariant());
        return;
    case Outcome::Changed:
        // Declining keeps the user's entries and the old loaded_, so a further "Заменить" is
        // compared with the same values again. Accepting discards the entries: reload(key) makes
        // the line current first, because loadRow() reads whichever row is current.
        if (!askRereadChangedRow(document_.code, columnCaption(changedColumn),
                                 {CardLinesStore(program(), kind(), executions_).changeTitle()}))
            return;
        pattern->viewing();
        loaded_.clear();
        reload(key);
        loadRow();
        return;
    case Outcome::Written: break;
    }
    // The fresh rows are needed for the loadRow() below, which renews loaded_. Without it the next
    // "Заменить" would compare against the values from before this write and take the user's own
    // change for somebody else's.
    reload(key);
    if (kind().info->isInternal())
        emit resetRequested();
    // A panel that keeps the line takes its values as now stored.
    if (pattern->loadedKey().isValid())
        loadRow();
}

// Translates the column reported by the store into the caption the user sees. The person's name
// and AGENT_ID share one caption, since both are set by the same field. Case is ignored, and a
// column not listed here is returned under its own name.
QString LinesSection::columnCaption(const QString& column) const
{
    const LineTableInfo& l = lines();
    const QList<QPair<QString, QString>> captions{
        {l.person, QStringLiteral("ФИО")},
        {QStringLiteral("AGENT_ID"), QStringLiteral("ФИО")},
        {l.org, QStringLiteral("Организация")},
        {l.position, QStringLiteral("Должность")},
        {l.department, QStringLiteral("Подразделение")},
        {l.planned, QStringLiteral("Дата")},
        {QStringLiteral("TIME_SOG"), QStringLiteral("Время")},
        {l.actual, QStringLiteral("Факт. дата")},
        {QStringLiteral("TIME_FACT"), QStringLiteral("Время факт.")},
        {l.state, executions_ ? QStringLiteral("Исполнено") : QStringLiteral("Согласовано")},
        {l.comment, kind().info->isInternal() ? QStringLiteral("Комментарий") : QStringLiteral("Коментарий")},
        {l.notice, QStringLiteral("Дата уведомления")}};
    for (const auto& [c, caption] : captions)
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return caption;
    return column;
}

// The planned date is passed in because the callers differ: a new line takes the editor's text as
// it is, a replacement takes plannedText(). personKey is 0 when the name was typed and not chosen.
CardLinesStore::Line LinesSection::enteredLine(const QString& planned) const
{
    CardLinesStore::Line line;
    line.person = editPerson->text();
    line.personKey = personKey_;
    line.org = editOrg->text();
    line.position = editPosition->text();
    line.department = editDepartment->text();
    line.planned = planned;
    line.time = editTime->time();
    line.state = checkedState();
    line.comment = editComment->toPlainText();
    line.notice = editNotice->text();
    line.journalValues = editorValues();
    return line;
}

// Position 7 of loaded_ follows the order of LineCompareColumns(), so a column inserted there
// shifts it. With loaded_ empty, value() yields an empty text and the editor alone decides.
QString LinesSection::plannedText() const
{
    // A stored text that is no date is kept rather than blanked by "Заменить".
    const QString stored = loaded_.value(7).toString();
    // The stored text wins only if the editor is empty and the text is no valid dd.MM.yyyy date. A
    // stored "срочно" is thus kept, while a stored real date with an emptied editor gives an empty
    // text, as the user has cleared it.
    return editDate->text().isEmpty() && !stored.isEmpty() && !QDate::fromString(stored, QStringLiteral("dd.MM.yyyy")).isValid()
               ? stored
               : editDate->text();
}

QString LinesSection::noticeText() const
{
    // Position 13 in the order of LineCompareColumns() is the notice date; the rule is the same as
    // in plannedText().
    const QString stored = loaded_.value(13).toString();
    return editNotice->text().isEmpty() && !stored.isEmpty() && !QDate::fromString(stored, QStringLiteral("dd.MM.yyyy")).isValid()
               ? stored
               : editNotice->text();
}

// The line in the panel takes precedence over the grid's current row, so the command applies to
// what the user sees in the editors. The result is an invalid variant if there is neither, and
// callers must test for that.
QVariant LinesSection::currentLineKey() const
{
    const QVariant loaded = pattern->loadedKey();
    if (loaded.isValid())
        return loaded;
    const int r = grid_->currentRow();
    return r < 0 ? QVariant() : grid_->key(r);
}

void LinesSection::DeleteClick()
{
    const QVariant key = currentLineKey();
    if (!key.isValid() || pattern->isAdding() || !mayEdit())
        return;
    if (AskQuestion(program(), deleteQuestion(), QuestionYesCancel) != 1)
        return;
    // Control goes on after a failure too: the panel is emptied and the list read again, so the
    // grid shows whether the line still exists.
    try {
        CardLinesStore(program(), kind(), executions_)
            .remove(document_.code, document_.stringKey, number(), key.toLongLong());
    } catch (const std::exception& e) {
        // The approval panels end silently when the deletion fails.
        if (executions_)
            program().dialogs().showError(this, e);
    }
    emit resetRequested();
    // Does nothing on the executions panel, which is why the panel is emptied explicitly in the
    // next two statements.
    ChangeEditState();
    pattern->viewing();
    loaded_.clear();
    reload(QVariant());
}

void LinesSection::StateClick()
{
    const QVariant key = currentLineKey();
    if (!key.isValid() || pattern->isAdding() || !mayEdit())
        return;
    using Outcome = CardLinesStore::Outcome;
    // Access is asked for before the dialog opens, so a user without the right, or with a line
    // deleted meanwhile, gets a message instead of a dialog.
    Outcome access = Outcome::Written;
    if (!WriteShown(program(), this, [&] {
            access = CardLinesStore(program(), kind(), executions_).stateAccess(key.toLongLong());
        }))
        return;
    if (access == Outcome::Gone) {
        program().dialogs().message(this, QStringLiteral("Строка удалена другим пользователем."));
        reload(QVariant());
        return;
    }
    if (access == Outcome::Refused) {
        program().dialogs().message(this, stateRefusal());
        return;
    }
    // The dialog answers with the key of the line to focus afterwards. If no such window is found,
    // the key stays unchanged and the list is simply read again.
    qint64 lineKey = key.toLongLong();
    if (LineStateDialog* dialog = program().windows().find<LineStateDialog>(QStringLiteral("TForm4")))
        lineKey = dialog->ShowLineState(executions_ ? 1 : 0, kind().info->reg, lineKey);
    pattern->viewing();
    loaded_.clear();
    reload(lineKey);
    if (!executions_)
        CardSection::ChangeEditState();
}

// Fills the editors from the grid's rows without a new query. It doesn't check the row, so the
// caller must pass a valid index.
void LinesSection::showRow(int r)
{
    const LineTableInfo& l = lines();
    auto t = [&](const QString& f) { return grid_->value(r, f).toString(); };
    editPerson->setText(t(l.person));
    personKey_ = grid_->value(r, QStringLiteral("AGENT_ID")).toLongLong();
    editOrg->setText(t(l.org));
    editPosition->setText(t(l.position));
    editDate->setText(t(l.planned));
    editDepartment->setText(t(l.department));
    editNotice->setText(t(l.notice));
    editTime->setTime(LineTime(grid_->value(r, QStringLiteral("TIME_SOG"))));
    checkState(t(l.state));
    editComment->setPlainText(t(l.comment));
    // Taken from the grid and not from the editors, so a value that an editor can't display is
    // still kept exactly. The order of LineCompareColumns() is the one that plannedText(),
    // noticeText() and the comparison in the store depend on.
    loaded_.clear();
    for (const QString& c : LineCompareColumns(l))
        loaded_ << grid_->value(r, c);
}

void LinesSection::loadRow()
{
    const int r = grid_->currentRow();
    // While a new line is being entered, a click on a row must not overwrite it.
    if (r < 0 || pattern->isAdding())
        return;
    // As long as the blocker lives, a change of the spin box can't run SpinChange() and replace
    // the notice date just taken from the line.
    const QSignalBlocker blocker(spinDays);
    showRow(r);
    pattern->rowLoaded(grid_->key(r), toolBarUsable());
    // The class name is required: the override in this class leads through CellClick() back to
    // loadRow(), so an unqualified call would recurse without end.
    if (!executions_)
        CardSection::rowClicked();
}

void LinesSection::rowClicked()
{
    CellClick();
}

void LinesSection::CellClick()
{
    if (executions_ && grid_->rowCount() == 0)
        return;
    loadRow();
}

void LinesSection::KeyUp()
{
    loadRow();
}

// An invalid key means that no particular line is to be focused. If reading fails, the focus is
// left alone as well.
void LinesSection::reload(const QVariant& focusKey)
{
    if (!WriteShown(program(), this, [&] { load(document_); }))
        return;
    if (focusKey.isValid())
        grid_->setCurrentKey(focusKey);
}

void LinesSection::choosePerson()
{
    // The action can still be triggered while the field is disabled, so the state is tested here
    // and not left to the editor.
    if (!program().windows().find<ReferenceBooksWindow>() || !editPerson->isEnabled())
        return;
    ReferenceBooksWindow& books = *program().windows().find<ReferenceBooksWindow>();
    books.preparePersons();
    program().dialogs().execModal(books);
    // Closed without a choice: the fields are emptied.
    editPerson->setText(books.PickedName);
    personKey_ = books.PickedPersonKey;
    editOrg->setText(books.PickedOrg);
    editPosition->setText(books.PickedPosition);
    editDepartment->setText(books.PickedDepartment);
}

// Unlike choosePerson(), a closed window without a choice, which is key 0, leaves the field as it
// was.
void LinesSection::chooseOrganization()
{
    OrganizationsWindow* orgs = program().windows().find<OrganizationsWindow>();
    if (!orgs || !editOrg->isEnabled())
        return;
    const ChosenOrganization org = orgs->ChooseOrganization();
    if (org.key != 0)
        editOrg->setText(org.name);
}

void LinesSection::SpinChange()
{
    // The correspondence card leaves the notice date to the user.
    if (!kind().info->isInternal())
        return;
    // The notice date is the planned date minus the chosen days: 02.01 with 5 days gives 28.12 of
    // the year before. Without a valid planned date the notice date is emptied. In this class only
    // the spin box triggers the calculation, so a planned date edited later takes effect at the
    // next change of the days.
    const QDate planned = editDate->date();
    editNotice->setText(planned.isValid() ? planned.addDays(-spinDays->value()).toString(QStringLiteral("dd.MM.yyyy"))
                                          : QString());
}
