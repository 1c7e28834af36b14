/*
 * Pure functions that scan a QString from the left and return a new string or a count.
 */
#include "data/string_helpers.h"

QString KeepChars(const QString& text, const QString& allowed)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (allowed.contains(c))
            out += c;
    return out;
}

QString DigitsOnly(const QString& text)
{
    return KeepChars(text, QStringLiteral("0123456789"));
}

// With "a;b;" split at ";", field 3 is the empty one after the last delimiter and field 4 is
// missing; both answer an empty string, so CountTokens() must tell them apart.
QString GetToken(const QString& text, QChar delimiter, int n)
{
    if (n < 1)
        return QString();
    int start = 0;
    for (int field = 1;; ++field) {
        int end = text.indexOf(delimiter, start);
        if (field == n)
            return end < 0 ? text.mid(start) : text.mid(start, end - start);
        if (end < 0)
            return QString();
        start = end + 1;
    }
}

int CountTokens(const QString& text, QChar delimiter)
{
    if (text.isEmpty())
        return 0;
    return int(text.count(delimiter)) + 1;
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText)
{
    if (oldText.isEmpty())
        return text;
    QString out = text;
    // Repeated replacement from the start ends for sure only when each step shortens the text; otherwise one
    // pass replaces every occurrence.
    if (newText.size() >= oldText.size())
        return out.replace(oldText, newText);
    // Searching again from the start also catches matches formed by a replacement: "aaaa" with
    // "aa" to "a" goes "aaa", "aa", "a", where one pass would leave "aa".
    int pos = out.indexOf(oldText);
    while (pos >= 0) {
        out.replace(pos, oldText.size(), newText);
        pos = out.indexOf(oldText);
    }
    return out;
}
