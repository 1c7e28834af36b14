/*
 * Wraps SQLCipher connections so that SQL text comparison and LIKE ignore letter case beyond
 * ASCII, Cyrillic included. Opening applies the key and cipher settings, registers the SQL
 * functions and probes the file before a connection is handed out. Statements are prepared and
 * bound by the connection, then stepped by a query object that owns them; a query on a pooled
 * read-only connection also holds a lease that gives the connection back. Transactions nest
 * through savepoints, and waiting for locks goes through one pause routine that can be timed. Date
 * conversions and case-folded keys for code outside SQL share the helpers used inside the engine.
 */
#include "platform/sqlite_db.h"
#include "platform/log.h"
#include "platform/sql_interrupt.h"

#include <sqlite3.h>

#include <QChar>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "platform/value_types.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The one folding rule behind the collation, LIKE, the sort keys and the comparison functions. If
// it changes, indexes already built with RU_NOCASE no longer match the order the engine computes.
char32_t foldLetter(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    // The range is handled by arithmetic in two blocks: U+0400..U+040F lie 0x50 below their small
    // letters (U+0401 gives U+0451), U+0410..U+042F lie 0x20 below (U+042F gives U+044F).
    if (cp >= 0x400 && cp < 0x460) {  // Cyrillic capitals fold to their small letters, the rest stay
        if (cp < 0x410)
            return cp + 0x50;
        return cp < 0x430 ? cp + 0x20 : cp;
    }
    return QChar::toCaseFolded(cp);
}

namespace {

// Decodes one UTF-8 code point; malformed bytes are taken one by one.
inline char32_t nextCodePoint(const unsigned char*& p, const unsigned char* end)
{
    unsigned char c = *p++;
    if (c < 0x80)
        return c;
    // The lead byte tells how many continuation bytes follow and gives the top bits; each
    // continuation byte adds six. 0xD0 0x96 gives 0x10, then (0x10 << 6) | 0x16 = U+0416.
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return c;
    for (int i = 0; i < extra; ++i) {
        // The byte that breaks the sequence is not consumed, so the next call starts with it and a
        // cut-off letter cannot swallow the one after it.
        if (p >= end || (*p & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

// Returns -1, 0 or 1 by folded code point. Lengths are in bytes and neither text needs a closing
// zero.
int foldCompare(const unsigned char* a, int na, const unsigned char* b, int nb)
{
    // Equal bytes are equal letters: skip them, then fold from the start of the first letter that differs.
    const int common = na < nb ? na : nb;
    int k = 0;
    while (k < common && a[k] == b[k])
        ++k;
    if (k == common)
        return na == nb ? 0 : (na < nb ? -1 : 1);  // one is the other plus more letters
    // The first differing byte may lie inside a letter: U+0416 (D0 96) and U+0436 (D0 B6) differ
    // in their second byte. Stepping back while either side is on a continuation byte lets both be
    // decoded from a lead byte.
    while (k > 0 && ((k < na && (a[k] & 0xC0) == 0x80) || (k < nb && (b[k] & 0xC0) == 0x80)))
        --k;
    const unsigned char* ea = a + na;
    const unsigned char* eb = b + nb;
    a += k;
    b += k;
    while (a < ea && b < eb) {
        char32_t ca = foldLetter(nextCodePoint(a, ea));
        char32_t cb = foldLetter(nextCodePoint(b, eb));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // Here one text has run out with all letters so far equal; the one with letters left sorts
    // after.
    if (a < ea)
        return 1;
    if (b < eb)
        return -1;
    return 0;
}

// The engine passes lengths in bytes and texts without a closing zero, which is how foldCompare
// takes them.
int collateNoCase(void*, int na, const void* a, int nb, const void* b)
{
    return foldCompare(static_cast<const unsigned char*>(a), na, static_cast<const unsigned char*>(b), nb);
}

// The text's letters folded, one code point each, into `out` (emptied first).
void foldCodePoints(const unsigned char* s, int n, std::u32string& out)
{
    out.clear();
    // There are never more code points than bytes, so this one reservation is enough for the whole
    // text.
    out.reserve(size_t(n));
    const unsigned char* end = s + n;
    while (s < end)
        out.push_back(foldLetter(nextCodePoint(s, end)));
}

std::u32string foldedCodePoints(const unsigned char* s, int n)
{
    std::u32string out;
    foldCodePoints(s, n, out);
    return out;
}

// A LIKE pattern made ready once per statement: "%" and "_", letter case folded; escape is the character after
// which "%" and "_" are literal.
struct LikePattern {
    // Letter matches one given code point, One matches whichever single code point is there, Any
    // matches a run of them, the empty run included.
    enum Kind { Letter, One, Any };
    struct Token {
        Kind kind;
        char32_t c;
    };
    std::string bytes;  // the pattern as given, with its escape
    // Zero means that the statement gave no escape character.
    char32_t esc = 0;
    std::vector<Token> tokens;
    std::u32string inner;  // for "%letters%": the letters, found as a run
    bool containsOnly = false;

    LikePattern(const unsigned char* pat, int npat, char32_t escape)
        : bytes(reinterpret_cast<const char*>(pat), size_t(npat)), esc(escape)
    {
        // The pattern is folded before it is split, so the escape must be folded as well to be
        // recognised; likeFunction passes it that way.
        const std::u32string folded = foldedCodePoints(pat, npat);
        tokens.reserve(folded.size());
        for (size_t i = 0; i < folded.size(); ++i) {
            const char32_t c = folded[i];
            // The character after the escape becomes a plain Letter, even "%" or "_". An escape at
            // the very end has nothing to protect and is read like an ordinary character.
            if (esc != 0 && c == esc && i + 1 < folded.size())
                tokens.push_back({Letter, folded[++i]});
            else if (c == U'%') {
                // Neighbouring "%" collapse into one token: "a%%b" becomes Letter a, Any, Letter
                // b. This also means that "%%" is a single token and takes the general path in
                // matches.
                if (tokens.empty() || tokens.back().kind != Any)
                    tokens.push_back({Any, 0});
            } else
                tokens.push_back({c == U'_' ? One : Letter, c});
        }
        // With "%" at both ends and plain letters between, the match is a substring search. A "_"
        // in between clears containsOnly, and inner then goes unused.
        if (tokens.size() >= 2 && tokens.front().kind == Any && tokens.back().kind == Any) {
            containsOnly = true;
            for (size_t i = 1; i + 1 < tokens.size(); ++i) {
                containsOnly = containsOnly && tokens[i].kind == Letter;
                inner.push_back(tokens[i].c);
            }
        }
    }

    bool same(const unsigned char* pat, int npat, char32_t escape) const
    {
        // The sizes are compared first, so the byte comparison stays inside both buffers. The
        // escape is part of the identity, since the same bytes split differently with another one.
        return escape == esc && size_t(npat) == bytes.size() && std::char_traits<char>::compare(bytes.data(), reinterpret_cast<const char*>(pat), bytes.size()) == 0;
    }

    // One pass that goes back only to the last "%": at worst text length times pattern length steps.
    bool matches(const std::u32string& str) const
    {
        if (containsOnly)
            return std::u32string_view(str).find(inner) != std::u32string_view::npos;
        const std::vector<Token>& t = tokens;
        constexpr size_t none = size_t(-1);
        // anyAt is the token index of the last "%" met, and resumeAt is the text position from
        // which the tokens after it are being tried.
        size_t ti = 0, si = 0, anyAt = none, resumeAt = 0;
        while (si < str.size()) {
            if (ti < t.size() && t[ti].kind == Any) {
                // The "%" first stands for nothing; it grows by one letter each time the tokens
                // after it fail.
                anyAt = ti++;
                resumeAt = si;
            } else if (ti < t.size() && (t[ti].kind == One || t[ti].c == str[si])) {
                ++ti;
                ++si;
            } else if (anyAt != none) {
                // Matching "a%bc" against "abbc": "b" fits at position 1, "c" fails at 2, so
                // resumeAt goes from 1 to 2 and the second "b" is tried, after which "c" fits.
                // Earlier "%" need no revisiting, because the last one can absorb whatever they
                // would.
                ti = anyAt + 1;
                si = ++resumeAt;
            } else {
                return false;
            }
        }
        // The text is used up; the pattern fits if nothing but "%" remains, so "ab%" matches "ab"
        // while "ab_" does not.
        while (ti < t.size() && t[ti].kind == Any)
            ++ti;
        return ti == t.size();
    }
};

// The engine turns "x LIKE y ESCAPE z" into like(y, x, z), so the pattern is argument 0 and the
// text argument 1. A NULL in either gives NULL, as the built-in operator does.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto pat = sqlite3_value_text(argv[0]);
    int npat = sqlite3_value_bytes(argv[0]);
    auto str = sqlite3_value_text(argv[1]);
    int nstr = sqlite3_value_bytes(argv[1]);
    char32_t esc = 0;
    // A NULL escape counts as no escape at all.
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        auto e = sqlite3_value_text(argv[2]);
        int ne = sqlite3_value_bytes(argv[2]);
        std::u32string es = foldedCodePoints(e, ne);
        // The length is counted in code points, so a Cyrillic letter of two bytes is accepted; an
        // empty text is refused along with longer ones.
        if (es.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = es[0];
    }
    thread_local std::u32string folded;  // kept from row to row: no allocation per row
    foldCodePoints(str, nstr, folded);
    // The pattern is made ready once while it stays the same (a statement's constant or bound pattern): the
    // engine keeps it beside the statement and hands it back on the next row.
    if (auto* kept = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0)); kept && kept->same(pat, npat, esc)) {
        sqlite3_result_int(ctx, kept->matches(folded) ? 1 : 0);
        return;
    }
    auto made = std::make_unique<LikePattern>(pat, npat, esc);
    // The result is computed before the pattern is handed over: sqlite3_set_auxdata may run the
    // destructor at once, and the pattern must not be touched afterwards.
    sqlite3_result_int(ctx, made->matches(folded) ? 1 : 0);
    sqlite3_set_auxdata(ctx, 0, made.release(), [](void* p) { delete static_cast<LikePattern*>(p); });
}

QString valueText(sqlite3_value* v)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& s)
{
    QByteArray u = s.toUtf8();
    // The bytes belong to a local array that ends with this function, so SQLITE_TRANSIENT makes
    // the engine take its own copy.
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// Replaces the engine's upper(), which changes ASCII letters alone; QString::toUpper covers
// Unicode. NULL stays NULL.
void upperFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, valueText(argv[0]).toUpper());
}

void lowerFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, valueText(argv[0]).toLower());
}

