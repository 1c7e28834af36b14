/*
 * Builds and runs the main tab of a document card from a table of field descriptions. The
 * constructor makes one control per description and keeps it at the same index, so loading,
 * comparing and collecting input walk the two lists side by side. load shows a document,
 * rememberRead snapshots what the controls show, fieldInputs reports the current input with a
 * changed mark against that snapshot, and rememberSaved moves the snapshot forward for the fields
 * that were saved. The folder is placed separately: fillLists empties its combo, so positionFolder
 * has to follow it, and rememberRead comes last because it reads the controls.
 */
#include "cards/section_main.h"

#include "cards/card_store.h"
#include "cards/params_editor.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"

#include "platform/date_text.h"
#include "platform_ui/date_field.h"
#include "platform_ui/elided_label.h"
#include "platform_ui/standard_icons.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

using C = FieldControl;

// Must match the last title of both page lists below exactly. The constructor creates
// panelRegistration when it meets this title, and setRegistrationEnabled uses that panel without a
// null check.
const char* const kReg = "Регистрация документа";

// The titles double as keys: a field's page text is looked up here and the position found is the
// tab index. Reordering the titles also changes which page gets which innerPageN object name.
const QStringList kDocPages{QStringLiteral("Содержание"), QStringLiteral("Сведения"), QStringLiteral("Примечание"),
                            QStringLiteral("Публикация"), QStringLiteral("Исполнение"),
                            QStringLiteral("Регистрация документа")};
const QStringList kLtrPages{QStringLiteral("Описание"), QStringLiteral("Комментарий"), QStringLiteral("Резолюция"),
                            QStringLiteral("Регистрация документа")};

// The correspondence card's labels that read their captions from the register grid.
const char* const kLtrListLabels[] = {"DOP5", "NOMER_DOC", "Data", "TIP", "PAPKA_LTR", "SUMM_DOC",
                                      "DOP7", "NUM_OTP", "DATE_OTP", "POL_NOMER", "POL_DATE"};

QString col(const char* name)
{
    return QString::fromUtf8(name);
}

QWidget* innerPage(QTabWidget* pages, const QString& name, const QString& caption)
{
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    // The constructor fills this layout later through page->layout(), so it has to exist before
    // the page is handed back.
    new QVBoxLayout(page);
    pages->addTab(page, caption);
    return page;
}

// A line edit with a trailing chooser button.
QAction* addChooser(QLineEdit* edit, const QString& name)
{
    // Typing is blocked because the text stands for a key kept beside it; setStatus and setPerson
    // change the two together.
    edit->setReadOnly(true);
    QAction* a = edit->addAction(StandardIcon(QStyle::SP_FileDialogContentsView),
                                 QLineEdit::TrailingPosition);
    a->setObjectName(name);
    a->setText(QStringLiteral("..."));
    return a;
}

// Radio buttons of which at most one is checked and none may be.
void makeLooseGroup(QObject* owner, const QList<QRadioButton*>& buttons)
{
    // An exclusive group refuses to uncheck its checked button, and so do auto-exclusive siblings.
    // Both forms are turned off so that a click on the checked button, or setChecked(false) from
    // code, can leave the group empty.
    auto* group = new QButtonGroup(owner);
    group->setExclusive(false);
    for (QRadioButton* rb : buttons) {
        rb->setAutoExclusive(false);
        group->addButton(rb);
    }
    // Keeps at most one button checked. Unchecking the others emits the signal again with on ==
    // false, which returns at once, so there is no recursion. The list is captured by value
    // because it outlives the caller's temporary.
    QObject::connect(group, &QButtonGroup::buttonToggled, owner, [buttons](QAbstractButton* b, bool on) {
        if (!on)
            return;
        for (QRadioButton* rb : buttons)
            if (rb != b)
                rb->setChecked(false);
    });
}

}  // namespace

