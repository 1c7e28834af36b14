/*
 * Turns a semicolon-separated text file of organizations into preview rows, lets the user correct
 * and mark them in a table, and writes the kept rows to ORGS. The window reads the known
 * organizations from the database first, then hands them to a background reader that compares the
 * file with them; the finished rows go to the model, and loading passes the model's rows on in one
 * transaction. Codes are matched through OrgInnKey both when the preview is built and when it is
 * loaded, so the two steps must keep using the same key. While work runs, busy_ blocks the other
 * actions, and reading_ is set just while a file is being read, which is when a stop is possible.
 */
#include "refbooks/organizations_import.h"

#include "core/program.h"
#include "core/shared_routines.h"
#include "platform/errors.h"
#include "platform/sqlite_db.h"
#include "platform/text_files.h"
#include "platform_ui/background_work.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QStyle>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStringDecoder>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace {

// A row binds three values, so a full batch binds 900. SQLite limits the bound parameters of one
// statement, and many builds allow no more than 999, so a larger batch or a fourth column has to
// respect that.
constexpr int kBatch = 300;  // rows per statement of the load

}  // namespace

// Picks the encoding by elimination: a byte order mark means UTF-8, then bytes above 0x7F that
// form valid UTF-8 mean UTF-8, and the rest is Windows-1251. False is returned for a zero byte
// alone, and text is then left untouched.
bool DecodeOrgFile(const QByteArray& bytes, QString& text)
{
    // Neither accepted encoding has a zero byte in ordinary text, while binary files and UTF-16
    // usually do. The test comes first because a later step would decode such bytes without
    // complaint.
    if (bytes.contains('\0'))
        return false;
    // The mark settles the question without a validity check, so malformed bytes after it become
    // replacement characters and do not cause a fall back to Windows-1251. mid(3) keeps the mark
    // out of the first code, which would otherwise match no INN.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
        return true;
    }
    // Plain ASCII reads the same in both encodings, so the UTF-8 trial is skipped for it and the
    // Windows-1251 branch below gives the right text.
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) {
        // Stateless makes a character cut off at the end count as an error. Russian text in
        // Windows-1251 rarely passes as UTF-8: "ИП" is C8 CF, where C8 asks for a following byte
        // between 80 and BF, so CF is an error and the text goes to fromCp1251.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = utf8.decode(bytes);
        if (!utf8.hasError()) {
            text = decoded;
            return true;
        }
    }
    text = fromCp1251(bytes);
    return true;
}

namespace {

// Opens an import file for reading; false, with the reason, when it does not open or is past the size cap.
bool openOrgFile(QFile& file, QString& error)
{
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Не удалось открыть файл %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    // The size is tested before reading, so an oversized file is refused without being brought
    // into memory. A file of exactly the cap is accepted.
    if (file.size() > OrgFileMaxBytes) {
        error = QStringLiteral("Файл %1 слишком велик (%2 байт): файл организаций может быть не больше %3 МБ.")
                    .arg(file.fileName())
                    .arg(file.size())
                    .arg(OrgFileMaxBytes >> 20);
        return false;
    }
    return true;
}

}  // namespace

// On failure error holds the message and text is empty, so a caller need test error alone. A line
// over the limit refuses the whole file, not just that line.
OrgFileText ReadOrgText(const QString& path)
{
    OrgFileText out;
    QFile file(path);
    if (!openOrgFile(file, out.error))
        return out;
    // One byte more than the cap is asked for, so that a file which grew after the size check can
    // be told from one that is exactly at the cap.
    const QByteArray bytes = file.read(OrgFileMaxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        out.error = QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, file.errorString());
        return out;
    }
    if (bytes.size() > OrgFileMaxBytes) {  // it grew while it was read
        out.error = QStringLiteral("Файл %1 слишком велик: файл организаций может быть не больше %2 МБ.")
                        .arg(path)
                        .arg(OrgFileMaxBytes >> 20);
        return out;
    }
    if (!DecodeOrgFile(bytes, out.text)) {
        out.error = QStringLiteral("Файл %1 не является текстовым файлом в кодировке Windows-1251 или UTF-8.").arg(path);
        return out;
    }
    qsizetype start = 0, line = 1;
    while (start < out.text.size()) {
        qsizetype end = out.text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = out.text.size();
        // The carriage return of a Windows line end is not counted: for "AB\r\n" start is 0 and
        // end is 3, so the length is 3 - 0 - 1 = 2. The end > start test keeps an empty line from
        // looking at the character before its own start.
        const qsizetype length = end - start - (end > start && out.text.at(end - 1) == QLatin1Char('\r') ? 1 : 0);
        if (length > OrgLineMaxChars) {
            out.error = QStringLiteral("Строка %1 файла %2 слишком длинная (%3 знаков): строка организации может быть "
                                       "не длиннее %4 знаков.")
                            .arg(line)
                            .arg(path)
                            .arg(length)
                            .arg(OrgLineMaxChars);
            out.text.clear();
            return out;
        }
        // Steps over the line feed. After a last line without one, start becomes size + 1, which
        // also ends the loop.
        start = end + 1;
        ++line;
    }
    return out;
}