// The number in n digits at p; -1 when one of them is no digit.
int fixedNumber(const char* p, int n)
{
    int v = 0;
    for (int k = 0; k < n; ++k) {
        if (p[k] < '0' || p[k] > '9')
            return -1;
        // Called here with at most four digits, so the value stays far below the int range.
        v = v * 10 + (p[k] - '0');
    }
    return v;
}

// "dd.MM.yyyy", exactly: the day, or an invalid date.
QDate ruDay(const char* p, int n)
{
    // The length is tested first: it keeps the reads of p[2] and p[5] inside the text and makes
    // every later offset valid.
    if (n != 10 || p[2] != '.' || p[5] != '.')
        return {};
    const int d = fixedNumber(p, 2), m = fixedNumber(p + 3, 2), y = fixedNumber(p + 6, 4);
    if (d < 0 || m < 0 || y <= 0)
        return {};
    // QDate does the calendar check, so "31.02.2024" has the right shape and still comes back
    // invalid.
    return QDate(y, m, d);
}

// "yyyy-MM-dd" at the start of the text: the day, or an invalid date.
QDate isoDay(const char* p, int n)
{
    // Text after the tenth byte is ignored, which lets isoMoment use this for the date part of a
    // longer text.
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return {};
    const int y = fixedNumber(p, 4), m = fixedNumber(p + 5, 2), d = fixedNumber(p + 8, 2);
    if (y <= 0 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d);
}

constexpr qint64 kMsPerDay = 86400000;
// The Julian day number of 1970-01-01, the zero point of the moments used here.
constexpr qint64 kUnixEpochJulianDay = 2440588;

// "yyyy-MM-dd HH:mm:ss", exactly: ms of the local clock since 1970-01-01, or false.
bool isoMoment(const char* p, int n, qint64& localMs)
{
    // Checking for 19 bytes first keeps all fixed offsets below in range.
    if (n != 19 || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return false;
    const QDate d = isoDay(p, n);
    const int h = fixedNumber(p + 11, 2), mi = fixedNumber(p + 14, 2), sec = fixedNumber(p + 17, 2);
    if (!d.isValid() || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59)
        return false;
    // Midnight of the day plus the time of day: 01:02:03 adds ((1 * 60 + 2) * 60 + 3) * 1000 =
    // 3723000 ms. localMs is written on success alone, so a caller's value survives a failed
    // parse.
    localMs = dayToMoment(d.toJulianDay()) + ((h * 60 + mi) * 60 + sec) * 1000;
    return true;
}

// Turns a stored "05.03.2024" into "2024-03-05", which sorts as a date. NULL, a value of another
// type and a text that is no real day all give NULL.
void ruDateFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(ctx);
        return;
    }
    auto p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    if (!ruDay(p, n).isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    // Built from single bytes without a closing zero, so the length 10 must be passed explicitly.
    const char iso[10] = {p[6], p[7], p[8], p[9], '-', p[3], p[4], '-', p[0], p[1]};
    sqlite3_result_text(ctx, iso, 10, SQLITE_TRANSIENT);
}

