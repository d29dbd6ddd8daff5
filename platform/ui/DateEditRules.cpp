/*
 * Edits and reads a fixed-width date mask whose state lives entirely in the DateEditState passed
 * in; the rules object itself holds just Kind. Type adds a key to the run, and Replay then
 * rebuilds the text from it, either over one part of RunBase or, through TypeOne, over an empty
 * mask. Erase, Paste and Step change the same state and keep or drop the run. Finish has to
 * precede Commit while a run is open: Commit refuses "6_/03/2026", which Finish turns into
 * "06/03/2026". Commit fills the permitted gaps and leaves validation to Parse, and neither of
 * them applies the NearToday limit.
 */
#include "platform/ui/DateEditRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ui {

namespace {

struct Part {
    int begin, end; // [begin, end) in the mask
};
// Day, month, year, hours, minutes, seconds; Step and RunPart rely on this order. One separator
// stands between neighbours, so end + 1 is the start of the next part. Parts ending beyond
// Length() are skipped, which leaves a dkDate edit the first three.
constexpr Part kParts[] = {{0, 2}, {3, 5}, {6, 10}, {11, 13}, {14, 16}, {17, 19}};

bool IsDigit(char c) {
    // The cast is needed because std::isdigit is undefined for negative char values, which
    // non-ASCII text can hold.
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
        // Digits beyond maxDigits stay unread for the next call, which is how "01022026" splits
        // into 01, 02 and 2026. Digits read before a failure remain consumed.
        int n = 0;
        out = 0;
        while (!end() && n < maxDigits && IsDigit(s[i])) {
            out = out * 10 + (s[i] - '0');
            ++i, ++n;
        }
        return n >= minDigits;
    }
    // On a mismatch the position does not move, so Parse can use it to probe for the optional
    // seconds.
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
    // Separators are skipped, so the text keeps its length and the part positions stay valid.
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

// value is written just on success, so a caller's old value survives a refusal.
bool DateEditRules::Parse(std::string_view text, rtl::TDateTime& value) const {
    int d = 0, m = 0, y = 0, h = 0, n = 0, s = 0;
    bool hasTime = false;
    Reader r{text};
    r.skipSpaces();
    const size_t start = r.i;
    size_t digits = 0;
    while (start + digits < text.size() && IsDigit(text[start + digits]))
        ++digits;
    // Other counts take the separator branch: "1/2/2026" starts with one digit. A row of 10 digits
    // fails there, as no separator follows the first two.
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
            // A gap with nothing after it is no time, so "1/2/2026 " is still a plain date.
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
    // The time is cleared before its range is checked: dkDate takes "1/2/2026 25:00" as the date,
    // while dkDateTime refuses it. The time must still be well formed, so "1/2/2026 8" fails for
    // both.
    if (Kind == dkDate || !hasTime) h = n = s = 0;
    rtl::TDateTime time = 0;
    if (!rtl::TryEncodeTime(h, n, s, 0, time)) return false;
    value = rtl::EncodeDateTime(y, m, d, h, n, s);
    return true;
}

bool DateEditRules::Commit(const std::string& text, rtl::TDateTime& value) const {
    // The fixed positions used below are valid only for a text of the mask's length.
    if (static_cast<int>(text.size()) != Length()) return Parse(text, value);
    std::string t = text;
    auto blank = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (IsDigitPosition(i) && t[static_cast<size_t>(i)] != Blank) return false;
        return true;
    };
    // Takes one character of digits for each digit position, skipping separators, so digits must
    // hold as many characters as the range has digit positions: six for 11 to 19.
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
    // Catches what was left half typed: "1_:30:__" gets its seconds filled above but is refused
    // here for the hour.
    if (t.find(Blank) != std::string::npos) return false;
    return Parse(t, value);
}

// A position on a separator belongs to the part after it: 2 gives the month.
int DateEditRules::PartAt(int pos) const {
    for (int i = 0; i < 6; ++i)
        if (kParts[i].end <= Length() && pos < kParts[i].end) return i;
    return -1;
}