// The views point into text, so the string must outlive them and stay unchanged. Empty lines in
// the middle are kept, so an index stays in step with the line of the file: "a\r\n\nb\n" gives
// "a", "" and "b".
std::vector<QStringView> OrgTextLines(const QString& text)
{
    std::vector<QStringView> lines;
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        // A final line break ends the last line; it starts no empty one.
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Copies each line into its own string, because the decoded text is local here and views into it
// would dangle after the return. On an error the list stays empty.
OrgFileLines ReadOrgFile(const QString& path)
{
    OrgFileLines out;
    const OrgFileText file = ReadOrgText(path);
    out.error = file.error;
    if (out.error.isEmpty())
        for (QStringView line : OrgTextLines(file.text))
            out.lines << line.toString();
    return out;
}

// The form of a code used for comparing, not for storing: "AB12" and "ab12" both give "ab12".
// Characters from 0x80 up are folded without asking whether they are letters. The key is not
// trimmed, so a code with a space differs from the same code without it.
QString OrgInnKey(const QString& inn)
{
    // Most codes are digits, which fold to themselves.
    for (QChar c : inn)
        if (c.unicode() >= 0x80 || c.isLetter())
            return inn.toCaseFolded();
    return inn;
}

// Maps each code's key to the name and postal address now in ORGS. Where several records share a
// key, the one with the lowest [Код] stays; LoadOrgPreview picks its record in the same order, so
// the user sees the differences from the record that will be updated.
QHash<QString, KnownOrg> ReadKnownOrgs(SqliteDb& db)
{
    QHash<QString, KnownOrg> known;
    SqlQuery q = db.query(QStringLiteral("SELECT [INN], [NAME_ORG], [ADRESS_POCHT] FROM [ORGS] ORDER BY [Код]"));
    // Text cells are decoded straight from the bytes the query holds; other kinds, such as a code
    // stored as a number, go through the query's own conversion.
    auto text = [&q](int i) {
        const SqlCell c = q.cell(i);
        return c.kind == SqlCell::Kind::Text ? QString::fromUtf8(c.data, c.size) : q.text(i);
    };
    while (q.next()) {
        const QString key = OrgInnKey(text(0));
        if (!known.contains(key))
            known.insert(key, KnownOrg{text(1), text(2)});
    }
    return known;
}

// Wraps the strings in views for the other overload. They stay valid because lines outlives this
// call and the rows take copies of their fields.
std::vector<OrgPreviewRow> BuildOrgPreview(const QStringList& lines, const QHash<QString, KnownOrg>& known,
                                           bool changesOnly, const std::function<void(int)>& tick)
{
    std::vector<QStringView> views;
    views.reserve(lines.size());
    for (const QString& line : lines)
        views.push_back(line);
    return BuildOrgPreview(views, known, changesOnly, tick);
}

namespace {

// The preview row of line i, or false when changesOnly leaves it out.
bool previewRowOf(QStringView line, int i, const QHash<QString, KnownOrg>& known, bool changesOnly, OrgPreviewRow& r)
{
    // The caller reuses one row object and moves it away after a hit, so it is reset here.
    // Otherwise the address or marks of an earlier line could show up on a line that lacks them.
    r = OrgPreviewRow();
    r.N = i;
    // The first three fields (GetToken with ";"): missing ones empty, later ones ignored.
    const qsizetype a = line.indexOf(QLatin1Char(';'));
    // For "7701;ООО;Москва;x" the separators are at 4, 8 and 15: the code is the first 4
    // characters, the name is 3 characters from 5, and the address is 15 - 8 - 1 = 6 characters
    // from 9. Spaces and quotation marks stay part of the field.
    r.ID = (a < 0 ? line : line.left(a)).toString();
    if (a >= 0) {
        const qsizetype b = line.indexOf(QLatin1Char(';'), a + 1);
        r.NAMEORG = (b < 0 ? line.mid(a + 1) : line.mid(a + 1, b - a - 1)).toString();
        if (b >= 0) {
            const qsizetype c = line.indexOf(QLatin1Char(';'), b + 1);
            r.ADRESS = (c < 0 ? line.mid(b + 1) : line.mid(b + 1, c - b - 1)).toString();
        }
    }
    // The code is compared by its key, but the name and address are compared exactly, so a
    // difference in case or spacing counts as a change. A code not found in ORGS is new and is
    // listed even when only changes are wanted.
    const auto found = known.constFind(OrgInnKey(r.ID));
    if (found != known.constEnd()) {
        r.EXIST = true;
        r.nameChanged = found->name != r.NAMEORG;
        r.addressChanged = found->address != r.ADRESS;
        if (changesOnly && !r.nameChanged && !r.addressChanged)
            return false;
    }
    return true;
}

// Repeated codes among the listed rows.
void markRepeats(std::vector<OrgPreviewRow>& rows)
{
    // Two passes are needed because the first row of a group is met before its repeat. With 7701,
    // 7702, 7701 the counts are 2 and 1, so the first and third rows are marked. Rows with an
    // empty code count as repeats of one another.
    QHash<QString, int> counts;
    counts.reserve(int(rows.size()));
    for (const OrgPreviewRow& r : rows)
        ++counts[r.ID];
    for (OrgPreviewRow& r : rows)
        r.DUB = counts.value(r.ID) > 1;
}

}  // namespace

// The repeats are marked after the filter, so a line left out by changesOnly does not count
// towards them. tick gets the index of a line before that line is handled, and may be empty.
std::vector<OrgPreviewRow> BuildOrgPreview(const std::vector<QStringView>& lines, const QHash<QString, KnownOrg>& known,
                                           bool changesOnly, const std::function<void(int)>& tick)
{
    std::vector<OrgPreviewRow> rows;
    rows.reserve(lines.size());
    OrgPreviewRow r;
    for (int i = 0; i < int(lines.size()); ++i) {
        if (tick)
            tick(i);
        if (previewRowOf(lines[i], i, known, changesOnly, r))
            rows.push_back(std::move(r));
    }
    markRepeats(rows);
    return rows;
}

// Gives the rows that ReadOrgText, OrgTextLines and BuildOrgPreview give together, but decodes one
// line at a time, so the whole text is not held twice. The line and encoding rules here must stay
// in step with those functions. It runs off the window's thread and shares just the atomic fields
// of progress, which may be null. A stop or an error returns no rows.
OrgPreview ReadOrgPreview(const QString& path, const QHash<QString, KnownOrg>& known, bool changesOnly,
                          OrgReadProgress* progress, qint64 maxRows)
{
    OrgPreview out;
    const auto stopped = [progress] { return progress && progress->cancel.load(); };
    const auto report = [progress](qint64 done, qint64 total) {
        // Permille of the total: 30 of 40 gives 750. The lower bound of 1 avoids a division by
        // zero for an empty file, and the upper bound of 1000 holds when the file has grown past
        // the size first taken.
        if (progress)
            progress->permille.store(int(std::min<qint64>(1000, done * 1000 / std::max<qint64>(1, total))));
    };
    QFile file(path);
    if (!openOrgFile(file, out.error))
        return out;
    // The bytes (at most the cap), read in pieces so that a stop is heard; the first tenth of the progress.
    const qint64 size = file.size();
    QByteArray bytes;
    bytes.reserve(size);
    // The shift by 22 matches the pieces of 4 MB (4 << 20) read below; change both together. The
    // count covers the cap, a partial piece and one further read that finds the end or the growth,
    // so the loop stays bounded even if the file keeps growing.
    for (int pieces = 0; pieces <= int(OrgFileMaxBytes >> 22) + 1; ++pieces) {
        if (stopped()) {
            out.cancelled = true;
            return out;
        }
        const QByteArray piece = file.read(4 << 20);
        // An empty piece can mean the end of the file or a failed read; the error test after the
        // loop tells them apart.
        if (piece.isEmpty())
            break;
        bytes += piece;
        if (bytes.size() > OrgFileMaxBytes) {  // it grew while it was read
            out.error = QStringLiteral("Файл %1 слишком велик: файл организаций может быть не больше %2 МБ.")
                            .arg(path)
                            .arg(OrgFileMaxBytes >> 20);
            return out;
        }
        // Dividing by ten limits the reading to the range 0 to 100 of the bar; the decoding loop
        // continues from there.
        report(bytes.size() / 10, size);
    }
    if (file.error() != QFileDevice::NoError) {
        out.error = QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, file.errorString());
        return out;
    }
    // The encoding, told from the whole file as DecodeOrgFile tells it; the lines are then decoded one by one.
    if (bytes.contains('\0')) {
        out.error = QStringLiteral("Файл %1 не является текстовым файлом в кодировке Windows-1251 или UTF-8.").arg(path);
        return out;
    }
    qsizetype start = 0;
    bool utf8 = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        utf8 = true;
        start = 3;
    } else if (std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        utf8 = true;
        for (qsizetype at = 0; at < bytes.size() && utf8;) {
            // Pieces of about 1 MB, never cut inside a character.
            qsizetype length = std::min<qsizetype>(1 << 20, bytes.size() - at);
            // A byte of the form 10xxxxxx continues a character, so a cut before it would split
            // one and the stateless decoder would report an error. A character has at most three
            // such bytes, hence three steps back. If a two-byte letter lies at 1048575 and
            // 1048576, the first piece shrinks to 1048575 bytes and the letter opens the next
            // piece.
            for (int back = 0; back < 3 && at + length < bytes.size() && length > 1
                               && (static_cast<unsigned char>(bytes.at(at + length)) & 0xC0) == 0x80;
                 ++back)
                --length;
            // decode() is lazy: making the text is what runs the check.
            const QString piece = check.decode(QByteArrayView(bytes).sliced(at, length));
            // One bad piece ends the check and turns the whole file to Windows-1251; the encoding
            // is not mixed within a file.
            utf8 = !check.hasError();
            at += length;
        }
    }
    QStringDecoder cp1251("windows-1251");
    // Splitting on the raw bytes before decoding is sound in both encodings: the byte of a line
    // feed does not occur inside a longer UTF-8 character, and Windows-1251 has one byte per
    // character.
    const auto decode = [&](QByteArrayView line) {
        return utf8 ? QString::fromUtf8(line) : cp1251.decode(line);
    };
    OrgPreviewRow r;
    int n = 0;
    while (start < bytes.size()) {
        if ((n & 0xFFF) == 0) {
            if (stopped()) {
                out.cancelled = true;
                out.rows.clear();
                return out;
            }
            // The lines fill the last nine tenths: with a size of 1000 and start at 500 the sum is
            // 100 + 450, so the bar shows 550 permille.
            report(size / 10 + start * 9 / 10, size);
        }
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView raw = QByteArrayView(bytes).sliced(start, end - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        // A line past the cap is refused before it is decoded; its length in characters, counted on its bytes.
        qsizetype chars = raw.size();
        // A line never has more characters than bytes, so the exact count is needed just when the
        // bytes exceed the limit. Continuation bytes are skipped, and a lead byte from F0 up
        // counts as two, since QString keeps such a character as a surrogate pair. This matches
        // the length that ReadOrgText measures.
        if (chars > OrgLineMaxChars && utf8) {
            chars = 0;
            for (const char c : raw) {
                const auto b = static_cast<unsigned char>(c);
                if ((b & 0xC0) != 0x80)
                    chars += b >= 0xF0 ? 2 : 1;
            }
        }
        if (chars > OrgLineMaxChars) {
            out.error = QStringLiteral("Строка %1 файла %2 слишком длинная (%3 знаков): строка организации может быть "
                                       "не длиннее %4 знаков.")
                            .arg(n + 1)
                            .arg(path)
                            .arg(chars)
                            .arg(OrgLineMaxChars);
            out.rows.clear();
            return out;
        }
        if (previewRowOf(decode(raw), n, known, changesOnly, r)) {
            // Tested before the row is added, so exactly maxRows rows are accepted. Lines left out
            // by changesOnly do not count towards the limit.
            if (qint64(out.rows.size()) >= maxRows) {
                out.error = QStringLiteral("В файле %1 больше %2 строк для просмотра: за один раз загружается не больше "
                                           "%2 организаций. Разделите файл на части.")
                                .arg(path)
                                .arg(maxRows);
                out.rows.clear();
                return out;
            }
            out.rows.push_back(std::move(r));
        }
        // Counts left-out lines too, so the row's N and the line number in the error message
        // follow the file and not the list.
        ++n;
        start = end + 1;
    }
    markRepeats(out.rows);
    report(size, size);
    return out;
}

