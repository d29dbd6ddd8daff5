// Oracle's built-in functions with Oracle's semantics, installed on every connection of the driver.
#include "platform/db/OracleInternal.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace db {
namespace ora {

// ---------------------------------------------------------------------------------------------------------
// Dates: ISO text "YYYY-MM-DD HH:MM:SS" and days since 1899-12-30.

static long long DaysFromCivil(int y, int m, int d) {
    // Counts the year from March, so the leap day falls at the end of the shifted year and one
    // month formula serves leap and common years alike. January and February therefore belong to
    // the year before.
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    // Year within its 400-year era, 0 to 399; the era above is floored, so this stays non-negative
    // for negative years too. For 1899-12-30: era 4, yoe 299, doy 304, doe 109511, and the result
    // is 4 * 146097 + 109511 - 719468 = -25569.
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 shifts the count so that day 0 is 1970-01-01; CivilFromDays adds the same number
    // back, and the two must stay in step.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil, working in the same March-based eras of 146097 days. For z = 0: era 4,
// doe 135080, yoe 369, doy 306, mp 10, which gives 1 January and, after the year correction at the
// end, 1970.
static void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365; without these corrections the last days of a
    // leap cycle would land in the following year.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the previous March-based year, so the civil year is
    // one more.
    y = static_cast<int>(yy + (m <= 2));
}

// Day number of the dialect's zero date, -25569 on the 1970-based count. ToDays subtracts it and
// FromDays adds it back.
static const long long kEpoch = DaysFromCivil(1899, 12, 30);

// Needs m between 1 and 12, since it indexes the table without a test; the parsers check the month
// before they call it. Century years are leap years only when divisible by 400: February has 28
// days in 1900 and 29 in 2000.
int DaysInMonth(int y, int m) {
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return dm[m - 1];
}

// Strict reader of the stored date form: fixed positions, no surrounding blanks, no one-digit
// parts. On false, p may already hold some of the parts read, so callers must not use it then.
bool ParseIso(const char* s, std::size_t n, DateParts& p) {
    // YYYY-MM-DD or YYYY-MM-DD HH:MM:SS (also with 'T')
    auto dig = [&](std::size_t i) { return i < n && s[i] >= '0' && s[i] <= '9'; };
    // Does no checking of its own; each call comes after dig has confirmed the positions it reads.
    auto num = [&](std::size_t i, int len) {
        int v = 0;
        for (int k = 0; k < len; ++k)
            v = v * 10 + (s[i + k] - '0');
        return v;
    };
    // The length is settled first, so the fixed positions read below lie inside the buffer. 16 is
    // the form without seconds.
    if (n != 10 && n != 19 && n != 16) return false;
    if (!(dig(0) && dig(1) && dig(2) && dig(3) && s[4] == '-' && dig(5) && dig(6) && s[7] == '-' && dig(8) && dig(9)))
        return false;
    // Clears the time fields, so a text holding only a date means midnight and one without seconds
    // means second 0.
    p = {};
    p.y = num(0, 4);
    p.mo = num(5, 2);
    p.d = num(8, 2);
    if (n >= 16) {
        if (!((s[10] == ' ' || s[10] == 'T') && dig(11) && dig(12) && s[13] == ':' && dig(14) && dig(15))) return false;
        p.h = num(11, 2);
        p.mi = num(14, 2);
        if (n == 19) {
            if (!(s[16] == ':' && dig(17) && dig(18))) return false;
            p.s = num(17, 2);
        }
    }
    // The month is tested before DaysInMonth is called, because that function indexes a table with
    // it. 2023-02-29 is refused here, as is an hour of 24.
    return p.mo >= 1 && p.mo <= 12 && p.d >= 1 && p.d <= DaysInMonth(p.y, p.mo) && p.h < 24 && p.mi < 60 && p.s < 60;
}

// Writes the 19-character form ParseIso reads. With four-digit years and zero-padded parts,
// comparing two such texts also compares the dates. Years outside 0 to 9999 do not fit the fixed
// layout and go through snprintf.
std::string FormatIso(const DateParts& p) {
    if (p.y < 0 || p.y > 9999) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.y, p.mo, p.d, p.h, p.mi, p.s);
        return buf;
    }
    char b[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0', ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
    // Holds for values from 0 to 99 only; the year is split into two such halves, and the test
    // above keeps wider years away.
    auto two = [&](int at, int v) {
        b[at] = static_cast<char>('0' + v / 10);
        b[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, p.y / 100);
    two(2, p.y % 100);
    two(5, p.mo);
    two(8, p.d);
    two(11, p.h);
    two(14, p.mi);
    two(17, p.s);
    return std::string(b, 19);
}

// Whole days since 1899-12-30 plus the time as a fraction of a day: 1899-12-31 06:00:00 gives
// 1.25. Fractions added or subtracted by the date functions work on this scale.
double ToDays(const DateParts& p) {
    return static_cast<double>(DaysFromCivil(p.y, p.mo, p.d) - kEpoch) + (p.h * 3600 + p.mi * 60 + p.s) / 86400.0;
}

DateParts FromDays(double days) {
    // far outside any date (or not a number): pinned, so the arithmetic below stays defined
    if (!(days >= -1e11 && days <= 1e11)) days = days > 0 ? 1e11 : -1e11;
    // Rounds to the nearest second, which absorbs the binary error of day fractions: 1/24 of a day
    // is not exact in a double but still comes back as 01:00:00.
    long long secs = std::llround(days * 86400.0);
    // Floors the day for negative values, so the remainder is a time from 0 to 86399. For -0.25:
    // secs -21600, day -1, rem 64800, which is 1899-12-29 18:00:00.
    long long day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long rem = secs - day * 86400;
    DateParts p;
    CivilFromDays(day + kEpoch, p.y, p.mo, p.d);
    p.h = static_cast<int>(rem / 3600);
    p.mi = static_cast<int>(rem / 60 % 60);
    p.s = static_cast<int>(rem % 60);
    return p;
}

// ---------------------------------------------------------------------------------------------------------
// Values

namespace {

// The error type of the SQL functions here. It has no standard base class, which is why Guard
// catches it separately.
struct Failure {
    std::string message;
};

// To be called only under a Guard, which turns the thrown message into the statement's error.
// Being noreturn, it lets callers such as Number end a branch without a value.
[[noreturn]] void Raise(const std::string& m) {
    throw Failure{m};
}

// The text is fetched before its length, because sqlite3_value_text may convert the value and
// sqlite3_value_bytes then measures the converted text. The length is taken from SQLite, so zero
// bytes inside the value do not cut it. NULL reads as empty.
std::string Text(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v))) : "";
}

// Oracle makes no difference between an empty string and NULL, so zero-length text and blobs count
// as NULL. The functions test their arguments with this before converting them, since Number would
// raise ORA-01722 on an empty text.
bool IsNullish(sqlite3_value* v) {
    int t = sqlite3_value_type(v);
    return t == SQLITE_NULL || ((t == SQLITE_TEXT || t == SQLITE_BLOB) && sqlite3_value_bytes(v) == 0);
}

// The longest text a function builds, in bytes: Oracle's VARCHAR2 in SQL. A longer argument (a long column)
// is not cut, but nothing grows past it.
constexpr std::size_t kMaxText = 4000;

