#include "cards/document_card.h"

#include "cards/card_report.h"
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
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool isTabPage(QWidget* w)
{
    return qobject_cast<QStackedWidget*>(w->parentWidget())
        && qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
}

}  // namespace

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
    cxButton1 = new QPushButton(QStringLiteral("Сохранить"), bar);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    barLayout->addWidget(cxButton1);
    saveAndClose =
        toolBarButton(bar, kind.internal ? QStringLiteral("RzToolButton37") : QStringLiteral("RzToolButton43"),
                      QStringLiteral("Сохранить и закрыть"), BarButtonLook::FramedTextOnly);
    btn_doc_card = toolBarButton(bar, QStringLiteral("btn_doc_card"), QStringLiteral("Карточка документа"),
                                 BarButtonLook::FramedTextOnly);
    btnDocTemplates = toolBarButton(
        bar, QStringLiteral("btnDocTemplates"),
        kind.internal ? QStringLiteral("Шаблоны документов") : QStringLiteral("Шаблоны документов и конвертов"),
        BarButtonLook::FramedTextOnly);
    paramsButton =
        toolBarButton(bar, kind.internal ? QStringLiteral("RzToolButton29") : QStringLiteral("RzToolButton33"),
                      QStringLiteral("Пользовательские параметры"), BarButtonLook::FramedTextOnly);
    RzToolButton44 = toolBarButton(bar, QStringLiteral("RzToolButton44"), QStringLiteral("Настройка интерфейса"),
                                   BarButtonLook::FramedTextOnly);
    barLayout->addStretch(1);
    auto* help = toolBarButton(bar, QStringLiteral("btnHelpCard"), QString(), BarButtonLook::FramedTextOnly);
    help->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    help->setToolTip(kind.cardHelpKey);
    help->setProperty("helpKey", kind.cardHelpKey);
    connect(help, &QToolButton::clicked, this, [this, help] { ShowHelpFor(program_, help); });
    cxButton2 = new QPushButton(QStringLiteral("Закрыть"), bar);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    cxButton2->setAutoDefault(false);
    cxButton1->setAutoDefault(false);
    barLayout->addWidget(cxButton2);
    layout->addWidget(bar);

    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    layout->addWidget(cxPageControl1, 1);
    buildSections();

    connect(cxButton1, &QPushButton::clicked, this, &DocumentCard::cxButton1Click);
    connect(saveAndClose, &QToolButton::clicked, this, &DocumentCard::saveAndCloseClick);
    connect(mainSection->cxButtonEdit3, &QToolButton::clicked, this, &DocumentCard::cxButtonEdit3PropertiesButtonClick);
    connect(mainSection->cxComboBox1, &QComboBox::currentTextChanged, this, &DocumentCard::cxComboBox1PropertiesChange);
    connect(mainSection->cxComboBox1, &QComboBox::activated, this, &DocumentCard::cxComboBox1PropertiesCloseUp);
    connect(mainSection->statusButton, &QAction::triggered, this, &DocumentCard::DOC_STATUSPropertiesButtonClick);
    if (kind.internal) {
        connect(mainSection->initiatorButton, &QAction::triggered, this,
                &DocumentCard::cxButtonEdit1PropertiesButtonClick);
        connect(mainSection->executorButton, &QAction::triggered, this,
                &DocumentCard::cxButtonEdit2PropertiesButtonClick);
    }
    connect(RzToolButton44, &QToolButton::clicked, this, &DocumentCard::RzToolButton44Click);
    connect(btn_doc_card, &QToolButton::clicked, this, &DocumentCard::btn_doc_cardClick);
    connect(btnDocTemplates, &QToolButton::clicked, this, &DocumentCard::DocTemplatesClick);
    connect(paramsButton, &QToolButton::clicked, this, &DocumentCard::ParamsButtonClick);
    connect(cxButton2, &QPushButton::clicked, this, &DocumentCard::cxButton2Click);
    connect(cxPageControl1, &QTabWidget::currentChanged, this, &DocumentCard::cxPageControl1Change);
    FinishWindow(this);
}

DocumentCard::~DocumentCard() = default;

void DocumentCard::btn_doc_cardClick() { ShowCardReport(program_, *this); }

