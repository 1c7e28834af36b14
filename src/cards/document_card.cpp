/*
 * Runs the window of one document, internal or correspondence, and joins the sections that make up
 * its tabs. The CardKind decides which sections are built and which register's rules apply.
 * setDocument gives the keys, then FormShow reads the row into document_, loads the sections from
 * it and applies the rights last. Saving collects the inputs of the main section and hands them to
 * CardStore together with the row as first read, and the outcome decides whether the card counts
 * as saved. Closing runs through closeEvent, which asks if needed, writes the read marks and
 * announces a saved document.
 */
#include "cards/document_card.h"

#include "cards/card_report.h"
#include "cards/card_store.h"
#include "cards/doc_templates.h"
#include "core/entry_points.h"

#include "cards/message_reg.h"
#include "cards/params_editor.h"
#include "cards/read_marks.h"
#include "cards/section_access.h"
#include "cards/section_files.h"
#include "cards/section_journal.h"
#include "cards/section_lines.h"
#include "cards/section_links.h"
#include "cards/section_main.h"
#include "cards/section_other.h"
#include "cards/section_params.h"
#include "cards/section_reminders.h"
#include "cards/section_senders.h"
#include "cards/tab_settings.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform_ui/tool_bar_button.h"
#include "platform_ui/typed_inputs.h"
#include "platform_ui/window_finish.h"
#include "refbooks/document_types.h"
#include "refbooks/reference_books.h"
#include "refbooks/statuses_window.h"
#include "registers/access_rules.h"
#include "registers/param_columns.h"
#include "registers/register_lists.h"
#include "users/user_rights.h"
#include "platform_ui/standard_icons.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the grandparent of a
// page. For a widget without a parent the first cast gives null, and the second test is not
// reached.
bool isTabPage(QWidget* w)
{
    return qobject_cast<QStackedWidget*>(w->parentWidget())
        && qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
}

}  // namespace

// Answers false when the work failed and the error was shown; values set inside the work must not
// be relied on then.
template <class F>
bool DocumentCard::guarded(F&& work)
{
    return showingErrors(program_.dialogs(), this, std::forward<F>(work));
}

