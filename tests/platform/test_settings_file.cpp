/*
 * Checks that settings files and lists of lines in code page 1251 are read and written without
 * disturbing what the program did not change. Each test writes raw bytes into its own temporary
 * folder, goes through SettingsFile or the line functions, and mostly compares the raw bytes on
 * disk afterwards. Changes made with setValue are expected in the file only after save().
 */
#include "platform/errors.h"
#include "platform/text_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike here.
QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Replaces the whole content. The file is closed when f goes out of scope, so the bytes are
// written out before the caller loads the path. A failed QVERIFY leaves only this function, not
// the calling test.
void put(const QString& path, const QByteArray& b)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
}
}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void keepsUnknownLinesByteForByte();
    void namesIgnoreLetterCaseFirstWins();
    void emptyValueRemovesTheLine();
    void missingAndUnreadableFiles();
    void linesInCodePage1251();
    void lineBreakInAValueIsRefused();
};

void TestSettingsFile::keepsUnknownLinesByteForByte()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("options.ini"));
    // Cyrillic in code page 1251, CR LF breaks, a comment and a line without "=".
    const QByteArray original = toCp1251(QStringLiteral("; настройки\r\nsort_date=1\r\nпапка=Входящие\r\nплохая строка\r\nnew_doc_day=3\r\n"));
    put(path, original);
    SettingsFile s = SettingsFile::load(path);
    QVERIFY(s.exists());
    QCOMPARE(s.value(QStringLiteral("папка")), QStringLiteral("Входящие"));
    // Saving without a change must give back the same bytes, including the comment and the line
    // that has no "=".
    s.save();
    QCOMPARE(bytes(path), original);
    // A known name is changed in its place, while a new one goes to the end with the file's own CR
    // LF break.
    s.setValue(QStringLiteral("new_doc_day"), QStringLiteral("7"));
    s.setValue(QStringLiteral("user_list_select"), QStringLiteral("Иванов"));
    s.save();
    QCOMPARE(bytes(path), toCp1251(QStringLiteral("; настройки\r\nsort_date=1\r\nпапка=Входящие\r\nплохая строка\r\n"
                                                  "new_doc_day=7\r\nuser_list_select=Иванов\r\n")));
}

void TestSettingsFile::namesIgnoreLetterCaseFirstWins()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // Only the first "=" separates name and value, so the value of path is "C:\X=Y".
    put(path, "Server=one\nSERVER=two\npath=C:\\X=Y\n");
    SettingsFile s = SettingsFile::load(path);
    QCOMPARE(s.value(QStringLiteral("server")), QStringLiteral("one"));
    QCOMPARE(s.value(QStringLiteral("PATH")), QStringLiteral("C:\\X=Y"));
    QVERIFY(!s.contains(QStringLiteral("missing")));
    QCOMPARE(s.value(QStringLiteral("missing")), QString());
    // The first matching line is rewritten with the name as the caller spelled it: "Server=one"
    // becomes "server=three", and the second line keeps "two".
    s.setValue(QStringLiteral("server"), QStringLiteral("three"));
    QCOMPARE(s.lines(), (QStringList{QStringLiteral("server=three"), QStringLiteral("SERVER=two"), QStringLiteral("path=C:\\X=Y")}));
}

void TestSettingsFile::emptyValueRemovesTheLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    put(path, "a=1\nb=2\n");
    SettingsFile s = SettingsFile::load(path);
    // "A" removes the line "a=1", as letter case does not count; an empty value for the absent "c"
    // adds no line.
    s.setValue(QStringLiteral("A"), QString());
    s.setValue(QStringLiteral("c"), QString());
    s.save();
    QCOMPARE(bytes(path), QByteArray("b=2\n"));
}

void TestSettingsFile::missingAndUnreadableFiles()
{
    QTemporaryDir dir;
    // A missing file is not an error for load(): it gives an empty set of lines, and save() then
    // creates the file.
    SettingsFile s = SettingsFile::load(dir.filePath(QStringLiteral("none.ini")));
    QVERIFY(!s.exists());
    QVERIFY(s.lines().isEmpty());
    s.setValue(QStringLiteral("v"), QStringLiteral("2"));
    s.save();
    QCOMPARE(bytes(dir.filePath(QStringLiteral("none.ini"))), QByteArray("v=2\n"));
    // A folder where a file is expected cannot be read.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    QVERIFY_THROWS_EXCEPTION(SettingsError, SettingsFile::load(dir.filePath(QStringLiteral("folder.ini"))));
}

void TestSettingsFile::linesInCodePage1251()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BASE.pat"));
    writeLines1251(path, {QStringLiteral("/данные/LtrBase.BKP"), QStringLiteral("/данные/")});
    QCOMPARE(bytes(path), toCp1251(QStringLiteral("/данные/LtrBase.BKP\n/данные/\n")));
    // The break after the last line does not produce an extra empty entry.
    QCOMPARE(readLines1251(path), (QStringList{QStringLiteral("/данные/LtrBase.BKP"), QStringLiteral("/данные/")}));
    // Unlike SettingsFile::load, the line reader treats a missing file as an error.
    QVERIFY_THROWS_EXCEPTION(FileError, readLines1251(dir.filePath(QStringLiteral("missing"))));
}

void TestSettingsFile::lineBreakInAValueIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("options.ini"));
    put(path, "UserListSelect=old\n");
    SettingsFile f = SettingsFile::load(path);
    // Written as it stands, such a value would become a second line and so a second setting.
    // U+2028, the Unicode line separator, is refused like CR and LF.
    for (const QString& value : {QStringLiteral("u\nsystem_nomer=1"), QStringLiteral("u\rsystem_nomer=1"),
                                 QStringLiteral("u\u2028system_nomer=1")})
        QVERIFY_THROWS_EXCEPTION(SettingsError, f.setValue(QStringLiteral("UserListSelect"), value));
    // Saving after the refusals shows that none of them left a partial change in memory.
    f.save();
    QCOMPARE(bytes(path), QByteArray("UserListSelect=old\n"));
}

QTEST_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
