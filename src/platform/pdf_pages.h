#pragma once
// A PDF file's pages as images: opened without a password, its page count, one page rendered at 72 dpi.
//
//   PdfPages pdf;
//   if (!pdf.open(path)) ... pdf.error() ...
//   for (int i = 0; i < pdf.pageCount(); ++i) { QImage page = pdf.renderPage(i); ... }

#include <QImage>
#include <QString>

#include <memory>

namespace Poppler {
class Document;
}

class PdfPages {
public:
    static constexpr double Dpi = 72.0;

    PdfPages();
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    // False for a file that cannot be read, is no PDF or needs a password; error() says which.
    bool open(const QString& path);
    QString error() const { return error_; }
    int pageCount() const;
    // Page index (from 0) at Dpi; a null image when the page cannot be rendered.
    QImage renderPage(int index) const;

private:
    std::unique_ptr<Poppler::Document> document_;
    QString error_;
};
