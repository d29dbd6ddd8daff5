// Oracle's built-in functions with Oracle's semantics as SQLite functions, installed on every connection the
// SQLite back end opens. Takes SQLite values; gives SQLite results or the ORA- error of the failing call.
#include "platform/db/dialect/OracleInternal.h"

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

// ---------------------------------------------------------------------------------------------------------
// Values

namespace {

struct Failure {
    std::string message;
};

[[noreturn]] void Raise(const std::string& m) {
    throw Failure{m};
}

std::string Text(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v))) : "";
}

// A value's bytes as SQLite's text, without a copy: valid while the call lasts.
std::string_view ArgText(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    if (!t) return {};
    return {reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

// A value as text the way ValueText converts it, without a copy where it is a text already (SQLite's own bytes,
// valid while the call lasts); `made` keeps a text that had to be built.
std::string_view TextOf(sqlite3_value* v, std::string& made) {
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        std::string_view t = ArgText(v);
        DateParts p;
        if (t.size() != 19 || !ParseIso(t.data(), t.size(), p)) return t;
    }
    made = ValueText(v);
    return made;
}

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

// '' as NULL. A short text goes back ended by a NUL, so that a function that takes it as its argument reads it
// without SQLite copying it to end it.
void ResultText(sqlite3_context* c, std::string_view s) {
    char ended[128];
    if (s.empty())
        sqlite3_result_null(c);
    else if (s.size() < sizeof ended && !std::memchr(s.data(), 0, s.size())) {
        std::memcpy(ended, s.data(), s.size());
        ended[s.size()] = '\0';
        sqlite3_result_text(c, ended, -1, SQLITE_TRANSIENT);
    } else
        sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void ResultIso(sqlite3_context* c, const DateParts& p) {
    char b[kIsoRoom];
    ResultText(c, {b, FormatIsoTo(p, b)});
}

[[noreturn]] void TextTooLong() {
    Raise("ORA-01489: result of string concatenation is too long");
}

// A text built from an argument of `given` bytes: past the longest text (or the argument's own length, for a
// long column) it fails as Oracle does.
void ResultGrown(sqlite3_context* c, std::string_view s, std::size_t given) {
    if (s.size() > std::max(kMaxText, given)) TextTooLong();
    ResultText(c, s);
}

// NUMBER holds magnitudes below 1E126.
constexpr double kNumberLimit = 1e126;

void ResultNumber(sqlite3_context* c, double d) {
    if (!(std::fabs(d) < kNumberLimit)) NumericOverflow();
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(c, d);
}

double Number(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(v);
        if (!(std::fabs(d) < kNumberLimit)) NumericOverflow();
        return d;
    }
    default: {
        double d;
        if (!ParseNumber(Text(v), d)) Raise("ORA-01722: invalid number");
        if (!(std::fabs(d) < kNumberLimit)) NumericOverflow();
        return d;
    }
    }
}

bool DateOf(sqlite3_value* v, DateParts& p) {
    if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
    std::string s = Text(v);
    if (ParseIso(s.data(), s.size(), p)) return true;
    return ParseDmy(s, p);
}

// A date as the file holds it (ISO text): a text written in the session's format is a text, which Oracle reads as
// a number where a number or a date would do (ROUND, TRUNC, + and -).
bool StoredDate(sqlite3_value* v, DateParts& p) {
    return sqlite3_value_type(v) == SQLITE_TEXT &&
           ParseIso(reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<std::size_t>(sqlite3_value_bytes(v)), p);
}

DateParts NeedDate(sqlite3_value* v) {
    DateParts p;
    if (!DateOf(v, p)) Raise("ORA-01858: a non-numeric character was found where a numeric was expected");
    return p;
}

// A date computed in days: out of the years the dialect stores (0001 to 9999) it is Oracle's range error.
DateParts DateResult(double days) {
    static const double first = ToDays({1, 1, 1, 0, 0, 0}), last = ToDays({9999, 12, 31, 23, 59, 59});
    if (!(days >= first - 1 && days <= last + 1)) DateOutOfRange();
    DateParts p = FromDays(days);
    if (p.y < 1 || p.y > 9999) DateOutOfRange();
    return p;
}

