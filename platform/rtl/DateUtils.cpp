/*
 * Converts between calendar dates, text and TDateTime, a count of days since 1899-12-30 whose
 * fraction is the time of day. Decoding takes the whole day from DayNumber and splits the
 * remainder into a time, while encoding checks the ranges and adds the two. FormatDateTime first
 * tries a short path for the default formats and otherwise walks the format letter by letter. The
 * parsers cut text into numbers and leave the final range check to TryEncodeDate and
 * TryEncodeTime. The current time comes from a clock that can be replaced for the whole process.
 */
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Unload.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace rtl {

namespace {

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is taken to begin in March, with January and February belonging to the year before.
    // The leap day then comes last and shifts no other month.
    y -= m <= 2;
    // An era is 400 years, after which the calendar repeats, and has 146097 days. Subtracting 399
    // first makes the division round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here, and (153 * month + 2) / 5 gives the days before each month. Adding -3
    // to an unsigned number wraps round to the intended difference.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the distance from 0000-03-01 to 1970-01-01. For 2024-03-01 the era is 5, the year
    // in it 24 and the day in it 8766, so the result is 730485 + 8766 - 719468 = 19783.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Takes the steps of DaysFromCivil backwards: 19783 becomes 739251, which is era 5 and day
    // 8766 in it.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out so that dividing by 365 gives whole years: (8766 - 6) / 365 = 24.
    // Dividing 8766 directly would go wrong near the ends of years, as the extra days add up.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = (int)(doy - (153 * mp + 2) / 5 + 1);
    // Turns the count from March back into a calendar month: 0 to 9 are March to December, 10 and
    // 11 January and February, whose year is then one higher.
    m = (int)(mp < 10 ? mp + 3 : mp - 9);
    y = (int)(yy + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569; // 1970-01-01 as days since 1899-12-30

std::function<TDateTime()>& Clock() {
    static auto& clock = KeptToUnload<std::function<TDateTime()>>();
    return clock;
}

TDateTime SystemNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Taken from the same reading of the clock as the seconds, so the two can't disagree across a
    // second boundary.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // Fills a structure of our own instead of the one localtime shares across the process. The
    // result is local time.
    localtime_r(&t, &tm);
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (int)ms);
}

// Splits a time fraction into h, m, s, ms with rounding to the millisecond.
void SplitTime(TDateTime dt, int& h, int& mi, int& s, int& ms) {
    // The sign is dropped, so a remainder just below zero reads as a time just after midnight.
    double frac = std::fabs(dt - std::trunc(dt));
    if (!(frac < 1)) frac = 0; // not a number: midnight
    int64_t total = std::llround(frac * 86400000.0);
    // A fraction that rounds up to a full day is held at 23:59:59.999, since hour 24 doesn't
    // exist. An ordinary one, 0.75, is 64800000 ms and gives 18:00.
    if (total >= 86400000) total = 86399999;
    h = (int)(total / 3600000);
    mi = (int)(total / 60000 % 60);
    s = (int)(total / 1000 % 60);
    ms = (int)(total % 1000);
}

constexpr double kFirstDay = -693593; // 0001-01-01
constexpr double kLastDay = 2958465;  // 9999-12-31

int64_t DayNumber(TDateTime dt) {
    // A number beyond the calendar's range (or none at all) reads as its first or last day.
    if (!(dt >= kFirstDay)) return (int64_t)kFirstDay;
    if (dt >= kLastDay + 1) return (int64_t)kLastDay;
    // A time of day rounds to the millisecond: 23:59:59.9999 stays on its day.
    double r = std::floor(dt * 86400000.0 + 0.5) / 86400000.0;
    // Rounding to the millisecond can carry the last instant of 9999-12-31 into the next day, so
    // the result is held at the last one. Taking the floor makes negative values count back: -1.25
    // lies in day -2.
    return std::min((int64_t)std::floor(r + 1e-12), (int64_t)kLastDay);
}

} // namespace

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // With 0 days, no day of a month outside 1 to 12 can pass a range check.
    if (m < 1 || m > 12) return 0;
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    // 2024-03-01 is 19783 + 25569 = 45352. On failure `out` keeps what it had.
    out = (double)(DaysFromCivil(year, month, day) + kEpochOffset);
    return true;
}
TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
    return r;
}
bool TryEncodeTime(int h, int m, int s, int ms, TDateTime& out) {
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
    // Summed in milliseconds and divided once, so 18:00 is exactly 0.75.
    out = (h * 3600000.0 + m * 60000.0 + s * 1000.0 + ms) / 86400000.0;
    return true;
}
TDateTime EncodeTime(int h, int m, int s, int ms) {
    TDateTime r;
    if (!TryEncodeTime(h, m, s, ms, r)) throw EConvertError("Invalid argument to time encode");
    return r;
}
TDateTime EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
    // The time is added even to dates before 1899-12-30: day -2 at 18:00 is -1.25, which
    // DecodeDateTime reads back the same way.
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

