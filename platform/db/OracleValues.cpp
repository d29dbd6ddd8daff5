// Oracle's date and number conversions: calendar arithmetic, the date and number masks of TO_CHAR and TO_DATE,
// and the text of a number; shared by every back end and by the engine.
#include "platform/db/OracleInternal.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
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
    // Counts the year from March, so January and February belong to the year before and the leap
    // day falls at the very end. The day-of-year formula below then needs no leap test.
    y -= m <= 2;
    // Years are grouped in 400-year cycles of 146097 days. The y - 399 makes the division round
    // down for negative years, which keeps yoe within 0..399.
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days before the month, counted from March: April gives (153 * 1 + 2) / 5 = 31 and May (153 *
    // 2 + 2) / 5 = 61. 30 December gives 275 + 29 = 304.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the distance from 0000-03-01 to 1970-01-01, so the result counts from 1970-01-01
    // as day 0 and is negative before it.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The exact inverse of DaysFromCivil: it takes a count from 1970-01-01, not from kEpoch, so
// FromDays must add kEpoch before calling it.
static void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of a cycle, doe = 146096,
    // this gives (146096 - 100 + 4 - 1) / 365 = 399 and not 400.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Turns the day of the year back into a month counted from March: day 304 gives mp = 9, then d
    // = 304 - 275 + 1 = 30 and m = 12.
    unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the previous March year, so they get their calendar
    // year back here.
    y = static_cast<int>(yy + (m <= 2));
}

// Works out to -25569, the day number of 1899-12-30 when 1970-01-01 is 0. ToDays subtracts it and
// FromDays adds it, and the two must stay in step.
static const long long kEpoch = DaysFromCivil(1899, 12, 30);

// The month must already be within 1..12, because it indexes the table unchecked. The parsers test
// the month before they call this.
int DaysInMonth(int y, int m) {
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return dm[m - 1];
}

// Reads fixed positions, so each field needs its leading zeros. The result in p counts only when
// the function returns true: p is overwritten before the time and the ranges have been tested.
bool ParseIso(const char* s, std::size_t n, DateParts& p) {
    // YYYY-MM-DD or YYYY-MM-DD HH:MM:SS (also with 'T')
    auto dig = [&](std::size_t i) { return i < n && s[i] >= '0' && s[i] <= '9'; };
    // Does no checking of its own, so each call must come after dig has accepted the same
    // positions.
    auto num = [&](std::size_t i, int len) {
        int v = 0;
        for (int k = 0; k < len; ++k)
            v = v * 10 + (s[i + k] - '0');
        return v;
    };
    // Three lengths are possible: 10 for a date, 16 with hours and minutes, 19 with seconds.
    // Testing the length first also keeps the direct reads of s[4] and s[7] inside the text.
    if (n != 10 && n != 19 && n != 16) return false;
    if (!(dig(0) && dig(1) && dig(2) && dig(3) && s[4] == '-' && dig(5) && dig(6) && s[7] == '-' && dig(8) && dig(9)))
        return false;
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
    // The month test stands before DaysInMonth so that && stops a month such as 13 from reaching
    // the table. The year has no range test, so 0000 passes.
    return p.mo >= 1 && p.mo <= 12 && p.d >= 1 && p.d <= DaysInMonth(p.y, p.mo) && p.h < 24 && p.mi < 60 && p.s < 60;
}