// Writes the rows to ORGS, updating the records whose code is found and inserting the rest.
// Everything happens in one transaction with the commit as the last step, so an exception on the
// way leaves before it is reached.
void LoadOrgPreview(SqliteDb& db, const std::vector<OrgPreviewRow>& rows)
{
    SqlTransaction transaction(db);
    // The first row of each INN, as the database matches INNs.
    QHash<QString, qint64> byInn;
    {
        // The codes are looked up again and the EXIST mark of the rows is not used, because a code
        // can be edited in the table and ORGS can change after the preview was built.
        SqlQuery q = db.query(QStringLiteral("SELECT [Код], [INN] FROM [ORGS] ORDER BY [Код]"));
        while (q.next()) {
            const QString key = OrgInnKey(q.text(1));
            if (!byInn.contains(key))
                byInn.insert(key, q.integer(0));
        }
    }
    // The last row of each code wins: one write per organization.
    struct Write {
        qint64 code = 0;  // 0: a new organization
        QString inn, name, address;
    };
    std::vector<Write> writes;
    QHash<QString, int> slot;
    for (const OrgPreviewRow& r : rows) {
        // A row without a code has nothing to be matched by and is passed over, like a row ticked
        // not to load. The repeat mark plays no part here.
        if (r.NOLOAD || r.ID.isEmpty())
            continue;
        const QString key = OrgInnKey(r.ID);
        // A repeat overwrites the name and address but keeps the place and spelling of the first
        // code: (7701, A), (7702, B), (7701, C) becomes (7701, C), (7702, B). This also keeps one
        // record from entering the temporary table twice, which its primary key would refuse.
        auto it = slot.constFind(key);
        if (it != slot.constEnd()) {
            writes[*it].name = r.NAMEORG;
            writes[*it].address = r.ADRESS;
            continue;
        }
        slot.insert(key, int(writes.size()));
        writes.push_back({byInn.value(key, 0), r.ID, r.NAMEORG, r.ADRESS});
    }

    // Passes the updates or the inserts to run in groups of at most kBatch: 650 rows go as 300,
    // 300 and 50. No call is made for an empty group, since a VALUES list without rows is not
    // valid SQL.
    auto batches = [&](bool updates, const std::function<void(const QVariantList&, int)>& run) {
        QVariantList values;
        int count = 0;
        for (const Write& w : writes) {
            if ((w.code != 0) != updates)
                continue;
            // Three values per row, in the order of the column lists below; the number and order
            // must agree with the placeholders made by marks.
            values << (updates ? QVariant(w.code) : QVariant(w.inn)) << w.name << w.address;
            if (++count == kBatch) {
                run(values, count);
                values.clear();
                count = 0;
            }
        }
        if (count > 0)
            run(values, count);
    };
    auto marks = [](int count) {
        QStringList m;
        for (int i = 0; i < count; ++i)
            m << QStringLiteral("(?, ?, ?)");
        return m.join(QStringLiteral(", "));
    };

    // A temporary table lives as long as the connection, so a second load finds it already there.
    // It is emptied before use so that no earlier rows take part in the update.
    db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS [org_import] ([k] INTEGER PRIMARY KEY, [n] TEXT, [a] TEXT)"));
    db.exec(QStringLiteral("DELETE FROM temp.[org_import]"));
    batches(true, [&](const QVariantList& values, int count) {
        db.exec(QStringLiteral("INSERT INTO temp.[org_import] ([k], [n], [a]) VALUES %1").arg(marks(count)), values);
    });
    // The final condition is essential: for a record absent from the temporary table both
    // subqueries give NULL, and without the condition its name and address would be wiped.
    db.exec(QStringLiteral("UPDATE [ORGS] SET [NAME_ORG] = (SELECT i.[n] FROM temp.[org_import] i WHERE i.[k] = "
                           "[ORGS].[Код]), [ADRESS_POCHT] = (SELECT i.[a] FROM temp.[org_import] i WHERE i.[k] = "
                           "[ORGS].[Код]) WHERE [Код] IN (SELECT [k] FROM temp.[org_import])"));
    db.exec(QStringLiteral("DELETE FROM temp.[org_import]"));
    // The database assigns [Код] to these records. Their keys were not found in ORGS and are
    // unique within writes, so an insert does not double a code that was already there.
    batches(false, [&](const QVariantList& values, int count) {
        db.exec(QStringLiteral("INSERT INTO [ORGS] ([INN], [NAME_ORG], [ADRESS_POCHT]) VALUES %1").arg(marks(count)),
                values);
    });
    transaction.commit();
}