void DecodeDate(TDateTime dt, int& y, int& m, int& d) { CivilFromDays(DayNumber(dt) - kEpochOffset, y, m, d); }
void DecodeTime(TDateTime dt, int& h, int& mi, int& s, int& ms) {
    double day = (double)DayNumber(dt);
    // The day is the one DayNumber decided on, not the whole part of dt, so date and time agree
    // when rounding passes midnight: 1.999999999 is day 2, and the remainder of -0.000000001
    // splits as 00:00:00.000.
    SplitTime(dt - day, h, mi, s, ms);
}
void DecodeDateTime(TDateTime dt, int& y, int& mo, int& d, int& h, int& mi, int& s, int& ms) {
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
}

// An empty clock function means the system's time. Date() and the year filled in by ParseDatePart
// go through here, so they follow SetClock as well.
TDateTime Now() { return Clock() ? Clock()() : SystemNow(); }
TDateTime Date() { return DateOf(Now()); }
void SetClock(std::function<TDateTime()> clock) { Clock() = std::move(clock); }

TDateTime DateOf(TDateTime dt) { return (double)DayNumber(dt); }
TDateTime TimeOf(TDateTime dt) { return dt - DateOf(dt); }
TDateTime IncDay(TDateTime dt, int days) { return dt + days; }
TDateTime IncMonth(TDateTime dt, int months) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    // Months are counted from year 0, which carries over years in both directions. 2024-01-31 plus
    // one month is 24289, that is year 2024 and month 2, and the day drops from 31 to 29. A result
    // outside years 1 to 9999 raises EConvertError in EncodeDate.
    int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    d = std::min(d, DaysInMonth(y, m));
    return EncodeDate(y, m, d) + TimeOf(dt);
}
int DayOfWeek(TDateTime dt) {
    int64_t n = DayNumber(dt); // 1899-12-30 was a Saturday
    // Gives 1 for Sunday to 7 for Saturday. The second remainder brings negative days into range:
    // day 0 and day -7 both give 7. 45352, which is 2024-03-01, gives 6, a Friday.
    return (int)(((n + 6) % 7 + 7) % 7) + 1;
}
int YearOf(TDateTime dt) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return y;
}
int MonthOf(TDateTime dt) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return m;
}
int DayOf(TDateTime dt) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return d;
}

namespace {

struct TDateParts {
    int y, mo, d, h, mi, s, ms;
};

// The letters of a format are ASCII, whatever the process's locale.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool ContainsNoCase(std::string_view text, std::string_view lowerWord) {
    // Adding on the left avoids the wrap-round that text.size() - lowerWord.size() would have for
    // a text shorter than the word. The word itself must already be in lower case.
    for (size_t i = 0; i + lowerWord.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < lowerWord.size() && LowerAscii(text[i + k]) == lowerWord[k])
            ++k;
        if (k == lowerWord.size()) return true;
    }
    return false;
}