bool DateEditRules::Type(DateEditState& st, char key) const {
    if (!IsDigit(key) && !IsSeparator(key)) {
        st.Run.clear();
        st.RunCaret = -1;
        return false;
    }
    // A selection, or a caret no longer where the last key left it, means the user has moved on,
    // and the old run must not be replayed over the text.
    if (st.SelLength > 0 || st.RunCaret < 0 || st.SelStart != st.RunCaret) {
        // a new run
        st.Run.clear();
        st.RunCaret = -1;
        const int selEnd = st.SelStart + st.SelLength;
        const bool whole = st.SelLength > 0 && st.SelStart <= 0 && selEnd >= Length();
        if (!IsDigit(key)) {
            // a separator alone goes on to the next part; the text stays
            if (!whole) {
                const int part = PartAt(st.SelStart);
                int p = part < 0 ? Length() : kParts[part].end;
                if (p < Length()) ++p;
                st.SelStart = p, st.SelLength = 0;
            }
            return true;
        }
        // RunPart and RunBase are fixed here for the whole run, since Replay starts from them
        // again at each key. A selection reaching past its first part makes the run a whole date.
        st.RunPart = whole ? -1 : PartAt(st.SelStart);
        if (st.RunPart >= 0 && st.SelLength > 0 && selEnd > kParts[st.RunPart].end) st.RunPart = -1;
        st.RunBase = st.Text;
    }
    st.Run += key;
    const bool accepted = Replay(st);
    if (!accepted) {
        st.Run.pop_back(); // a digit beyond the mask is not part of the run
        // The refused replay has already changed the state, so the shortened run is replayed to
        // bring text, caret and RunCaret back in step.
        Replay(st);
    }
    return accepted;
}

// The answer can change as the run grows. With the caret in the day of "14/03/2026", "25" gives
// "25/03/2026"; a further 0 exceeds the two digits, and the text becomes "25/0_/____".
bool DateEditRules::WholeRun(const DateEditState& st) const {
    const int digits = static_cast<int>(std::count_if(st.Run.begin(), st.Run.end(), IsDigit));
    return st.RunPart < 0 || digits != static_cast<int>(st.Run.size()) ||
           digits > kParts[st.RunPart].end - kParts[st.RunPart].begin;
}

bool DateEditRules::Replay(DateEditState& st) const {
    const int digits = static_cast<int>(std::count_if(st.Run.begin(), st.Run.end(), IsDigit));
    bool accepted = true;
    if (!WholeRun(st)) {
        // the part under the caret, typed anew
        const Part part = kParts[st.RunPart];
        // Starting from RunBase keeps the other parts intact. An empty run blanks the part and
        // puts the caret at its start.
        st.Text = st.RunBase;
        for (int i = part.begin; i < part.end; ++i)
            st.Text[static_cast<size_t>(i)] =
                i - part.begin < digits ? st.Run[static_cast<size_t>(i - part.begin)] : Blank;
        st.SelStart = part.begin + digits;
    } else {
        // a whole date from the first digit of the run
        DateEditState whole{EmptyMask(), 0, 0};
        // TypeOne must stand first in the condition so that every key is applied; only the refusal
        // of the last, newly typed key is reported.
        for (size_t i = 0; i < st.Run.size(); ++i)
            if (!TypeOne(whole, st.Run[i]) && i + 1 == st.Run.size()) accepted = false;
        st.Text = whole.Text;
        st.SelStart = whole.SelStart;
    }
    st.SelLength = 0;
    st.RunCaret = st.SelStart;
    return accepted;
}

void DateEditRules::Finish(DateEditState& st, rtl::TDateTime today) const {
    // Without an open run the text is left as it is, so a second call changes nothing.
    if (st.Run.empty() || st.SelLength > 0 || st.RunCaret < 0 || st.SelStart != st.RunCaret) return;
    const int p = st.SelStart;
    std::string& t = st.Text;
    for (const Part& part : kParts) {
        if (part.end > Length() || p <= part.begin || p > part.end) continue;
        int typed = 0;
        for (int i = part.begin; i < p; ++i)
            typed += t[static_cast<size_t>(i)] != Blank;
        const int width = part.end - part.begin;
        const bool rest = std::all_of(t.begin() + p, t.begin() + part.end, [](char c) { return c == Blank; });
        // The part is closed only when its digits run unbroken up to the caret and blanks follow.
        // A year of one or three digits stays incomplete, and Commit refuses it.
        if (typed == p - part.begin && rest && ((width == 2 && typed == 1) || (width == 4 && typed == 2)))
            TypeOne(st, ' '); // as a separator closes it: "6_" is 06, "26__" is 2026
        break;
    }
    auto full = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (t[static_cast<size_t>(i)] == Blank) return false;
        return true;
    };
    // This follows the closing step because that may complete the month: "15/3" first becomes
    // "15/03/____" and then gets today's year. A run confined to one part gets no year.
    const bool yearBlank = std::all_of(t.begin() + 6, t.begin() + 10, [](char c) { return c == Blank; });
    if (WholeRun(st) && full(0, 2) && full(3, 5) && yearBlank) {
        int y, m, d;
        rtl::DecodeDate(today, y, m, d);
        const std::string year = rtl::FormatDateTime("yyyy", rtl::EncodeDate(y, 1, 1));
        t.replace(6, 4, year);
    }
    st.SelStart = std::min(st.SelStart, Length());
    st.SelLength = 0;
    st.Run.clear();
    st.RunCaret = -1;
}