// The stamp goes before the last suffix: "orgs.new.txt" keeps "orgs.new" in front of it and ".txt"
// behind it. The time is written with a dot because Windows does not allow a colon in a file name.
// A name without a suffix gets no trailing dot.
QString LoadedFileName(const QString& path, const QDateTime& when)
{
    const QFileInfo info(path);
    QString name = info.completeBaseName() + QStringLiteral(" загружен ") + when.toString(QStringLiteral("yyyy.MM.dd hh.mm"));
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

// ---------------------------------------------------------------------------------------------------------------
// OrgPreviewModel

int OrgPreviewModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent answers 0. With the filter on, the rows are
    // counted by shown_, which holds indexes into rows_.
    if (parent.isValid())
        return 0;
    return dubOnly_ ? int(shown_.size()) : int(rows_.size());
}

int OrgPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant OrgPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers get no text. The captions are picked by section number, so their order and
    // number must follow the column constants of the model.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char* const captions[] = {"Повторяющийся коды",
                                           "Код (ИНН)",
                                           "Организации",
                                           "Почтовый адрес",
                                           "Уже есть в справочнике",
                                           "Есть изменения в наименовании",
                                           "Есть изменения в адресе",
                                           "Не загружать"};
    return QString::fromUtf8(captions[section]);
}

