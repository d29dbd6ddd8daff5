// The number edit's key rules and texts, free of any widget (TNumEdit applies them to its edit).
#pragma once

#include <string>

namespace controls {

// The editing rules, free of any widget: a text with caret and selection, and one typed key.
struct NumEditState {
    std::u16string Text;
    int SelStart = 0; // caret position (start of the selection)
    int SelLength = 0;
};

class NumEditRules {
public:
    char16_t DecimalSeparator = u',';
    int Decimals = 2;
    int MaxLength = 0; // the edit's maximum length, 0 for none: a minus that would pass it beeps

    // The value of a text: digits and the first decimal separator count, everything else is skipped; a
    // leading "-" negates a non-zero value.
    static double TextToValue(const std::u16string& text, char16_t decimalSeparator);
    double TextToValue(const std::u16string& text) const { return TextToValue(text, DecimalSeparator); }

    // Runs the key filter on a typed character. Returns the character the edit should then process (0 when
    // the key is dropped); the state may have been changed (sign toggled, caret moved, text cut). beep is set
    // when the key was rejected.
    char32_t KeyPress(NumEditState& state, char32_t key, bool& beep) const;

    // What the edit itself does with a character it receives: replace the selection by it, backspace
    // deletes the selection or the character before the caret; control characters other than backspace do
    // nothing. maxLength 0 means no limit.
    static void ApplyEditKey(NumEditState& state, char32_t key, int maxLength = 0);

    // Typing one key as the user would: the filter, then the edit's own handling. Returns false on a beep.
    bool Type(NumEditState& state, char32_t key) const;

private:
    void FilterKey(NumEditState& st, char32_t& key, bool& beep) const;
    void ToggleSign(NumEditState& st, char32_t& key, bool& beep) const;
    void PlaceDecimalSeparator(NumEditState& st, char32_t& key) const;
    void LimitDecimals(NumEditState& st, char32_t& key, bool& beep) const;
};

// Text of a value: fixed notation with the given decimals, without ("1234,50") or with ("1.234,50")
// thousands separators, in the library's format settings.
std::string FixedText(double value, int decimals);
std::string SeparatedText(double value, int decimals);

} // namespace controls
