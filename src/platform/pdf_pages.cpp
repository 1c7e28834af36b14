/*
 * Opens a PDF through Poppler and renders single pages under size caps. open() decides the state
 * the other methods work on: they answer with 0, an empty text or a null image while no document
 * is held. renderPage() asks pageTooLarge() before it renders, so the caps hold even when the
 * caller did not check.
 */
#include "platform/pdf_pages.h"

#include <poppler-qt6.h>

#include <QFileInfo>

// Defined here, where Poppler::Document is a complete type, as the unique_ptr needs to delete it.
PdfPages::PdfPages() = default;
PdfPages::~PdfPages() = default;

bool PdfPages::open(const QString& path)
{
    // The old document goes first, so after a failed open() the object is empty and does not still
    // show the previous file.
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

QString PdfPages::pageTooLarge(int index) const
{
    // An index out of range also gives an empty text, so an empty answer does not mean that the
    // page exists.
    if (!document_ || index < 0 || index >= document_->numPages())
        return QString();
    const std::unique_ptr<Poppler::Page> page = document_->page(index);
    if (!page)
        return QString();
    const QSizeF size = page->pageSizeF();  // points: pixels at Dpi
    // The caps themselves are allowed: 5000 × 5000 is exactly 25,000,000 and passes, while 5001 ×
    // 100 fails on its side.
    if (size.width() <= MaxSidePoints && size.height() <= MaxSidePoints && size.width() * size.height() <= MaxPixels)
        return QString();
    return QStringLiteral("страница %1 слишком велика (%2 × %3 пт); страницы больше %4 пт по стороне или %5 млн "
                          "точек не обрабатываются")
        .arg(index + 1)
        .arg(qRound(size.width()))
        .arg(qRound(size.height()))
        .arg(MaxSidePoints)
        .arg(MaxPixels / 1'000'000);
}

QImage PdfPages::renderPage(int index, const std::atomic<bool>* stop) const
{
    if (!document_ || index < 0 || index >= document_->numPages() || !pageTooLarge(index).isEmpty())
        return QImage();
    const std::unique_ptr<Poppler::Page> page = document_->page(index);
    if (!page)
        return QImage();
    if (!stop)
        return page->renderToImage(Dpi, Dpi);
    // The lambda captures nothing; the flag's address travels as a number in the QVariant instead.
    // The flag must therefore outlive the rendering.
    const auto abort = [](const QVariant& closure) {
        return reinterpret_cast<const std::atomic<bool>*>(closure.value<quintptr>())->load();
    };
    QImage image = page->renderToImage(Dpi, Dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, abort,
                                       QVariant::fromValue(reinterpret_cast<quintptr>(stop)));
    // A stopped rendering may leave a partly drawn image, so it is replaced by a null one.
    return stop->load() ? QImage() : image;
}