// A whole-number argument (Oracle truncates the fraction), held within [lo, hi]: the caller picks bounds past
// which every value acts alike (a start past the end of the text, a width past the longest text).
long long Whole(sqlite3_value* v, long long lo, long long hi) {
    double d = std::trunc(Number(v));
    if (d <= static_cast<double>(lo)) return lo;
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(d);
}

// UTF-8 helpers: byte offsets of characters
std::vector<std::size_t> CharStarts(const std::string& s) {
    std::vector<std::size_t> r;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) r.push_back(i);
    return r;
}

std::vector<std::string> Chars(const std::string& s) {
    auto st = CharStarts(s);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < st.size(); ++i)
        out.push_back(s.substr(st[i], (i + 1 < st.size() ? st[i + 1] : s.size()) - st[i]));
    return out;
}

// The masks read from one mask argument. SQLite keeps them beside the call for the next row while the argument is
// the same constant of the statement, and drops them when it is not; the text is compared all the same.
struct HeldMasks {
    std::string text;
    std::shared_ptr<const DateFormatMask> dateFormat;
    std::shared_ptr<const DateInputMask> dateInput;
    std::shared_ptr<const NumberMask> number;
};

// The mask of argument `arg` (its text `text`) read once for the statement; `keep` holds it for this call when
// SQLite does not keep it.
template <class Mask>
const Mask& HeldMask(sqlite3_context* c, int arg, std::string_view text, std::shared_ptr<const Mask> HeldMasks::*slot,
                     std::shared_ptr<const Mask> (*read)(const std::string&), std::shared_ptr<const Mask>& keep) {
    auto* held = static_cast<HeldMasks*>(sqlite3_get_auxdata(c, arg));
    if (held && held->text == text) {
        if (!(held->*slot)) held->*slot = read(held->text);
        return *(held->*slot);
    }
    keep = read(std::string(text));
    auto* made = new HeldMasks;
    made->text = text;
    made->*slot = keep;
    // SQLite may drop it at once (made is gone then); keep stays
    sqlite3_set_auxdata(c, arg, made, [](void* x) { delete static_cast<HeldMasks*>(x); });
    return *keep;
}

// Up to a few hundred bytes of text on the stack, more in a string.
class TextBuilder {
public:
    void Append(std::string_view s) {
        if (!spilled_ && size_ + s.size() <= sizeof small_) {
            std::memcpy(small_ + size_, s.data(), s.size());
        } else {
            if (!spilled_) big_.assign(small_, size_);
            spilled_ = true;
            big_.append(s);
        }
        size_ += s.size();
    }
    std::size_t size() const { return size_; }
    std::string_view view() const { return spilled_ ? std::string_view(big_) : std::string_view(small_, size_); }

private:
    char small_[256];
    std::size_t size_ = 0;
    bool spilled_ = false;
    std::string big_;
};

template <class F> void Guard(sqlite3_context* c, F&& f) {
    try {
        f();
    } catch (const Failure& e) {
        sqlite3_result_error(c, e.message.c_str(), -1);
    } catch (const std::exception& e) {
        sqlite3_result_error(c, e.what(), -1);
    }
}

#define ORA_FN(name) void name(sqlite3_context* c, int argc, sqlite3_value** a)
#define UNUSED_ARGS                                                                                                    \
    (void)argc;                                                                                                        \
    (void)a

// ---- text