DocumentCard::DocumentCard(Program& program, const CardKind& kind, QWidget* parent)
    : QDialog(parent), program_(program), kind_(kind)
{
    // FormCreate.
    setObjectName(kind.windowName);
    setWindowTitle(kind.designCaption);
    setAcceptDrops(true);
    resize(1000, 700);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("toolBarCard"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    saveButton = new QPushButton(QStringLiteral("Сохранить"), bar);
    saveButton->setObjectName(QStringLiteral("cxButton1"));
    barLayout->addWidget(saveButton);
    // resetRightControls finds controls by object name, so changing a name here would detach the
    // control from any right that names it.
    saveAndClose =
        toolBarButton(bar, kind.info->isInternal() ? QStringLiteral("RzToolButton37") : QStringLiteral("RzToolButton43"),
                      QStringLiteral("Сохранить и закрыть"), BarButtonLook::FramedTextOnly);
    cardReportButton = toolBarButton(bar, QStringLiteral("btn_doc_card"), QStringLiteral("Карточка документа"),
                                     BarButtonLook::FramedTextOnly);
    templatesButton = toolBarButton(
        bar, QStringLiteral("btnDocTemplates"),
        kind.info->isInternal() ? QStringLiteral("Шаблоны документов") : QStringLiteral("Шаблоны документов и конвертов"),
        BarButtonLook::FramedTextOnly);
    paramsButton =
        toolBarButton(bar, kind.info->isInternal() ? QStringLiteral("RzToolButton29") : QStringLiteral("RzToolButton33"),
                      QStringLiteral("Пользовательские параметры"), BarButtonLook::FramedTextOnly);
    tabSettingsButton = toolBarButton(bar, QStringLiteral("RzToolButton44"), QStringLiteral("Настройка интерфейса"),
                                      BarButtonLook::FramedTextOnly);
    barLayout->addStretch(1);
    auto* help = toolBarButton(bar, QStringLiteral("btnHelpCard"), QString(), BarButtonLook::FramedTextOnly);
    help->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    help->setToolTip(kind.cardHelpKey);
    help->setProperty("helpKey", kind.cardHelpKey);
    connect(help, &QToolButton::clicked, this, [this, help] { ShowHelpFor(program_, help); });
    closeButton = new QPushButton(QStringLiteral("Закрыть"), bar);
    closeButton->setObjectName(QStringLiteral("cxButton2"));
    // Push buttons in a QDialog are auto-default, so Enter in an input field could press one.
    // Turned off for both, so that Enter neither saves nor closes.
    closeButton->setAutoDefault(false);
    saveButton->setAutoDefault(false);
    barLayout->addWidget(closeButton);
    layout->addWidget(bar);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("cxPageControl1"));
    layout->addWidget(pages, 1);
    // Must come before the connections below, which use mainSection and its widgets.
    buildSections();

    connect(saveButton, &QPushButton::clicked, this, &DocumentCard::saveDocument);
    connect(saveAndClose, &QToolButton::clicked, this, &DocumentCard::saveAndCloseDocument);
    connect(mainSection->typeChooserButton, &QToolButton::clicked, this, &DocumentCard::chooseType);
    // currentTextChanged also comes while the user types and when code sets the text; activated
    // comes only when the user picks from the list. So the number is offered on a change of text,
    // and the type's access defaults are applied on a pick.
    connect(mainSection->typeCombo, &QComboBox::currentTextChanged, this, &DocumentCard::offerTypeNumber);
    connect(mainSection->typeCombo, &QComboBox::activated, this, &DocumentCard::applyTypeOfList);
    connect(mainSection->statusButton, &QAction::triggered, this, &DocumentCard::chooseStatus);
    if (kind.info->isInternal()) {
        connect(mainSection->initiatorButton, &QAction::triggered, this,
                &DocumentCard::chooseInitiator);
        connect(mainSection->executorButton, &QAction::triggered, this,
                &DocumentCard::chooseExecutor);
    }
    connect(tabSettingsButton, &QToolButton::clicked, this, &DocumentCard::editTabSettings);
    connect(cardReportButton, &QToolButton::clicked, this, &DocumentCard::showCardReport);
    connect(templatesButton, &QToolButton::clicked, this, &DocumentCard::openTemplates);
    connect(paramsButton, &QToolButton::clicked, this, &DocumentCard::editParamDefinitions);
    connect(closeButton, &QPushButton::clicked, this, &DocumentCard::askAndClose);
    // Connected after the tabs are built: adding the first tab already changes the current index
    // and would run tabChanged too early.
    connect(pages, &QTabWidget::currentChanged, this, &DocumentCard::tabChanged);
    FinishWindow(this);
}

DocumentCard::~DocumentCard() = default;

void DocumentCard::showCardReport() { ShowCardReport(program_, *this); }

void DocumentCard::openTemplates()
{
    program_.windows().find<DocumentTemplatesDialog>()->OpenDocTemplates(document_.code, kind_.info->reg);
}