std::string FormatIso(const DateParts& p) {
    // The digit pairs below have room for exactly four year digits; a year outside 0..9999 goes
    // through snprintf, which can write a sign or a fifth digit.
    if (p.y < 0 || p.y > 9999) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.y, p.mo, p.d, p.h, p.mi, p.s);
        return buf;
    }
    char b[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0', ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
    // Writes one two-digit field over its zeros in the model. It works for 0..99 only, as v / 10
    // has to be a single digit.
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

// The time is added forward from midnight on both sides of the epoch: 1899-12-31 12:00 is 1.5, and
// 1899-12-29 18:00 is -1 + 0.75 = -0.25. FromDays depends on this convention.
double ToDays(const DateParts& p) {
    return static_cast<double>(DaysFromCivil(p.y, p.mo, p.d) - kEpoch) + (p.h * 3600 + p.mi * 60 + p.s) / 86400.0;
}

DateParts FromDays(double days) {
    // far outside any date (or not a number): pinned, so the arithmetic below stays defined
    if (!(days >= -1e11 && days <= 1e11)) days = days > 0 ? 1e11 : -1e11;
    // Rounding to whole seconds absorbs the error of the binary fraction, and 0.999999999 becomes
    // the next midnight instead of 23:59:59. The pinned range gives at most 8.64e15 seconds, well
    // inside a long long.
    long long secs = std::llround(days * 86400.0);
    // Divides rounding down, since plain division would round towards zero. For -0.25 days, secs
    // is -21600, day becomes -1 and rem 64800, which is 18:00 of the day before the epoch.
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
// Conversions shared with the engine

std::string NumberText(double d) {
    // Whole numbers below 1e15 go through an integer, which avoids an exponent and turns minus
    // zero into "0". Larger ones use the loop below, where 1e15 comes out as "1e+15".
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
        return buf;
    }
    char buf[64];
    // Takes the fewest digits, from 15 up, that read back as the same double: 0.1 stays "0.1",
    // while 0.1 + 0.2 needs all 17. Seventeen digits are enough for any finite double.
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

bool ParseDmy(const std::string& s, DateParts& p) {
    // DD/MM/YYYY, optionally followed by HH24:MI[:SS]
    int d, m, y, h = 0, mi = 0, sec = 0, used = 0;
    std::string t = rtl::Trim(s);
    // %n stores how far the scan got and is not counted in the result, so 3 means day, month and
    // year were all read.
    if (std::sscanf(t.c_str(), "%2d/%2d/%4d%n", &d, &m, &y, &used) != 3) return false;
    std::size_t at = static_cast<std::size_t>(used);
    if (at < t.size()) {
        int used2 = 0;
        // used2 is set after the minutes and again after the seconds, so it marks the last
        // complete field. In "10:30:" it stays after 30 and the length test refuses the dangling
        // colon.
        int got = std::sscanf(t.c_str() + at, " %2d:%2d%n:%2d%n", &h, &mi, &used2, &sec, &used2);
        if (got < 2 || at + static_cast<std::size_t>(used2) != t.size()) return false;
    }
    if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m) || h > 23 || mi > 59 || sec > 59 || y < 1) return false;
    // p is written only here, so a refused text leaves the caller's value as it was.
    p = {y, m, d, h, mi, sec};
    return true;
}

