// TNumEdit: a single-line edit for a number. While focused it shows the value in fixed notation with a set
// number of decimals and accepts only the keys that make sense for a number; unfocused it paints the value
// itself (thousands separators when asked, aligned left, right or centre); on exit it checks a range.
#pragma once

#include "controls/NumEditRules.h"
#include "platform/ui/StdCtrls.h"

#include <cstdint>
#include <string>

namespace controls {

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
    // Pixels the text may take before the field refuses another character, and the width of a text in the
    // field's font: a form that must hold a number of a given size widens the field by the difference.
    int TextRoom() const;
    int TextWidth(const std::string& text) const;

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
