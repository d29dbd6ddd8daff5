// Internals of the ORACLE driver shared between its source files.
#pragma once

#include "platform/db/Oracle.h"

#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_value;

namespace db::ora {

struct DateParts {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

inline const std::string kNlsDateFormat = "DD/MM/YYYY";
// The session's numeric characters (the ERP's session is Brazilian): the decimal character of implicit
// conversions, of TO_NUMBER and of D in masks, and the group separator of G.
constexpr char kNlsDecimal = ',';
constexpr char kNlsGroup = '.';

bool ParseIso(const char* s, std::size_t n, DateParts& p);
std::string FormatIso(const DateParts& p);
constexpr std::size_t kIsoRoom = 48;
std::size_t FormatIsoTo(const DateParts& p, char* out); // FormatIso into kIsoRoom bytes; its length
// A text in the session's date format, DD/MM/YYYY [HH24:MI[:SS]], read as Oracle converts a text to a date (any
// punctuation, leading zeros optional): nullptr, or Oracle's error.
const char* ReadSessionDate(std::string_view s, DateParts& p);
bool ParseDmy(const std::string& s, DateParts& p); // ReadSessionDate without the error
double ToDays(const DateParts& p);
DateParts FromDays(double days);
int DaysInMonth(int y, int m);

std::string FormatDate(const DateParts& p, const std::string& mask); // TO_CHAR date masks
DateParts ParseDate(const std::string& s, const std::string& mask);  // TO_DATE masks; raises EDatabaseError
std::string FormatNumberMask(double v, const std::string& mask);     // TO_CHAR number masks

// Masks read once, for a caller that formats or reads many values with one mask (a statement's function called
// for every row). The process keeps the last few hundred masks read; a caller may keep one as long as it likes.
struct DateFormatMask; // TO_CHAR of a date
struct DateInputMask;  // TO_DATE
struct NumberMask;     // TO_CHAR of a number
std::shared_ptr<const DateFormatMask> ReadDateFormatMask(const std::string& mask);
std::shared_ptr<const DateInputMask> ReadDateInputMask(const std::string& mask);
std::shared_ptr<const NumberMask> ReadNumberFormatMask(const std::string& mask); // raises ORA-01481
// FormatDate through a mask read once, written to `out`: its length, or npos when the mask has more than numeric
// elements and punctuation or the text would not fit in `room` bytes (FormatDate then).
std::size_t FormatDateTo(const DateParts& p, const DateFormatMask& m, char* out, std::size_t room);
// ParseDate through a mask read once: nullptr, or the ORA- message ParseDate raises.
const char* ParseDateWith(std::string_view s, const DateInputMask& m, DateParts& p);
std::string FormatNumberMask(double v, const NumberMask& m);
std::string NumberText(double d);                                    // Oracle's text of a number
double CheckNumberRange(double d); // d, or ORA-01426 past NUMBER's magnitudes (1E126 and up)
bool ParseNumber(const std::string& s, double& out);                 // a number's text in the session's format
double ParseNumberMask(const std::string& s, const std::string& mask); // TO_NUMBER masks; raises EDatabaseError
std::string ValueText(sqlite3_value* v);                             // implicit conversion to text

void InstallFunctions(sqlite3* db, const std::string& user);

} // namespace db::ora
