#pragma once
// A PDF file's pages as images: opened without a password, its page count, one page rendered at 72 dpi. A page
// larger than the caps is not rendered (pageTooLarge says why); a rendering can be stopped from another thread.
//
//   PdfPages pdf;
//   if (!pdf.open(path)) ... pdf.error() ...
//   for (int i = 0; i < pdf.pageCount(); ++i) { QImage page = pdf.renderPage(i); ... }

#include <QImage>
#include <QString>

#include <atomic>
#include <memory>

namespace Poppler {
class Document;
}

class PdfPages {
public:
    static constexpr double Dpi = 72.0;
    static constexpr double MaxSidePoints = 5000.0;    // about 1.76 m
    static constexpr qint64 MaxPixels = 25'000'000;    // at Dpi: 100 MB as an image

    PdfPages();
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    // False for a file that cannot be read, is no PDF or needs a password; error() says which.
    bool open(const QString& path);
    QString error() const { return error_; }
    int pageCount() const;
    // Why page index (from 0) is past the caps, for a message; empty when it is not.
    QString pageTooLarge(int index) const;
    // Page index (from 0) at Dpi; a null image when the page cannot be rendered, is past the caps or stop turned
    // true meanwhile.
    QImage renderPage(int index, const std::atomic<bool>* stop = nullptr) const;

private:
    std::unique_ptr<Poppler::Document> document_;
    QString error_;
};
