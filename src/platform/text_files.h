#pragma once
// Text files of the program folder: code page 1251, lines kept as they are.

#include <QByteArray>
#include <QString>
#include <QStringList>

QString fromCp1251(const QByteArray& bytes);
QByteArray toCp1251(const QString& text);
// The text with every character code page 1251 lacks written as an HTML character reference ("&#128512;").
QString cp1251CharRefs(const QString& text);

// Lines of a code page 1251 text file (CR LF or LF). Throws FileError when the file cannot be read.
QStringList readLines1251(const QString& path);
// Writes the lines, each followed by the line break, replacing the file. Throws FileError.
void writeLines1251(const QString& path, const QStringList& lines, const QByteArray& lineBreak = "\n");
// Replaces a file's content in one step (a temporary file renamed over it). Throws FileError.
void writeFileAtomically(const QString& path, const QByteArray& content);

// A name=value settings file: names compared without regard to letter case (the first line wins), unknown
// lines and their order kept, a name set to the empty text loses its line.
class SettingsFile {
public:
    SettingsFile() = default;
    // A missing file gives an empty list (exists() false); an unreadable one throws SettingsError.
    static SettingsFile load(const QString& path);

    bool exists() const { return exists_; }
    const QString& path() const { return path_; }
    bool contains(const QString& name) const;
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value);  // a line break in either throws SettingsError
    const QStringList& lines() const { return lines_; }

    // Writes the whole list back to its file (or to another path). Throws SettingsError.
    void save() const;
    void saveAs(const QString& path) const;

private:
    int find(const QString& name) const;
    QString path_;
    QStringList lines_;
    QByteArray lineBreak_ = "\n";
    bool finalBreak_ = true;
    bool exists_ = false;
};
