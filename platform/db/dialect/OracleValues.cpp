// Oracle's date and number conversions: calendar arithmetic, the date and number masks of TO_CHAR and TO_DATE,
// and the text of a number; shared by every back end and by the engine.
#include "platform/db/dialect/OracleInternal.h"

#include "platform/rtl/CNumbers.h"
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
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

static void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

static const long long kEpoch = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int y, int m) {
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return dm[m - 1];
}

bool ParseIso(const char* s, std::size_t n, DateParts& p) {
    // YYYY-MM-DD, YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS (also with 'T')
    if (n != 10 && n != 19 && n != 16) return false;
    auto digit = [s](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(s[i])) - '0'; };
    auto two = [&](std::size_t i, int& v) {
        const unsigned a = digit(i), b = digit(i + 1);
        v = static_cast<int>(a * 10 + b);
        return a <= 9 && b <= 9;
    };
    DateParts r;
    int century = 0;
    if (!(two(0, century) && two(2, r.y) && s[4] == '-' && two(5, r.mo) && s[7] == '-' && two(8, r.d))) return false;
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

std::size_t FormatIsoTo(const DateParts& p, char* out) {
    if (p.y < 0 || p.y > 9999) {
        const int n = std::snprintf(out, kIsoRoom, "%04d-%02d-%02d %02d:%02d:%02d", p.y, p.mo, p.d, p.h, p.mi, p.s);
        return std::min(static_cast<std::size_t>(n), kIsoRoom - 1);
    }
    static constexpr char kModel[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                                        ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
    std::memcpy(out, kModel, sizeof kModel);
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

double ToDays(const DateParts& p) {
    return static_cast<double>(DaysFromCivil(p.y, p.mo, p.d) - kEpoch) + (p.h * 3600 + p.mi * 60 + p.s) / 86400.0;
}

DateParts FromDays(double days) {
    // far outside any date (or not a number): pinned, so the arithmetic below stays defined
    if (!(days >= -1e11 && days <= 1e11)) days = days > 0 ? 1e11 : -1e11;
    long long secs = std::llround(days * 86400.0);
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

namespace {

// The decimal digits of |x| (finite): its fewest significant digits, from 15 up, that read back as x, and where
// the decimal point stands among them (|x| = 0.digits * 10^point). Zero is "0" with its point after it.
void DecimalDigits(double x, std::string& digits, int& point) {
    x = std::fabs(x);
    if (x == 0) {
        digits = "0";
        point = 1;
        return;
    }
    if (x < 1e15 && x == std::floor(x)) {
        // a whole number of up to 15 digits: its digits as they stand, no round trip through the exponent form
        digits = std::to_string(static_cast<long long>(x));
        point = static_cast<int>(digits.size());
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
        return;
    }
    char buf[64];
    for (int prec = 15; prec <= 17; ++prec) {
        // printf's "%.*e", with '.' whatever the process's locale
        *std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::scientific, prec - 1).ptr = '\0';
        if (rtl::CStrToFloat(buf) == x) break;
    }
    const char* e = std::strchr(buf, 'e');
    digits.assign(1, buf[0]);
    digits.append(buf + 2, static_cast<std::size_t>(e - (buf + 2)));
    point = std::atoi(e + 1) + 1;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
}

} // namespace

// Oracle's text of a number without a mask: every digit of its decimal value, in the session's decimal character,
// without a zero before it (,5); past 40 characters in scientific notation (1,5E+45).
std::string NumberText(double d) {
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
        return buf;
    }
    std::string digits;
    int point = 0;
    DecimalDigits(d, digits, point);
    const int n = static_cast<int>(digits.size());
    std::string r = d < 0 ? "-" : "";
    int plain = std::max(point, n) + (point <= 0 ? 1 - point : 0) + 1;
    if (plain <= 40 && point > -130) {
        if (point <= 0) {
            r += kNlsDecimal;
            r.append(static_cast<std::size_t>(-point), '0');
            r += digits;
        } else if (point >= n) {
            r += digits;
            r.append(static_cast<std::size_t>(point - n), '0');
        } else {
            r += digits.substr(0, static_cast<std::size_t>(point));
            r += kNlsDecimal;
            r += digits.substr(static_cast<std::size_t>(point));
        }
        return r;
    }
    r += digits[0];
    if (n > 1) r += kNlsDecimal + digits.substr(1);
    int exp = point - 1;
    r += exp < 0 ? "E-" : "E+";
    std::string e = std::to_string(std::abs(exp));
    return r + (e.size() < 2 ? "0" : "") + e;
}

double CheckNumberRange(double d) {
    if (!(std::fabs(d) < 1e126)) throw EDatabaseError("ORA-01426: numeric overflow");
    return d;
}

// A number's text as Oracle reads it in the session: blanks around it, a sign, digits with at most one decimal
// character (the session's), an exponent; nothing else (no group separators, no hexadecimal, no words).
bool ParseNumber(const std::string& text, double& out) {
    std::size_t i = 0, n = text.size();
    auto blank = [&](std::size_t k) { return std::isspace(static_cast<unsigned char>(text[k])) != 0; };
    auto digit = [&](std::size_t k) { return k < n && std::isdigit(static_cast<unsigned char>(text[k])) != 0; };
    while (i < n && blank(i))
        ++i;
    while (n > i && blank(n - 1))
        --n;
    std::string c; // the same number as the C library reads it
    if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
    bool any = false;
    while (digit(i)) {
        c += text[i++];
        any = true;
    }
    if (i < n && text[i] == kNlsDecimal) {
        c += '.';
        ++i;
        while (digit(i)) {
            c += text[i++];
            any = true;
        }
    }
    if (!any) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        c += 'e';
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
        if (!digit(i)) return false;
        while (digit(i))
            c += text[i++];
    }
    if (i != n) return false;
    out = rtl::CStrToFloat(c.c_str()); // past a double's range: infinite, which the caller refuses as too large
    return true;
}

