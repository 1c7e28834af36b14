/*
 * Converts a report between three forms: container bytes, the plain fields of a ReportTemplate,
 * and a live ReportDocument. Reading goes from readFile through load, which checks each part and
 * then the limits, to document(), which fills a new document and gives it the page. Saving goes
 * the other way: fromDocument takes the rich text, the pictures and the page, and save writes them
 * out. Picture names tie the forms together, since the text, the images map and the document's
 * resources use the same ones.
 */
#include "platform/report/report_template.h"

#include "platform/text_files.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextFrame>
#include <QUrl>

namespace {

void collectImages(const QTextFrame* frame, QStringList& names);

// Groups digits the Russian way for the limit messages, so 50000 reads as 50 000.
QString number(qint64 n)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(n);
}

// save writes this marker ahead of the data stream, and load refuses bytes that do not begin with
// it.
const QByteArray kMagic = QByteArrayLiteral("TESSARIN-REPORT\n");
constexpr quint32 kMaxImages = 1000;

// The layout's unit: 96 pixels an inch, whatever the screen.
QImage& layoutDevice()
{
    // 3780 dots a metre times 0.0254 is about 96 dots an inch. The image is static because each
    // document's layout keeps a pointer to it.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

// Gives a null image for other types and for bytes that do not decode; the caller tests isNull().
QImage imageOf(const QVariant& resource)
{
    switch (resource.typeId()) {
    case QMetaType::QImage: return resource.value<QImage>();
    case QMetaType::QPixmap: return resource.value<QPixmap>().toImage();
    case QMetaType::QByteArray: return QImage::fromData(resource.toByteArray());
    default: return QImage();
    }
}

// A picture a template names but does not hold: an empty spot.
const QByteArray& blankPicture()
{
    static const QByteArray png = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    return png;
}

// Guards the cast to PageSizeId in load. Custom lies inside the range but is excluded, since its
// id alone carries no dimensions.
bool validSize(qint32 id)
{
    return id >= 0 && id <= QPageSize::LastPageSize && id != QPageSize::Custom;
}

}  // namespace

ReportDocument::ReportDocument(QObject* parent) : QTextDocument(parent)
{
    documentLayout()->setPaintDevice(&layoutDevice());
    // Asked for anything the document does not hold: the layout would otherwise read a picture of that name
    // from the disk itself.
    setResourceProvider([](const QUrl&) { return QVariant(blankPicture()); });
    // Page margins are already taken off in setPageLayout, so the document adds none of its own.
    setDocumentMargin(0);
    // Design metrics keep text widths independent of the device's resolution, so lines break alike
    // on screen and paper.
    setUseDesignMetrics(true);
    setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 15, 15, 15),
                              QPageLayout::Millimeter));
}

void ReportDocument::setPageLayout(const QPageLayout& layout)
{
    pageLayout_ = layout;
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    // Converts the printable area from points (72 an inch) to layout pixels (96 an inch). A4
    // portrait with side margins of 20 and 15 mm leaves about 496 points of width, or 661 pixels.
    setPageSize(QSizeF(paint.width() * 96.0 / 72.0, paint.height() * 96.0 / 72.0));
}

// The base class would try to open the name as a local file. An invalid result sends the lookup on
// to the resource provider set in the constructor.
QVariant ReportDocument::loadResource(int, const QUrl&)
{
    return QVariant();  // only what the template holds
}

QPageLayout ReportTemplate::pageLayout() const
{
    return QPageLayout(QPageSize(pageSize), orientation, margins, QPageLayout::Millimeter);
}

void ReportTemplate::setPageLayout(const QPageLayout& layout)
{
    pageSize = layout.pageSize().id();
    // The container stores just a size id, and load refuses Custom, so a custom page becomes A4
    // here.
    if (pageSize == QPageSize::Custom)
        pageSize = QPageSize::A4;
    orientation = layout.orientation();
    margins = layout.margins(QPageLayout::Millimeter);
}

