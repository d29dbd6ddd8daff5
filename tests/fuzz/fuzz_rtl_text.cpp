// Text to number and date parsers and the formatters, on any text and four sets of settings.
// Input: the first byte picks the settings (low two bits), the rest is the text.
#include <cmath>
#include <string>

#include "FuzzCheck.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

using namespace rtl;

namespace {

// Each case changes only the fields it names and leaves the others at the TFormatSettings
// defaults; pick 0 changes nothing. With pick & 3 a byte such as 6 gives case 2, so no byte is
// refused.
TFormatSettings Settings(uint8_t pick) {
    TFormatSettings fs;
    switch (pick & 3) {
    case 1: // en-US style
        fs.DecimalSeparator = '.';
        fs.ThousandSeparator = ',';
        fs.ShortDateFormat = "mm/dd/yyyy";
        break;
    case 2:
        fs.DateSeparator = '-';
        fs.ShortDateFormat = "yyyy-mm-dd";
        fs.TimeSeparator = '.';
        break;
    case 3:
        fs.DateSeparator = '.';
        fs.ShortDateFormat = "d.m.yy";
        fs.ThousandSeparator = ' ';
        break;
    default:
        break;
    }
    return fs;
}

bool InDateRange(double v) { return std::isfinite(v) && v >= -693593.0 && v < 2958466.0; } // 0001-01-01 .. 9999-12-31

// The day as text in the settings' order with a four-digit year, so it parses back without a century guess.
std::string DayText(TDateTime d, const TFormatSettings& fs) {
    std::string f;
    // Keeps the first d, m and y in the order they appear and drops repeats and separators:
    // "yyyy-mm-dd" becomes "ymd", "d.m.yy" becomes "dmy".
    for (char c : LowerCase(fs.ShortDateFormat))
        if ((c == 'd' || c == 'm' || c == 'y') && f.find(c) == std::string::npos) f += c;
    std::string out;
    // Widens each kept letter, so "dmy" becomes the format "dd/mm/yyyy". The time of d is not in
    // it, which is why callers compare the result with a whole day.
    for (char c : f) {
        if (!out.empty()) out += '/';
        out += c == 'y' ? "yyyy" : std::string(2, c);
    }
    return FormatDateTime(out, d, fs);
}

// Holds the raising, Try and Def forms of each parser to one another: on the same text exactly one
// of "Try succeeded" and "the other raised" may be true.
void CheckNumbers(const std::string& t, const TFormatSettings& fs) {
    double f = 0;
    bool okF = TryStrToFloat(t, f, fs);
    bool threwF = !fuzz::OnlyLibraryErrors("StrToFloat", [&] { StrToFloat(t, fs); });
    FUZZ_CHECK(okF != threwF, "StrToFloat and TryStrToFloat disagree on '" + t + "'");
    if (okF) {
        FUZZ_CHECK(std::isfinite(f), "a parsed number is not finite: '" + t + "'");
        FUZZ_CHECK(StrToFloatDef(t, -1, fs) == f, "StrToFloatDef differs on '" + t + "'");
        double back = 0;
        std::string s = FloatToStr(f, fs);
        FUZZ_CHECK(TryStrToFloat(s, back, fs), "FloatToStr gives text that does not parse back: " + s);
        // The tolerance is relative: for 1000 it is 1e-11, and for 0 it is 0, so zero must come
        // back exactly.
        FUZZ_CHECK(std::fabs(back - f) <= std::fabs(f) * 1e-14, "FloatToStr does not round trip: '" + t + "' " + s);
    }

    int i = 0;
    bool okI = TryStrToInt(t, i);
    bool threwI = !fuzz::OnlyLibraryErrors("StrToInt", [&] { StrToInt(t); });
    FUZZ_CHECK(okI != threwI, "StrToInt and TryStrToInt disagree on '" + t + "'");
    if (okI) FUZZ_CHECK(StrToInt(IntToStr(i)) == i, "IntToStr does not round trip: '" + t + "'");
    int64_t l = 0;
    bool okL = TryStrToInt64(t, l);
    bool threwL = !fuzz::OnlyLibraryErrors("StrToInt64", [&] { StrToInt64(t); });
    FUZZ_CHECK(okL != threwL, "StrToInt64 and TryStrToInt64 disagree on '" + t + "'");
    // Checked in one direction only: 3000000000 does not fit a 32-bit int, so the 64-bit parser
    // may accept what the other refuses.
    if (okI) FUZZ_CHECK(okL && l == i, "TryStrToInt and TryStrToInt64 disagree on '" + t + "'");
    FUZZ_CHECK(StrToIntDef(t, 7) == (okI ? i : 7), "StrToIntDef differs on '" + t + "'");
}

// Text that parses is formatted and parsed again, both in the order of the settings and as ISO,
// and must give the same day or moment.
void CheckDates(const std::string& t, const TFormatSettings& fs) {
    TDateTime d = 0;
    bool okD = false;
    fuzz::NoThrow("TryStrToDate", [&] { okD = TryStrToDate(t, d, fs); });
    bool threwD = !fuzz::OnlyLibraryErrors("StrToDate", [&] { StrToDate(t, fs); });
    FUZZ_CHECK(okD != threwD, "StrToDate and TryStrToDate disagree on '" + t + "'");
    if (okD) {
        // A date alone is a whole number of days, so it equals its floor, also for days before day
        // 0, whose values are negative.
        FUZZ_CHECK(InDateRange(d) && d == std::floor(d), "a parsed date is out of range: '" + t + "'");
        std::string s = DayText(d, fs);
        TDateTime back = 0;
        FUZZ_CHECK(TryStrToDate(s, back, fs) && back == d, "'" + t + "' formats as '" + s + "', another day");
        TDateTime iso = 0;
        FUZZ_CHECK(TryIsoToDateTime(DateTimeToIso(d), iso) && iso == d, "ISO text of '" + t + "' differs");
    }

    TDateTime dt = 0;
    bool okDT = false;
    fuzz::NoThrow("TryStrToDateTime", [&] { okDT = TryStrToDateTime(t, dt, fs); });
    bool threwDT = !fuzz::OnlyLibraryErrors("StrToDateTime", [&] { StrToDateTime(t, fs); });
    FUZZ_CHECK(okDT != threwDT, "StrToDateTime and TryStrToDateTime disagree on '" + t + "'");
    if (okDT) {
        FUZZ_CHECK(InDateRange(dt), "a parsed date and time is out of range: '" + t + "'");
        std::string s = DayText(dt, fs);
        TDateTime back = 0;
        FUZZ_CHECK(TryStrToDate(s, back, fs) && back == DateOf(dt), "'" + t + "' formats as '" + s + "', another day");
        TDateTime iso = 0;
        // Values count days, so 1.5 / 86400.0 is a second and a half; a moment with a time part is
        // not required to return exactly, unlike the whole days above.
        FUZZ_CHECK(TryIsoToDateTime(DateTimeToIso(dt), iso) && std::fabs(iso - dt) < 1.5 / 86400.0,
                   "ISO text of '" + t + "' is another moment");
    }

    TDateTime tm = 0;
    bool okT = false;
    fuzz::NoThrow("TryStrToTime", [&] { okT = TryStrToTime(t, tm, fs); });
    // A time is a fraction of a day: 18:00 is 0.75, and 1 would already be the next day.
    if (okT) FUZZ_CHECK(tm >= 0 && tm < 1, "a parsed time is not within a day: '" + t + "'");

    TDateTime iso = 0;
    if (TryIsoToDateTime(t, iso)) {
        FUZZ_CHECK(InDateRange(iso), "an ISO date is out of range: '" + t + "'");
        TDateTime back = 0;
        FUZZ_CHECK(TryIsoToDateTime(DateTimeToIso(iso), back) && std::fabs(back - iso) < 1.5 / 86400.0,
                   "ISO text does not round trip: '" + t + "'");
    }
}

// Here t serves as the format string, besides being tried as a value. A library exception is
// accepted and leaves out empty, which passes the size checks.
void CheckFormatters(const std::string& t, const TFormatSettings& fs) {
    double number = 0;
    TryStrToFloat(t, number, fs);
    for (double v : {number, 0.0, -1234.5678, 0.005, 1e15, -1e-7, 1e300}) {
        std::string out;
        fuzz::OnlyLibraryErrors("FormatFloat", [&] { out = FormatFloat(t, v, fs); });
        // The constant leaves room for the value itself, since 1e300 written in full has 301
        // digits; a format of 10 characters may give up to 420.
        FUZZ_CHECK(out.size() <= 2 * t.size() + 400, "FormatFloat output out of proportion for '" + t + "'");
    }
    // Noon of a day, the starting value for text that may hold no date; the result of the parse is
    // not looked at.
    TDateTime day = 45678.5;
    TryStrToDateTime(t, day, fs);
    // any number may reach a date's text (a date column holds a number): out of range it still gets one
    for (TDateTime v : {day, number, 0.0, -693593.0, 2958465.999, 36525.25}) {
        std::string out;
        fuzz::OnlyLibraryErrors("FormatDateTime", [&] { out = FormatDateTime(t, v, fs); });
        FUZZ_CHECK(out.size() <= 80 * t.size() + 80, "FormatDateTime output out of proportion for '" + t + "'");
        int y = 0, m = 0, d = 0;
        DecodeDate(v, y, m, d);
        // The order matters: DaysInMonth is reached only once the year and month are known to be
        // in range.
        FUZZ_CHECK(y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m),
                   "a number decodes to no date: " + t);
        TDateTime iso = 0;
        // Only reading back is required, not equality, because number may lie far outside the
        // dates that a text can show.
        FUZZ_CHECK(TryIsoToDateTime(DateTimeToIso(v), iso), "ISO text of a number does not read back: " + t);
    }
    // Arguments of mixed kinds, so that a specifier in t can meet one that does not suit it. Only
    // the kind of exception is checked, not the text produced.
    std::vector<FormatArg> args = {FormatArg(42), FormatArg(-1234.5), FormatArg("texto"), FormatArg(-7LL),
                                   FormatArg(0.125), FormatArg(3u), FormatArg(std::string(3, 'x')), FormatArg(1e20)};
    std::string out;
    fuzz::OnlyLibraryErrors("FormatV", [&] { out = FormatV(t, args, fs); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no settings byte to read. One byte alone is accepted and runs all the
    // checks on an empty text.
    if (size == 0 || size > 4096) return 0;
    TFormatSettings fs = Settings(data[0]);
    std::string t(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckNumbers(t, fs);
    CheckDates(t, fs);
    CheckFormatters(t, fs);
    return 0;
}
