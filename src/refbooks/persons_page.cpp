/*
 * Builds the persons tab: a main page with the list and editors of persons, and two inner pages
 * that edit pairs of texts belonging to the current person. Moving to a row copies it into the
 * editors, hands its key to the EditPattern and stores it in the window's CurrentAgentKey, which
 * the inner pages read for each query. The save, replace and delete handlers write through the
 * store functions, reload the list and then call the window's ViewingState; a database error is
 * shown and leaves the editors as they were. ChooseClick instead leaves the picked person in the
 * window's fields and closes it.
 */
#include "refbooks/persons_page.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/edit_pattern.h"
#include "refbooks/person_store.h"
#include "refbooks/persons.h"
#include "refbooks/refbook_widgets.h"
#include "refbooks/reference_books.h"
#include "refbooks/small_books.h"
#include "platform/log.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* label(QWidget* parent, const QString& text)
{
    return new QLabel(text, parent);
}

// A chooser among the start-up windows that answers through properties; false when it does not exist.
bool showChooser(Program& program, const QString& window, QObject** answer)
{
    // The window is looked up by name and not created here. When it is not found, the answer
    // pointer stays as the caller set it.
    auto* dialog = program.windows().find<QDialog>(window);
    if (!dialog)
        return false;
    // Blocks until the dialog is closed. Its result is not passed on: the caller reads what was
    // chosen from the dialog's properties.
    program.dialogs().execModal(*dialog);
    *answer = dialog;
    return true;
}

QString text(const Grid* grid, int row, const char* field)
{
    // Latin-1 suits the ASCII field names passed here. The Cyrillic key field would come out
    // garbled this way, which is why keys are read with grid->key.
    return grid->value(row, QString::fromLatin1(field)).toString();
}