bool ParseDmy(const std::string& s, DateParts& p) {
    // DD/MM/YYYY, optionally followed by HH24:MI[:SS]
    int d, m, y, h = 0, mi = 0, sec = 0, used = 0;
    std::string t = rtl::Trim(s);
    if (std::sscanf(t.c_str(), "%2d/%2d/%4d%n", &d, &m, &y, &used) != 3) return false;
    std::size_t at = static_cast<std::size_t>(used);
    if (at < t.size()) {
        int used2 = 0;
        int got = std::sscanf(t.c_str() + at, " %2d:%2d%n:%2d%n", &h, &mi, &used2, &sec, &used2);
        if (got < 2 || at + static_cast<std::size_t>(used2) != t.size()) return false;
    }
    if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m) || h > 23 || mi > 59 || sec > 59 || y < 1) return false;
    p = {y, m, d, h, mi, sec};
    return true;
}

namespace {
const char* kMonthsUpper[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN", "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
const char* kMonthNames[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                             "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
const char* kDayNames[] = {"DOMINGO",      "SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA",
                           "QUINTA-FEIRA", "SEXTA-FEIRA",   "SÁBADO"};

bool StartsCI(std::string_view s, std::size_t i, const char* w) {
    std::size_t n = std::strlen(w);
    if (i + n > s.size()) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::toupper(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
    return true;
}

std::string CaseLike(const std::string& word, const std::string& maskPart) {
    // "MON" -> upper, "Mon" -> capitalised, "mon" -> lower
    if (maskPart.size() >= 2 && std::islower(static_cast<unsigned char>(maskPart[1])))
        return std::isupper(static_cast<unsigned char>(maskPart[0]))
                   ? rtl::AnsiUpperCase(word.substr(0, 1)) + rtl::AnsiLowerCase(word.substr(1))
                   : rtl::AnsiLowerCase(word);
    return word;
}
} // namespace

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
            num(static_cast<int>(DaysFromCivil(p.y, p.mo, p.d) - DaysFromCivil(p.y, 1, 1)) + 1, 3);
            i += 3;
        } else if (StartsCI(mask, i, "DAY")) {
            long long dn = DaysFromCivil(p.y, p.mo, p.d);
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
            num(p.h % 12 == 0 ? 12 : p.h % 12, 2);
            i += StartsCI(mask, i, "HH12") ? 4 : 2;
        } else if (StartsCI(mask, i, "SS")) {
            num(p.s, 2);
            i += 2;
        } else if (StartsCI(mask, i, "AM") || StartsCI(mask, i, "PM")) {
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

// A TO_CHAR date mask: one made only of numeric elements and punctuation is kept as the steps that write it; any
// other is read again by FormatDateSlow for every date.
struct DateFormatMask {
    enum class Op : char { Lit, Year4, Year2, Month, Day, Hour24, Minute, Second };
    bool simple = true;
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

namespace {

// Masks read once for the whole process: shared by every thread, kept by whoever reads one while another
// thread drops the lot (a statement with hundreds of masks), and gone with the library.
template <class Mask> class MaskCache {
public:
    std::shared_ptr<const Mask> Find(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = masks_.find(text);
        return it == masks_.end() ? nullptr : it->second;
    }
    std::shared_ptr<const Mask> Keep(const std::string& text, Mask mask) {
        auto kept = std::make_shared<const Mask>(std::move(mask));
        std::lock_guard<std::mutex> lock(mutex_);
        if (masks_.size() > 256) masks_.clear();
        masks_.emplace(text, kept);
        return kept;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Mask>> masks_;
};

} // namespace

std::shared_ptr<const DateFormatMask> ReadDateFormatMask(const std::string& mask) {
    using Op = DateFormatMask::Op;
    static MaskCache<DateFormatMask> cache;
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
            m.simple = false;
        }
    }
    return cache.Keep(mask, std::move(m));
}

std::size_t FormatDateTo(const DateParts& p, const DateFormatMask& m, char* out, std::size_t room) {
    using Op = DateFormatMask::Op;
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
    if (!held->simple) return FormatDateSlow(p, mask);
    char small[64];
    std::size_t n = FormatDateTo(p, *held, small, sizeof small);
    if (n != std::string::npos) return std::string(small, n);
    std::string r(held->ops.size() * 4, '\0');
    r.resize(FormatDateTo(p, *held, r.data(), r.size()));
    return r;
}

std::shared_ptr<const DateInputMask> ReadDateInputMask(const std::string& mask) {
    using Op = DateInputMask::Op;
    static MaskCache<DateInputMask> cache;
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
                step(Op::Unclosed);
                break;
            }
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
        default: break;
        }
        if (seen & field) {
            m.steps.assign(1, {Op::Twice, 0});
            break;
        }
        seen |= field;
    }
    return cache.Keep(mask, std::move(m));
}