void DocumentCard::DocTemplatesClick()
{
    program_.use<DocumentTemplates>().OpenDocTemplates(document_.code, kind_.internal ? 0 : 1);
}

void DocumentCard::buildSections()
{
    for (const CardSectionInfo& info : kind_.sections) {
        CardSection* s = nullptr;
        switch (info.id) {
        case CardSectionId::Main: s = mainSection = new MainSection(program_, kind_, cxPageControl1); break;
        case CardSectionId::Senders: {
            auto* senders = new SendersSection(program_, kind_, cxPageControl1);
            senders->hooks = {[this] { return registrationFree(); }, mainSection->editNumber};
            connect(senders, &SendersSection::resetRequested, this, &DocumentCard::ChangeEditState);
            s = senders;
            break;
        }
        case CardSectionId::Approvals:
        case CardSectionId::Executions: {
            auto* lines = new LinesSection(program_, kind_, info.id == CardSectionId::Executions, cxPageControl1);
            lines->setCardFields(mainSection->editNumber, mainSection->editDate);
            if (kind_.internal)
                connect(lines, &LinesSection::resetRequested, this, &DocumentCard::ChangeEditState);
            s = lines;
            break;
        }
        case CardSectionId::Params: s = new ParamsSection(program_, kind_, cxPageControl1); break;
        case CardSectionId::Files: {
            auto* files = new FilesSection(program_, kind_, cxPageControl1);
            files->setNumberField(mainSection->editNumber);
            s = files;
            break;
        }
        case CardSectionId::Other: {
            auto* other = new OtherSection(program_, kind_, cxPageControl1);
            other->hooks = {[this] { return registrationFree(); }, mainSection->editNumber};
            connect(other, &OtherSection::resetRequested, this, &DocumentCard::ChangeEditState);
            s = other;
            break;
        }
        case CardSectionId::Access: {
            auto* access = new AccessSection(program_, kind_, cxPageControl1);
            access->setNumberField(mainSection->editNumber);
            access->registrationLockTest = [this] { return registrationFree(); };
            s = access;
            break;
        }
        case CardSectionId::Links: {
            auto* links = new LinksSection(program_, kind_, cxPageControl1);
            links->hooks.numberField = mainSection->editNumber;
            s = links;
            break;
        }
        case CardSectionId::Reminders: {
            auto* reminders = new RemindersSection(program_, kind_, cxPageControl1);
            reminders->setCardFields(mainSection->editNumber, mainSection->editDate);
            if (kind_.internal) {
                reminders->initiatorKey = [this] { return mainSection->personKey(mainSection->cxButtonEdit1); };
                reminders->executorKey = [this] { return mainSection->personKey(mainSection->cxButtonEdit2); };
            }
            s = reminders;
            break;
        }
        case CardSectionId::Journal: s = new JournalSection(program_, kind_, cxPageControl1); break;
        }
        sections_ << s;
        cxPageControl1->addTab(s, info.caption);
    }
    cxPageControl1->setTabVisible(cxPageControl1->indexOf(tab(CardSectionId::Params)), false);
    // The internal card's "Прочее" resets the editors after its export.
    if (kind_.internal)
        connect(section(CardSectionId::Other), &CardSection::exported, this, &DocumentCard::ChangeEditState);
}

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
    return page && cxPageControl1->isTabVisible(cxPageControl1->indexOf(page));
}

void DocumentCard::setDocument(qint64 code, const QString& stringKey)
{
    document_.code = code;
    document_.stringKey = stringKey;
}

void DocumentCard::embed(QWidget* host, Mode mode)
{
    mode_ = mode;
    host_ = host;
    setParent(host, Qt::Widget);
    if (host->layout() && host->layout()->indexOf(this) < 0)
        host->layout()->addWidget(this);
    if (mode == Mode::QuickView) {
        saveAndClose->hide();
        cxButton2->hide();
    }
}