// The tabs take the order of kind_.sections. Main must come before the sections that are given its
// number or date field, because mainSection is used while they are being built.
void DocumentCard::buildSections()
{
    for (const CardSectionInfo& info : kind_.sections) {
        CardSection* s = nullptr;
        switch (info.id) {
        case CardSectionId::Main: s = mainSection = new MainSection(program_, kind_, pages); break;
        case CardSectionId::Senders: {
            auto* senders = new SendersSection(program_, kind_, pages);
            // The section gets a function rather than a flag, so the registration lock is read
            // from the database at the moment it is asked for.
            senders->hooks = {[this] { return registrationFree(); }, mainSection->editNumber};
            connect(senders, &SendersSection::resetRequested, this, &DocumentCard::ChangeEditState);
            s = senders;
            break;
        }
        case CardSectionId::Approvals:
        case CardSectionId::Executions: {
            // One class serves both approvals and executions; the flag tells it which.
            auto* lines = new LinesSection(program_, kind_, info.id == CardSectionId::Executions, pages);
            lines->setCardFields(mainSection->editNumber, mainSection->editDate);
            if (kind_.info->isInternal())
                connect(lines, &LinesSection::resetRequested, this, &DocumentCard::ChangeEditState);
            s = lines;
            break;
        }
        case CardSectionId::Params: s = new ParamsSection(program_, kind_, pages); break;
        case CardSectionId::Files: {
            auto* files = new FilesSection(program_, kind_, pages);
            files->setNumberField(mainSection->editNumber);
            s = files;
            break;
        }
        case CardSectionId::Other: {
            auto* other = new OtherSection(program_, kind_, pages);
            other->hooks = {[this] { return registrationFree(); }, mainSection->editNumber};
            connect(other, &OtherSection::resetRequested, this, &DocumentCard::ChangeEditState);
            s = other;
            break;
        }
        case CardSectionId::Access: {
            auto* access = new AccessSection(program_, kind_, pages);
            access->setNumberField(mainSection->editNumber);
            access->registrationLockTest = [this] { return registrationFree(); };
            s = access;
            break;
        }
        case CardSectionId::Links: {
            auto* links = new LinksSection(program_, kind_, pages);
            links->hooks.numberField = mainSection->editNumber;
            s = links;
            break;
        }
        case CardSectionId::Reminders: {
            auto* reminders = new RemindersSection(program_, kind_, pages);
            reminders->setCardFields(mainSection->editNumber, mainSection->editDate);
            if (kind_.info->isInternal()) {
                // The keys are fetched through functions when needed, because the user can choose
                // another initiator or executor after the card is loaded.
                reminders->initiatorKey = [this] { return mainSection->personKey(mainSection->initiatorField); };
                reminders->executorKey = [this] { return mainSection->personKey(mainSection->executorField); };
            }
            s = reminders;
            break;
        }
        case CardSectionId::Journal: s = new JournalSection(program_, kind_, pages); break;
        }
        sections_ << s;
        pages->addTab(s, info.caption);
    }
    // This tab stays hidden: the parameters are edited through the editor of the main section.
    // applyRights hides it again, since ApplyTabSettings may have made it visible.
    pages->setTabVisible(pages->indexOf(tab(CardSectionId::Params)), false);
    // The internal card's "Прочее" resets the editors after its export.
    if (kind_.info->isInternal())
        connect(section(CardSectionId::Other), &CardSection::exported, this, &DocumentCard::ChangeEditState);
}

// Null when the kind has no such section.
CardSection* DocumentCard::section(CardSectionId id) const
{
    for (CardSection* s : sections_)
        if (s->id() == id)
            return s;
    return nullptr;
}

QWidget* DocumentCard::tab(CardSectionId id) const
{
    return section(id);
}

bool DocumentCard::tabShown(CardSectionId id) const
{
    QWidget* page = tab(id);
    return page && pages->isTabVisible(pages->indexOf(page));
}

// Only remembers the keys. The old row stays in document_ until FormShow reads the new one.
void DocumentCard::setDocument(qint64 code, const QString& stringKey)
{
    document_.code = code;
    document_.stringKey = stringKey;
}

// Changing the parent hides a widget in Qt, so the card has to be shown again afterwards. The
// layout test keeps a second call with the same host from adding it twice.
void DocumentCard::embed(QWidget* host, Mode mode)
{
    mode_ = mode;
    host_ = host;
    setParent(host, Qt::Widget);
    if (host->layout() && host->layout()->indexOf(this) < 0)
        host->layout()->addWidget(this);
    if (mode == Mode::QuickView) {
        saveAndClose->hide();
        closeButton->hide();
    }
}

// Throws on a database error, so callers run it inside guarded. An empty row means the document no
// longer exists.
void DocumentCard::readRow()
{
    document_.row = CardStore(program_, kind_).readDocument(document_.code);
}

