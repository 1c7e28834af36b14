/*
 * Sends a prepared report to a paint device, a PDF, an HTML page or an OpenDocument text.
 * PrintReport paints the pages, and the PDF export reuses it with a QPdfWriter as the device; HTML
 * and ODT are built whole in memory before their file is opened. The file writers keep one order:
 * open a QSaveFile, write, commit. An exception before the commit drops the temporary file and
 * leaves the old target as it was.
 */
#include "platform/report/report_export.h"
#include "platform/text_files.h"

#include "platform/errors.h"

#include <QBuffer>
#include <QImage>
#include <QPdfWriter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextDocumentWriter>
#include <QUrl>

namespace {

// QSaveFile remembers a failed write and then refuses to commit, so errors met while a PDF was
// being painted surface here.
void commit(QSaveFile& file, const QString& path)
{
    if (!file.commit())
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

void open(QSaveFile& file, const QString& path)
{
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

}  // namespace

void PrintReport(ReportDocument& document, QPagedPaintDevice& device)
{
    // The document keeps this layout after printing. Its page now has the proportions of the
    // printable area, so print() can scale the laid-out pages to the device's resolution.
    document.setPageLayout(device.pageLayout());
    document.print(&device);
}

void WriteReportPdf(ReportDocument& document, const QString& path)
{
    QSaveFile file(path);
    open(file, path);
    {
        // The inner block ends the writer before the commit. The writer takes the document's own
        // layout, so PrintReport copies the same page back.
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setPageLayout(document.pageLayout());
        writer.setCreator(QStringLiteral("Tessarin"));
        PrintReport(document, writer);
    }
    commit(file, path);
}

QByteArray ReportHtml(const ReportDocument& document)
{
    QString html = document.toHtml();
    html.replace(QRegularExpression(QStringLiteral("<meta charset=\"[^\"]*\"\\s*/?>")),
                 QStringLiteral("<meta charset=\"windows-1251\" />"));
    // Pictures go into the page itself.
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\""));
    QString out;
    qsizetype last = 0;
    auto it = img.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Swaps just the captured name: when it fills characters 10 to 14, the text before 10 is
        // copied, the replacement follows, and copying resumes at 15, the closing quote.
        out += QStringView(html).mid(last, m.capturedStart(1) - last);
        const QVariant r = document.resource(QTextDocument::ImageResource, QUrl(m.captured(1)));
        const QImage image = r.typeId() == QMetaType::QPixmap      ? r.value<QPixmap>().toImage()
                             : r.typeId() == QMetaType::QByteArray ? QImage::fromData(r.toByteArray())
                                                                   : r.value<QImage>();
        // A resource that yields no image leaves its name in the page unchanged.
        if (image.isNull()) {
            out += m.captured(1);
        } else {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            out += QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        }
        last = m.capturedEnd(1);
    }
    out += QStringView(html).mid(last);
    QStringEncoder encode("windows-1251");
    // References are made before encoding, because the encoder alone would lose characters the
    // code page lacks.
    return encode(cp1251CharRefs(out));
}

void WriteReportHtml(const ReportDocument& document, const QString& path)
{
    const QByteArray bytes = ReportHtml(document);
    QSaveFile file(path);
    open(file, path);
    if (file.write(bytes) != bytes.size())
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
    commit(file, path);
}

void WriteReportOdt(const ReportDocument& document, const QString& path)
{
    // The writer closes its device when done, so the file is made in memory first.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QTextDocumentWriter writer(&buffer, "odf");
        if (!writer.write(&document))
            throw FileError(QStringLiteral("Не удалось подготовить файл %1").arg(path));
    }
    QSaveFile file(path);
    open(file, path);
    if (file.write(bytes) != bytes.size())
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
    commit(file, path);
}
