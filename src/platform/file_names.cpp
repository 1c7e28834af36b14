/*
 * Turns a free text into one file-name component and joins it to a folder, where PathInFolder
 * cleans the text first and then still compares the finished path's parent with the folder.
 */
#include "platform/file_names.h"

#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>

QString FileNameComponent(const QString& text)
{
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || QStringView(u"/\\:*?\"<>|").contains(c))
            name += QLatin1Char('_');
        else if (u >= 0x20 && u != 0x7f)
            name += c;
    }
    name = name.trimmed();
    // Blanks and dots can alternate at the end ("a. ."), so both go in one loop. ".." loses all
    // its characters here and becomes "_" below.
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()))
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("_");
    if (name.toUtf8().size() <= 255)
        return name;
    // Shorten the part before the extension (an extension of reasonable length is kept).
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts no extension, so ".profile" is all stem. The 32 counts the dot as
    // well.
    const QString extension = dot > 0 && name.size() - dot <= 32 ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    const qsizetype room = 255 - extension.toUtf8().size();
    // The limit is in UTF-8 bytes but the text is cut in UTF-16 units, so it is measured anew
    // after each cut. A surrogate pair goes as a whole, since half of one is no valid character.
    while (!stem.isEmpty() && stem.toUtf8().size() > room)
        stem.chop(stem.back().isLowSurrogate() && stem.size() > 1 ? 2 : 1);
    return stem + extension;
}

QString PathInFolder(const QString& folder, const QString& name)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + FileNameComponent(name));
    if (QFileInfo(path).absolutePath() != base)
        throw FileError(QStringLiteral("Имя файла выходит за пределы папки: ") + name);
    return path;
}
