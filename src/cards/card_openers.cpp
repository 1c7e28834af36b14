/*
 * Ties the buttons, menu entries and list clicks of both registers to three ways of showing a
 * card: a modal window, a tab page and a quick-view pane beside the list. A card created here gets
 * its document through setDocument and then loads it in FormShow, in that order. The modal and tab
 * paths ask documentGone afterwards and drop the card if the document has vanished. The quick-view
 * pane instead keeps one card per register and points it at another document.
 */
#include "cards/card_openers.h"

#include "cards/document_card.h"
#include "core/program.h"
#include "platform_ui/grid/grid.h"
#include "registers/access_rules.h"
#include "registers/register_lists.h"

#include <QAction>
#include <QFrame>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// The lists must already have their grids and areas, because wire reads them once. A register
// without a grid gets no connections and no pane, which is why quickView and retarget test for
// null.
CardOpeners::CardOpeners(Program& program, RegisterLists& lists, QObject* parent)
    : QObject(parent), program_(program), lists_(lists)
{
    setObjectName(QStringLiteral("CardOpeners"));
    wire(Register::Internal);
    wire(Register::Correspondence);
}

Grid* CardOpeners::grid(Register reg) const
{
    return lists_.grid(reg);
}

void CardOpeners::wire(Register reg)
{
    const RegisterAreas& areas = lists_.areas();
    Grid* list = grid(reg);
    if (!list)
        return;

    if (QToolButton* view = areas.button(reg, RegisterBarRole::View))
        connect(view, &QToolButton::clicked, this, [this, reg] { open(reg); });
    if (QToolButton* quick = areas.button(reg, RegisterBarRole::QuickView))
        connect(quick, &QToolButton::clicked, this, [this, reg] { quickView(reg); });
    if (QAction* view = areas.menuEntry(reg, RegisterMenuRole::View))
        connect(view, &QAction::triggered, this, [this, reg] { open(reg); });
    if (QAction* inTab = areas.menuEntry(reg, RegisterMenuRole::ViewInTab))
        connect(inTab, &QAction::triggered, this, [this, reg] { openInTab(reg); });

    connect(list, &Grid::rowActivated, this, [this, reg] { open(reg); });
    connect(list, &Grid::rowClicked, this, [this, reg](int row) { retarget(reg, row); });

    // The quick-view panel beside the list, closed.
    QWidget* listPanel = areas.listPanel[registerIndex(reg)];
    auto* splitter = listPanel ? qobject_cast<QSplitter*>(listPanel->parentWidget()) : nullptr;
    // The card scrolls inside the panel, so the panel is as wide as the user drags it and never widens the window.
    auto* panel = new QScrollArea(splitter ? static_cast<QWidget*>(splitter) : areas.window);
    panel->setObjectName(reg == Register::Internal ? QStringLiteral("panelFastDoc") : QStringLiteral("panelFastLtr"));
    panel->setWidgetResizable(true);
    panel->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    panel->setWidget(content);
    if (splitter) {
        // The pane must stay the last widget, directly after the list panel: quickView finds the
        // list at the index before it and the folders before that.
        splitter->addWidget(panel);
        // Dragging cannot collapse the pane to nothing, so a width of 0 keeps its meaning of not
        // yet opened.
        splitter->setCollapsible(splitter->indexOf(panel), false);
    }
    panel->hide();
    (reg == Register::Internal ? panelFastDoc : panelFastLtr) = panel;
}

void OpenCardModal(Program& program, Register reg, qint64 code, const QString& stringKey)
{
    // The main window is the parent, but the unique_ptr frees the card on return; a QObject being
    // destroyed leaves its parent's child list, so it is not deleted twice.
    std::unique_ptr<DocumentCard> card(reg == Register::Internal ? static_cast<DocumentCard*>(new InternalDocumentCard(program, program.windows().main()))
                                                 : new CorrespondenceCard(program, program.windows().main()));
    card->setDocument(code, stringKey);
    card->FormShow();
    if (!card->documentGone())
        program.dialogs().execModal(*card);
}

void CardOpeners::OpenCardModal(Register reg, qint64 code, const QString& stringKey)
{
    ::OpenCardModal(program_, reg, code, stringKey);
}

// The page owns the card. Returns null when the document is gone, with the card already deleted,
// so the caller must be ready to have a page without one.
DocumentCard* CardOpeners::CreateCardInPage(Register reg, QWidget* page, qint64 code, const QString& stringKey)
{
    DocumentCard* card = reg == Register::Internal ? static_cast<DocumentCard*>(new InternalDocumentCard(program_, page)) : new CorrespondenceCard(program_, page);
    card->embed(page, DocumentCard::Mode::TabPage);
    card->setDocument(code, stringKey);
    card->FormShow();
    if (card->documentGone()) {
        delete card;
        return nullptr;
    }
    return card;
}

int CardOpeners::openableRow(Register reg, QString& key)
{
    Grid* list = grid(reg);
    if (!list || list->rowCount() == 0 || list->currentRow() < 0)
        return -1;
    const int row = list->currentRow();
    // The key is filled before the access check, so it may be set even when -1 is returned; use it
    // only with a valid row.
    key = list->value(row, RegisterInfo::of(reg).keyColumn).toString();
    if (!(reg == Register::Internal ? CanOpenDocument(program_, key) : CanOpenLtr(program_, key)))
        return -1;
    return row;
}