QVariant OrgPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // The row of the view is not the row of rows_ while the filter is on, so it is translated by
    // rowAt first.
    const OrgPreviewRow& r = rows_.at(rowAt(index.row()));
    const int c = index.column();
    auto flag = [&]() -> bool {
        switch (c) {
        case ColDub: return r.DUB;
        case ColExist: return r.EXIST;
        case ColChangeName: return r.nameChanged;
        case ColChangeAddress: return r.addressChanged;
        case ColNoLoad: return r.NOLOAD;
        default: return false;
        }
    };
    // Relies on the column order: the repeat mark comes first, then three text columns, and from
    // ColExist on there are just marks. A text column added at the end would get a check box.
    const bool isFlag = c == ColDub || c >= ColExist;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (c == ColId)
            return r.ID;
        if (c == ColName)
            return r.NAMEORG;
        if (c == ColAddress)
            return r.ADRESS;
        return QVariant();
    case Qt::CheckStateRole:
        return isFlag ? QVariant(flag() ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::BackgroundRole:
        // The repeat colour is tested before the yellow of known organizations, so a repeated code
        // stays visible in its own column even on a yellow row.
        if (c == ColDub && r.DUB)
            return QColor(254, 204, 197);  // 12963070
        if (r.EXIST)
            return QColor(Qt::yellow);
        return QVariant();
    default:
        return QVariant();
    }
}

// The marks for a known organization and its changes are results of the comparison, so they can't
// be edited. The columns opened here must match those setData accepts.
Qt::ItemFlags OrgPreviewModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (index.column()) {
    case ColId:
    case ColName:
    case ColAddress: return f | Qt::ItemIsEditable;
    case ColDub:
    case ColNoLoad: return f | Qt::ItemIsUserCheckable;
    default: return f;
    }
}

// Typed text is cut to 50 characters for the code and 255 for the name and address. Another column
// or role returns false and changes nothing.
bool OrgPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    OrgPreviewRow& r = rows_.at(rowAt(index.row()));
    const int c = index.column();
    if (role == Qt::EditRole && (c == ColId || c == ColName || c == ColAddress)) {
        QString text = value.toString();
        if (c == ColId)
            r.ID = text.left(50);
        else if (c == ColName)
            r.NAMEORG = text.left(255);
        else
            r.ADRESS = text.left(255);
    } else if (role == Qt::CheckStateRole && (c == ColDub || c == ColNoLoad)) {
        // Changing the repeat mark does not rebuild shown_, so under the filter the row stays
        // where it is until the list is filtered again, and the view's row numbers remain valid
        // while editing.
        const bool on = value.toInt() == Qt::Checked;
        (c == ColDub ? r.DUB : r.NOLOAD) = on;
    } else {
        return false;
    }
    // The whole row is reported because colours depend on the marks as well as on the edited cell.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColCount - 1));
    return true;
}

// Replaces the list and switches the filter off, so shown_ can't hold indexes of the previous
// rows. The reset also makes the window fit its columns again.
void OrgPreviewModel::setRows(std::vector<OrgPreviewRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    dubOnly_ = false;
    shown_.clear();
    endResetModel();
}

// Changes the number of visible rows, so it must be called between beginResetModel and
// endResetModel, as its callers do.
void OrgPreviewModel::refilter()
{
    shown_.clear();
    for (int i = 0; i < int(rows_.size()); ++i)
        if (rows_[i].DUB)
            shown_.push_back(i);
}