qint64 number(const Grid* grid, int row, const char* field)
{
    // A null or non-numeric value becomes 0, the same value that orgKey_ and userKey_ use for
    // none.
    return grid->value(row, QString::fromLatin1(field)).toLongLong();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// PairBookPage

PairBookPage::PairBookPage(Program& program, ReferenceBooksWindow& form, PairBookPageSetup desc, QWidget* parent)
    : QWidget(parent), program_(program), form_(form), setup_(std::move(desc))
{
    // Taken from setup_, because desc has been moved from by now. The object names are built from
    // it: with the prefix Contact the grid is gridContacts, its columns colContact1 and
    // colContact2, the editing panel panelContactEdit and the first button btnContactNew. Changing
    // a prefix therefore renames all of these widgets at once.
    const QString& p = setup_.prefix;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    grid = new Grid(this);
    grid->setObjectName(QStringLiteral("grid") + p + QStringLiteral("s"));
    // The query must return this field although no column shows it: it is the key that loadRow
    // passes on and that load uses to find a row again.
    grid->setKeyField(QStringLiteral("Код"));
    grid->setFilterRowVisible(false);
    grid->addColumn(QStringLiteral("col") + p + QStringLiteral("1"), setup_.valueField, setup_.valueCaption,
                    GridColumn::Kind::Text, 300);
    grid->addColumn(QStringLiteral("col") + p + QStringLiteral("2"), setup_.secondField, setup_.secondCaption,
                    GridColumn::Kind::Text, 300);
    layout->addWidget(grid, 1);

    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel") + p + QStringLiteral("Edit"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QGridLayout;
    fields->addWidget(label(panel, setup_.valueEditorCaption), 0, 0);
    valueEditor = new QLineEdit(panel);
    valueEditor->setObjectName(setup_.valueEditorName);
    fields->addWidget(valueEditor, 0, 1);
    fields->addWidget(label(panel, setup_.secondEditorCaption), 1, 0);
    // Only one of secondCombo and secondEditor is created, and the method second() tells them
    // apart by testing secondCombo for null. This local pointer holds whichever was made, so that
    // the layout and the pattern need no further case.
    QWidget* second = nullptr;
    if (setup_.secondIsCombo) {
        secondCombo = freeCombo(panel, setup_.secondEditorName);
        second = secondCombo;
    } else {
        secondEditor = new QLineEdit(panel);
        secondEditor->setObjectName(setup_.secondEditorName);
        second = secondEditor;
    }
    fields->addWidget(second, 1, 1);
    DropApostrophe(valueEditor);
    DropApostrophe(second);
    panelLayout->addLayout(fields);

    QFrame* bar = makeBar(panel, setup_.barName);
    btnNew = toolBarButton(bar, QStringLiteral("btn") + p + QStringLiteral("New"), QStringLiteral("Новый"),
                           BarButtonLook::TextOnly);
    btnCancel = toolBarButton(bar, QStringLiteral("btn") + p + QStringLiteral("Cancel"), QStringLiteral("Отмена"),
                              BarButtonLook::TextOnly);
    btnSave = toolBarButton(bar, QStringLiteral("btn") + p + QStringLiteral("Save"), QStringLiteral("Сохранить"),
                            BarButtonLook::TextOnly);
    QWidget* change = buttonGroup(bar, QStringLiteral("panel") + p + QStringLiteral("Change"));
    btnReplace = toolBarButton(change, QStringLiteral("btn") + p + QStringLiteral("Replace"),
                               QStringLiteral("Заменить"), BarButtonLook::TextOnly);
    btnDelete = toolBarButton(change, QStringLiteral("btn") + p + QStringLiteral("Delete"), QStringLiteral("Удалить"),
                              BarButtonLook::TextOnly);
    helpBarButton(program_, bar, QStringLiteral("btn") + p + QStringLiteral("Help"), "KontrSpr");
    finishBar(bar);
    panelLayout->addWidget(bar);
    auto* hint = new QLabel(panel);
    hint->setObjectName(QStringLiteral("lbl") + p + QStringLiteral("Hint"));
    panelLayout->addWidget(hint);
    layout->addWidget(panel);

    // The widgets are given by position: new, cancel, save, replace, delete, then the hint. They
    // must all exist by now, and a swapped pair would give one button the role of another.
    pattern = new EditPattern({btnNew, btnCancel, btnSave, btnReplace, btnDelete, hint}, this);
    pattern->setNewHidesItself(true);
    pattern->addEditor(valueEditor);
    pattern->addEditor(second);

    connect(btnNew, &QToolButton::clicked, this, &PairBookPage::NewClick);
    // Cancelling goes through the window and not straight to this page's pattern, the same call
    // with which saving, replacing and deleting end.
    connect(btnCancel, &QToolButton::clicked, &form_, &ReferenceBooksWindow::ViewingState);
    connect(btnSave, &QToolButton::clicked, this, &PairBookPage::SaveClick);
    connect(btnReplace, &QToolButton::clicked, this, &PairBookPage::ReplaceClick);
    connect(btnDelete, &QToolButton::clicked, this, &PairBookPage::DeleteClick);
    // A click and a keyboard move both fill the editors, but only the click passes true on to the
    // pattern.
    connect(grid, &Grid::rowClicked, this, [this] { loadRow(true); });
    onKeyboardMove(grid, [this] { loadRow(false); });
    pattern->viewing();
}

void PairBookPage::load(const QVariant& keepKey)
{
    try {
        // An empty CurrentAgentKey converts to 0, so the list is then read for person 0. The key
        // is read anew on each load, so this page needs no notice when another person becomes
        // current.
        SqlQuery q = PersonDetailRows(program_.mainDb(), setup_.detail, form_.CurrentAgentKey.toLongLong());
        grid->load(q);
    } catch (const AppError& e) {
        ShowListLoadFailure(program_, grid, "Loading a person's contacts or other data", e);
        return;
    }
    // Only after a successful load, because the row to return to has to be among the new rows.
    // Callers without a key, as after deleting, skip this.
    if (keepKey.isValid())
        grid->setCurrentKey(keepKey);
}

void PairBookPage::viewing()
{
    pattern->viewing();
}

QString PairBookPage::second() const
{
    // An editable combo box answers the typed text here, also when it is not one of the listed
    // kinds.
    return secondCombo ? secondCombo->currentText() : secondEditor->text();
}

void PairBookPage::loadRow(bool enable)
{
    // Without a current row the editors and the remembered key stay as they are.
    const int row = grid->currentRow();
    if (row < 0)
        return;
    valueEditor->setText(grid->value(row, setup_.valueField).toString());
    const QString secondValue = grid->value(row, setup_.secondField).toString();
    // setEditText shows the stored text even if the list of kinds no longer holds it, where
    // selecting by item would lose it.
    if (secondCombo)
        secondCombo->setEditText(secondValue);
    else
        secondEditor->setText(secondValue);
    // The pattern gets the key of the row whose texts are now in the editors. Replace and Delete
    // ask it for that key and not for the grid's current row, so they act on what the user sees in
    // the editors.
    pattern->rowLoaded(grid->key(row), enable);
}

void PairBookPage::NewClick()
{
    // Nothing is written yet; the row is inserted by SaveClick.
    pattern->startAdding();
}

void PairBookPage::SaveClick()
{
    try {
        // The insert runs first, as the argument, and its new key becomes the row to select after
        // the reload. load handles its own errors, so the catch below is for the insert.
        load(AddPersonDetail(program_.mainDb(), setup_.detail, form_.CurrentAgentKey.toLongLong(), valueEditor->text(),
                             second()));
    } catch (const AppError& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    form_.ViewingState();
}

void PairBookPage::ReplaceClick()
{
    const QVariant key = pattern->loadedKey();
    // No valid key means that no row has been loaded into the editors, so there is nothing to
    // replace.
    if (!key.isValid())
        return;
    try {
        ReplacePersonDetail(program_.mainDb(), setup_.detail, key.toLongLong(), form_.CurrentAgentKey.toLongLong(),
                            valueEditor->text(), second());
    } catch (const AppError& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    // The same key is selected again, because the list is sorted by the first text and the changed
    // row may now stand elsewhere.
    load(key);
    form_.ViewingState();
}

void PairBookPage::DeleteClick()
{
    const QVariant key = pattern->loadedKey();
    // The question is asked only when a row is loaded, and only the answer 1 deletes. Any other
    // answer leaves the row alone, but still goes on to the viewing state below.
    if (key.isValid() && AskQuestion(program_, setup_.deleteQuestion, QuestionYesCancel) == 1) {
        try {
            DeletePersonDetail(program_.mainDb(), setup_.detail, key.toLongLong());
        } catch (const AppError& e) {
            program_.dialogs().showError(this, e);
            return;
        }
        // No key is passed, since the row that was current no longer exists.
        load();
    }
    form_.ViewingState();
}

// ---------------------------------------------------------------------------------------------------------------
// PersonsPage

PersonsPage::PersonsPage(Program& program, ReferenceBooksWindow& form, QWidget* parent)
    : QWidget(parent), program_(program), form_(form)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("cxPageControl2"));
    layout->addWidget(pages);
    // The order of these three calls gives the tab numbers 0, 1 and 2, which PagesChange and
    // loadCurrentInner compare against. A page put in between would shift them.
    QWidget* main = addTabPage(pages, "tabPersonMain", QStringLiteral("Основные"));
    QWidget* contactsPage = addTabPage(pages, "tabPersonContacts", QStringLiteral("Контакты"));
    QWidget* otherPage = addTabPage(pages, "tabPersonOther", QStringLiteral("Прочее"));

    // "Основные": header, hints, list, editors, tool bar.
    auto* mainLayout = static_cast<QVBoxLayout*>(main->layout());
    lblAgentHeader = new QLabel(main);
    lblAgentHeader->setObjectName(QStringLiteral("lblAgentHeader"));
    mainLayout->addWidget(lblAgentHeader);
    auto* filterHint = new QLabel(FilterPercentHint(), main);
    filterHint->setObjectName(QStringLiteral("lblFilterHint"));
    filterHint->setWordWrap(true);
    mainLayout->addWidget(filterHint);
    lblMultiHint = new QLabel(
        QStringLiteral("Для выделения более одного сотрудника, держите нажатой кнопку CTRL на клавиатуре"), main);
    lblMultiHint->setObjectName(QStringLiteral("lblMultiHint"));
    // Stays hidden until setMultiSelect(true), as the CTRL advice makes no sense while one row at
    // most can be selected.
    lblMultiHint->hide();
    mainLayout->addWidget(lblMultiHint);

    gridAgents = new Grid(main);
    gridAgents->setObjectName(QStringLiteral("gridAgents"));
    gridAgents->setKeyField(QStringLiteral("Код"));
    // The field names must equal the column aliases of PersonRows: INNSTR is the alias of the
    // organization's INN, and DOP1 is shown as the department. The number is the column's width.
    const struct {
        const char* name;
        const char* field;
        const char* caption;
        int width;
    } columns[] = {
        {"colAgName", "AG_NAME", "ФИО", 200},
        {"colAgDolg", "AG_DOLG", "Должность", 140},
        {"colAgDepartment", "DOP1", "Подразделение", 140},
        {"colAgOrg", "AG_ORG", "Организация", 180},
        {"colInn", "INNSTR", "Код (ИНН)", 110},
        {"colAdressFact", "ADRESS_FACT", "Фактический адрес", 180},
        {"colAdressUr", "ADRESS_UR", "Юридический адрес", 180},
        {"colAdressPocht", "ADRESS_POCHT", "Почтовый адрес", 180},
        {"colMainMail", "MAIN_MAIL", "Основной e-mail", 150},
        {"colUserName", "USER_NAME", "Пользователь", 130},
        {"colKod", "Код", "Код", 60},
        {"colAgOrgId", "AG_ORG_ID", "AG_ORG_ID", 60},
    };
    // Field and caption go through fromUtf8 because some of them are Cyrillic; the object names
    // are plain ASCII.
    for (const auto& c : columns)
        gridAgents->addColumn(QString::fromLatin1(c.name), QString::fromUtf8(c.field), QString::fromUtf8(c.caption),
                              GridColumn::Kind::Text, c.width);
    mainLayout->addWidget(gridAgents, 1);

    auto* editorPanel = new QWidget(main);
    editorPanel->setObjectName(QStringLiteral("panelAgentEdit"));
    auto* fields = new QGridLayout(editorPanel);
    fields->setContentsMargins(0, 0, 0, 0);
    edtAgName = new QLineEdit(editorPanel);
    edtAgName->setObjectName(QStringLiteral("edtAgName"));
    // Also hands back the action of the button inside the editor, so this has to run before
    // actChooseOrg is connected below. The same holds for edtAgUser and actChooseUser.
    edtAgOrg = buttonEdit(editorPanel, QStringLiteral("edtAgOrg"), QStringLiteral("actChooseOrg"), &actChooseOrg);
    // The list is filled later by fillChoiceLists. A text outside it is accepted too, and
    // SavePerson then adds it to the book.
    cbAgDepartment = freeCombo(editorPanel, QStringLiteral("cbAgDepartment"));
    cbAgPosition = freeCombo(editorPanel, QStringLiteral("cbAgPosition"));
    edtAgMail = new QLineEdit(editorPanel);
    edtAgMail->setObjectName(QStringLiteral("edtAgMail"));
    edtAgUser = buttonEdit(editorPanel, QStringLiteral("edtAgUser"), QStringLiteral("actChooseUser"), &actChooseUser);
    fields->addWidget(label(editorPanel, QStringLiteral("ФИО")), 0, 0);
    fields->addWidget(edtAgName, 0, 1);
    fields->addWidget(label(editorPanel, QStringLiteral("Организация")), 0, 2);
    fields->addWidget(edtAgOrg, 0, 3);
    fields->addWidget(label(editorPanel, QStringLiteral("Подразделение")), 1, 0);
    fields->addWidget(cbAgDepartment, 1, 1);
    fields->addWidget(label(editorPanel, QStringLiteral("Должность")), 1, 2);
    fields->addWidget(cbAgPosition, 1, 3);
    fields->addWidget(label(editorPanel, QStringLiteral("Основной e-mail")), 2, 0);
    fields->addWidget(edtAgMail, 2, 1);
    fields->addWidget(label(editorPanel, QStringLiteral("Привязан к пользователю")), 2, 2);
    fields->addWidget(edtAgUser, 2, 3);
    // The casts give the list one element type; with mixed pointer types the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(edtAgName), static_cast<QWidget*>(cbAgDepartment),
                       static_cast<QWidget*>(cbAgPosition), static_cast<QWidget*>(edtAgMail)})
        DropApostrophe(w);
    mainLayout->addWidget(editorPanel);

    QFrame* bar = makeBar(main, QStringLiteral("toolBarAgents"));
    btnAgentChoose =
        toolBarButton(bar, QStringLiteral("btnAgentChoose"), QStringLiteral("Выбрать"), BarButtonLook::TextOnly);
    QWidget* adding = buttonGroup(bar, QStringLiteral("panelAgentButtons"));
    btnAgentNew =
        toolBarButton(adding, QStringLiteral("btnAgentNew"), QStringLiteral("Новый"), BarButtonLook::TextOnly);
    btnAgentCancel =
        toolBarButton(adding, QStringLiteral("btnAgentCancel"), QStringLiteral("Отмена"), BarButtonLook::TextOnly);
    btnAgentSave =
        toolBarButton(adding, QStringLiteral("btnAgentSave"), QStringLiteral("Сохранить"), BarButtonLook::TextOnly);
    // Placed inside the group of the adding buttons, so hiding that outer group hides Replace and
    // Delete with it.
    QWidget* change = buttonGroup(adding, QStringLiteral("panelAgentChange"));
    btnAgentReplace =
        toolBarButton(change, QStringLiteral("btnAgentReplace"), QStringLiteral("Заменить"), BarButtonLook::TextOnly);
    btnAgentDelete =
        toolBarButton(change, QStringLiteral("btnAgentDelete"), QStringLiteral("Удалить"), BarButtonLook::TextOnly);
    helpBarButton(program_, bar, QStringLiteral("btnAgentHelp"), "KontrSpr");
    finishBar(bar);
    mainLayout->addWidget(bar);
    auto* hint = new QLabel(main);
    hint->setObjectName(QStringLiteral("lblAgentHint"));
    mainLayout->addWidget(hint);

    pattern = new EditPattern({btnAgentNew, btnAgentCancel, btnAgentSave, btnAgentReplace, btnAgentDelete, hint}, this);
    // The text and the key are cleared together. QLineEdit::clear does not emit textEdited, so the
    // connection that resets orgKey_ would not run, and a new person would be saved under the
    // organization of the row loaded before.
    pattern->addEditor(edtAgOrg, [this] {
        edtAgOrg->clear();
        orgKey_ = 0;
    });
    pattern->addEditor(edtAgName);
    pattern->addEditor(cbAgPosition);
    pattern->addEditor(cbAgDepartment, true);
    pattern->addEditor(edtAgMail);
    // Clears the user's key along with the name, for the same reason as the organization's.
    pattern->addEditor(edtAgUser, [this] {
        edtAgUser->clear();
        userKey_ = 0;
    });

    // "Контакты" and "Прочее".
    PairBookPageSetup c;
    c.prefix = QStringLiteral("Contact");
    c.barName = QStringLiteral("toolBarContacts");
    c.valueEditorName = QStringLiteral("edtContact");
    c.secondEditorName = QStringLiteral("cbContactKind");
    c.valueField = QStringLiteral("CONT_AG");
    c.secondField = QStringLiteral("AG_COUNT");
    c.valueCaption = QStringLiteral("Контакт");
    c.secondCaption = QStringLiteral("Тип контакта");
    c.valueEditorCaption = QStringLiteral("Контакт");
    c.secondEditorCaption = QStringLiteral("Тип");
    // fillChoiceLists fills contacts->secondCombo without a check, so the contacts page has to
    // keep a combo box here.
    c.secondIsCombo = true;
    // Selects the AG_CONT statements of the store. The value and second fields set above must be
    // columns of that query, just as PARAM and OPISANIE belong to PersonDetail::Other.
    c.detail = PersonDetail::Contacts;
    c.deleteQuestion = QStringLiteral("Удалить контакт?");
    contacts = new PairBookPage(program_, form_, c, contactsPage);
    contactsPage->layout()->addWidget(contacts);

    PairBookPageSetup o;
    o.prefix = QStringLiteral("Other");
    o.barName = QStringLiteral("toolBarOther");
    o.valueEditorName = QStringLiteral("edtOtherValue");
    o.secondEditorName = QStringLiteral("edtOtherDescription");
    o.valueField = QStringLiteral("PARAM");
    o.secondField = QStringLiteral("OPISANIE");
    o.valueCaption = QStringLiteral("Значение");
    o.secondCaption = QStringLiteral("Описание");
    o.valueEditorCaption = QStringLiteral("Значение");
    o.secondEditorCaption = QStringLiteral("Описание");
    o.detail = PersonDetail::Other;
    o.deleteQuestion = QStringLiteral("Удалить запись?");
    other = new PairBookPage(program_, form_, o, otherPage);
    otherPage->layout()->addWidget(other);

    // Connected only after the pages are in place: QTabWidget emits currentChanged when its first
    // page arrives, and PagesChange would then run before the grid and the inner pages exist.
    connect(pages, &QTabWidget::currentChanged, this, &PersonsPage::PagesChange);
    connect(gridAgents, &Grid::rowClicked, this, &PersonsPage::RowClick);
    // Clicks and keyboard moves end in the same loadRow, so unlike on the inner pages both pass
    // true to the pattern.
    onKeyboardMove(gridAgents, [this] { loadRow(); });
    // A double click is the same as the choose button: it hands over the person and closes the
    // window.
    onDoubleClick(gridAgents, [this] { ChooseClick(); });
    connect(btnAgentChoose, &QToolButton::clicked, this, &PersonsPage::ChooseClick);
    connect(btnAgentNew, &QToolButton::clicked, this, &PersonsPage::NewClick);
    connect(btnAgentCancel, &QToolButton::clicked, &form_, &ReferenceBooksWindow::ViewingState);
    connect(btnAgentSave, &QToolButton::clicked, this, &PersonsPage::SaveClick);
    connect(btnAgentReplace, &QToolButton::clicked, this, &PersonsPage::ReplaceClick);
    connect(btnAgentDelete, &QToolButton::clicked, this, &PersonsPage::DeleteClick);
    connect(actChooseOrg, &QAction::triggered, this, &PersonsPage::ChooseOrgClick);
    connect(actChooseUser, &QAction::triggered, this, &PersonsPage::ChooseUserClick);
    // A key goes with the text it was chosen or loaded with; typing another text drops it.
    connect(edtAgOrg, &QLineEdit::textEdited, this, [this] { orgKey_ = 0; });
    // textEdited is emitted for typing only. The setText calls in loadRow and in the choosers
    // therefore leave the keys alone, while textChanged would drop a key that goes with its text.
    connect(edtAgUser, &QLineEdit::textEdited, this, [this] { userKey_ = 0; });

    setMultiSelect(false);
    pattern->viewing();
    showHeaderNotChosen();
}

