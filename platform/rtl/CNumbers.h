// Numbers as SQL, files and protocols write them: '.' for the decimal point, whatever the process's locale. A Qt host
// calls setlocale(LC_ALL, "") at start, and under the plants' pt_BR.UTF-8 the C library's strtod and printf then
// take and write ',' instead.
#pragma once

#include <string>

namespace rtl {

// strtod as the C locale reads: blanks, a sign, digits with '.', an exponent, inf and nan; `end` (when given) is set
// where the number stopped, at `s` when none starts there. Out of range: +-HUGE_VAL or 0 and errno ERANGE.
double CStrToFloat(const char* s, char** end = nullptr);
// The shortest text that reads back as `value`: "17.903", "1e-07", "-0", "inf", "nan".
std::string CFloatToStr(double value);

} // namespace rtl