const char* ParseDateWith(std::string_view s, const DateInputMask& m, DateParts& out) {
    using Op = DateInputMask::Op;
    static const char* const kNotNumeric =
        "ORA-01858: a non-numeric character was found where a numeric was expected";
    static const char* const kBadFormat = "ORA-01821: date format not recognized";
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
            int n = digits(4, p.y);
            if (!n) return kNotNumeric;
            if (n <= 2) {
                // YY: the current century; RR: the nearest one, the current year's last two digits deciding
                const int year = FromDays(ServerNow()).y, century = year / 100 * 100;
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
            ampm = true;
            break;
        case Op::Second:
            if (!digits(2, p.s)) return kNotNumeric;
            break;
        case Op::AmPm:
            if (StartsCI(s, j, "PM"))
                pm = true;
            else if (!StartsCI(s, j, "AM"))
                return "ORA-01855: AM/A.M. or PM/P.M. required";
            j += 2;
            break;
        case Op::Quoted:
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
    if (!haveYear || !haveMonth) {
        // a mask without the year or the month takes the current one (and day 1 without the day)
        const DateParts now = FromDays(ServerNow());
        if (!haveYear) p.y = now.y;
        if (!haveMonth) p.mo = now.mo;
    }
    while (j < s.size() && s[j] == ' ')
        ++j;
    if (j < s.size()) return "ORA-01830: date format picture ends before converting entire input string";
    if (ampm) {
        if (p.h < 1 || p.h > 12) return "ORA-01849: hour must be between 1 and 12";
        p.h = p.h % 12 + (pm ? 12 : 0);
    }
    if (p.y < 1) return "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";
    if (p.mo < 1 || p.mo > 12) return "ORA-01843: not a valid month";
    if (p.d < 1 || p.d > 31) return "ORA-01847: day of month must be between 1 and last day of month";
    if (p.d > DaysInMonth(p.y, p.mo)) return "ORA-01839: date not valid for month specified";
    if (p.h > 23) return "ORA-01850: hour must be between 0 and 23";
    if (p.mi > 59) return "ORA-01851: minutes must be between 0 and 59";
    if (p.s > 59) return "ORA-01852: seconds must be between 0 and 59";
    out = p;
    return nullptr;
}

DateParts ParseDate(const std::string& s, const std::string& mask) {
    DateParts p;
    if (const char* error = ParseDateWith(s, *ReadDateInputMask(mask), p)) throw EDatabaseError(error);
    return p;
}

// A number mask read once: FM, the integer part's elements, the fraction's digits ('9' or '0'), the decimal and
// group characters it writes.
struct NumberMask {
    bool fm = false;
    std::string intMask;
    std::string fracMask;
    std::size_t size = 0; // without FM
    char decimal = '.';
    // a mask of digit places only ('9' and '0', no fraction, no group separator): its places, and the fewest
    // digits it writes (from its first '0' on)
    bool digitsOnly = false;
    int places = 0, fewest = 0;
};

namespace {

[[noreturn]] void BadNumberMask() {
    throw EDatabaseError("ORA-01481: invalid number format model");
}

// Oracle refuses a second decimal, a group separator right of the decimal or at the start, and the session's
// characters (D, G) mixed with the written ones (. and ,).
NumberMask ReadNumberMask(const std::string& maskIn) {
    std::string mask = maskIn;
    NumberMask m;
    if (mask.size() >= 2 && std::toupper(static_cast<unsigned char>(mask[0])) == 'F' &&
        std::toupper(static_cast<unsigned char>(mask[1])) == 'M') {
        m.fm = true;
        mask.erase(0, 2);
    }
    bool inFrac = false, session = false, written = false, digits = false;
    for (char ch : mask) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (u == '.' || u == 'D') {
            if (inFrac) BadNumberMask();
            inFrac = true;
            m.decimal = u == 'D' ? kNlsDecimal : '.';
            (u == 'D' ? session : written) = true;
            continue;
        }
        if (u == ',' || u == 'G') {
            if (inFrac || !digits) BadNumberMask();
            (u == 'G' ? session : written) = true;
        } else if (u == '9' || u == '0') {
            digits = true;
        } else {
            BadNumberMask();
        }
        if (inFrac)
            m.fracMask += u;
        else
            m.intMask += u;
    }
    if (session && written) BadNumberMask();
    m.size = mask.size();
    m.digitsOnly = !inFrac && !m.intMask.empty() && m.intMask.find_first_not_of("90") == std::string::npos;
    if (m.digitsOnly) {
        m.places = static_cast<int>(m.intMask.size());
        const std::size_t zero = m.intMask.find('0');
        m.fewest = zero == std::string::npos ? 0 : m.places - static_cast<int>(zero);
    }
    return m;
}


// |v| with `decimals` digits after the point, rounded half away from zero on its decimal digits (the shortest
// that read back as v: 1.005 is 1.005, not the double just below it): the integer digits ("" for none) and the
// fraction's.
void RoundedDigits(double v, int decimals, std::string& intDigits, std::string& fracDigits) {
    std::string digits;
    int point = 0;
    DecimalDigits(v, digits, point);
    int keep = point + decimals; // digits kept, counted from the first
    if (keep < 0) {
        digits.clear();
        point = -decimals;
    } else if (keep < static_cast<int>(digits.size())) {
        bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            int k = keep - 1;
            for (; k >= 0 && digits[static_cast<std::size_t>(k)] == '9'; --k)
                digits[static_cast<std::size_t>(k)] = '0';
            if (k >= 0) {
                ++digits[static_cast<std::size_t>(k)];
            } else {
                digits.insert(0, 1, '1');
                ++point;
            }
        }
    }
    // lay the digits out around the point
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    if (static_cast<int>(digits.size()) < point + decimals)
        digits.append(static_cast<std::size_t>(point + decimals) - digits.size(), '0');
    intDigits = digits.substr(0, static_cast<std::size_t>(point));
    fracDigits = digits.substr(static_cast<std::size_t>(point), static_cast<std::size_t>(decimals));
    std::size_t lead = intDigits.find_first_not_of('0');
    intDigits.erase(0, lead == std::string::npos ? intDigits.size() : lead);
}

} // namespace

