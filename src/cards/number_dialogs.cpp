/*
 * Holds the numbering settings dialog, the prompt for a new document's number and type, and
 * NumberingWindows, through which the rest of the program reaches both. AskDocumentNumber fills
 * the shared prompt, proposes the next number when none is given, and runs it modally. In the
 * prompt, ContinueClick rejects a number that exists, takes a number from the register's counter
 * when no type is given, and sets Flag to 1; AskDocumentNumber returns the fields only for that
 * value. The settings dialog reads its values at each showing and writes them back in SaveClick.
 */
#include "cards/number_dialogs.h"

#include "cards/numbering.h"
#include "core/program.h"
#include "refbooks/refbook_widgets.h"
#include "refbooks/type_chooser.h"
#include "users/user_rights.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// Object name endings for the three groups of the settings dialog. The index is shared with the
// captions, the control arrays and NumberingSettings::reg, so all of them must keep the same
// order.
const char* const kSuffix[3] = {"D", "V", "I"};

QString named(const char* stem, int i)
{
    return QString::fromLatin1(stem) + QLatin1String(kSuffix[i]);
}

}  // namespace

AutoNumberDialog::AutoNumberDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TFormSetAutoNum"));
    setWindowTitle(QStringLiteral("Настройки нумерации документов"));
    auto* layout = new QVBoxLayout(this);

    const QString captions[3] = {QStringLiteral("Внутренние документы"), QStringLiteral("Входящая корреспонденция"),
                                 QStringLiteral("Исходящая корреспонденция")};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QGroupBox(captions[i], this);
        box->setObjectName(named("boxRegister", i));
        auto* form = new QFormLayout(box);
        chkAuto[i] = new QCheckBox(QStringLiteral("Включить автонумерацию"), box);
        chkAuto[i]->setObjectName(named("chkAuto", i));
        form->addRow(chkAuto[i]);
        edtPrefix[i] = new QLineEdit(box);
        edtPrefix[i]->setObjectName(named("edtPrefix", i));
        edtPrefix[i]->setMaxLength(10);
        form->addRow(QStringLiteral("Обозначение"), edtPrefix[i]);
        spnCount[i] = new QSpinBox(box);
        spnCount[i]->setObjectName(named("spnCount", i));
        spnCount[i]->setRange(0, std::numeric_limits<int>::max());
        form->addRow(QStringLiteral("Текущий номер"), spnCount[i]);
        chkNoRepeat[i] = new QCheckBox(QStringLiteral("Запретить повторение номеров"), box);
        chkNoRepeat[i]->setObjectName(named("chkNoRepeat", i));
        form->addRow(chkNoRepeat[i]);
        layout->addWidget(box);
    }

    QFrame* bar = makeBar(this, QStringLiteral("barButtons"));
    helpBarButton(program_, bar, QStringLiteral("btnHelp"), "AutoNum");
    auto* buttons = static_cast<QHBoxLayout*>(bar->layout());
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), bar);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), bar);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addWidget(bar);

    connect(btnSave, &QPushButton::clicked, this, &AutoNumberDialog::SaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void AutoNumberDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void AutoNumberDialog::FormShow()
{
    NumberingSettings s;
    try {
        s = ReadNumberingSettings(program_.mainDb());
    } catch (const AppError& e) {
        program_.dialogs().showError(this, e);
    }
    for (int i = 0; i < 3; ++i) {
        const RegisterNumbering& r = s.reg[i];
        chkAuto[i]->setChecked(r.on);
        edtPrefix[i]->setText(r.prefix);
        // The stored counter is 64-bit and the spin box holds an int, so it is clamped before the
        // conversion: 3000000000 is shown as 2147483647 and -5 as 0.
        spnCount[i]->setValue(int(qBound<qint64>(0, r.counter, qint64(std::numeric_limits<int>::max()))));
        chkNoRepeat[i]->setChecked(r.noRepeat);
        // Remembered from the control and not from the settings, so a counter that was clamped for
        // display does not count as edited by the user.
        shownCount_[i] = spnCount[i]->value();
    }
}

void AutoNumberDialog::SaveClick()
{
    // A step that holds means refusal here: the message is shown and nothing is written.
    if (RightStepHolds(RightStep::EDIT_SET_NUM, program_.CurrentUser)) {
        program_.dialogs().message(this, QStringLiteral("У Вас нет прав на настройку нумерации документов!"));
        return;
    }
    NumberingSettings s;
    bool changed[3];
    for (int i = 0; i < 3; ++i) {
        RegisterNumbering& r = s.reg[i];
        r.on = chkAuto[i]->isChecked();
        r.prefix = edtPrefix[i]->text().left(10);
        r.counter = spnCount[i]->value();
        r.noRepeat = chkNoRepeat[i]->isChecked();
        // Tells the write which counters the user edited. With 41 shown, leaving 41 gives false
        // and typing 50 gives true; typing 50 and then 41 again also gives false.
        changed[i] = spnCount[i]->value() != shownCount_[i];
    }
    try {
        WriteNumberingSettings(program_.mainDb(), s, changed);
    } catch (const AppError& e) {
        program_.dialogs().showError(this, e);
        // After a failed write the dialog stays open with the entered values, so the user can try
        // again or cancel.
        return;
    }
    accept();
}

DocumentNumberDialog::DocumentNumberDialog(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TNomerDoc"));
    setWindowTitle(QStringLiteral("Введите номер документа"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    number = new QLineEdit(this);
    number->setObjectName(QStringLiteral("number"));
    form->addRow(QStringLiteral("Номер"), number);
    typedoc = buttonEdit(this, QStringLiteral("typedoc"), QStringLiteral("typedocButton"), &typeButton);
    // The type's key travels with the editor as a dynamic property, read and written through
    // typeKey and setTypeKey; 0 means no type.
    typedoc->setProperty("tag", 0);
    form->addRow(QStringLiteral("Тип документа"), typedoc);
    layout->addLayout(form);

    auto* note = new QLabel(
        QStringLiteral("После нажатия кнопки \"Продолжить\" откроется форма для внесения сведений о документе. "
                       "Поле \"тип документа\" является произвольным справочником для Вашей классификации "
                       "документов. \"Номер\" и \"тип документа\" можно поменять позже."),
        this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnContinue = new QPushButton(QStringLiteral("Продолжить"), this);
    btnContinue->setObjectName(QStringLiteral("btnContinue"));
    btnContinue->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(480, sizeHint().height());

    connect(btnContinue, &QPushButton::clicked, this, &DocumentNumberDialog::ContinueClick);
    connect(btnCancel, &QPushButton::clicked, this, &DocumentNumberDialog::CancelClick);
    connect(typeButton, &QAction::triggered, this, &DocumentNumberDialog::chooseType);
}

qint64 DocumentNumberDialog::typeKey() const
{
    return typedoc->property("tag").toLongLong();
}

void DocumentNumberDialog::setTypeKey(qint64 key)
{
    typedoc->setProperty("tag", key);
}

void DocumentNumberDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reset at each showing, so closing the prompt by Esc or the window's close button, which
    // bypasses CancelClick, still reads as cancelled.
    Flag = 0;
}

// The order matters: the number is tested before the counter is touched, so a rejected number uses
// up nothing. An error from the database shows a message and leaves the prompt open, and Flag
// becomes 1 only when all steps have succeeded.
void DocumentNumberDialog::ContinueClick()
{
    try {
        SqliteDb* db = &program_.mainDb();
        const QString text = number->text();
        if (NumberExists(*db, RegisterLetter, text, program_.today())) {
            program_.dialogs().message(this, QStringLiteral("Документ с номером ") + text
                                                 + QStringLiteral(" уже существует!"));
            return;
        }
        if (typedoc->text().isEmpty()) {
            // The user may have erased the type's name while its key was still stored in the
            // editor; the key must go with it, or the answer would carry a type that is not shown.
            setTypeKey(0);
            if (IsAutoNumberOn(*db, RegisterLetter)) {
                // The counter moves on even when the user typed a number of their own, but only an
                // untouched proposal is rewritten. If the proposal was made for 12 and the counter
                // now yields 13, the editor gets the register's prefix with 13; a number typed by
                // hand stays as it is.
                const qint64 taken = IncrementCounter(*db, RegisterLetter);
                // The offer kept: the number actually taken, which another workstation may have moved on.
                if (!ProposedNumber.isEmpty() && text == ProposedNumber && taken > 0)
                    number->setText(RegisterNumberText(
                        ReadNumberingSettings(*db).reg[RegisterIndex(RegisterLetter)].prefix, taken));
            }
        }
    } catch (const AppError& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    Flag = 1;
    accept();
}

void DocumentNumberDialog::CancelClick()
{
    Flag = 0;
    reject();
}

void DocumentNumberDialog::chooseType()
{
    // A negative register index is raised to 0, so the chooser then opens for the first kind.
    const int kind = qMax(0, RegisterIndex(RegisterLetter));
    const ChosenDocType chosen = program_.windows().find<TypeChooser>()->SelectType(kind);
    // Without a chosen type the number, the type's name and its key all stay as they were.
    if (chosen.key <= 0)
        return;
    // A type with its own numbering replaces the number in the editor. ProposedNumber is not
    // updated, since ContinueClick compares against the register's proposal only.
    if (chosen.autoNum > 0)
        number->setText(chosen.number);
    typedoc->setText(chosen.name);
    setTypeKey(chosen.key);
}

NumberingWindows::NumberingWindows(Program& program, DocumentNumberDialog* prompt, AutoNumberDialog* settings, QObject* parent)
    : QObject(parent), program_(program), prompt_(prompt), settings_(settings)
{
}

// The prompt is one object reused for each question, so its fields, key, proposal and Flag are all
// set again before it is shown. A number passed in is kept and leaves ProposedNumber empty, which
// stops ContinueClick from rewriting it. An empty answer is returned when the proposal can't be
// read or the user cancels.
DocumentNumberAnswer NumberingWindows::AskDocumentNumber(const QString& letter, const QString& number,
                                                         qint64 typeKey, const QString& typeName)
{
    DocumentNumberDialog& d = *prompt_;
    d.RegisterLetter = letter;
    d.number->setText(number);
    d.typedoc->setText(typeName);
    d.setTypeKey(typeKey);
    d.ProposedNumber.clear();
    d.Flag = 0;
    if (number.isEmpty()) {
        try {
            SqliteDb& db = program_.mainDb();
            if (IsAutoNumberOn(db, letter)) {
                d.ProposedNumber = NextNumber(db, letter);
                d.number->setText(d.ProposedNumber);
            }
        } catch (const AppError& e) {
            program_.dialogs().showError(program_.windows().main(), e);
            return {};
        }
    }
    // While the prompt is up, a type chosen in it takes the type's number.
    struct Shown {
        TypeChooser& types;
        explicit Shown(TypeChooser& t) : types(t) { types.setNumberDialogShown(true); }
        // Clearing the mark in the destructor covers the early return after a cancel and an
        // exception as well; otherwise the chooser would go on acting as if the prompt were open.
        ~Shown() { types.setNumberDialogShown(false); }
    } shown(*program_.windows().find<TypeChooser>());
    program_.dialogs().execModal(d);
    if (d.Flag != 1)
        return {};
    return {true, d.number->text(), d.typedoc->text(), d.typeKey()};
}

void NumberingWindows::OpenNumberingSettings()
{
    program_.dialogs().execModal(*settings_);
}

// Makes the same test as ContinueClick, with the program's current date, for callers that have a
// number but don't show the prompt.
bool NumberingWindows::NumberTaken(const QString& letter, const QString& number)
{
    return NumberExists(program_.mainDb(), letter, number, program_.today());
}
