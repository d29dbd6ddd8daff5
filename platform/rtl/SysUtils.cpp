/*
 * Converts numbers and text both ways, with separators taken from a TFormatSettings argument and
 * not from the process's locale. Formatting with a fixed number of decimals or by a mask starts in
 * ToDecimal, which turns a double into decimal digits; FormatFixed, FormatNumber and FormatSection
 * then lay those out, and FormatV calls them for its conversions. Parsing goes through ParseFloat
 * and ParseInt64, which report failure as false; the public functions around them turn that into
 * an exception, a default or the same false. The text functions work on bytes, and the Ansi ones
 * decode UTF-8 when a text is not plain ASCII. State shared between calls is the settings object
 * and the cache of masks already read.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/CNumbers.h"

#include "platform/rtl/Unload.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale.h>
#include <mutex>

namespace rtl {

void Abort() { throw EAbort(); }

double CStrToFloat(const char* s, char** end) {
    // the C library's own reader with the C locale passed in: the process's LC_NUMERIC, set by a host that calls
    // setlocale(LC_ALL, ""), would read "24.185" as 24 where ',' is the decimal point
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(s, end, c);
}

// Writes the shortest digits that read back as the same double, with '.' whatever the locale. The
// longest such text, as in "-2.2250738585072014e-308", has 24 characters, so the buffer holds it
// without a check.
std::string CFloatToStr(double value) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

namespace {
// A second pointer to the object made in FormatSettings, there so that FreeSettings can reach it.
// It stays null when FormatSettings was never called, and deleting null does nothing.
TFormatSettings* g_settings = nullptr;
__attribute__((destructor(kUnloadPriority))) void FreeSettings() {
    if (Unloading()) delete g_settings;
}
} // namespace

// Returns one mutable object shared by the whole process. Its creation happens once even when
// several threads make the first call together, but later reads and writes of its fields have no
// lock.
TFormatSettings& FormatSettings() {
    // never destroyed with the static objects: formatting may go on on another thread during an exit
    static TFormatSettings* const settings = g_settings = new TFormatSettings;
    return *settings;
}

namespace {

// Decimal digits of |value| rounded half away from zero to `decimals` places, from its 15 significant digits.
struct Decimal {
    bool negative = false;
    // whole digits without leading zeros (none for zero), then exactly `decimals` digits; room for the widest
    // working form: a carry, 309 whole digits and 30 decimals, or 323 zeros after the point and 15 digits
    char digits[400];
    // The digits lie in one run: the first `intLen` are the whole part and the next `fracLen` the
    // decimals. The point itself is not stored.
    int intLen = 0, fracLen = 0;
    std::string_view intDigits() const { return {digits, static_cast<size_t>(intLen)}; }
    std::string_view fracDigits() const { return {digits + intLen, static_cast<size_t>(fracLen)}; }
};

// Index k holds 10^k. 10^19 is the largest power of ten that fits in 64 bits, so the table ends
// there and Digits15 must check k before using it.
constexpr std::uint64_t kPow10[20] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};

// "00" to "99", for digits written two at a time
constexpr auto kDigitPairs = [] {
    // The pair for v starts at byte 2 * v: 7 is found at bytes 14 and 15 as "07".
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The 15 digits of `n` (below 10^15, leading zeros written): the last eight and the first seven each in 32 bits,
// two digits a division.
void WriteDigits15(std::uint64_t n, char mant[15]) {
    // For n = 123456789012345, lo is 89012345 and hi is 1234567. The first loop fills mant[7] to
    // mant[14] from the right, the second mant[1] to mant[6], and the one digit left in hi goes to
    // mant[0]. With n at 10^15 or more, hi would keep more than one digit there.
    auto pair = [](char* at, std::uint32_t v) { std::memcpy(at, kDigitPairs.data() + 2 * v, 2); };
    std::uint32_t lo = static_cast<std::uint32_t>(n % 100000000);
    std::uint32_t hi = static_cast<std::uint32_t>(n / 100000000);
    for (int at = 13; at >= 7; at -= 2) {
        pair(mant + at, lo % 100);
        lo /= 100;
    }
    for (int at = 5; at >= 1; at -= 2) {
        pair(mant + at, hi % 100);
        hi /= 100;
    }
    mant[0] = static_cast<char>('0' + hi);
}

// The 15 significant digits of `a` rounded to the nearest, a tie to the even one (as to_chars writes them), and
// the power of ten of the first, worked out on the binary value in integers: amounts and weights (1E-5 up to
// 1E15) skip to_chars' general algorithm. False outside that range.
bool Digits15(double a, char mant[15], int& exp) {
    // Written as a negation so that NaN, for which both comparisons are false, is turned away too.
    // Zero also fails here and is left to the caller's general path.
    if (!(a >= 1e-5 && a < 1e15)) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // The 52 stored fraction bits with the implicit leading 1 of a normal number put back; the
    // range check above has already excluded subnormals, which lack it.
    const std::uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    const int shift = 1075 - biased; // a = m / 2^shift, and shift > 0 below 2^52
    // 78913 / 2^18 is close to log10(2), so this estimates the decimal exponent from the binary
    // one. For 1000 the binary exponent is 9 and 9 * 78913 >> 18 gives 2, one less than the true
    // 3; the loop below corrects it.
    int e = ((biased - 1023) * 78913) >> 18; // floor(log10(a)), or one less
    for (int tries = 0; tries < 3; ++tries) {
        // Scaling by 10^k puts the 15 wanted digits before the point. A k outside the table
        // returns false, which happens for values just above 1E-5 whose first estimate is -6 (k =
        // 20).
        const int k = 14 - e;
        if (k < 0 || k > 19 || shift <= 0 || shift >= 128) return false;
        // 53 bits times at most 64 fit in 128, so the product is exact. `q` is its whole part and
        // `rest` the exact remainder, which lets a tie be told from a near tie.
        const unsigned __int128 p = static_cast<unsigned __int128>(m) * kPow10[k];
        const unsigned __int128 q = p >> shift;
        const unsigned __int128 rest = p - (q << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        std::uint64_t n = static_cast<std::uint64_t>(q);
        // Sixteen digits mean the estimate was too low. For 1000, e = 2 gives q = 10^15, so e
        // becomes 3 and the next pass gives 10^14, which has the 15 digits wanted.
        if (n >= kPow10[15]) {
            ++e;
            continue;
        }
        if (n < kPow10[14]) {
            --e;
            continue;
        }
        if (rest > half || (rest == half && (n & 1))) ++n;
        // Rounding can carry into a sixteenth digit: 999999999999999.875 becomes 10^15, which is
        // written as 10^14 with the exponent raised from 14 to 15.
        if (n == kPow10[15]) {
            n = kPow10[14];
            ++e;
        }
        WriteDigits15(n, mant);
        exp = e;
        return true;
    }
    return false;
}

// Rounds twice: first to 15 significant digits, then half up on those decimal digits. The first
// step removes the binary error: 1.005 is stored slightly below that value, yet its 15 digits are
// 1.00500000000000, so two decimals give 1.01 and not 1.00.
void ToDecimal(double value, int decimals, Decimal& d) {
    // The limits keep the digits within the size of `digits`: a request for more than 30 decimals
    // gets 30, and a negative one gets none.
    if (decimals < 0) decimals = 0;
    if (decimals > 30) decimals = 30;
    d.negative = std::signbit(value) && value != 0;
    double a = std::fabs(value);
    // Infinity and NaN have no digits to write, so they are given as a single whole zero followed
    // by zero decimals.
    if (!std::isfinite(a)) {
        d.digits[0] = '0';
        std::memset(d.digits + 1, '0', decimals);
        d.intLen = 1;
        d.fracLen = decimals;
        return;
    }
    char mant[15];
    int exp = 0;
    // Zero, values below 1E-5, those from 1E15 up and the few that Digits15 declines take the
    // slower general conversion.
    if (!Digits15(a, mant, exp)) {
        char buf[64];
        // d.dddddddddddddde[+-]XX: 15 significant digits, as printf's "%.14e" writes them but several times faster
        const char* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14).ptr;
        // The text has a fixed layout: the first digit at 0, the point at 1, fourteen digits at 2
        // to 15 and 'e' at 16.
        mant[0] = buf[0];
        std::memcpy(mant + 1, buf + 2, 14);
        const char* e = buf + 16; // 'e'
        // from_chars accepts a leading '-' but not a '+', so the plus sign is stepped over.
        std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exp);
    }
    // value = 0.mant * 10^(exp+1); `all` holds the digits with the point after `lead` of them
    const int pointPos = exp + 1; // digits before the decimal point
    char* all = d.digits + 1;     // one place kept in front for a carry out of the first digit
    int size, lead;
    // A value below 1 gets its zeros after the point written out: 0.00123 has exp -3 and pointPos
    // -2, so two zeros go before "123" and `lead` is 0.
    if (pointPos <= 0) {
        std::memset(all, '0', -pointPos);
        std::memcpy(all - pointPos, mant, 15);
        size = 15 - pointPos;
        lead = 0;
    } else {
        std::memcpy(all, mant, 15);
        size = 15;
        // Whole digits beyond the fifteenth are filled with zeros: 1E20 has 21 whole digits, of
        // which the last six are added here.
        if (size < pointPos) {
            std::memset(all + size, '0', pointPos - size);
            size = pointPos;
        }
        lead = pointPos;
    }
    const int keep = lead + decimals;
    // Short decimals are extended with zeros, so the copy at the end has `decimals` digits to take
    // for any value.
    if (size < keep) {
        std::memset(all + size, '0', keep - size);
        size = keep;
    }
    // The first dropped digit decides alone. The sign is kept apart from the digits, so rounding
    // up here is rounding away from zero for negative values too.
    const bool roundUp = size > keep && all[keep] >= '5';
    if (roundUp) {
        // Nines turn to zeros until a digit can take the carry. With 9.995 and two decimals, "999"
        // becomes "000", the loop runs off the front, and a '1' goes into the reserved place:
        // `lead` grows to 2 and the result is 10.00. With nothing kept, as for 0.5 and no
        // decimals, `i` starts at -1 and the same branch gives 1.
        int i = keep - 1;
        while (i >= 0 && all[i] == '9')
            all[i--] = '0';
        if (i >= 0) {
            all[i]++;
        } else {
            *--all = '1';
            lead++;
        }
    }
    int zeros = 0; // leading zeros of the whole part
    while (zeros < lead && all[zeros] == '0')
        ++zeros;
    d.intLen = lead - zeros;
    d.fracLen = decimals;
    // The source starts further on in the same array, so the ranges can overlap and memcpy would
    // not do.
    std::memmove(d.digits, all + zeros, d.intLen + decimals);
    // A value that rounds to zero loses its sign: -0.004 with two decimals is 0.00.
    if (d.intLen == 0 && d.fracDigits().find_first_not_of('0') == std::string_view::npos) d.negative = false;
}

// Writes `zeros` zeros and then `digits` at `p`, with `sep` between groups of three (none when `sep` is 0); the end.
char* WriteGrouped(char* p, int zeros, std::string_view digits, char sep) {
    // The caller provides the room; nothing here checks it. Without a separator the digits are
    // copied as blocks.
    if (!sep) {
        std::memset(p, '0', zeros);
        p += zeros;
        std::memcpy(p, digits.data(), digits.size());
        return p + digits.size();
    }
    const int n = zeros + static_cast<int>(digits.size());
    // For seven digits the first group has one, as in 1,234,567; for six it has three. The
    // separator is written only while more digits follow, so none ends the text.
    int untilSep = n % 3 == 0 ? 3 : n % 3; // the first group may be short
    for (int i = 0; i < n; ++i) {
        *p++ = i < zeros ? '0' : digits[i - zeros];
        if (--untilSep == 0 && i + 1 < n) {
            *p++ = sep;
            untilSep = 3;
        }
    }
    return p;
}

// Appends `zeros` zeros and then `digits`, with `sep` between groups of three (none when `sep` is 0).
void AppendGrouped(std::string& out, int zeros, std::string_view digits, char sep) {
    const std::size_t at = out.size();
    const int n = zeros + static_cast<int>(digits.size());
    // Room for the digits and (n - 1) / 3 separators: two for seven digits, one for six. The
    // second resize then sets the length from where the writing ended.
    out.resize(at + static_cast<std::size_t>(n + (sep && n > 0 ? (n - 1) / 3 : 0)));
    out.resize(static_cast<std::size_t>(WriteGrouped(out.data() + at, zeros, digits, sep) - out.data()));
}

// A section of a number mask ("#,0.000", "R$ 0.00"), read once: its placeholders and the literals around them.
struct TMaskSection {
    bool empty = true; // nothing between its semicolons
    bool placeholders = false;
    bool thousands = false;
    // `minInt` is the number of '0' before the point, `maxDec` the number of placeholders after
    // it, and `minDec` the place of the last '0' among those. "0.0#" gives 1, 1 and 2 for minInt,
    // minDec and maxDec.
    int minInt = 0, minDec = 0, maxDec = 0;
    std::string prefix, suffix;
};

// Sorts the characters of one section into counts and literals. Quotes are dropped and what they
// enclose is taken literally; a quote that is not closed takes the rest of the section.
TMaskSection ReadSection(std::string_view sec) {
    TMaskSection m;
    m.empty = sec.empty();
    bool seenPoint = false;
    char quote = 0;
    for (char c : sec) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                (m.placeholders ? m.suffix : m.prefix) += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#') {
            // a literal between placeholders goes at the end
            m.placeholders = true;
            if (seenPoint) {
                m.maxDec++;
                // A '0' also makes the places before it obligatory, so `minDec` takes the position
                // and not a count: "0.#0" has minDec 2.
                if (c == '0') m.minDec = m.maxDec;
            } else if (c == '0') {
                m.minInt++;
            }
        } else if (c == '.') {
            // A point counts as a placeholder, so literals after it go to the suffix. Further
            // points are dropped.
            if (!seenPoint) {
                seenPoint = true;
                m.placeholders = true;
            }
        } else if (c == ',') {
            // A comma at any place turns grouping on for the whole section and is not written as a
            // literal.
            m.thousands = true;
        } else {
            (m.placeholders ? m.suffix : m.prefix) += c;
        }
    }
    return m;
}

// A mask split at the semicolons outside quotes: "positive;negative;zero".
struct TNumberMask {
    std::vector<TMaskSection> sections;
};

// Quotes are followed here with the same rule as in ReadSection, so a ';' between quotes stays in
// its section. The last section is added even when empty, so the result has at least one and
// sections[0] exists for any mask.
TNumberMask ReadMask(std::string_view format) {
    TNumberMask mask;
    char quote = 0;
    size_t begin = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            mask.sections.push_back(ReadSection(format.substr(begin, i - begin)));
            begin = i + 1;
        }
    }
    mask.sections.push_back(ReadSection(format.substr(begin)));
    return mask;
}

// A report formats every row with the same few masks: the first ones read are kept for the library's life and
// found without a lock (an entry is complete before the count that shows it); any further mask is read per call.
class TMaskCache {
  public:
    ~TMaskCache() {
        // The count goes to zero before the entries are deleted, so a search that starts
        // afterwards does not walk over freed ones.
        used_.store(0);
        for (std::atomic<const TEntry*>& e : kept_)
            delete e.exchange(nullptr);
    }

    // Returns the mask kept for `format`, adding it when there is room, or null once the cache is
    // full; the caller then reads the mask itself. Entries are not replaced or moved, so the
    // pointer stays valid until the cache is destroyed.
    const TNumberMask* Find(std::string_view format) {
        // Pairs with the release store of the count below: a thread that sees a count also sees
        // the finished entries under it, which is why the entries themselves can be loaded
        // relaxed.
        const size_t n = used_.load(std::memory_order_acquire);
        for (size_t i = 0; i < n; ++i) {
            const TEntry* e = kept_[i].load(std::memory_order_relaxed);
            if (e->text == format) return &e->mask;
        }
        if (n == kKept) return nullptr;
        std::lock_guard<std::mutex> lock(adding_);
        const size_t now = used_.load(std::memory_order_relaxed);
        // Another thread may have added the same mask between the first count and the lock. Only
        // the entries added since then need a look.
        for (size_t i = n; i < now; ++i) {
            const TEntry* e = kept_[i].load(std::memory_order_relaxed);
            if (e->text == format) return &e->mask;
        }
        if (now == kKept) return nullptr;
        // The entry is built before anything is published. Should an allocation throw, the count
        // and the slots are unchanged.
        const TEntry* e = new TEntry{std::string(format), ReadMask(format)};
        kept_[now].store(e, std::memory_order_relaxed);
        used_.store(now + 1, std::memory_order_release);
        return &e->mask;
    }

  private:
    struct TEntry {
        std::string text;
        TNumberMask mask;
    };
    static constexpr size_t kKept = 64;
    std::atomic<const TEntry*> kept_[kKept] = {};
    std::atomic<size_t> used_{0};
    std::mutex adding_;
};

// Initialised at compile time, so other static initialisers may format numbers before this file's
// dynamic initialisation has run.
constinit TMaskCache masks;

// Takes the magnitude and a separate flag for the minus, so a negative section can write its own
// sign in its literals. `sec.maxDec` sets the rounding, and zeros beyond `sec.minDec` are then
// removed.
std::string FormatSection(const TMaskSection& sec, double absValue, bool addMinus, const TFormatSettings& fs) {
    // A section of literals alone shows its text and no number, as a quoted word used for zero
    // does.
    if (!sec.placeholders) return sec.prefix + sec.suffix;
    Decimal d;
    ToDecimal(absValue, sec.maxDec, d);
    std::string_view frac = d.fracDigits();
    // With "0.0#", 1.5 is first "50" after the point and then "5"; the '0' placeholder stops the
    // removal at one digit.
    while ((int)frac.size() > sec.minDec && frac.back() == '0')
        frac.remove_suffix(1);
    const int intLen = std::max(d.intLen, sec.minInt);
    // Judged on the rounded digits, not on the value: -0.001 under "0.00" shows no minus.
    const bool nonZero = d.intLen > 0 || frac.find_first_not_of('0') != std::string_view::npos;
    // written in a buffer on the stack and copied once into a text of its own length: an amount's text is short
    const std::size_t room = sec.prefix.size() + sec.suffix.size() + 2 + intLen + intLen / 3 + frac.size();
    // `room` is an upper bound: its 2 stands for the minus and the decimal separator, and intLen /
    // 3 is at least the number of group separators. The writes below rely on it and make no checks
    // of their own.
    char local[128];
    std::string wide;
    if (room > sizeof local) wide.resize(room);
    char* const begin = room > sizeof local ? wide.data() : local;
    char* p = begin;
    std::memcpy(p, sec.prefix.data(), sec.prefix.size());
    p += sec.prefix.size();
    // The minus follows the prefix: -5 under "R$ 0.00" gives "R$ -5.00" when the decimal separator
    // is a point.
    if (addMinus && nonZero) *p++ = '-';
    p = WriteGrouped(p, intLen - d.intLen, d.intDigits(), sec.thousands ? fs.ThousandSeparator : 0);
    // With no decimals left the separator goes too, so 3 under "0.##" is "3".
    if (!frac.empty()) {
        *p++ = fs.DecimalSeparator;
        std::memcpy(p, frac.data(), frac.size());
        p += frac.size();
    }
    std::memcpy(p, sec.suffix.data(), sec.suffix.size());
    p += sec.suffix.size();
    return std::string(begin, p);
}

// Rewrites the text with '.' as its decimal point and has CStrToFloat read it. Thousand separators
// are not accepted: with ',' as the decimal separator "1.234,5" is refused, not read as 1234.5.
// `out` is set only on success.
bool ParseFloat(std::string_view s, double& out, const TFormatSettings& fs) {
    std::string t = Trim(s);
    if (t.empty()) return false;
    std::string c;
    for (char ch : t) {
        if (ch == fs.DecimalSeparator)
            c += '.';
        else if (ch == '.' && fs.DecimalSeparator != '.')
            return false;
        else
            c += ch;
    }
    // strtod also reads "inf", "nan" and hexadecimal numbers; this filter refuses their letters
    // first.
    for (char ch : c)
        if (!(std::isdigit((unsigned char)ch) || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E'))
            return false;
    char* end = nullptr;
    errno = 0;
    double v = CStrToFloat(c.c_str(), &end);
    // The number must take up the whole text, so "1-2", which passes the filter, fails here.
    // ERANGE refuses a number too large for a double. errno is cleared before the call because
    // success does not reset it.
    if (end == c.c_str() || *end != '\0' || errno == ERANGE) return false;
    out = v;
    return true;
}

// Reads decimal, or hexadecimal after '$' or "0x": "$FF" is 255. A sign before a hexadecimal
// prefix is not accepted, since "-0x10" takes the decimal path and stops at the 'x'.
bool ParseInt64(std::string_view s, int64_t& out) {
    std::string t = Trim(s);
    if (t.empty()) return false;
    const char* b = t.c_str();
    char* end = nullptr;
    errno = 0;
    long long v;
    if (t[0] == '$' || (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))) {
        b += t[0] == '$' ? 1 : 2; // hex digits, and nothing else, must follow the prefix
        // strtoll would skip blanks and take a sign after the prefix, so "$-5" has to be refused
        // before the call.
        if (!std::isxdigit((unsigned char)*b)) return false;
        v = std::strtoll(b, &end, 16);
    } else {
        v = std::strtoll(b, &end, 10);
    }
    if (end == b || *end != '\0' || errno == ERANGE) return false;
    out = v;
    return true;
}

} // namespace

// The section is chosen by the value before rounding, and an empty negative or zero section falls
// back to the first. Under "0.00;-0.00;'zero'", 0 shows the word but 0.001 shows the first
// section's zero digits.
std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
    if (format.empty()) return FloatToStr(value, fs);
    const TNumberMask* kept = masks.Find(format);
    // Declared outside the `if` because `sections` may refer to it until the function returns.
    TNumberMask read;
    if (!kept) read = ReadMask(format);
    const std::vector<TMaskSection>& sections = (kept ? *kept : read).sections;
    if (value == 0 && sections.size() >= 3 && !sections[2].empty) return FormatSection(sections[2], 0, false, fs);
    // The section gets the magnitude and no minus: -5 under "0.00;(0.00)" is "(5.00)" with a
    // decimal point.
    if (value < 0 && sections.size() >= 2 && !sections[1].empty) return FormatSection(sections[1], -value, false, fs);
    return FormatSection(sections[0], std::fabs(value), value < 0, fs);
}

namespace {

// printf's "%.15G" from the shortest digits that read back as `value`, when there are 15 or fewer: a normal
// number lies within half a unit of its last bit of them, far closer than half a unit of a 15th digit, so
// rounding it to 15 digits gives those digits. False for more digits and for subnormal numbers.
bool ShortFloatToStr(double value, const TFormatSettings& fs, std::string& out) {
    if (value != 0 && std::fabs(value) < std::numeric_limits<double>::min()) return false;
    char buf[64];
    const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[20];
    int count = 0;
    for (; *p != 'e'; ++p) {
        if (*p == '.') continue;
        // A sixteenth digit means the short form is not enough: 0.1 + 0.2 needs 17 digits, so the
        // caller goes on to round it to 15 and gets 0.3.
        if (count == 15) return false;
        digits[count++] = *p;
    }
    int exp = 0;
    std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exp);
    out.clear();
    if (negative) out += '-';
    // The limits at which printf's %G with 15 digits changes to an exponent: 0.0001 is still
    // written plainly, 0.00001 becomes 1E-5.
    if (exp < -4 || exp >= 15) { // d.dddE[-]x
        out += digits[0];
        if (count > 1) {
            out += fs.DecimalSeparator;
            out.append(digits + 1, count - 1);
        }
        out += 'E';
        if (exp < 0) out += '-';
        char e[8];
        out.append(e, std::to_chars(e, e + sizeof e, exp < 0 ? -exp : exp).ptr);
    } else if (exp < 0) { // 0,000ddd
        out += '0';
        out += fs.DecimalSeparator;
        // 0.00012 has exp -4 and the digits "12", so three zeros go between the separator and
        // them.
        out.append(-exp - 1, '0');
        out.append(digits, count);
    } else { // ddd[,ddd]
        out.append(digits, std::min(count, exp + 1));
        // Fewer digits than whole places means trailing zeros: 100 has the single digit '1' and
        // exp 2, so two are added.
        if (count <= exp) out.append(exp + 1 - count, '0');
        if (count > exp + 1) {
            out += fs.DecimalSeparator;
            out.append(digits + exp + 1, count - exp - 1);
        }
    }
    return true;
}

} // namespace

// Tries the cheapest form first: whole numbers as integers, then the shortest digits, then a true
// rounding to 15 digits for what is left. Negative zero passes the integer step by and comes out
// as "-0".
std::string FloatToStr(double value, const TFormatSettings& fs) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Whole numbers written plainly (counts, quantities, codes) are their integer's digits. Negative zero is not.
    if (value != 0 && std::fabs(value) < 1e15 && value == std::trunc(value)) {
        char buf[24];
        // Below 1E15 a whole double converts to int64 exactly, so the cast loses nothing.
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value)).ptr);
    }
    if (std::string s; ShortFloatToStr(value, fs, s)) return s;
    char buf[64];
    // printf's "%.15G": to_chars writes the same digits, with a small 'e'
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15).ptr;
    std::string s(buf, end);
    size_t e = s.find('e');
    if (e == std::string::npos) { // plain digits: only the decimal separator to set
        std::replace(s.begin(), s.end(), '.', fs.DecimalSeparator);
        return s;
    }
    std::string mant = s.substr(0, e);
    const std::string expo = s.substr(e);
    for (char& c : mant)
        if (c == '.') c = fs.DecimalSeparator;
    // "e+20" -> "E20", "e-05" -> "E-5"
    bool neg = expo.size() > 1 && expo[1] == '-';
    std::string digits = expo.substr(expo.size() > 1 && (expo[1] == '+' || expo[1] == '-') ? 2 : 1);
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    return mant + "E" + (neg ? "-" : "") + digits;
}

std::string FormatFixed(double value, int decimals, const TFormatSettings& fs) {
    Decimal d;
    ToDecimal(value, decimals, d);
    std::string out = d.negative ? "-" : "";
    // Decimal keeps no whole digit for a value below 1, so the "0" before the separator is
    // supplied here.
    out += d.intLen == 0 ? "0" : d.intDigits();
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        out += d.fracDigits();
    }
    return out;
}

std::string FormatNumber(double value, int decimals, const TFormatSettings& fs) {
    Decimal d;
    ToDecimal(value, decimals, d);
    std::string out = d.negative ? "-" : "";
    // Grouping applies to the whole digits only; the sign is already in `out` and is not counted
    // in a group.
    AppendGrouped(out, 0, d.intLen == 0 ? "0" : d.intDigits(), fs.ThousandSeparator);
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        out += d.fracDigits();
    }
    return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// `digits` is a minimum and does not cut: 255 with 4 gives "00FF", and with 1 gives "FF".
std::string IntToHex(uint64_t value, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llX", (unsigned long long)value);
    std::string out = buf;
    if (digits > (int)out.size()) out.insert(0, digits - out.size(), '0');
    return out;
}

double StrToFloat(std::string_view s, const TFormatSettings& fs) {
    double v;
    if (!ParseFloat(s, v, fs)) throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return v;
}
double StrToFloatDef(std::string_view s, double def, const TFormatSettings& fs) {
    double v;
    return ParseFloat(s, v, fs) ? v : def;
}
bool TryStrToFloat(std::string_view s, double& out, const TFormatSettings& fs) { return ParseFloat(s, out, fs); }

int StrToInt(std::string_view s) {
    int v;
    if (!TryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}
int StrToIntDef(std::string_view s, int def) {
    int v;
    return TryStrToInt(s, v) ? v : def;
}
// The range is checked on the 64-bit result, so "$FFFFFFFF" is 4294967295 and is refused, not
// wrapped to -1. `out` keeps its value on failure.
bool TryStrToInt(std::string_view s, int& out) {
    int64_t v;
    if (!ParseInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = (int)v;
    return true;
}
int64_t StrToInt64(std::string_view s) {
    int64_t v;
    if (!ParseInt64(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}
int64_t StrToInt64Def(std::string_view s, int64_t def) {
    int64_t v;
    return ParseInt64(s, v) ? v : def;
}
bool TryStrToInt64(std::string_view s, int64_t& out) { return ParseInt64(s, out); }

constexpr int kMaxFormatWidth = 65535;

// Handles "%", flags, width, ".precision" and a conversion letter, in that order. Arguments are
// taken from left to right, a '*' width taking one before the value it applies to. Too few
// arguments throw EConvertError; extra ones are ignored.
std::string FormatV(std::string_view format, const std::vector<FormatArg>& args, const TFormatSettings& fs) {
    std::string out;
    size_t argi = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool left = false, zero = false;
        // '-' and '0' may come in either order and repeat. A leading zero is therefore read as a
        // flag and not as part of the width.
        while (j < format.size() && (format[j] == '-' || format[j] == '0')) {
            if (format[j] == '-') left = true;
            if (format[j] == '0') zero = true;
            ++j;
        }
        auto invalid = [&] {
            return EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
        };
        // A width or precision above kMaxFormatWidth makes the format invalid.
        auto number = [&](int& v) {
            // Starts from 0, so a point with no digits after it means precision 0. Checking after
            // each digit keeps v from growing past 655359, far from overflowing an int.
            v = 0;
            while (j < format.size() && std::isdigit((unsigned char)format[j])) {
                v = v * 10 + (format[j++] - '0');
                if (v > kMaxFormatWidth) throw invalid();
            }
        };
        // -1 means not given, which differs from 0: "%f" has two decimals and "%.0f" none.
        int width = -1, prec = -1;
        if (j < format.size() && format[j] == '*') {
            // With no argument left the width is 0 here, and the check for the value's own
            // argument then throws. A negative width counts as none.
            int64_t w = argi < args.size() ? args[argi++].i() : 0;
            if (w > kMaxFormatWidth) throw invalid();
            width = w < 0 ? -1 : (int)w;
            ++j;
        } else if (j < format.size() && std::isdigit((unsigned char)format[j])) {
            number(width);
        }
        if (j < format.size() && format[j] == '.') {
            ++j;
            number(prec);
        }
        if (j >= format.size()) throw invalid();
        // The letter is accepted in either case, so "%D" works as "%d".
        char conv = (char)std::tolower((unsigned char)format[j]);
        if (argi >= args.size())
            throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
        const FormatArg& a = args[argi++];
        std::string body;
        switch (conv) {
        case 's':
            body = a.kind() == FormatArg::Kind::Text    ? a.s()
                   : a.kind() == FormatArg::Kind::Int ? std::to_string(a.i())
                                                        : FloatToStr(a.f(), fs);
            // For text the precision is the greatest length, counted in bytes.
            if (prec >= 0 && (int)body.size() > prec) body.resize(prec);
            break;
        case 'd':
        case 'u':
        case 'x': {
            // a float is cut to its whole part; one beyond the 64-bit range (or NaN) has none
            if (a.kind() == FormatArg::Kind::Text ||
                (a.kind() == FormatArg::Kind::Float && !(a.f() > -9.2e18 && a.f() < 9.2e18)))
                throw invalid();
            int64_t v = a.kind() == FormatArg::Kind::Int ? a.i() : (int64_t)a.f();
            if (conv == 'x') {
                // A negative number shows its 64-bit two's complement form: -1 becomes sixteen
                // F's.
                body = IntToHex((uint64_t)v, prec > 0 ? prec : 1);
                break;
            }
            // Negating the smallest int64 would overflow, so one is added before the negation and
            // again afterwards, unsigned. For -5 that is 4 + 1 = 5; for the smallest value it
            // gives 2^63.
            std::string digits = std::to_string(v < 0 ? -(v + 1) + 1ULL : (uint64_t)v);
            // The precision counts digits without the sign: "%.3d" of -5 is "-005".
            if (prec > 0 && (int)digits.size() < prec) digits.insert(0, prec - digits.size(), '0');
            body = (v < 0 ? "-" : "") + digits;
            break;
        }
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            double v = a.kind() == FormatArg::Kind::Float ? a.f() : (double)a.i();
            if (a.kind() == FormatArg::Kind::Text)
                throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
            int p = prec < 0 ? 2 : prec;
            if (conv == 'f')
                body = FormatFixed(v, p, fs);
            else if (conv == 'n')
                body = FormatNumber(v, p, fs);
            else if (conv == 'm')
                body = fs.CurrencyString + " " + FormatNumber(v, p, fs);
            else if (conv == 'g')
                body = FloatToStr(v, fs);
            else {
                char buf[64];
                // at most 18 significant digits, as FloatToStr's widest form; printf's "%.*E" (to_chars writes the
                // same text in small letters, with '.' whatever the process's locale)
                body.assign(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific,
                                               prec < 0 ? 14 : std::clamp(prec - 1, 0, 17))
                                     .ptr);
                // Besides the exponent letter this also raises the letters of "inf" and "nan" to
                // capitals.
                for (char& ch : body)
                    if (ch == '.')
                        ch = fs.DecimalSeparator;
                    else if (ch >= 'a' && ch <= 'z')
                        ch = static_cast<char>(ch - 'a' + 'A');
            }
            break;
        }
        default:
            throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
        }
        // The width is a minimum in bytes; a longer body is not cut. '-' wins over '0' when both
        // are given, and text is padded with blanks even with '0'.
        if (width > 0 && (int)body.size() < width) {
            size_t pad = width - body.size();
            if (left)
                body.append(pad, ' ');
            else if (zero && conv != 's') {
                // Zeros go after the minus: "%06.1f" of -2.5 gives "-002.5" with a decimal point.
                size_t at = (!body.empty() && body[0] == '-') ? 1 : 0;
                body.insert(at, pad, '0');
            } else
                body.insert(0, pad, ' ');
        }
        out += body;
        // Leaves `i` on the conversion letter; the loop's own step moves past it.
        i = j;
    }
    return out;
}

// Blanks are all bytes up to the space, control characters included. The unsigned cast keeps the
// bytes of UTF-8 letters, negative where char is signed, from being taken for blanks.
std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && (unsigned char)s[b] <= ' ') ++b;
    return std::string(s.substr(b));
}
std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && (unsigned char)s[e - 1] <= ' ') --e;
    return std::string(s.substr(0, e));
}
std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Changes ASCII letters only. UTF-8 bytes of other letters pass through and the length stays the
// same, which StringReplace relies on in its fallback.
std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return r;
}
std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return r;
}

// Reads one code point at `i`, which must be inside the text, and moves `i` past it. Malformed
// input gives U+FFFD, and the byte that broke the sequence is not consumed: E2 82 41 gives U+FFFD
// and then 'A'. `i` moves by at least one byte, so loops over it end.
char32_t Utf8Next(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    // C0 and C1 could only start overlong forms, so the two-byte range begins at C2. Stray
    // continuation bytes fall to the last branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 2;
        if (b0 == 0xE0) lo = 0xA0; // overlong
        if (b0 == 0xED) hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 3;
        if (b0 == 0xF0) lo = 0x90; // overlong
        if (b0 == 0xF4) hi = 0x8F; // beyond U+10FFFF
    } else {
        return 0xFFFD;
    }
    // The mask leaves 5, 4 or 3 bits of the first byte for lengths 1, 2 and 3. For E2 82 AC it
    // starts with 2, then 0x82, then 0x20AC.
    char32_t c = b0 & (0x3F >> len);
    // The narrowed range applies to the second byte alone; after it, `lo` and `hi` go back to the
    // ordinary continuation range.
    for (int k = 0; k < len; ++k, lo = 0x80, hi = 0xBF) {
        if (i >= s.size()) return 0xFFFD;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < lo || b > hi) return 0xFFFD;
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

std::u32string Utf8Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        out += Utf8Next(s, i);
    return out;
}

// Picks the length by the size of the code point: U+00E9 becomes C3 A9. Values are written as they
// come, without a check for surrogates or for the upper limit of Unicode.
std::string Utf8Encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) {
        if (cp < 0x80)
            out += char(cp);
        else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Maps one code point to one, for Latin, basic Greek and Cyrillic; anything outside the ranges is
// returned unchanged. U+00DF, whose usual capital form is two letters, is among those.
char32_t UnicodeUpper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    if (c == 0xB5) return 0x39C;
    // U+00F7 is the division sign, in the middle of the letters. U+00FF has its capital outside
    // this block and is handled on its own.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // In these two stretches capitals are odd and small letters even, the reverse of the rest
        // of the block.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x131) return 'I';
        if (c == 0x17F) return 'S';
        if (c == 0x138 || c == 0x149) return c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    // Latin Extended Additional (Vietnamese and others): capital even, small odd
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return c % 2 == 1 ? c - 1 : c;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    // The final sigma shares its capital with the ordinary one, so a later UnicodeLower gives
    // U+03C3 and not U+03C2 back.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

char32_t UnicodeLower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    // Has to come before the U+0100 to U+017F block, whose even-to-odd rule would turn it into
    // U+0179.
    if (c == 0x178) return 0xFF;
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return c % 2 == 0 ? c + 1 : c;
    if (c == 0x1E9E) return 0xDF;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x130) return 'i';
        if (c == 0x138 || c == 0x149 || c == 0x17F || c == 0x131) return c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// ASCII text takes the byte path with the same result. Other text is decoded and encoded again, so
// malformed bytes come back as U+FFFD and the length in bytes may change, as when U+0131 becomes
// 'I'.
std::string AnsiUpperCase(std::string_view s) {
    bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii) return UpperCase(s);
    std::u32string u = Utf8Decode(s);
    for (auto& c : u) c = UnicodeUpper(c);
    return Utf8Encode(u);
}
std::string AnsiLowerCase(std::string_view s) {
    bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii) return LowerCase(s);
    std::u32string u = Utf8Decode(s);
    for (auto& c : u) c = UnicodeLower(c);
    return Utf8Encode(u);
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }
// Compares capitals, so letters that share one are equal: both small sigmas match each other here,
// but not in SameText, which folds ASCII only.
bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }
// Orders by unsigned byte after ASCII folding; when one text begins the other, the shorter comes
// first. The result's sign carries the meaning, not its size.
int CompareText(std::string_view a, std::string_view b) {
    auto up = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = up((unsigned char)a[i]), y = up((unsigned char)b[i]);
        if (x != y) return x - y;
    }
    return (int)a.size() - (int)b.size();
}
bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}
bool EndsText(std::string_view suffix, std::string_view s) {
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}
// An empty `sub` is found at the start, so it counts as contained in any text.
bool ContainsText(std::string_view s, std::string_view sub) {
    return UpperCase(s).find(UpperCase(sub)) != std::string::npos;
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, bool all, bool ignoreCase) {
    // An empty pattern would match at each position without moving on, and the loop would not end.
    if (from.empty()) return std::string(s);
    std::string hay = ignoreCase ? AnsiUpperCase(s) : std::string(s);
    std::string needle = ignoreCase ? AnsiUpperCase(from) : std::string(from);
    // Matches are looked for in `hay` but the pieces are cut from `s`, so the offsets have to
    // agree. ASCII folding keeps each byte in its place.
    if (hay.size() != s.size()) { // case mapping changed byte lengths: fall back to ASCII folding
        hay = UpperCase(s);
        needle = UpperCase(from);
    }
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t at = hay.find(needle, pos);
        if (at == std::string::npos) break;
        out.append(s.substr(pos, at - pos));
        out.append(to);
        // The search goes on after the match in the source, so inserted text is not searched
        // again: "aaa" with "aa" replaced by "b" gives "ba".
        pos = at + from.size();
        if (!all) break;
    }
    out.append(s.substr(pos));
    return out;
}

// Positions count bytes from 1, so 0 is free to mean not found; an empty `sub` also gives 0.
size_t Pos(std::string_view sub, std::string_view s) {
    if (sub.empty()) return 0;
    size_t at = s.find(sub);
    return at == std::string::npos ? 0 : at + 1;
}

// `index` counts bytes from 1, and one below that is raised to 1 without shortening `count`.
// Copy("abcdef", 5, 10) gives "ef".
std::string Copy(std::string_view s, int64_t index, int64_t count) {
    if (index < 1) index = 1;
    if (count <= 0 || index > (int64_t)s.size()) return {};
    size_t start = (size_t)(index - 1);
    // The count is compared with what remains instead of being added to `start`, so a huge count
    // meaning "to the end" cannot overflow.
    return std::string(s.substr(start, (size_t)std::min<int64_t>(count, (int64_t)s.size() - (int64_t)start)));
}

// Inner apostrophes are doubled: it's becomes 'it''s'.
std::string QuotedStr(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

std::string StringOfChar(char c, int64_t count) { return count > 0 ? std::string((size_t)count, c) : std::string(); }

// Counts the bytes that are not continuation bytes, without decoding: "ação" has 6 bytes and gives
// 4. Malformed text is not detected.
size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// False for an empty text, on which all_of alone would answer true.
bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace rtl
