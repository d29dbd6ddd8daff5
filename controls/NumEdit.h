// TNumEdit: a single-line edit for a number. While focused it shows the value in fixed notation with a set
// number of decimals and accepts only the keys that make sense for a number; unfocused it paints the value
// itself (thousands separators when asked, aligned left, right or centre); on exit it checks a range.
#pragma once

#include "platform/ui/StdCtrls.h"

#include <cstdint>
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

class TNumEdit : public ui::TCustomEdit {
public:
    explicit TNumEdit(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TNumEdit"; }

    ui::TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(ui::TAlignment a);
    std::uint8_t Decimals() const { return FDecimals; }
    void SetDecimals(std::uint8_t n);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double v) { FMaxValue = v; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double v) { FMinValue = v; }
    bool ShowSeparator() const { return FShowSeparator; }
    void SetShowSeparator(bool v);
    // The value is read from the text at every call.
    double Value() const;
    void SetValue(double v);

    // Called when the range check on exit fails (the default is a beep).
    ui::TNotifyEvent OnOutOfRange;

    // The text painted while unfocused.
    std::string DisplayText() const;
    // Horizontal position of the painted text inside the widget (for tests of the alignment rule).
    int PaintedTextX() const;

    void KeyPress(ui::Char& key) override;
    void DoEnter() override;
    void DoExit() override;
    bool WidgetEvent(QEvent* e) override;

private:
    bool CheckRange();
    void Paint();
    void GetTextMargins(int& mx, int& my) const;
    ui::TAlignment FAlignment = ui::taRightJustify;
    std::uint8_t FDecimals = 2;
    double FMaxValue = 0;
    double FMinValue = 0;
    bool FShowSeparator = true;
    bool FClickEntered = false;
};

} // namespace controls
