#include "platform/pdf_pages.h"

#include <poppler-qt6.h>

#include <QFileInfo>

PdfPages::PdfPages() = default;
PdfPages::~PdfPages() = default;

bool PdfPages::open(const QString& path)
{
    document_.reset();
    error_.clear();
    if (!QFileInfo(path).isFile()) {
        error_ = QStringLiteral("файл не найден");
        return false;
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document) {
        error_ = QStringLiteral("файл не читается как PDF");
        return false;
    }
    if (document->isLocked()) {
        error_ = QStringLiteral("PDF защищён паролем");
        return false;
    }
    document_ = std::move(document);
    return true;
}

int PdfPages::pageCount() const
{
    return document_ ? document_->numPages() : 0;
}

QImage PdfPages::renderPage(int index) const
{
    if (!document_ || index < 0 || index >= document_->numPages())
        return QImage();
    const std::unique_ptr<Poppler::Page> page = document_->page(index);
    if (!page)
        return QImage();
    return page->renderToImage(Dpi, Dpi);
}