// Appends `dt` (decoded as `parts`) written with `format`; the formats a letter stands for ("c", "ddddd", "t")
// append themselves the same way.
void AppendDateTime(std::string& out, std::string_view format, TDateTime dt, const TDateParts& parts,
                    const TFormatSettings& fs) {
    const auto [y, mo, d, h, mi, s, ms] = parts;
    // Decides what 'm' means: after an hour it is minutes, otherwise the month. Separators and
    // quoted text leave it set, so "hh:mm" prints minutes while "dd/mm" prints the month.
    bool lastWasHour = false;
    int hasAmPm = -1; // looked for at the first hour: most formats have none
    auto amPm = [&] {
        if (hasAmPm < 0)
            hasAmPm =
                ContainsNoCase(format, "am/pm") || ContainsNoCase(format, "a/p") || ContainsNoCase(format, "ampm");
        return hasAmPm == 1;
    };
    // two digits, written straight into the text
    auto two = [&out](int v) {
        // Numbers that don't fit two digits, negative ones included, go through snprintf, as the
        // digit arithmetic below would give characters that aren't digits.
        if (v < 0 || v > 99) {
            char b[16];
            out.append(b, static_cast<size_t>(snprintf(b, sizeof b, "%02d", v)));
            return;
        }
        const char b[2] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
        out.append(b, 2);
    };
    // The default date and time formats, which every date field prints with, written without reading them.
    if (format == "dd/mm/yyyy" && y >= 0 && y <= 9999) {
        two(d);
        out += fs.DateSeparator;
        two(mo);
        out += fs.DateSeparator;
        two(y / 100);
        two(y % 100);
        return;
    }
    if (format == "hh:nn:ss") {
        two(h);
        out += fs.TimeSeparator;
        two(mi);
        out += fs.TimeSeparator;
        two(s);
        return;
    }
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        char lc = LowerAscii(c);
        // Counts how often the letter repeats from here, in either case; the length of the run
        // selects the form written.
        auto run = [&](char ch) {
            size_t n = 0;
            while (i + n < format.size() && LowerAscii(format[i + n]) == ch)
                ++n;
            return n;
        };
        // Quoted text is copied as it stands, up to the same kind of quote. Without a closing
        // quote the rest of the format is copied and the loop ends.
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < format.size() && format[j] != c) out += format[j++];
            i = j + 1;
            continue;
        }
        if (lc == 'a') {
            // Five characters are enough for the longest marker, "am/pm". An 'a' that starts none
            // of the three falls through to the switch and is written as a plain letter.
            std::string rest = LowerCase(format.substr(i, 5));
            int hh = h % 12 == 0 ? 12 : h % 12;
            (void)hh;
            if (rest.rfind("am/pm", 0) == 0) {
                out += h < 12 ? "am" : "pm";
                // The case of the first letter in the format sets the case of the text: "AM/PM"
                // writes "PM" where "am/pm" writes "pm". "ampm" takes the settings' own strings
                // instead.
                if (format[i] == 'A') out.replace(out.size() - 2, 2, h < 12 ? "AM" : "PM");
                i += 5;
                continue;
            }
            if (rest.rfind("a/p", 0) == 0) {
                out += h < 12 ? (format[i] == 'A' ? "A" : "a") : (format[i] == 'A' ? "P" : "p");
                i += 3;
                continue;
            }
            if (rest.rfind("ampm", 0) == 0) {
                out += h < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
                continue;
            }
        }
        switch (lc) {
        case 'd': {
            // Five letters or more are replaced by a whole format from the settings, which is then
            // read by this same function. That format must not contain the letters that stand for
            // it, or the calls would never end.
            size_t n = run('d');
            if (n == 1)
                out += std::to_string(d);
            else if (n == 2)
                two(d);
            else if (n == 3)
                out += fs.ShortDayNames[DayOfWeek(dt) - 1];
            else if (n == 4)
                out += fs.LongDayNames[DayOfWeek(dt) - 1];
            else if (n == 5)
                AppendDateTime(out, fs.ShortDateFormat, dt, parts, fs);
            else
                AppendDateTime(out, fs.LongDateFormat, dt, parts, fs);
            i += n;
            lastWasHour = false;
            break;
        }
        case 'm': {
            size_t n = run('m');
            // Three or more letters name the month even after an hour, as minutes have no such
            // form.
            if (lastWasHour && n <= 2) {
                if (n == 1)
                    out += std::to_string(mi);
                else
                    two(mi);
            } else if (n == 1)
                out += std::to_string(mo);
            else if (n == 2)
                two(mo);
            else if (n == 3)
                out += fs.ShortMonthNames[mo - 1];
            else
                out += fs.LongMonthNames[mo - 1];
            i += n;
            lastWasHour = false;
            break;
        }
        case 'y': {
            size_t n = run('y');
            // One or two letters write the last two digits, so 2024 is "24"; three or more write
            // at least four.
            if (n <= 2)
                two(y % 100);
            else if (y >= 0 && y <= 9999) {
                const char b[4] = {static_cast<char>('0' + y / 1000), static_cast<char>('0' + y / 100 % 10),
                                   static_cast<char>('0' + y / 10 % 10), static_cast<char>('0' + y % 10)};
                out.append(b, 4);
            } else {
                char b[16];
                snprintf(b, sizeof b, "%04d", y);
                out += b;
            }
            i += n;
            lastWasHour = false;
            break;
        }
        case 'h': {
            size_t n = run('h');
            // On a 12-hour clock midnight and noon are both 12: hours 0, 12 and 13 print as 12, 12
            // and 1.
            int hh = amPm() ? (h % 12 == 0 ? 12 : h % 12) : h;
            if (n == 1)
                out += std::to_string(hh);
            else
                two(hh);
            i += n;
            // Left set until another date or time letter clears it, so the minutes can follow
            // after a separator.
            lastWasHour = true;
            break;
        }
        case 'n': {
            size_t n = run('n');
            if (n == 1)
                out += std::to_string(mi);
            else
                two(mi);
            i += n;
            lastWasHour = false;
            break;
        }
        case 's': {
            size_t n = run('s');
            if (n == 1)
                out += std::to_string(s);
            else
                two(s);
            i += n;
            lastWasHour = false;
            break;
        }
        case 'z': {
            size_t n = run('z');
            char b[8];
            // Three letters or more pad with zeros: 7 ms is "007" with "zzz" but "7" with "z".
            snprintf(b, sizeof b, n >= 3 ? "%03d" : "%d", ms);
            out += b;
            i += n;
            break;
        }
        case 't': {
            size_t n = run('t');
            AppendDateTime(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, parts, fs);
            i += n;
            break;
        }
        case 'c': {
            AppendDateTime(out, fs.ShortDateFormat, dt, parts, fs);
            // At exactly midnight "c" writes the date alone. DefaultDateTime makes the same
            // choice, and the two must stay alike for the short path not to change the output.
            if (TimeOf(dt) != 0) {
                out += ' ';
                AppendDateTime(out, fs.LongTimeFormat, dt, parts, fs);
            }
            ++i;
            break;
        }
        // In a format '/' and ':' stand for the separators of the settings; to get the characters
        // themselves they must be quoted.
        case '/':
            out += fs.DateSeparator;
            ++i;
            break;
        case ':':
            out += fs.TimeSeparator;
            ++i;
            break;
        default:
            out += c;
            ++i;
        }
    }
}