// Lets a value through unchanged when it reads as "dd.MM.yyyy" and gives NULL otherwise. Unlike
// ru_date it does not convert the text.
void paramDateFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!ruDay(p, sqlite3_value_bytes(argv[0])).isValid())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_value(ctx, argv[0]);
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What CAST(text AS REAL) gives: the longest number at the start (after white space), 0 when there is none.
double leadingNumber(const std::string& t)
{
    size_t i = 0;
    while (i < t.size() && isBlankByte(t[i]))
        ++i;
    // The sign is taken off by hand and applied at the end, because std::from_chars accepts no
    // leading "+".
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    const size_t start = i;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while a
    // lone "." is not and gives 0.
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    size_t end = i;
    // The exponent counts only if a digit follows it: "2e3x" gives 2000, whereas "2e" and "2e+"
    // stop before the "e" and give 2.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t k = i + 1;
        if (k < t.size() && (t[k] == '+' || t[k] == '-'))
            ++k;
        if (k < t.size() && t[k] >= '0' && t[k] <= '9') {
            while (k < t.size() && t[k] >= '0' && t[k] <= '9')
                ++k;
            end = k;
        }
    }
    double v = 0;
    const auto r = std::from_chars(t.data() + start, t.data() + end, v);
    if (r.ec == std::errc::result_out_of_range)
        v = t[start] == '0' || t[start] == '.' ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -v : v;
}

// Reads a number as people type it: spaces and no-break spaces are dropped and a comma becomes a
// point, so "1 234,5" gives 1234.5. Text without a leading number gives 0, not NULL; NULL stays
// NULL.
void paramNumberFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    std::string t;
    t.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        if (p[i] == ' ')
            continue;
        // The no-break space is two bytes in UTF-8, so both are skipped together; dropping one
        // would leave a stray byte that ends the number early.
        if (p[i] == '\xC2' && i + 1 < n && p[i + 1] == '\xA0') {  // U+00A0
            ++i;
            continue;
        }
        t.push_back(p[i] == ',' ? '.' : p[i]);
    }
    sqlite3_result_double(ctx, leadingNumber(t));
}