// Turns a stored date, or text holding one, into the short display form. A QDate counts as
// midnight; other values are tried as text, first with a time and then without, so "2024-03-05
// 14:07:00" parses at the first try and "2024-03-05" at the second, as midnight. Text that fits
// neither pattern is returned unchanged, and a null value gives an empty string.
QString CardDateTimeText(const QVariant& value)
{
    QDateTime dt;
    if (value.metaType().id() == QMetaType::QDateTime)
        dt = value.toDateTime();
    else if (value.metaType().id() == QMetaType::QDate)
        dt = value.toDate().startOfDay();
    const QString text = value.toString();
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!dt.isValid())
        return text;
    return ShortDateTimeText(dt);
}

// The kind must have a Main section. The field table is fetched once here and its order fixes the
// index that fields_, controls_, readState_ and the result of fieldInputs share.
MainSection::MainSection(Program& program, const CardKind& kind, QWidget* parent)
    : CardSection(program, kind, *kind.section(CardSectionId::Main), parent), fields_(MainFields(kind))
{
    auto* top = new QHBoxLayout;
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    paramsEditor = new CardParamsEditor(program, kind, this);
    top->addWidget(paramsEditor, 1);
    auto* picture = new QToolButton(this);
    picture->setObjectName(QStringLiteral("imgHelpMain"));
    picture->setIcon(StandardIcon(QStyle::SP_MessageBoxInformation));
    picture->setToolTip(kind.mainHelpKey);
    picture->setProperty("helpKey", kind.mainHelpKey);
    picture->setAutoRaise(true);
    // The constructor's parameter hides the accessor of the same name, hence this->program() in
    // the lambda.
    connect(picture, &QToolButton::clicked, this, [this, picture] { ShowHelpFor(this->program(), picture); });
    top->addWidget(picture, 0, Qt::AlignTop);
    pageLayout()->addLayout(top);

    innerPages = new QTabWidget(this);
    innerPages->setObjectName(QStringLiteral("innerPages"));
    const QStringList& pages = kind.info->isInternal() ? kDocPages : kLtrPages;
    for (int i = 0; i < pages.size(); ++i) {
        QWidget* page = innerPage(innerPages, QStringLiteral("innerPage%1").arg(i + 1), pages.at(i));
        if (pages.at(i) == QString::fromUtf8(kReg)) {
            panelRegistration = new QWidget(page);
            panelRegistration->setObjectName(QStringLiteral("panelRegistration"));
            new QFormLayout(panelRegistration);
            page->layout()->addWidget(panelRegistration);
        } else {
            // This form layout must stay the first item of the page, since the field loop below
            // finds it again with itemAt(0).
            static_cast<QVBoxLayout*>(page->layout())->addLayout(new QFormLayout);
        }
    }
    pageLayout()->addWidget(innerPages, 1);

    // The fields without a page are counted first so that they can be split into two columns, with
    // the odd one going left: for 7 fields the limit is (7 + 1) / 2 = 4, so placed values 0 to 3
    // go left and 4 to 6 go right.
    int topCount = 0;
    for (const MainField& f : fields_)
        if (!f.page)
            ++topCount;
    int placed = 0;
    for (const MainField& f : fields_) {
        QFormLayout* form = nullptr;
        QWidget* owner = this;
        if (f.page) {
            // A field's page text has to equal one of the titles character for character,
            // otherwise there is no page to put the control on.
            const int index = pages.indexOf(QString::fromUtf8(f.page));
            QWidget* page = innerPages->widget(index);
            if (QString::fromUtf8(f.page) == QString::fromUtf8(kReg)) {
                owner = panelRegistration;
                form = static_cast<QFormLayout*>(panelRegistration->layout());
            } else {
                owner = page;
                form = static_cast<QFormLayout*>(page->layout()->itemAt(0)->layout());
            }
        } else {
            form = placed++ < (topCount + 1) / 2 ? left : right;
        }
        QWidget* control = makeControl(f, owner);
        // Added for each field without exception, which keeps controls_[i] the control of
        // fields_[i].
        controls_.push_back(control);
        const QString caption = QString::fromUtf8(f.label);
        // A memo captioned like its own page would repeat the tab title, so it gets no label and
        // the caption is kept as its accessible name. Check boxes carry their caption themselves.
        const bool single = f.page && f.control == C::Memo && caption == QString::fromUtf8(f.page);
        if (caption.isEmpty() || single || f.control == C::CheckYesNo || f.control == C::CheckValid
            || f.control == C::CheckBit) {
            if (single)
                control->setAccessibleName(caption);
            form->addRow(control);
        } else {
            auto* label = new QLabel(caption, owner);
            // fieldLabel finds the label by this object name, so the prefix and the column
            // spelling must agree with what it builds.
            label->setObjectName(QStringLiteral("label") + col(f.column));
            label->setBuddy(control);
            form->addRow(label, control);
        }
    }

    auto* footer = new QHBoxLayout;
    // Long names and times elide rather than widen the card; the whole text is the tool tip.
    labelUserAdd = new ElidedLabel(QStringLiteral("Добавлен пользователем :"), this);
    labelUserAdd->setObjectName(QStringLiteral("labelUserAdd"));
    labelUserEdit = new ElidedLabel(QStringLiteral("Изменен пользователем :"), this);
    labelUserEdit->setObjectName(QStringLiteral("labelUserEdit"));
    labelUserEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footer->addWidget(labelUserAdd, 1);
    footer->addWidget(labelUserEdit, 1);
    pageLayout()->addLayout(footer);
    // Has to come after the field loop, because makeControl sets editNumber there.
    paramsEditor->setNumberField(editNumber);  // the journal rows of the parameters name the number typed
}