// The default date format, and "c" over the default date and time formats, which every date field prints with: the
// day read once, its time only when "c" writes it, and the text made in one piece, as AppendDateTime writes them.
bool DefaultDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs, std::string& out) {
    // "c" qualifies only while both formats it expands to are the defaults; with other settings it
    // is left to AppendDateTime.
    const bool withTime = format == "c" && fs.ShortDateFormat == "dd/mm/yyyy" && fs.LongTimeFormat == "hh:nn:ss";
    if (!withTime && format != "dd/mm/yyyy") return false;
    const int64_t day = DayNumber(dt);
    int y, mo, d;
    CivilFromDays(day - kEpochOffset, y, mo, d);
    if (y < 0 || y > 9999) return false;
    // Room for "dd/mm/yyyy hh:nn:ss": 10 characters of date, a space and 8 of time. There is no
    // terminator, so the lengths are given to assign.
    char b[19];
    auto two = [&b](int at, int v) {
        b[at] = static_cast<char>('0' + v / 10);
        b[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, d);
    b[2] = fs.DateSeparator;
    two(3, mo);
    b[5] = fs.DateSeparator;
    two(6, y / 100);
    two(8, y % 100);
    const TDateTime time = dt - static_cast<double>(day); // TimeOf(dt)
    if (!withTime || time == 0) {
        // The date alone, the first 10 characters. With '/' and ':' as separators, 45352 under "c"
        // gives "01/03/2024" and 45352.75 gives "01/03/2024 18:00:00".
        out.assign(b, 10);
        return true;
    }
    int h, mi, s, ms;
    SplitTime(time, h, mi, s, ms);
    b[10] = ' ';
    two(11, h);
    b[13] = fs.TimeSeparator;
    two(14, mi);
    b[16] = fs.TimeSeparator;
    two(17, s);
    out.assign(b, 19);
    return true;
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs) {
    if (std::string out; DefaultDateTime(format, dt, fs, out)) return out;
    TDateParts parts;
    // Decoded once here and passed down, so formats nested in the settings don't decode the date
    // again.
    DecodeDateTime(dt, parts.y, parts.mo, parts.d, parts.h, parts.mi, parts.s, parts.ms);
    std::string out;
    AppendDateTime(out, format, dt, parts, fs);
    return out;
}

std::string DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, dt, fs); }
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, dt, fs); }
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("c", dt, fs); }

