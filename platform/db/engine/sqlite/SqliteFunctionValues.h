// The values of the dialect's SQLite functions, shared by the files that define them: arguments read as
// Oracle reads them (numbers, dates, texts), results written as the dialect stores them ('' as NULL, dates as ISO
// texts), and failures raised as the ORA- message of the failing call.
#pragma once

#include "platform/db/dialect/OracleInternal.h"

#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db::ora::fn {


struct Failure {
    std::string message;
};

[[noreturn]] inline void Raise(const std::string& m) {
    throw Failure{m};
}

inline std::string Text(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v))) : "";
}

// A value's bytes as SQLite's text, without a copy: valid while the call lasts.
inline std::string_view ArgText(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    if (!t) return {};
    return {reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

// A value as text the way ValueText converts it, without a copy where it is a text already (SQLite's own bytes,
// valid while the call lasts); `made` keeps a text that had to be built.
inline std::string_view TextOf(sqlite3_value* v, std::string& made) {
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        std::string_view t = ArgText(v);
        DateParts p;
        if (t.size() != 19 || !ParseIso(t.data(), t.size(), p)) return t;
    }
    made = ValueText(v);
    return made;
}

inline bool IsNullish(sqlite3_value* v) {
    int t = sqlite3_value_type(v);
    return t == SQLITE_NULL || ((t == SQLITE_TEXT || t == SQLITE_BLOB) && sqlite3_value_bytes(v) == 0);
}

// The longest text a function builds, in bytes: Oracle's VARCHAR2 in SQL. A longer argument (a long column)
// is not cut, but nothing grows past it.
constexpr std::size_t kMaxText = 4000;

[[noreturn]] inline void DateOutOfRange() {
    Raise("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
}
[[noreturn]] inline void NumericOverflow() {
    Raise("ORA-01426: numeric overflow");
}

// '' as NULL. A short text goes back ended by a NUL, so that a function that takes it as its argument reads it
// without SQLite copying it to end it.
inline void ResultText(sqlite3_context* c, std::string_view s) {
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

// ResultText of the `n` bytes a function wrote to `b`, which has room for one more and holds no NUL: ended there,
// without a copy of its own.
inline void ResultEnded(sqlite3_context* c, char* b, std::size_t n) {
    if (n == 0) return sqlite3_result_null(c);
    b[n] = '\0';
    sqlite3_result_text(c, b, -1, SQLITE_TRANSIENT);
}

inline void ResultIso(sqlite3_context* c, const DateParts& p) {
    char b[kIsoRoom];
    ResultEnded(c, b, FormatIsoTo(p, b));
}

[[noreturn]] inline void TextTooLong() {
    Raise("ORA-01489: result of string concatenation is too long");
}

// A text built from an argument of `given` bytes: past the longest text (or the argument's own length, for a
// long column) it fails as Oracle does.
inline void ResultGrown(sqlite3_context* c, std::string_view s, std::size_t given) {
    if (s.size() > std::max(kMaxText, given)) TextTooLong();
    ResultText(c, s);
}

// NUMBER holds magnitudes below 1E126.
constexpr double kNumberLimit = 1e126;

inline void ResultNumber(sqlite3_context* c, double d) {
    if (!(std::fabs(d) < kNumberLimit)) NumericOverflow();
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(c, d);
}

inline double Number(sqlite3_value* v) {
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

inline bool DateOf(sqlite3_value* v, DateParts& p) {
    if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
    std::string s = Text(v);
    if (ParseIso(s.data(), s.size(), p)) return true;
    return ParseDmy(s, p);
}

// A date as the file holds it (ISO text): a text written in the session's format is a text, which Oracle reads as
// a number where a number or a date would do (ROUND, TRUNC, + and -).
inline bool StoredDate(sqlite3_value* v, DateParts& p) {
    return sqlite3_value_type(v) == SQLITE_TEXT &&
           ParseIso(reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<std::size_t>(sqlite3_value_bytes(v)), p);
}

// A text that the session's date format does not read: Oracle's error where its reading stops.
[[noreturn]] inline void NotADate(std::string_view s) {
    DateParts p;
    const char* error = ReadSessionDate(s, p);
    Raise(error ? error : "ORA-01861: literal does not match format string");
}

inline DateParts NeedDate(sqlite3_value* v) {
    DateParts p;
    if (!DateOf(v, p)) Raise("ORA-01858: a non-numeric character was found where a numeric was expected");
    return p;
}

// A date computed in days: out of the years the dialect stores (0001 to 9999) it is Oracle's range error.
inline DateParts DateResult(double days) {
    static const double first = ToDays({1, 1, 1, 0, 0, 0}), last = ToDays({9999, 12, 31, 23, 59, 59});
    if (!(days >= first - 1 && days <= last + 1)) DateOutOfRange();
    DateParts p = FromDays(days);
    if (p.y < 1 || p.y > 9999) DateOutOfRange();
    return p;
}

// A whole-number argument (Oracle truncates the fraction), held within [lo, hi]: the caller picks bounds past
// which every value acts alike (a start past the end of the text, a width past the longest text).
inline long long Whole(sqlite3_value* v, long long lo, long long hi) {
    double d = std::trunc(Number(v));
    if (d <= static_cast<double>(lo)) return lo;
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(d);
}

// UTF-8 helpers: byte offsets of characters
inline std::vector<std::size_t> CharStarts(const std::string& s) {
    std::vector<std::size_t> r;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) r.push_back(i);
    return r;
}

inline std::vector<std::string> Chars(const std::string& s) {
    auto st = CharStarts(s);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < st.size(); ++i)
        out.push_back(s.substr(st[i], (i + 1 < st.size() ? st[i + 1] : s.size()) - st[i]));
    return out;
}

// The texts a date mask wrote for the last dates it was given, by the date's stored text: a statement writes the
// same few dates (a day's production, a lot's validity) for row after row. A slot holds one date; another date
// with the same slot takes its place.
class DateTexts {
public:
    // The text written for `s` (ISO, n bytes), ended by a NUL; nullptr when it is not held.
    const char* Find(const char* s, std::size_t n) const {
        const Entry& e = entries_[Slot(s, n)];
        return e.inLen == n && std::memcmp(e.in, s, n) == 0 ? e.out : nullptr;
    }
    void Keep(const char* s, std::size_t n, std::string_view out) {
        if (n > sizeof(Entry::in) || out.empty() || out.size() >= sizeof(Entry::out)) return;
        Entry& e = entries_[Slot(s, n)];
        std::memcpy(e.in, s, n);
        e.inLen = static_cast<unsigned char>(n);
        std::memcpy(e.out, out.data(), out.size());
        e.out[out.size()] = '\0';
    }

private:
    struct Entry {
        unsigned char inLen = 0; // none held
        char in[19];
        char out[44];
    };
    static constexpr std::size_t kSlots = 256;
    // from the year's last digits, the month and the day ("YY-MM-DD"), and the time's last bytes
    static std::size_t Slot(const char* s, std::size_t n) {
        std::uint64_t day = 0, time = 0;
        if (n >= 10) std::memcpy(&day, s + 2, 8);
        if (n >= 18) std::memcpy(&time, s + n - 8, 8);
        return static_cast<std::size_t>(((day ^ (time * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull) >> 56) &
               (kSlots - 1);
    }
    Entry entries_[kSlots];
};

// The masks read from one mask argument. SQLite keeps them beside the call for the next row while the argument is
// the same constant of the statement, and drops them when it is not; the text is compared all the same.
struct HeldMasks {
    std::string text;
    std::shared_ptr<const DateFormatMask> dateFormat;
    std::shared_ptr<const DateInputMask> dateInput;
    std::shared_ptr<const NumberMask> number;
    std::unique_ptr<DateTexts> dateTexts; // TO_CHAR of dates, once SQLite keeps the masks from row to row
};

// The masks SQLite kept beside the call from an earlier row for argument `arg` (its text `text`), or nullptr.
inline HeldMasks* KeptMasks(sqlite3_context* c, int arg, std::string_view text) {
    auto* held = static_cast<HeldMasks*>(sqlite3_get_auxdata(c, arg));
    return held && held->text == text ? held : nullptr;
}

// The mask of argument `arg` (its text `text`) read once for the statement; `keep` holds it for this call when
// SQLite does not keep it. `kept`, when given, is set to the masks SQLite kept from an earlier row (nullptr on the
// first row or where SQLite keeps nothing).
template <class Mask>
const Mask& HeldMask(sqlite3_context* c, int arg, std::string_view text, std::shared_ptr<const Mask> HeldMasks::*slot,
                     std::shared_ptr<const Mask> (*read)(const std::string&), std::shared_ptr<const Mask>& keep,
                     HeldMasks** kept = nullptr) {
    auto* held = KeptMasks(c, arg, text);
    if (kept) *kept = held;
    if (held) {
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

// ---- dates (SqliteDateFunctions.cpp)

ORA_FN(fSysdate);
ORA_FN(fUser);
ORA_FN(fToDate);
ORA_FN(fAsDate);
ORA_FN(fTextAs);
ORA_FN(fTextFor);
ORA_FN(fSessionDate);
ORA_FN(fKind);
ORA_FN(fToChar);
ORA_FN(fDateAdd);
ORA_FN(fDateDiff);
ORA_FN(fAdd);
ORA_FN(fSub);
ORA_FN(fAddMonths);
ORA_FN(fLastDay);

} // namespace db::ora::fn
