/*
 * Converts text between Qt strings and code page 1251 and handles whole files as lists of lines.
 * Reading goes from raw bytes through the decoder to a splitter that drops the line ends; writing
 * encodes line by line, adds the breaks and hands the bytes to one atomic writer. A settings
 * object also remembers the break style and whether the last line was terminated, so that saving
 * follows the file it came from. Its edits change only the list in memory until a save.
 */
#include "platform/text_files.h"

#include "platform/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

QString fromCp1251(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

QByteArray toCp1251(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

QString cp1251CharRefs(const QString& text)
{
    // Built once, on the first call: the characters that bytes 0x80 to 0xFF stand for. The
    // replacement character is taken out, so U+FFFD in a text becomes a reference too.
    static const QString upper = [] {
        QByteArray bytes;
        for (int b = 0x80; b <= 0xFF; ++b)
            bytes.append(char(b));
        QStringDecoder decode("windows-1251");
        QString s = decode(bytes);
        s.remove(QChar::ReplacementCharacter);
        return s;
    }();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80 || upper.contains(c)) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A surrogate pair is one character: D83D and DE00 give 128512. The extra step of i
            // keeps the low half from getting a reference of its own.
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        out += QStringLiteral("&#%1;").arg(uint(code));
    }
    return out;
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

QStringList splitLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // A closing break leaves an empty last piece that is no line: "a\nb\n" splits into a, b and an
    // empty text. Just one is removed, so blank lines before the end stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

}  // namespace

QStringList readLines1251(const QString& path)
{
    return splitLines(fromCp1251(readAll(path)));
}

void writeFileAtomically(const QString& path, const QByteArray& content)
{
    QSaveFile f(path);
    // The target changes only on commit: after a failed open, short write or failed commit the
    // former file is still there.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit())
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString()));
}

void writeLines1251(const QString& path, const QStringList& lines, const QByteArray& lineBreak)
{
    QByteArray out;
    for (const QString& l : lines) {
        out += toCp1251(l);
        out += lineBreak;
    }
    writeFileAtomically(path, out);
}

SettingsFile SettingsFile::load(const QString& path)
{
    SettingsFile s;
    // Set before the early return, so save() on a missing file's object creates that file.
    s.path_ = path;
    if (!QFileInfo::exists(path))
        return s;
    QByteArray bytes;
    try {
        bytes = readAll(path);
    } catch (const FileError& e) {
        throw SettingsError(e.message());
    }
    s.exists_ = true;
    // One CR LF anywhere sets the break for the whole file on saving.
    if (bytes.contains("\r\n"))
        s.lineBreak_ = "\r\n";
    s.finalBreak_ = bytes.isEmpty() || bytes.endsWith('\n');
    s.lines_ = splitLines(fromCp1251(bytes));
    return s;
}

int SettingsFile::find(const QString& name) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const QString& l = lines_.at(i);
        int eq = l.indexOf(QLatin1Char('='));
        // Lines without '=' never match, and names are not trimmed: "Key =1" is found as "Key "
        // but not as "Key".
        if (eq >= 0 && QStringView(l).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool SettingsFile::contains(const QString& name) const
{
    return find(name) >= 0;
}

QString SettingsFile::value(const QString& name) const
{
    int i = find(name);
    if (i < 0)
        return QString();
    const QString& l = lines_.at(i);
    // Cuts at the first '=', as find() does, so a=b=c gives b=c.
    return l.mid(l.indexOf(QLatin1Char('=')) + 1);
}

namespace {

bool breaksLine(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\n' || u == '\r' || u == '\v' || u == '\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

}  // namespace

void SettingsFile::setValue(const QString& name, const QString& value)
{
    // A line break would end the line early and make the rest a line of its own.
    if (std::any_of(name.begin(), name.end(), breaksLine) || std::any_of(value.begin(), value.end(), breaksLine))
        throw SettingsError(QStringLiteral("Значение параметра %1 содержит перевод строки и не записано")
                                .arg(name));
    int i = find(name);
    if (value.isEmpty()) {
        if (i >= 0)
            lines_.removeAt(i);
        return;
    }
    QString line = name + QLatin1Char('=') + value;
    if (i >= 0)
        lines_[i] = line;
    else
        lines_ << line;
}

void SettingsFile::save() const
{
    saveAs(path_);
}

void SettingsFile::saveAs(const QString& path) const
{
    QByteArray out;
    for (int i = 0; i < lines_.size(); ++i) {
        out += toCp1251(lines_.at(i));
        if (i + 1 < lines_.size() || finalBreak_)
            out += lineBreak_;
    }
    try {
        writeFileAtomically(path, out);
    } catch (const FileError& e) {
        throw SettingsError(e.message());
    }
}