void DocumentCard::readRow()
{
    SqliteDb& db = program_.mainDb();
    if (kind_.internal) {
        document_.row = db.select(QStringLiteral("SELECT [DOC_V].*, (SELECT s.[STATUS_NAME] FROM [SPR_STATUS] s "
                                                 "WHERE s.[KOD] = [DOC_V].[ID_STATUS]) AS [STATUS_NAME] "
                                                 "FROM [DOC_V] WHERE [DOC_V].[Код] = ?"),
                                  {document_.code});
    } else {
        const QString prefix = program_.LtrParamColumns.isEmpty() ? BuildParamColumns(db, 1) : program_.LtrParamColumns;
        document_.row = db.select(QStringLiteral("SELECT %1[LTR].* FROM [LTR] WHERE [LTR].[Код] = ?").arg(prefix),
                                  {document_.code});
    }
}

void DocumentCard::FormShow()
{
    if (kind_.internal) {
        savedFlag = false;
        cxPageControl1->setCurrentIndex(0);
        mainSection->innerPages->setCurrentIndex(0);
    }
    ApplyTabSettings();
    guarded([this] { openDocument(); });
    applyRights();
}

void DocumentCard::openDocument()
{
    readRow();
    if (kind_.internal) {
        mainSection->fillLists(0);
        mainSection->editNumber->setFocus();
    } else {
        const bool incoming = document_.text(QStringLiteral("VIDS")) == QLatin1String("1");
        mainSection->fillLists(incoming ? 1 : 2);
    }
    showNumberInTitle();
    mainSection->load(document_);
    mainSection->paramsEditor->load(document_);
    typeApplied_ = mainSection->cxComboBox1->currentText();
    mainSection->positionFolder(document_);
    mainSection->rememberRead(document_);
    for (CardSection* s : sections_)
        if (s != mainSection)
            s->load(document_);
    if (!kind_.internal) {
        if (program_.provides<RegisterViews>())
            mainSection->copyLabelCaptions(program_.use<RegisterViews>().grid(1));
        savedFlag = false;
        ChangeEditState();
        cxPageControl1->setCurrentIndex(0);
    }
}

void DocumentCard::resetRightControls()
{
    for (const RightEffect& e : RightEffects()) {
        if (e.window != kind_.windowName)
            continue;
        auto* w = findChild<QWidget*>(e.control);
        if (!w)
            continue;
        w->setEnabled(true);
        if (!isTabPage(w) && e.action == RightAction::Hide)
            w->show();
    }
}

void DocumentCard::applyRights()
{
    const CurrentUserRecord& user = program_.CurrentUser;
    authorFlag = !document_.row.isEmpty() && document_.text(QStringLiteral("USER_ADD")) == user.UserName;
    resetRightControls();

    // "Права доступа": hidden from a user with IS_ACCESS who is not the author (on the internal card not from
    // the administrator either). It never shows a tab the user's settings hide.
    if (!AccessTabAllowed(user, kind_, document_))
        cxPageControl1->setTabVisible(cxPageControl1->indexOf(tab(CardSectionId::Access)), false);

    ApplyRightEffectsTo(program_, this);
    cxPageControl1->setTabVisible(cxPageControl1->indexOf(tab(CardSectionId::Params)), false);
    mainSection->setParamsReadOnly(user.isOn(kind_.paramRestriction));
    mainSection->paramsEditor->setReadOnly(mainSection->paramsReadOnly());
}

void DocumentCard::ApplyTabSettings()
{
    QStringList hidden;
    guarded([&] {
        const SqlRows rows = program_.mainDb().select(
            QStringLiteral("SELECT [TAB_NAME] FROM %1 WHERE [DOC_IS] = ? AND [USER_ID] = ?").arg(sqlName(kind_.settingsTable)),
            {kind_.registerCode, program_.CurrentUser.UserKey.toLongLong()});
        for (const QVariantList& row : rows.rows)
            hidden << row.at(0).toString();
    });
    for (int i = 0; i < cxPageControl1->count(); ++i) {
        if (IsFixedCardTab(cxPageControl1->tabText(i)))
            continue;
        cxPageControl1->setTabVisible(i, !hidden.contains(cxPageControl1->widget(i)->objectName()));
    }
}

void DocumentCard::ChangeEditState()
{
    for (CardSection* s : sections_)
        s->ChangeEditState();
}

void DocumentCard::cxPageControl1Change()
{
    ChangeEditState();
    if (cxPageControl1->currentWidget() == tab(CardSectionId::Journal))
        guarded([this] { static_cast<JournalSection*>(section(CardSectionId::Journal))->reload(); });
}