namespace {

std::vector<std::string> SplitNumbers(std::string_view s, std::string_view seps) {
    // Starts with one part, so there is always one more part than separators: an empty text gives
    // one empty part, and "1//2" gives "1", "" and "2".
    std::vector<std::string> parts(1);
    for (char c : s) {
        if (seps.find(c) != std::string_view::npos)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Digits to a number; false when it does not fit (a part that long is no date anyway).
bool PartValue(const std::string& digits, int& v) {
    int64_t n = 0;
    for (char c : digits) {
        n = n * 10 + (c - '0');
        // Checked after each digit, so the sum can't overflow however long the text is. Leading
        // zeros do no harm: "0000012" is 12. The caller must have made sure that there are only
        // digits.
        if (n > 99999) return false;
    }
    v = (int)n;
    return true;
}

bool ParseDatePart(std::string_view text, TDateTime& out, const TFormatSettings& fs) {
    std::string t = Trim(text);
    // Only the separator of the settings splits the date; with '/' set, "2024-03-01" stays in one
    // part and is refused.
    auto parts = SplitNumbers(t, std::string(1, fs.DateSeparator));
    if (parts.size() < 2 || parts.size() > 3) return false;
    for (auto& p : parts)
        if (!IsDigits(p)) return false;
    // Order from the short date format.
    std::string order;
    // Takes each letter at its first appearance, so "dd/mm/yyyy" gives "dmy" and "yyyy-mm-dd"
    // gives "ymd". A format lacking one of the three is read as day, month, year.
    for (char c : LowerCase(fs.ShortDateFormat))
        if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos) order += c;
    if (order.size() != 3) order = "dmy";
    int d = 0, m = 0, y = 0;
    if (parts.size() == 2) {
        // Two numbers are a day and a month of the current year, in the order of the format with
        // the year left out.
        y = YearOf(Date());
        std::string o2;
        for (char c : order)
            if (c != 'y') o2 += c;
        for (size_t k = 0; k < 2; ++k)
            if (!PartValue(parts[k], o2[k] == 'd' ? d : m)) return false;
    } else {
        for (size_t k = 0; k < 3; ++k) {
            if (parts[k].size() > 4) return false;
            int v = 0;
            if (!PartValue(parts[k], v)) return false;
            if (order[k] == 'd')
                d = v;
            else if (order[k] == 'm')
                m = v;
            else {
                y = v;
                // The length of the text decides, not its value: "49" is 2049 and "50" is 1950,
                // but "0049" stays year 49.
                if (parts[k].size() <= 2) y += y < 50 ? 2000 : 1900;
            }
        }
    }
    // Refuses days the month doesn't have, such as 31/02, and numbers left at 0.
    return TryEncodeDate(y, m, d, out);
}

} // namespace

bool TryStrToTime(std::string_view s, TDateTime& out, const TFormatSettings& fs) {
    std::string t = Trim(s);
    auto parts = SplitNumbers(t, std::string(1, fs.TimeSeparator));
    if (parts.size() < 2 || parts.size() > 3) return false;
    // Seconds left out stay 0, so "8:5" reads as 08:05:00. Hours above 23 and minutes or seconds
    // above 59 fail in TryEncodeTime.
    int v[3] = {0, 0, 0};
    for (size_t k = 0; k < parts.size(); ++k) {
        if (!IsDigits(parts[k]) || parts[k].size() > 2) return false;
        if (!PartValue(parts[k], v[k])) return false;
    }
    return TryEncodeTime(v[0], v[1], v[2], 0, out);
}

bool TryStrToDate(std::string_view s, TDateTime& out, const TFormatSettings& fs) { return ParseDatePart(s, out, fs); }
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs) {
    TDateTime r;
    if (!TryStrToDate(s, r, fs)) throw EConvertError("'" + std::string(s) + "' is not a valid date");
    return r;
}
bool TryStrToDateTime(std::string_view s, TDateTime& out, const TFormatSettings& fs) {
    std::string t = Trim(s);
    // The first space divides date from time; further ones are trimmed by TryStrToTime. Text
    // without a space must be a date and gets midnight.
    size_t sp = t.find(' ');
    if (sp == std::string::npos) return ParseDatePart(t, out, fs);
    // Kept in locals until both halves have been read, so a failure leaves `out` as it was.
    TDateTime d, tm;
    if (!ParseDatePart(t.substr(0, sp), d, fs) || !TryStrToTime(t.substr(sp + 1), tm, fs)) return false;
    out = d + tm;
    return true;
}
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs) {
    TDateTime r;
    if (!TryStrToDateTime(s, r, fs)) throw EConvertError("'" + std::string(s) + "' is not a valid date and time");
    return r;
}