[[noreturn]] void DateOutOfRange() {
    Raise("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
}
[[noreturn]] void NumericOverflow() {
    Raise("ORA-01426: numeric overflow");
}

// The way back for Oracle's rule that empty text is NULL: whatever a function trims or cuts to
// nothing returns as NULL. SQLITE_TRANSIENT has SQLite copy the bytes at once, which is needed
// because s is mostly a temporary.
void ResultText(sqlite3_context* c, const std::string& s) {
    if (s.empty())
        sqlite3_result_null(c);
    else
        sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

[[noreturn]] void TextTooLong() {
    Raise("ORA-01489: result of string concatenation is too long");
}

// A text built from an argument of `given` bytes: past the longest text (or the argument's own length, for a
// long column) it fails as Oracle does.
void ResultGrown(sqlite3_context* c, const std::string& s, std::size_t given) {
    // With 10 bytes given the limit is 4000; with a 5000-byte column it is 5000. Callers whose
    // result does not grow out of a text pass 0 and get the plain limit.
    if (s.size() > std::max(kMaxText, given)) TextTooLong();
    ResultText(c, s);
}

// Whole results go back as SQLite integers, so 4 / 2 yields 2 and not 2.0. The bound 9.0e15 lies
// below 2^53, where a double still holds each whole number exactly, so the cast loses nothing.
void ResultNumber(sqlite3_context* c, double d) {
    if (!std::isfinite(d)) NumericOverflow();
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(c, d);
}

// Reads the whole text as a number or fails; blanks around it are dropped. A comma is the decimal
// sign only when there is no period: "1,5" is 1.5, while "1,234.5" keeps its comma, strtod stops
// there and the call returns false. out may be changed even on failure.
bool ParseNumber(std::string s, double& out) {
    s = rtl::Trim(s);
    if (s.empty()) return false;
    if (s.find(',') != std::string::npos && s.find('.') == std::string::npos) s[s.find(',')] = '.';
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0 && std::isfinite(out);
}

// NULL falls to the text branch, reads as empty and raises ORA-01722, so callers deal with NULL
// first. Integers beyond 2^53 lose their low digits here, which is why AddSub handles pairs of
// integers before coming this way.
double Number(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(v);
        if (!std::isfinite(d)) NumericOverflow();
        return d;
    }
    default: {
        double d;
        if (!ParseNumber(Text(v), d)) Raise("ORA-01722: invalid number");
        return d;
    }
    }
}

// Decides by the value itself whether it is a date: the ISO form first, then DD/MM/YYYY with an
// optional time. Numbers do not qualify, whatever their size.
bool DateOf(sqlite3_value* v, DateParts& p) {
    if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
    std::string s = Text(v);
    if (ParseIso(s.data(), s.size(), p)) return true;
    return ParseDmy(s, p);
}

// For arguments that must be dates; NULL is not a date either and would raise this error, so
// callers test for it beforehand.
DateParts NeedDate(sqlite3_value* v) {
    DateParts p;
    if (!DateOf(v, p)) Raise("ORA-01858: a non-numeric character was found where a numeric was expected");
    return p;
}

// A date computed in days: out of the years the dialect stores (0001 to 9999) it is Oracle's range error.
DateParts DateResult(double days) {
    // Two tests are needed. The rough one, a day wider at each end, stops huge values and, being
    // negated, NaN as well; the exact one looks at the year after rounding. Half a day after
    // 9999-12-31 23:59:59 passes the first and fails the second, in year 10000.
    static const double first = ToDays({1, 1, 1, 0, 0, 0}), last = ToDays({9999, 12, 31, 23, 59, 59});
    if (!(days >= first - 1 && days <= last + 1)) DateOutOfRange();
    DateParts p = FromDays(days);
    if (p.y < 1 || p.y > 9999) DateOutOfRange();
    return p;
}

// A whole-number argument (Oracle truncates the fraction), held within [lo, hi]: the caller picks bounds past
// which every value acts alike (a start past the end of the text, a width past the longest text).
long long Whole(sqlite3_value* v, long long lo, long long hi) {
    // Truncates towards zero, 2.9 to 2 and -2.9 to -2. The bounds are compared as doubles before
    // the cast, because casting a double outside the range of long long is undefined.
    double d = std::trunc(Number(v));
    if (d <= static_cast<double>(lo)) return lo;
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(d);
}

// UTF-8 helpers: byte offsets of characters
std::vector<std::size_t> CharStarts(const std::string& s) {
    // In UTF-8 the second and later bytes of a character have the form 10xxxxxx; the others start
    // one. "AÇB" has four bytes and gives the offsets 0, 1 and 3.
    std::vector<std::size_t> r;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) r.push_back(i);
    return r;
}

// One string per character, so that callers can index, compare and count by character instead of
// by byte.
std::vector<std::string> Chars(const std::string& s) {
    auto st = CharStarts(s);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < st.size(); ++i)
        out.push_back(s.substr(st[i], (i + 1 < st.size() ? st[i + 1] : s.size()) - st[i]));
    return out;
}

// Wraps the body of the SQL functions, because a C++ exception must not pass through SQLite's C
// code. The bodies are lambdas, so "return sqlite3_result_null(c)" leaves the body with the result
// already set. SQLite copies the message, so it may die with the exception.
template <class F> void Guard(sqlite3_context* c, F&& f) {
    try {
        f();
    } catch (const Failure& e) {
        sqlite3_result_error(c, e.message.c_str(), -1);
    } catch (const std::exception& e) {
        sqlite3_result_error(c, e.what(), -1);
    }
}

// The signature SQLite calls. The bodies rely on these parameter names: c receives the result, a
// holds argc arguments.
#define ORA_FN(name) void name(sqlite3_context* c, int argc, sqlite3_value** a)
#define UNUSED_ARGS                                                                                                    \
    (void)argc;                                                                                                        \
    (void)a

// ---- text

ORA_FN(fConcat) {
    // NULL operands are skipped, as in Oracle's ||, and the result is NULL only when all of them
    // are NULL or empty. Operands go through ValueText, so a stored date joins in the session's
    // date format.
    Guard(c, [&] {
        std::size_t longest = 0;
        for (int i = 0; i < argc; ++i) {
            int t = sqlite3_value_type(a[i]);
            if (t == SQLITE_TEXT || t == SQLITE_BLOB)
                longest = std::max(longest, static_cast<std::size_t>(sqlite3_value_bytes(a[i])));
        }
        // The limit follows the longest single operand: a 5000-byte column joined with NULL
        // passes, and joined with one more character fails. The test inside the loop stops at the
        // first operand that goes over.
        std::size_t most = std::max(kMaxText, longest);
        std::string r;
        bool any = false;
        for (int i = 0; i < argc; ++i) {
            if (IsNullish(a[i])) continue;
            any = true;
            r += ValueText(a[i]);
            if (r.size() > most) TextTooLong();
        }
        if (!any)
            sqlite3_result_null(c);
        else
            ResultText(c, r);
    });
}

// Byte offset of the character at index ci (0-based) of s, or s.size() past the end.
std::size_t Utf8Offset(const std::string& s, long long ci) {
    // Steps over one start byte and its continuation bytes for each character. An index of zero or
    // less gives offset 0.
    std::size_t i = 0;
    while (i < s.size() && ci > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --ci;
    }
    return i;
}

long long Utf8Count(const std::string& s) {
    long long n = 0;
    for (unsigned char ch : s)
        n += (ch & 0xC0) != 0x80;
    return n;
}

ORA_FN(fSubstr) {
    // Positions are characters counted from 1, and a negative start counts from the end: for
    // 'ABCDE' and -2, n is 5, start becomes 4 and the result is 'DE'.
    Guard(c, [&] {
        if (IsNullish(a[0]) || sqlite3_value_type(a[1]) == SQLITE_NULL ||
            (argc > 2 && sqlite3_value_type(a[2]) == SQLITE_NULL))
            return sqlite3_result_null(c);
        std::string text = ValueText(a[0]);
        long long n = Utf8Count(text);
        // One step past either end is enough to mean "outside": -n - 1 becomes 0 below and n + 1
        // exceeds n, and both give NULL. The clamp also keeps the sums that follow far from
        // overflow.
        long long start = Whole(a[1], -n - 1, n + 1);
        // Oracle reads a start of 0 as 1. This has to come before the outside test, which would
        // otherwise return NULL.
        if (start == 0) start = 1;
        if (start < 0) start = n + start + 1;
        if (start < 1 || start > n) return sqlite3_result_null(c);
        // A length beyond the text acts like the whole text, so it is held to n; zero and negative
        // lengths end up as 0 and give NULL.
        long long len = argc > 2 ? Whole(a[2], 0, n) : n;
        if (len < 1) return sqlite3_result_null(c);
        std::size_t b = Utf8Offset(text, start - 1);
        std::size_t e = start - 1 + len >= n ? text.size() : Utf8Offset(text, start - 1 + len);
        ResultText(c, text.substr(b, e - b));
    });
}