bool DateEditRules::NearToday(rtl::TDateTime value, rtl::TDateTime today) {
    int y, m, d;
    rtl::DecodeDate(today, y, m, d);
    auto sameDay = [&](int year) {
        rtl::TDateTime r = 0;
        // The day is clamped for 29 February: from 29/02/2000 the lower limit is 28/02/1900.
        rtl::TryEncodeDate(year, m, std::min(d, rtl::DaysInMonth(year, m)), r);
        return r;
    };
    // Dropping the time lets any hour of the limit day pass.
    const double day = std::floor(value);
    // A limit outside years 1 to 9999 cannot be encoded, so that side is left unchecked.
    if (y - 100 >= 1 && day < sameDay(y - 100)) return false;
    if (y + 100 <= 9999 && day > sameDay(y + 100)) return false;
    return true;
}

std::string DateEditRules::EmptyMask() const {
    // Any date would do: formatting one supplies the separators that Format uses, and the digits
    // are then blanked.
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
        // The caret skips the separator at once: a digit at 1 leaves it at 3, ready for the month.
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
        // Makes "12/05" and "1205" give the same text, as the second digit has already moved the
        // caret to 3.
        if (p == part.begin) break; // at the start of a part: its separator was passed already
        std::string digits;
        for (int i = part.begin; i < p; ++i)
            if (st.Text[static_cast<size_t>(i)] != Blank) digits += st.Text[static_cast<size_t>(i)];
        const int width = part.end - part.begin;
        // Just the digits before the caret count, padded on the left: "1_" becomes "01".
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
    if (backward && st.SelLength == 0 && st.RunCaret >= 0 && st.SelStart == st.RunCaret) {
        // Backspace in a run takes back its last key
        if (!st.Run.empty()) st.Run.pop_back();
        Replay(st);
        return;
    }
    st.Run.clear();
    st.RunCaret = -1;
    if (st.SelLength > 0) {
        BlankSelection(*this, st);
        return;
    }
    int p = st.SelStart;
    if (backward) {
        // Steps back over a separator: from 3 the digit at 1 is blanked.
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
    // anything else is a whole date typed from its first digit
    st.Run.clear();
    st.RunCaret = -1;
    st.SelStart = 0, st.SelLength = Length();
    // Separators before the first digit are dropped, and other characters never reach Type, where
    // they would end the run. "5/3" gives "05/3_/____"; a text without digits leaves the old text
    // selected.
    for (char c : text)
        if (IsDigit(c) || (IsSeparator(c) && st.RunCaret >= 0)) Type(st, c);
}

// Blanks are not completed first: "01/01/26__" cannot be stepped, though Commit accepts it.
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
        // Months are counted from year 0, so years carry by themselves: 12/2025 is 24311, and one
        // more gives 24312, which is 01/2026.
        const long long months = static_cast<long long>(y) * 12 + (m - 1) + (part == 1 ? delta : 12LL * delta);
        if (months < 12 || months >= 10000LL * 12) return true; // beyond the calendar: nothing changes
        y = static_cast<int>(months / 12);
        m = static_cast<int>(months % 12) + 1;
        // Keeps the day within the new month: 31/01/2026 stepped up becomes 28/02/2026.
        d = std::min(d, rtl::DaysInMonth(y, m));
    } else {
        long long seconds = h * 3600LL + n * 60LL + s;
        if (part == 0)
            days = delta;
        else
            seconds += delta * (part == 3 ? 3600LL : part == 4 ? 60LL : 1LL);
        // Rounds down for negative values too. One minute below 00:00:00 is -60 seconds, a carry
        // of -1, leaving 86340 seconds: 23:59:00 on the day before.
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
    // Decoding and encoding again must give the same day number; a date outside the supported
    // range fails this and the text stays.
    if (!rtl::TryEncodeDate(ny, nm, nd, check) || check != date) return true; // beyond the calendar
    // The fresh state drops any run, while the caret stays put so that repeated steps act on the
    // same part.
    st = DateEditState{Format(rtl::EncodeDateTime(ny, nm, nd, h, n, s)), p, 0};
    return true;
}

} // namespace ui
