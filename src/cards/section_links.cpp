/*
 * Shows the documents linked to the current one in two grids, one per register, and lets the user
 * add, remove, open and export links. The selected tab decides which register a command works on,
 * so the commands start from shownRegister() or the shown grid. Adding and deleting go through the
 * links store and then read both lists again with loadLists(). load() has to run first, since its
 * document supplies the code used in the queries.
 */
#include "cards/section_links.h"

#include "cards/card_links_store.h"
#include "cards/document_card.h"
#include "cards/document_picker.h"
#include "core/program.h"
#include "core/shared_routines.h"
#include "data/document_keys.h"
#include "platform/errors.h"
#include "platform_ui/grid/grid.h"
#include "refbooks/refbook_widgets.h"
#include "registers/access_rules.h"
#include "registers/document_links.h"
#include "registers/param_columns.h"
#include "registers/register_lists.h"
#include "registers/register_sql.h"
#include "users/user_rights.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

LinksSection::LinksSection(Program& program, const CardKind& reg, QWidget* parent)
    : CardSection(program, reg, *reg.section(CardSectionId::Links), parent)
{
    btnAdd = addToolButton(QStringLiteral("btnLinkAdd"), QStringLiteral("Добавить"));
    btnDelete = addToolButton(QStringLiteral("btnLinkDelete"), QStringLiteral("Удалить связь с документом"));
    btnOpen = addToolButton(QStringLiteral("btnLinkOpen"), QStringLiteral("Просмотр"));
    btnRefresh = addToolButton(QStringLiteral("btnLinkRefresh"), QStringLiteral("Обновить"));
    btnExcel = addToolButton(QStringLiteral("btnLinkExcel"), QStringLiteral("MS Excel"));
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pageLinks"));
    docs_ = new Grid(pages);
    docs_->setObjectName(QStringLiteral("gridLinkDoc"));
    docs_->setKeyField(QStringLiteral("Код"));
    ltrs_ = new Grid(pages);
    ltrs_->setObjectName(QStringLiteral("gridLinkLtr"));
    ltrs_->setKeyField(QStringLiteral("Код"));
    // The tab order is fixed by shownRegister(), which takes index 1 for correspondence and
    // anything else for the internal register.
    pages->addTab(docs_, QStringLiteral("Внутренние документы "));
    pages->addTab(ltrs_, QStringLiteral("Внешние документы и корреспонденция"));
    pageLayout()->addWidget(pages, 1);
    connect(btnAdd, &QToolButton::clicked, this, &LinksSection::AddClick);
    connect(btnDelete, &QToolButton::clicked, this, &LinksSection::DeleteClick);
    connect(btnOpen, &QToolButton::clicked, this, &LinksSection::OpenClick);
    connect(btnRefresh, &QToolButton::clicked, this, &LinksSection::RefreshClick);
    connect(btnExcel, &QToolButton::clicked, this, &LinksSection::ExcelLinksClick);
    onDoubleClick(docs_, [this] { OpenClick(); });
    onDoubleClick(ltrs_, [this] { OpenClick(); });
}

Register LinksSection::shownRegister() const
{
    return pages->currentIndex() == 1 ? Register::Correspondence : Register::Internal;
}

void LinksSection::load(const CardDocument& document)
{
    document_ = document;
    loadLists();
}

// Errors are not caught here: the button handlers show them, while load() passes them on to its
// caller.
void LinksSection::loadLists()
{
    Program& p = program();
    CardLinksStore store(p, kind());
    docs_->setRows(store.linkedRows(Register::Internal, document_.code));
    ltrs_->setRows(store.linkedRows(Register::Correspondence, document_.code));

    // A list without columns shows the columns of the register's own list.
    for (Grid* target : {docs_, ltrs_}) {
        // Columns are copied only into a grid that has none, so later loads don't duplicate them.
        // If the register's list isn't available yet, the grid stays without columns and the next
        // load tries again.
        if (!target->columns().isEmpty())
            continue;
        Grid* source = RegisterListGrid(p, target == docs_ ? Register::Internal : Register::Correspondence);
        if (!source)
            continue;
        int number = 0;
        for (const GridColumn* column : source->columns())
            CopyGridColumn(target, column, ++number);
    }
}

// Needs a document with a code other than 0 and refuses guests, holders of the view-only step for
// this card, and users whose flag named by hideToolbar is on.
bool LinksSection::mayEdit() const
{
    const CurrentUserRecord& user = program().CurrentUser;
    if (document_.code == 0 || RightStepHolds(RightStep::RoleGuest, user)
        || RightStepHolds(kind().info->isInternal() ? RightStep::DocView : RightStep::LtrView, user))
        return false;
    return info().hideToolbar.isEmpty() || !user.isOn(info().hideToolbar);
}