void DocumentCard::RzToolButton44Click()
{
    TabSettingsDialog* settings = program_.SettingTab;
    if (settings) {
        settings->Card = cxPageControl1;
        settings->Kind = kind_.registerCode;
        program_.dialogs().execModal(*settings);
    }
    ApplyTabSettings();
    applyRights();
}

void DocumentCard::ParamsButtonClick()
{
    mainSection->paramsEditor->editDefinitions(document_);
}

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
    setWindowTitle(kind_.internal ? QStringLiteral("Документ №") + number : QStringLiteral(" ") + number);
}

void DocumentCard::cxButton2Click()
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

bool DocumentCard::FormClose()
{
    if (auto* other = section(CardSectionId::Other))
        for (QWidget* w : other->editors())
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                edit->clear();
    authorFlag = false;
    cxPageControl1->setTabVisible(cxPageControl1->indexOf(tab(CardSectionId::Access)), false);
    mainSection->clearExecutionMarks();

    const bool marked = guarded([this] {
        WriteReadMarks(program_.mainDb(), kind_, document_.code, document_.stringKey, program_.CurrentUser.UserKey);
    });
    if (!marked)
        return false;

    if (refreshFlag)
        guarded([&] { emit program_.events().documentSaved(kind_.internal ? 0 : 1, document_.code); });
    if (mode_ == Mode::TabPage && host_)
        host_->setProperty("tag", 0);
    return true;
}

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
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty())
        static_cast<FilesSection*>(section(CardSectionId::Files))->DroppedFiles(paths);
}

bool DocumentCard::mayEditDocument() const
{
    const CurrentUserRecord& user = program_.CurrentUser;
    if (RightStepHolds(RightStep::RoleGuest, user))
        return false;
    return !RightStepHolds(kind_.internal ? RightStep::DocView : RightStep::LtrView, user);
}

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

bool DocumentCard::cxButton1Click()
{
    return save(0);
}

void DocumentCard::saveAndCloseClick()
{
    // A typed text that is refused keeps the card open for the user to mend it.
    if (!AcceptTypedInputs(program_.dialogs(), mainSection))
        return;
    cxButton1Click();
    close();
}

bool DocumentCard::save(qint64 takeTypeNumber)
{
    if (!mayEditDocument() || !AcceptTypedInputs(program_.dialogs(), mainSection))
        return false;
    const QString invalid = mainSection->invalidField();
    if (!invalid.isEmpty()) {
        program_.dialogs().message(this, QStringLiteral("\"%1\": введите сумму числом, например 1234,50.").arg(invalid));
        return false;
    }
    mainSection->paramsEditor->commitPendingEdit();

    enum class Outcome { Saved, Locked, Gone, Changed } outcome = Outcome::Saved;
    QString changedColumn;
    QString changedParam;
    std::vector<bool> changed;
    const QString numberBefore = mainSection->editNumber->text();
    const CurrentUserRecord& user = program_.CurrentUser;
    const bool written = guarded([&] {
        SqliteDb& db = program_.mainDb();
        SqlTransaction transaction(db);
        // The row as stored now: the lock, the values the changes are told against, the author.
        CardDocument stored = document_;
        stored.row = db.select(QStringLiteral("SELECT d.*, (SELECT s.[STATUS_NAME] FROM [SPR_STATUS] s "
                                              "WHERE s.[KOD] = d.[ID_STATUS]) AS [STATUS_NAME] "
                                              "FROM %1 d WHERE d.[Код] = ?")
                                   .arg(sqlName(kind_.reg->table)),
                               {document_.code});
        if (stored.row.isEmpty()) {
            outcome = Outcome::Gone;
            return;
        }
        if (RegistrationLocked(user, kind_, stored.value(QStringLiteral("CHECK_REG_NOEDIT")).toLongLong() != 0)) {
            outcome = Outcome::Locked;
            return;
        }
        if (takeTypeNumber > 0) {
            const ChosenDocType type = TakeDocTypeNumber(db, takeTypeNumber);
            if (type.key != 0 && type.autoNum > 0)
                mainSection->editNumber->setText(type.number);
        }
        // What this user changed, written only where nobody else changed it since the card read it.
        changed = mainSection->changedFields();
        const RowUpdate update = mainSection->writeRow(db, stored, changed, user.UserName, program_.now());
        if (update.outcome != RowUpdate::Outcome::Written) {
            outcome = update.outcome == RowUpdate::Outcome::Gone ? Outcome::Gone : Outcome::Changed;
            changedColumn = update.changedColumn;
            return;
        }
        const QString changes = mainSection->changeText(stored, changed);
        if (!changes.isEmpty()) {
            WriteJournal(program_,
                         kind_.internal ? QStringLiteral("Изменение основных параметров внутреннего документа")
                                        : QStringLiteral("Изменение основных параметров корреспонденции"),
                         (kind_.internal ? QStringLiteral("Изменены следующие параметры для внутреннего документа ")
                                         : QStringLiteral("Изменены следующие параметры для корреспонденции "))
                             + document_.stringKey + QStringLiteral(" : ") + changes,
                         QString::number(document_.code), kind_.journalTag);
        }
        if (!kind_.internal)
            UpdateSenderSummary(db);
        const QString param = mainSection->paramsEditor->storeValues(db, stored);
        if (!param.isEmpty()) {
            outcome = Outcome::Changed;
            changedParam = param;
            return;
        }
        transaction.commit();
    });
    if (!written || outcome != Outcome::Saved) {
        mainSection->editNumber->setText(numberBefore);
        if (outcome == Outcome::Locked)
            ShowMessageReg(program_);
        else if (outcome == Outcome::Gone)
            program_.dialogs().message(this, QStringLiteral("Документ удалён другим пользователем; сохранить его нельзя."));
        else if (outcome == Outcome::Changed)
            changedByOther(changedColumn, changedParam);
        return false;
    }
    markSaved();
    mainSection->rememberSaved(changed, document_);
    mainSection->paramsEditor->rememberStored();
    return true;
}