QByteArray ReportTemplate::save() const
{
    QByteArray bytes = kMagic;
    QBuffer buffer(&bytes);
    // Append starts writing after the marker; without it the stream would begin at offset 0 and
    // overwrite it.
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    QDataStream out(&buffer);
    // The stream version is fixed, here and in load, so the encoding stays the same under later Qt
    // releases. The order of fields below must match load's as well.
    out.setVersion(QDataStream::Qt_6_0);
    out << kVersion << qint32(pageSize) << qint32(orientation) << margins.left() << margins.top() << margins.right()
        << margins.bottom() << body << quint32(images.size());
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        out << it.key() << it.value();
    return bytes;
}

ReportTemplate ReportTemplate::load(const QByteArray& bytes)
{
    if (bytes.size() > kMaxBytes)
        throw ReportError(QStringLiteral("Шаблон слишком велик (%1 байт)").arg(bytes.size()));
    if (!bytes.startsWith(kMagic))
        throw ReportError(QStringLiteral("Файл не является шаблоном отчёта этой программы"));
    QByteArray data = bytes.mid(kMagic.size());
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    in >> version;
    // The version is read and judged before the other fields, so a newer container gets its own
    // message instead of being called damaged. save writes kVersion, so 0 means damage.
    if (in.status() != QDataStream::Ok || version == 0)
        throw ReportError(QStringLiteral("Шаблон отчёта повреждён"));
    if (version > kVersion)
        throw ReportError(QStringLiteral("Шаблон отчёта сделан более новой версией программы (версия формата %1)")
                              .arg(version));
    ReportTemplate t;
    qint32 size = 0, orientation = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    quint32 count = 0;
    in >> size >> orientation >> left >> top >> right >> bottom >> t.body >> count;
    // NaN fails both comparisons and is refused along with negative and oversized margins.
    const auto goodMargin = [](double m) { return m >= 0 && m <= 100; };
    // A failed read, an unknown size or orientation, or too large a picture count stops here,
    // before the casts and the picture loop rely on these values.
    if (in.status() != QDataStream::Ok || !validSize(size) || (orientation != 0 && orientation != 1)
        || !goodMargin(left) || !goodMargin(top) || !goodMargin(right) || !goodMargin(bottom) || count > kMaxImages)
        throw ReportError(QStringLiteral("Шаблон отчёта повреждён"));
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        QByteArray png;
        in >> name >> png;
        if (in.status() != QDataStream::Ok)
            throw ReportError(QStringLiteral("Шаблон отчёта повреждён"));
        // A repeated name keeps the later picture. The bytes are stored as they are, not decoded.
        t.images.insert(name, png);
    }
    // A whole container ends right after its last picture, so leftover bytes count as damage.
    if (!in.atEnd())
        throw ReportError(QStringLiteral("Шаблон отчёта повреждён"));
    t.pageSize = QPageSize::PageSizeId(size);
    t.orientation = QPageLayout::Orientation(orientation);
    t.margins = QMarginsF(left, top, right, bottom);
    t.checkLimits();
    return t;
}

void ReportTemplate::checkLimits(const ReportLimits& limits) const
{
    // Start tags and the characters outside tags, in one pass over the text.
    qint64 elements = 0;
    // Counted as written in the source: an entity such as &amp; adds five, and style sheet text
    // outside tags counts too.
    qint64 chars = 0;
    bool inTag = false;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = body.at(i);
        if (inTag) {
            inTag = c != QLatin1Char('>');
        } else if (c == QLatin1Char('<')) {
            inTag = true;
            // Closing tags and declarations do not count, as a slash or an exclamation mark
            // follows the bracket. A paragraph holding "Hi" gives one element and two characters.
            if (i + 1 < n && body.at(i + 1).isLetter())
                ++elements;
        } else {
            ++chars;
        }
    }
    if (elements > limits.elements)
        throw ReportError(QStringLiteral("Шаблон слишком сложен: %1 элементов, допустимо не более %2")
                              .arg(number(elements), number(limits.elements)));
    if (chars > limits.textChars)
        throw ReportError(QStringLiteral("Шаблон слишком велик: %1 знаков текста, допустимо не более %2")
                              .arg(number(chars), number(limits.textChars)));
    qint64 pixels = 0;
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        QByteArray bytes = it.value();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "PNG");
        const QSize size = reader.size();
        // A header that gives no size adds nothing; fill leaves out pictures that do not decode.
        // Widening before the multiplication matters: 50000 by 50000 is 2.5 billion, past a 32-bit
        // int.
        if (size.isValid())
            pixels += qint64(size.width()) * size.height();
        // Tested after each picture, so the scan stops at the first one that takes the sum over
        // the limit.
        if (pixels > limits.imagePixels)
            throw ReportError(QStringLiteral("Рисунки шаблона слишком велики: более %1 точек").arg(number(limits.imagePixels)));
    }
}