QString LinksSection::number() const
{
    return hooks.numberField ? hooks.numberField->text() : document_.text(QStringLiteral("NOMER_DOC"));
}

void LinksSection::AddClick()
{
    if (!mayEdit())
        return;
    const Register linkedReg = shownRegister();
    qint64 chosen = 0;
    {
        // The inner block destroys the picker before the link is written; only the chosen key
        // outlives it. The register was taken beforehand, so the link is stored for the tab from
        // which the picker was opened.
        DocumentPicker picker(program(), window());
        picker.setPage(linkedReg);
        program().dialogs().execModal(picker);
        chosen = picker.ChosenKey;
    }
    if (chosen == 0)
        return;
    try {
        const CardLinksStore::AddOutcome outcome =
            CardLinksStore(program(), kind()).add(document_.code, document_.stringKey, number(), linkedReg, chosen);
        // If the chosen document no longer exists, the command ends without a message and the
        // lists stay as they are.
        if (outcome == CardLinksStore::AddOutcome::LinkedGone)
            return;
        if (outcome == CardLinksStore::AddOutcome::SelfLink) {
            program().dialogs().message(this, QStringLiteral("Документ нельзя связать с самим собой."));
            return;
        }
    } catch (const std::exception& e) {
        program().dialogs().showError(this, e);
        return;
    }
    // Kept apart from the write because the link is already stored here. An error now means only
    // that the lists could not be read again, and the focus is then skipped.
    try {
        loadLists();
    } catch (const std::exception& e) {
        program().dialogs().showError(this, e);
        return;
    }
    shownGrid()->setCurrentKey(chosen);
}

void LinksSection::DeleteClick()
{
    Grid* g = shownGrid();
    const int r = g->currentRow();
    if (!mayEdit() || g->rowCount() == 0 || r < 0)
        return;
    // Key and number are read from the row before the question and the reload, since the store
    // needs both to remove the link and the row is gone afterwards.
    const qint64 linked = g->key(r).toLongLong();
    const QString linkedNumber = g->value(r, QStringLiteral("NOMER_DOC")).toString();
    if (AskQuestion(program(), QStringLiteral("Удалить связь с документом?"), QuestionYesNoCancel) != 1)
        return;
    try {
        CardLinksStore(program(), kind()).remove(document_.code, number(), shownRegister(), linked, linkedNumber);
        loadLists();
    } catch (const std::exception& e) {
        program().dialogs().showError(this, e);
    }
}

void LinksSection::OpenClick()
{
    Grid* g = shownGrid();
    const int r = g->currentRow();
    if (g->rowCount() == 0 || r < 0)
        return;
    const Register linkedReg = shownRegister();
    const qint64 code = g->key(r).toLongLong();
    const QString stringKey = g->value(r, RegisterInfo::of(linkedReg).keyColumn).toString();
    Program& p = program();
    // Existence is tested before access, and each register has its own access check, which takes
    // the string key and not the code.
    try {
        // A document deleted since the list was read opens nothing.
        if (!CardLinksStore(p, kind()).exists(linkedReg, code))
            return;
        if (!(linkedReg == Register::Internal ? CanOpenDocument(p, stringKey) : CanOpenLtr(p, stringKey)))
            return;
    } catch (const std::exception& e) {
        p.dialogs().showError(this, e);
        return;
    }
    // The two cards are different classes, so one branch is cast to the common base to give the
    // conditional a single type. The unique_ptr deletes the card on leaving the function, although
    // it also has a parent window.
    std::unique_ptr<DocumentCard> card(linkedReg == Register::Internal
                                           ? static_cast<DocumentCard*>(new InternalDocumentCard(p, window()))
                                           : new CorrespondenceCard(p, window()));
    card->setDocument(code, stringKey);
    // Called by hand before the modal run, because documentGone() is asked right after it and a
    // card whose document has vanished must not be displayed.
    card->FormShow();
    if (!card->documentGone())
        p.dialogs().execModal(*card);
}

void LinksSection::RefreshClick()
{
    // Qt does not support exceptions that leave a slot, so a failed query has to end in a message
    // here.
    try {
        loadLists();
    } catch (const std::exception& e) {
        program().dialogs().showError(this, e);
    }
}

void LinksSection::ExcelLinksClick()
{
    // With this flag on, the export is refused without a message.
    if (program().CurrentUser.isOn(QStringLiteral("IS_PRINT")))
        return;
    Grid* g = shownGrid();
    try {
        // Only the grid of the selected tab is exported, with its visible columns in their current
        // order.
        ExportGridToExcel(program(), *g->model(), g->visibleColumnOrder());
    } catch (const std::exception& e) {
        program().dialogs().showError(this, e);
    }
}
