// Key rules of the number edit: a stream of typed keys, caret moves and selections on the rules alone (no widget).
// Input: byte 0 the decimals (0 to 5), byte 1 the options (bit 0: '.' as the separator, bit 1: a maximum length
// of 20), then operations: a byte below 0xF0 is a typed key; 0xF0 p moves the caret, 0xF1 s n selects,
// 0xF2 selects everything, 0xF3 hi lo types that UTF-16 unit.
#include <cmath>
#include <string>

#include "FuzzCheck.h"
#include "controls/NumEditRules.h"

using controls::NumEditRules;
using controls::NumEditState;

namespace {

std::string Show(const NumEditState& st) {
    std::string s;
    for (char16_t c : st.Text) s += c < 0x80 ? static_cast<char>(c) : '?';
    return "\"" + s + "\" caret " + std::to_string(st.SelStart) + " sel " + std::to_string(st.SelLength);
}

void CheckState(const NumEditState& st, const NumEditRules& r, const std::string& before) {
    const int n = static_cast<int>(st.Text.size());
    FUZZ_CHECK(st.SelStart >= 0 && st.SelLength >= 0 && st.SelStart + st.SelLength <= n,
               "selection out of the text: " + Show(st) + " after " + before);
    size_t seps = 0;
    for (char16_t c : st.Text) seps += c == r.DecimalSeparator;
    FUZZ_CHECK(seps <= 1, "two decimal separators: " + Show(st) + " after " + before);
    FUZZ_CHECK(r.Decimals > 0 || seps == 0, "a separator without decimals: " + Show(st));
    if (seps == 1) {
        const size_t p = st.Text.find(r.DecimalSeparator);
        size_t decimals = 0;
        for (size_t i = p + 1; i < st.Text.size(); ++i) decimals += st.Text[i] >= u'0' && st.Text[i] <= u'9';
        FUZZ_CHECK(decimals <= static_cast<size_t>(r.Decimals), "more decimals than allowed: " + Show(st));
    }
}

// The value of a short text survives its fixed and separated forms.
void CheckValue(const NumEditState& st, const NumEditRules& r) {
    const double v = r.TextToValue(st.Text);
    FUZZ_CHECK(!std::isnan(v), "NaN from " + Show(st));
    size_t digits = 0;
    for (char16_t c : st.Text) digits += c >= u'0' && c <= u'9';
    if (digits > 15 || r.DecimalSeparator != u',') return;
    for (const std::string& text : {controls::FixedText(v, r.Decimals), controls::SeparatedText(v, r.Decimals)}) {
        std::u16string u(text.begin(), text.end());
        FUZZ_CHECK(NumEditRules::TextToValue(u, u',') == v, "value of " + Show(st) + " shown as " + text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    NumEditRules r;
    r.Decimals = data[0] % 6;
    r.DecimalSeparator = (data[1] & 1) ? u'.' : u',';
    const int maxLength = (data[1] & 2) ? 20 : 0;
    r.MaxLength = maxLength;
    NumEditState st;
    std::string last = "start";
    for (size_t i = 2; i < size; ++i) {
        const uint8_t op = data[i];
        const int n = static_cast<int>(st.Text.size());
        if (!fuzz::CaretOperation(data, size, i, n, st.SelStart, st.SelLength, last)) {
            char32_t key = op;
            if (op == 0xF3 && i + 2 < size) {
                key = static_cast<char32_t>(data[i + 1] << 8 | data[i + 2]);
                i += 2;
            } else if (op >= 0xF0) {
                continue;
            }
            bool beep = false;
            char32_t k = 0;
            fuzz::NoThrow("KeyPress", [&] { k = r.KeyPress(st, key, beep); });
            FUZZ_CHECK(!beep || k == 0, "a rejected key still reaches the edit");
            FUZZ_CHECK(k == 0 || k == 1 || k == 3 || k == 8 || k == 22 || k == 24 || k == r.DecimalSeparator || k == U'-' ||
                           (k >= U'0' && k <= U'9'),
                       "key " + std::to_string(static_cast<uint32_t>(k)) + " passes the filter");
            last = "key " + std::to_string(static_cast<uint32_t>(key));
            CheckState(st, r, last + " (filter)");
            if (k) fuzz::NoThrow("ApplyEditKey", [&] { NumEditRules::ApplyEditKey(st, k, maxLength); });
        }
        CheckState(st, r, last);
        if (maxLength) FUZZ_CHECK(static_cast<int>(st.Text.size()) <= maxLength, "text beyond the maximum length");
        CheckValue(st, r);
    }
    return 0;
}