ORA_FN(fConcat) {
    Guard(c, [&] {
        std::size_t longest = 0;
        for (int i = 0; i < argc; ++i) {
            int t = sqlite3_value_type(a[i]);
            if (t == SQLITE_TEXT || t == SQLITE_BLOB)
                longest = std::max(longest, static_cast<std::size_t>(sqlite3_value_bytes(a[i])));
        }
        std::size_t most = std::max(kMaxText, longest);
        TextBuilder r;
        std::string made;
        bool any = false;
        for (int i = 0; i < argc; ++i) {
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
    std::size_t i = 0;
    while (i < s.size() && ci > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --ci;
    }
    return i;
}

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
        std::string made;
        std::string_view text = TextOf(a[0], made);
        long long n = Utf8Count(text);
        long long start = Whole(a[1], -n - 1, n + 1);
        if (start == 0) start = 1;
        if (start < 0) start = n + start + 1;
        if (start < 1 || start > n) return sqlite3_result_null(c);
        long long len = argc > 2 ? Whole(a[2], 0, n) : n;
        if (len < 1) return sqlite3_result_null(c);
        std::size_t b = Utf8Offset(text, start - 1);
        std::size_t e = start - 1 + len >= n ? text.size() : Utf8Offset(text, start - 1 + len);
        ResultText(c, text.substr(b, e - b));
    });
}

// The text without the characters of `set` at its start and/or end: a part of `s`, or of `made` where it was built.
std::string_view TrimSet(std::string_view s, std::string_view set, bool left, bool right, std::string& made) {
    std::size_t b = 0, e = s.size();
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
    return made;
}

ORA_FN(fLtrim) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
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
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(Utf8Count(ValueText(a[0]))));
    });
}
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
ORA_FN(fInstr) {
    Guard(c, [&] {
        for (int i = 0; i < argc; ++i)
            if (IsNullish(a[i])) return sqlite3_result_null(c);
        auto hay = Chars(ValueText(a[0]));
        auto needle = Chars(ValueText(a[1]));
        long long n = static_cast<long long>(hay.size()), m = static_cast<long long>(needle.size());
        long long pos = argc > 2 ? Whole(a[2], -n - 1, n + 1) : 1;
        if (argc > 3) {
            double occurrence = std::trunc(Number(a[3]));
            if (occurrence < 1) Raise("ORA-01428: argument '" + NumberText(occurrence) + "' is out of range");
        }
        long long occ = argc > 3 ? Whole(a[3], 1, n + 1) : 1;
        if (pos == 0) return sqlite3_result_int64(c, 0);
        auto at = [&](long long i) {
            if (i < 0 || i + m > n) return false;
            for (long long k = 0; k < m; ++k)
                if (hay[static_cast<std::size_t>(i + k)] != needle[static_cast<std::size_t>(k)]) return false;
            return true;
        };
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
        std::size_t fill = len > s.size() ? len - s.size() : 0;
        std::string r;
        auto add = [&](const std::string& ch) {
            if (r.size() + ch.size() > most) return false;
            r += ch;
            return true;
        };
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
        int t = sqlite3_value_type(a[0]);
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
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return sqlite3_result_value(c, a[0]);
        ResultNumber(c, Number(a[0]));
    });
}
ORA_FN(fMul) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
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
            return ResultNumber(c, bestValue);
        }
        // texts as they are (a date's ISO text compares as the date), numbers in the session's format
        auto text = [](sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_TEXT ? Text(v) : ValueText(v); };
        std::string best = text(a[0]);
        for (int i = 1; i < argc; ++i) {
            std::string x = text(a[i]);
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
    return x == 0 || (digits > 0 && !(std::fabs(x) * f < 9007199254740992.0));
}

// TRUNC and ROUND of a date to the unit of a format: the day (DD, DDD, J), the month (MM, MON, MONTH) or the year
// (YYYY, YYY, YY, Y, YEAR, SYYYY). ROUND goes up from noon, the 16th, and July.
enum class DateUnit { Day, Month, Year };

DateUnit DateUnitOf(int argc, sqlite3_value** a) {
    std::string fmt = argc > 1 ? rtl::UpperCase(rtl::Trim(Text(a[1]))) : "DD";
    if (fmt == "DD" || fmt == "DDD" || fmt == "J") return DateUnit::Day;
    if (fmt == "MM" || fmt == "MON" || fmt == "MONTH") return DateUnit::Month;
    if (fmt == "YYYY" || fmt == "YYY" || fmt == "YY" || fmt == "Y" || fmt == "YEAR" || fmt == "SYYYY")
        return DateUnit::Year;
    Raise("ORA-01899: bad precision specifier");
}

