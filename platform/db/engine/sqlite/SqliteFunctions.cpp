// Oracle's built-in functions with Oracle's semantics as SQLite functions, installed on every connection the
// SQLite back end opens. Takes SQLite values; gives SQLite results or the ORA- error of the failing call.
#include "platform/db/engine/sqlite/SqliteFunctionValues.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <charconv>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace db {
namespace ora {

namespace {

using namespace fn;

// ---- text

ORA_FN(fConcat) {
    Guard(c, [&] {
        // A first pass finds the longest argument in bytes, because the limit on the result
        // depends on it and has to be known before anything is appended.
        std::size_t longest = 0;
        for (int i = 0; i < argc; ++i) {
            int t = sqlite3_value_type(a[i]);
            if (t == SQLITE_TEXT || t == SQLITE_BLOB)
                longest = std::max(longest, static_cast<std::size_t>(sqlite3_value_bytes(a[i])));
        }
        // An argument that is itself over kMaxText raises the limit to its own size, so joining it
        // with NULLs gives it back unchanged, while one more byte from another argument raises the
        // error.
        std::size_t most = std::max(kMaxText, longest);
        TextBuilder r;
        std::string made;
        bool any = false;
        for (int i = 0; i < argc; ++i) {
            // As in Oracle, a NULL argument adds nothing and does not make the whole result NULL;
            // that happens when no argument has a value.
            if (IsNullish(a[i])) continue;
            any = true;
            r.Append(TextOf(a[i], made));
            if (r.size() > most) TextTooLong();
        }
        if (!any)
            sqlite3_result_null(c);
        else
            ResultText(c, r.view());
    });
}

// Byte offset of the character at index ci (0-based) of s, or s.size() past the end.
std::size_t Utf8Offset(std::string_view s, long long ci) {
    // A step takes one lead byte and then the continuation bytes (10xxxxxx) behind it, so the
    // offset falls on the start of a character. In "aéb" (61 C3 A9 62) index 2 gives offset 3.
    std::size_t i = 0;
    while (i < s.size() && ci > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --ci;
    }
    return i;
}

// Characters are counted as the bytes that are not continuation bytes: "aé" has three bytes and
// counts 2. For well-formed UTF-8 this agrees with the steps of Utf8Offset, which fSubstr relies
// on when it mixes the two.
long long Utf8Count(std::string_view s) {
    long long n = 0;
    for (unsigned char ch : s)
        n += (ch & 0xC0) != 0x80;
    return n;
}

ORA_FN(fSubstr) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || sqlite3_value_type(a[1]) == SQLITE_NULL ||
            (argc > 2 && sqlite3_value_type(a[2]) == SQLITE_NULL))
            return sqlite3_result_null(c);
        // The view below may point into this string, so it has to live until the result is handed
        // over.
        std::string made;
        std::string_view text = TextOf(a[0], made);
        long long n = Utf8Count(text);
        // The bounds lie one step outside the text on either side: a position held to them still
        // ends in the NULL below, and the sums that follow stay small.
        long long start = Whole(a[1], -n - 1, n + 1);
        if (start == 0) start = 1;
        // A negative position counts from the end: with 5 characters, -2 becomes 4, and -6 becomes
        // 0, which is before the text and gives NULL.
        if (start < 0) start = n + start + 1;
        if (start < 1 || start > n) return sqlite3_result_null(c);
        long long len = argc > 2 ? Whole(a[2], 0, n) : n;
        if (len < 1) return sqlite3_result_null(c);
        // From here on positions are bytes. For 'héllo' from 2 for 3, b is 1 and e is 5, which
        // cuts out the four bytes of 'éll'.
        std::size_t b = Utf8Offset(text, start - 1);
        // A piece that reaches the last character ends at the text's size, which spares the second
        // scan.
        std::size_t e = start - 1 + len >= n ? text.size() : Utf8Offset(text, start - 1 + len);
        ResultText(c, text.substr(b, e - b));
    });
}

