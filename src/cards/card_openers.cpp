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

namespace {

QString keyColumn(int kind)
{
    return kind == 0 ? QStringLiteral("NOM") : QStringLiteral("Nomer");
}

}  // namespace

CardOpeners::CardOpeners(Program& program, RegisterLists& lists, QObject* parent)
    : QObject(parent), program_(program), lists_(lists)
{
    setObjectName(QStringLiteral("CardOpeners"));
    wire(0);
    wire(1);
}

Grid* CardOpeners::grid(int kind) const
{
    return lists_.grid(kind);
}

void CardOpeners::wire(int kind)
{
    const RegisterAreas& areas = lists_.areas();
    const bool internal = kind == 0;
    Grid* list = grid(kind);
    if (!list)
        return;

    if (QToolButton* view = areas.button(kind, RegisterBarRole::View))
        connect(view, &QToolButton::clicked, this, [this, kind] { open(kind); });
    if (QToolButton* quick = areas.button(kind, RegisterBarRole::QuickView))
        connect(quick, &QToolButton::clicked, this, [this, kind] { quickView(kind); });
    if (QAction* view = areas.menuEntry(kind, RegisterMenuRole::View))
        connect(view, &QAction::triggered, this, [this, kind] { open(kind); });
    if (QAction* inTab = areas.menuEntry(kind, RegisterMenuRole::ViewInTab))
        connect(inTab, &QAction::triggered, this, [this, kind] { openInTab(kind); });

    connect(list, &Grid::rowActivated, this, [this, kind] { open(kind); });
    connect(list, &Grid::rowClicked, this, [this, kind](int row) { retarget(kind, row); });

    // The quick-view panel beside the list, closed.
    QWidget* listPanel = areas.listPanel[kind];
    auto* splitter = listPanel ? qobject_cast<QSplitter*>(listPanel->parentWidget()) : nullptr;
    // The card scrolls inside the panel, so the panel is as wide as the user drags it and never widens the window.
    auto* panel = new QScrollArea(splitter ? static_cast<QWidget*>(splitter) : areas.window);
    panel->setObjectName(internal ? QStringLiteral("panelFastDoc") : QStringLiteral("panelFastLtr"));
    panel->setWidgetResizable(true);
    panel->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    panel->setWidget(content);
    if (splitter) {
        splitter->addWidget(panel);
        splitter->setCollapsible(splitter->indexOf(panel), false);
    }
    panel->hide();
    (internal ? panelFastDoc : panelFastLtr) = panel;
}

void CardOpeners::OpenCardModal(int kind, qint64 code, const QString& stringKey)
{
    std::unique_ptr<DocumentCard> card(kind == 0 ? static_cast<DocumentCard*>(new InternalDocumentCard(program_, program_.windows().main()))
                                                 : new CorrespondenceCard(program_, program_.windows().main()));
    card->setDocument(code, stringKey);
    card->FormShow();
    program_.dialogs().execModal(*card);
}

DocumentCard* CardOpeners::CreateCardInPage(int kind, QWidget* page, qint64 code, const QString& stringKey)
{
    DocumentCard* card = kind == 0 ? static_cast<DocumentCard*>(new InternalDocumentCard(program_, page)) : new CorrespondenceCard(program_, page);
    card->embed(page, DocumentCard::Mode::TabPage);
    card->setDocument(code, stringKey);
    card->FormShow();
    return card;
}

int CardOpeners::openableRow(int kind, QString& key)
{
    Grid* list = grid(kind);
    if (!list || list->rowCount() == 0 || list->currentRow() < 0)
        return -1;
    const int row = list->currentRow();
    key = list->value(row, keyColumn(kind)).toString();
    if (!(kind == 0 ? CanOpenDocument(program_, key) : CanOpenLtr(program_, key)))
        return -1;
    return row;
}

void CardOpeners::open(int kind)
{
    QString key;
    const int row = openableRow(kind, key);
    if (row >= 0)
        OpenCardModal(kind, grid(kind)->value(row, QStringLiteral("Код")).toLongLong(), key);
}

void CardOpeners::openInTab(int kind)
{
    Grid* list = grid(kind);
    if (!list || list->rowCount() == 0 || list->currentRow() < 0)
        return;
    const int row = list->currentRow();
    const QString key = list->value(row, keyColumn(kind)).toString();
    const qint64 code = list->value(row, QStringLiteral("Код")).toLongLong();
    const QString number = list->value(row, QStringLiteral("NOMER_DOC")).toString();
    if (kind == 0)
        program_.use<DocumentTabs>().OpenDocInTab(code, key, number);
    else
        program_.use<DocumentTabs>().OpenLtrInTab(code, key, number, list->value(row, QStringLiteral("VIDS")).toString());
}

void CardOpeners::quickView(int kind)
{
    QWidget* panel = kind == 0 ? panelFastDoc : panelFastLtr;
    if (!panel)
        return;
    auto* splitter = qobject_cast<QSplitter*>(panel->parentWidget());
    int& width = quickViewWidth_[kind];
    if (!panel->isHidden()) {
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
        int room = sizes.value(list) + sizes.last();
        const int listNeeds = list >= 0 ? splitter->widget(list)->minimumSizeHint().width() : 0;
        if (width <= 0 && list >= 1 && room < 2 * listNeeds) {
            // Half of the room needs more than the list can give: the rest comes from the folders, down to the
            // width their names need.
            const int folders = list - 1;
            const int spare = qMax(0, sizes[folders] - splitter->widget(folders)->minimumSizeHint().width());
            const int take = qMin(spare, 2 * listNeeds - room);
            sizes[folders] -= take;
            room += take;
        }
        const int wanted = width > 0 ? qMin(width, room * 3 / 4) : qMin(1000, qMax(room / 2, room - listNeeds));
        if (list >= 0) {
            sizes[list] = room - wanted;
            sizes.last() = wanted;
            splitter->setSizes(sizes);
        }
    }
    QString key;
    const int row = openableRow(kind, key);
    if (row < 0)
        return;
    DocumentCard* card = kind == 0 ? static_cast<DocumentCard*>(QuickViewDoc.data()) : QuickViewLtr.data();
    if (!card) {
        QWidget* content = static_cast<QScrollArea*>(panel)->widget();
        if (kind == 0)
            card = QuickViewDoc = new InternalDocumentCard(program_, content);
        else
            card = QuickViewLtr = new CorrespondenceCard(program_, content);
        card->embed(content, DocumentCard::Mode::QuickView);
    }
    card->setDocument(grid(kind)->value(row, QStringLiteral("Код")).toLongLong(), key);
    card->FormShow();
    card->show();
}

void CardOpeners::retarget(int kind, int row)
{
    Grid* list = grid(kind);
    if (!list || row < 0 || row >= list->rowCount())
        return;
    const QString key = list->value(row, keyColumn(kind)).toString();
    DocumentCard* card = kind == 0 ? static_cast<DocumentCard*>(QuickViewDoc.data()) : QuickViewLtr.data();
    QWidget* panel = kind == 0 ? panelFastDoc : panelFastLtr;
    if (!card || !panel || panel->isHidden())
        return;
    card->setDocument(list->value(row, QStringLiteral("Код")).toLongLong(), key);
    card->FormShow();
}


QWidget* CardOpeners::CreateDocCard(QWidget* page, qint64 code, const QString& stringKey)
{
    return CreateCardInPage(0, page, code, stringKey);
}

QWidget* CardOpeners::CreateLtrCard(QWidget* page, qint64 code, const QString& stringKey)
{
    return CreateCardInPage(1, page, code, stringKey);
}