// Creates the control for one field and, as a side effect, stores pointers to those that other
// methods address directly, such as editNumber, typeCombo and the radio buttons. A pointer is set
// when the kind's table has the matching field. The choice between some members goes by the
// field's name, so renaming a field in the table can leave a member unset.
QWidget* MainSection::makeControl(const MainField& f, QWidget* parent)
{
    const QString name = QString::fromUtf8(f.name);
    QWidget* w = nullptr;
    switch (f.control) {
    case C::Text: {
        auto* e = new QLineEdit(parent);
        if (name == QLatin1String("editNumber"))
            editNumber = e;
        w = e;
        break;
    }
    case C::Memo: {
        auto* m = new QPlainTextEdit(parent);
        // Tab moves on to the next field instead of inserting a tab character.
        m->setTabChangesFocus(true);
        if (!f.page)
            m->setMaximumHeight(60);
        w = m;
        break;
    }
    case C::TextDate:
    case C::Date: {
        auto* d = new DateField(parent);
        if (name == QLatin1String("editDate"))
            editDate = d;
        w = d;
        break;
    }
    case C::Spin: {
        auto* s = new QSpinBox(parent);
        // The spin box's default range is 0 to 99 and would clamp stored values outside it.
        s->setRange(INT_MIN, INT_MAX);
        w = s;
        break;
    }
    case C::Money: {
        auto* e = new QLineEdit(parent);
        e->setPlaceholderText(QStringLiteral("0,00"));
        w = e;
        break;
    }
    case C::Type: {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        typeCombo = new QComboBox(row);
        typeCombo->setObjectName(name);
        // Lets loadField show a stored type that is not in the list, through setEditText.
        typeCombo->setEditable(true);
        typeChooserButton = new QToolButton(row);
        typeChooserButton->setObjectName(QStringLiteral("cxButtonEdit3"));
        typeChooserButton->setText(QStringLiteral("..."));
        layout->addWidget(typeCombo, 1);
        layout->addWidget(typeChooserButton);
        // Focus given to the row, for example through the label's buddy, lands in the combo. The
        // row is what goes into controls_, so disabling it disables the combo and the chooser
        // together.
        row->setFocusProxy(typeCombo);
        // Returns early because the field's object name already sits on the combo; the lines after
        // the switch would put it on the row as well.
        return row;
    }
    case C::Folder:
        comboFolder = new QComboBox(parent);
        w = comboFolder;
        break;
    case C::Status:
        statusField = new QLineEdit(parent);
        // The property holds the status key, with 0 until one is set. Its mere presence also tells
        // setFieldsReadOnly that this is a chooser's field that must stay read-only.
        statusField->setProperty("key", 0);
        statusButton = addChooser(statusField, QStringLiteral("DOC_STATUSButton"));
        // Room for a usual status name beside the chooser's button.
        statusField->setMinimumWidth(
            statusField->fontMetrics().horizontalAdvance(QStringLiteral("На исполнении у руководителя")) + 48);
        w = statusField;
        break;
    case C::Person: {
        auto* e = new QLineEdit(parent);
        e->setProperty("key", 0);
        QAction* a = addChooser(e, name + QStringLiteral("Button"));
        // One person field is told apart by name and any other counts as the executor, so the
        // table can hold one more person field at most; a further one would replace these
        // pointers.
        if (name == QLatin1String("cxButtonEdit1")) {
            initiatorField = e;
            initiatorButton = a;
        } else {
            executorField = e;
            executorButton = a;
        }
        // Room for a usual full name beside the chooser's button.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("Кузнецова Екатерина Сергеевна")) + 48);
        w = e;
        break;
    }
    case C::CheckYesNo:
    case C::CheckValid:
    case C::CheckBit:
        w = new QCheckBox(QString::fromUtf8(f.label), parent);
        break;
    case C::Execution: {
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        // loadField and stateOf compare with the same ExecutionCaption values, so caption, stored
        // text and button stay in step.
        rbNotDone = new QRadioButton(ExecutionCaption(0), box);
        rbNotDone->setObjectName(QStringLiteral("rbNotDone"));
        rbPartDone = new QRadioButton(ExecutionCaption(1), box);
        rbPartDone->setObjectName(QStringLiteral("rbPartDone"));
        rbDone = new QRadioButton(ExecutionCaption(2), box);
        rbDone->setObjectName(QStringLiteral("rbDone"));
        for (QRadioButton* rb : {rbNotDone, rbPartDone, rbDone})
            layout->addWidget(rb);
        layout->addStretch(1);
        makeLooseGroup(this, {rbNotDone, rbPartDone, rbDone});
        w = box;
        break;
    }
    case C::Direction: {
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        rbIncoming = new QRadioButton(QStringLiteral("Входящий"), box);
        rbIncoming->setObjectName(QStringLiteral("rbIncoming"));
        rbOutgoing = new QRadioButton(QStringLiteral("Исходящий"), box);
        rbOutgoing->setObjectName(QStringLiteral("rbOutgoing"));
        layout->addWidget(rbIncoming);
        layout->addWidget(rbOutgoing);
        layout->addStretch(1);
        makeLooseGroup(this, {rbIncoming, rbOutgoing});
        w = box;
        break;
    }
    }
    w->setObjectName(name);
    return w;
}