// Also serves to load the card again: changedByOther calls it to replace the user's inputs with
// the stored values.
void DocumentCard::FormShow()
{
    if (kind_.info->isInternal()) {
        savedFlag = false;
        pages->setCurrentIndex(0);
        mainSection->innerPages->setCurrentIndex(0);
    }
    // Tab settings come before the rights, because they make tabs visible again; in the other
    // order a tab hidden by a right could reappear.
    ApplyTabSettings();
    gone_ = false;
    bool read = false;
    guarded([&] {
        readRow();
        // Tells a failed read from a missing document. After a read error the row may be empty
        // too, but the error has been shown and the document must not be reported as deleted. It
        // is set before openDocument, so a failure in loading the sections does not undo it.
        read = true;
        openDocument();
    });
    // Runs after the row is read, since the author test and the access tab depend on it, and also
    // after a failure, so the card does not keep the rights worked out for an earlier document.
    applyRights();
    if (read && document_.row.isEmpty())
        documentNotFound();
}

void DocumentCard::documentNotFound()
{
    gone_ = true;
    // An opener shows no such card: the word goes over the window the user is in.
    program_.dialogs().message(isVisible() ? static_cast<QWidget*>(this) : program_.windows().main(),
                               QStringLiteral("Документ удалён другим пользователем. Список документов обновлён."));
    if (RegisterLists* lists = MainRegisterLists(program_))
        guarded([&] {
            if (kind_.info->isInternal())
                lists->RefreshDocList();
            else
                lists->RefreshLtrList();
        });
}

void DocumentCard::openDocument()
{
    if (kind_.info->isInternal()) {
        mainSection->fillLists(0);
        mainSection->editNumber->setFocus();
    } else {
        // VIDS "1" selects list kind 1 and any other value kind 2; internal documents use 0.
        // typeKind follows the same rule.
        const bool incoming = document_.text(QStringLiteral("VIDS")) == QLatin1String("1");
        mainSection->fillLists(incoming ? 1 : 2);
    }
    showNumberInTitle();
    mainSection->load(document_);
    mainSection->paramsEditor->load(document_);
    // Taken after the load, so the document's own type counts as already applied, and picking it
    // again does not replace the access list.
    typeApplied_ = mainSection->typeCombo->currentText();
    mainSection->positionFolder(document_);
    mainSection->rememberRead(document_);
    // The main section was loaded above, before the others, and is skipped here so that it is not
    // loaded twice.
    for (CardSection* s : sections_)
        if (s != mainSection)
            s->load(document_);
    if (!kind_.info->isInternal()) {
        mainSection->copyLabelCaptions(RegisterListGrid(program_, Register::Correspondence));
        savedFlag = false;
        ChangeEditState();
        pages->setCurrentIndex(0);
    }
}

// Undoes the effects of an earlier showing, as the same card can be shown again for another
// document. Without it a control once disabled or hidden would stay so.
void DocumentCard::resetRightControls()
{
    for (const RightEffect& e : RightEffects()) {
        if (e.window != kind_.windowName)
            continue;
        auto* w = findChild<QWidget*>(e.control);
        if (!w)
            continue;
        w->setEnabled(true);
        // A tab page is left alone, because QTabWidget decides which page is visible; show() would
        // bring up a page that is not the current one.
        if (!isTabPage(w) && e.action == RightAction::Hide)
            w->show();
    }
}

// The order matters: first the controls are given back, then the rights take them away again. A
// restriction set before resetRightControls could be lost.
void DocumentCard::applyRights()
{
    const CurrentUserRecord& user = program_.CurrentUser;
    authorFlag = !document_.row.isEmpty() && NamesUser(user, document_.text(QStringLiteral("USER_ADD")));
    resetRightControls();

    // "Права доступа": hidden from a user with IS_ACCESS who is not the author (on the internal card not from
    // the administrator either). It never shows a tab the user's settings hide.
    if (!AccessTabAllowed(user, kind_, document_))
        pages->setTabVisible(pages->indexOf(tab(CardSectionId::Access)), false);

    // A user who may not change the document sees its fields without input and cannot save.
    const bool editable = mayEditDocument();
    mainSection->setFieldsReadOnly(!editable);
    // Set before ApplyRightEffectsTo, so a right can still disable the button for a user who may
    // edit.
    saveAndClose->setEnabled(editable);
    ApplyRightEffectsTo(program_, this);
    pages->setTabVisible(pages->indexOf(tab(CardSectionId::Params)), false);
    mainSection->setParamsReadOnly(user.isOn(kind_.paramRestriction));
    // Read-only for either reason: with the parameter restriction on, the editor is locked even
    // when the document may be changed, and with the restriction off it is still locked when the
    // document may not be.
    mainSection->paramsEditor->setReadOnly(mainSection->paramsReadOnly() || !editable);
}