// The text without the characters of `set` at its start and/or end: a part of `s`, or of `made` where it was built.
std::string_view TrimSet(std::string_view s, std::string_view set, bool left, bool right, std::string& made) {
    std::size_t b = 0, e = s.size();
    // With an ASCII set the text can be trimmed byte by byte, since no byte of a multi-byte UTF-8
    // character is below 0x80. An empty set takes this path too and trims nothing.
    bool ascii = std::all_of(set.begin(), set.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    if (ascii) {
        if (left)
            while (b < e && set.find(s[b]) != std::string_view::npos)
                ++b;
        if (right)
            while (e > b && set.find(s[e - 1]) != std::string_view::npos)
                --e;
        return s.substr(b, e - b);
    }
    // A set with other characters needs whole characters to compare. By bytes, trimming 'é' (C3
    // A9) would also take the C3 off a leading 'è' (C3 A8) and leave a broken text.
    auto ch = Chars(std::string(s));
    auto chars = Chars(std::string(set));
    std::unordered_set<std::string> inSet(chars.begin(), chars.end());
    auto member = [&](const std::string& x) { return inSet.count(x) > 0; };
    std::size_t cb = 0, ce = ch.size();
    if (left)
        while (cb < ce && member(ch[cb]))
            ++cb;
    if (right)
        while (ce > cb && member(ch[ce - 1]))
            --ce;
    made.clear();
    for (std::size_t i = cb; i < ce; ++i)
        made += ch[i];
    // The view returned points into the caller's string, which must stay alive and unchanged while
    // the view is used.
    return made;
}

ORA_FN(fLtrim) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        // Three separate buffers, because the text, the set and the trimmed result can be in use
        // at the same time.
        std::string made, setMade, trimmed;
        ResultText(c, TrimSet(TextOf(a[0], made), argc > 1 ? TextOf(a[1], setMade) : " ", true, false, trimmed));
    });
}
ORA_FN(fRtrim) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        std::string made, setMade, trimmed;
        ResultText(c, TrimSet(TextOf(a[0], made), argc > 1 ? TextOf(a[1], setMade) : " ", false, true, trimmed));
    });
}
ORA_FN(fTrim) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        std::string made, trimmed;
        ResultText(c, TrimSet(TextOf(a[0], made), " ", true, true, trimmed));
    });
}
ORA_FN(fLength) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        // Characters are counted, not bytes, and a NULL argument has already given NULL rather
        // than 0.
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(Utf8Count(ValueText(a[0]))));
    });
}
ORA_FN(fUpper) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        std::string s = ValueText(a[0]);
        // Changing case can change the number of bytes, so the source's size goes along with the
        // result.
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
ORA_FN(fInitcap) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        std::string s = ValueText(a[0]);
        // The whole text is lowered first; the loop then raises just the first letter or digit of
        // a word. "o'NEIL x2y" becomes "O'Neil X2y": the apostrophe ends a word, the digit does
        // not.
        auto ch = Chars(rtl::AnsiLowerCase(s));
        std::string r;
        bool word = false;
        for (auto& x : ch) {
            // std::isalnum judges single bytes, so a character of several bytes is taken as part
            // of a word, whatever it is.
            bool alnum = x.size() > 1 || std::isalnum(static_cast<unsigned char>(x[0]));
            r += (!word && alnum) ? rtl::AnsiUpperCase(x) : x;
            word = alnum;
        }
        ResultGrown(c, r, s.size());
    });
}
ORA_FN(fInstr) {
    Guard(c, [&] {
        for (int i = 0; i < argc; ++i)
            if (IsNullish(a[i])) return sqlite3_result_null(c);
        // Both texts are split into characters, so that the positions taken and returned count
        // characters rather than bytes.
        auto hay = Chars(ValueText(a[0]));
        auto needle = Chars(ValueText(a[1]));
        long long n = static_cast<long long>(hay.size()), m = static_cast<long long>(needle.size());
        long long pos = argc > 2 ? Whole(a[2], -n - 1, n + 1) : 1;
        if (argc > 3) {
            // The occurrence is tested before Whole brings it into its range of 1 to n + 1;
            // afterwards a 0 could no longer be told from a 1. The fraction goes first, so 0.5 is
            // refused as 0.
            double occurrence = std::trunc(Number(a[3]));
            if (occurrence < 1) Raise("ORA-01428: argument '" + NumberText(occurrence) + "' is out of range");
        }
        // A text of n characters has at most n matches of a search text that is not empty, so n +
        // 1 is enough to stand for a larger occurrence.
        long long occ = argc > 3 ? Whole(a[3], 1, n + 1) : 1;
        if (pos == 0) return sqlite3_result_int64(c, 0);
        auto at = [&](long long i) {
            // The backward search starts at places where the search text may no longer fit, so the
            // bounds are checked here, before hay is indexed.
            if (i < 0 || i + m > n) return false;
            for (long long k = 0; k < m; ++k)
                if (hay[static_cast<std::size_t>(i + k)] != needle[static_cast<std::size_t>(k)]) return false;
            return true;
        };
        // The occurrence is counted down on matches alone, and the search moves on by one
        // character, so overlapping matches count: the second 'aa' in 'aaa' is at 2.
        if (pos > 0) {
            for (long long i = pos - 1; i + m <= n; ++i)
                if (at(i) && --occ == 0) return sqlite3_result_int64(c, i + 1);
        } else {
            // Position -1 starts at the last character. For 'ab' in 'abcab' from -1, index 4 has
            // no room, index 3 matches, and the result is 4. A position before the text makes i
            // negative and leaves 0.
            for (long long i = n + pos; i >= 0; --i)
                if (at(i) && --occ == 0) return sqlite3_result_int64(c, i + 1);
        }
        sqlite3_result_int64(c, 0);
    });
}
ORA_FN(fReplace) {
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        std::string s = ValueText(a[0]);
        // Nothing to search for leaves the text as it is, whereas a NULL replacement, on the next
        // line, deletes the matches.
        if (IsNullish(a[1])) return ResultText(c, s);
        std::string from = ValueText(a[1]), to = argc > 2 && !IsNullish(a[2]) ? ValueText(a[2]) : "";
        std::string r;
        // A text already over kMaxText may keep its size, but the replacements may not make it
        // longer still.
        std::size_t i = 0, most = std::max(kMaxText, s.size());
        for (;;) {
            auto f = s.find(from, i);
            if (f == std::string::npos) break;
            r.append(s, i, f - i);
            r += to;
            if (r.size() > most) TextTooLong();
            // The search goes on behind the match in the source, so inserted text is not searched
            // again: replacing 'a' by 'aa' in 'aa' gives 'aaaa' and ends.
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
        if (len < 1 || pad.empty()) return sqlite3_result_null(c);
        // The fill is counted in characters, while the limit `most` is in bytes; a padded text of
        // multi-byte characters can therefore stop before it has len characters.
        std::size_t fill = len > s.size() ? len - s.size() : 0;
        std::string r;
        // A character goes in whole or not at all. The first one without room clears `room`, which
        // also stops the loops after it, so no shorter character slips in behind the cut.
        auto add = [&](const std::string& ch) {
            if (r.size() + ch.size() > most) return false;
            r += ch;
            return true;
        };
        bool room = true;
        // The pad text repeats from its own start: '7' padded on the left to 4 with 'ab' has a
        // fill of 3 and gives 'aba7'.
        if (left)
            for (std::size_t i = 0; i < fill && room; ++i)
                room = add(pad[i % pad.size()]);
        // A text longer than len is cut at its end for both functions: 'hello' to 3 gives 'hel'
        // from LPAD as well as from RPAD.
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
        int t = sqlite3_value_type(a[0]);
        // The mask describes a text; a value that is already a number skips it and is converted
        // directly.
        if (argc > 1 && t != SQLITE_INTEGER && t != SQLITE_FLOAT)
            return ResultNumber(c, ParseNumberMask(Text(a[0]), Text(a[1])));
        ResultNumber(c, Number(a[0]));
    });
}
// A value where Oracle wants a number: a text is converted (ORA-01722 when it is no number).
ORA_FN(fNum) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        int t = sqlite3_value_type(a[0]);
        // A number goes back as the value it came in, so an integer above 2^53 does not lose
        // digits on the way through a double.
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return sqlite3_result_value(c, a[0]);
        ResultNumber(c, Number(a[0]));
    });
}
ORA_FN(fMul) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        // Two integers are multiplied exactly while the product fits 64 bits. Beyond that, as with
        // 3037000500 squared, the product is taken in doubles and gives up its last digits instead
        // of wrapping round.
        if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
            sqlite3_int64 r;
            if (!__builtin_mul_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r))
                return sqlite3_result_int64(c, r);
        }
        ResultNumber(c, Number(a[0]) * Number(a[1]));
    });
}
// GREATEST and LEAST as the type of the first argument: numbers (a text converted, ORA-01722 when it is none) or
// texts (a number in the session's format); NULL when any is.
void Extreme(sqlite3_context* c, int argc, sqlite3_value** a, bool greatest) {
    Guard(c, [&] {
        for (int i = 0; i < argc; ++i)
            if (IsNullish(a[i])) return sqlite3_result_null(c);
        int t = sqlite3_value_type(a[0]);
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
            // The index of the winner is kept beside its value, so that the argument itself can be
            // returned and an integer keeps its digits. The comparison below is strict, so the
            // first of equal values stays.
            int best = 0;
            double bestValue = Number(a[0]);
            for (int i = 1; i < argc; ++i) {
                double x = Number(a[i]);
                if (greatest ? x > bestValue : x < bestValue) {
                    best = i;
                    bestValue = x;
                }
            }
            int bt = sqlite3_value_type(a[best]);
            if (bt == SQLITE_INTEGER || bt == SQLITE_FLOAT) return sqlite3_result_value(c, a[best]);
            // The winner was a text among numbers: its converted value is returned, which keeps
            // the result a number.
            return ResultNumber(c, bestValue);
        }
        // texts as they are (a date's ISO text compares as the date), numbers in the session's format
        auto text = [](sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_TEXT ? Text(v) : ValueText(v); };
        std::string best = text(a[0]);
        for (int i = 1; i < argc; ++i) {
            std::string x = text(a[i]);
            // Texts compare byte by byte, so the smaller of '10' and '9' is '10'.
            if (greatest ? x > best : x < best) best = std::move(x);
        }
        ResultText(c, best);
    });
}
ORA_FN(fGreatest) {
    Extreme(c, argc, a, true);
}
ORA_FN(fLeast) {
    Extreme(c, argc, a, false);
}
// ROUND and TRUNC to more decimals than a double holds: the number as it is.
bool KeepsAll(double x, int digits, double f) {
    // From 2^53 upwards a double has no fraction left, so there is nothing to round: 0.5 to 16
    // decimals is still worked out (5e15), to 17 it is kept (5e16). The negated test also catches
    // a product that is infinite. Zero is answered first, as zero times an infinite factor is not
    // a number.
    return x == 0 || (digits > 0 && !(std::fabs(x) * f < 9007199254740992.0));
}