// Finds a control by column name, ignoring case, and returns null for an unknown column. For the
// type field the result is the row around the combo, not the combo itself. Columns named as a
// field's extra column are not searched here; fieldOfColumn does that.
QWidget* MainSection::control(const QString& column) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (col(fields_[i].column).compare(column, Qt::CaseInsensitive) == 0)
            return controls_[i];
    return nullptr;
}

// Unlike control, this lookup is case-sensitive. It returns null for fields that were laid out
// without a label of their own, such as check boxes.
QLabel* MainSection::fieldLabel(const QString& column) const
{
    return findChild<QLabel*>(QStringLiteral("label") + column);
}

void MainSection::fillLists(int typeKind)
{
    // Also drops an entry that positionFolder added for an earlier document. Filling the emptied
    // combo selects its first item, so the document's folder has to be positioned again
    // afterwards.
    comboFolder->clear();
    comboFolder->addItems(CardStore(program(), kind()).folderNames());
    // Refilling the list must not look like the user choosing a type to whatever listens to the
    // combo.
    const QSignalBlocker blocker(typeCombo);
    FillTypeCombo(program(), typeKind, typeCombo);
}

void MainSection::loadField(const MainField& f, QWidget* w, const CardDocument& document)
{
    const QString column = col(f.column);
    const QVariant value = document.value(column);
    switch (f.control) {
    case C::Text: static_cast<QLineEdit*>(w)->setText(value.toString()); break;
    case C::Memo: static_cast<QPlainTextEdit*>(w)->setPlainText(value.toString()); break;
    case C::TextDate: static_cast<DateField*>(w)->setText(value.toString()); break;
    case C::Date:
        // A real date goes in as a date; anything else, including null, is shown as its text, so a
        // value stored in another form still appears.
        if (value.metaType().id() == QMetaType::QDate)
            static_cast<DateField*>(w)->setDate(value.toDate());
        else
            static_cast<DateField*>(w)->setText(value.toString());
        break;
    case C::Spin: static_cast<QSpinBox*>(w)->setValue(int(value.toLongLong())); break;
    case C::Money: static_cast<QLineEdit*>(w)->setText(MoneyText(value)); break;
    case C::Type: {
        // The stored type is shown without offering a number.
        const QSignalBlocker blocker(typeCombo);
        typeCombo->setEditText(value.toString());
        break;
    }
    case C::Folder: break;  // positionFolder
    case C::Status: setStatus(value.toLongLong(), document.text(QStringLiteral("STATUS_NAME"))); break;
    case C::Person:
        // The field's own column holds the shown text, while its extra column holds the person's
        // key.
        setPerson(static_cast<QLineEdit*>(w), document.value(col(f.extra)).toLongLong(), value.toString());
        break;
    case C::CheckYesNo: static_cast<QCheckBox*>(w)->setChecked(value.toString() == QStringLiteral("Да")); break;
    case C::CheckValid:
        static_cast<QCheckBox*>(w)->setChecked(value.toString() == QStringLiteral("недействующий"));
        break;
    case C::CheckBit: static_cast<QCheckBox*>(w)->setChecked(value.toLongLong() != 0); break;
    case C::Execution:
        // A stored text that equals none of the three captions, an empty one included, leaves all
        // three buttons unchecked.
        rbNotDone->setChecked(value.toString() == ExecutionCaption(0));
        rbPartDone->setChecked(value.toString() == ExecutionCaption(1));
        rbDone->setChecked(value.toString() == ExecutionCaption(2));
        break;
    case C::Direction:
        rbIncoming->setChecked(value.toString() == QLatin1String("1"));
        rbOutgoing->setChecked(value.toString() == QLatin1String("2"));
        break;
    }
}