// Sets the visibility of every tab that is not fixed, in both directions, so applyRights must
// follow it. Fixed tabs are known by caption, hidden ones by the object name of the page.
void DocumentCard::ApplyTabSettings()
{
    QStringList hidden;
    // If the read fails, the list stays empty and the tabs that are not fixed are shown.
    guarded([&] { hidden = CardStore(program_, kind_).hiddenTabs(); });
    for (int i = 0; i < pages->count(); ++i) {
        if (IsFixedCardTab(pages->tabText(i)))
            continue;
        pages->setTabVisible(i, !hidden.contains(pages->widget(i)->objectName()));
    }
}

void DocumentCard::ChangeEditState()
{
    for (CardSection* s : sections_)
        s->ChangeEditState();
}

void DocumentCard::tabChanged()
{
    ChangeEditState();
    // Read again at each opening of the tab, so it includes entries written while the card was
    // open.
    if (pages->currentWidget() == tab(CardSectionId::Journal))
        guarded([this] { static_cast<JournalSection*>(section(CardSectionId::Journal))->reload(); });
}

void DocumentCard::editTabSettings()
{
    TabSettingsDialog* settings = program_.windows().find<TabSettingsDialog>();
    if (settings) {
        settings->Card = pages;
        settings->Kind = kind_.info->storedCode;
        program_.dialogs().execModal(*settings);
    }
    // Repeated even if the dialog was cancelled; applyRights comes second to hide again what the
    // settings have just shown.
    ApplyTabSettings();
    applyRights();
}

void DocumentCard::editParamDefinitions()
{
    mainSection->paramsEditor->editDefinitions(document_);
}

// savedFlag lets the card close without a question, and refreshFlag makes FormClose announce the
// change. The row is read again so that the title and the later comparison start from what is
// stored.
void DocumentCard::markSaved()
{
    savedFlag = true;
    refreshFlag = true;
    guarded([this] { readRow(); });
    showNumberInTitle();
}

void DocumentCard::showNumberInTitle()
{
    // The number as stored: after a save that took the type's next number too.
    const QString number = document_.text(QStringLiteral("NOMER_DOC"));
    setWindowTitle(kind_.info->isInternal() ? QStringLiteral("Документ №") + number : QStringLiteral(" ") + number);
}

// The flag is set so that FormCloseQuery, reached through close(), does not ask a second question.
void DocumentCard::askAndClose()
{
    if (AskQuestion(program_, QStringLiteral("Закрыть документ?"), QuestionYesCancel) != 1)
        return;
    savedFlag = true;
    close();
}

bool DocumentCard::FormCloseQuery()
{
    if (savedFlag)
        return true;
    return AskQuestion(program_, QStringLiteral("Закрыть без сохранения?"), QuestionYesCancel) == 1;
}

// Answers false when the read marks could not be written, and closeEvent then keeps the card open.
bool DocumentCard::FormClose()
{
    if (auto* other = section(CardSectionId::Other))
        for (QWidget* w : other->editors())
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                edit->clear();
    authorFlag = false;
    // Hidden until the next FormShow, where the tab settings and applyRights decide anew for the
    // user and document.
    pages->setTabVisible(pages->indexOf(tab(CardSectionId::Access)), false);
    mainSection->clearExecutionMarks();

    const bool marked = guarded([this] {
        WriteReadMarks(program_.mainDb(), kind_, document_.code, document_.stringKey, program_.CurrentUser.UserKey);
    });
    if (!marked)
        return false;

    // Announced once at closing, however many saves were made, and not at all when nothing was
    // saved.
    if (refreshFlag)
        guarded([&] { emit program_.events().documentSaved(kind_.info->reg, document_.code); });
    if (mode_ == Mode::TabPage && host_)
        host_->setProperty("tag", 0);
    return true;
}