// Treats set as single characters in any order, not as a word: trimming 'xyxA' on the left with
// 'yx' leaves 'A'. An empty set takes the first branch and returns the text unchanged.
std::string TrimSet(const std::string& s, const std::string& set, bool left, bool right) {
    std::size_t b = 0, e = s.size();
    bool ascii = std::all_of(set.begin(), set.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    // Working on bytes is correct here, because each byte of a multi-byte UTF-8 character is 0x80
    // or above and cannot equal an ASCII one.
    if (ascii) {
        if (left)
            while (b < e && set.find(s[b]) != std::string::npos)
                ++b;
        if (right)
            while (e > b && set.find(s[e - 1]) != std::string::npos)
                --e;
        return s.substr(b, e - b);
    }
    // With a non-ASCII character in the set, whole characters must be compared: 'Ç' and 'Ã' share
    // their first byte, and trimming bytes would cut a character in half.
    auto ch = Chars(s);
    auto chars = Chars(set);
    std::unordered_set<std::string> inSet(chars.begin(), chars.end());
    auto member = [&](const std::string& x) { return inSet.count(x) > 0; };
    std::size_t cb = 0, ce = ch.size();
    if (left)
        while (cb < ce && member(ch[cb]))
            ++cb;
    if (right)
        while (ce > cb && member(ch[ce - 1]))
            --ce;
    std::string r;
    for (std::size_t i = cb; i < ce; ++i)
        r += ch[i];
    return r;
}

// A NULL or empty set gives NULL, not the untrimmed text, as in Oracle. Without a second argument
// blanks are trimmed.
ORA_FN(fLtrim) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        ResultText(c, TrimSet(ValueText(a[0]), argc > 1 ? Text(a[1]) : " ", true, false));
    });
}
ORA_FN(fRtrim) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        ResultText(c, TrimSet(ValueText(a[0]), argc > 1 ? Text(a[1]) : " ", false, true));
    });
}
ORA_FN(fTrim) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        ResultText(c, TrimSet(ValueText(a[0]), " ", true, true));
    });
}
// Counts characters, not bytes. A NULL or empty text gives NULL instead of 0, and a stored date is
// measured as it prints in the session format, not in its 19 stored characters.
ORA_FN(fLength) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(Utf8Count(ValueText(a[0]))));
    });
}
// Goes through ResultGrown because changing the case of a UTF-8 text can change its length in
// bytes.
ORA_FN(fUpper) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        std::string s = ValueText(a[0]);
        ResultGrown(c, rtl::AnsiUpperCase(s), s.size());
    });
}
ORA_FN(fLower) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        std::string s = ValueText(a[0]);
        ResultGrown(c, rtl::AnsiLowerCase(s), s.size());
    });
}
// Lowers the whole text first, then raises the first character of each word. Anything but a letter
// or digit ends a word, and multi-byte characters count as letters: 'JOÃO DA-SILVA' gives 'João
// Da-Silva'.
ORA_FN(fInitcap) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        std::string s = ValueText(a[0]);
        auto ch = Chars(rtl::AnsiLowerCase(s));
        std::string r;
        bool word = false;
        for (auto& x : ch) {
            bool alnum = x.size() > 1 || std::isalnum(static_cast<unsigned char>(x[0]));
            r += (!word && alnum) ? rtl::AnsiUpperCase(x) : x;
            word = alnum;
        }
        ResultGrown(c, r, s.size());
    });
}
// Returns the 1-based character position of the match, 0 when there is none, and NULL when an
// argument is NULL. Since an empty needle is NULL too, m is at least 1 below.
ORA_FN(fInstr) {
    Guard(c, [&] {
        for (int i = 0; i < argc; ++i)
            if (IsNullish(a[i])) return sqlite3_result_null(c);
        auto hay = Chars(ValueText(a[0]));
        auto needle = Chars(ValueText(a[1]));
        long long n = static_cast<long long>(hay.size()), m = static_cast<long long>(needle.size());
        // Past-the-end starts are cut to one position outside the text, where neither loop finds
        // anything and the result is 0.
        long long pos = argc > 2 ? Whole(a[2], -n - 1, n + 1) : 1;
        // The occurrence is checked on its raw value, because Whole below would lift 0 or a
        // negative number to 1 and hide the error.
        if (argc > 3) {
            double occurrence = std::trunc(Number(a[3]));
            if (occurrence < 1) Raise("ORA-01428: argument '" + NumberText(occurrence) + "' is out of range");
        }
        // A text of n characters has fewer than n + 1 matches, so a larger count is cut to that
        // and still ends in 0.
        long long occ = argc > 3 ? Whole(a[3], 1, n + 1) : 1;
        if (pos == 0) return sqlite3_result_int64(c, 0);
        // The bounds test matters to the backward search, which starts at places where the needle
        // may no longer fit.
        auto at = [&](long long i) {
            if (i < 0 || i + m > n) return false;
            for (long long k = 0; k < m; ++k)
                if (hay[static_cast<std::size_t>(i + k)] != needle[static_cast<std::size_t>(k)]) return false;
            return true;
        };
        // Moves one character at a time, so overlapping matches count: the second 'AA' in 'AAA' is
        // at 2. A negative position starts that far from the end and goes left: for 'ABCABC', 'BC'
        // and -1, index 5 is too late, index 4 matches and the result is 5.
        if (pos > 0) {
            for (long long i = pos - 1; i + m <= n; ++i)
                if (at(i) && --occ == 0) return sqlite3_result_int64(c, i + 1);
        } else {
            for (long long i = n + pos; i >= 0; --i)
                if (at(i) && --occ == 0) return sqlite3_result_int64(c, i + 1);
        }
        sqlite3_result_int64(c, 0);
    });
}
// A NULL search text leaves the text as it is; a missing or NULL replacement removes each match.
ORA_FN(fReplace) {
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        std::string s = ValueText(a[0]);
        if (IsNullish(a[1])) return ResultText(c, s);
        std::string from = ValueText(a[1]), to = argc > 2 && !IsNullish(a[2]) ? ValueText(a[2]) : "";
        std::string r;
        std::size_t i = 0, most = std::max(kMaxText, s.size());
        for (;;) {
            auto f = s.find(from, i);
            if (f == std::string::npos) break;
            r.append(s, i, f - i);
            r += to;
            if (r.size() > most) TextTooLong();
            // Continues behind the match in the original text, so replacement text is not searched
            // again and replacing 'a' by 'aa' ends. from is not empty here, so i grows on each
            // pass.
            i = f + from.size();
        }
        r += s.substr(i);
        ResultText(c, r);
    });
}
// LPAD and RPAD: the text padded (or cut) to n characters. As in Oracle, a result longer than the longest text
// comes back cut to that length (its first bytes), never split inside a character.
void Pad(sqlite3_context* c, int argc, sqlite3_value** a, bool left) {
    Guard(c, [&] {
        for (int i = 0; i < argc; ++i)
            if (IsNullish(a[i])) return sqlite3_result_null(c);
        std::string text = ValueText(a[0]);
        auto s = Chars(text);
        auto pad = Chars(argc > 2 ? ValueText(a[2]) : " ");
        std::size_t most = std::max(kMaxText, text.size());
        auto len = static_cast<std::size_t>(Whole(a[1], 0, 1LL << 40)); // the loops below stop at `most` bytes
        // A width of zero or less gives NULL, as in Oracle.
        if (len < 1 || pad.empty()) return sqlite3_result_null(c);
        // Measured in characters. The test keeps the unsigned subtraction from wrapping when the
        // text is longer than the width: LPAD('42', 5, '0') has fill 3 and gives '00042',
        // LPAD('12345', 3) has fill 0 and gives '123'.
        std::size_t fill = len > s.size() ? len - s.size() : 0;
        std::string r;
        auto add = [&](const std::string& ch) {
            if (r.size() + ch.size() > most) return false;
            r += ch;
            return true;
        };
        // Once a character does not fit, the remaining loops stop as well; otherwise a shorter
        // character further on could still slip in and leave a gap.
        bool room = true;
        if (left)
            for (std::size_t i = 0; i < fill && room; ++i)
                room = add(pad[i % pad.size()]);
        for (std::size_t i = 0; i < s.size() && i < len && room; ++i)
            room = add(s[i]);
        if (!left)
            for (std::size_t i = 0; i < fill && room; ++i)
                room = add(pad[i % pad.size()]);
        ResultText(c, r);
    });
}
ORA_FN(fLpad) {
    Pad(c, argc, a, true);
}
ORA_FN(fRpad) {
    Pad(c, argc, a, false);
}

