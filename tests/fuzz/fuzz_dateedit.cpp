// Key rules of the date edit: a stream of typed keys, caret moves, selections, pastes, steps and leavings of the
// field (the run in progress finished, then the text taken) on the rules alone (no widget). Whatever was typed, the
// value is the field's value on entry or the date the text showed when it was left, never any other date.
// Input: byte 0 bit 0 chooses date and time; then operations: a byte below 0xF0 is a typed key; 0xF0 p moves the
// caret, 0xF1 s n selects, 0xF2 selects everything, 0xF3 Backspace, 0xF4 Delete, 0xF5 Up, 0xF6 Down,
// 0xF7 n pastes the next n bytes, 0xF8 leaves the field (and enters it again, everything selected).
#include <string>

#include "FuzzCheck.h"
#include "platform/ui/DateEditRules.h"

using ui::DateEditRules;
using ui::DateEditState;

namespace {

std::string Show(const DateEditState& st) {
    return "\"" + st.Text + "\" caret " + std::to_string(st.SelStart) + " sel " + std::to_string(st.SelLength);
}

void CheckMask(const DateEditState& st, const DateEditRules& r, const std::string& mask, const std::string& after) {
    const int n = static_cast<int>(st.Text.size());
    FUZZ_CHECK(n == r.Length(), "the mask lost its shape: " + Show(st) + " after " + after);
    FUZZ_CHECK(st.SelStart >= 0 && st.SelLength >= 0 && st.SelStart + st.SelLength <= n,
               "selection out of the text: " + Show(st) + " after " + after);
    for (int i = 0; i < n; ++i) {
        const char c = st.Text[static_cast<size_t>(i)];
        if (r.IsDigitPosition(i))
            FUZZ_CHECK((c >= '0' && c <= '9') || c == DateEditRules::Blank, "no digit in a digit place: " + Show(st));
        else
            FUZZ_CHECK(c == mask[static_cast<size_t>(i)], "a separator moved: " + Show(st) + " after " + after);
    }
}

// The value taken from a text left in the field is the date that text shows: each typed digit in its place, a
// year of two digits in this century, a time not typed at midnight and seconds not typed at zero.
void CheckTaken(const std::string& text, rtl::TDateTime value, const DateEditRules& r) {
    const std::string shown = r.Format(value);
    rtl::TDateTime again = 0;
    FUZZ_CHECK(r.Commit(shown, again) && again == value, "the value " + shown + " does not read back");
    const bool shortYear = text[8] == DateEditRules::Blank;
    for (int i = 0; i < r.Length(); ++i) {
        if (!r.IsDigitPosition(i)) continue;
        char typed = text[static_cast<size_t>(i)];
        if (shortYear && i >= 6 && i < 10) typed = i < 8 ? "20"[i - 6] : text[static_cast<size_t>(i - 2)];
        if (typed == DateEditRules::Blank) typed = '0';
        FUZZ_CHECK(shown[static_cast<size_t>(i)] == typed, "\"" + text + "\" was taken as " + shown);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const DateEditRules r(data[0] & 1 ? ui::dkDateTime : ui::dkDate);
    rtl::TDateTime value = rtl::EncodeDateTime(2026, 12, 10, r.Kind == ui::dkDate ? 0 : 14, 30, 15);
    const std::string mask = r.Format(value);
    DateEditState st{mask, 0, r.Length()};
    std::string last = "entry";
    for (size_t i = 1; i < size; ++i) {
        const uint8_t op = data[i];
        const int n = static_cast<int>(st.Text.size());
        if (op < 0xF0) {
            fuzz::NoThrow("Type", [&] { r.Type(st, static_cast<char>(op)); });
            last = "key " + std::to_string(op);
        } else if (op == 0xF3 || op == 0xF4) {
            fuzz::NoThrow("Erase", [&] { r.Erase(st, op == 0xF3); });
            last = op == 0xF3 ? "Backspace" : "Delete";
        } else if (op == 0xF5 || op == 0xF6) {
            bool stepped = false;
            fuzz::NoThrow("Step", [&] { stepped = r.Step(st, op == 0xF5 ? 1 : -1); });
            rtl::TDateTime d = 0;
            if (stepped) FUZZ_CHECK(r.Parse(st.Text, d), "a step left no date: " + Show(st));
            last = "step";
        } else if (op == 0xF7 && i + 1 < size) {
            ++i;
            const size_t len = std::min<size_t>(data[i], size - i - 1);
            const std::string pasted(reinterpret_cast<const char*>(data + i + 1), len);
            i += len;
            fuzz::NoThrow("Paste", [&] { r.Paste(st, pasted); });
            last = "paste";
        } else if (op == 0xF8) {
            rtl::TDateTime d = 0;
            bool taken = false;
            fuzz::NoThrow("Finish", [&] { r.Finish(st, rtl::EncodeDate(2026, 12, 10)); });
            CheckMask(st, r, mask, "finish");
            fuzz::NoThrow("Commit", [&] { taken = r.Commit(st.Text, d); });
            if (taken) {
                CheckTaken(st.Text, d, r);
                value = d;
            }
            st = DateEditState{r.Format(value), 0, r.Length()};
            last = "leave";
        } else {
            fuzz::CaretOperation(data, size, i, n, st.SelStart, st.SelLength, last);
        }
        CheckMask(st, r, mask, last);
    }
    return 0;
}