void CardOpeners::open(Register reg)
{
    QString key;
    const int row = openableRow(reg, key);
    if (row >= 0)
        OpenCardModal(reg, grid(reg)->value(row, QStringLiteral("Код")).toLongLong(), key);
}

void CardOpeners::openInTab(Register reg)
{
    Grid* list = grid(reg);
    if (!list || list->rowCount() == 0 || list->currentRow() < 0)
        return;
    const int row = list->currentRow();
    const QString key = list->value(row, RegisterInfo::of(reg).keyColumn).toString();
    const qint64 code = list->value(row, QStringLiteral("Код")).toLongLong();
    const QString number = list->value(row, QStringLiteral("NOMER_DOC")).toString();
    if (reg == Register::Internal)
        program_.use<DocumentTabs>().OpenDocInTab(code, key, number);
    else
        program_.use<DocumentTabs>().OpenLtrInTab(code, key, number, list->value(row, QStringLiteral("VIDS")).toString());
}

void CardOpeners::quickView(Register reg)
{
    QWidget* panel = reg == Register::Internal ? panelFastDoc : panelFastLtr;
    if (!panel)
        return;
    auto* splitter = qobject_cast<QSplitter*>(panel->parentWidget());
    int& width = quickViewWidth_[registerIndex(reg)];
    if (!panel->isHidden()) {
        // Read before hiding, because the splitter gives a hidden widget no width.
        if (splitter)
            width = splitter->sizes().value(splitter->indexOf(panel));  // kept for the next opening
        panel->hide();  // the card stays
        return;
    }
    panel->show();
    if (splitter) {
        // The width the user last gave the pane, else 1000 px where the list keeps the room it needs, and at
        // least half of the room beside the folders on a small screen.
        QList<int> sizes = splitter->sizes();
        const int list = splitter->indexOf(panel) - 1;
        // Summing the list and the pane gives the same room however the splitter divided it when
        // the pane appeared.
        int room = sizes.value(list) + sizes.last();
        const int listNeeds = list >= 0 ? splitter->widget(list)->minimumSizeHint().width() : 0;
        if (width <= 0 && list >= 1 && room < 2 * listNeeds) {
            // Half of the room needs more than the list can give: the rest comes from the folders, down to the
            // width their names need.
            const int folders = list - 1;
            // With a room of 1000 and a list needing 600, an even split lacks 200. Folders 300
            // wide that need 180 can spare 120, so the room becomes 1120 and the pane and the list
            // get 560 each.
            const int spare = qMax(0, sizes[folders] - splitter->widget(folders)->minimumSizeHint().width());
            const int take = qMin(spare, 2 * listNeeds - room);
            sizes[folders] -= take;
            room += take;
        }
        // A kept width is capped at three quarters of the room: 900 in a room of 1000 becomes 750.
        // On a first opening with a room of 1800 and a list needing 500, the pane could take 1300
        // but stops at 1000, leaving the list 800.
        const int wanted = width > 0 ? qMin(width, room * 3 / 4) : qMin(1000, qMax(room / 2, room - listNeeds));
        if (list >= 0) {
            sizes[list] = room - wanted;
            sizes.last() = wanted;
            splitter->setSizes(sizes);
        }
    }
    QString key;
    const int row = openableRow(reg, key);
    // The pane stays open here, empty or with the card's previous document.
    if (row < 0)
        return;
    DocumentCard* card = reg == Register::Internal ? static_cast<DocumentCard*>(QuickViewDoc.data()) : QuickViewLtr.data();
    // Embedding happens once, at creation. The QPointer turns null if the card is destroyed
    // elsewhere, and the next opening then builds a new one.
    if (!card) {
        QWidget* content = static_cast<QScrollArea*>(panel)->widget();
        if (reg == Register::Internal)
            card = QuickViewDoc = new InternalDocumentCard(program_, content);
        else
            card = QuickViewLtr = new CorrespondenceCard(program_, content);
        card->embed(content, DocumentCard::Mode::QuickView);
    }
    card->setDocument(grid(reg)->value(row, QStringLiteral("Код")).toLongLong(), key);
    card->FormShow();
    card->show();
}

// Takes the clicked row as passed, not the grid's current row, and never creates a card or opens
// the pane.
void CardOpeners::retarget(Register reg, int row)
{
    Grid* list = grid(reg);
    if (!list || row < 0 || row >= list->rowCount())
        return;
    const QString key = list->value(row, RegisterInfo::of(reg).keyColumn).toString();
    DocumentCard* card = reg == Register::Internal ? static_cast<DocumentCard*>(QuickViewDoc.data()) : QuickViewLtr.data();
    QWidget* panel = reg == Register::Internal ? panelFastDoc : panelFastLtr;
    // Clicks skipped while the pane is hidden lose nothing, since quickView loads the focused row
    // when it opens again.
    if (!card || !panel || panel->isHidden())
        return;
    card->setDocument(list->value(row, QStringLiteral("Код")).toLongLong(), key);
    card->FormShow();
}


// Null when the document is gone, as in CreateCardInPage.
QWidget* CardOpeners::CreateDocCard(QWidget* page, qint64 code, const QString& stringKey)
{
    return CreateCardInPage(Register::Internal, page, code, stringKey);
}

QWidget* CardOpeners::CreateLtrCard(QWidget* page, qint64 code, const QString& stringKey)
{
    return CreateCardInPage(Register::Correspondence, page, code, stringKey);
}