// ---- numbers

ORA_FN(fToNumber) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        ResultNumber(c, Number(a[0]));
    });
}
// ROUND and TRUNC to more decimals than a double holds: the number as it is.
bool KeepsAll(double x, int digits, double f) {
    // 9007199254740992 is 2^53; from there on a double has no fraction left to round. The
    // comparison is negated so that an infinite f, as from 400 digits, also counts as keeping all.
    // Zero is taken out first because 0 times infinity is NaN.
    return x == 0 || (digits > 0 && !(std::fabs(x) * f < 9007199254740992.0));
}

ORA_FN(fRound) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        DateParts p;
        if (sqlite3_value_type(a[0]) == SQLITE_TEXT && DateOf(a[0], p)) {
            // A date rounds to the nearest midnight, with noon going up: 2024-05-17 12:00:00
            // becomes 2024-05-18. DateResult is needed because the last afternoon of 9999 rounds
            // out of the range.
            double d = std::floor(ToDays(p) + 0.5);
            return ResultText(c, FormatIso(DateResult(d)));
        }
        double x = Number(a[0]);
        int digits = argc > 1 ? static_cast<int>(Whole(a[1], -400, 400)) : 0;
        double f = std::pow(10.0, digits);
        if (KeepsAll(x, digits, f)) return ResultNumber(c, x);
        // Must come before the division: for digits far below this f is 0, and x * 0 / 0 would be
        // NaN.
        if (digits < -308) return ResultNumber(c, 0); // below any double's magnitude
        double r = std::round(x * f) / f; // halves away from zero
        // guard against binary artefacts such as 2.675 -> 2.67
        double alt = std::round((x * f) + (x >= 0 ? 1e-9 : -1e-9)) / f;
        // Takes the nudged value only when the scaled fraction is practically a half. 1.005 to 2
        // digits scales to 100.49999999999999 and plainly rounds to 1.00; the nudge lifts it over
        // the half and gives 1.01. Fractions clearly below a half stay as they were.
        if (std::fabs(alt - r) > 0 && std::fabs(x * f - std::trunc(x * f)) > 0.4999999) r = alt;
        ResultNumber(c, r);
    });
}
ORA_FN(fTrunc) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        DateParts p;
        // Text that reads as a date is truncated as a date; everything else must be a number.
        if (sqlite3_value_type(a[0]) == SQLITE_TEXT && DateOf(a[0], p)) {
            std::string fmt = argc > 1 ? rtl::UpperCase(Text(a[1])) : "DD";
            // The time goes for each accepted format, then the format decides what else falls back
            // to 1. 2024-05-17 13:45:00 gives 2024-05-17 for 'DD', 2024-05-01 for 'MM' and
            // 2024-01-01 for 'YYYY'.
            p.h = p.mi = p.s = 0;
            if (fmt == "MM" || fmt == "MON" || fmt == "MONTH")
                p.d = 1;
            else if (fmt == "YYYY" || fmt == "YY" || fmt == "YEAR")
                p.d = p.mo = 1;
            else if (fmt != "DD" && fmt != "DDD" && fmt != "J")
                Raise("ORA-01899: bad precision specifier");
            return ResultText(c, FormatIso(p));
        }
        double x = Number(a[0]);
        int digits = argc > 1 ? static_cast<int>(Whole(a[1], -400, 400)) : 0;
        double f = std::pow(10.0, digits);
        if (KeepsAll(x, digits, f)) return ResultNumber(c, x);
        if (digits < -308) return ResultNumber(c, 0);
        ResultNumber(c, std::trunc(x * f) / f);
    });
}
ORA_FN(fMod) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        double x = Number(a[0]), y = Number(a[1]);
        // A zero divisor returns the first argument, as Oracle does, and the sign follows the
        // dividend: MOD(-7, 3) is -1.
        ResultNumber(c, y == 0 ? x : std::fmod(x, y)); // x - y * TRUNC(x / y), without overflow
    });
}
ORA_FN(fDiv) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        // Divides as doubles, so 1 / 2 is .5, where SQLite's own operator on two integers would
        // give 0.
        double x = Number(a[0]), y = Number(a[1]);
        if (y == 0) Raise("ORA-01476: divisor is equal to zero");
        ResultNumber(c, x / y);
    });
}
ORA_FN(fCeil) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        ResultNumber(c, std::ceil(Number(a[0])));
    });
}
ORA_FN(fFloor) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        ResultNumber(c, std::floor(Number(a[0])));
    });
}

// ---- dates