// TRUNC and ROUND of a date to the unit of a format: the day (DD, DDD, J), the month (MM, MON, MONTH) or the year
// (YYYY, YYY, YY, Y, YEAR, SYYYY). ROUND goes up from noon, the 16th, and July.
enum class DateUnit { Day, Month, Year };

DateUnit DateUnitOf(int argc, sqlite3_value** a) {
    // Without a format the unit is the day; blanks around a format and its case do not matter.
    std::string fmt = argc > 1 ? rtl::UpperCase(rtl::Trim(Text(a[1]))) : "DD";
    if (fmt == "DD" || fmt == "DDD" || fmt == "J") return DateUnit::Day;
    if (fmt == "MM" || fmt == "MON" || fmt == "MONTH") return DateUnit::Month;
    if (fmt == "YYYY" || fmt == "YYY" || fmt == "YY" || fmt == "Y" || fmt == "YEAR" || fmt == "SYYYY")
        return DateUnit::Year;
    Raise("ORA-01899: bad precision specifier");
}

DateParts TruncDate(DateParts p, DateUnit unit) {
    p.h = p.mi = p.s = 0;
    // Days and months count from 1, so they are reset to 1, not 0; a year unit resets both.
    if (unit != DateUnit::Day) p.d = 1;
    if (unit == DateUnit::Year) p.mo = 1;
    return p;
}