// Shows the document in the fields and the footer, but neither selects the folder nor renews the
// snapshot. Until rememberRead runs, fieldInputs still compares with the previous one.
void MainSection::load(const CardDocument& document)
{
    for (size_t i = 0; i < fields_.size(); ++i)
        loadField(fields_[i], controls_[i], document);

    const QString added = document.text(QStringLiteral("USER_ADD"));
    if (!added.isEmpty())
        labelUserAdd->setText(QStringLiteral("Добавлен пользователем : ") + added + QLatin1Char(' ')
                              + CardDateTimeText(document.value(QStringLiteral("USER_ADD_DATE"))));
    else
        labelUserAdd->setText(QStringLiteral("Добавлен пользователем :"));
    const QString edited = document.text(QStringLiteral("USER_EDIT"));
    if (!edited.isEmpty())
        labelUserEdit->setText(QStringLiteral("Изменен пользователем : ") + edited + QLatin1Char(' ')
                               + CardDateTimeText(document.value(QStringLiteral("USER_EDIT_DATE"))));
    else
        labelUserEdit->setText(QStringLiteral("Изменен пользователем :"));
}

void MainSection::positionFolder(const CardDocument& document)
{
    const QString name = CardStore(program(), kind()).storedFolderName(document.text(kind().info->folderColumn));
    // An exact match. A stored name added by an earlier call is found here too, so repeated calls
    // do not pile up duplicates.
    const int index = comboFolder->findText(name);
    if (index >= 0) {
        comboFolder->setCurrentIndex(index);
    } else {
        // A folder no longer in the list stays shown as stored.
        comboFolder->addItem(name);
        comboFolder->setCurrentIndex(comboFolder->count() - 1);
    }
}