ORA_FN(fSysdate) {
    UNUSED_ARGS;
    Guard(c, [&] { ResultText(c, FormatIso(FromDays(ServerNow()))); });
}
ORA_FN(fUser) {
    UNUSED_ARGS;
    // The string InstallFunctions attached to this function; SQLite owns it for as long as the
    // registration lasts. An empty user name comes back as NULL.
    auto* u = static_cast<std::string*>(sqlite3_user_data(c));
    ResultText(c, *u);
}
// Without a mask it accepts the stored ISO form or DD/MM/YYYY. With one the text must fit the
// mask, except that a stored date gets a second chance by way of the session format.
ORA_FN(fToDate) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        std::string s;
        DateParts p;
        if (sqlite3_value_type(a[0]) == SQLITE_TEXT &&
            ParseIso(reinterpret_cast<const char*>(sqlite3_value_text(a[0])),
                     static_cast<std::size_t>(sqlite3_value_bytes(a[0])), p)) {
            if (argc == 1) return ResultText(c, FormatIso(p));
            // text that reads with the mask is text; else it is a date given where text is expected, which
            // goes through the session format first
            try {
                // A stored date seldom fits the mask: '2024-05-17 00:00:00' read with 'DD/MM/YYYY'
                // takes 20, 24 and 05 and then fails on the rest with ORA-01830. That error is
                // swallowed here, and the date is rewritten in the session format and parsed again
                // below.
                return ResultText(c, FormatIso(ParseDate(Text(a[0]), Text(a[1]))));
            } catch (const EDatabaseError&) {
            }
            s = FormatDate(p, kNlsDateFormat);
        } else {
            s = ValueText(a[0]);
        }
        if (argc == 1) {
            if (!ParseDmy(s, p)) Raise("ORA-01861: literal does not match format string");
        } else {
            p = ParseDate(s, Text(a[1]));
        }
        ResultText(c, FormatIso(p));
    });
}
// Normalises to the full 19-character form, so that equal dates are equal texts: '17/05/2024'
// becomes '2024-05-17 00:00:00'.
ORA_FN(fAsDate) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        DateParts p;
        if (!DateOf(a[0], p)) Raise("ORA-01861: literal does not match format string");
        ResultText(c, FormatIso(p));
    });
}
// The value decides the meaning of the mask: ISO text is a date and takes a date mask, other
// values are turned into a number and take a number mask. Text that is neither raises ORA-01722
// when a mask is given and comes back unchanged without one.
ORA_FN(fToChar) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        int t = sqlite3_value_type(a[0]);
        DateParts p;
        if (t == SQLITE_TEXT) {
            const char* s = reinterpret_cast<const char*>(sqlite3_value_text(a[0]));
            const auto n = static_cast<std::size_t>(sqlite3_value_bytes(a[0]));
            if (ParseIso(s, n, p)) return ResultGrown(c, FormatDate(p, argc > 1 ? Text(a[1]) : kNlsDateFormat), 0);
            if (argc == 1) return ResultText(c, std::string(s, n));
        }
        if (argc == 1) return ResultText(c, ValueText(a[0]));
        ResultGrown(c, FormatNumberMask(Number(a[0]), Text(a[1])), 0);
    });
}
ORA_FN(fDateAdd) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        DateParts p = NeedDate(a[0]);
        // Days may be fractional: 1/24 adds an hour. The result is checked against the years 1 to
        // 9999 before it is written.
        ResultText(c, FormatIso(DateResult(ToDays(p) + Number(a[1]))));
    });
}
ORA_FN(fDateDiff) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        // Whole days come back as an integer, anything else as a fraction; twelve hours are 0.5.
        ResultNumber(c, ToDays(NeedDate(a[0])) - ToDays(NeedDate(a[1])));
    });
}
// + and - where either side may be a date: date + days, date - days, date - date, else numbers
void AddSub(sqlite3_context* c, sqlite3_value** a, bool sub) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        DateParts p, q;
        // The types are known only at run time, so each side is tested by its value. p and q hold
        // something usable only where ld or rd is true.
        bool ld = sqlite3_value_type(a[0]) == SQLITE_TEXT && DateOf(a[0], p);
        bool rd = sqlite3_value_type(a[1]) == SQLITE_TEXT && DateOf(a[1], q);
        if (ld && rd) {
            if (!sub) Raise("ORA-00975: date + date not allowed");
            return ResultNumber(c, ToDays(p) - ToDays(q));
        }
        if (ld) return ResultText(c, FormatIso(DateResult(ToDays(p) + (sub ? -Number(a[1]) : Number(a[1])))));
        if (rd) {
            // Days may stand on either side of a plus, but a date cannot be taken from a number.
            if (sub) Raise("ORA-00932: inconsistent datatypes: expected NUMBER got DATE");
            return ResultText(c, FormatIso(DateResult(ToDays(q) + Number(a[0]))));
        }
        // Two integers are computed in 64 bits to keep all their digits. The builtins return true
        // on overflow, and then the doubles below take over with an approximate result.
        if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
            sqlite3_int64 x = sqlite3_value_int64(a[0]), y = sqlite3_value_int64(a[1]), r;
            if (!(sub ? __builtin_sub_overflow(x, y, &r) : __builtin_add_overflow(x, y, &r)))
                return sqlite3_result_int64(c, r);
        }
        double x = Number(a[0]), y = Number(a[1]);
        ResultNumber(c, sub ? x - y : x + y);
    });
}
ORA_FN(fAdd) {
    UNUSED_ARGS;
    AddSub(c, a, false);
}
ORA_FN(fSub) {
    UNUSED_ARGS;
    AddSub(c, a, true);
}

ORA_FN(fAddMonths) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        DateParts p = NeedDate(a[0]);
        // Must be read before the month changes. A date on the last day of its month stays on the
        // last day: 2024-02-29 plus one month is 2024-03-31.
        bool last = p.d == DaysInMonth(p.y, p.mo);
        // any shift of 10,000 years or more leaves the range; within it the sum below cannot overflow
        long long total = p.y * 12LL + (p.mo - 1) + Whole(a[1], -120000, 120000);
        // Floored division, so a negative total still leaves a month index from 0 to 11; the year
        // test below then refuses it. For 2024-01-31 plus 1: total 24289, year 2024, month 2, and
        // the day is cut to 29.
        long long y = total >= 0 ? total / 12 : -((-total + 11) / 12);
        if (y < 1 || y > 9999) DateOutOfRange();
        p.y = static_cast<int>(y);
        p.mo = static_cast<int>(total - y * 12) + 1;
        int dim = DaysInMonth(p.y, p.mo);
        if (last || p.d > dim) p.d = dim;
        ResultText(c, FormatIso(p));
    });
}
// Only the day changes; the time of day is kept, as in Oracle.
ORA_FN(fLastDay) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        DateParts p = NeedDate(a[0]);
        p.d = DaysInMonth(p.y, p.mo);
        ResultText(c, FormatIso(p));
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Conversions shared with the engine

std::string NumberText(double d) {
    // Whole numbers are printed without exponent or decimal point up to 1e15; larger ones take the
    // %g form below.
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
        return buf;
    }
    char buf[64];
    // Uses the fewest digits that read back as the same double, so 0.1 prints as .1 and not with
    // the 17 digits of its binary value.
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    std::string s = buf;
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1); // Oracle writes .5
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return s;
}

// The text an Oracle expression would see for a value. Used wherever a function takes text, so
// numbers and dates turn into text in the same way in all of them.
std::string ValueText(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return NumberText(sqlite3_value_double(v));
    case SQLITE_NULL:
        return "";
    default: {
        std::string s = Text(v);
        DateParts p;
        // Only the full 19-character form counts as a date here, the one FormatIso writes; a
        // 10-character text stays as it is.
        if (s.size() == 19 && ParseIso(s.data(), s.size(), p))
            return FormatDate(p, kNlsDateFormat); // a date used as text: the session date format
        return s;
    }
    }
}

// Reads the day-first form. Unlike ParseIso it changes p only on success, and it ignores blanks
// around the text.
bool ParseDmy(const std::string& s, DateParts& p) {
    // DD/MM/YYYY, optionally followed by HH24:MI[:SS]
    int d, m, y, h = 0, mi = 0, sec = 0, used = 0;
    std::string t = rtl::Trim(s);
    if (std::sscanf(t.c_str(), "%2d/%2d/%4d%n", &d, &m, &y, &used) != 3) return false;
    std::size_t at = static_cast<std::size_t>(used);
    if (at < t.size()) {
        int used2 = 0;
        // Both %n write to used2: the first after the minutes, the second only if seconds follow.
        // For " 13:45" it is 6, for " 13:45:10" it is 9. Comparing it with the end of the text
        // refuses trailing characters, such as a colon without seconds.
        int got = std::sscanf(t.c_str() + at, " %2d:%2d%n:%2d%n", &h, &mi, &used2, &sec, &used2);
        if (got < 2 || at + static_cast<std::size_t>(used2) != t.size()) return false;
    }
    // The month test stands before the call of DaysInMonth, which needs a month from 1 to 12.
    if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m) || h > 23 || mi > 59 || sec > 59 || y < 1) return false;
    p = {y, m, d, h, mi, sec};
    return true;
}

