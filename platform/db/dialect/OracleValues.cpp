// Oracle's numbers: the text of a number, a number's text in the session's format, and the number masks of
// TO_CHAR and TO_NUMBER; shared by every back end and by the engine (dates: OracleDates.cpp).
#include "platform/db/dialect/OracleInternal.h"
#include "platform/rtl/Unload.h"
#include "platform/db/dialect/OracleMaskCache.h"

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
    static auto& cache = rtl::KeptToUnload<MaskCache<NumberMask>>();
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