ReportTemplate ReportTemplate::loadFile(const QString& path)
{
    return load(readFile(path));
}

QByteArray ReportTemplate::readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Не удалось открыть файл %1: %2").arg(path, f.errorString()));
    if (f.size() > kMaxBytes)
        throw ReportError(QStringLiteral("Шаблон слишком велик (%1 байт)").arg(f.size()));
    // A file that grows while it is read is cut one byte past the cap, and refused.
    QByteArray bytes = f.read(kMaxBytes + 1);
    // read() also returns what it has when it fails, so the error state is what tells a broken
    // read from the end of the file.
    if (f.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString()));
    if (bytes.size() > kMaxBytes)
        throw ReportError(QStringLiteral("Шаблон слишком велик (%1 байт)").arg(f.size()));
    return bytes;
}

void ReportTemplate::saveFile(const QString& path) const
{
    writeFileAtomically(path, save());
}

std::unique_ptr<ReportDocument> ReportTemplate::document() const
{
    auto doc = std::make_unique<ReportDocument>();
    fill(*doc);
    doc->setPageLayout(pageLayout());
    return doc;
}

namespace {

void collectImages(const QTextFrame* root, QStringList& names)
{
    // Frames nest as deep as the text makes them: walked with a list of its own, not by recursion.
    QList<const QTextFrame*> frames{root};
    while (!frames.isEmpty()) {
        // A child frame met below is put on the list and walked later, so names may come out of
        // document order. That does no harm, as the pictures end up in a map.
        const QTextFrame* frame = frames.takeLast();
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                frames << child;
                continue;
            }
            const QTextBlock block = it.currentBlock();
            for (auto f = block.begin(); !f.atEnd(); ++f) {
                const QTextCharFormat format = f.fragment().charFormat();
                if (format.isImageFormat()) {
                    const QString name = format.toImageFormat().name();
                    // A picture shown several times is listed once, and so encoded once by
                    // fromDocument.
                    if (!names.contains(name))
                        names << name;
                }
            }
        }
    }
}

}  // namespace

void ReportTemplate::fill(QTextDocument& document) const
{
    document.setHtml(body);
    // Pictures are kept as PNG bytes, which the layout decodes for screen and printer alike.
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        if (!QImage::fromData(it.value(), "PNG").isNull())
            document.addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    // The text was set before its pictures were added, so all of it is marked for a new layout
    // that uses their real sizes.
    document.markContentsDirty(0, document.characterCount());
}

ReportTemplate ReportTemplate::fromDocument(const ReportDocument& document)
{
    return fromDocument(document, document.pageLayout());
}

ReportTemplate ReportTemplate::fromDocument(const QTextDocument& document, const QPageLayout& layout)
{
    ReportTemplate t;
    t.setPageLayout(layout);
    t.body = document.toHtml();
    QStringList names;
    collectImages(document.rootFrame(), names);
    for (const QString& name : names) {
        // A ReportDocument answers for a picture it does not hold with the blank one, which is
        // then stored under that name.
        const QImage image = imageOf(document.resource(QTextDocument::ImageResource, QUrl(name)));
        if (image.isNull())
            continue;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Whatever form the resource had, it is encoded as PNG, because fill and checkLimits read
        // the stored bytes as PNG.
        image.save(&buffer, "PNG");
        t.images.insert(name, png);
    }
    return t;
}