namespace {
// Indexed by month minus 1, and used both to write MON and to read it back, so the two directions
// agree. StartsCI needs these entries in upper case.
const char* kMonthsUpper[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN", "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
const char* kMonthNames[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                             "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
// Sunday comes first; the weekday arithmetic in FormatDateSlow depends on this order.
const char* kDayNames[] = {"DOMINGO",      "SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA",
                           "QUINTA-FEIRA", "SEXTA-FEIRA",   "SÁBADO"};

// Only s is raised to upper case, so w must already be. A word that would run past the end of s
// does not match, so callers may ask at any position.
bool StartsCI(const std::string& s, std::size_t i, const char* w) {
    std::size_t n = std::strlen(w);
    if (i + n > s.size()) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::toupper(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
    return true;
}

// The second letter of the mask decides between upper and lower case, the first then between
// capitalised and lower. The words start with an ASCII letter, so cutting off one byte takes a
// whole character.
std::string CaseLike(const std::string& word, const std::string& maskPart) {
    // "MON" -> upper, "Mon" -> capitalised, "mon" -> lower
    if (maskPart.size() >= 2 && std::islower(static_cast<unsigned char>(maskPart[1])))
        return std::isupper(static_cast<unsigned char>(maskPart[0]))
                   ? rtl::AnsiUpperCase(word.substr(0, 1)) + rtl::AnsiLowerCase(word.substr(1))
                   : rtl::AnsiLowerCase(word);
    return word;
}
} // namespace

// Reads the mask from left to right and takes the first element that matches, so longer elements
// must be tested before their prefixes: YYYY before YY, MONTH before MON, DDD and DAY before DD,
// and D last of them. Raises ORA-01821 for what it does not know.
std::string FormatDateSlow(const DateParts& p, const std::string& mask) {
    std::string r;
    char buf[16];
    bool fm = false;
    auto num = [&](int v, int w) {
        // FM drops the leading zeros of the numbers after it, until another FM switches them back
        // on.
        if (fm)
            std::snprintf(buf, sizeof buf, "%d", v);
        else
            std::snprintf(buf, sizeof buf, "%0*d", w, v);
        r += buf;
    };
    for (std::size_t i = 0; i < mask.size();) {
        if (mask[i] == '"') {
            auto e = mask.find('"', i + 1);
            if (e == std::string::npos) throw EDatabaseError("ORA-01821: date format not recognized");
            r += mask.substr(i + 1, e - i - 1);
            i = e + 1;
        } else if (StartsCI(mask, i, "FM")) {
            fm = !fm;
            i += 2;
        } else if (StartsCI(mask, i, "YYYY") || StartsCI(mask, i, "RRRR")) {
            num(p.y, 4);
            i += 4;
        } else if (StartsCI(mask, i, "YY") || StartsCI(mask, i, "RR")) {
            num(p.y % 100, 2);
            i += 2;
        } else if (StartsCI(mask, i, "MONTH")) {
            r += CaseLike(kMonthNames[p.mo - 1], mask.substr(i, 5));
            i += 5;
        } else if (StartsCI(mask, i, "MON")) {
            r += CaseLike(kMonthsUpper[p.mo - 1], mask.substr(i, 3));
            i += 3;
        } else if (StartsCI(mask, i, "MM")) {
            num(p.mo, 2);
            i += 2;
        } else if (StartsCI(mask, i, "MI")) {
            num(p.mi, 2);
            i += 2;
        } else if (StartsCI(mask, i, "DDD")) {
            // Day of the year, counted from 1: 2024-03-01 is 60 days after 1 January and gives
            // 061.
            num(static_cast<int>(DaysFromCivil(p.y, p.mo, p.d) - DaysFromCivil(p.y, 1, 1)) + 1, 3);
            i += 3;
        } else if (StartsCI(mask, i, "DAY")) {
            long long dn = DaysFromCivil(p.y, p.mo, p.d);
            // Day 0 is 1970-01-01, a Thursday, which is index 4. Adding 11 instead of 4 keeps the
            // sum positive for dates before 1970, where % gives a negative remainder: for
            // 1899-12-30 that is -5, and -5 + 11 = 6 is Saturday.
            r += CaseLike(kDayNames[((dn % 7) + 11) % 7], mask.substr(i, 3));
            i += 3;
        } else if (StartsCI(mask, i, "DY")) {
            long long dn = DaysFromCivil(p.y, p.mo, p.d);
            r += CaseLike(std::string(kDayNames[((dn % 7) + 11) % 7]).substr(0, 3), mask.substr(i, 2));
            i += 2;
        } else if (StartsCI(mask, i, "DD")) {
            num(p.d, 2);
            i += 2;
        } else if (StartsCI(mask, i, "D")) {
            long long dn = DaysFromCivil(p.y, p.mo, p.d);
            // Numbers the weekdays from 1 for Sunday to 7 for Saturday.
            num(static_cast<int>(((dn % 7) + 11) % 7) + 1, 1);
            i += 1;
        } else if (StartsCI(mask, i, "HH24")) {
            num(p.h, 2);
            i += 4;
        } else if (StartsCI(mask, i, "HH12") || StartsCI(mask, i, "HH")) {
            // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 01.
            num(p.h % 12 == 0 ? 12 : p.h % 12, 2);
            i += StartsCI(mask, i, "HH12") ? 4 : 2;
        } else if (StartsCI(mask, i, "SS")) {
            num(p.s, 2);
            i += 2;
        } else if (StartsCI(mask, i, "AM") || StartsCI(mask, i, "PM")) {
            // The hour decides what is written; AM and PM in the mask mean the same.
            r += p.h < 12 ? "AM" : "PM";
            i += 2;
        } else if (std::string("/-:.,; ").find(mask[i]) != std::string::npos) {
            r += mask[i++];
        } else {
            throw EDatabaseError("ORA-01821: date format not recognized");
        }
    }
    return r;
}

namespace {
// Masks made only of numeric elements and punctuation are compiled once.
enum class DOp : char { Lit, Year4, Year2, Month, Day, Hour24, Minute, Second };
// simple is false when the mask holds an element outside DOp; ops is then incomplete and must not
// be used. The char of a pair matters only for Lit.
struct DateMask {
    bool simple = true;
    std::vector<std::pair<DOp, char>> ops;
};

// The cache belongs to the thread, so it needs no lock. The reference returned is good until a
// later call on the same thread empties the cache; use it before compiling another mask.
const DateMask& Compile(const std::string& mask) {
    static thread_local std::unordered_map<std::string, DateMask> cache;
    auto it = cache.find(mask);
    if (it != cache.end()) return it->second;
    DateMask m;
    for (std::size_t i = 0; i < mask.size() && m.simple;) {
        if (StartsCI(mask, i, "YYYY")) {
            m.ops.push_back({DOp::Year4, 0});
            i += 4;
        } else if (StartsCI(mask, i, "YY") && !StartsCI(mask, i, "YYY")) {
            m.ops.push_back({DOp::Year2, 0});
            i += 2;
        } else if (StartsCI(mask, i, "MM")) {
            m.ops.push_back({DOp::Month, 0});
            i += 2;
        } else if (StartsCI(mask, i, "MI")) {
            m.ops.push_back({DOp::Minute, 0});
            i += 2;
        } else if (StartsCI(mask, i, "DD") && !StartsCI(mask, i, "DDD")) {
            m.ops.push_back({DOp::Day, 0});
            i += 2;
        } else if (StartsCI(mask, i, "HH24")) {
            m.ops.push_back({DOp::Hour24, 0});
            i += 4;
        } else if (StartsCI(mask, i, "SS")) {
            m.ops.push_back({DOp::Second, 0});
            i += 2;
        } else if (std::string("/-:., ").find(mask[i]) != std::string::npos) {
            m.ops.push_back({DOp::Lit, mask[i]});
            ++i;
        } else {
            // Ends the loop and leaves the mask to FormatDateSlow, which either knows the element
            // or raises the error. The outcome is cached too, so such a mask is not examined
            // again.
            m.simple = false;
        }
    }
    // Bounds the memory when statements build their masks on the fly. It is emptied before the
    // insertion, so the entry returned survives.
    if (cache.size() > 256) cache.clear();
    return cache.emplace(mask, std::move(m)).first->second;
}
} // namespace

// Usual masks run from their compiled steps without snprintf; all others, names, FM and quoted
// text among them, go to FormatDateSlow. An element added to DOp must print the same in both.
std::string FormatDate(const DateParts& p, const std::string& mask) {
    const DateMask& m = Compile(mask);
    if (!m.simple) return FormatDateSlow(p, mask);
    std::string r;
    r.reserve(20);
    auto two = [&](int v) {
        r += static_cast<char>('0' + v / 10 % 10);
        r += static_cast<char>('0' + v % 10);
    };
    for (auto& [op, lit] : m.ops) {
        switch (op) {
        case DOp::Lit:
            r += lit;
            break;
        case DOp::Year4:
            two(p.y / 100);
            two(p.y % 100);
            break;
        case DOp::Year2:
            two(p.y % 100);
            break;
        case DOp::Month:
            two(p.mo);
            break;
        case DOp::Day:
            two(p.d);
            break;
        case DOp::Hour24:
            two(p.h);
            break;
        case DOp::Minute:
            two(p.mi);
            break;
        case DOp::Second:
            two(p.s);
            break;
        }
    }
    return r;
}

// Moves through the mask with i and the text with j. Parts the mask does not mention keep the
// defaults set here, so 'HH24:MI' yields a time on 0001-01-01. Ranges are checked at the end, once
// all parts are known.
DateParts ParseDate(const std::string& s, const std::string& mask) {
    DateParts p{1, 1, 1, 0, 0, 0};
    bool haveYear = false;
    std::size_t i = 0, j = 0;
    // Declared to return DateParts only so that "return fail(...)" fits the function; it throws
    // and does not return.
    auto fail = [](const char* m) -> DateParts { throw EDatabaseError(m); };
    // Takes up to maxLen digits and stops at the first other character, so '5/1/2024' reads with
    // 'DD/MM/YYYY'. Returns how many it took, which the two-digit year needs.
    auto digits = [&](int maxLen, int& out) {
        int v = 0, n = 0;
        while (j < s.size() && n < maxLen && std::isdigit(static_cast<unsigned char>(s[j]))) {
            v = v * 10 + (s[j] - '0');
            ++j;
            ++n;
        }
        if (n == 0) throw EDatabaseError("ORA-01858: a non-numeric character was found where a numeric was expected");
        out = v;
        return n;
    };
    bool pm = false, ampm = false;
    while (i < mask.size()) {
        if (StartsCI(mask, i, "FM")) {
            // Nothing to do for FM, since digits accepts numbers without leading zeros anyway.
            i += 2;
        } else if (StartsCI(mask, i, "YYYY") || StartsCI(mask, i, "RRRR")) {
            digits(4, p.y);
            haveYear = true;
            i += 4;
        } else if (StartsCI(mask, i, "YY") || StartsCI(mask, i, "RR")) {
            int n = digits(4, p.y);
            // One or two digits get a century, 49 becoming 2049 and 50 becoming 1950. A year
            // written with three or four digits is kept, so '2024' also reads with YY.
            if (n <= 2) p.y += p.y < 50 ? 2000 : 1900;
            haveYear = true;
            i += 2;
        } else if (StartsCI(mask, i, "MON")) {
            bool ok = false;
            for (int m = 0; m < 12 && !ok; ++m)
                if (StartsCI(s, j, kMonthsUpper[m])) {
                    p.mo = m + 1;
                    j += 3;
                    ok = true;
                }
            if (!ok) return fail("ORA-01843: not a valid month");
            i += StartsCI(mask, i, "MONTH") ? 5 : 3;
        } else if (StartsCI(mask, i, "MM")) {
            digits(2, p.mo);
            i += 2;
        } else if (StartsCI(mask, i, "MI")) {
            digits(2, p.mi);
            i += 2;
        } else if (StartsCI(mask, i, "DD")) {
            digits(2, p.d);
            i += 2;
        } else if (StartsCI(mask, i, "HH24")) {
            digits(2, p.h);
            i += 4;
        } else if (StartsCI(mask, i, "HH12") || StartsCI(mask, i, "HH")) {
            digits(2, p.h);
            // Only the 12-hour elements ask for the conversion at the end; with HH24 the marker is
            // read but does not change the hour.
            ampm = true;
            i += StartsCI(mask, i, "HH12") ? 4 : 2;
        } else if (StartsCI(mask, i, "SS")) {
            digits(2, p.s);
            i += 2;
        } else if (StartsCI(mask, i, "AM") || StartsCI(mask, i, "PM")) {
            // Either marker in the mask accepts either one in the text.
            if (StartsCI(s, j, "PM"))
                pm = true;
            else if (!StartsCI(s, j, "AM"))
                return fail("ORA-01855: AM/A.M. or PM/P.M. required");
            j += 2;
            i += 2;
        } else if (mask[i] == '"') {
            auto e = mask.find('"', i + 1);
            if (e == std::string::npos) return fail("ORA-01821: date format not recognized");
            j += e - i - 1;
            i = e + 1;
        } else if (!std::isalnum(static_cast<unsigned char>(mask[i]))) {
            // punctuation in the mask matches any punctuation (or nothing) in the text
            if (j < s.size() && !std::isalnum(static_cast<unsigned char>(s[j]))) ++j;
            ++i;
        } else {
            return fail("ORA-01821: date format not recognized");
        }
    }
    // Blanks left over at the end are allowed; any other remainder is an error.
    while (j < s.size() && s[j] == ' ')
        ++j;
    if (j < s.size()) return fail("ORA-01830: date format picture ends before converting entire input string");
    // Done after the whole mask, because the marker may stand before or after the hour. 12 AM
    // becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    if (ampm) {
        if (p.h < 1 || p.h > 12) return fail("ORA-01849: hour must be between 1 and 12");
        p.h = p.h % 12 + (pm ? 12 : 0);
    }
    (void)haveYear;
    // Year and month are checked first, as the day's limit depends on both and DaysInMonth needs a
    // valid month.
    if (p.y < 1) return fail("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
    if (p.mo < 1 || p.mo > 12) return fail("ORA-01843: not a valid month");
    if (p.d < 1 || p.d > DaysInMonth(p.y, p.mo))
        return fail("ORA-01847: day of month must be between 1 and last day of month");
    if (p.h > 23) return fail("ORA-01850: hour must be between 0 and 23");
    if (p.mi > 59) return fail("ORA-01851: minutes must be between 0 and 59");
    if (p.s > 59) return fail("ORA-01852: seconds must be between 0 and 59");
    return p;
}

// Decimal digits of a whole number: exact up to 2^53; above, its shortest significant digits that read back as
// the same double, then zeros (as a decimal number would show it, not the double's binary expansion).
static std::string WholeDigits(double x) {
    // x must be finite, whole and not negative; the caller passes the result of rounding an
    // absolute value.
    char buf[64];
    if (x < 9007199254740992.0) { // a whole number a 64-bit integer holds exactly
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(x)).ptr);
    }
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, x);
        if (std::strtod(buf, nullptr) == x) break;
    }
    std::string s = buf; // d.ddde+XXX
    auto e = s.find('e');
    int exp = std::atoi(s.c_str() + e + 1);
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    // The exponent gives the count of digits, and the missing ones become zeros: 1.5e17 yields
    // fifteen significant digits, filled up to 150000000000000000. Nothing is cut, since a value
    // this size has at least 16 digits and one below 1e16 reads back with 16.
    digits.resize(static_cast<std::size_t>(exp) + 1, '0');
    return digits;
}

