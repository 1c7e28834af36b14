#include "cards/modeless_cards.h"

#include "cards/document_card.h"
#include "core/program.h"

QWidget* ModelessCardOpener::OpenCardModeless(int kind, qint64 code, const QString& stringKey)
{
    DocumentCard* card = kind == 0 ? static_cast<DocumentCard*>(new InternalDocumentCard(program_, program_.windows().main()))
                                   : new CorrespondenceCard(program_, program_.windows().main());
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->setDocument(code, stringKey);
    card->FormShow();
    card->setModal(false);
    card->show();
    return card;
}
