#include "platform/ui/DateEditRules.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

struct Part {
    int begin, end; // [begin, end) in the mask
};
constexpr Part kParts[] = {{0, 2}, {3, 5}, {6, 10}, {11, 13}, {14, 16}, {17, 19}};

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A small reader over a pasted or typed text.
struct Reader {
    std::string_view s;
    size_t i = 0;
    bool end() const { return i >= s.size(); }
    void skipSpaces() {
        while (!end() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
    }
    // minDigits to maxDigits digits as a number; false when fewer are there
    bool number(int minDigits, int maxDigits, int& out) {
        int n = 0;
        out = 0;
        while (!end() && n < maxDigits && IsDigit(s[i])) {
            out = out * 10 + (s[i] - '0');
            ++i, ++n;
        }
        return n >= minDigits;
    }
    bool oneOf(bool (*pred)(char)) {
        if (end() || !pred(s[i])) return false;
        ++i;
        return true;
    }
};

bool DateSeparatorChar(char c) {
    return c == '/' || c == '-' || c == '.' || c == rtl::FormatSettings().DateSeparator;
}
bool TimeSeparatorChar(char c) {
    return c == ':' || c == rtl::FormatSettings().TimeSeparator;
}
bool DateTimeGap(char c) {
    return c == ' ' || c == 'T';
}
// a key that completes the part the caret is in
bool IsSeparator(char c) {
    return DateSeparatorChar(c) || TimeSeparatorChar(c) || c == ' ';
}

// Blanks the digits under the selection; the caret goes to its start.
void BlankSelection(const DateEditRules& r, DateEditState& st) {
    const int n = static_cast<int>(st.Text.size());
    const int end = std::min(n, st.SelStart + st.SelLength);
    for (int i = st.SelStart; i < end; ++i)
        if (r.IsDigitPosition(i)) st.Text[static_cast<size_t>(i)] = DateEditRules::Blank;
    st.SelLength = 0;
}

} // namespace

bool DateEditRules::IsDigitPosition(int pos) const {
    for (const Part& p : kParts)
        if (p.end <= Length() && pos >= p.begin && pos < p.end) return true;
    return false;
}

std::string DateEditRules::Format(rtl::TDateTime value) const {
    return rtl::FormatDateTime(Kind == dkDate ? "dd/mm/yyyy" : "dd/mm/yyyy hh:nn:ss", value);
}

bool DateEditRules::Parse(std::string_view text, rtl::TDateTime& value) const {
    int d = 0, m = 0, y = 0, h = 0, n = 0, s = 0;
    bool hasTime = false;
    Reader r{text};
    r.skipSpaces();
    const size_t start = r.i;
    size_t digits = 0;
    while (start + digits < text.size() && IsDigit(text[start + digits]))
        ++digits;
    if (digits == 8 || digits == 12 || digits == 14) {
        // the digits in a row: ddmmyyyy, then hhnn and ss
        r.number(2, 2, d), r.number(2, 2, m), r.number(4, 4, y);
        if (digits >= 12) {
            hasTime = true;
            r.number(2, 2, h), r.number(2, 2, n);
            if (digits == 14) r.number(2, 2, s);
        }
    } else {
        if (!r.number(1, 2, d) || !r.oneOf(DateSeparatorChar) || !r.number(1, 2, m) || !r.oneOf(DateSeparatorChar) ||
            !r.number(4, 4, y))
            return false;
        if (!r.end() && DateTimeGap(r.s[r.i])) {
            while (!r.end() && DateTimeGap(r.s[r.i]))
                ++r.i;
            if (!r.end()) {
                hasTime = true;
                if (!r.number(1, 2, h) || !r.oneOf(TimeSeparatorChar) || !r.number(2, 2, n)) return false;
                if (r.oneOf(TimeSeparatorChar) && !r.number(2, 2, s)) return false;
            }
        }
    }
    r.skipSpaces();
    if (!r.end()) return false;
    rtl::TDateTime date = 0;
    if (!rtl::TryEncodeDate(y, m, d, date)) return false;
    if (Kind == dkDate || !hasTime) h = n = s = 0;
    rtl::TDateTime time = 0;
    if (!rtl::TryEncodeTime(h, n, s, 0, time)) return false;
    value = rtl::EncodeDateTime(y, m, d, h, n, s);
    return true;
}

bool DateEditRules::Commit(const std::string& text, rtl::TDateTime& value) const {
    if (static_cast<int>(text.size()) != Length()) return Parse(text, value);
    std::string t = text;
    auto blank = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (IsDigitPosition(i) && t[static_cast<size_t>(i)] != Blank) return false;
        return true;
    };
    auto fill = [&](int from, int to, const char* digits) {
        for (int i = from; i < to; ++i)
            if (IsDigitPosition(i)) t[static_cast<size_t>(i)] = *digits++;
    };
    // a year typed with two digits: "01/01/26__" is 01/01/2026
    if (IsDigit(t[6]) && IsDigit(t[7]) && blank(8, 10)) t = t.substr(0, 6) + "20" + t.substr(6, 2) + t.substr(10);
    if (Kind == dkDateTime) {
        if (blank(11, 19))
            fill(11, 19, "000000");
        else if (blank(17, 19) && !blank(11, 13) && !blank(14, 16))
            fill(17, 19, "00");
    }
    if (t.find(Blank) != std::string::npos) return false;
    return Parse(t, value);
}