namespace {
// A number mask read once: FM, the integer part's elements, the count of decimals, the decimal character.
struct NumberMask {
    bool fm = false;
    // Holds 9, 0, comma and G as written, raised to upper case; the digit elements among them
    // limit how large a number fits.
    std::string intMask;
    int fracDigits = 0;
    // Sets the width of the # signs shown for a number that does not fit.
    std::size_t size = 0; // without FM
    char decimal = '.';
};

// Cached per thread like the date masks, and with the same rule for the reference returned. A bad
// mask throws before it is stored, so it fails again on the next use.
const NumberMask& CompileNumberMask(const std::string& maskIn) {
    static thread_local std::unordered_map<std::string, NumberMask> cache;
    auto found = cache.find(maskIn);
    if (found != cache.end()) return found->second;
    std::string mask = maskIn;
    NumberMask m;
    if (mask.size() >= 2 && std::toupper(static_cast<unsigned char>(mask[0])) == 'F' &&
        std::toupper(static_cast<unsigned char>(mask[1])) == 'M') {
        m.fm = true;
        mask.erase(0, 2);
    }
    bool inFrac = false;
    for (char ch : mask) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (u == '.' || u == 'D') {
            if (inFrac) throw EDatabaseError("ORA-01481: invalid number format model");
            inFrac = true;
            continue;
        }
        if (u != '9' && u != '0' && u != ',' && u != 'G')
            throw EDatabaseError("ORA-01481: invalid number format model");
        if (inFrac)
            ++m.fracDigits;
        else
            m.intMask += u;
    }
    m.size = mask.size();
    // D stands for the session's decimal comma, while a period in the mask stays a period.
    m.decimal = mask.find('D') != std::string::npos || mask.find('d') != std::string::npos ? ',' : '.';
    if (cache.size() > 256) cache.clear();
    return cache.emplace(maskIn, std::move(m)).first->second;
}
} // namespace