// Gives the listed labels the captions of the same columns in the register grid. A null grid
// changes nothing, and a label keeps its text when no matching column has a non-empty caption.
void MainSection::copyLabelCaptions(const Grid* registerGrid)
{
    if (!registerGrid)
        return;
    for (const char* c : kLtrListLabels) {
        const QString column = QString::fromLatin1(c);
        QLabel* label = fieldLabel(column);
        if (!label)
            continue;
        for (const GridColumn* gc : registerGrid->columns()) {
            if (gc->field().compare(column, Qt::CaseInsensitive) == 0 && !gc->caption().isEmpty()) {
                label->setText(gc->caption());
                break;
            }
        }
    }
}

// Works because makeLooseGroup left the buttons non-exclusive; stateOf then returns an empty
// string. The kind's table must have the execution field, which is what creates the buttons.
void MainSection::clearExecutionMarks()
{
    for (QRadioButton* rb : {rbNotDone, rbPartDone, rbDone})
        rb->setChecked(false);
}

void MainSection::setFieldsReadOnly(bool readOnly)
{
    fieldsReadOnly_ = readOnly;
    // Line edits, memos and spin boxes become read-only, so their text can still be selected and
    // copied. The remaining controls, such as combos, check boxes and the radio boxes, are
    // disabled instead.
    for (QWidget* w : controls_) {
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (!edit->property("key").isValid())  // a chooser's field is never typed into
                edit->setReadOnly(readOnly);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            memo->setReadOnly(readOnly);
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            spin->setReadOnly(readOnly);
        } else {
            w->setEnabled(!readOnly);
        }
    }
    // The chooser fields were skipped above, so their buttons are what locks them. A pointer is
    // null when the kind's table lacks that field. The type chooser needs no entry, as its row is
    // disabled in the loop.
    for (QAction* chooser : {statusButton, initiatorButton, executorButton})
        if (chooser)
            chooser->setEnabled(!readOnly);
}

// Acts on the parent panel and is independent of setFieldsReadOnly: a control disabled there stays
// disabled when the panel is enabled again.
void MainSection::setRegistrationEnabled(bool enabled)
{
    panelRegistration->setEnabled(enabled);
}

qint64 MainSection::statusKey() const
{
    return statusField->property("key").toLongLong();
}

// Key and name have to change together, because loading, change detection and saving treat them as
// one value.
void MainSection::setStatus(qint64 key, const QString& name)
{
    statusField->setProperty("key", key);
    statusField->setText(name);
    // The name is read from its beginning, the whole of it in the tool tip.
    statusField->setCursorPosition(0);
    statusField->setToolTip(name);
}

qint64 MainSection::personKey(QLineEdit* field) const
{
    return field->property("key").toLongLong();
}

void MainSection::setPerson(QLineEdit* field, qint64 key, const QString& text)
{
    field->setProperty("key", key);
    field->setText(text);
    field->setCursorPosition(0);  // the name first: a long text is cut at its end, not at its start
    field->setToolTip(text);
}