bool isBusyCode(int code)
{
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_RECOVERY is 261, and 261 &
    // 0xFF is 5, SQLITE_BUSY.
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

QString lastError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// One per thread, so a flag set for one thread's statement does not stop statements that other
// threads step, even on the same connection.
thread_local const std::atomic<bool>* interruptFlag = nullptr;

int interruptCheck(void*)
{
    // The engine calls this on the thread that is stepping, which is why the thread-local flag is
    // the right one. A non-zero answer ends that statement with SQLITE_INTERRUPT.
    return interruptFlag && interruptFlag->load(std::memory_order_relaxed) ? 1 : 0;
}

void registerFunctions(sqlite3* db)
{
    // SQLITE_DETERMINISTIC promises the same result for the same arguments; the engine may then
    // fold constant calls and accept the functions in indexes, so none of them may come to depend
    // on outside state.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // SQLITE_OK is 0, so or-ing the codes leaves zero only if each registration succeeded. The
    // mixed value is good for that test and not as an error code.
    int rc = sqlite3_create_collation_v2(db, "RU_NOCASE", SQLITE_UTF8, nullptr, collateNoCase, nullptr);
    // Redefining like() changes the LIKE operator itself; the form with three arguments serves
    // LIKE ... ESCAPE.
    rc |= sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    rc |= sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    rc |= sqlite3_create_function_v2(db, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr, nullptr);
    rc |= sqlite3_create_function_v2(db, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr, nullptr);
    rc |= sqlite3_create_function_v2(db, "ru_date", 1, flags, nullptr, ruDateFunction, nullptr, nullptr, nullptr);
    rc |= sqlite3_create_function_v2(db, "param_date", 1, flags, nullptr, paramDateFunction, nullptr, nullptr, nullptr);
    rc |= sqlite3_create_function_v2(db, "param_number", 1, flags, nullptr, paramNumberFunction, nullptr, nullptr,
                                     nullptr);
    if (rc != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Не удалось настроить соединение: ") + lastError(db));
}

// The declared type is known for a column taken straight from a table. For an expression the
// engine gives null, and its text is not read as a date.
char declaredKind(sqlite3_stmt* stmt, int i)
{
    const char* decl = sqlite3_column_decltype(stmt, i);
    if (decl && qstricmp(decl, "DATETEXT") == 0)
        return 'd';
    if (decl && qstricmp(decl, "DATETIMETEXT") == 0)
        return 'm';
    return '-';
}

// For text and bytes the cell points into the engine's memory and owns nothing: the pointer ends
// with the next step or the finalization of the statement. variantOf makes copies that last
// longer.
SqlCell cellOf(sqlite3_stmt* stmt, int i, char declared, bool utf8)
{
    SqlCell c;
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        c.kind = SqlCell::Kind::Integer;
        c.integer = sqlite3_column_int64(stmt, i);
        break;
    case SQLITE_FLOAT:
        c.kind = SqlCell::Kind::Real;
        c.real = sqlite3_column_double(stmt, i);
        break;
    case SQLITE_BLOB:
        c.kind = SqlCell::Kind::Bytes;
        c.data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        c.size = sqlite3_column_bytes(stmt, i);
        break;
    default:
        // The bytes as stored (the database's text is UTF-8): sqlite3_column_text would copy each text to end
        // it with a zero.
        c.kind = SqlCell::Kind::Text;
        c.data = utf8 ? static_cast<const char*>(sqlite3_column_blob(stmt, i))
                      : reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        // The size is asked for after the pointer, since fetching the text may convert it and so
        // change its length.
        c.size = sqlite3_column_bytes(stmt, i);
        if (!c.data)
            c.data = "";
        // A text that does not parse as the declared day or moment stays a Text cell with its
        // bytes, so odd stored values still reach the caller.
        if (declared == 'd') {
            const QDate d = isoDay(c.data, c.size);
            if (d.isValid()) {
                c.kind = SqlCell::Kind::Day;
                c.integer = d.toJulianDay();
            }
        } else if (declared == 'm' && isoMoment(c.data, c.size, c.integer)) {
            c.kind = SqlCell::Kind::Moment;
        }
    }
    return c;
}

QVariant variantOf(const SqlCell& c)
{
    switch (c.kind) {
    case SqlCell::Kind::Null: return QVariant();
    case SqlCell::Kind::Integer: return QVariant(qlonglong(c.integer));
    case SqlCell::Kind::Real: return QVariant(c.real);
    case SqlCell::Kind::Text: return QVariant(QString::fromUtf8(c.data, c.size));
    case SqlCell::Kind::Bytes: return QVariant(QByteArray(c.data, c.size));
    case SqlCell::Kind::Day: return QVariant(QDate::fromJulianDay(c.integer));
    case SqlCell::Kind::Moment: return QVariant(momentToDateTime(c.integer));
    }
    return QVariant();
}

// Binds one value by its QVariant type. An invalid or null variant, and an invalid date or
// date-time, become SQL NULL; types without a case of their own go in as their text.
void bindValue(sqlite3* db, sqlite3_stmt* stmt, int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (qint64 i = 0; IsIntegerType(v.typeId())) {
        // When IntegerValue reports that it has no 64-bit integer for the value, it is bound as a
        // double instead of failing.
        rc = IntegerValue(v, i) ? sqlite3_bind_int64(stmt, index, i) : sqlite3_bind_double(stmt, index, v.toDouble());
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT is needed here and for the texts below: the converted bytes are
            // locals that are gone before the statement is stepped.
            rc = sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            QDate d = v.toDate();
            if (!d.isValid()) {
                rc = sqlite3_bind_null(stmt, index);
            } else {
                QByteArray u = isoDate(d).toUtf8();
                rc = sqlite3_bind_text(stmt, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            }
            break;
        }
        case QMetaType::QDateTime: {
            QDateTime dt = v.toDateTime();
            if (!dt.isValid()) {
                rc = sqlite3_bind_null(stmt, index);
            } else {
                QByteArray u = isoDateTime(dt).toUtf8();
                rc = sqlite3_bind_text(stmt, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            }
            break;
        }
        default: {
            QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw DatabaseError(lastError(db));
}

// Shared by all connections, so that savepoint names do not repeat within the process and nested
// scopes cannot release each other's savepoint.
std::atomic<int> savepointCounter{0};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

int SqlRows::indexOf(const QString& column) const
{
    // The first match wins when two result columns differ by letter case alone or share a name.
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant SqlRows::value(int row, const QString& column) const
{
    int i = indexOf(column);
    // An unknown column gives an invalid QVariant, the same as a NULL cell; the row, by contrast,
    // must exist.
    return i < 0 ? QVariant() : rows.at(row).at(i);
}

SqlQuery::SqlQuery(SqlQuery&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), done_(other.done_), lease_(std::move(other.lease_)),
      declared_(std::move(other.declared_))
{
    // The statement now has one owner. Without this the destructor of the moved-from object would
    // finalize it a second time.
    other.stmt_ = nullptr;
}

SqlQuery& SqlQuery::operator=(SqlQuery&& other) noexcept
{
    if (this != &other) {
        // The statement held so far is finalized, and its connection given back, before the
        // other's members are taken over.
        finalize();
        db_ = other.db_;
        stmt_ = other.stmt_;
        done_ = other.done_;
        lease_ = std::move(other.lease_);
        declared_ = std::move(other.declared_);
        other.stmt_ = nullptr;
    }
    return *this;
}

SqlQuery::~SqlQuery()
{
    finalize();
}

// The statement goes before the lease: dropping the lease may return the connection to the pool or
// close it, and neither may happen with this statement still open on it. Calling it twice is
// harmless, as both members are empty by then.
void SqlQuery::finalize()
{
    if (stmt_) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    lease_.reset();
}

// Steps to the next row. False means the end and stays false on later calls; an error throws and
// leaves the query without a statement.
bool SqlQuery::next()
{
    if (!stmt_ || done_)
        return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    // Remembered because sqlite3_step on a finished statement would start it again from the first
    // row.
    done_ = true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is copied first, since finalize may give the connection away through the lease,
    // and the engine's error text with it.
    QString msg = lastError(db_->handle());
    finalize();
    throw DatabaseError(msg);
}

int SqlQuery::columnCount() const
{
    return stmt_ ? sqlite3_column_count(stmt_) : 0;
}

QString SqlQuery::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

int SqlQuery::columnIndex(const QString& name) const
{
    int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

SqlCell SqlQuery::cell(int i) const
{
    // The declared kinds are looked up once per query, at the first cell read, because they stay
    // the same from row to row.
    if (declared_.isEmpty()) {
        const int n = columnCount();
        declared_.resize(n);
        for (int k = 0; k < n; ++k)
            declared_[k] = declaredKind(stmt_, k);
    }
    return cellOf(stmt_, i, i >= 0 && i < declared_.size() ? declared_.at(i) : '-', db_->utf8_);
}

QVariant SqlQuery::value(int i) const
{
    return variantOf(cell(i));
}

QVariant SqlQuery::value(const QString& name) const
{
    int i = columnIndex(name);
    return i < 0 ? QVariant() : value(i);
}

bool SqlQuery::isNull(int i) const
{
    return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

bool isBusy(int code)
{
    return isBusyCode(code);
}

// An encrypted file reads as random bytes; a text, an image or a plain database does not.
bool looksEncrypted(const QString& path)
{
    QFile f(path);
    // A database is a whole number of pages, and the smallest page is 512 bytes; other sizes are
    // ruled out without reading.
    if (!f.open(QIODevice::ReadOnly) || f.size() < 512 || f.size() % 512 != 0)
        return false;
    const QByteArray head = f.read(4096);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3")))
        return false;
    bool seen[256] = {};
    int distinct = 0;
    for (char c : head)
        if (!seen[static_cast<unsigned char>(c)]) {
            seen[static_cast<unsigned char>(c)] = true;
            ++distinct;
        }
    // Random data shows about 221 different byte values in 512 bytes and nearly all 256 in 4096,
    // while plain ASCII text cannot exceed 128. The limit of 160 lies between.
    return distinct >= 160;
}

// The text of a failed opening: what happened, then the engine's words.
QString openFailure(sqlite3* db, const QString& path, bool keyed)
{
    // Both the code and the text belong to the connection's last call, so they are read before
    // anything else is run on it.
    const int code = sqlite3_extended_errcode(db);
    const QString engine = lastError(db);
    if (isBusy(code))
        return QStringLiteral("База данных занята другим рабочим местом, повторите попытку позже: ") + engine;
    // "Not a database" is also what the engine says for a wrong key, so the wording depends on
    // whether a key was given and whether the content looks like cipher text.
    if ((code & 0xFF) == SQLITE_NOTADB && keyed && looksEncrypted(path))
        return QStringLiteral("Неверный пароль базы данных (или файл повреждён): ") + engine;
    if ((code & 0xFF) == SQLITE_NOTADB)
        return QStringLiteral("Файл не является базой данных Tessarin: ") + engine;
    return QStringLiteral("Файл базы данных не открывается: ") + engine;
}

}  // namespace

namespace {

// Read once while a connection is opened, so switching it affects connections opened afterwards.
std::atomic<bool> lockTimesMeasured{false};
std::mutex lockTimesMutex;
SqliteDb::LockTimes lockTimesSoFar;

}  // namespace

// One connection's read hold in progress and its lock waits. The engine calls traceLocks under the connection's
// mutex, so the fields need no lock of their own.
struct SqliteDb::LockClock {
    using Clock = std::chrono::steady_clock;
    bool holding = false;
    // Set once the hold has written something; such a hold is left out of the read figures.
    bool wrote = false;
    Clock::time_point since;
    Clock::time_point lastEnd;  // when the engine last finished a statement
    QString sqlText;            // the statement that began the hold
    // Atomic, unlike the other fields: pauseForLock adds to it and lockWaitMs reads it outside the
    // trace callback.
    std::atomic<qint64> waitedNs{0};

    // Closes the hold at the given time and, if nothing was written, adds it to the totals shared
    // by all connections, which is why the mutex is taken here.
    void end(Clock::time_point at)
    {
        holding = false;
        if (wrote)
            return;
        const double ms = std::chrono::duration<double, std::milli>(at - since).count();
        std::lock_guard lock(lockTimesMutex);
        ++lockTimesSoFar.readHolds;
        if (ms > lockTimesSoFar.longestReadMs) {
            lockTimesSoFar.longestReadMs = ms;
            lockTimesSoFar.longestReadSql = sqlText;
        }
    }

    // SQLITE_TRACE_STMT: a statement starts stepping; SQLITE_TRACE_PROFILE: the engine has finished one (its last
    // step, or just before its reset or finalization releases what it held).
    static int trace(unsigned type, void* self, void* p, void*)
    {
        auto* c = static_cast<LockClock*>(self);
        auto* stmt = static_cast<sqlite3_stmt*>(p);
        sqlite3* db = sqlite3_db_handle(stmt);
        const int state = sqlite3_txn_state(db, nullptr);
        // No transaction: neither a read or write lock nor an open BEGIN.
        const bool idle = state == SQLITE_TXN_NONE && sqlite3_get_autocommit(db) != 0;
        const auto now = Clock::now();
        if (type == SQLITE_TRACE_STMT) {
            // A statement reset or finalized part way released the file just after its profile call.
            if (c->holding && idle)
                c->end(c->lastEnd);
            // A hold starts with the first statement outside a transaction. With BEGIN, SELECT,
            // COMMIT it starts at BEGIN; autocommit is off until COMMIT finishes, so all three
            // make one hold, ended by the profile call of COMMIT.
            if (!c->holding && idle) {
                c->holding = true;
                c->wrote = false;
                c->since = now;
                c->sqlText = QString::fromUtf8(sqlite3_sql(stmt)).left(300);
            }
            if (!sqlite3_stmt_readonly(stmt))
                c->wrote = true;
        } else if (type == SQLITE_TRACE_PROFILE) {
            c->lastEnd = now;
            if (state == SQLITE_TXN_WRITE)
                c->wrote = true;
            if (c->holding && idle)
                c->end(now);
        }
        return 0;
    }
};

void SqliteDb::LockClockDelete::operator()(LockClock* clock) const
{
    delete clock;
}

// Connections already open keep the state they were opened with.
void SqliteDb::measureLockTimes(bool on)
{
    lockTimesMeasured = on;
}

SqliteDb::LockTimes SqliteDb::lockTimes()
{
    std::lock_guard lock(lockTimesMutex);
    return lockTimesSoFar;
}

// Nanoseconds to milliseconds: 2500000 gives 2.5. Zero for a connection that is not measured.
double SqliteDb::lockWaitMs() const
{
    return lockClock_ ? double(lockClock_->waitedNs.load()) / 1e6 : 0;
}

void SqliteDb::pauseForLock(std::chrono::microseconds pause)
{
    if (!lockClock_) {
        std::this_thread::sleep_for(pause);
        return;
    }
    // The time really slept is added, not the time asked for, as the system may wake the thread
    // later.
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(pause);
    lockClock_->waitedNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<SqliteDb> SqliteDb::open(const QString& path, const QString& key, Mode mode, int busyTimeoutMs)
{
    return openAs(path, key, mode, busyTimeoutMs, 0);
}

// onlyFormat 0 tries the cipher settings in turn; another value tries that one alone, which spares
// a reader the failed attempt with settings its main connection already ruled out.
std::unique_ptr<SqliteDb> SqliteDb::openAs(const QString& path, const QString& key, Mode mode, int busyTimeoutMs,
                                           int onlyFormat)
{
    if (path.isEmpty())
        throw DatabaseError(QStringLiteral("Не указан файл базы данных"));
    if (mode != Mode::Create) {
        const QFileInfo info(path);
        if (!info.isFile())
            throw DatabaseError(QStringLiteral("Файл базы данных не найден: ") + path);
        // An empty file would be taken for a new database: nothing is written into it.
        if (info.size() == 0)
            throw DatabaseError(QStringLiteral("Файл базы данных пуст (0 байт): ") + path);
    }

    // Serialized: a reader connection's statement may be prepared in one thread and stepped in another.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    // A new file is made for its owner and group only (the workstations' shared folder gives the group); the
    // engine's journal files take the same mode.
    if (mode == Mode::Create && !QFileInfo::exists(path)) {
        QFile f(path);
        // NewOnly makes the creation fail if another process has made the file since the check
        // above, so that file's permissions are left alone.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw DatabaseError(QStringLiteral("Не удалось создать файл базы данных: ") + path);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                         | QFileDevice::WriteGroup);
    }
    // A file of the earlier engine (SQLCipher 3.x) reads only with its cipher settings: the current ones are tried
    // first, and on a file that does not read with them, those of version 3. New files take the current ones.
    const QByteArray file = path.toUtf8();
    // A file just created above still has size 0 and counts as new, so the older cipher settings
    // are never tried on it.
    const bool existing = mode != Mode::Create || QFileInfo(path).size() > 0;
    std::unique_ptr<SqliteDb> db;
    QString failure;
    for (const int format : {4, 3}) {
        if (format == 3 && (key.isEmpty() || !existing))
            break;
        if (onlyFormat != 0 && format != onlyFormat)
            continue;
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(file.constData(), &raw, flags, nullptr);
        // The handle is owned from here on, also when opening failed: the engine usually returns
        // one even then, for its message, and it has to be closed.
        db.reset(new SqliteDb(raw, path));
        if (rc != SQLITE_OK) {
            QString msg = raw ? lastError(raw) : QStringLiteral("out of memory");
            throw DatabaseError(msg + QStringLiteral(": ") + path);
        }
        sqlite3_extended_result_codes(raw, 1);
        db->setBusyTimeout(busyTimeoutMs);
        if (!key.isEmpty()) {
            // The key must be set before the first access to the file, because the first page read
            // already needs it.
            QByteArray k = key.toUtf8();
            if (sqlite3_key(raw, k.constData(), int(k.size())) != SQLITE_OK)
                throw DatabaseError(lastError(raw));
            if (format == 3)
                db->execScript(QStringLiteral("PRAGMA cipher_compatibility = 3;"));
            db->execScript(QStringLiteral("PRAGMA cipher_page_size = 4096;"));
            db->format_ = format;
        }
        registerFunctions(raw);
        // Asks interruptCheck every 4000 engine instructions; the flag is found through the
        // thread, so no argument is passed.
        sqlite3_progress_handler(raw, 4000, interruptCheck, nullptr);
        // A wrong key, a file that is no database and a lock held elsewhere fail here, before anything is written.
        try {
            db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            // The journal mode is set on writable connections alone; a reader leaves the file's
            // settings as they are.
            if (mode != Mode::ReadOnly)
                db->execScript(QStringLiteral("PRAGMA journal_mode = DELETE;"));
            failure.clear();
            break;
        } catch (const DatabaseError&) {
            const bool notADatabase = (sqlite3_extended_errcode(raw) & 0xFF) == SQLITE_NOTADB;
            // If both settings fail with "not a database", the message of the first attempt stays.
            // If the second meets something else, such as a lock, that message replaces it, being
            // the more telling one.
            if (failure.isEmpty() || !notADatabase)
                failure = openFailure(raw, path, !key.isEmpty());
            if (!notADatabase)
                break;
        }
    }
    if (!failure.isEmpty())
        throw DatabaseError(failure);
    db->setCacheLimit(kDefaultCacheKiB);
    // Decides whether cellOf may hand out stored text bytes directly; in a UTF-16 database they
    // have to be converted first.
    db->utf8_ = db->scalar(QStringLiteral("PRAGMA encoding")).toString() == QLatin1String("UTF-8");
    // Attached after the probing statements above, so the opening itself does not count as a hold.
    if (lockTimesMeasured) {
        db->lockClock_.reset(new LockClock);
        sqlite3_trace_v2(db->db_, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &LockClock::trace, db->lockClock_.get());
    }
    // Kept so that reader() can open further connections to the same file.
    db->key_ = key;
    db->readers_ = std::make_shared<Readers>();
    return db;
}

// Read-only connections waiting for reuse, at most kKept of them. The main connection holds the
// strong reference and readers hold weak ones, so the idle ones close with it.
struct SqliteDb::Readers {
    static constexpr size_t kKept = 2;
    std::mutex mutex;
    std::vector<std::unique_ptr<SqliteDb>> idle;
};

// Hands out a separate read-only connection, an idle one if there is one. Being separate, it does
// not see what this connection has written and not yet committed.
std::shared_ptr<SqliteDb> SqliteDb::reader()
{
    std::unique_ptr<SqliteDb> db;
    {
        // The lock covers just the look into the pool; opening a new connection, which can take
        // long, happens outside it.
        std::lock_guard<std::mutex> lock(readers_->mutex);
        if (!readers_->idle.empty()) {
            db = std::move(readers_->idle.back());
            readers_->idle.pop_back();
        }
    }
    if (!db)
        db = openAs(path_, key_, Mode::ReadOnly, busyTimeoutMs_, format_);
    // Given back from whatever thread drops it last; closed instead when this connection is gone.
    std::weak_ptr<Readers> pool = readers_;
    return std::shared_ptr<SqliteDb>(db.release(), [pool](SqliteDb* raw) {
        // Declared before the lock, so it is destroyed after it: a connection that finds the pool
        // full is closed once the mutex is free.
        std::unique_ptr<SqliteDb> owned(raw);
        const std::shared_ptr<Readers> readers = pool.lock();
        // A connection still inside a transaction would hold its lock and an old view of the data
        // for the next user, so it is closed.
        if (!readers || owned->inTransaction())
            return;
        std::lock_guard<std::mutex> lock(readers->mutex);
        if (readers->idle.size() < Readers::kKept)
            readers->idle.push_back(std::move(owned));
    });
}

SqlQuery SqliteDb::readerQuery(const QString& sql, const QVariantList& params)
{
    std::shared_ptr<SqliteDb> db = reader();
    SqlQuery q = db->query(sql, params);
    // The query now keeps its reader out of the pool for as long as its statement lives.
    q.lease_ = std::move(db);
    return q;
}

void SqliteDb::setBusyTimeout(int ms)
{
    busyTimeoutMs_ = ms;
    // The engine's own handler sleeps up to 100 ms between tries, and a workstation writing one short
    // transaction after another can keep the lock through every try until the timeout; short sleeps find the
    // moments between its transactions.
    sqlite3_busy_handler(db_, ms > 0 ? &SqliteDb::busyWait : nullptr, this);
}

// Called by the engine when it meets a lock; tries counts from 0 within one wait. Returning 0
// gives up, and the blocked call reports SQLITE_BUSY.
int SqliteDb::busyWait(void* self, int tries)
{
    auto* db = static_cast<SqliteDb*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0)
        db->busySince_ = now;
    const int limit = db->engineWaitCapMs_ > 0 ? db->engineWaitCapMs_ : db->busyTimeoutMs_;
    if (now - db->busySince_ >= std::chrono::milliseconds(limit))
        return 0;
    // The first ten pauses are 0.2 ms, 2 ms together, to catch a short write; after that one try
    // per millisecond is enough.
    db->pauseForLock(std::chrono::microseconds(tries < 10 ? 200 : 1000));
    return 1;
}

// Takes the write lock at the start of the transaction, so that waiting happens here and not at a
// later write in the middle of it. Returns with the transaction open or throws.
void SqliteDb::beginImmediate()
{
    const auto since = std::chrono::steady_clock::now();
    // Past the busy timeout the long wait decides; its tries wait little inside the engine, so that it is asked
    // often, and it is told when the wait is over.
    struct LongWaitScope {
        SqliteDb& db;
        bool asked = false;
        // Runs on success and on a throw alike. Exceptions from ended() are logged here, because
        // one leaving a destructor would end the program.
        ~LongWaitScope()
        {
            db.engineWaitCapMs_ = 0;
            try {
                if (asked && db.longWait_)
                    db.longWait_->ended();
            } catch (const std::exception& e) {
                logCaught("Ending a long wait for the database", e);
            }
        }
    } scope{*this};
    for (;;) {
        const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return;
        // Its own code: a list read in another thread on this connection changes the connection's last one.
        if (!isBusy(rc) || inTransaction())
            fail(QString());
        const auto waited = std::chrono::steady_clock::now() - since;
        if (waited >= std::chrono::milliseconds(busyTimeoutMs_)) {
            // A copy of the pointer keeps the object alive through the call even if longWait_ is
            // replaced meanwhile.
            const std::shared_ptr<LongWait> wait = longWait_;
            scope.asked = scope.asked || wait;
            if (!wait || !wait->waitOn(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()))
                fail(QString());
            // With a timeout of 5000 ms the first question comes after about 5 s; from then on
            // each try gives up after about 100 ms, so waitOn is asked roughly ten times a second.
            engineWaitCapMs_ = 100;
        }
        pauseForLock(std::chrono::microseconds(500));
    }
}

void SqliteDb::setCacheLimit(int kib)
{
    // A negative cache_size is a size in KiB, a positive one a number of pages; hence the minus
    // sign. Zero or less selects the default.
    execScript(QStringLiteral("PRAGMA cache_size = -%1;").arg(kib > 0 ? kib : kDefaultCacheKiB));
}

SqliteDb::~SqliteDb()
{
    if (db_) {
        // Tracing is switched off first: sqlite3_close_v2 keeps the handle alive while statements
        // are open, and their later finalization would call into a clock that is gone.
        if (lockClock_)
            sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
}

void SqliteDb::fail(const QString& what) const
{
    throw DatabaseError(what.isEmpty() ? lastError(db_) : what + QStringLiteral(": ") + lastError(db_));
}

// Returns a statement the caller must own and finalize, with all values bound. Just the first
// statement of the text is compiled; execScript is for several.
sqlite3_stmt* SqliteDb::prepare(const QString& sql, const QVariantList& params)
{
    QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        fail(QString());
    int expected = sqlite3_bind_parameter_count(stmt);
    // Checked because the engine treats unbound parameters as NULL and would run the statement
    // with a silently wrong meaning.
    if (expected != params.size()) {
        sqlite3_finalize(stmt);
        throw DatabaseError(QStringLiteral("Statement expects %1 values, %2 given: %3")
                                .arg(expected).arg(params.size()).arg(sql));
    }
    try {
        for (int i = 0; i < params.size(); ++i)
            bindValue(db_, stmt, i + 1, params.at(i));
    } catch (...) {
        // Nothing owns the statement yet, so it has to be released here when a value cannot be
        // bound.
        sqlite3_finalize(stmt);
        throw;
    }
    return stmt;
}

void SqliteDb::exec(const QString& sql, const QVariantList& params)
{
    SqlQuery q(this, prepare(sql, params));
    // Rows are stepped over and dropped; stepping to the end is what carries the statement out
    // completely.
    while (q.next()) {
    }
}

void SqliteDb::execScript(const QString& sql)
{
    char* err = nullptr;
    QByteArray text = sql.toUtf8();
    if (sqlite3_exec(db_, text.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        QString msg = err ? QString::fromUtf8(err) : lastError(db_);
        // The message was allocated by the engine and must go back to it; its text is copied
        // before that.
        sqlite3_free(err);
        throw DatabaseError(msg);
    }
}

SqlQuery SqliteDb::query(const QString& sql, const QVariantList& params)
{
    return SqlQuery(this, prepare(sql, params));
}

// Reads the whole result into memory as copies, so it outlives the statement and leaves no read
// lock behind it.
SqlRows SqliteDb::select(const QString& sql, const QVariantList& params)
{
    SqlQuery q = query(sql, params);
    SqlRows out;
    int n = q.columnCount();
    for (int i = 0; i < n; ++i)
        out.columns << q.columnName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        out.rows << row;
    }
    return out;
}

// Takes the first column of the first row. No row and a NULL value both give an invalid QVariant;
// further rows are not read.
QVariant SqliteDb::scalar(const QString& sql, const QVariantList& params)
{
    SqlQuery q = query(sql, params);
    if (q.next() && q.columnCount() > 0)
        return q.value(0);
    return QVariant();
}

qint64 SqliteDb::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

int SqliteDb::changes() const
{
    return sqlite3_changes(db_);
}

qint64 SqliteDb::totalChanges() const
{
    return sqlite3_total_changes(db_);
}

QStringList SqliteDb::tableNames()
{
    QStringList names;
    // The escape makes the underscore literal; unescaped, it would also exclude a table named
    // "sqliteX1". The LIKE here is the registered one, so letter case does not matter.
    SqlQuery q = query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    while (q.next())
        names << q.text(0);
    return names;
}

QStringList SqliteDb::columnNames(const QString& table)
{
    QStringList names;
    SqlQuery q = query(QStringLiteral("PRAGMA table_info(%1)").arg(sqlName(table)));
    while (q.next())
        names << q.value(QStringLiteral("name")).toString();
    return names;
}

QString SqliteDb::columnDeclaration(const QString& table, const QString& column)
{
    SqlQuery q = query(QStringLiteral("PRAGMA table_info(%1)").arg(sqlName(table)));
    while (q.next())
        if (q.value(QStringLiteral("name")).toString().compare(column, Qt::CaseInsensitive) == 0)
            return q.value(QStringLiteral("type")).toString();
    return QString();
}

bool SqliteDb::inTransaction() const
{
    // The engine switches autocommit off from BEGIN, or an outer SAVEPOINT, to the end of the
    // transaction.
    return sqlite3_get_autocommit(db_) == 0;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// Ends the connection's transaction; throws when the connection is still inside one afterwards.
void rollBackAll(SqliteDb& db)
{
    // The result codes are not looked at; what counts is whether the connection has left the
    // transaction.
    for (int attempt = 0; attempt < 2 && db.inTransaction(); ++attempt)
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (db.inTransaction())
        throw DatabaseError(QStringLiteral("Транзакция не завершена: ") + lastError(db.handle()));
}

}  // namespace

// The outermost scope opens a real transaction and leaves name_ empty; a scope inside one sets a
// savepoint. The empty name is how commit and the destructor tell them apart.
SqlTransaction::SqlTransaction(SqliteDb& db) : db_(db)
{
    if (!db_.inTransaction()) {
        db_.beginImmediate();
        return;
    }
    name_ = QStringLiteral("sp%1").arg(++savepointCounter);
    db_.execScript(QStringLiteral("SAVEPOINT ") + name_);
}

SqlTransaction::~SqlTransaction()
{
    if (!open_)
        return;
    try {
        if (!name_.isEmpty() && db_.inTransaction()) {
            // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so RELEASE has
            // to follow to remove it.
            if (sqlite3_exec(db_.handle(), (QStringLiteral("ROLLBACK TO ") + name_ + QStringLiteral("; RELEASE ") + name_)
                                               .toUtf8().constData(),
                             nullptr, nullptr, nullptr)
                == SQLITE_OK)
                return;
        }
        // The outermost scope, or a savepoint that could not be undone: the whole transaction goes, so the
        // connection never stays inside it (the outer commit then fails and says so).
        rollBackAll(db_);
    } catch (const std::exception& e) {
        logCaught("Rolling back a transaction", e);
    }
}

void SqlTransaction::commit()
{
    if (!open_)
        return;
    // Cleared before the attempt: a failing commit rolls back itself, so the destructor has
    // nothing left to undo.
    open_ = false;
    if (!name_.isEmpty()) {
        // Releasing a savepoint merges its changes into the enclosing transaction; they reach the
        // file when the outermost scope commits.
        if (sqlite3_exec(db_.handle(), (QStringLiteral("RELEASE ") + name_).toUtf8().constData(), nullptr, nullptr,
                         nullptr)
            == SQLITE_OK)
            return;
    } else {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            // Readers in other processes can block a COMMIT with SQLITE_BUSY. The transaction then
            // stays intact, so the same COMMIT can be repeated until the busy timeout has passed.
            if (sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
                return;
            if (!isBusy(sqlite3_extended_errcode(db_.handle())) || waited.elapsed() >= db_.busyTimeout())
                break;
            db_.pauseForLock(std::chrono::milliseconds(10));
        }
    }
    // The message is taken before the rollback, which would replace the connection's last error.
    const DatabaseError failure(lastError(db_.handle()));
    rollBackAll(db_);
    throw failure;
}

// ---------------------------------------------------------------------------------------------------------------

SqlInterruptScope::SqlInterruptScope(const std::atomic<bool>& flag) : previous_(interruptFlag)
{
    // The flag is held by address and must outlive the scope.
    interruptFlag = &flag;
}

SqlInterruptScope::~SqlInterruptScope()
{
    // Restoring the earlier flag lets scopes nest, provided they end in reverse order on the
    // thread that made them.
    interruptFlag = previous_;
}

QString sqlName(const QString& name)
{
    QString n = name;
    // A name in square brackets cannot contain "]", and there is no way to escape one, so it is
    // dropped: "a]b" becomes "[ab]".
    n.remove(QLatin1Char(']'));
    return QLatin1Char('[') + n + QLatin1Char(']');
}

QDateTime momentToDateTime(qint64 localMs)
{
    qint64 days = localMs / kMsPerDay;
    qint64 ms = localMs % kMsPerDay;
    // Division rounds towards zero, so moments before 1970 are shifted to the day below: -1 gives
    // day 0 and -1 ms, then day -1 and 86399999 ms, which is 1969-12-31 23:59:59.999.
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    return QDateTime(QDate::fromJulianDay(days + kUnixEpochJulianDay), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

qint64 dateTimeToMoment(const QDateTime& dt)
{
    // Moments count the local wall clock, so a time in UTC or another zone is converted before its
    // date and time are taken apart.
    const QDateTime local = dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
    return dayToMoment(local.date().toJulianDay()) + local.time().msecsSinceStartOfDay();
}

qint64 dayToMoment(qint64 julianDay)
{
    // Day 2440589, 1970-01-02, gives 1 * 86400000.
    return (julianDay - kUnixEpochJulianDay) * kMsPerDay;
}

QString isoDate(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString isoDateTime(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString ruDateToIso(const QString& ruDate)
{
    const QByteArray u = ruDate.toUtf8();
    const QDate d = ruDay(u.constData(), int(u.size()));
    // "05.03.2024" gives "2024-03-05"; a text that is no such day gives an empty string.
    return d.isValid() ? isoDate(d) : QString();
}

// Appends to out without clearing it. For well-formed text, comparing two keys byte by byte gives
// the order of foldCompare, because UTF-8 bytes sort like the code points they encode.
void appendNoCaseKey(std::string_view text, std::string& out)
{
    // The leading letters that fold to themselves (no capital Latin letter, small Cyrillic ones) are copied as
    // they are: most texts are their own key.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = s + text.size();
    const unsigned char* same = s;
    while (same < end) {
        const unsigned char c = *same;
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                break;
            ++same;
        } else if (end - same >= 2 && ((c == 0xD0 && same[1] >= 0xB0 && same[1] <= 0xBF)
                                       || (c == 0xD1 && same[1] >= 0x80 && same[1] <= 0x9F))) {
            same += 2;  // U+0430..U+045F
        } else {
            break;
        }
    }
    // The unchanged beginning goes over in one piece; from the first letter that may need folding,
    // the rest is decoded, folded and encoded letter by letter.
    out.append(reinterpret_cast<const char*>(s), size_t(same - s));
    s = same;
    while (s < end) {
        const char32_t c = foldLetter(nextCodePoint(s, end));
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // U+042F folds to U+044F, which is written as 0xC0 | 0x11 = D1 and 0x80 | 0x0F = 8F.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

int compareNoCaseUtf8(std::string_view a, std::string_view b)
{
    return foldCompare(reinterpret_cast<const unsigned char*>(a.data()), int(a.size()),
                       reinterpret_cast<const unsigned char*>(b.data()), int(b.size()));
}

// Lists the spellings of a text with each letter outside ASCII in either case; ASCII letters stay
// as given. Empty text gives one empty form, while an empty list means that the limit was
// exceeded.
QStringList NoCaseForms(const QString& text, int limit)
{
    QStringList forms{QString()};
    for (const QChar c : text) {
        QStringList cases{QString(c)};
        if (c.unicode() >= 0x80) {
            for (const QChar other : {c.toLower(), c.toUpper()})
                if (!cases.contains(QString(other)))
                    cases << QString(other);
        }
        // Checked before the list is built, as each letter with two cases doubles it: three such
        // letters give 8 forms, so a limit of 7 stops at the third.
        if (forms.size() * cases.size() > limit)
            return {};
        QStringList next;
        for (const QString& f : forms)
            for (const QString& x : cases)
                next << f + x;
        forms = next;
    }
    return forms;
}

int compareNoCase(const QString& a, const QString& b)
{
    QByteArray ua = a.toUtf8();
    QByteArray ub = b.toUtf8();
    return foldCompare(reinterpret_cast<const unsigned char*>(ua.constData()), int(ua.size()),
                       reinterpret_cast<const unsigned char*>(ub.constData()), int(ub.size()));
}