void DocumentCard::changedByOther(const QString& column, const QString& param)
{
    JournalMark mark;
    guarded([&] {
        if (!param.isEmpty()) {
            mark = LastJournalMark(program_, QString::number(document_.code), kind_.journalTag,
                                   {QStringLiteral("Изменение пользовательских параметров внутреннего документа"),
                                    QStringLiteral("Изменение пользовательских параметров корреспонденции")},
                                   QStringLiteral(" изменен параметр ") + param + QLatin1Char(' '));
            return;
        }
        const QString changeText = mainSection->changeTextOfColumn(column);
        if (!changeText.isEmpty())
            mark = LastJournalMark(program_, QString::number(document_.code), kind_.journalTag,
                                   {QStringLiteral("Изменение основных параметров внутреннего документа"),
                                    QStringLiteral("Изменение основных параметров корреспонденции")},
                                   changeText);
        if (mark.user.isEmpty()) {
            // A field the journal does not name: the last editor of the row.
            const SqlRows rows = program_.mainDb().select(
                QStringLiteral("SELECT [USER_EDIT], [USER_EDIT_DATE] FROM %1 WHERE [Код] = ?").arg(sqlName(kind_.reg->table)),
                {document_.code});
            if (!rows.isEmpty()) {
                mark.user = rows.value(0, 0).toString();
                const QDateTime when = rows.value(0, 1).toDateTime();
                mark.when = when.isValid() ? when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : rows.value(0, 1).toString();
            }
        }
    });
    const QString what = param.isEmpty() ? QStringLiteral("Поле \"%1\"").arg(mainSection->labelOfColumn(column))
                                         : QStringLiteral("Значение параметра \"%1\"").arg(param);
    const QString text = ChangedByOtherText(what, mark)
                         + QStringLiteral("\nОбновить карточку? Ваши изменения будут потеряны.");
    if (AskQuestion(program_, text, QuestionYesCancel) == 1)
        FormShow();
}

void DocumentCard::UpdateSenderSummary(SqliteDb& db)
{
    ::UpdateSenderSummary(db, document_.code, document_.stringKey);
}

int DocumentCard::typeKind() const
{
    if (kind_.internal)
        return 0;
    return document_.text(QStringLiteral("VIDS")) == QLatin1String("1") ? 1 : 2;
}