void PersonsPage::showHeaderNotChosen()
{
    lblAgentHeader->setText(QStringLiteral("Не выбран контрагент"));
}

void PersonsPage::setMultiSelect(bool multiple)
{
    // Remembered for ChooseClick, which fills SogMem only in this mode. The selection mode, the
    // flag and the hint change together, so switch the mode through this method only.
    multiple_ = multiple;
    gridAgents->view()->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
    lblMultiHint->setVisible(multiple);
}

void PersonsPage::viewing()
{
    pattern->viewing();
}

void PersonsPage::fillChoiceLists()
{
    // One try covers the three lists, so a failure leaves the remaining ones as they were. It is
    // only logged: the combo boxes also take typed text, and the page can be used without the
    // suggestions.
    try {
        setComboTexts(contacts->secondCombo, ContactKindNames(program_));
        setComboTexts(cbAgPosition, PositionNames(program_));
        setComboTexts(cbAgDepartment, DepartmentNames(program_));
    } catch (const AppError& e) {
        logCaught("Filling the persons' choice lists", e);
    }
}

void PersonsPage::loadPersons(const QVariant& keepKey)
{
    try {
        // The query is opened and read inside the try, because either step can fail. A failure
        // returns before the selection below.
        SqlQuery q = PersonRows(program_.mainDb());
        gridAgents->load(q);
    } catch (const AppError& e) {
        ShowListLoadFailure(program_, gridAgents, "Loading the persons", e);
        return;
    }
    // Selects the person that was just saved or changed; callers that pass no key leave the
    // selection to the grid.
    if (keepKey.isValid())
        gridAgents->setCurrentKey(keepKey);
}