std::string DateTimeToIso(TDateTime dt) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    char b[32];
    // Milliseconds are cut off, not rounded: 10:00:00.700 is written as 10:00:00, and reading the
    // text back doesn't restore them.
    snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return b;
}

bool TryIsoToDateTime(std::string_view s, TDateTime& out) {
    // Reads exactly `len` digits at a fixed place; signs, blanks and text that ends too soon make
    // it fail.
    auto num = [&](size_t at, size_t len, int& v) {
        if (at + len > s.size()) return false;
        v = 0;
        for (size_t k = 0; k < len; ++k) {
            char c = s[at + k];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    // The length is tested first, as the fixed positions after it are read without a further
    // check.
    if (s.size() < 10 || !num(0, 4, y) || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d)) return false;
    // Accepted are a date alone (10 characters), one with hours and minutes (16), with seconds
    // (19) and with a fraction after those. Lengths between these fail, and so does a zone such as
    // "Z" at the end.
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || s.size() < 16 || !num(11, 2, h) || s[13] != ':' || !num(14, 2, mi))
            return false;
        if (s.size() > 16) {
            if (s.size() < 19 || s[16] != ':' || !num(17, 2, sec)) return false;
            if (s.size() > 19) {
                if (s[19] != '.') return false;
                size_t k = 20;
                // The first digit after the point is worth 100 ms, the next 10, then 1, and later
                // ones 0: ".5" is 500 ms and ".1239" is 123.
                int scale = 100;
                while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
                    ms += (s[k] - '0') * scale;
                    scale /= 10;
                    ++k;
                }
                if (k != s.size()) return false;
            }
        }
    }
    TDateTime dd, tt;
    // The digits may still form no real date or time, such as month 13 or hour 24; those are
    // refused here, before `out` is written.
    if (!TryEncodeDate(y, mo, d, dd) || !TryEncodeTime(h, mi, sec, ms, tt)) return false;
    out = dd + tt;
    return true;
}

} // namespace rtl