// Gives the text a field shows, in the form used for comparing and saving. Check boxes and radio
// groups have no such text and yield an empty string; stateOf covers them.
QString MainSection::shownText(const MainField& f, QWidget* w) const
{
    switch (f.control) {
    case C::Text:
    case C::Person:
    case C::Status: return static_cast<QLineEdit*>(w)->text();
    case C::Money: {
        bool ok = false;
        // Parsing and formatting again makes different spellings of one amount compare equal, so
        // retyping the same sum is not a change. Text that does not parse is returned as typed.
        const QVariant v = MoneyValue(static_cast<QLineEdit*>(w)->text(), &ok);
        return ok ? MoneyText(v) : static_cast<QLineEdit*>(w)->text();
    }
    case C::Memo: return static_cast<QPlainTextEdit*>(w)->toPlainText();
    case C::TextDate:
    case C::Date: return static_cast<DateField*>(w)->text();
    case C::Spin: return QString::number(static_cast<QSpinBox*>(w)->value());
    case C::Type: return typeCombo->currentText();
    case C::Folder: return comboFolder->currentText();
    default: return QString();
    }
}

// Returns the label of the first money field whose text does not parse, or an empty string when
// there is none. Other kinds of field are not checked.
QString MainSection::invalidField() const
{
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].control != C::Money)
            continue;
        bool ok = false;
        MoneyValue(static_cast<QLineEdit*>(controls_[i])->text(), &ok);
        if (!ok)
            return QString::fromUtf8(fields_[i].label);
    }
    return QString();
}

// Reduces a control to one string, so that a change is a plain inequality of two strings. For
// status and persons the key is appended after a separator: two people shown under the same name
// with keys 12 and 15 give different states although the visible text is equal.
QString MainSection::stateOf(const MainField& f, QWidget* w) const
{
    switch (f.control) {
    case C::Status: return shownText(f, w) + QLatin1Char('\x1f') + QString::number(statusKey());
    case C::Person:
        return shownText(f, w) + QLatin1Char('\x1f') + QString::number(personKey(static_cast<QLineEdit*>(w)));
    case C::CheckYesNo:
    case C::CheckValid:
    case C::CheckBit: return static_cast<QCheckBox*>(w)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case C::Execution:
        return rbNotDone->isChecked() ? ExecutionCaption(0)
               : rbPartDone->isChecked() ? ExecutionCaption(1)
               : rbDone->isChecked()     ? ExecutionCaption(2)
                                         : QString();
    case C::Direction:
        return rbIncoming->isChecked() ? QStringLiteral("1") : rbOutgoing->isChecked() ? QStringLiteral("2") : QString();
    default: return shownText(f, w);
    }
}

// The snapshot is taken from the controls, not from the document, so it must run after load and
// positionFolder. Taken before the folder is positioned, it would hold the old selection and the
// folder would later count as changed.
void MainSection::rememberRead(const CardDocument& document)
{
    read_ = document;
    readState_.assign(fields_.size(), QString());
    for (size_t i = 0; i < fields_.size(); ++i)
        readState_[i] = stateOf(fields_[i], controls_[i]);
}

FieldInput MainSection::inputOf(const MainField& f, QWidget* w) const
{
    FieldInput in;
    in.text = shownText(f, w);
    switch (f.control) {
    case C::Date: in.value = static_cast<DateField*>(w)->date(); break;
    case C::Spin: in.value = static_cast<QSpinBox*>(w)->value(); break;
    case C::Money: {
        // The parse result is not passed on here; invalidField is the method that reports an
        // amount that cannot be read.
        bool ok = false;
        in.value = MoneyValue(static_cast<QLineEdit*>(w)->text(), &ok);
        break;
    }
    case C::Status: in.key = statusKey(); break;
    case C::Person: in.key = personKey(static_cast<QLineEdit*>(w)); break;
    case C::CheckYesNo:
    case C::CheckValid:
    case C::CheckBit: in.value = static_cast<QCheckBox*>(w)->isChecked(); break;
    case C::Execution:
    // shownText is empty for the radio groups, so the text to save comes from stateOf: the
    // execution caption, or "1" or "2" for the direction.
    case C::Direction: in.text = stateOf(f, w); break;
    default: break;
    }
    return in;
}