namespace {
// Portuguese abbreviations, used for writing and for reading MON. They must stay in capitals,
// because StartsCI folds only the text and not the word it is compared with.
const char* kMonthsUpper[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN", "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
const char* kMonthNames[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                             "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
// Starts at Sunday, so the index plus one is the number that the D element writes.
const char* kDayNames[] = {"DOMINGO",      "SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA",
                           "QUINTA-FEIRA", "SEXTA-FEIRA",   "SÁBADO"};

// The word w must be in capitals. A text too short for the word is simply no match, so callers may
// probe at any position without testing the length.
bool StartsCI(const std::string& s, std::size_t i, const char* w) {
    std::size_t n = std::strlen(w);
    if (i + n > s.size()) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::toupper(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
    return true;
}

// The second letter decides between capitals and the rest, and the first letter is looked at only
// when the second is small. "mON" therefore leaves the word in capitals, as the tables store it.
std::string CaseLike(const std::string& word, const std::string& maskPart) {
    // "MON" -> upper, "Mon" -> capitalised, "mon" -> lower
    if (maskPart.size() >= 2 && std::islower(static_cast<unsigned char>(maskPart[1])))
        return std::isupper(static_cast<unsigned char>(maskPart[0]))
                   ? rtl::AnsiUpperCase(word.substr(0, 1)) + rtl::AnsiLowerCase(word.substr(1))
                   : rtl::AnsiLowerCase(word);
    return word;
}
} // namespace

// Walks the mask from left to right and takes the first element that fits, so longer elements must
// be tested before their own beginnings: YYYY before YY, MONTH before MON, DDD and DD before D,
// HH24 before HH.
std::string FormatDateSlow(const DateParts& p, const std::string& mask) {
    std::string r;
    char buf[16];
    bool fm = false;
    // Pads with zeros to the width unless FM is on: month 3 is "03", or "3" under FM.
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
            // Copies the quoted text without its quotes, so letters inside are not taken for mask
            // elements.
            r += mask.substr(i + 1, e - i - 1);
            i = e + 1;
        } else if (StartsCI(mask, i, "FM")) {
            // Each FM switches the mode over, so a second one brings the leading zeros back for
            // the rest of the mask.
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
            // The distance from 1 January plus one: 1 March 2024 is 60 days after it and gives
            // "061".
            num(static_cast<int>(DaysFromCivil(p.y, p.mo, p.d) - DaysFromCivil(p.y, 1, 1)) + 1, 3);
            i += 3;
        } else if (StartsCI(mask, i, "DAY")) {
            long long dn = DaysFromCivil(p.y, p.mo, p.d);
            // Day 0, 1970-01-01, was a Thursday, and (0 + 11) % 7 = 4 is QUINTA-FEIRA. Adding 11
            // instead of 4 keeps the sum positive for dates before 1970, where dn % 7 can be as
            // low as -6.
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
            // The twelve-hour clock has no zero: hours 0 and 12 both show 12, and 13 shows 01.
            num(p.h % 12 == 0 ? 12 : p.h % 12, 2);
            i += StartsCI(mask, i, "HH12") ? 4 : 2;
        } else if (StartsCI(mask, i, "SS")) {
            num(p.s, 2);
            i += 2;
        } else if (StartsCI(mask, i, "AM") || StartsCI(mask, i, "PM")) {
            // The hour chooses the text, so AM and PM in the mask mean the same element.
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
// When simple is false the steps in ops are incomplete and must not be used. The char of a step
// has a meaning for Lit only.
struct DateMask {
    bool simple = true;
    std::vector<std::pair<DOp, char>> ops;
};

// The reference points into this thread's cache and holds only until a later call clears it, so
// use it before compiling another mask. Masks that are not simple are kept too, which spares
// reading them again.
const DateMask& Compile(const std::string& mask) {
    static thread_local std::unordered_map<std::string, DateMask> cache;
    auto it = cache.find(mask);
    if (it != cache.end()) return it->second;
    DateMask m;
    for (std::size_t i = 0; i < mask.size() && m.simple;) {
        if (StartsCI(mask, i, "YYYY")) {
            m.ops.push_back({DOp::Year4, 0});
            // YYY is left out on purpose, so that it goes to FormatDateSlow and is refused there
            // instead of being half read here.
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
            // Ends the loop and hands the whole mask to FormatDateSlow, which either knows the
            // element (names, FM, quotes, a semicolon) or raises the error.
            m.simple = false;
        }
    }
    // The clearing has to come before the insertion, or the reference returned would point to an
    // erased entry. It bounds the cache when masks are built at run time.
    if (cache.size() > 256) cache.clear();
    return cache.emplace(mask, std::move(m)).first->second;
}
} // namespace

std::string FormatDate(const DateParts& p, const std::string& mask) {
    const DateMask& m = Compile(mask);
    if (!m.simple) return FormatDateSlow(p, mask);
    std::string r;
    r.reserve(20);
    auto two = [&](int v) {
        // The extra % 10 keeps each half to one digit character. A four-digit year is written as
        // two such pairs, 2024 as 20 and 24.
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

DateParts ParseDate(const std::string& s, const std::string& mask) {
    // Parts the mask does not name keep these values: a mask of only HH24:MI gives a time on 1
    // January of year 1.
    DateParts p{1, 1, 1, 0, 0, 0};
    bool haveYear = false;
    std::size_t i = 0, j = 0;
    // Throws and never returns; the DateParts result type only lets the callers write it as a
    // return statement.
    auto fail = [](const char* m) -> DateParts { throw EDatabaseError(m); };
    // Takes as many digits as there are, up to maxLen, so "5/3/2024" fits DD/MM/YYYY. The count
    // goes back because a two-digit year is treated differently from a four-digit one.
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
            i += 2;
        } else if (StartsCI(mask, i, "YYYY") || StartsCI(mask, i, "RRRR")) {
            digits(4, p.y);
            haveYear = true;
            i += 4;
        } else if (StartsCI(mask, i, "YY") || StartsCI(mask, i, "RR")) {
            int n = digits(4, p.y);
            // Only one or two digits are given a century: 49 becomes 2049 and 50 becomes 1950. A
            // text with 1999 under YY keeps its own year.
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
            // Marks the hour as a twelve-hour one. The AM or PM may come later in the mask, so the
            // conversion waits until the whole text is read.
            ampm = true;
            i += StartsCI(mask, i, "HH12") ? 4 : 2;
        } else if (StartsCI(mask, i, "SS")) {
            digits(2, p.s);
            i += 2;
        } else if (StartsCI(mask, i, "AM") || StartsCI(mask, i, "PM")) {
            if (StartsCI(s, j, "PM"))
                pm = true;
            else if (!StartsCI(s, j, "AM"))
                return fail("ORA-01855: AM/A.M. or PM/P.M. required");
            j += 2;
            i += 2;
        } else if (mask[i] == '"') {
            auto e = mask.find('"', i + 1);
            if (e == std::string::npos) return fail("ORA-01821: date format not recognized");
            // Steps over as many characters as the quotes enclose, without comparing them. If j
            // passes the end of the text, the later length tests treat it as the end.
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
    while (j < s.size() && s[j] == ' ')
        ++j;
    if (j < s.size()) return fail("ORA-01830: date format picture ends before converting entire input string");
    if (ampm) {
        if (p.h < 1 || p.h > 12) return fail("ORA-01849: hour must be between 1 and 12");
        // The % 12 turns 12 AM into 0 and 12 PM into 12, while 1 PM becomes 13. The range test
        // must come first, as it would no longer catch 0 or 13 afterwards.
        p.h = p.h % 12 + (pm ? 12 : 0);
    }
    (void)haveYear;
    if (p.y < 1) return fail("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
    // The month has to be proved good before the next test uses it in DaysInMonth.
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
    char buf[64];
    if (x < 9007199254740992.0) { // a whole number a 64-bit integer holds exactly
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(x)).ptr);
    }
    // For 1e23 the first try, fifteen digits, already reads back the same, so the text is a 1 with
    // 23 zeros and not 99999999999999991611392.
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, x);
        if (std::strtod(buf, nullptr) == x) break;
    }
    std::string s = buf; // d.ddde+XXX
    auto e = s.find('e');
    int exp = std::atoi(s.c_str() + e + 1);
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    // The exponent plus one is the number of digits before the point. From 2^53 up this is at
    // least 16, and a number of 16 digits needs no more than 16 here, so resize adds zeros and
    // cuts nothing.
    digits.resize(static_cast<std::size_t>(exp) + 1, '0');
    return digits;
}

namespace {
// A number mask read once: FM, the integer part's elements, the count of decimals, the decimal character.
struct NumberMask {
    bool fm = false;
    // Holds the digit places and group marks in capitals: "FM9G990D00" gives "9G990", with two
    // decimals, a size of 8 and a comma as decimal character.
    std::string intMask;
    int fracDigits = 0;
    std::size_t size = 0; // without FM
    char decimal = '.';
};

// The same cache rules as Compile. A bad mask throws before it is stored, so it is read and
// refused again on each use.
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
    // D writes a comma and a point in the mask writes a point; G in turn writes a point between
    // groups.
    m.decimal = mask.find('D') != std::string::npos || mask.find('d') != std::string::npos ? ',' : '.';
    if (cache.size() > 256) cache.clear();
    return cache.emplace(maskIn, std::move(m)).first->second;
}
} // namespace

// Works on digit text after one rounding. 1234.5 under "9G990D00" scales to 123450, splits into
// "1234" and "50", and comes out as " 1.234,50".
std::string FormatNumberMask(double v, const std::string& maskIn) {
    const NumberMask& nm = CompileNumberMask(maskIn);
    const bool fm = nm.fm;
    const std::string& intMask = nm.intMask;
    const int fracDigits = nm.fracDigits;
    // the digits of |v| with fracDigits decimals, halves away from zero; past the 22nd decimal (or for numbers
    // too large to scale) a double holds nothing more, and the rest are zeros
    int exact = std::min(fracDigits, 22);
    double scaled = std::round(std::fabs(v) * std::pow(10.0, exact));
    // Scaling a number near the top of the double's range can overflow to infinity. It is then
    // rounded as a whole number, and the append below supplies the decimals as zeros.
    if (!std::isfinite(scaled)) {
        exact = 0;
        scaled = std::round(std::fabs(v));
    }
    std::string digitsAll = WholeDigits(scaled);
    digitsAll.append(static_cast<std::size_t>(fracDigits - exact), '0');
    // Makes sure one integer digit stands before the decimals: 0.05 with two decimals scales to
    // "5" and is padded to "005", which splits into "0" and "05".
    if (static_cast<int>(digitsAll.size()) <= fracDigits)
        digitsAll.insert(0, static_cast<std::size_t>(fracDigits) + 1 - digitsAll.size(), '0');
    std::string intDigits = digitsAll.substr(0, digitsAll.size() - static_cast<std::size_t>(fracDigits));
    std::string fracDigitsStr = digitsAll.substr(digitsAll.size() - static_cast<std::size_t>(fracDigits));
    // A zero integer part is dropped so that the mask decides whether it shows: .5 under "9.99"
    // has no zero before the point, under "0.99" it has one.
    if (intDigits == "0") intDigits.clear();
    int slots = 0;
    std::size_t firstZero = std::string::npos;
    for (std::size_t k = 0; k < intMask.size(); ++k) {
        if (intMask[k] == '9' || intMask[k] == '0') {
            if (intMask[k] == '0' && firstZero == std::string::npos) firstZero = static_cast<std::size_t>(slots);
            ++slots;
        }
    }
    // A number too big for its places becomes all '#', one more than the mask's length to cover
    // the sign: 1000 under "999" gives "####".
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
            // A group mark shows only while digits remain to its left; after that it becomes a
            // blank, so 12 under "9G999" has no stray point.
            out += di >= 0 ? (m == 'G' ? '.' : ',') : ' ';
        } else {
            out += di >= 0 ? intDigits[static_cast<std::size_t>(di)] : ' ';
            --di;
        }
    }
    std::reverse(out.begin(), out.end());
    if (fracDigits > 0)
        out += nm.decimal + fracDigitsStr;
    // Tests the rounded value as well, so -0.001 with two decimals is written without a minus.
    bool negative = v < 0 && scaled != 0;
    // the sign takes the position just before the first digit; a blank for positive numbers
    std::size_t first = out.find_first_not_of(' ');
    // A mask without digit places can leave the text empty, and insert would throw if it were
    // given npos.
    if (first == std::string::npos) first = out.size();
    out.insert(first, negative ? "-" : " ");
    if (fm) {
        std::size_t b = out.find_first_not_of(' ');
        out = b == std::string::npos ? "" : out.substr(b);
    }
    return out;
}

} // namespace ora
} // namespace db
