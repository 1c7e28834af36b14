#pragma once
// The openers of the document cards in the main window: "Просмотр" (modal), "На новой вкладке" (a tab page of
// the register) and "Быстрый просмотр" (the quick-view card beside the list, re-targeted by a click on a row),
// for both register lists; and the cards the main window creates in a tab page.

#include "core/entry_points.h"

#include <QObject>
#include <QPointer>

class DocumentCard;
class Grid;
class Program;
class QSplitter;
class RegisterLists;
class QWidget;
class InternalDocumentCard;
class CorrespondenceCard;

// Opens a card of the register modally for the document and frees it after.
void OpenCardModal(Program& program, Register reg, qint64 code, const QString& stringKey);

class CardOpeners : public QObject, public DocumentCards, public ModalCards {
    Q_OBJECT
public:
    CardOpeners(Program& program, RegisterLists& lists, QObject* parent);

    // The quick-view cards, created on first use and kept until the program ends.
    QPointer<InternalDocumentCard> QuickViewDoc;
    QPointer<CorrespondenceCard> QuickViewLtr;
    // The quick-view panes beside the lists (scroll areas holding the card); hidden = closed.
    QWidget* panelFastDoc = nullptr;
    QWidget* panelFastLtr = nullptr;

    // Opens a card of the register (0 internal, 1 correspondence) modally for the document and frees it after.
    void OpenCardModal(Register reg, qint64 code, const QString& stringKey) override;
    // Creates a card for a tab page of its register, gives it the document and opens it.
    DocumentCard* CreateCardInPage(Register reg, QWidget* page, qint64 code, const QString& stringKey);
    QWidget* CreateDocCard(QWidget* page, qint64 code, const QString& stringKey) override;
    QWidget* CreateLtrCard(QWidget* page, qint64 code, const QString& stringKey) override;

    // "Просмотр" (also the context menu's entry, a double click, Enter): the focused document's card, modally.
    void open(Register reg);
    // "На новой вкладке": the focused document's card on a tab of the main window.
    void openInTab(Register reg);
    // "Быстрый просмотр": the panel beside the list, shown or hidden.
    void quickView(Register reg);
    // A click on a row: the quick-view panel follows it.
    void retarget(Register reg, int row);

private:
    Grid* grid(Register reg) const;
    void wire(Register reg);
    // The focused row of the list, its key made current; -1 when there is none or the user may not open it.
    int openableRow(Register reg, QString& key);

    Program& program_;
    RegisterLists& lists_;
    int quickViewWidth_[2] = {0, 0};  // the width the user last gave each pane; 0 = not yet opened
};