// Returns one entry per field in table order, unchanged ones included, since rememberSaved matches
// entries to fields by index.
std::vector<FieldInput> MainSection::fieldInputs() const
{
    std::vector<FieldInput> inputs;
    inputs.reserve(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        FieldInput in = inputOf(fields_[i], controls_[i]);
        // Before the first rememberRead the snapshot is empty, and then no field is reported as
        // changed.
        in.changed = i < readState_.size() && stateOf(fields_[i], controls_[i]) != readState_[i];
        inputs.push_back(in);
    }
    return inputs;
}

// The state of a plain text field is its text, so the snapshot entry is the number itself. Returns
// an empty string when nothing has been remembered yet.
QString MainSection::numberAsRead() const
{
    for (size_t i = 0; i < fields_.size() && i < readState_.size(); ++i)
        if (controls_[i] == editNumber)
            return readState_[i];
    return QString();
}

// Moves the baseline forward after a save, but only for the fields marked changed. If the number
// was saved and a memo was not touched, the number's columns are taken from the new document,
// while the memo's column in read_ keeps the value first read even if the new document differs.
// The controls must still show what was saved, because the new state is read from them.
void MainSection::rememberSaved(const std::vector<FieldInput>& saved, const CardDocument& document)
{
    // Without a row on either side there is nothing to merge, so the whole snapshot is taken anew.
    if (read_.row.isEmpty() || document.row.isEmpty()) {
        rememberRead(document);
        return;
    }
    for (size_t i = 0; i < fields_.size() && i < saved.size(); ++i) {
        if (!saved[i].changed)
            continue;
        // Only the column names of the writes are used. The values come from the document passed
        // in, so read_ holds what that document has rather than what was sent.
        for (const auto& [column, value] : FieldWrites(fields_[i], saved[i], read_.row)) {
            const int to = read_.row.indexOf(column);
            const int from = document.row.indexOf(column);
            if (to >= 0 && from >= 0)
                read_.row.rows[0][to] = document.row.value(0, from);
        }
        // The status name is read from a separate column, so it is copied as well to keep the key
        // and the name in read_ a pair.
        if (fields_[i].control == C::Status) {
            const int to = read_.row.indexOf(QStringLiteral("STATUS_NAME"));
            const int from = document.row.indexOf(QStringLiteral("STATUS_NAME"));
            if (to >= 0 && from >= 0)
                read_.row.rows[0][to] = document.row.value(0, from);
        }
        readState_[i] = stateOf(fields_[i], controls_[i]);
    }
}

// Matches a field's own column or its extra one, ignoring case, so a person's key column leads to
// the same field as the name column. Returns -1 when no field matches.
int MainSection::fieldOfColumn(const QString& column) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (col(fields_[i].column).compare(column, Qt::CaseInsensitive) == 0
            || (fields_[i].extra && col(fields_[i].extra).compare(column, Qt::CaseInsensitive) == 0))
            return int(i);
    return -1;
}

// An unknown column is answered with its own name, so the caller has something to show. The two
// radio groups get their wording here instead of from the table's label.
QString MainSection::labelOfColumn(const QString& column) const
{
    const int i = fieldOfColumn(column);
    if (i < 0)
        return column;
    const MainField& f = fields_[size_t(i)];
    switch (f.control) {
    case C::Execution: return QStringLiteral("Отметка об исполнении");
    case C::Direction: return QStringLiteral("Входящий / Исходящий");
    default: return QString::fromUtf8(f.label).trimmed();
    }
}

// Returns an empty string both for an unknown column and for a field that has no change text, so
// the caller cannot tell the two apart.
QString MainSection::changeTextOfColumn(const QString& column) const
{
    const int i = fieldOfColumn(column);
    return i < 0 || !fields_[size_t(i)].changeText ? QString() : QString::fromUtf8(fields_[size_t(i)].changeText);
}