DateParts TruncDate(DateParts p, DateUnit unit) {
    p.h = p.mi = p.s = 0;
    if (unit != DateUnit::Day) p.d = 1;
    if (unit == DateUnit::Year) p.mo = 1;
    return p;
}

DateParts RoundDate(const DateParts& p, DateUnit unit) {
    DateParts r = TruncDate(p, unit);
    bool up = unit == DateUnit::Day ? p.h >= 12 : unit == DateUnit::Month ? p.d >= 16 : p.mo >= 7;
    if (!up) return r;
    if (unit == DateUnit::Day) return DateResult(ToDays(r) + 1);
    if (unit == DateUnit::Month && r.mo < 12) {
        ++r.mo;
        return r;
    }
    if (r.y == 9999) DateOutOfRange();
    ++r.y;
    r.mo = 1;
    return r;
}

ORA_FN(fRound) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        DateParts p;
        if (StoredDate(a[0], p))
            return ResultIso(c, RoundDate(p, DateUnitOf(argc, a)));
        double x = Number(a[0]);
        int digits = argc > 1 ? static_cast<int>(Whole(a[1], -400, 400)) : 0;
        double f = std::pow(10.0, digits);
        if (KeepsAll(x, digits, f)) return ResultNumber(c, x);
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
        ResultNumber(c, std::trunc(x * f) / f);
    });
}
ORA_FN(fMod) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        double x = Number(a[0]), y = Number(a[1]);
        ResultNumber(c, y == 0 ? x : std::fmod(x, y)); // x - y * TRUNC(x / y), without overflow
    });
}
ORA_FN(fDiv) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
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
// The character of a code point (the fraction dropped); NULL of NULL.
ORA_FN(fChr) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        double x = std::trunc(Number(a[0]));
        if (x < 0 || x > 0x10FFFF || (x >= 0xD800 && x <= 0xDFFF)) Raise("ORA-01428: argument '" + NumberText(x) + "' is out of range");
        auto cp = static_cast<unsigned>(x);
        char b[4];
        std::size_t n = 0;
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

// ---- dates