std::shared_ptr<const NumberMask> ReadNumberFormatMask(const std::string& mask) {
    static MaskCache<NumberMask> cache;
    if (auto kept = cache.Find(mask)) return kept;
    return cache.Keep(mask, ReadNumberMask(mask));
}

std::string FormatNumberMask(double v, const std::string& mask) {
    return FormatNumberMask(v, *ReadNumberFormatMask(mask));
}

std::string FormatNumberMask(double v, const NumberMask& nm) {
    if (nm.digitsOnly && v == std::floor(v) && std::fabs(v) < 1e15) {
        // a whole number under a mask of digit places: its digits right-aligned, zero-padded to the mask's fewest
        // (one for zero), the sign (a blank for a positive number) just before them
        char digits[24];
        const auto whole = static_cast<unsigned long long>(std::fabs(v));
        const int n = whole == 0 ? 0 : static_cast<int>(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
        if (n > nm.places) return std::string(nm.size + 1, '#');
        const int shown = std::max({n, nm.fewest, 1});
        std::string out(static_cast<std::size_t>(nm.places - shown), ' ');
        out += whole != 0 && v < 0 ? '-' : ' ';
        out.append(static_cast<std::size_t>(shown - n), '0');
        out.append(digits, static_cast<std::size_t>(n));
        if (nm.fm) out.erase(0, out.find_first_not_of(' '));
        return out;
    }
    const bool fm = nm.fm;
    const std::string& intMask = nm.intMask;
    const int fracDigits = static_cast<int>(nm.fracMask.size());
    std::string intDigits, fracDigitsStr;
    RoundedDigits(v, fracDigits, intDigits, fracDigitsStr);
    bool zero = intDigits.empty() && fracDigitsStr.find_first_not_of('0') == std::string::npos;
    int slots = 0;
    std::size_t firstZero = std::string::npos;
    for (std::size_t k = 0; k < intMask.size(); ++k) {
        if (intMask[k] == '9' || intMask[k] == '0') {
            if (intMask[k] == '0' && firstZero == std::string::npos) firstZero = static_cast<std::size_t>(slots);
            ++slots;
        }
    }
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
            out += di >= 0 ? (m == 'G' ? kNlsGroup : ',') : ' ';
        } else {
            out += di >= 0 ? intDigits[static_cast<std::size_t>(di)] : ' ';
            --di;
        }
    }
    std::reverse(out.begin(), out.end());
    if (fracDigits > 0) {
        // FM drops the zeros at the end of the fraction that stand for a 9 of the mask
        if (fm) {
            std::size_t keep = fracDigitsStr.size();
            while (keep > 0 && nm.fracMask[keep - 1] == '9' && fracDigitsStr[keep - 1] == '0')
                --keep;
            fracDigitsStr.resize(keep);
        }
        out += nm.decimal + fracDigitsStr;
    }
    bool negative = v < 0 && !zero;
    // the sign takes the position just before the first digit; a blank for positive numbers
    std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) first = out.size();
    out.insert(first, negative ? "-" : " ");
    if (fm) {
        std::size_t b = out.find_first_not_of(' ');
        out = b == std::string::npos ? "" : out.substr(b);
    }
    return out;
}