// Takes a row of the view. Erasing shifts the later rows, so the indexes are rebuilt: with shown_
// holding 1 and 4, removing the first leaves the other at 3. The reset clears the current cell of
// the view.
void OrgPreviewModel::removeShownRow(int r)
{
    if (r < 0 || r >= rowCount())
        return;
    beginResetModel();
    rows_.erase(rows_.begin() + rowAt(r));
    if (dubOnly_)
        refilter();
    endResetModel();
}

// Reaches the rows hidden by the filter too, while the signal covers the visible ones. An empty
// list sends no signal, as it has no last row to name.
void OrgPreviewModel::setAllNoLoad(bool on)
{
    for (OrgPreviewRow& r : rows_)
        r.NOLOAD = on;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColCount - 1));
}

// Changes what is shown and leaves rows_ itself alone, so switching the filter off brings back the
// full list in its order.
void OrgPreviewModel::setDubOnly(bool on)
{
    beginResetModel();
    dubOnly_ = on;
    if (on)
        refilter();
    else
        shown_.clear();
    endResetModel();
}

// ---------------------------------------------------------------------------------------------------------------
// OrganizationsImportWindow

QString OrganizationsImportWindow::ruleText()
{
    return QStringLiteral("Файл должен содержать строки с тремя значениями (полями), разделенными знаком «;» (точка с "
                          "запятой). Последовательность полей:  идентификатор организации / наименование "
                          "организации / почтовый адрес");
}

OrganizationsImportWindow::OrganizationsImportWindow(Program& program, QWidget* parent) : QDialog(parent), program_(program)
{
    setObjectName(QStringLiteral("TORGS_IMPORT"));
    setWindowTitle(QStringLiteral("Загрузка организации из файла"));
    resize(1100, 640);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Adds the button to the bar as it is made, so the order of the calls below is the order from
    // left to right.
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    btnOpen = button("btnOpen", QStringLiteral("Открыть файл"));
    // A click opens the menu at once, so the button needs no handler of its own; its two actions
    // carry the work.
    btnOpen->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(btnOpen);
    actOpenAll = menu->addAction(QStringLiteral("Открыть файл (все данные)"));
    actOpenAll->setObjectName(QStringLiteral("actOpenAll"));
    actOpenChanged = menu->addAction(QStringLiteral("Открыть файл (только данные с изменениями)"));
    actOpenChanged->setObjectName(QStringLiteral("actOpenChanged"));
    btnOpen->setMenu(menu);
    btnLoad = button("btnLoad", QStringLiteral("Загрузить данные"));
    btnDeleteRow = button("btnDeleteRow", QStringLiteral("Удалить строку"));
    btnSelectAll = button("btnSelectAll", QStringLiteral("Выделить все"));
    btnDuplicates = button("btnDuplicates", QStringLiteral("Показать повторяющиеся коды"));
    btnCancel = button("btnCancel", QStringLiteral("Отмена"));
    // Enabled by setBusy while a file is being read, and at no other time.
    btnCancel->setEnabled(false);
    bar->addStretch(1);
    btnClose = button("btnClose", QStringLiteral("Закрыть"));
    layout->addLayout(bar);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progressBar"));
    progress->setValue(0);
    layout->addWidget(progress);
    preview = new OrgPreviewModel(this);
    gridPreview = new QTableView(this);
    gridPreview->setObjectName(QStringLiteral("gridPreview"));
    gridPreview->setModel(preview);
    gridPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridPreview->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every caption whole, the name and the address as wide as their longest value up to a third of the screen;
    // the list scrolls sideways beyond (fitPreviewColumns).
    gridPreview->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    gridPreview->horizontalHeader()->setStretchLastSection(false);
    gridPreview->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    gridPreview->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    gridPreview->verticalHeader()->setDefaultSectionSize(gridPreview->fontMetrics().height() + 6);
    layout->addWidget(gridPreview, 1);
    lblRule = new QLabel(ruleText(), this);
    lblRule->setObjectName(QStringLiteral("lblRule"));
    lblRule->setWordWrap(true);
    layout->addWidget(lblRule);

    connect(actOpenAll, &QAction::triggered, this, &OrganizationsImportWindow::OpenAllClick);
    connect(actOpenChanged, &QAction::triggered, this, &OrganizationsImportWindow::OpenChangedClick);
    connect(btnLoad, &QToolButton::clicked, this, &OrganizationsImportWindow::LoadClick);
    connect(btnDeleteRow, &QToolButton::clicked, this, &OrganizationsImportWindow::DeleteRowClick);
    connect(btnSelectAll, &QToolButton::clicked, this, &OrganizationsImportWindow::SelectAllClick);
    connect(btnDuplicates, &QToolButton::clicked, this, &OrganizationsImportWindow::DuplicatesClick);
    // Goes through the overridden reject, so the button follows the same rules as the Escape key.
    connect(btnClose, &QToolButton::clicked, this, &OrganizationsImportWindow::reject);
    connect(btnCancel, &QToolButton::clicked, this, &OrganizationsImportWindow::CancelClick);
    // Setting rows, deleting one and switching the filter all reset the model, and each refits the
    // columns. Edits of a cell do not, so the widths hold still while typing. The direct call
    // below sizes the table while it is still empty.
    connect(preview, &QAbstractItemModel::modelReset, this, &OrganizationsImportWindow::fitPreviewColumns);
    fitPreviewColumns();
}