ORA_FN(fSysdate) {
    UNUSED_ARGS;
    Guard(c, [&] { ResultIso(c, FromDays(ServerNow())); });
}
ORA_FN(fUser) {
    UNUSED_ARGS;
    auto* u = static_cast<std::string*>(sqlite3_user_data(c));
    ResultText(c, *u);
}
ORA_FN(fToDate) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        std::shared_ptr<const DateInputMask> keep;
        auto mask = [&]() -> const DateInputMask& {
            return HeldMask(c, 1, ArgText(a[1]), &HeldMasks::dateInput, ReadDateInputMask, keep);
        };
        std::string made;
        std::string_view s;
        DateParts p;
        if (sqlite3_value_type(a[0]) == SQLITE_TEXT &&
            ParseIso(reinterpret_cast<const char*>(sqlite3_value_text(a[0])),
                     static_cast<std::size_t>(sqlite3_value_bytes(a[0])), p)) {
            if (argc == 1) return ResultIso(c, p);
            // text that reads with the mask is text; else it is a date given where text is expected, which
            // goes through the session format first
            DateParts read;
            if (!ParseDateWith(ArgText(a[0]), mask(), read)) return ResultIso(c, read);
            made = FormatDate(p, kNlsDateFormat);
            s = made;
        } else {
            s = TextOf(a[0], made);
        }
        if (argc == 1) {
            if (!ParseDmy(std::string(s), p)) Raise("ORA-01861: literal does not match format string");
        } else if (const char* error = ParseDateWith(s, mask(), p)) {
            Raise(error);
        }
        ResultIso(c, p);
    });
}
ORA_FN(fAsDate) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        DateParts p;
        if (!DateOf(a[0], p)) Raise("ORA-01861: literal does not match format string");
        ResultIso(c, p);
    });
}
// A text in the session's date format compared with a column of a type only the database knows: the text's date
// where the column holds a date, else the text.
ORA_FN(fTextAs) {
    UNUSED_ARGS;
    Guard(c, [&] {
        DateParts p;
        if (sqlite3_value_type(a[0]) == SQLITE_TEXT && sqlite3_value_bytes(a[0]) == 19 &&
            ParseIso(reinterpret_cast<const char*>(sqlite3_value_text(a[0])), 19, p) && !IsNullish(a[1])) {
            if (!ParseDmy(Text(a[1]), p)) Raise("ORA-01861: literal does not match format string");
            return ResultIso(c, p);
        }
        sqlite3_result_value(c, a[1]);
    });
}
ORA_FN(fToChar) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        int t = sqlite3_value_type(a[0]);
        DateParts p;
        if (t == SQLITE_TEXT) {
            const char* s = reinterpret_cast<const char*>(sqlite3_value_text(a[0]));
            const auto n = static_cast<std::size_t>(sqlite3_value_bytes(a[0]));
            if (ParseIso(s, n, p)) {
                if (argc == 1) return ResultGrown(c, FormatDate(p, kNlsDateFormat), 0);
                const std::string_view maskText = ArgText(a[1]);
                std::shared_ptr<const DateFormatMask> keep;
                const DateFormatMask& m = HeldMask(c, 1, maskText, &HeldMasks::dateFormat, ReadDateFormatMask, keep);
                char b[256];
                const std::size_t written = FormatDateTo(p, m, b, sizeof b);
                if (written != std::string::npos) return ResultGrown(c, {b, written}, 0);
                return ResultGrown(c, FormatDate(p, std::string(maskText)), 0);
            }
            if (argc == 1) return ResultText(c, std::string_view(s, n));
        }
        if (argc == 1) return ResultText(c, ValueText(a[0]));
        const double v = Number(a[0]); // its error before the mask's
        std::shared_ptr<const NumberMask> keep;
        ResultGrown(c, FormatNumberMask(v, HeldMask(c, 1, ArgText(a[1]), &HeldMasks::number, ReadNumberFormatMask, keep)),
                    0);
    });
}
ORA_FN(fDateAdd) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        DateParts p = NeedDate(a[0]);
        ResultIso(c, DateResult(ToDays(p) + Number(a[1])));
    });
}
ORA_FN(fDateDiff) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        ResultNumber(c, ToDays(NeedDate(a[0])) - ToDays(NeedDate(a[1])));
    });
}
// + and - where either side may be a date: date + days, date - days, date - date, else numbers
void AddSub(sqlite3_context* c, sqlite3_value** a, bool sub) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        DateParts p, q;
        bool ld = StoredDate(a[0], p);
        bool rd = StoredDate(a[1], q);
        if (ld && rd) {
            if (!sub) Raise("ORA-00975: date + date not allowed");
            return ResultNumber(c, ToDays(p) - ToDays(q));
        }
        if (ld) return ResultIso(c, DateResult(ToDays(p) + (sub ? -Number(a[1]) : Number(a[1]))));
        if (rd) {
            if (sub) Raise("ORA-00932: inconsistent datatypes: expected NUMBER got DATE");
            return ResultIso(c, DateResult(ToDays(q) + Number(a[0])));
        }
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
        bool last = p.d == DaysInMonth(p.y, p.mo);
        // any shift of 10,000 years or more leaves the range; within it the sum below cannot overflow
        long long total = p.y * 12LL + (p.mo - 1) + Whole(a[1], -120000, 120000);
        long long y = total >= 0 ? total / 12 : -((-total + 11) / 12);
        if (y < 1 || y > 9999) DateOutOfRange();
        p.y = static_cast<int>(y);
        p.mo = static_cast<int>(total - y * 12) + 1;
        int dim = DaysInMonth(p.y, p.mo);
        if (last || p.d > dim) p.d = dim;
        ResultIso(c, p);
    });
}
ORA_FN(fLastDay) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        DateParts p = NeedDate(a[0]);
        p.d = DaysInMonth(p.y, p.mo);
        ResultIso(c, p);
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Conversions shared with the engine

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
    auto* user = new std::string(userName);
    sqlite3_create_function_v2(db, "ora_user", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, user, fUser, nullptr, nullptr,
                               [](void* p) { delete static_cast<std::string*>(p); });
}

} // namespace ora
} // namespace db
