// Date-time as days since 1899-12-30 (the fraction is the time of day), with the platform's conversions.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

namespace rtl {

using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day); // raises EConvertError on an invalid date
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec = 0);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);

// The local clock; replaceable so tests can move it.
TDateTime Now();
TDateTime Date();
void SetClock(std::function<TDateTime()> clock); // empty function restores the system clock

TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
TDateTime IncDay(TDateTime dt, int days = 1);
TDateTime IncMonth(TDateTime dt, int months = 1);
int DayOfWeek(TDateTime dt); // 1 = Sunday
int YearOf(TDateTime dt);
int MonthOf(TDateTime dt);
int DayOf(TDateTime dt);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Patterns: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm a/p ampm c t tt,
// "/" and ":" take the separators, quoted literals; case-insensitive; m after h is minutes.
std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs = FormatSettings());
std::string DateToStr(TDateTime dt, const TFormatSettings& fs = FormatSettings());
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs = FormatSettings());
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs = FormatSettings());

// Parsing in the short date format's order (d, m, y); two-digit years: below 50 are 20xx.
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(std::string_view s, TDateTime& out, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(std::string_view s, TDateTime& out, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(std::string_view s, TDateTime& out, const TFormatSettings& fs = FormatSettings());

// ISO text as the database stores it: "YYYY-MM-DD HH:MM:SS".
std::string DateTimeToIso(TDateTime dt);
bool TryIsoToDateTime(std::string_view s, TDateTime& out); // also accepts "YYYY-MM-DD" and a 'T' separator

} // namespace rtl