void PersonsPage::loadCurrentInner()
{
    // On the main page neither branch applies and nothing is reloaded, since that list is read by
    // loadPersons.
    if (pages->currentIndex() == 1)
        contacts->load();
    else if (pages->currentIndex() == 2)
        other->load();
}

void PersonsPage::PagesChange(int index)
{
    // setCurrentIndex below emits currentChanged at once and so enters this method again; the flag
    // makes that inner call do nothing.
    if (switching_)
        return;
    // Editing is ended before another page appears, so a half-typed entry does not stay open
    // behind it.
    form_.ViewingState();
    if (index == 0) {
        loadPersons();
        return;
    }
    // Contacts and other data need an owner. If the contacts tab is opened before any person was
    // loaded, the main tab is put back, the nested call returns at the guard, and the list is
    // loaded once from here.
    if (form_.CurrentAgentKey.isEmpty()) {
        switching_ = true;
        pages->setCurrentIndex(0);
        switching_ = false;
        loadPersons();
        // Shown last, so that the main page with its list is already in view behind the message.
        program_.dialogs().message(
            &form_, QStringLiteral("Данные можно добавить для определённого отправителя (получателя). Выберите или "
                                   "создайте отправителя (получателя) на вкладке \"Основные\""));
        return;
    }
    (index == 1 ? contacts : other)->load();
}

