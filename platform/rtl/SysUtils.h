// Run-time basics the system's code expects: exceptions, format settings, number and text helpers.
#pragma once

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// The silent abort: ends an action without any message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    explicit EAbort(const std::string& message) : Exception(message) {}
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void Abort();

struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string CurrencyString = "R$";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::vector<std::string> ShortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                "jul", "ago", "set", "out", "nov", "dez"};
    std::vector<std::string> LongMonthNames = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                               "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    std::vector<std::string> ShortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
    std::vector<std::string> LongDayNames = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                                             "quinta-feira", "sexta-feira",   "sábado"};
};

// Process-wide settings, pt-BR by default; never read from the process locale.
TFormatSettings& FormatSettings();

// ---- numbers to text ----
// Format strings with '0', '#', '.', ',', sections "pos;neg;zero" and quoted literals ("#,0.000;-#,0.000").
std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs = FormatSettings());
std::string FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
std::string FormatFixed(double value, int decimals, const TFormatSettings& fs = FormatSettings());  // "1234,50"
std::string FormatNumber(double value, int decimals, const TFormatSettings& fs = FormatSettings()); // "1.234,50"
std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);

// ---- text to numbers ----
double StrToFloat(std::string_view s, const TFormatSettings& fs = FormatSettings());
double StrToFloatDef(std::string_view s, double def, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(std::string_view s, double& out, const TFormatSettings& fs = FormatSettings());
int StrToInt(std::string_view s);
int StrToIntDef(std::string_view s, int def);
bool TryStrToInt(std::string_view s, int& out);
int64_t StrToInt64(std::string_view s);
int64_t StrToInt64Def(std::string_view s, int64_t def);
bool TryStrToInt64(std::string_view s, int64_t& out);

// ---- Format: printf-like (%s %d %u %x %f %e %g %n %m %%, flags '-' '0', width, precision) ----
class FormatArg {
public:
    enum class Kind { Int, Float, Text };
    FormatArg(int v) : kind_(Kind::Int), i_(v) {}
    FormatArg(long v) : kind_(Kind::Int), i_(v) {}
    FormatArg(long long v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned v) : kind_(Kind::Int), i_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::Int), i_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned long long v) : kind_(Kind::Int), i_(static_cast<int64_t>(v)) {}
    FormatArg(double v) : kind_(Kind::Float), f_(v) {}
    FormatArg(float v) : kind_(Kind::Float), f_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text), s_(v ? v : "") {}
    FormatArg(std::string v) : kind_(Kind::Text), s_(std::move(v)) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
    FormatArg(char v) : kind_(Kind::Text), s_(1, v) {}
    Kind kind() const { return kind_; }
    int64_t i() const { return i_; }
    double f() const { return f_; }
    const std::string& s() const { return s_; }

private:
    Kind kind_;
    int64_t i_ = 0;
    double f_ = 0;
    std::string s_;
};

std::string FormatV(std::string_view format, const std::vector<FormatArg>& args,
                    const TFormatSettings& fs = FormatSettings());
template <class... A> std::string Format(std::string_view format, A&&... args) {
    return FormatV(format, std::vector<FormatArg>{FormatArg(std::forward<A>(args))...});
}

// ---- text ----
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s); // ASCII only
std::string LowerCase(std::string_view s); // ASCII only
std::string AnsiUpperCase(std::string_view s); // UTF-8, Unicode letters
std::string AnsiLowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b); // ASCII case-insensitive
bool AnsiSameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
bool ContainsText(std::string_view s, std::string_view sub);
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, bool all = true,
                          bool ignoreCase = false);
// 1-based position of sub in s, 0 when absent.
size_t Pos(std::string_view sub, std::string_view s);
// 1-based, count clipped; index below 1 acts as 1.
std::string Copy(std::string_view s, int64_t index, int64_t count);
std::string QuotedStr(std::string_view s);
std::string StringOfChar(char c, int64_t count);
size_t Utf8Length(std::string_view s);
// Decodes one UTF-8 character at `i` (advanced past it). Decoding is strict: an overlong form, a surrogate, a code
// point beyond U+10FFFF or a cut sequence reads as one U+FFFD for each maximal invalid part, and the byte that
// breaks a sequence starts the next character.
char32_t Utf8Next(std::string_view s, size_t& i);
// Code points of a UTF-8 text; what is not UTF-8 reads as U+FFFD (Utf8Next).
std::u32string Utf8Decode(std::string_view s);
std::string Utf8Encode(std::u32string_view s);
// Canonical composition (Unicode NFC): "e" + U+0301 becomes "é", marks in canonical order.
void ComposeNfc(std::u32string& s);
std::string Utf8Nfc(std::string_view s);
char32_t UnicodeUpper(char32_t c);
char32_t UnicodeLower(char32_t c);
bool IsDigits(std::string_view s); // non-empty and only 0-9

} // namespace rtl
