/*
 * Opens a document card beside the main window, loading it before it is shown so that a vanished
 * document never appears as an empty card.
 */
#include "cards/modeless_cards.h"

#include "cards/document_card.h"
#include "core/program.h"

QWidget* ModelessCardOpener::OpenCardModeless(Register reg, qint64 code, const QString& stringKey)
{
    DocumentCard* card = reg == Register::Internal ? static_cast<DocumentCard*>(new InternalDocumentCard(program_, program_.windows().main()))
                                   : new CorrespondenceCard(program_, program_.windows().main());
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->setDocument(code, stringKey);
    card->FormShow();
    if (card->documentGone()) {
        // Never shown, the card won't be freed by a close.
        delete card;
        return nullptr;
    }
    card->setModal(false);
    card->show();
    return card;
}