void PersonsPage::loadRow()
{
    const int row = gridAgents->currentRow();
    if (row < 0)
        return;
    const QVariant key = gridAgents->key(row);
    // Kept as text and turned back into a number by the inner pages. It is set for each loaded
    // row, which is what makes their tabs available.
    form_.CurrentAgentKey = key.toString();
    lblAgentHeader->setText(text(gridAgents, row, "AG_ORG") + QLatin1Char(' ') + text(gridAgents, row, "AG_NAME"));
    edtAgOrg->setText(text(gridAgents, row, "AG_ORG"));
    // An AG_ORG_ID of null or 0 gives 0. If such a person is then replaced, SavePerson looks the
    // organization's name up in ORGS, or adds it when the name is new and not blank.
    orgKey_ = number(gridAgents, row, "AG_ORG_ID");
    edtAgName->setText(text(gridAgents, row, "AG_NAME"));
    // setEditText shows a position even when the list lacks it, and fields() reads it back
    // unchanged.
    cbAgPosition->setEditText(text(gridAgents, row, "AG_DOLG"));
    cbAgDepartment->setEditText(text(gridAgents, row, "DOP1"));
    edtAgMail->setText(text(gridAgents, row, "MAIN_MAIL"));
    edtAgUser->setText(text(gridAgents, row, "USER_NAME"));
    userKey_ = number(gridAgents, row, "USER_ID");
    // Comes last, when the editors and both keys already belong to this row, since from here on
    // Replace and Delete work with the key.
    pattern->rowLoaded(key, true);
}