// Cancelling depends on reading_, so reading_ must be set before setBusy(true) and cleared before
// setBusy(false). During a load into the database reading_ is empty and the cancel button stays
// disabled.
void OrganizationsImportWindow::setBusy(bool busy)
{
    busy_ = busy;
    for (QWidget* w : std::initializer_list<QWidget*>{btnOpen, btnLoad, btnDeleteRow, btnSelectAll, btnDuplicates,
                                                      btnClose, gridPreview})
        w->setEnabled(!busy);
    btnCancel->setEnabled(busy && reading_);
}

void OrganizationsImportWindow::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        // Closing while a file is read stops the reading; the window closes when the reader has ended.
        if (reading_) {
            closeAfterReading_ = true;
            reading_->cancel.store(true);
        }
        // The window must stay open while work runs, since openFile or LoadClick is still on the
        // stack and goes on using the table and the bar. During a load the request is simply
        // dropped.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here even though the close button is disabled while busy. During reading it asks
// for a stop and leaves the closing to openFile; during a load it does nothing.
void OrganizationsImportWindow::reject()
{
    if (!busy_) {
        QDialog::reject();
    } else if (reading_) {
        closeAfterReading_ = true;
        reading_->cancel.store(true);
    }
}

void OrganizationsImportWindow::OpenAllClick()
{
    openFile(false);
}

void OrganizationsImportWindow::OpenChangedClick()
{
    openFile(true);
}

// Runs one reading from the choice of the file to the filled table. Control comes back from
// readInBackground with a result, a stop or an error, and a request to close made meanwhile is
// carried out here.
void OrganizationsImportWindow::openFile(bool changesOnly)
{
    if (busy_)
        return;
    const QString path = program_.dialogs().openFileName(this, QStringLiteral("Открыть файл"), QString(),
                                                         QStringLiteral("TXT,CVS (*txt *.cvs *TXT *.CVS)"));
    if (path.isEmpty())
        return;
    // The old rows go before the reading starts, so a stopped or failed reading can't leave the
    // previous file's rows ready to load.
    preview->setRows({});
    OrgPreview read;
    try {
        // ORGS is read here, before the reader starts, and handed over as a finished copy.
        read = readInBackground(path, ReadKnownOrgs(program_.mainDb()), changesOnly);
    } catch (const std::exception& e) {
        read.error = describeError(e);
    }
    // Both are tested because a close request can come too late for the reader to notice it, in
    // which case the result is complete but not wanted. The flag is cleared so that the next
    // reading does not close the window.
    if (read.cancelled || closeAfterReading_) {  // stopped, or the window was closed meanwhile
        if (closeAfterReading_) {
            closeAfterReading_ = false;
            QDialog::reject();
        }
        return;
    }
    // file_ is the file offered for renaming after a load, so it changes just when a reading
    // succeeds.
    if (read.error.isEmpty())
        file_ = path;
    preview->setRows(std::move(read.rows));
    if (!read.error.isEmpty()) {
        program_.dialogs().message(this, read.error);
        return;
    }
    if (preview->rows().empty())
        program_.dialogs().message(this, changesOnly ? QStringLiteral("В выбранном файле нет новых или измененных данных!")
                                                     : QStringLiteral("В выбранном файле нет данных для загрузки!"));
}

OrgPreview OrganizationsImportWindow::readInBackground(const QString& path, QHash<QString, KnownOrg> known,
                                                       bool changesOnly)
{
    // Shared ownership keeps the progress and the result alive for the reader, which holds its own
    // references. reading_ is a further reference through which the window asks for a stop.
    auto progressShared = std::make_shared<OrgReadProgress>();
    auto result = std::make_shared<OrgPreview>();
    reading_ = progressShared;
    setBusy(true);
    // The reader touches no widget and no database: it fills the result and the progress the bar shows.
    const auto read = [path, known = std::move(known), changesOnly, progressShared, result] {
        // An exception must not leave the reader's function, so it is turned into a message in the
        // result. bad_alloc is caught first, before its base class, and the rows are dropped
        // before the message is built to give memory back.
        try {
            *result = ReadOrgPreview(path, known, changesOnly, progressShared.get());
        } catch (const std::bad_alloc&) {
            result->rows.clear();
            result->error = QStringLiteral("Недостаточно памяти для чтения файла ") + path;
        } catch (const std::exception& e) {
            result->rows.clear();
            result->error = describeError(e);
        }
    };
    // The lines after this call take the result without waiting, so they rely on the reader having
    // ended when it returns.
    RunInBackground(progress, progressShared->permille, read, &progressShared->cancel);
    reading_.reset();
    setBusy(false);
    progress->setValue(result->cancelled ? 0 : 1000);
    return std::move(*result);
}

void OrganizationsImportWindow::CancelClick()
{
    // Just sets the flag; the reader looks at it between pieces of the file and every 4096 lines,
    // and openFile then tidies up.
    if (reading_)
        reading_->cancel.store(true);
}