// FormClose can show an error message, whose event loop may deliver another close event. closing_
// makes that one be ignored, so the closing steps do not run inside themselves.
void DocumentCard::closeEvent(QCloseEvent* event)
{
    if (closing_ || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    closing_ = true;
    const bool closed = FormClose();
    closing_ = false;
    if (!closed) {
        event->ignore();
        return;
    }
    // The event is not passed on to QDialog::closeEvent, which would call reject(), and reject()
    // here calls close() again. So the result is set by hand.
    setResult(QDialog::Rejected);
    event->accept();
}

void DocumentCard::reject()
{
    // Escape and the close box go through the closing question.
    close();
}

void DocumentCard::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DocumentCard::dropEvent(QDropEvent* event)
{
    // Links that are not local files are dropped: of a file and a web address dropped together,
    // the section gets just the file. With no local file it is not called.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty())
        static_cast<FilesSection*>(section(CardSectionId::Files))->DroppedFiles(paths);
}

// A guest is refused in both registers; the second step asks the view-only right of the card's own
// register. The slots that change the document test this themselves and do not rely on disabled
// controls.
bool DocumentCard::mayEditDocument() const
{
    const CurrentUserRecord& user = program_.CurrentUser;
    if (RightStepHolds(RightStep::RoleGuest, user))
        return false;
    return !RightStepHolds(kind_.info->isInternal() ? RightStep::DocView : RightStep::LtrView, user);
}

// Reads the lock from the database on every call. A failed read counts as not free, so an error
// does not open the way to a change. The user has been told in either case, so callers stop
// without a message of their own.
bool DocumentCard::registrationFree()
{
    bool locked = false;
    if (!guarded([&] {
            locked = RegistrationLockedNow(program_.mainDb(), program_.CurrentUser, kind_, document_.code);
        }))
        return false;
    if (locked)
        ShowMessageReg(program_);
    return !locked;
}

bool DocumentCard::saveDocument()
{
    // 0 takes no number from the document type; the number in the field is saved as it stands.
    return save(0);
}

void DocumentCard::saveAndCloseDocument()
{
    if (!mayEditDocument())
        return;
    // A typed text that is refused keeps the card open for the user to mend it.
    if (!AcceptTypedInputs(program_.dialogs(), mainSection))
        return;
    // The result is not needed: after a successful save savedFlag is set and close() asks nothing.
    // If nothing has been saved since the card was loaded, close() still asks whether to close
    // without saving.
    saveDocument();
    close();
}

// The argument is the key of the type whose next number is to be taken, or 0. Inputs are checked
// before the request is built, and nothing in the card is marked as saved until the store answers
// Saved.
bool DocumentCard::save(qint64 takeTypeNumber)
{
    if (!mayEditDocument() || !AcceptTypedInputs(program_.dialogs(), mainSection))
        return false;
    const QString invalid = mainSection->invalidField();
    if (!invalid.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("\"%1\": введите сумму числом, например 1234,50.").arg(invalid));
        return false;
    }
    // A value still being typed in the parameter editor would otherwise be missing from the save.
    mainSection->paramsEditor->commitPendingEdit();

    CardStore::SaveRequest request;
    request.code = document_.code;
    request.stringKey = document_.stringKey;
    request.takeTypeNumber = takeTypeNumber;
    request.fields = mainSection->fieldInputs();
    // The row and number as first read go along with the new inputs, so that a change made
    // meanwhile by another user can be told from the user's own; the store reports it as Changed.
    request.read = mainSection->asRead().row;
    request.numberAsRead = mainSection->numberAsRead();
    CardParamsEditor* params = mainSection->paramsEditor;
    // Handed to the store to be called with the stored row and the final number, which the card
    // cannot know beforehand when a type number is taken. It works on a copy, so document_ stays
    // as read if the save fails.
    request.writeParams = [this, params](SqliteDb& db, const SqlRows& stored, const QString& number) {
        // The parameters' journal rows name the number being saved.
        CardDocument document = document_;
        document.row = stored;
        const int column = document.row.indexOf(QStringLiteral("NOMER_DOC"));
        if (column >= 0)
            document.row.rows[0][column] = number;
        // Detaches the number field, whose text may still be empty when a number is being taken.
        // The guard attaches it again even if storeValues throws.
        params->setNumberField(nullptr);
        const auto restore = qScopeGuard([this, params] { params->setNumberField(mainSection->editNumber); });
        return params->storeValues(db, document);
    };
    CardStore::SaveResult result;
    const bool written = guarded([&] { result = CardStore(program_, kind_).save(request); });
    if (!written)
        return false;
    // Every outcome but Saved returns here, before markSaved, so the card keeps its closing
    // question and the user's inputs are not recorded as stored.
    switch (result.outcome) {
    case CardStore::Outcome::Saved: break;
    case CardStore::Outcome::Locked: ShowMessageReg(program_); return false;
    case CardStore::Outcome::Gone:
        program_.dialogs().message(this, QStringLiteral("Документ удалён другим пользователем; сохранить его нельзя."));
        return false;
    case CardStore::Outcome::Changed: changedByOther(result.changedColumn, result.changedParam); return false;
    }
    if (!result.takenNumber.isEmpty())
        mainSection->editNumber->setText(result.takenNumber);
    // Comes first because it reads the row again, and rememberSaved must get the new document_ as
    // the base for the next save.
    markSaved();
    mainSection->rememberSaved(result.fields, document_);
    mainSection->paramsEditor->rememberStored();
    return true;
}