DateParts RoundDate(const DateParts& p, DateUnit unit) {
    DateParts r = TruncDate(p, unit);
    // The decision reads the untruncated date p, since r has already lost the hour, day or month
    // it depends on.
    bool up = unit == DateUnit::Day ? p.h >= 12 : unit == DateUnit::Month ? p.d >= 16 : p.mo >= 7;
    if (!up) return r;
    // Going through the day count carries over the end of a month or a year: noon on 31 January
    // gives 1 February.
    if (unit == DateUnit::Day) return DateResult(ToDays(r) + 1);
    if (unit == DateUnit::Month && r.mo < 12) {
        ++r.mo;
        return r;
    }
    // Reached by a rounded-up year and by December rounded up to the next month: 16 December 2023
    // becomes 1 January 2024. Year 9999 has no successor and raises the error.
    if (r.y == 9999) DateOutOfRange();
    ++r.y;
    r.mo = 1;
    return r;
}

ORA_FN(fRound) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        DateParts p;
        // The date test comes first because it settles what the second argument is: a format for a
        // date, a number of decimals otherwise.
        if (StoredDate(a[0], p))
            return ResultIso(c, RoundDate(p, DateUnitOf(argc, a)));
        double x = Number(a[0]);
        int digits = argc > 1 ? static_cast<int>(Whole(a[1], -400, 400)) : 0;
        double f = std::pow(10.0, digits);
        // This test must come before the arithmetic: 10 to the power 400 is infinite as a double,
        // and dividing by it afterwards would give no number.
        if (KeepsAll(x, digits, f)) return ResultNumber(c, x);
        // Further down the factor shrinks to zero, and the division by it would fail in the same
        // way.
        if (digits < -308) return ResultNumber(c, 0); // below any double's magnitude
        double r = std::round(x * f) / f; // halves away from zero
        // guard against binary artefacts such as 2.675 -> 2.67
        double alt = std::round((x * f) + (x >= 0 ? 1e-9 : -1e-9)) / f;
        if (std::fabs(alt - r) > 0 && std::fabs(x * f - std::trunc(x * f)) > 0.4999999) r = alt;
        ResultNumber(c, r);
    });
}
ORA_FN(fTrunc) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        DateParts p;
        if (StoredDate(a[0], p))
            return ResultIso(c, TruncDate(p, DateUnitOf(argc, a)));
        double x = Number(a[0]);
        int digits = argc > 1 ? static_cast<int>(Whole(a[1], -400, 400)) : 0;
        double f = std::pow(10.0, digits);
        if (KeepsAll(x, digits, f)) return ResultNumber(c, x);
        if (digits < -308) return ResultNumber(c, 0);
        // The cut goes towards zero: -2.79 to one decimal is -27.9, then -27, then -2.7.
        ResultNumber(c, std::trunc(x * f) / f);
    });
}
ORA_FN(fMod) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        double x = Number(a[0]), y = Number(a[1]);
        // The result takes the sign of x, so -7 and 3 give -1; a divisor of zero gives x back, as
        // in Oracle, and raises nothing.
        ResultNumber(c, y == 0 ? x : std::fmod(x, y)); // x - y * TRUNC(x / y), without overflow
    });
}
ORA_FN(fDiv) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        // Both sides become doubles, so 7 / 2 is 3.5, where SQLite's own operator on integers
        // gives 3; that operator also answers a zero divisor with NULL instead of an error.
        double x = Number(a[0]), y = Number(a[1]);
        if (y == 0) Raise("ORA-01476: divisor is equal to zero");
        ResultNumber(c, x / y);
    });
}
ORA_FN(fPower) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        double x = Number(a[0]), y = Number(a[1]);
        // A negative base with a fractional exponent has no real result, and zero to a negative
        // power is infinite; both are refused before std::pow can return such a value.
        if (x < 0 && y != std::trunc(y)) Raise("ORA-01428: argument '" + NumberText(x) + "' is out of range");
        if (x == 0 && y < 0) Raise("ORA-01428: argument '" + NumberText(y) + "' is out of range");
        ResultNumber(c, std::pow(x, y));
    });
}
ORA_FN(fSqrt) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        double x = Number(a[0]);
        if (x < 0) Raise("ORA-01428: argument '" + NumberText(x) + "' is out of range");
        ResultNumber(c, std::sqrt(x));
    });
}
// The character of a code point (the fraction dropped); NULL of NULL. No text of the server can hold a NUL, so
// neither does one here: CHR(0) is refused as on the server, in the same words.
ORA_FN(fChr) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        // The fraction goes before the tests, so 0.5 is refused as CHR(0).
        double x = std::trunc(Number(a[0]));
        if (x == 0) Raise("CHR(0) is a NUL character, which a text in the database cannot hold");
        // Surrogates and values above 0x10FFFF are no characters in UTF-8. The range is checked on
        // the double, because converting one that is out of range to unsigned is undefined.
        if (x < 0 || x > 0x10FFFF || (x >= 0xD800 && x <= 0xDFFF)) Raise("ORA-01428: argument '" + NumberText(x) + "' is out of range");
        auto cp = static_cast<unsigned>(x);
        char b[4];
        std::size_t n = 0;
        // The code point is written as UTF-8 in one to four bytes, six bits to each continuation
        // byte: 8364 (0x20AC) becomes E2 82 AC.
        if (cp < 0x80) {
            b[n++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            b[n++] = static_cast<char>(0xC0 | (cp >> 6));
            b[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            b[n++] = static_cast<char>(0xE0 | (cp >> 12));
            b[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            b[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            b[n++] = static_cast<char>(0xF0 | (cp >> 18));
            b[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            b[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            b[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b ends with this
        // call.
        sqlite3_result_text(c, b, static_cast<int>(n), SQLITE_TRANSIENT);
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

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Conversions shared with the engine

std::string ValueText(sqlite3_value* v) {
    // NULL comes out as an empty text, so a caller that has to tell them apart tests the value
    // first, as the functions above do.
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
        // A stored date is recognised by its form alone: a text of exactly 19 bytes that parses as
        // ISO. Functions reading their argument through here, such as fUpper and fLength,
        // therefore work on the session's date format and not on the stored text.
        if (s.size() == 19 && ParseIso(s.data(), s.size(), p))
            return FormatDate(p, kNlsDateFormat); // a date used as text: the session date format
        return s;
    }
    }
}

void InstallFunctions(sqlite3* db, const std::string& userName) {
    struct F {
        const char* name;
        int argc;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    // An argument count of -1 accepts any number, and the function reads argc itself. Names listed
    // twice, such as ora_substr, are registered once per count and share one function; SQLite
    // refuses other counts when it prepares the statement.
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
        {"ora_num", 1, fNum, true},
        {"ora_mul", 2, fMul, true},
        {"ora_greatest", -1, fGreatest, true},
        {"ora_least", -1, fLeast, true},
        {"ora_round", -1, fRound, true},
        {"ora_trunc", -1, fTrunc, true},
        {"ora_mod", 2, fMod, true},
        {"ora_div", 2, fDiv, true},
        {"ora_ceil", 1, fCeil, true},
        {"ora_power", 2, fPower, true},
        {"ora_sqrt", 1, fSqrt, true},
        {"ora_chr", 1, fChr, true},
        {"ora_floor", 1, fFloor, true},
        {"ora_sysdate", 0, fSysdate, false},
        {"ora_to_date", -1, fToDate, true},
        {"ora_as_date", 1, fAsDate, true},
        {"ora_text_as", 2, fTextAs, true},
        {"ora_text_for", 3, fTextFor, true},
        {"ora_kind", -1, fKind, true},
        {"ora_session_date", 1, fSessionDate, true},
        {"ora_to_char", -1, fToChar, true},
        {"ora_date_add", 2, fDateAdd, true},
        {"ora_add", 2, fAdd, true},
        {"ora_sub", 2, fSub, true},
        {"ora_date_diff", 2, fDateDiff, true},
        {"ora_add_months", 2, fAddMonths, true},
        {"ora_last_day", 1, fLastDay, true},
    };
    for (auto& f : fns) {
        // The deterministic flag lets SQLite evaluate a call with constant arguments once per
        // statement. ora_sysdate goes without it, since its result changes with the clock.
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, f.name, f.argc, flags, nullptr, f.fn, nullptr, nullptr, nullptr);
    }
    // SQLite takes over this copy of the name and frees it through the last argument when the
    // function is replaced, the connection closes or the registration fails, so it must not be
    // deleted here as well. The caller's userName need not outlive this call.
    auto* user = new std::string(userName);
    sqlite3_create_function_v2(db, "ora_user", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, user, fUser, nullptr, nullptr,
                               [](void* p) { delete static_cast<std::string*>(p); });
}

} // namespace ora
} // namespace db
