// Oracle's dates: calendar arithmetic on days since 1899-12-30 and ISO texts, the session's DD/MM/YYYY, and
// the date masks of TO_CHAR and TO_DATE; shared by every back end and by the engine.
#include "platform/db/dialect/OracleInternal.h"
#include "platform/rtl/Unload.h"
#include "platform/db/dialect/OracleMaskCache.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <charconv>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace db {
namespace ora {

// ---------------------------------------------------------------------------------------------------------
// Dates: ISO text "YYYY-MM-DD HH:MM:SS" and days since 1899-12-30.

static long long DaysFromCivil(int y, int m, int d) {
    // January and February are moved to the year before, which puts 29 February last in the
    // counting year. Month lengths from March onwards are then the same in every year.
    y -= m <= 2;
    // Rounds down for years below zero too: year -1 belongs to era -1 with yoe 399, where plain
    // division would give era 0 and a negative yoe.
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The days in the months since March, then the day itself counted from 0: 15 May gives (153 *
    // 2 + 2) / 5 + 14 = 75.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Takes days counted from 1970-01-01, as DaysFromCivil returns them. Both shift by 719468 to start
// from 0000-03-01, so a change in one must be made in the other.
static void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days gathered so far in the 400-year cycle, so that the division by 365
    // changes exactly at each 1 March.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Finds the month from March: day 75 gives (375 + 2) / 153 = 2, which is May, and the day is
    // 75 - 61 + 1 = 15.
    unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Day -25569 counted from 1970-01-01. It is the only link between the civil functions and the day
// numbers that ToDays and FromDays exchange.
static const long long kEpoch = DaysFromCivil(1899, 12, 30);

// Indexes the table with m - 1 unchecked, so the month must be known to be within 1..12. ParseIso
// and DateFieldsError both test it just before.
int DaysInMonth(int y, int m) {
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return dm[m - 1];
}

// All fields are read into r and p is assigned only at the end, so a refused text leaves p
// untouched. The length is settled first, which keeps every fixed position inside the text.
bool ParseIso(const char* s, std::size_t n, DateParts& p) {
    // YYYY-MM-DD, YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS (also with 'T')
    if (n != 10 && n != 19 && n != 16) return false;
    // The subtraction is unsigned, so a character below '0' wraps to a huge value and one test, <=
    // 9, refuses both sides.
    auto digit = [s](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(s[i])) - '0'; };
    // Stores v even when the characters are no digits; the result is usable only if this returns
    // true.
    auto two = [&](std::size_t i, int& v) {
        const unsigned a = digit(i), b = digit(i + 1);
        v = static_cast<int>(a * 10 + b);
        return a <= 9 && b <= 9;
    };
    DateParts r;
    int century = 0;
    if (!(two(0, century) && two(2, r.y) && s[4] == '-' && two(5, r.mo) && s[7] == '-' && two(8, r.d))) return false;
    // The year was read as two pairs: "2024" gives 20 and 24, joined as 20 * 100 + 24.
    r.y += century * 100;
    if (n >= 16) {
        if (!((s[10] == ' ' || s[10] == 'T') && two(11, r.h) && s[13] == ':' && two(14, r.mi))) return false;
        if (n == 19 && !(s[16] == ':' && two(17, r.s))) return false;
    }
    if (!(r.mo >= 1 && r.mo <= 12 && r.d >= 1 && r.d <= DaysInMonth(r.y, r.mo) && r.h < 24 && r.mi < 60 && r.s < 60))
        return false;
    p = r;
    return true;
}

// The buffer must have kIsoRoom bytes. The usual path writes 19 characters and no ending zero, so
// callers have to use the returned length.
std::size_t FormatIsoTo(const DateParts& p, char* out) {
    if (p.y < 0 || p.y > 9999) {
        const int n = std::snprintf(out, kIsoRoom, "%04d-%02d-%02d %02d:%02d:%02d", p.y, p.mo, p.d, p.h, p.mi, p.s);
        // snprintf returns the length the text would have had, which may exceed the buffer; the
        // result is held to what was really written.
        return std::min(static_cast<std::size_t>(n), kIsoRoom - 1);
    }
    static constexpr char kModel[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                                        ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
    std::memcpy(out, kModel, sizeof kModel);
    // Overwrites two zeros of the model, and needs a value of 0..99 to give two digit characters.
    auto two = [&](int at, int v) {
        out[at] = static_cast<char>('0' + v / 10);
        out[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, p.y / 100);
    two(2, p.y % 100);
    two(5, p.mo);
    two(8, p.d);
    two(11, p.h);
    two(14, p.mi);
    two(17, p.s);
    return sizeof kModel;
}

std::string FormatIso(const DateParts& p) {
    char b[kIsoRoom];
    return std::string(b, FormatIsoTo(p, b));
}

// The time is a fraction counted forward from midnight, even before the epoch: 1899-12-29 06:00 is
// -1 + 0.25 = -0.75.
double ToDays(const DateParts& p) {
    return static_cast<double>(DaysFromCivil(p.y, p.mo, p.d) - kEpoch) + (p.h * 3600 + p.mi * 60 + p.s) / 86400.0;
}

DateParts FromDays(double days) {
    // far outside any date (or not a number): pinned, so the arithmetic below stays defined
    if (!(days >= -1e11 && days <= 1e11)) days = days > 0 ? 1e11 : -1e11;
    // Going to whole seconds first lets a value just short of midnight carry into the next day, so
    // no field can come out as 60.
    long long secs = std::llround(days * 86400.0);
    // Rounds down so that rem stays within 0..86399: -0.75 days is -64800 seconds, giving day -1
    // and rem 21600, which is 06:00.
    long long day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long rem = secs - day * 86400;
    DateParts p;
    CivilFromDays(day + kEpoch, p.y, p.mo, p.d);
    p.h = static_cast<int>(rem / 3600);
    p.mi = static_cast<int>(rem / 60 % 60);
    p.s = static_cast<int>(rem % 60);
    return p;
}

namespace {
// Oracle's error for a year, a month, a day or a time read from a text that is none; nullptr when all are.
const char* DateFieldsError(const DateParts& p) {
    // The order fixes which error is given when several fields are wrong, and it puts the month
    // test ahead of the DaysInMonth call.
    if (p.y < 1) return "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";
    if (p.mo < 1 || p.mo > 12) return "ORA-01843: not a valid month";
    if (p.d < 1 || p.d > 31) return "ORA-01847: day of month must be between 1 and last day of month";
    // Separates a day no month has from one this month lacks: 32/01 gets ORA-01847 above, 30/02
    // gets ORA-01839 here.
    if (p.d > DaysInMonth(p.y, p.mo)) return "ORA-01839: date not valid for month specified";
    if (p.h > 23) return "ORA-01850: hour must be between 0 and 23";
    if (p.mi > 59) return "ORA-01851: minutes must be between 0 and 59";
    if (p.s > 59) return "ORA-01852: seconds must be between 0 and 59";
    return nullptr;
}
} // namespace

// The session's date format (DD/MM/YYYY, a time after it allowed) read as Oracle reads a text converted to a date:
// any one punctuation character where the format has one, the leading zeros optional.
const char* ReadSessionDate(std::string_view s, DateParts& out) {
    // Blanks at both ends are dropped by moving j and end, without copying the text. Everything
    // below must stop at end and not at s.size().
    std::size_t j = 0, end = s.size();
    while (j < end && s[j] == ' ')
        ++j;
    while (end > j && s[end - 1] == ' ')
        --end;
    const std::size_t start = j;
    // Accepts from one to maxLen digits, so "1/2/2024" is read. A shorter year is taken literally:
    // "24" is year 24, with no century added.
    auto number = [&](std::size_t maxLen, int& v) {
        std::size_t n = 0;
        v = 0;
        while (j < end && n < maxLen && std::isdigit(static_cast<unsigned char>(s[j]))) {
            v = v * 10 + (s[j++] - '0');
            ++n;
        }
        return n > 0;
    };
    // One printable ASCII character that is no letter or digit, a blank included, so "15-03-2024"
    // and "15 03 2024" both pass. Control characters and bytes from 0x7F up are refused.
    auto separator = [&] {
        if (j >= end) return false;
        const auto ch = static_cast<unsigned char>(s[j]);
        if (ch < 0x20 || ch >= 0x7F || std::isalnum(ch)) return false;
        ++j;
        return true;
    };
    DateParts p{0, 0, 0, 0, 0, 0};
    bool shaped = number(2, p.d) && separator() && number(2, p.mo) && separator() && number(4, p.y);
    if (shaped && j < end) {
        // The time must be set off by at least one blank and needs hours and minutes; only the
        // seconds may be missing. "15/03/2024 10" is therefore refused.
        shaped = s[j] == ' ';
        while (j < end && s[j] == ' ')
            ++j;
        shaped = shaped && number(2, p.h) && separator() && number(2, p.mi);
        if (shaped && j < end) shaped = separator() && number(2, p.s);
    }
    if (!shaped || j != end) {
        // A text that is empty or does not start with a digit gets the error for a non-number; one
        // that starts well but has another shape, such as "2024-03-15", gets ORA-01861.
        if (start >= end || !std::isdigit(static_cast<unsigned char>(s[start])))
            return "ORA-01858: a non-numeric character was found where a numeric was expected";
        return "ORA-01861: literal does not match format string";
    }
    if (const char* error = DateFieldsError(p)) return error;
    // Written only when all fields are good. The errors returned above are string literals, so
    // callers may keep the pointer.
    out = p;
    return nullptr;
}

// Takes exactly what ReadSessionDate takes and leaves p alone on failure; the reason is dropped.
bool ParseDmy(const std::string& s, DateParts& p) {
    return ReadSessionDate(s, p) == nullptr;
}

namespace {
// Portuguese abbreviations for both directions: FormatDateSlow writes them and ParseDateWith looks
// for them. The index is the month minus one.
const char* kMonthsUpper[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN", "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
const char* kMonthNames[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                             "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
// The order from Sunday is what the weekday arithmetic in FormatDateSlow relies on.
const char* kDayNames[] = {"DOMINGO",      "SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA",
                           "QUINTA-FEIRA", "SEXTA-FEIRA",   "SÁBADO"};

// Folds s but not w, so w has to be given in capitals. Running past the end counts as no match,
// even when i is already beyond the text.
bool StartsCI(std::string_view s, std::size_t i, const char* w) {
    std::size_t n = std::strlen(w);
    if (i + n > s.size()) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::toupper(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
    return true;
}

// Expects word in capitals, as the tables hold it, and returns it unchanged unless the second
// letter of the mask part is small.
std::string CaseLike(const std::string& word, const std::string& maskPart) {
    // "MON" -> upper, "Mon" -> capitalised, "mon" -> lower
    if (maskPart.size() >= 2 && std::islower(static_cast<unsigned char>(maskPart[1])))
        return std::isupper(static_cast<unsigned char>(maskPart[0]))
                   ? rtl::AnsiUpperCase(word.substr(0, 1)) + rtl::AnsiLowerCase(word.substr(1))
                   : rtl::AnsiLowerCase(word);
    return word;
}
} // namespace

// The tests go from longer to shorter elements, since the first match wins: with D tested before
// DD, "DD" would write the weekday twice. p must hold a valid month, which indexes the name
// tables.
std::string FormatDateSlow(const DateParts& p, const std::string& mask) {
    std::string r;
    char buf[16];
    bool fm = false;
    auto num = [&](int v, int w) {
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
            // FM is a switch and acts only on what follows it: "FMDD/FMMM" writes 5 March as
            // "5/03".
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
            // 31 December 2023 is 364 days after 1 January, so it is day 365; in 2024 it is day
            // 366.
            num(static_cast<int>(DaysFromCivil(p.y, p.mo, p.d) - DaysFromCivil(p.y, 1, 1)) + 1, 3);
            i += 3;
        } else if (StartsCI(mask, i, "DAY")) {
            long long dn = DaysFromCivil(p.y, p.mo, p.d);
            // The shift by 11 puts 1970-01-01 on Thursday and keeps the index from going negative:
            // the day before has dn = -1 and gives (-1 + 11) % 7 = 3, QUARTA-FEIRA.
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
            num(static_cast<int>(((dn % 7) + 11) % 7) + 1, 1);
            i += 1;
        } else if (StartsCI(mask, i, "HH24")) {
            num(p.h, 2);
            i += 4;
        } else if (StartsCI(mask, i, "HH12") || StartsCI(mask, i, "HH")) {
            // Midnight and noon both show as 12, which the AM or PM element has to tell apart.
            num(p.h % 12 == 0 ? 12 : p.h % 12, 2);
            i += StartsCI(mask, i, "HH12") ? 4 : 2;
        } else if (StartsCI(mask, i, "SS")) {
            num(p.s, 2);
            i += 2;
        } else if (StartsCI(mask, i, "AM") || StartsCI(mask, i, "PM")) {
            r += p.h < 12 ? "AM" : "PM";
            i += 2;
        } else if (std::string("/-:.,; ").find(mask[i]) != std::string::npos) {
            // The semicolon is accepted here but is not among the simple separators of
            // ReadDateFormatMask, so a mask with one is written by this function.
            r += mask[i++];
        } else {
            throw EDatabaseError("ORA-01821: date format not recognized");
        }
    }
    return r;
}

// A TO_CHAR date mask: one made only of numeric elements and punctuation is kept as the steps that write it; any
// other is read again by FormatDateSlow for every date.
struct DateFormatMask {
    enum class Op : char { Lit, Year4, Year2, Month, Day, Hour24, Minute, Second };
    // False means ops stops short of the whole mask; FormatDateTo refuses such a mask.
    bool simple = true;
    // The char is the character to write for Lit and is 0 for the other steps.
    std::vector<std::pair<Op, char>> ops;
};

// A TO_DATE mask as the steps that read the text, in the mask's order; an element the mask does not spell right
// is a step that fails when it is reached.
struct DateInputMask {
    enum class Op : char {
        Fm, Year4, Year2, Year2Rr, Mon, Month, Minute, Day, Hour24, Hour12, Second, AmPm, Quoted, Punctuation, Unknown,
        Unclosed, Twice
    };
    struct Step {
        Op op;
        std::size_t skip; // Quoted: the characters of the text the quoted literal stands for
    };
    std::vector<Step> steps;
};

// The shared_ptr keeps the mask alive for as long as the caller holds it, whatever happens to the
// cache entry meanwhile.
std::shared_ptr<const DateFormatMask> ReadDateFormatMask(const std::string& mask) {
    using Op = DateFormatMask::Op;
    static auto& cache = rtl::KeptToUnload<MaskCache<DateFormatMask>>();
    if (auto kept = cache.Find(mask)) return kept;
    DateFormatMask m;
    for (std::size_t i = 0; i < mask.size() && m.simple;) {
        if (StartsCI(mask, i, "YYYY")) {
            m.ops.push_back({Op::Year4, 0});
            i += 4;
        } else if (StartsCI(mask, i, "YY") && !StartsCI(mask, i, "YYY")) {
            m.ops.push_back({Op::Year2, 0});
            i += 2;
        } else if (StartsCI(mask, i, "MM")) {
            m.ops.push_back({Op::Month, 0});
            i += 2;
        } else if (StartsCI(mask, i, "MI")) {
            m.ops.push_back({Op::Minute, 0});
            i += 2;
        } else if (StartsCI(mask, i, "DD") && !StartsCI(mask, i, "DDD")) {
            m.ops.push_back({Op::Day, 0});
            i += 2;
        } else if (StartsCI(mask, i, "HH24")) {
            m.ops.push_back({Op::Hour24, 0});
            i += 4;
        } else if (StartsCI(mask, i, "SS")) {
            m.ops.push_back({Op::Second, 0});
            i += 2;
        } else if (std::string_view("/-:., ").find(mask[i]) != std::string_view::npos) {
            m.ops.push_back({Op::Lit, mask[i]});
            ++i;
        } else {
            // Kept in the cache like the others, so the next use of this mask goes to
            // FormatDateSlow without being read again.
            m.simple = false;
        }
    }
    return cache.Keep(mask, std::move(m));
}

// Writes no ending zero and returns the length. npos means that nothing was written, either
// because the mask is not simple or because room is too small.
std::size_t FormatDateTo(const DateParts& p, const DateFormatMask& m, char* out, std::size_t room) {
    using Op = DateFormatMask::Op;
    // A bound on the worst case, not the exact length: "DD/MM/YYYY HH24:MI:SS" has 11 steps and
    // asks for 44 bytes, though it writes 19.
    if (!m.simple || m.ops.size() > room / 4) return std::string::npos; // no step writes more than 4 bytes
    char* o = out;
    auto two = [&](int v) {
        *o++ = static_cast<char>('0' + v / 10 % 10);
        *o++ = static_cast<char>('0' + v % 10);
    };
    for (auto& [op, lit] : m.ops) {
        switch (op) {
        case Op::Lit:
            *o++ = lit;
            break;
        case Op::Year4:
            two(p.y / 100);
            two(p.y % 100);
            break;
        case Op::Year2:
            two(p.y % 100);
            break;
        case Op::Month:
            two(p.mo);
            break;
        case Op::Day:
            two(p.d);
            break;
        case Op::Hour24:
            two(p.h);
            break;
        case Op::Minute:
            two(p.mi);
            break;
        case Op::Second:
            two(p.s);
            break;
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::string FormatDate(const DateParts& p, const std::string& mask) {
    const auto held = ReadDateFormatMask(mask);
    // Tested before the call below, so that npos from FormatDateTo can then only mean too little
    // room.
    if (!held->simple) return FormatDateSlow(p, mask);
    // Enough for 16 steps; a longer mask is written a second way, into a string.
    char small[64];
    std::size_t n = FormatDateTo(p, *held, small, sizeof small);
    if (n != std::string::npos) return std::string(small, n);
    // Four bytes for each step is exactly what FormatDateTo asks for, so this call cannot return
    // npos. The string is then cut to the length written.
    std::string r(held->ops.size() * 4, '\0');
    r.resize(FormatDateTo(p, *held, r.data(), r.size()));
    return r;
}

// Only the mask is judged here, and an error in it becomes a step instead of an exception. Longer
// elements are tested first, as in FormatDateSlow.
std::shared_ptr<const DateInputMask> ReadDateInputMask(const std::string& mask) {
    using Op = DateInputMask::Op;
    static auto& cache = rtl::KeptToUnload<MaskCache<DateInputMask>>();
    if (auto kept = cache.Find(mask)) return kept;
    DateInputMask m;
    auto step = [&](Op op, std::size_t skip = 0) { m.steps.push_back({op, skip}); };
    for (std::size_t i = 0; i < mask.size();) {
        if (StartsCI(mask, i, "FM")) {
            step(Op::Fm);
            i += 2;
        } else if (StartsCI(mask, i, "YYYY")) {
            step(Op::Year4);
            i += 4;
        } else if (StartsCI(mask, i, "RRRR")) {
            // RRRR shares the step of RR, so a two-digit year gets a century, whereas YYYY takes
            // "24" as the year 24.
            step(Op::Year2Rr);
            i += 4;
        } else if (StartsCI(mask, i, "YY")) {
            step(Op::Year2);
            i += 2;
        } else if (StartsCI(mask, i, "RR")) {
            step(Op::Year2Rr);
            i += 2;
        } else if (StartsCI(mask, i, "MON")) {
            step(Op::Mon);
            i += StartsCI(mask, i, "MONTH") ? 5 : 3;
        } else if (StartsCI(mask, i, "MM")) {
            step(Op::Month);
            i += 2;
        } else if (StartsCI(mask, i, "MI")) {
            step(Op::Minute);
            i += 2;
        } else if (StartsCI(mask, i, "DD")) {
            // DDD is not an element for reading: its first two letters become Day and the third
            // ends as Unknown.
            step(Op::Day);
            i += 2;
        } else if (StartsCI(mask, i, "HH24")) {
            step(Op::Hour24);
            i += 4;
        } else if (StartsCI(mask, i, "HH12") || StartsCI(mask, i, "HH")) {
            step(Op::Hour12);
            i += StartsCI(mask, i, "HH12") ? 4 : 2;
        } else if (StartsCI(mask, i, "SS")) {
            step(Op::Second);
            i += 2;
        } else if (StartsCI(mask, i, "AM") || StartsCI(mask, i, "PM")) {
            step(Op::AmPm);
            i += 2;
        } else if (mask[i] == '"') {
            auto e = mask.find('"', i + 1);
            if (e == std::string::npos) {
                // Nothing after an unclosed quote can be understood, so this is the last step. It
                // does no harm if the text ends with a full date before it.
                step(Op::Unclosed);
                break;
            }
            // Only the length of the quoted text is kept, as the reading skips it without
            // comparing.
            step(Op::Quoted, e - i - 1);
            i = e + 1;
        } else if (!std::isalnum(static_cast<unsigned char>(mask[i]))) {
            step(Op::Punctuation);
            ++i;
        } else {
            step(Op::Unknown);
            break;
        }
    }
    // a field given twice is refused whatever the text (the year, the month, the day, the hour, the minutes, the
    // seconds, the meridian)
    unsigned seen = 0;
    // Each field has its own bit in seen, and the variants of one field share it, so MON with MM
    // or HH24 with HH12 also counts as twice.
    for (const auto& st : m.steps) {
        unsigned field = 0;
        switch (st.op) {
        case Op::Year4: case Op::Year2: case Op::Year2Rr: field = 1; break;
        case Op::Mon: case Op::Month: field = 2; break;
        case Op::Day: field = 4; break;
        case Op::Hour24: case Op::Hour12: field = 8; break;
        case Op::Minute: field = 16; break;
        case Op::Second: field = 32; break;
        case Op::AmPm: field = 64; break;
        // Leaves field at 0, which never meets a bit of seen: punctuation, quoted text and FM may
        // be repeated freely.
        default: break;
        }
        if (seen & field) {
            // Replaces all steps by the one that fails, so the error comes before any text is
            // read. "DD/MM/YYYY HH24:MM" ends here, having the month twice.
            m.steps.assign(1, {Op::Twice, 0});
            break;
        }
        seen |= field;
    }
    return cache.Keep(mask, std::move(m));
}

// Returns nullptr on success and otherwise an error literal, with out unchanged. It throws nothing
// for a bad text; ParseDate turns the result into an exception.
const char* ParseDateWith(std::string_view s, const DateInputMask& m, DateParts& out) {
    using Op = DateInputMask::Op;
    static const char* const kNotNumeric =
        "ORA-01858: a non-numeric character was found where a numeric was expected";
    static const char* const kBadFormat = "ORA-01821: date format not recognized";
    // The day and the time keep these values when the mask has none. The year and the month are
    // replaced further down if they were not read.
    DateParts p{1, 1, 1, 0, 0, 0};
    bool haveYear = false;
    std::size_t j = 0;
    // the digits at j, at most maxLen of them: how many (none is the caller's error)
    auto digits = [&](int maxLen, int& value) {
        int v = 0, n = 0;
        while (j < s.size() && n < maxLen && std::isdigit(static_cast<unsigned char>(s[j]))) {
            v = v * 10 + (s[j] - '0');
            ++j;
            ++n;
        }
        // Without digits the field keeps its default, and the caller returns the error on the
        // count of 0.
        if (n > 0) value = v;
        return n;
    };
    bool pm = false, ampm = false, haveMonth = false, haveDay = false;
    for (const DateInputMask::Step& st : m.steps) {
        // text that ends once the date is read leaves the rest of the mask at its defaults (the time at 00:00)
        if (j >= s.size() && haveYear && haveMonth && haveDay) break;
        switch (st.op) {
        case Op::Fm:
            break;
        case Op::Year4:
            if (!digits(4, p.y)) return kNotNumeric;
            haveYear = true;
            break;
        case Op::Year2:
        case Op::Year2Rr: {
            // Up to four digits are taken even for YY. Three or four digits are the year itself;
            // one or two get a century.
            int n = digits(4, p.y);
            if (!n) return kNotNumeric;
            if (n <= 2) {
                // YY: the current century; RR: the nearest one, the current year's last two digits deciding
                const int year = FromDays(ServerNow()).y, century = year / 100 * 100;
                // With 2024 as the current year, 99 is 2099 under YY but 1999 under RR, and 49 is
                // 2049 under both. With 2060, RR reads 10 as 2110 and 60 as 2060.
                if (st.op == Op::Year2)
                    p.y += century;
                else if (year % 100 < 50)
                    p.y += p.y < 50 ? century : century - 100;
                else
                    p.y += p.y < 50 ? century + 100 : century;
            }
            haveYear = true;
            break;
        }
        case Op::Mon: {
            bool ok = false;
            for (int k = 0; k < 12 && !ok; ++k)
                if (StartsCI(s, j, kMonthsUpper[k])) {
                    p.mo = k + 1;
                    j += 3;
                    ok = true;
                }
            if (!ok) return "ORA-01843: not a valid month";
            haveMonth = true;
            break;
        }
        case Op::Month:
            if (!digits(2, p.mo)) return kNotNumeric;
            haveMonth = true;
            break;
        case Op::Minute:
            if (!digits(2, p.mi)) return kNotNumeric;
            break;
        case Op::Day:
            if (!digits(2, p.d)) return kNotNumeric;
            haveDay = true;
            break;
        case Op::Hour24:
            if (!digits(2, p.h)) return kNotNumeric;
            break;
        case Op::Hour12:
            if (!digits(2, p.h)) return kNotNumeric;
            // The hour is converted only after the loop, since the meridian may stand before or
            // after it in the mask.
            ampm = true;
            break;
        case Op::Second:
            if (!digits(2, p.s)) return kNotNumeric;
            break;
        case Op::AmPm:
            // The text decides, whichever of AM and PM the mask has written.
            if (StartsCI(s, j, "PM"))
                pm = true;
            else if (!StartsCI(s, j, "AM"))
                return "ORA-01855: AM/A.M. or PM/P.M. required";
            j += 2;
            break;
        case Op::Quoted:
            // May carry j past the end of a short text. The later steps and the tests after the
            // loop compare j with the size before they read, so this acts as the end.
            j += st.skip;
            break;
        case Op::Punctuation:
            // punctuation in the mask matches any punctuation (or nothing) in the text
            if (j < s.size() && !std::isalnum(static_cast<unsigned char>(s[j]))) ++j;
            break;
        case Op::Unknown:
        case Op::Unclosed:
            return kBadFormat;
        case Op::Twice:
            return "ORA-01810: format code appears twice";
        }
    }
    // "10:30" under HH24:MI becomes the first day of the current month at 10:30. This must precede
    // the field checks, as a day read alone has to fit the month filled in here.
    if (!haveYear || !haveMonth) {
        // a mask without the year or the month takes the current one (and day 1 without the day)
        const DateParts now = FromDays(ServerNow());
        if (!haveYear) p.y = now.y;
        if (!haveMonth) p.mo = now.mo;
    }
    // Blanks left at the end are allowed, but any other remaining character means the mask did not
    // cover the text.
    while (j < s.size() && s[j] == ' ')
        ++j;
    if (j < s.size()) return "ORA-01830: date format picture ends before converting entire input string";
    if (ampm) {
        if (p.h < 1 || p.h > 12) return "ORA-01849: hour must be between 1 and 12";
        // 12 AM gives 0, 12 PM gives 12 and 11 PM gives 23. Without a meridian in the text the
        // hour counts as morning.
        p.h = p.h % 12 + (pm ? 12 : 0);
    }
    // Digits were read without regard to range, so 31/04 or 25:00 is caught only here, once the
    // hour is in its 24-hour form.
    if (const char* error = DateFieldsError(p)) return error;
    out = p;
    return nullptr;
}

DateParts ParseDate(const std::string& s, const std::string& mask) {
    DateParts p;
    // The mask returned by ReadDateInputMask is a temporary that lives until ParseDateWith is
    // done. The error outlives it, being a literal and no part of the mask.
    if (const char* error = ParseDateWith(s, *ReadDateInputMask(mask), p)) throw EDatabaseError(error);
    return p;
}

} // namespace ora
} // namespace db