// A non-empty parameter name means a parameter was changed, otherwise the column counts. The
// journal is searched for who changed it; if that fails, the error is shown, the mark stays empty
// and the question is still asked.
void DocumentCard::changedByOther(const QString& column, const QString& param)
{
    JournalMark mark;
    guarded([&] {
        if (!param.isEmpty()) {
            mark = LastJournalMark(program_, QString::number(document_.code), kind_.info->cardJournalTag,
                                   {QStringLiteral("Изменение пользовательских параметров внутреннего документа"),
                                    QStringLiteral("Изменение пользовательских параметров корреспонденции")},
                                   QStringLiteral(" изменен параметр ") + param + QLatin1Char(' '));
            return;
        }
        const QString changeText = mainSection->changeTextOfColumn(column);
        if (!changeText.isEmpty())
            mark = LastJournalMark(program_, QString::number(document_.code), kind_.info->cardJournalTag,
                                   {QStringLiteral("Изменение основных параметров внутреннего документа"),
                                    QStringLiteral("Изменение основных параметров корреспонденции")},
                                   changeText);
        if (mark.user.isEmpty())
            mark = CardStore(program_, kind_).lastEditor(document_.code);  // a field the journal does not name
    });
    const QString what = param.isEmpty() ? QStringLiteral("Поле \"%1\"").arg(mainSection->labelOfColumn(column))
                                         : QStringLiteral("Значение параметра \"%1\"").arg(param);
    const QString text = ChangedByOtherText(what, mark)
                         + QStringLiteral("\nОбновить карточку? Ваши изменения будут потеряны.");
    // FormShow discards the inputs and reads the document anew. On any other answer the inputs
    // stay, and a further save sends the same old row for comparison.
    if (AskQuestion(program_, text, QuestionYesCancel) == 1)
        FormShow();
}

int DocumentCard::typeKind() const
{
    if (kind_.info->isInternal())
        return 0;
    return document_.text(QStringLiteral("VIDS")) == QLatin1String("1") ? 1 : 2;
}

