#pragma once
// A report template: our own versioned container holding the page set-up (size, orientation, margins in mm) and
// the document as Qt rich text with its pictures embedded. Loading a template only reads it: a picture or style
// sheet the text names but the container does not hold is never fetched.

#include "platform/errors.h"

#include <QByteArray>
#include <QMap>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QTextDocument>

#include <memory>

// Template bytes that are not ours, damaged or of a newer version.
class ReportError : public AppError {
public:
    using AppError::AppError;
    const char* className() const override { return "ReportError"; }
};

// How much a report may hold, whatever its bytes: the work a template's text makes the layout do, and what a
// filled report may grow to. Past any of them a template or report is refused (ReportError) with what it holds.
struct ReportLimits {
    qint64 elements = 50000;         // tags of a template's text; paragraphs and table cells of a filled report
    qint64 textChars = 4000000;      // characters of text
    qint64 imagePixels = 100000000;  // pixels of a template's pictures together
    int pages = 1000;                // pages of a filled report
};

// The document of a report: a text document that loads nothing from outside and knows its page.
class ReportDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit ReportDocument(QObject* parent = nullptr);

    const QPageLayout& pageLayout() const { return pageLayout_; }
    // Sets the page and lays the text out in pages of that size.
    void setPageLayout(const QPageLayout& layout);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QPageLayout pageLayout_;
};

class ReportTemplate {
public:
    static constexpr quint32 kVersion = 1;
    static constexpr qint64 kMaxBytes = 64ll * 1024 * 1024;

    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{20, 15, 15, 15};  // mm: left, top, right, bottom
    QString body;                        // Qt rich text
    QMap<QString, QByteArray> images;    // name used in the text -> PNG bytes

    QPageLayout pageLayout() const;
    void setPageLayout(const QPageLayout& layout);

    QByteArray save() const;
    // Throws ReportError for bytes that are not a template of ours or of a version this program does not know,
    // and for a template past the limits (checkLimits).
    static ReportTemplate load(const QByteArray& bytes);
    // Throws ReportError when the text or the pictures pass the limits. Reads the text once and only the headers
    // of the pictures, before anything is laid out or decoded.
    void checkLimits(const ReportLimits& limits = {}) const;
    // Throws FileError when the file cannot be read, ReportError as load().
    static ReportTemplate loadFile(const QString& path);
    // A template file's bytes, refused (ReportError) past kMaxBytes before they are read. Throws FileError.
    static QByteArray readFile(const QString& path);
    // Writes the file whole (a temporary file renamed over it). Throws FileError.
    void saveFile(const QString& path) const;

    // The document with its pictures and page.
    std::unique_ptr<ReportDocument> document() const;
    // The template of a document: its rich text, the pictures it shows and its page.
    static ReportTemplate fromDocument(const ReportDocument& document);
    static ReportTemplate fromDocument(const QTextDocument& document, const QPageLayout& layout);
    // Gives the document the template's pictures and text.
    void fill(QTextDocument& document) const;
};