// Works on digits as text: scale and round, split into integer and decimals, lay the integer into
// the mask, then add the sign. For 1234.5 with '9G999D00': scaled 123450, integer 1234, decimals
// 50, result ' 1.234,50'.
std::string FormatNumberMask(double v, const std::string& maskIn) {
    const NumberMask& nm = CompileNumberMask(maskIn);
    const bool fm = nm.fm;
    const std::string& intMask = nm.intMask;
    const int fracDigits = nm.fracDigits;
    // the digits of |v| with fracDigits decimals, halves away from zero; past the 22nd decimal (or for numbers
    // too large to scale) a double holds nothing more, and the rest are zeros
    int exact = std::min(fracDigits, 22);
    double scaled = std::round(std::fabs(v) * std::pow(10.0, exact));
    if (!std::isfinite(scaled)) {
        exact = 0;
        scaled = std::round(std::fabs(v));
    }
    std::string digitsAll = WholeDigits(scaled);
    digitsAll.append(static_cast<std::size_t>(fracDigits - exact), '0');
    // Guarantees at least one integer digit for the split below: 0.05 with two decimals scales to
    // "5", which becomes "005", that is 0 and 05.
    if (static_cast<int>(digitsAll.size()) <= fracDigits)
        digitsAll.insert(0, static_cast<std::size_t>(fracDigits) + 1 - digitsAll.size(), '0');
    std::string intDigits = digitsAll.substr(0, digitsAll.size() - static_cast<std::size_t>(fracDigits));
    std::string fracDigitsStr = digitsAll.substr(digitsAll.size() - static_cast<std::size_t>(fracDigits));
    // A zero integer part shows as blank unless the mask has a 0 there, so it is removed here and
    // put back by minDigits where needed.
    if (intDigits == "0") intDigits.clear();
    int slots = 0;
    std::size_t firstZero = std::string::npos;
    for (std::size_t k = 0; k < intMask.size(); ++k) {
        if (intMask[k] == '9' || intMask[k] == '0') {
            if (intMask[k] == '0' && firstZero == std::string::npos) firstZero = static_cast<std::size_t>(slots);
            ++slots;
        }
    }
    // The number does not fit: # over the mask's width plus one for the sign, so 1000 with '999'
    // gives '####'.
    if (static_cast<int>(intDigits.size()) > slots) return std::string(nm.size + 1, '#');
    // zero-padded from the first '0' of the mask; a zero value with no fraction still shows one digit
    int minDigits = firstZero == std::string::npos ? 0 : slots - static_cast<int>(firstZero);
    if (intDigits.empty() && fracDigits == 0 && minDigits == 0) minDigits = 1;
    if (static_cast<int>(intDigits.size()) < minDigits)
        intDigits.insert(0, static_cast<std::size_t>(minDigits) - intDigits.size(), '0');
    // lay the digits into the mask from the right (written backwards, then turned round)
    std::string out;
    out.reserve(intMask.size() + fracDigitsStr.size() + 2);
    int di = static_cast<int>(intDigits.size()) - 1;
    for (int k = static_cast<int>(intMask.size()) - 1; k >= 0; --k) {
        char m = intMask[static_cast<std::size_t>(k)];
        if (m == ',' || m == 'G') {
            // A group separator appears only if a digit still follows to its left, so 123 with
            // '9G999' shows no stray point. G prints the session's period, a comma prints itself.
            out += di >= 0 ? (m == 'G' ? '.' : ',') : ' ';
        } else {
            out += di >= 0 ? intDigits[static_cast<std::size_t>(di)] : ' ';
            --di;
        }
    }
    std::reverse(out.begin(), out.end());
    if (fracDigits > 0)
        out += nm.decimal + fracDigitsStr;
    // Tests the rounded value, so -0.001 with two decimals is not shown as a negative zero.
    bool negative = v < 0 && scaled != 0;
    // the sign takes the position just before the first digit; a blank for positive numbers
    std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) first = out.size();
    // The blank keeps positive and negative numbers equally wide: -42 with '9999' gives '  -42'
    // and 42 gives '   42'.
    out.insert(first, negative ? "-" : " ");
    // FM removes the blanks in front, the one kept for the sign included.
    if (fm) {
        std::size_t b = out.find_first_not_of(' ');
        out = b == std::string::npos ? "" : out.substr(b);
    }
    return out;
}

// Registers the functions under the ora_ names on one connection; user is the text ora_user will
// report there.
void InstallFunctions(sqlite3* db, const std::string& userName) {
    struct F {
        const char* name;
        // -1 makes SQLite accept any number of arguments, so those handlers look at argc before
        // they touch an optional one. A fixed count makes SQLite refuse a call with any other.
        int argc;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        // Promises SQLite the same result for the same arguments, which lets it evaluate constant
        // calls once. Only the clock cannot promise that.
        bool deterministic;
    };
    static const F fns[] = {
        {"ora_concat", -1, fConcat, true},
        {"ora_substr", 2, fSubstr, true},
        {"ora_substr", 3, fSubstr, true},
        {"ora_ltrim", 1, fLtrim, true},
        {"ora_ltrim", 2, fLtrim, true},
        {"ora_rtrim", 1, fRtrim, true},
        {"ora_rtrim", 2, fRtrim, true},
        {"ora_trim", 1, fTrim, true},
        {"ora_length", 1, fLength, true},
        {"ora_upper", 1, fUpper, true},
        {"ora_lower", 1, fLower, true},
        {"ora_initcap", 1, fInitcap, true},
        {"ora_instr", -1, fInstr, true},
        {"ora_replace", -1, fReplace, true},
        {"ora_lpad", -1, fLpad, true},
        {"ora_rpad", -1, fRpad, true},
        {"ora_to_number", -1, fToNumber, true},
        {"ora_round", -1, fRound, true},
        {"ora_trunc", -1, fTrunc, true},
        {"ora_mod", 2, fMod, true},
        {"ora_div", 2, fDiv, true},
        {"ora_ceil", 1, fCeil, true},
        {"ora_floor", 1, fFloor, true},
        {"ora_sysdate", 0, fSysdate, false},
        {"ora_to_date", -1, fToDate, true},
        {"ora_as_date", 1, fAsDate, true},
        {"ora_to_char", -1, fToChar, true},
        {"ora_date_add", 2, fDateAdd, true},
        {"ora_add", 2, fAdd, true},
        {"ora_sub", 2, fSub, true},
        {"ora_date_diff", 2, fDateDiff, true},
        {"ora_add_months", 2, fAddMonths, true},
        {"ora_last_day", 1, fLastDay, true},
    };
    for (auto& f : fns) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, f.name, f.argc, flags, nullptr, f.fn, nullptr, nullptr, nullptr);
    }
    // Handed to SQLite together with the deleter below, which runs when the function is replaced
    // or the connection closes; nothing else may delete it. The user does not change during a
    // connection, so the function counts as deterministic.
    auto* user = new std::string(userName);
    sqlite3_create_function_v2(db, "ora_user", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, user, fUser, nullptr, nullptr,
                               [](void* p) { delete static_cast<std::string*>(p); });
}

} // namespace ora
} // namespace db