// The reference book leaves its choice in PickedTypeName and PickedTypeKey, read after the modal
// window closes; an empty name means nothing was chosen.
void DocumentCard::chooseType()
{
    if (!mayEditDocument() || !program_.windows().find<ReferenceBooksWindow>())
        return;
    ReferenceBooksWindow& books = *program_.windows().find<ReferenceBooksWindow>();
    books.prepareTypes();
    program_.dialogs().execModal(books);
    const QString name = books.PickedTypeName;
    const qint64 key = books.PickedTypeKey;
    if (name.isEmpty())
        return;
    QComboBox* combo = mainSection->typeCombo;
    guarded([&] {
        // Refilling the list changes the combo's text, which would start offerTypeNumber for a
        // type nobody chose. The blocker ends with this block, so setEditText below does signal.
        const QSignalBlocker blocker(combo);
        FillTypeCombo(program_, typeKind(), combo);
    });
    combo->setEditText(name);  // the number offer
    // Called directly, since setting the text in code does not raise the activated signal that
    // leads to applyTypeOfList.
    if (key > 0)
        applyTypeDefaults(key);
}

void DocumentCard::offerTypeNumber()
{
    const QString number = mainSection->editNumber->text();
    // A number is offered only while the field is empty or holds a single space; with "12" in it
    // nothing is asked, so an existing number is not replaced.
    if (!(number.isEmpty() || number == QLatin1String(" ")) || !mayEditDocument())
        return;
    const QString typeName = mainSection->typeCombo->currentText();
    qint64 key = 0;
    const int typeKind = kind_.info->isInternal() ? 0 : document_.text(QStringLiteral("VIDS")).toInt();
    const bool read = guarded([&] { key = CardStore(program_, kind_).autoNumberingType(typeName, typeKind); });
    // registrationFree stands last because it may show a message: the user sees it only for a type
    // that has automatic numbering.
    if (!read || key <= 0 || !registrationFree())
        return;
    if (AskQuestion(program_, QStringLiteral("Сгенерировать номер автоматически? После документ будет сохранен."),
                    QuestionYesNoAsCancel)
        != 1)
        return;
    // Saves the whole card, not just the number; save() puts the number taken into the field.
    save(key);
}

// Key 0 means the name is not a known type, and the access list is then left alone.
void DocumentCard::applyTypeOfList()
{
    const QString typeName = mainSection->typeCombo->currentText();
    if (typeName == typeApplied_ || !mayEditDocument())
        return;
    qint64 key = 0;
    if (!guarded([&] { key = CardStore(program_, kind_).typeKey(typeName); }))
        return;
    if (key != 0)
        applyTypeDefaults(key);
}

// Repeats the tests of applyTypeOfList because chooseType comes here directly. The type is
// remembered only if the access section did replace its list; otherwise picking the same type
// again offers it once more.
void DocumentCard::applyTypeDefaults(qint64 typeKey)
{
    const QString typeName = mainSection->typeCombo->currentText();
    if (typeName == typeApplied_ || !mayEditDocument())
        return;
    auto* access = static_cast<AccessSection*>(section(CardSectionId::Access));
    if (access->replaceWithTypeDefaults(typeKey))
        typeApplied_ = typeName;
}

// The register is set before the window opens, and the choice is read after it closes; key 0 means
// no choice and leaves the status as it is.
void DocumentCard::chooseStatus()
{
    StatusesWindow* statuses = program_.windows().find<StatusesWindow>();
    if (!statuses)
        return;
    statuses->StatusRegister = kind_.info->reg;
    program_.dialogs().execModal(*statuses);
    if (statuses->ChosenStatusKey != 0)
        mainSection->setStatus(statuses->ChosenStatusKey, statuses->ChosenStatusName);
}

void DocumentCard::choosePerson(QLineEdit* field)
{
    if (!program_.windows().find<ReferenceBooksWindow>())
        return;
    ReferenceBooksWindow& books = *program_.windows().find<ReferenceBooksWindow>();
    books.preparePersons();
    program_.dialogs().execModal(books);
    // Closed without a choice: the field keeps its person.
    if (books.PickedPersonKey == 0)
        return;
    // The field gets the key together with the text to show: name, department and position, joined
    // by single spaces.
    mainSection->setPerson(field, books.PickedPersonKey,
                           books.PickedName + QLatin1Char(' ') + books.PickedDepartment + QLatin1Char(' ')
                               + books.PickedPosition);
}

void DocumentCard::chooseInitiator()
{
    choosePerson(mainSection->initiatorField);
}

void DocumentCard::chooseExecutor()
{
    choosePerson(mainSection->executorField);
}