bool DateEditRules::Type(DateEditState& st, char key) const {
    if (!IsDigit(key) && !IsSeparator(key)) {
        st.Run.clear();
        return false;
    }
    if (st.SelLength > 0 || st.SelStart != st.RunCaret) {
        st.Run.clear();
        int p = st.SelStart;
        while (p < Length() && !IsDigitPosition(p))
            ++p;
        if (IsDigit(key) && st.SelLength == 0 && p >= Length())
            st = DateEditState{EmptyMask(), 0, 0}; // nothing left to overwrite: a new value
    }
    st.Run += key;
    bool accepted = TypeOne(st, key);
    if (std::count_if(st.Run.begin(), st.Run.end(), IsDigit) == 8) {
        // a whole date: typed again into an empty mask
        DateEditState whole{EmptyMask(), 0, 0};
        for (char c : st.Run)
            TypeOne(whole, c);
        whole.Run = st.Run;
        st = whole;
        accepted = true;
    }
    st.RunCaret = st.SelStart;
    return accepted;
}

std::string DateEditRules::EmptyMask() const {
    std::string t = Format(0);
    for (int i = 0; i < Length(); ++i)
        if (IsDigitPosition(i)) t[static_cast<size_t>(i)] = Blank;
    return t;
}

bool DateEditRules::TypeOne(DateEditState& st, char key) const {
    const int n = static_cast<int>(st.Text.size());
    if (IsDigit(key)) {
        if (st.SelLength > 0) BlankSelection(*this, st);
        int p = st.SelStart;
        while (p < n && !IsDigitPosition(p))
            ++p;
        if (p >= n) {
            st.SelStart = n;
            return false; // nothing left to overwrite
        }
        st.Text[static_cast<size_t>(p)] = key;
        ++p;
        while (p < n && !IsDigitPosition(p))
            ++p;
        st.SelStart = p;
        return true;
    }
    if (!IsSeparator(key)) return false;
    if (st.SelLength > 0) BlankSelection(*this, st);
    int p = st.SelStart;
    for (const Part& part : kParts) {
        if (part.end > n || p < part.begin || p > part.end) continue;
        if (p == part.begin) break; // at the start of a part: its separator was passed already
        std::string digits;
        for (int i = part.begin; i < p; ++i)
            if (st.Text[static_cast<size_t>(i)] != Blank) digits += st.Text[static_cast<size_t>(i)];
        const int width = part.end - part.begin;
        std::string whole = std::string(static_cast<size_t>(width) - digits.size(), '0') + digits;
        if (part.begin == 6 && digits.size() == 2) whole = "20" + digits; // "1/1/26 " gives "01/01/2026 "
        if (!digits.empty()) st.Text.replace(static_cast<size_t>(part.begin), static_cast<size_t>(width), whole);
        p = std::min(part.end + 1, n);
        break;
    }
    st.SelStart = p;
    return true;
}

void DateEditRules::Erase(DateEditState& st, bool backward) const {
    const int n = static_cast<int>(st.Text.size());
    st.Run.clear();
    if (st.SelLength > 0) {
        BlankSelection(*this, st);
        return;
    }
    int p = st.SelStart;
    if (backward) {
        --p;
        while (p >= 0 && !IsDigitPosition(p))
            --p;
        if (p < 0) return;
        st.Text[static_cast<size_t>(p)] = Blank;
        st.SelStart = p;
    } else {
        while (p < n && !IsDigitPosition(p))
            ++p;
        if (p >= n) return;
        st.Text[static_cast<size_t>(p)] = Blank;
    }
}

void DateEditRules::Paste(DateEditState& st, std::string_view text) const {
    rtl::TDateTime d = 0;
    if (Parse(text, d)) {
        st = DateEditState{Format(d), 0, 0};
        return;
    }
    st.Run.clear();
    st.RunCaret = -1;
    for (char c : text)
        if (IsDigit(c) || IsSeparator(c)) Type(st, c);
}

bool DateEditRules::Step(DateEditState& st, int delta) const {
    rtl::TDateTime now = 0;
    if (st.Text.find(Blank) != std::string::npos || !Parse(st.Text, now)) return false;
    const int p = st.SelStart;
    int part = 0;
    for (int i = 0; i < 6; ++i)
        if (kParts[i].end <= Length() && p >= kParts[i].begin && p <= kParts[i].end) {
            part = i;
            break;
        }
    int y, m, d, h, n, s, ms;
    rtl::DecodeDateTime(now, y, m, d, h, n, s, ms);
    long long days = 0; // days to add to the date once its month and year are set
    if (part == 1 || part == 2) {
        const long long months = static_cast<long long>(y) * 12 + (m - 1) + (part == 1 ? delta : 12LL * delta);
        if (months < 12 || months >= 10000LL * 12) return true; // beyond the calendar: nothing changes
        y = static_cast<int>(months / 12);
        m = static_cast<int>(months % 12) + 1;
        d = std::min(d, rtl::DaysInMonth(y, m));
    } else {
        long long seconds = h * 3600LL + n * 60LL + s;
        if (part == 0)
            days = delta;
        else
            seconds += delta * (part == 3 ? 3600LL : part == 4 ? 60LL : 1LL);
        long long carry = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
        seconds -= carry * 86400;
        days += carry;
        h = static_cast<int>(seconds / 3600), n = static_cast<int>(seconds / 60 % 60), s = static_cast<int>(seconds % 60);
    }
    rtl::TDateTime date = 0;
    if (!rtl::TryEncodeDate(y, m, d, date)) return true;
    date += static_cast<double>(days);
    int ny, nm, nd;
    rtl::DecodeDate(date, ny, nm, nd);
    rtl::TDateTime check = 0;
    if (!rtl::TryEncodeDate(ny, nm, nd, check) || check != date) return true; // beyond the calendar
    st = DateEditState{Format(rtl::EncodeDateTime(ny, nm, nd, h, n, s)), p, 0};
    return true;
}

} // namespace ui