// TO_NUMBER with a mask: the text holds a sign, the digits of the mask's places (group separators where the mask
// has them, the mask's decimal character); anything else, or more digits than the mask has, is ORA-01722.
double ParseNumberMask(const std::string& text, const std::string& mask) {
    NumberMask m = ReadNumberMask(mask);
    const char group = m.intMask.find('G') != std::string::npos ? kNlsGroup : ',';
    std::string t = rtl::Trim(text);
    std::string c;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) c += t[i++];
    int intSlots = static_cast<int>(std::count_if(m.intMask.begin(), m.intMask.end(),
                                                  [](char x) { return x == '9' || x == '0'; }));
    int intCount = 0, fracCount = 0;
    bool inFrac = false, any = false;
    for (; i < t.size(); ++i) {
        char ch = t[i];
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            c += ch;
            any = true;
            if (inFrac ? ++fracCount > static_cast<int>(m.fracMask.size()) : ++intCount > intSlots)
                throw EDatabaseError("ORA-01722: invalid number");
        } else if (ch == m.decimal && !inFrac && !m.fracMask.empty()) {
            inFrac = true;
            c += '.';
        } else if (ch == group && !inFrac && intCount > 0 && m.intMask.find_first_of(",G") != std::string::npos) {
            continue;
        } else {
            throw EDatabaseError("ORA-01722: invalid number");
        }
    }
    if (!any) throw EDatabaseError("ORA-01722: invalid number");
    return rtl::CStrToFloat(c.c_str());
}

} // namespace ora
} // namespace db