void DocumentCard::cxButtonEdit3PropertiesButtonClick()
{
    if (!mayEditDocument() || !program_.Form3)
        return;
    ReferenceBooksWindow& books = *program_.Form3;
    books.prepareTypes();
    program_.dialogs().execModal(books);
    const QString name = books.PickedTypeName;
    const qint64 key = books.PickedTypeKey;
    if (name.isEmpty())
        return;
    QComboBox* combo = mainSection->cxComboBox1;
    guarded([&] {
        const QSignalBlocker blocker(combo);
        FillTypeCombo(program_, typeKind(), combo);
    });
    combo->setEditText(name);  // the number offer
    if (key > 0)
        applyTypeDefaults(key);
}

void DocumentCard::cxComboBox1PropertiesChange()
{
    const QString number = mainSection->editNumber->text();
    if (!(number.isEmpty() || number == QLatin1String(" ")) || !mayEditDocument())
        return;
    const QString typeName = mainSection->cxComboBox1->currentText();
    qint64 key = 0;
    const bool read = guarded([&] {
        const SqlRows rows = program_.mainDb().select(
            QStringLiteral("SELECT [Код], [AUTONUM] FROM [Vid_ltr] WHERE [VID] = ? AND ([TYPEDOC] IS NULL "
                           "OR [TYPEDOC] = -1 OR [TYPEDOC] = ?) ORDER BY [Код] LIMIT 1"),
            {typeName, kind_.internal ? QVariant(0) : QVariant(document_.text(QStringLiteral("VIDS")).toInt())});
        if (!rows.isEmpty() && rows.value(0, 1).toLongLong() == 1)
            key = rows.value(0, 0).toLongLong();
    });
    if (!read || key <= 0 || !registrationFree())
        return;
    if (AskQuestion(program_, QStringLiteral("Сгенерировать номер автоматически? После документ будет сохранен."),
                    QuestionYesNoAsCancel)
        != 1)
        return;
    save(key);
}

void DocumentCard::cxComboBox1PropertiesCloseUp()
{
    const QString typeName = mainSection->cxComboBox1->currentText();
    if (typeName == typeApplied_ || !mayEditDocument())
        return;
    qint64 key = 0;
    if (!guarded([&] {
            key = program_.mainDb()
                      .scalar(QStringLiteral("SELECT [Код] FROM [Vid_ltr] WHERE [VID] = ? ORDER BY [Код] LIMIT 1"),
                              {typeName})
                      .toLongLong();
        }))
        return;
    if (key != 0)
        applyTypeDefaults(key);
}

void DocumentCard::applyTypeDefaults(qint64 typeKey)
{
    const QString typeName = mainSection->cxComboBox1->currentText();
    if (typeName == typeApplied_ || !mayEditDocument())
        return;
    auto* access = static_cast<AccessSection*>(section(CardSectionId::Access));
    if (access->replaceWithTypeDefaults(typeKey))
        typeApplied_ = typeName;
}

void DocumentCard::DOC_STATUSPropertiesButtonClick()
{
    StatusesWindow* statuses = program_.SPR_STATUS;
    if (!statuses)
        return;
    statuses->StatusKind = kind_.internal ? 1 : 2;
    program_.dialogs().execModal(*statuses);
    if (statuses->ChosenStatusKey != 0)
        mainSection->setStatus(statuses->ChosenStatusKey, statuses->ChosenStatusName);
}

void DocumentCard::choosePerson(QLineEdit* field)
{
    if (!program_.Form3)
        return;
    ReferenceBooksWindow& books = *program_.Form3;
    books.preparePersons();
    program_.dialogs().execModal(books);
    // Closed without a choice: the field keeps its person.
    if (books.PickedPersonKey == 0)
        return;
    mainSection->setPerson(field, books.PickedPersonKey,
                           books.PickedName + QLatin1Char(' ') + books.PickedDepartment + QLatin1Char(' ')
                               + books.PickedDolg);
}

void DocumentCard::cxButtonEdit1PropertiesButtonClick()
{
    choosePerson(mainSection->cxButtonEdit1);
}

void DocumentCard::cxButtonEdit2PropertiesButtonClick()
{
    choosePerson(mainSection->cxButtonEdit2);
}