void PersonsPage::RowClick()
{
    loadRow();
}

void PersonsPage::NewClick()
{
    // Adding starts here, but the person is written by SaveClick from whatever the editors hold
    // then.
    pattern->startAdding();
}

PersonFields PersonsPage::fields() const
{
    // Each key travels with the text it belongs to. With orgKey 0 the typed organization is
    // matched by name; with another value SavePerson stores that key and does no lookup.
    PersonFields f;
    f.name = edtAgName->text();
    f.org = edtAgOrg->text();
    f.department = cbAgDepartment->currentText();
    f.position = cbAgPosition->currentText();
    f.mail = edtAgMail->text();
    f.userName = edtAgUser->text();
    f.orgKey = orgKey_;
    f.userKey = userKey_;
    return f;
}

void PersonsPage::SaveClick()
{
    qint64 key = 0;
    try {
        // The key 0 asks SavePerson for a new person, even if the editors were filled from an
        // existing row before.
        key = SavePerson(program_, 0, fields());
    } catch (const AppError& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    // Reloaded with the new key, so the added person becomes current wherever its name sorts in
    // the list.
    loadPersons(key);
    form_.ViewingState();
}

void PersonsPage::ReplaceClick()
{
    // The person whose row filled the editors, which need not be derived from the grid's selection
    // at this moment.
    const QVariant key = pattern->loadedKey();
    if (!key.isValid())
        return;
    try {
        SavePerson(program_, key.toLongLong(), fields());
    } catch (const AppError& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    loadPersons(key);
    form_.ViewingState();
}

void PersonsPage::DeleteClick()
{
    const QVariant key = pattern->loadedKey();
    // Nothing happens with an empty list or when no row was loaded, so DeletePerson always gets a
    // key that came from a row.
    if (gridAgents->rowCount() == 0 || !key.isValid())
        return;
    try {
        DeletePerson(program_, key.toLongLong());
    } catch (const AppError& e) {
        program_.dialogs().showError(this, e);
        return;
    }
    loadPersons();
    form_.ViewingState();
}

void PersonsPage::ChooseClick()
{
    const int row = gridAgents->currentRow();
    // 0 tells the caller that no person was picked. The other Picked fields are written only when
    // there is a current row.
    form_.PickedPersonKey = row < 0 ? 0 : gridAgents->key(row).toLongLong();
    if (multiple_) {
        // Emptied first, so that a second choice in the same window does not add to the earlier
        // one.
        form_.SogMem.clear();
        // The selected rows and the current row are separate: with rows 2 and 4 selected and 4
        // current, SogMem gets both persons, while the Picked fields describe row 4.
        for (int r : gridAgents->selectedRows()) {
            SogMemRow m;
            m.AG_KOD = gridAgents->key(r).toLongLong();
            m.AG_ORG_KOD = number(gridAgents, r, "AG_ORG_ID");
            m.AG_NAME = text(gridAgents, r, "AG_NAME");
            m.AG_ORG = text(gridAgents, r, "AG_ORG");
            m.AG_DOLG = text(gridAgents, r, "AG_DOLG");
            m.AG_PODRADEL = text(gridAgents, r, "DOP1");
            form_.SogMem.push_back(m);
        }
    }
    if (row >= 0) {
        form_.PickedOrgKey = number(gridAgents, row, "AG_ORG_ID");
        form_.PickedName = text(gridAgents, row, "AG_NAME");
        form_.PickedOrg = text(gridAgents, row, "AG_ORG");
        form_.PickedPosition = text(gridAgents, row, "AG_DOLG");
        form_.PickedDepartment = text(gridAgents, row, "DOP1");
    }
    // Called after all results are stored, since the caller may read them as soon as the window
    // closes.
    form_.accept();
}

void PersonsPage::ChooseOrgClick()
{
    QObject* answer = nullptr;
    if (!showChooser(program_, QStringLiteral("TORGS"), &answer))
        return;
    const qint64 key = answer->property("ChosenOrgKey").toLongLong();
    // Without a chosen organization both the text and the key in the editor stay as they were.
    if (key == 0)
        return;
    // setText does not emit textEdited, so the key set next is not reset. SavePerson will then use
    // this key as it is, without searching by name.
    edtAgOrg->setText(answer->property("ChosenOrgName").toString());
    orgKey_ = key;
}

void PersonsPage::ChooseUserClick()
{
    const ChosenRecord chosen = program_.use<UserChooser>().ChooseUser();
    // As with the organization, a key of 0 means nothing was chosen and the linked user stays
    // unchanged.
    if (chosen.key == 0)
        return;
    edtAgUser->setText(chosen.name);
    // Stored with the name so that both reach SavePerson; typing over the name later resets the
    // key to 0.
    userKey_ = chosen.key;
}