void OrganizationsImportWindow::fitPreviewColumns()
{
    QHeaderView* header = gridPreview->horizontalHeader();
    const QScreen* screen = gridPreview->screen();
    // A third of the screen but at least 200 pixels: a width of 1920 gives 640, and 1366, used
    // when no screen is known, gives 455.
    const int cap = std::max(200, (screen ? screen->availableGeometry().width() : 1366) / 3);
    const QFontMetrics metrics = gridPreview->fontMetrics();
    const int padding = 2 * gridPreview->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, gridPreview) + 12;
    const std::vector<OrgPreviewRow>& rows = preview->rows();
    // The width of the longest values of a column, measured on the longest few by their length: the work stays
    // bounded however many rows there are.
    const auto longest = [&](QString OrgPreviewRow::*field) {
        std::vector<const QString*> texts;
        texts.reserve(rows.size());
        for (const OrgPreviewRow& r : rows)
            texts.push_back(&(r.*field));
        // Character count stands in for pixel width, so up to 200 of the longest texts are
        // measured in case a shorter one has wider letters. Pointers are sorted to avoid copying
        // the strings, and partial_sort orders just the part that is needed.
        const size_t measured = std::min<size_t>(texts.size(), 200);
        std::partial_sort(texts.begin(), texts.begin() + qsizetype(measured), texts.end(),
                          [](const QString* a, const QString* b) { return a->size() > b->size(); });
        int width = 0;
        // Stops once the cap is reached, because the result is limited to it anyway. Cutting a
        // text at 2000 characters bounds the cost of measuring one value.
        for (size_t i = 0; i < measured && width < cap; ++i)
            width = std::max(width, metrics.horizontalAdvance(texts[i]->left(2000)) + padding);
        return width;
    };
    for (int c = 0; c < OrgPreviewModel::ColCount; ++c) {
        // The cap applies to the values and not to the caption: a caption of 300 with values of
        // 900 under a cap of 640 gives 640, while a caption wider than the cap keeps its full
        // width.
        int width = header->sectionSizeHint(c);  // the caption whole
        if (c == OrgPreviewModel::ColId)
            width = std::max(width, std::min(cap, longest(&OrgPreviewRow::ID)));
        else if (c == OrgPreviewModel::ColName)
            width = std::max(width, std::min(cap, longest(&OrgPreviewRow::NAMEORG)));
        else if (c == OrgPreviewModel::ColAddress)
            width = std::max(width, std::min(cap, longest(&OrgPreviewRow::ADRESS)));
        header->resizeSection(c, width);
    }
}

void OrganizationsImportWindow::LoadClick()
{
    const CurrentUserRecord& user = program_.CurrentUser;
    // A user restricted by ORG or by IS_PRINT gets no load, and the click ends without a message.
    if (busy_ || user.isOn(QStringLiteral("ORG")) || user.isOn(QStringLiteral("IS_PRINT")))
        return;
    setBusy(true);
    // The upper end is at least 1, because a QProgressBar with the range 0 to 0 shows an endless
    // busy animation.
    progress->setRange(0, std::max<int>(1, int(preview->rows().size())));
    progress->setValue(0);
    // The load runs on this thread and blocks repainting, so the disabled buttons and the empty
    // bar are drawn first. busy_ is already set, so a click handled here starts nothing.
    QCoreApplication::processEvents();
    QString error;
    try {
        LoadOrgPreview(program_.mainDb(), preview->rows());
    } catch (const std::exception& e) {
        error = describeError(e);
    }
    progress->setValue(progress->maximum());
    setBusy(false);
    // After a failure the rows remain in the table, so the user can correct them and load again;
    // the question about renaming is not asked.
    if (!error.isEmpty()) {
        program_.dialogs().message(this, error);
        return;
    }
    program_.dialogs().message(this, QStringLiteral("Данные загружены! "));
    if (AskQuestion(program_, QStringLiteral("Переименовать загружаемый файл?"), QuestionYesNoCancel) == 1)
        renameLoadedFile();
}

void OrganizationsImportWindow::renameLoadedFile()
{
    if (file_.isEmpty())
        return;
    const QString target = LoadedFileName(file_, program_.now());
    // Tested beforehand to give a clear message; QFile::rename does not overwrite an existing file
    // either.
    if (QFileInfo::exists(target)) {
        program_.dialogs().message(this, QStringLiteral("Файл не переименован: файл %1 уже существует.").arg(target));
        return;
    }
    QFile file(file_);
    if (!file.rename(target)) {
        program_.dialogs().message(this,
                                   QStringLiteral("Файл %1 не переименован: %2").arg(file_, file.errorString()));
        return;
    }
    // Follows the renamed file, so a later rename starts from the path that now exists.
    file_ = target;
}

void OrganizationsImportWindow::DeleteRowClick()
{
    if (busy_)
        return;
    // Removes the row from the preview alone; neither the file nor ORGS changes. The row number is
    // that of the view, which removeShownRow translates.
    const QModelIndex current = gridPreview->currentIndex();
    if (current.isValid())
        preview->removeShownRow(current.row());
}

void OrganizationsImportWindow::SelectAllClick()
{
    if (busy_)
        return;
    // The caption itself holds the state of the switch, so this text must stay equal to the one
    // set in the constructor. Switching on ticks the column that keeps rows out of the load.
    const bool on = btnSelectAll->text() == QStringLiteral("Выделить все");
    progress->setRange(0, std::max<int>(1, int(preview->rows().size())));
    preview->setAllNoLoad(on);
    progress->setValue(progress->maximum());
    btnSelectAll->setText(on ? QStringLiteral("Снять все") : QStringLiteral("Выделить все"));
}

void OrganizationsImportWindow::DuplicatesClick()
{
    if (busy_)
        return;
    // Each click flips the filter; the model resets itself, and the columns are fitted to the full
    // list, hidden rows included.
    preview->setDubOnly(!preview->dubOnly());
}
