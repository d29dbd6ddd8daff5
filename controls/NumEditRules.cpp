/*
 * Decides what a key does to a number being typed, working on a plain text and selection state
 * with no widget. KeyPress passes the key through the filter, the sign, the separator and the
 * decimals limit, in that order. A step may edit the state itself and set the key to 0, or leave
 * the key for the edit to insert. Type adds that insertion through ApplyEditKey, so a whole
 * keystroke can run without a control.
 */
#include "controls/NumEditRules.h"

#include "platform/rtl/CNumbers.h"
#include "platform/rtl/SysUtils.h"

namespace controls {

// Skips characters other than digits and the first separator, which becomes the point the C parser
// expects. With a comma as separator "-1.234,5" is read as "01234.5" and gives -1234.5; the
// leading 0 makes empty text give 0.
double NumEditRules::TextToValue(const std::u16string& text, char16_t sep) {
    std::string digits = "0";
    bool hasSep = false;
    for (char16_t c : text) {
        if (c == sep) {
            if (!hasSep) {
                digits += '.';
                hasSep = true;
            }
        } else if (c >= u'0' && c <= u'9') {
            digits += static_cast<char>(c);
        }
    }
    double v = rtl::CStrToFloat(digits.c_str());
    // Only a minus in first place counts, and a lone "-" stays plain 0.
    if (digits != "0" && !text.empty() && text[0] == u'-') v = -v;
    return v;
}

namespace {
int Len(const NumEditState& st) {
    return static_cast<int>(st.Text.size());
}
// Also true for an empty text, where both lengths are 0, so a minus typed into an empty field goes
// in as a character.
bool WholeSelected(const NumEditState& st) {
    return st.SelLength == Len(st);
}
// Counts from 1, with 0 for no separator, so the result is also the caret position just behind it:
// 3 for "12,34".
int SepPos(const NumEditState& st, char16_t sep) {
    auto p = st.Text.find(sep);
    return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}
void Reject(char32_t& key, bool& beep) {
    beep = true;
    key = 0;
}
} // namespace

void NumEditRules::FilterKey(NumEditState& st, char32_t& key, bool& beep) const {
    // Either key works as the decimal separator, whichever one the settings use.
    if (key == U',' || key == U'.') key = DecimalSeparator;
    // Ctrl+A (1) selects the whole text as in every other field, Ctrl+C, Ctrl+V and Ctrl+X (3, 22, 24) copy,
    // paste and cut
    bool allowed = key == 1 || key == 3 || key == 8 || key == 22 || key == 24 || key == U',' || key == U'-' || key == U'.' ||
                   key == DecimalSeparator || (key >= U'0' && key <= U'9');
    if (!allowed) {
        Reject(key, beep);
        return;
    }
    // nothing may be typed in front of the minus sign
    if (TextToValue(st.Text) < 0 && st.SelStart == 0 && st.SelLength == 0 && key != U'-') {
        Reject(key, beep);
        return;
    }
    if (key == DecimalSeparator && Decimals == 0) Reject(key, beep);
}

void NumEditRules::ToggleSign(NumEditState& st, char32_t& key, bool& beep) const {
    if (WholeSelected(st)) return; // the minus replaces the selection as typed
    int caret = st.SelStart;
    int before = Len(st);
    double v = TextToValue(st.Text);
    if (v > 0 && MaxLength > 0 && before >= MaxLength) {
        Reject(key, beep); // the edit would cut the last digit to make room
        return;
    }
    // Zero gets no sign, but its key is still consumed below.
    if (v > 0)
        st.Text.insert(st.Text.begin(), u'-');
    else if (v < 0)
        st.Text.erase(0, 1);
    // The caret stays beside the same digit: in "12,50" it goes from 2 to 3 when the minus is
    // added. The clamp covers a caret in front of a minus that was removed.
    caret += Len(st) - before;
    if (caret < 0) caret = 0;
    if (caret > Len(st)) caret = Len(st);
    st.SelStart = caret;
    st.SelLength = 0;
    key = 0;
}

void NumEditRules::PlaceDecimalSeparator(NumEditState& st, char32_t& key) const {
    int n = Len(st);
    int p = SepPos(st, DecimalSeparator);
    bool whole = WholeSelected(st);
    // A second separator is not inserted; the caret jumps behind the existing one.
    if (p > 0 && !whole) {
        st.SelStart = p;
        st.SelLength = 0;
        key = 0;
        return;
    }
    // Digits behind the caret become decimals, so the surplus is cut: "12345" with the caret at 1
    // and 2 decimals becomes "123", and the inserted separator makes "1,23".
    if (!whole && st.SelStart + Decimals < n) {
        int caret = st.SelStart;
        st.Text.resize(static_cast<size_t>(caret + Decimals));
        st.SelStart = caret;
        st.SelLength = 0;
    }
}

void NumEditRules::LimitDecimals(NumEditState& st, char32_t& key, bool& beep) const {
    int n = Len(st);
    int p = SepPos(st, DecimalSeparator);
    if (!(p > 0 && st.SelStart >= p && n - p >= Decimals && st.SelLength == 0)) return;
    // Only a digit needs room: editing keys (backspace, copy, cut, paste) never cost a digit.
    bool digit = key >= U'0' && key <= U'9';
    // The last decimal makes room for the digit: 9 typed at 2 in "1,23" leaves "1,2" here and
    // "1,92" once inserted. With the caret at the end the digit is refused instead.
    if (st.SelStart < n) {
        if (!digit) return;
        int caret = st.SelStart;
        st.Text.pop_back();
        st.SelStart = caret;
        return;
    }
    if (digit) Reject(key, beep);
}

// The filter must run first, since it turns comma or point into the separator the later steps
// compare with. A result of 0 means nothing is left to insert.
char32_t NumEditRules::KeyPress(NumEditState& st, char32_t key, bool& beep) const {
    beep = false;
    if (key != 0) FilterKey(st, key, beep);
    if (key == U'-') ToggleSign(st, key, beep);
    if (key != 0 && key == DecimalSeparator) PlaceDecimalSeparator(st, key);
    if (key != 0) LimitDecimals(st, key, beep);
    return key;
}

void NumEditRules::ApplyEditKey(NumEditState& st, char32_t key, int maxLength) {
    if (key == 8) {
        if (st.SelLength > 0) {
            st.Text.erase(static_cast<size_t>(st.SelStart), static_cast<size_t>(st.SelLength));
        } else if (st.SelStart > 0) {
            st.Text.erase(static_cast<size_t>(st.SelStart - 1), 1);
            --st.SelStart;
        }
        st.SelLength = 0;
        return;
    }
    if (key < 32 || key > 0xFFFF) return;
    // The selection is taken off first because the key replaces it: 4 characters with 2 selected
    // count as 4 - 2 + 1 = 3.
    if (maxLength > 0 && Len(st) - st.SelLength + 1 > maxLength) return;
    st.Text.erase(static_cast<size_t>(st.SelStart), static_cast<size_t>(st.SelLength));
    st.Text.insert(st.Text.begin() + st.SelStart, static_cast<char16_t>(key));
    ++st.SelStart;
    st.SelLength = 0;
}

// False means a beep only; a key dropped by ApplyEditKey for length still returns true.
bool NumEditRules::Type(NumEditState& st, char32_t key) const {
    bool beep = false;
    char32_t k = KeyPress(st, key, beep);
    if (k) ApplyEditKey(st, k, MaxLength);
    return !beep;
}

std::string FixedText(double value, int decimals) {
    // Negative zero compares equal to 0, so this assignment removes its sign.
    if (value == 0) value = 0; // no "-0"
    return rtl::FormatFixed(value, decimals);
}

std::string SeparatedText(double value, int decimals) {
    if (value == 0) value = 0;
    return rtl::FormatNumber(value, decimals);
}

} // namespace controls
