/*
 * Turns files compiled into the program as Qt resources into template bytes. HTML bodies are
 * wrapped in a ReportTemplate with a page size and orientation and saved, while the two .ini files
 * pass through unchanged.
 */
#include "data/shipped_templates.h"

#include "platform/errors.h"
#include "platform/report/report_template.h"

#include <QFile>

namespace {

// A name missing from the resources ends in FileError, so no caller gets an empty template for it.
QByteArray resource(const QString& name)
{
    QFile f(QStringLiteral(":/templates/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Нет файла шаблонов %1 в программе").arg(name));
    return f.readAll();
}

QByteArray templateOf(const QString& file, QPageLayout::Orientation orientation = QPageLayout::Portrait,
                      QPageSize::PageSizeId size = QPageSize::A4)
{
    ReportTemplate t;
    t.pageSize = size;
    t.orientation = orientation;
    // Only the HTML is decoded, as UTF-8; the .ini files, in code page 1251, have to stay raw
    // bytes.
    t.body = QString::fromUtf8(resource(file));
    return t.save();
}

}  // namespace

QList<ShippedTemplate> SystemTemplates()
{
    return {
        {QStringLiteral("Служебная записка"), Register::Internal, templateOf(QStringLiteral("memo_internal.html"))},
        {QStringLiteral("Конверт"), Register::Correspondence,
         templateOf(QStringLiteral("envelope_correspondence.html"), QPageLayout::Landscape, QPageSize::A5)},
    };
}

QByteArray BlankTemplate() { return templateOf(QStringLiteral("sh.html")); }

QList<QPair<QString, QByteArray>> ShippedTemplateFiles()
{
    return {{QStringLiteral("sh.fr3"), BlankTemplate()},
            {QStringLiteral("DOC_V.ini"), resource(QStringLiteral("DOC_V.ini"))},
            {QStringLiteral("LTR.ini"), resource(QStringLiteral("LTR.ini"))}};
}
