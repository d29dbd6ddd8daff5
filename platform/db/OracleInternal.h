// Internals of the ORACLE driver shared between its source files.
#pragma once

#include "platform/db/Oracle.h"

#include <string>

struct sqlite3;
struct sqlite3_value;

namespace db::ora {

struct DateParts {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

inline const std::string kNlsDateFormat = "DD/MM/YYYY";

bool ParseIso(const char* s, std::size_t n, DateParts& p);
std::string FormatIso(const DateParts& p);
bool ParseDmy(const std::string& s, DateParts& p); // DD/MM/YYYY [HH24:MI[:SS]]
double ToDays(const DateParts& p);
DateParts FromDays(double days);
int DaysInMonth(int y, int m);

std::string FormatDate(const DateParts& p, const std::string& mask); // TO_CHAR date masks
DateParts ParseDate(const std::string& s, const std::string& mask);  // TO_DATE masks; raises EDatabaseError
std::string FormatNumberMask(double v, const std::string& mask);     // TO_CHAR number masks
std::string NumberText(double d);                                    // Oracle's text of a number
std::string ValueText(sqlite3_value* v);                             // implicit conversion to text

void InstallFunctions(sqlite3* db, const std::string& user);

} // namespace db::ora
